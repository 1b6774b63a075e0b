// The refresh loop's loudness history and recent messages, fed by a real processor.
#include "RefreshTestSupport.h"

#include <limits>

namespace
{
using namespace editor_test;
using namespace refresh_test;

//==================================================================================================
// Loudness history

TEST_F (EditorRefresh, LoudnessHistoryTakesOneEntryPerWholeSecondAtMostOncePerTick)
{
    constexpr int tickSamples = 1600;    // 30 ticks a second at 48 kHz
    int64_t played = 0;

    const auto playAndTick = [&]
    {
        play (p, source, tickSamples);
        played += tickSamples;
        a.timerCallback();
    };

    // Before 0.4 s the momentary loudness is not valid: no entry.
    while (played < 9 * tickSamples)
        playAndTick();

    ASSERT_FALSE (a.currentSnapshot.readings.momentaryValid);
    EXPECT_EQ (a.loudnessHistoryCount, 0u);
    EXPECT_EQ (a.lastHistorySecond, -1.0);

    // The first valid reading writes the entry of second 0.
    while (! a.currentSnapshot.readings.momentaryValid)
        playAndTick();

    EXPECT_EQ (a.loudnessHistoryCount, 1u);
    EXPECT_EQ (a.loudnessHistoryIndex, 1u);
    EXPECT_EQ (a.lastHistorySecond, 0.0);
    EXPECT_EQ (a.loudnessHistory[0], (float) a.currentSnapshot.readings.momentaryLufs);
    EXPECT_GT (a.loudnessHistory[0], -20.0f);
    EXPECT_EQ (a.loudnessHistory[1], -100.0f);

    // On to 7.9 s, ticking 30 times a second: seconds 0 to 7.
    while (played < (int64_t) (7.9 * 48000.0))
        playAndTick();

    EXPECT_NEAR (a.currentSnapshot.readings.elapsedSeconds, 7.9, 0.03);
    EXPECT_EQ (a.loudnessHistoryCount, 8u);
    EXPECT_EQ (a.lastHistorySecond, 7.0);

    // To 10.2 s without the editor seeing the snapshots in between: one entry, for second 10.
    while (played < (int64_t) (10.2 * 48000.0))
    {
        discardWaiting (p);
        play (p, source, tickSamples);
        played += tickSamples;
    }

    a.timerCallback();
    EXPECT_NEAR (a.currentSnapshot.readings.elapsedSeconds, 10.2, 0.03);
    EXPECT_EQ (a.loudnessHistoryCount, 9u);
    EXPECT_EQ (a.loudnessHistoryIndex, 9u);
    EXPECT_EQ (a.lastHistorySecond, 10.0);
    EXPECT_EQ (a.loudnessHistory[8], (float) a.currentSnapshot.readings.momentaryLufs);
    EXPECT_EQ (a.loudnessHistory[9], -100.0f);
}

TEST_F (EditorRefresh, LoudnessHistoryIsARingOf600)
{
    play (p, source, 24 * snapshotLength);    // 0.51 s: valid
    a.timerCallback();
    ASSERT_EQ (a.loudnessHistoryCount, 1u);

    // Pretend 598 more seconds went by; the next second fills the ring, the one after wraps it.
    a.loudnessHistoryIndex = 599;
    a.loudnessHistoryCount = 599;
    a.lastHistorySecond = -1.0;
    play (p, source, snapshotLength);
    a.timerCallback();
    EXPECT_EQ (a.loudnessHistoryIndex, 0u);
    EXPECT_EQ (a.loudnessHistoryCount, 600u);
    EXPECT_EQ (a.loudnessHistory[599], (float) a.currentSnapshot.readings.momentaryLufs);

    a.lastHistorySecond = -1.0;
    play (p, source, snapshotLength);
    a.timerCallback();
    EXPECT_EQ (a.loudnessHistoryIndex, 1u);
    EXPECT_EQ (a.loudnessHistoryCount, 600u);
}

// A restart of the measured time by the host (or a reset request seen in the snapshots) sets
// lastHistorySecond back to -1: the history goes on with the new measurement instead of waiting for
// it to pass the last second recorded, and keeps its entries.
TEST_F (EditorRefresh, LoudnessHistoryGoesOnAfterAHostSideRestart)
{
    constexpr int tickSamples = 1600;

    const auto playSeconds = [&] (double seconds)
    {
        for (int64_t done = 0; done < (int64_t) (seconds * 48000.0); done += tickSamples)
        {
            play (p, source, tickSamples);
            a.timerCallback();
        }
    };

    playSeconds (3.5);
    ASSERT_EQ (a.loudnessHistoryCount, 4u);    // seconds 0, 1, 2 and 3
    ASSERT_EQ (a.lastHistorySecond, 3.0);
    std::vector<float> kept (a.loudnessHistory, a.loudnessHistory + 4);

    // The host restarts processing: the measured time starts again from 0.
    p.prepareToPlay (48000.0, 512);
    play (p, source, tickSamples);
    a.timerCallback();
    EXPECT_EQ (a.lastHistorySecond, -1.0);
    EXPECT_EQ (a.loudnessHistoryCount, 4u);

    playSeconds (1.5);    // the new seconds 0 and 1
    EXPECT_EQ (a.loudnessHistoryCount, 6u);
    EXPECT_EQ (a.loudnessHistoryIndex, 6u);
    EXPECT_EQ (a.lastHistorySecond, 1.0);
    EXPECT_EQ (std::vector<float> (a.loudnessHistory, a.loudnessHistory + 4), kept);
}

//==================================================================================================
// Recent messages

TEST_F (EditorRefresh, PushRecentMessageKeepsTheNewestThree)
{
    a.pushRecentMessage ("one");
    a.pushRecentMessage ({});
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "one" }));

    a.pushRecentMessage ("two");
    a.pushRecentMessage ("three");
    a.pushRecentMessage ("four");
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "four", "three", "two" }));

    a.pushRecentMessage ("");
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "four", "three", "two" }));
}

TEST_F (EditorRefresh, StatusChangesBecomeMessages)
{
    // The same text twice in a row: once.
    a.statusMessage = "Measurement reset";
    a.timerCallback();
    a.statusMessage = "Measurement reset";
    a.timerCallback();
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "Measurement reset" }));

    // A, B, A on three ticks: three times.
    a.recentMessages.clear();
    for (const char* text : { "A", "B", "A" })
    {
        a.statusMessage = text;
        a.timerCallback();
    }

    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "A", "B", "A" }));

    // An empty status is taken over but not shown.
    a.statusMessage.clear();
    a.timerCallback();
    EXPECT_TRUE (a.lastStatusMessage.isEmpty());
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "A", "B", "A" }));

    a.statusMessage = "A";
    a.timerCallback();
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "A", "A", "B" }));
}

// Antiphase bin-centred sines in two bands: at the sixth hop (0.597 s) the analyser logs the
// broadband issue and the two band issues in one go (bin-centred sines leave no energy elsewhere).
TEST_F (EditorRefresh, ThreeIssuesOfOneTickAreReportedInIssueOrder)
{
    const double rate = 48000.0;
    const auto binHz = [rate] (int bin) { return bin * rate / ondrel::ProAnalyser::fftSize; };
    int64_t frame = 0;

    const auto playAntiphase = [&] (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i, ++frame)
        {
            const auto t = (double) frame / rate;
            const auto x = (float) (0.25 * std::sin (twoPi * binHz (51) * t) + 0.25 * std::sin (twoPi * binHz (700) * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }

        play (p, buffer);
    };

    while (p.proAnalyser->issues.empty())
    {
        ASSERT_LT (frame, 48000);
        playAntiphase (1600);
        a.timerCallback();
    }

    ASSERT_EQ (p.proAnalyser->issues.size(), 3u);
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "PRO / 0.6s / Potential phase issue 2000-6000 Hz",
                                                            "PRO / 0.6s / Potential phase issue 120-500 Hz",
                                                            "PRO / 0.6s / Potential phase cancellation / corr -1.00" }));
    EXPECT_EQ (a.lastReportedIssueTime, p.proAnalyser->issues.back().time);

    // Later ticks repeat nothing.
    playAntiphase (1600);
    a.timerCallback();
    EXPECT_EQ (a.recentMessages.size(), 3u);
    EXPECT_EQ (a.recentMessages.front(), "PRO / 0.6s / Potential phase issue 2000-6000 Hz");
}

TEST_F (EditorRefresh, SixIssuesOfOneTickLeaveTheNewestThree)
{
    juce::Random random (77);

    const auto playAntiphaseNoise = [&] (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = 0.5f * (2.0f * random.nextFloat() - 1.0f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -x);
        }

        play (p, buffer);
    };

    // Fed until just before the hop that logs, then that hop in one tick with other snapshots.
    while (p.proAnalyser->analysedSeconds < 0.4)
    {
        playAntiphaseNoise (1600);
        a.timerCallback();
    }

    ASSERT_TRUE (p.proAnalyser->issues.empty());
    playAntiphaseNoise (10 * snapshotLength);
    a.timerCallback();

    ASSERT_EQ (p.proAnalyser->issues.size(), 6u);
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "PRO / 0.6s / Potential phase issue 6000-20000 Hz",
                                                            "PRO / 0.6s / Potential phase issue 2000-6000 Hz",
                                                            "PRO / 0.6s / Potential phase issue 500-2000 Hz" }));
    EXPECT_EQ (a.lastReportedIssueTime, p.proAnalyser->issues.back().time);

    // The analyser reset while issues were reported: its time restarts below the last reported
    // one, the tick sees an empty log and the same issues are reported again when they come back.
    p.proAnalyser->reset();
    a.timerCallback();
    EXPECT_EQ (a.lastReportedIssueTime, -1.0);

    a.recentMessages.clear();
    while (p.proAnalyser->issues.empty())
    {
        ASSERT_LT (p.proAnalyser->analysedSeconds, 2.0);
        playAntiphaseNoise (1600);
        a.timerCallback();
    }

    EXPECT_EQ (a.recentMessages.size(), 3u);
    EXPECT_EQ (a.recentMessages.front(), "PRO / 0.6s / Potential phase issue 6000-20000 Hz");
}

TEST_F (EditorRefresh, ReplacedAnalyserWithAnOlderLogIsReportedFromTheStart)
{
    a.lastReportedIssueTime = 40.0;
    auto scanAnalyser = std::make_shared<ondrel::ProAnalyser>();
    scanAnalyser->analysedSeconds = 12.5;
    scanAnalyser->issues.push_back ({ 12.34, "Potential phase issue 20-120 Hz" });
    a.proAnalyser = scanAnalyser;
    a.fileResultsShown = true;
    a.timerCallback();

    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "PRO / 12.3s / Potential phase issue 20-120 Hz" }));
    EXPECT_EQ (a.lastReportedIssueTime, 12.34);
}

TEST_F (EditorRefresh, ClippingAndInvalidSamplesAreReportedWhenTheirCountsGrow)
{
    source.leftLevel = 0.2f;
    source.rightLevel = 0.2f;

    const auto playWithClips = [&] (int clips)
    {
        auto block = source.next (snapshotLength);

        for (int i = 0; i < clips; ++i)
            block.setSample (0, 100 + 10 * i, i % 2 == 0 ? 1.0f : -1.25f);

        play (p, block);
        a.timerCallback();
    };

    playWithClips (0);
    EXPECT_TRUE (a.recentMessages.empty());

    playWithClips (12);    // 0 -> 12
    EXPECT_EQ (a.currentSnapshot.readings.clippedSamples, 12u);
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "Clipping detected / 12 clipped samples" }));

    playWithClips (0);     // stays at 12
    a.timerCallback();     // and a tick without snapshots
    EXPECT_EQ (a.recentMessages.size(), 1u);
    EXPECT_EQ (a.lastClippedSamples, 12u);

    // Reset: the count falls to 0 without a line, then grows to 3.
    p.resetRequested = true;
    playWithClips (0);
    EXPECT_EQ (a.currentSnapshot.readings.clippedSamples, 0u);
    EXPECT_EQ (a.lastClippedSamples, 0u);
    EXPECT_EQ (a.recentMessages.size(), 1u);

    playWithClips (3);
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "Clipping detected / 3 clipped samples",
                                                            "Clipping detected / 12 clipped samples" }));

    // Non-finite samples, counted per channel sample.
    auto block = source.next (snapshotLength);
    block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 10, std::numeric_limits<float>::infinity());
    block.setSample (0, 20, -std::numeric_limits<float>::infinity());
    play (p, block);
    a.timerCallback();
    EXPECT_EQ (a.currentSnapshot.readings.invalidSamples, 3u);
    EXPECT_EQ (a.recentMessages.front(), "Invalid audio samples detected / 3 samples");
    EXPECT_EQ (a.lastInvalidSamples, 3u);

    play (p, source, snapshotLength);
    a.timerCallback();
    EXPECT_EQ (a.recentMessages.front(), "Invalid audio samples detected / 3 samples");
    EXPECT_EQ (a.recentMessages.size(), 3u);
}

TEST_F (EditorRefresh, LinesOfOneTickStandNewestFirst)
{
    play (p, source, 8 * snapshotLength);
    a.timerCallback();
    ASSERT_TRUE (a.recentMessages.empty());

    // In one tick: a status, an issue in the displayed log, and clipped and invalid samples.
    a.statusMessage = "Live measurement resumed";
    p.proAnalyser->issues.push_back ({ 0.1, "Possible resonance 441 Hz" });
    auto block = source.next (snapshotLength);
    block.setSample (0, 5, 1.5f);
    block.setSample (1, 6, std::numeric_limits<float>::quiet_NaN());
    play (p, block);
    a.timerCallback();

    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "Invalid audio samples detected / 1 samples",
                                                            "Clipping detected / 1 clipped samples",
                                                            "PRO / 0.1s / Possible resonance 441 Hz" }));
}
} // namespace
