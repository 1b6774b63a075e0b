/*
 * Sets the status message for a scan request, turning it down while the scan worker's thread is
 * running.
 */
#include "MeterEditor.h"

#include "ScanWorker.h"
#include "processor/MeterProcessor.h"

void MeterEditor::openFile()
{
}

void MeterEditor::scanFile (const juce::File& file)
{
    // The null test comes first because there may be no worker; one whose thread has ended does
    // not block a request.
    if (scanWorker != nullptr && scanWorker->isThreadRunning())
    {
        statusMessage = "A scan is already running";
        return;
    }

    // Only the name is shown, without folders: /a/b.wav gives "Scanning b.wav ...".
    statusMessage = "Scanning " + file.getFileName() + " ...";
}

void MeterEditor::runScanJob (float, float, float, float, juce::Component::SafePointer<MeterEditor>, const juce::File&)
{
}

void MeterEditor::applyScanResult (const ScanResult&)
{
}
