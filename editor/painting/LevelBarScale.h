#pragma once

#include "engine/MeterReadings.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <iterator>

// The level-bar column without a window: its five modes, where scale, bars, readouts and the crest
// block go inside the column, and what each bar shows. Every mode draws on the same dBFS scale from
// -60 at the bottom to 0 at the top; the K modes only relabel it relative to their reference.

/** A level-bar mode: its panel title, its K reference (0 for the two dBFS modes) and where the
    green segment ends and the red one begins, in dBFS.
*/
struct LevelMode
{
    const char* title;
    int k;
    double greenTop;
    double yellowTop;
};

inline constexpr LevelMode levelModes[] {
    { "PEAK / dBFS", 0, -18.0, -6.0 },
    { "PPM DIN / dBFS", 0, -18.0, -6.0 },
    { "K-20 / dBr", 20, -20.0, -16.0 },
    { "K-14 / dBr", 14, -14.0, -10.0 },
    { "K-12 / dBr", 12, -12.0, -8.0 },
};

inline constexpr int numLevelModes = (int) std::size (levelModes);

/** The stored mode clamped to the modes there are: below 0 is sample peak, above 4 K-12. */
int clampLevelMode (int levelMode);

/** The description of a mode; the index is clamped first. */
const LevelMode& levelModeDescription (int levelMode);

/** The K modes relabel the scale in dB relative to their reference and mark that reference. */
inline bool isKMode (int levelMode) { return levelModeDescription (levelMode).k != 0; }

/** The scale marks run from 0 down to -60 dBFS in steps of 3; every other one is major. */
inline constexpr int scaleTopDb = 0;
inline constexpr int scaleBottomDb = -60;
inline constexpr int scaleStepDb = 3;

inline bool isMajorScaleMark (int dbfs) { return dbfs % 6 == 0; }

/** Whether a major mark carries its label. In the K modes the labels within 2 dB of the reference
    are left out: the reference's own "0" stands there.
*/
bool showsScaleLabel (int levelMode, int dbfs);

/** The label of a mark: the dBFS value, or in the K modes the value relative to the reference. */
juce::String scaleLabel (int levelMode, int dbfs);

/** The level a bar shows, in dBFS: the sample peak of the last 100 ms (never above the held peak),
    the PPM level, or in the K modes the RMS level.
*/
double levelBarValue (const MeterReadings& readings, int levelMode, int ch);

/** The second readout under a bar: "RMS ", "PPM " or "K " with its value, or "--". */
juce::String levelBarSecondReadout (const MeterReadings& readings, int levelMode, int ch);

/** One coloured stretch of a bar, from its lower to its upper end in dBFS; drawn only when the upper
    end lies above the lower one.
*/
struct BarSegment
{
    double from;
    double to;

    bool isShown() const { return to > from; }
};

/** The green, yellow and red segments of a bar showing value. */
std::array<BarSegment, 3> levelBarSegments (int levelMode, double value);

/** The pixels of the column. */
struct LevelBarGeometry
{
    static constexpr float barWidth = 24.0f;
    static constexpr float readoutHeight = 16.0f;

    float scaleTop = 0.0f;
    float scaleHeight = 0.0f;
    float centreX = 0.0f;
    float scaleLeft = 0.0f;       // where the scale lines start on the left
    float scaleRight = 0.0f;      // and end on the right
    float barX[2] {};
    float readoutX[2] {};
    float readoutWidth = 0.0f;
    juce::Rectangle<float> crestBlock;

    float scaleBottom() const { return scaleTop + scaleHeight; }

    /** The height of a dBFS value; values outside the scale stay at its ends. */
    float yFor (double dbfs) const;

    /** The readout rows under a bar: 0 the channel name, 1 the peak, 2 the mode's own value. */
    juce::Rectangle<float> readout (int ch, int row) const;
};

LevelBarGeometry layoutLevelBars (juce::Rectangle<float> column);
