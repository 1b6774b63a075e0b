/*
 * Designs the K-weighting filter and keeps gated loudness statistics in a histogram of block
 * energies. Each block adds its mean square to the bin its loudness selects, and the two queries
 * walk the bins from the gate upward. All of them share the span of used bins, which add widens
 * and clear empties.
 */
#include "LoudnessStatistics.h"

#include <cmath>

void KWeightingFilter::design (double sampleRate) noexcept
{
    {
        // The shelf's gain is 1 at 0 Hz and vh, about 1.585 or 4 dB, at half the sample rate.
        const double vh = std::pow (10.0, 0.19999219269866736);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double k = std::tan (5284.078578647628 / sampleRate);
        const double q = 0.7071752369554196;
        const double kk = k * k;
        const double a0 = 1.0 + k / q + kk;

        shelf.b0 = (vh + vb * k / q + kk) / a0;
        shelf.b1 = 2.0 * (kk - vh) / a0;
        shelf.b2 = (vh - vb * k / q + kk) / a0;
        shelf.a1 = 2.0 * (kk - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + kk) / a0;
    }
    {
        const double k = std::tan (119.8061151453059 / sampleRate);
        const double q = 0.5003270373238773;
        const double kk = k * k;

        // These sum to zero, so a constant offset in the signal dies away.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (kk - 1.0) / (1.0 + k / q + kk);
        highPass.a2 = (1.0 - k / q + kk) / (1.0 + k / q + kk);
    }
    clearState();
}

int LoudnessHistogram::binOf (double lufs) noexcept
{
    // For example, -23 LUFS gives 77 * 100, bin 7700.
    const double position = (lufs + 100.0) * 100.0;

    if (! (position >= 1.0))  // also -inf and NaN
        return 0;

    if (position >= (double) (numBins - 1))
        return numBins - 1;

    return (int) position;  // truncation toward zero
}

void LoudnessHistogram::clear() noexcept
{
    // Bins outside the used span are zero already.
    for (int k = lowestUsedBin; k <= highestUsedBin; ++k)
    {
        energy[k] = 0.0;
        count[k] = 0;
    }

    // With the lowest bin above the highest, every walk over the span runs zero times.
    lowestUsedBin = numBins;
    highestUsedBin = -1;
}

void LoudnessHistogram::add (double meanSquare) noexcept
{
    if (! (meanSquare > 0.0))
        return;

    const int bin = binOf (meanSquareToLufs (meanSquare));
    energy[bin] += meanSquare;
    count[bin] += 1;

    if (bin < lowestUsedBin)
        lowestUsedBin = bin;

    if (bin > highestUsedBin)
        highestUsedBin = bin;
}

bool LoudnessHistogram::addGated (double meanSquare, double gateLufs) noexcept
{
    // This compares the exact loudness, whereas the queries below gate by whole bins.
    if (! (meanSquareToLufs (meanSquare) >= gateLufs))
        return false;

    add (meanSquare);
    return true;
}

double LoudnessHistogram::gatedMeanSquare (double gateLufs) const noexcept
{
    const int first = binOf (gateLufs);
    double e = 0.0;
    uint64_t n = 0;

    for (int k = first > lowestUsedBin ? first : lowestUsedBin; k <= highestUsedBin; ++k)
    {
        if (count[k] != 0)
        {
            // Summing the stored energies keeps the mean exact to rounding; the bin width only
            // affects which blocks pass the gate.
            e += energy[k];
            n += count[k];
        }
    }

    return n == 0 ? 0.0 : e / (double) n;
}

double LoudnessHistogram::percentile (double gateLufs, double fraction) const noexcept
{
    const int first = binOf (gateLufs);
    const int start = first > lowestUsedBin ? first : lowestUsedBin;
    uint64_t n = 0;

    for (int k = start; k <= highestUsedBin; ++k)
        n += count[k];

    if (n == 0)
        return 0.0;

    // The rank counts from zero: 21 blocks at fraction 0.1 give rank 2, so the walk stops in the
    // bin where the running count reaches 3.
    const double rank = std::nearbyint ((double) (n - 1) * fraction);
    uint64_t running = 0;

    for (int k = start; k <= highestUsedBin; ++k)
    {
        running += count[k];

        if ((double) running >= rank + 1.0)
            return k / 100.0 - 100.0;
    }

    return highestUsedBin / 100.0 - 100.0;  // only reached for a fraction above 1
}
