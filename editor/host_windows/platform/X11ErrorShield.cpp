#include "X11Support.h" // first: it makes JUCE declare its X11 types

#include "editor/host_windows/HostWindows.h"
#include "OwnLibraryPin.h"

#include <algorithm>
#include <array>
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

// The handlers this one replaced, one per installation, oldest first. A handler the host installs
// above this one calls it as the one below; if this one is then taken out (the host's stays) and
// installed again, it replaces the host's, and an error passes through it twice: first on the way
// to the host's handler, then, called by that, on the way to the one below it when the host's was
// installed. Each pass on a thread goes one step further down.
constexpr int maxHandlersBelow = 8;
std::array<std::atomic<XErrorHandler>, maxHandlersBelow> handlersBelow {};
std::atomic<int> numHandlersBelow { 0 };
thread_local int passes = 0;

// The message thread holds and releases, or a thread that holds its lock (a host may destroy the
// processor elsewhere); the mutex keeps the state right either way.
std::mutex stateLock;
int holders = 0;
bool installed = false;

int handleError (::Display* display, XErrorEvent* event)
{
    if (display == shieldedDisplay.load())
        return 0;

    const auto index = numHandlersBelow.load() - 1 - passes;

    // Passed on to every handler below already.
    if (index < 0)
        return 0;

    const auto below = handlersBelow[(size_t) index].load();

    if (below == nullptr)
        return 0;

    ++passes;
    const auto result = below (display, event);
    --passes;
    return result;
}

/** Notes the handler this one has just replaced; stateLock held. One that is noted already is back
    in place: the ones above it are out of the chain now.
*/
void noteHandlerBelow (XErrorHandler previous)
{
    const auto count = numHandlersBelow.load();

    for (int i = 0; i < count; ++i)
    {
        if (handlersBelow[(size_t) i].load() == previous)
        {
            numHandlersBelow = i + 1;
            return;
        }
    }

    // A host would have to chain more handlers to this one than it ever does; the last one goes.
    const auto index = std::min (count, maxHandlersBelow - 1);
    handlersBelow[(size_t) index] = previous;
    numHandlersBelow = index + 1;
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
    const auto count = numHandlersBelow.load();
    const auto current = XSetErrorHandler (count > 0 ? handlersBelow[(size_t) (count - 1)].load() : nullptr);

    if (current != &handleError)
        XSetErrorHandler (current);
    else if (count > 1)
        numHandlersBelow = count - 1;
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

    // Xlib keeps calling this module's handler for as long as a handler installed after it keeps
    // it in its chain, which may be after the host has unloaded the module: from the first
    // installation on, the module stays loaded.
    static const bool keptLoaded = keepOwnLibraryLoaded();
    juce::ignoreUnused (keptLoaded);

    juce::XWindowSystemUtilities::ScopedXLock lock;
    shieldedDisplay = display;
    const auto previous = XSetErrorHandler (&handleError);

    if (previous != &handleError)
        noteHandlerBelow (previous);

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
