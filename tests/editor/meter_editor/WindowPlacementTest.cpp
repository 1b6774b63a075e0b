#include "editor/meter_editor/WindowPlacement.h"

#include <gtest/gtest.h>

// Where our windows open on screens smaller than they are, in logical pixels: a 2000 x 1600 test
// screen and a 2560 x 1600 laptop at display scale 2 hold 1000 x 800 and 1280 x 800 of them.

namespace
{
using window_placement::placeWindow;
using window_placement::SizeLimits;
using window_placement::Surround;

constexpr SizeLimits editorLimits { 960, 820, 1800, 1400 };
constexpr SizeLimits companionLimits { 960, 850, 1800, 1430 };

// The standalone program's window around its editor: JUCE's title bar (26) inside a border of 4,
// and the bar telling that the input is muted (30) above the editor.
const Surround standaloneWindow { { 60, 4, 4, 4 }, 30 };
// The companion window's content under a window manager's frame, and with none.
const Surround framed { { 23, 1, 5, 1 }, 23 };
const Surround unframed {};

const juce::Rectangle<int> testScreen { 0, 0, 1000, 800 };
const juce::Rectangle<int> laptop { 0, 0, 1280, 800 };
const juce::Rectangle<int> fullHd { 0, 0, 1920, 1080 };
// A second display to the right of a full-HD one, with a panel 32 pixels high along its top.
const juce::Rectangle<int> secondDisplayBelowPanel { 1920, 32, 1280, 768 };

struct PlacementCase
{
    const char* description;
    juce::Rectangle<int> requested;
    SizeLimits limits;
    Surround surround;
    juce::Rectangle<int> usableArea;
    juce::Rectangle<int> expected;
};

const PlacementCase cases[] {
    // JUCE centres the standalone's window at 1182 x 998 (its border grows from 1 to 4 once it is
    // made resizable, after placing): at -91, -99, which scale 2 makes -182, -198.
    { "test screen at scale 2: the standalone's default window shrinks to fit across, to its minimum down, at the top",
      { -87, -39, 1180, 940 }, editorLimits, standaloneWindow, testScreen, { 4, 60, 992, 820 } },
    { "laptop at scale 2: the standalone's window keeps its width and its place across, to its minimum down, at the top",
      { 53, -39, 1180, 940 }, editorLimits, standaloneWindow, laptop, { 53, 60, 1180, 820 } },
    { "test screen at scale 2: the companion centred without a window manager: its minimum height, at the top-left corner",
      { -90, -70, 1180, 940 }, companionLimits, unframed, testScreen, { 0, 0, 1000, 850 } },
    { "laptop at scale 2: the companion centred in a manager's frame: the frame's title bar at the top",
      { 50, -70, 1180, 940 }, companionLimits, framed, laptop, { 50, 23, 1180, 850 } },
    { "1366 x 768 at scale 1: the companion over the host's editor, moved up to the top",
      { 100, 60, 1180, 940 }, companionLimits, framed, { 0, 0, 1366, 768 }, { 100, 23, 1180, 850 } },
    { "a second display at an offset, below a panel: its usable area, not its bounds",
      { 1970, -54, 1180, 940 }, companionLimits, framed, secondDisplayBelowPanel, { 1970, 55, 1180, 850 } },
    { "a display smaller than the minimum both ways: the minimum at the top-left corner",
      { -190, -170, 1180, 940 }, companionLimits, unframed, { 0, 0, 800, 600 }, { 0, 0, 960, 850 } },

    // Windows that fit open as asked.
    { "fits: the companion centred on a 1400 x 1100 screen",
      { 110, 80, 1180, 940 }, companionLimits, framed, { 0, 0, 1400, 1100 }, { 110, 80, 1180, 940 } },
    { "fits: the standalone at its saved position on a full-HD screen",
      { 200, 100, 1180, 940 }, editorLimits, standaloneWindow, fullHd, { 200, 100, 1180, 940 } },
    { "fits with its title bar on the screen: the companion over a host editor low down, its bottom below the screen",
      { 300, 500, 1180, 940 }, companionLimits, framed, fullHd, { 300, 500, 1180, 940 } },
    { "fits with its top-left corner on the screen: the companion over a host editor partly past the right edge",
      { 425, 253, 1180, 940 }, companionLimits, framed, { 0, 0, 1400, 1100 }, { 425, 253, 1180, 940 } },
    { "fits exactly: the standalone filling the usable area of a display at an offset",
      { 1924, 92, 1272, 936 }, editorLimits, standaloneWindow, { 1920, 32, 1280, 1000 }, { 1924, 92, 1272, 936 } },

    // Windows that fit, at a position that would put their title bar off the screen: moved onto it.
    { "a saved position above the screen",
      { 200, -140, 1180, 940 }, editorLimits, standaloneWindow, fullHd, { 200, 60, 1180, 940 } },
    { "a saved position past the right edge",
      { 1930, 100, 1180, 940 }, editorLimits, standaloneWindow, fullHd, { 736, 100, 1180, 940 } },
    { "a title bar reaching below the screen",
      { 300, 1100, 1180, 940 }, companionLimits, framed, fullHd, { 300, 135, 1180, 940 } },
    { "a saved position on the display to the left of a display at an offset",
      { 1500, 300, 1180, 940 }, editorLimits, standaloneWindow, { 1920, 0, 1920, 1080 }, { 1924, 300, 1180, 940 } },
    { "without a title bar, a top-left corner left of the screen",
      { -40, 100, 1180, 940 }, companionLimits, unframed, fullHd, { 0, 100, 1180, 940 } },
};

TEST (WindowPlacement, OpensWithinTheUsableAreaOrWithItsTitleBarOnIt)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (placeWindow (c.requested, c.limits, c.surround, c.usableArea), c.expected);
    }
}

// The companion window is placed when it opens and again once its frame is known: a window
// already placed stays where it is.
TEST (WindowPlacement, APlacedWindowStaysWhereItIs)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (placeWindow (c.expected, c.limits, c.surround, c.usableArea), c.expected);
    }
}
} // namespace
