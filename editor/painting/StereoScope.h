#pragma once

#include "editor/display_analysis/OutlineFrame.h"

#include <juce_graphics/juce_graphics.h>

#include <deque>

// The stereo field's scope: a circle of side (L - R) against mid (L + R), side to the right and
// mid upwards, so a mono signal is a vertical line and opposite polarity a horizontal one. Where it
// sits in its card, the held outline merged from the refresh loop's frames, and the text row.
// Pure arithmetic, no drawing.

namespace stereo_scope
{
/** Below this card width the title is "STEREO" and the text row uses the smaller font. */
inline constexpr float narrowWidth = 240.0f;

/** A snapshot older than this no longer draws a live trace. */
inline constexpr double liveTraceMs = 200.0;

/** "STEREO" for a narrow card, else "STEREO FIELD". */
juce::String cardTitle (float cardWidth);

struct Layout
{
    juce::Rectangle<float> square;    // the scope's bounding square, at least 20 across
    juce::Point<float> centre;
    float radius = 0.0f;
    juce::Rectangle<int> clip;        // the square in whole pixels, 2 larger on every side
    juce::Rectangle<float> textRow;
    float fontHeight = 11.0f;

    /** Scope coordinates (side, mid in -1 .. 1) to card pixels. */
    juce::AffineTransform transform() const;
};

/** The scope below the 68-pixel strip that holds the title and the hold box, above the 34-pixel
    text row, as large as fits.
*/
Layout layout (juce::Rectangle<float> card);

/** A sample pair in scope coordinates, in single precision: (0.7 (L - R), 0.7 (L + R)), each
    clamped to -1 .. 1.
*/
juce::Point<float> scopePoint (float left, float right);

/** The loudest radius of each angle bin over the frames younger than the hold time; 0 for a bin
    no such frame saw.
*/
void mergeOutline (const std::deque<OutlineFrame>& history, double nowMs, double holdSeconds,
                   float (&merged)[OutlineFrame::numBins]);

/** The outline through the bins of at least 0.00001, in scope coordinates, closed; empty when no
    bin qualifies.
*/
juce::Path outlinePath (const float (&merged)[OutlineFrame::numBins]);

/** 1 while the newest frame is fresh, falling to 0 over one hold time after it. */
float outlineFade (double newestFrameMs, double nowMs, double holdSeconds);

/** Whether the live trace is drawn: a snapshot arrived less than 200 ms ago. */
bool showsLiveTrace (double lastSnapshotTimeMs, double nowMs);

/** "Live corr. 0.93   |   Balance 0.00"; "File end corr. " for a scan's results, "--" for the
    correlation of an analyser that saw no signal.
*/
juce::String readout (bool fileResults, bool signalActive, double correlation, double balance);
} // namespace stereo_scope
