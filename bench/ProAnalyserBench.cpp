#include "tests/pro/ProTestSignals.h"

#include <benchmark/benchmark.h>

// Cost of one pro analysis hop (4096 samples pushed: the intake plus the analysis of an
// 8192-sample window) on white noise and on a music-like mix, and of its two largest parts.
namespace
{
using protest::ProAnalyser;

constexpr double benchRate = 48000.0;
constexpr int renderedHops = 64;

struct RenderedSignal
{
    std::vector<float> left, right;

    explicit RenderedSignal (const protest::StereoSource& source)
    {
        protest::render (source, 0, ProAnalyser::fftSize + renderedHops * ProAnalyser::hopSize, left, right);
    }
};

void runHops (benchmark::State& state, const protest::StereoSource& source)
{
    const RenderedSignal signal (source);
    auto analyser = std::make_unique<ProAnalyser>();
    uint64_t block = 1;
    analyser->pushSamples (signal.left.data(), signal.right.data(), ProAnalyser::fftSize, block++, benchRate);
    int hop = 0;

    for (auto _ : state)
    {
        // Every push of one hop's samples completes exactly one analysis.
        const size_t offset = (size_t) (ProAnalyser::fftSize + hop * ProAnalyser::hopSize);
        analyser->pushSamples (signal.left.data() + offset, signal.right.data() + offset, ProAnalyser::hopSize,
                               block++, benchRate);
        hop = (hop + 1) % renderedHops;
        benchmark::DoNotOptimize (analyser->broadbandCorrelation);
    }

    state.counters["resonances"] = analyser->currentResonanceCount;
    state.counters["held"] = analyser->heldResonanceCount;
}

void proHopWhiteNoise (benchmark::State& state)
{
    runHops (state, protest::whiteNoise (0.5, false));
}

void proHopMusicLike (benchmark::State& state)
{
    runHops (state, protest::musicLike (benchRate));
}

// The part of a hop that the side-by-side file measurement runs on several threads: the two
// transforms, the sums and the candidate search of one window (the rest of a hop is its cost
// minus this).
void proHopMeasureWindow (benchmark::State& state)
{
    const RenderedSignal signal (protest::musicLike (benchRate));
    auto analyser = std::make_unique<ProAnalyser>();
    auto window = std::make_unique<ProAnalyser::MeasuredWindow>();
    auto scratch = std::make_unique<ProAnalyser::WindowScratch>();
    std::copy (signal.left.begin(), signal.left.begin() + ProAnalyser::fftSize, window->ring[0]);
    std::copy (signal.right.begin(), signal.right.begin() + ProAnalyser::fftSize, window->ring[1]);

    for (auto _ : state)
    {
        analyser->measureWindow (*window, *scratch, benchRate, 12.0);
        benchmark::DoNotOptimize (window->measures.sumLR);
    }
}

// One 8192-point complex forward transform of JUCE's FFT (on FFTW, or on JUCE's fallback engine
// when configured without it).
void proFft8192 (benchmark::State& state)
{
    juce::dsp::FFT fft (ProAnalyser::fftOrder);
    std::vector<std::complex<float>> in ((size_t) ProAnalyser::fftSize), out (in.size());
    const RenderedSignal signal (protest::whiteNoise (0.5, false));

    for (size_t i = 0; i < in.size(); ++i)
        in[i] = { signal.left[i], 0.0f };

    for (auto _ : state)
    {
        fft.perform (in.data(), out.data(), false);
        benchmark::DoNotOptimize (out.data());
    }
}

// The resonance search alone on a white-noise spectrum: over a thousand local maxima.
void proResonanceSearchWhiteNoise (benchmark::State& state)
{
    std::vector<float> power ((size_t) ProAnalyser::numBins);
    std::mt19937 generator (7);
    std::exponential_distribution<float> noisePower (1.0f / 256.0f);

    for (auto& p : power)
        p = noisePower (generator);

    std::vector<double> previous (power.size(), 0.0), sustain (power.size(), 0.0);
    auto means = std::make_unique<ondrel::NeighbourhoodMeans>();
    ondrel::ResonancePeak slots[ProAnalyser::maxCurrentResonances];

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (ondrel::findSustainedResonances (power.data(), previous.data(), sustain.data(),
                                                                   benchRate, 12.0, 1.0, *means, slots));
    }
}
} // namespace

BENCHMARK (proHopWhiteNoise)->Unit (benchmark::kMicrosecond);
BENCHMARK (proHopMusicLike)->Unit (benchmark::kMicrosecond);
BENCHMARK (proHopMeasureWindow)->Unit (benchmark::kMicrosecond);
BENCHMARK (proFft8192)->Unit (benchmark::kMicrosecond);
BENCHMARK (proResonanceSearchWhiteNoise)->Unit (benchmark::kMicrosecond);
