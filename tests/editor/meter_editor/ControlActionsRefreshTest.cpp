// Actions seen through the refresh loop that follows them: what the next ticks show after a reset,
// a return to live, a label edit, a profile preset or a detection setting.
#include "ActionTestSupport.h"
#include "RefreshTestSupport.h"

#include <limits>

namespace
{
using namespace refresh_test;
using editor_test::click;

// The status line reaches the recent messages only when it changed since the last tick, so a
// second reset in a row leaves the list empty.
TEST_F (EditorRefresh, ResetTwiceInARowLeavesNoRecentMessage)
{
    a.timerCallback();

    click (a.resetButton);
    a.timerCallback();
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> { "Measurement reset" });

    click (a.resetButton);
    a.timerCallback();
    EXPECT_TRUE (a.recentMessages.empty());
}

// In file-results mode a reset blanks the display, which stays blank while live audio goes on,
// until "Return to live".
TEST_F (EditorRefresh, ResetOnFileResultsStaysBlankUntilReturnToLive)
{
    play (p, source, 8 * snapshotLength);
    a.timerCallback();
    ASSERT_GT (a.currentSnapshot.counter, 0u);

    a.proAnalyser = std::make_shared<ondrel::ProAnalyser>();
    a.fileResultsShown = true;
    a.sourceLabel = "FILE / take.wav";
    a.currentSnapshot.readings.integratedLufs = -9.0;

    click (a.resetButton);
    play (p, source, 8 * snapshotLength);
    a.timerCallback();
    EXPECT_EQ (a.currentSnapshot.counter, 0u);
    EXPECT_EQ (a.currentSnapshot.readings.integratedLufs, MeterReadings::notMeasured);
    EXPECT_EQ (a.sourceLabel, "FILE / take.wav");

    click (a.returnToLiveButton);
    play (p, source, 8 * snapshotLength);
    a.timerCallback();
    EXPECT_GT (a.currentSnapshot.counter, 0u);
    EXPECT_NEAR (a.currentSnapshot.readings.peak100msDb[0], -6.02, 0.1);
    EXPECT_LT (a.currentSnapshot.readings.elapsedSeconds, 0.5);    // measured since the reset
}

// Returning to live while live restarts the display's histories, not the engine: the measured
// time and the integrated loudness carry on.
TEST_F (EditorRefresh, ReturnToLiveWhileLiveKeepsTheEngineRunning)
{
    for (int i = 0; i < 16; ++i)    // 5.5 s, fewer snapshots per tick than the queue holds
    {
        play (p, source, 16 * snapshotLength);
        a.timerCallback();
    }

    const auto before = a.currentSnapshot.readings;
    ASSERT_TRUE (before.integratedValid);
    ASSERT_GE (a.loudnessHistoryCount, 3u);

    click (a.returnToLiveButton);
    play (p, source, 4 * snapshotLength);
    a.timerCallback();

    const auto& after = a.currentSnapshot.readings;
    EXPECT_GT (after.elapsedSeconds, before.elapsedSeconds);
    EXPECT_TRUE (after.integratedValid);
    EXPECT_NEAR (after.integratedLufs, before.integratedLufs, 0.1);
    EXPECT_EQ (a.loudnessHistoryCount, 1u);
    EXPECT_EQ (messagesOf (a).front(), "Live measurement resumed");
}

/** Snapshots of the tone, each with two clipped samples and one that is not a number. In anti-phase
    the right channel is the left one inverted, so that the live detector logs phase issues.
*/
void playFaulty (MeterProcessor& p, ToneSource& source, int numSnapshots, bool antiPhase = false)
{
    for (int k = 0; k < numSnapshots; ++k)
    {
        auto block = source.next (snapshotLength);

        if (antiPhase)
        {
            block.copyFrom (1, 0, block, 0, 0, snapshotLength);
            block.applyGain (1, 0, snapshotLength, -1.0f);
        }

        block.setSample (0, 100, 1.0f);
        block.setSample (1, 200, -1.25f);
        block.setSample (0, 300, std::numeric_limits<float>::quiet_NaN());
        play (p, block);
    }
}

constexpr int snapshotsAfterReset = 24;    // half a second: one loudness-history entry
constexpr double secondsAfterReset = snapshotsAfterReset * snapshotLength / 48000.0;

/** The display of one editor after the reset, fed with a clean quiet tone: that alone is shown,
    and the newest loudness-history entry is its loudness.
*/
void expectOnlyWhatFollowedTheReset (const MeterEditorTestAccess& a)
{
    const auto& r = a.currentSnapshot.readings;
    EXPECT_EQ (r.clippedSamples, 0u);
    EXPECT_EQ (r.invalidSamples, 0u);
    EXPECT_NEAR (r.elapsedSeconds, secondsAfterReset, 1e-9);
    EXPECT_LT (r.momentaryLufs, -15.0);
    ASSERT_GT (a.loudnessHistoryCount, 0u);
    EXPECT_EQ (a.loudnessHistory[(a.loudnessHistoryIndex + MeterEditorTestAccess::loudnessHistoryLength - 1)
                                 % MeterEditorTestAccess::loudnessHistoryLength],
               (float) r.momentaryLufs);
}

// Snapshots measured before a reset and still waiting in the queue never come back: not on
// screen, in the loudness history, the spectrum or the detector, and their clipped and invalid
// samples are not reported again. Whether the audio thread takes the request before the next tick
// or after it, the display stays blank until the first snapshot measured after the reset.
class EditorRefreshReset : public EditorRefresh,
                           public ::testing::WithParamInterface<bool>
{
};

TEST_P (EditorRefreshReset, SnapshotsMeasuredBeforeTheResetNeverComeBack)
{
    const bool tickBeforeTheAudioThread = GetParam();
    source.leftLevel = source.rightLevel = 0.8f;
    playFaulty (p, source, 24);
    a.timerCallback();
    ASSERT_EQ (a.currentSnapshot.readings.clippedSamples, 48u);
    ASSERT_EQ (a.loudnessHistoryCount, 1u);

    playFaulty (p, source, 6);    // still waiting at the reset
    click (a.resetButton);

    if (tickBeforeTheAudioThread)
    {
        a.timerCallback();
        EXPECT_EQ (a.currentSnapshot.counter, 0u);
        EXPECT_EQ (a.currentSnapshot.readings.clippedSamples, 0u);
        EXPECT_EQ (a.currentSnapshot.readings.elapsedSeconds, 0.0);
        EXPECT_EQ (a.lastSnapshotTimeMs, 0.0);
        EXPECT_EQ (a.loudnessHistoryCount, 0u);
        EXPECT_EQ (a.spectrumAnalyser.filled, 0);
        EXPECT_EQ (p.proAnalyser->analysedSeconds, 0.0);
        EXPECT_EQ (messagesOf (a), std::vector<juce::String> { "Measurement reset" });
    }

    source.leftLevel = source.rightLevel = 0.1f;
    play (p, source, snapshotsAfterReset * snapshotLength);
    a.timerCallback();

    expectOnlyWhatFollowedTheReset (a);
    EXPECT_EQ (a.loudnessHistoryCount, 1u);
    EXPECT_NEAR (p.proAnalyser->analysedSeconds, secondsAfterReset, 1e-9);
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> { "Measurement reset" });
}

INSTANTIATE_TEST_SUITE_P (Order, EditorRefreshReset, ::testing::Values (true, false),
                          [] (const auto& testCase) { return std::string (testCase.param ? "TickFirst" : "AudioFirst"); });

// With the companion window open the reset of either editor restarts what both show: neither
// takes a snapshot measured before it, so the detector they share sees none either, and the other
// editor restarts at its next tick as if its own Reset had been pressed: blank readings, empty
// histories, only "Measurement reset" among its messages. Neither keeps anything of the measurement
// that was reset, so whichever stays open when the companion goes shows none of it.
TEST (EditorRefreshTwoEditors, AResetInEitherEditorRestartsWhatBothShow)
{
    for (const bool companionResets : { false, true })
    {
        SCOPED_TRACE (companionResets ? "companion editor resets" : "host editor resets");
        TwoEditors editors;
        auto& p = editors.p;
        ASSERT_NE (editors.host, nullptr);
        MeterEditorTestAccess hostAccess (*editors.host), companionAccess (*editors.companion);
        auto& resetting = companionResets ? companionAccess : hostAccess;
        auto& other = companionResets ? hostAccess : companionAccess;
        const auto tickBoth = [&]
        {
            hostAccess.timerCallback();
            companionAccess.timerCallback();
        };

        ToneSource source;
        source.leftLevel = source.rightLevel = 0.8f;
        playFaulty (p, source, 24);
        tickBoth();
        const auto otherShown = other.currentSnapshot.counter;
        ASSERT_EQ (messagesOf (other).size(), 2u);    // the clipped and the invalid samples
        ASSERT_GT (other.loudnessHistoryCount, 0u);

        playFaulty (p, source, 6);
        click (resetting.resetButton);
        tickBoth();

        EXPECT_NE (otherShown, 0u);

        for (const auto* editor : { &resetting, &other })
        {
            SCOPED_TRACE (editor == &resetting ? "the editor reset" : "the other editor");
            EXPECT_EQ (editor->currentSnapshot.counter, 0u);
            EXPECT_EQ (editor->currentSnapshot.readings.elapsedSeconds, 0.0);
            EXPECT_EQ (editor->currentSnapshot.readings.clippedSamples, 0u);
            EXPECT_EQ (editor->currentSnapshot.readings.invalidSamples, 0u);
            EXPECT_FALSE (editor->currentSnapshot.readings.integratedValid);
            EXPECT_EQ (editor->loudnessHistoryCount, 0u);
            EXPECT_TRUE (editor->outlineHistory.empty());
            EXPECT_EQ (messagesOf (*editor), std::vector<juce::String> { "Measurement reset" });
        }

        EXPECT_EQ (p.proAnalyser->analysedSeconds, 0.0);

        source.leftLevel = source.rightLevel = 0.1f;
        play (p, source, snapshotsAfterReset * snapshotLength);
        tickBoth();

        for (const auto* editor : { &resetting, &other })
        {
            SCOPED_TRACE (editor == &resetting ? "the editor reset" : "the other editor");
            expectOnlyWhatFollowedTheReset (*editor);
            EXPECT_EQ (editor->loudnessHistoryCount, 1u);
            EXPECT_EQ (messagesOf (*editor), std::vector<juce::String> { "Measurement reset" });
        }

        EXPECT_NEAR (p.proAnalyser->analysedSeconds, secondsAfterReset, 1e-9);
    }
}

/** What a scan posts for a file with clipped samples and a finding of its own. */
MeterEditorTestAccess::ScanResult fileResult (MeterEditor& editor)
{
    MeterReadings readings;
    readings.elapsedSeconds = 12.0;
    readings.clippedSamples = 5000;
    readings.integratedValid = true;
    readings.integratedLufs = -11.0;
    auto analyser = std::make_shared<ondrel::ProAnalyser>();
    analyser->analysedSeconds = 12.0;
    analyser->issues.push_back ({ 3.5, "Possible resonance 439.453 Hz" });
    return { juce::Component::SafePointer<MeterEditor> (&editor), juce::File ("/tmp/take.wav"), readings, {}, analyser };
}

// The companion editor shows a file's results, the host's editor live input. A reset in either
// restarts the live side in both: the live detector (behind the file's results too), and
// everything the live editor shows. The editor showing the file keeps it when the reset was asked
// in the other one, and blanks it when asked in itself, as a reset there always did. Once the
// companion is switched off, the host's editor shows only what was measured after the reset.
TEST (EditorRefreshTwoEditors, AResetRestartsTheLiveSideBehindAFilesResultsToo)
{
    for (const bool fileEditorResets : { false, true })
    {
        SCOPED_TRACE (fileEditorResets ? "reset in the editor showing the file" : "reset in the live editor");
        TwoEditors editors;
        auto& p = editors.p;
        ASSERT_NE (editors.host, nullptr);
        MeterEditorTestAccess live (*editors.host), file (*editors.companion);
        const auto tickBoth = [&]
        {
            live.timerCallback();
            file.timerCallback();
        };

        // Live at first, the companion draws a stereo outline, which never ages out on its clock.
        file.clockMs = [] { return 5000.0; };
        ToneSource source;
        source.leftLevel = 0.8f;
        playFaulty (p, source, 8, true);
        tickBoth();
        ASSERT_FALSE (file.outlineHistory.empty());

        MeterEditorTestAccess::applyScanResult (fileResult (*editors.companion));
        const auto scanAnalyser = file.proAnalyser;

        for (int i = 0; i < 4; ++i)    // two seconds, fewer snapshots per tick than a queue holds
        {
            playFaulty (p, source, 24, true);
            tickBoth();
        }

        ASSERT_FALSE (p.proAnalyser->issues.empty());
        ASSERT_GT (live.loudnessHistoryCount, 0u);
        ASSERT_GT (live.currentSnapshot.readings.clippedSamples, 0u);
        ASSERT_GT (live.lastReportedIssueTime, 0.0);
        const auto fileMessages = messagesOf (file);
        ASSERT_EQ (fileMessages.front(), "Clipping detected / 5000 clipped samples");

        click ((fileEditorResets ? file : live).resetButton);
        EXPECT_TRUE (p.proAnalyser->issues.empty());
        EXPECT_EQ (p.proAnalyser->analysedSeconds, 0.0);
        tickBoth();

        const auto& r = live.currentSnapshot.readings;
        EXPECT_EQ (live.currentSnapshot.counter, 0u);
        EXPECT_EQ (r.clippedSamples, 0u);
        EXPECT_FALSE (r.integratedValid);
        EXPECT_EQ (live.loudnessHistoryCount, 0u);
        EXPECT_EQ (live.lastReportedIssueTime, -1.0);
        EXPECT_EQ (messagesOf (live), std::vector<juce::String> { "Measurement reset" });

        EXPECT_TRUE (file.fileResultsShown);
        EXPECT_EQ (file.sourceLabel, "FILE / take.wav");
        EXPECT_EQ (file.proAnalyser, scanAnalyser);
        EXPECT_TRUE (file.outlineHistory.empty());    // the live outline drawn behind the file's results

        if (fileEditorResets)
        {
            EXPECT_EQ (file.currentSnapshot.readings.clippedSamples, 0u);
            EXPECT_TRUE (scanAnalyser->issues.empty());
            EXPECT_EQ (messagesOf (file), std::vector<juce::String> { "Measurement reset" });
        }
        else
        {
            EXPECT_EQ (file.currentSnapshot.readings.clippedSamples, 5000u);
            EXPECT_EQ (file.currentSnapshot.readings.integratedLufs, -11.0);
            EXPECT_EQ (scanAnalyser->issues.size(), 1u);
            EXPECT_EQ (messagesOf (file), fileMessages);
        }

        ToneSource quiet;
        quiet.leftLevel = quiet.rightLevel = 0.1f;
        play (p, quiet, snapshotsAfterReset * snapshotLength);
        tickBoth();

        expectOnlyWhatFollowedTheReset (live);
        EXPECT_EQ (live.loudnessHistoryCount, 1u);
        EXPECT_EQ (file.currentSnapshot.readings.clippedSamples, fileEditorResets ? 0u : 5000u);
        EXPECT_NEAR (p.proAnalyser->analysedSeconds, secondsAfterReset, 1e-9);
        EXPECT_TRUE (p.proAnalyser->issues.empty());

        // The companion switched off: its editor goes with its window, the host's stays.
        p.companionEnabled = false;
        editors.companion.reset();
        live.timerCallback();
        live.timerCallback();

        expectOnlyWhatFollowedTheReset (live);
        EXPECT_EQ (live.proAnalyser, p.proAnalyser);
        EXPECT_TRUE (live.proAnalyser->issues.empty());
        EXPECT_EQ (messagesOf (live), std::vector<juce::String> { "Measurement reset" });
    }
}

// A label edit committed after the host began to name the track changes nothing, and the next
// tick shows the host's name again.
TEST_F (EditorRefresh, LabelEditAfterTheHostNamedTheTrack)
{
    a.timerCallback();
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Lead Vocal";
    p.updateTrackProperties (properties);

    a.trackNameLabel.setText ("Drums", juce::sendNotificationSync);
    EXPECT_EQ (p.getTrackDisplayName(), "Lead Vocal");

    a.timerCallback();
    EXPECT_EQ (a.trackNameLabel.getText(), "Lead Vocal");
    EXPECT_FALSE (a.trackNameLabel.isEditableOnDoubleClick());
}

// A tick that runs between a profile's preset and the slider's own message sets the slider from
// the stored target; the preset has to be stored already, or the old target would come back.
TEST_F (EditorRefresh, ProfilePresetSurvivesATickBeforeTheSlidersMessage)
{
    p.target = -14.0f;
    p.profile = 0;
    a.timerCallback();

    a.profileBox.setSelectedId (2, juce::sendNotificationSync);
    a.timerCallback();
    editor_test::deliverMessages();

    EXPECT_EQ (p.target.load(), -23.0f);
    EXPECT_EQ (p.profile.load(), 1);
    EXPECT_NEAR (a.targetSlider.getValue(), -23.0, 1e-9);
}

// A detection setting chosen in the menu reaches the analyser shown at the next tick: the live
// one, or the scan's while its results are shown.
TEST_F (EditorRefresh, MenuDetectionChoiceReachesTheAnalyserShown)
{
    for (const bool fileResults : { false, true })
    {
        SCOPED_TRACE (fileResults ? "file results" : "live");

        if (fileResults)
        {
            a.proAnalyser = std::make_shared<ondrel::ProAnalyser>();
            a.fileResultsShown = true;
        }

        MeterEditorTestAccess::handleSettingsMenuResult (juce::Component::SafePointer<MeterEditor> (&editor),
                                                         fileResults ? 303 : 102);
        a.timerCallback();

        EXPECT_EQ (a.proAnalyser->phaseThreshold, (double) -0.5f);
        EXPECT_EQ (a.proAnalyser->resonanceProminence, fileResults ? 18.0 : 12.0);
        EXPECT_EQ (messagesOf (a).front(), fileResults ? "Detection settings saved. Rescan the file to apply them."
                                                       : "Detection settings saved; live detector history restarted.");
    }
}
} // namespace
