/*
 * paint calls this only when the layout's pro rectangle is not empty; it adds no pixels.
 */
#include "MeterEditor.h"

#include "EditorFonts.h"
#include "EditorFormat.h"
#include "processor/MeterProcessor.h"

void MeterEditor::drawProDetectionPanel (juce::Graphics&, juce::Rectangle<float>) const
{
}
