#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The editor's caches hold pixels rendered at the resolution they are shown at: one image pixel for
// each pixel of the image the context draws into, whatever scale the display gives the context. For
// that they need the software renderer's own mapping of a context's coordinates to those pixels, and
// a way to copy an image there pixel for pixel. JUCE keeps both inside the renderer; these read and
// use them.
namespace device_pixels
{
/** The mapping of g's coordinates to the pixels of the image it draws into, when g is JUCE's software
    renderer and the mapping only scales (by factors above zero) and moves: the contexts in which a
    layer rendered once under the same mapping gives the pixels drawing directly gives. Otherwise
    nothing.
*/
std::optional<juce::AffineTransform> transformOf (juce::Graphics& g);

/** The renderer's transform for drawing with userTransform, worked out as the renderer works it
    out. Only where transformOf (g) gives one.
*/
juce::AffineTransform transformWith (juce::Graphics& g, const juce::AffineTransform& userTransform);

/** The bounds of g's clip in device pixels. Only where transformOf (g) gives one. */
juce::Rectangle<int> clipBounds (juce::Graphics& g);

/** The whole pixels inside area, rounded inwards: what the renderer leaves out when a clip excludes
    a rectangle whose device area this is.
*/
juce::Rectangle<int> largestWithin (juce::Rectangle<float> area);

/** A mapping taken apart into the whole device pixels it moves by and the rest, whose move is
    below one pixel each way.
*/
struct Placement
{
    juce::AffineTransform withinPixel;
    juce::Point<int> wholePixels;
};

Placement split (const juce::AffineTransform& transform);

/** While it exists, g's coordinates are device pixels, so an image drawn at a whole position lands
    one image pixel on each device pixel, and its colour is opaque black (an image is drawn at the
    opacity of the colour). The clip is kept. Only where transformOf (g) gives a mapping.
*/
class ScopedDevicePixels
{
public:
    explicit ScopedDevicePixels (juce::Graphics& g);

private:
    juce::Graphics::ScopedSaveState state;
};
} // namespace device_pixels
