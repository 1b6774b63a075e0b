/*
 * Turns the energies summed frame by frame into loudness readings. A closing block becomes a mean
 * square in its ring, the newest ring entries are averaged for momentary and short-term loudness,
 * and the 100 ms path also feeds the histograms behind the gated values. Both paths write the same
 * momentary and short-term readings and maxima. Closing divides by the block's frame count, so a
 * block must hold at least one frame.
 */
#include "MeterEngine.h"

#include <cmath>

// The 20 ms and 100 ms blocks: momentary and short-term loudness, the gated integrated loudness
// and the loudness range, and the 100 ms peak and RMS values.

double MeterEngine::meanOfNewest (const double* ring, int ringSize, int writeIndex, int n)
{
    double total = 0.0;

    for (int j = 0; j < n; ++j)
    {
        // Walks back from the slot before the write index and wraps at most once, so n must not
        // exceed ringSize. With ringSize 30, writeIndex 2 and n 4 it reads slots 1, 0, 29 and 28.
        const int k = writeIndex - 1 - j;
        total += ring[k < 0 ? k + ringSize : k];
    }

    return total / n;
}

double MeterEngine::meanOfLast20msBlocks (int n) const
{
    return meanOfNewest (ring20ms, ring20msSize, ring20msIndex, n);
}

double MeterEngine::meanOfLast100msBlocks (int n) const
{
    return meanOfNewest (ring100ms, ring100msSize, ring100msIndex, n);
}

void MeterEngine::publishLoudness (double lufs, double& value, double& maximum, bool& valid)
{
    valid = true;
    value = lufs;

    // Silence at -inf replaces the current value but can never raise the maximum.
    if (lufs > maximum)
        maximum = lufs;
}

void MeterEngine::close20msBlock()
{
    ring20ms[ring20msIndex] = energy20ms / samplesIn20ms;
    ring20msIndex = (ring20msIndex + 1) % ring20msSize;
    ++blocks20ms;

    // Twenty blocks of 20 ms make the 400 ms momentary window; before that the ring is only partly
    // filled.
    if (blocks20ms >= 20)
        publishLoudness (meanSquareToLufs (meanOfLast20msBlocks (20)),
                         readings.momentaryLufs, readings.maxMomentaryLufs, readings.momentaryValid);

    if (blocks20ms >= (uint64_t) ring20msSize)
        publishLoudness (meanSquareToLufs (meanOfLast20msBlocks (ring20msSize)),
                         readings.shortTermLufs, readings.maxShortTermLufs, readings.shortTermValid);

    energy20ms = 0.0;
    samplesIn20ms = 0;
    // On the absolute 20 ms grid, so that rates without a whole number of frames per block do not drift.
    next20msAt = roundedFrames ((double) (blocks20ms + 1) * sampleRate * 0.02);
}

void MeterEngine::update100ms()
{
    const double absoluteGate = -70.0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        readings.rms100msDb[ch] = amplitudeToDb (std::sqrt (sumSquares100ms[ch] / samplesIn100ms));
        readings.peak100msDb[ch] = amplitudeToDb (peak100ms[ch]);
    }

    // Clears both channels, even when only one is measured.
    for (int ch = 0; ch < 2; ++ch)
    {
        sumSquares100ms[ch] = 0.0;
        peak100ms[ch] = 0.0;
    }

    ring100ms[ring100msIndex] = energy100ms / samplesIn100ms;
    ring100msIndex = (ring100msIndex + 1) % ring100msSize;
    ++blocks100ms;

    if (blocks100ms >= 4)
    {
        const double m = meanOfLast100msBlocks (4);
        publishLoudness (meanSquareToLufs (m), readings.momentaryLufs, readings.maxMomentaryLufs, readings.momentaryValid);

        // Overlapping 400 ms blocks, one every 100 ms.
        integratedHistogram.addGated (m, absoluteGate);

        const double ungated = integratedHistogram.gatedMeanSquare (absoluteGate);
        // The relative gate lies 10 below the mean of what passed the absolute gate: -23 gives
        // -33, while -65 gives -75 and the absolute -70 applies instead.
        const double relativeGate = meanSquareToLufs (ungated) - 10.0;
        const double gated = integratedHistogram.gatedMeanSquare (relativeGate > absoluteGate ? relativeGate : absoluteGate);
        readings.integratedLufs = meanSquareToLufs (gated);
        readings.integratedValid = gated > 0.0;
    }

    if (blocks100ms >= (uint64_t) ring100msSize)
    {
        const double m = meanOfLast100msBlocks (ring100msSize);
        publishLoudness (meanSquareToLufs (m), readings.shortTermLufs, readings.maxShortTermLufs, readings.shortTermValid);

        rangeHistogram.addGated (m, absoluteGate);

        const double ungated = rangeHistogram.gatedMeanSquare (absoluteGate);
        const double relativeGate = meanSquareToLufs (ungated) - 20.0;  // -inf while empty
        // An empty histogram's -inf loses this comparison, so the gate never drops below -70.
        const double gate = relativeGate > absoluteGate ? relativeGate : absoluteGate;
        readings.loudnessRange = rangeHistogram.percentile (gate, 0.95) - rangeHistogram.percentile (gate, 0.10);
        // The range is written earlier, but counts as valid only after 60 s of samples, 2,880,000
        // frames at 48 kHz.
        readings.loudnessRangeValid = samples >= (uint64_t) (sampleRate * 60.0);
    }

    samplesIn100ms = 0;
    energy100ms = 0.0;
    // The block count is already raised, so this is the end of the block now opening, computed
    // from the start to keep rounding from adding up.
    next100msAt = roundedFrames ((double) (blocks100ms + 1) * sampleRate / 10.0);
}
