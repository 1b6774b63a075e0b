#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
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

// Mean power around each bin for the resonance search: the bins within max(10, 0.12·k) of bin k,
// leaving out the peak and three bins on each side. A noisy spectrum has over a thousand local
// maxima per hop, so the sums come from prefix sums instead of re-adding up to 983 bins each time.
// The prefix is kept as an unevaluated pair of doubles (value plus rounding error), so a loud peak
// elsewhere in the spectrum does not wash out the sum of a quiet neighbourhood.
class NeighbourhoodMeans
{
public:
    static constexpr int numBins = 4097;

    void prepare (const float* power);    // bins 0..4096
    double meanAround (int bin) const;    // bin 4..4092, after prepare

private:
    double rangeSum (int first, int last) const;    // bins first..last inclusive

    double prefix[numBins + 1] {};      // prefix[j] + prefixError[j] = sum of bins 0..j-1
    double prefixError[numBins + 1] {};
};

// A peak of one hop's power spectrum that qualifies as a resonance, before its duration is known.
struct ResonanceCandidate
{
    int bin = 0;
    double levelDb = 0.0;
    double prominenceDb = 0.0;
};

// No two neighbouring bins can both be local maxima, so bins 4..4092 hold at most 2045 candidates.
constexpr int maxResonanceCandidates = 2048;

// The first half of the resonance search over a power spectrum (bins 0..4096), which depends on the
// spectrum alone: the local maxima between 30 Hz and 18 kHz above -60 dB whose prominence reaches
// prominenceDb, in ascending bin order. Returns their count.
int findResonanceCandidates (const float* power, double sampleRate, double prominenceDb,
                             NeighbourhoodMeans& means, ResonanceCandidate* candidates);

// The second half: every bin's duration is written to sustain (bins 4..4092; 0 where no candidate
// lies), continuing from previousSustain; the three most prominent candidates that have lasted
// sustainSeconds go into slots. Returns the slot count.
int sustainResonances (const ResonanceCandidate* candidates, int numCandidates, const double* previousSustain,
                       double* sustain, double sampleRate, double sustainSeconds, ResonancePeak* slots);

// Both halves of one hop's resonance search.
int findSustainedResonances (const float* power, const double* previousSustain, double* sustain,
                             double sampleRate, double prominenceDb, double sustainSeconds,
                             NeighbourhoodMeans& means, ResonancePeak* slots);

// Merges a sustained resonance into the held list: the first held entry near its frequency keeps the
// larger level, prominence and duration; otherwise it is appended while the list has room.
// Returns the new count.
int holdResonance (ResonancePeak* held, int heldCount, int capacity, const ResonancePeak& peak,
                   double sampleRate);

// Pro detection: sustained negative correlation (broadband and in five bands) and sustained
// narrow resonances, with latched flags and a log of the issues found. One thread at a time.
// About 510 kB: make it on the heap.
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
    static constexpr double issueSpacingSeconds = 3.0;

    // The phase bands' edges.
    static constexpr PhaseBand bandTable[numBands] = {
        { 20.0, 120.0 },
        { 120.0, 500.0 },
        { 500.0, 2000.0 },
        { 2000.0, 6000.0 },
        { 6000.0, 20000.0 },
    };

    static_assert (NeighbourhoodMeans::numBins == numBins, "the resonance search works on the hop's bins");

    // What a hop measures from its window alone, before it is weighed against earlier hops.
    struct WindowMeasures
    {
        double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
        double bandLL[numBands] {}, bandRR[numBands] {}, bandLR[numBands] {};
        int numCandidates = 0;
        ResonanceCandidate candidates[maxResonanceCandidates] {};
    };

    // One window measured away from the analyser: its samples laid out as the analyser's ring holds
    // them at the hop, and what measuring them gave. About 115 kB.
    struct MeasuredWindow
    {
        float ring[2][fftSize] {};
        int writePosition = 0;    // the oldest sample
        WindowMeasures measures;
    };

    // The transforms, power spectrum and candidate search of measuring one window: one for each
    // thread that measures windows. About 270 kB.
    struct WindowScratch
    {
        std::complex<float> fftInput[fftSize] {};
        std::complex<float> fftOutput[fftSize] {};
        std::complex<float> leftSpectrum[fftSize] {};
        float power[numBins] {};
        NeighbourhoodMeans means;
    };

    ProAnalyser();

    // Appends samples and analyses every hop that falls due. A blockIndex that does not follow the
    // previous push, or a new sampleRate, restarts the window. Calls without samples, with a missing
    // channel or with a sample rate that is not positive and finite are ignored.
    void pushSamples (const float* left, const float* right, int numSamples, uint64_t blockIndex, double sampleRate);

    // Analysing one continuous stream on several threads. measureWindow does the heavy half of a
    // hop (transforms, sums, candidate search) for the window in `target.ring`; it reads nothing of
    // the analyser but its transform and window function, so it may run for several windows at once
    // while the analyser is fed. This pushSamples then works like the other, except that each hop
    // that falls due takes the next window from nextWindow (measured with the same rate and
    // prominence threshold, in the order the hops fall due) instead of measuring its own ring.
    // After the last push, restoreSpectra with the last hop's window leaves the transforms and the
    // power spectrum as measuring in place would have; then every field is the same.
    void measureWindow (MeasuredWindow& target, WindowScratch& scratch, double windowSampleRate, double prominenceDb) const;
    using MeasuredWindowSource = std::function<const MeasuredWindow& ()>;
    void pushSamples (const float* left, const float* right, int numSamples, uint64_t blockIndex, double sampleRate,
                      const MeasuredWindowSource& nextWindow);
    void restoreSpectra (const MeasuredWindow& lastHop);

    // Infinity and NaN (exponent bits all ones) are analysed as silence.
    static float finiteOrZero (float sample) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : sample;
    }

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
    std::vector<IssueEntry> issues;    // oldest first; capacity for all entries is reserved once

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
    NeighbourhoodMeans neighbourhood;    // scratch of the resonance search
    WindowMeasures measures;             // scratch of a hop

    void restartWindow();
    template <typename AnalyseHop>
    void intake (const float* left, const float* right, int numSamples, uint64_t blockIndex, double newSampleRate,
                 AnalyseHop&& analyseHop);
    void analyse();
    void measure (const float (&ring)[2][fftSize], int oldest, double rate, double prominenceDb,
                  std::complex<float>* input, std::complex<float>* output, std::complex<float>* left, float* binPower,
                  NeighbourhoodMeans& means, WindowMeasures& out) const;
    void applyMeasures (const WindowMeasures& hop);
    void applyBroadband (const WindowMeasures& hop, double hopSeconds);
    void applyBands (const WindowMeasures& hop, double hopSeconds);
    void applyResonances (const WindowMeasures& hop);
    bool issueDue (int kind) const;
    void logIssue (int kind, const juce::String& text);

    friend struct ProAnalyserInspector;    // tests compare every field

    JUCE_DECLARE_NON_COPYABLE (ProAnalyser)
};

} // namespace ondrel
