#pragma once

#include <cstdint>
#include <limits>

// One complete measurement result of the metering engine. A plain value record, copied whole;
// index 0 of a per-channel field is the left (or only) channel, index 1 the right channel.
// -100 marks a value not measured yet, -inf measured silence, +inf an event that has not happened.
struct MeterReadings
{
    static constexpr double notMeasured = -100.0;
    static constexpr double never = std::numeric_limits<double>::infinity();

    int32_t numChannels = 2;
    double ppmDb[2] { notMeasured, notMeasured };
    double rmsDb[2] { notMeasured, notMeasured };
    double vuDb[2] { notMeasured, notMeasured };
    double maxVuDb[2] { notMeasured, notMeasured };
    double crestDb[2] { notMeasured, notMeasured };
    double peakHoldDb[2] { notMeasured, notMeasured };
    double vuPeakHoldDb[2] { notMeasured, notMeasured };
    double secondsSinceOver[2] { never, never };
    double secondsSinceClip[2] { never, never };
    bool clipLatched[2] { false, false };
    double peakSinceResetDb[2] { notMeasured, notMeasured };
    double rmsSinceResetDb[2] { notMeasured, notMeasured };
    double dcOffset[2] { 0.0, 0.0 };
    double peak100msDb[2] { notMeasured, notMeasured };
    double rms100msDb[2] { notMeasured, notMeasured };
    double maxMomentaryLufs = notMeasured;
    double maxShortTermLufs = notMeasured;
    double truePeakDb = notMeasured;
    double momentaryLufs = notMeasured;
    double shortTermLufs = notMeasured;
    double integratedLufs = notMeasured;
    double loudnessRange = 0.0;
    double correlation = 0.0;
    double balance = 0.0;
    double elapsedSeconds = 0.0;
    double plrDb = 0.0;
    double crestFactorDb = 0.0;
    uint64_t clippedSamples = 0;
    uint64_t invalidSamples = 0;
    bool momentaryValid = false;
    bool shortTermValid = false;
    bool integratedValid = false;
    bool loudnessRangeValid = false;
};
