/*
 * Slices the incoming stereo blocks into 100 ms hops and feeds each slice to the inherited
 * spectrum analyser. When a hop completes and the base delivers a new spectrum, the bins are
 * reduced to logarithmic rows and stored as one column. The history and the image share
 * writeColumn, so both must be written before it advances.
 */
#include "SpectrogramAnalyser.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowestRowHz = 20.0;
constexpr double rowSpanRatio = 1000.0;   // 20 Hz .. 20 kHz
constexpr float rampBottomDb = -90.0f;
constexpr float rampRangeDb = 90.0f;
constexpr double hopSeconds = 0.1;
} // namespace

SpectrogramAnalyser::SpectrogramAnalyser()
    : spectrogramImage (juce::Image::RGB, numRows, numColumns, true),
      spectrogramHistory ((size_t) (numRows * numColumns), floorDb)
{
    clearSpectrogram();
}

double SpectrogramAnalyser::rowLowFrequency (int row)
{
    // Row 0 starts at 20 Hz and row 256 at about 632 Hz; row numRows gives 20 kHz, so asking for
    // row + 1 is valid even for the last row.
    return lowestRowHz * std::pow (rowSpanRatio, (double) row / (double) numRows);
}

juce::Colour SpectrogramAnalyser::rampColour (float t)
{
    if (! (t > 0.0f))   // also catches NaN
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;

    const float x = 4.0f * t;
    // The cap matters at t = 1: x is 4, stop stays 3, and the blend fraction of 1 yields the last
    // colour without reading past the array.
    const int stop = std::min ((int) x, 3);

    return juce::Colour (spectrogramColourStops[stop])
        .interpolatedWith (juce::Colour (spectrogramColourStops[stop + 1]), x - (float) stop);
}

juce::Colour SpectrogramAnalyser::colourForLevel (float levelDb)
{
    return rampColour ((levelDb - rampBottomDb) / rampRangeDb);
}

void SpectrogramAnalyser::clearSpectrogram()
{
    // Also zeroes the base's last block index, so hopBlockCounter can keep counting: the next push
    // is accepted whatever its number.
    SpectrumAnalyser::reset();

    // Pixel writes rather than Image::clear, which would create a graphics context (allocates).
    const juce::Image::BitmapData pixels (spectrogramImage, juce::Image::BitmapData::writeOnly);
    const juce::Colour background (spectrogramColourStops[0]);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.setPixelColour (x, y, background);

    std::fill (spectrogramHistory.begin(), spectrogramHistory.end(), floorDb);
    writeColumn = 0;
    filledColumns = 0;
    hopFill = 0;
    lastInputBlockIndex = 0;
}

void SpectrogramAnalyser::processSpectrogram (const float* left, const float* right, int numSamples,
                                              std::uint64_t blockIndex, double blockSampleRate)
{
    if (! isUsableBlock (left, right, numSamples, blockSampleRate))
    {
        clearSpectrogram();
        return;
    }

    // Gaps must be caught here, because the base only sees hopBlockCounter, which rises by one per
    // push.
    if (! continuesHistory (lastInputBlockIndex, inputSampleRate, blockIndex, blockSampleRate))
        clearSpectrogram();

    lastInputBlockIndex = blockIndex;
    inputSampleRate = blockSampleRate;

    if (numSamples <= 0)
        return;

    const auto hopLength = (long long) std::llrint (hopSeconds * blockSampleRate);
    int consumed = 0;

    while (consumed < numSamples)
    {
        // At least one sample is taken per pass: below 5 Hz hopLength rounds to 0, and the loop
        // would otherwise never end.
        const auto take = (int) std::min (std::max (1LL, hopLength) - (long long) hopFill,
                                          (long long) (numSamples - consumed));

        // The spectrum sees consecutive blocks of its own, cut at the hop boundaries.
        ++hopBlockCounter;
        pushSamples (left + consumed, right + consumed, take, hopBlockCounter, blockSampleRate);
        consumed += take;
        hopFill += take;

        if ((long long) hopFill < hopLength)
            continue;

        hopFill = 0;

        // At 48 kHz a hop is 4800 samples, so the first three hops leave the 16384-sample ring
        // short and the fourth writes the first column.
        if (! computeSpectrum())
            continue;

        writeSpectrumColumn();
        writeColumn = (writeColumn + 1) % numColumns;
        filledColumns = std::min (filledColumns + 1, numColumns);
    }
}

void SpectrogramAnalyser::updateRowBins()
{
    const double nyquist = 0.5 * sampleRate;
    const double binWidth = sampleRate / (double) fftSize;
    const auto binIndex = [] (double b) { return (int) juce::jlimit (0.0, (double) (numBins - 1), b); };

    for (int r = 0; r < numRows; ++r)
    {
        const double lo = rowLowFrequency (r);

        if (lo <= nyquist)
        {
            // Rounding outwards gives narrow low rows a bin: at 48 kHz row 0 spans 20 to 20.27 Hz
            // and takes bins 6 and 7.
            rowFirstBin[r] = binIndex (std::floor (lo / binWidth));
            rowLastBin[r] = binIndex (std::ceil (rowLowFrequency (r + 1) / binWidth));
        }
        else
        {
            rowFirstBin[r] = 0;
            rowLastBin[r] = -1;   // no bins: the row reads the floor
        }
    }

    rowBinsRate = sampleRate;
}

void SpectrogramAnalyser::writeSpectrumColumn()
{
    if (sampleRate != rowBinsRate)
        updateRowBins();

    float* column = spectrogramHistory.data() + (size_t) writeColumn * (size_t) numRows;
    const juce::Image::BitmapData pixels (spectrogramImage, 0, writeColumn, numRows, 1,
                                          juce::Image::BitmapData::writeOnly);

    for (int r = 0; r < numRows; ++r)
    {
        // Starting at the floor also replaces the minus infinity of silent bins.
        float v = floorDb;

        for (int k = rowFirstBin[r]; k <= rowLastBin[r]; ++k)
            v = std::max (v, spectrumDb[k]);

        column[r] = v;
        pixels.setPixelColour (r, 0, colourForLevel (v));
    }
}
