#include "MeterEditor.h"

#include "editor/HostWindowHiding.h"
#include "editor/platform/X11HostWindows.h"
#include "processor/MeterProcessor.h"

// The companion window's own editor leaves the host's windows alone.
void MeterEditor::setCompanionActive (bool active)
{
    if (inCompanionWindow)
        return;

    X11HostWindows windows;

    if (active)
        hideHostWindow (windows, nativeWindowOf (*this), hiddenHostWindow);
    else
        showHostWindow (windows, nativeWindowOf (*this), hiddenHostWindow);
}
