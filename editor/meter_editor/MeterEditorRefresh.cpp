#include "MeterEditor.h"

#include "EditorControls.h"
#include "StandaloneWindowFit.h"
#include "editor/layout_and_format/EditorFormat.h"
#include "editor/display_analysis/StereoOutline.h"
#include "editor/host_windows/TrackNameFromHostWindow.h"
#include "processor/MeterProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int trackNamePollInterval = 15;    // ticks between two looks at the host window titles

bool isStandalone (const MeterProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

/** The measurement behind a snapshot was restarted: another rate, or measured time that went back. */
bool restartsMeasurement (const MeterSnapshot& shown, const MeterSnapshot& next)
{
    return next.sampleRate != shown.sampleRate || shown.readings.elapsedSeconds > next.readings.elapsedSeconds;
}

} // namespace

// One tick, in this order: controls, the standalone window or the companion window still to be
// placed, the host window still to be hidden or shown, track name, detection settings, a reset
// asked in the other editor, the queue, the outline, the spectrum, the loudness history, the recent
// messages, the repaint.
void MeterEditor::timerCallback()
{
    syncControlsWithSettings();

    if (standaloneWindowFit != nullptr)
        standaloneWindowFit->confirmPlacement (*hostWindows);

    if (inCompanionWindow)
    {
        moveWindowIfFramed();
    }
    else
    {
        lookAgainForHostWindowToHide (trackNamePollCounter % trackNamePollInterval == 0);
        showHostWindowAgainIfLost();
    }

    refreshTrackName();

    // Values copied in take effect for the samples the analyser is given afterwards; while file
    // results are shown this is the scan's analyser.
    proAnalyser->phaseThreshold = (double) processor.phaseThreshold.load();
    proAnalyser->phaseSustain = (double) processor.phaseSustain.load();
    proAnalyser->resonanceProminence = (double) processor.resonanceProminence.load();
    proAnalyser->resonanceSustain = (double) processor.resonanceSustain.load();

    if (measurementResetsSeen != processor.measurementResetsAsked)
        followResetAskedElsewhere();

    OutlineFrame working;
    const bool taken = drainSnapshots (working);
    const double now = clockMs();
    updateOutlineHistory (taken, working, now);

    if (taken)
    {
        spectrumAnalyser.computeSpectrum();
        updateLoudnessHistory();
    }

    updateRecentMessages();
    repaint();
}

void MeterEditor::pushRecentMessage (const juce::String& text)
{
    if (text.isEmpty())
        return;

    recentMessages.push_front (text);

    while (recentMessages.size() > (size_t) maxRecentMessages)
        recentMessages.pop_back();
}

void MeterEditor::setStatusMessage (const juce::String& text)
{
    if (text == statusMessage)
        return;

    statusMessage = text;
    statusChanges.push_back (text);

    // Only the newest three can be on show after the tick, whatever came before them.
    while (statusChanges.size() > (size_t) maxRecentMessages)
        statusChanges.pop_front();
}

void MeterEditor::syncControlsWithSettings()
{
    const bool standalone = isStandalone (processor);

    // The standalone program's main window follows the always-on-top choice.
    if (standalone)
    {
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        {
            const bool onTop = processor.standaloneOnTop.load();

            if (window->isAlwaysOnTop() != onTop)
                window->setAlwaysOnTop (onTop);
        }
    }

    const bool showIssues = processor.showSpectrumIssues.load();
    issueFlagsToggle.setToggleState (showIssues, juce::dontSendNotification);

    const auto view = currentView();
    spectrogramButton.setButtonText (spectrogramButtonText (view, processor.spectrogramPanel.load()));
    clearFlagsButton.setEnabled (showIssues);

    if (view != layoutView)
    {
        layoutView = view;
        resized();
    }

    vuReferenceBox.setSelectedId (vuReferenceItemId (processor.vuReference.load()), juce::dontSendNotification);
    overModeBox.setSelectedId (processor.vuOverMode.load() + 1, juce::dontSendNotification);
    profileBox.setSelectedId (processor.profile.load() + 1, juce::dontSendNotification);

    // The user may be stepping the slider: the value under the pointer is left alone.
    if (! targetSlider.isMouseOverOrDragging (false))
        targetSlider.setValue ((double) processor.target.load(), juce::dontSendNotification);

    // Only a hold of the table selects an item; any other value leaves the box as it is.
    const auto holdIndex = exactHoldIndex (processor.stereoPersistence.load());

    if (holdIndex >= 0)
        holdBox.setSelectedId (holdIndex + 1, juce::dontSendNotification);

    companionToggle.setToggleState (standalone ? processor.standaloneOnTop.load() : processor.companionEnabled.load(),
                                    juce::dontSendNotification);
}

void MeterEditor::refreshTrackName()
{
    const int tick = trackNamePollCounter++;

    if (tick % trackNamePollInterval == 0)
    {
        // The companion editor sits in a window of its own: the name is in the titles around the
        // editor the host opened, if there is one.
        const juce::Component* source = inCompanionWindow ? processor.getActiveEditor() : this;

        if (source != nullptr && ! (inCompanionWindow && source == this))
        {
            polledTrackName = trackNameFromHostWindow (*source);
            processor.setWindowTitleTrackName (polledTrackName);
        }
    }

    if (trackNameLabel.isBeingEdited())
        return;

    const bool automatic = processor.hasAutomaticTrackName();
    const auto name = processor.getTrackDisplayName();

    trackNameLabel.setEditable (false, ! automatic, false);
    trackNameLabel.setText (name.isNotEmpty() ? name : juce::String ("Track: double-click to label"),
                            juce::dontSendNotification);

    if (inCompanionWindow)
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->setName (juce::String ("Meter") + " companion" + (name.isNotEmpty() ? " - " + name : juce::String()));
}

bool MeterEditor::drainSnapshots (OutlineFrame& working)
{
    // Read once for the whole tick: the setting may change on another thread meanwhile, and the
    // frame must be kept or dropped under the same hold it was accumulated with.
    tickOutlineHold = processor.stereoPersistence.load();
    const float hold = tickOutlineHold;
    bool taken = false;
    MeterSnapshot snapshot;

    while (processor.pullSnapshot (snapshot, inCompanionWindow))
    {
        // A scan's results are on show: live snapshots are dropped, the queue emptied all the same.
        if (fileResultsShown)
            continue;

        // Measured before a reset, this editor's or the other's, or while one waits for the audio
        // thread: that measurement is gone and nothing of it may come back, neither on screen nor
        // in the histories, the messages or the shared detector.
        if (snapshot.counter < processor.firstCounterAfterReset())
            continue;

        if (restartsMeasurement (currentSnapshot, snapshot))
        {
            std::fill (std::begin (working.radii), std::end (working.radii), 0.0f);
            restartDisplayAnalysis();
        }

        currentSnapshot = snapshot;

        spectrumAnalyser.pushSamples (snapshot.left, snapshot.right, MeterSnapshot::numSamples, snapshot.counter,
                                      snapshot.sampleRate);
        spectrogramAnalyser.processSpectrogram (snapshot.left, snapshot.right, MeterSnapshot::numSamples,
                                                snapshot.counter, snapshot.sampleRate);
        processor.feedProAnalyser (snapshot);

        if (hold > 0.0f)
            stereo_outline::accumulate (snapshot.left, snapshot.right, MeterSnapshot::numSamples, working.radii);

        taken = true;
    }

    return taken;
}

void MeterEditor::restartDisplayAnalysis()
{
    spectrumAnalyser.reset();
    spectrogramAnalyser.clearSpectrogram();

    // The loudness history goes on with the restarted measurement: its entries stay and the next
    // whole second of the new measured time gets one again.
    lastHistorySecond = -1.0;
}

void MeterEditor::followResetAskedElsewhere()
{
    measurementResetsSeen = processor.measurementResetsAsked;

    // The editor that asked has already restarted the live detector, which this one shares while
    // live; restarting it again here would lose what it analysed since. A file's results stay on
    // show; only the live outline still ageing out behind them goes.
    if (fileResultsShown)
        outlineHistory.clear();
    else
        restartShownMeasurement();
}

void MeterEditor::updateOutlineHistory (bool taken, OutlineFrame& working, double nowMs)
{
    const double hold = (double) tickOutlineHold;

    if (taken)
    {
        const auto rate = currentSnapshot.sampleRate;
        const auto elapsed = currentSnapshot.readings.elapsedSeconds;

        if (outlineSampleRate != rate || outlineElapsedSeconds > elapsed)
            outlineHistory.clear();

        outlineSampleRate = rate;
        outlineElapsedSeconds = elapsed;
        lastSnapshotTimeMs = nowMs;

        // One frame per tick, whatever the number of snapshots drained: the tick's only copy of it.
        if (hold > 0.0)
        {
            working.timeMs = nowMs;
            outlineHistory.push_back (working);
        }
    }

    while (! outlineHistory.empty()
           && (hold <= 0.0 || nowMs - outlineHistory.front().timeMs >= hold * 1000.0
               || outlineHistory.size() > (size_t) maxOutlineFrames))
        outlineHistory.pop_front();
}

void MeterEditor::updateLoudnessHistory()
{
    const auto& readings = currentSnapshot.readings;

    if (! readings.momentaryValid)
        return;

    const auto second = std::floor (readings.elapsedSeconds);

    if (second <= lastHistorySecond)
        return;

    lastHistorySecond = second;
    loudnessHistory[loudnessHistoryIndex] = (float) readings.momentaryLufs;
    loudnessHistoryIndex = (loudnessHistoryIndex + 1) % (uint64_t) loudnessHistoryLength;
    loudnessHistoryCount = std::min (loudnessHistoryCount + 1, (uint64_t) loudnessHistoryLength);
}

void MeterEditor::updateRecentMessages()
{
    if (! statusChanges.empty())
    {
        for (const auto& change : statusChanges)
            pushRecentMessage (change);

        lastStatusMessage = statusChanges.back();
        statusChanges.clear();
    }

    // A status written without setStatusMessage: the tick sees its latest text only.
    if (statusMessage != lastStatusMessage)
    {
        pushRecentMessage (statusMessage);
        lastStatusMessage = statusMessage;
    }

    const auto& issues = proAnalyser->issues;

    // An empty log, or one that restarted below the last reported time: the analyser was reset or
    // replaced, and every issue in it is new.
    if (issues.empty() || lastReportedIssueTime > proAnalyser->analysedSeconds)
        lastReportedIssueTime = -1.0;

    const auto reportedUpTo = lastReportedIssueTime;

    for (const auto& issue : issues)
    {
        if (issue.time > reportedUpTo)
        {
            pushRecentMessage ("PRO / " + formatNumber (issue.time, 1) + "s / " + issue.text);
            lastReportedIssueTime = issue.time;
        }
    }

    const auto clipped = currentSnapshot.readings.clippedSamples;
    const auto invalid = currentSnapshot.readings.invalidSamples;

    if (clipped > lastClippedSamples)
        pushRecentMessage ("Clipping detected / " + juce::String (clipped) + " clipped samples");

    if (invalid > lastInvalidSamples)
        pushRecentMessage ("Invalid audio samples detected / " + juce::String (invalid) + " samples");

    lastClippedSamples = clipped;
    lastInvalidSamples = invalid;
}
