#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

/** The gloss over a VU dial's face, drawn over everything else on it: white at alpha 0.1 at the
    face's top-left corner, fading out towards the middle of its right edge, over the face less one
    pixel on every side.
*/
void drawVuDialGloss (juce::Graphics& g, juce::Rectangle<float> face);

/** The gloss of the last two faces drawn, kept as images. Where the software renderer draws the
    editor, at whatever scale, each face's gloss is rendered once into a transparent image under the
    context's own mapping to device pixels, at the face's own device position, and later blended
    over the dial from there: blending the stored pixel over the dial is the very operation the
    gradient fill performs with the same pixel, so the result is the same, pixel for pixel. A mapping
    that only moves by whole pixels more draws from the same image. Elsewhere the gloss is drawn
    directly.
*/
class VuDialGlossCache
{
public:
    void draw (juce::Graphics& g, juce::Rectangle<float> face);

private:
    struct Entry
    {
        juce::Rectangle<float> face;
        juce::AffineTransform transform;    // the mapping to device pixels, less its whole-pixel move
        juce::Image pixels;                 // the gloss over area, ARGB, transparent elsewhere
        juce::Rectangle<int> area;          // in device pixels
        uint64_t lastUse = 0;
    };

    const Entry& entryFor (juce::Rectangle<float> face, const juce::AffineTransform& transform);

    std::array<Entry, 2> entries;
    uint64_t uses = 0;
};
