// A library of no use but to be loaded and unloaded by the tests, with the plug-in's own way of
// keeping its library loaded compiled in.
#include "editor/host_windows/platform/OwnLibraryPin.h"

extern "C" __attribute__ ((visibility ("default"))) bool pinProbeKeepLoaded()
{
    return keepOwnLibraryLoaded();
}
