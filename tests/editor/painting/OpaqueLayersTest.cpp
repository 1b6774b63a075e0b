// Leaving out pixels that a later opaque layer covers, and filling an opaque gradient row by row,
// must give exactly the pixels of the plain fills.
#include "editor/meter_editor/PaintTestSupport.h"

#include "editor/painting/OpaqueLayers.h"

namespace
{
using paint_test::differingPixels;

/** Renders draw into a fresh image whose background is not uniform, at the given scale, offset as a
    component inside a window is.
*/
template <typename Draw>
juce::Image render (float scale, Draw&& draw)
{
    juce::Image image (juce::Image::RGB, 400, 300, true);
    juce::Graphics g (image);
    // The offset is applied after the scale, so it is 7 and 11 whole image pixels at every scale.
    g.addTransform (juce::AffineTransform::scale (scale).translated (7.0f, 11.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0, 0, juce::Colour (0xff806040), 200, 150, false));
    g.fillAll();
    draw (g);
    return image;
}

// Whole and fractional edges, a low strip, and a square of 6 that is smaller than two corner radii
// of 7, so that little or nothing of it may count as covered.
const juce::Rectangle<float> areas[] { { 10.0f, 12.0f, 150.0f, 100.0f },
                                       { 20.3f, 7.59f, 161.7f, 113.41f },
                                       { 3.5f, 30.25f, 60.0f, 9.0f },
                                       { 40.0f, 40.0f, 6.0f, 6.0f } };

TEST (OpaqueLayers, CoveredPixelsAreCoveredCompletely)
{
    for (auto area : areas)
    {
        const auto covered = coveredPixels (area, 7.0f);
        const auto image = render (1.0f, [&] (juce::Graphics& g) {
            g.setColour (juce::Colour (0xff11aa33));
            g.fillRoundedRectangle (area, 7.0f);
        });

        // An empty result claims no pixels, so its position does not matter.
        if (! covered.isEmpty())
        {
            EXPECT_TRUE (area.contains (covered.toFloat())) << area.toString();
        }
        // At scale 1 only the render offset separates the area's units from image pixels. A single
        // edge pixel blended with the background would make the count non-zero.
        EXPECT_EQ (paint_test::pixelsOtherThan (image, covered.translated (7, 11), { juce::Colour (0xff11aa33) }), 0)
            << area.toString();
    }
}

TEST (OpaqueLayers, LayersUnderAnOpaqueShapeLeftOut)
{
    for (auto scale : { 1.0f, 2.0f, 1.25f })
        for (auto area : areas)
        {
            const auto draw = [&] (bool leaveOut) {
                return render (scale, [&] (juce::Graphics& g) {
                    {
                        // The inner block ends the exclusion before the opaque shape is drawn;
                        // otherwise the shape would miss the same pixels as the shadow. An empty
                        // rectangle leaves nothing out and gives the plain drawing to compare
                        // with.
                        const ScopedCoveredPixels under (g, { leaveOut ? coveredPixels (area, 7.0f) : juce::Rectangle<int>() });
                        // The shadow is half transparent and reaches past the shape, so it must
                        // survive under the shape's blended edges and corners, where it shows
                        // through.
                        g.setColour (juce::Colours::black.withAlpha (0.5f));
                        g.fillRoundedRectangle (area.translated (0.0f, 3.0f), 8.0f);
                    }

                    g.setColour (juce::Colour (0xff727673));
                    g.fillRoundedRectangle (area, 7.0f);
                });
            };

            // Even at scale 2 the widest area ends at 182 * 2 + 7 = 371, so the comparison sees
            // every edge.
            EXPECT_EQ (differingPixels (draw (true), draw (false), { 400, 300 }), 0) << scale << " " << area.toString();
        }
}

TEST (OpaqueLayers, DownwardGradientRowByRow)
{
    for (auto scale : { 1.0f, 2.0f, 1.5f, 1.25f, 0.75f })
        for (auto area : areas)
        {
            // Both ends share one x, so the colour depends on y alone and a whole row of pixels
            // can take a single colour.
            juce::ColourGradient gradient (juce::Colour (0xffaaa999), area.getX(), area.getY(), juce::Colour (0xffd2c9af),
                                           area.getX(), area.getBottom(), false);
            // Inner stops change the slope on the way down: in the first area, 100 high, they lie
            // 23 and 60 below its top.
            gradient.addColour (0.23, juce::Colour (0xffeee9d7));
            gradient.addColour (0.6, juce::Colour (0xffe5dfcb));

            const auto rows = render (scale, [&] (juce::Graphics& g) { fillOpaqueDownwardGradient (g, area, 4.0f, gradient); });
            const auto plain = render (scale, [&] (juce::Graphics& g) {
                g.setGradientFill (gradient);
                g.fillRoundedRectangle (area, 4.0f);
            });

            EXPECT_EQ (differingPixels (rows, plain, { 400, 300 }), 0) << scale << " " << area.toString();
        }
}

} // namespace
