#pragma once

#include "HostWindows.h"

// While the companion window is open, the host's plug-in window (the top-level window that holds
// the host's editor) is hidden, and shown again when the companion closes. Only a window that is
// recognisably the host's floating window for this plug-in is touched: it has an owner (the host's
// main window), it is shown, and its title begins with "Ondrel Meter/" or "Ondrel Meter -" in any
// letter case. A window without an owner is the host's main window with the editor docked in it.

/** The longest part of a top-level window's title that is read, in characters. */
constexpr int maxHostWindowTitleCharacters = 1023;

/** True when the title begins, in any letter case, with "Ondrel Meter/" or "Ondrel Meter -". */
bool isHostWindowTitleForMeter (const juce::String& title);

/** Hides the top-level window around editorWindow (the host editor's own native window, 0 when
    the editor is not on screen) when it is an owned, shown window with a meter title, and records
    it in hiddenWindow. Nothing happens while hiddenWindow already names a window.
*/
void hideHostWindow (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& hiddenWindow);

/** Shows hiddenWindow again without activating it, but only if it still exists and is still the
    top-level window around editorWindow (the host may have moved the editor elsewhere meanwhile:
    the old window then stays hidden). hiddenWindow is forgotten in every case.
*/
void showHostWindow (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& hiddenWindow);
