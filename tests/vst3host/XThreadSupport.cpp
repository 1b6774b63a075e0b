#include "XThreadSupport.h"

// Kept apart from every JUCE header: Xlib's macros (None, Bool, Status...) clash with JUCE names.
#include <X11/Xlib.h>

namespace
{
int ignoreProtocolError (Display*, XErrorEvent*)
{
    // Protocol errors from windows the plug-in creates or probes are not fatal to a host.
    return 0;
}
} // namespace

void ondrel::host::prepareXlibForHosting()
{
    XInitThreads();
    XSetErrorHandler (ignoreProtocolError);
}
