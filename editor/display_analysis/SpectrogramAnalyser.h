#pragma once

#include "SpectrumAnalyser.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// A 30-second spectrogram on top of the spectrum: every 100 ms of input one time column of 512
// logarithmic frequency rows (20 Hz to 20 kHz) is written as dB values and as pixels, in a ring of
// 300 columns. Image pixel (x, y) is frequency row x of time column y. Message thread only; the
// image and the history are allocated once, at construction.
class SpectrogramAnalyser : public SpectrumAnalyser
{
public:
    static constexpr int numRows = 512;
    static constexpr int numColumns = 300;

    // The colour ramp from -90 dB (the editor background) to 0 dB, as ARGB, in equal steps.
    static constexpr juce::uint32 spectrogramColourStops[5] { 0xff101419, 0xff193776, 0xff29bac1,
                                                              0xffe9c34e, 0xffff5959 };

    SpectrogramAnalyser();

    // Takes the caller's blocks, cuts them into 100 ms hops and writes a column at every hop once
    // the spectrum's ring is full. A gap in the block indices, another sample rate or an unusable
    // one clears the spectrogram first.
    void processSpectrogram (const float* left, const float* right, int numSamples,
                             std::uint64_t blockIndex, double blockSampleRate);

    // Empties the spectrum, the image and the history; the next column needs a full ring again.
    void clearSpectrogram();

    // Lower edge of a frequency row in Hz; a row's upper edge is the next row's lower edge.
    static double rowLowFrequency (int row);

    // Ramp position t in [0, 1] (clamped) to colour, as the image and its legend show it.
    static juce::Colour rampColour (float t);

    // dB value of a cell to its colour: -90 dB and below map to the first stop, 0 dB and above to
    // the last.
    static juce::Colour colourForLevel (float levelDb);

    juce::Image spectrogramImage;
    std::vector<float> spectrogramHistory;  // column c, row r at c * numRows + r; never resized
    int writeColumn = 0;
    int filledColumns = 0;
    int hopFill = 0;
    std::uint64_t lastInputBlockIndex = 0;
    std::uint64_t hopBlockCounter = 0;
    double inputSampleRate = 48000.0;

private:
    void writeSpectrumColumn();
    // Bin ranges of the frequency rows, computed once per sample rate rather than per column.
    void updateRowBins();

    // Scratch: first and last spectrum bin of each frequency row at rowBinsRate; -1 as the last bin
    // of a row above the Nyquist frequency.
    int rowFirstBin[numRows] {};
    int rowLastBin[numRows] {};
    double rowBinsRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (SpectrogramAnalyser)
};
