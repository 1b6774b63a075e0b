#pragma once

// What the WAV and AIFF header checks share: walking a file's plain chunks (RIFF and IFF), the tags,
// padding and stray bytes that may lie between and behind them, and where audio whose length its
// writer left unknown ends.

#include "AudioTags.h"
#include "PcmHeaderCheck.h"

#include <initializer_list>

namespace ondrel::pcm
{

// A chunk's id as JUCE's parsers compare it: the four characters read as one little-endian int.
inline int chunkId (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); }

inline bool isOneOf (int id, std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        if (id == chunkId (name))
            return true;

    return false;
}

// The sample formats JUCE's readers convert; for any other size they write nothing.
inline bool isReadableSampleFormat (int bits, bool isFloat)
{
    return isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Four bytes of the header shown to JUCE's parser as a name, or as a 32-bit number.
ShownBytes shownName (juce::int64 at, const char* name);
ShownBytes shownNumber (juce::int64 at, juce::uint32 value, bool bigEndian);

// Restores the stream's position however the walk ends.
class PositionKeeper
{
public:
    explicit PositionKeeper (juce::InputStream& s) : stream (s), start (s.getPosition()) {}
    ~PositionKeeper() { stream.setPosition (start); }

private:
    juce::InputStream& stream;
    const juce::int64 start;
};

//==============================================================================================
// Sizes a writer leaves when it streams to a pipe and cannot go back to fill them in: all ones,
// or values at or just below 2 GiB (ffmpeg, sox, GStreamer, arecord, oggdec and lame each have
// their own). Taken as unknown only where a file is shorter than they claim.
constexpr juce::uint32 smallestUnknownSize = 0x7f000000;

inline bool isUnknownSize (juce::uint32 size, juce::int64 claimedEnd, juce::int64 fileBytes)
{
    return size >= smallestUnknownSize && fileBytes >= 0 && claimedEnd > fileBytes;
}

//==============================================================================================
// Every chunk's name is four printable characters; sound data read as a chunk header seldom is.
bool isChunkName (int id);

enum class ChunkRun { whole, pastFileEnd, notChunks };

// Where a walk through plain chunks starts: behind a chunk's body, which may need a pad byte.
struct ChunkWalk
{
    juce::int64 at;
    bool afterOddSize;
};

// Stray bytes: fewer than this, and not whole frames, left behind everything else (the tail of
// a download, a tool's remnant). A recorder writes its audio in whole frames.
constexpr juce::int64 strayBytesBelow = 16;

// What a walk through plain chunks may meet besides them, once it checks names.
struct BesideChunks
{
    bool bigEndian = false;

    // Names and what else lies there are checked once past the chunk with this id (0: from
    // the start of the walk).
    int checkedAfterChunk = 0;

    // Zeros up to the end are padding. Not behind a data chunk that declares no bytes: there
    // they are silence that its size leaves out.
    bool zerosArePadding = true;

    // Above 0: fewer than strayBytesBelow bytes at the end that are not whole frames of this
    // size are stray bytes.
    int frameBytes = 0;
};

// Follows plain chunks (a name, a 32-bit size, a pad byte after an odd size) up to the end of
// the RIFF or FORM, or of the file if that comes first. A pad byte may be missing: after an odd
// size the next chunk is looked for behind it, then without it. Once names are checked, tags
// may lie between and after the chunks, and the walk may end in padding or stray bytes (see
// BesideChunks); anything else is no chunk. A stream of unknown length is taken at its word.
ChunkRun followChunks (juce::InputStream& stream, ChunkWalk walk, juce::int64 end, const BesideChunks& beside,
                       juce::int64* walkEnd = nullptr);

// Behind the end of the RIFF or FORM a file may hold what tools add without counting it: tags,
// a pad byte, zeros, whole chunks, a few stray bytes. Anything else is audio that the sizes do
// not count, as a recorder leaves it that lost power before it wrote them: they cannot be
// trusted, and the file would be measured short.
bool holdsNoAudioBehind (juce::InputStream& stream, juce::int64 from, bool bigEndian, int frameBytes);

// Where audio of unknown length ends: at the end of the file, or where the tags and chunks
// there begin (ID3v1 and APEv2 tags, found by their ends, then chunks or ID3v2 tags that end
// exactly at the end of the file and start on a frame's boundary, looked for in its last
// megabyte). Audio of 4 bytes or more that chains to the end as chunks does not happen.
juce::int64 endOfStreamedAudio (juce::InputStream& stream, juce::int64 audioStart, int frameBytes, bool bigEndian);

} // namespace ondrel::pcm
