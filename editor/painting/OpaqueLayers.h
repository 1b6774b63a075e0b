#pragma once

#include <juce_graphics/juce_graphics.h>

// Large fills are most of what a repaint costs. Where an opaque shape drawn later covers pixels
// completely, the layers beneath can leave those pixels out: the result is the same, pixel for pixel.

/** The whole pixels inside area less inset on every side: what an opaque rounded rectangle whose
    corner size is at most inset covers completely.
*/
juce::Rectangle<int> coveredPixels (juce::Rectangle<float> area, float inset);

/** Leaves the given pixels out of everything drawn while it exists. Under a scaled context it leaves
    out the device pixels lying wholly inside them.
*/
class ScopedCoveredPixels
{
public:
    ScopedCoveredPixels (juce::Graphics& g, std::initializer_list<juce::Rectangle<int>> coveredLater);

private:
    juce::Graphics::ScopedSaveState state;
};

/** Fills a rounded rectangle with an opaque gradient that runs straight down. In the software
    renderer at any scale, the device pixels inside are filled row by row in the colour the gradient
    gives each row, read from a one-pixel column filled with the same gradient under the same
    vertical mapping, and only the rim goes through the per-pixel gradient fill: the same pixels for
    a fraction of the work. Other contexts fill it all directly.
*/
void fillOpaqueDownwardGradient (juce::Graphics& g, juce::Rectangle<float> area, float corner,
                                 const juce::ColourGradient& gradient);
