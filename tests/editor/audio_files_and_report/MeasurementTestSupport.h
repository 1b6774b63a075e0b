#pragma once

// Helpers for the tests of the whole-file measurement: a reader that serves samples from memory,
// the analyser a file's samples should leave behind, and a field-by-field comparison of analysers.

#include "probe/ProbeTestSupport.h"
#include "editor/audio_files_and_report/FileMeasurement.h"

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace ondrel
{

// Reaches every field of an analyser, the private ones included.
struct ProAnalyserInspector
{
    static uint64_t lastBlockIndex (const ProAnalyser& analyser) { return analyser.lastBlockIndex; }

    // Every field agrees exactly (the transform object and the scratch of the resonance search
    // aside, which carry no results); differences are reported per field.
    static void expectSame (const ProAnalyser& expected, const ProAnalyser& actual, const std::string& context);
};

} // namespace ondrel

namespace probetest
{

// Serves a signal as a reader would, records every read (start, length) and can fail from a frame on.
class MemoryReader : public juce::AudioFormatReader
{
public:
    MemoryReader (TestSignal source, int channelCount, double rate);
    explicit MemoryReader (TestSignal source);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    TestSignal signal;
    std::vector<std::pair<juce::int64, int>> reads;
    juce::int64 failFrom = std::numeric_limits<juce::int64>::max();
};

using Reads = std::vector<std::pair<juce::int64, int>>;

// A fresh analyser with the settings, fed the signal's first `frames` frames in blocks of 8,192
// with block indices from 1 (mono as left and right), as a file measurement feeds it.
std::unique_ptr<ondrel::ProAnalyser> referenceAnalyser (const TestSignal& signal, int64_t frames,
                                                        const ondrel::DetectionSettings& settings = {});

// A signal that keeps every detector busy: a resonant tone that comes and goes, noise, a chord,
// and stretches where the right channel is inverted, in the lows only or in the highs only (phase
// issues broadband and by band); a NaN, an infinity and a clip in the first channel.
TestSignal troubledSignal (double rate, int channels, double seconds);

// Both ways of feeding, for tests that must hold for each.
struct FeedingCase
{
    const char* name;
    bool sideBySide;
};

inline const FeedingCase feedingCases[] { { "in_order", false }, { "side_by_side", true } };

// Side by side also for the short files that are otherwise measured in order.
inline ondrel::MeasurementOptions feedingOptions (bool sideBySide)
{
    ondrel::MeasurementOptions options;
    options.sideBySide = sideBySide;
    options.sideBySideFromFrames = 0;
    return options;
}

} // namespace probetest
