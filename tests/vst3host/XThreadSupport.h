#pragma once

namespace ondrel::host
{
// Makes Xlib safe for a host that is not a JUCEApplication: the plug-in runs its own message
// thread that talks to the X server too, and without an error handler of ours the first
// harmless protocol error (a BadAtom under a bare Xvfb) would end the process. Call before any
// other Xlib or JUCE call.
void prepareXlibForHosting();
} // namespace ondrel::host
