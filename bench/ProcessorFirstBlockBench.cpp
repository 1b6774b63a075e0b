// The processor's first audio block after activation against its steady state, at 48 kHz stereo,
// on the processor object itself (linked in, no plug-in module in between; ModuleFirstBlockBench
// loads the module as a host does). A host that opens a session builds the processor, restores
// its state, prepares it and runs the first block; one that re-activates it calls releaseResources
// and prepareToPlay before the next block. Whatever a first block does beyond a steady one (memory
// touched for the first time, set-up left to the audio thread) shows as a longer first block.
//
// Each iteration times one first block by hand (the set-up is not timed), then the steady blocks
// that follow it. Counters, in microseconds: first_us the median first block, steady_us the median
// of the steady blocks, ratio first_us / steady_us; first_faults and steady_faults the median
// count of page faults one block took.
//
// - Fresh: a new processor for every iteration, as on session load. Every processor is mapped
//   from the system and returned to it on deletion (the allocator's threshold for mapping is
//   fixed), so its pages are new ones, as in a host that has just loaded a session.
// - Reprepare: one processor that has run, released and prepared again before every iteration.

#include "FirstBlockSupport.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>

using namespace first_block;

namespace
{
constexpr int iterations = 200;
constexpr int steadyBlocksPerIteration = 48;

class BlockRunner
{
public:
    explicit BlockRunner (int frames)
        : blockSize (frames), block (2, frames)
    {
    }

    // Runs the next block of the signal through the processor and drains the editor queue as an
    // editor would; returns the block's time in seconds and adds the page faults it took to faults.
    double run (MeterProcessor& processor, double& faults)
    {
        if (position + blockSize > signalFrames)
            position = 0;

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal(), ch, position, blockSize);

        position += blockSize;

        const auto faultsBefore = threadFaults();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const auto end = std::chrono::steady_clock::now();
        faults += (double) (threadFaults() - faultsBefore);

        while (processor.pullSnapshot (*drained, false)) {}

        return std::chrono::duration<double> (end - start).count();
    }

private:
    int blockSize;
    int position = 0;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    std::unique_ptr<MeterSnapshot> drained = std::make_unique<MeterSnapshot>();
};

// The host's part: a new processor through the plug-in entry point, the session's state restored.
std::unique_ptr<MeterProcessor> loadFromSession()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<MeterProcessor> processor (static_cast<MeterProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setStateInformation (sessionState().getData(), (int) sessionState().getSize());
    return processor;
}

struct Figures
{
    std::vector<double> first, steady, firstFaults, steadyFaults;

    void timeFirstBlock (benchmark::State& state, MeterProcessor& processor, BlockRunner& runner)
    {
        double faults = 0.0;
        const double seconds = runner.run (processor, faults);
        state.SetIterationTime (seconds);
        first.push_back (seconds);
        firstFaults.push_back (faults);
    }

    void runSteadyBlocks (MeterProcessor& processor, BlockRunner& runner)
    {
        for (int i = 0; i < steadyBlocksPerIteration; ++i)
        {
            double faults = 0.0;
            steady.push_back (runner.run (processor, faults));
            steadyFaults.push_back (faults);
        }
    }

    void report (benchmark::State& state) const
    {
        const double firstMedian = median (first);
        const double steadyMedian = median (steady);
        state.counters["first_us"] = firstMedian * 1.0e6;
        state.counters["steady_us"] = steadyMedian * 1.0e6;
        state.counters["ratio"] = steadyMedian > 0.0 ? firstMedian / steadyMedian : 0.0;
        state.counters["first_faults"] = median (firstFaults);
        state.counters["steady_faults"] = median (steadyFaults);
    }
};
} // namespace

static void ProcessorFirstBlockFresh (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    BlockRunner runner (blockSize);
    Figures figures;

    for (auto _ : state)
    {
        auto processor = loadFromSession();
        processor->prepareToPlay (rate, blockSize);
        figures.timeFirstBlock (state, *processor, runner);
        figures.runSteadyBlocks (*processor, runner);
    }

    figures.report (state);
}

static void ProcessorFirstBlockReprepare (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BlockRunner runner (blockSize);
    Figures figures;
    auto processor = loadFromSession();
    processor->prepareToPlay (rate, blockSize);
    figures.runSteadyBlocks (*processor, runner);
    figures = {};

    for (auto _ : state)
    {
        processor->releaseResources();
        processor->prepareToPlay (rate, blockSize);
        figures.timeFirstBlock (state, *processor, runner);
        figures.runSteadyBlocks (*processor, runner);
    }

    figures.report (state);
}

BENCHMARK (ProcessorFirstBlockFresh)->Arg (1024)->Arg (256)->Iterations (iterations)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (ProcessorFirstBlockReprepare)->Arg (1024)->Arg (256)->Iterations (iterations)->UseManualTime()->Unit (benchmark::kMicrosecond);
