#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Window titles as X11 keeps them: _NET_WM_NAME in UTF-8, WM_NAME in Latin-1 (or UTF-8).

/** Title text as the window system stores it, decoded into at most maxCharacters characters.
    Text stops at a zero byte. A malformed UTF-8 sequence becomes U+FFFD, except an incomplete one
    at the end of text that was cut short by the reader (wasCut), which is dropped.
*/
juce::String titleFromUtf8 (const char* bytes, size_t numBytes, int maxCharacters, bool wasCut);
juce::String titleFromLatin1 (const char* bytes, size_t numBytes, int maxCharacters);
