#pragma once

#include "LevelBallistics.h"
#include "LoudnessStatistics.h"
#include "MeterReadings.h"

#include <cstdint>

// The per-sample metering core: VU, PPM and RMS ballistics, sample-peak and VU holds, OL and CLIP
// latches, statistics since reset, K-weighted loudness with its gated statistics and the 4x
// true-peak estimate. No locks, no allocation after prepare; one thread at a time.
class MeterEngine
{
public:
    MeterEngine();

    void prepare (double sampleRate, int numChannels);
    void reset();
    void resetIndicators();
    void setPeakHold (double holdMs, double fallDbPerSecond);
    void setVuSettings (double holdMs, double fallDbPerSecond, double referenceDbfs, int overMode);

    // channels holds one read-only pointer per channel; only the first numChannels are read.
    void process (const float* const* channels, int numSamples);
    void process (const double* const* channels, int numSamples);

    MeterReadings& getReadings (MeterReadings& out) const;

    // Runs 32 zeros through the true-peak interpolator (end of a file); nothing else changes.
    void flushTruePeak();

    // (implementation: see MeterEngine.cpp; members follow in declaration order)
};
