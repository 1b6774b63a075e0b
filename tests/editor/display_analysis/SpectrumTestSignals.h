#pragma once

#include "editor/display_analysis/SpectrogramAnalyser.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace spectrum_test
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int fftSize = SpectrumAnalyser::fftSize;

// A full stereo signal to be fed in blocks.
struct StereoSignal
{
    std::vector<float> left, right;

    int size() const { return (int) left.size(); }
};

// Sine of the given peak amplitude per channel, `cycles` periods per 16384 samples (an integer
// count lands exactly on a bin).
inline StereoSignal sine (int numSamples, double cyclesPerFftLength, float leftAmplitude, float rightAmplitude)
{
    StereoSignal s;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto v = std::sin (twoPi * cyclesPerFftLength * (double) n / (double) fftSize);
        s.left.push_back ((float) (leftAmplitude * v));
        s.right.push_back ((float) (rightAmplitude * v));
    }

    return s;
}

inline StereoSignal sineHz (int numSamples, double frequencyHz, double sampleRate, float amplitude)
{
    return sine (numSamples, frequencyHz * fftSize / sampleRate, amplitude, amplitude);
}

inline StereoSignal silence (int numSamples)
{
    return { std::vector<float> ((size_t) numSamples, 0.0f), std::vector<float> ((size_t) numSamples, 0.0f) };
}

// Independent uniform noise per channel, reproducible from its seed.
inline StereoSignal noise (int numSamples, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    StereoSignal s;

    for (int n = 0; n < numSamples; ++n)
    {
        s.left.push_back (dist (rng));
        s.right.push_back (dist (rng));
    }

    return s;
}

// Feeds a signal in blocks with consecutive block indices, the way the refresh loop does.
struct BlockFeeder
{
    std::uint64_t nextBlockIndex = 1;

    template <typename Callback>
    void feed (const StereoSignal& s, int blockSize, Callback&& afterEachBlock)
    {
        for (int start = 0; start < s.size(); start += blockSize)
        {
            const int n = std::min (blockSize, s.size() - start);
            afterEachBlock (s.left.data() + start, s.right.data() + start, n, nextBlockIndex++);
        }
    }

    void push (SpectrumAnalyser& a, const StereoSignal& s, int blockSize, double rate)
    {
        feed (s, blockSize, [&] (const float* l, const float* r, int n, std::uint64_t index)
              { a.pushSamples (l, r, n, index, rate); });
    }

    void spectrogram (SpectrogramAnalyser& a, const StereoSignal& s, int blockSize, double rate)
    {
        feed (s, blockSize, [&] (const float* l, const float* r, int n, std::uint64_t index)
              { a.processSpectrogram (l, r, n, index, rate); });
    }
};

inline double amplitudeToDb (double a) { return 20.0 * std::log10 (a); }
} // namespace spectrum_test
