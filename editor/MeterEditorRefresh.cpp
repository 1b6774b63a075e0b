/*
 * Refresh steps that leave the editor's state as it is; drainSnapshots returns false and leaves
 * the caller's frame unchanged.
 */
#include "MeterEditor.h"

#include "processor/MeterProcessor.h"

void MeterEditor::timerCallback()
{
}

void MeterEditor::pushRecentMessage (const juce::String&)
{
}

void MeterEditor::syncControlsWithSettings()
{
}

void MeterEditor::refreshTrackName()
{
}

bool MeterEditor::drainSnapshots (OutlineFrame&)
{
    return false;
}

void MeterEditor::updateOutlineHistory (bool, OutlineFrame&, double)
{
}

void MeterEditor::updateLoudnessHistory()
{
}

void MeterEditor::updateRecentMessages()
{
}
