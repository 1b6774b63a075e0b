#include "MeterProcessor.h"

void MeterProcessor::feedProAnalyser (const MeterSnapshot& snapshot)
{
    // Both editors drain the same snapshots; the counter lets each one be analysed once.
    if (snapshot.counter <= lastAnalysedSnapshot)
        return;

    lastAnalysedSnapshot = snapshot.counter;
    proAnalyser->pushSamples (snapshot.left, snapshot.right, MeterSnapshot::numSamples, snapshot.counter,
                              snapshot.sampleRate);
}
