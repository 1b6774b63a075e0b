#include "CompanionTestSupport.h" // first: it sets the order of the JUCE and X headers

#include "editor/host_windows/platform/X11HostWindows.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// The companion window and the host's plug-in window on a real X display: the test's own X
// connection plays the host, with its main window and a floating plug-in window holding the
// host's editor.

namespace
{
using namespace companion_test;

class CompanionWindow : public CompanionFixture
{
protected:
    /** The host's plug-in window with its editor, then the companion switched on over it. */
    MeterCompanionWindow* openCompanionOverHost()
    {
        openHost();
        switchCompanion (true);
        watched = processor->getCompanionWindow();
        return watched.getComponent();
    }

    juce::Component::SafePointer<MeterCompanionWindow> watched;
};

TEST_F (CompanionWindow, OpensOverTheHostEditorAndHidesTheHostWindowUntilSwitchedOff)
{
    auto& h = openHost();
    ASSERT_TRUE (x.isViewable (h.window));
    const auto editorWindow = (::Window) nativeWindowOf (*h.editor);
    ASSERT_NE (editorWindow, 0u);
    const auto editorOnScreen = screenGeometry (x, editorWindow);
    EXPECT_EQ (editorOnScreen, juce::Rectangle<int> (140, 90, 1180, 940));
    EXPECT_EQ (processor->getCompanionWindow(), nullptr);

    // Someone else has the focus: showing the host window again must not take it.
    const auto focused = x.create();
    XSetInputFocus (x.display, focused, RevertToPointerRoot, CurrentTime);
    XSync (x.display, False);

    switchCompanion (true);

    auto* window = processor->getCompanionWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton,
               juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & (juce::ComponentPeer::windowHasMinimiseButton
                                                      | juce::ComponentPeer::windowHasMaximiseButton), 0);
    EXPECT_TRUE (window->getName().startsWith ("Meter companion"));
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff101419));
    EXPECT_TRUE (window->isResizable());

    const auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (juce::Rectangle<int> (limits->getMinimumWidth(), limits->getMinimumHeight(),
                                     limits->getMaximumWidth(), limits->getMaximumHeight()),
               juce::Rectangle<int> (960, 850, 1800, 1430));

    // Over the host's editor at its size, as JUCE and as the X server see it.
    ASSERT_NE (window->getPeer(), nullptr);
    ASSERT_TRUE (letJuceRunUntil (x, [&] { return isShown (x, *window); }));
    EXPECT_TRUE (companionLandsAt (x, *window, editorOnScreen));
    EXPECT_EQ (window->getScreenBounds(), editorOnScreen);
    EXPECT_EQ (screenGeometry (x, (::Window) nativeWindowOf (*window)), editorOnScreen);

    // Its editor is the companion's: it reads the companion queue and fills the window.
    auto* companionEditor = companionEditorOf (*processor);
    ASSERT_NE (companionEditor, nullptr);
    EXPECT_TRUE (MeterEditorTestAccess (*companionEditor).inCompanionWindow);
    EXPECT_EQ (companionEditor->getBounds(), window->getLocalBounds());
    EXPECT_EQ (processor->mainEditor.getComponent(), h.editor.get());

    // The host's plug-in window is hidden, not destroyed, and remembered.
    EXPECT_FALSE (x.isViewable (h.window));
    EXPECT_EQ (h.access().hiddenHostWindow, h.window);
    EXPECT_TRUE (x.isViewable (h.mainWindow));

    // The companion's own editor never touches the host's windows.
    companionEditor->setCompanionActive (false);
    EXPECT_FALSE (x.isViewable (h.window));
    EXPECT_EQ (h.access().hiddenHostWindow, h.window);

    watched = window;
    switchCompanion (false);

    EXPECT_EQ (processor->getCompanionWindow(), nullptr);
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_TRUE (hostWindowShownAgain());
    EXPECT_EQ (h.access().hiddenHostWindow, 0u);
    EXPECT_EQ (x.readLongProperty (h.window, "_NET_WM_USER_TIME"), 0);

    // A window manager hands the focus on itself when the focused companion goes (openbox to the
    // window it showed last, the host's); that showing a window takes no focus is checked on the
    // X11 layer's own calls.
    if (! x.windowManagerRunning())
    {
        EXPECT_NE (x.focusedWindow(), h.window);
        EXPECT_NE (x.focusedWindow(), editorWindow);
    }
}

TEST_F (CompanionWindow, WithoutAHostEditorOpensCentredAndHidesTheNextHostWindow)
{
    switchCompanion (true);

    auto* window = processor->getCompanionWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 1180);
    EXPECT_EQ (window->getHeight(), 940);
    const auto monitor = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
    ASSERT_TRUE (letJuceRunUntil (x, [&] { return isShown (x, *window); }));
    EXPECT_TRUE (companionLandsAt (x, *window, monitor.withSizeKeepingCentre (1180, 940)));
    EXPECT_EQ (window->getScreenBounds(), monitor.withSizeKeepingCentre (1180, 940));
    EXPECT_EQ (screenGeometry (x, (::Window) nativeWindowOf (*window)), window->getScreenBounds());

    // The host opens its editor while the companion is on: the same window stays, the new host
    // window is hidden at once.
    window->setVisible (false);
    auto& h = openHost();
    EXPECT_EQ (processor->getCompanionWindow(), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (x.isViewable (h.window));
    EXPECT_EQ (h.access().hiddenHostWindow, h.window);

    // The host closes that editor and opens another one in a new window: hidden again.
    h.close();
    auto& second = openHost ({ "Ondrel Meter/Track 2" });
    EXPECT_EQ (processor->getCompanionWindow(), window);
    EXPECT_FALSE (x.isViewable (second.window));

    switchCompanion (false);
    EXPECT_TRUE (hostWindowShownAgain());
    EXPECT_EQ (processor->getCompanionWindow(), nullptr);
}

struct UntouchedCase
{
    const char* description;
    HostPluginWindow::Options host;
};

TEST_F (CompanionWindow, OtherWindowsAreNeverHiddenAndAnInvisibleOneIsNotRemembered)
{
    const UntouchedCase cases[] {
        { "no owner: the editor docked in the host's main window", { "Ondrel Meter - Track 1", false, true } },
        { "another title", { "Track 1 - Ondrel Meter", true, true } },
        { "not shown", { "Ondrel Meter - Track 1", true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto& h = openHost (c.host);
        const auto shownBefore = x.isViewable (h.window);
        EXPECT_EQ (shownBefore, c.host.mapped);

        switchCompanion (true);
        ASSERT_NE (processor->getCompanionWindow(), nullptr);
        EXPECT_EQ (x.isViewable (h.window), shownBefore);
        EXPECT_EQ (h.access().hiddenHostWindow, 0u);

        // Not remembered, so switching off shows nothing: the unmapped window stays unmapped.
        switchCompanion (false);
        EXPECT_EQ (processor->getCompanionWindow(), nullptr);
        EXPECT_EQ (x.isViewable (h.window), shownBefore);

        host.reset();
    }
}

struct LateWindowCase
{
    const char* description;
    HostPluginWindow::Options host;    // created not shown; shown once the companion is on
    bool hidden;
};

TEST_F (CompanionWindow, AHostWindowShownAfterTheUpdateIsHiddenOnceShownUnderTheSameRules)
{
    // A host shows its plug-in window just before the processor's update runs; under a window
    // manager it is not on screen yet when the update looks at it.
    const LateWindowCase cases[] {
        { "owned, meter title", { "Ondrel Meter - Lead Vocal", true, false }, true },
        { "no owner", { "Ondrel Meter - Lead Vocal", false, false }, false },
        { "another title", { "Lead Vocal - Ondrel Meter", true, false }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto& h = openHost (c.host);
        switchCompanion (true);
        ASSERT_NE (processor->getCompanionWindow(), nullptr);
        EXPECT_EQ (h.access().hiddenHostWindow, 0u);

        XMapWindow (x.display, h.window);
        XSync (x.display, False);

        // The host editor's ticks look again until a window is hidden.
        const auto tick = [&] { h.access().timerCallback(); };

        if (c.hidden)
        {
            EXPECT_TRUE (letJuceRunUntil (x, [&] { tick(); return h.access().hiddenHostWindow == h.window; }));
            EXPECT_FALSE (x.isViewable (h.window));
        }
        else
        {
            ASSERT_TRUE (letJuceRunUntil (x, [&] { return x.isViewable (h.window); }));

            for (int i = 0; i < 3; ++i)
            {
                tick();
                letJuceRun (x, 10);
            }

            EXPECT_EQ (h.access().hiddenHostWindow, 0u);
            EXPECT_TRUE (x.isViewable (h.window));
        }

        switchCompanion (false);
        EXPECT_TRUE (hostWindowShownAgain());
        EXPECT_EQ (h.access().hiddenHostWindow, 0u);
        host.reset();
    }

    // With the companion off, a window shown later is left alone.
    auto& h = openHost ({ "Ondrel Meter - Lead Vocal", true, false });
    switchCompanion (true);
    switchCompanion (false);
    XMapWindow (x.display, h.window);
    ASSERT_TRUE (letJuceRunUntil (x, [&] { return x.isViewable (h.window); }));
    h.access().timerCallback();
    letJuceRun (x, 10);
    EXPECT_TRUE (x.isViewable (h.window));
    EXPECT_EQ (h.access().hiddenHostWindow, 0u);
}

/** The X11 calls, counting the looks of the hiding rules: each asks for the top-level window first. */
struct CountingHostWindows : public HostWindows
{
    juce::String getTitle (NativeWindowId w, int maxCharacters) const override   { return calls.getTitle (w, maxCharacters); }
    NativeWindowId getParent (NativeWindowId w) const override                   { return calls.getParent (w); }
    NativeWindowId getTopLevel (NativeWindowId w) const override
    {
        ++looks;

        // A window manager still letting go of a withdrawn window: its frame has no managed window.
        if (unsettledTopLevels > 0)
        {
            --unsettledTopLevels;
            return 0;
        }

        return calls.getTopLevel (w);
    }

    std::optional<juce::Point<int>> getScreenPosition (NativeWindowId w) const override { return calls.getScreenPosition (w); }
    NativeWindowId getOwner (NativeWindowId w) const override                    { return calls.getOwner (w); }
    bool exists (NativeWindowId w) const override                                { return calls.exists (w); }
    bool isViewable (NativeWindowId w) const override
    {
        ++viewableLooks;
        return calls.isViewable (w);
    }

    bool isManaged (NativeWindowId w) const override                             { return calls.isManaged (w); }
    bool isTakenIn (NativeWindowId w) const override                             { return calls.isTakenIn (w); }
    bool hide (NativeWindowId w) override                                        { return calls.hide (w); }
    bool showWithoutActivating (NativeWindowId w) override
    {
        ++shows;

        // A request the window manager loses: asked, never shown.
        if (showsToLose > 0)
        {
            --showsToLose;
            return true;
        }

        return calls.showWithoutActivating (w);
    }

    X11HostWindows calls;
    mutable int looks = 0;
    mutable int unsettledTopLevels = 0;
    mutable int viewableLooks = 0;
    int shows = 0;
    int showsToLose = 0;
};

TEST_F (CompanionWindow, AHostWindowThatNeverMatchesIsLookedAtEveryTickOnlyForASecondAndARetitledOneIsStillHidden)
{
    // Most hosts' plug-in windows never match the hiding rules; each look costs a walk of the
    // window tree on the X server.
    auto& h = openHost ({ "Lead Vocal - Ondrel Meter" });
    auto counting = std::make_unique<CountingHostWindows>();
    const auto& windows = *counting;
    h.access().hostWindows = std::move (counting);
    const auto tick = [&] { h.access().timerCallback(); };

    switchCompanion (true);
    ASSERT_NE (processor->getCompanionWindow(), nullptr);
    EXPECT_EQ (windows.looks, 1);

    // A second of ticks after the update's request, every tick looks...
    for (int i = 0; i < 30; ++i)
        tick();

    EXPECT_EQ (windows.looks, 1 + 30);

    // ...then only the ticks that poll the track name, every 15th: 20 looks in ten seconds.
    for (int i = 0; i < 300; ++i)
        tick();

    EXPECT_EQ (windows.looks, 1 + 30 + 20);
    EXPECT_EQ (h.access().hiddenHostWindow, 0u);
    EXPECT_TRUE (x.isViewable (h.window));

    // The host retitles its window to a meter title: hidden within 15 ticks.
    x.setUtf8Title (h.window, "Ondrel Meter - Lead Vocal");

    for (int i = 0; i < 15 && h.access().hiddenHostWindow == 0; ++i)
        tick();

    EXPECT_EQ (h.access().hiddenHostWindow, h.window);
    EXPECT_TRUE (x.waitFor ([&] { return ! x.isViewable (h.window); }));

    // Once it is hidden nothing is looked at any more.
    const auto looksWhenHidden = windows.looks;

    for (int i = 0; i < 60; ++i)
        tick();

    EXPECT_EQ (windows.looks, looksWhenHidden);

    switchCompanion (false);
    EXPECT_TRUE (hostWindowShownAgain());
}

TEST_F (CompanionWindow, AHostWindowWhoseShowIsLostIsAskedAgainUntilSeenOnce)
{
    // Switched off straight after the window was hidden, the window manager may still hold the
    // window in its frame: the first request to show it is lost, or the window is not found yet.
    struct Case
    {
        const char* description;
        int showsLost, unsettledTopLevels;
        int showsUntilShown;    // requests made by the time the window is on the screen
    };

    const Case cases[] {
        { "first request lost", 1, 0, 2 },
        { "not yet the editor's top level", 0, 2, 1 },
        { "both", 1, 1, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto& h = openHost ({ "Ondrel Meter - Lead Vocal" });
        auto counting = std::make_unique<CountingHostWindows>();
        auto& windows = *counting;
        h.access().hostWindows = std::move (counting);
        const auto tick = [&] { h.access().timerCallback(); };

        switchCompanion (true);
        ASSERT_EQ (h.access().hiddenHostWindow, h.window);
        ASSERT_TRUE (x.waitFor ([&] { return ! x.isViewable (h.window); }));

        windows.showsToLose = c.showsLost;
        windows.unsettledTopLevels = c.unsettledTopLevels;
        switchCompanion (false);
        EXPECT_EQ (h.access().hiddenHostWindow, 0u);

        // Asked again on the looks every ten ticks once a window manager has let go of it, until
        // the window is on the screen.
        EXPECT_TRUE (letJuceRunUntil (x, [&] { tick(); return windows.shows >= c.showsUntilShown; }));
        EXPECT_EQ (windows.shows, c.showsUntilShown);
        EXPECT_TRUE (letJuceRunUntil (x, [&] { return x.isViewable (h.window); }));

        // Seen once, it is the host's again: hidden by the host, it stays hidden.
        for (int i = 0; i < 10; ++i)
            tick();

        XWithdrawWindow (x.display, h.window, DefaultScreen (x.display));
        ASSERT_TRUE (x.waitFor ([&] { return ! x.isViewable (h.window); }));

        for (int i = 0; i < 60; ++i)
            tick();

        EXPECT_EQ (windows.shows, c.showsUntilShown);
        EXPECT_FALSE (x.isViewable (h.window));
        host.reset();
    }

    // A window manager that loses every request: asked again on every look for as long as the
    // window is not on the screen, however long that is.
    auto& h = openHost ({ "Ondrel Meter - Lead Vocal" });
    auto counting = std::make_unique<CountingHostWindows>();
    auto& windows = *counting;
    h.access().hostWindows = std::move (counting);
    const auto tick = [&] { h.access().timerCallback(); };

    switchCompanion (true);
    ASSERT_EQ (h.access().hiddenHostWindow, h.window);
    windows.showsToLose = 1000;
    switchCompanion (false);
    ASSERT_TRUE (letJuceRunUntil (x, [&] { tick(); return windows.shows >= 2; }));
    const auto showsSoFar = windows.shows;

    for (int i = 0; i < 300; ++i)
        tick();

    EXPECT_EQ (windows.shows, showsSoFar + 30);

    // The companion opens again meanwhile: the window, never seen, is the one hidden again, and no
    // longer asked to show...
    switchCompanion (true);
    EXPECT_EQ (h.access().hiddenHostWindow, h.window);

    for (int i = 0; i < 60; ++i)
        tick();

    EXPECT_EQ (windows.shows, showsSoFar + 30);

    // ...until it closes again.
    windows.showsToLose = 0;
    switchCompanion (false);
    EXPECT_TRUE (hostWindowShownAgain());
}

TEST_F (CompanionWindow, AHostWindowNoLongerHoldingTheEditorStaysHiddenAndIsForgotten)
{
    ASSERT_NE (openCompanionOverHost(), nullptr);
    auto& h = *host;
    ASSERT_EQ (h.access().hiddenHostWindow, h.window);

    // The host moves its editor into another window of its own while the companion is open.
    const auto otherWindow = x.create();
    XReparentWindow (x.display, (::Window) nativeWindowOf (*h.editor), otherWindow, 0, 0);
    XSync (x.display, False);

    switchCompanion (false);
    EXPECT_EQ (processor->getCompanionWindow(), nullptr);
    EXPECT_FALSE (x.isViewable (h.window));
    EXPECT_EQ (h.access().hiddenHostWindow, 0u);

    // The editor's ticks, which look again at a window asked to show, never show it either.
    for (int i = 0; i < 60; ++i)
    {
        h.access().timerCallback();
        letJuceRun (x, 5);
    }

    EXPECT_FALSE (x.isViewable (h.window));
}

TEST_F (CompanionWindow, OpensWhereTheHostEditorIsWhenTheHostHasMovedThingsAround)
{
    auto& h = openHost();
    const auto editorWindow = (::Window) nativeWindowOf (*h.editor);

    // The host moves its plug-in window, then another plug-in's view is embedded in a window
    // elsewhere. JUCE keeps one parent position for all embedded windows, the last one it looked
    // at: that other window's.
    XMoveWindow (x.display, h.window, 415, 233);
    ASSERT_TRUE (x.waitFor ([&] { return screenGeometry (x, h.window).getTopLeft() == juce::Point<int> (415, 233); }));
    const auto other = x.createPluginWindow ("Other plug-in", { 700, 500, 300, 200 });
    juce::Component otherView;
    otherView.setSize (200, 100);
    otherView.addToDesktop (0, (void*) (juce::pointer_sized_uint) other.window);
    otherView.setTopLeftPosition (30, 40);
    otherView.setVisible (true);
    letJuceRun (x);

    const auto editorOnScreen = screenGeometry (x, editorWindow);
    ASSERT_EQ (editorOnScreen.getTopLeft(), juce::Point<int> (425, 253));

    switchCompanion (true);
    auto* window = processor->getCompanionWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (letJuceRunUntil (x, [&] { return isShown (x, *window); }));
    EXPECT_TRUE (companionLandsAt (x, *window, editorOnScreen));
    EXPECT_EQ (window->getScreenBounds(), editorOnScreen);
    EXPECT_EQ (screenGeometry (x, (::Window) nativeWindowOf (*window)), editorOnScreen);

    switchCompanion (false);
}

TEST_F (CompanionWindow, IsPlacedOnceAndThenStaysWhereItIsMoved)
{
    auto& h = openHost();
    const auto editorOnScreen = screenGeometry (x, (::Window) nativeWindowOf (*h.editor));
    switchCompanion (true);
    auto* window = processor->getCompanionWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (companionLandsAt (x, *window, editorOnScreen));

    // The user moves it: later ticks leave it there.
    const auto moved = editorOnScreen.translated (-90, -50);
    window->setTopLeftPosition (moved.getPosition());
    EXPECT_TRUE (companionLandsAt (x, *window, moved));

    tickCompanion (x, *processor, 60);

    EXPECT_EQ (window->getScreenBounds(), moved);
    EXPECT_EQ (screenGeometry (x, (::Window) nativeWindowOf (*window)), moved);
}

TEST_F (CompanionWindow, SwitchedOffAfterTheHostClosedItsEditorOnlyDeletesTheWindow)
{
    ASSERT_NE (openCompanionOverHost(), nullptr);
    host->close();
    EXPECT_EQ (processor->mainEditor.getComponent(), nullptr);

    switchCompanion (false);
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_EQ (processor->getCompanionWindow(), nullptr);
}

TEST_F (CompanionWindow, CloseButtonDeletesNothingInItsOwnCallback)
{
    auto* window = openCompanionOverHost();
    ASSERT_NE (window, nullptr);
    const auto& h = *host;

    window->closeButtonPressed();

    // Still there when the callback returns; only the choice is cleared and the update asked for.
    EXPECT_EQ (watched.getComponent(), window);
    EXPECT_EQ (processor->getCompanionWindow(), window);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (processor->companionEnabled.load());
    EXPECT_TRUE (processor->isUpdatePending());
    EXPECT_FALSE (x.isViewable (h.window));

    settle();
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_EQ (processor->getCompanionWindow(), nullptr);
    EXPECT_TRUE (hostWindowShownAgain());
}

TEST_F (CompanionWindow, TheWindowSystemsCloseCommandSwitchesTheCompanionOff)
{
    auto* window = openCompanionOverHost();
    ASSERT_NE (window, nullptr);

    // The window takes part in the close protocol (see WindowManagerAtoms.cpp)...
    Atom* protocols = nullptr;
    int numProtocols = 0;
    ASSERT_NE (XGetWMProtocols (x.display, (::Window) nativeWindowOf (*window), &protocols, &numProtocols), 0);
    const std::vector<Atom> advertised (protocols, protocols + numProtocols);
    XFree (protocols);
    ASSERT_NE (std::find (advertised.begin(), advertised.end(), x.atom ("WM_DELETE_WINDOW")), advertised.end());

    // ...and gets what a window manager sends when the user closes a window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) nativeWindowOf (*window);
    event.xclient.message_type = x.atom ("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x.atom ("WM_DELETE_WINDOW");
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (x.display, event.xclient.window, False, NoEventMask, &event);
    XSync (x.display, False);

    // The window manager's message reaches JUCE through the X server: wait for it, within bounds.
    for (int waited = 0; watched != nullptr && waited < 500; ++waited)
        letJuceRun (x, 20);

    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_FALSE (processor->companionEnabled.load());
    EXPECT_TRUE (hostWindowShownAgain());
}

TEST_F (CompanionWindow, StateLoadsOpenAndCloseIt)
{
    auto& h = openHost();
    const auto plugIn = juce::AudioProcessor::wrapperType_VST3;

    processor_test::load (*processor, stateWithCompanion (plugIn, true));
    settle();
    ASSERT_NE (processor->getCompanionWindow(), nullptr);
    EXPECT_FALSE (x.isViewable (h.window));

    // Loading the same choice again keeps the window.
    auto* window = processor->getCompanionWindow();
    processor_test::load (*processor, stateWithCompanion (plugIn, true));
    settle();
    EXPECT_EQ (processor->getCompanionWindow(), window);

    processor_test::load (*processor, stateWithCompanion (plugIn, false));
    settle();
    EXPECT_EQ (processor->getCompanionWindow(), nullptr);
    EXPECT_TRUE (hostWindowShownAgain());
}

TEST_F (CompanionWindow, ProcessorDeletesAnOpenWindowWhenItGoes)
{
    switchCompanion (true);
    watched = processor->getCompanionWindow();
    ASSERT_NE (watched.getComponent(), nullptr);
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

    processor.reset();
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents - 1);
}

TEST_F (CompanionWindow, ProcessorDeletedOnAnotherThreadTakesTheMessageManagerLock)
{
    switchCompanion (true);
    watched = processor->getCompanionWindow();
    ASSERT_NE (watched.getComponent(), nullptr);

    // Whether the thread that deletes the window holds the message manager's lock at that moment.
    struct LockWatch : juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component&) override
        {
            deleted = true;
            lockHeld = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        }

        std::atomic<bool> deleted { false }, lockHeld { false };
    } lockWatch;

    watched->addComponentListener (&lockWatch);

    std::atomic<bool> done { false };
    std::thread hostThread ([&] { processor.reset(); done = true; });

    // The destructor waits for the message thread, which must keep dispatching meanwhile. Without
    // the lock the thread would not wait, and the join below would still end.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 60000));
    hostThread.join();

    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_TRUE (lockWatch.deleted.load());
    EXPECT_TRUE (lockWatch.lockHeld.load());
}

//==================================================================================================
// The standalone program: the same control keeps its main window on top, and no window is made.

TEST (CompanionStandalone, NeverCreatesTheWindowAndKeepsTheMainWindowOnTopInstead)
{
    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& p = *processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    tickOnlyByHand (editor.get());

    {
        // The standalone program's main window, titled like a host's plug-in window on purpose:
        // it is never hidden.
        juce::DocumentWindow main ("Ondrel Meter - Standalone", juce::Colours::black, juce::DocumentWindow::allButtons, false);
        main.setUsingNativeTitleBar (true);
        main.setContentNonOwned (editor.get(), true);
        main.addToDesktop();
        main.setVisible (true);
        letJuceRun (x);
        const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

        p.setCompanionEnabled (true);
        p.handleUpdateNowIfNeeded();
        letJuceRun (x);
        EXPECT_FALSE (p.companionEnabled.load());
        EXPECT_EQ (p.getCompanionWindow(), nullptr);
        EXPECT_TRUE (main.isAlwaysOnTop());
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
        // JUCE makes a new native window for the new on-top state: it is shown, not hidden.
        EXPECT_TRUE (letJuceRunUntil (x, [&] { return isShown (x, main); }));

        p.setCompanionEnabled (false);
        p.handleUpdateNowIfNeeded();
        letJuceRun (x);
        EXPECT_FALSE (main.isAlwaysOnTop());

        // A saved state with the choice on does the same.
        processor_test::load (p, stateWithCompanion (juce::AudioProcessor::wrapperType_Standalone, true));
        p.handleUpdateNowIfNeeded();
        letJuceRun (x);
        EXPECT_TRUE (main.isAlwaysOnTop());
        EXPECT_EQ (p.getCompanionWindow(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);

        // A plug-in session's state with the companion on, loaded into the standalone program:
        // still no window (its own on-top flag, saved as off, decides).
        processor_test::load (p, stateWithCompanion (juce::AudioProcessor::wrapperType_VST3, true));
        p.handleUpdateNowIfNeeded();
        letJuceRun (x);
        EXPECT_FALSE (p.companionEnabled.load());
        EXPECT_EQ (p.getCompanionWindow(), nullptr);
        EXPECT_FALSE (main.isAlwaysOnTop());

        main.clearContentComponent();
    }

    p.editorBeingDeleted (editor.get());
}
//==================================================================================================
// The standalone program's window, fitted to its display when first shown: whether it is on the
// screen yet is asked of the X server only as often as it may have come there.

TEST (StandaloneWindow, IsLookedForOnTheScreenOnEveryTickOnlyOnceMappedAndOnceASecondWhileNotShown)
{
    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& p = *processor;
    std::unique_ptr<MeterEditor> editor (dynamic_cast<MeterEditor*> (p.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    tickOnlyByHand (editor.get());
    auto a = MeterEditorTestAccess (*editor);
    auto counting = std::make_unique<CountingHostWindows>();
    auto& windows = *counting;
    a.hostWindows = std::move (counting);
    auto* const juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();

    {
        // As the standalone wrapper holds the editor, in a window whose title bar would lie above
        // the screen: fitted, that is moved onto it, when shown.
        juce::Component content;
        content.setSize (editor->getWidth(), editor->getHeight());
        content.addAndMakeVisible (*editor);
        juce::DocumentWindow main ("Ondrel Meter", juce::Colours::black, juce::DocumentWindow::allButtons, false);
        main.setUsingNativeTitleBar (true);
        main.setContentNonOwned (&content, true);
        main.setTopLeftPosition (100, -300);
        main.addToDesktop();
        main.setVisible (true);
        ASSERT_GE (main.getY(), 0);
        ASSERT_TRUE (letJuceRunUntil (x, [&] { return isShown (x, main); }));

        // Off the screen, as when started minimised: visible to JUCE, not shown by the X server.
        const auto native = (::Window) nativeWindowOf (main);
        XUnmapWindow (x.display, native);
        XSync (x.display, False);
        letJuceRun (x);

        for (int tick = 0; tick < 30; ++tick)
            editor->timerCallback();

        // Ten seconds of ticks: the X server is asked on one tick in thirty at the most (the
        // ticks that read the window titles for a track name aside).
        int ticksAsking = 0;
        const auto looksBefore = windows.viewableLooks;

        for (int tick = 0; tick < 300; ++tick)
        {
            const auto pollsTrackName = a.trackNamePollCounter % 15 == 0;
            const auto nextRequest = XNextRequest (juceDisplay);
            editor->timerCallback();

            if (! pollsTrackName && XNextRequest (juceDisplay) != nextRequest)
                ++ticksAsking;
        }

        EXPECT_LE (ticksAsking, 10);
        // Still looked for: a window in a frame the manager does not show (on another workspace)
        // is shown without being mapped again.
        EXPECT_GE (windows.viewableLooks - looksBefore, 9);
        EXPECT_LE (windows.viewableLooks - looksBefore, 10);

        // Restored: JUCE hears that it was mapped, and the next tick looks.
        XMapWindow (x.display, native);
        ASSERT_TRUE (letJuceRunUntil (x, [&] { return isShown (x, main); }));
        letJuceRun (x);
        const auto looksWhenMapped = windows.viewableLooks;
        editor->timerCallback();
        EXPECT_EQ (windows.viewableLooks, looksWhenMapped + 1);

        // Seen where it was placed, or placed again until it is (a few times at the most): then
        // nothing more is asked.
        for (int tick = 0; tick < 150; ++tick)
        {
            editor->timerCallback();
            letJuceRun (x, 5);
        }

        const auto settled = windows.viewableLooks;

        for (int tick = 0; tick < 60; ++tick)
            editor->timerCallback();

        EXPECT_EQ (windows.viewableLooks, settled);
        main.clearContentComponent();
    }

    p.editorBeingDeleted (editor.get());
}
} // namespace
