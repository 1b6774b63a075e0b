#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The few window-system calls the editor makes on the host's windows: reading titles up the parent
// chain for a track name, and hiding the host's plug-in window while the companion window is open.
// The rules that use them work on this interface, so they run over a fake chain in tests; the
// implementation for X11 (platform/X11HostWindows.h) only makes the calls.

/** A native window: on X11 the window's id (an XID, global to the X server); 0 is "no window". */
using NativeWindowId = unsigned long;

/** The native window of the component's peer, or 0 when the component is not on the desktop. */
NativeWindowId nativeWindowOf (const juce::Component& component);

/** Where the component's top-left corner is on the screen, as the window system has it; nothing
    when the component is not on the desktop or the window system cannot tell. For a window
    embedded in another program's window, JUCE's own answer uses one parent position shared by all
    embedded windows, which may be another one's or out of date.
*/
std::optional<juce::Point<int>> screenPositionOf (const juce::Component& component);

/** Keeps X errors on JUCE's own connection away from the host while editors are open.

    When the host's plug-in window is hidden or shown, the window manager destroys and makes frames
    around it; JUCE's event handling, which walks up the parents of its windows, may then ask about
    a frame that has just gone. Inside a plug-in JUCE installs no error handler, so that error would
    reach the host's, which in a toolkit ends the host. While held, such errors are dropped; errors
    on every other connection go on to the handler that was in place before. Held once per open
    editor: the first hold that finds JUCE's connection installs the handler; after the last
    release, once the messages posted by then have run (JUCE's own window around an editor goes
    after the editor), the previous one is put back, unless another has been installed since; at
    the latest when JUCE's GUI shuts down. A handler installed since may keep calling this one,
    so from the first installation on the module stays loaded until the process ends.
    Message thread (or a thread holding its lock).
*/
void holdWindowSystemErrorShield();
void releaseWindowSystemErrorShield();

/** Holds the shield while it lives: around window work done while no editor may be open. */
class WindowSystemErrorShield
{
public:
    WindowSystemErrorShield()   { holdWindowSystemErrorShield(); }
    ~WindowSystemErrorShield()  { releaseWindowSystemErrorShield(); }

    JUCE_DECLARE_NON_COPYABLE (WindowSystemErrorShield)
};

/** Under a window manager a top-level window is first shown with its frame at the window's
    position, which pushes its content down and to the right by the frame's size; JUCE learns that
    size from the manager only, and takes it into account in the moves after. This asks a manager
    that answers such requests for the size of the frame the window will get, without waiting for
    the answer, so that it may be known early; the window is then moved once it is known
    (MeterEditor::placeWindowOnceFramed). Nothing happens without a window manager, or with one
    that does not answer such requests.
*/
void requestFrameExtents (juce::Component& window);

/** The window-system calls, each answering "nothing" (an empty title, 0, false) for a window that
    does not exist or when there is no window system to ask.
*/
class HostWindows
{
public:
    virtual ~HostWindows() = default;

    /** The window's title, at most maxCharacters characters of it; empty when it has none. */
    virtual juce::String getTitle (NativeWindowId window, int maxCharacters) const = 0;

    /** The window's parent, or 0 for a top-level window (the desktop's root is nobody's parent). */
    virtual NativeWindowId getParent (NativeWindowId window) const = 0;

    /** The top-level window that contains the window (the window itself when it is one), or 0. */
    virtual NativeWindowId getTopLevel (NativeWindowId window) const = 0;

    /** The window's top-left corner in the screen's pixels, or nothing. */
    virtual std::optional<juce::Point<int>> getScreenPosition (NativeWindowId window) const = 0;

    /** The window the window belongs to (a dialog's or tool window's main window), or 0. */
    virtual NativeWindowId getOwner (NativeWindowId window) const = 0;

    virtual bool exists (NativeWindowId window) const = 0;

    /** True when the window and all its ancestors are shown. */
    virtual bool isViewable (NativeWindowId window) const = 0;

    /** True while a window manager holds the window as one of its clients, shown or iconic (on X11:
        its WM_STATE says NormalState or IconicState). A window withdrawn by its client is still
        held until the manager has finished letting go of it (it removes WM_STATE or sets it to
        WithdrawnState); without a window manager, never.
    */
    virtual bool isManaged (NativeWindowId window) const = 0;

    /** True while a window manager holds the window as a client it has taken in, in any state:
        shown, kept iconic, or mapped in a frame it does not show (another workspace). On X11:
        WM_STATE says IconicState, or NormalState while the window itself is mapped. A window
        withdrawn by its client that the manager has not let go of yet (NormalState, the window
        unmapped) is held but not taken in.
    */
    virtual bool isTakenIn (NativeWindowId window) const = 0;

    /** Hides the window; true when the window system accepted the request. */
    virtual bool hide (NativeWindowId window) = 0;

    /** Shows the window again without giving it the keyboard focus; true when accepted. */
    virtual bool showWithoutActivating (NativeWindowId window) = 0;
};
