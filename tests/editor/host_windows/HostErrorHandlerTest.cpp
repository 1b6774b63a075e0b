#include "CompanionTestSupport.h" // first: it sets the order of the JUCE and X headers

#include "editor/host_windows/platform/X11HostWindows.h"
#include "support/ChildTestRun.h"
#include "support/MessagePump.h"

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>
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

size_t errorsOn (const std::vector<ReportedError>& errors, ::Display* display)
{
    return (size_t) std::count_if (errors.begin(), errors.end(), [display] (const auto& e) { return e.display == display; });
}

std::string describe (const std::vector<ReportedError>& errors)
{
    std::ostringstream text;

    for (const auto& e : errors)
        text << "error " << e.errorCode << " of request " << e.requestCode << "; ";

    return text.str();
}

/** A request on the connection that fails: the window went away. */
void provokeError (::Display* display, ::Window gone)
{
    XMapWindow (display, gone);
    XSync (display, False);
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
    provokeError (x.display, gone);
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

TEST_F (HostErrorHandler, TheHostsHandlersStillSeeTheirErrorsOnceWhenANewEditorInstallsOursAboveTheirs)
{
    const auto gone = x.create (0, true, false);
    x.destroy (gone);

    // Ours below the host's later handler, then (a new editor) above it too: the host's errors go
    // through ours twice, and each of the host's handlers sees them once.
    openHost (meterWindow);
    belowLaterHandler = XSetErrorHandler (&laterHostHandler);
    host.reset();
    ASSERT_TRUE (pumpPostedMessages());

    for (int editor = 0; editor < 2; ++editor)
    {
        SCOPED_TRACE (editor);
        hostErrors.clear();
        laterHandlerErrors.clear();
        openHost (meterWindow);

        provokeError (x.display, gone);
        EXPECT_EQ (errorsOn (laterHandlerErrors, x.display), 1u);
        EXPECT_EQ (errorsOn (hostErrors, x.display), 1u) << "the host's first handler lost the errors of its connection";

        letJuceWalkOverAWindowThatWentAway();
        EXPECT_EQ (errorsOn (laterHandlerErrors, juceDisplay), 0u);
        EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u);

        // Closed, ours is taken out again and the host's later handler is back in place.
        host.reset();
        ASSERT_TRUE (pumpPostedMessages());
        EXPECT_EQ (XSetErrorHandler (&laterHostHandler), &laterHostHandler);

        provokeError (x.display, gone);
        EXPECT_EQ (errorsOn (laterHandlerErrors, x.display), 2u);
        EXPECT_EQ (errorsOn (hostErrors, x.display), 2u);
    }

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

//==================================================================================================
// Xlib calls the error handler on the thread that reads the error from its connection: a host's
// other threads, with connections of their own, meet the plug-in's handler too while the message
// thread traps the errors of its own calls.

std::atomic<::Display*> otherThreadsDisplay { nullptr };
std::atomic<int> errorsFromOtherThread { 0 }, errorsFromElsewhere { 0 };

int countingHostHandler (::Display* display, XErrorEvent*)
{
    ++(display == otherThreadsDisplay.load() ? errorsFromOtherThread : errorsFromElsewhere);
    return 0;
}

TEST (HostErrorHandlerAcrossThreads, AnotherThreadsErrorsReachTheHostWhileTheMessageThreadTrapsItsOwn)
{
    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));
    const auto gone = x.create (0, true, false);
    x.destroy (gone);

    // JUCE connects first: while it does, a handler of its own swallows every error, the host's too.
    ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr);

    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    otherThreadsDisplay = other;
    const auto previous = XSetErrorHandler (&countingHostHandler);

    std::atomic<bool> stop { false };
    std::atomic<int> provoked { 0 };
    std::thread hostThread ([&]
    {
        while (! stop.load())
        {
            provokeError (other, gone);
            ++provoked;
        }
    });

    // Meanwhile the X11 layer's calls on the message thread, each inside traps of its own, all
    // about a window that went away.
    X11HostWindows windows;
    int answeredSomething = 0;

    for (int calls = 0; calls < 300 || provoked.load() < 300; ++calls)
        answeredSomething += windows.exists (gone) || windows.getTopLevel (gone) != 0 ? 1 : 0;

    stop = true;
    hostThread.join();

    EXPECT_EQ (answeredSomething, 0);
    EXPECT_EQ (errorsFromOtherThread.load(), provoked.load());
    EXPECT_EQ (errorsFromElsewhere.load(), 0);
    EXPECT_EQ (XSetErrorHandler (previous), &countingHostHandler);
    XCloseDisplay (other);
}

// JUCE may have had no connection to an X server when the first editor opened, and have one
// when a later one opens: that hold still puts the shield in place.
TEST (HostErrorHandlerWithoutDisplayAtFirst, ALaterHoldWithAConnectionInstallsTheShield)
{
    if (! test_support::inChildRun())
    {
        const auto* display = std::getenv ("DISPLAY");
        ASSERT_NE (display, nullptr);
        EXPECT_EQ (test_support::runCurrentTestInChild ({}, { test_support::displayNobodyServes(),
                                                              std::string ("ONDREL_TEST_LATER_DISPLAY=") + display }), 0)
            << "the same test, started without an X server, failed";
        return;
    }

    ASSERT_EQ (juce::XWindowSystem::getInstance()->getDisplay(), nullptr);
    holdWindowSystemErrorShield();

    // JUCE connects later.
    setenv ("DISPLAY", std::getenv ("ONDREL_TEST_LATER_DISPLAY"), 1);
    juce::XWindowSystem::deleteInstance();
    auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (juceDisplay, nullptr);

    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));
    const auto gone = x.create (0, true, false);
    x.destroy (gone);
    hostErrors.clear();
    const auto previous = XSetErrorHandler (&hostToolkitHandler);

    holdWindowSystemErrorShield();
    provokeError (juceDisplay, gone);
    provokeError (x.display, gone);
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 0u) << describe (hostErrors);
    EXPECT_EQ (errorsOn (hostErrors, x.display), 1u);

    // Released as often as held: gone once the messages posted meanwhile have run.
    releaseWindowSystemErrorShield();
    releaseWindowSystemErrorShield();
    ASSERT_TRUE (pumpPostedMessages());
    provokeError (juceDisplay, gone);
    EXPECT_EQ (errorsOn (hostErrors, juceDisplay), 1u);
    EXPECT_EQ (XSetErrorHandler (previous), &hostToolkitHandler);
}
} // namespace
