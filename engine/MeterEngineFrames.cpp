#include "MeterEngine.h"

// The frame loops of one pass: once every channel's samples are in frameWork, the recurrences run
// frame by frame with both channels side by side (the level meters in one loop, the energy sums in
// another: they share nothing but the samples), and last the true-peak interpolator runs over each
// channel's samples at once. None of this changes anything that depends on order: every
// accumulator shared by the channels (the loudness energies, the L×R product sum) is still summed
// left then right within each frame, and the true-peak maximum is a maximum. The results are
// bit-identical to a plain frame-by-frame loop.
//
// The frame loops and the interpolator also come compiled for AVX2 (and the interpolator for
// AVX-512). The AVX2 frame loops are the same source inlined into a function built for AVX2: the
// same element-wise operations, only encoded with three operands, so the results do not change.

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
