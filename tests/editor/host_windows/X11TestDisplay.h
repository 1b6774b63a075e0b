#pragma once

// GoogleTest before Xlib, whose None macro breaks it.
#include <gtest/gtest.h>

// Must come before any other JUCE include in the test file: it makes JUCE declare its X11 types.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string repeated (const std::string& text, int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += text;

    return result;
}

/** The test's own connection to the X server, playing the host: it creates real windows, titles
    them, and destroys the top-level ones it made when it goes (their children go with them).
*/
class X11TestDisplay
{
public:
    X11TestDisplay() : display (open()) {}

    ~X11TestDisplay()
    {
        if (display == nullptr)
            return;

        for (auto window : topLevels)
            XDestroyWindow (display, window);

        XSync (display, False);
        XCloseDisplay (display);
    }

    /** Fails the current test with a clear message when there is no X server to talk to. */
    static ::testing::AssertionResult available (const X11TestDisplay& x)
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return ::testing::AssertionFailure() << "DISPLAY is not set: these tests need an X server; "
                                                    "run them under xvfb-run -a -s \"-screen 0 1400x1100x24\"";
        if (x.display == nullptr)
            return ::testing::AssertionFailure() << "cannot open the X display \"" << std::getenv ("DISPLAY") << "\"";

        return ::testing::AssertionSuccess();
    }

    ::Window root() const { return DefaultRootWindow (display); }

    /** True when a window manager runs on the display: it announces itself on the root window. */
    bool windowManagerRunning() const
    {
        Atom type = None;
        int format = 0;
        unsigned long numItems = 0, bytesAfter = 0;
        unsigned char* data = nullptr;
        const auto found = XGetWindowProperty (display, root(), atom ("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                                               &type, &format, &numItems, &bytesAfter, &data) == Success
                           && data != nullptr && numItems == 1;

        if (data != nullptr)
            XFree (data);

        return found;
    }

    /** Waits until done() holds, at most about maxMilliseconds (which only keeps a broken test from
        hanging), and returns done(). A window manager maps, frames and moves the windows it
        manages when it gets to it, so a test waits for what it expects instead of assuming it.
    */
    template <typename Condition>
    bool waitFor (Condition&& done, int maxMilliseconds = 30000)
    {
        for (int waited = 0; waited < maxMilliseconds; waited += 5)
        {
            XSync (display, False);

            if (done())
                return true;

            juce::Thread::sleep (5);
        }

        XSync (display, False);
        return done();
    }

    /** A new window, 120 x 80 at 0, 0 of its parent (the root when parent is 0). A top-level window
        is managed by the window manager if there is one, unless managed is false: then it is an
        override-redirect window, which every window manager leaves alone, so its place in the
        window tree and on the screen are what the test made them. A managed top-level window that
        is mapped is waited for until the window manager has shown it.
    */
    ::Window create (::Window parent = 0, bool mapped = true, bool managed = true)
    {
        const auto onRoot = parent == 0;
        XSetWindowAttributes attributes {};
        attributes.override_redirect = onRoot && ! managed ? True : False;
        const auto window = XCreateWindow (display, onRoot ? root() : parent, 0, 0, 120, 80, 0, CopyFromParent,
                                           InputOutput, nullptr /* the parent's visual */, CWOverrideRedirect, &attributes);

        if (onRoot)
            topLevels.push_back (window);

        if (mapped)
            XMapWindow (display, window);

        XSync (display, False);

        if (onRoot && mapped && managed)
            waitFor ([&] { return isViewable (window); });

        return window;
    }

    struct PluginWindow
    {
        ::Window mainWindow = 0;    // the host's main window (made also when it owns nothing)
        ::Window window = 0;
    };

    /** A host's floating plug-in window: a top-level window at the given place with the title,
        owned through WM_TRANSIENT_FOR by a main window of the host when owned is true.
    */
    PluginWindow createPluginWindow (const std::string& title, juce::Rectangle<int> bounds, bool owned = true,
                                 bool mapped = true)
    {
        const auto mainWindow = create();
        const auto window = create (0, false);
        XMoveResizeWindow (display, window, bounds.getX(), bounds.getY(), (unsigned) bounds.getWidth(),
                           (unsigned) bounds.getHeight());
        setUtf8Title (window, title);

        // As a host places its windows: at a position of its choosing, which a window manager
        // keeps for the window's own area and puts its frame around (static gravity).
        XSizeHints hints {};
        hints.flags = USPosition | USSize | PWinGravity;
        hints.x = bounds.getX();
        hints.y = bounds.getY();
        hints.width = bounds.getWidth();
        hints.height = bounds.getHeight();
        hints.win_gravity = StaticGravity;
        XSetWMNormalHints (display, window, &hints);

        if (owned)
            XSetTransientForHint (display, window, mainWindow);

        if (mapped)
        {
            XMapWindow (display, window);
            waitFor ([&] { return isViewable (window); });
        }

        XSync (display, False);
        return { mainWindow, window };
    }

    /** A chain of nested windows, innermost first; the outermost is a child of the root that no
        window manager takes over, so the chain is exactly what the test made.
    */
    std::vector<::Window> createChain (size_t depth)
    {
        std::vector<::Window> chain (depth);
        ::Window parent = 0;

        for (size_t i = depth; i-- > 0;)
            parent = chain[i] = create (parent, true, false);

        return chain;
    }

    void destroy (::Window window)
    {
        topLevels.erase (std::remove (topLevels.begin(), topLevels.end(), window), topLevels.end());
        XDestroyWindow (display, window);
        XSync (display, False);
    }

    Atom atom (const char* name) const { return XInternAtom (display, name, False); }

    ::Window focusedWindow() const
    {
        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focus, &revertTo);
        return focus;
    }

    /** True when the window and all its ancestors are mapped. */
    bool isViewable (::Window window) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    void setProperty (::Window window, const char* property, Atom type, const std::string& bytes)
    {
        XChangeProperty (display, window, atom (property), type, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (bytes.data()), (int) bytes.size());
        XSync (display, False);
    }

    void setLongProperty (::Window window, const char* property, Atom type, long value)
    {
        XChangeProperty (display, window, atom (property), type, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&value), 1);
        XSync (display, False);
    }

    /** The first 32-bit item of a property, or -1 when the window lacks it. */
    long readLongProperty (::Window window, const char* property)
    {
        Atom type = None;
        int format = 0;
        unsigned long numItems = 0, bytesAfter = 0;
        unsigned char* data = nullptr;
        long value = -1;

        if (XGetWindowProperty (display, window, atom (property), 0, 1, False, AnyPropertyType,
                                &type, &format, &numItems, &bytesAfter, &data) == Success
            && data != nullptr && format == 32 && numItems == 1)
            value = *reinterpret_cast<long*> (data);

        if (data != nullptr)
            XFree (data);

        return value;
    }

    void setUtf8Title (::Window window, const std::string& utf8)
    {
        setProperty (window, "_NET_WM_NAME", atom ("UTF8_STRING"), utf8);
    }

    /** Lets the server see everything JUCE's own connection has queued (windows it created or
        destroyed), so this connection can act on them.
    */
    static void syncJuceDisplay()
    {
        if (auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay())
            XSync (juceDisplay, False);
    }

    ::Display* const display;

private:
    static ::Display* open()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;

        // An X server started without -noreset resets when its last client leaves, and refuses
        // connections for a moment meanwhile: parallel test programs run into that now and then.
        for (int attempt = 0;; ++attempt)
        {
            if (auto* opened = XOpenDisplay (nullptr))
                return opened;

            if (attempt == 50)
                return nullptr;

            juce::Thread::sleep (100);
        }
    }

    std::vector<::Window> topLevels;
};

/** A JUCE component whose peer is embedded in a foreign X window, as a host embeds an editor.

    Without a window manager JUCE's peer raises harmless errors (a BadAtom for a manager's atom
    that does not exist). A host installs an error handler for such things; this object does so
    while it lives, as Xlib's default handler would end the test program.
*/
struct EmbeddedComponent
{
    EmbeddedComponent (::Window parent, const juce::String& name = {})
        : previousHandler (XSetErrorHandler (&ignoreError))
    {
        component.setName (name);
        component.setSize (60, 40);
        component.addToDesktop (0, (void*) (juce::pointer_sized_uint) parent);
        component.setVisible (true);
        X11TestDisplay::syncJuceDisplay();
    }

    ~EmbeddedComponent()
    {
        // The peer's window must be gone before the test destroys its parent.
        component.removeFromDesktop();
        X11TestDisplay::syncJuceDisplay();
        XSetErrorHandler (previousHandler);
    }

    static int ignoreError (::Display*, XErrorEvent*) { return 0; }

    XErrorHandler previousHandler;
    juce::Component component;
};
