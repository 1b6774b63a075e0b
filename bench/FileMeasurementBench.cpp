// The whole-file measurement end to end (decoding, engine, pro analysis) on a ten-minute stereo
// 48 kHz float WAV and the same audio as 16-bit FLAC (with the MD5 of its samples, as encoders
// write it), each written once, and in the same run, on the same file, ffmpeg's EBU R128 meter
// with true peak as a peer (skipped with a message when ffmpeg is not installed).
//
// Wall times (real_time) matter here: the measurement runs on several threads. The counter
// process_cpu is the CPU time of all threads of this process per iteration.

#include "editor/audio_files_and_report/FileMeasurement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchMinutes = 10;

// Something like a mix with work for every detector: a chord with vibrato, a decaying low drum, a
// little noise, a resonant ringing tone that comes and goes, and every 20 s five seconds in which
// the right channel is the inverted left.
void renderBenchAudio (int64_t start, int numFrames, float* left, float* right)
{
    const double twoPi = 6.283185307179586;
    uint32_t noise = (uint32_t) start * 2654435761u + 12345u;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto n = start + i;
        const double t = (double) n / benchRate;
        double chord = 0.0;
        const double notes[] = { 220.0, 277.18, 329.63 };

        for (int note = 0; note < 3; ++note)
        {
            const double vibrato = 1.0 + 0.003 * std::sin (twoPi * (4.5 + note) * t);
            chord += 0.05 * std::sin (twoPi * notes[note] * vibrato * t) + 0.02 * std::sin (twoPi * 2.0 * notes[note] * t);
        }

        const double beat = std::fmod (t, 0.5);
        const double drum = 0.3 * std::exp (-beat * 12.0) * std::sin (twoPi * 55.0 * beat);
        const double ring = std::fmod (t, 7.0) < 4.0 ? 0.1 * std::sin (twoPi * 2500.0 * t) : 0.0;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = 0.01 * ((double) (noise >> 8) / 8388608.0 - 1.0);
        const double mono = chord + drum + ring + hiss;
        const bool antiphase = std::fmod (t, 20.0) >= 15.0;

        left[i] = (float) mono;
        right[i] = (float) (antiphase ? -mono : 0.9 * mono + hiss);
    }
}

enum class BenchFormat { wav, flac };

struct BenchFile
{
    juce::TemporaryFile temporary;
    juce::File file = temporary.getFile();
    bool written = false;

    explicit BenchFile (int64_t total, BenchFormat format = BenchFormat::wav)
        : temporary (format == BenchFormat::wav ? ".wav" : ".flac")
    {
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return;

        std::unique_ptr<juce::AudioFormatWriter> writer (format == BenchFormat::wav
                                                             ? wav.createWriterFor (stream.get(), benchRate, 2, 32, {}, 0)
                                                             : flac.createWriterFor (stream.get(), benchRate, 2, 16, {}, 0));

        if (writer == nullptr)
            return;

        stream.release();
        const int chunk = 48000;
        std::vector<float> left ((size_t) chunk), right ((size_t) chunk);
        const float* channels[] { left.data(), right.data() };

        for (int64_t position = 0; position < total; position += chunk)
        {
            const auto frames = (int) std::min ((int64_t) chunk, total - position);
            renderBenchAudio (position, frames, left.data(), right.data());

            if (! writer->writeFromFloatArrays (channels, 2, frames))
                return;
        }

        written = true;
    }
};

const BenchFile& benchFile (BenchFormat format)
{
    constexpr auto total = (int64_t) benchMinutes * 60 * (int64_t) benchRate;
    static const BenchFile wav (total, BenchFormat::wav);

    if (format == BenchFormat::wav)
        return wav;

    static const BenchFile flac (total, BenchFormat::flac);
    return flac;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Runs ffmpeg's loudness meter over the file; the wall time in seconds, or nothing when ffmpeg
// could not be started or failed.
std::optional<double> runFfmpeg (const juce::File& file)
{
    const std::string path = file.getFullPathName().toStdString();
    std::vector<std::string> args { "ffmpeg", "-nostdin", "-v", "quiet", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-" };
    std::vector<char*> argv;

    for (auto& arg : args)
        argv.push_back (arg.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
        return std::nullopt;

    int status = 0;
    waitpid (pid, &status, 0);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    return seconds.count();
}

// Side by side also for a short file when sideBySide is true.
double measureOnce (const juce::File& file, bool sideBySide)
{
    ondrel::MeasurementOptions options;
    options.sideBySide = sideBySide;
    options.sideBySideFromFrames = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto measurement = ondrel::measureFile (file, {}, {}, options);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;

    if (! measurement.has_value() || ! measurement->succeeded())
        return -1.0;

    benchmark::DoNotOptimize (measurement->readings.integratedLufs);
    return seconds.count();
}

void wholeFile (benchmark::State& state, BenchFormat format, bool sideBySide)
{
    const auto& bench = benchFile (format);

    if (! bench.written)
    {
        state.SkipWithError ("could not write the ten-minute test file");
        return;
    }

    double cpu = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = processCpuSeconds();
        const auto seconds = measureOnce (bench.file, sideBySide);
        cpu += processCpuSeconds() - cpuBefore;

        if (seconds < 0.0)
        {
            state.SkipWithError ("the measurement failed");
            return;
        }

        state.SetIterationTime (seconds);
    }

    state.counters["process_cpu"] = benchmark::Counter (cpu, benchmark::Counter::kAvgIterations);
}

void wholeFileSideBySide (benchmark::State& state) { wholeFile (state, BenchFormat::wav, true); }
void wholeFileInOrder (benchmark::State& state) { wholeFile (state, BenchFormat::wav, false); }
void wholeFileFlacSideBySide (benchmark::State& state) { wholeFile (state, BenchFormat::flac, true); }
void wholeFileFlacInOrder (benchmark::State& state) { wholeFile (state, BenchFormat::flac, false); }

// Both in one run, alternating, so that the ratio compares like with like.
void versusFfmpeg (benchmark::State& state, BenchFormat format)
{
    const auto& bench = benchFile (format);

    if (! bench.written)
    {
        state.SkipWithError ("could not write the ten-minute test file");
        return;
    }

    if (! runFfmpeg (bench.file).has_value())
    {
        state.SkipWithError ("ffmpeg is not installed (apt-get install ffmpeg): its half of the comparison is skipped");
        return;
    }

    double ours = 0.0, theirs = 0.0;

    for (auto _ : state)
    {
        const auto oursNow = measureOnce (bench.file, true);
        const auto theirsNow = runFfmpeg (bench.file);

        if (oursNow < 0.0 || ! theirsNow.has_value())
        {
            state.SkipWithError ("a measurement failed");
            return;
        }

        ours += oursNow;
        theirs += *theirsNow;
        state.SetIterationTime (oursNow + *theirsNow);
    }

    state.counters["ondrel_s"] = benchmark::Counter (ours, benchmark::Counter::kAvgIterations);
    state.counters["ffmpeg_s"] = benchmark::Counter (theirs, benchmark::Counter::kAvgIterations);
    state.counters["ffmpeg_over_ondrel"] = theirs / ours;
}

void wholeFileVersusFfmpeg (benchmark::State& state) { versusFfmpeg (state, BenchFormat::wav); }
void wholeFileFlacVersusFfmpeg (benchmark::State& state) { versusFfmpeg (state, BenchFormat::flac); }

// Files of a few blocks, both ways: where starting the threads outweighs what they save, and so
// the length from which a measurement goes side by side.
void shortFile (benchmark::State& state)
{
    const BenchFile bench (state.range (0) * ondrel::measurementBlockFrames);
    const auto sideBySide = state.range (1) != 0;

    if (! bench.written)
    {
        state.SkipWithError ("could not write the test file");
        return;
    }

    for (auto _ : state)
    {
        const auto seconds = measureOnce (bench.file, sideBySide);

        if (seconds < 0.0)
        {
            state.SkipWithError ("the measurement failed");
            return;
        }

        state.SetIterationTime (seconds);
    }
}
} // namespace

BENCHMARK (shortFile)->ArgNames ({ "blocks", "side_by_side" })->ArgsProduct ({ { 1, 10, 40, 80, 160, 320, 640 }, { 0, 1 } })
    ->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (wholeFileSideBySide)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (wholeFileInOrder)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (wholeFileVersusFfmpeg)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (wholeFileFlacSideBySide)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (wholeFileFlacInOrder)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (wholeFileFlacVersusFfmpeg)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
