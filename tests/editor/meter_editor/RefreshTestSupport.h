#pragma once

#include "EditorTestSupport.h"
#include "editor/display_analysis/OutlineRule.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// What the refresh-loop tests share: a prepared processor fed with generated audio through
// processBlock, a way to lose snapshots, and the stereo outline worked out on the side.
namespace refresh_test
{
using processor_test::useLayout;

inline constexpr int snapshotLength = MeterSnapshot::numSamples;
inline constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

inline void prepare (MeterProcessor& p, double rate = 48000.0)
{
    ASSERT_TRUE (useLayout (p, juce::AudioChannelSet::stereo()));
    p.prepareToPlay (rate, 512);
}

/** A stereo test signal that continues across blocks: two sines of different level and phase, so
    that the side/mid plane is covered at many angles. Single samples can be overwritten.
*/
struct ToneSource
{
    double rate = 48000.0;
    double frequencyHz = 441.0;
    float leftLevel = 0.5f;
    float rightLevel = 0.3f;
    int64_t frame = 0;

    juce::AudioBuffer<float> next (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i, ++frame)
        {
            const double phase = twoPi * frequencyHz * (double) frame / rate;
            buffer.setSample (0, i, leftLevel * (float) std::sin (phase));
            buffer.setSample (1, i, rightLevel * (float) std::sin (phase + 1.1));
        }

        return buffer;
    }
};

inline void play (MeterProcessor& p, juce::AudioBuffer<float>& buffer)
{
    processor_test::process (p, buffer);
}

/** Plays numSamples of the source in one block. */
inline void play (MeterProcessor& p, ToneSource& source, int numSamples)
{
    auto buffer = source.next (numSamples);
    play (p, buffer);
}

/** Empties a queue the way a lost tick would: the snapshots never reach the editor. */
inline int discardWaiting (MeterProcessor& p, bool forCompanion = false)
{
    auto snapshot = std::make_unique<MeterSnapshot>();
    int count = 0;

    while (p.pullSnapshot (*snapshot, forCompanion))
        ++count;

    return count;
}

inline uint64_t lastCounter (const MeterProcessor& p)
{
    return MeterProcessorTestAccess::snapshotCounter (p);
}

using outline_rule::addOutline;

inline std::vector<juce::String> messagesOf (const MeterEditorTestAccess& a)
{
    return { a.recentMessages.begin(), a.recentMessages.end() };
}

/** A plug-in processor prepared for stereo input at 48 kHz with the companion window on, the host's
    editor and the companion window's, torn down as the wrappers do: the editors first. Nothing has
    ticked yet.
*/
struct TwoEditors
{
    TwoEditors()
    {
        prepare (p);
        p.companionEnabled = true;
        host.reset (dynamic_cast<MeterEditor*> (p.createEditorIfNeeded()));
        EXPECT_NE (host, nullptr);
        companion = std::make_unique<MeterEditor> (p, true);
    }

    ~TwoEditors()
    {
        companion.reset();
        p.editorBeingDeleted (host.get());
        host.reset();
    }

    std::unique_ptr<MeterProcessor> processor { processor_test::makeProcessor() };
    MeterProcessor& p { *processor };
    std::unique_ptr<MeterEditor> host, companion;
};

/** A host editor on a plug-in processor prepared for stereo input at 48 kHz, and a tone to feed it.
    Nothing has ticked yet.
*/
class EditorRefresh : public ::testing::Test
{
protected:
    void SetUp() override { prepare (p); }

    editor_test::EditorHarness h;
    MeterEditor& editor { h.openHostEditor() };
    MeterEditorTestAccess a { editor };
    MeterProcessor& p { *h.processor };
    ToneSource source;
};
} // namespace refresh_test
