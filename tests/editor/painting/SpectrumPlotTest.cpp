// The spectrum card's plot arithmetic, without a window.
#include "GeometryExpect.h"
#include "editor/layout_and_format/EditorLayout.h"
#include "editor/display_analysis/SpectrogramAnalyser.h"
#include "editor/painting/SpectrumPlot.h"
#include "editor/display_analysis/SpectrumTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace plot = spectrum_plot;
using Rect = juce::Rectangle<float>;
using IntRect = juce::Rectangle<int>;

// Reference plot used by most tests below: x runs from 200 to 1134 and y from 566.59 to 713. The
// first test ties it to the real layout, so a change to the editor's layout shows up there before
// the figures derived from it can be trusted.
const Rect defaultPlot { 200.0f, 566.59f, 934.0f, 146.41f };

TEST (SpectrumPlot, PlotAreaInsideTheCard)
{
    expectRect (plot::plotArea (layoutPanels (1180, 940, 0).spectrum), defaultPlot);
    // The margins follow from the numbers: 22 left (32 - 10), 32 above (52 - 20), 22 right (310 -
    // 288) and 44 below (120 - 76). A card thus needs more than 44 x 76 pixels to have any plot.
    expectRect (plot::plotArea ({ 10, 20, 300, 100 }), { 32, 52, 256, 24 });

    // A card too small for the margins leaves an empty plot at the inner corner, never a negative one.
    expectRect (plot::plotArea ({ 10, 20, 40, 70 }), { 32, 52, 0, 0 });
}

TEST (SpectrumPlot, ViewAndPanelFlagChooseTheSpectrogram)
{
    struct Case { int view; bool panel; bool spectrogram; };
    // View 5 shows the spectrogram whatever the flag says; views 0 and 2 follow the flag.
    const Case cases[] { { 0, false, false }, { 0, true, true },  { 2, false, false },
                         { 2, true, true },   { 5, false, true }, { 5, true, true } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (plot::showsSpectrogram (c.view, c.panel), c.spectrogram) << c.view << " " << c.panel;
        // The title is asked for with the expected value, not with the result above, so a wrong
        // choice of view does not also fail the title check.
        EXPECT_EQ (plot::cardTitle (c.spectrogram), c.spectrogram ? "SPECTROGRAM" : "SPECTRUM");
    }
}

TEST (SpectrumPlot, FrequencyAndLevelAxes)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // On a logarithmic axis the middle belongs to the geometric mean of the ends, sqrt (20 *
    // 20000) = 632.5 Hz, not to their average.
    const auto centre = defaultPlot.getCentreX();

    struct FrequencyCase { double hz; float x; };
    // The axis spans three decades, so 200 Hz, one decade above 20 Hz, lies a third of the way
    // along: 200 + 934 / 3 = 511.3. Frequencies beyond the ends, and the negative one with no
    // logarithm, are held at the nearest edge.
    const FrequencyCase frequencies[] {
        { 20.0, 200.0f },   { 20000.0, 1134.0f }, { std::sqrt (20.0 * 20000.0), centre },
        { 200.0, 200.0f + 934.0f / 3.0f }, { 5.0, 200.0f }, { 96000.0, 1134.0f }, { -1.0, 200.0f },
    };

    for (const auto& c : frequencies)
        EXPECT_NEAR (plot::xForFrequency (defaultPlot, c.hz), c.x, 0.001f) << c.hz;

    struct LevelCase { double db; float y; };
    // Level is linear in dB from -90 at the bottom to 0 at the top. Values outside are clamped,
    // and silence (-inf) and NaN must land on the bottom edge, so that no non-finite coordinate
    // reaches the drawing code.
    const LevelCase levels[] {
        { -90.0, defaultPlot.getBottom() }, { 0.0, defaultPlot.getY() }, { -45.0, defaultPlot.getCentreY() },
        { 6.0, defaultPlot.getY() },        { -120.0, defaultPlot.getBottom() }, { -inf, defaultPlot.getBottom() },
        { std::nan (""), defaultPlot.getBottom() },
    };

    for (const auto& c : levels)
        EXPECT_NEAR (plot::yForLevel (defaultPlot, c.db), c.y, 0.001f) << c.db;

    EXPECT_DOUBLE_EQ (plot::columnEdgeHz (defaultPlot, 0), 20.0);
    // Edge 934 closes the last column, 933. It needs a tolerance because it comes out of
    // floating-point arithmetic over the whole range, while edge 0 must be exactly 20.
    EXPECT_NEAR (plot::columnEdgeHz (defaultPlot, 934), 20000.0, 1e-9);
}

// Filled columns stack up from the bottom edge, oldest on top; a wrapped ring takes two blits.
TEST (SpectrumPlot, SpectrogramBlitsFollowTheRing)
{
    const Rect q { 100.0f, 50.0f, 600.0f, 300.0f };    // one pixel per column
    std::array<plot::SpectrogramBlit, 2> blits;

    // Same write position as the full ring further down; the filled count alone tells empty from
    // full.
    EXPECT_EQ (plot::spectrogramBlits (q, 0, 0, blits), 0);

    // Asserted, since the entries read next are meaningful just up to the returned count.
    ASSERT_EQ (plot::spectrogramBlits (q, 120, 120, blits), 1);
    // 120 filled columns take 120 pixels ending at the plot's bottom edge: 350 - 120 = 230.
    EXPECT_EQ (blits[0].destination, IntRect (100, 230, 600, 120));
    EXPECT_EQ (blits[0].firstSourceRow, 0);
    EXPECT_EQ (blits[0].numSourceRows, 120);

    ASSERT_EQ (plot::spectrogramBlits (q, 0, 300, blits), 1);
    EXPECT_EQ (blits[0].destination, IntRect (100, 50, 600, 300));
    EXPECT_EQ (blits[0].firstSourceRow, 0);
    EXPECT_EQ (blits[0].numSourceRows, 300);

    // Full and wrapped at column 50: rows 50..299 on top, then the newest 0..49 at the bottom.
    ASSERT_EQ (plot::spectrogramBlits (q, 50, 300, blits), 2);
    EXPECT_EQ (blits[0].destination, IntRect (100, 50, 600, 250));
    EXPECT_EQ (blits[0].firstSourceRow, 50);
    EXPECT_EQ (blits[0].numSourceRows, 250);
    // Starts where the first blit ends, 50 + 250 = 300, so the two halves meet without a gap or an
    // overlap.
    EXPECT_EQ (blits[1].destination, IntRect (100, 300, 600, 50));
    EXPECT_EQ (blits[1].firstSourceRow, 0);
    EXPECT_EQ (blits[1].numSourceRows, 50);

    // A plot lower than the ring still draws every blit at least one pixel high.
    ASSERT_EQ (plot::spectrogramBlits ({ 0, 0, 50, 30 }, 2, 2, blits), 1);
    // Two of the ring's 300 columns would cover 2 * 30 / 300 = 0.2 pixels, which would vanish if
    // rounded to the nearest pixel.
    EXPECT_EQ (blits[0].destination.getHeight(), 1);
}

TEST (SpectrumPlot, TimeLabelsAndLegend)
{
    const Rect q { 100.0f, 50.0f, 600.0f, 300.0f };
    // The box for 0 ends on the bottom edge, 336 + 14 = 350. Each further 10 moves it up 100
    // pixels, so the full height of 300 stands for 30.
    expectRect (plot::timeLabelBox (q, 0), { 103, 336, 34, 14 });
    expectRect (plot::timeLabelBox (q, 10), { 103, 236, 34, 14 });
    expectRect (plot::timeLabelBox (q, 20), { 103, 136, 34, 14 });

    const auto legend = plot::legend (q);
    // The low label ends where the bar begins, at 530, and the high one starts 5 pixels after the
    // bar's end. Bar and labels share the centre line y = 58.
    expectRect (legend.bar, { 530, 54, 100, 8 });
    expectRect (legend.lowLabel, { 502, 51, 28, 14 });
    expectRect (legend.highLabel, { 635, 51, 55, 14 });

    // The bar runs from -90 dB to -0.9 dB in the spectrogram's own colours.
    EXPECT_EQ (plot::Legend::rampPosition (0), 0.0f);
    EXPECT_NEAR (plot::Legend::rampPosition (50), 0.5f, 1e-6f);
    EXPECT_EQ (SpectrogramAnalyser::rampColour (plot::Legend::rampPosition (0)), juce::Colour (0xff101419));
    EXPECT_EQ (SpectrogramAnalyser::rampColour (plot::Legend::rampPosition (50)), juce::Colour (0xff29bac1));
}

TEST (SpectrumPlot, LowPlotsKeepOnlyTheOuterLevelLines)
{
    // 60 is the first height that keeps every line and 59.9 falls just short of it.
    for (const auto height : { 60.0f, 146.41f, 59.9f, 10.0f })
    {
        const Rect q { 0.0f, 0.0f, 500.0f, height };
        const auto all = height >= 60.0f;
        EXPECT_TRUE (plot::showsLevelLine (q, -60));
        EXPECT_EQ (plot::showsLevelLine (q, -40), all);
        EXPECT_EQ (plot::showsLevelLine (q, -20), all);
        EXPECT_TRUE (plot::showsLevelLine (q, 0));
    }

    // The label hangs below its line, in whole pixels.
    EXPECT_EQ (plot::levelLabelBox (defaultPlot, 0), IntRect (200, 566, 25, 14));
    // The cast truncates: the -60 line at about 664.2 gives 664, just as the top line at 566.59
    // gives 566, not 567.
    EXPECT_EQ (plot::levelLabelBox (defaultPlot, -60), IntRect (200, (int) plot::yForLevel (defaultPlot, -60), 25, 14));
}

TEST (SpectrumPlot, FrequencyGrid)
{
    const auto& lines = plot::frequencyLines();
    EXPECT_EQ (lines.front().frequencyHz, 20.0);
    EXPECT_EQ (lines.back().frequencyHz, 20000.0);

    // Strictly rising order also rules out duplicates and makes the first and last entries the
    // true ends of the grid.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GT (lines[i].frequencyHz, lines[i - 1].frequencyHz);

    struct Case { double hz; juce::uint32 colour; float thickness; };
    // Three weights: 100, 1000 and 10000 Hz are the brightest and thickest, 20, 500 and 20000 Hz
    // come next, and lines such as 30 and 900 Hz are the faintest.
    const Case cases[] { { 20, 0xff61768a, 1.25f },    { 30, 0xff405163, 1.0f }, { 100, 0xff8195a8, 1.6f },
                         { 500, 0xff61768a, 1.25f },   { 900, 0xff405163, 1.0f }, { 1000, 0xff8195a8, 1.6f },
                         { 10000, 0xff8195a8, 1.6f }, { 20000, 0xff61768a, 1.25f } };

    for (const auto& c : cases)
    {
        const auto line = std::find_if (lines.begin(), lines.end(), [&] (auto& l) { return l.frequencyHz == c.hz; });
        // Must stop the test here, because the checks below dereference the iterator.
        ASSERT_NE (line, lines.end()) << c.hz;
        EXPECT_EQ (line->colour, c.colour) << c.hz;
        EXPECT_EQ (line->thickness, c.thickness) << c.hz;
    }
}

TEST (SpectrumPlot, PhaseBandLabels)
{
    const std::pair<double, double> bands[] { { 20, 120 }, { 120, 500 }, { 500, 2000 }, { 2000, 6000 }, { 6000, 20000 } };
    const char* texts[] { "PHASE 20-120 Hz", "PHASE 120-500 Hz", "PHASE 500-2000 Hz", "PHASE 2000-6000 Hz",
                          "PHASE 6000-20000 Hz" };

    for (size_t i = 0; i < std::size (bands); ++i)
        EXPECT_EQ (plot::phaseBandLabel (bands[i].first, bands[i].second), texts[i]);

    const auto x1 = plot::xForFrequency (defaultPlot, 120);
    const auto x2 = plot::xForFrequency (defaultPlot, 500);
    // Inset by 3 pixels from the band's two edges and from the top, hence the width less 6.
    expectRect (plot::phaseBandLabelBox (defaultPlot, 120, 500), { x1 + 3, 569.59f, x2 - x1 - 6, 16 });
}

// Label boxes are centred on their line but never leave the plot; the first three are stacked.
TEST (SpectrumPlot, ResonanceMarkers)
{
    struct Case { double hz; int k; float left; };
    const auto centred = [] (double hz) { return plot::xForFrequency (defaultPlot, hz) - 56.0f; };
    // 30 Hz lies near x = 255, so a centred box would start at 199 and is pushed to 200. 19000 Hz
    // would overrun on the right and is held at 1134 - 112. 1000 Hz has room on both sides.
    const Case cases[] { { 30.0, 0, 200.0f }, { 19000.0, 1, 1134.0f - 112.0f }, { 1000.0, 2, centred (1000.0) } };

    for (const auto& c : cases)
    {
        const auto box = plot::resonanceLabelBox (defaultPlot, plot::xForFrequency (defaultPlot, c.hz), c.k);
        // Each step of k moves the box down 18 pixels; at 17 high, neighbours keep one pixel
        // between them.
        expectRect (box, { c.left, 566.59f + 21.0f + 18.0f * (float) c.k, 112.0f, 17.0f });
    }

    // Rounding to one decimal carries into the whole number: 2501.95 becomes 2502.0.
    EXPECT_EQ (plot::resonanceLabel (2501.953125), "RES 2502.0 Hz");
    EXPECT_EQ (plot::resonanceLabel (30.0), "RES 30.0 Hz");

    EXPECT_TRUE (plot::marksResonance (20.0));
    EXPECT_TRUE (plot::marksResonance (20000.0));
    EXPECT_FALSE (plot::marksResonance (19.99));
    EXPECT_FALSE (plot::marksResonance (20000.5));
}

TEST (SpectrumPlot, FrequencyLabelsDropThoseThatWouldOverlap)
{
    const auto wide = plot::frequencyLabels (defaultPlot);
    ASSERT_EQ (wide.size(), 10u);
    EXPECT_EQ (wide.front().text, "20 Hz");
    EXPECT_EQ (wide[4].text, "500 Hz");
    EXPECT_EQ (wide[5].text, "1 kHz");
    EXPECT_EQ (wide.back().text, "20 kHz");
    // The end labels sit flush with the plot's edges instead of centred on their lines, which
    // would put half of each outside.
    expectRect (wide.front().box, { 200, defaultPlot.getBottom() + 5, 48, 16 });
    expectRect (wide.back().box, { 1134 - 48, defaultPlot.getBottom() + 5, 48, 16 });

    const auto narrow = plot::frequencyLabels ({ 0, 0, 300, 100 });
    // At 300 pixels a decade is 100 wide, too tight for ten boxes of 48. The last label gets no
    // priority: 20 kHz gives way to 5 kHz.
    const char* expected[] { "20 Hz", "200 Hz", "1 kHz", "5 kHz" };
    ASSERT_EQ (narrow.size(), std::size (expected));

    for (size_t i = 0; i < narrow.size(); ++i)
    {
        EXPECT_EQ (narrow[i].text, expected[i]);

        if (i > 0)
        {
            EXPECT_GE (narrow[i].box.getX() - narrow[i - 1].box.getRight(), 6.0f);
        }
    }
}

// A column narrower than a bin reads the interpolated level at its edges; a wider one the loudest
// bin inside it.
TEST (SpectrumPlot, ColumnLevels)
{
    SpectrumAnalyser analyser;
    // Without any audio the level is the floor of -120 dB, below the plot's -90.
    EXPECT_EQ (plot::columnLevel (analyser, 1000.0, 1010.0), -120.0f);

    const auto rate = 48000.0;
    const auto binHz = rate / SpectrumAnalyser::fftSize;
    spectrum_test::BlockFeeder feeder;
    // The frequency is counted in cycles per FFT length, so the sine falls exactly on bin 1000,
    // where its level is read below. An amplitude of 0.5 gives 20 * log10 (0.5) = -6.02 dB.
    feeder.push (analyser, spectrum_test::sine (SpectrumAnalyser::fftSize, 1000.0, 0.5f, 0.5f), 1024, rate);
    ASSERT_TRUE (analyser.computeSpectrum());

    const auto peak = analyser.heldSpectrumDb[1000];
    EXPECT_NEAR (peak, -6.02f, 0.05f);
    EXPECT_EQ (plot::columnLevel (analyser, 990.0 * binHz, 1010.0 * binHz), peak);
    // Only 0.8 bins wide, yet it contains the centre of bin 1000. Reading just the two edges would
    // miss the peak.
    EXPECT_EQ (plot::columnLevel (analyser, 999.6 * binHz, 1000.4 * binHz), peak);

    // No bin centre lies between 1000.2 and 1000.6, so the louder of the two interpolated edges
    // counts, and the result must stay below the peak next to it.
    const auto f1 = 1000.2 * binHz, f2 = 1000.6 * binHz;
    EXPECT_EQ (plot::columnLevel (analyser, f1, f2),
               juce::jmax (analyser.spectrumLevelAt (f1), analyser.spectrumLevelAt (f2)));
    EXPECT_LT (plot::columnLevel (analyser, f1, f2), peak);
}
} // namespace
