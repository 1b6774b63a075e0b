#include "WindowPlacement.h"

#include <algorithm>

namespace window_placement
{
namespace
{
/** The content's extent along one side. */
int fittedExtent (int requested, int minimum, int maximum, int surround, int available)
{
    if (requested + surround <= available)
        return requested;

    return std::max (minimum, std::min (maximum, available - surround));
}

/** Where the window's outer edge starts along one side: as asked while the part of it that must
    be inside (reach, from the start) is, else moved to lie wholly inside.
*/
int placedStart (int start, int extent, int reach, int areaStart, int areaExtent)
{
    if (extent > areaExtent)
        return areaStart;

    if (start >= areaStart && start + reach <= areaStart + areaExtent)
        return start;

    return juce::jlimit (areaStart, areaStart + areaExtent - extent, start);
}
} // namespace

juce::Rectangle<int> placeWindow (juce::Rectangle<int> requested, SizeLimits limits, Surround surround,
                                  juce::Rectangle<int> usableArea)
{
    const auto& border = surround.border;
    const auto content = requested.withSize (
        fittedExtent (requested.getWidth(), limits.minimumWidth, limits.maximumWidth, border.getLeftAndRight(),
                      usableArea.getWidth()),
        fittedExtent (requested.getHeight(), limits.minimumHeight, limits.maximumHeight, border.getTopAndBottom(),
                      usableArea.getHeight()));

    const auto outer = border.addedTo (content);
    const auto x = placedStart (outer.getX(), outer.getWidth(), 1, usableArea.getX(), usableArea.getWidth());
    const auto y = placedStart (outer.getY(), outer.getHeight(), std::max (1, surround.titleBarHeight),
                                usableArea.getY(), usableArea.getHeight());

    return content.translated (x - outer.getX(), y - outer.getY());
}
} // namespace window_placement
