#pragma once

// The body of the true-peak block function, compiled once per instruction set (see
// TruePeakInterpolator.h for the contract). It lives in an anonymous namespace and uses compiler
// built-ins only, so that no inline function compiled for a wider instruction set can be picked
// by the linker for code that runs on a plain x86-64 processor.
//
// Each vector lane holds one output sample and each accumulator one phase; the taps are walked in
// ascending order, so every lane adds exactly the products the scalar loop adds, in the same order.

#include "TruePeakInterpolator.h"

namespace
{

// Vector types by lane count (the attribute cannot take a template argument directly).
template <int lanes>
struct TruePeakVectors;

template <>
struct TruePeakVectors<2>
{
    typedef double Vec __attribute__ ((vector_size (16)));
    typedef long long Bits __attribute__ ((vector_size (16)));
};

template <>
struct TruePeakVectors<4>
{
    typedef double Vec __attribute__ ((vector_size (32)));
    typedef long long Bits __attribute__ ((vector_size (32)));
};

template <>
struct TruePeakVectors<8>
{
    typedef double Vec __attribute__ ((vector_size (64)));
    typedef long long Bits __attribute__ ((vector_size (64)));
};

template <int lanes, int groups, bool spreadTapsFirst>
double truePeakBlockKernel (const double (*taps)[truePeakTapsPerPhase],
                            const double* window,
                            int numOutputs,
                            double runningMax)
{
    using Vec = typename TruePeakVectors<lanes>::Vec;
    using Bits = typename TruePeakVectors<lanes>::Bits;
    constexpr int outputsPerStep = lanes * groups;

    Vec highest;
    Bits magnitudeMask;

    for (int l = 0; l < lanes; ++l)
    {
        highest[l] = runningMax;
        magnitudeMask[l] = 0x7fffffffffffffffLL;
    }

    // Without a broadcasting load (SSE2) the taps are spread over whole vectors once per call, so
    // that the inner loop multiplies straight from memory.
    Vec spreadTaps[spreadTapsFirst ? truePeakTapsPerPhase : 1][truePeakPhases];

    if constexpr (spreadTapsFirst)
        for (int j = 0; j < truePeakTapsPerPhase; ++j)
            for (int p = 0; p < truePeakPhases; ++p)
                for (int l = 0; l < lanes; ++l)
                    spreadTaps[j][p][l] = taps[p][j];

    int t = 0;

    for (; t + outputsPerStep <= numOutputs; t += outputsPerStep)
    {
        const double* newest = window + truePeakLookBehind + t;
        Vec acc[truePeakPhases][groups];

        for (int p = 0; p < truePeakPhases; ++p)
            for (int g = 0; g < groups; ++g)
                acc[p][g] = Vec {};

        // Kept a loop: unrolled, the compiler orders the work accumulator by accumulator (one long
        // chain of dependent additions at a time) and spills the taps.
#pragma GCC unroll 1
        for (int j = 0; j < truePeakTapsPerPhase; ++j)
        {
            Vec x[groups];

            for (int g = 0; g < groups; ++g)
                __builtin_memcpy (&x[g], newest + g * lanes - j, sizeof (Vec));

            for (int p = 0; p < truePeakPhases; ++p)
            {
                Vec tap;

                if constexpr (spreadTapsFirst)
                    tap = spreadTaps[j][p];
                else
                    tap = taps[p][j] - Vec {};  // broadcast

                for (int g = 0; g < groups; ++g)
                    acc[p][g] = acc[p][g] + tap * x[g];
            }
        }

        for (int g = 0; g < groups; ++g)
        {
            Vec x;
            __builtin_memcpy (&x, newest + g * lanes, sizeof (Vec));
            const Vec magnitude = (Vec) ((Bits) x & magnitudeMask);
            highest = magnitude > highest ? magnitude : highest;

            for (int p = 0; p < truePeakPhases; ++p)
            {
                const Vec value = (Vec) ((Bits) acc[p][g] & magnitudeMask);
                highest = value > highest ? value : highest;
            }
        }
    }

    double m = highest[0];

    for (int l = 1; l < lanes; ++l)
        if (highest[l] > m)
            m = highest[l];

    for (; t < numOutputs; ++t)
    {
        const double* newest = window + truePeakLookBehind + t;
        const double magnitude = __builtin_fabs (newest[0]);

        if (magnitude > m)
            m = magnitude;

        for (int p = 0; p < truePeakPhases; ++p)
        {
            double y = 0.0;

            for (int j = 0; j < truePeakTapsPerPhase; ++j)
                y = y + taps[p][j] * newest[-j];

            const double value = __builtin_fabs (y);

            if (value > m)
                m = value;
        }
    }

    return m;
}

} // namespace
