/*
 * For a non-empty stereo rectangle, paint calls the card before the level bars and the field after
 * them; neither adds pixels.
 */
#include "MeterEditor.h"

#include "EditorFonts.h"
#include "EditorFormat.h"
#include "processor/MeterProcessor.h"

void MeterEditor::drawStereoCard (juce::Graphics&, juce::Rectangle<float>) const
{
}

void MeterEditor::drawStereoField (juce::Graphics&, juce::Rectangle<float>) const
{
}
