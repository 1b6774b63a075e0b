// Seeded mutations of small files of every format, measured as the scan measures a file a user
// drops: each must end, within a time limit, in a clean result or one of the scan's texts, and a
// file cut short or claiming more audio than it holds must never pass for a complete one. Each
// file is measured in a child process, so that a crash or a hang shows up as that file's failure
// instead of ending the test run.

#include "ChildProcess.h"
#include "FileBytes.h"
#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>

using namespace probetest;

namespace
{

constexpr int secondsPerFile = 10;

// A field of a header: where it is, its width (2 or 4 bytes) and byte order.
struct Field
{
    std::string name;
    size_t at;
    int bytes;
    bool bigEndian;

    // A count of the audio's frames or bytes: set far beyond the file, it must not pass for
    // a complete file.
    bool countsAudio = false;
};

struct Mutant
{
    std::string name;
    std::vector<uint8_t> bytes;
    bool mustFail = false;    // cut short, or claims more audio than there is
};

//==============================================================================
struct Format
{
    const char* name;
    const char* extension;
    std::function<std::vector<uint8_t>()> make;
    std::function<std::vector<Field> (const std::vector<uint8_t>&)> lengthFields;

    // Fields of the format's description (channels, sample size, rate, encoding), each with the
    // values to try. A field set to one value at a time; a "+" between names sets several.
    std::function<std::vector<std::pair<std::vector<Field>, std::vector<std::vector<uint32_t>>>> (const std::vector<uint8_t>&)> headerFields;
    bool pagesHaveChecksums = false;
};

const TestSignal& shortSignal (int channels)
{
    static const auto mono = makeSignal (44100.0, 1, 11025, 16, 91);
    static const auto stereo = makeSignal (44100.0, 2, 11025, 16, 92);
    return channels == 1 ? mono : stereo;
}

void setField (std::vector<uint8_t>& bytes, const Field& field, uint32_t value)
{
    if (field.bytes == 2)
    {
        if (field.bigEndian)
            putBigEndian16 (bytes, field.at, (uint16_t) value);
        else
            putLittleEndian16 (bytes, field.at, (uint16_t) value);
    }
    else if (field.bigEndian)
    {
        putBigEndian32 (bytes, field.at, value);
    }
    else
    {
        putLittleEndian32 (bytes, field.at, value);
    }
}

std::vector<Mutant> mutantsOf (const Format& format, uint32_t seed)
{
    const auto original = format.make();
    std::mt19937 random (seed);
    std::vector<Mutant> mutants;
    const auto pick = [&] (size_t below) { return (size_t) std::uniform_int_distribution<size_t> (0, below - 1) (random); };
    const auto add = [&] (std::string name, std::vector<uint8_t> bytes, bool cut, bool claimsMore)
    {
        if (format.pagesHaveChecksums && ! cut)
            fixOggChecksums (bytes);

        mutants.push_back ({ std::move (name), std::move (bytes), cut || claimsMore });
    };

    // Flipped bytes: anywhere, and more often in the headers, where they do the most harm.
    for (int i = 0; i < 48; ++i)
    {
        auto bytes = original;
        const auto flips = 1 + pick (4);
        const auto span = i % 2 == 0 ? bytes.size() : std::min<size_t> (bytes.size(), 4096);

        for (size_t f = 0; f < flips; ++f)
            bytes[pick (span)] ^= (uint8_t) (1 + pick (255));

        add ("flip" + std::to_string (i), std::move (bytes), false, false);
    }

    // Cut short anywhere, down to a single byte.
    for (int i = 0; i < 24; ++i)
    {
        const auto kept = 1 + pick (original.size() - 1);
        add ("cut" + std::to_string (i), std::vector<uint8_t> (original.begin(), original.begin() + (long) kept), true, false);
    }

    // Length fields set to values far beyond the file.
    for (const auto& field : format.lengthFields (original))
    {
        for (const auto value : { 0xffffffffu, 0x80000000u, 0x7fffffffu, (uint32_t) original.size() * 1000u, 0u })
        {
            auto bytes = original;
            setField (bytes, field, value);
            add (field.name + "=" + std::to_string (value), std::move (bytes), false, field.countsAudio && value != 0);
        }
    }

    // The format's description rewritten.
    if (format.headerFields)
    {
        for (const auto& [fields, valueSets] : format.headerFields (original))
        {
            for (const auto& values : valueSets)
            {
                auto bytes = original;
                std::string name;

                for (size_t f = 0; f < fields.size(); ++f)
                {
                    setField (bytes, fields[f], values[f]);
                    name += (f > 0 ? "+" : "") + fields[f].name + "=" + std::to_string (values[f]);
                }

                add (name, std::move (bytes), false, false);
            }
        }
    }

    return mutants;
}

std::vector<Field> wavLengths (const std::vector<uint8_t>& bytes)
{
    return { { "riff_size", 4, 4, false }, { "format_size", findChunk (bytes, "fmt ") + 4, 4, false },
             { "data_size", findChunk (bytes, "data") + 4, 4, false, true } };
}

std::vector<Field> aiffLengths (const std::vector<uint8_t>& bytes)
{
    const auto comm = findChunk (bytes, "COMM");
    return { { "form_size", 4, 4, true }, { "common_size", comm + 4, 4, true }, { "frame_count", comm + 10, 4, true, true },
             { "sound_data_size", findChunk (bytes, "SSND") + 4, 4, true } };
}

std::vector<Field> flacLengths (const std::vector<uint8_t>&)
{
    // The stream header's block length (24 bits behind the type byte, so written as 32 over both),
    // and the upper 32 of the 36-bit sample count.
    return { { "stream_info_size", 4, 4, true }, { "sample_count", flacTotalSamplesAt, 4, true, true } };
}

std::vector<Field> oggLengths (const std::vector<uint8_t>& bytes)
{
    // The granule positions (little-endian, 64 bits: the upper half here) of the first and the
    // last page, from which the reader takes the length.
    const auto pages = oggPages (bytes);
    return { { "first_granule", pages.front().offset + 10, 4, false }, { "last_granule", pages.back().offset + 10, 4, false },
             { "last_granule_low", pages.back().offset + 6, 4, false } };
}

std::vector<Field> mp3Lengths (const std::vector<uint8_t>& bytes)
{
    // The info frame's frame and byte counts (big-endian, behind its flags).
    const auto info = findChunk (bytes, "Info", 0);
    return { { "info_frames", info + 8, 4, true, true }, { "info_bytes", info + 12, 4, true } };
}

using Values = std::vector<std::vector<uint32_t>>;

// Each value alone.
Values each (std::initializer_list<uint32_t> values)
{
    Values sets;

    for (const auto value : values)
        sets.push_back ({ value });

    return sets;
}

// Counts of channels and bits: none, odd sizes, sizes beyond the readers' buffers, top bits set.
const auto channelCounts = each ({ 0, 1, 3, 6, 1536, 2048, 0x7fff, 0x8000, 0x8002, 0xffff });
const auto sampleSizes = each ({ 0, 1, 2, 4, 7, 8, 12, 20, 24, 32, 33, 64, 65, 0x8000, 0xffff });

std::vector<std::pair<std::vector<Field>, Values>> wavHeaderFields (const std::vector<uint8_t>& bytes)
{
    const auto format = findChunk (bytes, "fmt ") + 8;
    const Field tag { "format_tag", format, 2, false }, channels { "channels", format + 2, 2, false },
                rate { "rate", format + 4, 4, false }, byteRate { "byte_rate", format + 8, 4, false },
                frameSize { "frame_size", format + 12, 2, false }, bits { "bits", format + 14, 2, false };

    return { { { tag }, each ({ 0, 1, 2, 3, 0x55, 0x674f, 0x6771, 0xfffe, 0xffff }) },
             { { channels }, channelCounts },
             { { rate }, each ({ 0, 1, 32000, 44100, 192000, 192001, 0x7fffffff, 0x80000000, 0xffffffff }) },
             { { byteRate }, each ({ 0, 0x80000000, 0xffffffff }) },
             { { frameSize }, each ({ 0, 1, 0xffff }) },
             { { bits }, sampleSizes },
             // Above 64 bits the parser divides the byte rate by the rate.
             { { bits, rate, byteRate }, { { 65, 0xffffffff, 0x80000000 }, { 0xffff, 0, 0x80000000 } } } };
}

std::vector<std::pair<std::vector<Field>, Values>> aiffHeaderFields (const std::vector<uint8_t>& bytes)
{
    const auto common = findChunk (bytes, "COMM") + 8;
    const Field channels { "channels", common, 2, true }, bits { "bits", common + 6, 2, true },
                exponent { "rate_exponent", common + 8, 2, true }, mantissa { "rate_mantissa", common + 10, 4, true };

    return { { { channels }, channelCounts },
             { { bits }, sampleSizes },
             { { exponent }, each ({ 0, 0x3fff, 0x400d, 0x4010, 0x401c, 0x401d, 0x7fff, 0x8000, 0xffff }) },
             { { mantissa }, each ({ 0, 0x80000000, 0xffffffff }) } };
}

const Format formats[] {
    { "wav16", ".wav", [] { return encodedBytes (Container::wav, 16, shortSignal (2)); }, wavLengths, wavHeaderFields },
    { "wav_float", ".wav", [] { return encodedBytes (Container::wav, 32, shortSignal (1)); }, wavLengths, wavHeaderFields },
    { "aiff", ".aiff", [] { return encodedBytes (Container::aiff, 16, shortSignal (2)); }, aiffLengths, aiffHeaderFields },
    { "flac", ".flac", [] { return encodedBytes (Container::flac, 16, shortSignal (2)); }, flacLengths, {} },
    { "ogg", ".ogg", [] { return encodedBytes (Container::ogg, 16, shortSignal (2)); }, oggLengths, {}, true },
    { "mp3", ".mp3", [] { return encodedBytes (Container::mp3, 16, shortSignal (2)); }, mp3Lengths, {} },
};

class MutatedFiles : public ::testing::TestWithParam<Format> {};

TEST_P (MutatedFiles, EndCleanlyInTimeAndShortFilesNeverPass)
{
    const auto& format = GetParam();
    const std::vector<juce::String> texts { "", ondrel::unreadableAudioFileMessage, ondrel::unsupportedAudioLayoutMessage,
                                            ondrel::readFailedMessage };
    TemporaryFolder folder;
    int decoded = 0;

    // FFTW keeps what it learnt planning a transform; children inherit it and plan at once.
    auto planned = std::make_unique<ondrel::ProAnalyser>();

    for (const auto& mutant : mutantsOf (format, 20240901u + (uint32_t) std::strlen (format.name)))
    {
        const auto file = folder.file (juce::String (mutant.name) + format.extension);
        writeFileBytes (file, mutant.bytes);
        const auto outcome = measureInChild (file, secondsPerFile);
        const auto what = std::string (format.name) + " " + mutant.name;

        if (! outcome.finished)
        {
            ADD_FAILURE() << what << ": " << describe (outcome);
            continue;
        }

        const auto error = juce::String::fromUTF8 (outcome.text.c_str());
        EXPECT_NE (std::find (texts.begin(), texts.end(), error), texts.end()) << what << ": " << outcome.text;

        if (mutant.mustFail)
        {
            EXPECT_NE (error, "") << what << ": a file with less audio than it declares was measured as if complete";
        }

        decoded += (error.isEmpty() || error == ondrel::readFailedMessage) ? 1 : 0;
        file.deleteFile();
    }

    // Many mutants get past the header checks: the test reaches the decoders.
    EXPECT_GT (decoded, 20);
}

INSTANTIATE_TEST_SUITE_P (Formats, MutatedFiles, ::testing::ValuesIn (formats),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace
