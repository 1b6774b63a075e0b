/*
 * Collects stereo samples in a ring and triggers an analysis once the 8192-sample window is full,
 * then after each further 4096 samples. Both pushSamples overloads run through intake and differ
 * only in the hop step: one measures the ring itself, the other applies measures taken elsewhere.
 * State is cleared at three depths: restartWindow for a break in the stream, clearHeldFlags for
 * latched results, and reset for both plus the log and clock.
 */
#include "ProAnalyser.h"

#include <algorithm>
#include <cmath>

namespace ondrel
{

ProAnalyser::ProAnalyser()
{
    // Every other field starts zeroed or at its record default through its initialiser.
    issues.reserve ((size_t) maxIssues);

    // Hann window, symmetric: dividing by fftSize - 1 brings both the first and the last sample to
    // zero.
    for (int i = 0; i < fftSize; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (double) (fftSize - 1)));

    reset();
}

// Drops whatever depends on unbroken audio. Held band flags, held resonances, the issue log and
// analysedSeconds survive, so a gap in the stream does not erase earlier findings.
void ProAnalyser::restartWindow()
{
    writePosition = 0;
    filled = 0;
    samplesSinceAnalysis = 0;
    std::fill (std::begin (previousBinSustain), std::end (previousBinSustain), 0.0);
    std::fill (std::begin (bandLowTime), std::end (bandLowTime), 0.0);
    broadbandLowTime = 0.0;
    signalActive = false;
    broadbandIssue = false;
    currentResonanceCount = 0;

    for (auto& band : bands)
    {
        band.correlation = 0.0;
        band.monoLossDb = 0.0;
        band.active = false;
    }
}

void ProAnalyser::pushSamples (const float* left, const float* right, int numSamples, uint64_t blockIndex,
                               double newSampleRate)
{
    intake (left, right, numSamples, blockIndex, newSampleRate, [this] { analyse(); });
}

void ProAnalyser::pushSamples (const float* left, const float* right, int numSamples, uint64_t blockIndex,
                               double newSampleRate, const MeasuredWindowSource& nextWindow)
{
    // Calls nextWindow exactly once per due hop, which keeps the supplied windows in step with the
    // stream.
    intake (left, right, numSamples, blockIndex, newSampleRate, [this, &nextWindow] { applyMeasures (nextWindow().measures); });
}

template <typename AnalyseHop>
void ProAnalyser::intake (const float* left, const float* right, int numSamples, uint64_t blockIndex,
                          double newSampleRate, AnalyseHop&& analyseHop)
{
    // An ignored call leaves lastBlockIndex alone, so the push after it is seen as a gap and
    // restarts the window.
    if (left == nullptr || right == nullptr || numSamples <= 0
        || ! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    // Zero stands for no previous push. After block 7 only block 8 continues the window; 9, or 7
    // again, restarts it.
    if ((lastBlockIndex != 0 && blockIndex != lastBlockIndex + 1) || newSampleRate != sampleRate)
        restartWindow();

    sampleRate = newSampleRate;
    lastBlockIndex = blockIndex;

    const double secondsPerSample = 1.0 / sampleRate;
    int i = 0;

    while (i < numSamples)
    {
        // Copy up to the sample that completes the next hop, then analyse.
        const int untilHop = std::max (fftSize - filled, hopSize - samplesSinceAnalysis);
        // From empty, a push of 10000 samples runs 8192, analyses, then runs the remaining 1808;
        // the next hop is due 2288 samples later. The minimum of 1 guarantees that the loop
        // advances.
        const int run = std::min (numSamples - i, std::max (1, untilHop));

        for (int end = i + run; i < end; ++i)
        {
            sampleRing[0][writePosition] = finiteOrZero (left[i]);
            sampleRing[1][writePosition] = finiteOrZero (right[i]);
            // The mask wraps because fftSize is a power of two. Once the ring is full, this
            // position is also the oldest sample.
            writePosition = (writePosition + 1) & (fftSize - 1);
            analysedSeconds += secondsPerSample;
        }

        filled = std::min (filled + run, fftSize);
        samplesSinceAnalysis += run;

        if (filled == fftSize && samplesSinceAnalysis >= hopSize)
        {
            analyseHop();
            samplesSinceAnalysis = 0;
        }
    }
}

// Keeps the sample rate and the four settings. With lastBlockIndex at zero, the next push may
// carry any index.
void ProAnalyser::reset()
{
    writePosition = 0;
    filled = 0;
    samplesSinceAnalysis = 0;
    currentResonanceCount = 0;
    lastBlockIndex = 0;
    analysedSeconds = 0.0;
    broadbandLowTime = 0.0;
    broadbandCorrelation = 0.0;
    broadbandMonoLossDb = 0.0;
    signalActive = false;
    broadbandIssue = false;
    std::fill (std::begin (previousBinSustain), std::end (previousBinSustain), 0.0);
    issues.clear();    // keeps the reserved capacity

    for (int i = 0; i < numBands; ++i)
        bands[i] = bandTable[i];

    // Far enough back that every kind can be logged at once.
    std::fill (std::begin (lastIssueTime), std::end (lastIssueTime), -1000.0);

    clearHeldFlags();
}

void ProAnalyser::clearHeldFlags()
{
    std::fill (std::begin (heldBandIssues), std::end (heldBandIssues), false);
    broadbandIssue = false;
    // Only the count is zeroed; the old entries stay in the array, so readers must stop at the
    // count.
    heldResonanceCount = 0;
    broadbandLowTime = 0.0;
    std::fill (std::begin (bandLowTime), std::end (bandLowTime), 0.0);
    // With the durations gone too, a resonance that is still sounding must last its full sustain
    // time again before it is reported.
    std::fill (std::begin (previousBinSustain), std::end (previousBinSustain), 0.0);
    std::fill (std::begin (binSustain), std::end (binSustain), 0.0);
    currentResonanceCount = 0;
}

} // namespace ondrel
