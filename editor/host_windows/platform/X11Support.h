#pragma once

// JUCE declares its X11 window system (and includes Xlib) only when asked to; this header must come
// before any other JUCE include in the files of the X11 layer.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// What the files of the X11 layer share: a trap for the errors of their own calls, the reading of
// a window property, and JUCE's connection to the X server.
namespace x11
{
/** JUCE's connection (made if JUCE has none yet), or null when there is no X server. To be looked
    up on every use: JUCE closes its display when the GUI shuts down.
*/
::Display* juceDisplay();

/** Catches the errors of the calls made on one connection while it lives.

    Xlib's error handler is one for the whole process, and the default one ends the process (JUCE
    replaces it only in stand-alone applications, not in a plug-in). While a trap is active, errors
    on its connection are recorded instead; errors on other connections go to the handler that was
    there before. Traps nest; message thread only.

    Xlib reports an error on the thread that reads it from its connection, and the handler runs
    there, on any thread that uses Xlib. A trap's own errors are read on its own thread: it waits
    for the server's answers itself (finish, or its destruction), holding the display's lock on
    JUCE's shared connection meanwhile, so no other thread reads them first. The handler therefore
    looks only at the traps of the thread it runs on, which live on that thread's stack; on every
    other thread it hands the error on.
*/
class ErrorTrap
{
public:
    explicit ErrorTrap (::Display* displayToWatch);
    ~ErrorTrap();

    /** Waits for the server to process every request so far; true when none of them failed. */
    bool finish();

private:
    static int handleError (::Display* errorDisplay, XErrorEvent* event);

    static inline thread_local ErrorTrap* innermost = nullptr;

    // The handler the first trap replaced, for the errors no trap takes, on whichever thread.
    static inline std::atomic<XErrorHandler> handlerBelow { nullptr };

    ::Display* display;
    ErrorTrap* outer;
    XErrorHandler previousHandler = nullptr;
    bool failed = false, finished = false;

    JUCE_DECLARE_NON_COPYABLE (ErrorTrap)
};

/** One property of a window, read with XGetWindowProperty and freed on destruction. */
struct WindowProperty
{
    WindowProperty (::Display* display, ::Window window, Atom property, Atom requestedType, long maxLongs);
    ~WindowProperty();

    bool exists() const        { return type != None; }
    bool isText() const        { return data != nullptr && format == 8 && numItems > 0; }
    const char* text() const   { return reinterpret_cast<const char*> (data); }

    /** The 32-bit items (Xlib hands those over as longs). */
    const unsigned long* longs() const       { return format == 32 ? reinterpret_cast<const unsigned long*> (data) : nullptr; }
    unsigned long numLongs() const           { return format == 32 && data != nullptr ? numItems : 0; }

    /** The first 32-bit item, or 0. */
    unsigned long firstLong() const          { return numLongs() > 0 ? longs()[0] : 0; }

    Atom type = None;
    int format = 0;
    unsigned long numItems = 0, bytesAfter = 0;
    unsigned char* data = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowProperty)
};

inline Atom atomNamed (::Display* display, const char* name)
{
    return XInternAtom (display, name, False);
}
} // namespace x11
