#include "MeterEngine.h"

MeterEngine::MeterEngine() {}
void MeterEngine::prepare (double, int) {}
void MeterEngine::reset() {}
void MeterEngine::resetIndicators() {}
void MeterEngine::setPeakHold (double, double) {}
void MeterEngine::setVuSettings (double, double, double, int) {}
void MeterEngine::process (const float* const*, int) {}
void MeterEngine::process (const double* const*, int) {}
MeterReadings& MeterEngine::getReadings (MeterReadings& out) const { return out = MeterReadings {}; }
void MeterEngine::flushTruePeak() {}
