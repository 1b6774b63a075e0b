#include "VuDialGloss.h"

#include "DevicePixels.h"

#include <algorithm>
#include <cstring>

void drawVuDialGloss (juce::Graphics& g, juce::Rectangle<float> face)
{
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), face.getX(), face.getY(),
                                             juce::Colours::white.withAlpha (0.0f), face.getRight(),
                                             face.getY() + face.getHeight() / 2.0f, false));
    g.fillRoundedRectangle (face.reduced (1.0f), 4.0f);
}

void VuDialGlossCache::draw (juce::Graphics& g, juce::Rectangle<float> face)
{
    const auto device = device_pixels::transformOf (g);

    if (! device)
    {
        drawVuDialGloss (g, face);
        return;
    }

    const auto placement = device_pixels::split (*device);
    const auto& entry = entryFor (face, placement.withinPixel);

    if (entry.pixels.isValid())
    {
        const device_pixels::ScopedDevicePixels devicePixels (g);
        g.drawImageAt (entry.pixels, entry.area.getX() + placement.wholePixels.x, entry.area.getY() + placement.wholePixels.y);
    }
}

// The gradient's pixels depend on where it lies in the image it is drawn into, so the gloss is
// rendered where the face lies in the editor's device pixels and only then cut out. The image
// reaches a pixel beyond the face on the right and below, so that no edge of the gloss meets the
// image's own edge.
const VuDialGlossCache::Entry& VuDialGlossCache::entryFor (juce::Rectangle<float> face, const juce::AffineTransform& transform)
{
    ++uses;

    for (auto& entry : entries)
        if (entry.lastUse != 0 && entry.face == face && entry.transform == transform)
        {
            entry.lastUse = uses;
            return entry;
        }

    auto& entry = *std::min_element (entries.begin(), entries.end(),
                                     [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    entry.face = face;
    entry.transform = transform;
    entry.lastUse = uses;
    entry.area = face.transformedBy (transform).getSmallestIntegerContainer().getIntersection ({ 0, 0, 1 << 16, 1 << 16 });
    entry.pixels = {};

    if (entry.area.isEmpty())
        return entry;

    juce::Image whole (juce::Image::ARGB, entry.area.getRight() + 1, entry.area.getBottom() + 1, true);

    {
        juce::Graphics wholeGraphics (whole);
        wholeGraphics.addTransform (transform);
        drawVuDialGloss (wholeGraphics, face);
    }

    entry.pixels = juce::Image (juce::Image::ARGB, entry.area.getWidth(), entry.area.getHeight(), false);
    const juce::Image::BitmapData from (whole, entry.area.getX(), entry.area.getY(), entry.area.getWidth(),
                                        entry.area.getHeight(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (entry.pixels, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < entry.area.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (entry.area.getWidth() * from.pixelStride));

    return entry;
}
