#include "StereoOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stereo_outline
{
namespace
{
constexpr float pointScale = 0.7f;
constexpr double pi = 3.14159265358979323846;
constexpr int binsPerOctant = OutlineFrame::numBins / 8;

// The tangent t = smaller / larger coordinate (0 .. 1) fixes the angle to the nearer axis, and
// with it the bin within the octant. It is looked up in cells of t; a cell holds that bin when
// every t within tangentMargin of the cell lies inside one bin. t is a correctly rounded quotient
// (off by at most 6e-8), so the true angle of a point in such a cell is at least 5e-6 rad (about
// twenty units in the last place of atan2's result) from any bin edge, and atan2 puts it in the
// same bin. Points in the few cells that straddle an edge go through atan2 itself.
constexpr int tangentCells = 4096;
constexpr double tangentMargin = 1.0e-5;
constexpr int specialCell = tangentCells + 1;   // an axis or a diagonal: looked up by its class

constexpr std::int8_t useAtan2 = -1;
constexpr std::int8_t useClass = -2;

struct Tables
{
    // Bin within the octant, counted from the nearer axis (0 .. 15), or useAtan2 / useClass.
    std::int8_t cellBin[specialCell + 1];

    // Bins of the points on an axis or on a diagonal, by their class (see classify). atan2 gives
    // these the same angle whatever their distance from the origin: for a zero coordinate the C
    // and IEEE 754 rules fix the result (±0, ±π/2, ±π) by the signs alone, and equal magnitudes
    // give the arctangent of exactly ±1 (a test checks this library's atan2 over every exponent).
    // So one atan2 per class decides, even though these angles lie exactly on bin edges.
    int classBin[16];
};

enum PointClass
{
    diagonal = 0,      // |mid| = |side| > 0
    sideAxis = 4,      // mid is ±0, side is not
    midAxis = 8,       // side is ±0, mid is not
    origin = 12        // both are ±0
};

const Tables& tables()
{
    static const Tables t = []
    {
        Tables built {};
        const double binsPerRadian = OutlineFrame::numBins / (2.0 * pi);

        for (int i = 0; i <= tangentCells; ++i)
        {
            const double lo = (double) i / tangentCells - tangentMargin;
            const double hi = (double) (i + 1) / tangentCells + tangentMargin;
            const auto binOfTangent = [&] (double tangent) { return (int) std::floor (std::atan (tangent) * binsPerRadian); };
            const bool oneBin = lo > 0.0 && hi < 1.0 && binOfTangent (lo) == binOfTangent (hi);
            built.cellBin[i] = oneBin ? (std::int8_t) binOfTangent (lo) : useAtan2;
        }

        built.cellBin[specialCell] = useClass;

        for (int key = 0; key < 16; ++key)
        {
            const bool midNegative = (key & 1) != 0;
            const bool sideNegative = (key & 2) != 0;
            const int pointClass = key & 12;
            const float midMagnitude = (pointClass == sideAxis || pointClass == origin) ? 0.0f : 0.5f;
            const float sideMagnitude = (pointClass == midAxis || pointClass == origin) ? 0.0f : 0.5f;
            built.classBin[key] = exactBin (midNegative ? -midMagnitude : midMagnitude,
                                            sideNegative ? -sideMagnitude : sideMagnitude);
        }

        return built;
    }();

    return t;
}

inline float clampToUnit (float v)
{
    return v < -1.0f ? -1.0f : (1.0f < v ? 1.0f : v);
}

inline float sideOf (float left, float right) { return clampToUnit (pointScale * (left - right)); }
inline float midOf (float left, float right) { return clampToUnit (pointScale * (left + right)); }

/** Where a point's bin comes from: a tangent cell and the XOR mask that turns the cell's bin into
    the bin in the circle, or specialCell and the point's class. No branches, so that a loop over
    samples vectorises.
*/
struct Classified
{
    int cell;
    int detail;
};

inline Classified classify (float mid, float side)
{
    const float ax = std::fabs (side);
    const float ay = std::fabs (mid);
    const bool nearerToMidAxis = ay > ax;
    const float smaller = nearerToMidAxis ? ax : ay;
    const float larger = nearerToMidAxis ? ay : ax;
    const bool special = (smaller == 0.0f) | (smaller == larger);

    const float tangent = smaller / (larger > 0.0f ? larger : 1.0f);
    const int cell = tangent >= 0.0f ? (int) (tangent * (float) tangentCells) : 0;   // NaN: to atan2

    // b within the octant (0 .. 15) to the bin in the circle, all by XOR: counted from the mid
    // axis, 31 - b = b ^ 31; then, with q the bin within the quadrant (0 .. 31), the second
    // quadrant's 63 - q = q ^ 63, the third's 64 + q = q ^ 64 and the fourth's 127 - q = q ^ 127.
    const int quadrantMask = side < 0.0f ? (mid < 0.0f ? 64 : 63) : (mid < 0.0f ? 127 : 0);
    const int mask = (nearerToMidAxis ? 2 * binsPerOctant - 1 : 0) ^ quadrantMask;

    const int pointClass = (ay == 0.0f ? sideAxis : 0) | (ax == 0.0f ? midAxis : 0);
    const int key = (std::signbit (mid) ? 1 : 0) | (std::signbit (side) ? 2 : 0) | pointClass;

    return { special ? specialCell : cell, special ? key : mask };
}

/** The bin of a classified point; exact () is called only for a point next to a bin edge. */
template <typename ExactBin>
inline int resolve (const Tables& t, Classified c, ExactBin&& exact)
{
    const int b = t.cellBin[c.cell];

    if (b >= 0)
        return b ^ c.detail;

    return b == useClass ? t.classBin[c.detail] : exact();
}
} // namespace

int exactBin (float mid, float side)
{
    constexpr double twoPi = 2.0 * pi;
    auto angle = (double) std::atan2 (mid, side);

    if (angle < 0.0)
        angle += twoPi;

    // A NaN coordinate has no angle: bin 0, where its NaN radius raises nothing.
    const double position = angle / twoPi * OutlineFrame::numBins;
    return position >= 0.0 ? std::min ((int) position, OutlineFrame::numBins - 1) : 0;
}

int binOf (float mid, float side)
{
    return resolve (tables(), classify (mid, side), [&] { return exactBin (mid, side); });
}

void accumulate (const float* left, const float* right, int numSamples, float (&radii)[OutlineFrame::numBins])
{
    const auto& t = tables();

    // Radii and classifications are worked out a chunk at a time in a loop without branches; the
    // table look-ups and raising the bins follow one by one. Consecutive samples raise bins of
    // four separate sets, merged at the end, so that a run of samples in one bin (silence, a mono
    // signal) does not wait for each store before the next comparison. The largest value is the
    // same whichever way it is gathered.
    constexpr int chunk = 256;
    constexpr int sets = 4;
    float radius[chunk];
    int cell[chunk];
    int detail[chunk];
    float partial[sets][OutlineFrame::numBins] {};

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
            const auto c = classify (mid, side);
            cell[i] = c.cell;
            detail[i] = c.detail;
        }

        for (int i = 0; i < n; ++i)
        {
            const int bin = resolve (t, { cell[i], detail[i] },
                                     [&] { return exactBin (midOf (l[i], r[i]), sideOf (l[i], r[i])); });
            auto& highest = partial[i % sets][bin];
            highest = std::max (highest, radius[i]);
        }
    }

    for (int b = 0; b < OutlineFrame::numBins; ++b)
        for (const auto& set : partial)
            radii[b] = std::max (radii[b], set[b]);
}
} // namespace stereo_outline
