/*
 * Runs the life cycle of a metering session: prepare designs the detectors for a rate and ends in
 * reset, process advances the measurement, and getReadings turns the accumulated linear values
 * into decibels, ratios and seconds without changing the engine. The running frame count ties
 * these together, since it decides when blocks close, dates the latches and divides the sums since
 * reset. Call prepare before the first process, because the filter coefficients and true-peak taps
 * are set there.
 */
#include "MeterEngine.h"

#include <atomic>
#include <cfloat>
#include <cmath>

// A call is cut into passes of at most chunkFrames frames that never cross a 20 ms or 100 ms
// boundary; each pass loads every channel's samples (made finite) into frameWork, runs the frame
// loops and the true-peak interpolator over them (MeterEngineFrames.cpp), and closes the blocks
// whose boundary it reached (MeterEngineLoudness.cpp).

namespace
{
// The square of the largest float is about 1.2e77, far inside the range of a double.
constexpr double largestValidSample = FLT_MAX;

// Read once as each engine is constructed, so a later change leaves existing engines on the path
// they chose.
std::atomic<InstructionSet> instructionSetLimit { InstructionSet::avx512 };

InstructionSet chooseInstructionSet() noexcept
{
    const auto widest = getWidestInstructionSet();
    const auto limit = instructionSetLimit.load();
    // Relies on the enumerators being declared from narrowest to widest.
    return (int) limit < (int) widest ? limit : widest;
}

double sanitisedRate (double rate) noexcept
{
    // The negated comparison also catches NaN, which would slip through the clamp below.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return 48000.0;

    return rate < MeterEngine::minSampleRate ? MeterEngine::minSampleRate
                                             : (rate > MeterEngine::maxSampleRate ? MeterEngine::maxSampleRate : rate);
}
} // namespace

MeterEngine::MeterEngine()
    : overThreshold (std::pow (10.0, -0.9)),
      instructionSet (chooseInstructionSet()),
      truePeakBlock (getTruePeakBlockFunction (instructionSet))
{
}

void MeterEngine::setInstructionSetLimit (InstructionSet widest) noexcept
{
    instructionSetLimit = widest;
}

// Preparing the holds restores their 1 s and 12 dB/s defaults, so custom settings must be applied
// again afterwards. The over threshold and mode are kept.
void MeterEngine::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = sanitisedRate (newSampleRate);
    numChannels = newNumChannels < 1 ? 1 : (newNumChannels > 2 ? 2 : newNumChannels);

    for (auto& v : vuFilter)
        v.design (sampleRate);

    for (auto& p : ppm)
        p.design (sampleRate);

    for (auto& r : rms)
        r.prepare (sampleRate);

    for (auto& h : samplePeakHold)
        h.prepare (sampleRate);

    for (auto& h : vuPeakHold)
        h.prepare (sampleRate);

    for (auto& k : kWeighting)
        k.design (sampleRate);

    designTruePeakTaps (truePeakTaps);
    // Comes last because the first block boundaries are computed from the new sample rate.
    reset();
}

void MeterEngine::reset()
{
    // Clears the latches and the VU hold as well, which is why the loop below leaves them out.
    resetIndicators();

    for (int ch = 0; ch < 2; ++ch)
    {
        vuFilter[ch].filter.clearState();
        vuFilter[ch].level = 0.0;
        ppm[ch].value = 0.0;
        rms[ch].clearState();
        samplePeakHold[ch].clearState();
        kWeighting[ch].clearState();

        for (auto& h : truePeakHistory[ch])
            h = 0.0;

        peakSinceReset[ch] = 0.0;
        sumSquares[ch] = 0.0;
        sum[ch] = 0.0;
        sumSquares100ms[ch] = 0.0;
        peak100ms[ch] = 0.0;
    }

    for (auto& r : ring100ms)
        r = 0.0;

    for (auto& r : ring20ms)
        r = 0.0;

    integratedHistogram.clear();
    rangeHistogram.clear();
    energy20ms = 0.0;
    samplesIn20ms = 0;
    ring20msIndex = 0;
    blocks20ms = 0;
    // The first boundaries fall at 960 and 4800 frames at 48 kHz, or at 882 and 4410 at 44.1 kHz.
    next20msAt = roundedFrames (sampleRate * 0.02);

    samples = 0;
    samplesIn100ms = 0;
    ring100msIndex = 0;
    blocks100ms = 0;
    next100msAt = roundedFrames (sampleRate / 10.0);

    truePeakMax = 0.0;
    sumLR = 0.0;
    energy100ms = 0.0;
    invalidSamples = 0;
    clippedSamples = 0;
    readings = MeterReadings {};
}

// Clears only what a user dismisses on the dials; sums, loudness and sample-peak holds carry on.
void MeterEngine::resetIndicators()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        maxVuSinceClear[ch] = 0.0;
        clipLatched[ch] = false;
        overLatched[ch] = false;
        lastOverSample[ch] = 0;
        lastClipSample[ch] = 0;
        vuPeakHold[ch].clearState();
    }
}

void MeterEngine::setPeakHold (double holdMs, double fallDbPerSecond)
{
    for (auto& h : samplePeakHold)
        h.configure (holdMs, fallDbPerSecond);
}

void MeterEngine::setVuSettings (double holdMs, double fallDbPerSecond, double referenceDbfs, int newOverMode)
{
    // A negative hold is "hold until cleared": the dials then show the largest VU level, and the
    // moving marker keeps a 1 s hold.
    const double hold = holdMs < 0.0 ? 1000.0 : holdMs;

    for (auto& h : vuPeakHold)
        h.configure (hold, fallDbPerSecond);

    // A reference of -18 dBFS gives 10^-0.9, about 0.126 in linear amplitude.
    overThreshold = std::pow (10.0, referenceDbfs / 20.0);
    overMode = newOverMode;
}

void MeterEngine::process (const float* const* channels, int numSamples)
{
    processSamples (channels, numSamples);
}

void MeterEngine::process (const double* const* channels, int numSamples)
{
    processSamples (channels, numSamples);
}

template <typename Sample>
void MeterEngine::processSamples (const Sample* const* channels, int numSamples)
{
    if (channels == nullptr || numSamples <= 0)
        return;

    // At 48 kHz, 1000 frames arriving just after a reset are measured as passes of 512, 448 and
    // 40: the second ends on the 20 ms boundary at frame 960.
    for (int done = 0; done < numSamples;)
    {
        const uint64_t boundary = next20msAt < next100msAt ? next20msAt : next100msAt;
        // The fallback of 1 prevents the unsigned subtraction from wrapping and guarantees that
        // the loop advances.
        const uint64_t toBoundary = boundary > samples ? boundary - samples : 1;
        int numFrames = numSamples - done < chunkFrames ? numSamples - done : chunkFrames;

        if (toBoundary < (uint64_t) numFrames)
            numFrames = (int) toBoundary;

        for (int ch = 0; ch < numChannels; ++ch)
            loadChannel (ch, channels[ch] != nullptr ? channels[ch] + done : nullptr, numFrames);

        measureFrames (numFrames);
        runTruePeak (numFrames);

        // Advanced only after both measuring steps, so during a pass the counter still holds the
        // frames before it.
        samples += (uint64_t) numFrames;
        samplesIn100ms += numFrames;
        samplesIn20ms += numFrames;

        // When a pass ends on both boundaries, the 20 ms block closes before the 100 ms one.
        if (samples >= next20msAt)
            close20msBlock();

        if (samples >= next100msAt)
            update100ms();

        done += numFrames;
    }
}

// Lays out one channel for a pass: the look-behind samples first, then the new frames directly
// after them. The history is stored newest first, so it is copied in reverse and its entry 0 lands
// just before the first new frame.
template <typename Sample>
void MeterEngine::loadChannel (int ch, const Sample* source, int numFrames)
{
    double* work = frameWork[ch];

    // The interpolator's memory of the previous samples, oldest first.
    for (int j = 0; j < truePeakLookBehind; ++j)
        work[truePeakLookBehind - 1 - j] = truePeakHistory[ch][j];

    double* dest = work + truePeakLookBehind;

    if (source == nullptr)
    {
        for (int i = 0; i < numFrames; ++i)
            dest[i] = 0.0;

        return;
    }

    // Infinite and NaN samples are measured as silence and counted. A double beyond the float
    // range is treated alike: it cannot be a real sample, and its square would overflow every sum.
    uint64_t invalid = 0;

    for (int i = 0; i < numFrames; ++i)
    {
        const double x = (double) source[i];
        // NaN fails this comparison too, so one test covers every kind of invalid sample.
        const bool valid = std::fabs (x) <= largestValidSample;
        dest[i] = valid ? x : 0.0;
        invalid += valid ? 0 : 1;
    }

    invalidSamples += invalid;
}

// Pushes the last real samples through the whole length of the interpolator, so that a peak near
// the end is still found. The frame count is not advanced and no block closes. It overwrites
// frameWork, which every pass reloads anyway.
void MeterEngine::flushTruePeak()
{
    const int numZeros = truePeakTapsPerPhase;

    for (int ch = 0; ch < numChannels; ++ch)
        loadChannel<float> (ch, nullptr, numZeros);

    runTruePeak (numZeros);
}

// Starts from the stored record, which supplies the integrated loudness and its flag, then
// overwrites the values derived from live state. Entries of an unused second channel keep what the
// stored record holds.
MeterReadings& MeterEngine::getReadings (MeterReadings& out) const
{
    out = readings;
    out.numChannels = numChannels;
    out.elapsedSeconds = (double) samples / sampleRate;
    out.clippedSamples = clippedSamples;
    out.invalidSamples = invalidSamples;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        out.vuDb[ch] = amplitudeToDb (vuFilter[ch].level);
        out.maxVuDb[ch] = amplitudeToDb (maxVuSinceClear[ch]);
        out.clipLatched[ch] = clipLatched[ch];

        // The factor raises the reading by about 0.18 dB.
        out.ppmDb[ch] = amplitudeToDb (ppm[ch].value * 1.021);
        out.rmsDb[ch] = amplitudeToDb (rms[ch].smoothed);
        out.peakHoldDb[ch] = amplitudeToDb (samplePeakHold[ch].held);
        out.vuPeakHoldDb[ch] = amplitudeToDb (vuPeakHold[ch].held);
        out.secondsSinceOver[ch] = overLatched[ch] ? (double) (samples - lastOverSample[ch]) / sampleRate
                                                   : MeterReadings::never;
        out.secondsSinceClip[ch] = clipLatched[ch] ? (double) (samples - lastClipSample[ch]) / sampleRate
                                                   : MeterReadings::never;

        out.peakSinceResetDb[ch] = amplitudeToDb (peakSinceReset[ch]);
        out.rmsSinceResetDb[ch] = samples == 0 ? -MeterReadings::never
                                               : amplitudeToDb (std::sqrt (sumSquares[ch] / (double) samples));
        out.dcOffset[ch] = samples == 0 ? 0.0 : sum[ch] / (double) samples;

        // Skipped for a silent channel, where both levels are -inf and their difference would be
        // NaN.
        if (sumSquares[ch] > 0.0)
            out.crestDb[ch] = out.peakSinceResetDb[ch] - out.rmsSinceResetDb[ch];
    }

    out.truePeakDb = amplitudeToDb (truePeakMax);

    // Zero as soon as either channel has no energy, in which case the correlation reads 0 instead
    // of dividing by zero.
    const double d = std::sqrt (sumSquares[0] * sumSquares[1]);

    if (d > 0.0)
    {
        const double c = sumLR / d;
        // Rounding can carry the quotient slightly outside the range.
        out.correlation = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    }
    else
    {
        out.correlation = 0.0;
    }

    const double s = sumSquares[0] + sumSquares[1];
    // Runs from -1, all energy in the first channel, to 1, all in the second; energies of 1 and 3
    // give 0.5.
    out.balance = s > 0.0 ? (sumSquares[1] - sumSquares[0]) / s : 0.0;
    // Needs the true peak set above.
    out.plrDb = out.integratedValid ? out.truePeakDb - out.integratedLufs : 0.0;

    if (samples > 0 && s > 0.0)
    {
        // Sets the larger channel peak against the RMS over all channels together, so a full-scale
        // sine in every channel gives about 3 dB.
        const double largestPeak = peakSinceReset[0] > peakSinceReset[1] ? peakSinceReset[0] : peakSinceReset[1];
        out.crestFactorDb = amplitudeToDb (largestPeak)
                            - amplitudeToDb (std::sqrt (s / ((double) numChannels * (double) samples)));
    }
    else
    {
        out.crestFactorDb = 0.0;
    }

    return out;
}
