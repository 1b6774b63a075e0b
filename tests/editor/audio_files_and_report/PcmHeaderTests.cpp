// WAV and AIFF headers that JUCE's parsers take in and then mis-handle (crash, hang, read memory
// they never wrote, or measure the wrong frames) end in one of the scan's texts; the unusual but
// sound ones are still measured as before. Every file is measured in a child process with a time
// limit first, so that a crash or a hang is that case's failure.

#include "ChildProcess.h"
#include "editor/audio_files_and_report/AudioFileFormats.h"
#include "FileBytes.h"
#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace probetest;

namespace
{

enum class Expect
{
    unreadable,
    layout,
    readFailed,
    sameAsOriginal    // measured, with the readings of the file before the rewrite
};

juce::String textOf (Expect expect)
{
    switch (expect)
    {
        case Expect::unreadable: return ondrel::unreadableAudioFileMessage;
        case Expect::layout:     return ondrel::unsupportedAudioLayoutMessage;
        case Expect::readFailed: return ondrel::readFailedMessage;
        case Expect::sameAsOriginal: break;
    }

    return {};
}

using Rewrite = std::function<std::vector<uint8_t> (std::vector<Chunk>)>;

struct HeaderCase
{
    const char* name;
    Container container;    // wav or aiff, 24,000 frames at 48 kHz
    int bits;               // of the file written (32: float)
    int channels;
    Rewrite rewrite;
    Expect expect;
};

constexpr bool littleEndian = false, bigEndian = true;

// WAV format chunk fields, from the chunk body's start.
constexpr size_t wavTag = 0, wavChannels = 2, wavRate = 4, wavByteRate = 8, wavBlockAlign = 12, wavBits = 14;

// AIFF common chunk fields.
constexpr size_t aiffChannels = 0, aiffFrames = 2, aiffBits = 6;

std::vector<uint8_t> wav (const std::vector<Chunk>& chunks) { return fileOfChunks ("RIFF", "WAVE", chunks, littleEndian); }
std::vector<uint8_t> aiff (const std::vector<Chunk>& chunks) { return fileOfChunks ("FORM", "AIFF", chunks, bigEndian); }

// A rewrite of one 16-bit field of the format (WAV) or common (AIFF) chunk.
Rewrite withWavField16 (size_t at, uint16_t value)
{
    return [=] (std::vector<Chunk> chunks) { putLittleEndian16 (chunkNamed (chunks, "fmt ").body, at, value); return wav (chunks); };
}

Rewrite withAiffField16 (size_t at, uint16_t value)
{
    return [=] (std::vector<Chunk> chunks) { putBigEndian16 (chunkNamed (chunks, "COMM").body, at, value); return aiff (chunks); };
}

Rewrite withAiffFrames (uint32_t frames)
{
    return [=] (std::vector<Chunk> chunks) { putBigEndian32 (chunkNamed (chunks, "COMM").body, aiffFrames, frames); return aiff (chunks); };
}

// The chunks with the one named moved to the front.
std::vector<Chunk> movedFirst (std::vector<Chunk> chunks, const char* id)
{
    std::stable_partition (chunks.begin(), chunks.end(), [&] (const Chunk& c) { return c.id == id; });
    return chunks;
}

// An extensible WAV format: the plain fields, then the valid bits, channel mask and sub-format.
Chunk extensibleFormat (const Chunk& plain, uint16_t bits, uint32_t subFormat)
{
    auto body = plain.body;
    body.resize (40);
    putLittleEndian16 (body, wavTag, 0xfffe);
    putLittleEndian16 (body, wavBits, bits);
    putLittleEndian16 (body, 16, 22);
    putLittleEndian16 (body, 18, bits);
    putLittleEndian32 (body, 20, 3);
    putLittleEndian32 (body, 24, subFormat);
    const uint8_t guidTail[] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    std::copy (std::begin (guidTail), std::end (guidTail), body.begin() + 28);
    return { "fmt ", body };
}

// A chunk nobody reads, so that the sound data is not the end of the file.
const Chunk trailer { "APPL", std::vector<uint8_t> (4096, 0x5a) };

// A list of two cue labels (LIST "adtl" with two "labl" sub-chunks), and where its second label's
// sub-chunk starts in the list's body.
const Chunk cueLabels = []
{
    std::vector<uint8_t> body { 'a', 'd', 't', 'l' };

    for (const auto& text : { std::string ("intro", 6), std::string ("chorus", 7) })
    {
        body.insert (body.end(), { 'l', 'a', 'b', 'l', 0, 0, 0, 0, 1, 0, 0, 0 });
        putLittleEndian32 (body, body.size() - 8, (uint32_t) (4 + text.size()));
        body.insert (body.end(), text.begin(), text.end());

        if ((text.size() & 1) != 0)
            body.push_back (0);
    }

    return Chunk { "LIST", body };
}();

constexpr size_t secondCueLabelAt = 4 + 8 + 4 + 6;

// JUCE's parser walks a cue list to its end, and never ends when it meets the end of the file first.
Rewrite withCueLabelsCutAt (size_t keptOfTheList)
{
    return [=] (std::vector<Chunk> chunks)
    {
        chunks.push_back (cueLabels);
        auto bytes = wav (chunks);
        bytes.resize (bytes.size() - cueLabels.body.size() + keptOfTheList);
        return bytes;
    };
}

const HeaderCase headerCases[] {
    // JUCE's WAV parser hands a WAV holding Ogg Vorbis to JUCE's own Ogg reader, which decodes it
    // without our Vorbis header check: this one makes libvorbis divide by zero.
    { "wav_holding_hostile_ogg_vorbis", Container::wav, 16, 2, [] (std::vector<Chunk> chunks)
      {
          putLittleEndian16 (chunkNamed (chunks, "fmt ").body, wavTag, 0x674f);
          chunkNamed (chunks, "data").body = fileBytes (juce::File (ONDREL_PROBE_TEST_DATA).getChildFile ("vorbis-divide-by-zero-stereo-44k.ogg"));
          return wav (chunks);
      }, Expect::unreadable },
    // A negative 16-bit channel count is read as billions of channels.
    { "wav_channels_top_bit_and_4_gb_of_data", Container::wav, 32, 2, [] (std::vector<Chunk> chunks)
      {
          putLittleEndian16 (chunkNamed (chunks, "fmt ").body, wavChannels, 0x8002);
          auto bytes = wav (chunks);
          putLittleEndian32 (bytes, findChunk (bytes, "data") + 4, 0xffffffffu);
          return bytes;
      }, Expect::unreadable },
    // A 6,144-byte frame: JUCE's reader would read no frame at a time for ever.
    { "wav_1536_float_channels", Container::wav, 32, 2, [] (std::vector<Chunk> chunks)
      {
          putLittleEndian16 (chunkNamed (chunks, "fmt ").body, wavChannels, 1536);
          putLittleEndian16 (chunkNamed (chunks, "fmt ").body, wavBlockAlign, 1536 * 4);
          return wav (chunks);
      }, Expect::layout },
    // Frames laid out otherwise than channels times bytes per sample: 24-bit samples in 4-byte
    // containers (arecord's S24_LE, justified low; other writers justify them high), an
    // extensible format with more valid bits than its sample size, or a block align that agrees
    // with nothing.
    { "wav_24_bit_in_4_byte_containers", Container::wav, 32, 2, [] (std::vector<Chunk> chunks)
      {
          auto& format = chunkNamed (chunks, "fmt ").body;
          putLittleEndian16 (format, wavTag, 1);
          putLittleEndian16 (format, wavBits, 24);
          return wav (chunks);
      }, Expect::unreadable },
    { "wav_extensible_valid_bits_above_the_sample_size", Container::wav, 32, 1, [] (std::vector<Chunk> chunks)
      {
          chunkNamed (chunks, "fmt ") = extensibleFormat (chunkNamed (chunks, "fmt "), 32, 1);
          auto& format = chunkNamed (chunks, "fmt ").body;
          putLittleEndian16 (format, wavBits, 16);
          putLittleEndian16 (format, 18, 32);
          return wav (chunks);
      }, Expect::unreadable },
    { "wav_block_align_of_one_channel", Container::wav, 16, 2, withWavField16 (wavBlockAlign, 2), Expect::unreadable },
    // Fewer valid bits than the sample size: the samples are read whole, which is right.
    { "wav_extensible_20_valid_bits_in_24", Container::wav, 24, 2, [] (std::vector<Chunk> chunks)
      {
          chunkNamed (chunks, "fmt ") = extensibleFormat (chunkNamed (chunks, "fmt "), 24, 1);
          putLittleEndian16 (chunkNamed (chunks, "fmt ").body, 18, 20);
          return wav (chunks);
      }, Expect::sameAsOriginal },
    { "wav_12_bit", Container::wav, 16, 2, withWavField16 (wavBits, 12), Expect::unreadable },
    { "wav_20_bit", Container::wav, 24, 2, withWavField16 (wavBits, 20), Expect::unreadable },
    { "wav_float_16_bit", Container::wav, 16, 2, withWavField16 (wavTag, 3), Expect::unreadable },
    { "wav_float_24_bit", Container::wav, 24, 1, withWavField16 (wavTag, 3), Expect::unreadable },
    // Above 64 bits JUCE divides the byte rate by the rate: INT_MIN / -1 ends the process.
    { "wav_65_bit_int_min_byte_rate", Container::wav, 16, 2, [] (std::vector<Chunk> chunks)
      {
          auto& format = chunkNamed (chunks, "fmt ").body;
          putLittleEndian16 (format, wavBits, 65);
          putLittleEndian32 (format, wavRate, 0xffffffffu);
          putLittleEndian32 (format, wavByteRate, 0x80000000u);
          return wav (chunks);
      }, Expect::unreadable },
    { "wav_extensible_float_24_bit", Container::wav, 24, 2, [] (std::vector<Chunk> chunks)
      {
          chunkNamed (chunks, "fmt ") = extensibleFormat (chunkNamed (chunks, "fmt "), 24, 3);
          return wav (chunks);
      }, Expect::unreadable },
    { "wav_extensible_pcm_24_bit", Container::wav, 24, 2, [] (std::vector<Chunk> chunks)
      {
          chunkNamed (chunks, "fmt ") = extensibleFormat (chunkNamed (chunks, "fmt "), 24, 1);
          return wav (chunks);
      }, Expect::sameAsOriginal },
    // JUCE keeps the float flag of the first and the sizes of the second: hundreds of dB.
    { "wav_float_format_then_pcm_format", Container::wav, 16, 2, [] (std::vector<Chunk> chunks)
      {
          auto floatFormat = chunkNamed (chunks, "fmt ");
          putLittleEndian16 (floatFormat.body, wavTag, 3);
          putLittleEndian16 (floatFormat.body, wavBits, 32);
          chunks.insert (chunks.begin(), floatFormat);
          return wav (chunks);
      }, Expect::unreadable },
    // Read as a file of no frames.
    { "wav_data_before_format", Container::wav, 16, 2, [] (std::vector<Chunk> chunks) { return wav (movedFirst (chunks, "data")); },
      Expect::unreadable },
    { "rf64", Container::wav, 24, 2, [] (std::vector<Chunk> chunks)
      {
          const auto dataSize = (int64_t) chunkNamed (chunks, "data").body.size();
          return rf64OfChunks (chunks, {}, dataSize);
      }, Expect::sameAsOriginal },
    { "rf64_negative_data_size", Container::wav, 16, 2, [] (std::vector<Chunk> chunks) { return rf64OfChunks (chunks, {}, -6); },
      Expect::unreadable },
    { "wav_cue_labels", Container::wav, 16, 2, [] (std::vector<Chunk> chunks)
      {
          chunks.push_back (cueLabels);
          return wav (chunks);
      }, Expect::sameAsOriginal },
    { "wav_cue_list_cut_in_a_label_header", Container::wav, 16, 2, withCueLabelsCutAt (secondCueLabelAt + 6), Expect::unreadable },
    { "wav_cue_list_cut_between_labels", Container::wav, 24, 1, withCueLabelsCutAt (secondCueLabelAt), Expect::unreadable },
    { "wav_cue_list_size_past_the_end", Container::wav, 16, 2, [] (std::vector<Chunk> chunks)
      {
          chunks.push_back (cueLabels);
          auto bytes = wav (chunks);
          putLittleEndian32 (bytes, findChunk (bytes, "LIST") + 4, (uint32_t) cueLabels.body.size() + 1000);
          return bytes;
      }, Expect::unreadable },

    // With the sound data first, JUCE divides by a frame of 0 bytes.
    { "aiff_2_bit_after_its_sound_data", Container::aiff, 16, 2, [] (std::vector<Chunk> chunks)
      {
          putBigEndian16 (chunkNamed (chunks, "COMM").body, aiffBits, 2);
          return aiff (movedFirst (chunks, "SSND"));
      }, Expect::unreadable },
    { "aiff_mono_4_bit", Container::aiff, 16, 1, withAiffField16 (aiffBits, 4), Expect::unreadable },
    { "aiff_12_bit", Container::aiff, 16, 2, withAiffField16 (aiffBits, 12), Expect::unreadable },
    { "aiff_20_bit", Container::aiff, 24, 2, withAiffField16 (aiffBits, 20), Expect::unreadable },
    { "aiff_channels_top_bit", Container::aiff, 16, 2, withAiffField16 (aiffChannels, 0x8002), Expect::unreadable },
    // A 6,144-byte frame, as above.
    { "aiff_2048_channels", Container::aiff, 24, 2, withAiffField16 (aiffChannels, 2048), Expect::layout },
    // The frame count is unsigned; JUCE reads these as negative, and so as an empty file.
    { "aiff_frame_count_top_bit", Container::aiff, 16, 2, withAiffFrames (0x80000000u), Expect::readFailed },
    { "aiff_frame_count_all_ones", Container::aiff, 16, 2, withAiffFrames (0xffffffffu), Expect::readFailed },
    { "aiff_more_frames_than_its_sound_data", Container::aiff, 16, 2, [] (std::vector<Chunk> chunks)
      {
          putBigEndian32 (chunkNamed (chunks, "COMM").body, aiffFrames, 24100);
          chunks.push_back (trailer);
          return aiff (chunks);
      }, Expect::readFailed },
    { "aiff_without_sound_data", Container::aiff, 16, 2, [] (std::vector<Chunk> chunks)
      {
          chunks.erase (std::find_if (chunks.begin(), chunks.end(), [] (const Chunk& c) { return c.id == "SSND"; }));
          chunks.push_back (trailer);
          return aiff (chunks);
      }, Expect::readFailed },
    // Would be read from before the sound data.
    { "aiff_negative_sound_data_offset", Container::aiff, 16, 2, [] (std::vector<Chunk> chunks)
      {
          putBigEndian32 (chunkNamed (chunks, "SSND").body, 0, 0xfffffff0u);
          return aiff (chunks);
      }, Expect::unreadable },
    { "aiff_two_common_chunks", Container::aiff, 16, 2, [] (std::vector<Chunk> chunks)
      {
          chunks.insert (chunks.begin(), chunkNamed (chunks, "COMM"));
          return aiff (chunks);
      }, Expect::unreadable },
    { "aifc_float_16_bit", Container::aiff, 16, 2, [] (std::vector<Chunk> chunks)
      {
          auto& common = chunkNamed (chunks, "COMM").body;
          common.resize (18);
          common.insert (common.end(), { 'f', 'l', '3', '2', 0, 0 });
          return fileOfChunks ("FORM", "AIFC", chunks, bigEndian);
      }, Expect::unreadable },
    { "aiff_sound_data_first", Container::aiff, 24, 2, [] (std::vector<Chunk> chunks) { return aiff (movedFirst (chunks, "SSND")); },
      Expect::sameAsOriginal },
};

class PcmHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P (PcmHeader, EndsInTheScansTextOrIsMeasuredAsBefore)
{
    const auto& c = GetParam();
    const auto bigEndianChunks = c.container == Container::aiff;
    const auto original = encodedBytes (c.container, c.bits, makeSignal (48000.0, c.channels, 24000, c.bits, 61));
    const auto extension = bigEndianChunks ? ".aiff" : ".wav";

    TemporaryFolder folder;
    const auto before = folder.file (juce::String ("original") + extension);
    const auto after = folder.file (juce::String (c.name) + extension);
    writeFileBytes (before, original);
    writeFileBytes (after, c.rewrite (chunksOf (original, bigEndianChunks)));

    const auto outcome = measureInChild (after, 10);
    ASSERT_TRUE (outcome.finished) << describe (outcome);
    EXPECT_EQ (juce::String::fromUTF8 (outcome.text.c_str()), textOf (c.expect));

    if (c.expect == Expect::sameAsOriginal)
    {
        const auto expected = ondrel::measureFile (before, {}, {});
        const auto measured = ondrel::measureFile (after, {}, {});
        ASSERT_TRUE (expected.has_value() && expected->succeeded() && measured.has_value());
        expectSameReadings (expected->readings, measured->readings, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P (Rewrites, PcmHeader, ::testing::ValuesIn (headerCases), CaseName());

// A valid 8-bit mono AIFF file of more than 2^31 frames, too big to write in a test: its bytes
// are made up as they are read, the samples from their frame numbers.
class HugeAiffStream : public juce::InputStream
{
public:
    static constexpr int64_t frames = ((int64_t) 1 << 31) + 20000;

    static int8_t sampleAt (int64_t frame) { return (int8_t) (frame * 7 + (frame >> 20)); }

    HugeAiffStream()
    {
        std::vector<uint8_t> common (18);
        putBigEndian16 (common, aiffChannels, 1);
        putBigEndian32 (common, aiffFrames, (uint32_t) frames);
        putBigEndian16 (common, aiffBits, 8);
        const uint8_t rate48k[] { 0x40, 0x0e, 0xbb, 0x80 };    // 48,000 as an 80-bit float
        std::copy (std::begin (rate48k), std::end (rate48k), common.begin() + 8);

        header = aiff ({ { "COMM", common }, { "SSND", std::vector<uint8_t> (8) } });
        putBigEndian32 (header, findChunk (header, "SSND") + 4, (uint32_t) (8 + frames));
        putBigEndian32 (header, 4, (uint32_t) (header.size() - 8 + frames));
    }

    juce::int64 getTotalLength() override { return (juce::int64) header.size() + frames; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override { position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition); return true; }

    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<uint8_t*> (destination);
        const auto count = (int) juce::jmin ((juce::int64) bytes, getTotalLength() - position);

        for (int i = 0; i < count; ++i, ++position)
            out[i] = position < (juce::int64) header.size() ? header[(size_t) position]
                                                            : (uint8_t) sampleAt (position - (juce::int64) header.size());

        return count;
    }

private:
    std::vector<uint8_t> header;
    juce::int64 position = 0;
};

TEST (HugeAiff, MoreThan2To31FramesAreReadToTheEnd)
{
    juce::AudioFormatManager formats;
    ondrel::registerMeasurableFormats (formats);
    auto* format = formats.findFormatForFileExtension (".aiff");
    ASSERT_NE (format, nullptr);

    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new HugeAiffStream(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, HugeAiffStream::frames);

    constexpr int span = 10000;
    juce::AudioBuffer<float> buffer (1, span);

    for (const auto start : { (int64_t) 0, ((int64_t) 1 << 31) - span / 2, HugeAiffStream::frames - span })
    {
        ASSERT_TRUE (reader->read (&buffer, 0, span, start, true, false)) << start;

        for (int i = 0; i < span; ++i)
            ASSERT_EQ (buffer.getSample (0, i), (float) HugeAiffStream::sampleAt (start + i) / 128.0f) << "frame " << start + i;
    }
}

// A source that counts the reads asked of it at or past its end, where a buffered source fills and
// clears its whole buffer again for every read, however small.
class EndCountingStream : public juce::MemoryInputStream
{
public:
    EndCountingStream (const std::vector<uint8_t>& bytes, int& readsAtTheEnd)
        : juce::MemoryInputStream (bytes.data(), bytes.size(), true), count (readsAtTheEnd)
    {
    }

    int read (void* destination, int bytes) override
    {
        count += getPosition() >= getTotalLength() ? 1 : 0;
        return juce::MemoryInputStream::read (destination, bytes);
    }

private:
    int& count;
};

// Files cut short, whose readers read up to the end of the file and find it there.
struct FileEndCase
{
    const char* name;
    Container container;
    std::function<std::vector<uint8_t> (const std::vector<uint8_t>&)> cut;
};

std::vector<uint8_t> firstBytes (const std::vector<uint8_t>& bytes, size_t kept) { return { bytes.begin(), bytes.begin() + (long) kept }; }

const FileEndCase fileEndCases[] {
    { "wav_cut_in_its_data", Container::wav, [] (const auto& bytes) { return firstBytes (bytes, bytes.size() / 2); } },
    { "aiff_cut_in_its_sound_data", Container::aiff, [] (const auto& bytes) { return firstBytes (bytes, bytes.size() / 2); } },
};

class FileEnd : public ::testing::TestWithParam<FileEndCase> {};

TEST_P (FileEnd, IsNeverReadAgain)
{
    const auto& c = GetParam();
    const auto bytes = c.cut (encodedBytes (c.container, 16, makeSignal (48000.0, 2, 24000, 16, 62)));
    juce::AudioFormatManager formats;
    ondrel::registerMeasurableFormats (formats);
    auto* format = formats.findFormatForFileExtension (c.container == Container::aiff ? ".aiff" : ".wav");
    ASSERT_NE (format, nullptr);

    int readsAtTheEnd = 0;
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new EndCountingStream (bytes, readsAtTheEnd), true));
    ASSERT_NE (reader, nullptr);
    const auto measurement = ondrel::measureReader (*reader, {}, {});
    ASSERT_TRUE (measurement.has_value());
    EXPECT_EQ (measurement->error, ondrel::readFailedMessage);
    EXPECT_EQ (readsAtTheEnd, 0);
}

INSTANTIATE_TEST_SUITE_P (Files, FileEnd, ::testing::ValuesIn (fileEndCases), CaseName());

} // namespace
