#include "X11Support.h" // first: it makes JUCE declare its X11 types

#include "editor/host_windows/HostWindows.h"

namespace
{
using x11::atomNamed;
using x11::ErrorTrap;
using x11::WindowProperty;

/** True when a window manager runs that estimates frames for windows not yet shown: it announces
    itself on the root window with a check window that names itself, and lists the request among
    those it supports.
*/
bool managerAnswersFrameRequests (::Display* display)
{
    const auto root = DefaultRootWindow (display);
    const auto checkAtom = atomNamed (display, "_NET_SUPPORTING_WM_CHECK");
    const auto check = (::Window) WindowProperty (display, root, checkAtom, XA_WINDOW, 1).firstLong();

    if (check == 0)
        return false;

    {
        // The check window of a manager that has gone may not exist any more.
        ErrorTrap trap (display);
        const auto named = (::Window) WindowProperty (display, check, checkAtom, XA_WINDOW, 1).firstLong();

        if (! trap.finish() || named != check)
            return false;
    }

    const auto request = atomNamed (display, "_NET_REQUEST_FRAME_EXTENTS");
    const WindowProperty supported (display, root, atomNamed (display, "_NET_SUPPORTED"), XA_ATOM, 4096);

    for (unsigned long i = 0; i < supported.numLongs(); ++i)
        if ((Atom) supported.longs()[i] == request)
            return true;

    return false;
}
} // namespace

void requestFrameExtents (juce::Component& window)
{
    const auto w = (::Window) nativeWindowOf (window);
    auto* display = x11::juceDisplay();

    if (w == 0 || display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (! managerAnswersFrameRequests (display))
        return;

    // The answer comes as the window's _NET_FRAME_EXTENTS, which JUCE reads when it changes. It is
    // not waited for: a manager that is slow or never answers must not hold up the host's GUI.
    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = w;
    request.xclient.message_type = atomNamed (display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush (display);
}
