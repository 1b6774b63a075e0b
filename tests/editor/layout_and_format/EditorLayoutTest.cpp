// The editor's geometry without a window: the controls that resized() places and the panels that
// paint() draws, from a width, a height and a view.
#include "editor/layout_and_format/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
using IntRect = juce::Rectangle<int>;
using FloatRect = juce::Rectangle<float>;

// Each edge is compared separately, so a failure shows which one moved, and the message prints the
// whole actual rectangle. The default tolerance leaves room for float rounding and for expected
// values written with two decimals.
void expectNear (FloatRect actual, FloatRect expected, float tolerance = 0.006f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << actual.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << actual.toString();
}

// Listed left to right as the buttons stand in the row, because the loop over widths below uses
// the array index as the column number. Changing the order here changes the x each button is
// expected at.
const ControlLayout::TopButton topButtons[] { ControlLayout::setup, ControlLayout::reset, ControlLayout::pause,
                                              ControlLayout::scan, ControlLayout::exportCsv, ControlLayout::returnToLive };

TEST (ViewTable, ClampsTheStoredView)
{
    const std::pair<int, int> cases[] { { -3, 0 }, { -1, 0 }, { 0, 0 }, { 3, 3 }, { 5, 5 }, { 7, 5 }, { 9, 5 } };

    for (auto [stored, view] : cases)
    {
        EXPECT_EQ (clampView (stored), view) << stored;
        // Compares addresses, not contents: the lookup has to return a reference to the table's
        // own entry, and a stored value outside the range must land on the entry of the clamped
        // view, as 9 does on entry 5.
        EXPECT_EQ (&viewDescription (stored), &viewDescriptions[view]) << stored;
    }
}

TEST (ControlLayout, DefaultSizeInTheAllMetersView)
{
    const auto layout = layoutControls (1180, 940, 0);

    EXPECT_EQ (layout.topButtons[ControlLayout::setup], IntRect (589, 72, 89, 28));
    EXPECT_EQ (layout.topButtons[ControlLayout::returnToLive], IntRect (1064, 72, 89, 28));
    // Ends at 958 + 198 = 1156, which is 24 in from the right edge and level with the panels
    // below; the track label stops 24 before it, at 934.
    EXPECT_EQ (layout.companionToggle, IntRect (958, 31, 198, 28));
    EXPECT_EQ (layout.trackNameLabel, IntRect (380, 29, 554, 34));
    EXPECT_EQ (layout.viewBox, IntRect (196, 218, 200, 26));
    EXPECT_EQ (layout.clearPeaksButton, IntRect (406, 218, 100, 26));
    EXPECT_EQ (layout.holdBox, IntRect (990, 288, 150, 24));
    // The spectrum panel starts at 534.59 here, so 7 below its top is 541.59, truncated to 541.
    // The three controls stand 8 apart: 802 + 110 + 8 = 920 and 920 + 98 + 8 = 1026.
    EXPECT_EQ (layout.spectrogramButton, IntRect (802, 541, 110, 22));
    EXPECT_EQ (layout.clearFlagsButton, IntRect (920, 541, 98, 22));
    EXPECT_EQ (layout.issueFlagsToggle, IntRect (1026, 541, 112, 22));
}

TEST (ControlLayout, DefaultSizeInTheStereoFieldView)
{
    const auto layout = layoutControls (1180, 940, 3);

    // The stereo square ends at 415.5 + 503 = 918.5 in this view; 16 in from that is 902.5, and
    // the box ends at the whole pixel 902.
    EXPECT_EQ (layout.holdBox, IntRect (752, 288, 150, 24));
    // The spectrum controls get a position even while hidden: this view has no spectrum panel, so
    // they stand 7 below the top of the right area, at 254 + 7.
    EXPECT_EQ (layout.spectrogramButton.getY(), 261);
    EXPECT_EQ (layout.clearFlagsButton.getY(), 261);
    EXPECT_EQ (layout.issueFlagsToggle.getY(), 261);
    EXPECT_FALSE (layout.showsClearPeaks);
    EXPECT_TRUE (layout.showsHoldBox);
    EXPECT_FALSE (layout.showsSpectrumControls);
}

TEST (ControlLayout, AllMetersViewAtTheSizeLimits)
{
    struct Case { int width, height; IntRect holdBox; int spectrumRowY; };
    // Worked for 960 x 820: the right area is 820 - 437 = 383 high, the upper panels take 0.53 of
    // it (202.99), and 254 + 202.99 + 14 + 7 = 477.99 truncates to 477. The hold box ends at 920,
    // which is 24 + 16 in from the right edge.
    const Case cases[] {
        { 960, 820, { 770, 288, 150, 24 }, 477 },
        { 1800, 1400, { 1610, 288, 150, 24 }, 785 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto layout = layoutControls (c.width, c.height, 0);
        EXPECT_EQ (layout.holdBox, c.holdBox);
        EXPECT_EQ (layout.spectrogramButton.getY(), c.spectrumRowY);
        EXPECT_EQ (layout.clearFlagsButton.getY(), c.spectrumRowY);
        EXPECT_EQ (layout.issueFlagsToggle.getY(), c.spectrumRowY);
    }
}

// Within the size limits the top row is always 570 wide and ends at the right margin.
TEST (ControlLayout, TopRowTrackLabelAndHoldBoxWithinTheSizeLimits)
{
    for (int width : { 960, 1000, 1180, 1433, 1800 })
        for (int height : { 820, 940, 1111, 1400 })
            for (int view = 0; view < numViews; ++view)
            {
                SCOPED_TRACE (juce::String (width) + " x " + juce::String (height) + " view " + juce::String (view));
                const auto layout = layoutControls (width, height, view);

                // Six slots of 95 make up the 570, and each button fills 89 of its slot with 3
                // free on either side. The row therefore starts at width - 24 - 570 and the first
                // button at width - 591; at 1180 that is 589.
                for (int i = 0; i < 6; ++i)
                    EXPECT_EQ (layout.topButtons[topButtons[i]], IntRect (width - 591 + 95 * i, 72, 89, 28)) << i;

                EXPECT_EQ (layout.trackNameLabel.getWidth(), width - 626);
                EXPECT_EQ (layout.holdBox.getWidth(), 150);
            }
}

TEST (ControlLayout, ShowsAPanelsControlsExactlyWithThePanel)
{
    struct Case { int view; bool clearPeaks, holdBox, spectrumControls; };
    // These flags must match the panels that ViewRectanglesAtTheDefaultSize expects: clear peaks
    // goes with the VU panel, the hold box with the stereo panel and the spectrum controls with
    // the spectrum panel, which both view 2 and view 5 show.
    const Case cases[] {
        { 0, true, true, true },
        { 1, true, false, false },
        { 2, false, false, true },
        { 3, false, true, false },
        { 4, false, false, false },
        { 5, false, false, true },
    };

    for (const auto& c : cases)
    {
        const auto layout = layoutControls (1180, 940, c.view);
        EXPECT_EQ (layout.showsClearPeaks, c.clearPeaks) << c.view;
        EXPECT_EQ (layout.showsHoldBox, c.holdBox) << c.view;
        EXPECT_EQ (layout.showsSpectrumControls, c.spectrumControls) << c.view;
    }
}

// The hold box sits on the stereo field 16 in from its right edge, just below its 34-pixel title
// strip; the spectrum controls 7 below the spectrum panel's top. Controls and panels come from two
// sets of formulas, so they are checked against each other over the whole size range.
TEST (ControlLayout, AgreesWithThePaintedPanels)
{
    // The width steps reach 1800 exactly, but the height steps stop at 1392; the 1400 limit is
    // covered by the tests with fixed sizes above.
    for (int width = 960; width <= 1800; width += 7)
        for (int height = 820; height <= 1400; height += 11)
            for (int view = 0; view < numViews; ++view)
            {
                const auto controls = layoutControls (width, height, view);
                const auto panels = layoutPanels (width, height, view);
                SCOPED_TRACE (juce::String (width) + " x " + juce::String (height) + " view " + juce::String (view));

                if (controls.showsHoldBox)
                {
                    ASSERT_FALSE (panels.stereo.isEmpty());
                    // A whole pixel of tolerance, since the control has integer coordinates while
                    // the panel edge can fall on a fraction, such as 902 against 902.5.
                    EXPECT_NEAR ((float) controls.holdBox.getRight(), panels.stereo.getRight() - 16.0f, 1.0f);
                    EXPECT_EQ (controls.holdBox.getY(), (int) (panels.stereo.getY() + 34.0f));
                }

                if (controls.showsSpectrumControls)
                {
                    ASSERT_FALSE (panels.spectrum.isEmpty());
                    // Exact on purpose: the control's integer y must equal the panel's position
                    // after truncation, so rounding 541.59 up to 542 would fail.
                    EXPECT_EQ (controls.spectrogramButton.getY(), (int) (panels.spectrum.getY() + 7.0f));
                    EXPECT_LE ((float) controls.issueFlagsToggle.getRight(), panels.spectrum.getRight());
                }

                if (controls.showsClearPeaks)
                {
                    EXPECT_FALSE (panels.vu.isEmpty());
                }

                // EXPECT failures do not end a test, so without this return one wrong formula
                // would be reported for thousands of sizes.
                if (::testing::Test::HasFailure())
                    return;
            }
}

TEST (ControlLayout, SizesBelowTheLimitsGiveNoNegativeSizes)
{
    // Height 437 leaves the right area exactly 0 high, and smaller ones would make it negative
    // without a clamp; likewise the track label's width - 626 would be -126 at 500. Only the first
    // pair names its type, from which the list's element type is deduced.
    for (auto [width, height] : { std::pair { 0, 0 }, { 1, 1 }, { 100, 80 }, { 300, 200 }, { 500, 437 }, { 700, 500 } })
        for (int view = 0; view < numViews; ++view)
        {
            const auto layout = layoutControls (width, height, view);

            for (auto r : { layout.topButtons[0], layout.topButtons[5], layout.companionToggle, layout.trackNameLabel,
                            layout.holdBox, layout.spectrogramButton, layout.clearFlagsButton, layout.issueFlagsToggle })
            {
                EXPECT_GE (r.getWidth(), 0) << width << " x " << height << " view " << view;
                EXPECT_GE (r.getHeight(), 0) << width << " x " << height << " view " << view;
            }

            const auto panels = layoutPanels (width, height, view);

            for (auto r : { panels.tilePanel, panels.levelBars, panels.rightArea, panels.vu, panels.spectrum,
                            panels.stereo, panels.pro, panels.history, panels.historyPlot, panels.messages })
            {
                EXPECT_GE (r.getWidth(), 0.0f) << width << " x " << height << " view " << view;
                EXPECT_GE (r.getHeight(), 0.0f) << width << " x " << height << " view " << view;
            }
        }
}

TEST (PanelLayout, FrameAtTheDefaultSize)
{
    // The frame keeps a margin of 24: the messages end at 851 + 65 = 916 = 940 - 24. The level
    // bars and the right area both end at 757, and the history follows after a gap of 14.
    const auto layout = layoutPanels (1180, 940, 0);

    expectNear (layout.logo, { 24, 27, 120, 39 });
    expectNear (layout.title, { 158, 24, 220, 45 });
    expectNear (layout.tilePanel, { 24, 126, 1132, 78 });
    expectNear (layout.levelBars, { 24, 218, 140, 539 });
    expectNear (layout.rightArea, { 178, 254, 978, 503 });
    expectNear (layout.history, { 24, 771, 1132, 80 });
    expectNear (layout.historyPlot, { 44, 805, 1092, 34 });
    expectNear (layout.messages, { 24, 851, 1132, 65 });

    // Seven tiles share the tile row (42, 142, 1096, 58) evenly.
    for (int i = 0; i < PanelLayout::numTiles; ++i)
        expectNear (layout.tiles[i], { 42.0f + (float) i * 1096.0f / 7.0f, 142, 1096.0f / 7.0f, 58 }, 0.001f);
}

TEST (PanelLayout, TitleNarrowsWithTheEditor)
{
    EXPECT_FLOAT_EQ (layoutPanels (400, 940, 0).title.getWidth(), 122.0f);    // W - 278
    EXPECT_FLOAT_EQ (layoutPanels (1800, 940, 0).title.getWidth(), 220.0f);
}

TEST (PanelLayout, ViewRectanglesAtTheDefaultSize)
{
    const FloatRect r { 178, 254, 978, 503 };
    // An absent panel must equal the default rectangle, position included, not merely have no
    // area.
    const FloatRect none;

    struct Case { int view; FloatRect vu, spectrum, stereo, pro; };
    // In view 0 the stereo side is 0.53 of the height 503, or 266.59, under its limit of 0.4 x 978
    // = 391.2. With gaps of 14 the VU panel keeps 978 - 266.59 - 14 = 697.41 of the width and the
    // spectrum 503 - 266.59 - 14 = 222.41 of the height.
    const Case cases[] {
        { 0, { 178, 254, 697.41f, 266.59f }, { 178, 534.59f, 978, 222.41f }, { 889.41f, 254, 266.59f, 266.59f }, none },
        { 1, r, none, none, none },
        { 2, none, r, none, none },
        { 3, none, none, { 415.5f, 254, 503, 503 }, none },
        { 4, none, none, none, r },
        { 5, none, r, none, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        const auto layout = layoutPanels (1180, 940, c.view);
        expectNear (layout.vu, c.vu);
        expectNear (layout.spectrum, c.spectrum);
        expectNear (layout.stereo, c.stereo);
        expectNear (layout.pro, c.pro);
    }
}

TEST (PanelLayout, StereoSquareIsCentredInItsFocusView)
{
    // Wider than high: centred horizontally; the stereo panel of the all-meters view never takes
    // more than 0.4 of the right area's width.
    const auto wide = layoutPanels (1800, 820, 3);
    // The right area is 1598 x 383 at this size, so its height sets the side of the square.
    EXPECT_FLOAT_EQ (wide.stereo.getWidth(), 383.0f);
    EXPECT_FLOAT_EQ (wide.stereo.getCentreX(), wide.rightArea.getCentreX());
    EXPECT_FLOAT_EQ (wide.stereo.getY(), wide.rightArea.getY());

    // Tall and narrow so that the width limit decides: 0.53 of the height 963 would be 510.39, but
    // 0.4 of the width 758 allows only 303.2.
    const auto narrowAllMeters = layoutPanels (960, 1400, 0);
    EXPECT_FLOAT_EQ (narrowAllMeters.stereo.getWidth(), 0.4f * narrowAllMeters.rightArea.getWidth());
    EXPECT_FLOAT_EQ (narrowAllMeters.stereo.getRight(), narrowAllMeters.rightArea.getRight());
}

TEST (VuDialLayout, TwoDialsCentredInThePanel)
{
    const auto allMeters = layoutVuDials (layoutPanels (1180, 940, 0).vu, 0);
    // The dials keep 12 from the panel's sides and bottom, 36 from its top and 12 between them:
    // (697.41 - 24 - 12) / 2 = 330.705 wide and 266.59 - 48 = 218.59 high.
    expectNear (allMeters.left, { 190, 290, 330.705f, 218.59f });
    expectNear (allMeters.right, { 532.705f, 290, 330.705f, 218.59f });

    // The dial box stops growing at 900 x 330 in the VU view (740 x 330 elsewhere).
    const auto vuFocus = layoutVuDials (layoutPanels (1180, 940, 1).vu, 1);
    // The space inside the panel is 954 x 455, so both limits apply. Each dial is (900 - 12) / 2 =
    // 444 wide, and centring puts the box at 178 + 39 = 217 and 290 + 62.5 = 352.5.
    expectNear (vuFocus.left, { 217, 352.5f, 444, 330 });
    expectNear (vuFocus.right, { 673, 352.5f, 444, 330 });

    // Large enough to reach both limits outside the VU view: the space inside the panel is about
    // 1049.6 x 462.4.
    const auto large = layoutVuDials (layoutPanels (1800, 1400, 0).vu, 0);
    EXPECT_FLOAT_EQ (large.right.getRight() - large.left.getX(), 740.0f);
    EXPECT_FLOAT_EQ (large.left.getHeight(), 330.0f);
}
} // namespace
