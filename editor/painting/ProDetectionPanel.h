#pragma once

#include "engine/ProAnalyser.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What the Pro detection view shows of an analyser: every text of the panel with its box, colour
// and font height, in drawing order. The rows run down a column and are squeezed at the bottom of
// a short panel rather than drawn outside it; the issue list ends where fewer than 20 pixels are
// left. Pure: the painter only draws the list.

namespace pro_panel
{
/** The palette colour of a text; the painter maps it to the editor's colours. */
enum class Tone { muted, accent, warm, white };

struct Text
{
    juce::Rectangle<float> box;
    juce::String text;
    Tone tone;
    float fontHeight;
    bool headline = false;    // the two large values set a bold font of their own
};

struct Content
{
    juce::String title;
    std::vector<Text> texts;
};

/** Rows stacked down a column: each takes its nominal height or whatever is left. */
class RowCursor
{
public:
    RowCursor (float x, float y, float width, float remaining);

    juce::Rectangle<float> next (float nominalHeight);
    float remaining() const { return left; }
    float top() const { return y; }

private:
    float x, y, width, left;
};

/** "Mono input: ...", "Waiting for active audio ...", "Potential phase cancellation ..." or
    "No sustained broadband phase warning", the first that applies.
*/
juce::String assessment (int numChannels, bool signalActive, bool broadbandIssue);

/** The card's title: "PRO DETECTION / FILE RESULTS" or "PRO DETECTION / LIVE EDITOR SESSION". */
juce::String title (bool fileResults);

/** "585.938 Hz / +14.2 dB / 2.5 s" */
juce::String resonanceText (const ondrel::ResonancePeak& peak);

/** "12.3 s / Potential phase issue 20-120 Hz" */
juce::String issueText (const ondrel::IssueEntry& issue);

/** The whole panel for an analyser in a card at area. A band is drawn warm when it has energy and
    its correlation is below the phase threshold.
*/
Content describe (const ondrel::ProAnalyser& analyser, juce::Rectangle<float> area, int numChannels,
                  bool fileResults, double phaseThreshold);
} // namespace pro_panel
