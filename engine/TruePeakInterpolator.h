#pragma once

#include "InstructionSet.h"

// The 4x polyphase interpolator behind the true-peak reading: 32 taps per phase, a Blackman-windowed
// sinc normalised to unity gain at 0 Hz per phase. Phase p estimates the signal 15.5 − p/4 samples
// before the newest sample.

static constexpr int truePeakPhases = 4;
static constexpr int truePeakTapsPerPhase = 32;

// Samples a window needs in front of its first output: the 31 older neighbours of that sample.
static constexpr int truePeakLookBehind = truePeakTapsPerPhase - 1;

void designTruePeakTaps (double taps[truePeakPhases][truePeakTapsPerPhase]) noexcept;

// Evaluates numOutputs consecutive samples. window[0 … 30] holds the 31 samples before the first
// one, oldest first, and window[31 + t] is the newest sample of output t. Returns the largest of
// runningMax, the magnitudes of the new samples and the magnitudes of all 4 × numOutputs
// interpolated values. Each interpolated value is summed over the taps in ascending order from the
// newest sample backwards, starting from zero, without fused multiply-adds, so every path returns
// exactly the same value. A NaN never becomes the maximum.
using TruePeakBlockFunction = double (*) (const double (*taps)[truePeakTapsPerPhase],
                                          const double* window,
                                          int numOutputs,
                                          double runningMax);

// The function for an instruction set; only call it when the set is available on this processor.
TruePeakBlockFunction getTruePeakBlockFunction (InstructionSet set) noexcept;
