#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace ondrel
{

// Checks the header of a WAV (RIFF or RF64) or AIFF file before JUCE's parser reads it, walking
// its chunks as that parser does and reading each field with the same stream calls, so that both
// see the same chunks and the same values. Refused are the headers the parser would take in and
// then mis-handle:
// - sample formats it cannot read: sizes other than 8, 16, 24 and 32 bits, float samples that are
//   not 32-bit, compressed WAV formats (a WAV holding Ogg Vorbis would be handed to a decoder
//   that bypasses our checks), and WAV bit sizes above 64, which make the parser divide by the
//   byte rate and can end the process;
// - WAV frames laid out otherwise than the parser reads them: a block align other than channels
//   times bytes per sample (24-bit samples in 4-byte containers, say, which writers justify
//   either way), or an extensible format whose valid bits exceed its sample size;
// - channel counts of 0 or with the top bit set, which the parser takes as billions of channels;
// - a second format chunk (the parser mixes the two) and, in a WAV file, sound data before its
//   format (read as an empty file);
// - an RF64 data size below 0, and an AIFF sound data offset below 0 (read from before the data);
// - a WAV format chunk shorter than the 16 bytes of its plain fields (the parser reads them from
//   whatever follows and then misses the chunks behind it), and a WAV file that holds no data
//   chunk although it is complete by its sizes (read as an empty recording);
// - a WAV list of cue labels and notes (LIST "adtl") whose sub-chunks run into the end of the
//   file before the list's end: the parser would walk it for ever;
// - headers that say less than the file holds: audio behind the declared sound data, inside or
//   behind the RIFF or FORM (see followChunks for what may lie there), and an AIFF sound data
//   chunk that holds more frames than the common chunk counts, unless what it holds beyond them
//   is padding (within one of its blocks, or zeros). Otherwise the sizes cannot be trusted, and
//   the file would be measured short.
// Sizes a writer streaming to a pipe leaves because it cannot go back to fill them in are not
// taken at their word: the audio runs to the end of the file (see soundOfUnknownLength).
// The stream is left where it was.

// Four bytes of the header that JUCE's parser is shown as others while it parses: a chunk's name,
// so that it steps over the chunk, or a size or count that a writer could not fill in.
struct ShownBytes
{
    juce::int64 at;
    std::array<char, 4> bytes;
};

// What a WAV header says of its sound data.
struct WavSound
{
    // False when the file ends inside a chunk: before the data chunk, where the walk through the
    // chunks never reaches it because the RIFF size, a chunk's size or a chunk header runs past
    // the end of the file, or behind the sound data. The file was cut (or those sizes damaged),
    // which must be taken neither for an empty recording nor for a complete file.
    bool chunksWhole = true;

    // The frames to read when the writer left the sizes unknown (-1: the header's own length).
    juce::int64 frames = -1;

    // What JUCE's parser must be shown: chunks of 0 bytes before the data chunk (legal, but its
    // walk ends at one and would miss the data), every chunk of metadata under a name it steps
    // over (the measurement needs none of it, and the parser keeps a string for every cue point
    // and label), and the sizes of a file whose length was unknown to its writer.
    std::vector<ShownBytes> shown;
};

// Nothing when the header is refused; otherwise the header is one to hand to JUCE's WAV parser
// (which still refuses what it cannot parse at all).
std::optional<WavSound> checkWavHeader (juce::InputStream& stream);

// What an AIFF header says of its sound.
struct AiffSound
{
    // The frames to read: the common chunk's count (an unsigned 32-bit number that JUCE's parser
    // reads as signed, and so takes 2^31 frames or more for none), or those the file holds when
    // its writer left the sizes unknown; -1 when JUCE's parser refuses the header.
    juce::int64 frames = -1;

    // False when the sound data chunk is missing or too short to hold that many frames, as far as
    // JUCE's parser tells (which counts the chunk's own 8 bytes of offset and block size as data).
    bool fitsSoundData = true;

    // False when a chunk runs past the end of the file, wherever it lies, or the FORM does before
    // a common chunk: the file was cut. Such a file must not reach JUCE's parser, which reads a
    // common chunk cut short into memory it never wrote, and the other fields say nothing.
    bool chunksWhole = true;

    // 8-bit samples stored unsigned (AIFC compression "raw "), which JUCE's parser reads as
    // signed once shown "NONE": each sample's top bit must be turned.
    bool unsignedSamples = false;

    // What JUCE's parser must be shown: every chunk of metadata under a name it steps over (the
    // measurement needs none of it, and the parser reads as many markers and comments as their
    // counts say, past the chunk and the file if need be, keeping a string for each), the
    // compression of unsigned samples, and the sizes of a file whose length was unknown to its
    // writer.
    std::vector<ShownBytes> shown;
};

// Nothing when the header is refused.
std::optional<AiffSound> checkAiffHeader (juce::InputStream& stream);

} // namespace ondrel
