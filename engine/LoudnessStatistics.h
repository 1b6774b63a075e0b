#pragma once
// KWeightingFilter, LoudnessHistogram (to be written).
