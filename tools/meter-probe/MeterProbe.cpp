// meter-probe: measures audio files the way the editor's offline scan does and prints the readings
// as JSON lines, so engine results can be checked against other tools from a shell.

#include "FileMeasurement.h"
#include "ReadingsJson.h"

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
constexpr int exitUsage = 2;

const char* const helpText =
    "usage: meter-probe [--every MS] FILE...\n"
    "\n"
    "Measures each FILE (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo) the way the editor's\n"
    "offline scan does: blocks of 8192 frames into a freshly prepared meter engine with its default\n"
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
    "  --help, -h   print this text and exit\n"
    "  --           end of options: every later argument is a file\n"
    "\n"
    "Errors go to stderr. A file that cannot be measured (missing, unreadable, not audio, more than\n"
    "2 channels, rate out of range, failed read) prints no final line; the other files are still\n"
    "measured. Exit status: 0 all files measured, 1 some file failed, 2 bad usage.\n";

struct Options
{
    double everyMs = 0.0;
    std::vector<std::string> files;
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
    const auto [ptr, error] = std::from_chars (text.data(), end, value);

    if (error != std::errc() || ptr != end || ! std::isfinite (value) || value <= 0.0)
        return false;

    ms = value;
    return true;
}

// Returns false (after printing why) when the arguments cannot be used.
bool parseArguments (int argc, char** argv, Options& options)
{
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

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
        else if (arg == "--every" || arg.rfind ("--every=", 0) == 0)
        {
            const auto inlineValue = arg.size() > 7;

            if (! inlineValue && i + 1 >= argc)
            {
                printError ("--every needs a number of milliseconds");
                return false;
            }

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
    std::fflush (stdout);
}

// Measures one file and prints its lines; returns the error text, empty on success.
std::string probeFile (juce::AudioFormatManager& formats, const std::string& path, double everyMs)
{
    if (path.empty())
        return "empty file name";

    const auto started = std::chrono::steady_clock::now();
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));

    if (file.isDirectory())
        return "is a folder, not an audio file";

    if (! file.existsAsFile())
        return "no such file";

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return "Unsupported or unreadable audio file";

    const auto sampleRate = reader->sampleRate;
    const auto measurement = ondrel::measureReader (*reader, everyMs, [&] (juce::int64 frame, const MeterReadings& readings)
    {
        printLine (ondrel::readingsJsonLine (path, readings, (double) frame / sampleRate, std::nullopt));
    });

    if (! measurement.succeeded())
        return measurement.error.toStdString();

    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    printLine (ondrel::readingsJsonLine (path, measurement.readings, std::nullopt, seconds.count()));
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

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int status = 0;

    for (const auto& path : options.files)
    {
        std::string error;

        try
        {
            error = probeFile (formats, path, options.everyMs);
        }
        catch (const std::exception& e)
        {
            // Out of memory for a hostile header and the like: report it, never abort.
            error = std::string ("measurement failed: ") + e.what();
        }

        if (! error.empty())
        {
            printError (path + ": " + error);
            status = exitFileFailed;
        }
    }

    // A full disk or a closed output must not pass for a complete set of readings.
    if (std::fflush (stdout) != 0 || std::ferror (stdout) != 0)
    {
        printError ("could not write the readings to stdout");
        status = exitFileFailed;
    }

    return status;
}
