// JUCE's FFT, whichever engine it runs on (FFTW here, its own fallback elsewhere), against a
// transform in double precision: the analysers need a correct unnormalised forward transform, not
// particular last bits.

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

// Iterative radix-2 transform in double precision, forward, unnormalised.
std::vector<std::complex<double>> referenceTransform (std::vector<std::complex<double>> x)
{
    // The length must be a power of two: the reordering and the doubling stages both rely on it.
    const auto n = x.size();

    // Puts the input in bit-reversed order, with j counting in reversed bits: for 8 points it runs
    // 0, 4, 2, 6, 1, 5, 3, 7. Swapping only when i is below j moves each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (x[i], x[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / (double) length);

        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0, 0.0);

            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                // Both inputs are read before either slot is overwritten, since the stage works in
                // place.
                const auto even = x[start + k];
                const auto odd = x[start + k + length / 2] * w;
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
            }
        }
    }

    return x;
}

std::vector<float> noise (size_t n, uint32_t seed)
{
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> samples (n);

    for (auto& s : samples)
        s = value (random);

    return samples;
}

// The largest error relative to the largest magnitude of the exact transform.
template <typename GetValue>
double relativeError (const std::vector<std::complex<double>>& exact, size_t bins, GetValue&& actual)
{
    double largest = 0.0, error = 0.0;

    for (size_t k = 0; k < bins; ++k)
    {
        // Scaling by the largest bin rather than each bin's own value keeps near-empty bins from
        // inflating the error.
        largest = std::max (largest, std::abs (exact[k]));
        error = std::max (error, actual (k, exact[k]));
    }

    return error / largest;
}

constexpr double tolerance = 2e-6;    // float rounding over 13 or 14 stages is about 2e-7

TEST (FftAccuracy, ComplexForwardTransformOf8192Points)
{
    const auto input = noise (8192, 1);
    std::vector<std::complex<float>> in (input.size()), out (input.size());
    std::vector<std::complex<double>> exactInput (input.size());

    for (size_t i = 0; i < input.size(); ++i)
    {
        in[i] = { input[i], 0.0f };
        exactInput[i] = { input[i], 0.0 };
    }

    // The constructor takes the order, not the length: 2 to the power 13 is 8192.
    juce::dsp::FFT fft (13);
    fft.perform (in.data(), out.data(), false);
    const auto exact = referenceTransform (exactInput);

    EXPECT_LT (relativeError (exact, exact.size(), [&] (size_t k, std::complex<double> e)
    {
        // The complex difference catches phase errors as well as wrong magnitudes.
        return std::abs (std::complex<double> (out[k]) - e);
    }), tolerance);
}

TEST (FftAccuracy, FrequencyOnlyTransformOf16384Points)
{
    const auto input = noise (16384, 2);
    // The transform works in place and needs room for twice as many floats as there are points.
    std::vector<float> buffer (2 * input.size(), 0.0f);
    std::copy (input.begin(), input.end(), buffer.begin());
    std::vector<std::complex<double>> exactInput (input.begin(), input.end());

    juce::dsp::FFT fft (14);
    // With false the negative frequencies are computed too, so all 16384 bins can be compared.
    fft.performFrequencyOnlyForwardTransform (buffer.data(), false);
    const auto exact = referenceTransform (exactInput);

    EXPECT_LT (relativeError (exact, exact.size(), [&] (size_t k, std::complex<double> e)
    {
        // The buffer now holds magnitudes, so phase is not tested here.
        return std::abs ((double) buffer[k] - std::abs (e));
    }), tolerance);
}

} // namespace
