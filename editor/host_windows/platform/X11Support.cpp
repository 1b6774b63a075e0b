#include "X11Support.h"

namespace x11
{
::Display* juceDisplay()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstance())
        return windowSystem->getDisplay();

    return nullptr;
}

//==============================================================================
ErrorTrap::ErrorTrap (::Display* displayToWatch)
    : display (displayToWatch), outer (innermost)
{
    previousHandler = XSetErrorHandler (&handleError);

    // A nested trap finds its own handler in place; the one below stays what the first replaced.
    if (previousHandler != &handleError)
        handlerBelow = previousHandler;

    innermost = this;
}

ErrorTrap::~ErrorTrap()
{
    // The errors of requests without a reply arrive only once the server has answered a sync;
    // they must reach this trap, not the handler restored below.
    if (! finished)
        XSync (display, False);

    innermost = outer;
    XSetErrorHandler (previousHandler);
}

bool ErrorTrap::finish()
{
    XSync (display, False);
    finished = true;
    return ! failed;
}

int ErrorTrap::handleError (::Display* errorDisplay, XErrorEvent* event)
{
    for (auto* trap = innermost; trap != nullptr; trap = trap->outer)
    {
        if (trap->display == errorDisplay)
        {
            trap->failed = true;
            return 0;
        }
    }

    const auto below = handlerBelow.load();
    return below != nullptr ? below (errorDisplay, event) : 0;
}

//==============================================================================
WindowProperty::WindowProperty (::Display* display, ::Window window, Atom property, Atom requestedType, long maxLongs)
{
    if (property != None)
        XGetWindowProperty (display, window, property, 0, maxLongs, False, requestedType,
                            &type, &format, &numItems, &bytesAfter, &data);
}

WindowProperty::~WindowProperty()
{
    if (data != nullptr)
        XFree (data);
}
} // namespace x11
