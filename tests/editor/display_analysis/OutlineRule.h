#pragma once

#include "editor/display_analysis/OutlineFrame.h"

#include <algorithm>
#include <cmath>

// The stereo outline by its rule, written out plainly for the tests to compare the editor with.
namespace outline_rule
{
/** The angle from the single-precision atan2, widened to double, moved into [0, 2π), scaled to
    bins and truncated.
*/
inline int bin (float mid, float side)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    double a = (double) std::atan2 (mid, side);

    if (a < 0.0)
        a += twoPi;

    return std::clamp ((int) (a / twoPi * OutlineFrame::numBins), 0, OutlineFrame::numBins - 1);
}

/** Raises the bins by a block, one sample pair at a time. A point with a NaN coordinate has no
    angle and a NaN radius, which raises no bin.
*/
inline void addOutline (const float* left, const float* right, int numSamples, float (&radii)[OutlineFrame::numBins])
{
    const auto clampToUnit = [] (float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };

    for (int i = 0; i < numSamples; ++i)
    {
        const float side = clampToUnit (0.7f * (left[i] - right[i]));
        const float mid = clampToUnit (0.7f * (left[i] + right[i]));

        if (std::isnan (side) || std::isnan (mid))
            continue;

        const int b = bin (mid, side);
        radii[b] = std::max (radii[b], std::sqrt (mid * mid + side * side));
    }
}
} // namespace outline_rule
