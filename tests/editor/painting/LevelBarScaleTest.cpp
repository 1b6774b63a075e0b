// The level-bar column's modes, scale and geometry without a window.
#include "editor/painting/LevelBarScale.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Negated in the tests below, where it stands for the level of a signal with no amplitude at all,
// as the logarithm of zero gives it.
constexpr double inf = std::numeric_limits<double>::infinity();

TEST (LevelModes, TitlesAndClamping)
{
    // Modes outside 0 to 4 take the nearest end: -3 reads as mode 0 and 7 as mode 4.
    const std::pair<int, const char*> cases[] {
        { -3, "PEAK / dBFS" }, { 0, "PEAK / dBFS" }, { 1, "PPM DIN / dBFS" }, { 2, "K-20 / dBr" },
        { 3, "K-14 / dBr" },   { 4, "K-12 / dBr" },  { 7, "K-12 / dBr" },
    };

    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    for (auto [mode, title] : cases)
        EXPECT_STREQ (levelModeDescription (mode).title, title) << mode;
}

// Walks the scale marks downwards and keeps those the mode shows, so a label that is left out
// appears as a gap in the expected list, not as an empty string.
std::vector<juce::String> labelsFromTheTop (int mode)
{
    std::vector<juce::String> labels;

    for (int d = scaleTopDb; d >= scaleBottomDb; d -= scaleStepDb)
        if (showsScaleLabel (mode, d))
            labels.push_back (scaleLabel (mode, d));

    return labels;
}

TEST (LevelBarScale, LabelsInEveryMode)
{
    using L = std::vector<juce::String>;
    const L dbfs { "0", "-6", "-12", "-18", "-24", "-30", "-36", "-42", "-48", "-54", "-60" };

    EXPECT_EQ (labelsFromTheTop (0), dbfs);
    EXPECT_EQ (labelsFromTheTop (1), dbfs);
    // The label within 2 dB of the K reference makes room for the reference's "0".
    EXPECT_EQ (labelsFromTheTop (2), (L { "20", "14", "8", "-4", "-10", "-16", "-22", "-28", "-34", "-40" }));
    // K-14 adds 14 to each mark: the one at -12 dBFS would read 2, too close to the reference at
    // -14, so the list goes from 8 straight to -4.
    EXPECT_EQ (labelsFromTheTop (3), (L { "14", "8", "-4", "-10", "-16", "-22", "-28", "-34", "-40", "-46" }));
    // In K-12 the mark at -12 dBFS is the reference itself, so the regular label there is left out
    // too.
    EXPECT_EQ (labelsFromTheTop (4), (L { "12", "6", "-6", "-12", "-18", "-24", "-30", "-36", "-42", "-48" }));
}

TEST (LevelBarScale, SegmentsForAValue)
{
    // The three ends are in dBFS whatever the mode. A segment the value does not fill ends at the
    // value: -12 in K-14 stops yellow at -12, and red, ending there as well, has no length.
    struct Case { int mode; double value; double greenTo, yellowTo, redTo; bool green, yellow, red; };
    const Case cases[] {
        { 0, -20.0, -20.0, -20.0, -20.0, true, false, false },    // steady -20 dBFS: green only
        { 0, -3.0, -18.0, -6.0, -3.0, true, true, true },
        { 0, 4.0, -18.0, -6.0, 0.0, true, true, true },           // never above the top
        { 1, -18.0, -18.0, -18.0, -18.0, true, false, false },
        { 2, -10.0, -20.0, -16.0, -10.0, true, true, true },      // K-20: 0 dBr at -20 dBFS, +4 at -16
        { 3, -12.0, -14.0, -12.0, -12.0, true, true, false },
        { 4, -9.0, -12.0, -9.0, -9.0, true, true, false },
        { 0, -60.0, -60.0, -60.0, -60.0, false, false, false },
        { 0, -inf, -inf, -inf, -inf, false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto s = levelBarSegments (c.mode, c.value);
        SCOPED_TRACE (juce::String (c.mode) + " at " + juce::String (c.value));
        // The first segment starts at the foot of the scale for any value, so one ending at -60 or
        // at minus infinity must count as not shown.
        EXPECT_EQ (s[0].from, -60.0);
        EXPECT_EQ (s[0].to, c.greenTo);
        EXPECT_EQ (s[1].to, c.yellowTo);
        EXPECT_EQ (s[2].to, c.redTo);
        EXPECT_EQ (s[0].isShown(), c.green);
        EXPECT_EQ (s[1].isShown(), c.yellow);
        EXPECT_EQ (s[2].isShown(), c.red);
    }
}

TEST (LevelBarScale, ValuesAndReadoutsPerMode)
{
    // Every reading set on channel 1 has a different value, so a mode that reads the wrong one is
    // noticed.
    MeterReadings r;
    r.peak100msDb[1] = -8.0;
    r.peakHoldDb[1] = -9.5;    // the 100 ms peak is drawn no higher than the held peak
    r.rms100msDb[1] = -21.04;
    r.ppmDb[1] = -12.26;
    r.rmsDb[1] = -30.0;
    r.rmsDb[0] = -inf;

    EXPECT_EQ (levelBarValue (r, 0, 1), -9.5);
    EXPECT_EQ (levelBarValue (r, 1, 1), -12.26);
    EXPECT_EQ (levelBarValue (r, 3, 1), -30.0);

    EXPECT_EQ (levelBarSecondReadout (r, 0, 1), "RMS -21.0");
    EXPECT_EQ (levelBarSecondReadout (r, 1, 1), "PPM -12.3");
    // K readouts add the reference to the long RMS, not the 100 ms one: -30 + 20 = -10, and -30 +
    // 12 = -18 for K-12.
    EXPECT_EQ (levelBarSecondReadout (r, 2, 1), "K -10.0");
    EXPECT_EQ (levelBarSecondReadout (r, 4, 1), "K -18.0");
    EXPECT_EQ (levelBarSecondReadout (r, 2, 0), "K --");
    // Before anything is measured the K reading is 20 dB above the -100 placeholder: a value.
    EXPECT_EQ (levelBarSecondReadout (MeterReadings(), 2, 0), "K -80.0");
}

TEST (LevelBarGeometry, AtTheInitialSize)
{
    const auto g = layoutLevelBars ({ 24.0f, 218.0f, 140.0f, 539.0f });

    EXPECT_FLOAT_EQ (g.scaleTop, 292.0f);
    EXPECT_FLOAT_EQ (g.scaleBottom(), 613.0f);
    EXPECT_FLOAT_EQ (g.centreX, 94.0f);
    EXPECT_FLOAT_EQ (g.scaleLeft, 44.0f);
    EXPECT_FLOAT_EQ (g.scaleRight, 144.0f);
    EXPECT_FLOAT_EQ (g.barX[0], 44.0f);
    EXPECT_FLOAT_EQ (g.barX[1], 120.0f);
    EXPECT_EQ (g.readout (0, 0), juce::Rectangle<float> (27.0f, 618.0f, 65.0f, 16.0f));
    EXPECT_EQ (g.readout (1, 2), juce::Rectangle<float> (96.0f, 650.0f, 65.0f, 16.0f));
    EXPECT_EQ (g.crestBlock, juce::Rectangle<float> (40.0f, 679.0f, 108.0f, 62.0f));

    EXPECT_FLOAT_EQ (g.yFor (0.0), 292.0f);
    // The scale spans 613 - 292 = 321 pixels for 60 dB, 5.35 each, so -30 dB lies 160.5 below the
    // top.
    EXPECT_FLOAT_EQ (g.yFor (-30.0), 452.5f);
    EXPECT_FLOAT_EQ (g.yFor (-60.0), 613.0f);
    // Values off the scale stop at its ends; minus infinity would otherwise give a coordinate that
    // cannot be drawn.
    EXPECT_FLOAT_EQ (g.yFor (6.0), 292.0f);
    EXPECT_FLOAT_EQ (g.yFor (-inf), 613.0f);
}
} // namespace
