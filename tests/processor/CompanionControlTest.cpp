/*
 * Tests what one setting, setCompanionEnabled, does in a plug-in and in the standalone program: it
 * switches the companion in the first and always-on-top in the second. The call sets flags and
 * leaves an update pending; a test then either cancels that update or runs it at once with
 * handleUpdateNowIfNeeded, without waiting for the message loop. MainWindow holds an editor for
 * the standalone cases, and the last test runs itself again in a child process without a screen.
 */
#include "ProcessorTestSupport.h"
#include "editor/meter_editor/MeterEditor.h"
#include "support/ChildTestRun.h"

#include <gtest/gtest.h>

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

        // The plug-in's update opens a real window: tests/editor/host_windows runs it on an X display.
        p->cancelPendingUpdate();
        // With the earlier update cancelled, the pending update checked below can only come from
        // switching off.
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
        // The window does not own the editor; the unique_ptr does. Passing true fits the window to
        // the editor's size.
        window.setContentNonOwned (editor.get(), true);
    }

    ~MainWindow()
    {
        // The editor leaves the window and is reported to its processor while it still exists; the
        // unique_ptr deletes it after this body. The processor must outlive this object.
        window.clearContentComponent();
        editor->processor.editorBeingDeleted (editor.get());
    }

    // The last argument keeps the window off the desktop, so no native window is opened.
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

    // Checked before the next update, which must not reach the deleted editor.
    EXPECT_EQ (p->mainEditor.getComponent(), nullptr);
    p->setCompanionEnabled (false);
    p->handleUpdateNowIfNeeded();
    EXPECT_EQ (p->getCompanionWindow(), nullptr);
}

// A host rendering without a screen may restore a session with the companion on: no window can
// open, nothing may crash, and the choice stays as saved.
TEST (CompanionControl, PluginWithoutAScreenOpensNoWindowAndKeepsTheChoice)
{
    // The parent only starts the child and checks its exit status; the child skips this block and
    // runs the rest.
    if (! test_support::inChildRun())
    {
        EXPECT_EQ (test_support::runCurrentTestInChild ({}, { test_support::displayNobodyServes() }), 0)
            << "the same test without a screen failed";
        return;
    }

    // With a screen present the checks below would prove nothing, so the test stops here.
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

        // The processor has to hear of it before the unique_ptr deletes the editor at the end of
        // the round.
        if (editor != nullptr)
            p->editorBeingDeleted (editor.get());
    }
}
} // namespace
