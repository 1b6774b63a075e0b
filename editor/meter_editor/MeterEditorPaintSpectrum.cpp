/*
 * Paints the spectrum card: a level curve of the live spectrum, or the spectrogram image, over one
 * frequency axis. A single test, made from the view and the processor's panel setting, picks
 * between the two and is repeated in each method, so title, scale, contents and coverage have to
 * pass it the same arguments. The scale goes down first and the contents over it, both placed
 * through the same plot area. A separate query reports which device pixels the spectrogram image
 * will hide, using the same blit calculation as the painting itself.
 */
#include "MeterEditor.h"

#include "editor/painting/DevicePixels.h"
#include "EditorFonts.h"
#include "editor/layout_and_format/EditorFormat.h"
#include "editor/painting/SpectrumPlot.h"
#include "processor/MeterProcessor.h"

namespace plot = spectrum_plot;

void MeterEditor::drawSpectrumCard (juce::Graphics& g, juce::Rectangle<float> area, int view) const
{
    drawPanel (g, area, plot::cardTitle (plot::showsSpectrogram (view, processor.spectrogramPanel.load())));
}

// The scale has to come first: its grid lines would otherwise run across the curve and the issue
// markers.
void MeterEditor::drawSpectrumPanel (juce::Graphics& g, juce::Rectangle<float> area, int view) const
{
    drawSpectrumScale (g, area, view);
    drawSpectrumContents (g, area, view);
}

// The static parts of the plot: the level grid of the spectrum and the frequency labels below the
// plot, which nothing else reaches.
void MeterEditor::drawSpectrumScale (juce::Graphics& g, juce::Rectangle<float> area, int view) const
{
    const auto q = plot::plotArea (area);
    g.setFont (10.0f);

    if (! plot::showsSpectrogram (view, processor.spectrogramPanel.load()))
    {
        for (const auto db : plot::levelGridDb)
        {
            // A level that fails this test loses its label along with its line.
            if (! plot::showsLevelLine (q, db))
                continue;

            const auto y = plot::yForLevel (q, db);
            g.setColour (juce::Colour (plot::levelGridColour));
            g.drawLine (q.getX(), y, q.getRight(), y, 1.2f);
            g.setColour (mutedTextColour);
            g.drawText (juce::String (db), plot::levelLabelBox (q, db), juce::Justification::left, true);
        }
    }

    // Set again because the grid loop does not run for the spectrogram, which would leave the
    // caller's colour in place for the frequency labels.
    g.setColour (mutedTextColour);

    for (const auto& label : plot::frequencyLabels (q))
        g.drawText (label.text, label.box, juce::Justification::centred, true);
}

// The image is drawn opaque, and nothing the live parts draw before it reaches into the plot, so
// whatever lies beneath these pixels never shows.
std::array<juce::Rectangle<int>, 2> MeterEditor::spectrogramCoverage (const PanelLayout& layout, int view,
                                                                       const juce::AffineTransform& deviceTransform) const
{
    // The rectangles start out empty, so an entry without a blit covers nothing, and an early
    // return reports no coverage at all.
    std::array<juce::Rectangle<int>, 2> covered;

    if (layout.spectrum.isEmpty() || ! plot::showsSpectrogram (view, processor.spectrogramPanel.load()))
        return covered;

    // These arguments must stay the same as in drawSpectrumContents. If the two differed, pixels
    // could be reported as hidden that the image does not paint.
    std::array<plot::SpectrogramBlit, 2> blits;
    const auto numBlits = plot::spectrogramBlits (plot::plotArea (layout.spectrum), spectrogramAnalyser.writeColumn,
                                                  spectrogramAnalyser.filledColumns, blits);

    // Worked out as the blit works out its footprint: under the mapping less its whole-pixel move.
    const auto placement = device_pixels::split (deviceTransform);

    // Each destination is mapped with the sub-pixel part of the transform only, and the
    // whole-pixel move is added afterwards, so the results are in device pixels rather than in the
    // component's coordinates.
    for (int i = 0; i < numBlits; ++i)
        covered[(size_t) i] = device_pixels::largestWithin (blits[(size_t) i].destination.toFloat()
                                                                .transformedBy (placement.withinPixel))
                              + placement.wholePixels;

    return covered;
}

// The live spectrum or the 30-second spectrogram over one frequency axis, with the analyser's held
// flags on top while live input is shown and issue flags are on: PHASE bands (stereo only) and RES
// markers.
void MeterEditor::drawSpectrumContents (juce::Graphics& g, juce::Rectangle<float> area, int view) const
{
    const auto spectrogram = plot::showsSpectrogram (view, processor.spectrogramPanel.load());
    const auto q = plot::plotArea (area);
    const auto& pro = *proAnalyser;
    // The phase flag builds on this one, so the issue setting and a shown scan switch off both
    // kinds of marker together.
    const auto showResonances = processor.showSpectrumIssues.load() && ! fileResultsShown;
    const auto showPhase = showResonances && currentSnapshot.readings.numChannels == 2;
    const juce::Colour phaseColour (plot::phaseColour);

    if (spectrogram)
    {
        std::array<plot::SpectrogramBlit, 2> blits;
        // Only the first numBlits entries are filled in, so the loop must not run over the whole
        // array.
        const auto numBlits = plot::spectrogramBlits (q, spectrogramAnalyser.writeColumn,
                                                      spectrogramAnalyser.filledColumns, blits);

        for (int i = 0; i < numBlits; ++i)
        {
            const auto& b = blits[(size_t) i];
            spectrogramBlit.draw (g, spectrogramAnalyser.spectrogramImage, b.firstSourceRow, b.numSourceRows, b.destination);
        }

        g.setColour (mutedTextColour);
        g.setFont (10.0f);

        for (const auto seconds : { 0, 10, 20 })
            g.drawText (juce::String (seconds) + " s", plot::timeLabelBox (q, seconds), juce::Justification::left, true);

        const auto legend = plot::legend (q);

        // The ramp is painted as strips one unit wide from the bar's left edge: segment 5 covers x
        // + 5 to x + 6. The bar therefore shows numSegments units of colour, whatever width its
        // rectangle has.
        for (int i = 0; i < plot::Legend::numSegments; ++i)
        {
            g.setColour (SpectrogramAnalyser::rampColour (plot::Legend::rampPosition (i)));
            g.fillRect (legend.bar.getX() + (float) i, legend.bar.getY(), 1.0f, legend.bar.getHeight());
        }

        g.setColour (mutedTextColour);
        g.drawText ("-90", legend.lowLabel, juce::Justification::left, true);
        g.drawText ("0 dBFS", legend.highLabel, juce::Justification::left, true);
    }

    // Shading goes over the image but under the frequency lines and the curve. The band edges and
    // labels wait for a second pass below, so that the curve cannot cross them out.
    if (showPhase)
    {
        g.setColour (phaseColour.withAlpha (plot::phaseShadingAlpha));

        for (int b = 0; b < ondrel::ProAnalyser::numBands; ++b)
        {
            if (! pro.heldBandIssues[b])
                continue;

            const auto x1 = plot::xForFrequency (q, pro.bands[b].lowHz);
            const auto x2 = plot::xForFrequency (q, pro.bands[b].highHz);
            g.fillRect (juce::Rectangle<float> (x1, q.getY(), x2 - x1, q.getHeight()));
        }
    }

    for (const auto& line : plot::frequencyLines())
    {
        const auto x = plot::xForFrequency (q, line.frequencyHz);
        g.setColour (juce::Colour (line.colour));
        g.drawLine (x, q.getY(), x, q.getBottom(), line.thickness);
    }

    if (! spectrogram)
    {
        juce::Path curve;
        // The cast drops a fractional column: a plot 300.7 wide gets 300 points.
        const auto columns = (int) q.getWidth();
        // A path stores three values for each point, a marker and two coordinates, so this
        // reserves room for the whole curve at once.
        curve.preallocateSpace (3 * columns);
        // Neighbouring columns share an edge, so the right edge's frequency and level are carried
        // over as the next left edge. For 300 columns this loop asks for 301 edge levels instead
        // of 600.
        auto f1 = plot::columnEdgeHz (q, 0);
        auto level1 = spectrumAnalyser.spectrumLevelAt (f1);

        for (int px = 0; px < columns; ++px)
        {
            const auto f2 = plot::columnEdgeHz (q, px + 1);
            const auto level2 = spectrumAnalyser.spectrumLevelAt (f2);
            // The point sits at the column's left side, while its level is worked out from both
            // edges of the column.
            const juce::Point<float> point (q.getX() + (float) px,
                                            plot::yForLevel (q, plot::columnLevel (spectrumAnalyser, f1, f2, level1, level2)));

            if (px == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);

            f1 = f2;
            level1 = level2;
        }

        g.setColour (accentColour);
        g.strokePath (curve, juce::PathStrokeType (1.8f));
    }

    // The curve branch sets no font, so the flag labels need their size set here.
    g.setFont (10.0f);

    if (showPhase)
    {
        for (int b = 0; b < ondrel::ProAnalyser::numBands; ++b)
        {
            if (! pro.heldBandIssues[b])
                continue;

            const auto& band = pro.bands[b];
            g.setColour (phaseColour);
            // A line is centred on its coordinates, so half of this one, 1.25 units, lies above
            // the plot's top edge.
            g.drawLine (plot::xForFrequency (q, band.lowHz), q.getY(), plot::xForFrequency (q, band.highHz), q.getY(), 2.5f);
            g.drawText (plot::phaseBandLabel (band.lowHz, band.highHz), plot::phaseBandLabelBox (q, band.lowHz, band.highHz),
                        juce::Justification::centredLeft, true);
        }
    }

    if (showResonances)
    {
        for (int k = 0; k < pro.heldResonanceCount; ++k)
        {
            const auto& r = pro.heldResonances[k];

            if (! plot::marksResonance (r.frequencyHz))
                continue;

            const auto x = plot::xForFrequency (q, r.frequencyHz);
            g.setColour (warmAccentColour);
            g.drawLine (x, q.getY() + 20.0f, x, q.getBottom(), 2.0f);

            // The dot marks a level, which has a height only on the curve's scale; on the
            // spectrogram the vertical line stands alone.
            if (! spectrogram)
                g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ x, plot::yForLevel (q, r.levelDb) }));

            // The index counts the held resonances, including those skipped above. If entry 0 is
            // not marked, entry 1 still uses label position 1, and one label fewer is drawn.
            if (k < plot::numResonanceLabels)
            {
                const auto box = plot::resonanceLabelBox (q, x, k);
                g.setColour (backgroundColour.withAlpha (plot::resonanceBoxAlpha));
                g.fillRoundedRectangle (box, 3.0f);
                g.setColour (warmAccentColour);
                g.drawText (plot::resonanceLabel (r.frequencyHz), box, juce::Justification::centred, true);
            }
        }
    }
}
