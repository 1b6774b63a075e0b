// The Setup menu and the About box on a real screen: both open without blocking, the menu at the
// Setup button, and a menu closed without a choice changes nothing.
#include "SetupMenuTestSupport.h"

namespace
{
using namespace editor_test;

/** Windows on the desktop besides those there before. */
juce::Array<juce::Component*> newWindows (const juce::Array<juce::Component*>& before)
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (! before.contains (desktop.getComponent (i)))
            windows.add (desktop.getComponent (i));

    return windows;
}

juce::Array<juce::Component*> windowsNow()
{
    return newWindows ({});
}

/** The open menu lies just below the Setup button, starting at its left edge. */
void expectMenuAtTheSetupButton (const juce::Array<juce::Component*>& before, MeterEditorTestAccess& a)
{
    const auto opened = newWindows (before);
    ASSERT_EQ (opened.size(), 1);

    const auto button = a.setupButton.getScreenBounds();
    const auto menu = opened[0]->getScreenBounds();
    EXPECT_NEAR (menu.getX(), button.getX(), 8) << menu.toString() << " for " << button.toString();
    EXPECT_NEAR (menu.getY(), button.getBottom(), 8) << menu.toString() << " for " << button.toString();
}

TEST (SetupMenuWindow, OpensAtTheSetupButtonAndADismissalChangesNothing)
{
    ASSERT_TRUE (screenAvailable());
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();
    juce::MemoryBlock before, after;
    h.processor->getStateInformation (before);
    const auto windowsBefore = windowsNow();

    click (a.setupButton);
    expectMenuAtTheSetupButton (windowsBefore, a);

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    deliverMessages();

    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    h.processor->getStateInformation (after);
    EXPECT_EQ (after, before);
    EXPECT_TRUE (a.statusMessage.isEmpty());
}

// A right click on the dials opens the same menu, at the Setup button rather than the pointer, and
// leaves the peaks alone.
TEST (SetupMenuWindow, RightClickOnTheDialsOpensItAtTheSetupButton)
{
    ASSERT_TRUE (screenAvailable());
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();
    editor.createComponentSnapshot (editor.getLocalBounds());    // painting records the dial area
    ASSERT_FALSE (a.vuDialArea.isEmpty());
    const auto windowsBefore = windowsNow();

    const auto pointer = a.vuDialArea.getCentre();
    editor.mouseDown (pressAt (editor, pointer, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    expectMenuAtTheSetupButton (windowsBefore, a);

    EXPECT_FALSE (h.processor->clearIndicatorsRequested.load());
    EXPECT_TRUE (a.statusMessage.isEmpty());

    juce::PopupMenu::dismissAllActiveMenus();
    deliverMessages();
}

// The menu's result arrives after its editor has gone: nothing happens.
TEST (SetupMenuWindow, EditorDeletedWhileItsMenuIsOpen)
{
    ASSERT_TRUE (screenAvailable());
    EditorHarness h;
    auto& p = *h.processor;
    h.openHostEditor();
    click (h.access().setupButton);
    h.closeEditor();

    juce::PopupMenu::dismissAllActiveMenus();
    deliverMessages();

    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (p.displayMode.load(), 0);
}

// The About box is shown asynchronously: the choice returns at once with the box open and leaves no
// status; its one button closes it.
TEST (SetupMenuWindow, AboutBoxOpensWithoutBlocking)
{
    ASSERT_TRUE (screenAvailable());
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    MeterEditorTestAccess::handleSettingsMenuResult (juce::Component::SafePointer<MeterEditor> (&editor), 9004);

    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* about = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0));
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getName(), "About Meter");
    EXPECT_EQ (about->getNumButtons(), 1);
    EXPECT_TRUE (a.statusMessage.isEmpty());

    about->triggerButtonClick ("Close");
    deliverMessages();
    EXPECT_EQ (modal.getNumModalComponents(), 0);
}
} // namespace
