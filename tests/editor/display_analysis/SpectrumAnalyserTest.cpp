/*
 * Drives a SpectrumAnalyser with synthetic stereo signals and checks its levels, its hold
 * behaviour and its restart rules. A signal usually goes through BlockFeeder, which cuts it into
 * blocks with consecutive indices for pushSamples; computeSpectrum then turns the newest fftSize
 * samples into raw levels (spectrumDb) and slowly falling ones (heldSpectrumDb), which
 * spectrumLevelAt reads by frequency. The tests look straight into the analyser's members, so
 * renaming or reusing one of these breaks them. Levels are read after computeSpectrum has returned
 * true, except where a test looks at a reset state or writes held levels itself. Expected values
 * come from closed formulas, a direct DFT or a separate transform per channel.
 */
#include "SpectrumTestSignals.h"
#include "editor/display_analysis/PowerDecibels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace spectrum_test;

namespace
{
// A bin index, not a frequency: also the number of periods in 16384 samples, so sine() lands
// exactly on this bin. At 48 kHz it lies at 1000 * 48000 / 16384 = 2929.6875 Hz.
constexpr int bin1000 = 1000;

// Each table row builds its own analyser, so no fill count, block index or held level carries over
// from the row before.
std::unique_ptr<SpectrumAnalyser> makeAnalyser() { return std::make_unique<SpectrumAnalyser>(); }

bool allHeldAtFloor (const SpectrumAnalyser& a)
{
    // Compared without a tolerance: a bin at rest holds the floor value itself, so one bin
    // slightly above it, or a NaN, makes this false.
    return std::all_of (std::begin (a.heldSpectrumDb), std::end (a.heldSpectrumDb),
                        [] (float v) { return v == -120.0f; });
}
} // namespace

TEST (SpectrumAnalyser, ComputesOnlyOnceTheRingIsFullAndNewSamplesArrived)
{
    auto a = makeAnalyser();
    BlockFeeder feeder;
    const auto full = sine (fftSize, bin1000, 1.0f, 1.0f);
    // 16383 samples per channel. In blocks of 1024 that is 15 full blocks and one of 1023, which
    // take the indices 1 to 16.
    const StereoSignal allButOne { { full.left.begin(), full.left.end() - 1 }, { full.right.begin(), full.right.end() - 1 } };

    feeder.push (*a, allButOne, 1024, 48000.0);
    EXPECT_EQ (a->filled, fftSize - 1);
    EXPECT_FALSE (a->computeSpectrum());
    EXPECT_TRUE (allHeldAtFloor (*a));
    EXPECT_EQ (a->spectrumLevelAt (bin1000 * 48000.0 / fftSize), -120.0f);

    // The missing sample takes its index from the feeder so that it follows directly on the last
    // block. A jump in the index would restart the analyser and leave one sample in the ring
    // instead of a full one.
    a->pushSamples (full.left.data() + fftSize - 1, full.right.data() + fftSize - 1, 1, feeder.nextBlockIndex++, 48000.0);
    EXPECT_TRUE (a->computeSpectrum());
    EXPECT_GT (a->heldSpectrumDb[bin1000], -1.0f);
    EXPECT_GT (a->spectrumLevelAt (bin1000 * 48000.0 / fftSize), -1.0f);

    EXPECT_FALSE (a->computeSpectrum()) << "nothing new since the last computation";
}

// Two pushes in a row and whether the second must throw away what the first left. It continues
// only if its index is one higher and its rate is unchanged; a repeated or lower index counts as a
// break just like a gap.
struct ContinuityCase
{
    const char* name;
    std::uint64_t firstIndex, secondIndex;
    double firstRate, secondRate;
    bool restarts;
};

TEST (SpectrumAnalyser, RestartsOnBlockGapsAndRateChanges)
{
    // In the row with first index 0, the stored last index is still 0 after the first push, which
    // reads as no block yet, so the jump to 9 is accepted. The 44.1 kHz row makes sure the second
    // push is compared with the rate of the first, not with the one set at construction.
    const ContinuityCase cases[] = {
        { "next block", 5, 6, 48000.0, 48000.0, false },
        { "gap", 5, 7, 48000.0, 48000.0, true },
        { "repeated block", 5, 5, 48000.0, 48000.0, true },
        { "block going back", 5, 4, 48000.0, 48000.0, true },
        { "other rate", 5, 6, 48000.0, 44100.0, true },
        { "first index 0 means no block yet", 0, 9, 48000.0, 48000.0, false },
        { "after a construction at 48 kHz, 44.1 kHz throughout", 3, 4, 44100.0, 44100.0, false },
    };

    // Exactly one ring of samples in a single push, so a spectrum can be computed at once and the
    // held levels leave the floor.
    const auto first = sine (fftSize, bin1000, 1.0f, 1.0f);
    const auto second = silence (1024);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeAnalyser();
        a->pushSamples (first.left.data(), first.right.data(), fftSize, c.firstIndex, c.firstRate);
        ASSERT_TRUE (a->computeSpectrum());
        a->pushSamples (second.left.data(), second.right.data(), 1024, c.secondIndex, c.secondRate);

        // After a restart only the 1024 new samples count. Without one the count stays at its cap
        // of 16384 and does not grow to 17408.
        EXPECT_EQ (a->filled, c.restarts ? 1024 : fftSize);
        // No spectrum is computed after the second push, so held levels at the floor can only come
        // from the restart.
        EXPECT_EQ (allHeldAtFloor (*a), c.restarts);
        EXPECT_EQ (a->lastBlockIndex, c.secondIndex);
        EXPECT_EQ (a->sampleRate, c.secondRate);
    }
}

TEST (SpectrumAnalyser, FirstBlockAfterResetNeverRestartsAgain)
{
    auto a = makeAnalyser();
    BlockFeeder feeder;
    feeder.push (*a, noise (3000, 0.5f, 1), 1000, 48000.0);
    a->reset();
    EXPECT_EQ (a->filled, 0);
    EXPECT_EQ (a->lastBlockIndex, 0u);

    const auto block = silence (1000);
    // Index 42 does not follow the 3 reached before the reset, but the reset put the last index
    // back to 0, so there is nothing to compare with. Index 43 then continues normally, giving
    // 2000 samples; a restart there would leave 1000.
    a->pushSamples (block.left.data(), block.right.data(), 1000, 42, 48000.0);
    a->pushSamples (block.left.data(), block.right.data(), 1000, 43, 48000.0);
    EXPECT_EQ (a->filled, 2000);
    // The 3000 samples pushed before the reset were never computed. They must be gone from the
    // pending count too, or it would read 5000.
    EXPECT_EQ (a->pendingSamples, 2000);
}

// The expected level is 10 * log10 ((L² + R²) / 2). One channel at 1 and the other silent gives 10
// * log10 (0.5) = -3.0103 dB; both at 0.5 gives 10 * log10 (0.25) = -6.0206 dB.
struct SineLevelCase
{
    float leftAmplitude, rightAmplitude;
    double expectedDb;
};

TEST (SpectrumAnalyser, BinCentredSineReadsItsAmplitudeAsPowerMeanOfTheChannels)
{
    const SineLevelCase cases[] = {
        { 1.0f, 1.0f, 0.0 },
        { 1.0f, 0.0f, -3.0103 },
        { 0.0f, 1.0f, -3.0103 },
        { 0.5f, 0.5f, -6.0206 },
        { 0.1f, 0.1f, -20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "left " << c.leftAmplitude << ", right " << c.rightAmplitude);
        auto a = makeAnalyser();
        BlockFeeder feeder;
        feeder.push (*a, sine (fftSize, bin1000, c.leftAmplitude, c.rightAmplitude), 1024, 48000.0);
        ASSERT_TRUE (a->computeSpectrum());

        EXPECT_NEAR (a->spectrumDb[bin1000], c.expectedDb, 0.01);
        // A level above the held one is taken over at once. The held spectrum starts at the floor,
        // so after the first computation it agrees with the raw one here.
        EXPECT_NEAR (a->heldSpectrumDb[bin1000], c.expectedDb, 0.01);
        EXPECT_EQ (std::max_element (std::begin (a->spectrumDb), std::end (a->spectrumDb)) - std::begin (a->spectrumDb), bin1000);
        EXPECT_LT (a->spectrumDb[bin1000 + 20], c.expectedDb - 60.0) << "a Hann window keeps a bin-centred sine narrow";
    }
}

// Reference: a direct DFT of the newest 16384 samples, oldest first, under a Hann window, in double.
// Fed in blocks of 1000, and in one block longer than the ring.
TEST (SpectrumAnalyser, MatchesDirectTransformOfTheNewestSamplesAfterTheRingWrapped)
{
    const auto input = noise (20000, 0.5f, 7);
    std::vector<double> w (fftSize);
    double wSum = 0.0;

    for (int i = 0; i < fftSize; ++i)
    {
        // The symmetric Hann form, divided by fftSize - 1, so that both end points are zero. Its
        // sum is (16384 - 1) / 2 = 8191.5; dividing by fftSize would give a slightly different
        // window and sum.
        w[(size_t) i] = 0.5 - 0.5 * std::cos (twoPi * i / (fftSize - 1));
        wSum += w[(size_t) i];
    }

    // 20000 - 16384 = 3616: the first 3616 samples have been overwritten in the ring and must not
    // affect the result.
    const int oldest = input.size() - fftSize;
    // Both ends of the range with their neighbours, a quarter of the sample rate (4096) and one
    // bin in between. The ends matter because they are scaled differently.
    const int bins[] = { 0, 1, 777, 4096, 8191, 8192 };
    std::vector<double> expectedDb;

    for (const int k : bins)
    {
        double power = 0.0;

        for (const auto* channel : { &input.left, &input.right })
        {
            double re = 0.0, im = 0.0;

            for (int n = 0; n < fftSize; ++n)
            {
                const double x = (*channel)[(size_t) (oldest + n)] * w[(size_t) n];
                // The product is reduced to one turn before it becomes an angle, which keeps the
                // sine and cosine accurate for large k * n. For k = 8192 and n = 3, 24576 % 16384
                // = 8192, which is a phase of pi.
                const double phase = twoPi * (double) (((long long) k * n) % fftSize) / fftSize;
                re += x * std::cos (phase);
                im -= x * std::sin (phase);
            }

            power += 0.5 * (re * re + im * im);
        }

        // A real sine splits its amplitude between a bin and its mirror image, so each gets half
        // the window sum. Bin 0 and the Nyquist bin have no separate mirror image and carry the
        // whole sum.
        const double scale = (k == 0 || k == 8192) ? wSum : wSum / 2.0;
        expectedDb.push_back (amplitudeToDb (std::sqrt (power) / scale));
    }

    for (const int blockSize : { 1000, input.size() })
    {
        SCOPED_TRACE (blockSize);
        auto a = makeAnalyser();
        BlockFeeder feeder;
        feeder.push (*a, input, blockSize, 44100.0);
        ASSERT_TRUE (a->computeSpectrum());

        for (size_t i = 0; i < std::size (bins); ++i)
            EXPECT_NEAR (a->spectrumDb[bins[i]], expectedDb[i], 0.01) << "bin " << bins[i];
    }
}

TEST (SpectrumAnalyser, DigitalSilenceIsMinusInfinityAndTheHeldSpectrumStopsAtItsFloor)
{
    auto a = makeAnalyser();
    BlockFeeder feeder;
    feeder.push (*a, sine (fftSize, bin1000, 1.0f, 1.0f), 1024, 48000.0);
    ASSERT_TRUE (a->computeSpectrum());

    // 16384 samples at 48 kHz lower the held spectrum by 12.288 dB; ten of them pass the floor.
    for (int i = 0; i < 10; ++i)
    {
        feeder.push (*a, silence (fftSize), 1024, 48000.0);
        ASSERT_TRUE (a->computeSpectrum());
    }

    for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
    {
        // The ring now holds nothing but zeros, so the power is exactly zero and its logarithm is
        // minus infinity. The raw spectrum keeps that value; only the held one is limited at the
        // bottom.
        ASSERT_EQ (a->spectrumDb[k], -std::numeric_limits<float>::infinity()) << "bin " << k;
        ASSERT_EQ (a->heldSpectrumDb[k], -120.0f) << "bin " << k;
    }

    EXPECT_EQ (a->spectrumLevelAt (1000.0), -120.0f);
}

struct FallCase
{
    double rate;
    std::vector<int> pushes;
    double expectedFallDb;
};

TEST (SpectrumAnalyser, HeldSpectrumFalls36DbPerSecondOfInput)
{
    const FallCase cases[] = {
        { 48000.0, { 1024 }, 0.768 },
        { 48000.0, { 512, 512 }, 0.768 },
        { 44100.0, { 4410 }, 3.6 },
        { 96000.0, { 1 }, 0.000375 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.pushes.size() << " pushes");
        auto a = makeAnalyser();
        BlockFeeder feeder;
        feeder.push (*a, sine (fftSize, bin1000, 1.0f, 1.0f), 1024, c.rate);
        ASSERT_TRUE (a->computeSpectrum());
        // A ring of silence: from here on the bin gets no new energy.
        feeder.push (*a, silence (fftSize), fftSize, c.rate);
        ASSERT_TRUE (a->computeSpectrum());
        const float before = a->heldSpectrumDb[bin1000];
        // The ring of silence has already cost 12.288 dB at 48 kHz and 13.375 dB at 44.1 kHz. The
        // level must still be far above the floor, or the clamp would cut the measured fall short.
        ASSERT_GT (before, -30.0f);

        for (const int n : c.pushes)
            feeder.push (*a, silence (n), n, c.rate);

        ASSERT_TRUE (a->computeSpectrum());
        EXPECT_NEAR (before - a->heldSpectrumDb[bin1000], c.expectedFallDb, 1.0e-5);
    }
}

struct LevelAtCase
{
    double rate;
    double frequencyInBins;   // frequency expressed in bins of the case's rate
    double expectedDb;
};

TEST (SpectrumAnalyser, LevelAtInterpolatesAmplitudesAndClampsToTheBinRange)
{
    // About -6.02 dB. Halfway between bin 10 at amplitude 0.5 and bin 11 at 1.0 lies 0.75, or
    // -2.50 dB; averaging the decibels would give -3.01 dB, so the rows tell the two methods
    // apart.
    const double halfAmplitudeDb = amplitudeToDb (0.5);
    const double beyondNyquist = 1.0e6;

    const LevelAtCase cases[] = {
        { 48000.0, 10.0, halfAmplitudeDb },
        { 48000.0, 11.0, 0.0 },
        { 48000.0, 10.5, amplitudeToDb (0.75) },      // linear in amplitude, not in dB
        { 48000.0, 10.25, amplitudeToDb (0.625) },
        { 44100.0, 10.5, amplitudeToDb (0.75) },
        { 48000.0, 100.5, -30.0 },                    // midway between equal bins
        { 48000.0, -3.0, -20.0 },                     // negative frequency: bin 0
        { 48000.0, 8192.0, -40.0 },                   // Nyquist: the last bin
        { 48000.0, beyondNyquist, -40.0 },
        { 48000.0, std::numeric_limits<double>::infinity(), -40.0 },
        { 48000.0, -std::numeric_limits<double>::infinity(), -20.0 },
        { 48000.0, std::numeric_limits<double>::quiet_NaN(), -120.0 },   // no frequency: the floor
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, bin " << c.frequencyInBins);
        auto a = makeAnalyser();
        BlockFeeder feeder;
        // This gives the analyser the rate that maps a frequency to a bin. It has to come before
        // the held levels are written, since a change of rate restarts the analyser and wipes
        // them. No spectrum is computed afterwards, which would replace them as well.
        feeder.push (*a, silence (fftSize), 1024, c.rate);
        a->heldSpectrumDb[0] = -20.0f;
        a->heldSpectrumDb[10] = (float) halfAmplitudeDb;
        a->heldSpectrumDb[11] = 0.0f;
        a->heldSpectrumDb[100] = -30.0f;
        a->heldSpectrumDb[101] = -30.0f;
        a->heldSpectrumDb[8192] = -40.0f;

        EXPECT_NEAR (a->spectrumLevelAt (c.frequencyInBins * c.rate / fftSize), c.expectedDb, 1.0e-4);
    }
}

TEST (SpectrumAnalyser, NonFiniteSamplesCountAsSilence)
{
    auto a = makeAnalyser();
    BlockFeeder feeder;
    auto s = sine (fftSize, bin1000, 1.0f, 1.0f);
    s.left[100] = std::numeric_limits<float>::quiet_NaN();
    s.right[5000] = std::numeric_limits<float>::infinity();
    s.left[9000] = -std::numeric_limits<float>::infinity();
    feeder.push (*a, s, 1024, 48000.0);
    ASSERT_TRUE (a->computeSpectrum());

    // A single NaN in the ring would spread through the transform to the other bins, so the whole
    // range is checked. Infinite levels are not rejected here, only NaN.
    for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
        ASSERT_FALSE (std::isnan (a->spectrumDb[k]) || std::isnan (a->heldSpectrumDb[k])) << "bin " << k;

    // Wider than the 0.01 dB used for an intact sine, because three of its samples now count as
    // zero.
    EXPECT_NEAR (a->spectrumDb[bin1000], 0.0, 0.05);
}

// Samples far beyond full scale are finite, but their transform overflows single precision. Such a
// bin reads the largest level a transform can hold and then falls like every other.
TEST (SpectrumAnalyser, OverflowingSpectrumReadsFiniteAndFallsBackToTheFloor)
{
    const auto largest = std::numeric_limits<float>::max();

    for (const float amplitude : { 1.0e37f, 1.0e38f })
    {
        SCOPED_TRACE (amplitude);
        auto a = makeAnalyser();
        BlockFeeder feeder;
        feeder.push (*a, noise (fftSize, amplitude, 5), 1024, 48000.0);
        ASSERT_TRUE (a->computeSpectrum());
        const float top = *std::max_element (std::begin (a->heldSpectrumDb), std::end (a->heldSpectrumDb));
        // With a window sum of 8191.5 the largest float corresponds to about 698.4 dB. The
        // tolerance leaves room for a factor of √2 in amplitude (3.01 dB) either way.
        EXPECT_NEAR (top, amplitudeToDb (largest / (a->windowSum / 2.0)), 3.02);

        // 25 s of silence: more than the fall from the top to the floor at 36 dB/s.
        for (int i = 0; i < 125; ++i)
        {
            // 125 blocks of 9600 samples allow a fall of 900 dB, against roughly 820 dB from the
            // top to the floor. After the first block the ring still holds 6784 loud samples, so
            // that computation can overflow again; the held levels must not rise above the first
            // top even then.
            feeder.push (*a, silence (9600), 9600, 48000.0);
            ASSERT_TRUE (a->computeSpectrum());

            for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
                ASSERT_TRUE (std::isfinite (a->heldSpectrumDb[k]) && a->heldSpectrumDb[k] <= top) << "bin " << k;
        }

        EXPECT_TRUE (allHeldAtFloor (*a));
    }
}

struct BadBlockCase
{
    const char* name;
    bool nullSamples;
    int numSamples;
    double rate;
    // 0 means the block restarted the analyser, fftSize that it left the ring as it was.
    int expectedFilled;
};

TEST (SpectrumAnalyser, UnusableBlocksHaveADefinedResult)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Unusable rates and missing samples restart the analyser; a negative count adds nothing.
    const BadBlockCase cases[] = {
        { "zero rate", false, 1024, 0.0, 0 },
        { "negative rate", false, 1024, -48000.0, 0 },
        { "NaN rate", false, 1024, nan, 0 },
        { "infinite rate", false, 1024, inf, 0 },
        { "absurd rate", false, 1024, 1.0e12, 0 },
        { "null samples", true, 1024, 48000.0, 0 },
        { "negative count", false, -5, 48000.0, fftSize },
        { "null samples, no count", true, 0, 48000.0, fftSize },
    };

    const auto block = silence (1024);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeAnalyser();
        BlockFeeder feeder;
        feeder.push (*a, sine (fftSize, bin1000, 1.0f, 1.0f), 1024, 48000.0);
        // Computing here uses up the pending samples, so the zero pending count and the refused
        // computation below show the effect of the bad block alone.
        ASSERT_TRUE (a->computeSpectrum());

        const float* samples = c.nullSamples ? nullptr : block.left.data();
        // The index continues the sequence, so a restart can only be due to the rate or the null
        // pointers, not to a gap.
        a->pushSamples (samples, samples, c.numSamples, feeder.nextBlockIndex++, c.rate);

        EXPECT_EQ (a->filled, c.expectedFilled);
        EXPECT_EQ (a->pendingSamples, 0);
        EXPECT_FALSE (a->computeSpectrum());
    }
}

namespace
{
/** Spectrum of the newest fftSize samples the slow way: one complex transform per channel with a
    zero imaginary part, |X| per bin, the power mean of the channels, 20·log10 in double.
*/
struct PerChannelReference
{
    std::vector<float> left, right;   // magnitudes, bins 0..8192
    std::vector<double> db;

    // Takes the window and its sum from the analyser, so the two results differ only in how the
    // transform is done. The signal must hold at least fftSize samples, otherwise the start offset
    // would be negative.
    PerChannelReference (const StereoSignal& s, const SpectrumAnalyser& a)
    {
        juce::dsp::FFT fft (SpectrumAnalyser::fftOrder);
        std::vector<std::complex<float>> in ((size_t) fftSize), out ((size_t) fftSize);
        const int oldest = s.size() - fftSize;

        for (auto* channel : { &left, &right })
        {
            // The loop runs over the two result vectors; comparing addresses picks the input
            // channel that belongs to each.
            const auto& samples = channel == &left ? s.left : s.right;

            for (int n = 0; n < fftSize; ++n)
                in[(size_t) n] = { samples[(size_t) (oldest + n)] * a.window[n], 0.0f };

            fft.perform (in.data(), out.data(), false);

            // The input is real, so the bins above 8192 only mirror those below and are left out.
            for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
                channel->push_back (std::abs (out[(size_t) k]));
        }

        for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
        {
            const double scale = (k == 0 || k == SpectrumAnalyser::numBins - 1) ? a.windowSum : a.windowSum / 2.0;
            // Widened to double before squaring. Noise of amplitude 1e30 gives magnitudes whose
            // squares exceed the float range, and at 1e-30 the squares would vanish to zero.
            const double l = left[(size_t) k], r = right[(size_t) k];
            const double amplitude = std::sqrt (0.5 * (l * l + r * r)) / scale;
            db.push_back (amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity());
        }
    }
};
} // namespace

struct SharedTransformCase
{
    const char* name;
    StereoSignal signal;
};

// Both channels go through one complex transform and are separated afterwards. Against a
// transform per channel, each channel's magnitudes may differ only by the single-precision
// rounding of a transform (relative to the largest bin), also when one channel is 80 dB below the
// other, silent, equal or opposite; every level within 100 dB of the peak stays within 0.005 dB.
// Further down both ways of computing sit at the rounding floor of a single-precision transform.
TEST (SpectrumAnalyser, BothChannelsInOneTransformMatchATransformPerChannel)
{
    constexpr int length = 20000;
    auto loudSineQuietNoise = sine (length, bin1000, 1.0f, 0.0f);
    // Only the right channel is replaced. Its peak of 1e-4 against the sine's 1.0 is the 80 dB
    // distance.
    loudSineQuietNoise.right = noise (length, 1.0e-4f, 3).right;
    auto mono = noise (length, 0.5f, 4);
    mono.right = mono.left;
    auto opposite = noise (length, 0.5f, 5);
    std::transform (opposite.left.begin(), opposite.left.end(), opposite.right.begin(), [] (float v) { return -v; });
    auto silentLeft = noise (length, 0.5f, 6);
    std::fill (silentLeft.left.begin(), silentLeft.left.end(), 0.0f);

    const SharedTransformCase cases[] = {
        { "independent noise", noise (length, 0.5f, 2) },
        { "loud sine left, noise 80 dB lower right", loudSineQuietNoise },
        { "mono", mono },
        { "opposite polarity", opposite },
        { "silent left", silentLeft },
        { "sines between bins", sine (length, 1234.5, 0.5f, 0.25f) },
        { "tiny levels", noise (length, 1.0e-30f, 7) },
        { "huge levels", noise (length, 1.0e30f, 8) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeAnalyser();
        BlockFeeder feeder;
        feeder.push (*a, c.signal, 1024, 48000.0);
        ASSERT_TRUE (a->computeSpectrum());
        const PerChannelReference ref (c.signal, *a);

        // Taken over both channels, because they share one transform and the louder one sets the
        // rounding error of both. A full-scale sine reaches about 4096, which allows an error of
        // about 0.0012 even in the quiet channel.
        const double largest = std::max (*std::max_element (ref.left.begin(), ref.left.end()),
                                         *std::max_element (ref.right.begin(), ref.right.end()));
        const double peakDb = *std::max_element (ref.db.begin(), ref.db.end());

        for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
        {
            SCOPED_TRACE (k);
            ASSERT_NEAR (a->leftMagnitude[k], ref.left[(size_t) k], 3.0e-7 * largest);
            // After computeSpectrum the start of fftBuffer no longer holds complex values but the
            // right channel's magnitudes, one float per bin.
            ASSERT_NEAR (a->fftBuffer[k], ref.right[(size_t) k], 3.0e-7 * largest);
            // With m = k + 1 this compares entry 16384 - m with entry m, for example 16383 with 1.
            // At k = 8191 both are entry 8192.
            ASSERT_EQ (a->fftBuffer[SpectrumAnalyser::fftSize - k - 1], a->fftBuffer[k + 1])
                << "the right channel's magnitudes mirror as a real transform's do";

            if (ref.db[(size_t) k] > peakDb - 100.0)
            {
                ASSERT_NEAR (a->spectrumDb[k], ref.db[(size_t) k], 0.005);
            }
        }
    }
}

// The dB conversion of the spectra, against the library's log10, over every power a spectrum can
// hold (squared single-precision magnitudes, 1e-90 .. 1e77) and well beyond.
TEST (SpectrumAnalyser, PowerToDecibelsMatchesTheLibrary)
{
    std::mt19937_64 rng (1);
    // A mantissa from 1 to 2 with a random exponent spreads the powers evenly over the orders of
    // magnitude, from about 1e-301 to 2e301. Drawing from that range directly would yield almost
    // nothing but huge values.
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::uniform_int_distribution<int> exponent (-1000, 1000);
    std::vector<double> powers { 1.0, 2.0, 0.5, 10.0, 1.0e-90, 1.0e77, 0.70710678118654752, 0.70710678118654746,
                                 1.4142135623730951, std::numeric_limits<double>::min(), std::numeric_limits<double>::max() };

    for (int i = 0; i < 1000000; ++i)
        powers.push_back (std::ldexp (mantissa (rng), exponent (rng)));

    // Steps of 1e-9 around 1, where the level passes through zero and a small absolute error
    // becomes a large relative one: 1 + 1e-9 is only about 4.3e-9 dB.
    for (int i = -1000; i <= 1000; ++i)
        powers.push_back (1.0 + i * 1.0e-9);

    for (const double p : powers)
    {
        const double expected = 10.0 * std::log10 (p);
        // The tolerance grows with the level, about 7.7e-13 dB at 770 dB. The small constant is
        // what remains for a power of exactly 1, whose expected level is 0.
        ASSERT_NEAR (powerToDecibels (p), expected, 1.0e-15 * std::abs (expected) + 1.0e-18) << std::hexfloat << p;
    }
}
