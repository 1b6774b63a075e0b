#pragma once

#include "LevelBallistics.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Loudness of a K-weighted mean square (channels summed with weight 1): 10·log10(m) − 0.691 LUFS,
// -inf for digital silence.
inline double meanSquareToLufs (double meanSquare) noexcept
{
    return meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) - 0.691
                            : -std::numeric_limits<double>::infinity();
}

// The frame count at which a block closes: the nearest integer, halves to even.
inline uint64_t roundedFrames (double frames) noexcept
{
    return (uint64_t) std::nearbyint (frames);
}

// The K-weighting pre-filter: a +4 dB high shelf around 1.7 kHz followed by a 38 Hz high-pass.
struct KWeightingFilter
{
    Biquad shelf;
    Biquad highPass;

    void design (double sampleRate) noexcept;

    void clearState() noexcept
    {
        shelf.clearState();
        highPass.clearState();
    }

    double step (double x) noexcept { return run (x, shelf.z1, shelf.z2, highPass.z1, highPass.z2); }

    template <typename T>
    T run (T x, T& shelf1, T& shelf2, T& highPass1, T& highPass2) const noexcept
    {
        return highPass.run (shelf.run (x, shelf1, shelf2), highPass1, highPass2);
    }
};

// Gating blocks kept as 0.01 LU bins from -100 LUFS upward: memory and work stay fixed however
// long the measurement runs. Bin k holds the blocks from k/100 − 100 up to (k + 1)/100 − 100 LUFS;
// anything below the span lands in the first bin, anything above in the last.
//
// The bins that have never been filled hold exactly zero energy, and adding +0.0 to a sum changes
// nothing, so the sums skip them and walk only the occupied span: the results are the same as a
// walk over every bin, at a fraction of the cost.
struct LoudnessHistogram
{
    static constexpr int numBins = 16000;

    double energy[numBins] {};
    uint64_t count[numBins] {};
    int lowestUsedBin = numBins;  // empty: no bin used
    int highestUsedBin = -1;

    static int binOf (double lufs) noexcept;

    void clear() noexcept;

    // Adds a block's mean square; a block of zero (or negative) energy is never added.
    void add (double meanSquare) noexcept;

    // Adds the block only when its loudness reaches the gate (a block exactly at the gate passes).
    // Returns whether it was added.
    bool addGated (double meanSquare, double gateLufs) noexcept;

    // Mean of the mean squares of all blocks in the gate's bin and above; 0 when there are none.
    // The gate works on whole bins.
    double gatedMeanSquare (double gateLufs) const noexcept;

    // Loudness (lower bin edge) at the given fraction of the blocks in the gate's bin and above,
    // with the rank rounded halves to even; 0 when there are none.
    double percentile (double gateLufs, double fraction) const noexcept;
};
