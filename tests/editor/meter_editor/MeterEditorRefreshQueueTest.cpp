// The refresh loop's queue: audio goes through a real processor's processBlock, the snapshots wait
// in the queues, and the tick hands them to the display, the analysers and the stereo outline.
#include "RefreshTestSupport.h"

#include <limits>

namespace
{
using namespace editor_test;
using namespace refresh_test;

//==================================================================================================
// Draining the queue

TEST (EditorRefreshTwoEditors, SnapshotsReachEveryConsumerOnceWithTwoEditors)
{
    TwoEditors editors;
    auto& p = editors.p;
    ASSERT_NE (editors.host, nullptr);
    MeterEditorTestAccess hostAccess (*editors.host);
    MeterEditorTestAccess companionAccess (*editors.companion);
    ASSERT_EQ (hostAccess.proAnalyser, companionAccess.proAnalyser);
    const auto& analyser = *p.proAnalyser;

    ToneSource source;
    constexpr int snapshots = 20;
    play (p, source, snapshots * snapshotLength);
    const auto newest = lastCounter (p);

    for (auto* a : { &hostAccess, &companionAccess })
    {
        SCOPED_TRACE (a == &hostAccess ? "host editor" : "companion editor");
        a->timerCallback();

        auto leftOver = std::make_unique<MeterSnapshot>();
        EXPECT_FALSE (p.pullSnapshot (*leftOver, a == &companionAccess));

        EXPECT_EQ (a->currentSnapshot.counter, newest);
        EXPECT_EQ (a->currentSnapshot.sampleRate, 48000.0);
        EXPECT_NEAR (a->currentSnapshot.readings.elapsedSeconds, snapshots * snapshotLength / 48000.0, 1e-9);

        // Every snapshot pushed once: the ring is full and one spectrum was computed after the pushes.
        EXPECT_EQ (a->spectrumAnalyser.lastBlockIndex, newest);
        EXPECT_EQ (a->spectrumAnalyser.filled, SpectrumAnalyser::fftSize);
        EXPECT_EQ (a->spectrumAnalyser.pendingSamples, 0);
        EXPECT_GT (a->spectrumAnalyser.spectrumLevelAt (441.0), -20.0f);

        // 20,480 samples: the ring filled at 16,384 and the 100 ms hops (4,800 samples) after it
        // wrote columns at 19,200; every hop is counted once.
        EXPECT_EQ (a->spectrogramAnalyser.lastInputBlockIndex, newest);
        EXPECT_EQ (a->spectrogramAnalyser.filledColumns, 1);
        EXPECT_EQ (a->spectrogramAnalyser.hopFill, snapshots * snapshotLength - 4 * 4800);

        // The shared analyser saw each sample once, even after the second editor drained.
        EXPECT_NEAR (analyser.analysedSeconds, snapshots * snapshotLength / 48000.0, 1e-9);
    }
}

TEST_F (EditorRefresh, EachTickDrainsTheQueueCompletely)
{
    play (p, source, 40 * snapshotLength);    // 9 of them do not fit into the queue
    a.timerCallback();

    EXPECT_EQ (a.currentSnapshot.counter, lastCounter (p) - 9);
    EXPECT_EQ (discardWaiting (p), 0);

    // Nothing waiting: nothing changes but the repaint.
    const auto shown = a.currentSnapshot.counter;
    const auto stamp = a.lastSnapshotTimeMs;
    a.timerCallback();
    EXPECT_EQ (a.currentSnapshot.counter, shown);
    EXPECT_EQ (a.lastSnapshotTimeMs, stamp);
}

TEST_F (EditorRefresh, DetectionSettingsReachTheDisplayedAnalyserEveryTick)
{
    p.phaseThreshold = -0.5f;
    p.phaseSustain = 2.0f;
    p.resonanceProminence = 18.0f;
    p.resonanceSustain = 3.5f;
    a.timerCallback();

    EXPECT_EQ (p.proAnalyser->phaseThreshold, (double) -0.5f);
    EXPECT_EQ (p.proAnalyser->phaseSustain, 2.0);
    EXPECT_EQ (p.proAnalyser->resonanceProminence, 18.0);
    EXPECT_EQ (p.proAnalyser->resonanceSustain, 3.5);

    // While a scan's analyser is shown, that one gets them; the live one keeps its values.
    a.proAnalyser = std::make_shared<ondrel::ProAnalyser>();
    a.fileResultsShown = true;
    p.phaseSustain = 1.25f;
    a.timerCallback();
    EXPECT_EQ (a.proAnalyser->phaseSustain, 1.25);
    EXPECT_EQ (p.proAnalyser->phaseSustain, 2.0);
}

// The settings are copied in before the tick feeds its snapshots: a phase warning duration
// changed just before a tick already decides over the anti-phase audio that tick brings.
TEST (EditorRefreshDetection, SettingsApplyToTheSnapshotsOfTheSameTick)
{
    struct Case { float sustainBefore; float sustainAtTheTick; bool warned; };
    const Case cases[] { { 5.0f, 0.25f, true }, { 0.25f, 5.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sustainAtTheTick);
        EditorHarness h;
        auto& p = *h.processor;
        prepare (p);
        h.openHostEditor();
        auto a = h.access();
        p.phaseSustain = c.sustainBefore;
        a.timerCallback();

        // About 0.66 s of anti-phase audio, a full queue's worth.
        ToneSource antiPhase;
        auto block = antiPhase.next (31 * snapshotLength);

        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (1, i, -block.getSample (0, i));

        play (p, block);
        p.phaseSustain = c.sustainAtTheTick;
        a.timerCallback();

        ASSERT_GT (p.proAnalyser->analysedSeconds, 0.5);
        EXPECT_EQ (p.proAnalyser->broadbandIssue, c.warned);
    }
}

/** A restart of the measurement as the snapshots show it: another rate, or measured time going back. */
struct RestartCase
{
    const char* name;
    double rate;               // the rate after the restart
    bool hostPreparesAgain;    // else the editor's reset request restarts the engine
};

void PrintTo (const RestartCase& c, std::ostream* os) { *os << c.name; }

class EditorRefreshRestart : public EditorRefresh,
                             public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P (EditorRefreshRestart, RestartsTheSpectrumSpectrogramAndOutline)
{
    const auto& restart = GetParam();

    play (p, source, 20 * snapshotLength);
    a.timerCallback();
    play (p, source, 2 * snapshotLength);
    a.timerCallback();

    ASSERT_EQ (a.spectrogramAnalyser.filledColumns, 1);
    ASSERT_EQ (a.outlineHistory.size(), 2u);
    ASSERT_EQ (a.lastHistorySecond, 0.0);
    ASSERT_EQ (a.loudnessHistoryCount, 1u);

    if (restart.hostPreparesAgain)
        p.prepareToPlay (restart.rate, 512);
    else
        p.resetRequested = true;

    source.rate = restart.rate;
    play (p, source, 2 * snapshotLength);
    a.timerCallback();

    EXPECT_EQ (a.currentSnapshot.sampleRate, restart.rate);
    EXPECT_NEAR (a.currentSnapshot.readings.elapsedSeconds, 2 * snapshotLength / restart.rate, 1e-9);
    EXPECT_EQ (a.spectrumAnalyser.filled, 2 * snapshotLength);
    EXPECT_EQ (a.spectrumAnalyser.sampleRate, restart.rate);
    EXPECT_EQ (a.spectrogramAnalyser.filledColumns, 0);

    // Emptied at the end of the tick, then this tick's frame.
    EXPECT_EQ (a.outlineHistory.size(), 1u);
    EXPECT_EQ (a.outlineSampleRate, restart.rate);
    EXPECT_EQ (a.outlineElapsedSeconds, a.currentSnapshot.readings.elapsedSeconds);

    // The loudness history keeps its entries and starts counting seconds again.
    EXPECT_EQ (a.loudnessHistoryCount, 1u);
    EXPECT_EQ (a.lastHistorySecond, -1.0);
}

INSTANTIATE_TEST_SUITE_P (Restarts, EditorRefreshRestart,
                          ::testing::Values (RestartCase { "AnotherRate", 44100.0, true },
                                             RestartCase { "HostPreparesAgain", 48000.0, true },
                                             RestartCase { "ResetRequest", 48000.0, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (EditorRefresh, FirstSnapshotAtAnotherRateThanTheBlankOneRestarts)
{
    prepare (p, 44100.0);

    source.rate = 44100.0;
    play (p, source, snapshotLength);
    a.timerCallback();

    EXPECT_EQ (a.currentSnapshot.sampleRate, 44100.0);
    EXPECT_EQ (a.spectrumAnalyser.filled, snapshotLength);
    EXPECT_EQ (a.outlineHistory.size(), 1u);
    EXPECT_EQ (a.outlineSampleRate, 44100.0);
}

//==================================================================================================
// Stereo outline

TEST_F (EditorRefresh, OneOutlineFramePerTickWithTheLargestRadiusPerBin)
{
    p.stereoPersistence = 5.0f;

    auto first = source.next (snapshotLength);
    play (p, first);
    a.timerCallback();

    ASSERT_EQ (a.outlineHistory.size(), 1u);
    float expected[OutlineFrame::numBins] {};
    addOutline (first.getReadPointer (0), first.getReadPointer (1), snapshotLength, expected);

    int seen = 0;

    for (int b = 0; b < OutlineFrame::numBins; ++b)
    {
        EXPECT_FLOAT_EQ (a.outlineHistory.back().radii[b], expected[b]) << "bin " << b;
        seen += expected[b] > 0.0f ? 1 : 0;
    }

    EXPECT_GT (seen, 2);
    EXPECT_EQ (a.outlineHistory.back().timeMs, a.lastSnapshotTimeMs);
    EXPECT_GT (a.lastSnapshotTimeMs, 0.0);
    EXPECT_EQ (a.outlineSampleRate, 48000.0);
    EXPECT_EQ (a.outlineElapsedSeconds, a.currentSnapshot.readings.elapsedSeconds);

    // Three snapshots in one tick, the last one louder and with a clipping side: one frame holding
    // the largest radius of each bin over all of them.
    std::fill (std::begin (expected), std::end (expected), 0.0f);
    source.leftLevel = 0.9f;
    source.rightLevel = 0.8f;

    for (int s = 0; s < 3; ++s)
    {
        if (s == 2)
            source.rightLevel = -1.5f;

        auto block = source.next (snapshotLength);
        addOutline (block.getReadPointer (0), block.getReadPointer (1), snapshotLength, expected);
        play (p, block);
    }

    a.timerCallback();
    ASSERT_EQ (a.outlineHistory.size(), 2u);

    for (int b = 0; b < OutlineFrame::numBins; ++b)
        EXPECT_FLOAT_EQ (a.outlineHistory.back().radii[b], expected[b]) << "bin " << b;

    for (const float r : a.outlineHistory.back().radii)
        EXPECT_LE (r, std::sqrt (2.0f));

    // A tick without snapshots adds no frame and keeps the young ones.
    const auto stamp = a.lastSnapshotTimeMs;
    a.timerCallback();
    EXPECT_EQ (a.outlineHistory.size(), 2u);
    EXPECT_EQ (a.lastSnapshotTimeMs, stamp);
}

TEST_F (EditorRefresh, RestartInsideOneTickLeavesOnlyTheNewSamplesInTheFrame)
{
    p.stereoPersistence = 5.0f;

    play (p, source, 5 * snapshotLength);
    a.timerCallback();
    ASSERT_EQ (a.outlineHistory.size(), 1u);

    // Loud snapshots, then the host restarts and quiet ones follow, all drained by one tick.
    source.leftLevel = 0.95f;
    source.rightLevel = -0.95f;
    play (p, source, 3 * snapshotLength);
    p.prepareToPlay (48000.0, 512);

    source.leftLevel = 0.1f;
    source.rightLevel = 0.05f;
    auto quiet = source.next (2 * snapshotLength);
    play (p, quiet);
    a.timerCallback();

    float expected[OutlineFrame::numBins] {};
    addOutline (quiet.getReadPointer (0), quiet.getReadPointer (1), 2 * snapshotLength, expected);

    // The measured time of the last frame (5 snapshots) is ahead of the new one (2): emptied.
    ASSERT_EQ (a.outlineHistory.size(), 1u);

    for (int b = 0; b < OutlineFrame::numBins; ++b)
        EXPECT_FLOAT_EQ (a.outlineHistory.back().radii[b], expected[b]) << "bin " << b;
}

TEST_F (EditorRefresh, HoldOffKeepsNoFrames)
{
    p.stereoPersistence = 5.0f;

    for (int tick = 0; tick < 3; ++tick)
    {
        play (p, source, snapshotLength);
        a.timerCallback();
    }

    ASSERT_EQ (a.outlineHistory.size(), 3u);

    // From 5 s to Off: emptied at the next tick, even one without snapshots.
    p.stereoPersistence = 0.0f;
    a.timerCallback();
    EXPECT_TRUE (a.outlineHistory.empty());

    // Snapshots still count as taken, but no frame is stored.
    const auto stamp = a.lastSnapshotTimeMs;
    play (p, source, snapshotLength);
    a.timerCallback();
    EXPECT_TRUE (a.outlineHistory.empty());
    EXPECT_GT (a.lastSnapshotTimeMs, stamp);
    EXPECT_EQ (a.outlineElapsedSeconds, a.currentSnapshot.readings.elapsedSeconds);
}

// The hold changes on another thread while a tick runs, between draining the queue and keeping the
// frame: the tick works with the hold it read first, so the frame kept is the one it accumulated,
// and a frame it did not accumulate is not kept. The next tick takes the new hold.
TEST_F (EditorRefresh, OneHoldPerTickForTheFrameAndItsPruning)
{
    struct Case { const char* name; float holdWhileDraining; float holdAfterwards; };
    const Case cases[] {
        { "switched off during the tick", 1.0f, 0.0f },
        { "switched on during the tick", 0.0f, 5.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        a.outlineHistory.clear();
        p.stereoPersistence = c.holdWhileDraining;
        auto block = source.next (snapshotLength);
        play (p, block);

        OutlineFrame working;
        const bool taken = a.drainSnapshots (working);
        p.stereoPersistence = c.holdAfterwards;
        a.updateOutlineHistory (taken, working, juce::Time::getMillisecondCounterHiRes());

        ASSERT_TRUE (taken);

        if (c.holdWhileDraining > 0.0f)
        {
            float expected[OutlineFrame::numBins] {};
            addOutline (block.getReadPointer (0), block.getReadPointer (1), snapshotLength, expected);
            ASSERT_EQ (a.outlineHistory.size(), 1u);

            for (int b = 0; b < OutlineFrame::numBins; ++b)
                EXPECT_FLOAT_EQ (a.outlineHistory.back().radii[b], expected[b]) << "bin " << b;
        }
        else
        {
            EXPECT_TRUE (a.outlineHistory.empty());
        }

        play (p, source, snapshotLength);
        a.timerCallback();
        EXPECT_EQ (a.outlineHistory.size(), c.holdAfterwards > 0.0f ? 1u : 0u);
    }
}

TEST_F (EditorRefresh, OutlineKeepsAtMost160Frames)
{
    p.stereoPersistence = 5.0f;

    for (int tick = 1; tick <= 170; ++tick)
    {
        play (p, source, snapshotLength);
        a.timerCallback();
        ASSERT_EQ (a.outlineHistory.size(), (size_t) std::min (tick, MeterEditorTestAccess::maxOutlineFrames));
    }

    // The oldest went first: the frames stay in time order and the newest is this tick's.
    for (size_t i = 1; i < a.outlineHistory.size(); ++i)
        EXPECT_LE (a.outlineHistory[i - 1].timeMs, a.outlineHistory[i].timeMs);

    EXPECT_EQ (a.outlineHistory.back().timeMs, a.lastSnapshotTimeMs);
}

TEST_F (EditorRefresh, OutlineFramesAgeOutAfterTheHold)
{
    p.stereoPersistence = 0.25f;

    play (p, source, snapshotLength);
    a.timerCallback();
    ASSERT_EQ (a.outlineHistory.size(), 1u);

    const auto built = a.outlineHistory.front().timeMs;

    while (juce::Time::getMillisecondCounterHiRes() - built < 260.0)
        juce::Thread::sleep (10);

    a.timerCallback();
    EXPECT_TRUE (a.outlineHistory.empty());
}


//==================================================================================================
// File results

TEST_F (EditorRefresh, FileResultsModeDiscardsLiveSnapshots)
{
    p.stereoPersistence = 0.5f;

    play (p, source, 4 * snapshotLength);
    a.timerCallback();
    ASSERT_EQ (a.outlineHistory.size(), 1u);
    const auto liveSeconds = p.proAnalyser->analysedSeconds;
    const auto stamp = a.lastSnapshotTimeMs;

    // What a scan result leaves: a blank snapshot carrying the file's readings, the scan's analyser.
    a.fileResultsShown = true;
    a.currentSnapshot = MeterSnapshot();
    a.currentSnapshot.readings.elapsedSeconds = 42.0;
    a.currentSnapshot.readings.clippedSamples = 7;
    auto scanAnalyser = std::make_shared<ondrel::ProAnalyser>();
    scanAnalyser->analysedSeconds = 42.0;
    scanAnalyser->issues.push_back ({ 3.0, "Possible resonance 100 Hz" });
    a.proAnalyser = scanAnalyser;
    a.spectrumAnalyser.reset();
    a.spectrogramAnalyser.clearSpectrogram();
    const auto historyCount = a.loudnessHistoryCount;

    play (p, source, 8 * snapshotLength);
    a.timerCallback();

    EXPECT_EQ (discardWaiting (p), 0);
    EXPECT_EQ (a.currentSnapshot.counter, 0u);
    EXPECT_EQ (a.currentSnapshot.readings.elapsedSeconds, 42.0);
    EXPECT_EQ (a.spectrumAnalyser.filled, 0);
    EXPECT_EQ (a.spectrogramAnalyser.lastInputBlockIndex, 0u);
    EXPECT_EQ (p.proAnalyser->analysedSeconds, liveSeconds);
    EXPECT_EQ (scanAnalyser->analysedSeconds, 42.0);
    EXPECT_EQ (a.lastSnapshotTimeMs, stamp);
    EXPECT_EQ (a.loudnessHistoryCount, historyCount);

    // The recent messages go on with the scan's readings and issues.
    EXPECT_EQ (messagesOf (a), std::vector<juce::String> ({ "Clipping detected / 7 clipped samples",
                                                            "PRO / 3.0s / Possible resonance 100 Hz" }));

    // The outline ages out without new frames.
    ASSERT_EQ (a.outlineHistory.size(), 1u);

    while (juce::Time::getMillisecondCounterHiRes() - a.outlineHistory.front().timeMs < 510.0)
        juce::Thread::sleep (10);

    play (p, source, 2 * snapshotLength);
    a.timerCallback();
    EXPECT_TRUE (a.outlineHistory.empty());
    EXPECT_EQ (a.currentSnapshot.counter, 0u);
}
} // namespace
