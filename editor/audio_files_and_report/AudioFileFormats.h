#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace ondrel
{

// Registers the formats a file measurement reads, in the order of the basic formats: WAV (the
// default), AIFF, FLAC, Ogg Vorbis and MP3 (through libmpg123), chosen by the file's extension
// as usual. Their readers fail where data is missing or damaged instead of reading silence in its
// place; WAV and AIFF headers are checked before JUCE's parsers read them, and Ogg Vorbis files
// before libvorbis decodes them (see CheckedAudioReaders.h).
void registerMeasurableFormats (juce::AudioFormatManager& formats);

} // namespace ondrel
