#include "ProAnalyser.h"

namespace ondrel
{

ProAnalyser::ProAnalyser() {}
void ProAnalyser::pushSamples (const float*, const float*, int, uint64_t, double) {}
void ProAnalyser::reset() {}
void ProAnalyser::clearHeldFlags() {}
void ProAnalyser::analyse() {}
void ProAnalyser::logIssue (int, const juce::String&) {}
double normalisedCorrelation (double, double, double) { return 0.0; }
double monoSumLossDb (double, double, double) { return 0.0; }

} // namespace ondrel
