#include "CompanionTestSupport.h" // first: it sets the order of the JUCE and X headers

#include "support/ChildTestRun.h"

#include <vector>

// A window manager that says it estimates the frames of windows not yet shown, but never answers:
// opening the companion window must not wait for it (the host's GUI would freeze meanwhile), and
// the window must land where it lands without a window manager.

namespace
{
using namespace companion_test;

/** Announces on the root window, as a window manager does, that it answers frame-extent requests,
    and notes every request it is sent; it answers none and manages nothing. Only on an X server of
    the test's own: every other client there would take it for a window manager.
*/
class SilentWindowManager
{
public:
    explicit SilentWindowManager (X11TestDisplay& display)
        : x (display), check (x.create (0, false, false))
    {
        x.setLongProperty (check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, (long) check);
        x.setLongProperty (x.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, (long) check);
        const long supported[] { (long) x.atom ("_NET_FRAME_EXTENTS"), (long) x.atom ("_NET_REQUEST_FRAME_EXTENTS") };
        XChangeProperty (x.display, x.root(), x.atom ("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (supported), 2);

        // Requests go to the root window, to whoever listens to the structure of its children.
        XSelectInput (x.display, x.root(), SubstructureNotifyMask);
        XSync (x.display, False);
    }

    ~SilentWindowManager()
    {
        XSelectInput (x.display, x.root(), NoEventMask);
        XDeleteProperty (x.display, x.root(), x.atom ("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty (x.display, x.root(), x.atom ("_NET_SUPPORTED"));
        x.destroy (check);
    }

    /** The windows whose frame it has been asked for so far. */
    const std::vector<::Window>& requests()
    {
        XSync (x.display, False);

        for (XEvent event; XPending (x.display) > 0;)
        {
            XNextEvent (x.display, &event);

            if (event.type == ClientMessage && event.xclient.message_type == x.atom ("_NET_REQUEST_FRAME_EXTENTS"))
                asked.push_back (event.xclient.window);
        }

        return asked;
    }

private:
    X11TestDisplay& x;
    const ::Window check;
    std::vector<::Window> asked;
};

class CompanionWindowWithSilentManager : public CompanionFixture
{
protected:
    /** Opens the companion (over the host's editor if one is open), counting the requests JUCE's
        connection to the X server makes meanwhile.
    */
    unsigned long openCompanionCountingRequests()
    {
        auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        const auto before = NextRequest (juceDisplay);
        processor->setCompanionEnabled (true);
        runUpdate();
        return NextRequest (juceDisplay) - before;
    }

    void closeCompanion()
    {
        switchCompanion (false);
        ASSERT_EQ (processor->getCompanionWindow(), nullptr);
    }
};

TEST_F (CompanionWindowWithSilentManager, OpensWithoutWaitingAndLandsWhereItWouldWithoutAManager)
{
    if (! test_support::inChildRun())
    {
        EXPECT_EQ (test_support::runCurrentTestInChild ({ "--x-server=none" }, {}), 0)
            << "the same test on an X server of its own failed";
        return;
    }

    ASSERT_FALSE (x.windowManagerRunning());
    const auto centred = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.withSizeKeepingCentre (1180, 940);

    for (const bool overHostEditor : { false, true })
    {
        SCOPED_TRACE (overHostEditor ? "over the host's editor" : "centred");
        juce::Rectangle<int> expected = centred;

        if (overHostEditor)
            expected = screenGeometry (x, (::Window) nativeWindowOf (*openHost ({ "Lead Vocal" }).editor));

        // Without a manager, twice: the first opening in a program makes requests of its own.
        openCompanionCountingRequests();
        closeCompanion();
        const auto withoutManager = openCompanionCountingRequests();
        closeCompanion();

        SilentWindowManager manager (x);
        const auto withManager = openCompanionCountingRequests();
        auto* window = processor->getCompanionWindow();
        ASSERT_NE (window, nullptr);

        // It was asked, once, for the companion's frame, and the window opened without waiting for
        // the answer: a few requests to find the manager and to ask it, no round trips meanwhile.
        EXPECT_EQ (manager.requests(), std::vector<::Window> { (::Window) nativeWindowOf (*window) });
        EXPECT_LE (withManager, withoutManager + 12) << "requests made while waiting for the manager's answer";

        // Shown where it goes without a manager, and left there however long the editor ticks.
        EXPECT_TRUE (companionLandsAt (x, *window, expected));

        tickCompanion (x, *processor, 90);

        EXPECT_EQ (window->getScreenBounds(), expected);
        EXPECT_EQ (screenGeometry (x, (::Window) nativeWindowOf (*window)), expected);
        EXPECT_EQ (x.readLongProperty ((::Window) nativeWindowOf (*window), "_NET_FRAME_EXTENTS"), -1);

        closeCompanion();
        host.reset();
    }
}
} // namespace
