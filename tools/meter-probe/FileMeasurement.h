#pragma once

#include "engine/MeterEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace ondrel
{

// Where intermediate readings are taken while a file is measured: point k (k = 1, 2, ...) lies at
// frame llround (k * intervalMs * sampleRate / 1000), i.e. to the nearest frame with halves away
// from zero. Points that round to the same frame give one point, frame 0 gives none (nothing has
// been measured there), so an interval shorter than a frame yields a point at every frame.
class ReadingPoints
{
public:
    // intervalMs <= 0 or not finite: no points at all.
    ReadingPoints (double intervalMs, double sampleRate);

    // The first point after the frame of the previous call (or after frame 0), or -1 when that
    // point lies beyond lastFrame.
    juce::int64 next (juce::int64 lastFrame);

private:
    double framesPerPoint = 0.0;
    juce::int64 index = 0;
    juce::int64 previous = 0;
};

struct FileMeasurement
{
    MeterReadings readings;  // a default record when the measurement failed
    juce::String error;      // empty when every frame was measured

    bool succeeded() const { return error.isEmpty(); }
};

// Frames read and measured per block, like the offline scan (the last block of a file is shorter).
constexpr int measurementBlockFrames = 8192;

// Rates outside the engine's own range are refused rather than measured at a clamped rate: far
// below it the loudness filters are meaningless, far above it a hostile header asks for an absurd rate.
constexpr double lowestMeasurableRate = MeterEngine::minSampleRate;
constexpr double highestMeasurableRate = MeterEngine::maxSampleRate;

// Called at every reading point with the frames measured so far and the readings there.
using ReadingPointCallback = std::function<void (juce::int64 frame, const MeterReadings&)>;

// Measures every frame of the reader the way the offline scan does: a heap-allocated engine
// prepared for the reader's rate and channels, reads of 8,192 frames into one buffer, then the
// true-peak flush and the final readings. With reading points, the engine is fed in chunks that
// end on them and the callback gets the readings there (before the flush). The reader must be
// mono or stereo at a rate within the measurable range; a failed read discards the measurement.
FileMeasurement measureReader (juce::AudioFormatReader& reader,
                               double intervalMs = 0.0,
                               const ReadingPointCallback& atPoint = {});

} // namespace ondrel
