// Compiled with -mavx2 (no FMA); only called after a run-time check for AVX2.
#include "TruePeakKernel.h"

double truePeakBlockAvx2 (const double (*taps)[truePeakTapsPerPhase], const double* window, int numOutputs, double runningMax)
{
    return truePeakBlockKernel<4, 2, false> (taps, window, numOutputs, runningMax);
}
