#include "MeterEngine.h"

#include <atomic>
#include <cfloat>
#include <cmath>

// How the per-frame work is laid out: a call is cut into passes of at most chunkFrames frames that
// never cross a 20 ms or 100 ms boundary. Each pass first copies every channel's samples (made
// finite) into frameWork, then runs the recurrences frame by frame with both channels side by side
// (the level meters in one loop, the energy sums in another: they share nothing but the samples),
// and last runs the true-peak interpolator over each channel's samples at once. None of this
// changes anything that depends on order: every accumulator shared by the channels (the loudness
// energies, the L×R product sum) is still summed left then right within each frame, and the
// true-peak maximum is a maximum. The results are bit-identical to a plain frame-by-frame loop.
//
// The frame loops and the interpolator also come compiled for AVX2 (and the interpolator for
// AVX-512). The AVX2 frame loops are the same source inlined into a function built for AVX2: the
// same element-wise operations, only encoded with three operands, so the results do not change.

namespace
{
constexpr double largestValidSample = FLT_MAX;

std::atomic<InstructionSet> instructionSetLimit { InstructionSet::avx512 };

InstructionSet chooseInstructionSet() noexcept
{
    const auto widest = getWidestInstructionSet();
    const auto limit = instructionSetLimit.load();
    return (int) limit < (int) widest ? limit : widest;
}

double sanitisedRate (double rate) noexcept
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return 48000.0;

    return rate < MeterEngine::minSampleRate ? MeterEngine::minSampleRate
                                             : (rate > MeterEngine::maxSampleRate ? MeterEngine::maxSampleRate : rate);
}

uint64_t roundedFrames (double frames) noexcept
{
    return (uint64_t) std::nearbyint (frames);  // halves to even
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
    reset();
}

void MeterEngine::reset()
{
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

    for (int done = 0; done < numSamples;)
    {
        const uint64_t boundary = next20msAt < next100msAt ? next20msAt : next100msAt;
        const uint64_t toBoundary = boundary > samples ? boundary - samples : 1;
        int numFrames = numSamples - done < chunkFrames ? numSamples - done : chunkFrames;

        if (toBoundary < (uint64_t) numFrames)
            numFrames = (int) toBoundary;

        for (int ch = 0; ch < numChannels; ++ch)
            loadChannel (ch, channels[ch] != nullptr ? channels[ch] + done : nullptr, numFrames);

        measureFrames (numFrames);
        runTruePeak (numFrames);

        samples += (uint64_t) numFrames;
        samplesIn100ms += numFrames;
        samplesIn20ms += numFrames;

        if (samples >= next20msAt)
            close20msBlock();

        if (samples >= next100msAt)
            update100ms();

        done += numFrames;
    }
}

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
        const bool valid = std::fabs (x) <= largestValidSample;
        dest[i] = valid ? x : 0.0;
        invalid += valid ? 0 : 1;
    }

    invalidSamples += invalid;
}

// Both channels run side by side, one lane each (with one channel the second lane runs on silence
// and is never stored). The work of a pass is split in two loops, the level meters and the energy
// sums, which share nothing but the samples: each keeps most of its state in registers. The working
// copies live in locals, so that the stores into the RMS windows' sample stores cannot force
// reloads of the engine's fields on every frame. Both channels always share their coefficients,
// window length and window position.
namespace
{
template <typename Field>
ChannelPair pairOf (const Field& field)
{
    return ChannelPair { (double) field[0], (double) field[1] };
}

template <bool stereo, typename Field>
void storePair (Field& field, ChannelPair value)
{
    field[0] = value[0];

    if constexpr (stereo)
        field[1] = value[1];
}

inline ChannelPair magnitudeOf (ChannelPair x)
{
    return (ChannelPair) _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) x);
}
} // namespace

void MeterEngine::measureFrames (int numFrames)
{
    const bool wide = instructionSet != InstructionSet::portable;

    if (numChannels == 2)
        wide ? measureFramesAvx2<2> (numFrames) : measureFramesPortable<2> (numFrames);
    else
        wide ? measureFramesAvx2<1> (numFrames) : measureFramesPortable<1> (numFrames);
}

template <int channelCount>
void MeterEngine::measureFramesPortable (int numFrames)
{
    measureLevels<channelCount> (numFrames);
    measureEnergies<channelCount> (numFrames);
}

// Only called when the processor runs AVX2. The loops (and the small steps they call) are inlined
// here and so compiled for AVX2; no FMA is enabled, and no function compiled for AVX2 can be
// reached from the portable path.
template <int channelCount>
__attribute__ ((target ("avx2"))) void MeterEngine::measureFramesAvx2 (int numFrames)
{
    measureLevels<channelCount> (numFrames);
    measureEnergies<channelCount> (numFrames);
}

template <int channelCount>
__attribute__ ((always_inline)) inline void MeterEngine::measureLevels (int numFrames)
{
    using Pair = ChannelPair;
    constexpr bool stereo = channelCount == 2;
    constexpr int laneBits = stereo ? 3 : 1;

    const Biquad vuCoefficients = vuFilter[0].filter;
    const double attack = ppm[0].attack;
    const double release = ppm[0].release;
    const double sampleHoldLength = (double) samplePeakHold[0].holdSamples;
    const double sampleHoldDecay = samplePeakHold[0].decayPerSample;
    const double vuHoldLength = (double) vuPeakHold[0].holdSamples;
    const double vuHoldDecay = vuPeakHold[0].decayPerSample;
    const double threshold = overThreshold;
    const int32_t mode = overMode;
    const double* const inputL = frameWork[0] + truePeakLookBehind;
    const double* const inputR = frameWork[1] + truePeakLookBehind;

    Pair vu1 = { vuFilter[0].filter.z1, vuFilter[1].filter.z1 };
    Pair vu2 = { vuFilter[0].filter.z2, vuFilter[1].filter.z2 };
    Pair level = { vuFilter[0].level, vuFilter[1].level };
    Pair ppmValue = { ppm[0].value, ppm[1].value };
    Pair sampleHeld = { samplePeakHold[0].held, samplePeakHold[1].held };
    Pair sampleCountdown = { (double) samplePeakHold[0].counter, (double) samplePeakHold[1].counter };
    Pair vuHeld = { vuPeakHold[0].held, vuPeakHold[1].held };
    Pair vuCountdown = { (double) vuPeakHold[0].counter, (double) vuPeakHold[1].counter };
    Pair maxVu = pairOf (maxVuSinceClear);
    Pair peak = pairOf (peakSinceReset);
    Pair peak100 = pairOf (peak100ms);
    const uint64_t firstFrame = samples;

    for (int i = 0; i < numFrames; ++i)
    {
        const Pair a = magnitudeOf (Pair { inputL[i], stereo ? inputR[i] : 0.0 });

        level = VuFilter::levelStep (vuCoefficients, vu1, vu2, a);
        ppmValue = PpmEnvelope::next (ppmValue, a, attack, release);
        PeakHold::run (sampleHeld, sampleCountdown, sampleHoldLength, sampleHoldDecay, a);
        maxVu = level > maxVu ? level : maxVu;
        PeakHold::run (vuHeld, vuCountdown, vuHoldLength, vuHoldDecay, level);

        const int clipBits = _mm_movemask_pd ((__m128d) (a >= 1.0)) & laneBits;
        const int overBits = mode == 0 ? _mm_movemask_pd ((__m128d) (level > threshold)) & laneBits
                                       : (mode == 1 ? clipBits : 0);

        if ((clipBits | overBits) != 0)
        {
            const uint64_t frame = firstFrame + (uint64_t) i;

            for (int ch = 0; ch < channelCount; ++ch)
            {
                if ((overBits >> ch) & 1)
                {
                    lastOverSample[ch] = frame;
                    overLatched[ch] = true;
                }

                if ((clipBits >> ch) & 1)
                {
                    lastClipSample[ch] = frame;
                    clipLatched[ch] = true;
                    ++clippedSamples;
                }
            }
        }

        peak = a > peak ? a : peak;
        peak100 = a > peak100 ? a : peak100;
    }

    for (int ch = 0; ch < channelCount; ++ch)
    {
        vuFilter[ch].filter.z1 = vu1[ch];
        vuFilter[ch].filter.z2 = vu2[ch];
        vuFilter[ch].level = level[ch];
        ppm[ch].value = ppmValue[ch];
        samplePeakHold[ch].held = sampleHeld[ch];
        samplePeakHold[ch].counter = (uint64_t) sampleCountdown[ch];
        vuPeakHold[ch].held = vuHeld[ch];
        vuPeakHold[ch].counter = (uint64_t) vuCountdown[ch];
    }

    storePair<stereo> (maxVuSinceClear, maxVu);
    storePair<stereo> (peakSinceReset, peak);
    storePair<stereo> (peak100ms, peak100);
}

template <int channelCount>
__attribute__ ((always_inline)) inline void MeterEngine::measureEnergies (int numFrames)
{
    using Pair = ChannelPair;
    constexpr bool stereo = channelCount == 2;

    const KWeightingFilter kCoefficients = kWeighting[0];
    const double rmsCoefficient = rms[0].coefficient;
    const size_t rmsLength = rms[0].squares.size();
    const double rmsLengthAsDouble = (double) rmsLength;
    double* const rmsStoreL = rms[0].squares.data();
    double* const rmsStoreR = rms[1].squares.data();
    const double* const inputL = frameWork[0] + truePeakLookBehind;
    const double* const inputR = frameWork[1] + truePeakLookBehind;

    Pair rmsSum = { rms[0].sum, rms[1].sum };
    Pair rmsSmoothed = { rms[0].smoothed, rms[1].smoothed };
    uint64_t rmsIndex = rms[0].index;
    Pair shelf1 = { kWeighting[0].shelf.z1, kWeighting[1].shelf.z1 };
    Pair shelf2 = { kWeighting[0].shelf.z2, kWeighting[1].shelf.z2 };
    Pair highPass1 = { kWeighting[0].highPass.z1, kWeighting[1].highPass.z1 };
    Pair highPass2 = { kWeighting[0].highPass.z2, kWeighting[1].highPass.z2 };
    Pair squares = pairOf (sumSquares);
    Pair total = pairOf (sum);
    Pair squares100 = pairOf (sumSquares100ms);
    double e20 = energy20ms;
    double e100 = energy100ms;
    double lr = sumLR;

    for (int i = 0; i < numFrames; ++i)
    {
        const Pair x = { inputL[i], stereo ? inputR[i] : 0.0 };
        const Pair s = x * x;

        const Pair oldSquares = { rmsStoreL[rmsIndex], stereo ? rmsStoreR[rmsIndex] : 0.0 };
        rmsSum += s - oldSquares;
        rmsStoreL[rmsIndex] = s[0];

        if constexpr (stereo)
            rmsStoreR[rmsIndex] = s[1];

        rmsIndex = rmsIndex + 1 == rmsLength ? 0 : rmsIndex + 1;
        rmsSmoothed = RmsWindow::smoothStep (rmsSum, rmsSmoothed, rmsCoefficient, rmsLengthAsDouble);

        squares += s;
        total += x;
        squares100 += s;

        // Left then right within the frame, as a frame-by-frame loop adds them.
        const Pair k = kCoefficients.run (x, shelf1, shelf2, highPass1, highPass2);
        const Pair k2 = k * k;
        e100 += k2[0];
        e20 += k2[0];

        if constexpr (stereo)
        {
            e100 += k2[1];
            e20 += k2[1];
            lr += x[0] * x[1];
        }
    }

    for (int ch = 0; ch < channelCount; ++ch)
    {
        rms[ch].sum = rmsSum[ch];
        rms[ch].smoothed = rmsSmoothed[ch];
        rms[ch].index = rmsIndex;
        kWeighting[ch].shelf.z1 = shelf1[ch];
        kWeighting[ch].shelf.z2 = shelf2[ch];
        kWeighting[ch].highPass.z1 = highPass1[ch];
        kWeighting[ch].highPass.z2 = highPass2[ch];
    }

    storePair<stereo> (sumSquares, squares);
    storePair<stereo> (sum, total);
    storePair<stereo> (sumSquares100ms, squares100);
    energy20ms = e20;
    energy100ms = e100;
    sumLR = lr;
}

void MeterEngine::runTruePeak (int numFrames)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double* work = frameWork[ch];
        truePeakMax = truePeakBlock (truePeakTaps, work, numFrames, truePeakMax);

        // The newest 32 samples become the delay line, newest first.
        for (int j = 0; j < truePeakTapsPerPhase; ++j)
            truePeakHistory[ch][j] = work[truePeakLookBehind + numFrames - 1 - j];
    }
}

void MeterEngine::flushTruePeak()
{
    const int numZeros = truePeakTapsPerPhase;

    for (int ch = 0; ch < numChannels; ++ch)
        loadChannel<float> (ch, nullptr, numZeros);

    runTruePeak (numZeros);
}

double MeterEngine::meanOfNewest (const double* ring, int ringSize, int writeIndex, int n)
{
    double total = 0.0;

    for (int j = 0; j < n; ++j)
    {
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

    if (lufs > maximum)
        maximum = lufs;
}

void MeterEngine::close20msBlock()
{
    ring20ms[ring20msIndex] = energy20ms / samplesIn20ms;
    ring20msIndex = (ring20msIndex + 1) % ring20msSize;
    ++blocks20ms;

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
        const double gate = relativeGate > absoluteGate ? relativeGate : absoluteGate;
        readings.loudnessRange = rangeHistogram.percentile (gate, 0.95) - rangeHistogram.percentile (gate, 0.10);
        readings.loudnessRangeValid = samples >= (uint64_t) (sampleRate * 60.0);
    }

    samplesIn100ms = 0;
    energy100ms = 0.0;
    next100msAt = roundedFrames ((double) (blocks100ms + 1) * sampleRate / 10.0);
}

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

        if (sumSquares[ch] > 0.0)
            out.crestDb[ch] = out.peakSinceResetDb[ch] - out.rmsSinceResetDb[ch];
    }

    out.truePeakDb = amplitudeToDb (truePeakMax);

    const double d = std::sqrt (sumSquares[0] * sumSquares[1]);

    if (d > 0.0)
    {
        const double c = sumLR / d;
        out.correlation = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    }
    else
    {
        out.correlation = 0.0;
    }

    const double s = sumSquares[0] + sumSquares[1];
    out.balance = s > 0.0 ? (sumSquares[1] - sumSquares[0]) / s : 0.0;
    out.plrDb = out.integratedValid ? out.truePeakDb - out.integratedLufs : 0.0;

    if (samples > 0 && s > 0.0)
    {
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
