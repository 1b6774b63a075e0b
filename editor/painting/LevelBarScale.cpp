/*
 * Turns a level mode, the meter readings and a column rectangle into the labels, levels, coloured
 * stretches and pixel positions of the level bars. Functions that take a mode clamp it before they
 * use it, so an out-of-range stored value cannot index past the table. Levels stay in dBFS up to
 * yFor, and the K reference is added only where text is made or a label is tested.
 */
#include "LevelBarScale.h"

#include "editor/layout_and_format/EditorFormat.h"

#include <algorithm>
#include <cmath>

int clampLevelMode (int levelMode)
{
    return juce::jlimit (0, numLevelModes - 1, levelMode);
}

const LevelMode& levelModeDescription (int levelMode)
{
    return levelModes[clampLevelMode (levelMode)];
}

bool showsScaleLabel (int levelMode, int dbfs)
{
    if (! isMajorScaleMark (dbfs))
        return false;

    // In K-20 the mark at -18 gives 2 and loses its label, while -24 gives -4 and keeps it.
    return ! isKMode (levelMode) || std::abs (dbfs + levelModeDescription (levelMode).k) > 2;
}

juce::String scaleLabel (int levelMode, int dbfs)
{
    return juce::String (levelModeDescription (levelMode).k + dbfs);
}

double levelBarValue (const MeterReadings& readings, int levelMode, int ch)
{
    switch (clampLevelMode (levelMode))
    {
        case 0:  return std::min (readings.peak100msDb[ch], readings.peakHoldDb[ch]);
        case 1:  return readings.ppmDb[ch];
        // After the clamp, only the K modes 2 to 4 get here.
        default: return readings.rmsDb[ch];
    }
}

juce::String levelBarSecondReadout (const MeterReadings& readings, int levelMode, int ch)
{
    const auto& mode = levelModeDescription (levelMode);

    switch (clampLevelMode (levelMode))
    {
        case 0:  return "RMS " + formatLevel (readings.rms100msDb[ch], 1);
        case 1:  return "PPM " + formatLevel (readings.ppmDb[ch], 1);
        default: return "K " + formatLevel ((double) mode.k + readings.rmsDb[ch], 1);
    }
}

std::array<BarSegment, 3> levelBarSegments (int levelMode, double value)
{
    const auto& mode = levelModeDescription (levelMode);

    // A peak-mode value of -10 gives green -60 to -18, yellow -18 to -10, and red from -6 to -10,
    // which isShown rejects.
    return { BarSegment { (double) scaleBottomDb, std::min (mode.greenTop, value) },
             BarSegment { mode.greenTop, std::min (mode.yellowTop, value) },
             BarSegment { mode.yellowTop, std::min ((double) scaleTopDb, value) } };
}

float LevelBarGeometry::yFor (double dbfs) const
{
    const auto span = (double) (scaleTopDb - scaleBottomDb);
    // -15 dBFS lies at 0.75, three quarters of the way up from scaleBottom.
    const auto position = juce::jlimit (0.0, 1.0, (dbfs - (double) scaleBottomDb) / span);
    return (float) ((double) scaleBottom() - position * (double) scaleHeight);
}

juce::Rectangle<float> LevelBarGeometry::readout (int ch, int row) const
{
    return { readoutX[ch], scaleBottom() + 5.0f + 16.0f * (float) row, readoutWidth, readoutHeight };
}

// Inside the column: 20 pixels of margin at the sides, the card's title strip and 100 pixels for the
// readouts at the bottom; the crest block sits in the last 78 pixels.
LevelBarGeometry layoutLevelBars (juce::Rectangle<float> column)
{
    LevelBarGeometry geometry;

    auto scale = column.reduced (20.0f, 44.0f);
    scale.removeFromTop (30.0f);
    scale.removeFromBottom (100.0f);

    geometry.scaleTop = scale.getY();
    geometry.scaleHeight = scale.getHeight();
    geometry.centreX = column.getX() + column.getWidth() / 2.0f;
    geometry.scaleLeft = column.getX() + 20.0f;
    geometry.scaleRight = column.getRight() - 20.0f;
    geometry.barX[0] = column.getX() + 20.0f;
    // 20 of margin plus the bar's width of 24, so the bar ends at scaleRight.
    geometry.barX[1] = column.getRight() - 44.0f;
    geometry.readoutX[0] = column.getX() + 3.0f;
    geometry.readoutX[1] = geometry.centreX + 2.0f;
    // Leaves 4 pixels between the two readouts and 3 at each outer edge.
    geometry.readoutWidth = column.getWidth() / 2.0f - 5.0f;
    geometry.crestBlock = column.reduced (16.0f).removeFromBottom (62.0f);
    return geometry;
}
