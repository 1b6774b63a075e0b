// The measurement report as text and as a file, without an editor.
#include "editor/meter_editor/ReportTestSupport.h"

#include "editor/audio_files_and_report/CsvReport.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <csignal>
#include <vector>

#include <sys/resource.h>

namespace
{
using namespace report_test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The last line gets its CRLF too, and an empty string in the list becomes the blank row between
// the metrics and the events.
std::string crlfLines (std::initializer_list<const char*> lines)
{
    std::string text;

    for (const auto* line : lines)
        text += std::string (line) + "\r\n";

    return text;
}

/** A stereo reading with every value of the report set, none of them a default. */
csv_report::Captures fixedCaptures()
{
    // Most values are exact in binary, so their six decimals involve no rounding. Two are chosen
    // to round: the right DC offset of -0.0000004 becomes -0.000000, and the event time 125.4567
    // becomes 125.457.
    csv_report::Captures c;
    auto& r = c.readings;
    r.elapsedSeconds = 75.25;
    r.integratedLufs = -16.5;
    r.integratedValid = true;
    r.momentaryLufs = -15.25;
    r.momentaryValid = true;
    r.shortTermLufs = -15.75;
    r.shortTermValid = true;
    r.truePeakDb = -1.125;
    r.loudnessRange = 6.5;
    r.clippedSamples = 3;
    r.invalidSamples = 0;
    r.correlation = 0.875;
    r.dcOffset[0] = 0.001;
    r.dcOffset[1] = -0.0000004;
    r.rmsSinceResetDb[0] = -20.0;
    r.rmsSinceResetDb[1] = -21.0;
    r.crestDb[0] = 12.25;
    r.crestDb[1] = 11.5;
    c.source = "LIVE INPUT";
    c.target = -14.0f;
    c.monoLossDb = 1.75;
    c.windowCorrelation = 0.5;
    c.issues = { { 12.5, "Phase cancellation \"broadband\"" }, { 125.4567, "Resonance 1.2 kHz" } };
    return c;
}

// The order of the rows is part of the expectation. Counted from 0, the metric rows are 1 to 18,
// the blank row is 19, the events header 20 and the first event 21; tests below pick event rows by
// these indices.
const std::string fixedReport = crlfLines ({
    "metric,value,unit",
    "source,\"LIVE INPUT\",",
    "status,release_1.0.0,",
    "duration,75.250000,s",
    "target,-14.000000,LUFS",
    "integrated,-16.500000,LUFS",
    "momentary,-15.250000,LUFS",
    "short_term,-15.750000,LUFS",
    "true_peak_estimate,-1.125000,dBTP",
    "LRA_provisional,6.500000,LU",
    "clipped_samples,3.000000,samples",
    "invalid_samples,0.000000,samples",
    "correlation,0.875000,",
    "DC_L,0.001000,amplitude",
    "DC_R,-0.000000,amplitude",
    "crest_L,12.250000,dB",
    "crest_R,11.500000,dB",
    "window_correlation,0.500000,",
    "mono_cancellation_loss,1.750000,dB",
    "",
    "event_time_s,event",
    "12.500,\"Phase cancellation \"\"broadband\"\"\"",
    "125.457,\"Resonance 1.2 kHz\"",
});

/** The report of the captures as the file holds it. */
std::string savedReport (const csv_report::Captures& captures)
{
    // The bytes are read before the folder goes out of scope. The check is an EXPECT because the
    // ASSERT macros need a function that returns void.
    TemporaryFolder folder;
    const auto file = folder.file ("report.csv");
    EXPECT_TRUE (csv_report::saveReport (file, csv_report::reportText (captures)));
    return bytesOf (file);
}

/** The line of the report text that starts with the metric's name and a comma. */
std::string metricLine (const csv_report::Captures& captures, const std::string& name)
{
    // Splitting into lines drops the line ends, so callers compare without CRLF; savedReport is
    // the one that checks those.
    const auto lines = juce::StringArray::fromLines (csv_report::reportText (captures));

    for (const auto& line : lines)
        if (line.startsWith (juce::String (name) + ","))
            return line.toStdString();

    // A missing row gives a text that matches no expected line, so the comparison fails and names
    // the metric.
    return "(no line " + name + ")";
}

TEST (CsvReport, FileHoldsExactlyTheReportWithCrLfAndNoByteOrderMark)
{
    EXPECT_EQ (savedReport (fixedCaptures()), fixedReport);
}

// After a reset in file-results mode: a default reading, an emptied analyser, the file still named.
TEST (CsvReport, DefaultReadingWritesItsPlaceholdersAndEndsAfterTheEventsHeader)
{
    // The three loudness values come out empty because a default reading does not mark them valid.
    // True peak and crest hold the finite placeholder -100 and are written like measured values.
    csv_report::Captures c;
    c.source = "FILE / take 3.wav";
    c.target = -23.0f;

    EXPECT_EQ (savedReport (c), crlfLines ({
        "metric,value,unit",
        "source,\"FILE / take 3.wav\",",
        "status,release_1.0.0,",
        "duration,0.000000,s",
        "target,-23.000000,LUFS",
        "integrated,,LUFS",
        "momentary,,LUFS",
        "short_term,,LUFS",
        "true_peak_estimate,-100.000000,dBTP",
        "LRA_provisional,0.000000,LU",
        "clipped_samples,0.000000,samples",
        "invalid_samples,0.000000,samples",
        "correlation,0.000000,",
        "DC_L,0.000000,amplitude",
        "DC_R,0.000000,amplitude",
        "crest_L,-100.000000,dB",
        "crest_R,-100.000000,dB",
        "window_correlation,0.000000,",
        "mono_cancellation_loss,0.000000,dB",
        "",
        "event_time_s,event",
    }));
}

// One change to the fixed captures and the whole row expected after it. The change is a plain
// function pointer, so the lambdas in the table cannot capture; they reach nan and inf as
// constants of the namespace.
struct EmptyFieldCase
{
    const char* name;
    void (*change) (csv_report::Captures&);
    const char* line;
};

// A loudness needs both its valid flag and a finite value, so each way of losing it has its own
// case. Two rows are not left empty: the loudness range is written even when not marked valid, and
// the largest count shows the conversion to double, where 18446744073709551615 rounds up to 2^64,
// ending in 616.
const EmptyFieldCase emptyFieldCases[] {
    { "integrated_not_valid", [] (csv_report::Captures& c) { c.readings.integratedValid = false; }, "integrated,,LUFS" },
    { "integrated_silence", [] (csv_report::Captures& c) { c.readings.integratedLufs = -inf; }, "integrated,,LUFS" },
    { "momentary_not_valid", [] (csv_report::Captures& c) { c.readings.momentaryValid = false; }, "momentary,,LUFS" },
    { "short_term_not_valid", [] (csv_report::Captures& c) { c.readings.shortTermValid = false; }, "short_term,,LUFS" },
    { "short_term_nan", [] (csv_report::Captures& c) { c.readings.shortTermLufs = nan; }, "short_term,,LUFS" },
    { "duration_inf", [] (csv_report::Captures& c) { c.readings.elapsedSeconds = inf; }, "duration,,s" },
    { "target_nan", [] (csv_report::Captures& c) { c.target = std::numeric_limits<float>::quiet_NaN(); }, "target,,LUFS" },
    { "true_peak_silence", [] (csv_report::Captures& c) { c.readings.truePeakDb = -inf; }, "true_peak_estimate,,dBTP" },
    { "lra_nan", [] (csv_report::Captures& c) { c.readings.loudnessRange = nan; }, "LRA_provisional,,LU" },
    { "lra_provisional_written", [] (csv_report::Captures& c) { c.readings.loudnessRangeValid = false; }, "LRA_provisional,6.500000,LU" },
    { "correlation_nan", [] (csv_report::Captures& c) { c.readings.correlation = nan; }, "correlation,," },
    { "dc_left_inf", [] (csv_report::Captures& c) { c.readings.dcOffset[0] = inf; }, "DC_L,,amplitude" },
    { "dc_right_nan", [] (csv_report::Captures& c) { c.readings.dcOffset[1] = nan; }, "DC_R,,amplitude" },
    // A crest factor means nothing while its channel's level since reset is silence.
    { "crest_left_silent_channel", [] (csv_report::Captures& c) { c.readings.rmsSinceResetDb[0] = -inf; }, "crest_L,,dB" },
    { "crest_left_nan", [] (csv_report::Captures& c) { c.readings.crestDb[0] = nan; }, "crest_L,,dB" },
    { "crest_right_silent_channel", [] (csv_report::Captures& c) { c.readings.rmsSinceResetDb[1] = -inf; }, "crest_R,,dB" },
    { "crest_right_inf", [] (csv_report::Captures& c) { c.readings.crestDb[1] = inf; }, "crest_R,,dB" },
    { "window_correlation_nan", [] (csv_report::Captures& c) { c.windowCorrelation = nan; }, "window_correlation,," },
    { "mono_loss_inf", [] (csv_report::Captures& c) { c.monoLossDb = inf; }, "mono_cancellation_loss,,dB" },
    { "largest_count", [] (csv_report::Captures& c) { c.readings.clippedSamples = std::numeric_limits<uint64_t>::max(); },
      "clipped_samples,18446744073709551616.000000,samples" },
};

class CsvReportEmptyFields : public ::testing::TestWithParam<EmptyFieldCase> {};

TEST_P (CsvReportEmptyFields, LeavesTheValueOutAndKeepsTheLineWellFormed)
{
    auto captures = fixedCaptures();
    GetParam().change (captures);
    const std::string line = GetParam().line;
    // The metric's name is cut from the expected row, so "integrated,,LUFS" gives "integrated" and
    // a case cannot name one metric and expect another.
    const auto name = line.substr (0, line.find (','));

    EXPECT_EQ (metricLine (captures, name), line);

    // Every other line stays as it was.
    auto expected = fixedReport;
    // The expected file is the fixed report with one row exchanged, for example
    // "integrated,-16.500000,LUFS" for "integrated,,LUFS". The search includes the CRLF so that it
    // matches up to the row's end, but only the row's own length is replaced, which keeps the line
    // end in place.
    const auto before = metricLine (fixedCaptures(), name);
    expected.replace (expected.find (before + "\r\n"), before.size(), line);
    EXPECT_EQ (savedReport (captures), expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, CsvReportEmptyFields, ::testing::ValuesIn (emptyFieldCases), probetest::CaseName());

TEST (CsvReport, MonoReadingLeavesCrestRightEmptyAndWritesDcRight)
{
    // Only the channel count changes; the right crest factor still holds 11.5. The empty field
    // therefore comes from the count and not from the value, while the right DC offset is written
    // regardless.
    auto captures = fixedCaptures();
    captures.readings.numChannels = 1;

    EXPECT_EQ (metricLine (captures, "crest_R"), "crest_R,,dB");
    EXPECT_EQ (metricLine (captures, "DC_R"), "DC_R,-0.000000,amplitude");
    EXPECT_EQ (metricLine (captures, "crest_L"), "crest_L,12.250000,dB");
}

TEST (CsvReport, DoubleQuotesInSourceAndEventsAreDoubledInsideQuotedFields)
{
    auto captures = fixedCaptures();
    captures.source = "FILE / \"quoted\" \"\".wav";
    captures.issues = { { 0.0, "\"" }, { 1.0, "a,b \"c\"" } };

    // Rows 21 and 22 are the two events. An event that is a single quote becomes four: the opening
    // one, the doubled one and the closing one. The comma in the second event needs no escape
    // inside the quotes.
    const auto lines = juce::StringArray::fromLines (csv_report::reportText (captures));
    EXPECT_EQ (lines[1].toStdString(), "source,\"FILE / \"\"quoted\"\" \"\"\"\".wav\",");
    EXPECT_EQ (lines[21].toStdString(), "0.000,\"\"\"\"");
    EXPECT_EQ (lines[22].toStdString(), "1.000,\"a,b \"\"c\"\"\"");
}

TEST (CsvReport, EventTimeThatIsNoNumberLeavesTheTimeEmpty)
{
    // The comma stays in front of the event, so the row still has two fields.
    auto captures = fixedCaptures();
    captures.issues = { { nan, "x" } };

    EXPECT_EQ (juce::StringArray::fromLines (csv_report::reportText (captures))[21].toStdString(), ",\"x\"");
}

TEST (CsvReport, LettersBeyondAsciiAreWrittenAsUtf8)
{
    auto captures = fixedCaptures();
    // The literal is split before the "e" because a hex escape takes every hex digit that follows;
    // unsplit, the "e" would become part of \x9f.
    captures.source = juce::String (juce::CharPointer_UTF8 ("FILE / Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac.wav"));
    captures.issues = { { 1.0, juce::String (juce::CharPointer_UTF8 ("R\xc3\xa9sonance")) } };

    TemporaryFolder folder;
    const auto file = folder.file (juce::CharPointer_UTF8 ("Bericht-\xc3\xa4.csv"));
    ASSERT_TRUE (csv_report::saveReport (file, csv_report::reportText (captures)));

    const auto bytes = bytesOf (file);
    EXPECT_EQ (bytes.rfind ("metric,", 0), 0u) << "no byte-order mark before the header";
    EXPECT_NE (bytes.find ("source,\"FILE / Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac.wav\",\r\n"), std::string::npos);
    EXPECT_NE (bytes.find ("1.000,\"R\xc3\xa9sonance\"\r\n"), std::string::npos);
}

// An empty text means that the value is no number and the field stays blank.
struct NumberCase
{
    double value;
    int decimals;
    const char* text;
};

// The very small and very large values are those that a general format would write with an
// exponent. Rounding to zero keeps the sign, and a value that is not finite gives an empty text
// whatever the number of decimals.
const NumberCase numberCases[] {
    { 3.0, 6, "3.000000" },
    { 12.5, 3, "12.500" },
    { -0.0000004, 6, "-0.000000" },
    { -0.0, 6, "-0.000000" },   // keeps its sign, as the stream writes it
    { 0.0, 6, "0.000000" },
    { 1234567.25, 6, "1234567.250000" },
    { 1.0e-7, 6, "0.000000" },
    { 1.0e20, 6, "100000000000000000000.000000" },
    // The largest value a reading can hold from float samples (a DC offset of full float range).
    { -3.4028234663852886e38, 6, "-340282346638528859811704183484516925440.000000" },
    { nan, 6, "" },
    { inf, 6, "" },
    { -inf, 3, "" },
};

void expectNumbersInFixedNotationWithAPoint()
{
    // Under a locale with grouping, 1234567.25 is the telling case: it would come out as
    // 1.234.567,250000. The row checked afterwards covers the way through the whole report, not
    // just the number function.
    for (const auto& c : numberCases)
        EXPECT_EQ (csv_report::number (c.value, c.decimals).toStdString(), c.text) << c.value;

    EXPECT_EQ (metricLine (fixedCaptures(), "duration"), "duration,75.250000,s");
}

TEST (CsvReport, NumbersAreFixedWithAPointAndNoExponent)
{
    expectNumbersInFixedNotationWithAPoint();
}

/** Commas for points and points between thousands, as in a German locale. */
struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3 asks for groups of three digits, repeated to the left. Without a
    // grouping the thousands separator would not be used.
    std::string do_grouping() const override { return "\3"; }
};

// A user's locale reaches the program as its C locale and, where a host sets it, as the global
// C++ locale. A comma country's named locale is used when the machine has one; the made-up one
// always.
TEST (CsvReport, NumbersAreTheSameWhateverTheUsersLocale)
{
    // A null name only queries the locale. The result is copied because later setlocale calls may
    // overwrite the text it points to.
    const std::string previousC = std::setlocale (LC_ALL, nullptr);
    // The locale takes ownership of the facet and deletes it with the last locale that uses it.
    std::vector<std::locale> commaLocales { std::locale (std::locale::classic(), new CommaDecimals) };

    for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
    {
        // A name the machine lacks changes nothing and the next is tried. Success also shows that
        // the name exists, so constructing the std::locale from it should not throw.
        if (std::setlocale (LC_ALL, name) != nullptr)
        {
            commaLocales.emplace_back (name);
            break;
        }
    }

    for (const auto& locale : commaLocales)
    {
        SCOPED_TRACE (locale.name());
        // Making a named locale global sets the C locale as well, so in that pass both use the
        // comma. The previous global locale is put back before the next pass.
        const auto previous = std::locale::global (locale);
        expectNumbersInFixedNotationWithAPoint();
        std::locale::global (previous);
    }

    // The C locale belongs to the whole process, so leaving it changed would affect later tests.
    std::setlocale (LC_ALL, previousC.c_str());
}

TEST (CsvReportSave, ReplacesAnExistingFileAsAWhole)
{
    TemporaryFolder folder;
    const auto file = folder.file ("report.csv");
    // The old content is much longer than the report, so writing over it without cutting it off
    // would leave a tail of x that the comparison finds.
    writeBytes (file, std::string (20000, 'x'));

    ASSERT_TRUE (csv_report::saveReport (file, csv_report::reportText (fixedCaptures())));
    EXPECT_EQ (bytesOf (file), fixedReport);
    EXPECT_EQ (entriesIn (folder.file ({})), 1) << "no temporary file is left behind";
}

// Failures that stop root as well: the name belongs to a folder with files, or the folder is a file.
TEST (CsvReportSave, TargetThatIsAFolderOrInsideAFileFailsAndLeavesNothing)
{
    TemporaryFolder folder;
    const auto existingFolder = folder.file ("report.csv");
    ASSERT_TRUE (existingFolder.createDirectory());
    // The file inside keeps the folder from being removed or replaced as an empty one, and shows
    // afterwards that nothing in it was touched.
    writeBytes (existingFolder.getChildFile ("kept"), "kept");
    const auto plainFile = folder.file ("plain");
    writeBytes (plainFile, "old");

    EXPECT_FALSE (csv_report::saveReport (existingFolder, csv_report::reportText (fixedCaptures())));
    EXPECT_EQ (bytesOf (existingFolder.getChildFile ("kept")), "kept");
    EXPECT_FALSE (csv_report::saveReport (plainFile.getChildFile ("report.csv"), csv_report::reportText (fixedCaptures())));
    EXPECT_EQ (bytesOf (plainFile), "old");
    // The two entries are the folder named report.csv and the plain file; a third would be a
    // temporary file left by a failed save.
    EXPECT_EQ (entriesIn (folder.file ({})), 2);
}

TEST (CsvReportSave, ReadOnlyFolderFailsAndKeepsTheOldReport)
{
    ReadOnlyFolder locked ("report.csv", "old report\r\n");
    const auto target = locked.folder.getChildFile ("report.csv");

    const auto result = runWithoutWriteAccess ([&]
    {
        return std::string (csv_report::saveReport (target, csv_report::reportText (fixedCaptures())) ? "saved" : "failed");
    });

    EXPECT_EQ (result, "failed");
    // A failed save must neither empty nor remove the report that was there before.
    EXPECT_EQ (bytesOf (target), "old report\r\n");
    EXPECT_EQ (entriesIn (locked.folder), 1);
}

// A disk that fills up part-way (here: a file size limit below the report's size) must not leave
// a cut report in place of the old one, nor count as saved.
TEST (CsvReportSave, WriteThatStopsPartWayFailsAndKeepsTheOldReport)
{
    TemporaryFolder folder;
    const auto target = folder.file ("report.csv");
    writeBytes (target, "old report\r\n");

    // The limit applies to the whole process and an ordinary user cannot raise a lowered hard
    // limit again, so it is set in a child and ends with it. The files are on disk, where the
    // parent can check them afterwards.
    const auto outcome = probetest::runInChild ([&]
    {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error, as on a full disk, which the save has to notice.
        std::signal (SIGXFSZ, SIG_IGN);
        // At 100 bytes the report stops within its first rows. The limit concerns file sizes, so
        // the result can still go back through the pipe.
        const rlimit limit { 100, 100 };

        if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
            return std::string ("no limit");

        return std::string (csv_report::saveReport (target, csv_report::reportText (fixedCaptures())) ? "saved" : "failed");
    }, 60);

    // A crash or a timeout leaves the text empty and so fails here too, with the description
    // telling which it was.
    EXPECT_EQ (outcome.text, "failed") << probetest::describe (outcome);
    EXPECT_EQ (bytesOf (target), "old report\r\n");
    EXPECT_EQ (entriesIn (folder.file ({})), 1) << "no temporary file is left behind";
}
} // namespace
