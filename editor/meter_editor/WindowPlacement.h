#pragma once

#include <juce_graphics/juce_graphics.h>

// Where our own top-level windows (the standalone program's and the companion window) open, and
// at what size, on a display whose usable area may be smaller than they are: at display scale 2 a
// laptop's 2560 x 1600 screen holds 1280 x 800 of them. A rule over rectangles in the desktop's
// logical pixels, window-free.

namespace window_placement
{
/** The sizes the window's content may take: its resize limits. */
struct SizeLimits
{
    int minimumWidth = 0, minimumHeight = 0, maximumWidth = 0, maximumHeight = 0;
};

/** Everything between the content and the window's outer edge (a window manager's frame, a title
    bar and border of the window's own, a bar the window shows above the content), of which the top
    titleBarHeight pixels are the title bar the window is moved and closed by.
*/
struct Surround
{
    juce::BorderSize<int> border;
    int titleBarHeight = 0;
};

/** The content's bounds for a window that would open with its content at requested, on a display
    whose usable area is usableArea.

    Size: along a side where the whole window fits, the content keeps the size asked for; along a
    side where it does not, the content takes the largest size within the limits with which the
    window fits, the minimum when there is none.
    Place: along a side where the window is still larger than the area, it starts at the area's
    left or top edge. Along a side where it fits, it stays as asked while its top-left corner and
    its title bar lie inside the area (across, the corner; down, the title bar's height, at least
    one pixel); else it is moved as little as it takes to lie wholly inside.
    So a window that fits opens as asked, unless that would put its title bar off the area.
*/
juce::Rectangle<int> placeWindow (juce::Rectangle<int> requested, SizeLimits limits, Surround surround,
                                  juce::Rectangle<int> usableArea);
} // namespace window_placement
