#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>

// The few window-system calls the editor makes on the host's windows: reading titles up the parent
// chain for a track name, and hiding the host's plug-in window while the companion window is open.
// The rules that use them work on this interface, so they run over a fake chain in tests; the X11
// implementation below only makes the calls.

/** A native window: on X11 the window's id (an XID, global to the X server); 0 is "no window". */
using NativeWindowId = unsigned long;

/** The native window of the component's peer, or 0 when the component is not on the desktop. */
NativeWindowId nativeWindowOf (const juce::Component& component);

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

    /** The window the window belongs to (a dialog's or tool window's main window), or 0. */
    virtual NativeWindowId getOwner (NativeWindowId window) const = 0;

    virtual bool exists (NativeWindowId window) const = 0;

    /** True when the window and all its ancestors are shown. */
    virtual bool isViewable (NativeWindowId window) const = 0;

    /** Hides the window; true when the window system accepted the request. */
    virtual bool hide (NativeWindowId window) = 0;

    /** Shows the window again without giving it the keyboard focus; true when accepted. */
    virtual bool showWithoutActivating (NativeWindowId window) = 0;
};

/** HostWindows on an X11 server.

    The default constructor uses JUCE's own connection, so the windows JUCE has just created are
    visible to it at once; the other one opens a connection of its own to the named display (an
    empty name: the DISPLAY variable). Without a connection every call answers "nothing".

    X errors raised by these calls (a BadWindow for a window that went away) are caught and never
    reach the process's error handler, which by default would end the process. Message thread only.
*/
class X11HostWindows final : public HostWindows
{
public:
    X11HostWindows();
    explicit X11HostWindows (const juce::String& displayName);
    ~X11HostWindows() override;

    bool isConnected() const;

    juce::String getTitle (NativeWindowId window, int maxCharacters) const override;
    NativeWindowId getParent (NativeWindowId window) const override;
    NativeWindowId getTopLevel (NativeWindowId window) const override;
    NativeWindowId getOwner (NativeWindowId window) const override;
    bool exists (NativeWindowId window) const override;
    bool isViewable (NativeWindowId window) const override;
    bool hide (NativeWindowId window) override;
    bool showWithoutActivating (NativeWindowId window) override;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11HostWindows)
};

/** Title text as the window system stores it, decoded into at most maxCharacters characters.
    Text stops at a zero byte. A malformed UTF-8 sequence becomes U+FFFD, except an incomplete one
    at the end of text that was cut short by the reader (wasCut), which is dropped.
*/
juce::String titleFromUtf8 (const char* bytes, size_t numBytes, int maxCharacters, bool wasCut);
juce::String titleFromLatin1 (const char* bytes, size_t numBytes, int maxCharacters);
