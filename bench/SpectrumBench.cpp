#include "editor/display_analysis/SpectrogramAnalyser.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int snapshotSamples = 1024;
constexpr double benchRate = 48000.0;

std::vector<float> benchNoise (int numSamples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) numSamples);

    for (auto& s : v)
        s = dist (rng);

    return v;
}
} // namespace

// One refresh tick's spectrum: two 16384-point transforms and the per-bin dB and hold update.
static void SpectrumComputeSpectrum (benchmark::State& state)
{
    auto analyser = std::make_unique<SpectrumAnalyser>();
    const auto left = benchNoise (SpectrumAnalyser::fftSize, 1);
    const auto right = benchNoise (SpectrumAnalyser::fftSize, 2);
    std::uint64_t index = 1;
    analyser->pushSamples (left.data(), right.data(), SpectrumAnalyser::fftSize, index++, benchRate);

    for (auto _ : state)
    {
        // One new sample so that every call computes.
        analyser->pushSamples (left.data(), right.data(), 1, index++, benchRate);
        benchmark::DoNotOptimize (analyser->computeSpectrum());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (SpectrumComputeSpectrum)->Unit (benchmark::kMicrosecond);

// One second of input at 48 kHz in 1024-sample snapshots on a running spectrogram: ten columns.
static void SpectrogramOneSecondAt48k (benchmark::State& state)
{
    auto analyser = std::make_unique<SpectrogramAnalyser>();
    const int blocksPerSecond = (int) (benchRate / snapshotSamples) + 1;
    const auto left = benchNoise (blocksPerSecond * snapshotSamples, 3);
    const auto right = benchNoise (blocksPerSecond * snapshotSamples, 4);
    std::uint64_t index = 1;

    const auto feedOneSecond = [&]
    {
        for (int b = 0; b < blocksPerSecond; ++b)
            analyser->processSpectrogram (left.data() + b * snapshotSamples, right.data() + b * snapshotSamples,
                                          snapshotSamples, index++, benchRate);
    };

    feedOneSecond();   // fills the ring, so every hop below writes a column

    for (auto _ : state)
    {
        feedOneSecond();
        benchmark::ClobberMemory();
    }

    state.counters["columns"] = analyser->filledColumns;
}
BENCHMARK (SpectrogramOneSecondAt48k)->Unit (benchmark::kMillisecond);
