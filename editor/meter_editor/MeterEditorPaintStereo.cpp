#include "MeterEditor.h"

#include "editor/painting/StereoScope.h"
#include "processor/MeterProcessor.h"

namespace scope = stereo_scope;

void MeterEditor::drawStereoCard (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawPanel (g, area, scope::cardTitle (area.getWidth()));
}

void MeterEditor::drawStereoField (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawStereoScope (g, area);
    drawStereoTraces (g, area);
}

// The scope's circle and cross, the static part of the panel.
void MeterEditor::drawStereoScope (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto l = scope::layout (area);

    g.setColour (outlineColour);
    g.drawEllipse (l.square, 1.0f);
    g.drawLine (l.square.getX(), l.centre.y, l.square.getRight(), l.centre.y, 1.0f);
    g.drawLine (l.centre.x, l.square.getY(), l.centre.x, l.square.getBottom(), 1.0f);
}

// The held outline of the last hold time and the trace of the displayed block, then the
// correlation of the analyser's last window and the balance. A scan's results have no samples to
// trace, so only the text is drawn for them.
void MeterEditor::drawStereoTraces (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto l = scope::layout (area);
    const auto transform = l.transform();
    const auto now = clockMs();
    const double hold = processor.stereoPersistence.load();

    if (! fileResultsShown)
    {
        // Clamped points sit on the square's edge; nothing reaches over the card.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (l.clip);

        if (hold > 0.0 && ! outlineHistory.empty())
        {
            float merged[OutlineFrame::numBins];
            scope::mergeOutline (outlineHistory, now, hold, merged);
            const auto fade = scope::outlineFade (outlineHistory.back().timeMs, now, hold);
            g.setColour (warmAccentColour.withAlpha (0.7f * fade));
            g.strokePath (scope::outlinePath (merged), juce::PathStrokeType (1.2f), transform);
        }

        if (scope::showsLiveTrace (lastSnapshotTimeMs, now))
        {
            juce::Path trace;
            trace.preallocateSpace (3 * MeterSnapshot::numSamples);
            trace.startNewSubPath (scope::scopePoint (currentSnapshot.left[0], currentSnapshot.right[0]));

            for (int i = 1; i < MeterSnapshot::numSamples; ++i)
                trace.lineTo (scope::scopePoint (currentSnapshot.left[i], currentSnapshot.right[i]));

            g.setColour (accentColour.withAlpha (0.9f));
            g.strokePath (trace, juce::PathStrokeType (1.1f), transform);
        }
    }

    g.setColour (mutedTextColour);
    g.setFont (l.fontHeight);
    g.drawFittedText (scope::readout (fileResultsShown, proAnalyser->signalActive, proAnalyser->broadbandCorrelation,
                                      currentSnapshot.readings.balance),
                      l.textRow.toNearestInt(), juce::Justification::centred, 1, 0.9f);
}
