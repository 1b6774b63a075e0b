#include "HostWindowHiding.h"

bool isHostWindowTitleForMeter (const juce::String& title)
{
    return title.startsWithIgnoreCase ("Ondrel Meter/") || title.startsWithIgnoreCase ("Ondrel Meter -");
}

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

    if (hidden != 0 && windows.exists (hidden) && editorWindow != 0 && windows.getTopLevel (editorWindow) == hidden)
        windows.showWithoutActivating (hidden);
}
