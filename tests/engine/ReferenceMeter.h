/*
 * Recomputes all meter readings in scalar code from settings taken out of a prepared engine. Every
 * sample runs through the level meters, the K-weighting filters and the true-peak interpolator,
 * and a finished frame then advances two separate block clocks of 20 ms and 100 ms. Closing a
 * block turns the energy collected so far into loudness values stored in kept, and readings()
 * copies kept and derives the rest from the running state. A comparison only holds when the model
 * gets the same process, settings, reset and flush calls in the same order as the engine.
 */
#pragma once

#include "engine/MeterEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

// A plain, literal model of the metering engine for the identity tests: one frame at a time, one
// channel at a time in the documented order, a true-peak delay line that really shifts by one on
// every sample, branches where the engine uses lane-wise choices, and every sum written out in its
// order. It copies its coefficients and settings from a prepared engine (their design is tested on
// its own) and must then produce the engine's readings to the last bit.
class ReferenceMeter
{
public:
    // Filter memories, holds and meters start from zero whatever the engine has already processed.
    // Settings changed on the engine afterwards are not followed, so they must be made on the
    // model as well.
    explicit ReferenceMeter (const MeterEngine& prepared)
    {
        sampleRate = prepared.getSampleRate();
        numChannels = prepared.getNumChannels();

        for (int ch = 0; ch < 2; ++ch)
        {
            vu[ch] = sectionOf (prepared.getVuFilter (ch).filter);
            shelf[ch] = sectionOf (prepared.getKWeighting (ch).shelf);
            highPass[ch] = sectionOf (prepared.getKWeighting (ch).highPass);
            // One PPM and one RMS coefficient serve both channels here, so the values read last,
            // from channel 1, stand.
            ppmAttack = prepared.getPpm (ch).attack;
            ppmRelease = prepared.getPpm (ch).release;
            rmsSquares[ch].assign (prepared.getRms (ch).squares.size(), 0.0);
            rmsCoefficient = prepared.getRms (ch).coefficient;
            sampleHold[ch] = holdOf (prepared.getSamplePeakHold (ch));
            vuHold[ch] = holdOf (prepared.getVuPeakHold (ch));
        }

        overThreshold = prepared.getOverThreshold();
        overMode = prepared.getOverMode();

        for (int p = 0; p < 4; ++p)
            for (int j = 0; j < 32; ++j)
                taps[p][j] = prepared.getTruePeakTaps()[p][j];

        reset();
    }

    // Clears the latches, the VU maximum and the VU hold. The sample peak hold, the running levels
    // and everything measured since the last reset stay as they are.
    void resetIndicators()
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            maxVuSinceClear[ch] = 0.0;
            clipLatched[ch] = false;
            overLatched[ch] = false;
            lastOverSample[ch] = 0;
            lastClipSample[ch] = 0;
            vuHold[ch].held = 0.0;
            vuHold[ch].counter = 0;
        }
    }

    void reset()
    {
        resetIndicators();

        for (int ch = 0; ch < 2; ++ch)
        {
            vu[ch].z1 = vu[ch].z2 = vuLevel[ch] = 0.0;
            ppmValue[ch] = 0.0;
            // Assigning the buffer's own size zeroes the window but keeps the length taken from
            // the engine.
            rmsSquares[ch].assign (rmsSquares[ch].size(), 0.0);
            rmsIndex[ch] = 0;
            rmsSum[ch] = 0.0;
            rmsSmoothed[ch] = 0.0;
            sampleHold[ch].held = 0.0;
            sampleHold[ch].counter = 0;
            shelf[ch].z1 = shelf[ch].z2 = highPass[ch].z1 = highPass[ch].z2 = 0.0;

            for (auto& h : history[ch])
                h = 0.0;

            peakSinceReset[ch] = sumSquares[ch] = sum[ch] = sumSquares100ms[ch] = peak100ms[ch] = 0.0;
        }

        // Both rings span 3 s: 30 slots of 100 ms and 150 slots of 20 ms. The 16000 histogram bins
        // are 0.01 LU wide and start at -100 LUFS.
        ring100ms.assign (30, 0.0);
        ring20ms.assign (150, 0.0);
        integratedEnergy.assign (16000, 0.0);
        integratedCount.assign (16000, 0);
        rangeEnergy.assign (16000, 0.0);
        rangeCount.assign (16000, 0);
        energy20ms = 0.0;
        samplesIn20ms = 0;
        ring20msIndex = 0;
        blocks20ms = 0;
        next20msAt = (uint64_t) std::nearbyint (sampleRate * 0.02);
        samples = 0;
        samplesIn100ms = 0;
        ring100msIndex = 0;
        blocks100ms = 0;
        next100msAt = (uint64_t) std::nearbyint (sampleRate / 10);
        truePeakMax = 0.0;
        sumLR = 0.0;
        energy100ms = 0.0;
        invalidSamples = 0;
        clippedSamples = 0;
        kept = MeterReadings {};
    }

    void setPeakHold (double holdMs, double fallDbPerSecond)
    {
        configure (sampleHold[0], holdMs, fallDbPerSecond);
        configure (sampleHold[1], holdMs, fallDbPerSecond);
    }

    void setVuSettings (double holdMs, double fallDbPerSecond, double referenceDbfs, int mode)
    {
        // A negative hold time selects 1000 ms; this must come before configure(), which would
        // clamp it to 0.
        const double hold = holdMs < 0 ? 1000.0 : holdMs;
        configure (vuHold[0], hold, fallDbPerSecond);
        configure (vuHold[1], hold, fallDbPerSecond);
        // The reference becomes a linear amplitude, so -14 dBFS gives about 0.1995.
        overThreshold = std::pow (10.0, referenceDbfs / 20);
        overMode = mode;
    }

    template <typename Sample>
    void process (const Sample* const* channels, int numSamples)
    {
        if (channels == nullptr)
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            double frame[2] { 0.0, 0.0 };

            for (int ch = 0; ch < numChannels; ++ch)
            {
                // A null channel counts as silence, yet its frames still advance the time and the
                // blocks.
                double x = channels[ch] == nullptr ? 0.0 : (double) channels[ch][i];

                // The FLT_MAX test also rejects finite doubles beyond the float range. Replacing
                // the sample by zero keeps it out of the recursive filters and running sums, where
                // a NaN would stay until a reset. The count is per channel, so one stereo frame
                // can add 2.
                if (std::isinf (x) || std::isnan (x) || std::fabs (x) > FLT_MAX)
                {
                    invalidSamples += 1;
                    x = 0;
                }

                // The rectified mean of a full-scale sine is 2/pi, so the factor of pi/2 in the VU
                // filter's input scales that mean to 1.0.
                const double a = std::fabs (x);

                // VU
                const double y = step (vu[ch], a * 3.141592653589793 * 0.5);
                // Only the output is clamped; the filter memory keeps its undershoot.
                vuLevel[ch] = y > 0 ? y : 0;
                const double level = vuLevel[ch];

                // PPM
                if (a > ppmValue[ch])
                    ppmValue[ch] += (a - ppmValue[ch]) * ppmAttack;
                else
                    ppmValue[ch] *= ppmRelease;

                // Ends the exponential tail at an exact zero, which then reads as minus infinity
                // dB.
                if (ppmValue[ch] < 1e-30)
                    ppmValue[ch] = 0;

                // RMS window
                auto& squares = rmsSquares[ch];
                const double s = x * x;
                // The square leaving the window must be subtracted before its slot is overwritten
                // on the next line.
                rmsSum[ch] += s - squares[rmsIndex[ch]];
                squares[rmsIndex[ch]] = s;
                rmsIndex[ch] = (rmsIndex[ch] + 1) % squares.size();
                // Rounding can leave the running sum slightly below zero, hence the clamp before
                // the square root. The factor 2 makes a full-scale sine, with a mean square of
                // 0.5, read 1.0.
                const double m = std::max (rmsSum[ch], 0.0) * 2 / (double) squares.size();
                const double r = std::sqrt (m);
                rmsSmoothed[ch] = (1 - rmsCoefficient) * r + rmsCoefficient * rmsSmoothed[ch];

                if (rmsSmoothed[ch] < 1e-30)
                    rmsSmoothed[ch] = 0;

                holdStep (sampleHold[ch], a);
                maxVuSinceClear[ch] = std::max (maxVuSinceClear[ch], level);
                holdStep (vuHold[ch], level);

                // Mode 0 compares the VU level with the reference, mode 1 looks for samples at
                // full scale, and any other mode never triggers.
                const bool over = overMode == 0 ? level > overThreshold : (overMode == 1 ? a >= 1.0 : false);

                if (over)
                {
                    // The frame counter has not advanced yet, so an over in the last frame
                    // processed reads as one sample period ago, not zero.
                    lastOverSample[ch] = samples;
                    overLatched[ch] = true;
                }

                if (a >= 1.0)
                {
                    lastClipSample[ch] = samples;
                    clipLatched[ch] = true;
                    clippedSamples += 1;
                }

                frame[ch] = x;
                peakSinceReset[ch] = std::max (peakSinceReset[ch], a);
                sumSquares[ch] += x * x;
                sum[ch] += x;
                sumSquares100ms[ch] += x * x;
                peak100ms[ch] = std::max (peak100ms[ch], a);

                const double k = step (highPass[ch], step (shelf[ch], x));
                // Channel energies are summed, not averaged: the same signal in both channels
                // gives twice the energy of one, about 3 LU more.
                energy100ms += k * k;
                energy20ms += k * k;

                truePeakStep (ch, x, a);
            }

            if (numChannels == 2)
                sumLR += frame[0] * frame[1];

            samples += 1;
            samplesIn100ms += 1;
            samplesIn20ms += 1;

            // The 20 ms block closes first. Where both clocks meet, for example at 19200 samples
            // at 48 kHz, the momentary value from the 100 ms ring is written last and stands.
            if (samples >= next20msAt)
                close20ms();

            if (samples >= next100msAt)
                update100ms();
        }
    }

    void flushTruePeak()
    {
        // After 32 zeros per channel the delay line is empty. Only the true-peak state changes; no
        // frame is counted and no block advances.
        for (int n = 0; n < 32; ++n)
            for (int ch = 0; ch < numChannels; ++ch)
                truePeakStep (ch, 0.0, 0.0);
    }

    MeterReadings readings() const
    {
        MeterReadings out = kept;
        out.numChannels = numChannels;
        out.elapsedSeconds = samples / sampleRate;
        out.clippedSamples = clippedSamples;
        out.invalidSamples = invalidSamples;

        // In mono the fields of channel 1 keep their MeterReadings defaults.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            out.vuDb[ch] = dB (vuLevel[ch]);
            out.maxVuDb[ch] = dB (maxVuSinceClear[ch]);
            out.clipLatched[ch] = clipLatched[ch];
            out.ppmDb[ch] = dB (ppmValue[ch] * 1.021);
            out.rmsDb[ch] = dB (rmsSmoothed[ch]);
            out.peakHoldDb[ch] = dB (sampleHold[ch].held);
            out.vuPeakHoldDb[ch] = dB (vuHold[ch].held);
            out.secondsSinceOver[ch] = overLatched[ch] ? (samples - lastOverSample[ch]) / sampleRate : INFINITY;
            out.secondsSinceClip[ch] = clipLatched[ch] ? (samples - lastClipSample[ch]) / sampleRate : INFINITY;
            out.peakSinceResetDb[ch] = dB (peakSinceReset[ch]);
            out.rmsSinceResetDb[ch] = samples == 0 ? -INFINITY : dB (std::sqrt (sumSquares[ch] / samples));
            out.dcOffset[ch] = samples == 0 ? 0 : sum[ch] / samples;

            if (sumSquares[ch] > 0)
                out.crestDb[ch] = out.peakSinceResetDb[ch] - out.rmsSinceResetDb[ch];
        }

        out.truePeakDb = dB (truePeakMax);
        const double d = std::sqrt (sumSquares[0] * sumSquares[1]);
        // Rounding can push the quotient just past 1, hence the clamp. Silence in either channel,
        // or mono, gives 0.
        out.correlation = d > 0 ? std::clamp (sumLR / d, -1.0, 1.0) : 0;
        const double s = sumSquares[0] + sumSquares[1];
        // Runs from -1, all energy in channel 0, to +1, all energy in channel 1.
        out.balance = s > 0 ? (sumSquares[1] - sumSquares[0]) / s : 0;
        out.plrDb = out.integratedValid ? out.truePeakDb - out.integratedLufs : 0;
        // Pools both channels: a full-scale sine in each has a peak of 0 dB and a joint RMS of
        // -3.01 dB, which gives 3.01.
        out.crestFactorDb = samples > 0 && s > 0
                                ? dB (std::max (peakSinceReset[0], peakSinceReset[1])) - dB (std::sqrt (s / (numChannels * samples)))
                                : 0;
        return out;
    }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2, z1, z2;
    };

    // The counter holds the samples left before the held value starts to fall; holdSamples is what
    // a new peak reloads it with.
    struct Hold
    {
        double sampleRate, holdMs, fallDbPerSecond, decayPerSample, held;
        uint64_t counter, holdSamples;
    };

    static Section sectionOf (const Biquad& b) { return { b.b0, b.b1, b.b2, b.a1, b.a2, 0.0, 0.0 }; }

    static Hold holdOf (const PeakHold& h)
    {
        return { h.sampleRate, h.holdMs, h.fallDbPerSecond, h.decayPerSample, 0.0, 0, h.holdSamples };
    }

    // Transposed direct form II. The output uses the old z1, and z1 must take in the old z2 before
    // z2 is replaced.
    static double step (Section& s, double u)
    {
        const double y = s.b0 * u + s.z1;
        s.z1 = s.b1 * u - s.a1 * y + s.z2;
        s.z2 = s.b2 * u - s.a2 * y;
        return y;
    }

    static void configure (Hold& h, double holdMs, double fallDbPerSecond)
    {
        const double hold = std::clamp (holdMs, 0.0, 5000.0);
        const double fall = std::clamp (fallDbPerSecond, 3.0, 60.0);

        // The clamped values are compared, so a repeated call with the same settings, even
        // out-of-range ones, leaves the hold untouched.
        if (hold == h.holdMs && fall == h.fallDbPerSecond)
            return;

        h.holdMs = hold;
        h.fallDbPerSecond = fall;
        // 200 ms at 44100 Hz gives 8820 samples.
        h.holdSamples = (uint64_t) std::nearbyint (hold * h.sampleRate / 1000);
        // A shorter hold cuts a running countdown at once; a longer one only applies from the next
        // peak.
        h.counter = std::min (h.counter, h.holdSamples);
        h.decayPerSample = std::pow (10.0, -fall / (20 * h.sampleRate));
    }

    static void holdStep (Hold& h, double v)
    {
        // An equal value also restarts the hold, so a steady level never begins to fall.
        if (v >= h.held)
        {
            h.held = v;
            h.counter = h.holdSamples;
        }
        else if (h.counter > 0)
        {
            h.counter -= 1;
        }
        else
        {
            h.held = std::max (h.held * h.decayPerSample, v);
        }
    }

    void truePeakStep (int ch, double x, double a)
    {
        // Runs from the oldest slot down so that no value is overwritten before it has moved.
        // Index 0 is the newest sample.
        for (int j = 31; j > 0; --j)
            history[ch][j] = history[ch][j - 1];

        history[ch][0] = x;
        // Starting from the sample's own magnitude keeps the true peak from ever falling below the
        // sample peak.
        double m = std::max (truePeakMax, a);

        for (int p = 0; p < 4; ++p)
        {
            double y = 0;

            // Adding in this order matters: regrouping the terms could change the last bits.
            for (int j = 0; j < 32; ++j)
                y += taps[p][j] * history[ch][j];

            m = std::max (m, std::fabs (y));
            truePeakMax = m;
        }
    }

    static double dB (double v) { return v > 0 ? 20 * std::log10 (v) : -INFINITY; }
    static double lufs (double m) { return m > 0 ? 10 * std::log10 (m) - 0.691 : -INFINITY; }

    static int binOf (double l)
    {
        // -23 LUFS lands in bin 7700 and -70 in bin 3000. Minus infinity and NaN go to bin 0, and
        // anything from 60 LUFS up to the last bin.
        const double b = std::trunc ((l + 100) * 100);
        return b < 0 || std::isnan (b) ? 0 : (b > 15999 ? 15999 : (int) b);
    }

    static void add (std::vector<double>& energy, std::vector<uint64_t>& count, double m)
    {
        if (m <= 0)
            return;

        // The bin sums the exact mean squares, so a gated mean does not suffer from the 0.01 LU
        // bin width.
        energy[(size_t) binOf (lufs (m))] += m;
        count[(size_t) binOf (lufs (m))] += 1;
    }

    static double gatedMeanSquare (const std::vector<double>& energy, const std::vector<uint64_t>& count, double gate)
    {
        double e = 0;
        uint64_t n = 0;

        // The gate acts on whole bins: a gate of -30.005 starts at bin 6999 and so admits blocks
        // from -30.01 up.
        for (int k = binOf (gate); k <= 15999; ++k)
        {
            e += energy[(size_t) k];
            n += count[(size_t) k];
        }

        return n == 0 ? 0 : e / n;
    }

    static double percentile (const std::vector<uint64_t>& count, double gate, double p)
    {
        uint64_t n = 0;

        for (int k = binOf (gate); k <= 15999; ++k)
            n += count[(size_t) k];

        if (n == 0)
            return 0;

        // Picks the nearest rank counted from zero: with 101 entries, 0.95 gives rank 95, the 96th
        // entry. An empty histogram must have returned before this, because n - 1 is unsigned and
        // would wrap.
        const double r = std::nearbyint ((n - 1) * p);
        uint64_t running = 0;

        for (int k = binOf (gate); k <= 15999; ++k)
        {
            running += count[(size_t) k];

            if (running >= r + 1)
                return k / 100.0 - 100;
        }

        return 0;
    }

    static double meanOfLast (const std::vector<double>& ring, int index, int n)
    {
        const int z = (int) ring.size();
        double total = 0;

        // The index is the next slot to write, so the newest block lies one before it. Adding z
        // wraps negatives: index 0 in a ring of 30 starts at slot 29.
        for (int j = 0; j < n; ++j)
            total += ring[(size_t) (((index - 1 - j) % z + z) % z)];

        return total / n;
    }

    void momentary (double l)
    {
        kept.momentaryValid = true;
        kept.momentaryLufs = l;
        kept.maxMomentaryLufs = std::max (kept.maxMomentaryLufs, l);
    }

    void shortTerm (double l)
    {
        kept.shortTermValid = true;
        kept.shortTermLufs = l;
        kept.maxShortTermLufs = std::max (kept.maxShortTermLufs, l);
    }

    void close20ms()
    {
        // Dividing by the samples actually counted allows for blocks that differ by a sample.
        ring20ms[(size_t) ring20msIndex] = energy20ms / samplesIn20ms;
        ring20msIndex = (ring20msIndex + 1) % 150;
        blocks20ms += 1;

        if (blocks20ms >= 20)
            momentary (lufs (meanOfLast (ring20ms, ring20msIndex, 20)));

        if (blocks20ms >= 150)
            shortTerm (lufs (meanOfLast (ring20ms, ring20msIndex, 150)));

        energy20ms = 0;
        samplesIn20ms = 0;
        // Each boundary comes from the block count, so rounding never accumulates: at 11025 Hz the
        // ends fall at 220, 441 and 662.
        next20msAt = (uint64_t) std::nearbyint (((blocks20ms + 1) * sampleRate) * 0.02);
    }

    void update100ms()
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            kept.rms100msDb[ch] = dB (std::sqrt (sumSquares100ms[ch] / samplesIn100ms));
            kept.peak100msDb[ch] = dB (peak100ms[ch]);
        }

        sumSquares100ms[0] = sumSquares100ms[1] = peak100ms[0] = peak100ms[1] = 0;
        ring100ms[(size_t) ring100msIndex] = energy100ms / samplesIn100ms;
        ring100msIndex = (ring100msIndex + 1) % 30;
        blocks100ms += 1;

        // Four blocks make a 400 ms window, renewed every 100 ms, so neighbouring windows share
        // three blocks.
        if (blocks100ms >= 4)
        {
            const double m = meanOfLast (ring100ms, ring100msIndex, 4);
            const double l = lufs (m);
            momentary (l);

            if (l >= -70)
                add (integratedEnergy, integratedCount, m);

            const double a = gatedMeanSquare (integratedEnergy, integratedCount, -70);
            // The relative gate lies 10 LU below the mean of the blocks that passed -70: a mean of
            // -20 gives -30. With no such block the mean is zero and the gate falls back to -70.
            const double gate = std::max (lufs (a) - 10, -70.0);
            const double r = gatedMeanSquare (integratedEnergy, integratedCount, gate);
            kept.integratedLufs = lufs (r);
            kept.integratedValid = r > 0;
        }

        if (blocks100ms >= 30)
        {
            const double m = meanOfLast (ring100ms, ring100msIndex, 30);
            const double l = lufs (m);
            shortTerm (l);

            if (l >= -70)
                add (rangeEnergy, rangeCount, m);

            const double a = gatedMeanSquare (rangeEnergy, rangeCount, -70);
            const double gate = a == 0 ? -70.0 : std::max (lufs (a) - 20, -70.0);
            kept.loudnessRange = percentile (rangeCount, gate, 0.95) - percentile (rangeCount, gate, 0.10);
            // The range is computed from 3 s on but only marked valid after 60 s of signal.
            kept.loudnessRangeValid = samples >= (uint64_t) (sampleRate * 60);
        }

        samplesIn100ms = 0;
        energy100ms = 0;
        next100msAt = (uint64_t) std::nearbyint (((blocks100ms + 1) * sampleRate) / 10);
    }

    double sampleRate = 48000;
    int numChannels = 2;
    Section vu[2] {}, shelf[2] {}, highPass[2] {};
    double vuLevel[2] {}, ppmValue[2] {}, ppmAttack = 0, ppmRelease = 0;
    std::vector<double> rmsSquares[2];
    size_t rmsIndex[2] {};
    double rmsCoefficient = 0, rmsSum[2] {}, rmsSmoothed[2] {};
    Hold sampleHold[2] {}, vuHold[2] {};
    double maxVuSinceClear[2] {};
    bool clipLatched[2] {}, overLatched[2] {};
    uint64_t lastOverSample[2] {}, lastClipSample[2] {};
    double overThreshold = 0;
    int overMode = 0;
    double history[2][32] {}, taps[4][32] {};
    double peakSinceReset[2] {}, sumSquares[2] {}, sum[2] {}, sumSquares100ms[2] {}, peak100ms[2] {};
    std::vector<double> ring100ms, ring20ms, integratedEnergy, rangeEnergy;
    std::vector<uint64_t> integratedCount, rangeCount;
    double energy20ms = 0, energy100ms = 0, sumLR = 0, truePeakMax = 0;
    int samplesIn20ms = 0, ring20msIndex = 0, samplesIn100ms = 0, ring100msIndex = 0;
    uint64_t blocks20ms = 0, next20msAt = 0, blocks100ms = 0, next100msAt = 0;
    uint64_t samples = 0, clippedSamples = 0, invalidSamples = 0;
    // Results that change only when a block closes; between closes, readings() repeats them.
    MeterReadings kept;
};
