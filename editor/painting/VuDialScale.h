#pragma once

#include "engine/MeterReadings.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The VU dials without a window: the needle's mapping, the scale's marks, the scale radius for a
// dial's size, and what a channel's dial shows (needle, marker, lamps, whether it is live).

/** The needle angle in radians, 0 straight up and positive to the right. The scale is linear in
    amplitude with full deflection at +3 VU: the needle sweeps from -52 degrees (silence, or any
    value that is not finite) to +52 degrees (+3 VU and above).
*/
float vuNeedleAngle (double vu);

/** The labelled marks of the scale, in VU. */
inline constexpr int vuMajorValues[] { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 };

/** A label's text: the whole number, "+" in front of positive values. */
juce::String vuScaleLabel (int vu);

/** The VU value of a percentage of the 0 VU amplitude (the minor ticks and the percent scale). */
double vuForPercent (int percent);

/** The minor ticks run from 5 to 140 percent in steps of 5; a tick that would crowd a major mark
    (closer than 0.027 rad) is left out.
*/
inline constexpr int vuMinorTickFirst = 5;
inline constexpr int vuMinorTickLast = 140;
inline constexpr int vuMinorTickStep = 5;
bool isVuMinorTickShown (int percent);

/** The scale radius of a dial of this size: as large as the width and height allow, at least 30. */
float vuScaleRadius (float width, float height);

/** Below these radii a dial drops its small labels: the -2 and -1 labels (and uses the smaller
    font) below the first, the percent scale at or below the second.
*/
inline constexpr float vuFullLabelsRadius = 105.0f;
inline constexpr float vuPercentScaleRadius = 90.0f;

/** Whether a lamp lights secondsSinceEvent after its event: solidly for the first 80 ms, then
    0.15 s on and 0.10 s off until the sustain has passed. No event (infinite or not a number)
    leaves it dark.
*/
bool vuLampFlash (double secondsSinceEvent, double sustainSeconds);

/** The processor's VU settings as the dials read them. */
struct VuSettings
{
    float reference = -18.0f;      // dBFS of 0 VU
    int32_t overMode = 0;          // 0: OL above 0 VU; otherwise OL on a digital clip
    float peakHoldMs = 0.0f;       // below 0: the marker holds the maximum until cleared
    float ledSustainMs = 0.0f;     // below 0: the lamps stay lit until cleared
};

/** What one dial shows. The values are relative to 0 VU. */
struct VuChannelState
{
    double currentVu = 0.0;
    double markerVu = 0.0;
    bool overLit = false;
    bool clipLit = false;
    bool active = false;           // a live, measured channel; otherwise the dial rests
};

/** Seconds since the last snapshot was taken (0 before the first), so that lamps time out while no
    new snapshots arrive.
*/
double vuSecondsSinceSnapshot (double lastSnapshotTimeMs, double nowMs);

VuChannelState vuChannelState (const MeterReadings& readings, int ch, const VuSettings& settings,
                               double secondsSinceSnapshot, bool fileResultsShown);
