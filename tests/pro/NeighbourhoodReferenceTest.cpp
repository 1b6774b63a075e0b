/*
 * Checks ondrel::NeighbourhoodMeans and ondrel::findSustainedResonances against slow, direct
 * versions of the same calculations. powerSpectrum turns each synthetic signal into one spectrum
 * that both sides receive, so differences can come only from the search. Over three overlapping
 * windows each side carries its own durations forward, which lets an early disagreement show up
 * again later. A change to the search rules has to be made in literalMean or literalSearch too, or
 * the comparison fails.
 */
#include "ProTestSignals.h"

#include <gtest/gtest.h>

using namespace protest;
using ondrel::ResonancePeak;

// The resonance search takes its neighbourhood means from prefix sums. Here it is checked against
// the search done literally, re-adding every neighbourhood bin by bin, on real spectra.
namespace
{
constexpr int numBins = ProAnalyser::numBins;

// Power spectrum of the 8192-sample window starting at `start`, computed like a hop does.
std::vector<float> powerSpectrum (const StereoSource& source, int64_t start)
{
    constexpr int n = ProAnalyser::fftSize;
    std::vector<float> left, right, power ((size_t) numBins);
    render (source, start, n, left, right);

    juce::dsp::FFT fft (ProAnalyser::fftOrder);
    std::vector<std::complex<float>> in ((size_t) n), outLeft ((size_t) n), outRight ((size_t) n);

    for (auto* channel : { &left, &right })
    {
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = { (*channel)[(size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1))), 0.0f };

        fft.perform (in.data(), channel == &left ? outLeft.data() : outRight.data(), false);
    }

    // The powers of the two channels are averaged, not the samples, so antiphase content does not
    // cancel and still shows its peaks.
    for (size_t k = 0; k < (size_t) numBins; ++k)
        power[k] = (float) (0.5 * (double) (std::norm (outLeft[k]) + std::norm (outRight[k])));

    return power;
}

// The neighbourhood reaches 12 % of the bin number to each side, but at least 10 bins, and leaves
// out the bin itself and three on each side so that a peak does not raise its own reference. For k
// = 171 the reach is 20: bins 151 to 191 without 168 to 174, which leaves 34. Bin 0 is never
// included; for k = 4 only bins 8 to 14 remain.
double literalMean (const std::vector<float>& power, int k)
{
    const int reach = std::max (10, (int) (0.12 * k));
    double sum = 0.0;
    int count = 0;

    for (int j = std::max (1, k - reach); j <= std::min (numBins - 1, k + reach); ++j)
        if (std::abs (j - k) > 3)
        {
            sum += power[(size_t) j];
            ++count;
        }

    return sum / std::max (1, count);
}

int literalSearch (const std::vector<float>& power, const std::vector<double>& previous, std::vector<double>& sustain,
                   double rate, double prominenceDb, double sustainSeconds, ResonancePeak* slots)
{
    int count = 0;

    for (int k = 4; k <= 4092; ++k)
    {
        const double f = k * rate / 8192;
        const float p = power[(size_t) k];
        // Strict on the left and not on the right, so two equal neighbouring bins give one
        // candidate, the lower.
        const bool candidate = f >= 30.0 && f <= 18000.0 && p > power[(size_t) k - 1] && p >= power[(size_t) k + 1];
        // The floors keep the logarithm finite on an empty spectrum, where the prominence becomes
        // 0 dB.
        const double prominence = 10.0 * std::log10 (std::max ((double) p, 1e-20) / std::max (literalMean (power, k), 1e-20));
        // A bin-centred sine of amplitude 1 reaches a magnitude of 8192 / 4 = 2048 under the Hann
        // window and so reads 0 dB; amplitude 0.5 reads about -6 dB.
        const double level = 20.0 * std::log10 ((double) std::sqrt (p) / 2048.0);
        sustain[(size_t) k] = 0.0;

        if (! (candidate && level > -60.0 && prominence >= prominenceDb))
            continue;

        // Taking the longest duration of three bins lets a peak drift by one bin per hop without
        // starting again. previous and sustain must be separate arrays, or bin k - 1, already
        // updated in this hop, would be counted twice.
        const double duration = std::max ({ previous[(size_t) k - 1], previous[(size_t) k], previous[(size_t) k + 1] })
                                + 4096 / rate;
        // Stored before the duration test, so a peak that is still too young keeps growing.
        sustain[(size_t) k] = duration;

        if (duration < sustainSeconds)
            continue;

        const ResonancePeak peak { f, level, prominence, duration };

        if (count < 3)
        {
            slots[count++] = peak;
        }
        else
        {
            // On a tie the lower slot counts as the weakest, and a newcomer of equal prominence
            // replaces nothing. With 20, 14 and 17 dB held, a peak of 25 dB takes slot 1, so the
            // slots are not sorted by frequency or prominence.
            int weakest = slots[0].prominenceDb > slots[1].prominenceDb ? 1 : 0;
            weakest = slots[weakest].prominenceDb > slots[2].prominenceDb ? 2 : weakest;

            if (slots[weakest].prominenceDb < prominence)
                slots[weakest] = peak;
        }
    }

    return count;
}

struct NamedSignal
{
    const char* name;
    StereoSource source;
};

std::vector<NamedSignal> referenceSignals (double rate)
{
    return {
        { "white noise", whiteNoise (0.5, false) },
        { "antiphase white noise", whiteNoise (0.5, true, 77) },
        { "music-like", musicLike (rate) },
        { "1 kHz sine at -6 dBFS", tones ({ { 1000.0, dbToGain (-6.0) } }, rate) },
        { "four peaks over noise",
          mix (tones ({ { binHz (500, rate), 0.05 }, { binHz (700, rate), 0.03 }, { binHz (900, rate), 0.04 },
                        { binHz (1100, rate), 0.09 } },
                      rate),
               whiteNoise (0.01, false, 5)) },
        { "three close sines", tones ({ { binHz (171, rate), 0.3 }, { binHz (173, rate), 0.2 }, { binHz (174, rate), 0.1 } }, rate) },
        { "full-scale sine over a faint floor", mix (tones ({ { 997.0, 1.0 } }, rate), whiteNoise (1e-6, false, 9)) },
    };
}
} // namespace

TEST (ProAnalyserNeighbourhood, MeansMatchTheLiteralSums)
{
    auto means = std::make_unique<ondrel::NeighbourhoodMeans>();

    for (const auto& signal : referenceSignals (48000.0))
    {
        SCOPED_TRACE (signal.name);
        const auto power = powerSpectrum (signal.source, 0);
        means->prepare (power.data());

        for (int k = 4; k <= 4092; ++k)
        {
            const double expected = literalMean (power, k);
            // The tolerance is relative because the means span many orders of magnitude, from a
            // full-scale peak down to a faint floor.
            ASSERT_NEAR (means->meanAround (k), expected, 1e-13 * expected) << "bin " << k;
        }
    }
}

TEST (ProAnalyserNeighbourhood, DecisionsMatchTheLiteralSearch)
{
    const double rate = 48000.0;
    auto means = std::make_unique<ondrel::NeighbourhoodMeans>();

    for (const auto& signal : referenceSignals (rate))
        for (const double prominenceDb : { 6.0, 12.0, 30.0 })
        {
            SCOPED_TRACE (std::string (signal.name) + ", " + std::to_string (prominenceDb) + " dB");
            std::vector<double> previous ((size_t) numBins, 0.0), expectedPrevious ((size_t) numBins, 0.0);
            int accepted = 0;

            // Three overlapping windows, so durations carry over from hop to hop.
            for (int hop = 0; hop < 3; ++hop)
            {
                const auto power = powerSpectrum (signal.source, hop * 4096);
                // Stale values in the output must not survive the search.
                std::vector<double> sustain ((size_t) numBins, 99.0), expectedSustain ((size_t) numBins, 0.0);
                // The search covers bins 4 to 4092 only, so the bins at both ends are cleared here
                // and not expected to be overwritten.
                std::fill (sustain.begin(), sustain.begin() + 4, 0.0);
                std::fill (sustain.end() - 4, sustain.end(), 0.0);
                ResonancePeak slots[3], expectedSlots[3];
                // One hop lasts 0.0853 s at 48 kHz, so a peak fills no slot in the first window
                // and can do so from the second, at 0.171 s.
                const double required = 0.1;

                const int count = ondrel::findSustainedResonances (power.data(), previous.data(), sustain.data(), rate,
                                                                   prominenceDb, required, *means, slots);
                const int expectedCount = literalSearch (power, expectedPrevious, expectedSustain, rate, prominenceDb,
                                                         required, expectedSlots);

                ASSERT_EQ (sustain, expectedSustain) << "hop " << hop;
                // Equal counts are required before the slots are read, as entries past the count
                // were never filled.
                ASSERT_EQ (count, expectedCount) << "hop " << hop;

                for (int i = 0; i < count; ++i)
                {
                    EXPECT_EQ (slots[i].frequencyHz, expectedSlots[i].frequencyHz);
                    EXPECT_EQ (slots[i].levelDb, expectedSlots[i].levelDb);
                    // Only the prominence depends on how the mean was summed, so it alone gets a
                    // tolerance.
                    EXPECT_NEAR (slots[i].prominenceDb, expectedSlots[i].prominenceDb, 1e-9);
                    EXPECT_EQ (slots[i].sustainSeconds, expectedSlots[i].sustainSeconds);
                }

                // Counts every bin with a running duration, including peaks too young for a slot.
                accepted += (int) std::count_if (sustain.begin(), sustain.end(), [] (double d) { return d > 0.0; });
                previous = sustain;
                expectedPrevious = expectedSustain;
            }

            // Not a vacuous comparison: every signal has accepted peaks at the lowest threshold.
            if (prominenceDb == 6.0)
            {
                EXPECT_GT (accepted, 0);
            }
        }
}
