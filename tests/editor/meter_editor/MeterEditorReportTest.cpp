// "Export CSV" from the editor: what the report captures, the save dialog and the status line.
#include "ReportTestSupport.h"

#include "EditorTestSupport.h"
#include "editor/audio_files_and_report/CsvReport.h"

namespace
{
using namespace editor_test;
using namespace report_test;

/** Something recognisable on show: a reading, a source, a target and an issue. */
void showSomething (MeterEditorTestAccess& a, MeterProcessor& p)
{
    a.currentSnapshot.readings.elapsedSeconds = 42.0;
    a.currentSnapshot.readings.integratedLufs = -18.25;
    a.currentSnapshot.readings.integratedValid = true;
    a.sourceLabel = "FILE / mix.wav";
    p.target = -16.0f;
    a.proAnalyser->issues.push_back ({ 3.5, "Broadband phase cancellation" });
    a.proAnalyser->broadbandCorrelation = -0.25;
    a.proAnalyser->broadbandMonoLossDb = 4.5;
}

std::vector<std::string> linesOf (const std::string& bytes)
{
    std::vector<std::string> lines;

    for (size_t start = 0, end; (end = bytes.find ("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back (bytes.substr (start, end - start));

    return lines;
}

TEST (EditorReport, ExportSavesWhatWasShownWhenTheButtonWasPressed)
{
    ASSERT_TRUE (dialogsCanBeShown());
    TemporaryFolder folder, home;
    ASSERT_TRUE (home.file ("Documents").createDirectory());
    const ScopedEnvironmentVariable homeVariable ("HOME", home.path ({}));
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    showSomething (a, *h.processor);

    a.exportButton.triggerClick();
    auto dialog = currentDialog();
    ASSERT_NE (dialog.box, nullptr);
    ASSERT_NE (dialog.browser, nullptr);
    EXPECT_EQ (dialog.box->getName(), "Save measurement report");
    EXPECT_TRUE (dialog.browser->isSaveMode());
    EXPECT_EQ (dialog.browser->getSelectedFile (0), home.file ("Documents/Ondrel-Meter.csv"));

    // Measuring, a reset and a new target while the dialog is open change nothing in the report.
    a.resetMeasurement();
    a.returnToLive();
    h.processor->target = -23.0f;

    dialog.browser->setRoot (folder.file ({}));
    dialog.browser->setFileName ("mix report.csv");
    closeDialog (dialog, 1);

    EXPECT_EQ (a.statusMessage, "Report saved: mix report.csv");
    const auto lines = linesOf (bytesOf (folder.file ("mix report.csv")));
    ASSERT_EQ (lines.size(), 22u);
    EXPECT_EQ (lines[1], "source,\"FILE / mix.wav\",");
    EXPECT_EQ (lines[3], "duration,42.000000,s");
    EXPECT_EQ (lines[4], "target,-16.000000,LUFS");
    EXPECT_EQ (lines[5], "integrated,-18.250000,LUFS");
    EXPECT_EQ (lines[17], "window_correlation,-0.250000,");
    EXPECT_EQ (lines[18], "mono_cancellation_loss,4.500000,dB");
    EXPECT_EQ (lines[21], "3.500,\"Broadband phase cancellation\"");
}

/** Every file and folder below the folder but the hidden ones, where desktop libraries the
    dialog loads keep their caches (dconf's, for one).
*/
juce::StringArray everythingIn (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        if (const auto path = entry.getFile().getRelativePathFrom (folder); ! path.startsWithChar ('.'))
            paths.add (path);

    paths.sort (false);
    return paths;
}

// The dialog starts in the documents folder (the one the user-dirs settings name, else Documents in
// the home folder) when it exists, else in the home folder, where saving works; it makes no folder.
TEST (EditorReport, DialogStartsInTheDocumentsFolderOrElseInTheHomeFolder)
{
    ASSERT_TRUE (dialogsCanBeShown());

    struct Case
    {
        const char* name;
        const char* userDirs;       // the user-dirs settings' text; none when null
        const char* existing;       // a folder in the home folder, none when null
        const char* startFolder;    // relative to the home folder
    };
    const Case cases[] {
        { "Documents exists", nullptr, "Documents", "Documents" },
        { "no documents folder", nullptr, nullptr, "" },
        { "another folder exists", nullptr, "Music", "" },
        { "the user-dirs settings name one that exists", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "Papers", "Papers" },
        { "the user-dirs settings name one that is missing", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", nullptr, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder home;
        const ScopedEnvironmentVariable homeVariable ("HOME", home.path ({}));

        if (c.userDirs != nullptr)
        {
            ASSERT_TRUE (home.file (".config").createDirectory());
            ASSERT_TRUE (home.file (".config/user-dirs.dirs").replaceWithText (c.userDirs));
        }

        if (c.existing != nullptr)
        {
            ASSERT_TRUE (home.file (c.existing).createDirectory());
        }

        const auto before = everythingIn (home.file ({}));
        EditorHarness h;
        h.openHostEditor();
        auto a = h.access();

        a.exportButton.triggerClick();
        auto dialog = currentDialog();
        ASSERT_NE (dialog.browser, nullptr);
        EXPECT_EQ (dialog.browser->getSelectedFile (0), home.file (c.startFolder).getChildFile ("Ondrel-Meter.csv"));
        closeDialog (dialog, 0);

        EXPECT_EQ (everythingIn (home.file ({})).joinIntoString (" "), before.joinIntoString (" "));
    }
}

TEST (EditorReport, CancelledDialogWritesNothingAndSaysNothing)
{
    ASSERT_TRUE (dialogsCanBeShown());
    TemporaryFolder folder;
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    a.statusMessage = "before";
    writeBytes (folder.file ("old.csv"), "old report\r\n");

    a.exportReport();
    auto dialog = currentDialog();
    ASSERT_NE (dialog.browser, nullptr);
    dialog.browser->setRoot (folder.file ({}));
    dialog.browser->setFileName ("old.csv");
    closeDialog (dialog, 0);

    EXPECT_EQ (a.statusMessage, "before");
    EXPECT_EQ (bytesOf (folder.file ("old.csv")), "old report\r\n");
    EXPECT_EQ (entriesIn (folder.file ({})), 1);
}

// A report confirmed after its editor closed is not written. The editor takes its dialog along
// when it closes; a dialog confirmed later still is one whose chooser outlived the editor.
TEST (EditorReport, ConfirmedDialogOfAClosedEditorWritesNothing)
{
    ASSERT_TRUE (dialogsCanBeShown());

    for (const bool chooserOutlivesEditor : { false, true })
    {
        SCOPED_TRACE (chooserOutlivesEditor ? "chooser outlives the editor" : "editor keeps its chooser");
        TemporaryFolder folder;
        EditorHarness h;
        h.openHostEditor();
        auto a = h.access();
        showSomething (a, *h.processor);

        a.exportReport();
        auto dialog = currentDialog();
        ASSERT_NE (dialog.browser, nullptr);
        dialog.browser->setRoot (folder.file ({}));
        dialog.browser->setFileName ("late.csv");

        std::unique_ptr<juce::FileChooser> chooser;

        if (chooserOutlivesEditor)
            chooser = std::move (a.fileChooser);

        h.closeEditor();

        if (chooserOutlivesEditor)
        {
            ASSERT_EQ (modalFileDialog(), dialog.box);
            closeDialog (dialog, 1);
            EXPECT_EQ (chooser->getResult(), folder.file ("late.csv")) << "the dialog was confirmed with a file";
        }
        else
        {
            EXPECT_TRUE (pumpPostedMessages());
            EXPECT_EQ (modalFileDialog(), nullptr);
        }

        EXPECT_EQ (entriesIn (folder.file ({})), 0);
    }
}

TEST (EditorReport, SaveNamesTheFileInTheStatusLine)
{
    TemporaryFolder folder;
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    const auto file = folder.file (juce::CharPointer_UTF8 ("Messung \xc3\xa4\xc3\xb6.csv"));

    a.saveCsvReport (file, "metric,value,unit\n");

    EXPECT_EQ (a.statusMessage, "Report saved: " + file.getFileName());
    EXPECT_EQ (bytesOf (file), "metric,value,unit\r\n");
    a.updateRecentMessages();
    EXPECT_EQ (a.recentMessages.front(), "Report saved: " + file.getFileName());
}

TEST (EditorReport, SaveIntoAReadOnlyFolderKeepsTheOldFileAndSaysSo)
{
    ReadOnlyFolder locked ("report.csv", "old report\r\n");
    const auto target = locked.folder.getChildFile ("report.csv");
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    const auto status = runWithoutWriteAccess ([&]
    {
        a.saveCsvReport (target, csv_report::reportText ({}));
        return a.statusMessage.toStdString();
    });

    EXPECT_EQ (status, "Could not save report");
    EXPECT_EQ (bytesOf (target), "old report\r\n");
    EXPECT_EQ (entriesIn (locked.folder), 1);
}
} // namespace
