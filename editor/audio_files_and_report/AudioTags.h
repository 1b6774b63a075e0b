#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Tags and padding that tools put around audio, in or behind a file's own structure: ID3v1, ID3v2
// (found by its header or by its footer), APEv2 (by its header or its footer) and Lyrics3 v1 and
// v2. The WAV and AIFF header checks and the MP3 frame check look for them alike.
namespace ondrel::tags
{

// Reads all the bytes asked for from the position, or fails.
bool readAt (juce::InputStream& stream, juce::int64 position, void* destination, int bytes);

// Whether the bytes begin with the text (the bytes are at least as long).
bool startsWith (const uint8_t* bytes, const char* text);

// The bytes of an ID3v2 tag, header and footer included, from its 10-byte header ("ID3") or
// footer ("3DI"); 0 when the bytes are none.
juce::int64 id3v2Size (const uint8_t* frame, const char* marker);

// The bytes of a tag that starts at `begin` and fits before `end`, or 0.
juce::int64 tagAtFront (juce::InputStream& stream, juce::int64 begin, juce::int64 end);

// Whether the bytes from `begin` to `end` are tags and nothing else (none, too).
bool onlyTags (juce::InputStream& stream, juce::int64 begin, juce::int64 end);

// Where the tags that end the bytes up to `end` begin (found from the end backwards, none reaching
// below `floor`); `end` when there are none.
juce::int64 startOfTrailingTags (juce::InputStream& stream, juce::int64 floor, juce::int64 end);

// Whether the bytes from `begin` to `end` are all zeros (padding); false where they cannot be read.
bool holdsOnlyZeros (juce::InputStream& stream, juce::int64 begin, juce::int64 end);

} // namespace ondrel::tags
