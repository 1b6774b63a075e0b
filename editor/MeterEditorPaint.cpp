#include "MeterEditor.h"

#include "EditorFonts.h"
#include "EditorLayout.h"
#include "processor/MeterProcessor.h"

// Everything is drawn from the current state on every repaint, back to front: the frame, the view's
// panels (cards first, then their contents), the loudness history and the messages.
void MeterEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const auto view = currentView();
    const auto layout = layoutPanels (getWidth(), getHeight(), view);

    drawHeader (g, layout.logo, layout.title);
    drawLoudnessTiles (g, layout);

    if (! layout.pro.isEmpty())
        drawProDetectionPanel (g, layout.pro);

    // Clicks are tested against the dials as painted.
    vuDialArea = layout.vu;

    if (! layout.vu.isEmpty())
        drawVuPanel (g, layout.vu, view);

    drawLevelBarCard (g, layout.levelBars);

    if (! layout.spectrum.isEmpty())
        drawSpectrumCard (g, layout.spectrum, view);

    if (! layout.stereo.isEmpty())
        drawStereoCard (g, layout.stereo);

    drawLevelBars (g, layout.levelBars);

    if (! layout.spectrum.isEmpty())
        drawSpectrumPanel (g, layout.spectrum, view);

    if (! layout.stereo.isEmpty())
        drawStereoField (g, layout.stereo);

    drawLoudnessHistory (g, layout.history, layout.historyPlot);
    drawMessageStrip (g, layout.messages);
}

void MeterEditor::drawPanel (juce::Graphics&, juce::Rectangle<float>, const juce::String&) const
{
}

void MeterEditor::drawLoudnessTile (juce::Graphics&, juce::Rectangle<float>, const juce::String&, double,
                                    const juce::String&, juce::Colour) const
{
}

void MeterEditor::drawHeader (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>)
{
}

void MeterEditor::drawLoudnessTiles (juce::Graphics&, const PanelLayout&) const
{
}

void MeterEditor::drawLoudnessHistory (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>) const
{
}

void MeterEditor::drawMessageStrip (juce::Graphics&, juce::Rectangle<float>) const
{
}
