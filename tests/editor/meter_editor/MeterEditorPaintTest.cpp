// The frame the editor paints in every view: background, cards, header, loudness tiles, the loudness
// history and the message strip, checked as rendered pixels at their places.
#include "PaintTestSupport.h"

#include "editor/layout_and_format/EditorFormat.h"
#include "editor/layout_and_format/EditorLayout.h"

#include <array>
#include <limits>

namespace
{
using namespace paint_test;

constexpr double inf = std::numeric_limits<double>::infinity();
const auto defaultLayout = layoutPanels (1180, 940, 0);

struct TileText
{
    const char* label;
    const char* value;
    const char* unit;
};

/** The tile's three rows as the editor should draw them on the tile panel. */
int pixelsOffTile (const juce::Image& image, MeterEditorTestAccess& a, int tile, const TileText& expected, juce::Colour valueColour)
{
    // The tile is 58 high: the 15-pixel unit row keeps the 12 that are left.
    const auto area = defaultLayout.tiles[tile];
    EXPECT_EQ (area.getHeight(), 58.0f);
    const auto labelRow = area.withHeight (16.0f);
    const auto valueRow = area.withTrimmedTop (16.0f).withHeight (30.0f);
    const auto unitRow = area.withTrimmedTop (46.0f);

    return pixelsOffTexts (image, innerPixels (area), a.panelColour,
                           { { expected.label, labelRow, editorFont (12.0f), a.mutedTextColour },
                             { expected.value, valueRow, editorFont (25.0f), valueColour },
                             { expected.unit, unitRow, editorFont (11.0f), a.mutedTextColour } });
}

/** The seven tiles with these values, in their colours, before 60 s of measurement. */
void expectTileValues (const juce::Image& image, MeterEditorTestAccess& a, const std::array<const char*, 7>& values)
{
    const juce::Colour white (0xffffffff);
    const std::pair<TileText, juce::Colour> tiles[] {
        { { "INTEGRATED", values[0], "LUFS  /  gated" }, a.accentColour },
        { { "SHORT TERM", values[1], "LUFS  /  3 seconds" }, white },
        { { "MOMENTARY", values[2], "LUFS  /  400 ms" }, white },
        { { "TRUE PEAK*", values[3], "dBTP  /  estimate" }, a.accentColour },
        { { "LOUDNESS RANGE", values[4], "LU  /  provisional <60s" }, white },
        { { "TARGET DELTA", values[5], "LU / target" }, a.warmAccentColour },
        { { "CREST FACTOR", values[6], "dB / capture peak-RMS" }, a.accentColour },
    };

    for (int i = 0; i < PanelLayout::numTiles; ++i)
        EXPECT_EQ (pixelsOffTile (image, a, i, tiles[i].first, tiles[i].second), 0) << tiles[i].first.label;
}

using EditorPaintFrame = PaintedEditorTest;

TEST_F (EditorPaintFrame, BackgroundAndCardsInEveryView)
{

    for (int view = 0; view < numViews; ++view)
    {
        SCOPED_TRACE ("view " + juce::String (view));
        h.processor->displayMode = view;
        editor.resized();
        const auto image = paintEditor (editor);

        // The margin, the gap between the level bars and the right area, and below the messages.
        for (auto [x, y] : { std::pair { 10, 10 }, { 171, 400 }, { 10, 600 }, { 1170, 600 }, { 600, 930 } })
            EXPECT_EQ (image.getPixelAt (x, y), a.backgroundColour) << x << ", " << y;

        // Inside the tile panel, the level-bar card and the history card, clear of their contents.
        for (auto [x, y] : { std::pair { 30, 165 }, { 1150, 165 }, { 30, 500 }, { 158, 500 }, { 30, 830 }, { 1150, 845 } })
            EXPECT_EQ (image.getPixelAt (x, y), a.panelColour) << x << ", " << y;

        // The card edges carry the outline, blended with what lies on either side.
        const auto edge = image.getPixelAt (24, 500);
        EXPECT_NE (edge, a.panelColour);
        EXPECT_NE (edge, a.backgroundColour);

        // The VU card, left of its dials and in the view-0 gap between it and the stereo field.
        if (view == 0)
        {
            EXPECT_EQ (image.getPixelAt (184, 400), a.panelColour);
            EXPECT_EQ (image.getPixelAt (882, 400), a.backgroundColour);
        }

        if (view == 1)
        {
            for (auto [x, y] : { std::pair { 184, 400 }, { 1150, 700 }, { 600, 290 } })
                EXPECT_EQ (image.getPixelAt (x, y), a.panelColour) << x << ", " << y;
        }
    }
}

TEST_F (EditorPaintFrame, HeaderTitleAndLogo)
{

    const auto image = paintEditor (editor);
    EXPECT_EQ (pixelsOffText (image, { "Meter", { 158, 24, 220, 45 }, editorFont (36.0f), a.accentColour }, a.backgroundColour), 0);

    // The logo is drawn from a copy resampled to its drawn size, once: a second paint reuses it.
    ASSERT_TRUE (a.scaledLogoImage.isValid());
    EXPECT_EQ (a.scaledLogoImage.getBounds(), juce::Rectangle<int> (120, 39));
    const auto* cached = a.scaledLogoImage.getPixelData();
    paintEditor (editor);
    EXPECT_EQ (a.scaledLogoImage.getPixelData(), cached);
    EXPECT_GT (pixelsOtherThan (image, { 24, 27, 120, 39 }, { a.backgroundColour }), 500);
    EXPECT_EQ (pixelsOtherThan (image, { 0, 0, 1180, 24 }, { a.backgroundColour }), 0);

    // At twice the pixel density it is resampled for 240 physical pixels.
    paintEditor (editor, 2.0f);
    EXPECT_EQ (a.scaledLogoImage.getBounds(), juce::Rectangle<int> (240, 77));
}

// The true peak's -100 shows "--" and, not being above -1 dBTP, in the accent colour; the crest
// factor waits for measured time.
TEST_F (EditorPaintFrame, TilesBeforeAnythingIsMeasured)
{
    expectTileValues (paintEditor (editor), a, { "--", "--", "--", "--", "--", "--", "--" });
}

// Only the header title and the values set a bold font; every other text sets a height alone and
// inherits the bold style.
TEST_F (EditorPaintFrame, TextsInheritTheBoldFont)
{
    const auto image = paintEditor (editor);
    const auto label = defaultLayout.tiles[0].withHeight (16.0f);

    EXPECT_EQ (pixelsOffText (image, { "INTEGRATED", label, editorFont (12.0f), a.mutedTextColour }, a.panelColour), 0);
    EXPECT_GT (pixelsOffText (image, { "INTEGRATED", label, juce::Font (12.0f), a.mutedTextColour }, a.panelColour), 0);
}

// Five seconds of a stereo 1 kHz sine at -23 dBFS peak through the processor and the refresh loop:
// -23 LUFS, its true peak, 9 LU below a -14 target and a crest factor of 3 dB.
TEST (EditorPaintTiles, AfterAMinus23LufsSine)
{
    FedEditor fed;
    auto a = fed.access();
    fed.processor().target = -14.0f;

    fed.feed (sine (-23.0), 5.0);

    const auto& r = a.currentSnapshot.readings;
    ASSERT_TRUE (r.integratedValid && r.shortTermValid && r.momentaryValid);
    ASSERT_NEAR (r.integratedLufs, -23.0, 0.04);

    expectTileValues (paintEditor (fed.editor()), a, { "-23.0", "-23.0", "-23.0", "-23.0", "0.0", "-9.0", "3.0" });
}

TEST_F (EditorPaintFrame, TilesFollowTheirRules)
{
    auto& r = readings;
    const juce::Colour white (0xffffffff);

    // The true peak turns warm only above -1 dBTP.
    r.truePeakDb = -1.0;
    EXPECT_EQ (pixelsOffTile (paintEditor (editor), a, 3, { "TRUE PEAK*", "-1.0", "dBTP  /  estimate" }, a.accentColour), 0);
    r.truePeakDb = -0.9;
    EXPECT_EQ (pixelsOffTile (paintEditor (editor), a, 3, { "TRUE PEAK*", "-0.9", "dBTP  /  estimate" }, a.warmAccentColour), 0);

    // The loudness range shows once the short-term loudness is valid and stops being provisional at 60 s.
    r.shortTermValid = true;
    r.loudnessRange = 4.26;
    EXPECT_EQ (pixelsOffTile (paintEditor (editor), a, 4, { "LOUDNESS RANGE", "4.3", "LU  /  provisional <60s" }, white), 0);
    r.loudnessRangeValid = true;
    EXPECT_EQ (pixelsOffTile (paintEditor (editor), a, 4, { "LOUDNESS RANGE", "4.3", "LU" }, white), 0);

    // The target delta is positive when the programme is louder than the target.
    r.integratedValid = true;
    r.integratedLufs = -20.0;
    h.processor->target = -23.0f;
    EXPECT_EQ (pixelsOffTile (paintEditor (editor), a, 5, { "TARGET DELTA", "3.0", "LU / target" }, a.warmAccentColour), 0);

    // The crest factor needs measured time and a channel with a finite RMS since the reset.
    struct Case { int channels; double rms0, rms1; const char* shown; };
    const Case cases[] {
        { 1, -inf, -20.0, "--" },
        { 2, -inf, -20.0, "12.5" },
        { 2, -inf, -inf, "--" },
        { 1, -20.0, -inf, "12.5" },
    };

    r.elapsedSeconds = 3.0;
    r.crestFactorDb = 12.5;

    for (const auto& c : cases)
    {
        r.numChannels = c.channels;
        r.rmsSinceResetDb[0] = c.rms0;
        r.rmsSinceResetDb[1] = c.rms1;
        EXPECT_EQ (pixelsOffTile (paintEditor (editor), a, 6, { "CREST FACTOR", c.shown, "dB / capture peak-RMS" }, a.accentColour), 0)
            << c.channels << " channels, " << c.rms0 << ", " << c.rms1;
    }

    r.elapsedSeconds = 0.0;
    EXPECT_EQ (pixelsOffTile (paintEditor (editor), a, 6, { "CREST FACTOR", "--", "dB / capture peak-RMS" }, a.accentColour), 0);
}

// The plot of the initial size is (44, 805, 1092, 34): -48 LUFS at its bottom (839), 0 at its top.
class LoudnessHistoryPaint : public PaintedEditorTest
{
protected:
    void SetUp() override { h.processor->target = -23.0f; }

    void fill (int count, float lufs)
    {
        std::fill (std::begin (a.loudnessHistory), std::end (a.loudnessHistory), lufs);
        a.loudnessHistoryCount = (uint64_t) count;
        a.loudnessHistoryIndex = (uint64_t) count % MeterEditorTestAccess::loudnessHistoryLength;
    }

    static bool isCurve (juce::Colour c) { return c.getGreen() > 120 && c.getGreen() > c.getRed() + 40; }

};

TEST_F (LoudnessHistoryPaint, TitleAndTargetLine)
{
    h.processor->target = -5.0f;
    const auto image = paintEditor (editor);

    EXPECT_EQ (pixelsOffText (image, { "LOUDNESS HISTORY  /  LAST 10 MINUTES OF DISPLAYED LIVE INPUT", { 42, 783, 1096, 20 },
                                       editorFont (12.0f), a.mutedTextColour },
                              a.panelColour),
               0);

    // -5 LUFS lies 43/48 of the plot height above its bottom: y 808.54, drawn on row 808.
    const auto line = a.panelColour.overlaidWith (a.warmAccentColour.withAlpha (0.5f));

    for (int x : { 45, 600, 1134 })
    {
        EXPECT_NEAR (image.getPixelAt (x, 808).getRed(), line.getRed(), 2) << x;
        EXPECT_NEAR (image.getPixelAt (x, 808).getGreen(), line.getGreen(), 2) << x;
        EXPECT_EQ (image.getPixelAt (x, 807), a.panelColour) << x;
        EXPECT_EQ (image.getPixelAt (x, 809), a.panelColour) << x;
    }

    // Nothing is drawn into the plot besides the line while the history is empty.
    EXPECT_EQ (pixelsOtherThan (image, { 44, 805, 1092, 34 }, { a.panelColour, image.getPixelAt (600, 808) }), 0);
}

TEST_F (LoudnessHistoryPaint, CurveGrowsFromTheLeftWithAFixedStep)
{
    // -24 LUFS: 24/48 of the plot height, y 822. 300 entries end at x 44 + 299 * 1092 / 599 = 589.1.
    fill (300, -24.0f);
    auto image = paintEditor (editor);
    EXPECT_TRUE (isCurve (image.getPixelAt (44, 822)));
    EXPECT_TRUE (isCurve (image.getPixelAt (587, 822)));
    EXPECT_FALSE (isCurve (image.getPixelAt (592, 822)));

    // 600 entries reach the right edge of the plot exactly.
    fill (600, -24.0f);
    image = paintEditor (editor);
    EXPECT_TRUE (isCurve (image.getPixelAt (1135, 822)));
    EXPECT_FALSE (isCurve (image.getPixelAt (1138, 822)));
}

TEST_F (LoudnessHistoryPaint, OldestEntryAtTheLeftOfTheRing)
{
    // A full ring whose next write position is 10: entry 10 is the oldest, entry 9 the newest.
    fill (600, -24.0f);
    a.loudnessHistoryIndex = 10;
    a.loudnessHistory[10] = -6.0f;    // y 809.25
    a.loudnessHistory[9] = -42.0f;    // y 834.75

    const auto image = paintEditor (editor);
    EXPECT_TRUE (isCurve (image.getPixelAt (44, 809)) || isCurve (image.getPixelAt (44, 810)));
    EXPECT_TRUE (isCurve (image.getPixelAt (1135, 834)) || isCurve (image.getPixelAt (1135, 833)));
    EXPECT_FALSE (isCurve (image.getPixelAt (600, 809)));
}

TEST_F (LoudnessHistoryPaint, OneEntryShowsNothing)
{
    const auto empty = paintEditor (editor);
    fill (1, -24.0f);
    EXPECT_EQ (differingPixels (paintEditor (editor), empty, { 24, 771, 1132, 80 }), 0);
}

TEST_F (EditorPaintFrame, SummaryLineAndRecentMessages)
{
    auto& r = readings;
    r.elapsedSeconds = 12.34;
    r.clippedSamples = 12;
    r.plrDb = 8.26;
    a.sourceLabel = "FILE: take 3.wav";

    // The strip is (24, 851, 1132, 65): the summary line, then one 13-pixel row per message.
    const juce::Rectangle<float> summary { 24, 851, 1132, 22 };
    const juce::Rectangle<float> rows[] { { 24, 873, 1132, 13 }, { 24, 886, 1132, 13 }, { 24, 899, 1132, 13 } };
    const auto white = juce::Colour (0xffffffff);

    auto image = paintEditor (editor);
    EXPECT_EQ (pixelsOffText (image, { "FILE: take 3.wav  /  12.3 s  /  12 clipped samples  /  PLR 8.3 dB", summary,
                                       editorFont (12.0f), white },
                              a.backgroundColour),
               0);
    EXPECT_EQ (pixelsOtherThan (image, { 24, 873, 1132, 43 }, { a.backgroundColour }), 0);

    a.recentMessages = { "Clipping detected / 12 clipped samples" };
    r.plrDb = -inf;
    image = paintEditor (editor);
    EXPECT_EQ (pixelsOffText (image, { "FILE: take 3.wav  /  12.3 s  /  12 clipped samples  /  PLR -- dB", summary,
                                       editorFont (12.0f), white },
                              a.backgroundColour),
               0);
    EXPECT_EQ (pixelsOffText (image, { "Clipping detected / 12 clipped samples", rows[0], editorFont (11.0f), a.warmAccentColour },
                              a.backgroundColour),
               0);
    EXPECT_EQ (pixelsOtherThan (image, { 24, 887, 1132, 29 }, { a.backgroundColour }), 0);

    a.recentMessages = { "newest", "middle", "oldest" };
    image = paintEditor (editor);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (pixelsOffText (image, { a.recentMessages[(size_t) i], rows[i], editorFont (11.0f), a.warmAccentColour },
                                  a.backgroundColour),
                   0)
            << i;
}
} // namespace
