// WAV and AIFF files whose audio is never reached, whose headers say less than the file holds or
// that end inside a chunk, FLAC files whose frames disagree with their header or each other, Ogg
// Vorbis files that lost pages, are marked wrongly or hold granule positions that cannot be true,
// and MP3 files with a gap between their frames: never measured as an empty or a shorter file,
// each way of feeding. A complete file whose data chunk holds nothing is a real empty recording
// and is still measured as one; sound files with unusual sizes, chunks or tags, and files whose
// writers left their sizes unknown (streaming to a pipe), are measured whole, and headers that
// once took minutes are measured in a child process with a time limit first.

#include "ChildProcess.h"
#include "FileBytes.h"
#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <random>

using namespace probetest;

namespace
{

enum class Expect
{
    readFailed,
    unreadable,
    eitherFailure,     // one of the two texts, never a measurement
    emptyRecording,    // measured, with the readings of a prepared engine that measured nothing
    sameAsOriginal,    // measured, with the readings of the file it was made from
    measured           // measured, as long as elapsedSeconds says
};

// A file made from an original one.
struct Variant
{
    std::string label;
    std::vector<uint8_t> bytes;
};

struct Original
{
    TestSignal signal;
    Container container;
    int bits;
};

// Small originals: 0.1 s of WAV in three layouts, 2 s of FLAC in two, 2 s of Ogg Vorbis and 0.05 s
// of it (a single audio page), 0.1 s and 1.5 s of AIFF, 8-bit mono AIFF of an odd length, 2 s of MP3.
enum class Source { wav16Stereo, wav24Mono, wavFloatStereo, flacStereo, flac24Mono, oggStereo, oggShort, aiff16Stereo, aiffLong,
                    aiff8MonoOdd, mp3Stereo };

struct LostAudioCase
{
    const char* name;
    Source source;
    std::function<std::vector<Variant> (const std::vector<uint8_t>&)> variants;
    Expect expect;
    double elapsedSeconds = 0.0;    // for Expect::measured

    // Above 0, each file is first measured in a child process that must end within this time.
    int secondsAllowed = 0;
};

//==============================================================================
const Original& originalOf (Source source)
{
    static const Original originals[] {
        { makeSignal (48000.0, 2, 4800, 16, 111), Container::wav, 16 },
        { makeSignal (44100.0, 1, 4410, 24, 112), Container::wav, 24 },
        { makeSignal (96000.0, 2, 9600, 32, 113), Container::wav, 32 },
        { makeSignal (48000.0, 2, 96000, 16, 115), Container::flac, 16 },
        { makeSignal (44100.0, 1, 66150, 24, 116), Container::flac, 24 },
        { makeSignal (48000.0, 2, 96000, 16, 114), Container::ogg, 16 },
        { makeSignal (48000.0, 2, 2400, 16, 117), Container::ogg, 16 },
        { makeSignal (48000.0, 2, 4800, 16, 115), Container::aiff, 16 },
        { makeSignal (48000.0, 2, 72000, 16, 116), Container::aiff, 16 },
        { makeSignal (44100.0, 1, 4411, 8, 118), Container::aiff, 8 },
        { makeSignal (44100.0, 2, 88200, 16, 118), Container::mp3, 16 },
    };

    return originals[(size_t) source];
}

constexpr bool littleEndian = false, bigEndian = true;

std::vector<uint8_t> wav (const std::vector<Chunk>& chunks) { return fileOfChunks ("RIFF", "WAVE", chunks, littleEndian); }
std::vector<uint8_t> aiff (const std::vector<Chunk>& chunks) { return fileOfChunks ("FORM", "AIFF", chunks, bigEndian); }

size_t chunkEnd (const std::vector<uint8_t>& bytes, const char* id)
{
    const auto at = findChunk (bytes, id);
    const auto size = juce::ByteOrder::littleEndianInt (bytes.data() + at + 4);
    return at + 8 + size + (size & 1);
}

// One variant of the chunks, rewritten.
auto rewritten (std::function<std::vector<uint8_t> (std::vector<Chunk>)> rewrite, bool bigEndianChunks = littleEndian)
{
    return [=] (const std::vector<uint8_t>& bytes) { return std::vector<Variant> { { "", rewrite (chunksOf (bytes, bigEndianChunks)) } }; };
}

auto asItIs()
{
    return [] (const std::vector<uint8_t>& bytes) { return std::vector<Variant> { { "", bytes } }; };
}

// The file cut after every byte from the end of its format chunk to the end of the data chunk's
// header: the sample data is never reached.
std::vector<Variant> cutBetweenFormatAndData (const std::vector<uint8_t>& bytes)
{
    std::vector<Variant> cuts;

    for (auto kept = chunkEnd (bytes, "fmt "); kept <= findChunk (bytes, "data") + 8; ++kept)
        cuts.push_back ({ "kept " + std::to_string (kept), { bytes.begin(), bytes.begin() + (long) kept } });

    return cuts;
}

std::vector<Chunk> without (std::vector<Chunk> chunks, const char* id)
{
    chunks.erase (std::remove_if (chunks.begin(), chunks.end(), [&] (const Chunk& c) { return c.id == id; }), chunks.end());
    return chunks;
}

// A chunk placed before the data chunk.
std::vector<Chunk> withChunkBeforeData (std::vector<Chunk> chunks, Chunk chunk)
{
    const auto data = std::find_if (chunks.begin(), chunks.end(), [] (const Chunk& c) { return c.id == "data"; });
    chunks.insert (data, std::move (chunk));
    return chunks;
}

// The size field of the chunk (its first occurrence) set, the bytes left as they are.
std::vector<uint8_t> withChunkSize (std::vector<uint8_t> bytes, const char* id, uint32_t size)
{
    putLittleEndian32 (bytes, findChunk (bytes, id) + 4, size);
    return bytes;
}

// A chunk nobody reads, so that the file does not end with the header.
const Chunk trailer { "APPL", std::vector<uint8_t> (1000, 0x5a) };

// Chunks as recorders and editors leave them: text in a LIST, an empty ID3 tag, a cue point with
// its label, iXML of an odd size.
const Chunk infoList { "LIST", { 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 7, 0, 0, 0, 'o', 'n', 'd', 'r', 'e', 'l', 0, 0 } };
const Chunk id3Tag { "id3 ", { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0 } };
const Chunk cuePoint { "cue ", { 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0x60, 9, 0, 0 } };
const Chunk cueLabel { "LIST", { 'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 10, 0, 0, 0, 1, 0, 0, 0, 'v', 'e', 'r', 's', 'e', 0 } };
const Chunk oddXml { "iXML", { '<', 'B', 'W', 'F', 'X', 'M', 'L', '/', '>' } };

// Chunks of 0 bytes: legal, and JUCE's parser ends its walk at one.
const Chunk emptyJunk { "JUNK", {} }, emptyPad { "PAD ", {} };

// The pad byte behind the odd-sized chunk whose header starts at `at` taken out, and the RIFF or
// FORM size made to match.
std::vector<uint8_t> withoutPadByte (std::vector<uint8_t> bytes, size_t at, bool bigEndianChunks)
{
    const auto size = bigEndianChunks ? juce::ByteOrder::bigEndianInt (bytes.data() + at + 4)
                                      : juce::ByteOrder::littleEndianInt (bytes.data() + at + 4);
    EXPECT_EQ (size & 1, 1u);
    bytes.erase (bytes.begin() + (long) (at + 8 + size));

    if (bigEndianChunks)
        putBigEndian32 (bytes, 4, (uint32_t) bytes.size() - 8);
    else
        putLittleEndian32 (bytes, 4, (uint32_t) bytes.size() - 8);

    return bytes;
}

// The bytes cut after each count from `from` up to the last byte.
std::vector<Variant> cutsFrom (const std::vector<uint8_t>& bytes, size_t from)
{
    std::vector<Variant> cuts;

    for (auto kept = from; kept < bytes.size(); ++kept)
        cuts.push_back ({ "kept " + std::to_string (kept), { bytes.begin(), bytes.begin() + (long) kept } });

    return cuts;
}

//==============================================================================
// What writers and tools leave in and around WAV and AIFF files.

std::vector<uint8_t> joined (std::vector<uint8_t> bytes, const std::vector<uint8_t>& behind)
{
    bytes.insert (bytes.end(), behind.begin(), behind.end());
    return bytes;
}

std::vector<uint8_t> textBytes (const std::string& text) { return { text.begin(), text.end() }; }

// Tags as taggers write them behind the audio: ID3v1 (128 bytes), APEv2 (with or without its
// header; the footer is always there).
std::vector<uint8_t> id3v1Tag()
{
    auto tag = textBytes ("TAGTitle");
    tag.resize (128, 0);
    return tag;
}

std::vector<uint8_t> apeTag (const std::vector<uint8_t>& value, bool withHeader)
{
    auto items = std::vector<uint8_t> (8, 0);
    putLittleEndian32 (items, 0, (uint32_t) value.size());
    items = joined (joined (items, textBytes (std::string ("REPLAYGAIN_TRACK_GAIN") + '\0')), value);

    const auto frame = [&] (bool isHeader)
    {
        auto bytes = joined (textBytes ("APETAGEX"), std::vector<uint8_t> (24, 0));
        putLittleEndian32 (bytes, 8, 2000);
        putLittleEndian32 (bytes, 12, (uint32_t) items.size() + 32);
        putLittleEndian32 (bytes, 16, 1);
        putLittleEndian32 (bytes, 20, (withHeader ? 1u << 31 : 0u) | (isHeader ? 1u << 29 : 0u));
        return bytes;
    };

    return joined (joined (withHeader ? frame (true) : std::vector<uint8_t> {}, items), frame (false));
}

// The RIFF and data sizes of a WAV file set, the bytes left as they are.
std::vector<uint8_t> withWavSizes (std::vector<uint8_t> bytes, uint32_t riffSize, uint32_t dataSize)
{
    putLittleEndian32 (bytes, 4, riffSize);
    return withChunkSize (bytes, "data", dataSize);
}

// The sizes writers streaming to a pipe leave (RIFF, data), and a 12-byte LIST GStreamer's
// writer puts behind the audio there.
struct StreamedSizes
{
    const char* writer;
    uint32_t riff, data;
};

const StreamedSizes streamedSizes[] { { "ffmpeg", 0xffffffffu, 0xffffffffu }, { "sox", 0x7ffff024u, 0x7ffff000u },
                                      { "gstreamer", 0x7fff0024u, 0x7fff0000u }, { "arecord", 0x80000024u, 0x80000000u },
                                      { "oggdec", 0x7ffffff7u, 0x7fffffd3u }, { "lame", 0x80000023u, 0x7fffffffu } };

const std::vector<uint8_t> gstreamerList { 'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O' };

// Bytes put inside the RIFF behind the data chunk, the RIFF size made to count them.
std::vector<uint8_t> insideRiffBehindData (const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& tail)
{
    auto more = joined (bytes, tail);
    putLittleEndian32 (more, 4, (uint32_t) more.size() - 8);
    return more;
}

//==============================================================================
// AIFF: the common chunk's frame count, and the chunks in another order.
constexpr size_t aiffFramesAt = 2;

std::vector<Chunk> movedLast (std::vector<Chunk> chunks, const char* id)
{
    std::stable_partition (chunks.begin(), chunks.end(), [&] (const Chunk& c) { return c.id != id; });
    return chunks;
}

// A comment chunk that claims 65,535 comments and holds one, and a marker chunk likewise: JUCE's
// parser read that many past the chunk and the file, for minutes.
const Chunk hostileComments { "COMT", { 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 4, 'n', 'o', 't', 'e' } };
const Chunk hostileMarkers { "MARK", { 0xff, 0xff, 0, 1, 0, 0, 0, 0, 1, 'a' } };

// Variants of an AIFF file's chunks, each rewritten.
auto aiffVariants (std::vector<std::pair<std::string, std::function<std::vector<uint8_t> (std::vector<Chunk>)>>> rewrites)
{
    return [=] (const std::vector<uint8_t>& bytes)
    {
        std::vector<Variant> variants;

        for (const auto& [label, rewrite] : rewrites)
            variants.push_back ({ label, rewrite (chunksOf (bytes, bigEndian)) });

        return variants;
    };
}

//==============================================================================
// FLAC: the original's 24 frames of 4,096 samples (the last one, 23, of 1,792), each valid in
// itself.
constexpr int64_t flacFrameSamples = 4096;

// The stream header with the frames of the given indices, in that order.
std::vector<uint8_t> withFrames (const std::vector<uint8_t>& bytes, const std::vector<size_t>& order)
{
    const auto frames = flacFrames (bytes);
    EXPECT_EQ (frames.size(), 24u);
    std::vector<uint8_t> rebuilt (bytes.begin(), bytes.begin() + (long) frames.front().offset);

    for (const auto index : order)
        rebuilt.insert (rebuilt.end(), bytes.begin() + (long) frames.at (index).offset,
                        bytes.begin() + (long) (frames.at (index).offset + frames.at (index).size));

    return rebuilt;
}

// Frame indices 0 to 23, changed.
std::vector<size_t> frameOrder (std::function<void (std::vector<size_t>&)> change)
{
    std::vector<size_t> order (24);
    std::iota (order.begin(), order.end(), (size_t) 0);
    change (order);
    return order;
}

std::vector<uint8_t> withoutMd5 (std::vector<uint8_t> bytes)
{
    std::fill_n (bytes.begin() + (long) flacMd5At, 16, (uint8_t) 0);
    return bytes;
}

// The damage done to the file as it is and to the file without an MD5 (all zeros: none), which
// only the frames themselves can give away.
auto withAndWithoutMd5 (std::function<std::vector<uint8_t> (const std::vector<uint8_t>&)> damage)
{
    return [=] (const std::vector<uint8_t>& bytes)
    {
        return std::vector<Variant> { { "md5 set", damage (bytes) }, { "md5 unset", damage (withoutMd5 (bytes)) } };
    };
}

std::vector<uint8_t> withFlacTotal (std::vector<uint8_t> bytes, uint64_t total)
{
    setFlacTotalSamples (bytes, total);
    return bytes;
}

// The frames reordered, with and without an MD5, and also with the header's length made to
// match the frames' sum, so that neither the length nor the MD5 can give the order away.
auto framesReordered (std::function<void (std::vector<size_t>&)> change)
{
    return [=] (const std::vector<uint8_t>& bytes)
    {
        const auto order = frameOrder (change);
        const auto matchingTotal = std::accumulate (order.begin(), order.end(), (uint64_t) 0, [] (uint64_t sum, size_t index)
        {
            return sum + (index == 23 ? 96000 - 23 * flacFrameSamples : flacFrameSamples);
        });
        std::vector<Variant> variants;

        for (const auto& [label, file] : { std::pair { "md5 set", bytes }, std::pair { "md5 unset", withoutMd5 (bytes) } })
        {
            variants.push_back ({ label, withFrames (file, order) });
            variants.push_back ({ std::string (label) + ", length to match", withFrames (withFlacTotal (file, matchingTotal), order) });
        }

        return variants;
    };
}

using Variants = std::function<std::vector<Variant> (const std::vector<uint8_t>&)>;

// The variants made from the file with each pair of block size bounds (minimum, maximum) in its
// header.
Variants withBlockSizes (std::vector<std::pair<uint16_t, uint16_t>> bounds, Variants made)
{
    return [=] (const std::vector<uint8_t>& bytes)
    {
        std::vector<Variant> variants;

        for (const auto& [minimum, maximum] : bounds)
        {
            auto bounded = bytes;
            setFlacBlockSizes (bounded, minimum, maximum);

            for (auto& variant : made (bounded))
                variants.push_back ({ "block sizes " + std::to_string (minimum) + " to " + std::to_string (maximum) + ", "
                                          + variant.label,
                                      std::move (variant.bytes) });
        }

        return variants;
    };
}

// The file with and without an MD5, with its length and without.
std::vector<Variant> withAndWithoutMd5OrLength (const std::vector<uint8_t>& bytes)
{
    return { { "md5 set", bytes },
             { "md5 unset", withoutMd5 (bytes) },
             { "length unknown", withFlacTotal (bytes, 0) },
             { "length unknown, md5 unset", withFlacTotal (withoutMd5 (bytes), 0) } };
}

// Every frame's header rewritten, its checksums made right again.
std::vector<uint8_t> withEachFrameHeader (std::vector<uint8_t> bytes, std::function<void (uint8_t* header)> rewrite)
{
    for (const auto& frame : flacFrames (bytes))
    {
        rewrite (bytes.data() + frame.offset);
        fixFlacFrameChecksums (bytes, frame);
    }

    return bytes;
}

// Frames 10 and 11 of the original replaced by one frame of 8,192 samples that holds the same
// samples, numbered 10: every frame starts where it should, and the samples have the MD5.
std::vector<uint8_t> withADoubleFrameInTheMiddle (const std::vector<uint8_t>& bytes, const TestSignal& signal)
{
    auto doubles = flacEncodedInBlocksOf (signal, 16, 8192);
    const auto doubleFrames = flacFrames (doubles);
    EXPECT_GT (doubleFrames.size(), 5u);
    const auto& fifth = doubleFrames.at (5);
    constexpr size_t frameNumberAt = 4;
    doubles[fifth.offset + frameNumberAt] = 10;
    fixFlacFrameChecksums (doubles, fifth);

    const auto frames = flacFrames (bytes);
    auto rebuilt = withFrames (bytes, frameOrder ([] (auto& order) { order.resize (10); }));
    rebuilt.insert (rebuilt.end(), doubles.begin() + (long) fifth.offset, doubles.begin() + (long) (fifth.offset + fifth.size));
    rebuilt.insert (rebuilt.end(), bytes.begin() + (long) frames.at (12).offset, bytes.end());
    return rebuilt;
}

//==============================================================================
// Ogg pages: the header fields and the first page that carries audio.
constexpr size_t oggGranuleAt = 6, oggSequenceAt = 18;

int64_t granuleOf (const std::vector<uint8_t>& bytes, const OggPage& page)
{
    int64_t value = 0;

    for (int i = 7; i >= 0; --i)
        value = (int64_t) ((uint64_t) value << 8 | bytes[page.offset + oggGranuleAt + (size_t) i]);

    return value;
}

void setGranule (std::vector<uint8_t>& bytes, const OggPage& page, int64_t granule)
{
    putLittleEndian32 (bytes, page.offset + oggGranuleAt, (uint32_t) granule);
    putLittleEndian32 (bytes, page.offset + oggGranuleAt + 4, (uint32_t) ((uint64_t) granule >> 32));
}

void shiftSequence (std::vector<uint8_t>& bytes, const OggPage& page, int by)
{
    const auto at = page.offset + oggSequenceAt;
    putLittleEndian32 (bytes, at, juce::ByteOrder::littleEndianInt (bytes.data() + at) + (uint32_t) by);
}

// The index of the first page after the one on which the three header packets end.
size_t firstAudioPage (const std::vector<uint8_t>& bytes, const std::vector<OggPage>& pages)
{
    int packetsEnded = 0;

    for (size_t i = 0; i < pages.size(); ++i)
    {
        if (packetsEnded >= 3)
            return i;

        const auto segments = bytes[pages[i].offset + 26];

        for (size_t s = 0; s < segments; ++s)
            packetsEnded += bytes[pages[i].offset + 27 + s] < 255 ? 1 : 0;
    }

    ADD_FAILURE() << "no audio page";
    return pages.size();
}

// One variant of the pages, rewritten, with every checksum made right again.
auto pagesRewritten (std::function<void (std::vector<uint8_t>&, const std::vector<OggPage>&, size_t firstAudio)> rewrite)
{
    return [=] (const std::vector<uint8_t>& original)
    {
        auto bytes = original;
        const auto pages = oggPages (bytes);
        EXPECT_GT (pages.size(), 8u);
        rewrite (bytes, pages, firstAudioPage (bytes, pages));
        fixOggChecksums (bytes);
        return std::vector<Variant> { { "", bytes } };
    };
}

// The audio page of a stream that has only one, rewritten, with every checksum made right again.
auto singleAudioPageRewritten (std::function<void (std::vector<uint8_t>&, const OggPage&)> rewrite)
{
    return [=] (const std::vector<uint8_t>& original)
    {
        auto bytes = original;
        const auto pages = oggPages (bytes);
        EXPECT_EQ (firstAudioPage (bytes, pages) + 1, pages.size());
        rewrite (bytes, pages.back());
        fixOggChecksums (bytes);
        return std::vector<Variant> { { "", bytes } };
    };
}

// The granule position of one page set: the last one, or one in the middle of the audio.
auto withGranule (bool onLastPage, int64_t granule)
{
    return pagesRewritten ([=] (auto& bytes, const auto& pages, size_t firstAudio)
    {
        setGranule (bytes, onLastPage ? pages.back() : pages[(firstAudio + pages.size()) / 2], granule);
    });
}

std::vector<uint8_t> withoutPage (const std::vector<uint8_t>& bytes, const OggPage& page)
{
    auto kept = bytes;
    kept.erase (kept.begin() + (long) page.offset, kept.begin() + (long) (page.offset + page.size));
    return kept;
}

// Header flags of a page: the first page of a stream, its last.
constexpr uint8_t oggBeginsStream = 2, oggEndsStream = 4;
constexpr size_t oggFlagsAt = 5, oggSerialAt = 14;

int packetsEndingOn (const std::vector<uint8_t>& bytes, const OggPage& page)
{
    const auto* laces = bytes.data() + page.offset + 27;
    return (int) std::count_if (laces, laces + bytes[page.offset + 26], [] (uint8_t lace) { return lace < 255; });
}

// A page marked with the flag, checksums made right, then the file as it is and cut: inside the
// page behind it, and at three quarters (inside a later page).
auto flaggedThenCut (uint8_t flag, std::function<size_t (size_t firstAudio, size_t numPages)> pageIndex)
{
    return [=] (const std::vector<uint8_t>& original)
    {
        auto bytes = original;
        const auto pages = oggPages (bytes);
        const auto index = pageIndex (firstAudioPage (bytes, pages), pages.size());
        EXPECT_LT (index + 2, pages.size());
        bytes[pages[index].offset + oggFlagsAt] |= flag;
        fixOggChecksums (bytes);
        const auto& next = pages[index + 1];
        const auto cutAt = [&] (size_t kept) { return std::vector<uint8_t> (bytes.begin(), bytes.begin() + (long) kept); };

        return std::vector<Variant> { { "whole", bytes },
                                      { "cut inside the next page", cutAt (next.offset + next.size / 2) },
                                      { "cut at three quarters", cutAt (bytes.size() * 3 / 4) } };
    };
}

// The pages of the file as a server sends them to a listener who tunes in late: the header
// pages, then the pages from `from` on, numbered and positioned as they were.
std::vector<uint8_t> joinedAt (const std::vector<uint8_t>& bytes, size_t from)
{
    const auto pages = oggPages (bytes);
    const auto firstAudio = firstAudioPage (bytes, pages);
    EXPECT_LT (firstAudio, from);
    std::vector<uint8_t> joined (bytes.begin(), bytes.begin() + (long) pages[firstAudio].offset);
    joined.insert (joined.end(), bytes.begin() + (long) pages.at (from).offset, bytes.end());
    return joined;
}

// The stream's last page no longer marked as its last, and behind it a page marked so that ends
// no packet and says no granule position (-1): empty, or holding the start of a packet that
// never ends (one segment of 255 bytes).
std::vector<uint8_t> endedByAPageWithoutPosition (const std::vector<uint8_t>& bytes, bool holdingAPacketStart)
{
    const auto pages = oggPages (bytes);
    const auto& last = pages.back();
    auto ended = bytes;
    ended[last.offset + oggFlagsAt] &= (uint8_t) ~oggEndsStream;

    std::vector<uint8_t> page (bytes.begin() + (long) last.offset, bytes.begin() + (long) last.offset + 27);
    page[oggFlagsAt] = oggEndsStream;
    std::fill_n (page.begin() + (long) oggGranuleAt, 8, (uint8_t) 0xff);
    shiftSequence (page, { 0, page.size() }, 1);
    page[26] = holdingAPacketStart ? 1 : 0;

    if (holdingAPacketStart)
    {
        page.push_back (255);
        page.insert (page.end(), 255, 0x5a);
    }

    ended.insert (ended.end(), page.begin(), page.end());
    fixOggChecksums (ended);
    return ended;
}

// The file followed by a second link, the same pages with a serial number of their own.
std::vector<uint8_t> chainedWith (const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    auto link = second;

    for (const auto& page : oggPages (link))
        putLittleEndian32 (link, page.offset + oggSerialAt, juce::ByteOrder::littleEndianInt (link.data() + page.offset + oggSerialAt) ^ 0x5a5a5a5au);

    fixOggChecksums (link);
    auto chain = first;
    chain.insert (chain.end(), link.begin(), link.end());
    return chain;
}

//==============================================================================
// MP3: the original is LAME's, with its info frame (which gives the length, without the
// encoder's delay and padding) first; without it the file is its 78 frames of 1,152 samples.
constexpr double mp3FramesSeconds = 78 * 1152 / 44100.0;

std::vector<uint8_t> withoutInfoFrame (const std::vector<uint8_t>& bytes)
{
    const auto frames = mp3Frames (bytes);
    EXPECT_EQ (frames.size(), 79u);
    return { bytes.begin() + (long) frames.at (1).offset, bytes.end() };
}

// Bytes put before the frame with the index (counted in the file as it is).
std::vector<uint8_t> insertedBeforeFrame (std::vector<uint8_t> bytes, size_t frame, const std::vector<uint8_t>& inserted)
{
    bytes.insert (bytes.begin() + (long) mp3Frames (bytes).at (frame).offset, inserted.begin(), inserted.end());
    return bytes;
}

std::vector<uint8_t> randomBytes (size_t count, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::vector<uint8_t> bytes (count);

    for (auto& byte : bytes)
        byte = (uint8_t) (generator() & 0xff);

    return bytes;
}

// Tags as taggers write them behind the frames besides ID3v1 and APEv2: Lyrics3 v1 and v2 (before
// an ID3v1 tag, as the format wants), ID3v2 appended (with a footer, as version 4 wants, or
// without).
std::vector<uint8_t> lyrics3v2Tag()
{
    const std::string fields = "LYRICSBEGININD00002" "10" "LYR00011" "Hello world";
    return textBytes (fields + juce::String (fields.size()).paddedLeft ('0', 6).toStdString() + "LYRICS200");
}

std::vector<uint8_t> id3v2Tag (bool withFooter, size_t padding)
{
    // A title frame and padding; sizes in 7-bit bytes.
    auto body = textBytes ("TIT2");
    body.insert (body.end(), { 0, 0, 0, 6, 0, 0, 0, 'T', 'i', 't', 'l', 'e' });
    body.resize (body.size() + padding, 0);
    const auto size = (uint32_t) body.size();
    const auto frame = [&] (const char* marker)
    {
        auto bytes = textBytes (marker);
        bytes.insert (bytes.end(), { 4, 0, (uint8_t) (withFooter ? 0x10 : 0), (uint8_t) (size >> 21 & 0x7f),
                                     (uint8_t) (size >> 14 & 0x7f), (uint8_t) (size >> 7 & 0x7f), (uint8_t) (size & 0x7f) });
        return bytes;
    };

    return joined (joined (frame ("ID3"), body), withFooter ? frame ("3DI") : std::vector<uint8_t> {});
}

// What taggers leave behind the frames, each tag alone and several in the order they are kept in.
std::vector<std::pair<std::string, std::vector<uint8_t>>> tagsBehindFrames()
{
    const auto replayGain = textBytes ("-3.10 dB");

    // A cover picture as long as 4,000 bytes of noise: more than libmpg123 searches for a frame in.
    const auto picture = randomBytes (4000, 7);

    return { { "ID3v1", id3v1Tag() },
             { "APEv2", apeTag (replayGain, true) },
             { "APEv2 without header", apeTag (replayGain, false) },
             { "APEv2 with a picture, without header", apeTag (picture, false) },
             { "APEv2 and ID3v1", joined (apeTag (replayGain, true), id3v1Tag()) },
             { "Lyrics3 v2 and ID3v1", joined (lyrics3v2Tag(), id3v1Tag()) },
             { "Lyrics3 v1 and ID3v1", joined (textBytes ("LYRICSBEGINHello worldLYRICSEND"), id3v1Tag()) },
             { "ID3v2 with footer", id3v2Tag (true, 0) },
             { "ID3v2 without footer", id3v2Tag (false, 1000) },
             { "APEv2, Lyrics3 v2 and ID3v1", joined (joined (apeTag (replayGain, false), lyrics3v2Tag()), id3v1Tag()) } };
}

// Each of the bytes behind the frames of the file, with or without its info frame.
auto behindTheFrames (bool withInfoFrame, std::vector<std::pair<std::string, std::vector<uint8_t>>> behind)
{
    return [=] (const std::vector<uint8_t>& original)
    {
        const auto bytes = withInfoFrame ? original : withoutInfoFrame (original);
        std::vector<Variant> variants;

        for (const auto& [label, tail] : behind)
            variants.push_back ({ label, joined (bytes, tail) });

        return variants;
    };
}

// The last frame cut after each count of its bytes (in the file without its info frame), and
// then what follows.
auto lastFrameCut (std::vector<size_t> keptBytes, std::vector<std::pair<std::string, std::vector<uint8_t>>> behind)
{
    return [=] (const std::vector<uint8_t>& original)
    {
        const auto bytes = withoutInfoFrame (original);
        const auto last = mp3Frames (bytes).back();
        std::vector<Variant> variants;

        for (const auto kept : keptBytes)
            for (const auto& [label, tail] : behind)
                variants.push_back ({ "kept " + std::to_string (kept) + ", " + label,
                                      joined ({ bytes.begin(), bytes.begin() + (long) (last.offset + kept) }, tail) });

        return variants;
    };
}

// A gap before the 16th frame: a block of zeros (as a download can hold) or of noise, of a few
// bytes and of more than libmpg123's 1,024-byte search for the next frame; with and without the
// info frame.
std::vector<Variant> gapsBeforeFrame16 (const std::vector<uint8_t>& original)
{
    std::vector<Variant> variants;

    for (const auto& [file, bytes] : { std::pair { "with info frame", original }, std::pair { "without info frame", withoutInfoFrame (original) } })
        for (const auto& [label, gap] : { std::pair { "1 zero byte", std::vector<uint8_t> (1, 0) },
                                          std::pair { "500 zero bytes", std::vector<uint8_t> (500, 0) },
                                          std::pair { "1,100 zero bytes", std::vector<uint8_t> (1100, 0) },
                                          std::pair { "2,000 random bytes", randomBytes (2000, 1) },
                                          std::pair { "2,000 other random bytes", randomBytes (2000, 2) },
                                          std::pair { "2,000 more random bytes", randomBytes (2000, 3) } })
            variants.push_back ({ std::string (file) + ", " + label, insertedBeforeFrame (bytes, 15, gap) });

    return variants;
}

//==============================================================================
const LostAudioCase lostAudioCases[] {
    // WAV cut at every byte from the end of the format chunk to the first sample.
    { "wav16_stereo_cut_between_format_and_data", Source::wav16Stereo, cutBetweenFormatAndData, Expect::readFailed },
    { "wav_with_list_and_fact_cut_between_format_and_data", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto chunks = withChunkBeforeData (withChunkBeforeData (chunksOf (bytes, littleEndian), infoList),
                                                   { "fact", { 0xc0, 0x12, 0, 0 } });
          return cutBetweenFormatAndData (wav (chunks));
      }, Expect::readFailed },
    { "wav24_mono_cut_between_format_and_data", Source::wav24Mono, cutBetweenFormatAndData, Expect::readFailed },
    { "wav_float_stereo_cut_between_format_and_data", Source::wavFloatStereo, cutBetweenFormatAndData, Expect::readFailed },
    { "rf64_cut_between_format_and_data", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          return cutBetweenFormatAndData (rf64OfChunks (chunksOf (bytes, littleEndian), {}, {}));
      }, Expect::readFailed },

    // WAV sizes that run past the end of the file before the data chunk.
    { "wav_without_data_riff_size_claims_more", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          auto bytes = wav (without (chunks, "data"));
          putLittleEndian32 (bytes, 4, (uint32_t) bytes.size() + 1000);
          return bytes;
      }), Expect::readFailed },
    { "wav_format_size_4_gb_audio_intact", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", withChunkSize (bytes, "fmt ", 0xfffffff0u) } };
      }, Expect::readFailed },
    { "wav_fact_size_past_the_end_audio_intact", Source::wavFloatStereo, rewritten ([] (auto chunks)
      {
          return withChunkSize (wav (withChunkBeforeData (chunks, { "fact", std::vector<uint8_t> (4, 0) })), "fact", 0x80000000u);
      }), Expect::readFailed },
    { "wav_unknown_chunk_size_past_the_end_audio_intact", Source::wav24Mono, rewritten ([] (auto chunks)
      {
          return withChunkSize (wav (withChunkBeforeData (chunks, { "abcd", std::vector<uint8_t> (10, 1) })), "abcd", 90000u);
      }), Expect::readFailed },
    { "rf64_riff_size_claims_more_without_data", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          return rf64OfChunks (without (chunks, "data"), 1 << 20, 0);
      }), Expect::readFailed },
    { "rf64_data_size_past_the_end", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          return rf64OfChunks (chunks, {}, (int64_t) chunkNamed (chunks, "data").body.size() + 4);
      }), Expect::readFailed },

    // WAV headers malformed in themselves.
    { "wav_without_data_chunk", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          auto kept = without (chunks, "data");
          kept.push_back (trailer);
          return wav (kept);
      }), Expect::unreadable },
    { "wav_riff_size_ends_before_data", Source::wav24Mono, rewritten ([] (auto chunks)
      {
          auto bytes = wav (chunks);
          putLittleEndian32 (bytes, 4, (uint32_t) findChunk (bytes, "data") - 8);
          return bytes;
      }), Expect::unreadable },
    { "wav_format_chunk_of_14_bytes", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          chunkNamed (chunks, "fmt ").body.resize (14);
          return wav (chunks);
      }), Expect::unreadable },
    { "wav_format_size_14_of_its_16_bytes", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", withChunkSize (bytes, "fmt ", 14) } };
      }, Expect::unreadable },
    { "wav_extensible_format_of_24_bytes", Source::wavFloatStereo, rewritten ([] (auto chunks)
      {
          auto& format = chunkNamed (chunks, "fmt ").body;
          format.resize (24);
          putLittleEndian16 (format, 0, 0xfffe);
          return wav (chunks);
      }), Expect::unreadable },
    { "rf64_without_ds64", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          auto bytes = fileOfChunks ("RF64", "WAVE", chunks, littleEndian);
          putLittleEndian32 (bytes, 4, 0xffffffffu);
          return bytes;
      }), Expect::unreadable },
    { "rf64_riff_size_ends_before_data", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          // The RIFF ends with the format chunk.
          return rf64OfChunks (chunks, (int64_t) chunkEnd (rf64OfChunks (chunks), "fmt ") - 8, {});
      }), Expect::unreadable },
    // An odd size without its pad byte: the chunks behind it are read one byte off.
    { "wav_odd_format_size_without_pad", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", withChunkSize (bytes, "fmt ", 17) } };
      }, Expect::eitherFailure },

    // Real empty recordings, and sizes that are unusual but sound.
    { "wav_data_chunk_of_0_bytes", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          chunkNamed (chunks, "data").body.clear();
          return wav (chunks);
      }), Expect::emptyRecording },
    { "wav_data_chunk_of_0_bytes_then_a_chunk", Source::wavFloatStereo, rewritten ([] (auto chunks)
      {
          chunkNamed (chunks, "data").body.clear();
          chunks.push_back (trailer);
          return wav (chunks);
      }), Expect::emptyRecording },
    { "rf64_ds64_data_size_0", Source::wav24Mono, rewritten ([] (auto chunks)
      {
          chunkNamed (chunks, "data").body.clear();
          return rf64OfChunks (chunks, {}, 0);
      }), Expect::emptyRecording },
    { "wav_riff_size_claims_more_audio_intact", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto claims = bytes;
          putLittleEndian32 (claims, 4, 0xfffffff0u);
          return std::vector<Variant> { { "", claims } };
      }, Expect::sameAsOriginal },
    { "wav_odd_format_size_with_pad", Source::wav24Mono, rewritten ([] (auto chunks)
      {
          chunkNamed (chunks, "fmt ").body.push_back (0);
          return wav (chunks);
      }), Expect::sameAsOriginal },
    { "rf64", Source::wavFloatStereo, rewritten ([] (auto chunks) { return rf64OfChunks (chunks, {}, {}); }), Expect::sameAsOriginal },

    // WAV whose data chunk says less than the file holds (RIFF size and file untouched): the
    // samples behind the declared data read as chunks, which they are not.
    { "wav_data_size_made_smaller", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto size = juce::ByteOrder::littleEndianInt (bytes.data() + findChunk (bytes, "data") + 4);
          std::vector<Variant> variants;

          for (const auto smaller : { 0u, 1u, size / 4, size - 4 })
              variants.push_back ({ "data size " + std::to_string (smaller), withChunkSize (bytes, "data", smaller) });

          return variants;
      }, Expect::eitherFailure },
    // Silence behind it reads as chunks of 0 bytes, at which JUCE's parser stops.
    { "wav_data_size_0_silence_behind", Source::wav24Mono, [] (const std::vector<uint8_t>& bytes)
      {
          auto silent = withChunkSize (bytes, "data", 0);
          std::fill (silent.begin() + (long) findChunk (silent, "data") + 8, silent.end(), 0);
          return std::vector<Variant> { { "", silent } };
      }, Expect::unreadable },
    { "rf64_ds64_data_size_made_smaller", Source::wavFloatStereo, rewritten ([] (auto chunks)
      {
          return rf64OfChunks (chunks, {}, (int64_t) chunkNamed (chunks, "data").body.size() / 2);
      }), Expect::eitherFailure },
    // A chunk behind the data cut by the end of the file.
    { "wav_cut_in_a_chunk_behind_the_data", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto chunks = chunksOf (bytes, littleEndian);
          chunks.push_back (infoList);
          const auto whole = wav (chunks);
          return cutsFrom (whole, chunkEnd (whole, "data") + 1);
      }, Expect::readFailed },
    { "wav_chunk_behind_the_data_size_past_the_end", Source::wav24Mono, rewritten ([] (auto chunks)
      {
          chunks.push_back (oddXml);
          auto bytes = wav (chunks);
          putLittleEndian32 (bytes, findChunk (bytes, "iXML", chunkEnd (bytes, "data")) + 4, 4000);
          return bytes;
      }), Expect::readFailed },
    // Behind the data as recorders and editors leave them: measured as before.
    { "wav_chunks_behind_the_data", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto chunks = chunksOf (bytes, littleEndian);
          const auto behind = [&] (std::vector<Chunk> more)
          {
              auto all = chunks;
              all.insert (all.end(), more.begin(), more.end());
              return wav (all);
          };
          const auto oddInTheMiddle = behind ({ oddXml, infoList });
          const auto oddLast = behind ({ infoList, oddXml });
          const auto xmlAt = [] (const std::vector<uint8_t>& file) { return findChunk (file, "iXML", chunkEnd (file, "data")); };

          return std::vector<Variant> {
              { "every kind", behind ({ infoList, id3Tag, cuePoint, cueLabel, oddXml }) },
              { "odd size with its pad byte, then a chunk", oddInTheMiddle },
              { "odd size without its pad byte, then a chunk", withoutPadByte (oddInTheMiddle, xmlAt (oddInTheMiddle), littleEndian) },
              { "odd size without its pad byte at the end", withoutPadByte (oddLast, xmlAt (oddLast), littleEndian) },
          };
      }, Expect::sameAsOriginal },
    // Before the data, JUCE's parser is shown them as chunks it steps over; one of 0 bytes it
    // reads as before, as it would end its walk at an unknown one.
    { "wav_chunks_before_the_data", Source::wav24Mono, rewritten ([] (auto chunks)
      {
          for (const auto& chunk : { infoList, id3Tag, cuePoint, cueLabel, oddXml, Chunk { "bext", {} } })
              chunks = withChunkBeforeData (chunks, chunk);

          return wav (chunks);
      }), Expect::sameAsOriginal },
    // 4,409 frames of 3 bytes: an odd data size, with and without its pad byte, then a chunk.
    { "wav_odd_data_size", Source::wav24Mono, [] (const std::vector<uint8_t>& bytes)
      {
          auto chunks = chunksOf (bytes, littleEndian);
          chunkNamed (chunks, "data").body.resize (4409 * 3);
          chunks.push_back (infoList);
          const auto padded = wav (chunks);
          return std::vector<Variant> { { "with its pad byte", padded },
                                        { "without its pad byte", withoutPadByte (padded, findChunk (padded, "data"), littleEndian) } };
      }, Expect::measured, 4409 / 44100.0 },

    // Chunks of 0 bytes before the data: stepped over.
    { "wav_chunks_of_0_bytes_before_the_data", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto chunks = chunksOf (bytes, littleEndian);
          auto first = chunks;
          first.insert (first.begin(), emptyJunk);
          const auto between = withChunkBeforeData (withChunkBeforeData (chunks, emptyJunk), emptyPad);

          return std::vector<Variant> { { "JUNK and PAD between format and data", wav (between) },
                                        { "JUNK before the format", wav (first) },
                                        { "RF64", rf64OfChunks (between) } };
      }, Expect::sameAsOriginal },
    // Without a name it is no chunk: refused as before.
    { "wav_nameless_chunk_of_0_bytes_before_the_data", Source::wav16Stereo, rewritten ([] (auto chunks)
      {
          return wav (withChunkBeforeData (chunks, { std::string (4, '\0'), {} }));
      }), Expect::unreadable },

    // Sizes that were never brought up to date, as a recorder leaves them that lost power mid-take:
    // the RIFF ends with the declared data, and the rest of the audio lies behind it. (Sizes of 0
    // there are what a writer streaming to a pipe leaves: see below.)
    { "wav_riff_and_data_sizes_never_written", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto data = findChunk (bytes, "data");
          const auto size = juce::ByteOrder::littleEndianInt (bytes.data() + data + 4);
          std::vector<Variant> variants;

          for (const auto written : { size / 4, size - 4 })
          {
              auto stale = withChunkSize (bytes, "data", written);
              putLittleEndian32 (stale, 4, (uint32_t) (data + 8 + written - 8));
              variants.push_back ({ "data size " + std::to_string (written), stale });
          }

          return variants;
      }, Expect::unreadable },
    // Behind the end of the RIFF, what tools add without counting it: measured as before.
    { "wav_tags_and_padding_behind_the_riff", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto behind = [&] (const std::vector<uint8_t>& tail)
          {
              auto more = bytes;
              more.insert (more.end(), tail.begin(), tail.end());
              return more;
          };
          std::vector<uint8_t> id3v1 (128, ' ');
          std::copy_n ("TAG", 3, id3v1.begin());
          auto listChunk = fileOfChunks ("RIFF", "WAVE", { infoList }, littleEndian);
          listChunk.erase (listChunk.begin(), listChunk.begin() + 12);
          auto padThenTag = std::vector<uint8_t> { 0 };
          padThenTag.insert (padThenTag.end(), id3Tag.body.begin(), id3Tag.body.end());

          return std::vector<Variant> { { "an ID3v2 tag", behind (id3Tag.body) },
                                        { "an ID3v1 tag", behind (id3v1) },
                                        { "a pad byte, then an ID3v2 tag", behind (padThenTag) },
                                        { "zeros", behind (std::vector<uint8_t> (4096, 0)) },
                                        { "a pad byte", behind ({ 0 }) },
                                        { "a chunk", behind (listChunk) } };
      }, Expect::sameAsOriginal },

    // Sizes a writer streaming to a pipe leaves, as it cannot go back to fill them in: the audio
    // runs to the end of the file, in whole frames, less what a writer put behind it.
    { "wav_sizes_left_by_pipe_writers", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          std::vector<Variant> variants;

          for (const auto& sizes : streamedSizes)
              variants.push_back ({ sizes.writer, withWavSizes (bytes, sizes.riff, sizes.data) });

          const auto streamed = withWavSizes (bytes, 0xffffffffu, 0xffffffffu);
          variants.push_back ({ "gstreamer's list behind the audio", joined (withWavSizes (bytes, 0x7fff0024u, 0x7fff0000u), gstreamerList) });
          variants.push_back ({ "three bytes of a frame behind the audio", joined (streamed, { 0x12, 0x34, 0x56 }) });
          variants.push_back ({ "tags behind the audio", joined (joined (streamed, apeTag (textBytes ("ondrel"), false)), id3v1Tag()) });
          variants.push_back ({ "an ID3v2 tag behind the audio", joined (streamed, { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 2, 'a', 'b' }) });
          return variants;
      }, Expect::sameAsOriginal },
    { "wav24_mono_sizes_left_by_a_pipe_writer_odd_sizes", Source::wav24Mono, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", joined (withWavSizes (bytes, 0x80000023u, 0x7fffffffu), { 0, 0x11 }) } };
      }, Expect::sameAsOriginal },
    // Sizes of 0, the RIFF ending at the data chunk's header (flac -d -c, mpg123 -w - of a stream
    // without a length), with the audio behind.
    { "wav_sizes_left_at_0_by_pipe_writers", Source::wav24Mono, [] (const std::vector<uint8_t>& bytes)
      {
          const auto dataHeader = (uint32_t) findChunk (bytes, "data");
          return std::vector<Variant> { { "riff 0", withWavSizes (bytes, 0, 0) },
                                        { "riff ending at the data header", withWavSizes (bytes, dataHeader, 0) },
                                        { "riff 0, an ID3v1 tag behind the audio", joined (withWavSizes (bytes, 0, 0), id3v1Tag()) } };
      }, Expect::sameAsOriginal },
    // Sizes of those values in a file that holds what they say, or sizes a little beyond the file:
    // no writer left them unknown, and the file was cut.
    { "wav_sizes_claim_more_than_the_file", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto dataSize = juce::ByteOrder::littleEndianInt (bytes.data() + findChunk (bytes, "data") + 4);
          const auto riffSize = juce::ByteOrder::littleEndianInt (bytes.data() + 4);
          return std::vector<Variant> { { "data size all ones, riff size right", withWavSizes (bytes, riffSize, 0xffffffffu) },
                                        { "riff size all ones, data size a little more", withWavSizes (bytes, 0xffffffffu, dataSize + 4096) },
                                        { "both a little more", withWavSizes (bytes, riffSize + 4096, dataSize + 4096) } };
      }, Expect::readFailed },
    // Tags and stray bytes behind the audio, inside the RIFF and behind it: measured as declared.
    { "wav_tags_and_stray_bytes_behind_the_data", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> {
              { "an APEv2 tag behind the riff", joined (bytes, apeTag (textBytes ("ondrel"), true)) },
              { "an APEv2 tag without its header behind the riff", joined (bytes, apeTag (textBytes ("ondrel"), false)) },
              { "APEv2 and ID3v1 behind the riff", joined (joined (bytes, apeTag (textBytes ("ondrel"), false)), id3v1Tag()) },
              { "an ID3v1 tag inside the riff", insideRiffBehindData (bytes, id3v1Tag()) },
              { "3000 zeros inside the riff", insideRiffBehindData (bytes, std::vector<uint8_t> (3000, 0)) },
              { "a zero byte inside the riff", insideRiffBehindData (bytes, { 0 }) },
              { "9 bytes of garbage behind the riff", joined (bytes, textBytes ("garbage!\n")) },
          };
      }, Expect::sameAsOriginal },
    // Audio behind the data, a few whole frames of it: sizes a recorder never brought up to date.
    { "wav_whole_frames_behind_the_riff", Source::wav16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto data = findChunk (bytes, "data");
          const auto size = juce::ByteOrder::littleEndianInt (bytes.data() + data + 4);
          return std::vector<Variant> { { "", withWavSizes (bytes, data + size - 12, size - 12) } };
      }, Expect::unreadable },

    // AIFF whose common chunk counts fewer frames than its sound data holds.
    { "aiff_frame_count_made_smaller", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          std::vector<Variant> variants;

          for (const auto frames : { 0u, 1u, 4799u })
          {
              auto chunks = chunksOf (bytes, bigEndian);
              putBigEndian32 (chunkNamed (chunks, "COMM").body, aiffFramesAt, frames);
              variants.push_back ({ "frames " + std::to_string (frames), aiff (chunks) });
          }

          return variants;
      }, Expect::unreadable },
    // Sound data padded past the frames the common chunk counts, as AIFF allows: to the end of a
    // block, or with zeros (here behind an offset of 100 bytes).
    { "aiff_sound_data_padded_past_the_frames", Source::aiff16Stereo, aiffVariants ({
          { "to a block of 4096 bytes", [] (auto chunks)
            {
                auto& sound = chunkNamed (chunks, "SSND").body;
                putBigEndian32 (sound, 4, 4096);
                sound.resize (8 + (sound.size() - 8 + 4095) / 4096 * 4096, 0x5a);
                return aiff (chunks);
            } },
          { "zeros behind an offset of 100", [] (auto chunks)
            {
                auto& sound = chunkNamed (chunks, "SSND").body;
                putBigEndian32 (sound, 0, 100);
                sound.insert (sound.begin() + 8, 100, 0x33);
                sound.insert (sound.end(), 1000, 0);
                return aiff (chunks);
            } } }), Expect::sameAsOriginal },
    // Past the frames by more than a block, or with audio and no blocks: the count was made smaller.
    { "aiff_frame_count_made_smaller_by_more_than_a_block", Source::aiff16Stereo, aiffVariants ({
          { "", [] (auto chunks)
            {
                putBigEndian32 (chunkNamed (chunks, "SSND").body, 4, 4096);
                putBigEndian32 (chunkNamed (chunks, "COMM").body, aiffFramesAt, 4800 - 2048);
                return aiff (chunks);
            } } }), Expect::unreadable },
    // 8-bit mono of an odd length, its pad byte counted in the sound data (as JUCE's writer and
    // Python's aifc write it) or not.
    { "aiff8_mono_odd_length", Source::aiff8MonoOdd, aiffVariants ({
          { "pad byte counted in the sound data", [] (auto chunks)
            {
                EXPECT_EQ (chunkNamed (chunks, "SSND").body.size(), 8u + 4412u);
                return aiff (chunks);
            } },
          { "pad byte behind the sound data", [] (auto chunks)
            {
                chunkNamed (chunks, "SSND").body.resize (8 + 4411);
                return aiff (chunks);
            } } }), Expect::sameAsOriginal },
    // Unsigned 8-bit samples, as libsndfile writes them: AIFC with the compression "raw ".
    { "aifc_unsigned_8_bit", Source::aiff8MonoOdd, aiffVariants ({
          { "", [] (auto chunks)
            {
                auto& common = chunkNamed (chunks, "COMM").body;
                common.resize (18);
                common.insert (common.end(), { 'r', 'a', 'w', ' ', 0, 0 });
                auto& sound = chunkNamed (chunks, "SSND").body;
                std::for_each (sound.begin() + 8, sound.begin() + 8 + 4411, [] (uint8_t& sample) { sample ^= 0x80; });
                chunks.insert (chunks.begin(), Chunk { "FVER", { 0xa2, 0x80, 0x51, 0x40 } });
                return fileOfChunks ("FORM", "AIFC", chunks, bigEndian);
            } } }), Expect::sameAsOriginal },
    // Sizes sox leaves when it writes AIFF to a pipe: the audio runs to the end of the file.
    { "aiff_sizes_left_by_a_pipe_writer", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto streamed = bytes;
          putBigEndian32 (streamed, 4, 0x7f000050u);
          putBigEndian32 (streamed, findChunk (streamed, "COMM") + 8 + aiffFramesAt, 0x1fc00000u);
          putBigEndian32 (streamed, findChunk (streamed, "SSND") + 4, 0x7f000008u);
          return std::vector<Variant> { { "", streamed }, { "an ID3v1 tag behind the audio", joined (streamed, id3v1Tag()) } };
      }, Expect::sameAsOriginal },
    { "aiff_sound_data_size_unknown_form_size_right", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto claims = bytes;
          putBigEndian32 (claims, findChunk (claims, "SSND") + 4, 0x7f000008u);
          return std::vector<Variant> { { "", claims } };
      }, Expect::readFailed },
    // Both made smaller: the samples behind the sound data read as chunks.
    { "aiff_sound_data_size_and_count_made_smaller", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto smaller = bytes;
          putBigEndian32 (smaller, findChunk (smaller, "COMM") + 8 + aiffFramesAt, 1200);
          putBigEndian32 (smaller, findChunk (smaller, "SSND") + 4, 8 + 1200 * 4);
          return std::vector<Variant> { { "", smaller } };
      }, Expect::eitherFailure },
    // The FORM, sound data and frame count of a quarter of the audio, the rest behind the FORM.
    { "aiff_sizes_never_written", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto stale = bytes;
          const auto sound = findChunk (stale, "SSND");
          putBigEndian32 (stale, findChunk (stale, "COMM") + 8 + aiffFramesAt, 1200);
          putBigEndian32 (stale, sound + 4, 8 + 1200 * 4);
          putBigEndian32 (stale, 4, (uint32_t) (sound + 16 + 1200 * 4 - 8));
          return std::vector<Variant> { { "", stale } };
      }, Expect::unreadable },
    { "aiff_tag_behind_the_form", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto tagged = bytes;
          tagged.insert (tagged.end(), id3Tag.body.begin(), id3Tag.body.end());
          tagged.insert (tagged.end(), 100, 0);
          return std::vector<Variant> { { "", tagged } };
      }, Expect::sameAsOriginal },
    { "aiff_chunks_behind_the_sound_data", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto chunks = chunksOf (bytes, bigEndian);
          chunks.push_back ({ "ID3 ", id3Tag.body });
          chunks.push_back ({ "ANNO", { 'o', 'n', 'd', 'r', 'e', 'l', '!' } });
          chunks.push_back (trailer);
          const auto padded = aiff (chunks);
          return std::vector<Variant> { { "odd size with its pad byte", padded },
                                        { "odd size without its pad byte", withoutPadByte (padded, findChunk (padded, "ANNO"), bigEndian) } };
      }, Expect::sameAsOriginal },

    // Markers, comments and an instrument before the common chunk, which JUCE's parser steps over.
    { "aiff_chunks_before_the_common_chunk", Source::aiff16Stereo, rewritten ([] (auto chunks)
      {
          const Chunk markers { "MARK", { 0, 1, 0, 1, 0, 0, 0x09, 0x60, 5, 'v', 'e', 'r', 's', 'e' } };
          const Chunk comments { "COMT", { 0, 1, 0, 0, 0, 0, 0, 1, 0, 4, 'n', 'o', 't', 'e' } };
          const Chunk instrument { "INST", std::vector<uint8_t> (20, 1) };
          chunks.insert (chunks.begin(), { markers, comments, instrument });
          return aiff (chunks);
      }, bigEndian), Expect::sameAsOriginal },

    // AIFF ending inside a chunk, wherever it lies: never handed to JUCE's parser. With the common
    // chunk last and cut in its sample rate, the parser read the rate from memory it never wrote,
    // and the result changed from run to run: measured again and again.
    { "aiff_common_after_sound_data_cut_in_its_rate", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto cut = aiff (movedLast (chunksOf (bytes, bigEndian), "COMM"));
          cut.resize (cut.size() - 8);
          std::vector<Variant> runs;

          for (int run = 1; run <= 12; ++run)
              runs.push_back ({ "run " + std::to_string (run), cut });

          return runs;
      }, Expect::readFailed },
    { "aiff_common_after_sound_data_cut_at_every_byte", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto chunks = movedLast (chunksOf (bytes, bigEndian), "COMM");
          const auto commonLast = aiff (chunks);

          // From the end of the sound data, where the common chunk's header starts.
          return cutsFrom (commonLast, commonLast.size() - 8 - chunks.back().body.size());
      }, Expect::readFailed },
    { "aiff_cut_in_a_chunk_behind_the_sound_data", Source::aiff16Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto chunks = chunksOf (bytes, bigEndian);
          chunks.push_back ({ "ANNO", { 'o', 'n', 'd', 'r', 'e', 'l' } });
          const auto whole = aiff (chunks);
          return cutsFrom (whole, whole.size() - 13);
      }, Expect::readFailed },
    { "aiff_chunk_sizes_past_the_end", Source::aiff16Stereo, aiffVariants ({
          { "a chunk behind the sound data", [] (auto chunks)
            {
                chunks.push_back (trailer);
                auto bytes = aiff (chunks);
                putBigEndian32 (bytes, bytes.size() - trailer.body.size() - 4, (uint32_t) trailer.body.size() + 1000);
                return bytes;
            } },
          { "a marker chunk first", [] (auto chunks)
            {
                chunks.insert (chunks.begin(), hostileMarkers);
                auto bytes = aiff (chunks);
                putBigEndian32 (bytes, 16, 0x7ffffff0u);
                return bytes;
            } } }), Expect::readFailed },

    // Marker and comment counts their chunks cannot hold, in a file of 288 kB: stepped over.
    { "aiff_comment_count_65535", Source::aiffLong, aiffVariants ({
          { "behind the sound data", [] (auto chunks) { chunks.push_back (hostileComments); return aiff (chunks); } },
          { "four behind the sound data", [] (auto chunks)
            {
                chunks.insert (chunks.end(), 4, hostileComments);
                return aiff (chunks);
            } },
          { "first", [] (auto chunks) { chunks.insert (chunks.begin(), hostileComments); return aiff (chunks); } } }),
      Expect::sameAsOriginal, 0.0, 10 },
    { "aiff_marker_count_65535", Source::aiffLong, aiffVariants ({
          { "behind the sound data", [] (auto chunks) { chunks.push_back (hostileMarkers); return aiff (chunks); } },
          { "first", [] (auto chunks) { chunks.insert (chunks.begin(), hostileMarkers); return aiff (chunks); } } }),
      Expect::sameAsOriginal, 0.0, 10 },

    // Ogg Vorbis: the first audio page lost.
    { "ogg_first_audio_page_dropped", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto pages = oggPages (bytes);
          return std::vector<Variant> { { "", withoutPage (bytes, pages[firstAudioPage (bytes, pages)]) } };
      }, Expect::readFailed },
    { "ogg_first_audio_page_checksum_broken", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto damaged = bytes;
          const auto pages = oggPages (bytes);
          const auto& page = pages[firstAudioPage (bytes, pages)];
          damaged[page.offset + page.size - 3] ^= 0x40;
          return std::vector<Variant> { { "", damaged } };
      }, Expect::readFailed },
    // Numbered again behind it: nothing tells it from a stream that begins after 0, which the
    // format allows, and it reads as one, without the lost page's 4,800 frames.
    { "ogg_first_audio_page_dropped_pages_renumbered", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto pages = oggPages (bytes);
          const auto first = firstAudioPage (bytes, pages);
          auto kept = bytes;

          for (auto i = first + 1; i < pages.size(); ++i)
              shiftSequence (kept, pages[i], -1);

          kept = withoutPage (kept, pages[first]);
          fixOggChecksums (kept);
          return std::vector<Variant> { { "", kept } };
      }, Expect::measured, (96000 - 4800) / 48000.0 },
    { "ogg_sequence_skips_a_number", Source::oggStereo, pagesRewritten ([] (auto& bytes, const auto& pages, size_t firstAudio)
      {
          for (auto i = (firstAudio + pages.size()) / 2; i < pages.size(); ++i)
              shiftSequence (bytes, pages[i], 1);
      }), Expect::readFailed },

    // Ogg Vorbis granule positions that cannot be true.
    { "ogg_granule_10_to_12_on_a_page", Source::oggStereo, withGranule (false, 1000000000000), Expect::readFailed },
    { "ogg_granule_10_to_12_on_the_last_page", Source::oggStereo, withGranule (true, 1000000000000), Expect::eitherFailure },
    { "ogg_granule_int64_max_on_a_page", Source::oggStereo, withGranule (false, std::numeric_limits<int64_t>::max()), Expect::readFailed },
    { "ogg_granule_int64_max_on_the_last_page", Source::oggStereo, withGranule (true, std::numeric_limits<int64_t>::max()), Expect::eitherFailure },
    { "ogg_granule_int64_min_on_the_last_page", Source::oggStereo, withGranule (true, std::numeric_limits<int64_t>::min()), Expect::eitherFailure },
    { "ogg_granule_minus_2_on_a_page", Source::oggStereo, withGranule (false, -2), Expect::readFailed },
    { "ogg_granule_going_backwards", Source::oggStereo, pagesRewritten ([] (auto& bytes, const auto& pages, size_t firstAudio)
      {
          const auto middle = (firstAudio + pages.size()) / 2;
          setGranule (bytes, pages[middle], granuleOf (bytes, pages[middle - 2]) - 1);
      }), Expect::readFailed },

    // Ogg Vorbis as it should be, and trimmed at either end as the format allows.
    { "ogg_untouched", Source::oggStereo, asItIs(), Expect::measured, 2.0 },
    // Every position 480 samples lower: the first page says fewer samples than its packets decode.
    { "ogg_granules_trim_the_start", Source::oggStereo, pagesRewritten ([] (auto& bytes, const auto& pages, size_t firstAudio)
      {
          for (auto i = firstAudio; i < pages.size(); ++i)
              if (granuleOf (bytes, pages[i]) != -1)
                  setGranule (bytes, pages[i], granuleOf (bytes, pages[i]) - 480);
      }), Expect::measured, 1.99 },
    // Within the last packet, which decodes 128 samples here (two short blocks).
    { "ogg_last_granule_trims_the_end", Source::oggStereo, pagesRewritten ([] (auto& bytes, const auto& pages, size_t)
      {
          setGranule (bytes, pages.back(), granuleOf (bytes, pages.back()) - 100);
      }), Expect::measured, 95900 / 48000.0 },
    // Every position higher: a stream recorded from a running broadcast, all of its audio there.
    { "ogg_stream_begins_after_0", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          std::vector<Variant> variants;

          for (const int64_t shift : { (int64_t) 2048, (int64_t) 48000, (int64_t) 1000000000000 })
          {
              auto later = bytes;
              const auto pages = oggPages (bytes);

              for (auto i = firstAudioPage (bytes, pages); i < pages.size(); ++i)
                  if (granuleOf (bytes, pages[i]) != -1)
                      setGranule (later, pages[i], granuleOf (bytes, pages[i]) + shift);

              fixOggChecksums (later);
              variants.push_back ({ "later by " + std::to_string (shift), later });
          }

          return variants;
      }, Expect::measured, 2.0 },
    // Two links of a chain, each with a serial number of its own.
    { "ogg_chain_of_two_links", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", chainedWith (bytes, bytes) } };
      }, Expect::measured, 4.0 },
    { "ogg_single_audio_page", Source::oggShort, singleAudioPageRewritten ([] (auto&, const auto&) {}), Expect::measured, 0.05 },
    // A broadcast joined mid-way: the page numbers jump right behind the headers, over more than a
    // single lost page, and the stream is measured from where it begins, to the frame as ffmpeg
    // and sox decode it (the first packet behind the jump gives no samples).
    { "ogg_broadcast_joined_mid_way", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", joinedAt (bytes, oggPages (bytes).size() / 2) } };
      }, Expect::measured, 50240 / 48000.0 },
    { "ogg_broadcast_joined_two_pages_in", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", joinedAt (bytes, firstAudioPage (bytes, oggPages (bytes)) + 2) } };
      }, Expect::measured, 86080 / 48000.0 },
    // libvorbisfile reports the jump as a hole in a later link.
    { "ogg_chain_second_link_joined_mid_way", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", chainedWith (bytes, joinedAt (bytes, oggPages (bytes).size() / 2)) } };
      }, Expect::measured, (96000 + 50240) / 48000.0 },
    // The stream's end on a page of its own that holds no packet: where the page before it ended.
    { "ogg_last_page_empty_without_position", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", endedByAPageWithoutPosition (bytes, false) } };
      }, Expect::sameAsOriginal },
    // Short of what its last packet decodes, as an encoder trims the end: read up to there.
    { "ogg_last_page_empty_without_position_end_trimmed", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto trimmed = bytes;
          const auto pages = oggPages (bytes);
          setGranule (trimmed, pages.back(), granuleOf (bytes, pages.back()) - 100);
          return std::vector<Variant> { { "", endedByAPageWithoutPosition (trimmed, false) } };
      }, Expect::measured, 95900 / 48000.0 },
    { "ogg_chain_second_link_ends_on_an_empty_page", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", chainedWith (bytes, endedByAPageWithoutPosition (bytes, false)) } };
      }, Expect::measured, 4.0 },

    // Ogg Vorbis stream markers that cannot be true.
    { "ogg_links_share_a_serial_number", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto chain = bytes;
          chain.insert (chain.end(), bytes.begin(), bytes.begin() + (long) bytes.size());
          return std::vector<Variant> { { "", chain } };
      }, Expect::readFailed },
    { "ogg_end_of_stream_marked_on_an_early_page", Source::oggStereo,
      flaggedThenCut (oggEndsStream, [] (size_t firstAudio, size_t) { return firstAudio + 1; }), Expect::readFailed },
    { "ogg_beginning_marked_on_a_middle_page", Source::oggStereo,
      flaggedThenCut (oggBeginsStream, [] (size_t firstAudio, size_t numPages) { return (firstAudio + numPages) / 2; }), Expect::readFailed },

    // Ogg Vorbis final granule positions that trim more than the last packet.
    { "ogg_last_granule_minus_1", Source::oggStereo, withGranule (true, -1), Expect::readFailed },
    { "ogg_last_granule_below_the_packets_before_the_last", Source::oggStereo, [] (const std::vector<uint8_t>& original)
      {
          const auto pages = oggPages (original);
          EXPECT_GT (packetsEndingOn (original, pages.back()), 1);
          std::vector<Variant> variants;

          for (const auto& [label, granule] : { std::pair { "the page before's", granuleOf (original, pages[pages.size() - 2]) },
                                                std::pair { "480 lower", granuleOf (original, pages.back()) - 480 } })
          {
              auto bytes = original;
              setGranule (bytes, pages.back(), granule);
              fixOggChecksums (bytes);
              variants.push_back ({ label, bytes });
          }

          return variants;
      }, Expect::readFailed },
    { "ogg_single_audio_page_granule_0", Source::oggShort, singleAudioPageRewritten ([] (auto& bytes, const auto& page)
      {
          setGranule (bytes, page, 0);
      }), Expect::readFailed },

    // Ogg Vorbis ends without a granule position, and jumps in the page numbers, that no writer
    // or server leaves. An empty last page ends the file's last link only: libvorbisfile would
    // read an earlier link on to the end of its last packet, past where its pages end it.
    { "ogg_chain_first_link_ends_on_an_empty_page", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", chainedWith (endedByAPageWithoutPosition (bytes, false), bytes) } };
      }, Expect::unreadable },
    { "ogg_last_page_without_position_holds_a_packet_that_never_ends", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", endedByAPageWithoutPosition (bytes, true) } };
      }, Expect::readFailed },
    // Two pages lost behind the first audio page: not where a listener joins.
    { "ogg_pages_lost_behind_the_first_audio_page", Source::oggStereo, [] (const std::vector<uint8_t>& bytes)
      {
          const auto pages = oggPages (bytes);
          const auto firstAudio = firstAudioPage (bytes, pages);
          auto kept = withoutPage (withoutPage (bytes, pages[firstAudio + 2]), pages[firstAudio + 1]);
          return std::vector<Variant> { { "", kept } };
      }, Expect::readFailed },

    // FLAC as encoders write it: with an MD5, without (all zeros), without a length, 24-bit mono,
    // and with a tag behind the frames (ID3v1, which some taggers add).
    { "flac_untouched", Source::flacStereo, asItIs(), Expect::measured, 2.0 },
    { "flac_md5_unset", Source::flacStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", withoutMd5 (bytes) } };
      }, Expect::measured, 2.0 },
    { "flac_length_unknown", Source::flacStereo, withAndWithoutMd5 ([] (const auto& bytes) { return withFlacTotal (bytes, 0); }),
      Expect::measured, 2.0 },
    { "flac24_mono_untouched", Source::flac24Mono, asItIs(), Expect::measured, 1.5 },
    { "flac_with_a_tag_behind_the_frames", Source::flacStereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto tagged = bytes;
          const std::string tag = "TAG" + std::string (125, ' ');
          tagged.insert (tagged.end(), tag.begin(), tag.end());
          return std::vector<Variant> { { "", tagged } };
      }, Expect::measured, 2.0 },
    // A stream without frames, its header giving no length and the MD5 of no samples, as flac,
    // sox and ffmpeg write an empty recording.
    { "flac_empty_recording", Source::flacStereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto empty = withFrames (withFlacTotal (bytes, 0), {});
          const uint8_t md5OfNothing[] { 0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e };
          std::copy (std::begin (md5OfNothing), std::end (md5OfNothing), empty.begin() + (long) flacMd5At);
          return std::vector<Variant> { { "", empty } };
      }, Expect::emptyRecording },
    // The same without frames but with the MD5 of samples, or none: cut behind its header.
    { "flac_cut_behind_its_header", Source::flacStereo, withAndWithoutMd5 ([] (const auto& bytes)
      {
          return withFrames (withFlacTotal (bytes, 0), {});
      }), Expect::unreadable },
    // Nothing tells these frames from a complete stream of unknown length without the MD5.
    { "flac_length_unknown_cut_at_a_frame_boundary_md5_unset", Source::flacStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", withFrames (withFlacTotal (withoutMd5 (bytes), 0), frameOrder ([] (auto& order) { order.resize (20); })) } };
      }, Expect::measured, 20 * flacFrameSamples / 48000.0 },

    // FLAC whose header says less than its frames hold, whose frames are out of order, or whose
    // samples are not the ones the MD5 was made of.
    { "flac_length_made_smaller", Source::flacStereo, [] (const std::vector<uint8_t>& bytes)
      {
          std::vector<Variant> variants;

          for (const uint64_t total : { (uint64_t) 1, (uint64_t) flacFrameSamples, (uint64_t) 96000 - 1 })
              for (const auto& [label, file] : { std::pair { "md5 set", bytes }, std::pair { "md5 unset", withoutMd5 (bytes) } })
                  variants.push_back ({ std::to_string (total) + " samples, " + label, withFlacTotal (file, total) });

          return variants;
      }, Expect::readFailed },
    { "flac_frame_repeated", Source::flacStereo, framesReordered ([] (auto& order) { order.insert (order.begin() + 10, 9); }),
      Expect::readFailed },
    { "flac_last_frame_repeated", Source::flacStereo, framesReordered ([] (auto& order) { order.push_back (23); }),
      Expect::readFailed },
    { "flac_frames_swapped", Source::flacStereo, framesReordered ([] (auto& order) { std::swap (order[10], order[11]); }),
      Expect::readFailed },
    // libFLAC hands over silence in place of a frame that is missing.
    { "flac_frame_dropped", Source::flacStereo, framesReordered ([] (auto& order) { order.erase (order.begin() + 10); }),
      Expect::readFailed },
    { "flac_md5_of_other_samples", Source::flacStereo, [] (const std::vector<uint8_t>& bytes)
      {
          auto other = bytes;
          other[flacMd5At + 7] ^= 0x10;
          return std::vector<Variant> { { "", other } };
      }, Expect::readFailed },
    { "flac_length_unknown_cut_at_a_frame_boundary", Source::flacStereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", withFrames (withFlacTotal (bytes, 0), frameOrder ([] (auto& order) { order.resize (20); })) } };
      }, Expect::readFailed },

    // FLAC of fixed-size frames (numbered by frame) whose header's minimum block size is not its
    // maximum: the least a frame may hold, the last frame's size (as some encoders write it), or
    // far above the frames'. Each frame starts at its number times the frames' own size.
    { "flac_block_sizes_differ_in_the_header", Source::flacStereo,
      withBlockSizes ({ { 16, 4096 }, { 1792, 4096 }, { 4096, 65535 } }, withAndWithoutMd5OrLength), Expect::sameAsOriginal },
    { "flac24_mono_block_sizes_differ_in_the_header", Source::flac24Mono,
      withBlockSizes ({ { 16, 4096 }, { 614, 4096 } }, withAndWithoutMd5OrLength), Expect::sameAsOriginal },
    // Frames that code no rate of their own take the header's.
    { "flac_rate_from_the_header", Source::flacStereo, withAndWithoutMd5 ([] (const auto& bytes)
      {
          return withEachFrameHeader (bytes, [] (uint8_t* header) { header[2] &= 0xf0; });
      }), Expect::sameAsOriginal },

    // FLAC whose header's block sizes differ, with frames lost, repeated or out of order.
    { "flac_block_sizes_differ_frame_dropped", Source::flacStereo,
      withBlockSizes ({ { 16, 4096 }, { 4096, 65535 } }, framesReordered ([] (auto& order) { order.erase (order.begin() + 10); })),
      Expect::readFailed },
    { "flac_block_sizes_differ_frame_repeated", Source::flacStereo,
      withBlockSizes ({ { 16, 4096 }, { 4096, 65535 } }, framesReordered ([] (auto& order) { order.insert (order.begin() + 10, 9); })),
      Expect::readFailed },
    { "flac_block_sizes_differ_last_frame_repeated", Source::flacStereo,
      withBlockSizes ({ { 1792, 4096 }, { 4096, 65535 } }, framesReordered ([] (auto& order) { order.push_back (23); })),
      Expect::readFailed },
    { "flac_block_sizes_differ_frames_swapped", Source::flacStereo,
      withBlockSizes ({ { 16, 4096 }, { 4096, 65535 } }, framesReordered ([] (auto& order) { std::swap (order[10], order[11]); })),
      Expect::readFailed },

    // FLAC whose frames break the header's block size bounds: every frame above the maximum, or
    // below the minimum (which only the last frame may be); a frame of twice the others' size in
    // the middle of a stream numbered by frame (its samples and the MD5 intact).
    { "flac_block_sizes_beyond_the_header_bounds", Source::flacStereo,
      withBlockSizes ({ { 16, 4095 }, { 4097, 65535 } }, withAndWithoutMd5OrLength), Expect::readFailed },
    { "flac_frame_of_another_size_in_the_middle", Source::flacStereo,
      withBlockSizes ({ { 4096, 65535 }, { 4096, 8192 }, { 4096, 4096 } }, withAndWithoutMd5 ([] (const auto& bytes)
      {
          return withADoubleFrameInTheMiddle (bytes, originalOf (Source::flacStereo).signal);
      })), Expect::readFailed },

    // FLAC whose header's rate is not the one every frame codes.
    { "flac_rate_other_than_the_frames", Source::flacStereo, withAndWithoutMd5 ([] (const auto& bytes)
      {
          auto other = bytes;
          setFlacSampleRate (other, 96000);
          return other;
      }), Expect::readFailed },
    { "flac24_mono_rate_other_than_the_frames", Source::flac24Mono, withAndWithoutMd5 ([] (const auto& bytes)
      {
          auto other = bytes;
          setFlacSampleRate (other, 88200);
          return other;
      }), Expect::readFailed },
    // Its frames are counted before anything is read.
    { "flac_rate_other_than_the_frames_length_unknown", Source::flacStereo, withAndWithoutMd5 ([] (const auto& bytes)
      {
          auto other = withFlacTotal (bytes, 0);
          setFlacSampleRate (other, 44100);
          return other;
      }), Expect::unreadable },
    // MP3 as encoders and taggers leave it: with or without LAME's info frame, tags behind the
    // frames, two files joined with their tags between them.
    { "mp3_untouched", Source::mp3Stereo, asItIs(), Expect::measured, 2.0 },
    { "mp3_without_info_frame", Source::mp3Stereo, [] (const std::vector<uint8_t>& bytes)
      {
          return std::vector<Variant> { { "", withoutInfoFrame (bytes) } };
      }, Expect::measured, mp3FramesSeconds },
    // An info frame without the encoder's part (no delay, no padding): its frame count is no more
    // than a guess, as a writer streaming to a pipe makes it (GStreamer's xingmux). Every frame is
    // measured, as ffmpeg decodes them.
    { "mp3_bare_info_frame", Source::mp3Stereo, [] (const std::vector<uint8_t>& original)
      {
          auto bare = original;
          const auto info = findChunk (bare, "Info", 0);
          const auto lame = findChunk (bare, "LAME", info);
          std::fill_n (bare.begin() + (long) lame, 36, (uint8_t) 0);
          const auto counted = juce::ByteOrder::bigEndianInt (bare.data() + info + 8);
          EXPECT_EQ (counted, 78u);
          std::vector<Variant> variants { { "every frame counted", bare } };

          for (const auto count : { counted - 1, counted / 2 })
          {
              auto guessed = bare;
              putBigEndian32 (guessed, info + 8, count);
              variants.push_back ({ std::to_string (count) + " frames counted", guessed });
          }

          return variants;
      }, Expect::measured, mp3FramesSeconds },
    { "mp3_tags_behind_the_frames", Source::mp3Stereo, behindTheFrames (true, tagsBehindFrames()), Expect::measured, 2.0 },
    { "mp3_without_info_frame_tags_behind_the_frames", Source::mp3Stereo, behindTheFrames (false, tagsBehindFrames()),
      Expect::measured, mp3FramesSeconds },
    { "mp3_two_files_joined", Source::mp3Stereo, [] (const std::vector<uint8_t>& original)
      {
          const auto bytes = withoutInfoFrame (original);
          return std::vector<Variant> { { "as they are", joined (bytes, bytes) },
                                        { "tags between", joined (joined (joined (bytes, id3v1Tag()), id3v2Tag (false, 100)), bytes) },
                                        { "APEv2 and Lyrics3 between", joined (joined (joined (bytes, apeTag (textBytes ("x"), true)), lyrics3v2Tag()), bytes) } };
      }, Expect::measured, 2 * mp3FramesSeconds },
    // In a RIFF WAVE file (format 0x55), whose pad byte and chunks follow the data chunk.
    { "mp3_in_a_wav_file", Source::mp3Stereo, [] (const std::vector<uint8_t>& original)
      {
          const auto frames = withoutInfoFrame (original);
          std::vector<uint8_t> format (30, 0);
          putLittleEndian16 (format, 0, 0x55);
          putLittleEndian16 (format, 2, 2);
          putLittleEndian32 (format, 4, 44100);
          putLittleEndian32 (format, 8, 24000);
          putLittleEndian16 (format, 12, 1);
          putLittleEndian16 (format, 16, 12);
          EXPECT_EQ (frames.size() % 2, 1u) << "a pad byte follows the data";
          return std::vector<Variant> { { "", wav ({ { "fmt ", format }, { "data", frames }, infoList }) } };
      }, Expect::measured, mp3FramesSeconds },
    // A recording stopped inside its last frame (or its header) reads without it (nothing tells
    // it from a file whose frames are all there), also with tags behind it...
    { "mp3_cut_inside_the_last_frame", Source::mp3Stereo,
      lastFrameCut ({ 2, 300 }, { { "nothing behind", {} }, { "ID3v1", id3v1Tag() }, { "APEv2", apeTag (textBytes ("-3.10 dB"), true) },
                      { "Lyrics3 v2 and ID3v1", joined (lyrics3v2Tag(), id3v1Tag()) }, { "ID3v2 with footer", id3v2Tag (true, 0) } }),
      Expect::measured, 77 * 1152 / 44100.0 },
    // ... and with a tag behind it long enough to make it whole, with it, as libmpg123 reads it.
    { "mp3_cut_inside_the_last_frame_then_a_long_tag", Source::mp3Stereo,
      lastFrameCut ({ 300 }, { { "APEv2 with a picture", apeTag (randomBytes (4000, 7), false) }, { "ID3v2 without footer", id3v2Tag (false, 1000) } }),
      Expect::measured, mp3FramesSeconds },

    // MP3 with bytes that are no frame between two frames, or behind the last: audio lost or
    // damaged there, never measured as the frames before them alone, nor across them (libmpg123
    // decodes the frame behind them without the bits it keeps from the frames before).
    { "mp3_gap_before_frame_16", Source::mp3Stereo, gapsBeforeFrame16, Expect::readFailed },
    // Bytes that may hide frames behind the last one found: the frames behind them are lost.
    { "mp3_junk_behind_the_frames", Source::mp3Stereo, [] (const std::vector<uint8_t>& original)
      {
          std::vector<Variant> variants;

          for (const auto& [file, bytes] : { std::pair { "with info frame", original }, std::pair { "without info frame", withoutInfoFrame (original) } })
              for (const auto& [label, junk] : { std::pair { "2,000 random bytes", randomBytes (2000, 4) },
                                                 std::pair { "16 random bytes", randomBytes (16, 5) },
                                                 std::pair { "zeros, then random bytes", joined (std::vector<uint8_t> (3000, 0), randomBytes (100, 6)) } })
                  variants.push_back ({ std::string (file) + ", " + label, joined (bytes, junk) });

          return variants;
      }, Expect::readFailed },
    // Padding and stray bytes too few to hold a frame hide none.
    { "mp3_padding_and_stray_bytes_behind_the_frames", Source::mp3Stereo, behindTheFrames (true, {
          { "3,000 zero bytes", std::vector<uint8_t> (3000, 0) },
          { "9 random bytes", randomBytes (9, 4) },
          { "zeros before an ID3v1 tag", joined (std::vector<uint8_t> (3000, 0), id3v1Tag()) } }), Expect::measured, 2.0 },
    { "mp3_without_info_frame_padding_and_stray_bytes_behind_the_frames", Source::mp3Stereo, behindTheFrames (false, {
          { "3,000 zero bytes", std::vector<uint8_t> (3000, 0) },
          { "15 random bytes", randomBytes (15, 4) },
          { "zeros before an ID3v1 tag", joined (std::vector<uint8_t> (3000, 0), id3v1Tag()) } }), Expect::measured, mp3FramesSeconds },
};

const char* nameOf (Expect expect)
{
    switch (expect)
    {
        case Expect::readFailed:     return "read failed";
        case Expect::unreadable:     return "unreadable";
        case Expect::eitherFailure:  return "either failure";
        case Expect::emptyRecording: return "empty recording";
        case Expect::sameAsOriginal: return "same as original";
        case Expect::measured:       return "measured";
    }

    return "";
}

class LostAudio : public ::testing::TestWithParam<std::tuple<LostAudioCase, FeedingCase>> {};

TEST_P (LostAudio, EndsInItsTextOrIsMeasuredAsItShould)
{
    const auto& [c, feeding] = GetParam();
    const auto& original = originalOf (c.source);
    const auto extension = original.container == Container::ogg    ? ".ogg"
                           : original.container == Container::aiff ? ".aiff"
                           : original.container == Container::flac ? ".flac"
                           : original.container == Container::mp3  ? ".mp3"
                                                                   : ".wav";
    const auto options = feedingOptions (feeding.sideBySide);
    const auto originalBytes = encodedBytes (original.container, original.bits, original.signal);

    TemporaryFolder folder;
    const auto originalFile = folder.file (juce::String ("original") + extension);
    writeFileBytes (originalFile, originalBytes);
    const auto before = ondrel::measureFile (originalFile, {}, {}, options);
    ASSERT_TRUE (before.has_value() && before->succeeded()) << "the original file is measured";

    const auto variants = c.variants (originalBytes);
    ASSERT_FALSE (variants.empty());

    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.label + " (" + nameOf (c.expect) + ")");
        const auto file = folder.file (juce::String (c.name) + extension);
        writeFileBytes (file, variant.bytes);

        if (c.secondsAllowed > 0)
        {
            const auto outcome = runInChild ([&] { return ondrel::measureFile (file, {}, {}, options)->error.toStdString(); },
                                             c.secondsAllowed);
            ASSERT_TRUE (outcome.finished) << describe (outcome);
        }

        const auto measurement = ondrel::measureFile (file, {}, {}, options);
        ASSERT_TRUE (measurement.has_value());
        const auto& error = measurement->error;

        switch (c.expect)
        {
            case Expect::readFailed:
                EXPECT_EQ (error, ondrel::readFailedMessage);
                break;

            case Expect::unreadable:
                EXPECT_EQ (error, ondrel::unreadableAudioFileMessage);
                break;

            case Expect::eitherFailure:
                EXPECT_TRUE (error == ondrel::readFailedMessage || error == ondrel::unreadableAudioFileMessage) << error;
                break;

            case Expect::emptyRecording:
                ASSERT_EQ (error, "");
                expectSameReadings (referenceReadings (original.signal, 0, true), measurement->readings, c.name);
                EXPECT_EQ (measurement->readings.elapsedSeconds, 0.0);
                break;

            case Expect::sameAsOriginal:
                ASSERT_EQ (error, "");
                expectSameReadings (before->readings, measurement->readings, c.name);
                break;

            case Expect::measured:
                ASSERT_EQ (error, "");
                EXPECT_NEAR (measurement->readings.elapsedSeconds, c.elapsedSeconds, 1.0e-9);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Files, LostAudio, ::testing::Combine (::testing::ValuesIn (lostAudioCases), ::testing::ValuesIn (feedingCases)),
                          [] (const auto& testCase)
                          {
                              return std::string (std::get<0> (testCase.param).name) + "_" + std::get<1> (testCase.param).name;
                          });

} // namespace
