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

void MeterEditor::placeWindowOnceFramed (juce::Point<int> contentPosition)
{
    windowPositionOnceFramed = contentPosition;
}

void MeterEditor::moveWindowIfFramed()
{
    if (! windowPositionOnceFramed)
        return;

    auto* window = getTopLevelComponent();
    auto* peer = window->getPeer();

    if (peer == nullptr)
        return;

    // Without a window manager no frame is ever reported, and nothing needs to move. JUCE takes a
    // frame of no size as not known yet either, and asks again.
    const auto frame = peer->getFrameSizeIfPresent();

    if (! frame || frame->getLeftAndRight() + frame->getTopAndBottom() == 0)
        return;

    const auto position = *windowPositionOnceFramed;
    windowPositionOnceFramed.reset();

    // JUCE moves a window only to a position other than the one it has, and may not have heard yet
    // that the frame pushed the window aside: one move elsewhere and back. From now on JUCE puts
    // the frame where it must go for the content to land at the position asked for.
    window->setTopLeftPosition (position + juce::Point<int> (1, 0));
    window->setTopLeftPosition (position);
}
