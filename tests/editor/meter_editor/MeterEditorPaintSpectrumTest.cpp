// The spectrum card painted into an image: spectrogram fill and scrolling, curve, grid and the
// analyser's held flags, checked at positions computed from the plot.
#include "PaintTestSupport.h"
#include "editor/painting/SpectrumPlot.h"
#include "editor/display_analysis/SpectrumTestSignals.h"

namespace
{
using namespace editor_test;
using namespace paint_test;
namespace plot = spectrum_plot;
using IntRect = juce::Rectangle<int>;

constexpr double rate = 48000.0;

struct SpectrumPainting
{
    SpectrumPainting()
    {
        a.proAnalyser = std::make_shared<ondrel::ProAnalyser>();
    }

    /** The card and its contents on the panel colour, as the editor paints them in a view. */
    juce::Image paint (int view, juce::Rectangle<float> card = {})
    {
        h.processor->displayMode = view;

        if (card.isEmpty())
            card = layoutPanels (1180, 940, view).spectrum;

        juce::Image image (juce::Image::ARGB, 1180, 940, true);
        juce::Graphics g (image);
        g.fillAll (a.panelColour);
        a.drawSpectrumCard (g, card, view);
        a.drawSpectrumPanel (g, card, view);
        return image;
    }

    juce::Rectangle<float> plotOf (int view) const { return plot::plotArea (layoutPanels (1180, 940, view).spectrum); }

    EditorHarness h;
    MeterEditorTestAccess a { h.openHostEditor() };
};

// Feeds the spectrogram the way the refresh loop does, 1024 samples a block, until the given
// number of further columns has been written.
struct SpectrogramFeed
{
    void columns (SpectrogramAnalyser& s, const protest::StereoSource& source, int count)
    {
        std::vector<float> left, right;

        while (count > 0)
        {
            const auto before = s.writeColumn;
            protest::render (source, position, 1024, left, right);
            s.processSpectrogram (left.data(), right.data(), 1024, block++, rate);
            position += 1024;

            if (s.writeColumn != before)
                --count;
        }
    }

    uint64_t block = 1;
    int64_t position = 0;
};

const protest::StereoSource silence = [] (int64_t, float& l, float& r) { l = r = 0.0f; };

// A pixel of the spectrogram image rather than of the bare card.
bool spectrogramPixel (juce::Colour c)
{
    return ! near (c, juce::Colour (0xff191f27), 3) && ! near (c, juce::Colour (0xff101419), 3);
}

// Between the 3 kHz and 4 kHz grid lines, away from every label.
int clearColumn (juce::Rectangle<float> q)
{
    return (int) plot::xForFrequency (q, 3500.0);
}

TEST (SpectrumPanelPaint, SpectrogramFillsFromTheBottomAndScrollsUp)
{
    SpectrumPainting p;
    const auto q = p.plotOf (5);
    const auto x = clearColumn (q);
    const auto rowHeight = q.getHeight() / 300.0f;
    SpectrogramFeed feed;
    const auto noise = protest::whiteNoise (0.5, false);

    const auto column = [&] (const juce::Image& image, float fromY, float toY, const std::function<bool (juce::Colour)>& test)
    {
        return countPixels (image, IntRect (x, (int) fromY, 1, (int) (toY - fromY)), test) == (int) (toY - fromY);
    };

    // 120 columns, 12 s: the lower 120/300 of the plot, nothing above.
    feed.columns (p.a.spectrogramAnalyser, noise, 120);
    auto image = p.paint (5);
    const auto top = q.getBottom() - 120.0f * rowHeight;
    EXPECT_TRUE (column (image, top + 2.0f, q.getBottom() - 2.0f, spectrogramPixel));
    EXPECT_TRUE (column (image, q.getY() + 20.0f, top - 2.0f, nearTo (p.a.panelColour, 3)));

    // 300 columns, 30 s: the whole plot.
    feed.columns (p.a.spectrogramAnalyser, noise, 180);
    image = p.paint (5);
    EXPECT_TRUE (column (image, q.getY() + 2.0f, q.getBottom() - 2.0f, spectrogramPixel));

    // Then 5 s of silence: the newest rows at the bottom edge are dark, the noise moved up. (The first
    // silent columns still hold the end of the noise in their 16384-sample window.)
    feed.columns (p.a.spectrogramAnalyser, silence, 50);
    ASSERT_EQ (p.a.spectrogramAnalyser.writeColumn, 50);
    image = p.paint (5);
    EXPECT_TRUE (column (image, q.getBottom() - 45.0f * rowHeight, q.getBottom() - 2.0f, nearTo (p.a.backgroundColour, 3)));
    EXPECT_TRUE (column (image, q.getY() + 2.0f, q.getBottom() - 55.0f * rowHeight, spectrogramPixel));

    // The same analyser in spectrum mode draws no image (looked at between two level lines).
    image = p.paint (2);
    EXPECT_TRUE (column (image, plot::yForLevel (q, -20.0) + 3.0f, plot::yForLevel (q, -40.0) - 3.0f,
                         nearTo (p.a.panelColour, 3)));
}

// The held curve peaks at the sine's frequency and level; an analyser that is not yet full draws
// it along the bottom edge.
TEST (SpectrumPanelPaint, CurveShowsTheHeldSpectrum)
{
    SpectrumPainting p;
    const auto q = p.plotOf (2);
    const auto accent = nearTo (p.a.accentColour, 25);    // the legend's ramp passes within 40
    const auto plotPixels = q.toNearestInt().expanded (2);

    auto image = p.paint (2);
    const auto onBottom = countPixels (image, IntRect (plotPixels.getX(), (int) q.getBottom() - 2, plotPixels.getWidth(), 4), accent);
    EXPECT_GT (onBottom, 900);
    EXPECT_EQ (countPixels (image, plotPixels, accent), onBottom);

    spectrum_test::BlockFeeder feeder;
    feeder.push (p.a.spectrumAnalyser, spectrum_test::sine (SpectrumAnalyser::fftSize, 341.0, 0.5f, 0.5f), 1024, rate);
    ASSERT_TRUE (p.a.spectrumAnalyser.computeSpectrum());
    image = p.paint (2);

    // The highest row with curve pixels, and where the curve lies in it.
    auto top = plotPixels.getY();

    while (top < plotPixels.getBottom() && countPixels (image, plotPixels.withY (top).withHeight (1), accent) == 0)
        ++top;

    const auto row = plotPixels.withY (top).withHeight (1);
    auto left = row.getX();

    while (left < row.getRight() && countPixels (image, row.withX (left).withWidth (1), accent) == 0)
        ++left;

    const juce::Point<int> highest { left, top };

    EXPECT_NEAR (highest.x, plot::xForFrequency (q, 341.0 * rate / SpectrumAnalyser::fftSize), 3.0);
    EXPECT_NEAR (highest.y, plot::yForLevel (q, -6.02), 3.0);

    // In spectrogram mode the curve is gone.
    p.h.processor->spectrogramPanel = true;
    EXPECT_EQ (countPixels (p.paint (2), plotPixels, accent), 0);
}

TEST (SpectrumPanelPaint, LowPlotsShowOnlyTheOuterLevelLines)
{
    SpectrumPainting p;
    const auto grid = [&p] (juce::Colour c) { return ! near (c, p.a.panelColour, 3); };

    for (const auto cardHeight : { 126.0f, 200.0f })
    {
        const juce::Rectangle<float> card { 100.0f, 100.0f, 600.0f, cardHeight };
        const auto q = plot::plotArea (card);
        const auto image = p.paint (2, card);
        const auto x = (int) plot::xForFrequency (q, 350.0);    // between the 300 and 400 Hz lines

        for (const auto db : plot::levelGridDb)
        {
            const auto y = (int) plot::yForLevel (q, db);
            const auto drawn = countPixels (image, { x, y - 1, 1, 3 }, grid) > 0;
            EXPECT_EQ (drawn, cardHeight > 126.0f || db == -60 || db == 0) << cardHeight << " " << db;
        }
    }
}

struct OverlayCase
{
    const char* name;
    bool showIssues, fileResults;
    int channels;
    bool phase, resonances;
};

// PHASE bands need live stereo input and issue flags on; RES markers live input and issue flags.
TEST (SpectrumPanelPaint, PhaseShadingOnlyForHeldBands)
{
    const OverlayCase cases[] {
        { "live stereo", true, false, 2, true, true },
        { "mono", true, false, 1, false, true },
        { "file results", true, true, 2, false, false },
        { "issue flags off", false, false, 2, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumPainting p;
        const auto q = p.plotOf (2);
        p.h.processor->showSpectrumIssues = c.showIssues;
        p.a.fileResultsShown = c.fileResults;
        p.a.currentSnapshot.readings.numChannels = c.channels;
        auto& pro = *p.a.proAnalyser;
        const auto plain = p.paint (2);

        pro.heldBandIssues[1] = pro.heldBandIssues[3] = true;
        pro.heldResonances[0] = { 1000.0, -30.0, 20.0, 2.0 };
        pro.heldResonanceCount = 1;
        const auto flagged = p.paint (2);

        for (int b = 0; b < ondrel::ProAnalyser::numBands; ++b)
        {
            const auto& band = pro.bands[b];
            const auto x1 = (int) plot::xForFrequency (q, band.lowHz) + 4;
            const auto x2 = (int) plot::xForFrequency (q, band.highHz) - 4;
            const IntRect inside (x1, (int) q.getY() + 45, x2 - x1, (int) q.getHeight() - 70);    // below the labels
            const auto changed = differingPixels (plain, flagged, inside);

            const auto shaded = c.phase && pro.heldBandIssues[b];
            const auto resonanceMarker = b == 2 && c.resonances ? inside.getHeight() * 4 + 60 : 0;    // 1 kHz
            SCOPED_TRACE (b);

            if (shaded)
                EXPECT_GT (changed, inside.getWidth() * inside.getHeight() * 8 / 10);
            else
                EXPECT_LE (changed, resonanceMarker);

            const auto label = plot::phaseBandLabelBox (q, band.lowHz, band.highHz).toNearestInt();
            EXPECT_EQ (countPixels (flagged, label, nearTo (juce::Colour (plot::phaseColour), 40)) > 10, shaded);
        }
    }
}

// Four held resonances: a line each, label boxes for the first three, kept inside the plot at
// the edges; dots only in spectrum mode.
TEST (SpectrumPanelPaint, ResonanceMarkers)
{
    SpectrumPainting p;
    const auto q = p.plotOf (2);
    auto& pro = *p.a.proAnalyser;
    const double frequencies[] { 30.0, 19000.0, 1000.0, 5000.0, 25000.0 };

    for (size_t k = 0; k < std::size (frequencies); ++k)
        pro.heldResonances[k] = { frequencies[k], -30.0, 20.0, 2.0 };

    pro.heldResonanceCount = 5;

    const auto warm = nearTo (p.a.warmAccentColour, 30);
    const auto boxFill = nearTo (p.a.backgroundColour, 3);

    for (const auto view : { 2, 5 })
    {
        SCOPED_TRACE (view);
        const auto image = p.paint (view);

        for (int k = 0; k < 4; ++k)
        {
            const auto x = plot::xForFrequency (q, frequencies[k]);
            const auto lineX = (int) std::floor (x);
            EXPECT_GT (countPixels (image, IntRect (lineX - 1, (int) q.getBottom() - 30, 3, 20), warm), 19) << k;

            const auto dotX = lineX + 2;
            const auto dotY = (int) plot::yForLevel (q, -30.0);
            EXPECT_EQ (warm (image.getPixelAt (dotX, dotY)), view == 2) << k;

            // Box k < 3: filled in the background colour (nearly opaque) with warm text; the fourth
            // gets none. The text is looked for beside the marker's own line.
            const auto box = plot::resonanceLabelBox (q, x, k).toNearestInt();
            const auto filled = countPixels (image, box, boxFill);

            if (k < 3)
                EXPECT_GT (filled, box.getWidth() * box.getHeight() / 2) << k;
            else
                EXPECT_EQ (filled, 0);

            auto text = box.reduced (4, 2);
            const auto beside = text.removeFromLeft (lineX - 3 - text.getX());
            text.removeFromLeft (7);
            EXPECT_EQ (countPixels (image, beside, warm) + countPixels (image, text, warm) > 10, k < 3) << k;
        }

        // Near the edges the boxes start at the plot's left and end at its right.
        EXPECT_EQ (plot::resonanceLabelBox (q, plot::xForFrequency (q, 30.0), 0).getX(), q.getX());
        EXPECT_TRUE (boxFill (image.getPixelAt ((int) q.getX() + 1, (int) q.getY() + 29)));
        EXPECT_FALSE (boxFill (image.getPixelAt ((int) q.getX() - 3, (int) q.getY() + 29)));
        EXPECT_TRUE (boxFill (image.getPixelAt ((int) q.getRight() - 2, (int) q.getY() + 47)));
        EXPECT_FALSE (boxFill (image.getPixelAt ((int) q.getRight() + 3, (int) q.getY() + 47)));

        // The resonance above 20 kHz is not pinned to the right edge.
        EXPECT_EQ (countPixels (image, IntRect ((int) q.getRight() - 1, (int) q.getBottom() - 30, 3, 20), warm), 0);
    }
}
} // namespace

// Live input through the processor and the refresh loop: antiphase bass flags the lowest band,
// a steady tone a resonance, and the painted editor shows both on the spectrum.
TEST (SpectrumPanelPaint, FlagsFromLiveInput)
{
    FedEditor fed;
    auto& editor = fed.editor();
    auto a = fed.access();

    fed.feed (antiphaseLowEndAndResonance (rate), 3.0);
    const auto& pro = *a.proAnalyser;
    ASSERT_TRUE (pro.heldBandIssues[0]);
    ASSERT_FALSE (pro.heldBandIssues[4]);
    ASSERT_GT (pro.heldResonanceCount, 0);

    const auto image = paintEditor (editor);
    const auto q = plot::plotArea (layoutPanels (editor.getWidth(), editor.getHeight(), 0).spectrum);
    const auto reddish = [] (juce::Colour c) { return c.getRed() - c.getGreen() > 10; };
    const auto y = (int) plot::yForLevel (q, -85.0);    // below the curve

    EXPECT_TRUE (reddish (image.getPixelAt ((int) plot::xForFrequency (q, 55.0), y)));
    EXPECT_FALSE (reddish (image.getPixelAt ((int) plot::xForFrequency (q, 14000.0), y)));

    const auto x = (int) std::floor (plot::xForFrequency (q, pro.heldResonances[0].frequencyHz));
    EXPECT_NEAR (pro.heldResonances[0].frequencyHz, protest::binHz (427, rate), 1.0);
    EXPECT_GE (countPixels (image, { x - 1, y - 10, 3, 20 }, nearTo (a.warmAccentColour, 30)), 20);    // the marker line
}
