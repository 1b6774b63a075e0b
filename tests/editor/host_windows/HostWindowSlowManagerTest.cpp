#include "CompanionTestSupport.h" // first: it sets the order of the JUCE and X headers

#include "support/ChildTestRun.h"

// A window manager lets go of a withdrawn window when it gets to it, which on a loaded machine may
// be seconds later, and a request to show the window made before that may be lost. The host's
// window must come back once the manager has let go, however long that took.

namespace
{
using namespace companion_test;

/** Plays a window manager on the root window that holds one client, the host's window, and takes
    its time to let go of it: once the client is withdrawn, the manager keeps it (WM_STATE stays
    NormalState) until the test says it has finished, and every request to show the client made
    meanwhile is lost. A request made after that is granted: the client is shown, or with keepsIconic
    taken in iconic (as with its owner iconic) and not shown. Other windows are shown and moved as
    asked. Only on an X server of the test's own: every other client there would take it for a
    window manager.
*/
class SlowWithdrawingManager
{
public:
    SlowWithdrawingManager (X11TestDisplay& display, ::Window managedClient)
        : x (display), client (managedClient)
    {
        XSelectInput (x.display, x.root(), SubstructureRedirectMask | SubstructureNotifyMask);
        setState (NormalState);
    }

    ~SlowWithdrawingManager()
    {
        XSelectInput (x.display, x.root(), NoEventMask);
        XSync (x.display, False);
    }

    /** Handles what the clients asked for so far. */
    void process()
    {
        XSync (x.display, False);

        for (XEvent event; XPending (x.display) > 0;)
        {
            XNextEvent (x.display, &event);

            if (event.type == MapRequest && event.xmaprequest.window != client)
            {
                XMapWindow (x.display, event.xmaprequest.window);
            }
            else if (event.type == MapRequest)
            {
                ++(withdrawing ? lost : granted);

                if (! withdrawing && keepsIconic)
                {
                    setState (IconicState);
                }
                else if (! withdrawing)
                {
                    XMapWindow (x.display, client);
                    setState (NormalState);
                }
            }
            else if (event.type == ConfigureRequest)
            {
                const auto& request = event.xconfigurerequest;
                XWindowChanges changes { request.x, request.y, request.width, request.height, request.border_width,
                                         request.above, request.detail };
                XConfigureWindow (x.display, request.window, (unsigned int) request.value_mask, &changes);
            }
            else if (event.type == UnmapNotify && event.xunmap.window == client)
            {
                withdrawing = true;
            }
        }

        XSync (x.display, False);
    }

    /** Lets go of the withdrawn client at last, the one way or the other. */
    void finishWithdrawal (bool removingState)
    {
        process();
        withdrawing = false;

        if (removingState)
            XDeleteProperty (x.display, client, x.atom ("WM_STATE"));
        else
            setState (WithdrawnState);

        XSync (x.display, False);
    }

    bool withdrawing = false;
    bool keepsIconic = false;
    int lost = 0, granted = 0;

private:
    void setState (long state)
    {
        x.setLongProperty (client, "WM_STATE", x.atom ("WM_STATE"), state);
        XSync (x.display, False);
    }

    X11TestDisplay& x;
    const ::Window client;
};

class HostWindowWithSlowManager : public CompanionFixture
{
protected:
    /** One refresh tick of the host's editor, with the manager and JUCE at work after it: the
        test's clock.
    */
    void tick (SlowWithdrawingManager& manager)
    {
        if (host->editor != nullptr)
            host->access().timerCallback();

        manager.process();
        letJuceRun (x, 1);
        manager.process();
    }

    void ticks (SlowWithdrawingManager& manager, int count)
    {
        for (int i = 0; i < count; ++i)
            tick (manager);
    }

    static constexpr int fiveSeconds = 5 * 30;
};

TEST_F (HostWindowWithSlowManager, TheHostsWindowIsShownOnceTheManagerHasLetGoOfItHoweverLongThatTook)
{
    if (! test_support::inChildRun())
    {
        EXPECT_EQ (test_support::runCurrentTestInChild ({ "--x-server=none" }, {}), 0)
            << "the same test on an X server of its own failed";
        return;
    }

    ASSERT_FALSE (x.windowManagerRunning());

    enum class Meanwhile { nothing, windowDestroyed, companionOnAgain, editorClosed, hostHidesIt };

    struct Case
    {
        const char* description;
        bool removingState;
        Meanwhile meanwhile;
        // The manager lets go of the window before the companion is switched off, and takes it in
        // iconic when asked to show it: the first request is not lost.
        bool quickAndKeptIconic = false;
    };

    const Case cases[] {
        { "the manager removes WM_STATE", true, Meanwhile::nothing },
        { "the manager sets WM_STATE to WithdrawnState", false, Meanwhile::nothing },
        { "the host destroys its window meanwhile", true, Meanwhile::windowDestroyed },
        { "the companion is switched on again meanwhile", true, Meanwhile::companionOnAgain },
        { "the host closes the editor meanwhile", true, Meanwhile::editorClosed },
        { "the manager keeps it iconic, then the host hides it and the manager lets go of it", true,
          Meanwhile::hostHidesIt, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto& h = openHost ({ "Ondrel Meter - Lead Vocal" });
        SlowWithdrawingManager manager (x, h.window);
        manager.keepsIconic = c.quickAndKeptIconic;

        switchCompanion (true);
        manager.process();
        ASSERT_EQ (h.access().hiddenHostWindow, h.window);
        ASSERT_TRUE (manager.withdrawing);
        ASSERT_FALSE (x.isViewable (h.window));

        if (c.quickAndKeptIconic)
            manager.finishWithdrawal (c.removingState);

        // Switched off at once: the first request to show the window reaches a manager that has
        // not let go of it yet, and is lost. Nothing more is asked while the manager holds it.
        const int lostRequests = c.quickAndKeptIconic ? 0 : 1;
        switchCompanion (false);
        ticks (manager, fiveSeconds / 2);
        EXPECT_EQ (manager.lost, lostRequests);

        switch (c.meanwhile)
        {
            case Meanwhile::nothing:            break;
            case Meanwhile::windowDestroyed:    x.destroy (h.window); break;
            case Meanwhile::companionOnAgain:   switchCompanion (true); break;
            case Meanwhile::editorClosed:       h.close(); break;
            // As a host hides its plug-in window when the user closes it.
            case Meanwhile::hostHidesIt:        XWithdrawWindow (x.display, h.window, DefaultScreen (x.display)); break;
        }

        ticks (manager, fiveSeconds - fiveSeconds / 2);
        EXPECT_EQ (manager.lost, lostRequests);
        EXPECT_EQ (manager.granted, c.quickAndKeptIconic ? 1 : 0);

        if (c.meanwhile == Meanwhile::windowDestroyed)
        {
            // Forgotten with the window: nothing more to look at.
            EXPECT_EQ (h.access().hostWindowBeingShown, 0u);
            host.reset();
            continue;
        }

        if (c.meanwhile != Meanwhile::editorClosed)
        {
            EXPECT_EQ (h.access().hostWindowBeingShown, c.meanwhile == Meanwhile::nothing ? h.window : 0u);
        }

        manager.finishWithdrawal (c.removingState);

        for (int i = 0; i < fiveSeconds && ! x.isViewable (h.window); ++i)
            tick (manager);

        switch (c.meanwhile)
        {
            case Meanwhile::nothing:
                // Asked again once let go of, and shown.
                EXPECT_TRUE (x.isViewable (h.window));
                EXPECT_EQ (manager.granted, 1);
                ticks (manager, 60);
                EXPECT_EQ (h.access().hostWindowBeingShown, 0u);
                break;

            case Meanwhile::companionOnAgain:
                // Still hidden while the companion is open, and shown when it closes.
                EXPECT_FALSE (x.isViewable (h.window));
                EXPECT_EQ (h.access().hiddenHostWindow, h.window);
                switchCompanion (false);
                ticks (manager, 10);
                EXPECT_TRUE (x.isViewable (h.window));
                EXPECT_EQ (manager.granted, 1);
                break;

            case Meanwhile::editorClosed:
                // Nobody asks: the host's window is the host's to show.
                EXPECT_FALSE (x.isViewable (h.window));
                EXPECT_EQ (manager.granted, 0);
                break;

            case Meanwhile::hostHidesIt:
                // Taken in at the first request, so forgotten then: the host's hiding it is not
                // undone once the manager has let go of it.
                EXPECT_FALSE (x.isViewable (h.window));
                EXPECT_EQ (manager.granted, 1);
                break;

            case Meanwhile::windowDestroyed:
                break;
        }

        EXPECT_EQ (manager.lost, lostRequests);
        host.reset();
    }
}
} // namespace
