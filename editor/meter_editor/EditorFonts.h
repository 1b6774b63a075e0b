#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor sets a font explicitly only for its few large values, always the default typeface in
// bold; every other text changes only the height of the current font and so stays bold too.
inline juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}
