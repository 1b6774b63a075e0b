#include "MeterEditor.h"

#include "editor/audio_files_and_report/FileMeasurement.h"
#include "ScanWorker.h"
#include "processor/MeterProcessor.h"

void MeterEditor::openFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Scan audio file", juce::File(),
                                                       "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg", true, false, nullptr);

    juce::Component::SafePointer<MeterEditor> editor (this);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [editor] (const juce::FileChooser& chooser)
                              {
                                  if (editor == nullptr)
                                      return;

                                  // A cancelled dialog gives an empty file: nothing to say.
                                  const auto file = chooser.getResult();

                                  if (file.existsAsFile())
                                      editor->scanFile (file);
                              });
}

// The file itself is judged on the scan thread. The detection settings are taken now: changing
// them later does not alter this scan.
void MeterEditor::scanFile (const juce::File& file)
{
    if (scanWorker != nullptr && scanWorker->isThreadRunning())
    {
        setStatusMessage ("A scan is already running");
        return;
    }

    setStatusMessage ("Scanning " + file.getFileName() + " ...");

    const auto phaseThreshold = processor.phaseThreshold.load();
    const auto phaseSustain = processor.phaseSustain.load();
    const auto resonanceProminence = processor.resonanceProminence.load();
    const auto resonanceSustain = processor.resonanceSustain.load();
    juce::Component::SafePointer<MeterEditor> editor (this);

    scanWorker = std::make_unique<ScanWorker> (
        [phaseThreshold, phaseSustain, resonanceProminence, resonanceSustain, editor, file]
        { runScanJob (phaseThreshold, phaseSustain, resonanceProminence, resonanceSustain, editor, file); });

    scanWorker->startThread();
}

// Scan thread. Only the posted result reaches the editor; a scan told to stop posts nothing.
void MeterEditor::runScanJob (float phaseThreshold, float phaseSustain, float resonanceProminence,
                              float resonanceSustain, juce::Component::SafePointer<MeterEditor> editor,
                              const juce::File& file)
{
    // The stop check may be asked from the measurement's helper threads too: it asks this thread.
    auto* const scanThread = juce::Thread::getCurrentThread();
    const ondrel::ShouldStop shouldStop = [scanThread] { return scanThread != nullptr && scanThread->threadShouldExit(); };

    auto measured = ondrel::measureFile (file, { phaseThreshold, phaseSustain, resonanceProminence, resonanceSustain },
                                         shouldStop);

    if (! measured.has_value())
        return;

    ScanResult result { editor, file, measured->readings, measured->error, std::move (measured->analyser) };
    juce::MessageManager::callAsync ([result] { applyScanResult (result); });
}

void MeterEditor::applyScanResult (const ScanResult& result)
{
    auto* const editor = result.editor.getComponent();

    if (editor == nullptr)
        return;

    // A refused or failed file leaves whatever is shown as it was.
    if (result.error.isNotEmpty())
    {
        editor->setStatusMessage (result.error);
        return;
    }

    editor->proAnalyser = result.analyser;
    editor->fileResultsShown = true;
    editor->currentSnapshot = MeterSnapshot();
    editor->currentSnapshot.readings = result.readings;
    editor->sourceLabel = "FILE / " + result.file.getFileName();
    editor->loudnessHistoryCount = 0;
    editor->loudnessHistoryIndex = 0;
    editor->lastHistorySecond = -1.0;
    // A new source: the file's clipping and issues are announced even where the source before had more.
    editor->restartMessageBaselines();

    // No samples reach them while the file's results are shown.
    editor->spectrumAnalyser.reset();
    editor->spectrogramAnalyser.clearSpectrogram();

    editor->setStatusMessage ("File scan complete. Pro detection includes full-file issue history; "
                              "spectrum and scope remain live-only.");
}
