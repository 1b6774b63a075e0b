#include "MeterEditor.h"

#include "editor/host_windows/HostWindowHiding.h"
#include "processor/MeterProcessor.h"

#include <algorithm>

// The companion window's own editor leaves the host's windows alone.
void MeterEditor::setCompanionActive (bool active)
{
    if (inCompanionWindow)
        return;

    const auto editorWindow = nativeWindowOf (*this);

    if (active)
    {
        everyTickHideLooksLeft = refreshRateHz;
        hideHostWindowBeingShownAgain (*hostWindows, editorWindow, hostWindowBeingShown, hiddenHostWindow);
        hideHostWindow (*hostWindows, editorWindow, hiddenHostWindow);
    }
    else
    {
        hostWindowBeingShown = hiddenHostWindow;
        hostWindowReleased = false;
        showTicks = 0;
        showHostWindow (*hostWindows, editorWindow, hiddenHostWindow);
    }
}

// The first request to show the host's window is made at once, as most window managers handle it
// in turn after the withdrawal; one still letting go of the window may lose it. However long the
// manager takes, the window is asked again once the manager has let go of it, until it is seen on
// the screen once. A manager that got the first request shows the window within a few ticks:
// looking every tick would only cost round trips to the X server.
void MeterEditor::showHostWindowAgainIfLost()
{
    if (hostWindowBeingShown == 0)
        return;

    showTicks = (showTicks + 1) % showAgainIntervalTicks;

    if (showTicks != 0)
        return;

    lookAtHostWindowBeingShown (*hostWindows, nativeWindowOf (*this), hostWindowBeingShown, hostWindowReleased);
}

// Under a window manager a window is shown a moment after it was asked to be: a host window not
// shown yet when the processor's update had it hidden is most likely shown within the second
// after. Later looks only catch a window retitled to a meter title, and half a second is soon
// enough for that. Each look walks the window tree with a dozen round trips to the X server, and
// in most hosts no window ever matches.
void MeterEditor::lookAgainForHostWindowToHide (bool trackNamePollTick)
{
    if (hiddenHostWindow != 0 || ! processor.companionEnabled.load() || processor.getCompanionWindow() == nullptr
        || processor.mainEditor.getComponent() != this)
        return;

    const bool look = everyTickHideLooksLeft > 0 || trackNamePollTick;
    everyTickHideLooksLeft = std::max (0, everyTickHideLooksLeft - 1);

    if (look)
        hideHostWindow (*hostWindows, nativeWindowOf (*this), hiddenHostWindow);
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
