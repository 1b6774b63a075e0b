#include "HostWindowHiding.h"

bool isHostWindowTitleForMeter (const juce::String& title)
{
    return title.startsWithIgnoreCase ("Ondrel Meter/") || title.startsWithIgnoreCase ("Ondrel Meter -");
}

namespace
{
bool holdsEditor (HostWindows& windows, NativeWindowId window, NativeWindowId editorWindow)
{
    return windows.exists (window) && editorWindow != 0 && windows.getTopLevel (editorWindow) == window;
}
} // namespace

void hideHostWindow (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& hiddenWindow)
{
    if (hiddenWindow != 0 || editorWindow == 0)
        return;

    const auto root = windows.getTopLevel (editorWindow);

    if (root == 0)
        return;

    // The limit holds even if a window system hands over more than was asked for.
    const auto title = windows.getTitle (root, maxHostWindowTitleCharacters).substring (0, maxHostWindowTitleCharacters);

    if (windows.getOwner (root) != 0 && windows.isViewable (root) && isHostWindowTitleForMeter (title))
    {
        hiddenWindow = root;
        windows.hide (root);
    }
}

void showHostWindow (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& hiddenWindow)
{
    const auto hidden = hiddenWindow;
    hiddenWindow = 0;

    if (hidden != 0 && holdsEditor (windows, hidden, editorWindow))
        windows.showWithoutActivating (hidden);
}

void lookAtHostWindowBeingShown (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& beingShown,
                                 bool& releasedByManager)
{
    if (beingShown == 0)
        return;

    if (! windows.exists (beingShown) || windows.isViewable (beingShown))
    {
        beingShown = 0;
        return;
    }

    // Held again after it was let go of, or taken in again in any state: the manager has had a
    // request to show it and decides, and whatever happens to the window from now on (the host
    // hiding it, say) is not ours to undo. Held but not taken in: still being let go of.
    if (windows.isManaged (beingShown))
    {
        if (releasedByManager || windows.isTakenIn (beingShown))
            beingShown = 0;

        return;
    }

    releasedByManager = true;
    const auto editorTopLevel = editorWindow != 0 ? windows.getTopLevel (editorWindow) : 0;

    if (editorTopLevel == beingShown)
        windows.showWithoutActivating (beingShown);
    else if (editorTopLevel != 0 && windows.getParent (beingShown) == 0) // not a walk that failed half-way
        beingShown = 0;
}

void hideHostWindowBeingShownAgain (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& beingShown,
                                    NativeWindowId& hiddenWindow)
{
    const auto window = beingShown;
    beingShown = 0;

    if (window == 0 || hiddenWindow != 0 || windows.isViewable (window) || ! holdsEditor (windows, window, editorWindow))
        return;

    hiddenWindow = window;
    windows.hide (window);
}
