#include "SpectrumAnalyser.h"

#include "PowerDecibels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace
{
constexpr double heldFallDbPerSecond = 36.0;
} // namespace

bool SpectrumAnalyser::isUsableBlock (const float* left, const float* right, int numSamples, double rate)
{
    return std::isfinite (rate) && rate > 0.0 && rate <= 1.0e7
        && (numSamples <= 0 || (left != nullptr && right != nullptr));
}

bool SpectrumAnalyser::continuesHistory (std::uint64_t lastIndex, double lastRate, std::uint64_t blockIndex, double rate)
{
    return (lastIndex == 0 || blockIndex == lastIndex + 1) && rate == lastRate;
}

SpectrumAnalyser::SpectrumAnalyser()
    : fft (fftOrder)
{
    std::fill (&sampleRing[0][0], &sampleRing[0][0] + 2 * fftSize, 0.0f);
    std::fill (std::begin (fftBuffer), std::end (fftBuffer), 0.0f);
    std::fill (std::begin (transformOutput), std::end (transformOutput), std::complex<float> {});
    std::fill (std::begin (leftMagnitude), std::end (leftMagnitude), 0.0f);
    std::fill (std::begin (heldSpectrumDb), std::end (heldSpectrumDb), 0.0f);
    std::fill (std::begin (spectrumDb), std::end (spectrumDb), 0.0f);

    // Symmetric Hann window; the bin scaling divides by the sum of the stored values.
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    for (int i = 0; i < fftSize; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (twoPi * (double) i / (double) (fftSize - 1)));

    windowSum = 0.0;

    for (int i = 0; i < fftSize; ++i)
        windowSum += (double) window[i];

    reset();
}

void SpectrumAnalyser::reset()
{
    writePosition = 0;
    filled = 0;
    pendingSamples = 0;
    lastBlockIndex = 0;
    std::fill (std::begin (heldSpectrumDb), std::end (heldSpectrumDb), floorDb);
    std::fill (std::begin (spectrumDb), std::end (spectrumDb), floorDb);
}

void SpectrumAnalyser::pushSamples (const float* left, const float* right, int numSamples,
                                    std::uint64_t blockIndex, double blockSampleRate)
{
    numSamples = std::max (0, numSamples);

    if (! isUsableBlock (left, right, numSamples, blockSampleRate))
    {
        reset();
        return;
    }

    if (! continuesHistory (lastBlockIndex, sampleRate, blockIndex, blockSampleRate))
        reset();

    sampleRate = blockSampleRate;
    lastBlockIndex = blockIndex;

    const auto finiteOrSilent = [] (float s) { return std::isfinite (s) ? s : 0.0f; };

    // In runs up to the end of the ring, so that the copying loop vectorises.
    for (int i = 0; i < numSamples;)
    {
        const int run = std::min (numSamples - i, fftSize - writePosition);
        float* ringLeft = sampleRing[0] + writePosition;
        float* ringRight = sampleRing[1] + writePosition;

        for (int k = 0; k < run; ++k)
        {
            ringLeft[k] = finiteOrSilent (left[i + k]);
            ringRight[k] = finiteOrSilent (right[i + k]);
        }

        i += run;
        writePosition = (writePosition + run) & (fftSize - 1);
    }

    filled = std::min (filled + std::min (numSamples, fftSize), fftSize);
    // Saturates rather than wraps if nobody computes for a very long time.
    pendingSamples = (int) std::min ((std::int64_t) pendingSamples + numSamples,
                                     (std::int64_t) std::numeric_limits<int>::max());
}

void SpectrumAnalyser::transformBothChannels()
{
    // Left as the real part and right as the imaginary part of one complex transform: half the
    // work of a transform per channel. The out-of-place complex transform allocates nothing on
    // JUCE's own FFT nor on FFTW.
    auto* input = reinterpret_cast<std::complex<float>*> (fftBuffer);

    // Oldest sample first: the ring from writePosition to its end, then from its start.
    const float* left = sampleRing[0];
    const float* right = sampleRing[1];
    const int firstPart = fftSize - writePosition;

    for (int k = 0; k < firstPart; ++k)
        input[k] = { left[writePosition + k] * window[k], right[writePosition + k] * window[k] };

    for (int k = firstPart; k < fftSize; ++k)
        input[k] = { left[k - firstPart] * window[k], right[k - firstPart] * window[k] };

    fft.perform (input, transformOutput, false);
}

void SpectrumAnalyser::separateChannelMagnitudes()
{
    // For real signals l and r with z = l + i·r: L[k] = (Z[k] + conj Z[N-k]) / 2 and
    // R[k] = (Z[k] - conj Z[N-k]) / 2i. With p = Z[k] + Z[N-k] and d = Z[k] - Z[N-k]:
    // |L[k]| = sqrt (Re p² + Im d²) / 2 and |R[k]| = sqrt (Im p² + Re d²) / 2. Worked in double,
    // both channels in one vector, so the separation itself adds no overflow.
    //
    // Samples far beyond full scale (around 1e34) can overflow the single-precision transform
    // (infinite, or NaN where infinities met); the shared transform can do so a little earlier
    // than a channel's own, and then both channels of that bin read the cap. Such a bin counts as
    // the largest magnitude the transform holds, so it shows at the top and then falls like any
    // other instead of holding +infinity for ever.
    typedef double Double2 __attribute__ ((vector_size (16)));
    typedef long long Long2 __attribute__ ((vector_size (16)));
    constexpr double largest = std::numeric_limits<float>::max();
    const Double2 largest2 { largest, largest };

    // std::complex<float> is laid out as float[2].
    const auto* z = reinterpret_cast<const float*> (transformOutput);

    for (int k = 0; k < numBins; ++k)
    {
        const int mirror = (fftSize - k) & (fftSize - 1);   // DC is its own mirror
        const Double2 bin { z[2 * k], z[2 * k + 1] };
        const Double2 mirrored { z[2 * mirror], z[2 * mirror + 1] };
        const Double2 p = bin + mirrored;
        const Double2 d = bin - mirrored;
        const Double2 dSwapped = __builtin_shuffle (d, Long2 { 1, 0 });
        const Double2 squares = p * p + dSwapped * dSwapped;   // 4 |L|², 4 |R|²
        Double2 magnitudes { std::sqrt (squares[0]), std::sqrt (squares[1]) };
        magnitudes *= 0.5;
        magnitudes = magnitudes <= largest2 ? magnitudes : largest2;   // NaN fails the test too

        leftMagnitude[k] = (float) magnitudes[0];
        fftBuffer[k] = (float) magnitudes[1];
    }

    // The right channel's magnitudes over the whole transform, as a real transform gives them.
    for (int k = numBins; k < fftSize; ++k)
        fftBuffer[k] = fftBuffer[fftSize - k];

    std::fill (fftBuffer + fftSize, std::end (fftBuffer), 0.0f);
}

bool SpectrumAnalyser::computeSpectrum()
{
    if (filled != fftSize || pendingSamples <= 0)
        return false;

    transformBothChannels();
    separateChannelMagnitudes();

    const auto fall = (float) ((double) pendingSamples * heldFallDbPerSecond / sampleRate);

    // 20·log10 (sqrt (power) / scale) as 10·log10 (power) minus the scale in dB. DC and Nyquist
    // have no mirrored half, so their scale is the whole window sum.
    const double edgeScaleDb = 20.0 * std::log10 (windowSum);
    const double innerScaleDb = 20.0 * std::log10 (windowSum / 2.0);

    const auto updateBin = [this, fall] (int k, double scaleDb)
    {
        const auto r = (double) fftBuffer[k];
        const auto l = (double) leftMagnitude[k];
        const double power = 0.5 * (r * r + l * l);   // power mean of the channels
        // Computed for every bin and then chosen, which keeps the loop free of branches.
        const double anyDb = powerToDecibels (power) - scaleDb;
        const double db = power > 0.0 ? anyDb : -std::numeric_limits<double>::infinity();

        spectrumDb[k] = (float) db;
        heldSpectrumDb[k] = std::max (std::max (floorDb, heldSpectrumDb[k] - fall), (float) db);
    };

    updateBin (0, edgeScaleDb);

    for (int k = 1; k < numBins - 1; ++k)
        updateBin (k, innerScaleDb);

    updateBin (numBins - 1, edgeScaleDb);

    pendingSamples = 0;
    return true;
}

float SpectrumAnalyser::spectrumLevelAt (double frequencyHz) const
{
    if (filled != fftSize || std::isnan (frequencyHz))
        return floorDb;

    const double p = juce::jlimit (0.0, (double) (numBins - 1), frequencyHz / (sampleRate / (double) fftSize));
    const auto i = (int) p;
    const double a = std::pow (10.0, (double) heldSpectrumDb[i] / 20.0);
    const double b = std::pow (10.0, (double) heldSpectrumDb[std::min (i + 1, numBins - 1)] / 20.0);
    const double v = a + (b - a) * (p - (double) i);

    return v > 0.0 ? (float) (20.0 * std::log10 (v)) : -std::numeric_limits<float>::infinity();
}
