// The stereo field's scope arithmetic, without a window.
#include "GeometryExpect.h"
#include "editor/layout_and_format/EditorLayout.h"
#include "editor/painting/StereoScope.h"

#include <gtest/gtest.h>

namespace
{
namespace scope = stereo_scope;
using Rect = juce::Rectangle<float>;

TEST (StereoScope, TitleFollowsTheCardWidth)
{
    EXPECT_EQ (scope::cardTitle (239.9f), "STEREO");
    EXPECT_EQ (scope::cardTitle (240.0f), "STEREO FIELD");
    EXPECT_EQ (scope::cardTitle (266.59f), "STEREO FIELD");
}

// The scope is as large as fits between the title strip and the text row, and never below 20.
TEST (StereoScope, Layout)
{
    struct Case { Rect card; Rect square; juce::Rectangle<int> clip; Rect textRow; float font; };
    const Case cases[] {
        { layoutPanels (1180, 940, 0).stereo, { 940.41f, 322, 164.59f, 164.59f }, { 938, 320, 169, 169 },
          { 901.41f, 490.59f, 242.59f, 18 }, 11.0f },
        { layoutPanels (1180, 940, 3).stereo, { 466.5f, 322, 401, 401 }, { 464, 320, 405, 405 },
          { 427.5f, 727, 479, 18 }, 11.0f },
        // Narrow: the small font. Tiny: the 20-pixel scope reaches into the text row, which shrinks.
        { { 0, 0, 200, 300 }, { 20, 87, 160, 160 }, { 18, 85, 164, 164 }, { 12, 270, 176, 18 }, 10.0f },
        { { 10, 10, 30, 30 }, { 20, 68, 20, 20 }, { 18, 66, 24, 24 }, { 22, 22, 6, 6 }, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.card.toString());
        const auto l = scope::layout (c.card);
        expectRect (l.square, c.square);
        EXPECT_NEAR (l.radius, c.square.getWidth() / 2.0f, 0.001f);
        EXPECT_NEAR (l.centre.x, c.square.getCentreX(), 0.001f);
        EXPECT_NEAR (l.centre.y, c.square.getCentreY(), 0.001f);
        EXPECT_EQ (l.clip, c.clip);
        expectRect (l.textRow, c.textRow);
        EXPECT_EQ (l.fontHeight, c.font);
    }
}

// Side to the right, mid upwards: mono is vertical, opposite polarity horizontal, one channel a
// diagonal; everything clamped to the unit square.
TEST (StereoScope, SamplesToScopeCoordinates)
{
    struct Case { float left, right; float x, y; };
    const Case cases[] {
        { 0.5f, 0.5f, 0.0f, 0.7f },     { 0.5f, -0.5f, 0.7f, 0.0f }, { 0.5f, 0.0f, 0.35f, 0.35f },
        { 0.0f, 0.5f, -0.35f, 0.35f },  { 1.0f, 1.0f, 0.0f, 1.0f },  { -1.0f, 1.0f, -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto p = scope::scopePoint (c.left, c.right);
        EXPECT_FLOAT_EQ (p.x, c.x) << c.left << " " << c.right;
        EXPECT_FLOAT_EQ (p.y, c.y) << c.left << " " << c.right;
    }

    // Scope coordinates land on the square: (1, 0) at the right edge, (0, 1) at the top.
    const auto l = scope::layout ({ 0, 0, 200, 300 });
    const auto right = juce::Point<float> (1.0f, 0.0f).transformedBy (l.transform());
    const auto top = juce::Point<float> (0.0f, 1.0f).transformedBy (l.transform());
    EXPECT_FLOAT_EQ (right.x, 180.0f);
    EXPECT_FLOAT_EQ (right.y, 167.0f);
    EXPECT_FLOAT_EQ (top.x, 100.0f);
    EXPECT_FLOAT_EQ (top.y, 87.0f);
}

OutlineFrame frameAt (double timeMs, int bin, float radius)
{
    OutlineFrame f;
    f.timeMs = timeMs;
    f.radii[bin] = radius;
    return f;
}

// Only frames younger than the hold count; of those, each bin keeps its largest radius.
TEST (StereoScope, OutlineMergesTheFramesWithinTheHold)
{
    const double now = 100000.0;
    const std::deque<OutlineFrame> history { frameAt (now - 5000.0, 3, 0.9f), frameAt (now - 4999.0, 3, 0.4f),
                                             frameAt (now - 1000.0, 3, 0.2f), frameAt (now - 10.0, 64, 0.5f),
                                             frameAt (now - 5.0, 64, 0.3f) };
    float merged[OutlineFrame::numBins];
    scope::mergeOutline (history, now, 5.0, merged);

    EXPECT_EQ (merged[3], 0.4f);
    EXPECT_EQ (merged[64], 0.5f);

    for (int b = 0; b < OutlineFrame::numBins; ++b)
    {
        if (b != 3 && b != 64)
        {
            EXPECT_EQ (merged[b], 0.0f) << b;
        }
    }

    scope::mergeOutline (history, now, 0.5, merged);
    EXPECT_EQ (merged[3], 0.0f);
    EXPECT_EQ (merged[64], 0.5f);
}

// The path visits the middle angle of every bin that holds something, in bin order, and closes.
TEST (StereoScope, OutlinePath)
{
    float merged[OutlineFrame::numBins] {};
    EXPECT_TRUE (scope::outlinePath (merged).isEmpty());

    merged[0] = 1.0f;
    merged[32] = 0.5f;
    merged[64] = 0.000009f;    // too small to be drawn
    merged[96] = 0.25f;

    const auto path = scope::outlinePath (merged);
    juce::Path::Iterator it (path);
    std::vector<juce::Point<float>> points;
    std::vector<juce::Path::Iterator::PathElementType> kinds;

    while (it.next())
    {
        kinds.push_back (it.elementType);

        if (it.elementType != juce::Path::Iterator::closePath)
            points.push_back ({ it.x1, it.y1 });
    }

    using E = juce::Path::Iterator;
    ASSERT_EQ (kinds, (std::vector<E::PathElementType> { E::startNewSubPath, E::lineTo, E::lineTo, E::closePath }));

    const auto half = juce::MathConstants<double>::pi / OutlineFrame::numBins;    // half a bin
    const auto expectAt = [&] (juce::Point<float> p, double angle, double radius)
    {
        EXPECT_NEAR (p.x, std::cos (angle) * radius, 1e-6);
        EXPECT_NEAR (p.y, std::sin (angle) * radius, 1e-6);
    };

    expectAt (points[0], half, 1.0);
    expectAt (points[1], juce::MathConstants<double>::halfPi + half, 0.5);
    expectAt (points[2], 3.0 * juce::MathConstants<double>::halfPi + half, 0.25);
}

TEST (StereoScope, FadeAndLiveTrace)
{
    struct FadeCase { double age; double hold; float fade; };
    const FadeCase fades[] { { 0.0, 1.0, 1.0f },    { 500.0, 1.0, 0.5f }, { 1000.0, 1.0, 0.0f },
                             { 4000.0, 5.0, 0.2f }, { 9000.0, 5.0, 0.0f }, { -50.0, 1.0, 1.0f } };

    for (const auto& c : fades)
        EXPECT_NEAR (scope::outlineFade (10000.0 - c.age, 10000.0, c.hold), c.fade, 1e-6f) << c.age;

    EXPECT_TRUE (scope::showsLiveTrace (10000.0, 10000.0));
    EXPECT_TRUE (scope::showsLiveTrace (9800.5, 10000.0));
    EXPECT_FALSE (scope::showsLiveTrace (9800.0, 10000.0));
    EXPECT_FALSE (scope::showsLiveTrace (0.0, 100.0));    // no snapshot yet
}

TEST (StereoScope, Readout)
{
    EXPECT_EQ (scope::readout (false, true, 0.934, 0.0), "Live corr. 0.93   |   Balance 0.00");
    EXPECT_EQ (scope::readout (false, false, 0.934, -0.126), "Live corr. --   |   Balance -0.13");
    EXPECT_EQ (scope::readout (true, true, -1.0, 0.5), "File end corr. -1.00   |   Balance 0.50");
    EXPECT_EQ (scope::readout (true, false, 0.0, -0.001), "File end corr. --   |   Balance -0.00");
}
} // namespace
