#include "editor/meter_editor/MeterEditor.h"
#include "processor/MeterProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int fullQueue = MeterProcessor::queueCapacity - 1;    // at most 31 snapshots wait

/** Uncorrelated stereo noise long enough for many ticks; read round-robin. */
juce::AudioBuffer<float> benchNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, dist (rng));

    return buffer;
}
} // namespace

// One refresh tick of the host's editor in live mode at 48 kHz, the editor queue holding
// range(0) snapshots when the tick starts: the spectrum and spectrogram pushes, the shared pro
// analyser fed, the stereo outline, one 16384-point spectrum, the loudness history and the recent
// messages. Filling the queue through processBlock is not timed.
//
// - snapshots:31/outline:1 is the figure asked for: a full queue (0.66 s of audio: 6 or 7
//   spectrogram columns, 7 or 8 pro hops, 31,744 outline points) with the default 1 s hold.
// - snapshots:31/outline:0 is the same with "Hold: Off", which leaves out the per-sample outline.
// - snapshots:2/outline:1 is an ordinary tick: at 30 ticks a second a 48 kHz input brings 1.56
//   snapshots per tick.
static void EditorTick (benchmark::State& state)
{
    const int snapshots = (int) state.range (0);
    const bool outline = state.range (1) != 0;
    const int tickSamples = snapshots * MeterSnapshot::numSamples;

    const juce::ScopedJuceInitialiser_GUI juceGui;

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<MeterProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (layout);
    processor->prepareToPlay (benchRate, tickSamples);
    processor->stereoPersistence = outline ? 1.0f : 0.0f;

    std::unique_ptr<MeterEditor> editor (dynamic_cast<MeterEditor*> (processor->createEditorIfNeeded()));
    editor->stopTimer();    // no message loop runs; only the benchmark ticks

    constexpr int rounds = 16;
    const auto noise = benchNoise (rounds * fullQueue * MeterSnapshot::numSamples);
    juce::AudioBuffer<float> block (2, tickSamples);
    juce::MidiBuffer midi;
    int round = 0;

    const auto fillQueue = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, noise, ch, round * tickSamples, tickSamples);

        round = (round + 1) % rounds;
        processor->processBlock (block, midi);
    };

    // Warm up: the spectrum ring full, the spectrogram and the pro analyser running.
    for (int i = 0; i < 40; ++i)
    {
        fillQueue();
        editor->timerCallback();
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        fillQueue();
        state.ResumeTiming();

        editor->timerCallback();
        benchmark::ClobberMemory();
    }

    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
BENCHMARK (EditorTick)
    ->ArgNames ({ "snapshots", "outline" })
    ->Args ({ fullQueue, 1 })
    ->Args ({ fullQueue, 0 })
    ->Args ({ 2, 1 })
    ->Unit (benchmark::kMillisecond);
