#pragma once

#include "engine/MeterEngine.h"
#include "engine/ProAnalyser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>

namespace ondrel
{

// The texts a measurement ends with when it cannot measure the whole file.
extern const juce::String unreadableAudioFileMessage;    // "Unsupported or unreadable audio file"
extern const juce::String unsupportedAudioLayoutMessage; // "Scan requires mono/stereo audio at 44.1–192 kHz"
extern const juce::String readFailedMessage;             // "Read failed; partial scan discarded"

// The four detection settings, as the scan takes them from the processor when it starts.
struct DetectionSettings
{
    float phaseThreshold = -0.2f;
    float phaseSustain = 0.5f;
    float resonanceProminence = 12.0f;
    float resonanceSustain = 1.0f;
};

struct FileMeasurement
{
    MeterReadings readings;                 // a default record when the file was refused before measuring
    juce::String error;                     // empty when every frame was measured
    std::shared_ptr<ProAnalyser> analyser;  // made for every measurement, also one that fails

    // What the reader reported (0 when there was none), for callers that word their own messages.
    int numChannels = 0;
    double sampleRate = 0.0;

    bool succeeded() const { return error.isEmpty(); }
};

// Frames read and measured per block (the last block of a file is shorter).
constexpr int measurementBlockFrames = 8192;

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

// Called at every reading point with the frames measured so far and the readings there.
using ReadingPointCallback = std::function<void (juce::int64 frame, const MeterReadings&)>;

// Asked before every block; true ends the measurement without a result.
using ShouldStop = std::function<bool()>;

struct MeasurementOptions
{
    // The rates measured; others end in unsupportedAudioLayoutMessage. The engine's own limits are
    // the widest sensible range.
    double lowestRate = 44100.0;
    double highestRate = 192000.0;

    // With an interval, the engine is fed in chunks that end on the reading points and the callback
    // gets the readings there (before the true-peak flush), on the thread that runs the engine.
    double readingIntervalMs = 0.0;
    ReadingPointCallback atReadingPoint;

    // Decoding, the engine and the analyser's transforms on threads of their own, for files of at
    // least sideBySideFromFrames frames: below 40 to 70 blocks (depending on the machine's load),
    // setting the threads up costs more than they save. The results are the same either way; when
    // the threads cannot be started, the file is measured in order.
    bool sideBySide = true;
    juce::int64 sideBySideFromFrames = 64 * (juce::int64) measurementBlockFrames;
};

// Measures a whole file the way the offline scan does: a reader from a format manager with the
// basic formats (whose readers fail rather than invent silence where data is missing), the channel
// and rate rules, a heap engine prepared for the file with its default hold and VU settings, blocks
// of 8,192 frames into one buffer, and a pro analyser with the detection settings that is made
// before the file is judged and sees mono as left and right, block indices from 1. Then the
// true-peak flush and the readings. shouldStop is asked before every block; nothing is returned
// when it says stop.
std::optional<FileMeasurement> measureFile (const juce::File& file,
                                            const DetectionSettings& settings,
                                            const ShouldStop& shouldStop,
                                            const MeasurementOptions& options = {});

// The same from an open reader (the steps after the format manager); a reader whose length is
// below 0 counts as unreadable.
std::optional<FileMeasurement> measureReader (juce::AudioFormatReader& reader,
                                              const DetectionSettings& settings,
                                              const ShouldStop& shouldStop,
                                              const MeasurementOptions& options = {});

} // namespace ondrel
