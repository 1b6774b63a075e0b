// The VU panel with its two dials and the level-bar column, checked as rendered pixels.
#include "PaintTestSupport.h"

#include "editor/layout_and_format/EditorLayout.h"
#include "editor/painting/LevelBarScale.h"
#include "editor/painting/VuDialScale.h"

#include <limits>
#include <tuple>

namespace
{
using namespace paint_test;

constexpr double inf = std::numeric_limits<double>::infinity();
const juce::Colour dialFace { 0xffe5dfcb };

juce::Point<float> onRadius (juce::Point<float> pivot, float radius, double vu)
{
    const auto angle = vuNeedleAngle (vu);
    return { pivot.x + radius * std::sin (angle), pivot.y - radius * std::cos (angle) };
}

/** The darkest brightness (0..255) and the largest red excess over green around a point. */
int darkest (const juce::Image& image, juce::Point<float> p)
{
    int result = 255;

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            result = juce::jmin (result, (int) (image.getPixelAt ((int) p.x + dx, (int) p.y + dy).getBrightness() * 255.0f));

    return result;
}

int reddest (const juce::Image& image, juce::Point<float> p)
{
    int result = -255;

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto c = image.getPixelAt ((int) p.x + dx, (int) p.y + dy);
            result = juce::jmax (result, (int) c.getRed() - (int) c.getGreen());
        }

    return result;
}

int inkPixels (const juce::Image& image, juce::Rectangle<int> area, int brightnessBelow = 150)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() * 255.0f < (float) brightnessBelow)
                ++count;

    return count;
}

int redPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getRed() > 120 && c.getRed() - c.getGreen() > 60)
                ++count;
        }

    return count;
}

/** One dial drawn alone on a card-coloured image. */
struct DialArgs
{
    juce::String title = "LEFT";
    double currentVu = -inf;
    double markerVu = -inf;
    bool overLit = false, clipLit = false, active = false;
};

juce::Image drawDial (juce::Rectangle<float> area, const DialArgs& d, juce::Rectangle<int> imageSize = { 1180, 940 },
                      juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, imageSize.getWidth(), imageSize.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff191f27));
    MeterEditorTestAccess::drawVuDial (g, area, d.title, d.currentVu, d.markerVu, d.overLit, d.clipLit, d.active);
    return image;
}

/** The dial's pixels with its drop shadow. */
juce::Rectangle<int> dialPixels (juce::Rectangle<float> area)
{
    return area.withHeight (area.getHeight() + 3.0f).getSmallestIntegerContainer();
}

//==================================================================================================
// A dial alone: 444 x 330 (the VU view's size at 1,180 x 940) has a scale radius of 235.32 and its
// pivot 35 above the bottom.

class VuDialPaint : public ::testing::Test
{
protected:
    const juce::Rectangle<float> area { 0.0f, 0.0f, 444.0f, 330.0f };
    const juce::Point<float> pivot { 222.0f, 295.0f };
    const juce::Rectangle<int> size { 450, 340 };
};

TEST_F (VuDialPaint, NeedlePointsAtItsValueOrRests)
{
    const auto atZero = onRadius (pivot, 150.0f, 0.0);
    const auto atRest = onRadius (pivot, 150.0f, -inf);
    const auto atStop = onRadius (pivot, 150.0f, 3.0);

    auto image = drawDial (area, { "LEFT", 0.0, -inf, false, false, true }, size);
    EXPECT_LT (darkest (image, atZero), 100);
    EXPECT_GT (darkest (image, atRest), 170);

    // Not live: the needle rests at the left stop whatever the value.
    image = drawDial (area, { "LEFT", 0.0, -inf, false, false, false }, size);
    EXPECT_GT (darkest (image, atZero), 170);
    EXPECT_LT (darkest (image, atRest), 100);

    for (double vu : { 6.0, inf })
    {
        image = drawDial (area, { "LEFT", vu, -inf, false, false, true }, size);
        EXPECT_EQ (darkest (image, atStop) < 100, vu == 6.0) << vu;    // +inf is no value: the needle rests
        EXPECT_EQ (darkest (image, atRest) < 100, vu != 6.0) << vu;
    }
}

TEST_F (VuDialPaint, PeakMarkerOnlyForALiveFiniteValue)
{
    const auto onMarker = onRadius (pivot, 150.0f, 2.0);

    EXPECT_GT (reddest (drawDial (area, { "LEFT", -20.0, 2.0, false, false, true }, size), onMarker), 80);
    EXPECT_LT (reddest (drawDial (area, { "LEFT", -20.0, 2.0, false, false, false }, size), onMarker), 40);
    EXPECT_LT (reddest (drawDial (area, { "LEFT", -20.0, -inf, false, false, true }, size), onMarker), 40);
}

TEST_F (VuDialPaint, LampsLightWhenLiveAndLit)
{
    // The face is (4, 4, 436, 322): OL at x 14, CLIP at x 416, both 14 below the face's top.
    const juce::Point<int> ol (20, 24), clip (422, 24);

    struct Case { bool over, clip, active; };
    const auto dark = drawDial (area, { "LEFT", -20.0, -20.0, false, false, true }, size);

    for (const auto& c : { Case { true, false, true }, Case { false, true, true }, Case { true, true, false } })
    {
        const auto image = drawDial (area, { "LEFT", -20.0, -20.0, c.over, c.clip, c.active }, size);
        const auto overShown = c.over && c.active;
        const auto clipShown = c.clip && c.active;
        EXPECT_EQ (image.getPixelAt (ol.x, ol.y).getRed() > 200, overShown);
        EXPECT_EQ (image.getPixelAt (clip.x, clip.y).getRed() > 200, clipShown);

        // A lit lamp glows beyond its body (x 14 to 26).
        EXPECT_EQ (differingPixels (image, dark, { 8, 14, 5, 20 }) > 0, overShown);
    }
}

TEST_F (VuDialPaint, MaxReadoutTurnsRedAboveZero)
{
    // Plates 74 x 26 with their top 32 above the face's bottom: CURRENT at x 12, MAX at x 358.
    const juce::Rectangle<int> currentValue (17, 303, 64, 16), maxValue (363, 303, 64, 16);

    auto image = drawDial (area, { "LEFT", 0.5, 0.1, false, false, true }, size);
    EXPECT_GT (redPixels (image, maxValue), 5);
    EXPECT_EQ (redPixels (image, currentValue), 0);
    EXPECT_GT (inkPixels (image, currentValue), 5);

    image = drawDial (area, { "LEFT", 0.5, 0.0, false, false, true }, size);
    EXPECT_EQ (redPixels (image, maxValue), 0);
    EXPECT_GT (inkPixels (image, maxValue), 5);
}

// A readout's label sets only a height and so keeps the style of the text before it: CURRENT
// follows the plain legend, MAX follows the bold CURRENT value.
TEST_F (VuDialPaint, ReadoutLabelsInheritTheirStyle)
{
    const auto image = drawDial (area, { "LEFT", -3.0, -1.0, false, false, true }, size);
    const juce::Rectangle<float> face (4.0f, 4.0f, 436.0f, 322.0f);

    const auto pixelsOffLabel = [&] (const juce::String& label, float plateX, juce::Font font) {
        const juce::Rectangle<float> labelArea (plateX + 5.0f, 294.0f, 64.0f, 10.0f);
        auto reference = image.createCopy();

        {
            // The plate, the label, and the gloss over the face.
            juce::Graphics g (reference);
            g.setColour (juce::Colour (0xffbcbba8));
            g.fillRect (labelArea.getSmallestIntegerContainer());
            g.setColour (juce::Colour (0xff292b29).withAlpha (0.8f));
            g.setFont (font);
            g.drawText (label, labelArea, juce::Justification::centredLeft, true);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), face.getX(), face.getY(),
                                                     juce::Colours::white.withAlpha (0.0f), face.getRight(), face.getCentreY(), false));
            g.fillRect (labelArea.getSmallestIntegerContainer());
        }

        return differingPixels (image, reference, innerPixels (labelArea), 2);
    };

    EXPECT_EQ (pixelsOffLabel ("CURRENT", 12.0f, juce::Font (8.0f)), 0);
    EXPECT_GT (pixelsOffLabel ("CURRENT", 12.0f, editorFont (8.0f)), 0);
    EXPECT_EQ (pixelsOffLabel ("MAX", 358.0f, editorFont (8.0f)), 0);
    EXPECT_GT (pixelsOffLabel ("MAX", 358.0f, juce::Font (8.0f)), 0);
}

TEST_F (VuDialPaint, SmallDialsDropTheirSmallLabels)
{
    // Width 320; the height sets the radius: 100 (below 105: no -2 and -1 labels), 88 (also no
    // percent labels) and 150 (every label).
    struct Case { float height, radius; bool minusTwoLabel, percentLabels; };
    const Case cases[] { { 232.25f, 150.0f, true, true }, { 180.1667f, 100.0f, false, true }, { 167.6667f, 88.0f, false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("radius " + juce::String (c.radius));
        const juce::Rectangle<float> dial (0.0f, 0.0f, 320.0f, c.height);
        ASSERT_NEAR (vuScaleRadius (dial.getWidth(), dial.getHeight()), c.radius, 0.01f);

        const juce::Point<float> centre (160.0f, c.height - 35.0f);
        const auto image = drawDial (dial, {}, { 330, 250 });

        const auto minusTwo = onRadius (centre, c.radius + 21.0f, -2.0);
        EXPECT_EQ (inkPixels (image, juce::Rectangle<float> (8.0f, 8.0f).withCentre (minusTwo).toNearestInt()) > 0, c.minusTwoLabel);

        const auto sixty = onRadius (centre, c.radius - 16.0f, vuForPercent (60));
        EXPECT_EQ (inkPixels (image, juce::Rectangle<float> (10.0f, 6.0f).withCentre (sixty).toNearestInt()) > 0, c.percentLabels);
    }
}

//==================================================================================================
// The VU panel in the editor: the title and the two dials drawn from the displayed readings.

class VuPanelPaint : public PaintedEditorTest
{
protected:
    void SetUp() override
    {
        h.processor->displayMode = 1;
        editor.resized();
        h.processor->vuLedSustainMs = -1.0f;
        readings = liveVuReadings();
        readings.clipLatched[1] = true;
    }

    /** The editor's dial of a channel against the dial drawn alone with the given arguments. */
    int pixelsOffDial (const juce::Image& image, int ch, const DialArgs& expected, int view = 1)
    {
        const auto dials = layoutVuDials (layoutPanels (image.getWidth(), image.getHeight(), view).vu, view);
        const auto area = ch == 0 ? dials.left : dials.right;
        return differingPixels (image, drawDial (area, expected, image.getBounds(), image.getFormat()), dialPixels (area));
    }
};

TEST_F (VuPanelPaint, DialsShowTheDisplayedReadings)
{
    // 0 VU at -18 dBFS; the marker follows the falling peak hold; held lamps: OL above 0 VU, CLIP latched.
    const auto image = paintEditor (editor);
    EXPECT_EQ (pixelsOffDial (image, 0, { "LEFT", -2.0, 1.0, true, false, true }), 0);
    EXPECT_EQ (pixelsOffDial (image, 1, { "RIGHT", 3.0, -1.5, false, true, true }), 0);

    // Held until cleared: the marker shows the maximum since the last clear.
    h.processor->vuPeakHoldMs = -1.0f;
    EXPECT_EQ (pixelsOffDial (paintEditor (editor), 0, { "LEFT", -2.0, 2.0, true, false, true }), 0);
}

// The dials keep parts of their drawing from one paint to the next; each new size and view moves them.
TEST_F (VuPanelPaint, DialsFollowResizesAndViews)
{
    const std::tuple<int, int, int> shown[] { { 1180, 940, 1 }, { 960, 820, 1 }, { 960, 820, 0 },
                                              { 1800, 1400, 0 }, { 1800, 1400, 1 }, { 1180, 940, 1 } };

    for (auto [width, height, view] : shown)
    {
        h.processor->displayMode = view;
        editor.setSize (width, height);
        editor.resized();
        const auto image = paintEditor (editor);
        EXPECT_EQ (pixelsOffDial (image, 0, { "LEFT", -2.0, 1.0, true, false, true }, view), 0) << width << " " << view;
        EXPECT_EQ (pixelsOffDial (image, 1, { "RIGHT", 3.0, -1.5, false, true, true }, view), 0) << width << " " << view;
    }
}

TEST_F (VuPanelPaint, ClearingPeaksDarkensMarkersAndLamps)
{
    h.processor->vuPeakHoldMs = -1.0f;
    a.clearPeaks();

    const auto image = paintEditor (editor);
    EXPECT_EQ (pixelsOffDial (image, 0, { "LEFT", -2.0, -inf, false, false, true }), 0);
    EXPECT_EQ (pixelsOffDial (image, 1, { "RIGHT", 3.0, -inf, false, false, true }), 0);
}

TEST_F (VuPanelPaint, MonoAndRestingDials)
{
    readings.numChannels = 1;
    auto image = paintEditor (editor);
    EXPECT_EQ (pixelsOffDial (image, 0, { "MONO", -2.0, 1.0, true, false, true }), 0);
    EXPECT_EQ (pixelsOffDial (image, 1, { "RIGHT", 3.0, -1.5, false, true, false }), 0);

    readings.numChannels = 2;
    a.fileResultsShown = true;
    image = paintEditor (editor);
    EXPECT_EQ (pixelsOffDial (image, 0, { "LEFT", -2.0, 1.0, true, false, false }), 0);

    a.fileResultsShown = false;
    readings.elapsedSeconds = 0.0;
    image = paintEditor (editor);
    EXPECT_EQ (pixelsOffDial (image, 1, { "RIGHT", 3.0, -1.5, false, true, false }), 0);
}

TEST_F (VuPanelPaint, LampsFlashForTheSustainAfterAnEvent)
{
    h.processor->vuLedSustainMs = 1000.0f;
    a.lastSnapshotTimeMs = 0.0;    // no snapshot yet: the readings' times alone count

    struct Case { double seconds; bool lit; };

    for (const auto& c : { Case { 0.05, true }, Case { 0.3, true }, Case { 0.42, false }, Case { 1.05, false } })
    {
        readings.secondsSinceOver[0] = c.seconds;
        readings.secondsSinceOver[1] = readings.secondsSinceClip[1] = inf;
        EXPECT_EQ (pixelsOffDial (paintEditor (editor), 0, { "LEFT", -2.0, 1.0, c.lit, false, true }), 0) << c.seconds << " s";
    }

    // No snapshot for 1.1 s (paused metering, a stopped host): an over that was fresh then is past
    // the sustain now.
    readings.secondsSinceOver[0] = 0.0;
    a.lastSnapshotTimeMs = juce::Time::getMillisecondCounterHiRes() - 1100.0;
    EXPECT_EQ (pixelsOffDial (paintEditor (editor), 0, { "LEFT", -2.0, 1.0, false, false, true }), 0);
}

TEST_F (VuPanelPaint, TitleNamesTheCalibration)
{
    const juce::Rectangle<float> title { 196.0f, 266.0f, 942.0f, 20.0f };    // the VU view's panel is R

    for (auto [reference, text] : { std::pair { -18.0f, "-18" }, { -20.0f, "-20" }, { -8.0f, "-8" } })
    {
        h.processor->vuReference = reference;
        EXPECT_EQ (pixelsOffText (paintEditor (editor),
                                  { juce::String ("STEREO VU / 300 ms / 0 VU = ") + text + " dBFS / CLICK DIAL TO CLEAR", title,
                                    editorFont (12.0f), a.mutedTextColour },
                                  a.panelColour),
                   0)
            << text;
    }
}

//==================================================================================================
// The level-bar column at the initial size: (24, 218, 140, 539), scale 292 (0 dBFS) to 613 (-60).

class LevelBarPaint : public PaintedEditorTest
{
protected:
    const LevelBarGeometry bars = layoutLevelBars ({ 24.0f, 218.0f, 140.0f, 539.0f });
    const juce::Colour green { 0xff55cc85 }, yellow { 0xfff0c34e }, red { 0xffed6464 };

    juce::Colour barAt (const juce::Image& image, int ch, double dbfs)
    {
        return image.getPixelAt ((int) bars.barX[ch] + 12, (int) bars.yFor (dbfs));
    }

    ExpectedText scaleText (const juce::String& text, double dbfs, juce::Colour colour) const
    {
        return { text, { 74.0f, bars.yFor (dbfs) - 7.0f, 40.0f, 14.0f }, editorFont (10.0f), colour, juce::Justification::centred };
    }
};

TEST_F (LevelBarPaint, ModeTitles)
{
    const std::pair<int, const char*> cases[] {
        { -1, "PEAK / dBFS" }, { 0, "PEAK / dBFS" }, { 1, "PPM DIN / dBFS" }, { 2, "K-20 / dBr" },
        { 3, "K-14 / dBr" },   { 4, "K-12 / dBr" },  { 9, "K-12 / dBr" },
    };

    for (auto [mode, title] : cases)
    {
        h.processor->levelMode = mode;
        EXPECT_EQ (pixelsOffText (paintEditor (editor), { title, { 42, 230, 104, 20 }, editorFont (12.0f), a.mutedTextColour },
                                  a.panelColour),
                   0)
            << mode;
    }
}

TEST_F (LevelBarPaint, KTwentyScale)
{
    h.processor->levelMode = 2;
    const auto image = paintEditor (editor);
    const auto muted = a.mutedTextColour;

    // From the top: 20 in red, 14, 8, no label at -18 dBFS (it would read 2), the accent 0 at -20 dBFS
    // and -4 at -24 dBFS; -40 at the bottom.
    const auto top = juce::Rectangle<float> (74.0f, bars.yFor (0.0) - 7.0f, 40.0f, bars.yFor (-24.0) - bars.yFor (0.0) + 14.0f);
    EXPECT_EQ (pixelsOffTexts (image, innerPixels (top), a.panelColour,
                               { scaleText ("20", 0.0, juce::Colour (0xffed7474)), scaleText ("14", -6.0, muted),
                                 scaleText ("8", -12.0, muted), scaleText ("0", -20.0, a.accentColour), scaleText ("-4", -24.0, muted) }),
               0);
    EXPECT_EQ (pixelsOffText (image, scaleText ("-40", -60.0, muted), a.panelColour), 0);

    // The reference line crosses both bars at -20 dBFS, 2 pixels beyond each side.
    for (int ch = 0; ch < 2; ++ch)
        for (auto x : { bars.barX[ch] - 1.0f, bars.barX[ch] + 25.0f })
        {
            const auto line = image.getPixelAt ((int) x, (int) bars.yFor (-20.0));
            EXPECT_GT (line.getGreen(), 150) << ch;
            EXPECT_LT (line.getRed(), 130) << ch;
        }
}

TEST_F (LevelBarPaint, SegmentsInSamplePeakMode)
{
    // Steady at -20 dBFS: green up to -20 only.
    readings.peak100msDb[0] = readings.peakHoldDb[0] = -20.0;
    readings.peak100msDb[1] = readings.peakHoldDb[1] = -3.0;
    const auto image = paintEditor (editor);

    EXPECT_EQ (barAt (image, 0, -31.5), green);
    EXPECT_EQ (barAt (image, 0, -19.5), a.backgroundColour);

    // At -3 dBFS: green to -18, yellow to -6, red to -3.
    EXPECT_EQ (barAt (image, 1, -31.5), green);
    EXPECT_EQ (barAt (image, 1, -10.5), yellow);
    EXPECT_EQ (barAt (image, 1, -4.5), red);
    EXPECT_EQ (barAt (image, 1, -1.5), a.backgroundColour);
}

TEST_F (LevelBarPaint, KModeSegmentsAndAFullBar)
{
    h.processor->levelMode = 2;
    readings.rmsDb[0] = -10.0;    // K-20: green to -20, yellow to -16, red above
    auto image = paintEditor (editor);
    EXPECT_EQ (barAt (image, 0, -22.5), green);
    EXPECT_EQ (barAt (image, 0, -17.0), yellow);
    EXPECT_EQ (barAt (image, 0, -13.5), red);
    EXPECT_EQ (barAt (image, 0, -7.5), a.backgroundColour);

    // Above full scale the bar is full, and no higher.
    h.processor->levelMode = 1;
    readings.ppmDb[1] = 3.0;
    image = paintEditor (editor);
    EXPECT_EQ (image.getPixelAt (132, 293), red);
    EXPECT_EQ (image.getPixelAt (132, 290), a.panelColour);
}

TEST_F (LevelBarPaint, PeakHoldMarker)
{
    struct Case { double hold; int y; juce::Colour colour; };
    const Case cases[] {
        { 1.0, 293, juce::Colour (0xffff5252) },    // clipped: red, inside the top of the bar
        { -12.0, 357, juce::Colour (0xffffffff) },
        { -59.9, 611, juce::Colour (0xffffffff) },  // kept 2.5 above the bottom
    };

    for (const auto& c : cases)
    {
        readings.peakHoldDb[0] = c.hold;
        const auto image = paintEditor (editor);
        EXPECT_EQ (image.getPixelAt (43, c.y), c.colour) << c.hold;
        EXPECT_NE (image.getPixelAt (43, 613), c.colour) << c.hold;
    }

    readings.peakHoldDb[0] = -60.0;
    EXPECT_EQ (paintEditor (editor).getPixelAt (43, 611), a.panelColour);
}

TEST_F (LevelBarPaint, ReadoutsAndCrest)
{
    readings.peakSinceResetDb[0] = -3.04;
    readings.peakSinceResetDb[1] = -inf;
    readings.rms100msDb[0] = -20.0;
    readings.rms100msDb[1] = -99.0;
    readings.crestDb[0] = 3.01;
    readings.crestDb[1] = 14.2;

    const auto muted = a.mutedTextColour;
    const auto white = juce::Colour (0xffffffff);
    const auto readout = [&] (const juce::String& text, int ch, int row) {
        return ExpectedText { text, bars.readout (ch, row), editorFont (10.0f), muted, juce::Justification::centred };
    };
    const auto crestRow = [&] (const juce::String& text, float y, float height, float size, juce::Colour colour) {
        return ExpectedText { text, { 40.0f, y, 108.0f, height }, editorFont (size), colour };
    };

    auto image = paintEditor (editor);

    for (const auto& text : { readout ("L", 0, 0), readout ("PK -3.0", 0, 1), readout ("RMS -20.0", 0, 2),
                              readout ("R", 1, 0), readout ("PK --", 1, 1), readout ("RMS --", 1, 2) })
        EXPECT_EQ (pixelsOffText (image, text, a.panelColour), 0) << text.text;

    // The crest block (40, 679, 108, 62): a heading and one row per channel.
    for (const auto& text : { crestRow ("CREST / capture", 679.0f, 18.0f, 11.0f, muted),
                              crestRow ("L  3.0 dB", 697.0f, 20.0f, 14.0f, white),
                              crestRow ("R  14.2 dB", 717.0f, 24.0f, 14.0f, white) })
        EXPECT_EQ (pixelsOffText (image, text, a.panelColour), 0) << text.text;

    // Mono: the left bar is MONO, the right crest "--"; K modes read the level against their reference.
    readings.numChannels = 1;
    readings.rmsDb[0] = -30.0;
    h.processor->levelMode = 3;
    image = paintEditor (editor);

    for (const auto& text : { readout ("MONO", 0, 0), readout ("K -16.0", 0, 2) })
        EXPECT_EQ (pixelsOffText (image, text, a.panelColour), 0) << text.text;

    EXPECT_EQ (pixelsOffText (image, crestRow ("R  -- dB", 717.0f, 24.0f, 14.0f, white), a.panelColour), 0);
}
} // namespace
