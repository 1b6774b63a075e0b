// The stereo field painted into an image: the trace's shape and lifetime, the held outline and
// its fading, and what a scan's results leave of it.
#include "PaintTestSupport.h"
#include "editor/painting/StereoScope.h"

namespace
{
using namespace editor_test;
using namespace paint_test;
namespace scope = stereo_scope;

struct StereoPainting
{
    StereoPainting()
    {
        h.processor->displayMode = 3;
        h.processor->stereoPersistence = 0.0f;
    }

    juce::Image paint (juce::Rectangle<float> card = layoutPanels (1180, 940, 3).stereo)
    {
        juce::Image image (juce::Image::ARGB, 1180, 940, true);
        juce::Graphics g (image);
        g.fillAll (a.panelColour);
        a.drawStereoCard (g, card);
        a.drawStereoField (g, card);
        return image;
    }

    /** Paints with the clock-stamped state made just before (stamp gets the clock), at a clock that
        stands still: the ages are what the test meant however long the painting takes.
    */
    juce::Image paintStamped (const std::function<void (double)>& stamp)
    {
        constexpr double clock = 5.0e6;
        a.clockMs = [] { return clock; };
        stamp (clock);
        return paint();
    }

    /** One displayed block of a sine, 0.8 peak in the channels the gains choose. */
    void showSine (float leftGain, float rightGain)
    {
        for (int i = 0; i < MeterSnapshot::numSamples; ++i)
        {
            const auto v = 0.8f * (float) std::sin (i * 0.05);
            a.currentSnapshot.left[i] = leftGain * v;
            a.currentSnapshot.right[i] = rightGain * v;
        }
    }

    EditorHarness h;
    MeterEditorTestAccess a { h.openHostEditor() };
    scope::Layout layout = scope::layout (layoutPanels (1180, 940, 3).stereo);
};

// The trace's accent colour over the card, at least about a third covered; the scope's own lines
// and the warm outline are far less green than red.
bool tracePixel (juce::Colour c)
{
    return c.getGreen() - c.getRed() > 40 && c.getGreen() > 90;
}

// The card or the scope's circle and cross, or a blend of the two.
bool scopeOnly (juce::Colour c)
{
    return juce::isPositiveAndNotGreaterThan (c.getRed() - 23, 22) && juce::isPositiveAndNotGreaterThan (c.getGreen() - 29, 26)
        && juce::isPositiveAndNotGreaterThan (c.getBlue() - 37, 30);
}

// Mono draws a vertical line through the centre, opposite polarity a horizontal one and a single
// channel the diagonal where side equals mid. Clamped points stay inside the scope's square.
TEST (StereoFieldPaint, TraceShape)
{
    struct Case { const char* name; float left, right; float dx, dy; float length; };
    const Case cases[] {
        { "mono", 1.0f, 1.0f, 0.0f, 1.0f, 2.0f },            // 0.7 * 1.6 clamps to the full diameter
        { "antiphase", 1.0f, -1.0f, 1.0f, 0.0f, 2.0f },
        { "left only", 1.0f, 0.0f, 0.7071f, -0.7071f, 0.56f * 2.0f * 1.4142f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StereoPainting p;
        p.showSine (c.left, c.right);
        const auto image = p.paintStamped ([&] (double clock) { p.a.lastSnapshotTimeMs = clock; });

        const auto centre = p.layout.centre;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int count = 0, offLine = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (! tracePixel (pixels.getPixelColour (x, y)))
                    continue;

                ++count;
                const auto px = (float) x + 0.5f - centre.x, py = (float) y + 0.5f - centre.y;

                if (std::abs (px * c.dy - py * c.dx) > 2.0f || ! p.layout.clip.contains (x, y))
                    ++offLine;
            }
        }

        EXPECT_EQ (offLine, 0);
        EXPECT_GT (count, (int) (0.9f * c.length * p.layout.radius));
    }
}

// The trace lives 200 ms after the last snapshot; before the first snapshot there is none.
TEST (StereoFieldPaint, TraceDisappearsAfterTheLastSnapshot)
{
    StereoPainting p;
    p.showSine (1.0f, 0.5f);
    const auto square = p.layout.clip;

    struct Case { double age; bool drawn; };
    for (const auto c : { Case { 100.0, true }, Case { 199.0, true }, Case { 200.0, false }, Case { 250.0, false }, Case { -1.0, false } })
    {
        const auto image = p.paintStamped ([&] (double clock) { p.a.lastSnapshotTimeMs = c.age < 0.0 ? 0.0 : clock - c.age; });
        EXPECT_EQ (countPixels (image, square, tracePixel) > 100, c.drawn) << c.age;
    }
}

// Three frames 400 ms apart, each a full ring: radius 0.7 for the oldest, 0.6, then 0.5 for the
// newest, which has the given age at the clock time t.
std::deque<OutlineFrame> ringFrames (double t, double newestAgeMs)
{
    std::deque<OutlineFrame> frames (3);

    for (size_t i = 0; i < frames.size(); ++i)
    {
        std::fill (std::begin (frames[i].radii), std::end (frames[i].radii), 0.7f - 0.1f * (float) i);
        frames[i].timeMs = t - newestAgeMs - 400.0 * (double) (frames.size() - 1 - i);
    }

    return frames;
}

// The outline keeps the loudest radius of the frames within the hold and fades over one hold time
// once frames stop arriving; without a hold there is none.
TEST (StereoFieldPaint, OutlineHoldsAndFades)
{
    StereoPainting p;
    const auto& l = p.layout;
    const auto ring = [&] (const juce::Image& image, float radius, const std::function<bool (juce::Colour)>& test)
    {
        int count = 0;

        for (int i = 0; i < 360; ++i)
        {
            const auto a = juce::MathConstants<float>::twoPi * (float) i / 360.0f;
            const auto x = l.centre.x + radius * l.radius * std::cos (a), y = l.centre.y - radius * l.radius * std::sin (a);
            count += countPixels (image, { (int) x - 1, (int) y - 1, 3, 3 }, test) > 0 ? 1 : 0;
        }

        return count;
    };

    const auto fresh = nearTo (p.a.panelColour.interpolatedWith (p.a.warmAccentColour, 0.7f), 40);
    const auto unlike = [] (juce::Colour c) { return ! scopeOnly (c); };

    const auto framesAged = [&] (double ageMs)
    {
        return p.paintStamped ([&] (double clock) { p.a.outlineHistory = ringFrames (clock, ageMs); });
    };

    p.h.processor->stereoPersistence = 5.0f;
    auto image = framesAged (10.0);
    EXPECT_GT (ring (image, 0.7f, fresh), 300);    // the largest radius of the three frames
    EXPECT_EQ (ring (image, 0.6f, unlike), 0);
    EXPECT_EQ (ring (image, 0.5f, unlike), 0);

    // Only the newest frame lies within a 0.3 s hold.
    p.h.processor->stereoPersistence = 0.3f;
    image = framesAged (10.0);
    EXPECT_EQ (ring (image, 0.7f, unlike), 0);
    EXPECT_EQ (ring (image, 0.6f, unlike), 0);
    EXPECT_GT (ring (image, 0.5f, unlike), 300);

    // Three of five seconds after the newest frame: faded; after five: gone.
    p.h.processor->stereoPersistence = 5.0f;
    image = framesAged (3000.0);
    EXPECT_EQ (ring (image, 0.7f, fresh), 0);
    EXPECT_GT (ring (image, 0.7f, unlike), 300);

    EXPECT_EQ (ring (framesAged (5000.0), 0.7f, unlike), 0);

    // "Hold: Off" draws no outline, whatever frames are left.
    p.h.processor->stereoPersistence = 0.0f;
    EXPECT_EQ (ring (framesAged (10.0), 0.7f, unlike), 0);
}

// A scan's results: the scope and the text only, even with fresh live state left over.
TEST (StereoFieldPaint, FileResultsShowNoTraceOrOutline)
{
    StereoPainting p;
    p.h.processor->stereoPersistence = 5.0f;
    p.showSine (1.0f, 1.0f);
    p.a.fileResultsShown = true;

    const auto image = p.paintStamped ([&] (double clock)
    {
        p.a.outlineHistory = ringFrames (clock, 10.0);
        p.a.lastSnapshotTimeMs = clock;
    });
    const auto square = p.layout.clip;
    EXPECT_EQ (countPixels (image, square, scopeOnly), square.getWidth() * square.getHeight());

    // The circle and the text row are still drawn.
    EXPECT_GT (countPixels (image, square, nearTo (p.a.outlineColour, 3)), 500);
    EXPECT_GT (countPixels (image, p.layout.textRow.toNearestInt(), nearTo (p.a.mutedTextColour, 40)), 20);
}

// The card's title as the frame draws it: "STEREO" below 240 wide.
TEST (StereoFieldPaint, NarrowCardTitle)
{
    StereoPainting p;

    for (const auto& [card, title] : { std::pair { juce::Rectangle<float> (100, 100, 230, 230), "STEREO" },
                                       std::pair { juce::Rectangle<float> (100, 100, 260, 260), "STEREO FIELD" } })
    {
        juce::Image painted (juce::Image::ARGB, 400, 400, true), expected (juce::Image::ARGB, 400, 400, true);
        {
            juce::Graphics g (painted);
            p.a.drawStereoCard (g, card);
        }
        {
            juce::Graphics g (expected);
            p.a.drawPanel (g, card, title);
        }

        EXPECT_EQ (differingPixels (painted, expected, painted.getBounds()), 0) << title;
    }
}
} // namespace
