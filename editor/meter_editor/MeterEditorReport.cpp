/*
 * Saves the displayed measurement as a CSV file without blocking the editor. Control runs from the
 * click through an asynchronous save dialog to its callback, which builds the report text and has
 * the editor write it and post a status message. The values travel as copies inside the callback,
 * so only the final save needs a living editor.
 */
#include "MeterEditor.h"

#include "editor/audio_files_and_report/CsvReport.h"
#include "processor/MeterProcessor.h"

// The report shows what is displayed at the click: measuring, scanning, a reset or a new target
// while the dialog is open change nothing in it.
void MeterEditor::exportReport()
{
    // The callback can run long after this method has returned; the safe pointer turns null if the
    // editor is deleted first.
    juce::Component::SafePointer<MeterEditor> editor (this);
    const auto readings = currentSnapshot.readings;
    const auto source = sourceLabel;
    const auto target = processor.target.load();
    const auto issues = proAnalyser->issues;
    const auto monoLossDb = proAnalyser->broadbandMonoLossDb;
    const auto windowCorrelation = proAnalyser->broadbandCorrelation;

    // Held in a member because the chooser must outlive this call for its dialog to stay open.
    fileChooser = std::make_unique<juce::FileChooser> ("Save measurement report", csv_report::defaultReportFile(),
                                                        "*.csv", true, false, nullptr);

    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                              [=] (const juce::FileChooser& chooser)
                              {
                                  writeCsvReport (editor, readings, source, target, issues, monoLossDb,
                                                  windowCorrelation, chooser);
                              });
}

void MeterEditor::writeCsvReport (juce::Component::SafePointer<MeterEditor> editor, const MeterReadings& readings,
                                  const juce::String& source, float target,
                                  const std::vector<ondrel::IssueEntry>& issues, double monoLossDb,
                                  double windowCorrelation, const juce::FileChooser& chooser)
{
    // A cancelled dialog yields an empty file, which the check below catches.
    const auto file = chooser.getResult();

    // Cancelled, or the editor closed meanwhile: no file and nothing to say.
    if (editor == nullptr || file == juce::File())
        return;

    editor->saveCsvReport (file, csv_report::reportText ({ readings, source, target, issues, monoLossDb, windowCorrelation }));
}

// Success and failure both end in a status message, so the user sees the outcome either way.
void MeterEditor::saveCsvReport (const juce::File& file, const juce::String& reportText)
{
    setStatusMessage (csv_report::saveReport (file, reportText) ? "Report saved: " + file.getFileName()
                                                                : juce::String ("Could not save report"));
}
