#include "MeterEditor.h"

#include "editor/painting/DevicePixels.h"
#include "EditorFonts.h"
#include "editor/layout_and_format/EditorFormat.h"
#include "editor/layout_and_format/EditorLayout.h"
#include "editor/painting/LevelBarScale.h"
#include "editor/painting/OpaqueLayers.h"
#include "editor/painting/ProDetectionPanel.h"
#include "editor/painting/SpectrumPlot.h"
#include "processor/MeterProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float cardCorner = 10.0f;
constexpr float titleFontHeight = 36.0f;

// The loudness history plots -48 LUFS at the bottom to 0 LUFS at the top.
constexpr double historyFloorLufs = -48.0;

float historyY (juce::Rectangle<float> plot, double lufs)
{
    const auto position = juce::jlimit (0.0, 1.0, (lufs - historyFloorLufs) / -historyFloorLufs);
    return (float) ((double) plot.getBottom() - position * (double) plot.getHeight());
}
} // namespace

// The static parts go through a layer painted once for the size, the view and the settings they
// show, and drawn as an image on every later repaint. The layer is the software renderer's own
// drawing of those parts at the device resolution the context maps them to (a display scale, a
// host's content scale), copied there pixel for pixel; it is renewed when that mapping changes by
// more than whole pixels. Other renderers draw them directly.
void MeterEditor::paint (juce::Graphics& g)
{
    const auto view = currentView();
    const auto layout = layoutPanels (getWidth(), getHeight(), view);

    // Clicks are tested against the dials as painted.
    vuDialArea = layout.vu;

    if (const auto device = device_pixels::transformOf (g))
    {
        const auto placement = device_pixels::split (*device);
        const auto key = currentStaticLayerKey (view, placement.withinPixel);

        if (! (key == staticLayerKey))    // the key holds the size and the mapping too
        {
            const auto size = getLocalBounds().toFloat().transformedBy (placement.withinPixel).getSmallestIntegerContainer();

            // Cleared, so a pixel the static parts leave to the live ones never shows stale memory.
            if (staticLayer.getWidth() != size.getRight() || staticLayer.getHeight() != size.getBottom())
                staticLayer = juce::Image (juce::Image::RGB, size.getRight(), size.getBottom(), true);

            juce::Graphics layerGraphics (staticLayer);
            layerGraphics.addTransform (placement.withinPixel);
            drawStaticParts (layerGraphics, layout, view);
            staticLayerKey = key;
        }

        const device_pixels::ScopedDevicePixels devicePixels (g);

        // Pixels the spectrogram covers in full are drawn by it alone.
        for (const auto& covered : spectrogramCoverage (layout, view, *device))
            g.excludeClipRegion (covered);

        g.drawImageAt (staticLayer, placement.wholePixels.x, placement.wholePixels.y);
    }
    else
    {
        drawStaticParts (g, layout, view);
    }

    drawLiveParts (g, layout, view);
}

bool MeterEditor::StaticLayerKey::operator== (const StaticLayerKey& other) const
{
    return width == other.width && height == other.height && view == other.view && levelMode == other.levelMode
        && vuReference == other.vuReference && spectrogram == other.spectrogram && mono == other.mono
        && fileResults == other.fileResults && deviceTransform == other.deviceTransform;
}

MeterEditor::StaticLayerKey MeterEditor::currentStaticLayerKey (int view, const juce::AffineTransform& deviceTransform) const
{
    StaticLayerKey key;
    key.deviceTransform = deviceTransform;
    key.width = getWidth();
    key.height = getHeight();
    key.view = view;
    key.levelMode = clampLevelMode (processor.levelMode.load());
    key.vuReference = processor.vuReference.load();
    key.spectrogram = spectrum_plot::showsSpectrogram (view, processor.spectrogramPanel.load());
    key.mono = currentSnapshot.readings.numChannels == 1;
    key.fileResults = fileResultsShown;
    return key;
}

// Back to front. The parts drawn here do not overlap one another out of order: each panel's card
// comes before what lies on it, and the VU panel comes last because its dial faces leave a plain
// font behind, which a later title would inherit.
void MeterEditor::drawStaticParts (juce::Graphics& g, const PanelLayout& layout, int view)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The background shows around the cards drawn over it.
    {
        const ScopedCoveredPixels underCards (g, { coveredPixels (layout.tilePanel, cardCorner),
                                                   coveredPixels (layout.levelBars, cardCorner),
                                                   coveredPixels (layout.history, cardCorner),
                                                   coveredPixels (layout.vu, cardCorner) });
        g.fillAll (backgroundColour);
    }

    drawHeader (g, layout.logo, layout.title);
    drawPanel (g, layout.tilePanel, {});
    drawLoudnessTileLabels (g, layout);

    if (! layout.pro.isEmpty())
        drawPanel (g, layout.pro, pro_panel::title (fileResultsShown));

    drawLevelBarCard (g, layout.levelBars);

    if (! layout.spectrum.isEmpty())
        drawSpectrumCard (g, layout.spectrum, view);

    if (! layout.stereo.isEmpty())
        drawStereoCard (g, layout.stereo);

    drawLevelBarScale (g, layout.levelBars);

    if (! layout.spectrum.isEmpty())
        drawSpectrumScale (g, layout.spectrum, view);

    if (! layout.stereo.isEmpty())
        drawStereoScope (g, layout.stereo);

    drawPanel (g, layout.history, "LOUDNESS HISTORY  /  LAST 10 MINUTES OF DISPLAYED LIVE INPUT");

    if (! layout.vu.isEmpty())
        drawVuPanel (g, layout.vu, view);
}

// Everything drawn from the current readings, in the order of the panels. Texts that only set a
// height keep the style of the font before them: here that is the bold of the header's title.
void MeterEditor::drawLiveParts (juce::Graphics& g, const PanelLayout& layout, int view) const
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setFont (boldFont (titleFontHeight));

    drawLoudnessTiles (g, layout);

    if (! layout.pro.isEmpty())
        drawProDetectionTexts (g, layout.pro);

    if (! layout.vu.isEmpty())
        drawVuReadings (g, layout.vu, view);

    drawLevelBars (g, layout.levelBars);

    if (! layout.spectrum.isEmpty())
        drawSpectrumContents (g, layout.spectrum, view);

    if (! layout.stereo.isEmpty())
        drawStereoTraces (g, layout.stereo);

    drawLoudnessCurve (g, layout.historyPlot);
    drawMessageStrip (g, layout.messages);
}

void MeterEditor::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) const
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (area, cardCorner);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (area, cardCorner, 1.0f);

    g.setColour (mutedTextColour);
    g.setFont (12.0f);
    g.drawText (title,
                juce::Rectangle<float> (area.getX() + 18.0f, area.getY() + 12.0f, juce::jmax (0.0f, area.getWidth() - 36.0f),
                                        juce::jmin (20.0f, juce::jmax (0.0f, area.getHeight() - 24.0f))),
                juce::Justification::centredLeft, true);
}

// A tile's rows from the top: its label, its value and its unit.
namespace
{
juce::Rectangle<float> tileRow (juce::Rectangle<float> tile, int row)
{
    constexpr float heights[] { 16.0f, 30.0f, 15.0f };

    for (int i = 0; i < row; ++i)
        tile.removeFromTop (heights[i]);

    return tile.withHeight (juce::jmin (heights[row], tile.getHeight()));
}
} // namespace

void MeterEditor::drawLoudnessTile (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                                    double value, const juce::String& unit, juce::Colour valueColour) const
{
    drawTileLabel (g, area, label);
    drawTileValue (g, area, value, valueColour);
    drawTileUnit (g, area, unit);
}

void MeterEditor::drawTileLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label) const
{
    g.setColour (mutedTextColour);
    g.setFont (12.0f);
    g.drawText (label, tileRow (area, 0), juce::Justification::centredLeft, true);
}

void MeterEditor::drawTileValue (juce::Graphics& g, juce::Rectangle<float> area, double value, juce::Colour valueColour) const
{
    g.setColour (valueColour);
    g.setFont (boldFont (25.0f));
    g.drawText (formatLevel (value, 1), tileRow (area, 1), juce::Justification::centredLeft, true);
}

void MeterEditor::drawTileUnit (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& unit) const
{
    g.setColour (mutedTextColour);
    g.setFont (11.0f);
    g.drawText (unit, tileRow (area, 2), juce::Justification::centredLeft, true);
}

// The logo is large: it is resampled once for the size it is drawn at (in physical pixels) and drawn
// from that copy on every later repaint.
void MeterEditor::drawHeader (juce::Graphics& g, juce::Rectangle<float> logoArea, juce::Rectangle<float> titleArea)
{
    if (logoImage.isValid())
    {
        const auto scale = (double) g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto width = juce::roundToInt ((double) logoArea.getWidth() * scale);
        const auto height = juce::roundToInt ((double) logoImage.getHeight() * (double) width
                                              / (double) logoImage.getWidth());

        if (width > 0 && height > 0 && (scaledLogoImage.getWidth() != width || scaledLogoImage.getHeight() != height))
            scaledLogoImage = logoImage.rescaled (width, height, juce::Graphics::highResamplingQuality);

        if (scaledLogoImage.isValid())
            g.drawImageWithin (scaledLogoImage, (int) logoArea.getX(), (int) logoArea.getY(), (int) logoArea.getWidth(),
                               (int) logoArea.getHeight(), juce::RectanglePlacement::centred, false);
    }

    g.setColour (accentColour);
    g.setFont (boldFont (titleFontHeight));
    g.drawText ("Meter", titleArea, juce::Justification::centredLeft, true);
}

// A loudness that is not valid yet is passed as -100, which the tile shows as "--".
std::array<MeterEditor::TileContent, PanelLayout::numTiles> MeterEditor::loudnessTileContents() const
{
    const auto& r = currentSnapshot.readings;
    constexpr auto none = MeterReadings::notMeasured;
    const juce::Colour white { 0xffffffff };

    const auto crestMeasured = r.elapsedSeconds > 0.0
                               && (std::isfinite (r.rmsSinceResetDb[0])
                                   || (r.numChannels == 2 && std::isfinite (r.rmsSinceResetDb[1])));

    return { { { "INTEGRATED", r.integratedValid ? r.integratedLufs : none, "LUFS  /  gated", accentColour, false },
               { "SHORT TERM", r.shortTermValid ? r.shortTermLufs : none, "LUFS  /  3 seconds", white, false },
               { "MOMENTARY", r.momentaryValid ? r.momentaryLufs : none, "LUFS  /  400 ms", white, false },
               { "TRUE PEAK*", r.truePeakDb, "dBTP  /  estimate", r.truePeakDb > -1.0 ? warmAccentColour : accentColour,
                 false },
               { "LOUDNESS RANGE", r.shortTermValid ? r.loudnessRange : none,
                 r.loudnessRangeValid ? "LU" : "LU  /  provisional <60s", white, true },
               { "TARGET DELTA", r.integratedValid ? r.integratedLufs - (double) processor.target.load() : none,
                 "LU / target", warmAccentColour, false },
               { "CREST FACTOR", crestMeasured ? r.crestFactorDb : none, "dB / capture peak-RMS", accentColour, false } } };
}

// The labels and the units that never change are static; they share no pixels with the values.
void MeterEditor::drawLoudnessTileLabels (juce::Graphics& g, const PanelLayout& layout) const
{
    const auto contents = loudnessTileContents();

    for (size_t i = 0; i < contents.size(); ++i)
    {
        drawTileLabel (g, layout.tiles[i], contents[i].label);

        if (! contents[i].unitChanges)
            drawTileUnit (g, layout.tiles[i], contents[i].unit);
    }
}

void MeterEditor::drawLoudnessTiles (juce::Graphics& g, const PanelLayout& layout) const
{
    const auto contents = loudnessTileContents();

    for (size_t i = 0; i < contents.size(); ++i)
    {
        drawTileValue (g, layout.tiles[i], contents[i].value, contents[i].valueColour);

        if (contents[i].unitChanges)
            drawTileUnit (g, layout.tiles[i], contents[i].unit);
    }
}

// One entry per second, oldest at the left edge; the x step is fixed, so the curve grows from the
// left until ten minutes fill the width and then scrolls.
void MeterEditor::drawLoudnessCurve (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const auto count = (int) std::min<uint64_t> (loudnessHistoryCount, (uint64_t) loudnessHistoryLength);
    const auto next = (int) (loudnessHistoryIndex % (uint64_t) loudnessHistoryLength);

    if (count > 0)
    {
        juce::Path curve;
        curve.preallocateSpace (3 * count);

        for (int i = 0; i < count; ++i)
        {
            const auto value = loudnessHistory[(next + loudnessHistoryLength + i - count) % loudnessHistoryLength];
            const auto x = plot.getX() + (float) i * plot.getWidth() / (float) (loudnessHistoryLength - 1);
            const juce::Point<float> point (x, historyY (plot, (double) value));

            if (i == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }

        g.setColour (accentColour);
        g.strokePath (curve, juce::PathStrokeType (1.5f));
    }

    g.setColour (warmAccentColour.withAlpha (0.5f));
    g.drawHorizontalLine ((int) historyY (plot, (double) processor.target.load()), plot.getX(), plot.getRight());
}

// The status line reaches the user through the recent messages, newest first.
void MeterEditor::drawMessageStrip (juce::Graphics& g, juce::Rectangle<float> strip) const
{
    const auto& r = currentSnapshot.readings;

    g.setColour (juce::Colours::white);
    g.setFont (12.0f);
    g.drawText (sourceLabel + "  /  " + formatNumber (r.elapsedSeconds, 1) + " s  /  " + juce::String (r.clippedSamples)
                    + " clipped samples" + "  /  PLR " + formatLevel (r.plrDb, 1) + " dB",
                strip.removeFromTop (22.0f), juce::Justification::centredLeft, true);

    g.setColour (warmAccentColour);
    g.setFont (11.0f);

    for (const auto& message : recentMessages)
        g.drawText (message, strip.removeFromTop (13.0f), juce::Justification::centredLeft, true);
}
