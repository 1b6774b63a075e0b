/*
 * Neither method opens a menu or changes a setting, whatever the result number.
 */
#include "MeterEditor.h"

#include "processor/MeterProcessor.h"

void MeterEditor::showSettings()
{
}

void MeterEditor::handleSettingsMenuResult (juce::Component::SafePointer<MeterEditor>, int)
{
}
