#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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
// - channel counts of 0 or with the top bit set, which the parser takes as billions of channels;
// - a second format chunk (the parser mixes the two) and, in a WAV file, sound data before its
//   format (read as an empty file);
// - an RF64 data size below 0, and an AIFF sound data offset below 0 (read from before the data);
// - a WAV format chunk shorter than the 16 bytes of its plain fields (the parser reads them from
//   whatever follows and then misses the chunks behind it), and a WAV file that holds no data
//   chunk although it is complete by its sizes (read as an empty recording);
// - a WAV list of cue labels and notes (LIST "adtl") whose sub-chunks run into the end of the
//   file before the list's end: the parser would walk it for ever.
// The stream is left where it was.

// What a WAV header says of its sound data.
struct WavSound
{
    // False when the walk through the chunks never reaches a data chunk because the RIFF size or
    // a chunk's size runs past the end of the file: the file was cut (or those sizes damaged)
    // before its audio, which must not be taken for an empty recording.
    bool dataReached = true;
};

// Nothing when the header is refused; otherwise the header is one to hand to JUCE's WAV parser
// (which still refuses what it cannot parse at all).
std::optional<WavSound> checkWavHeader (juce::InputStream& stream);

// What an AIFF header says of its sound.
struct AiffSound
{
    // The frame count of the common chunk, an unsigned 32-bit number that JUCE's parser reads as
    // signed (and so takes 2^31 frames or more for none); -1 when JUCE's parser refuses the header.
    juce::int64 frames = -1;

    // False when the sound data chunk is missing or too short to hold that many frames, as far as
    // JUCE's parser tells (which counts the chunk's own 8 bytes of offset and block size as data).
    bool fitsSoundData = true;
};

// Nothing when the header is refused.
std::optional<AiffSound> checkAiffHeader (juce::InputStream& stream);

} // namespace ondrel
