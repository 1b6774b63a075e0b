/*
 * Builds the taps for the four interpolation phases and hands out the block function for an
 * instruction set. The variants share one kernel and differ in vector width and in how taps are
 * loaded, so one tap table serves them all.
 */
#include "TruePeakInterpolator.h"
#include "TruePeakKernel.h"

#include <cmath>

double truePeakBlockAvx2 (const double (*taps)[truePeakTapsPerPhase], const double* window, int numOutputs, double runningMax);
double truePeakBlockAvx512 (const double (*taps)[truePeakTapsPerPhase], const double* window, int numOutputs, double runningMax);

namespace
{
double truePeakBlockPortable (const double (*taps)[truePeakTapsPerPhase], const double* window, int numOutputs, double runningMax)
{
    return truePeakBlockKernel<2, 2, true> (taps, window, numOutputs, runningMax);
}
} // namespace

void designTruePeakTaps (double taps[truePeakPhases][truePeakTapsPerPhase]) noexcept
{
    const double pi = 3.141592653589793;

    for (int p = 0; p < truePeakPhases; ++p)
    {
        double phaseSum = 0.0;

        for (int j = 0; j < truePeakTapsPerPhase; ++j)
        {
            // Phase 2 at j = 15 gives t = 0, where the sinc would be 0 / 0, hence the limit 1
            // below. Its other t are whole numbers, so that phase nearly returns a sample itself.
            const double t = j - 15.5 + p * 0.25;
            const double s = std::fabs (t) < 1.0e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
            const double w = 0.42 - 0.5 * std::cos (2.0 * pi * j / 31.0) + 0.08 * std::cos (4.0 * pi * j / 31.0);
            taps[p][j] = w * s;
        }

        for (int j = 0; j < truePeakTapsPerPhase; ++j)
            phaseSum += taps[p][j];

        for (int j = 0; j < truePeakTapsPerPhase; ++j)
            taps[p][j] /= phaseSum;
    }
}

TruePeakBlockFunction getTruePeakBlockFunction (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx2: return truePeakBlockAvx2;
        case InstructionSet::avx512: return truePeakBlockAvx512;
        case InstructionSet::portable: break;
    }

    // Also catches a value outside the enumeration.
    return truePeakBlockPortable;
}
