#pragma once

// What the first-block benchmarks share: the signal, a session's saved state, page-fault counts
// and medians.

#include "processor/MeterProcessor.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace first_block
{
constexpr double rate = 48000.0;
constexpr int signalFrames = 48000 * 4;

// Seeded stereo noise with a sine per channel around -20 dBFS, above every gate: each block does
// the full work of a block of music.
inline const juce::AudioBuffer<float>& signal()
{
    static const juce::AudioBuffer<float> buffer = []
    {
        juce::AudioBuffer<float> b (2, signalFrames);
        std::mt19937 random (24);
        std::normal_distribution<float> noise (0.0f, 0.03f);

        for (int i = 0; i < signalFrames; ++i)
        {
            const double t = i / rate;
            b.setSample (0, i, (float) (0.07 * std::sin (6.283185307179586 * 440.0 * t)) + noise (random));
            b.setSample (1, i, (float) (0.07 * std::sin (6.283185307179586 * 554.0 * t)) + noise (random));
        }

        return b;
    }();

    return buffer;
}

// A saved state with settings away from their defaults, as a session would restore.
inline const juce::MemoryBlock& sessionState()
{
    static const juce::MemoryBlock state = []
    {
        auto p = std::make_unique<MeterProcessor>();
        p->peakHoldMs = 2000.0f;
        p->vuReference = -20.0f;
        p->displayMode = 1;
        p->setUserTrackLabel ("Lead Vocal");
        juce::MemoryBlock block;
        p->getStateInformation (block);
        return block;
    }();

    return state;
}

// Page faults (minor and major) the calling thread has taken so far.
inline long threadFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}
} // namespace first_block
