#pragma once

// The two ways FileMeasurement.cpp feeds a file's blocks to the engine and the analyser: one after
// the other on the calling thread, or side by side on threads of their own. Both give the same
// results; nothing outside the measurement uses this.

#include "FileMeasurement.h"

namespace ondrel::measurement
{

// Feeds the engine block by block, cutting the blocks at the reading points.
class EngineFeed
{
public:
    EngineFeed (MeterEngine& engine, int numChannels, double sampleRate, juce::int64 length,
                const MeasurementOptions& options);

    void feed (const juce::AudioBuffer<float>& block, int numFrames);

private:
    MeterEngine& engine;
    const int numChannels;
    const juce::int64 length;
    const ReadingPointCallback& atPoint;
    ReadingPoints points;
    juce::int64 position = 0;
    juce::int64 nextPoint = -1;
    MeterReadings pointReadings;
};

struct Feed
{
    juce::AudioFormatReader& reader;
    MeterEngine& engine;
    ProAnalyser& analyser;
    double prominenceDb;    // the analyser's threshold, for windows measured away from it
    const ShouldStop& shouldStop;
    const MeasurementOptions& options;
};

enum class FeedEnd
{
    complete,
    readFailed,
    stopped
};

FeedEnd feedInOrder (const Feed& feed);
FeedEnd feedSideBySide (const Feed& feed);

} // namespace ondrel::measurement
