#pragma once

#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>
#include <vector>

// The per-channel level detectors of the metering engine. Each is a plain record of doubles with a
// design step (run when the engine is prepared) and a per-sample step; fields are public so that the
// engine can keep working copies in registers and tests can check coefficients directly. Levels are
// linear amplitudes relative to full scale (1.0).
//
// Each step is written once, as a template over its value type: a double for one channel, or a
// ChannelPair for the engine, which runs the left and right channel of a frame side by side. Only
// element-wise operations and lane-wise choices are used, so every lane computes exactly what the
// scalar step computes.

// Two channels' values in one SSE2 register; comparisons give lane masks, ?: chooses lane by lane.
typedef double ChannelPair __attribute__ ((vector_size (16)));

inline double squareRoot (double x) noexcept { return std::sqrt (x); }
inline ChannelPair squareRoot (ChannelPair x) noexcept { return (ChannelPair) _mm_sqrt_pd ((__m128d) x); }

// 20·log10 of an amplitude; zero or negative amplitudes are measured silence (-inf).
inline double amplitudeToDb (double amplitude) noexcept
{
    return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity();
}

// Second-order section, transposed direct form II, normalised so that a0 is 1.
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    double step (double u) noexcept { return run (u, z1, z2); }

    // The step with the coefficients of this section and a state held elsewhere.
    template <typename T>
    T run (T u, T& state1, T& state2) const noexcept
    {
        const T y = b0 * u + state1;
        state1 = b1 * u - a1 * y + state2;
        state2 = b2 * u - a2 * y;
        return y;
    }

    void clearState() noexcept { z1 = z2 = 0.0; }
};

// Classic VU ballistics: a second-order low-pass (2.1659 Hz, damping ratio 0.8156) on the
// full-wave rectified signal, scaled by π/2 so that a steady sine reads its peak.
struct VuFilter
{
    Biquad filter;
    double level = 0.0;

    void design (double sampleRate) noexcept;

    double step (double magnitude) noexcept
    {
        level = levelStep (filter, filter.z1, filter.z2, magnitude);
        return level;
    }

    template <typename T>
    static T levelStep (const Biquad& f, T& state1, T& state2, T magnitude) noexcept
    {
        const T y = f.run (magnitude * 3.141592653589793 * 0.5, state1, state2);
        return y > 0.0 ? y : T {};
    }
};

// Peak programme meter envelope: 1.36 ms attack, 20 dB per 1.5 s release.
struct PpmEnvelope
{
    double attack = 0.0;
    double release = 0.0;
    double value = 0.0;

    void design (double sampleRate) noexcept;

    void step (double magnitude) noexcept { value = next (value, magnitude, attack, release); }

    template <typename T>
    static T next (T value, T magnitude, double attack, double release) noexcept
    {
        const T moved = magnitude > value ? value + (magnitude - value) * attack : value * release;

        // Below this the envelope is silence; without it a decay would crawl through denormals.
        return moved < 1.0e-30 ? T {} : moved;
    }
};

// 20 ms sliding RMS with a running sum, smoothed on the amplitude (99 % of a step in 0.6 s).
struct RmsWindow
{
    std::vector<double> squares;
    uint64_t index = 0;
    double coefficient = 0.0;
    double sum = 0.0;
    double smoothed = 0.0;

    RmsWindow();

    // Sizes the window for the rate: the only place that allocates.
    void prepare (double sampleRate);
    void clearState() noexcept;

    void step (double x) noexcept
    {
        const double s = x * x;
        sum += s - squares[index];
        squares[index] = s;
        index = index + 1 == squares.size() ? 0 : index + 1;
        smoothed = smoothStep (sum, smoothed, coefficient, (double) squares.size());
    }

    // From the running sum of a window of the given length to the next smoothed amplitude.
    template <typename T>
    static T smoothStep (T runningSum, T previous, double coefficient, double length) noexcept
    {
        // The running sum can drift below zero by rounding; the factor 2 makes a sine read its peak.
        const T m = (runningSum > 0.0 ? runningSum : T {}) * 2.0 / length;
        const T next = (1.0 - coefficient) * squareRoot (m) + coefficient * previous;
        return next < 1.0e-30 ? T {} : next;
    }
};

// Hold-then-fall marker. holdMs and fallDbPerSecond at -1 mark an unconfigured record: no clamped
// value can equal -1, so the next configure always applies.
struct PeakHold
{
    double sampleRate = 48000.0;
    double holdMs = -1.0;
    double fallDbPerSecond = -1.0;
    double decayPerSample = 1.0;
    double held = 0.0;
    uint64_t counter = 0;
    uint64_t holdSamples = 0;

    static constexpr double maxHoldMs = 5000.0;
    static constexpr double minFallDbPerSecond = 3.0;
    static constexpr double maxFallDbPerSecond = 60.0;

    // Clamps both values; reconfiguring with the values already in force changes nothing, so a
    // caller may repeat it on every block without restarting a running hold. NaN is ignored.
    void configure (double newHoldMs, double newFallDbPerSecond) noexcept;

    // Returns the record to its unconfigured state at the given rate, then applies the defaults
    // every engine starts from (1 s hold, 12 dB/s fall) with nothing held.
    void prepare (double newSampleRate) noexcept;

    void clearState() noexcept
    {
        held = 0.0;
        counter = 0;
    }

    void step (double v) noexcept
    {
        double countdown = (double) counter;
        run (held, countdown, (double) holdSamples, decayPerSample, v);
        counter = (uint64_t) countdown;
    }

    // The step on a held value and a countdown kept elsewhere. The countdown is carried as a
    // double: it never exceeds a few million samples, so it stays an exact whole number.
    template <typename T>
    static void run (T& heldValue, T& countdown, double holdLength, double decay, T v) noexcept
    {
        const T fallen = heldValue * decay;
        const T falling = fallen < v ? v : fallen;
        const auto rising = v >= heldValue;
        const auto waiting = countdown > 0.0;
        heldValue = rising ? v : (waiting ? heldValue : falling);
        countdown = rising ? holdLength + T {} : (waiting ? countdown - 1.0 : countdown);
    }
};
