/*
 * Checks that a default-constructed engine reports two channels in its readings.
 */
#include <gtest/gtest.h>
#include "engine/MeterEngine.h"
TEST (EnginePlaceholder, Constructs) { MeterEngine e; MeterReadings r; e.getReadings (r); EXPECT_EQ (r.numChannels, 2); }
