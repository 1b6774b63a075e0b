#pragma once

// What the scan and report tests share: temporary folders, files as bytes, a folder nobody but
// root may write to that stops root as well, a real file dialog driven without a user, and a
// message loop pumped until something has happened.

#include "editor/audio_files_and_report/ChildProcess.h"
#include "probe/ProbeTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report_test
{
using probetest::TemporaryFolder;

inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.isEmpty() ? std::string() : std::string ((const char*) block.getData(), block.getSize());
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

/** Everything in the folder, hidden files included. */
inline int entriesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
}

/** Runs the work in a child process that may not write into folders of mode 0555: root first
    becomes the unprivileged user 65534, which such a folder of root's keeps out.
*/
inline std::string runWithoutWriteAccess (const std::function<std::string()>& work)
{
    const auto outcome = probetest::runInChild ([&]
    {
        if (geteuid() == 0 && (setgroups (0, nullptr) != 0 || setgid (65534) != 0 || setuid (65534) != 0))
            return std::string ("could not give up root's rights");

        return work();
    }, 60);

    EXPECT_TRUE (outcome.finished) << probetest::describe (outcome);
    return outcome.text;
}

/** A folder of mode 0555 holding one file, inside a temporary folder others may pass through. */
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder (const std::string& existingName, const std::string& existingBytes)
    {
        ::chmod (temporary.file ({}).getFullPathName().toRawUTF8(), 0755);
        folder = temporary.file ("locked");
        EXPECT_TRUE (folder.createDirectory());
        writeBytes (folder.getChildFile (existingName), existingBytes);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    }

    // Writable again, so that the temporary folder can be removed by an ordinary user too.
    ~ReadOnlyFolder() { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); }

    TemporaryFolder temporary;
    juce::File folder;
};

/** The environment variable set for the object's lifetime, then put back as it was (or removed). */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variable, const std::string& value) : name (variable)
    {
        if (const auto* old = std::getenv (variable))
            previous = old;

        ::setenv (variable, value.c_str(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

/** Runs the message loop until done() holds, at most about a minute (a bound, not a timing check). */
inline bool pumpUntil (const std::function<bool()>& done)
{
    return pumpMessagesUntil (done, 60000);
}

/** The file dialog on screen, with its browser. */
struct OpenDialog
{
    juce::FileChooserDialogBox* box = nullptr;
    juce::FileBrowserComponent* browser = nullptr;
};

inline juce::FileBrowserComponent* findBrowser (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
            return browser;

        if (auto* found = findBrowser (*child))
            return found;
    }

    return nullptr;
}

inline juce::FileChooserDialogBox* modalFileDialog()
{
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

/** The dialog a chooser put up, once it is on screen (a button's click, for one, arrives as a
    message). There is no native dialog program here, so it is JUCE's own.
*/
inline OpenDialog currentDialog()
{
    OpenDialog dialog;

    if (! pumpUntil ([] { return modalFileDialog() != nullptr; }))
    {
        ADD_FAILURE() << "no file dialog came up";
        return dialog;
    }

    dialog.box = modalFileDialog();
    dialog.browser = findBrowser (*dialog.box);
    return dialog;
}

/** Closes the dialog as its buttons do: 1 confirms the file typed in, 0 cancels. Returns once the
    chooser's callback has run, as it is called from a message the dialog's closing posts.
*/
inline void closeDialog (OpenDialog& dialog, int result)
{
    dialog.box->exitModalState (result);
    EXPECT_TRUE (pumpPostedMessages()) << "the closed dialog's messages were never handled";
}

inline ::testing::AssertionResult dialogsCanBeShown()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return ::testing::AssertionFailure() << "DISPLAY is not set: these tests need an X server; "
                                                "run them under xvfb-run -a -s \"-screen 0 1400x1100x24\"";
    if (juce::FileChooser::isPlatformDialogAvailable())
        return ::testing::AssertionFailure() << "a native dialog program (zenity, kdialog) is installed: its dialog "
                                                "cannot be driven from a test";
    return ::testing::AssertionSuccess();
}
} // namespace report_test
