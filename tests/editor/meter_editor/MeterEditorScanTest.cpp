// Scanning a file from the editor: the scan thread, the posted result and file-results mode.
#include "ActionTestSupport.h"
#include "RefreshTestSupport.h"
#include "ReportTestSupport.h"

#include "editor/audio_files_and_report/CsvReport.h"
#include "editor/audio_files_and_report/FileMeasurement.h"
#include "editor/layout_and_format/EditorFormat.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace
{
using namespace editor_test;
using namespace report_test;
using probetest::Container;

const juce::String scanComplete = "File scan complete. Pro detection includes full-file issue history; "
                                  "spectrum and scope remain live-only.";

/** A 16-bit PCM WAV file of silence whose data is a hole in the file: hours of audio, made at once
    and taking no disk space.
*/
void writeSilentWav (const juce::File& file, int channels, int rate, uint32_t frames)
{
    const uint32_t dataBytes = frames * (uint32_t) channels * 2u;
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (36u + dataBytes));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);
    header.writeShort ((short) channels);
    header.writeInt (rate);
    header.writeInt (rate * channels * 2);
    header.writeShort ((short) (channels * 2));
    header.writeShort (16);
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);

    ASSERT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (44u + dataBytes)), 0);
}

probetest::TestSignal writeTestFile (const juce::File& file, int channels, double rate, int64_t frames, uint32_t seed = 7)
{
    auto signal = probetest::makeSignal (rate, channels, frames, 24, seed);
    EXPECT_TRUE (probetest::writeAudioFile (file, Container::wav, 24, signal));
    return signal;
}

/** Waits until the status line no longer announces the scan: its result has been applied. */
bool waitForScan (MeterEditorTestAccess& a)
{
    return pumpUntil ([&] { return ! a.statusMessage.startsWith ("Scanning ") && ! a.scanWorker->isThreadRunning(); });
}

void scanAndWait (MeterEditorTestAccess& a, const juce::File& file)
{
    a.scanFile (file);
    ASSERT_TRUE (waitForScan (a));
}

bool silent (const MeterSnapshot& snapshot)
{
    const auto zero = [] (float s) { return s == 0.0f; };
    return std::all_of (std::begin (snapshot.left), std::end (snapshot.left), zero)
        && std::all_of (std::begin (snapshot.right), std::end (snapshot.right), zero);
}

TEST (EditorScan, StereoFileReachesFileResultsWithTheReadingsTheToolGives)
{
    TemporaryFolder folder;
    const auto file = folder.file ("take 1.wav");
    writeTestFile (file, 2, 48000.0, 3 * 48000 + 123);

    EditorHarness h;
    // Ticks by hand only: every tick copies the processor's detection settings into the displayed
    // analyser, which would hide what the scan measured with.
    h.openHostEditor().stopTimer();
    auto a = h.access();
    auto& p = *h.processor;
    p.phaseThreshold = -0.3f;
    p.phaseSustain = 0.75f;
    p.resonanceProminence = 9.0f;
    p.resonanceSustain = 2.0f;

    a.scanFile (file);
    EXPECT_EQ (a.statusMessage, "Scanning take 1.wav ...");

    // Taken when the scan started: later changes do not reach it.
    p.phaseThreshold = -0.9f;
    p.resonanceSustain = 4.0f;

    ASSERT_TRUE (waitForScan (a));
    EXPECT_EQ (a.statusMessage, scanComplete);
    EXPECT_TRUE (a.fileResultsShown);
    EXPECT_EQ (a.sourceLabel, "FILE / take 1.wav");
    EXPECT_EQ (a.loudnessHistoryCount, 0u);
    EXPECT_EQ (a.currentSnapshot.counter, 0u);
    EXPECT_EQ (a.currentSnapshot.sampleRate, 48000.0);
    EXPECT_TRUE (silent (a.currentSnapshot));

    const auto probed = probetest::probeOneFile (file.getFullPathName().toStdString());
    ASSERT_TRUE (probed.parsed);
    probetest::expectSameReadings (probed.readings, a.currentSnapshot.readings, "scan");

    ASSERT_NE (a.proAnalyser, p.proAnalyser);
    EXPECT_EQ (a.proAnalyser->phaseThreshold, (double) -0.3f);
    EXPECT_EQ (a.proAnalyser->phaseSustain, (double) 0.75f);
    EXPECT_EQ (a.proAnalyser->resonanceProminence, (double) 9.0f);
    EXPECT_EQ (a.proAnalyser->resonanceSustain, (double) 2.0f);

    const auto measured = ondrel::measureFile (file, { -0.3f, 0.75f, 9.0f, 2.0f }, {});
    ASSERT_TRUE (measured.has_value());
    EXPECT_EQ (a.proAnalyser->analysedSeconds, measured->analyser->analysedSeconds);
    ASSERT_EQ (a.proAnalyser->issues.size(), measured->analyser->issues.size());

    for (size_t i = 0; i < a.proAnalyser->issues.size(); ++i)
    {
        EXPECT_EQ (a.proAnalyser->issues[i].time, measured->analyser->issues[i].time);
        EXPECT_EQ (a.proAnalyser->issues[i].text, measured->analyser->issues[i].text);
    }

    // Live input goes on being measured, but the file's readings stay on show.
    refresh_test::prepare (p);
    refresh_test::ToneSource tone;
    refresh_test::play (p, tone, 4 * MeterSnapshot::numSamples);
    a.timerCallback();

    probetest::expectSameReadings (probed.readings, a.currentSnapshot.readings, "after a tick");
    EXPECT_EQ (refresh_test::discardWaiting (p), 0);
    // The file's clips are reported after the status line.
    EXPECT_NE (std::find (a.recentMessages.begin(), a.recentMessages.end(), scanComplete), a.recentMessages.end());
}

struct RefusedCase
{
    const char* name;
    void (*make) (const juce::File& file);
    const char* fileName;
    const char* message;
};

const juce::String layoutMessage = juce::CharPointer_UTF8 ("Scan requires mono/stereo audio at 44.1\xe2\x80\x93" "192 kHz");

const RefusedCase refusedCases[] {
    { "six_channels", [] (const juce::File& f) { writeTestFile (f, 6, 48000.0, 20000); }, "six.wav", "layout" },
    { "rate_32000", [] (const juce::File& f) { writeTestFile (f, 2, 32000.0, 20000); }, "low.wav", "layout" },
    { "rate_22050_mono", [] (const juce::File& f) { writeTestFile (f, 1, 22050.0, 20000); }, "lower.wav", "layout" },
    { "not_audio", [] (const juce::File& f) { writeBytes (f, std::string (5000, 'x')); }, "noise.wav", "unreadable" },
    { "missing", [] (const juce::File&) {}, "missing.wav", "unreadable" },
    { "folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }, "folder.wav", "unreadable" },
    { "unknown_extension", [] (const juce::File& f) { writeTestFile (f, 2, 48000.0, 20000); }, "audio.txt", "unreadable" },
};

class EditorScanRefused : public ::testing::TestWithParam<RefusedCase> {};

// The message is all that changes: a scan's results on show stay there.
TEST_P (EditorScanRefused, ShowsTheMessageAndLeavesTheDisplayAsItWas)
{
    TemporaryFolder folder;
    writeTestFile (folder.file ("good.wav"), 2, 48000.0, 30000);
    const auto bad = folder.file (GetParam().fileName);
    GetParam().make (bad);

    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    scanAndWait (a, folder.file ("good.wav"));
    ASSERT_TRUE (a.fileResultsShown);

    const auto shownReadings = a.currentSnapshot.readings;
    const auto shownAnalyser = a.proAnalyser;

    scanAndWait (a, bad);

    const juce::String expected = juce::String (GetParam().message) == "layout" ? layoutMessage
                                                                               : juce::String ("Unsupported or unreadable audio file");
    EXPECT_EQ (a.statusMessage, expected);
    EXPECT_TRUE (a.fileResultsShown);
    EXPECT_EQ (a.sourceLabel, "FILE / good.wav");
    EXPECT_EQ (a.proAnalyser, shownAnalyser);
    probetest::expectSameReadings (shownReadings, a.currentSnapshot.readings, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (Cases, EditorScanRefused, ::testing::ValuesIn (refusedCases), probetest::CaseName());

// Scans that fail at once start and end between two refresh ticks, most of them with the message
// the scan before ended with. Through the real scan thread, each leaves its start and its outcome
// among the recent messages, once each and in order, however the ticks fall.
TEST (EditorScan, EveryScanLeavesItsStartAndItsOutcomeAmongTheMessagesWhereverTheTicksFall)
{
    TemporaryFolder folder;
    writeBytes (folder.file ("notes.wav"), "not audio, only text\n");
    writeBytes (folder.file ("empty.wav"), "");
    writeTestFile (folder.file ("low.wav"), 1, 22050.0, 2000);
    const juce::String unreadable ("Unsupported or unreadable audio file");

    struct Scan
    {
        const char* fileName;
        juce::String outcome;
    };

    const Scan scans[] { { "notes.wav", unreadable }, { "empty.wav", unreadable }, { "gone.wav", unreadable },
                         { "notes.wav", unreadable }, { "low.wav", layoutMessage }, { "low.wav", layoutMessage },
                         { "empty.wav", unreadable } };

    enum class Ticks { afterEachScan, duringAndAfterEachScan, afterEverySecondScan };

    for (const auto ticks : { Ticks::afterEachScan, Ticks::duringAndAfterEachScan, Ticks::afterEverySecondScan })
    {
        SCOPED_TRACE ((int) ticks);
        EditorHarness h;
        // Ticks by hand only, wherever the case puts them.
        h.openHostEditor().stopTimer();
        auto a = h.access();
        std::vector<juce::String> lines;    // every line the scans should leave, newest first

        for (size_t i = 0; i < std::size (scans); ++i)
        {
            SCOPED_TRACE (i);
            const juce::String started = "Scanning " + juce::String (scans[i].fileName) + " ...";
            a.scanFile (folder.file (scans[i].fileName));
            lines.insert (lines.begin(), started);

            // Before the outcome is posted: the message loop has not run since the scan started.
            if (ticks == Ticks::duringAndAfterEachScan)
            {
                a.timerCallback();
                EXPECT_EQ (a.recentMessages.front(), started);
            }

            ASSERT_TRUE (waitForScan (a));
            ASSERT_EQ (a.statusMessage, scans[i].outcome);
            lines.insert (lines.begin(), scans[i].outcome);

            if (ticks == Ticks::afterEverySecondScan && i % 2 == 0 && i + 1 < std::size (scans))
                continue;

            a.timerCallback();
            const std::vector<juce::String> newest (lines.begin(), lines.begin() + (long) std::min<size_t> (lines.size(), 3));
            EXPECT_EQ (refresh_test::messagesOf (a), newest);
        }

        // Shown once: later ticks add nothing.
        const auto shown = refresh_test::messagesOf (a);
        a.timerCallback();
        EXPECT_EQ (refresh_test::messagesOf (a), shown);
    }
}

TEST (EditorScan, ReadFailureResultLeavesTheLiveDisplayAsItWas)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    const auto liveAnalyser = a.proAnalyser;

    MeterEditorTestAccess::ScanResult result;
    result.editor = &h.access().editor;
    result.file = juce::File ("/x/partial.wav");
    result.readings.elapsedSeconds = 12.0;
    result.error = "Read failed; partial scan discarded";
    result.analyser = std::make_shared<ondrel::ProAnalyser>();
    MeterEditorTestAccess::applyScanResult (result);

    EXPECT_EQ (a.statusMessage, "Read failed; partial scan discarded");
    EXPECT_FALSE (a.fileResultsShown);
    EXPECT_EQ (a.sourceLabel, "LIVE INPUT");
    EXPECT_EQ (a.proAnalyser, liveAnalyser);
    EXPECT_EQ (a.currentSnapshot.readings.elapsedSeconds, 0.0);
}

TEST (EditorScan, ZeroLengthFileShowsTheReadingsOfAnEmptyMeasurement)
{
    TemporaryFolder folder;
    const auto file = folder.file ("empty.wav");
    const auto signal = writeTestFile (file, 2, 48000.0, 0);

    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    scanAndWait (a, file);

    EXPECT_EQ (a.statusMessage, scanComplete);
    EXPECT_TRUE (a.fileResultsShown);
    EXPECT_EQ (a.sourceLabel, "FILE / empty.wav");
    probetest::expectSameReadings (probetest::referenceReadings (signal, 0, true), a.currentSnapshot.readings, "empty");
    EXPECT_EQ (a.proAnalyser->analysedSeconds, 0.0);
    EXPECT_TRUE (a.proAnalyser->issues.empty());
}

/** Bytes this process has read so far, by read() and its kin, files and sockets alike. */
uint64_t bytesReadByThisProcess()
{
    std::ifstream io ("/proc/self/io");
    std::string key;
    uint64_t value = 0;

    while (io >> key >> value)
        if (key == "rchar:")
            return value;

    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// Ten minutes of audio: a scan that is surely still running right after it was started, and
// ends within a second or so.
void writeTenMinutes (const juce::File& file)
{
    writeSilentWav (file, 1, 44100, 44100u * 600u);
}

TEST (EditorScan, ScanWhileOneRunsIsRefusedAndTheRunningOneFinishes)
{
    TemporaryFolder folder;
    writeTenMinutes (folder.file ("long.wav"));
    writeTestFile (folder.file ("other.wav"), 2, 48000.0, 20000);

    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    a.scanFile (folder.file ("long.wav"));
    auto* const running = a.scanWorker.get();
    ASSERT_TRUE (running->isThreadRunning());

    a.scanFile (folder.file ("other.wav"));
    EXPECT_EQ (a.statusMessage, "A scan is already running");
    EXPECT_EQ (a.scanWorker.get(), running);

    // A dropped file takes the same road.
    editor.filesDropped ({ folder.file ("other.wav").getFullPathName() }, 10, 10);
    EXPECT_EQ (a.statusMessage, "A scan is already running");
    EXPECT_EQ (a.scanWorker.get(), running);

    ASSERT_TRUE (pumpUntil ([&] { return a.statusMessage == scanComplete; }));
    EXPECT_EQ (a.sourceLabel, "FILE / long.wav");
    EXPECT_EQ (a.currentSnapshot.readings.elapsedSeconds, 600.0);
    EXPECT_EQ (a.currentSnapshot.readings.numChannels, 1);
}

TEST (EditorScan, ClosingTheEditorDuringALongScanStopsItAndReturns)
{
    TemporaryFolder folder;
    const auto file = folder.file ("hours.wav");
    writeSilentWav (file, 2, 48000, 1000000000u);    // close to six hours

    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    const auto readBefore = bytesReadByThisProcess();
    a.scanFile (file);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (a.scanWorker->isThreadRunning());

    // Returns once the block under way is measured: a scan that went on to the end would have
    // read the whole file by now.
    h.closeEditor();
    const auto readWhileScanning = bytesReadByThisProcess() - readBefore;
    EXPECT_LT (readWhileScanning, (uint64_t) file.getSize() / 4);

    // Had the thread posted, the message would find no editor: it is handled, and nothing breaks.
    EXPECT_EQ (h.editor, nullptr);
    EXPECT_TRUE (pumpPostedMessages());
}

/** Runs the scan job on a thread of its own, told to stop before it begins when `stop` is set. */
class JobThread : public juce::Thread
{
public:
    JobThread (MeterEditor& e, juce::File f, bool stop) : juce::Thread ("job"), editor (&e), file (std::move (f)), stopFirst (stop) {}

    void run() override
    {
        if (stopFirst)
            signalThreadShouldExit();

        MeterEditorTestAccess::runScanJob (-0.2f, 0.5f, 12.0f, 1.0f, editor, file);
    }

    juce::Component::SafePointer<MeterEditor> editor;
    juce::File file;
    bool stopFirst;
};

TEST (EditorScan, ScanToldToStopPostsNothing)
{
    TemporaryFolder folder;
    const auto file = folder.file ("short.wav");
    writeTestFile (file, 2, 48000.0, 20000);

    for (const bool stop : { true, false })
    {
        EditorHarness h;
        auto& editor = h.openHostEditor();
        auto a = h.access();

        JobThread job (editor, file, stop);
        job.startThread();
        ASSERT_TRUE (job.waitForThreadToExit (60000));
        // A result the job posted comes before this marker.
        ASSERT_TRUE (pumpPostedMessages());

        // Unstopped, the same job does post: the editor shows the file.
        EXPECT_EQ (a.fileResultsShown, ! stop);
        EXPECT_EQ (a.statusMessage, stop ? juce::String() : scanComplete);
    }
}

TEST (EditorScan, ReturnToLiveDuringAScanShowsLiveUntilTheScanEnds)
{
    TemporaryFolder folder;
    writeTestFile (folder.file ("first.wav"), 2, 48000.0, 20000);
    writeTenMinutes (folder.file ("long.wav"));

    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    auto& p = *h.processor;
    refresh_test::prepare (p);
    scanAndWait (a, folder.file ("first.wav"));
    ASSERT_TRUE (a.fileResultsShown);

    a.scanFile (folder.file ("long.wav"));
    ASSERT_TRUE (a.scanWorker->isThreadRunning());
    a.returnToLive();

    EXPECT_FALSE (a.fileResultsShown);
    EXPECT_EQ (a.sourceLabel, "LIVE INPUT");
    EXPECT_EQ (a.proAnalyser, p.proAnalyser);

    refresh_test::ToneSource tone;
    refresh_test::play (p, tone, 4 * MeterSnapshot::numSamples);
    a.timerCallback();
    EXPECT_NE (a.currentSnapshot.counter, 0u) << "a live snapshot is on show";

    ASSERT_TRUE (pumpUntil ([&] { return a.statusMessage == scanComplete; }));
    EXPECT_TRUE (a.fileResultsShown);
    EXPECT_EQ (a.sourceLabel, "FILE / long.wav");
    EXPECT_EQ (a.currentSnapshot.readings.elapsedSeconds, 600.0);
    EXPECT_NE (a.proAnalyser, p.proAnalyser);
}

// "Return to live" takes the file's readings off the display: while no live audio comes (no audio
// device, metering paused, a stopped host) it is blank, and a report made then holds nothing of the
// file under "LIVE INPUT". Live audio shows as soon as it arrives.
TEST (EditorScan, ReturnToLiveWithoutLiveAudioShowsAndReportsNothingOfTheFile)
{
    ASSERT_TRUE (dialogsCanBeShown());
    TemporaryFolder folder;
    writeTestFile (folder.file ("take.wav"), 2, 48000.0, 3 * 48000);

    EditorHarness h;
    h.openHostEditor().stopTimer();
    auto a = h.access();
    auto& p = *h.processor;
    refresh_test::prepare (p);
    scanAndWait (a, folder.file ("take.wav"));
    ASSERT_TRUE (a.fileResultsShown);
    ASSERT_TRUE (a.currentSnapshot.readings.integratedValid);

    click (a.returnToLiveButton);
    a.timerCallback();
    a.timerCallback();

    EXPECT_EQ (a.sourceLabel, "LIVE INPUT");
    EXPECT_EQ (a.currentSnapshot.counter, 0u);
    EXPECT_EQ (a.currentSnapshot.readings.elapsedSeconds, 0.0);
    EXPECT_FALSE (a.currentSnapshot.readings.integratedValid);
    EXPECT_EQ (a.currentSnapshot.readings.truePeakDb, MeterReadings::notMeasured);

    a.exportButton.triggerClick();
    auto dialog = currentDialog();
    ASSERT_NE (dialog.browser, nullptr);
    dialog.browser->setRoot (folder.file ({}));
    dialog.browser->setFileName ("live.csv");
    closeDialog (dialog, 1);
    ASSERT_EQ (a.statusMessage, "Report saved: live.csv");

    // The report of a reading that has measured nothing yet, under the live source.
    const auto report = bytesOf (folder.file ("live.csv"));
    EXPECT_NE (report.find ("source,\"LIVE INPUT\",\r\nstatus,release_1.0.0,\r\nduration,0.000000,s\r\n"), std::string::npos);
    EXPECT_NE (report.find ("integrated,,LUFS\r\n"), std::string::npos);
    const csv_report::Captures blank { MeterReadings(), "LIVE INPUT", p.target.load(), {},
                                       p.proAnalyser->broadbandMonoLossDb, p.proAnalyser->broadbandCorrelation };
    EXPECT_EQ (report, csv_report::reportText (blank).replace ("\n", "\r\n").toStdString());

    refresh_test::ToneSource tone;
    refresh_test::play (p, tone, 8 * MeterSnapshot::numSamples);
    a.timerCallback();
    EXPECT_GT (a.currentSnapshot.counter, 0u);
    EXPECT_NEAR (a.currentSnapshot.readings.elapsedSeconds, 8 * MeterSnapshot::numSamples / 48000.0, 1e-9);
    EXPECT_NEAR (a.currentSnapshot.readings.peak100msDb[0], -6.02, 0.1);
}

/** A stereo float file's signal: a 1 kHz sine driven 6 dB into clipping, with one sample in every
    thousand not a number. Its clipped and invalid samples grow with its length.
*/
probetest::TestSignal clippedSine (int64_t frames)
{
    auto signal = probetest::makeSine (48000.0, 2, frames, 1000.0, { 2.0, 2.0 });

    for (auto& channel : signal.channels)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = i % 1000 == 7 ? std::numeric_limits<float>::quiet_NaN() : std::clamp (channel[i], -1.0f, 1.0f);

    return signal;
}

juce::String proLine (const ondrel::IssueEntry& issue)
{
    return "PRO / " + formatNumber (issue.time, 1) + "s / " + issue.text;
}

/** A scan as the running editor sees it: a tick while it runs, and one after its result. */
void scanWithTicks (MeterEditorTestAccess& a, const juce::File& file)
{
    a.scanFile (file);
    a.timerCallback();
    ASSERT_TRUE (waitForScan (a));
    a.timerCallback();
}

// Each file scanned is a new source: its clipped and invalid samples are announced although the
// file before had more, and its issues although the file before found the same ones at the same
// times.
TEST (EditorScan, EachScannedFileAnnouncesItsOwnClippingAndIssues)
{
    TemporaryFolder folder;
    ASSERT_TRUE (probetest::writeAudioFile (folder.file ("clip.wav"), Container::wav, 32, clippedSine (2 * 48000)));
    ASSERT_TRUE (probetest::writeAudioFile (folder.file ("clip2.wav"), Container::wav, 32, clippedSine (48000)));
    const auto sine = probetest::makeSine (48000.0, 1, 5 * 48000, 440.0, { 0.5 });
    ASSERT_TRUE (probetest::writeAudioFile (folder.file ("sine.wav"), Container::wav, 16, sine));
    ASSERT_TRUE (probetest::writeAudioFile (folder.file ("sine.flac"), Container::flac, 16, sine));

    EditorHarness h;
    h.openHostEditor().stopTimer();
    auto a = h.access();

    scanWithTicks (a, folder.file ("clip.wav"));
    const auto first = a.currentSnapshot.readings;

    scanWithTicks (a, folder.file ("clip2.wav"));
    const auto second = a.currentSnapshot.readings;
    ASSERT_GT (second.clippedSamples, 0u);
    ASSERT_GT (second.invalidSamples, 0u);
    ASSERT_LT (second.clippedSamples, first.clippedSamples);
    ASSERT_LT (second.invalidSamples, first.invalidSamples);

    const auto messages = refresh_test::messagesOf (a);
    ASSERT_GE (messages.size(), 2u);
    EXPECT_EQ (messages[0], "Invalid audio samples detected / " + juce::String (second.invalidSamples) + " samples");
    EXPECT_EQ (messages[1], "Clipping detected / " + juce::String (second.clippedSamples) + " clipped samples");

    scanWithTicks (a, folder.file ("sine.wav"));
    const auto firstIssues = a.proAnalyser->issues;
    ASSERT_GE (firstIssues.size(), 2u);

    scanWithTicks (a, folder.file ("sine.flac"));
    const auto& issues = a.proAnalyser->issues;
    ASSERT_EQ (issues.size(), firstIssues.size());
    EXPECT_EQ (issues.back().time, firstIssues.back().time);

    // The status line first, then the issues in their order, newest first on screen: the last three.
    std::vector<juce::String> expected { scanComplete };

    for (const auto& issue : issues)
        expected.push_back (proLine (issue));

    std::reverse (expected.begin(), expected.end());
    expected.resize (std::min (expected.size(), (size_t) MeterEditorTestAccess::maxRecentMessages));
    EXPECT_EQ (refresh_test::messagesOf (a), expected);
}

// "Return to live" is a new source as well: clipped and invalid live samples drained at the first
// tick after it are announced, although the file shown before had more.
TEST (EditorScan, ReturnToLiveAnnouncesLiveClippingAlthoughTheFileHadMore)
{
    TemporaryFolder folder;
    ASSERT_TRUE (probetest::writeAudioFile (folder.file ("clip.wav"), Container::wav, 32, clippedSine (48000)));

    EditorHarness h;
    h.openHostEditor().stopTimer();
    auto a = h.access();
    auto& p = *h.processor;
    refresh_test::prepare (p);

    scanAndWait (a, folder.file ("clip.wav"));
    a.timerCallback();
    ASSERT_GT (a.currentSnapshot.readings.clippedSamples, 100u);
    ASSERT_GT (a.currentSnapshot.readings.invalidSamples, 50u);

    click (a.returnToLiveButton);

    refresh_test::ToneSource tone;

    for (int k = 0; k < 8; ++k)    // two clipped samples and one not a number in each snapshot
    {
        auto block = tone.next (MeterSnapshot::numSamples);
        block.setSample (0, 100, 1.0f);
        block.setSample (1, 200, -1.25f);
        block.setSample (0, 300, std::numeric_limits<float>::quiet_NaN());
        refresh_test::play (p, block);
    }

    a.timerCallback();
    EXPECT_EQ (refresh_test::messagesOf (a),
               (std::vector<juce::String> { "Invalid audio samples detected / 8 samples",
                                            "Clipping detected / 16 clipped samples", "Live measurement resumed" }));
}

TEST (EditorScan, SecondScanReplacesTheFirstAndItsWorker)
{
    TemporaryFolder folder;
    writeTestFile (folder.file ("a.wav"), 2, 48000.0, 40000, 1);
    writeTestFile (folder.file ("b.wav"), 1, 44100.0, 30000, 2);

    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    scanAndWait (a, folder.file ("a.wav"));
    const auto firstAnalyser = a.proAnalyser;
    const auto* firstWorker = a.scanWorker.get();

    a.scanFile (folder.file ("b.wav"));
    EXPECT_NE (a.scanWorker.get(), firstWorker);
    ASSERT_TRUE (waitForScan (a));

    EXPECT_EQ (a.sourceLabel, "FILE / b.wav");
    const auto probed = probetest::probeOneFile (folder.path ("b.wav"));
    ASSERT_TRUE (probed.parsed);
    probetest::expectSameReadings (probed.readings, a.currentSnapshot.readings, "second scan");
    EXPECT_NE (a.proAnalyser, firstAnalyser);
    EXPECT_EQ (firstAnalyser.use_count(), 1) << "the editor let go of the first scan's analyser";
}

TEST (EditorScan, ScanFileOpensTheChooserAndScansWhatIsChosen)
{
    ASSERT_TRUE (dialogsCanBeShown());
    TemporaryFolder folder;
    writeTestFile (folder.file ("chosen.wav"), 2, 48000.0, 20000);

    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // Cancelled: nothing happens, not even a message.
    a.scanButton.triggerClick();
    auto dialog = currentDialog();
    ASSERT_NE (dialog.box, nullptr);
    EXPECT_EQ (dialog.box->getName(), "Scan audio file");
    ASSERT_NE (dialog.browser, nullptr);
    EXPECT_FALSE (dialog.browser->isSaveMode());
    closeDialog (dialog, 0);
    EXPECT_EQ (a.statusMessage, juce::String());
    EXPECT_EQ (a.scanWorker, nullptr);

    a.openFile();
    dialog = currentDialog();
    ASSERT_NE (dialog.browser, nullptr);
    dialog.browser->setRoot (folder.file ({}));
    dialog.browser->setFileName ("chosen.wav");
    closeDialog (dialog, 1);

    ASSERT_NE (a.scanWorker, nullptr);
    ASSERT_TRUE (waitForScan (a));
    EXPECT_EQ (a.sourceLabel, "FILE / chosen.wav");
}
} // namespace
