#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <cstdint>

// The editor's spectrum: a 16384-point transform over the newest stereo samples, the spectrum of
// the last computation and a held spectrum that falls 36 dB per second of input. Levels are in dB
// relative to a full-scale sine. Message thread only; nothing allocates after construction.
// The fields are public because painting reads the held spectrum, the fill state and the rate.
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder;       // 16384 samples
    static constexpr int numBins = fftSize / 2 + 1;     // bins 0..8192
    static constexpr float floorDb = -120.0f;           // floor of the held spectrum

    SpectrumAnalyser();

    // Forgets the samples and shows the floor everywhere; the ring contents are simply refilled.
    void reset();

    // Appends a block. A block index that does not follow the last one (0 = none since the last
    // reset) or another sample rate restarts the analyser first. Non-finite samples count as
    // silence; a block without a usable sample rate or sample pointers restarts the analyser and is
    // dropped, since its samples cannot be placed on the frequency axis.
    void pushSamples (const float* left, const float* right, int numSamples,
                      std::uint64_t blockIndex, double blockSampleRate);

    // True when a new spectrum was computed: needs a full ring and new samples since the last one.
    bool computeSpectrum();

    // Held level at a frequency, interpolated in amplitude between the two nearest bins.
    float spectrumLevelAt (double frequencyHz) const;

    // What a block needs to be taken at all: a finite, positive rate of at most 10 MHz (which keeps
    // a 100 ms hop well inside an int) and sample pointers when it has samples.
    static bool isUsableBlock (const float* left, const float* right, int numSamples, double rate);

    // Whether a block continues the history of the last one (block index 0 = none yet).
    static bool continuesHistory (std::uint64_t lastIndex, double lastRate, std::uint64_t blockIndex, double rate);

    juce::dsp::FFT fft;
    float sampleRing[2][fftSize];
    float window[fftSize];
    float fftBuffer[2 * fftSize];
    // Output of the one complex transform that carries both channels (left real, right imaginary)
    // in place of a real-only transform per channel: half the work, and on FFTW the in-place real
    // transform takes a fresh buffer from the heap on every call.
    std::complex<float> transformOutput[fftSize];
    float leftMagnitude[numBins];
    float heldSpectrumDb[numBins];
    float spectrumDb[numBins];
    int writePosition = 0;
    int filled = 0;
    int pendingSamples = 0;
    std::uint64_t lastBlockIndex = 0;
    double sampleRate = 48000.0;
    double windowSum = 0.0;

private:
    void transformBothChannels();
    // Left magnitudes into leftMagnitude, right ones into fftBuffer, from transformOutput.
    void separateChannelMagnitudes();

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
