#pragma once

#include "InstructionSet.h"
#include "LevelBallistics.h"
#include "LoudnessStatistics.h"
#include "MeterReadings.h"
#include "TruePeakInterpolator.h"

#include <cstdint>

// The per-sample metering core: VU, PPM and RMS ballistics, sample-peak and VU holds, OL and CLIP
// latches, statistics since reset, K-weighted loudness with its gated statistics and the 4x
// true-peak estimate. No locks, no allocation after prepare; one thread at a time.
//
// The engine is large (two loudness histograms): embed it in a heap object or allocate it on the
// heap, never on a stack.
class MeterEngine
{
public:
    MeterEngine();

    // Rates outside 8 kHz … 768 kHz are clamped (a rate that is not a positive finite number gives
    // 48 kHz); the channel count is clamped to 1 … 2. Ends in reset().
    void prepare (double sampleRate, int numChannels);
    void reset();
    void resetIndicators();
    void setPeakHold (double holdMs, double fallDbPerSecond);
    void setVuSettings (double holdMs, double fallDbPerSecond, double referenceDbfs, int overMode);

    // channels holds one read-only pointer per channel; only the first numChannels are read.
    // A null channel reads as digital silence; a null array or numSamples <= 0 changes nothing.
    void process (const float* const* channels, int numSamples);
    void process (const double* const* channels, int numSamples);

    MeterReadings& getReadings (MeterReadings& out) const;

    // Runs 32 zeros through the true-peak interpolator (end of a file); nothing else changes.
    void flushTruePeak();

    //==============================================================================================
    // Read-only view of the internal state, for tests and diagnostics.
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    const KWeightingFilter& getKWeighting (int ch) const noexcept { return kWeighting[ch & 1]; }
    const VuFilter& getVuFilter (int ch) const noexcept { return vuFilter[ch & 1]; }
    const PpmEnvelope& getPpm (int ch) const noexcept { return ppm[ch & 1]; }
    const RmsWindow& getRms (int ch) const noexcept { return rms[ch & 1]; }
    const PeakHold& getSamplePeakHold (int ch) const noexcept { return samplePeakHold[ch & 1]; }
    const PeakHold& getVuPeakHold (int ch) const noexcept { return vuPeakHold[ch & 1]; }
    double getOverThreshold() const noexcept { return overThreshold; }
    int getOverMode() const noexcept { return overMode; }
    const double (&getTruePeakTaps() const noexcept)[truePeakPhases][truePeakTapsPerPhase] { return truePeakTaps; }
    const double (&getTruePeakHistory (int ch) const noexcept)[truePeakTapsPerPhase] { return truePeakHistory[ch & 1]; }
    double getTruePeakMax() const noexcept { return truePeakMax; }
    uint64_t getBlocks20ms() const noexcept { return blocks20ms; }
    uint64_t getBlocks100ms() const noexcept { return blocks100ms; }
    uint64_t getNext20msAt() const noexcept { return next20msAt; }
    uint64_t getNext100msAt() const noexcept { return next100msAt; }

    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    // Engines constructed from now on use at most this instruction set (by default the widest the
    // processor runs). Every set gives bit-identical readings; this exists so that tests and
    // diagnostics can run each code path. Not for the audio thread.
    static void setInstructionSetLimit (InstructionSet widest) noexcept;
    InstructionSet getInstructionSet() const noexcept { return instructionSet; }

private:
    static constexpr int ring100msSize = 30;
    static constexpr int ring20msSize = 150;

    // Frames measured per pass of the inner loops; blocks are cut there and at every 20 ms and
    // 100 ms boundary.
    static constexpr int chunkFrames = 512;

    double sampleRate = 48000.0;
    int32_t numChannels = 2;
    KWeightingFilter kWeighting[2];
    VuFilter vuFilter[2];
    PpmEnvelope ppm[2];
    RmsWindow rms[2];
    PeakHold samplePeakHold[2];
    PeakHold vuPeakHold[2];
    double maxVuSinceClear[2] {};
    bool clipLatched[2] {};
    bool overLatched[2] {};
    uint64_t lastOverSample[2] {};
    uint64_t lastClipSample[2] {};
    double overThreshold = 0.12589254117941673;  // 10^-0.9: -18 dBFS
    int32_t overMode = 0;
    double truePeakHistory[2][truePeakTapsPerPhase] {};
    double truePeakTaps[truePeakPhases][truePeakTapsPerPhase] {};
    double peakSinceReset[2] {};
    double sumSquares[2] {};
    double sum[2] {};
    double sumSquares100ms[2] {};
    double peak100ms[2] {};
    double ring100ms[ring100msSize] {};
    double ring20ms[ring20msSize] {};
    double energy20ms = 0.0;
    int32_t samplesIn20ms = 0;
    int32_t ring20msIndex = 0;
    uint64_t blocks20ms = 0;
    uint64_t next20msAt = 960;
    LoudnessHistogram integratedHistogram;
    LoudnessHistogram rangeHistogram;
    uint64_t samples = 0;
    uint64_t clippedSamples = 0;
    uint64_t invalidSamples = 0;
    uint64_t blocks100ms = 0;
    int32_t samplesIn100ms = 0;
    int32_t ring100msIndex = 0;
    uint64_t next100msAt = 4800;
    double energy100ms = 0.0;
    double sumLR = 0.0;
    double truePeakMax = 0.0;
    MeterReadings readings;

    // Working storage of one pass (not state): each channel's measured samples behind the 31
    // samples the true-peak interpolator still needs from before the pass.
    double frameWork[2][truePeakLookBehind + chunkFrames] {};
    InstructionSet instructionSet = InstructionSet::portable;
    TruePeakBlockFunction truePeakBlock = nullptr;

    template <typename Sample>
    void processSamples (const Sample* const* channels, int numSamples);

    template <typename Sample>
    void loadChannel (int ch, const Sample* source, int numFrames);

    void measureFrames (int numFrames);

    template <int channelCount>
    void measureFramesPortable (int numFrames);

    template <int channelCount>
    __attribute__ ((target ("avx2"))) void measureFramesAvx2 (int numFrames);

    template <int channelCount>
    void measureLevels (int numFrames);

    template <int channelCount>
    void measureEnergies (int numFrames);

    void runTruePeak (int numFrames);
    void close20msBlock();
    void update100ms();
    double meanOfLast20msBlocks (int n) const;
    double meanOfLast100msBlocks (int n) const;
    static double meanOfNewest (const double* ring, int ringSize, int writeIndex, int n);

    // A new momentary or short-term value: the value and its flag are replaced, the maximum only
    // grows.
    static void publishLoudness (double lufs, double& value, double& maximum, bool& valid);
};
