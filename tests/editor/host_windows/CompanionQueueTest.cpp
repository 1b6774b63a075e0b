#include "CompanionTestSupport.h" // first: it sets the order of the JUCE and X headers

// A host session's round trip through the companion queue: the host saves and loads the state,
// drives the audio and lets the message thread run the processor's update. The companion window's
// editor must only ever show snapshots measured while its window exists: what waited in the
// companion queue before the window opened is discarded. The updates and ticks are run directly,
// so no timer drains a queue behind the test's back.

namespace
{
using namespace companion_test;
using processor_test::feed;
using processor_test::load;

constexpr int snapshotLength = 1024;

class CompanionQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (X11TestDisplay::available (x));
        p.prepareToPlay (48000.0, 512);
        hostEditor.reset (dynamic_cast<MeterEditor*> (p.createEditorIfNeeded()));
        ASSERT_NE (hostEditor, nullptr);
        p.handleUpdateNowIfNeeded();
    }

    void TearDown() override
    {
        p.editorBeingDeleted (hostEditor.get());
        hostEditor.reset();
        processor.reset();
    }

    /** The host plays snapshots snapshots' worth of audio; returns the counter of the last one. */
    uint64_t play (int snapshots)
    {
        feed (p, snapshots * snapshotLength, frame);
        frame += snapshots * snapshotLength;
        return MeterProcessorTestAccess::snapshotCounter (p);
    }

    /** The companion editor's next refresh tick; the counter of the snapshot it then shows. */
    uint64_t companionTick()
    {
        auto* editor = companionEditorOf (p);

        if (editor == nullptr)
        {
            ADD_FAILURE() << "no companion window";
            return 0;
        }

        MeterEditorTestAccess access (*editor);
        access.timerCallback();
        return access.currentSnapshot.counter;
    }

    X11TestDisplay x;
    std::unique_ptr<MeterProcessor> processor = makeProcessor();
    MeterProcessor& p = *processor;
    std::unique_ptr<MeterEditor> hostEditor;
    int64_t frame = 0;
};

TEST_F (CompanionQueue, SnapshotsFromBeforeTheWindowOpenedNeverReachIt)
{
    // The host restores a session saved with the companion on, and plays before the message
    // thread gets to the update: these snapshots go into the companion queue.
    load (p, stateWithCompanion (juce::AudioProcessor::wrapperType_VST3, true));
    play (4);
    ASSERT_EQ (p.getCompanionWindow(), nullptr);

    p.handleUpdateNowIfNeeded();
    ASSERT_NE (p.getCompanionWindow(), nullptr);
    EXPECT_EQ (companionTick(), 0u);    // still the blank snapshot: nothing was waiting

    const auto latest = play (2);
    EXPECT_EQ (companionTick(), latest);

    // The host's editor reads its own queue, which the companion's drain left alone.
    MeterEditorTestAccess hostAccess (*hostEditor);
    hostAccess.timerCallback();
    EXPECT_EQ (hostAccess.currentSnapshot.counter, latest);
}

TEST_F (CompanionQueue, SnapshotsLeftWhenTheWindowClosedAreDiscardedWhenItReopens)
{
    load (p, stateWithCompanion (juce::AudioProcessor::wrapperType_VST3, true));
    p.handleUpdateNowIfNeeded();
    ASSERT_NE (p.getCompanionWindow(), nullptr);

    // Played while the companion is on, not drained before it is switched off: they stay in the
    // queue once the window is gone.
    play (3);
    load (p, stateWithCompanion (juce::AudioProcessor::wrapperType_VST3, false));
    p.handleUpdateNowIfNeeded();
    ASSERT_EQ (p.getCompanionWindow(), nullptr);

    // Nothing is written while the companion is off.
    play (2);

    // The session is saved and restored with the companion on again (a round trip through the
    // host's project), with more audio before the update runs.
    p.companionEnabled = true;
    const auto saved = processor_test::stateOf (p);
    p.companionEnabled = false;
    load (p, saved);
    play (1);

    p.handleUpdateNowIfNeeded();
    ASSERT_NE (p.getCompanionWindow(), nullptr);
    EXPECT_EQ (companionTick(), 0u);

    const auto latest = play (1);
    EXPECT_EQ (companionTick(), latest);
}

TEST_F (CompanionQueue, AnOpenWindowKeepsWhatWaitsForIt)
{
    p.setCompanionEnabled (true);
    p.handleUpdateNowIfNeeded();
    auto* window = p.getCompanionWindow();
    ASSERT_NE (window, nullptr);

    // A second update while the window is open (the host reopens its editor, or the choice is
    // made again): the queue is not drained, the window's editor gets every snapshot.
    const auto first = play (1);
    const auto latest = play (2);
    p.setCompanionEnabled (true);
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (p.getCompanionWindow(), window);

    MeterSnapshot next;
    ASSERT_TRUE (p.pullSnapshot (next, true));
    EXPECT_EQ (next.counter, first);
    EXPECT_EQ (companionTick(), latest);
}
} // namespace
