#pragma once

#include "engine/MeterReadings.h"

#include <cstdint>

// One published measurement: the engine's readings taken right after the last of its 1,024 frames,
// plus those frames for the display's own analysers. Copied whole through the snapshot queues.
struct MeterSnapshot
{
    static constexpr int numSamples = 1024;

    uint64_t counter = 0;    // 0: a blank snapshot that was never published
    double sampleRate = 48000.0;
    MeterReadings readings;
    float left[numSamples] {};
    float right[numSamples] {};    // a copy of left for mono input
};
