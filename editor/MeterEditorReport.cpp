/*
 * Writes no report; the SafePointer parameter becomes null if the editor is deleted before the
 * call.
 */
#include "MeterEditor.h"

#include "processor/MeterProcessor.h"

void MeterEditor::exportReport()
{
}

void MeterEditor::writeCsvReport (juce::Component::SafePointer<MeterEditor>, const MeterReadings&, const juce::String&,
                                  float, const std::vector<ondrel::IssueEntry>&, double, double, const juce::FileChooser&)
{
}
