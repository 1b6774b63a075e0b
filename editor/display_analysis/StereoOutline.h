#pragma once

#include "OutlineFrame.h"

// The refresh loop's share of the stereo field's maximum outline. A sample pair (l, r) becomes the
// point side = 0.7 (l - r), mid = 0.7 (l + r), each clamped to -1 .. 1, in single precision; its
// bin is its angle atan2 (mid, side) in single precision, widened to double, moved into [0, 2π)
// and cut into OutlineFrame::numBins equal bins; its radius is sqrt (mid² + side²) in single
// precision. Each bin keeps the largest radius it was given.
namespace stereo_outline
{
/** The bin of a point by the rule itself, through the single-precision atan2. */
int exactBin (float mid, float side);

/** The same bin as exactBin, for any point, but from a table: atan2 runs only for the few points
    within a hair of a bin edge, where its rounding decides.
*/
int binOf (float mid, float side);

/** Raises each bin of radii (0 or more) to the largest radius of the sample pairs whose points fall
    in it.
*/
void accumulate (const float* left, const float* right, int numSamples, float (&radii)[OutlineFrame::numBins]);
} // namespace stereo_outline
