// The gloss over a dial face, blended from a stored image, must give exactly the pixels of drawing
// its gradient directly, for every face, whatever lies beneath, and again after the face moves.
#include "editor/meter_editor/PaintTestSupport.h"

#include "editor/painting/VuDialGloss.h"

namespace
{
using paint_test::differingPixels;

/** Faces of the sizes the editor's views give them and at fractional positions. */
const juce::Rectangle<float> faces[] { { 196.0f, 318.5f, 436.0f, 322.0f },     // VU view, 1,180 x 940
                                       { 44.25f, 400.0f, 250.0f, 180.75f },
                                       { 301.6f, 12.3f, 173.9f, 131.1f },
                                       { 7.0f, 9.0f, 20.0f, 12.0f },
                                       { 500.5f, 600.5f, 5.0f, 3.0f } };

/** A background of many colours, as the needle, plates and lamps beneath the gloss give it; large
    enough for every face at the scale, so that no face reaches beyond it.
*/
juce::Image background (juce::Image::PixelFormat format, float scale = 1.0f)
{
    const auto enlarged = juce::jmax (1.0f, scale);
    juce::Image image (format, juce::roundToInt (960.0f * enlarged), juce::roundToInt (720.0f * enlarged), true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffaaa999), 0.0f, 0.0f, juce::Colour (0xff202428), 960.0f,
                                             720.0f, false));
    g.fillAll();

    for (int i = 0; i < 40; ++i)
    {
        g.setColour (juce::Colour ((juce::uint32) (0xff000000 | (0x2f1b37u * (juce::uint32) (i + 1)))).withAlpha (0.8f));
        g.drawLine (0.0f, 17.3f * (float) i, 960.0f, 720.0f - 11.9f * (float) i, 1.7f);
    }

    return image;
}

template <typename Draw>
juce::Image drawnOver (juce::Image::PixelFormat format, float scale, Draw&& draw)
{
    auto image = background (format, scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

int pixelsOffDirectGloss (VuDialGlossCache& cache, juce::Rectangle<float> face, juce::Image::PixelFormat format,
                          float scale = 1.0f)
{
    const auto direct = drawnOver (format, scale, [&] (juce::Graphics& g) { drawVuDialGloss (g, face); });
    const auto cached = drawnOver (format, scale, [&] (juce::Graphics& g) { cache.draw (g, face); });

    // The gloss must show, or the comparison proves nothing.
    EXPECT_GT (differingPixels (direct, background (format, scale), direct.getBounds()), 0) << face.toString();
    return differingPixels (direct, cached, direct.getBounds());
}

TEST (VuDialGloss, CachedGivesThePixelsOfDrawingIt)
{
    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (auto face : faces)
        {
            VuDialGlossCache cache;
            EXPECT_EQ (pixelsOffDirectGloss (cache, face, format), 0) << face.toString();
            EXPECT_EQ (pixelsOffDirectGloss (cache, face, format), 0) << "from the stored image " << face.toString();
        }
}

// Children of the editor leave their areas out of its clip region.
TEST (VuDialGloss, CachedUnderAClipRegion)
{
    const auto face = faces[0];
    const auto clipped = [&] (auto&& draw) {
        return drawnOver (juce::Image::RGB, 1.0f, [&] (juce::Graphics& g) {
            g.excludeClipRegion ({ 250, 300, 80, 90 });
            g.excludeClipRegion ({ 400, 500, 300, 7 });
            draw (g);
        });
    };

    // Filled while clipped, then drawn from the image.
    VuDialGlossCache cache;

    for (int paint = 0; paint < 2; ++paint)
        EXPECT_EQ (differingPixels (clipped ([&] (juce::Graphics& g) { drawVuDialGloss (g, face); }),
                                    clipped ([&] (juce::Graphics& g) { cache.draw (g, face); }), { 960, 720 }),
                   0);
}

// Each dial keeps its own image; a face that moved or changed size gets a new one.
TEST (VuDialGloss, RenewedWhenTheFaceChanges)
{
    VuDialGlossCache cache;
    const juce::Rectangle<float> sequence[] { faces[0], faces[1], faces[0], faces[1], faces[2], faces[0],
                                              faces[0].translated (0.5f, 0.0f), faces[0].withWidth (300.0f),
                                              faces[1].translated (0.0f, 1.0f), faces[3], faces[2] };

    for (auto face : sequence)
        EXPECT_EQ (pixelsOffDirectGloss (cache, face, juce::Image::RGB), 0) << face.toString();
}

// At a display scale the gloss is rendered at the device resolution the context maps the face to,
// and renewed when the scale changes.
TEST (VuDialGloss, CachedAtDisplayScales)
{
    for (auto scale : { 2.0f, 1.5f, 1.25f, 0.75f })
    {
        VuDialGlossCache cache;
        EXPECT_EQ (pixelsOffDirectGloss (cache, faces[2], juce::Image::RGB, scale), 0) << scale;
        EXPECT_EQ (pixelsOffDirectGloss (cache, faces[2], juce::Image::RGB, 1.0f), 0);
        EXPECT_EQ (pixelsOffDirectGloss (cache, faces[2], juce::Image::RGB, scale), 0) << scale;

        for (auto face : faces)
            for (auto format : { juce::Image::RGB, juce::Image::ARGB })
                EXPECT_EQ (pixelsOffDirectGloss (cache, face, format, scale), 0) << scale << " " << face.toString();
    }
}

// A context that moves the face by whole device pixels more draws the same gloss, moved; one that
// moves it by part of a pixel renders it anew.
TEST (VuDialGloss, CachedUnderAMovedContext)
{
    const auto face = faces[1];
    const auto drawnMoved = [&] (juce::AffineTransform mapping, auto&& draw) {
        auto image = background (juce::Image::RGB);
        juce::Graphics g (image);
        g.addTransform (mapping);
        draw (g);
        return image;
    };

    VuDialGlossCache cache;

    for (const auto& mapping : { juce::AffineTransform::scale (1.5f), juce::AffineTransform::scale (1.5f).translated (40.0f, 17.0f),
                                 juce::AffineTransform::scale (1.5f).translated (0.5f, 0.75f),
                                 juce::AffineTransform::translation (3.0f, 9.0f) })
    {
        const auto direct = drawnMoved (mapping, [&] (juce::Graphics& g) { drawVuDialGloss (g, face); });
        const auto cached = drawnMoved (mapping, [&] (juce::Graphics& g) { cache.draw (g, face); });
        EXPECT_EQ (differingPixels (direct, cached, direct.getBounds()), 0) << mapping.mat02 << ", " << mapping.mat12;
    }
}
} // namespace
