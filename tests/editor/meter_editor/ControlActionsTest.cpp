// What each control does when the user works it: the settings it stores, the requests it raises
// for the audio thread, the display state it clears and the status it leaves.
#include "ActionTestSupport.h"

#include "editor/meter_editor/EditorControls.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace editor_test;

// Display state that a reset or a return to live clears, as a few seconds of metering leave it.
void fillDisplayState (MeterEditorTestAccess& a)
{
    std::vector<float> samples (4096, 0.25f);
    a.spectrumAnalyser.pushSamples (samples.data(), samples.data(), 4096, 1, 48000.0);
    a.spectrogramAnalyser.processSpectrogram (samples.data(), samples.data(), 4096, 1, 48000.0);
    a.proAnalyser->pushSamples (samples.data(), samples.data(), 4096, 1, 48000.0);
    a.proAnalyser->issues.push_back ({ 0.05, "Potential phase issue 20-120 Hz" });

    a.outlineHistory.push_back (OutlineFrame {});
    a.lastSnapshotTimeMs = 1234.0;

    a.loudnessHistory[4] = -20.0f;
    a.loudnessHistoryIndex = 5;
    a.loudnessHistoryCount = 5;
    a.lastHistorySecond = 4.0;

    a.currentSnapshot.counter = 77;
    a.currentSnapshot.sampleRate = 44100.0;
    a.currentSnapshot.readings.integratedLufs = -20.0;
    a.currentSnapshot.left[3] = 0.5f;

    a.recentMessages = { "Clipping detected / 9 clipped samples", "Settings saved for this Meter instance" };
    a.lastStatusMessage = "Settings saved for this Meter instance";
    a.lastReportedIssueTime = 0.05;
    a.lastClippedSamples = 9;
    a.lastInvalidSamples = 4;
}

// The scan's results on screen: its readings, its own analyser with what it found, and its name.
std::shared_ptr<ondrel::ProAnalyser> showFileResults (MeterEditorTestAccess& a)
{
    auto scanAnalyser = std::make_shared<ondrel::ProAnalyser>();
    scanAnalyser->issues.push_back ({ 3.5, "Persistent resonance 440 Hz" });
    a.proAnalyser = scanAnalyser;
    a.fileResultsShown = true;
    a.sourceLabel = "FILE / take.wav";
    return scanAnalyser;
}

bool spectrumIsEmpty (const SpectrumAnalyser& s)
{
    return s.filled == 0 && s.lastBlockIndex == 0;
}

bool loudnessHistoryIsEmpty (MeterEditorTestAccess& a)
{
    return a.loudnessHistoryCount == 0 && a.loudnessHistoryIndex == 0 && a.lastHistorySecond == -1.0;
}

TEST (ControlActions, ResetRestartsTheMeasurementAndEverythingShown)
{
    for (const bool fileResults : { false, true })
    {
        SCOPED_TRACE (fileResults ? "file results" : "live");
        EditorHarness h;
        h.openHostEditor();
        auto a = h.access();
        auto& p = *h.processor;
        const auto scanAnalyser = fileResults ? showFileResults (a) : nullptr;
        fillDisplayState (a);
        p.proAnalyser->issues.push_back ({ 1.0, "Broadband phase issue" });
        const auto before = savedState (p);

        click (a.resetButton);
        EXPECT_EQ (savedState (p), before);

        EXPECT_TRUE (p.resetRequested.load());
        EXPECT_FALSE (p.clearIndicatorsRequested.load());
        EXPECT_TRUE (spectrumIsEmpty (a.spectrumAnalyser));
        EXPECT_TRUE (spectrumIsEmpty (a.spectrogramAnalyser));
        EXPECT_EQ (a.spectrogramAnalyser.filledColumns, 0);
        EXPECT_TRUE (a.outlineHistory.empty());
        EXPECT_EQ (a.lastSnapshotTimeMs, 0.0);
        EXPECT_TRUE (loudnessHistoryIsEmpty (a));

        // The displayed analyser restarts: the live one, or in file-results mode the scan's, whose
        // findings are gone; the live detector behind the file's results restarts as well, as the
        // other editor may show it.
        EXPECT_TRUE (a.proAnalyser->issues.empty());
        EXPECT_EQ (a.proAnalyser->analysedSeconds, 0.0);
        EXPECT_EQ (a.proAnalyser, fileResults ? scanAnalyser : p.proAnalyser);
        EXPECT_TRUE (p.proAnalyser->issues.empty());

        const auto& s = a.currentSnapshot;
        EXPECT_EQ (s.counter, 0u);
        EXPECT_EQ (s.sampleRate, 48000.0);
        EXPECT_EQ (s.readings.integratedLufs, MeterReadings::notMeasured);
        EXPECT_EQ (s.left[3], 0.0f);

        EXPECT_TRUE (a.recentMessages.empty());
        EXPECT_EQ (a.lastReportedIssueTime, -1.0);
        EXPECT_EQ (a.lastClippedSamples, 0u);
        EXPECT_EQ (a.lastInvalidSamples, 0u);
        EXPECT_EQ (a.statusMessage, "Measurement reset");

        // The mode and what the refresh loop compares the status with are left alone.
        EXPECT_EQ (a.fileResultsShown, fileResults);
        EXPECT_EQ (a.sourceLabel, fileResults ? "FILE / take.wav" : "LIVE INPUT");
        EXPECT_EQ (a.lastStatusMessage, "Settings saved for this Meter instance");
    }
}

// Leaves file results and restarts the live detector and the display's histories, but asks nothing
// of the audio thread: the engine's values carry on. The readings shown are blank until the next
// live snapshot, so nothing of a file is ever shown or exported as live input. The recent messages
// stay; what they are compared with starts afresh, as live input is a new source.
TEST (ControlActions, ReturnToLiveRestartsLiveDetection)
{
    for (const bool fileResults : { true, false })
    {
        SCOPED_TRACE (fileResults ? "from file results" : "while live");
        EditorHarness h;
        h.openHostEditor();
        auto a = h.access();
        auto& p = *h.processor;
        fillDisplayState (a);
        std::weak_ptr<ondrel::ProAnalyser> scanAnalyser = fileResults ? showFileResults (a) : nullptr;
        const auto before = savedState (p);

        click (a.returnToLiveButton);
        EXPECT_EQ (savedState (p), before);

        EXPECT_FALSE (a.fileResultsShown);
        EXPECT_EQ (a.sourceLabel, "LIVE INPUT");
        EXPECT_EQ (a.proAnalyser, p.proAnalyser);
        EXPECT_TRUE (scanAnalyser.expired());
        EXPECT_TRUE (p.proAnalyser->issues.empty());
        EXPECT_EQ (p.proAnalyser->analysedSeconds, 0.0);
        EXPECT_TRUE (spectrumIsEmpty (a.spectrumAnalyser));
        EXPECT_TRUE (spectrumIsEmpty (a.spectrogramAnalyser));
        EXPECT_TRUE (a.outlineHistory.empty());
        EXPECT_EQ (a.lastSnapshotTimeMs, 0.0);
        EXPECT_TRUE (loudnessHistoryIsEmpty (a));
        EXPECT_EQ (a.statusMessage, "Live measurement resumed");

        EXPECT_FALSE (p.resetRequested.load());
        EXPECT_FALSE (p.clearIndicatorsRequested.load());
        EXPECT_EQ (a.currentSnapshot.counter, 0u);
        EXPECT_EQ (a.currentSnapshot.sampleRate, 48000.0);
        EXPECT_EQ (a.currentSnapshot.readings.integratedLufs, MeterReadings::notMeasured);
        EXPECT_EQ (a.currentSnapshot.left[3], 0.0f);
        EXPECT_EQ (a.recentMessages.size(), 2u);
        EXPECT_EQ (a.lastReportedIssueTime, -1.0);
        EXPECT_EQ (a.lastClippedSamples, 0u);
        EXPECT_EQ (a.lastInvalidSamples, 0u);
    }
}

// In file-results mode the dials of the scan readings go dark, and the live engine is asked to
// clear its latches all the same.
TEST (ControlActions, ClearPeaksOnFileResults)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    showFileResults (a);
    auto& r = a.currentSnapshot.readings;
    r.maxVuDb[0] = -2.0;
    r.clipLatched[1] = true;
    r.secondsSinceClip[1] = 4.0;
    r.integratedLufs = -12.0;
    const auto before = savedState (*h.processor);

    click (a.clearPeaksButton);
    EXPECT_EQ (savedState (*h.processor), before);

    EXPECT_TRUE (h.processor->clearIndicatorsRequested.load());
    EXPECT_FALSE (h.processor->resetRequested.load());
    EXPECT_EQ (r.maxVuDb[0], -INFINITY);
    EXPECT_FALSE (r.clipLatched[1]);
    EXPECT_EQ (r.secondsSinceClip[1], INFINITY);
    EXPECT_EQ (r.integratedLufs, -12.0);
    EXPECT_TRUE (a.fileResultsShown);
    EXPECT_EQ (a.statusMessage, "VU peak holds and overload lights cleared");
}

TEST (ControlActions, PauseFlipsTheSwitchAndNamesTheNextAction)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    auto& p = *h.processor;
    const auto before = savedState (p);

    click (a.pauseButton);
    EXPECT_TRUE (p.paused.load());
    EXPECT_EQ (savedState (p), before);    // pausing is not saved
    EXPECT_EQ (a.pauseButton.getButtonText(), "Resume");

    click (a.pauseButton);
    EXPECT_FALSE (p.paused.load());
    EXPECT_EQ (a.pauseButton.getButtonText(), "Pause");

    EXPECT_TRUE (a.statusMessage.isEmpty());
    EXPECT_FALSE (p.resetRequested.load());

    // An editor opened while paused reads "Pause"; its first click resumes.
    p.paused = true;
    auto& reopened = h.openHostEditor();
    click (MeterEditorTestAccess (reopened).pauseButton);
    EXPECT_FALSE (p.paused.load());
    EXPECT_EQ (MeterEditorTestAccess (reopened).pauseButton.getButtonText(), "Pause");
}

// The spectrogram view always leaves for the spectrum focus with the spectrum panel; elsewhere the
// panel switches and the view stays. The layout follows at once.
TEST (ControlActions, SpectrogramButton)
{
    struct Case { int displayMode; bool panel; int displayModeAfter; bool panelAfter; const char* buttonText; };
    const Case cases[] {
        { 0, false, 0, true, "Spectrum" },
        { 0, true, 0, false, "Spectrogram" },
        { 2, false, 2, true, "Spectrum" },
        { 5, false, 2, false, "Spectrogram" },
        { 5, true, 2, false, "Spectrogram" },
        { 9, true, 2, false, "Spectrogram" },    // shown as the spectrogram view
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.displayMode) + (c.panel ? " spectrogram panel" : " spectrum panel"));
        EditorHarness h;
        auto& p = *h.processor;
        p.displayMode = c.displayMode;
        p.spectrogramPanel = c.panel;
        h.openHostEditor();
        auto a = h.access();
        const auto before = savedState (p);

        click (a.spectrogramButton);

        std::set<std::string> changed;

        if (c.displayModeAfter != c.displayMode)
            changed.insert ("displayMode");

        if (c.panelAfter != c.panel)
            changed.insert ("spectrogramPanel");

        EXPECT_EQ (changedSettings (before, savedState (p)), changed);

        EXPECT_EQ (p.displayMode.load(), c.displayModeAfter);
        EXPECT_EQ (p.spectrogramPanel.load(), c.panelAfter);
        EXPECT_EQ (a.viewBox.getSelectedId(), c.displayModeAfter + 1);
        EXPECT_EQ (a.spectrogramButton.getButtonText(), juce::String (c.buttonText));
        EXPECT_TRUE (a.spectrogramButton.isVisible());
    }
}

// A profile presets the target through the slider, whose action stores it a message later; the
// preset is stored at once too. Custom keeps the target; moving the slider keeps the profile.
TEST (ControlActions, ProfilesPresetTheTarget)
{
    struct Case { int itemId; int profile; float target; };
    const Case cases[] {
        { 1, 0, -14.0f },
        { 2, 1, -23.0f },
        { 3, 2, -24.0f },
        { 4, 3, -30.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        EditorHarness h;
        auto& p = *h.processor;
        p.profile = (c.profile + 1) % numProfileOptions;    // another profile is selected
        p.target = -30.5f;
        h.openHostEditor();
        auto a = h.access();
        const auto before = savedState (p);

        a.profileBox.setSelectedId (c.itemId, juce::sendNotificationSync);
        EXPECT_EQ (p.profile.load(), c.profile);
        EXPECT_NEAR (a.targetSlider.getValue(), c.target, 1e-9);
        EXPECT_EQ (p.target.load(), c.target);

        deliverMessages();
        EXPECT_EQ (p.target.load(), c.target);
        EXPECT_EQ (p.profile.load(), c.profile);
        EXPECT_EQ (changedSettings (before, savedState (p)),
                   (c.target == -30.5f ? std::set<std::string> { "profile" } : std::set<std::string> { "profile", "target" }));
    }
}

TEST (ControlActions, TargetSliderStoresTheTargetAndKeepsTheProfile)
{
    EditorHarness h;
    h.processor->profile = 1;
    h.openHostEditor();
    auto a = h.access();
    const auto before = savedState (*h.processor);

    a.targetSlider.setValue (-17.3, juce::sendNotificationSync);
    EXPECT_EQ (changedSettings (before, savedState (*h.processor)), std::set<std::string> { "target" });
    EXPECT_EQ (h.processor->target.load(), (float) a.targetSlider.getValue());
    EXPECT_NEAR (h.processor->target.load(), -17.3f, 1e-5f);
    EXPECT_EQ (h.processor->profile.load(), 1);
}

TEST (ControlActions, ViewBoxStoresTheViewAndLaysItOut)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    const auto before = savedState (*h.processor);

    a.viewBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (changedSettings (before, savedState (*h.processor)), std::set<std::string> { "displayMode" });
    EXPECT_EQ (h.processor->displayMode.load(), 3);
    EXPECT_TRUE (a.holdBox.isVisible());
    EXPECT_FALSE (a.clearPeaksButton.isVisible());
    EXPECT_FALSE (a.spectrogramButton.isVisible());

    a.viewBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (h.processor->displayMode.load(), 1);
    EXPECT_FALSE (a.holdBox.isVisible());
    EXPECT_TRUE (a.clearPeaksButton.isVisible());
}

// The hold table is indexed by the item id - 1, clamped: no selection is Off, an unknown later
// item the longest hold. Every choice starts the outline afresh.
TEST (ControlActions, HoldBoxStoresTheOutlineHold)
{
    struct Case { int itemId; float seconds; };
    const Case cases[] { { 2, 0.25f }, { 3, 0.5f }, { 5, 2.0f }, { 6, 5.0f }, { 0, 0.0f }, { 7, 5.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        EditorHarness h;
        h.processor->stereoPersistence = 1.0f;
        h.openHostEditor();
        auto a = h.access();
        a.holdBox.addItem ("Hold: 10S", 7);    // an item beyond the table
        a.outlineHistory.resize (3);
        const auto before = savedState (*h.processor);

        a.holdBox.setSelectedId (c.itemId, juce::sendNotificationSync);
        EXPECT_EQ (changedSettings (before, savedState (*h.processor)), std::set<std::string> { "stereoPersistence" });
        EXPECT_EQ (h.processor->stereoPersistence.load(), c.seconds);
        EXPECT_TRUE (a.outlineHistory.empty());
    }
}

TEST (ControlActions, CalibrationAndOverloadRule)
{
    struct Case { bool overModeBox; int itemId; float vuReference; int overMode; };
    const Case cases[] {
        { false, 1, -24.0f, 0 },
        { false, 8, -17.0f, 0 },
        { false, 17, -8.0f, 0 },
        { true, 2, -18.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.itemId);
        EditorHarness h;
        h.processor->vuReference = -18.0f;
        h.openHostEditor();
        auto a = h.access();
        const auto before = savedState (*h.processor);

        (c.overModeBox ? a.overModeBox : a.vuReferenceBox).setSelectedId (c.itemId, juce::sendNotificationSync);
        EXPECT_EQ (changedSettings (before, savedState (*h.processor)),
                   std::set<std::string> { c.overModeBox ? "vuOverMode" : "vuReference" });
        EXPECT_EQ (h.processor->vuReference.load(), c.vuReference);
        EXPECT_EQ (h.processor->vuOverMode.load(), c.overMode);
    }
}

// The plug-in moves the display into the companion window; the standalone program has none and
// keeps its own window on top instead. Either way the processor's update applies the choice.
TEST (ControlActions, CompanionToggleFollowsTheWrapper)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        const auto standalone = type == juce::AudioProcessor::wrapperType_Standalone;
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        EditorHarness h (type);
        auto& p = *h.processor;
        h.openHostEditor();
        auto a = h.access();

        for (const bool wanted : { true, false })
        {
            p.cancelPendingUpdate();
            const auto before = savedState (p);
            click (a.companionToggle);
            EXPECT_EQ (changedSettings (before, savedState (p)),
                       std::set<std::string> { standalone ? "standaloneOnTop" : "companionEnabled" });
            EXPECT_EQ (a.companionToggle.getToggleState(), wanted);
            EXPECT_EQ (p.companionEnabled.load(), ! standalone && wanted);
            EXPECT_EQ (p.standaloneOnTop.load(), standalone && wanted);
            EXPECT_TRUE (p.isUpdatePending());
        }
    }
}

TEST (ControlActions, ClearFlagsClearsTheHeldFlagsOnly)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    auto& analyser = *a.proAnalyser;
    analyser.heldBandIssues[2] = true;
    analyser.heldResonanceCount = 4;
    analyser.broadbandIssue = true;
    analyser.issues.push_back ({ 2.0, "Potential phase issue 500-2000 Hz" });
    const auto before = savedState (*h.processor);

    click (a.clearFlagsButton);
    EXPECT_EQ (savedState (*h.processor), before);

    EXPECT_FALSE (analyser.heldBandIssues[2]);
    EXPECT_EQ (analyser.heldResonanceCount, 0);
    EXPECT_FALSE (analyser.broadbandIssue);
    EXPECT_EQ (analyser.issues.size(), 1u);
    EXPECT_EQ (a.statusMessage, "Held spectrum flags cleared; detection rearmed. Loudness and issue history retained.");
}

TEST (ControlActions, IssueFlagsToggleShowsTheFlagsAndEnablesClearing)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    for (const bool shown : { false, true })
    {
        const auto before = savedState (*h.processor);
        click (a.issueFlagsToggle);
        EXPECT_EQ (changedSettings (before, savedState (*h.processor)), std::set<std::string> { "showSpectrumIssues" });
        EXPECT_EQ (h.processor->showSpectrumIssues.load(), shown);
        EXPECT_EQ (a.clearFlagsButton.isEnabled(), shown);
    }
}

juce::String savedTrackLabel (MeterProcessor& p)
{
    const auto block = savedState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->getStringAttribute ("trackLabel");
}

// The user's label is saved, trimmed, while nothing names the track; an edit committed after the
// host or its window title began to name it changes nothing.
TEST (ControlActions, TrackLabelEdits)
{
    enum class Source { none, host, windowTitle };
    struct Case { const char* name; Source source; const char* savedLabel; const char* shownName; };
    const Case cases[] {
        { "no automatic name", Source::none, "Drums", "Drums" },
        { "host names the track", Source::host, "", "Lead Vocal" },
        { "window title names the track", Source::windowTitle, "", "Bass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        auto& p = *h.processor;
        h.openHostEditor();
        auto a = h.access();

        if (c.source == Source::host)
        {
            juce::AudioProcessor::TrackProperties properties;
            properties.name = "Lead Vocal";
            p.updateTrackProperties (properties);
        }
        else if (c.source == Source::windowTitle)
        {
            p.setWindowTitleTrackName ("Bass");
        }

        const auto before = savedState (p);
        a.trackNameLabel.setText ("  Drums  ", juce::sendNotificationSync);
        EXPECT_EQ (savedTrackLabel (p), juce::String (c.savedLabel));
        EXPECT_EQ (changedSettings (before, savedState (p)),
                   (c.source == Source::none ? std::set<std::string> { "trackLabel" } : std::set<std::string> {}));
        EXPECT_EQ (p.getTrackDisplayName(), juce::String (c.shownName));
    }
}
} // namespace
