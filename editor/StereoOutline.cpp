#include "StereoOutline.h"

#include <algorithm>
#include <cmath>

namespace stereo_outline
{
namespace
{
constexpr float pointScale = 0.7f;
constexpr double pi = 3.14159265358979323846;
constexpr int binsPerOctant = OutlineFrame::numBins / 8;
constexpr float binsPerRadian = (float) (OutlineFrame::numBins / (2.0 * pi));
constexpr float quarterPi = (float) (pi / 4.0);
constexpr float tanEighthPi = 0.41421356f;

// The angle is worked out in single precision to well within 1e-6 rad (see angleToNearerAxis).
// A point whose angle lies within this fraction of a bin of a bin edge is left to exactBin: the
// margin, 2.5e-5 rad, is more than the error of the estimate plus twenty units in the last place
// of atan2's result, so outside it the estimate and atan2 fall into the same bin.
constexpr float edgeMarginInBins = 5.0e-4f;

/** The angle in [0, π/4] between the point (a, b), a ≤ b, and the axis of b. atan (a / b) by its
    series: once t > tan (π/8) the angle is π/4 + atan ((a - b) / (a + b)), so the series always
    runs on |x| ≤ tan (π/8), where stopping after x¹¹/11 leaves less than x¹³/13 < 1e-6 rad.
*/
inline float angleToNearerAxis (float a, float b)
{
    const bool upper = a > tanEighthPi * b;   // either branch is exact; this only picks the faster
    const float x = (upper ? a - b : a) / (upper ? a + b : b);
    const float x2 = x * x;
    const float series = x2 * (-1.0f / 3.0f + x2 * (1.0f / 5.0f + x2 * (-1.0f / 7.0f + x2 * (1.0f / 9.0f
                       + x2 * (-1.0f / 11.0f)))));
    const float atanX = x + x * series;
    return upper ? quarterPi + atanX : atanX;
}

inline float clampToUnit (float v)
{
    return v < -1.0f ? -1.0f : (1.0f < v ? 1.0f : v);
}

inline float sideOf (float left, float right) { return clampToUnit (pointScale * (left - right)); }
inline float midOf (float left, float right) { return clampToUnit (pointScale * (left + right)); }

/** The bin from the octant and the angle to the nearer axis; -1 near an edge (an axis included).
    No branches, so that a loop over samples vectorises.
*/
inline int fastBin (float mid, float side)
{
    const float ax = std::fabs (side);
    const float ay = std::fabs (mid);
    const bool nearerToMidAxis = ay > ax;
    const float small = nearerToMidAxis ? ax : ay;
    // At the origin (both 0) the angle is taken as 0 rather than 0/0: a point on an axis is near
    // an edge anyway.
    const float large = nearerToMidAxis ? ay : (ax > 0.0f ? ax : 1.0f);

    // Bins from the nearer axis, 0 .. 16 (the octant's edge at π/4 is a bin edge).
    const float position = angleToNearerAxis (small, large) * binsPerRadian;
    const int whole = (int) position;
    const float fraction = position - (float) whole;
    const bool clearOfEdges = (fraction >= edgeMarginInBins) & (fraction <= 1.0f - edgeMarginInBins);

    // Bin within the quadrant (0 .. 31), counted from the side axis, then in the whole circle.
    const int inQuadrant = nearerToMidAxis ? 2 * binsPerOctant - 1 - whole : whole;
    constexpr int quarter = OutlineFrame::numBins / 4;
    const int bin = side < 0.0f ? (mid < 0.0f ? 2 * quarter + inQuadrant : 2 * quarter - 1 - inQuadrant)
                                : (mid < 0.0f ? 4 * quarter - 1 - inQuadrant : inQuadrant);

    return clearOfEdges ? bin : -1;
}
} // namespace

int exactBin (float mid, float side)
{
    constexpr double twoPi = 2.0 * pi;
    auto angle = (double) std::atan2 (mid, side);

    if (angle < 0.0)
        angle += twoPi;

    return std::clamp ((int) (angle / twoPi * OutlineFrame::numBins), 0, OutlineFrame::numBins - 1);
}

int binOf (float mid, float side)
{
    const int bin = fastBin (mid, side);
    return bin >= 0 ? bin : exactBin (mid, side);
}

void accumulate (const float* left, const float* right, int numSamples, float (&radii)[OutlineFrame::numBins])
{
    // Bins and radii are worked out a chunk at a time in a loop without branches; only raising the
    // bins, and the rare point near an edge, go one by one.
    constexpr int chunk = 256;
    int bins[chunk];
    float radius[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        const float* l = left + start;
        const float* r = right + start;

        for (int i = 0; i < n; ++i)
        {
            const float side = sideOf (l[i], r[i]);
            const float mid = midOf (l[i], r[i]);
            radius[i] = std::sqrt (mid * mid + side * side);
            bins[i] = fastBin (mid, side);
        }

        for (int i = 0; i < n; ++i)
        {
            const int bin = bins[i] >= 0 ? bins[i] : exactBin (midOf (l[i], r[i]), sideOf (l[i], r[i]));
            radii[bin] = std::max (radii[bin], radius[i]);
        }
    }
}
} // namespace stereo_outline
