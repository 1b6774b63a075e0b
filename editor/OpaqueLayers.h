#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Large fills are most of what a repaint costs. Where an opaque shape drawn later covers pixels
// completely, the layers beneath can leave those pixels out: the result is the same, pixel for pixel.

/** Whether g is the software renderer at one device pixel per unit: the context in which a layer
    rendered once into an image of the editor's size and drawn from there gives the pixels drawing
    directly gives.
*/
inline bool drawsOnePixelPerUnit (juce::Graphics& g)
{
    auto& context = g.getInternalContext();
    return context.getPhysicalPixelScaleFactor() == 1.0f
        && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr;
}

/** The whole pixels inside area less inset on every side: what an opaque rounded rectangle whose
    corner size is at most inset covers completely.
*/
inline juce::Rectangle<int> coveredPixels (juce::Rectangle<float> area, float inset)
{
    const auto inner = area.reduced (inset);
    const auto left = (int) std::ceil (inner.getX());
    const auto top = (int) std::ceil (inner.getY());
    return { left, top, juce::jmax (0, (int) std::floor (inner.getRight()) - left),
             juce::jmax (0, (int) std::floor (inner.getBottom()) - top) };
}

/** Leaves the given pixels out of everything drawn while it exists. */
class ScopedCoveredPixels
{
public:
    ScopedCoveredPixels (juce::Graphics& g, std::initializer_list<juce::Rectangle<int>> coveredLater) : state (g)
    {
        for (auto r : coveredLater)
            if (! r.isEmpty())
                g.excludeClipRegion (r);
    }

private:
    juce::Graphics::ScopedSaveState state;
};

/** Fills a rounded rectangle with an opaque gradient that runs straight down. At one device pixel per
    unit the inside is filled row by row in the colour the gradient gives each row, read from a
    one-pixel column filled with the same gradient, and only the rim goes through the per-pixel
    gradient fill: the same pixels for a fraction of the work. Other scales fill it all directly.
*/
inline void fillOpaqueDownwardGradient (juce::Graphics& g, juce::Rectangle<float> area, float corner,
                                        const juce::ColourGradient& gradient)
{
    const auto inside = coveredPixels (area, corner);
    const auto rowByRow = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && inside.getWidth() > 1
                          && inside.getHeight() > 0;

    {
        const ScopedCoveredPixels rim (g, { rowByRow ? inside : juce::Rectangle<int>() });
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, corner);
    }

    if (! rowByRow)
        return;

    juce::Image column (juce::Image::RGB, 1, inside.getHeight(), true);

    {
        juce::Graphics columnGraphics (column);
        columnGraphics.setOrigin (-inside.getPosition());
        columnGraphics.setGradientFill (gradient);
        columnGraphics.fillRect (inside.withWidth (1));
    }

    for (int row = 0; row < inside.getHeight(); ++row)
    {
        g.setColour (column.getPixelAt (0, row));
        g.fillRect (inside.getX(), inside.getY() + row, inside.getWidth(), 1);
    }
}
