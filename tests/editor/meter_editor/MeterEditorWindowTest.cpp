// The editor on a real X display, as the standalone program and the hosts show it.
#include "EditorTestSupport.h"

#include <cstdlib>

// Last: Xlib defines macros that clash with names in JUCE's and GoogleTest's headers.
#include <X11/Xlib.h>

namespace
{
using namespace editor_test;

/** Installs a handler that ignores X errors while it lives: without a window manager JUCE's
    peers raise harmless ones that Xlib's default handler would turn into an exit.
*/
struct TolerantXErrors
{
    TolerantXErrors() : previous (XSetErrorHandler (&ignore)) {}
    ~TolerantXErrors() { XSetErrorHandler (previous); }

    static int ignore (Display*, XErrorEvent*) { return 0; }

    XErrorHandler previous;
};

::testing::AssertionResult displayAvailable()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return ::testing::AssertionFailure() << "DISPLAY is not set: these tests need an X server; "
                                                "run them under xvfb-run -a -s \"-screen 0 1400x1100x24\"";
    return ::testing::AssertionSuccess();
}

void letJuceRun (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The standalone program puts the editor into a document window of its own.
TEST (EditorWindow, OpensInADocumentWindowAtItsInitialSize)
{
    ASSERT_TRUE (displayAvailable());
    TolerantXErrors tolerant;

    EditorHarness h (juce::AudioProcessor::wrapperType_Standalone);
    auto& editor = h.openHostEditor();

    {
        juce::DocumentWindow window ("Ondrel Meter", juce::Colours::black, juce::DocumentWindow::allButtons, false);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&editor, true);
        window.addToDesktop();
        window.setVisible (true);
        letJuceRun (20);

        ASSERT_NE (window.getPeer(), nullptr);
        EXPECT_NE (nativeWindowOf (editor), 0u);
        EXPECT_EQ (editor.getWidth(), 1180);
        EXPECT_EQ (editor.getHeight(), 940);
        EXPECT_TRUE (editor.isShowing());

        // A refresh tick and a paint on screen go through.
        editor.timerCallback();
        editor.repaint();
        letJuceRun (100);
        EXPECT_EQ (h.access().setupButton.getScreenBounds().getTopLeft() - editor.getScreenPosition(),
                   juce::Point<int> (589, 72));

        window.clearContentComponent();
        window.removeFromDesktop();
        letJuceRun (20);
    }

    h.closeEditor();
}

// A host embeds the editor's own window into one of its windows.
TEST (EditorWindow, EmbedsIntoAHostWindow)
{
    ASSERT_TRUE (displayAvailable());
    TolerantXErrors tolerant;

    juce::Component host;
    host.setSize (1200, 960);
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_NE (host.getPeer(), nullptr);

    EditorHarness h;
    auto& editor = h.openHostEditor();
    editor.addToDesktop (0, host.getPeer()->getNativeHandle());
    editor.setVisible (true);
    letJuceRun (50);

    ASSERT_NE (editor.getPeer(), nullptr);
    EXPECT_NE (nativeWindowOf (editor), 0u);
    EXPECT_NE (nativeWindowOf (editor), nativeWindowOf (host));
    EXPECT_EQ (editor.getWidth(), 1180);
    EXPECT_EQ (editor.getHeight(), 940);

    editor.removeFromDesktop();
    letJuceRun (20);
    h.closeEditor();
    host.removeFromDesktop();
}
} // namespace
