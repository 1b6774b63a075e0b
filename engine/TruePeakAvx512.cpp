// Compiled with -mavx512f (no FMA); only called after a run-time check for AVX-512F.
#include "TruePeakKernel.h"

double truePeakBlockAvx512 (const double (*taps)[truePeakTapsPerPhase], const double* window, int numOutputs, double runningMax)
{
    return truePeakBlockKernel<8, 2, false> (taps, window, numOutputs, runningMax);
}
