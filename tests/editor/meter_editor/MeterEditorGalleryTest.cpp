// Every view at the smallest, the initial and the largest size after half a minute of programme
// with antiphase bass and a strong resonance, checked for drawn panels and the analyser's flags and
// written as PNGs into the build folder's gallery for a reviewer.
#include "PaintTestSupport.h"

#include "editor/layout_and_format/EditorLayout.h"
#include "editor/painting/ProDetectionPanel.h"
#include "editor/painting/SpectrumPlot.h"
#include "editor/painting/StereoScope.h"

namespace
{
using namespace paint_test;
namespace plot = spectrum_plot;

struct GallerySize
{
    int width, height;
};

juce::File galleryFile (int view, const GallerySize& size, int scale = 1)
{
    const auto name = juce::String (viewDescriptions[view].name).toLowerCase().replaceCharacter (' ', '-');
    return juce::File (ONDREL_GALLERY_DIR).getChildFile ("view" + juce::String (view) + "-" + name + "-"
                                                         + juce::String (size.width) + "x" + juce::String (size.height)
                                                         + (scale != 1 ? "-at-" + juce::String (scale) + "x" : juce::String())
                                                         + ".png");
}

void writePng (const juce::Image& image, const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory() || file.getParentDirectory().isDirectory());
    file.deleteFile();

    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** A panel as drawn: its card covers most of the rectangle (the level bars' wells are background),
    and something besides the card shows on it.
*/
void expectDrawnPanel (const juce::Image& image, const char* name, juce::Rectangle<float> panel, juce::Colour background,
                       juce::Colour card, bool hasCard = true)
{
    SCOPED_TRACE (name);
    ASSERT_FALSE (panel.isEmpty());

    const auto inside = panel.reduced (12.0f).getSmallestIntegerContainer();
    const auto area = inside.getWidth() * inside.getHeight();

    if (hasCard)
    {
        EXPECT_GT (pixelsOtherThan (image, inside, { background }), area * 3 / 4) << "the card does not cover the panel";
    }

    EXPECT_GT (pixelsOtherThan (image, inside, { background, card }), area / 200) << "nothing drawn on the card";
}

/** Held flags on the spectrum: the shaded 20-120 Hz band with its label and the box of the first
    held resonance with its text. The box is nearly opaque: the card hardly shows through it, the
    spectrogram a little.
*/
void expectSpectrumFlags (const juce::Image& image, juce::Rectangle<float> plotArea, bool spectrogram,
                          const ondrel::ProAnalyser& pro, juce::Colour boxColour, juce::Colour textColour)
{
    const auto& band = pro.bands[0];
    const auto label = plot::phaseBandLabelBox (plotArea, band.lowHz, band.highHz).toNearestInt();
    EXPECT_GT (countPixels (image, label, nearTo (juce::Colour (plot::phaseColour), 40)), 20) << "no PHASE label";

    const auto x = plot::xForFrequency (plotArea, pro.heldResonances[0].frequencyHz);
    const auto box = plot::resonanceLabelBox (plotArea, x, 0).toNearestInt().reduced (2);
    EXPECT_GT (countPixels (image, box, nearTo (boxColour, spectrogram ? 24 : 3)), box.getWidth() * box.getHeight() / 3) << "no RES box";
    EXPECT_GT (countPixels (image, box, nearTo (textColour, 40)), 20) << "no RES text";
}

/** The spectrogram fills the whole plot after 30 s: every row of a column between two grid lines
    away from the labels shows the image, not the card.
*/
void expectFullSpectrogram (const juce::Image& image, juce::Rectangle<float> plotArea, juce::Colour card)
{
    const auto x = (int) plot::xForFrequency (plotArea, 3500.0);
    const juce::Rectangle<int> column (x, (int) plotArea.getY() + 2, 1, (int) plotArea.getHeight() - 4);
    EXPECT_EQ (countPixels (image, column, nearTo (card, 3)), 0) << "the spectrogram does not fill the plot";
}

/** The stereo field shows the held outline (unfaded, 0.7 opaque on the card) and the live trace. */
void expectStereoField (const juce::Image& image, juce::Rectangle<float> card, juce::Colour cardColour,
                        juce::Colour outlineColour, juce::Colour traceColour)
{
    const auto square = stereo_scope::layout (card).clip;
    EXPECT_GT (countPixels (image, square, nearTo (cardColour.interpolatedWith (outlineColour, 0.7f), 40)), 30) << "no outline";
    EXPECT_GT (countPixels (image, square, nearTo (traceColour, 40)), 30) << "no trace";
}

class EditorGallery : public ::testing::TestWithParam<GallerySize>
{
protected:
    /** The editor as the screen shows it just after a tick: the last snapshot and the outline
        frames stamped at the time the painting draws at, a clock that stands still, so the live
        trace and the unfaded outline show however long the painting takes (a loaded machine, a
        sanitizer build).
    */
    juce::Image paintJustAfterTick (float scale = 1.0f)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        a.clockMs = [now] { return now; };
        a.lastSnapshotTimeMs = now;

        for (auto& frame : a.outlineHistory)
            frame.timeMs = now;

        return paintEditor (fed.editor(), scale);
    }

    FedEditor fed;
    MeterEditorTestAccess a { fed.access() };
};

TEST_P (EditorGallery, EveryViewAfterProgramme)
{
    const auto size = GetParam();
    auto& editor = fed.editor();

    // Latched lamps: the picture does not depend on how long painting and writing take. The longest
    // outline hold.
    fed.processor().vuLedSustainMs = -1.0f;
    fed.processor().stereoPersistence = 5.0f;
    editor.setSize (size.width, size.height);

    // The programme lowered under the flagged signal, long enough for a full spectrogram (its first
    // column needs a full 16,384-sample ring, then 300 columns of 100 ms), with one burst over full
    // scale two seconds before the end.
    const auto flagged = antiphaseLowEndAndResonance (FedEditor::sampleRate);
    const auto burst = (int64_t) (29.0 * FedEditor::sampleRate);
    fed.feed ([music = programme(), flagged, burst] (int64_t i, float& l, float& r)
              {
                  float fl, fr;
                  music (i, l, r);
                  flagged (i, fl, fr);
                  const auto gain = i >= burst && i < burst + 240 ? 4.0f : 1.0f;
                  l = gain * (0.3f * l + 0.6f * fl);
                  r = gain * (0.3f * r + 0.6f * fr);
              },
              31.0);

    const auto& r = a.currentSnapshot.readings;
    ASSERT_TRUE (r.integratedValid && r.shortTermValid && r.momentaryValid);
    ASSERT_GT (r.clippedSamples, 0u);
    ASSERT_GT (a.loudnessHistoryCount, 3u);
    ASSERT_EQ (a.spectrogramAnalyser.filledColumns, SpectrogramAnalyser::numColumns);

    const auto& pro = *a.proAnalyser;
    ASSERT_TRUE (pro.heldBandIssues[0]);
    ASSERT_GT (pro.heldResonanceCount, 0);
    ASSERT_FALSE (a.outlineHistory.empty());

    for (int view = 0; view < numViews; ++view)
    {
        SCOPED_TRACE ("view " + juce::String (view));
        fed.processor().displayMode = view;
        editor.resized();

        const auto image = paintJustAfterTick();
        const auto layout = layoutPanels (size.width, size.height, view);
        const auto& shows = viewDescriptions[view];

        expectDrawnPanel (image, "tiles", layout.tilePanel, a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "level bars", layout.levelBars, a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "loudness history", layout.history, a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "messages", layout.messages, a.backgroundColour, a.backgroundColour, false);

        // Every tile shows a value.
        for (int i = 0; i < PanelLayout::numTiles; ++i)
        {
            const auto valueRow = layout.tiles[i].withTrimmedTop (16.0f).withHeight (30.0f);
            EXPECT_GT (pixelsOffText (image, { "--", valueRow, editorFont (25.0f), a.accentColour }, a.panelColour), 0)
                << "tile " << i;
        }

        if (shows.vuPanel)
            expectDrawnPanel (image, "VU dials", layout.vu, a.backgroundColour, a.panelColour);

        if (shows.spectrumPanel)
        {
            expectDrawnPanel (image, "spectrum", layout.spectrum, a.backgroundColour, a.panelColour);

            const auto q = plot::plotArea (layout.spectrum);
            expectSpectrumFlags (image, q, shows.alwaysSpectrogram, pro, a.backgroundColour, a.warmAccentColour);

            if (shows.alwaysSpectrogram)
                expectFullSpectrogram (image, q, a.panelColour);
        }

        if (shows.stereoPanel)
        {
            expectDrawnPanel (image, "stereo field", layout.stereo, a.backgroundColour, a.panelColour);
            expectStereoField (image, layout.stereo, a.panelColour, a.warmAccentColour, a.accentColour);
        }

        if (shows.proPanel)
        {
            expectDrawnPanel (image, "pro detection", layout.pro, a.backgroundColour, a.panelColour);

            // The flagged band's row and the resonance rows are drawn warm.
            const auto content = pro_panel::describe (pro, layout.pro, r.numChannels, false, fed.processor().phaseThreshold.load());
            const auto warmRows = std::count_if (content.texts.begin(), content.texts.end(), [&] (const pro_panel::Text& text)
            {
                return text.tone == pro_panel::Tone::warm
                    && countPixels (image, text.box.toNearestInt(), nearTo (a.warmAccentColour, 40)) > 10;
            });
            EXPECT_GE (warmRows, 2);
        }

        writePng (image, galleryFile (view, size, 1));
    }

    // The view with the most panels as a screen at twice the resolution shows it (a HiDPI display, a
    // host's content scale of 2): every panel drawn where the layout puts it, twice as large.
    if (size.width == 1180)
    {
        fed.processor().displayMode = 0;
        editor.resized();

        const auto image = paintJustAfterTick (2.0f);
        const auto layout = layoutPanels (size.width, size.height, 0);
        const auto twice = [] (juce::Rectangle<float> area) { return area * 2.0f; };
        ASSERT_EQ (image.getBounds(), editor.getLocalBounds() * 2);

        expectDrawnPanel (image, "tiles at 2x", twice (layout.tilePanel), a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "level bars at 2x", twice (layout.levelBars), a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "VU dials at 2x", twice (layout.vu), a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "spectrum at 2x", twice (layout.spectrum), a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "stereo field at 2x", twice (layout.stereo), a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "loudness history at 2x", twice (layout.history), a.backgroundColour, a.panelColour);

        writePng (image, galleryFile (0, size, 2));
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorGallery,
                          ::testing::Values (GallerySize { 1180, 940 }, GallerySize { 960, 820 }, GallerySize { 1800, 1400 }));
} // namespace
