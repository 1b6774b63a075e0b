// The software renderer's mapping to device pixels as the caches read it, and drawing in device
// pixels while it is set aside.
#include "editor/painting/DevicePixels.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using juce::AffineTransform;

struct Canvas
{
    juce::Image image { juce::Image::RGB, 200, 150, true };
    juce::Graphics g { image };
};

TEST (DevicePixels, ReadsTheMappingOfScaledAndMovedContexts)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> prepare;
        AffineTransform expected;
    };

    const Case cases[] {
        { "one pixel per unit", [] (juce::Graphics&) {}, {} },
        { "an origin", [] (juce::Graphics& g) { g.setOrigin ({ 7, 11 }); }, AffineTransform::translation (7.0f, 11.0f) },
        { "a display scale", [] (juce::Graphics& g) { g.addTransform (AffineTransform::scale (1.5f)); }, AffineTransform::scale (1.5f) },
        { "a scale, then an origin in its units",
          [] (juce::Graphics& g) { g.addTransform (AffineTransform::scale (1.25f)); g.setOrigin ({ 4, 2 }); },
          AffineTransform::scale (1.25f).translated (5.0f, 2.5f) },
        { "uneven scales", [] (juce::Graphics& g) { g.addTransform (AffineTransform::scale (2.0f, 0.5f)); },
          AffineTransform::scale (2.0f, 0.5f) },
    };

    for (const auto& c : cases)
    {
        Canvas canvas;
        c.prepare (canvas.g);
        const auto mapping = device_pixels::transformOf (canvas.g);
        ASSERT_TRUE (mapping.has_value()) << c.name;
        EXPECT_TRUE (*mapping == c.expected) << c.name;
    }
}

TEST (DevicePixels, NoMappingThatRotatesOrFlips)
{
    for (const auto& transform : { AffineTransform::rotation (0.2f), AffineTransform::scale (-1.0f, 1.0f),
                                   AffineTransform::scale (1.0f, -2.0f), AffineTransform::shear (0.1f, 0.0f) })
    {
        Canvas canvas;
        canvas.g.addTransform (transform);
        EXPECT_FALSE (device_pixels::transformOf (canvas.g).has_value());
    }
}

TEST (DevicePixels, SplitIntoWholePixelsAndTheRest)
{
    const auto placement = device_pixels::split (AffineTransform::scale (1.5f).translated (10.75f, -2.25f));
    EXPECT_EQ (placement.wholePixels, juce::Point<int> (10, -3));
    EXPECT_TRUE (placement.withinPixel == AffineTransform::scale (1.5f).translated (0.75f, 0.75f));
}

TEST (DevicePixels, LargestWithinRoundsInwards)
{
    EXPECT_EQ (device_pixels::largestWithin ({ 2.5f, 3.0f, 10.0f, 4.25f }), juce::Rectangle<int> (3, 3, 9, 4));
    EXPECT_TRUE (device_pixels::largestWithin ({ 2.2f, 3.0f, 0.5f, 4.0f }).isEmpty());
}

// Inside, whole coordinates are device pixels under any scale, within the clip set before; after,
// the context maps as it did (juce::Graphics defers a save until something changes, so the state
// must be saved before the mapping is set aside).
TEST (DevicePixels, DrawsInDevicePixelsAndComesBack)
{
    const juce::Colour grey (0xff808080), red (0xffff0000), white (0xffffffff);
    Canvas canvas;
    auto& g = canvas.g;
    g.fillAll (grey);
    g.addTransform (AffineTransform::scale (1.5f));
    g.reduceClipRegion (0, 0, 100, 80);    // device pixels 0 .. 150, 0 .. 120

    {
        const device_pixels::ScopedDevicePixels devicePixels (g);
        EXPECT_TRUE (device_pixels::transformOf (g) == AffineTransform());
        EXPECT_EQ (device_pixels::clipBounds (g), juce::Rectangle<int> (0, 0, 150, 120));

        g.setColour (red);
        g.fillRect (20, 30, 1, 1);
        g.fillRect (160, 30, 5, 5);    // outside the clip
    }

    EXPECT_EQ (canvas.image.getPixelAt (20, 30), red);
    EXPECT_EQ (canvas.image.getPixelAt (21, 30), grey);
    EXPECT_EQ (canvas.image.getPixelAt (20, 31), grey);
    EXPECT_EQ (canvas.image.getPixelAt (162, 32), grey);

    // The scale and the clip are back.
    EXPECT_TRUE (device_pixels::transformOf (g) == AffineTransform::scale (1.5f));
    g.setColour (white);
    g.fillRect (10, 10, 2, 2);     // device pixels 15 .. 17
    g.fillRect (110, 10, 2, 2);    // outside the clip
    EXPECT_EQ (canvas.image.getPixelAt (15, 15), white);
    EXPECT_EQ (canvas.image.getPixelAt (17, 17), white);
    EXPECT_EQ (canvas.image.getPixelAt (18, 18), grey);
    EXPECT_EQ (canvas.image.getPixelAt (166, 16), grey);
}
} // namespace
