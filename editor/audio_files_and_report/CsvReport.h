#pragma once

#include "engine/MeterReadings.h"
#include "engine/ProAnalyser.h"

#include <juce_core/juce_core.h>

#include <vector>

// The measurement report as text and as a file. Pure apart from the file itself: tests build and
// save reports without an editor or a window.

namespace csv_report
{
/** What a report shows, copied when the user asks for it. */
struct Captures
{
    MeterReadings readings;
    juce::String source;                    // "LIVE INPUT" or "FILE / <name>"
    float target = 0.0f;                    // LUFS
    std::vector<ondrel::IssueEntry> issues; // oldest first
    double monoLossDb = 0.0;
    double windowCorrelation = 0.0;
};

/** A value in fixed notation with the given decimals and a point whatever the locale; a negative
    value keeps its minus sign also when it rounds to zero. Empty when the value is not finite.
*/
juce::String number (double value, int decimals);

/** The text in double quotes, each double quote inside it doubled. */
juce::String quoted (const juce::String& text);

/** Appends "name,value,unit" and a line feed; the value with six decimals, or empty. */
void appendCsvRow (juce::String& report, const juce::String& name, double value, const juce::String& unit);

/** The whole report, lines ended by single line feeds. */
juce::String reportText (const Captures& captures);

/** Where the save dialog starts: "Ondrel-Meter.csv" in the user's documents folder, or in the home
    folder when there is no documents folder (a server, a minimal install): a dialog opened in a
    folder that does not exist could not save. No folder is created.
*/
juce::File defaultReportFile();

/** Writes the text as UTF-8 without a byte-order mark, every line feed as CR LF, into a hidden
    temporary file beside the target that then replaces it. Returns false, leaving an existing
    target as it was, when the temporary file cannot be made, written completely or moved.
*/
bool saveReport (const juce::File& target, const juce::String& text);
} // namespace csv_report
