// meter-probe --pro: the pro analyser's findings over the whole file on the final line, exactly
// those of the scan's measurement of the same file.

#include "editor/audio_files_and_report/MeasurementTestSupport.h"

#include <set>

#include <gtest/gtest.h>

using namespace probetest;

namespace
{

// Reads a property as a number after checking its type, because converting a missing value or a
// string would quietly give some number. Integers are accepted, since a value printed without a
// fraction, such as 20, is parsed as one.
double number (const juce::var& object, const char* name)
{
    const auto& value = object.getProperty (name, {});
    EXPECT_TRUE (value.isDouble() || value.isInt() || value.isInt64()) << name << " is not a number";
    return (double) value;
}

// Compares a printed list with the analyser's peaks, entry by entry and in the same order. With a
// count of 0 it still wants an empty array, so a missing property fails. Its assertions leave only
// this helper, and the calling test goes on.
void expectSamePeaks (const juce::var& printed, const ondrel::ResonancePeak* peaks, int count, const char* what)
{
    const auto* array = printed.getArray();
    ASSERT_NE (array, nullptr) << what;
    ASSERT_EQ (array->size(), count) << what;

    for (int i = 0; i < count; ++i)
    {
        const auto& peak = array->getReference (i);
        // Exact equality asks that the JSON carry enough digits for each value to come back
        // unchanged.
        EXPECT_EQ (number (peak, "frequencyHz"), peaks[i].frequencyHz) << what << i;
        EXPECT_EQ (number (peak, "levelDb"), peaks[i].levelDb) << what << i;
        EXPECT_EQ (number (peak, "prominenceDb"), peaks[i].prominenceDb) << what << i;
        EXPECT_EQ (number (peak, "sustainSeconds"), peaks[i].sustainSeconds) << what << i;
    }
}

// Runs the tool with interval lines switched on, then holds the final line against a measurement
// made in this process from the same file.
TEST (ProbePro, AddsTheAnalysersFindingsToTheFinalLineOnly)
{
    TemporaryFolder folder;
    const auto path = folder.path ("troubled.wav");
    ASSERT_TRUE (writeAudioFile (juce::File (path), Container::wav, 32, troubledSignal (48000.0, 2, 20.0)));

    const auto result = runProbe ({ "--pro", "--every", "5000", path });
    ASSERT_TRUE (ranCleanly (result));
    const auto lines = splitLines (result.out);
    // Twenty seconds at intervals of 5000 ms give points at 5, 10, 15 and 20 seconds, the last of
    // them on the final frame, and then the final line.
    ASSERT_EQ (lines.size(), 5u) << result.out;

    // Written as i + 1 < size because size() - 1 would wrap around for an empty vector.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ (lines[i].find ("\"pro\""), std::string::npos) << "a line before the final one";

    // The usual readings must still parse with the findings added. The line is then parsed again
    // as plain JSON to reach "pro".
    ASSERT_TRUE (parseProbeLine (lines.back()).parsed);
    const auto line = juce::JSON::parse (juce::String::fromUTF8 (lines.back().c_str()));
    const auto& pro = line.getProperty ("pro", {});
    ASSERT_TRUE (pro.isObject()) << lines.back();

    // The scan's measurement of the file, with the default detection settings the tool uses.
    const auto measurement = ondrel::measureFile (juce::File (path), {}, {});
    // Settled before the analyser is dereferenced below.
    ASSERT_TRUE (measurement.has_value() && measurement->succeeded());
    const auto& expected = *measurement->analyser;

    EXPECT_EQ (number (pro, "analysedSeconds"), expected.analysedSeconds);
    EXPECT_EQ (number (pro, "broadbandCorrelation"), expected.broadbandCorrelation);
    EXPECT_EQ (number (pro, "broadbandMonoLossDb"), expected.broadbandMonoLossDb);
    EXPECT_EQ ((bool) pro.getProperty ("signalActive", {}), expected.signalActive);
    EXPECT_EQ ((bool) pro.getProperty ("broadbandIssue", {}), expected.broadbandIssue);

    const auto* bands = pro.getProperty ("bands", {}).getArray();
    ASSERT_NE (bands, nullptr);
    // The loop indexes the printed array and the expected bands together, so their sizes must
    // agree first.
    ASSERT_EQ (bands->size(), ondrel::ProAnalyser::numBands);

    for (int i = 0; i < ondrel::ProAnalyser::numBands; ++i)
    {
        const auto& band = bands->getReference (i);
        EXPECT_EQ (number (band, "lowHz"), expected.bands[i].lowHz);
        EXPECT_EQ (number (band, "highHz"), expected.bands[i].highHz);
        EXPECT_EQ (number (band, "correlation"), expected.bands[i].correlation) << i;
        EXPECT_EQ (number (band, "monoLossDb"), expected.bands[i].monoLossDb) << i;
        EXPECT_EQ ((bool) band.getProperty ("active", {}), expected.bands[i].active) << i;
        // The held flag is kept in an array of its own, apart from the values of the band.
        EXPECT_EQ ((bool) band.getProperty ("heldIssue", {}), expected.heldBandIssues[i]) << i;
    }

    expectSamePeaks (pro.getProperty ("currentResonances", {}), expected.currentResonances, expected.currentResonanceCount, "current");
    expectSamePeaks (pro.getProperty ("heldResonances", {}), expected.heldResonances, expected.heldResonanceCount, "held");

    const auto* issues = pro.getProperty ("issues", {}).getArray();
    ASSERT_NE (issues, nullptr);
    ASSERT_EQ ((size_t) issues->size(), expected.issues.size());
    // Collects the kinds that were printed, for the check on coverage at the end.
    std::set<juce::String> kinds;

    for (int i = 0; i < issues->size(); ++i)
    {
        const auto& issue = issues->getReference (i);
        const auto& entry = expected.issues[(size_t) i];
        EXPECT_EQ (number (issue, "time"), entry.time) << i;
        EXPECT_EQ (issue.getProperty ("text", {}).toString(), entry.text) << i;

        const auto kind = issue.getProperty ("kind", {}).toString();
        kinds.insert (kind);
        // The expected kind is worked out from how the text begins, and whatever matches neither
        // phase wording counts as a resonance. Rewording those texts in the analyser means
        // changing these prefixes as well.
        const auto expectedKind = entry.text.startsWith ("Potential phase cancellation") ? "broadband phase"
                                : entry.text.startsWith ("Potential phase issue")        ? "band phase"
                                                                                          : "resonance";
        EXPECT_EQ (kind, expectedKind) << entry.text;
    }

    // The signal must provoke all three kinds, or part of the mapping above would go untested; an
    // unknown kind fails here too.
    EXPECT_EQ (kinds, (std::set<juce::String> { "broadband phase", "band phase", "resonance" }));
}

} // namespace
