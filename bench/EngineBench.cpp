// MeterEngine::process against libebur128 (integrated, range, sample and true peak) on the same
// stereo 48 kHz signal, block by block: each alone (counter time_per_frame, in seconds with an SI
// prefix) and both interleaved on the same blocks (counters in ns per frame and their ratio).

#include "engine/MeterEngine.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
// Ten seconds are 480,000 frames. The loops below read whole blocks only and then start over: at
// 512 frames they use 937 blocks (479,744 frames) and leave the last 256 unread. A block size must
// not exceed this length, since the wrap to 0 could not make such a block fit.
constexpr int benchFrames = 48000 * 10;

// Seeded noise with two sines per channel, around -20 dBFS: every block is above the gates, so
// both meters do their full work.
struct BenchSignal
{
    // The same samples in both layouts, one array per channel for the engine and interleaved for
    // libebur128, so that neither timed loop has to convert.
    std::vector<float> left, right, interleaved;

    BenchSignal()
        : left (benchFrames), right (benchFrames), interleaved (2 * benchFrames)
    {
        // The fixed seed gives every benchmark and every run the same samples.
        std::mt19937 random (20240611);
        std::normal_distribution<float> noise (0.0f, 0.03f);
        const double twoPi = 6.283185307179586;

        for (int i = 0; i < benchFrames; ++i)
        {
            const double t = i / benchRate;
            left[(size_t) i] = (float) (0.07 * std::sin (twoPi * 440.0 * t) + 0.03 * std::sin (twoPi * 3150.0 * t)) + noise (random);
            right[(size_t) i] = (float) (0.07 * std::sin (twoPi * 554.0 * t) + 0.03 * std::sin (twoPi * 97.0 * t)) + noise (random);
            interleaved[2 * (size_t) i] = left[(size_t) i];
            interleaved[2 * (size_t) i + 1] = right[(size_t) i];
        }
    }
};

// Built on the first call and shared from then on. The benchmarks call it before their timed loop,
// so that rendering the signal is not measured.
const BenchSignal& benchSignal()
{
    static const BenchSignal signal;
    return signal;
}

void reportFrames (benchmark::State& state, int blockSize)
{
    const double frames = (double) state.iterations() * blockSize;
    // The rate is frames per second and kInvert turns it into seconds per frame: 1,000 iterations
    // of 512 frames in 0.0512 s give 1e-7, shown as 100n.
    state.counters["time_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runEngine (benchmark::State& state, InstructionSet widest)
{
    const int blockSize = (int) state.range (0);
    const auto& signal = benchSignal();
    // The limit is static, so it outlives this run. It is set before the engine is constructed and
    // put back to avx512 straight after, or a portable run would leave it in place for the engines
    // that later benchmarks make.
    MeterEngine::setInstructionSetLimit (widest);
    auto engine = std::make_unique<MeterEngine>();
    MeterEngine::setInstructionSetLimit (InstructionSet::avx512);
    engine->prepare (benchRate, 2);
    int position = 0;

    for (auto _ : state)
    {
        // Wraps before the read, so that no block runs past the end of the signal.
        if (position + blockSize > benchFrames)
            position = 0;

        const float* channels[2] { signal.left.data() + position, signal.right.data() + position };
        engine->process (channels, blockSize);
        position += blockSize;
    }

    MeterReadings readings;
    // Takes a result from the engine after the loop, so that its work counts as used while the
    // reading itself stays out of the timing.
    benchmark::DoNotOptimize (engine->getReadings (readings).integratedLufs);
    reportFrames (state, blockSize);
}

void engineProcess (benchmark::State& state)
{
    runEngine (state, InstructionSet::avx512);
}

// The engine as it runs on a processor without AVX.
void engineProcessPortable (benchmark::State& state)
{
    runEngine (state, InstructionSet::portable);
}

void libebur128Process (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto& signal = benchSignal();
    const int modes = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;
    ebur128_state* meter = ebur128_init (2, (unsigned long) benchRate, modes);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > benchFrames)
            position = 0;

        // Two floats per frame: position 512 starts at float 1,024. The length is passed in
        // frames, not in floats.
        ebur128_add_frames_float (meter, signal.interleaved.data() + 2 * (size_t) position, (size_t) blockSize);
        position += blockSize;
    }

    double integrated = 0.0;
    ebur128_loudness_global (meter, &integrated);
    benchmark::DoNotOptimize (integrated);
    ebur128_destroy (&meter);
    reportFrames (state, blockSize);
}
// Both meters on the same block, one after the other in every iteration, so that a busy machine
// slows both alike: the counter speedup is libebur128's time over the engine's.
void engineVersusLibebur128 (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int blockSize = (int) state.range (0);
    const auto& signal = benchSignal();
    auto engine = std::make_unique<MeterEngine>();
    engine->prepare (benchRate, 2);
    const int modes = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;
    ebur128_state* meter = ebur128_init (2, (unsigned long) benchRate, modes);
    Clock::duration engineTime {}, libebur128Time {};
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > benchFrames)
            position = 0;

        const float* channels[2] { signal.left.data() + position, signal.right.data() + position };
        // Three clock readings bound both spans, the middle one ending the first and starting the
        // second. The wrap and the pointer set-up fall outside them.
        const auto start = Clock::now();
        engine->process (channels, blockSize);
        const auto middle = Clock::now();
        ebur128_add_frames_float (meter, signal.interleaved.data() + 2 * (size_t) position, (size_t) blockSize);
        const auto end = Clock::now();

        engineTime += middle - start;
        libebur128Time += end - middle;
        position += blockSize;
    }

    ebur128_destroy (&meter);

    const double frames = (double) state.iterations() * blockSize;
    // Converted once from the summed durations, so that nothing is rounded per block.
    const double engineNs = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (engineTime).count();
    const double libebur128Ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (libebur128Time).count();
    state.counters["engine_ns_per_frame"] = engineNs / frames;
    state.counters["libebur128_ns_per_frame"] = libebur128Ns / frames;
    // Above 1 the engine is the faster: 50 ns against 20 ns per frame gives 2.5.
    state.counters["speedup"] = libebur128Ns / engineNs;
}

// The true-peak interpolator alone, per instruction set (0 portable, 1 AVX2, 2 AVX-512), on 8,192
// samples.
void truePeakPath (benchmark::State& state)
{
    const auto set = (InstructionSet) state.range (0);

    // Checked before the function is fetched and run, because executing instructions the processor
    // lacks would end the whole benchmark process.
    if (! isInstructionSetAvailable (set))
    {
        state.SkipWithError ("instruction set not available on this processor");
        return;
    }

    const auto block = getTruePeakBlockFunction (set);
    const int numOutputs = 8192;
    const auto& signal = benchSignal();
    // The window holds truePeakLookBehind samples of history ahead of the 8,192, widened to double
    // before the timing starts.
    std::vector<double> window (signal.left.begin(), signal.left.begin() + truePeakLookBehind + numOutputs);
    double taps[truePeakPhases][truePeakTapsPerPhase];
    designTruePeakTaps (taps);

    // Every iteration gets the same window and the same 0.0, so none depends on the result of the
    // one before.
    for (auto _ : state)
        benchmark::DoNotOptimize (block (taps, window.data(), numOutputs, 0.0));

    state.counters["time_per_sample"] = benchmark::Counter ((double) state.iterations() * numOutputs,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (engineProcess)->Arg (512)->Arg (8192);
BENCHMARK (engineProcessPortable)->Arg (512)->Arg (8192);
BENCHMARK (libebur128Process)->Arg (512)->Arg (8192);
BENCHMARK (engineVersusLibebur128)->Arg (512)->Arg (8192);
// DenseRange includes both ends, so 0, 1 and 2 each run and are cast to InstructionSet.
BENCHMARK (truePeakPath)->DenseRange (0, 2);
