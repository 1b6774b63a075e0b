#pragma once

#include "engine/MeterReadings.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace probetest
{

// The audio a test writes into a file, as the reader will hand it back for lossless files.
struct TestSignal
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;

    int numChannels() const { return (int) channels.size(); }
    int64_t numFrames() const { return channels.empty() ? 0 : (int64_t) channels[0].size(); }
};

// Seeded noise and tones at moderate level. For integer files (bits 16 or 24) every sample lies on
// the file's integer grid, so the file holds it exactly; a few samples sit at -1.0 (a clip).
// bits 32 means a float file: the signal then also holds out-of-range, infinite and NaN samples.
TestSignal makeSignal (double sampleRate, int numChannels, int64_t numFrames, int bits, uint32_t seed);

// A sine per channel (amplitude given per channel), for the lossy codec.
TestSignal makeSine (double sampleRate, int numChannels, int64_t numFrames, double frequency, std::vector<double> amplitudes);

enum class Container { wav, aiff, flac, ogg, mp3 };

// A file a test writes from makeSignal: its container and layout.
struct AudioFileCase
{
    const char* name;
    Container container;
    const char* extension;
    int bits;  // 32: float WAV
    int channels;
    double rate;
    int64_t frames;
};

// Writes the signal with JUCE's writer for the container (MP3 with LAME, 192 kbit/s and its info
// frame). Integer files get the samples' exact codes; float WAV (bits 32), Ogg and MP3 get the
// floats. Returns false when no writer could be made.
bool writeAudioFile (const juce::File& file, Container container, int bits, const TestSignal& signal);

// What a fresh engine prepared for the signal reads after its first `frames` frames, fed in one
// call; with `flush` the true-peak estimate is finished as at the end of a file.
MeterReadings referenceReadings (const TestSignal& signal, int64_t frames, bool flush);

// Every field of two records agrees exactly (NaN equals NaN), reported per field name.
void expectSameReadings (const MeterReadings& expected, const MeterReadings& actual, const std::string& context);

// One output line of the tool, parsed back. Missing or mistyped fields, and names that are not
// readings, are reported as test failures.
struct ProbeLine
{
    bool parsed = false;
    std::string file;
    std::optional<double> at;
    std::optional<double> seconds;
    MeterReadings readings;
};

ProbeLine parseProbeLine (const std::string& line);

std::vector<std::string> splitLines (const std::string& text);

struct ProcessResult
{
    bool started = false;
    bool exitedNormally = false;  // false when a signal ended it: a crash
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs the built tool with the arguments and collects stdout and stderr separately; with
// `stdoutPath`, stdout goes to that file instead.
ProcessResult runProbe (const std::vector<std::string>& args, const char* stdoutPath = nullptr);

// Runs the tool on one file it must measure: a clean run with exactly one line, parsed. On any
// failure (recorded as such) the result is not `parsed`.
ProbeLine probeOneFile (const std::string& path);

// The tool ran, ended by itself with status 0 and printed nothing on stderr.
::testing::AssertionResult ranCleanly (const ProcessResult& result);

// Names parameterised tests after the `name` of their case.
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& testCase) const
    {
        return testCase.param.name;
    }
};

// A folder of its own under the system's temporary folder, made atomically (no other test or
// process can be handed the same one) and deleted with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }

private:
    juce::File folder;
};

} // namespace probetest
