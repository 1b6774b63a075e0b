// The VU dials' arithmetic without a window: needle mapping, scale marks, radius, lamps and what a
// channel's dial shows.
#include "editor/meter_editor/PaintTestSupport.h"

#include "editor/painting/VuDialScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double degrees (float radians)
{
    return (double) radians * 180.0 / 3.14159265358979323846;
}

TEST (VuNeedle, AnglesAlongTheScale)
{
    const std::pair<double, double> table[] {
        { -20.0, -44.64 }, { -10.0, -28.72 }, { -7.0, -19.11 }, { -5.0, -10.60 }, { -3.0, 0.12 }, { -2.0, 6.48 },
        { -1.0, 13.62 },   { 0.0, 21.63 },    { 1.0, 30.61 },   { 2.0, 40.69 },   { 3.0, 52.00 },
    };

    for (auto [vu, expected] : table)
        EXPECT_NEAR (degrees (vuNeedleAngle (vu)), expected, 0.006) << vu << " VU";
}

// Silence and every value that is not finite rest at the left stop; +3 VU and above pin the needle.
TEST (VuNeedle, StopsAtBothEnds)
{
    for (double vu : { -inf, nan, inf, -200.0 })
        EXPECT_NEAR (degrees (vuNeedleAngle (vu)), -52.0, 1e-4) << vu;

    for (double vu : { 3.0, 3.5, 20.0 })
        EXPECT_FLOAT_EQ ((float) degrees (vuNeedleAngle (vu)), 52.0f) << vu;
}

TEST (VuScale, MinorTicksLeaveTheMajorMarksRoom)
{
    std::vector<int> shown;

    for (int p = vuMinorTickFirst; p <= vuMinorTickLast; p += vuMinorTickStep)
        if (isVuMinorTickShown (p))
            shown.push_back (p);

    EXPECT_EQ (shown, (std::vector<int> { 5, 15, 20, 25, 35, 40, 50, 60, 65, 75, 85, 95, 105, 110, 115, 120, 130, 135 }));
}

TEST (VuScale, LabelsAndPercentValues)
{
    EXPECT_EQ (vuScaleLabel (-20), "-20");
    EXPECT_EQ (vuScaleLabel (0), "0");
    EXPECT_EQ (vuScaleLabel (3), "+3");
    EXPECT_NEAR (vuForPercent (100), 0.0, 1e-12);
    EXPECT_NEAR (vuForPercent (50), -6.0206, 1e-4);
}

TEST (VuScale, RadiusFollowsTheDialSize)
{
    // The all-meters dials at the initial size are limited by their height, the VU-focus ones by
    // their width; a tiny dial keeps a radius of 30.
    EXPECT_NEAR (vuScaleRadius (330.7f, 218.59f), 136.886f, 0.01f);
    EXPECT_NEAR (vuScaleRadius (444.0f, 330.0f), 235.32f, 0.01f);
    EXPECT_NEAR (vuScaleRadius (900.0f, 330.0f), 243.84f, 0.01f);
    EXPECT_NEAR (vuScaleRadius (200.0f, 400.0f), 83.06f, 0.01f);
    EXPECT_EQ (vuScaleRadius (40.0f, 60.0f), 30.0f);
}

TEST (VuLamps, FlashWithinTheSustain)
{
    struct Case { double elapsed, sustain; bool lit; };
    const Case cases[] {
        { 0.0, 1.0, true },  { 0.05, 1.0, true },   // solid for the first 80 ms
        { 0.079, 1.0, true }, { 0.3, 1.0, true },   // fmod (0.3, 0.25) = 0.05: on
        { 0.42, 1.0, false },                        // 0.17: off
        { 0.5, 1.0, true },  { 0.8, 1.0, true },  { 0.99, 1.0, false },
        { 1.05, 1.0, false },                        // past the sustain
        { 0.05, 0.0, false }, { 0.0, 0.0, true },
        { inf, 1.0, false }, { nan, 1.0, false }, { inf, inf, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vuLampFlash (c.elapsed, c.sustain), c.lit) << c.elapsed << " s, sustain " << c.sustain;
}

TEST (VuLamps, TimeSinceTheLastSnapshot)
{
    EXPECT_EQ (vuSecondsSinceSnapshot (0.0, 5000.0), 0.0);
    EXPECT_DOUBLE_EQ (vuSecondsSinceSnapshot (4700.0, 5000.0), 0.3);
    EXPECT_EQ (vuSecondsSinceSnapshot (5200.0, 5000.0), 0.0);
}

using paint_test::liveVuReadings;

TEST (VuChannelState, ValuesRelativeToTheReference)
{
    VuSettings settings;
    settings.reference = -18.0f;

    const auto left = vuChannelState (liveVuReadings(), 0, settings, 0.0, false);
    EXPECT_TRUE (left.active);
    EXPECT_DOUBLE_EQ (left.currentVu, -2.0);
    EXPECT_DOUBLE_EQ (left.markerVu, 1.0);    // the falling VU peak hold

    settings.peakHoldMs = -1.0f;              // hold until cleared: the maximum since the last clear
    EXPECT_DOUBLE_EQ (vuChannelState (liveVuReadings(), 0, settings, 0.0, false).markerVu, 2.0);
    EXPECT_DOUBLE_EQ (vuChannelState (liveVuReadings(), 1, settings, 0.0, false).markerVu, -1.0);
}

TEST (VuChannelState, WhenTheDialRests)
{
    VuSettings settings;
    auto mono = liveVuReadings();
    mono.numChannels = 1;
    auto blank = liveVuReadings();
    blank.elapsedSeconds = 0.0;

    EXPECT_TRUE (vuChannelState (mono, 0, settings, 0.0, false).active);
    EXPECT_FALSE (vuChannelState (mono, 1, settings, 0.0, false).active);
    EXPECT_FALSE (vuChannelState (blank, 0, settings, 0.0, false).active);
    EXPECT_FALSE (vuChannelState (liveVuReadings(), 0, settings, 0.0, true).active);    // file results shown
}

TEST (VuChannelState, LampsHeldUntilCleared)
{
    struct Case { int overMode; double maxVu; bool clipLatched; bool over, clip; };
    const Case cases[] {
        { 0, -17.9, false, true, false },     // above 0 VU (-18 dBFS)
        { 0, -18.0, false, false, false },    // exactly 0 VU is not above it
        { 0, -30.0, true, false, true },
        { 1, -10.0, false, false, false },    // digital-clip mode: OL follows the clip latch
        { 1, -30.0, true, true, true },
    };

    for (const auto& c : cases)
    {
        VuSettings settings;
        settings.reference = -18.0f;
        settings.overMode = c.overMode;
        settings.ledSustainMs = -1.0f;

        auto r = liveVuReadings();
        r.maxVuDb[1] = c.maxVu;
        r.clipLatched[1] = c.clipLatched;
        r.secondsSinceOver[1] = r.secondsSinceClip[1] = 0.0;    // ignored while held

        const auto state = vuChannelState (r, 1, settings, 100.0, false);
        EXPECT_EQ (state.overLit, c.over) << "mode " << c.overMode << ", max " << c.maxVu;
        EXPECT_EQ (state.clipLit, c.clipLatched) << "mode " << c.overMode << ", max " << c.maxVu;
    }
}

TEST (VuChannelState, LampsTimeOutWithoutNewSnapshots)
{
    VuSettings settings;
    settings.ledSustainMs = 1000.0f;

    auto r = liveVuReadings();
    r.secondsSinceOver[0] = 0.12;
    r.secondsSinceClip[0] = 0.02;

    EXPECT_TRUE (vuChannelState (r, 0, settings, 0.0, false).overLit);
    EXPECT_TRUE (vuChannelState (r, 0, settings, 0.0, false).clipLit);

    // 0.3 s without a snapshot: the over is 0.42 s old (off phase), the clip 0.32 s (on phase).
    EXPECT_FALSE (vuChannelState (r, 0, settings, 0.3, false).overLit);
    EXPECT_TRUE (vuChannelState (r, 0, settings, 0.3, false).clipLit);

    // Past the sustain both go dark, although the readings still hold the events.
    EXPECT_FALSE (vuChannelState (r, 0, settings, 1.0, false).overLit);
    EXPECT_FALSE (vuChannelState (r, 0, settings, 1.0, false).clipLit);
    EXPECT_FALSE (vuChannelState (liveVuReadings(), 0, settings, 0.0, false).overLit);    // no event
}
} // namespace
