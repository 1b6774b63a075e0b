#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <cstdint>
#include <vector>

namespace ondrel
{

struct PhaseBand
{
    double lowHz = 0.0;
    double highHz = 0.0;
    double correlation = 0.0;
    double monoLossDb = 0.0;
    bool active = false;
};

struct ResonancePeak
{
    double frequencyHz = 0.0;
    double levelDb = -120.0;
    double prominenceDb = 0.0;
    double sustainSeconds = 0.0;
};

struct IssueEntry
{
    double time = 0.0;
    juce::String text;
};

double normalisedCorrelation (double sumLR, double sumLL, double sumRR);
double monoSumLossDb (double sumLR, double sumLL, double sumRR);

// Pro detection: sustained negative correlation (broadband and in five bands) and sustained
// narrow resonances, with latched flags and a log of the issues found. One thread at a time.
class ProAnalyser
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;     // 8192-sample window
    static constexpr int hopSize = fftSize / 2;       // analysed every 4096 samples
    static constexpr int numBins = fftSize / 2 + 1;   // 4097
    static constexpr int numBands = 5;
    static constexpr int maxCurrentResonances = 3;
    static constexpr int maxHeldResonances = 512;
    static constexpr int maxIssues = 100;
    static constexpr int numIssueKinds = 7;

    ProAnalyser();

    void pushSamples (const float* left, const float* right, int numSamples, uint64_t blockIndex, double sampleRate);
    void reset();
    void clearHeldFlags();

    // The fields below follow the analyser's data layout; results are read in place by the
    // owning thread, the four settings are written directly.
private:
    juce::dsp::FFT fft { fftOrder };
    float sampleRing[2][fftSize] {};
    float window[fftSize] {};
    std::complex<float> fftInput[fftSize] {};
    std::complex<float> fftOutput[fftSize] {};
    std::complex<float> leftSpectrum[fftSize] {};
    float power[numBins] {};
    double previousBinSustain[numBins] {};
    double binSustain[numBins] {};

public:
    PhaseBand bands[numBands] {};

private:
    double bandLowTime[numBands] {};

public:
    ResonancePeak currentResonances[maxCurrentResonances] {};
    ResonancePeak heldResonances[maxHeldResonances] {};
    bool heldBandIssues[numBands] {};
    int heldResonanceCount = 0;
    std::vector<IssueEntry> issues;

private:
    double lastIssueTime[numIssueKinds] {};
    int writePosition = 0;
    int filled = 0;
    int samplesSinceAnalysis = 0;

public:
    int currentResonanceCount = 0;

private:
    uint64_t lastBlockIndex = 0;
    double sampleRate = 48000.0;

public:
    double analysedSeconds = 0.0;

private:
    double broadbandLowTime = 0.0;

public:
    double broadbandCorrelation = 0.0;
    double broadbandMonoLossDb = 0.0;
    double phaseThreshold = -0.2;
    double phaseSustain = 0.5;
    double resonanceProminence = 12.0;
    double resonanceSustain = 1.0;
    bool signalActive = false;
    bool broadbandIssue = false;

private:
    void analyse();
    void logIssue (int kind, const juce::String& text);
};

} // namespace ondrel
