/*
 * Builds prepared engines, generates float test signals, feeds them in blocks and compares two
 * sets of readings bit for bit. A test usually takes an engine from makeEngine, passes a Signal to
 * feed, then checks what readingsOf returns or hands two such results to identicalReadings. The
 * helpers keep no state between calls, so whatever carries over from one block to the next sits in
 * the engine.
 */
#pragma once

#include "engine/MeterEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// Shared helpers of the engine tests: engines on the heap (they are too large for a stack),
// generated signals and block-wise feeding.

namespace enginetest
{
constexpr double pi = 3.141592653589793;
constexpr double negInf = -std::numeric_limits<double>::infinity();
constexpr double posInf = std::numeric_limits<double>::infinity();

// The engine comes back already prepared, so it can be fed at once. The caller owns it.
inline std::unique_ptr<MeterEngine> makeEngine (double sampleRate = 48000.0, int numChannels = 2)
{
    auto engine = std::make_unique<MeterEngine>();
    engine->prepare (sampleRate, numChannels);
    return engine;
}

// Returns a copy, so readings taken earlier stay as they were while the engine measures on.
inline MeterReadings readingsOf (const MeterEngine& engine)
{
    MeterReadings r;
    return engine.getReadings (r);
}

// One or two channels of samples, each a vector of the same length.
template <typename Sample>
struct Signal
{
    // Indexed by channel, then by frame. Every channel must be as long as channel 0, because
    // length() looks at that one alone and feed relies on it.
    std::vector<std::vector<Sample>> channels;

    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

using FloatSignal = Signal<float>;

inline FloatSignal sine (int numChannels, double sampleRate, double seconds, double frequency,
                         double amplitude, double phase = 0.0)
{
    FloatSignal s;
    // Rounding to nearest keeps a product that lands just below a whole number from losing a
    // frame; 0.5 s at 48000 Hz gives 24000.
    const auto n = (size_t) std::llround (seconds * sampleRate);
    s.channels.assign ((size_t) numChannels, std::vector<float> (n));

    for (size_t i = 0; i < n; ++i)
    {
        // The angle is computed afresh from the frame index, so no error builds up over a long
        // signal. The amplitude is the peak value and the phase is in radians; all channels
        // receive the same sample.
        const auto v = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) i / sampleRate + phase));

        for (auto& c : s.channels)
            c[i] = v;
    }

    return s;
}

inline FloatSignal constant (int numChannels, size_t frames, float value)
{
    FloatSignal s;
    s.channels.assign ((size_t) numChannels, std::vector<float> (frames, value));
    return s;
}

// Feeds the whole signal in blocks of the given size (the last block may be shorter).
template <typename Sample>
void feed (MeterEngine& engine, const Signal<Sample>& s, int blockSize = 512)
{
    // With a one-channel signal the second pointer stays null.
    const Sample* pointers[2] {};

    // The block size must be positive, as zero would never advance the start. A signal without
    // channels has length zero and feeds nothing.
    for (size_t start = 0; start < s.length(); start += (size_t) blockSize)
    {
        for (size_t ch = 0; ch < s.channels.size() && ch < 2; ++ch)
            pointers[ch] = s.channels[ch].data() + start;

        // 1000 frames in blocks of 512 are fed as 512 and then 488.
        const auto n = (int) std::min ((size_t) blockSize, s.length() - start);
        engine.process (pointers, n);
    }
}

// Feeds a single frame of up to two channels.
inline void feedFrame (MeterEngine& engine, float left, float right = 0.0f)
{
    const float l[1] { left };
    const float r[1] { right };
    const float* pointers[2] { l, r };
    engine.process (pointers, 1);
}

// The whole stretch is allocated as two channels of zeros before it is fed in blocks of 512,
// whatever the engine's channel count.
inline void feedSilence (MeterEngine& engine, size_t frames)
{
    feed (engine, constant (2, frames, 0.0f));
}

// Two doubles are the same value to the last bit (so -0 differs from +0 and NaN equals NaN).
inline bool sameBits (double a, double b)
{
    // Two NaNs match only if their sign and payload bits agree as well.
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// Compares every field of two readings bit for bit, naming the first fields that differ.
inline ::testing::AssertionResult identicalReadings (const MeterReadings& a, const MeterReadings& b)
{
    std::string differences;
    auto check = [&] (const char* name, double x, double y)
    {
        // The text shows six decimals, so values that differ only in their low bits can be listed
        // with the same digits: 0.1 and 0.1 + 1e-12 both print as 0.100000.
        if (! sameBits (x, y))
            differences += std::string (" ") + name + " (" + std::to_string (x) + " vs " + std::to_string (y) + ")";
    };
    auto checkPair = [&] (const char* name, const double (&x)[2], const double (&y)[2])
    {
        check ((std::string (name) + "[0]").c_str(), x[0], y[0]);
        check ((std::string (name) + "[1]").c_str(), x[1], y[1]);
    };

    // The fields are listed by hand: a field added to MeterReadings must be added here too, or a
    // difference in it goes unnoticed. Flags become 0 or 1 as doubles, which loses nothing.
    check ("numChannels", a.numChannels, b.numChannels);
    checkPair ("ppmDb", a.ppmDb, b.ppmDb);
    checkPair ("rmsDb", a.rmsDb, b.rmsDb);
    checkPair ("vuDb", a.vuDb, b.vuDb);
    checkPair ("maxVuDb", a.maxVuDb, b.maxVuDb);
    checkPair ("crestDb", a.crestDb, b.crestDb);
    checkPair ("peakHoldDb", a.peakHoldDb, b.peakHoldDb);
    checkPair ("vuPeakHoldDb", a.vuPeakHoldDb, b.vuPeakHoldDb);
    checkPair ("secondsSinceOver", a.secondsSinceOver, b.secondsSinceOver);
    checkPair ("secondsSinceClip", a.secondsSinceClip, b.secondsSinceClip);
    check ("clipLatched[0]", a.clipLatched[0], b.clipLatched[0]);
    check ("clipLatched[1]", a.clipLatched[1], b.clipLatched[1]);
    checkPair ("peakSinceResetDb", a.peakSinceResetDb, b.peakSinceResetDb);
    checkPair ("rmsSinceResetDb", a.rmsSinceResetDb, b.rmsSinceResetDb);
    checkPair ("dcOffset", a.dcOffset, b.dcOffset);
    checkPair ("peak100msDb", a.peak100msDb, b.peak100msDb);
    checkPair ("rms100msDb", a.rms100msDb, b.rms100msDb);
    check ("maxMomentaryLufs", a.maxMomentaryLufs, b.maxMomentaryLufs);
    check ("maxShortTermLufs", a.maxShortTermLufs, b.maxShortTermLufs);
    check ("truePeakDb", a.truePeakDb, b.truePeakDb);
    check ("momentaryLufs", a.momentaryLufs, b.momentaryLufs);
    check ("shortTermLufs", a.shortTermLufs, b.shortTermLufs);
    check ("integratedLufs", a.integratedLufs, b.integratedLufs);
    check ("loudnessRange", a.loudnessRange, b.loudnessRange);
    check ("correlation", a.correlation, b.correlation);
    check ("balance", a.balance, b.balance);
    check ("elapsedSeconds", a.elapsedSeconds, b.elapsedSeconds);
    check ("plrDb", a.plrDb, b.plrDb);
    check ("crestFactorDb", a.crestFactorDb, b.crestFactorDb);
    // As doubles the counts are exact up to 2^53.
    check ("clippedSamples", (double) a.clippedSamples, (double) b.clippedSamples);
    check ("invalidSamples", (double) a.invalidSamples, (double) b.invalidSamples);
    check ("momentaryValid", a.momentaryValid, b.momentaryValid);
    check ("shortTermValid", a.shortTermValid, b.shortTermValid);
    check ("integratedValid", a.integratedValid, b.integratedValid);
    check ("loudnessRangeValid", a.loudnessRangeValid, b.loudnessRangeValid);

    if (differences.empty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "readings differ:" << differences;
}
} // namespace enginetest
