#include "MeterEditor.h"

#include "EditorControls.h"
#include "SetupMenu.h"
#include "processor/MeterProcessor.h"
#include "processor/MeterSettings.h"

#include <limits>

namespace
{
// A box without a selection (id 0) would give a value below the saved range; like a loaded state,
// the stored value is held to the range.
template <typename Value>
void storeWithinRange (MeterProcessor& processor, std::atomic<Value> MeterProcessor::* member, Value value)
{
    const auto* setting = meterSettingFor (member);
    jassert (setting != nullptr);
    (processor.*member).store (juce::jlimit ((Value) setting->lowest, (Value) setting->highest, value));
}
} // namespace

// Everything measured and shown restarts: the audio thread resets the engine at its next block,
// the editor empties its own histories at once, and the other editor, if the companion window is
// open, follows at its next tick. File-results mode stays: a reset there blanks the scan's results
// and wipes its findings, and the live detector behind them restarts as well.
void MeterEditor::resetMeasurement()
{
    processor.resetRequested.exchange (true);
    measurementResetsSeen = ++processor.measurementResetsAsked;

    proAnalyser->reset();

    if (proAnalyser != processor.proAnalyser)
        processor.proAnalyser->reset();

    restartShownMeasurement();
}

void MeterEditor::restartShownMeasurement()
{
    spectrumAnalyser.reset();
    spectrogramAnalyser.clearSpectrogram();

    outlineHistory.clear();
    lastSnapshotTimeMs = 0.0;

    loudnessHistoryCount = 0;
    loudnessHistoryIndex = 0;
    lastHistorySecond = -1.0;

    currentSnapshot = MeterSnapshot();

    // Status changes not shown yet go with the messages they would have joined.
    recentMessages.clear();
    statusChanges.clear();
    restartMessageBaselines();

    setStatusMessage ("Measurement reset");
}

void MeterEditor::restartMessageBaselines()
{
    lastReportedIssueTime = -1.0;
    lastInvalidSamples = 0;
    lastClippedSamples = 0;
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

    setStatusMessage ("VU peak holds and overload lights cleared");
    repaint();
}

// The spectrogram view always leaves for the spectrum focus; elsewhere the spectrum panel switches.
// The refresh loop renames the button.
void MeterEditor::toggleSpectrogram()
{
    if (viewDescription (currentView()).alwaysSpectrogram)
    {
        processor.spectrogramPanel.store (false);
        processor.displayMode.store (2);
    }
    else
    {
        processor.spectrogramPanel.store (! processor.spectrogramPanel.load());
    }

    resized();
    repaint();
}

// Only message-thread actions write the pause switch, so reading and then storing it is safe.
void MeterEditor::togglePause()
{
    const auto nowPaused = ! processor.paused.load();
    processor.paused.store (nowPaused);
    pauseButton.setButtonText (nowPaused ? "Resume" : "Pause");
}

// Leaves file results for the live input and restarts the live detector and the display's own
// histories. The engine's measurement runs on: nothing is asked of the audio thread. The scan's
// readings go with the file: what is shown and exported under "LIVE INPUT" is blank until the
// next live snapshot, which may be long in coming (no audio device, metering paused, a stopped host).
void MeterEditor::returnToLive()
{
    fileResultsShown = false;

    spectrumAnalyser.reset();
    spectrogramAnalyser.clearSpectrogram();
    outlineHistory.clear();
    lastSnapshotTimeMs = 0.0;

    proAnalyser = processor.proAnalyser;
    proAnalyser->reset();

    sourceLabel = "LIVE INPUT";
    currentSnapshot = MeterSnapshot();

    loudnessHistoryIndex = 0;
    loudnessHistoryCount = 0;
    lastHistorySecond = -1.0;

    // Live input is a new source: its clipping and issues are announced even where the file had more.
    restartMessageBaselines();

    setStatusMessage ("Live measurement resumed");
}

// A profile presets the target through the slider, whose own action stores it a message later.
// The preset is stored at once as well: a refresh tick that ran before that message would set the
// slider back to the old target, and the slider's action would then store the old value again.
void MeterEditor::storeProfile()
{
    const auto id = profileBox.getSelectedId();
    storeWithinRange (processor, &MeterProcessor::profile, id - 1);

    if (id < 1 || id > numProfileOptions)
        return;

    if (const auto& option = profileOptions[id - 1]; option.presetsTarget)
    {
        processor.target.store (option.targetLufs);
        targetSlider.setValue ((double) option.targetLufs, juce::sendNotificationAsync);
    }
}

void MeterEditor::storeView()
{
    storeWithinRange (processor, &MeterProcessor::displayMode, viewBox.getSelectedId() - 1);
    resized();
    repaint();
}

void MeterEditor::storeHold()
{
    processor.stereoPersistence.store (holdSecondsForItemId (holdBox.getSelectedId()));
    outlineHistory.clear();
    repaint();
}

// Moving the target by hand keeps the profile.
void MeterEditor::storeTarget()
{
    processor.target.store ((float) targetSlider.getValue());
}

void MeterEditor::storeVuReference()
{
    storeWithinRange (processor, &MeterProcessor::vuReference, (float) (vuReferenceBox.getSelectedId() - 25));
}

void MeterEditor::storeOverMode()
{
    storeWithinRange (processor, &MeterProcessor::vuOverMode, overModeBox.getSelectedId() - 1);
}

// The toggle has already flipped itself when this runs. The standalone program has no companion
// window: there the toggle keeps the program's window on top, which the processor's update and the
// refresh loop apply.
void MeterEditor::storeCompanionChoice()
{
    const auto wanted = companionToggle.getToggleState();

    if (runsStandalone (processor))
    {
        processor.standaloneOnTop.store (wanted);
        processor.triggerAsyncUpdate();
    }
    else
    {
        processor.setCompanionEnabled (wanted);
    }
}

void MeterEditor::clearFlags()
{
    proAnalyser->clearHeldFlags();
    setStatusMessage ("Held spectrum flags cleared; detection rearmed. Loudness and issue history retained.");
    repaint();
}

void MeterEditor::storeIssueFlags()
{
    const auto shown = issueFlagsToggle.getToggleState();
    processor.showSpectrumIssues.store (shown);
    clearFlagsButton.setEnabled (shown);
    repaint();
}

// A name from the host or its window title wins over the user's label; an edit committed after
// such a name arrived is dropped, and the next refresh shows that name again.
void MeterEditor::storeTrackLabel()
{
    if (processor.hasAutomaticTrackName())
        return;

    processor.setUserTrackLabel (trackNameLabel.getText (false));
}
