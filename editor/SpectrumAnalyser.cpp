#include "SpectrumAnalyser.h"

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

    for (int i = 0; i < numSamples; ++i)
    {
        sampleRing[0][writePosition] = finiteOrSilent (left[i]);
        sampleRing[1][writePosition] = finiteOrSilent (right[i]);
        writePosition = (writePosition + 1) & (fftSize - 1);
    }

    filled = std::min (filled + std::min (numSamples, fftSize), fftSize);
    // Saturates rather than wraps if nobody computes for a very long time.
    pendingSamples = (int) std::min ((std::int64_t) pendingSamples + numSamples,
                                     (std::int64_t) std::numeric_limits<int>::max());
}

void SpectrumAnalyser::transformChannel (int channel)
{
    // The windowed samples go in as complex values with a zero imaginary part: the out-of-place
    // complex transform gives the same |X[k]| as the frequency-only real transform, and neither
    // JUCE's own FFT nor FFTW allocates for it.
    auto* input = reinterpret_cast<std::complex<float>*> (fftBuffer);

    // Oldest sample first: the ring from writePosition to its end, then from its start.
    const float* ring = sampleRing[channel];
    const int firstPart = fftSize - writePosition;

    for (int k = 0; k < firstPart; ++k)
        input[k] = { ring[writePosition + k] * window[k], 0.0f };

    for (int k = firstPart; k < fftSize; ++k)
        input[k] = { ring[k - firstPart] * window[k], 0.0f };

    fft.perform (input, transformOutput, false);

    for (int k = 0; k < fftSize; ++k)
        fftBuffer[k] = std::abs (transformOutput[k]);

    std::fill (fftBuffer + fftSize, std::end (fftBuffer), 0.0f);
}

bool SpectrumAnalyser::computeSpectrum()
{
    if (filled != fftSize || pendingSamples <= 0)
        return false;

    transformChannel (0);
    std::copy (fftBuffer, fftBuffer + numBins, leftMagnitude);
    transformChannel (1);

    const auto fall = (float) ((double) pendingSamples * heldFallDbPerSecond / sampleRate);
    const double edgeScale = windowSum;          // DC and Nyquist have no mirrored half
    const double innerScale = windowSum / 2.0;

    // Samples far beyond full scale can overflow the single-precision transform (infinite, or NaN
    // where infinities met). Such a bin counts as the largest magnitude the transform holds, so it
    // shows at the top and then falls like any other instead of holding +infinity for ever.
    const auto magnitude = [] (float m) { return std::isfinite (m) ? (double) m : (double) std::numeric_limits<float>::max(); };

    for (int k = 0; k < numBins; ++k)
    {
        const double scale = (k == 0 || k == numBins - 1) ? edgeScale : innerScale;
        const auto r = magnitude (fftBuffer[k]);
        const auto l = magnitude (leftMagnitude[k]);
        const double amplitude = std::sqrt (0.5 * (r * r + l * l)) / scale;   // power mean of the channels
        const double db = amplitude > 0.0 ? 20.0 * std::log10 (amplitude)
                                          : -std::numeric_limits<double>::infinity();

        spectrumDb[k] = (float) db;
        heldSpectrumDb[k] = std::max ({ floorDb, heldSpectrumDb[k] - fall, (float) db });
    }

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
