#include "OpaqueLayers.h"

#include "DevicePixels.h"

juce::Rectangle<int> coveredPixels (juce::Rectangle<float> area, float inset)
{
    return device_pixels::largestWithin (area.reduced (inset));
}

ScopedCoveredPixels::ScopedCoveredPixels (juce::Graphics& g, std::initializer_list<juce::Rectangle<int>> coveredLater)
    : state (g)
{
    for (auto r : coveredLater)
        if (! r.isEmpty())
            g.excludeClipRegion (r);
}

void fillOpaqueDownwardGradient (juce::Graphics& g, juce::Rectangle<float> area, float corner,
                                 const juce::ColourGradient& gradient)
{
    const auto device = device_pixels::transformOf (g);
    const auto inside = coveredPixels (area, corner);

    // The device pixels the renderer leaves out when the clip excludes the inside: those wholly
    // within its device area. A row's colour depends only on the vertical mapping, which the column
    // below shares, and on the row, which must be one the column has.
    const auto rows = device ? device_pixels::largestWithin (inside.toFloat().transformedBy (*device))
                             : juce::Rectangle<int>();
    const auto rowByRow = rows.getWidth() > 1 && rows.getHeight() > 0 && rows.getY() >= 0;

    {
        const ScopedCoveredPixels rim (g, { rowByRow ? inside : juce::Rectangle<int>() });
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, corner);
    }

    if (! rowByRow)
        return;

    juce::Image column (juce::Image::RGB, 1, rows.getBottom(), true);

    {
        juce::Graphics columnGraphics (column);
        columnGraphics.addTransform (device->translated ((float) -rows.getX(), 0.0f));
        columnGraphics.setGradientFill (gradient);
        columnGraphics.fillRect (area);
    }

    const device_pixels::ScopedDevicePixels devicePixels (g);

    for (int row = rows.getY(); row < rows.getBottom(); ++row)
    {
        g.setColour (column.getPixelAt (0, row));
        g.fillRect (rows.getX(), row, rows.getWidth(), 1);
    }
}
