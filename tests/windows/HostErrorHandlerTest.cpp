#include "CompanionTestSupport.h" // first: it sets the order of the JUCE and X headers

#include "support/MessagePump.h"

#include <sstream>
#include <vector>

// A host's toolkit installs an X error handler of its own when it starts, one that ends the
// process on any error (GTK's, for one). The plug-in's windows share the process with it: errors
// that JUCE's own event handling runs into while the window manager reworks the host's windows
// must not reach it, and the host's own errors must.

namespace
{
using namespace companion_test;

struct ReportedError
{
    ::Display* display;
    int errorCode;
    int requestCode;
};

// Errors come on the thread that talks to the connection: here always the test's (message) thread.
std::vector<ReportedError> hostErrors, laterHandlerErrors;
XErrorHandler belowLaterHandler = nullptr;

/** The host toolkit's handler: a real one would end the process; this one keeps a record. */
int hostToolkitHandler (::Display* display, XErrorEvent* event)
{
    hostErrors.push_back ({ display, event->error_code, event->request_code });
    return 0;
}

/** A handler the host puts in place later (an error trap of its toolkit), passing errors on. */
int laterHostHandler (::Display* display, XErrorEvent* event)
{
    laterHandlerErrors.push_back ({ display, event->error_code, event->request_code });
    return belowLaterHandler != nullptr ? belowLaterHandler (display, event) : 0;
}

class HostErrorHandler : public CompanionFixture
{
protected:
    void SetUp() override
    {
        CompanionFixture::SetUp();

        if (HasFatalFailure())
            return;

        hostErrors.clear();
        laterHandlerErrors.clear();
        previousHandler = XSetErrorHandler (&hostToolkitHandler);
        hostHandlerInstalled = true;
    }

    void TearDown() override
    {
        CompanionFixture::TearDown();
        pumpPostedMessages();

        // Once the plug-in's windows are gone, the host's handler is the one in place again.
        if (hostHandlerInstalled)
        {
            EXPECT_EQ (XSetErrorHandler (previousHandler), &hostToolkitHandler);
        }
    }

    /** What JUCE's event handling does with every ConfigureNotify of a top-level window: it walks
        up the parents of its own windows, unguarded. Here the walk starts at a window that has gone,
        as a window manager's frame may just have.
    */
    void letJuceWalkOverAWindowThatWentAway()
    {
        const auto gone = x.create (0, true, false);
        x.destroy (gone);
        juce::XWindowSystem::getInstance()->isParentWindowOf (x.root(), gone);
        XSync (juceDisplay, False);
    }

    static size_t errorsOn (const std::vector<ReportedError>& errors, ::Display* display)
    {
        return (size_t) std::count_if (errors.begin(), errors.end(), [display] (const auto& e) { return e.display == display; });
    }

    static std::string describe (const std::vector<ReportedError>& errors)
    {
        std::ostringstream text;

        for (const auto& e : errors)
            text << "error " << e.errorCode << " of request " << e.requestCode << "; ";

        return text.str();
    }

    const HostPluginWindow::Options meterWindow { "Ondrel Meter - Lead Vocal" };
    ::Display* const juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    XErrorHandler previousHandler = nullptr;
    bool hostHandlerInstalled = false;
};

TEST_F (HostErrorHandler, SeesErrorsOnJucesConnectionOnlyWhileNoEditorIsOpen)
{
    // Without the plug-in's windows the walk's BadWindow goes to the host: this ended hosts.
    letJuceWalkOverAWindowThatWentAway();
    ASSERT_EQ (errorsOn (hostErrors, juceDisplay), 1u);
    EXPECT_EQ (hostErrors.back().errorCode, BadWindow);
    hostErrors.clear();

    openHost (meterWindow);
    letJuceWalkOverAWindowThatWentAway();
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u) << describe (hostErrors);

    // The host's own errors still reach its handler.
    const auto gone = x.create (0, true, false);
    x.destroy (gone);
    XMapWindow (x.display, gone);
    XSync (x.display, False);
    EXPECT_EQ (errorsOn (hostErrors, x.display), 1u);

    // The host closes its editor and opens another at once, before the release's message has run.
    host->close();
    host = std::make_unique<HostPluginWindow> (x, *processor, meterWindow);
    ASSERT_TRUE (pumpPostedMessages());
    letJuceWalkOverAWindowThatWentAway();
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u) << describe (hostErrors);

    // The companion's editor keeps the errors away after the host closed its own...
    switchCompanion (true);
    host->close();
    letJuceWalkOverAWindowThatWentAway();
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u) << describe (hostErrors);

    // ...until the last editor is gone (and what was posted meanwhile has run).
    switchCompanion (false);
    ASSERT_EQ (processor->getCompanionWindow(), nullptr);
    ASSERT_TRUE (pumpPostedMessages());
    letJuceWalkOverAWindowThatWentAway();
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 1u);
}

TEST_F (HostErrorHandler, SeesNothingOfTheCompanionWindowOpenedAndClosedWithoutAHostEditor)
{
    // A session restored with the companion on, before (or without) the host opens its editor.
    switchCompanion (true);
    ASSERT_NE (processor->getCompanionWindow(), nullptr);
    ASSERT_TRUE (letJuceRunUntil (x, [&] { return isShown (x, *processor->getCompanionWindow()); }));
    switchCompanion (false);
    ASSERT_EQ (processor->getCompanionWindow(), nullptr);
    letJuceRun (x);

    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u) << describe (hostErrors);
}

TEST_F (HostErrorHandler, SeesNothingOfTheWindowAroundTheEditorGoingAfterTheHostsWindow)
{
    // JUCE's plug-in wrapper holds the editor in a component of its own, whose window it removes
    // after deleting the editor; the host may have destroyed its own window (and the wrapper's
    // inside it) before.
    const auto hostWindow = x.createPluginWindow ("Ondrel Meter - Lead Vocal", { 130, 70, 1200, 960 }).window;
    std::unique_ptr<MeterEditor> editor (dynamic_cast<MeterEditor*> (processor->createEditorIfNeeded()));
    tickOnlyByHand (editor.get());
    auto wrapper = std::make_unique<juce::Component>();
    wrapper->setSize (editor->getWidth(), editor->getHeight());
    wrapper->addAndMakeVisible (*editor);
    wrapper->addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow);
    wrapper->setVisible (true);
    letJuceRun (x);

    x.destroy (hostWindow);
    letJuceRun (x);

    processor->editorBeingDeleted (editor.get());
    editor.reset();
    wrapper.reset();
    ASSERT_TRUE (pumpPostedMessages());
    letJuceRun (x);

    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u) << describe (hostErrors);
}

TEST_F (HostErrorHandler, AHandlerTheHostInstallsMeanwhileStaysInPlace)
{
    openHost (meterWindow);
    belowLaterHandler = XSetErrorHandler (&laterHostHandler);

    host.reset();
    ASSERT_TRUE (pumpPostedMessages());
    const auto current = XSetErrorHandler (&laterHostHandler);
    EXPECT_EQ (current, &laterHostHandler);

    // The plug-in's handler, still below the host's later one, passes everything on now.
    letJuceWalkOverAWindowThatWentAway();
    EXPECT_EQ (errorsOn (laterHandlerErrors, juceDisplay), 1u);
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 1u);

    // The host takes its trap away again.
    XSetErrorHandler (&hostToolkitHandler);
}

TEST_F (HostErrorHandler, SurvivesTheHostWindowHiddenAndShownQuicklyWhileJuceHandlesItsEvents)
{
    const auto peersBefore = juce::ComponentPeer::getNumPeers();
    const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();
    auto& h = openHost (meterWindow);

    // A busy desktop: another top-level window keeps moving, and for every move it hears of JUCE
    // walks up the parents of its windows.
    const auto busy = x.create (0, true, false);
    const auto busyDesktop = [&]
    {
        for (int move = 0; move < 300; ++move)
            XMoveWindow (x.display, busy, move % 7, 0);

        XSync (x.display, False);
    };

    // Hiding and showing the host's window, as the processor's update does for the companion: a
    // window manager destroys the window's frame and makes a new one, while JUCE works through
    // the moves. (Without the shield the host's handler sees a BadWindow of XQueryTree in most
    // runs under openbox.)
    for (int i = 0; i < 80; ++i)
    {
        busyDesktop();
        h.editor->setCompanionActive (i % 2 == 0);
        wakeJuce (x);
        letJuceRun (x, 15);
    }

    // The companion itself toggled quickly, with its window made and deleted each time.
    for (int i = 0; i < 30; ++i)
    {
        busyDesktop();
        processor->setCompanionEnabled (i % 2 == 0);
        runUpdate();
        wakeJuce (x);
        letJuceRun (x, 15);
    }

    ASSERT_FALSE (processor->companionEnabled.load());
    EXPECT_EQ (processor->getCompanionWindow(), nullptr);
    EXPECT_EQ (h.access().hiddenHostWindow, 0u);
    EXPECT_TRUE (letJuceRunUntil (x, [&] { return x.isViewable (h.window); }));
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u) << describe (hostErrors);
    EXPECT_EQ (errorsOn (hostErrors, x.display), 0u) << describe (hostErrors);

    host.reset();
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), peersBefore);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);
}
} // namespace
