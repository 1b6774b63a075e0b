// meter-probe: measures audio files the way the editor's offline scan does and prints the readings
// as JSON lines, so engine results can be checked against other tools from a shell.

#include "ReadingsJson.h"
#include "editor/audio_files_and_report/FileMeasurement.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace
{

constexpr int exitFileFailed = 1;
// Returned only for bad arguments, before any file is opened; a file that fails gives
// exitFileFailed instead.
constexpr int exitUsage = 2;

// The numbers in this text are typed by hand, while the rate limits actually applied come from
// MeterEngine, so a change to those has to be carried over here.
const char* const helpText =
    "usage: meter-probe [--every MS] [--pro] FILE...\n"
    "\n"
    "Measures each FILE (WAV, AIFF, FLAC, Ogg Vorbis or MP3; mono or stereo) with the editor's\n"
    "offline scan: blocks of 8192 frames into a freshly prepared meter engine with its default\n"
    "settings, then the true-peak flush. Prints one JSON object per line on stdout: \"file\" (the path\n"
    "as given), every reading under its own name (per-channel readings as [left, right]), and\n"
    "\"seconds\", the wall time the file took to open and measure. Numbers read back to the exact\n"
    "doubles; infinities and NaN are written as the strings \"inf\", \"-inf\" and \"nan\".\n"
    "\n"
    "Unlike the scan, which takes 44100-192000 Hz only, any rate from 8000 to 768000 Hz is measured.\n"
    "\n"
    "options:\n"
    "  --every MS   also print the readings every MS milliseconds of audio (MS > 0, may have a\n"
    "               fraction), before the final line of each file. Point k lies at frame\n"
    "               llround(k * (MS * rate / 1000)): the nearest frame, halves away from zero.\n"
    "               Points rounding to one frame print once; frame 0 prints nothing. These lines\n"
    "               carry \"at\" (frames measured / rate, in seconds) instead of \"seconds\" and are\n"
    "               taken without the true-peak flush.\n"
    "  --pro        add \"pro\" to the final line: the pro analyser's findings over the whole file,\n"
    "               with the scan's default detection settings (phase -0.2 for 0.5 s, resonance\n"
    "               12 dB for 1 s): the last window's broadband and band correlation and mono-sum\n"
    "               loss, latched band flags, current and held resonances, and every entry of the\n"
    "               issue log with its time (seconds of audio), kind and text.\n"
    "  --help, -h   print this text and exit\n"
    "  --           end of options: every later argument is a file\n"
    "\n"
    "Errors go to stderr. A file that cannot be measured (missing, unreadable, not audio, more than\n"
    "2 channels, rate out of range, data missing or failed read) prints no final line; the other\n"
    "files are still measured. Exit status: 0 all files measured, 1 some file failed, 2 bad usage.\n";

struct Options
{
    // 0 stands for no intermediate lines; parseInterval accepts only values above it, so the
    // option cannot set it back to 0.
    double everyMs = 0.0;
    std::vector<std::string> files;
    bool pro = false;
    bool help = false;
};

void printError (const std::string& message)
{
    std::fprintf (stderr, "meter-probe: %s\n", message.c_str());
}

// A positive, finite decimal number of milliseconds, or nothing.
bool parseInterval (const std::string& text, double& ms)
{
    double value = 0.0;
    const auto* end = text.data() + text.size();
    // from_chars ignores the locale, so the decimal separator is a point everywhere. It stops at
    // the first character it cannot use, hence the test of ptr: "10ms" parses as 10 but leaves
    // "ms" over and is refused. It also reads "inf" and "nan", which the finite test turns away.
    // On failure ms keeps its old value.
    const auto [ptr, error] = std::from_chars (text.data(), end, value);

    if (error != std::errc() || ptr != end || ! std::isfinite (value) || value <= 0.0)
        return false;

    ms = value;
    return true;
}

// Returns false (after printing why) when the arguments cannot be used.
bool parseArguments (int argc, char** argv, Options& options)
{
    // Set by "--", after which even an argument such as "--pro" is taken as a file name.
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        // A lone "-" and an empty argument count as files too; probeFile then reports the empty
        // one as an error of that file, so the other files are still measured.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        {
            options.files.push_back (arg);
        }
        else if (arg == "--")
        {
            optionsEnded = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            options.help = true;
        }
        else if (arg == "--pro")
        {
            options.pro = true;
        }
        else if (arg == "--every" || arg.rfind ("--every=", 0) == 0)
        {
            // "--every" has 7 characters, so anything longer that got here starts with "--every="
            // and its value begins at index 8. "--every=" on its own gives an empty value, which
            // parseInterval refuses.
            const auto inlineValue = arg.size() > 7;

            if (! inlineValue && i + 1 >= argc)
            {
                printError ("--every needs a number of milliseconds");
                return false;
            }

            // The pre-increment consumes the following argument whatever it looks like, so
            // "--every --pro" complains about "--pro" as a number instead of switching the option
            // on.
            const std::string value = inlineValue ? arg.substr (8) : std::string (argv[++i]);

            if (! parseInterval (value, options.everyMs))
            {
                printError ("--every needs a positive number of milliseconds, not \"" + value + "\"");
                return false;
            }
        }
        else
        {
            printError ("unknown option \"" + arg + "\" (see --help)");
            return false;
        }
    }

    // Checked after the whole command line has been read, so --help is enough without a file, but
    // an unknown option beside it is still an error.
    if (! options.help && options.files.empty())
    {
        printError ("no audio file given (see --help)");
        return false;
    }

    return true;
}

void printLine (const std::string& line)
{
    std::fputs ((line + "\n").c_str(), stdout);
    // Flushed line by line so that a reader at the other end of a pipe gets each result at once
    // and output keeps its order relative to the messages on stderr.
    std::fflush (stdout);
}

// Files this tool measures and the scan does not: any rate the engine takes.
constexpr double lowestRate = MeterEngine::minSampleRate;
constexpr double highestRate = MeterEngine::maxSampleRate;

std::string rateText (double rate)
{
    // Whole rates print without a decimal point, 44100 and not 44100.0. The bound of 1e15 keeps
    // the cast to long long within range, and the finite test comes first because NaN and infinity
    // have no integer value.
    return std::isfinite (rate) && rate == std::floor (rate) && std::abs (rate) < 1e15
               ? std::to_string ((long long) rate)
               : juce::String (rate).toStdString();
}

// The scan's own text names its narrower range; here the reason is spelled out.
std::string layoutError (const ondrel::FileMeasurement& measurement)
{
    // Called only for the unsupported-layout message, which covers channels and rate alike. The
    // channel count is tested first, so with one or two channels the rate is named as the reason.
    if (measurement.numChannels < 1 || measurement.numChannels > 2)
        return std::to_string (measurement.numChannels) + " channels; only mono or stereo audio can be measured";

    return "sample rate " + rateText (measurement.sampleRate) + " Hz is outside " + rateText (lowestRate) + "-"
           + rateText (highestRate) + " Hz";
}

// Measures one file and prints its lines; returns the error text, empty on success.
std::string probeFile (const std::string& path, const Options& options)
{
    if (path.empty())
        return "empty file name";

    // Started before the file is looked up, so "seconds" includes opening it and, with --every,
    // printing the intermediate lines.
    const auto started = std::chrono::steady_clock::now();
    // getChildFile returns an absolute path as it stands and resolves a relative one against the
    // working directory. The printed lines carry the path as typed, not this resolved one.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));

    // Tested before existsAsFile, which is false for a folder as well and would report it as
    // missing.
    if (file.isDirectory())
        return "is a folder, not an audio file";

    if (! file.existsAsFile())
        return "no such file";

    // The limits are widened to the engine's range here; the remaining settings stay at their
    // defaults.
    ondrel::MeasurementOptions measuring;
    measuring.lowestRate = lowestRate;
    measuring.highestRate = highestRate;
    measuring.readingIntervalMs = options.everyMs;
    // Each line is flushed as it is printed, so if the file fails later, the lines up to that
    // point have already gone out and only the final one is lacking.
    measuring.atReadingPoint = [&] (juce::int64, const MeterReadings& readings)
    {
        // The engine's elapsed time is exactly the frames measured divided by the rate.
        printLine (ondrel::readingsJsonLine (path, readings, readings.elapsedSeconds, std::nullopt));
    };

    // Nothing asks this measurement to stop, so it always gives a result.
    const auto measurement = ondrel::measureFile (file, {}, {}, measuring);

    if (! measurement->succeeded())
        return measurement->error == ondrel::unsupportedAudioLayoutMessage ? layoutError (*measurement)
                                                                           : measurement->error.toStdString();

    // Taken before the final line is built, so the time spent writing the JSON, including the
    // analyser's part, is not counted.
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    printLine (ondrel::readingsJsonLine (path, measurement->readings, std::nullopt, seconds.count(),
                                         options.pro ? measurement->analyser.get() : nullptr));
    return {};
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parseArguments (argc, argv, options))
        return exitUsage;

    if (options.help)
    {
        std::fputs (helpText, stdout);
        return 0;
    }

    int status = 0;

    for (const auto& path : options.files)
    {
        // Fresh for each file, so that one file's error is not reported again for the next.
        std::string error;

        try
        {
            error = probeFile (path, options);
        }
        catch (const std::exception& e)
        {
            // Out of memory for a hostile header and the like: report it, never abort.
            error = std::string ("measurement failed: ") + e.what();
        }

        if (! error.empty())
        {
            printError (path + ": " + error);
            // Set but not returned, so the remaining files still get their turn; no later success
            // resets it.
            status = exitFileFailed;
        }
    }

    // A full disk or a closed output must not pass for a complete set of readings.
    if (std::fflush (stdout) != 0 || std::ferror (stdout) != 0)
    {
        // ferror remembers a write that failed earlier in the run, even when this last flush has
        // nothing left to write and succeeds.
        printError ("could not write the readings to stdout");
        status = exitFileFailed;
    }

    return status;
}
