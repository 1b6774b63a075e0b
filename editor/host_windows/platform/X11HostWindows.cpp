#include "X11Support.h" // first: it makes JUCE declare its X11 types

#include "TitleText.h"
#include "X11HostWindows.h"

#include <cstring>
#include <optional>
#include <vector>

NativeWindowId nativeWindowOf (const juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return (NativeWindowId) (juce::pointer_sized_uint) peer->getNativeHandle();

    return 0;
}

std::optional<juce::Point<int>> screenPositionOf (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return {};

    const auto windowPosition = X11HostWindows().getScreenPosition (nativeWindowOf (component));

    if (! windowPosition)
        return {};

    const auto offsetInWindow = peer->getComponent().getLocalPoint (&component, juce::Point<int>());
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (*windowPosition) + offsetInWindow;
}

//==============================================================================
namespace
{
using x11::atomNamed;
using x11::ErrorTrap;
using x11::WindowProperty;

bool isRootWindow (::Display* display, ::Window window)
{
    for (int screen = 0; screen < ScreenCount (display); ++screen)
        if (RootWindow (display, screen) == window)
            return true;

    return false;
}

/** The window's parent (0 for a root window) and root; false when the window cannot be asked. */
bool queryTree (::Display* display, ::Window window, ::Window& root, ::Window& parent)
{
    ::Window* children = nullptr;
    unsigned int numChildren = 0;
    const auto ok = XQueryTree (display, window, &root, &parent, &children, &numChildren) != 0;

    if (children != nullptr)
        XFree (children);

    return ok;
}

/** Asks about a window that may be gone without failing the caller's trap. */
bool windowExists (::Display* display, ::Window window)
{
    ErrorTrap trap (display);
    XWindowAttributes attributes;
    const auto answered = XGetWindowAttributes (display, window, &attributes) != 0;
    return trap.finish() && answered;
}

juce::String titleFromCompoundText (::Display* display, const WindowProperty& property, int maxCharacters)
{
    XTextProperty textProperty { property.data, property.type, property.format, property.numItems };
    char** list = nullptr;
    int count = 0;
    juce::String title;

    if (Xutf8TextPropertyToTextList (display, &textProperty, &list, &count) >= Success && list != nullptr)
    {
        if (count > 0 && list[0] != nullptr)
            title = titleFromUtf8 (list[0], std::strlen (list[0]), maxCharacters, false);

        XFreeStringList (list);
    }

    return title;
}
} // namespace

//==============================================================================
struct X11HostWindows::Connection
{
    ~Connection()
    {
        if (ownDisplay != nullptr)
            XCloseDisplay (ownDisplay);
    }

    ::Display* display() const
    {
        if (! sharesJuceDisplay)
            return ownDisplay;

        return x11::juceDisplay();
    }

    /** Runs calls (::Display*, ::Window) -> Result under the display lock with errors trapped; any
        X error during the calls makes the answer nothing.
    */
    template <typename Result, typename Calls>
    Result call (NativeWindowId window, Result nothing, Calls&& calls) const
    {
        if (window == 0)
            return nothing;

        auto* xDisplay = display();

        if (xDisplay == nullptr)
            return nothing;

        std::optional<juce::XWindowSystemUtilities::ScopedXLock> lock;

        if (sharesJuceDisplay)
            lock.emplace();

        ErrorTrap trap (xDisplay);
        Result result = calls (xDisplay, (::Window) window);
        return trap.finish() ? result : nothing;
    }

    ::Display* ownDisplay = nullptr;
    bool sharesJuceDisplay = false;
};

X11HostWindows::X11HostWindows()
    : connection (std::make_unique<Connection>())
{
    connection->sharesJuceDisplay = true;
}

X11HostWindows::X11HostWindows (const juce::String& displayName)
    : connection (std::make_unique<Connection>())
{
    connection->ownDisplay = XOpenDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8());
}

X11HostWindows::~X11HostWindows() = default;

bool X11HostWindows::isConnected() const
{
    return connection->display() != nullptr;
}

juce::String X11HostWindows::getTitle (NativeWindowId window, int maxCharacters) const
{
    if (maxCharacters <= 0)
        return {};

    return connection->call (window, juce::String(), [maxCharacters] (::Display* display, ::Window w)
    {
        // Lengths are counted in 32-bit units: room for maxCharacters characters of four bytes.
        const auto maxLongs = (long) maxCharacters;
        const auto utf8 = atomNamed (display, "UTF8_STRING");

        WindowProperty netName (display, w, atomNamed (display, "_NET_WM_NAME"), utf8, maxLongs);

        if (netName.isText() && netName.type == utf8)
        {
            auto title = titleFromUtf8 (netName.text(), netName.numItems, maxCharacters, netName.bytesAfter > 0);

            if (title.isNotEmpty())
                return title;
        }

        WindowProperty name (display, w, XA_WM_NAME, AnyPropertyType, maxLongs);

        if (! name.isText())
            return juce::String();

        if (name.type == XA_STRING)
            return titleFromLatin1 (name.text(), name.numItems, maxCharacters);

        if (name.type == utf8)
            return titleFromUtf8 (name.text(), name.numItems, maxCharacters, name.bytesAfter > 0);

        if (name.type == atomNamed (display, "COMPOUND_TEXT"))
            return titleFromCompoundText (display, name, maxCharacters);

        return juce::String();
    });
}

NativeWindowId X11HostWindows::getParent (NativeWindowId window) const
{
    return connection->call (window, NativeWindowId(), [] (::Display* display, ::Window w)
    {
        ::Window root = 0, parent = 0;

        if (! queryTree (display, w, root, parent) || parent == root)
            return NativeWindowId();

        return (NativeWindowId) parent;
    });
}

NativeWindowId X11HostWindows::getTopLevel (NativeWindowId window) const
{
    return connection->call (window, NativeWindowId(), [] (::Display* display, ::Window w)
    {
        // From the window out to the root's child.
        std::vector<::Window> chain;

        for (auto current = w;;)
        {
            ::Window root = 0, parent = 0;

            if (! queryTree (display, current, root, parent) || parent == 0) // failed, or the root itself
                return NativeWindowId();

            chain.push_back (current);

            if (parent == root)
                break;

            current = parent;
        }

        // Under a reparenting window manager the root's child is the manager's frame; the
        // application's own top-level window sits inside it and is the one marked with WM_STATE.
        const auto wmState = atomNamed (display, "WM_STATE");

        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (WindowProperty (display, *it, wmState, AnyPropertyType, 0).exists())
                return (NativeWindowId) *it;

        return (NativeWindowId) chain.back();
    });
}

std::optional<juce::Point<int>> X11HostWindows::getScreenPosition (NativeWindowId window) const
{
    return connection->call (window, std::optional<juce::Point<int>>(), [] (::Display* display, ::Window w)
    {
        XWindowAttributes attributes;
        int x = 0, y = 0;
        ::Window child = 0;

        if (XGetWindowAttributes (display, w, &attributes) == 0
            || XTranslateCoordinates (display, w, attributes.root, 0, 0, &x, &y, &child) == 0)
            return std::optional<juce::Point<int>>();

        return std::optional<juce::Point<int>> (juce::Point<int> (x, y));
    });
}

NativeWindowId X11HostWindows::getOwner (NativeWindowId window) const
{
    return connection->call (window, NativeWindowId(), [] (::Display* display, ::Window w)
    {
        ::Window owner = 0;

        // Transient for the root means "for the whole application": that is no owner window.
        if (XGetTransientForHint (display, w, &owner) == 0 || isRootWindow (display, owner))
            return NativeWindowId();

        return (NativeWindowId) owner;
    });
}

bool X11HostWindows::exists (NativeWindowId window) const
{
    return connection->call (window, false, [] (::Display* display, ::Window w)
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes (display, w, &attributes) != 0;
    });
}

bool X11HostWindows::isViewable (NativeWindowId window) const
{
    return connection->call (window, false, [] (::Display* display, ::Window w)
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    });
}

bool X11HostWindows::isManaged (NativeWindowId window) const
{
    return connection->call (window, false, [] (::Display* display, ::Window w)
    {
        // The state is WM_STATE's first item: WithdrawnState 0, NormalState 1, IconicState 3.
        const auto wmState = atomNamed (display, "WM_STATE");
        const WindowProperty state (display, w, wmState, wmState, 2);
        return state.type == wmState && state.numLongs() > 0
               && (state.firstLong() == NormalState || state.firstLong() == IconicState);
    });
}

bool X11HostWindows::isTakenIn (NativeWindowId window) const
{
    return connection->call (window, false, [] (::Display* display, ::Window w)
    {
        const auto wmState = atomNamed (display, "WM_STATE");
        const WindowProperty state (display, w, wmState, wmState, 2);

        if (state.type != wmState || state.numLongs() == 0)
            return false;

        if (state.firstLong() == IconicState)
            return true;

        // NormalState on a window its client has unmapped: a withdrawal the manager is still
        // working on. Mapped, it is the manager's client, whether or not its frame is shown.
        XWindowAttributes attributes;
        return state.firstLong() == NormalState && XGetWindowAttributes (display, w, &attributes) != 0
               && attributes.map_state != IsUnmapped;
    });
}

bool X11HostWindows::hide (NativeWindowId window)
{
    return connection->call (window, false, [] (::Display* display, ::Window w)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, w, &attributes) == 0)
            return false;

        // Unmaps the window and tells the window manager, as a top-level window must be withdrawn.
        return XWithdrawWindow (display, w, XScreenNumberOfScreen (attributes.screen)) != 0;
    });
}

bool X11HostWindows::showWithoutActivating (NativeWindowId window)
{
    return connection->call (window, false, [] (::Display* display, ::Window w)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, w, &attributes) == 0)
            return false;

        // The window manager decides about the focus when it maps the window: a user time of 0
        // asks it not to activate the window. Toolkits that keep the time on a window of its own
        // name it in _NET_WM_USER_TIME_WINDOW, where the manager then looks.
        ::Window timeWindow = w;
        const auto named = (::Window) WindowProperty (display, w, atomNamed (display, "_NET_WM_USER_TIME_WINDOW"),
                                                      XA_WINDOW, 1).firstLong();

        if (named != 0 && windowExists (display, named))
            timeWindow = named;

        const long userTime = 0;
        XChangeProperty (display, timeWindow, atomNamed (display, "_NET_WM_USER_TIME"), XA_CARDINAL, 32,
                         PropModeReplace, reinterpret_cast<const unsigned char*> (&userTime), 1);
        XMapWindow (display, w);
        return true;
    });
}
