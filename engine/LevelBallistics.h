#pragma once
// Biquad, VuFilter, PpmEnvelope, RmsWindow, PeakHold (to be written).
