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

/** One look, on the host editor's refresh ticks, at beingShown: a window this editor hid and has
    asked to show again. A window manager lets go of a withdrawn window a while after it was
    withdrawn, and a request to show it made before that may be lost (the X conventions allow a
    client to map a withdrawn window again only once the manager has finished the withdrawal).
    It is asked again only while the editor's own request is the last thing seen to happen to it:
    - Gone, or seen on the screen: forgotten (beingShown 0); from then on it is the host's alone.
    - Still held by the manager, which has not let go of it yet: nothing is asked.
    - Taken in by the manager in any state (it may keep the window iconic with its owner, or on
      another workspace), or held again after it was seen let go of: the manager has had the
      request and decides, and the host may hide the window after that (a host that hides its
      plug-in window when the user closes it): forgotten.
    - Let go of (or there is no manager): asked to show again, if it still holds editorWindow.
    - Let go of, out of any frame, and the top level of another window than editorWindow (the host
      has moved its editor elsewhere): it stays hidden and is forgotten.
    There is no time limit: on a loaded machine a manager may be kept from its work for long.
    releasedByManager keeps between looks whether the manager has been seen to let go.
*/
void lookAtHostWindowBeingShown (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& beingShown,
                                 bool& releasedByManager);

/** The companion opens again while beingShown has not been seen on the screen since it was asked
    to show: as far as the editor knows it is still hidden, and it becomes hiddenWindow again. It is
    hidden once more, as a request to show it may still be on its way to the window manager; unless
    it is gone, shown, or no longer holds editorWindow, when it is left alone. beingShown is
    forgotten in every case; nothing happens while hiddenWindow already names a window.
*/
void hideHostWindowBeingShownAgain (HostWindows& windows, NativeWindowId editorWindow, NativeWindowId& beingShown,
                                    NativeWindowId& hiddenWindow);
