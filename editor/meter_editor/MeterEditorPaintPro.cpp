#include "MeterEditor.h"

#include "EditorFonts.h"
#include "editor/painting/ProDetectionPanel.h"
#include "processor/MeterProcessor.h"

void MeterEditor::drawProDetectionPanel (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawPanel (g, area, pro_panel::title (fileResultsShown));
    drawProDetectionTexts (g, area);
}

// What the displayed analyser found: the live one, or the one of the last scan while its results
// are shown. Every text but the two headline values keeps the current font and changes its height.
void MeterEditor::drawProDetectionTexts (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto content = pro_panel::describe (*proAnalyser, area, currentSnapshot.readings.numChannels,
                                              fileResultsShown, processor.phaseThreshold.load());

    for (const auto& text : content.texts)
    {
        switch (text.tone)
        {
            case pro_panel::Tone::muted:  g.setColour (mutedTextColour); break;
            case pro_panel::Tone::accent: g.setColour (accentColour); break;
            case pro_panel::Tone::warm:   g.setColour (warmAccentColour); break;
            case pro_panel::Tone::white:  g.setColour (juce::Colours::white); break;
        }

        if (text.headline)
            g.setFont (boldFont (text.fontHeight));
        else
            g.setFont (text.fontHeight);

        g.drawText (text.text, text.box, juce::Justification::centredLeft, true);
    }
}
