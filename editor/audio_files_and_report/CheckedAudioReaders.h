#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace ondrel
{

// Readers for files measured from beginning to end, where missing or damaged data must end the
// measurement instead of reading as silence. Each returns a reader only when the file opens, and
// then the reader has taken the stream; otherwise the stream stays with the caller.

// FLAC through libFLAC: a read fails when the data ends before the header's length, on any
// decoding error (a damaged frame, lost sync), when a frame's channels, sample size or rate differ
// from the header's, its block size lies outside the header's bounds (only the last frame may be
// smaller than the minimum, or differ from the others in a stream numbered by frame) or it does
// not start where the one before it ended (frames lost, repeated or moved), and the read that
// reaches the header's length fails when frames go on behind it or, for a stream read in order
// from its start, when the samples do not have the MD5 the header holds.
std::unique_ptr<juce::AudioFormatReader> openFlacReader (std::unique_ptr<juce::InputStream>& stream);

// Ogg Vorbis through libvorbisfile, after every stream's headers have passed checkVorbisHeaders:
// every read fails when a stream lacks its last page (the file was cut), has lost a page or holds
// a granule position that cannot be true, and a read fails when the data ends before the length,
// on a hole (lost or damaged pages; the jump of a broadcast joined mid-way, which the check
// found, is none), and when a link's channels or rate differ from the first one's. A last link
// whose last page holds no packet ends where the page before it ended.
std::unique_ptr<juce::AudioFormatReader> openVorbisReader (std::unique_ptr<juce::InputStream>& stream);

// MP3 through libmpg123, its frames counted and followed once when opened: every read fails when
// the encoder's info frame declares more frames than there are (the file was cut), or when
// anything but tags stands between two frames or behind the last one, a frame cut short aside
// (audio lost or damaged there; see Mp3StreamGaps.h), and a read fails when the data ends before
// the length or on a decoding error.
std::unique_ptr<juce::AudioFormatReader> openMp3Reader (std::unique_ptr<juce::InputStream>& stream);

// WAV and AIFF through JUCE's readers, after checkWavHeader or checkAiffHeader let the header
// through (an AIFF file, and a file whose writer left its sizes unknown, is read for the frame
// count the check found; unsigned 8-bit AIFF samples are turned signed). JUCE's readers fill data
// missing behind the header's length with zeros; here a read fails when the stream comes up
// short, and every read fails when the data ends before the header's length (found by the first
// read, before a block of the file is read), when the file ends inside a chunk (such a reader has
// a length of one frame at least; a cut AIFF file never reaches JUCE's parser) or when a frame has
// more than 64 channels. JUCE's parsers are shown a WAV chunk of 0 bytes before the data and the
// AIFF marker and comment chunks as chunks they step over, and the sizes the check found where a
// writer left them unknown, and read nothing past the end of the file.
std::unique_ptr<juce::AudioFormatReader> openWavReader (std::unique_ptr<juce::InputStream>& stream);
std::unique_ptr<juce::AudioFormatReader> openAiffReader (std::unique_ptr<juce::InputStream>& stream);

} // namespace ondrel
