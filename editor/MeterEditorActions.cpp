#include "MeterEditor.h"

#include "processor/MeterProcessor.h"

#include <limits>

void MeterEditor::resetMeasurement()
{
}

// The audio thread clears the engine's latches and holds at its next block; the dials and lamps
// shown go dark at once, before a new snapshot arrives. Loudness, crest and the bars keep their values.
void MeterEditor::clearPeaks()
{
    processor.clearIndicatorsRequested.exchange (true);

    auto& readings = currentSnapshot.readings;

    for (int ch = 0; ch < 2; ++ch)
    {
        readings.maxVuDb[ch] = -std::numeric_limits<double>::infinity();
        readings.vuPeakHoldDb[ch] = -std::numeric_limits<double>::infinity();
        readings.secondsSinceOver[ch] = MeterReadings::never;
        readings.secondsSinceClip[ch] = MeterReadings::never;
        readings.clipLatched[ch] = false;
    }

    statusMessage = "VU peak holds and overload lights cleared";
    repaint();
}

void MeterEditor::toggleSpectrogram()
{
}

void MeterEditor::togglePause()
{
}

void MeterEditor::returnToLive()
{
}

void MeterEditor::storeProfile()
{
}

void MeterEditor::storeView()
{
}

void MeterEditor::storeHold()
{
}

void MeterEditor::storeTarget()
{
}

void MeterEditor::storeVuReference()
{
}

void MeterEditor::storeOverMode()
{
}

void MeterEditor::storeCompanionChoice()
{
}

void MeterEditor::clearFlags()
{
}

void MeterEditor::storeIssueFlags()
{
}

void MeterEditor::storeTrackLabel()
{
}
