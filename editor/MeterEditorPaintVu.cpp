/*
 * paint stores the dial area for click tests before it calls drawVuPanel, and calls the two level
 * bar methods whatever the layout holds; none of these adds pixels.
 */
#include "MeterEditor.h"

#include "EditorFonts.h"
#include "EditorFormat.h"
#include "EditorLayout.h"
#include "processor/MeterProcessor.h"

void MeterEditor::drawVuPanel (juce::Graphics&, juce::Rectangle<float>, int) const
{
}

void MeterEditor::drawVuChannel (juce::Graphics&, const MeterReadings&, int, juce::Rectangle<float>,
                                 const juce::String&) const
{
}

void MeterEditor::drawVuDial (juce::Graphics&, juce::Rectangle<float>, const juce::String&, double, double, bool,
                              bool, bool)
{
}

void MeterEditor::drawLevelBarCard (juce::Graphics&, juce::Rectangle<float>) const
{
}

// paint calls this after every card, so no card's fill can cover the bars.
void MeterEditor::drawLevelBars (juce::Graphics&, juce::Rectangle<float>) const
{
}
