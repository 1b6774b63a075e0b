#include "ProcessorTestSupport.h"
#include "editor/MeterEditor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace processor_test;

namespace
{
TEST (CompanionControl, PluginSwitchesTheCompanionAndStandaloneTheWindowOnTop)
{
    struct Case { WrapperType type; bool companionAfterOn, onTopAfterOn; };
    const Case cases[] {
        { juce::AudioProcessor::wrapperType_VST3, true, false },
        { juce::AudioProcessor::wrapperType_Standalone, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ((int) c.type);
        auto p = makeProcessor (c.type);

        p->setCompanionEnabled (true);
        EXPECT_EQ (p->companionEnabled.load(), c.companionAfterOn);
        EXPECT_EQ (p->standaloneOnTop.load(), c.onTopAfterOn);
        EXPECT_TRUE (p->isUpdatePending());

        // The plug-in's update opens a real window: tests/windows runs it on an X display.
        p->cancelPendingUpdate();
        p->setCompanionEnabled (false);
        EXPECT_FALSE (p->companionEnabled.load());
        EXPECT_FALSE (p->standaloneOnTop.load());
        EXPECT_TRUE (p->isUpdatePending());
        p->cancelPendingUpdate();
    }
}

// The standalone program's main window: a document window that holds the processor's editor.
struct MainWindow
{
    explicit MainWindow (MeterProcessor& p)
        : editor (p.createEditorIfNeeded())
    {
        window.setContentNonOwned (editor.get(), true);
    }

    ~MainWindow()
    {
        window.clearContentComponent();
        editor->processor.editorBeingDeleted (editor.get());
    }

    juce::DocumentWindow window { "Ondrel Meter", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST (CompanionControl, StandaloneUpdateAppliesAlwaysOnTopToTheEditorsWindow)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    MainWindow main (*p);

    p->setCompanionEnabled (true);
    p->handleUpdateNowIfNeeded();
    EXPECT_TRUE (main.window.isAlwaysOnTop());

    p->setCompanionEnabled (false);
    p->handleUpdateNowIfNeeded();
    EXPECT_FALSE (main.window.isAlwaysOnTop());
}

TEST (CompanionControl, StandaloneUpdateWithoutAnEditorOrAfterItsDeletionIsHarmless)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    p->setCompanionEnabled (true);
    p->handleUpdateNowIfNeeded();
    EXPECT_EQ (p->getCompanionWindow(), nullptr);

    {
        MainWindow main (*p);
    }

    EXPECT_EQ (p->mainEditor.getComponent(), nullptr);
    p->setCompanionEnabled (false);
    p->handleUpdateNowIfNeeded();
    EXPECT_EQ (p->getCompanionWindow(), nullptr);
}

constexpr const char* withoutScreenMarker = "ONDREL_TEST_WITHOUT_SCREEN=1";

/** A DISPLAY naming an X server that does not run. Unset, JUCE would try ":0.0", which is a real
    screen wherever an X server happens to listen there.
*/
std::string displayNobodyServes()
{
    for (int number = 49999; number > 40000; --number)
    {
        const auto n = std::to_string (number);

        if (access (("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0 && access (("/tmp/.X" + n + "-lock").c_str(), F_OK) != 0)
            return "DISPLAY=:" + n;
    }

    return "DISPLAY=:49999";
}

/** Runs the current test again in a new copy of this program whose DISPLAY names no X server, so
    that JUCE starts without a screen; returns its exit status, or -1 when it did not start or did
    not exit.
*/
int runCurrentTestWithoutDisplay()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string program = "/proc/self/exe";
    std::string filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<char*> argv { program.data(), filter.data(), nullptr };

    std::vector<char*> environment;

    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (std::string (*entry).rfind ("DISPLAY=", 0) != 0)
            environment.push_back (*entry);

    auto display = displayNobodyServes();
    std::string marker = withoutScreenMarker;
    environment.push_back (display.data());
    environment.push_back (marker.data());
    environment.push_back (nullptr);

    pid_t child = 0;

    if (posix_spawn (&child, program.c_str(), nullptr, nullptr, argv.data(), environment.data()) != 0)
        return -1;

    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// A host rendering without a screen may restore a session with the companion on: no window can
// open, nothing may crash, and the choice stays as saved.
TEST (CompanionControl, PluginWithoutAScreenOpensNoWindowAndKeepsTheChoice)
{
    if (std::getenv ("ONDREL_TEST_WITHOUT_SCREEN") == nullptr)
    {
        EXPECT_EQ (runCurrentTestWithoutDisplay(), 0) << "the same test without a screen failed";
        return;
    }

    ASSERT_EQ (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);

    for (const bool withHostEditor : { false, true })
    {
        SCOPED_TRACE (withHostEditor);
        auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        std::unique_ptr<juce::AudioProcessorEditor> editor (withHostEditor ? p->createEditorIfNeeded() : nullptr);

        p->setCompanionEnabled (true);
        p->handleUpdateNowIfNeeded();
        EXPECT_EQ (p->getCompanionWindow(), nullptr);
        EXPECT_TRUE (p->companionEnabled.load());

        p->setCompanionEnabled (false);
        p->handleUpdateNowIfNeeded();
        EXPECT_EQ (p->getCompanionWindow(), nullptr);

        if (editor != nullptr)
            p->editorBeingDeleted (editor.get());
    }
}
} // namespace
