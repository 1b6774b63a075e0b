/*
 * Turns a ring of stereo samples into correlation, mono-sum loss and lasting narrow peaks, hop by
 * hop. The work has two halves: measure reads the ring and writes a WindowMeasures through buffers
 * its caller supplies, while applyMeasures folds one such result into the timers, held resonances
 * and issue log. The second half depends on order, because each hop adds its length to durations
 * left by the hop before, so results must be applied once and in time order.
 */
#include "ProAnalyser.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ondrel
{

namespace
{
    constexpr double correlationFloor = 1e-20;    // sums at or below this carry no energy
    constexpr double activityFloor = 1e-8;        // mean square per sample and channel, about -80 dBFS
    constexpr int firstSearchBin = 4;
    constexpr int lastSearchBin = 4092;
    constexpr double lowestResonanceHz = 30.0;
    constexpr double highestResonanceHz = 18000.0;
    constexpr double resonanceLevelFloorDb = -60.0;

    double binFrequency (int bin, double sampleRate)
    {
        return bin * sampleRate / ProAnalyser::fftSize;
    }

    // At most six significant digits, no trailing zeros: 1001.953125 -> "1001.95", 2000 -> "2000".
    juce::String generalNotation (double value)
    {
        char text[32];
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6);
        return juce::String (text, (size_t) (result.ptr - text));
    }

    // Fixed notation; a negative value that rounds to zero keeps its sign ("-0.00").
    juce::String fixedNotation (double value, int decimals)
    {
        char text[352];
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
        return juce::String (text, (size_t) (result.ptr - text));
    }
} // namespace

double normalisedCorrelation (double sumLR, double sumLL, double sumRR)
{
    // Written as a negated test so that a NaN sum also gives 0, as does one silent channel.
    if (! (sumLL > correlationFloor && sumRR > correlationFloor))
        return 0.0;

    const double c = sumLR / std::sqrt (sumLL * sumRR);
    return std::isnan (c) ? 0.0 : std::clamp (c, -1.0, 1.0);    // NaN only from overflowing spectra
}

// Power of the mono sum (L + R) / 2 relative to the mean power of the two channels, as a loss in dB.
double monoSumLossDb (double sumLR, double sumLL, double sumRR)
{
    const double total = sumLL + sumRR;
    double ratio = 1.0;

    if (total > correlationFloor)
    {
        // The sum of ((L + R) / 2)² is (total + 2 LR) / 4 and the mean channel power is total / 2.
        // With LL = RR = 1, LR = 1 gives 4 / 4 and no loss, LR = 0 gives 2 / 4 and 3.01 dB, and LR
        // = -1 gives 0, which the clamp turns into 120 dB.
        ratio = (2.0 * sumLR + total) / (2.0 * total);
        ratio = std::isnan (ratio) ? 1.0 : std::clamp (ratio, 1e-12, 1.0);
    }

    return -10.0 * std::log10 (ratio);
}

//==============================================================================
void NeighbourhoodMeans::prepare (const float* power)
{
    // Compensated running sum: prefix + prefixError is the sum of the float powers to well within
    // one rounding of a double, whatever the spread of their magnitudes.
    double sum = 0.0, error = 0.0;
    // prefix[j] holds the sum of bins 0 to j - 1, so both arrays need numBins + 1 entries.
    prefix[0] = 0.0;
    prefixError[0] = 0.0;

    for (int j = 0; j < numBins; ++j)
    {
        const double value = power[j];
        const double next = sum + value;
        // The rounding loss of the addition is recovered from the smaller operand: with sum 1e20
        // and value 1, next stays 1e20 and the lost 1 goes into error. Reassociating
        // floating-point optimisation would reduce that term to zero.
        const double bigger = std::abs (sum) >= std::abs (value) ? sum : value;
        const double smaller = bigger == sum ? value : sum;
        error += smaller - (next - bigger);
        sum = next;
        prefix[j + 1] = sum;
        prefixError[j + 1] = error;
    }
}

double NeighbourhoodMeans::rangeSum (int first, int last) const
{
    if (last < first)
        return 0.0;

    return (prefix[last + 1] - prefix[first]) + (prefixError[last + 1] - prefixError[first]);
}

double NeighbourhoodMeans::meanAround (int bin) const
{
    // Bin 210 gets a reach of 25: bins 185 to 235 without 207 to 213, which is 44 bins. Near the
    // bottom the window is lopsided: bin 4 reaches from 1 to 14, its lower side is empty, and the
    // mean rests on bins 8 to 14.
    const int reach = std::max (10, (int) (0.12 * bin));
    const int first = std::max (1, bin - reach);
    const int last = std::min (numBins - 1, bin + reach);
    const int innerFirst = std::max (first, bin - 3);
    const int innerLast = std::min (last, bin + 3);

    // The two sides are summed apart so the peak itself never enters (and never cancels out of) the sum.
    const double sum = rangeSum (first, innerFirst - 1) + rangeSum (innerLast + 1, last);
    const int count = (innerFirst - first) + (last - innerLast);
    return std::max (0.0, sum) / std::max (1, count);
}

//==============================================================================
int findResonanceCandidates (const float* power, double sampleRate, double prominenceDb,
                             NeighbourhoodMeans& means, ResonanceCandidate* candidates)
{
    // Neighbouring bins cannot both pass the peak test, so the 4089 searched bins yield at most
    // 2045 candidates, and the caller's array must have room for them. They come out in ascending
    // bin order.
    int count = 0;
    means.prepare (power);

    for (int k = firstSearchBin; k <= lastSearchBin; ++k)
    {
        const double frequency = binFrequency (k, sampleRate);
        const float p = power[k];

        // A local maximum; on a plateau the leftmost bin wins.
        if (! (frequency >= lowestResonanceHz && frequency <= highestResonanceHz
               && p > power[k - 1] && p >= power[k + 1]))
            continue;

        const double mean = means.meanAround (k);
        // Both floors keep the ratio finite when the surroundings are silent; a peak of 1e-4 over
        // a mean of 1e-6 is 20 dB prominent.
        const double prominence = 10.0 * std::log10 (std::max ((double) p, 1e-20) / std::max (mean, 1e-20));

        if (! (prominence >= prominenceDb))
            continue;

        // 2048 is half the window sum, so a full-scale sine reads about 0 dB.
        const double level = 20.0 * std::log10 ((double) std::sqrt (p) / 2048.0);

        if (level > resonanceLevelFloorDb)
            candidates[count++] = { k, level, prominence };
    }

    return count;
}

int sustainResonances (const ResonanceCandidate* candidates, int numCandidates, const double* previousSustain,
                       double* sustain, double sampleRate, double sustainSeconds, ResonancePeak* slots)
{
    const double hopSeconds = ProAnalyser::hopSize / sampleRate;
    int count = 0;
    // Bins without a candidate end at zero, so a peak that misses a single hop starts its duration
    // again. previousSustain must be another array than sustain, or this line would wipe the
    // history read below.
    std::fill (sustain + firstSearchBin, sustain + lastSearchBin + 1, 0.0);

    for (int i = 0; i < numCandidates; ++i)
    {
        const auto& candidate = candidates[i];
        const int k = candidate.bin;

        // A peak that moves by one bin between hops keeps its duration.
        const double duration = std::max ({ previousSustain[k - 1], previousSustain[k], previousSustain[k + 1] })
                                + hopSeconds;
        // Stored before the threshold test, so that a peak still too short to report can grow.
        // With hops of 0.1 s and 0.3 s held at bin k - 1, bin k now gets 0.4 s.
        sustain[k] = duration;

        if (! (duration >= sustainSeconds))
            continue;

        const ResonancePeak peak { binFrequency (k, sampleRate), candidate.levelDb, candidate.prominenceDb, duration };

        if (count < ProAnalyser::maxCurrentResonances)
        {
            slots[count++] = peak;
            continue;
        }

        // This picks the least prominent of exactly three slots, so it relies on
        // maxCurrentResonances being 3. With 12, 9 and 15 dB held and 10 dB arriving, slot 1 is
        // replaced; an equally prominent newcomer is dropped.
        int weakest = slots[0].prominenceDb > slots[1].prominenceDb ? 1 : 0;

        if (slots[weakest].prominenceDb > slots[2].prominenceDb)
            weakest = 2;

        if (slots[weakest].prominenceDb < peak.prominenceDb)
            slots[weakest] = peak;
    }

    return count;
}

int findSustainedResonances (const float* power, const double* previousSustain, double* sustain,
                             double sampleRate, double prominenceDb, double sustainSeconds,
                             NeighbourhoodMeans& means, ResonancePeak* slots)
{
    std::vector<ResonanceCandidate> candidates ((size_t) maxResonanceCandidates);
    const int count = findResonanceCandidates (power, sampleRate, prominenceDb, means, candidates.data());
    return sustainResonances (candidates.data(), count, previousSustain, sustain, sampleRate, sustainSeconds, slots);
}

int holdResonance (ResonancePeak* held, int heldCount, int capacity, const ResonancePeak& peak, double sampleRate)
{
    // 1.5 % of the frequency, at least a bin and a half.
    const double tolerance = std::max (0.015 * peak.frequencyHz, 1.5 * sampleRate / ProAnalyser::fftSize);

    for (int i = 0; i < heldCount; ++i)
    {
        auto& entry = held[i];

        if (std::abs (entry.frequencyHz - peak.frequencyHz) <= tolerance)
        {
            // Each of these fields keeps its own maximum, so an entry may combine values from
            // different hops. The frequency stays that of the first sighting, which stops an entry
            // from drifting along with a moving peak.
            entry.levelDb = std::max (entry.levelDb, peak.levelDb);
            entry.prominenceDb = std::max (entry.prominenceDb, peak.prominenceDb);
            entry.sustainSeconds = std::max (entry.sustainSeconds, peak.sustainSeconds);
            return heldCount;
        }
    }

    if (heldCount >= capacity)
        return heldCount;

    held[heldCount] = peak;
    return heldCount + 1;
}

//==============================================================================
void ProAnalyser::analyse()
{
    measure (sampleRing, writePosition, sampleRate, resonanceProminence, fftInput, fftOutput, leftSpectrum, power,
             neighbourhood, measures);
    applyMeasures (measures);
}

// Writes nothing but the target's measures and the scratch buffers, so the analyser's own spectra
// and timers stay as they are. Two calls at once would each need their own target and scratch.
void ProAnalyser::measureWindow (MeasuredWindow& target, WindowScratch& scratch, double windowSampleRate,
                                 double prominenceDb) const
{
    measure (target.ring, target.writePosition, windowSampleRate, prominenceDb, scratch.fftInput, scratch.fftOutput,
             scratch.leftSpectrum, scratch.power, scratch.means, target.measures);
}

// Refills the member spectra, power and measures as analyse would for this hop, but leaves out
// applyMeasures, so no timer advances and nothing is logged.
void ProAnalyser::restoreSpectra (const MeasuredWindow& lastHop)
{
    measure (lastHop.ring, lastHop.writePosition, sampleRate, resonanceProminence, fftInput, fftOutput, leftSpectrum,
             power, neighbourhood, measures);
}

void ProAnalyser::measure (const float (&ring)[2][fftSize], int oldest, double rate, double prominenceDb,
                           std::complex<float>* input, std::complex<float>* output, std::complex<float>* left,
                           float* binPower, NeighbourhoodMeans& means, WindowMeasures& out) const
{
    // Broadband sums. They do not depend on the sample order, so the ring is read as it lies.
    double ll = 0.0, rr = 0.0, lr = 0.0;

    for (int i = 0; i < fftSize; ++i)
    {
        const double l = ring[0][i];
        const double r = ring[1][i];
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }

    out.sumLL = ll;
    out.sumRR = rr;
    out.sumLR = lr;

    // Spectra: left, then right, oldest sample first. The right one stays in `output`.
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* samples = ring[channel];

        // The mask wraps the index, which requires fftSize to be a power of two. With oldest = 5,
        // k = fftSize - 5 lands on index 0.
        for (int k = 0; k < fftSize; ++k)
            input[k] = { samples[(oldest + k) & (fftSize - 1)] * window[k], 0.0f };

        fft.perform (input, output, false);

        if (channel == 0)
            std::copy (output, output + fftSize, left);
    }

    // Band sums: single-precision products added in double.
    for (int i = 0; i < numBands; ++i)
    {
        const auto& band = bandTable[i];
        double sumL = 0.0, sumR = 0.0, sumLR = 0.0;

        // A band that starts above the Nyquist frequency has no bins.
        const double lowestBin = std::ceil (band.lowHz * fftSize / rate);
        // Bin 0, the DC offset, is left out. With bins 6 Hz apart, a band from 20 to 60 Hz takes
        // bins 4 to 9; bin 10 lies at 60 Hz and falls to a band that starts there.
        const int firstBin = lowestBin > fftSize / 2 ? fftSize / 2 + 1 : std::max (1, (int) lowestBin);

        for (int k = firstBin; k <= fftSize / 2 && binFrequency (k, rate) < band.highHz; ++k)
        {
            const auto l = left[k];
            const auto r = output[k];
            const float powerL = l.real() * l.real() + l.imag() * l.imag();
            const float powerR = r.real() * r.real() + r.imag() * r.imag();
            // Real part of L times the conjugate of R: the in-phase share, which plays the part
            // that l * r plays in the broadband sums.
            const float cross = l.real() * r.real() + l.imag() * r.imag();
            sumL += powerL;
            sumR += powerR;
            sumLR += cross;
        }

        out.bandLL[i] = sumL;
        out.bandRR[i] = sumR;
        out.bandLR[i] = sumLR;
    }

    // Power spectrum and the resonance candidates it holds.
    for (int k = 0; k < numBins; ++k)
    {
        const auto l = left[k];
        const auto r = output[k];
        const float squares = (l.real() * l.real() + l.imag() * l.imag()) + (r.real() * r.real() + r.imag() * r.imag());
        binPower[k] = (float) (0.5 * (double) squares);
    }

    out.numCandidates = findResonanceCandidates (binPower, rate, prominenceDb, means, out.candidates);
}

void ProAnalyser::applyMeasures (const WindowMeasures& hop)
{
    const double hopSeconds = hopSize / sampleRate;

    applyBroadband (hop, hopSeconds);
    applyBands (hop, hopSeconds);
    applyResonances (hop);
}

void ProAnalyser::applyBroadband (const WindowMeasures& hop, double hopSeconds)
{
    const double ll = hop.sumLL, rr = hop.sumRR, lr = hop.sumLR;

    signalActive = (ll + rr) / (2.0 * fftSize) > activityFloor;
    broadbandCorrelation = normalisedCorrelation (lr, ll, rr);
    broadbandMonoLossDb = signalActive ? monoSumLossDb (lr, ll, rr) : 0.0;

    // A pair with one silent channel can still be active and has correlation 0, so it counts as
    // low whenever the threshold is above 0. A single hop that is not low restarts the timer.
    if (signalActive && phaseThreshold > broadbandCorrelation)
        broadbandLowTime += hopSeconds;
    else
        broadbandLowTime = 0.0;

    broadbandIssue = broadbandLowTime >= phaseSustain;

    if (broadbandIssue && issueDue (0))
        logIssue (0, "Potential phase cancellation / corr " + fixedNotation (broadbandCorrelation, 2));
}

void ProAnalyser::applyBands (const WindowMeasures& hop, double hopSeconds)
{
    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[i];
        const double sumL = hop.bandLL[i], sumR = hop.bandRR[i], sumLR = hop.bandLR[i];

        // A sum over half the spectrum misses the mirrored half, a factor of 2 that cancels
        // against averaging two channels. Dividing by fftSize squared therefore gives a mean
        // square comparable with the broadband one, apart from the window's own loss.
        band.active = (sumL + sumR) / ((double) fftSize * fftSize) > activityFloor;
        band.correlation = normalisedCorrelation (sumLR, sumL, sumR);

        if (band.active)
        {
            band.monoLossDb = monoSumLossDb (sumLR, sumL, sumR);

            if (phaseThreshold > band.correlation)
                bandLowTime[i] += hopSeconds;
            else
                bandLowTime[i] = 0.0;
        }
        else
        {
            band.monoLossDb = 0.0;
            bandLowTime[i] = 0.0;
        }

        if (bandLowTime[i] >= phaseSustain)
        {
            heldBandIssues[i] = true;

            // Kind 0 is the broadband issue, 1 upwards are the bands and 6 is the resonance, so
            // with more than five bands one would share the resonance's slot.
            if (issueDue (i + 1))
                logIssue (i + 1, "Potential phase issue " + generalNotation (band.lowHz) + "-"
                                     + generalNotation (band.highHz) + " Hz");
        }
    }
}

void ProAnalyser::applyResonances (const WindowMeasures& hop)
{
    currentResonanceCount = sustainResonances (hop.candidates, hop.numCandidates, previousBinSustain, binSustain,
                                               sampleRate, resonanceSustain, currentResonances);

    std::copy (std::begin (binSustain), std::end (binSustain), previousBinSustain);

    for (int i = 0; i < currentResonanceCount; ++i)
        heldResonanceCount = holdResonance (heldResonances, heldResonanceCount, maxHeldResonances,
                                            currentResonances[i], sampleRate);

    // Names slot 0, which need not be the most prominent peak.
    if (currentResonanceCount > 0 && issueDue (6))
        logIssue (6, "Possible resonance " + generalNotation (currentResonances[0].frequencyHz) + " Hz");
}

//==============================================================================
bool ProAnalyser::issueDue (int kind) const
{
    // Checked before an issue's text is made, so a lasting issue allocates nothing between its logs.
    return analysedSeconds - lastIssueTime[kind] >= issueSpacingSeconds;
}

void ProAnalyser::logIssue (int kind, const juce::String& text)
{
    // The range test comes first because issueDue uses kind as an array index.
    if (kind < 0 || kind >= numIssueKinds || ! issueDue (kind))
        return;

    lastIssueTime[kind] = analysedSeconds;

    if ((int) issues.size() >= maxIssues)
        issues.erase (issues.begin());

    issues.push_back ({ analysedSeconds, text });
}

} // namespace ondrel
