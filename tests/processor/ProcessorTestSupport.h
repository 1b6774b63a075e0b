#pragma once

#include "processor/MeterProcessor.h"

#include <memory>
#include <vector>

// The one window the tests have into the processor's audio-thread state.
struct MeterProcessorTestAccess
{
    static int pendingFill (const MeterProcessor& p) { return p.pendingFill; }
    static uint64_t snapshotCounter (const MeterProcessor& p) { return p.snapshotCounter; }
};

namespace processor_test
{
using WrapperType = juce::AudioProcessor::WrapperType;

// The processor is far too large for a stack; it is built as the wrappers build it.
inline std::unique_ptr<MeterProcessor> makeProcessor (WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<MeterProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

inline bool useLayout (MeterProcessor& p, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return p.setBusesLayout (layout);
}

inline std::unique_ptr<MeterProcessor> makePreparedProcessor (int channels = 2, double rate = 48000.0)
{
    auto p = makeProcessor();
    useLayout (*p, channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    p->prepareToPlay (rate, 512);
    return p;
}

// A signal whose every sample tells its position: frame k reads k / 65536 on the left and its
// negation on the right (exact in single precision for the lengths used here).
inline float leftAt (int64_t frame) { return (float) frame / 65536.0f; }
inline float rightAt (int64_t frame) { return -leftAt (frame); }

template <typename SampleType>
juce::AudioBuffer<SampleType> positionBuffer (int channels, int numSamples, int64_t firstFrame)
{
    juce::AudioBuffer<SampleType> buffer (channels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        buffer.setSample (0, i, (SampleType) leftAt (firstFrame + i));

        if (channels > 1)
            buffer.setSample (1, i, (SampleType) rightAt (firstFrame + i));
    }

    return buffer;
}

template <typename SampleType>
void process (MeterProcessor& p, juce::AudioBuffer<SampleType>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Feeds numSamples frames of the position signal, continuing at firstFrame.
inline void feed (MeterProcessor& p, int numSamples, int64_t firstFrame = 0, int channels = 2)
{
    auto buffer = positionBuffer<float> (channels, numSamples, firstFrame);
    process (p, buffer);
}

inline std::vector<std::unique_ptr<MeterSnapshot>> drain (MeterProcessor& p, bool forCompanion = false)
{
    std::vector<std::unique_ptr<MeterSnapshot>> snapshots;

    for (auto next = std::make_unique<MeterSnapshot>(); p.pullSnapshot (*next, forCompanion);
         next = std::make_unique<MeterSnapshot>())
        snapshots.push_back (std::move (next));

    return snapshots;
}

inline juce::MemoryBlock blockFor (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock stateOf (MeterProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void load (MeterProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace processor_test
