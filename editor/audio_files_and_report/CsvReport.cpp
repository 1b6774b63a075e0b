#include "CsvReport.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace csv_report
{
namespace
{
// A value the report leaves empty: not measured yet, or without meaning for this reading.
constexpr double absent = std::numeric_limits<double>::quiet_NaN();

double ifValid (bool valid, double value)
{
    return valid ? value : absent;
}

// A channel's crest factor means something once its level since reset is a number (silence
// gives minus infinity).
double crest (const MeterReadings& r, int channel)
{
    return ifValid (std::isfinite (r.rmsSinceResetDb[channel]), r.crestDb[channel]);
}

struct MetricRow
{
    const char* name;
    const char* unit;
    double (*value) (const Captures&);
};

// The metric lines, in the order they are written.
const MetricRow metricRows[] {
    { "duration", "s", [] (const Captures& c) { return c.readings.elapsedSeconds; } },
    { "target", "LUFS", [] (const Captures& c) { return (double) c.target; } },
    { "integrated", "LUFS", [] (const Captures& c) { return ifValid (c.readings.integratedValid, c.readings.integratedLufs); } },
    { "momentary", "LUFS", [] (const Captures& c) { return ifValid (c.readings.momentaryValid, c.readings.momentaryLufs); } },
    { "short_term", "LUFS", [] (const Captures& c) { return ifValid (c.readings.shortTermValid, c.readings.shortTermLufs); } },
    { "true_peak_estimate", "dBTP", [] (const Captures& c) { return c.readings.truePeakDb; } },
    // Written at every duration: the name says it may still be provisional.
    { "LRA_provisional", "LU", [] (const Captures& c) { return c.readings.loudnessRange; } },
    { "clipped_samples", "samples", [] (const Captures& c) { return (double) c.readings.clippedSamples; } },
    { "invalid_samples", "samples", [] (const Captures& c) { return (double) c.readings.invalidSamples; } },
    { "correlation", "", [] (const Captures& c) { return c.readings.correlation; } },
    { "DC_L", "amplitude", [] (const Captures& c) { return c.readings.dcOffset[0]; } },
    { "DC_R", "amplitude", [] (const Captures& c) { return c.readings.dcOffset[1]; } },
    { "crest_L", "dB", [] (const Captures& c) { return crest (c.readings, 0); } },
    { "crest_R", "dB", [] (const Captures& c) { return c.readings.numChannels == 2 ? crest (c.readings, 1) : absent; } },
    { "window_correlation", "", [] (const Captures& c) { return c.windowCorrelation; } },
    { "mono_cancellation_loss", "dB", [] (const Captures& c) { return c.monoLossDb; } },
};
} // namespace

// JUCE's number-to-text conversion formats with the program's global C++ locale, which a host
// may have set to one with decimal commas and digit grouping: the stream here has the classic one.
juce::String number (double value, int decimals)
{
    if (! std::isfinite (value))
        return {};

    std::ostringstream text;
    text.imbue (std::locale::classic());
    text.setf (std::ios_base::fixed, std::ios_base::floatfield);
    text.precision (decimals);
    text << value;
    return text.str();
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

void appendCsvRow (juce::String& report, const juce::String& name, double value, const juce::String& unit)
{
    report << name << ',' << number (value, 6) << ',' << unit << '\n';
}

juce::String reportText (const Captures& captures)
{
    juce::String report;
    report.preallocateBytes (4096);

    report << "metric,value,unit\n";
    report << "source," << quoted (captures.source) << ",\n";
    report << "status,release_1.0.0,\n";

    for (const auto& row : metricRows)
        appendCsvRow (report, row.name, row.value (captures), row.unit);

    report << "\nevent_time_s,event\n";

    for (const auto& issue : captures.issues)
        report << number (issue.time, 3) << ',' << quoted (issue.text) << '\n';

    return report;
}

juce::File defaultReportFile()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto folder = documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder.getChildFile ("Ondrel-Meter.csv");
}

bool saveReport (const juce::File& target, const juce::String& text)
{
    // The bytes as File::replaceWithText (text, false, false, "\r\n") would write them. That call
    // ignores a failed or short write and would move a truncated file over the old report, so the
    // temporary file is written and checked here before it replaces the target.
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return false;

        const auto written = out.write (bytes.getData(), bytes.getDataSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != (juce::int64) bytes.getDataSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace csv_report
