/*
 * For a non-empty spectrum rectangle, paint calls the card before the level bars and the panel
 * after them; neither adds pixels.
 */
#include "MeterEditor.h"

#include "EditorFonts.h"
#include "EditorFormat.h"
#include "processor/MeterProcessor.h"

void MeterEditor::drawSpectrumCard (juce::Graphics&, juce::Rectangle<float>, int) const
{
}

void MeterEditor::drawSpectrumPanel (juce::Graphics&, juce::Rectangle<float>, int) const
{
}
