#include "X11Support.h" // first: it makes JUCE declare its X11 types

#include "editor/host_windows/HostWindows.h"

#include <atomic>
#include <mutex>

// Hiding or showing a host's window makes the window manager destroy and make frames around it.
// JUCE's own event handling meanwhile walks up the parents of its windows without guarding against
// windows that went away (XWindowSystem::isParentWindowOf on a ConfigureNotify, for one), and in a
// plug-in JUCE installs no error handler of its own, so the BadWindow goes to the host's handler,
// which in a toolkit ends the process. While editors are open, errors on JUCE's connection are
// therefore dropped, as JUCE's own handler does in stand-alone applications; every other error goes
// on to the handler that was there before, so the host still sees its own.

namespace
{
std::atomic<::Display*> shieldedDisplay { nullptr };
std::atomic<XErrorHandler> handlerBelow { nullptr };
thread_local bool handling = false;

// The message thread holds and releases, or a thread that holds its lock (a host may destroy the
// processor elsewhere); the mutex keeps the state right either way.
std::mutex stateLock;
int holders = 0;
bool installed = false;

int handleError (::Display* display, XErrorEvent* event)
{
    if (display == shieldedDisplay.load())
        return 0;

    // A handler put in place above this one may call it again as its predecessor; the error has
    // been passed on once already.
    if (handling)
        return 0;

    const auto below = handlerBelow.load();

    if (below == nullptr)
        return 0;

    handling = true;
    const auto result = below (display, event);
    handling = false;
    return result;
}

/** Puts the previous handler back; stateLock held. */
void uninstall()
{
    if (! installed)
        return;

    installed = false;
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // The errors of what JUCE has asked for so far arrive once the server has answered a sync:
    // they still meet the shield. (Unless JUCE has closed its connection already.)
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem != nullptr && windowSystem->getDisplay() == shieldedDisplay.load())
        XSync (shieldedDisplay.load(), False);

    shieldedDisplay = nullptr;

    // Only the handler this one replaced goes back, and only while this one is in place: a handler
    // installed since (a toolkit's error trap, say) stays, and this one then passes everything on.
    const auto current = XSetErrorHandler (handlerBelow.load());

    if (current != &handleError)
        XSetErrorHandler (current);
}

void uninstallUnlessHeld()
{
    const std::lock_guard<std::mutex> hold (stateLock);

    if (holders == 0)
        uninstall();
}

/** When JUCE's GUI shuts down (before the plug-in's library may be unloaded), the handler goes
    even if a release is still waiting for its message, which then never runs.
*/
struct RemovedAtShutdown : public juce::DeletedAtShutdown
{
    ~RemovedAtShutdown() override
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        uninstall();
        instance = nullptr;
    }

    static inline RemovedAtShutdown* instance = nullptr;
};
} // namespace

void holdWindowSystemErrorShield()
{
    const std::lock_guard<std::mutex> hold (stateLock);
    ++holders;

    // Every hold tries until it is in place: JUCE may have had no connection at the first.
    if (installed)
        return;

    auto* display = x11::juceDisplay();

    if (display == nullptr)
        return;

    // Made after JUCE's window system, so deleted before it at shutdown.
    if (RemovedAtShutdown::instance == nullptr)
        RemovedAtShutdown::instance = new RemovedAtShutdown();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    shieldedDisplay = display;
    const auto previous = XSetErrorHandler (&handleError);

    if (previous != &handleError)
        handlerBelow = previous;

    installed = true;
}

void releaseWindowSystemErrorShield()
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (holders == 0 || --holders > 0 || ! installed)
            return;
    }

    // JUCE destroys the window around an editor after the editor itself (a plug-in's editor sits
    // in a component of JUCE's wrapper, whose window goes last): the shield stays until the
    // messages posted so far have been handled, unless another editor has opened meanwhile.
    if (! juce::MessageManager::callAsync (uninstallUnlessHeld))
        uninstallUnlessHeld();
}
