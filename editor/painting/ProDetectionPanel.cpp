/*
 * Turns an analyser's readings into a list of positioned texts and draws nothing itself. describe
 * runs one cursor down the card for the headline rows, then passes its position and remaining
 * height to two more: one for the band table, one for resonances and issues, which advance
 * independently. A cursor hands out height as it is asked, so the order of next calls is the
 * layout, and a call added or moved shifts every later row of that column. The wording comes from
 * small stateless functions.
 */
#include "ProDetectionPanel.h"

#include "editor/layout_and_format/EditorFormat.h"

namespace pro_panel
{
namespace
{
constexpr float headingFont = 12.0f;
constexpr float bodyFont = 11.0f;
constexpr float headingRow = 26.0f;
constexpr float listRow = 21.0f;
constexpr float smallestIssueRow = 20.0f;    // the issue list stops when less than this is left

using Analyser = ondrel::ProAnalyser;

juce::String bandRange (const ondrel::PhaseBand& band)
{
    return formatNumber (band.lowHz, 0) + "-" + formatNumber (band.highHz, 0) + " Hz";
}

// Splits a row into sub-columns from the left: each takes min(width left, share of the row).
struct Columns
{
    explicit Columns (juce::Rectangle<float> r) : row (r) {}

    // What is taken leaves the row, so order matters: from a row 100 wide, take (46) returns the
    // left 46 and rest() then gives the other 54.
    juce::Rectangle<float> take (float width) { return row.removeFromLeft (juce::jmin (row.getWidth(), width)); }
    juce::Rectangle<float> rest() const { return row; }

    juce::Rectangle<float> row;
};
} // namespace

RowCursor::RowCursor (float x_, float y_, float width_, float remaining_)
    : x (x_), y (y_), width (width_), left (remaining_)
{
}

juce::Rectangle<float> RowCursor::next (float nominalHeight)
{
    // With 10 left, a nominal 24 gives a row 10 high and the next call one of height 0. A start of
    // zero or more therefore never goes negative, and callers still get a box when the column is
    // full.
    const auto h = juce::jmin (left, nominalHeight);
    const juce::Rectangle<float> row (x, y, width, h);
    y += h;
    left -= h;
    return row;
}

juce::String assessment (int numChannels, bool signalActive, bool broadbandIssue)
{
    // The order of the tests is the priority: mono wins over silence, and silence hides a
    // broadband issue that is still flagged.
    if (numChannels == 1)
        return "Mono input: stereo phase assessment does not apply";

    if (! signalActive)
        return "Waiting for active audio / no current assessment";

    if (broadbandIssue)
        return "Potential phase cancellation: review mono compatibility";

    return "No sustained broadband phase warning";
}

juce::String title (bool fileResults)
{
    return fileResults ? "PRO DETECTION / FILE RESULTS" : "PRO DETECTION / LIVE EDITOR SESSION";
}

juce::String resonanceText (const ondrel::ResonancePeak& peak)
{
    return formatNumber (peak.frequencyHz, 0) + " Hz / +" + formatNumber (peak.prominenceDb, 1) + " dB / "
         + formatNumber (peak.sustainSeconds, 1) + " s";
}

juce::String issueText (const ondrel::IssueEntry& issue)
{
    return formatNumber (issue.time, 1) + " s / " + issue.text;
}

Content describe (const Analyser& analyser, juce::Rectangle<float> area, int numChannels, bool fileResults,
                  double phaseThreshold)
{
    Content content;
    content.title = title (fileResults);
    auto& texts = content.texts;

    const auto add = [&texts] (juce::Rectangle<float> box, juce::String text, Tone tone, float font, bool headline = false)
    {
        texts.push_back ({ box, std::move (text), tone, font, headline });
    };

    const auto left = area.getX() + 18.0f;
    // The inset is 18 on both sides, and the clamp keeps a card narrower than 36 from giving
    // negative widths.
    const auto width = juce::jmax (0.0f, area.getWidth() - 36.0f);
    RowCursor upper (left, area.getY() + 12.0f, width, juce::jmax (0.0f, area.getHeight() - 24.0f));

    // The returned box is dropped on purpose: the title travels in content.title, and this call
    // only reserves its height.
    upper.next (26.0f);    // the card's title
    add (upper.next (24.0f), assessment (numChannels, analyser.signalActive, analyser.broadbandIssue),
         analyser.broadbandIssue ? Tone::warm : Tone::accent, 13.0f);

    Columns headline (upper.next (48.0f));
    const auto active = analyser.signalActive;
    add (headline.take (0.5f * width), "Corr. " + (active ? formatNumber (analyser.broadbandCorrelation, 2) : "--"),
         Tone::white, 23.0f, true);
    add (headline.rest(), "Mono loss " + (active ? formatNumber (analyser.broadbandMonoLossDb, 1) + " dB" : "--"),
         Tone::white, 23.0f, true);

    add (upper.next (24.0f), "Mono loss: 0 dB identical L/R; about 3 dB uncorrelated. Greater loss merits review.",
         Tone::muted, bodyFont);

    // Two columns below, each with its own cursor.
    const auto leftWidth = juce::jmin (width, 0.49f * width);
    // At width 400 the columns get 196 and 186 with 18 between. At width 20 the gap shrinks to
    // 10.2 and the list gets 0, never less.
    const auto gap = juce::jmin (18.0f, width - leftWidth);
    RowCursor bandColumn (left, upper.top(), leftWidth, upper.remaining());
    RowCursor listColumn (left + leftWidth + gap, upper.top(), width - leftWidth - gap, upper.remaining());

    add (bandColumn.next (headingRow), "PHASE BY FREQUENCY BAND", Tone::accent, headingFont);

    const auto firstWidth = juce::jmin (leftWidth, 0.46f * leftWidth);
    const auto secondWidth = 0.5f * (leftWidth - firstWidth);
    // The heading and the bands share these widths, which keeps their cells aligned: a column of
    // 196 splits into about 90, 53 and 53.
    const auto addRow = [&] (juce::Rectangle<float> row, const juce::String (&cells)[3], Tone tone)
    {
        Columns columns (row);
        add (columns.take (firstWidth), cells[0], tone, bodyFont);
        add (columns.take (secondWidth), cells[1], tone, bodyFont);
        add (columns.rest(), cells[2], tone, bodyFont);
    };

    addRow (bandColumn.next (22.0f), { "Frequency", "Corr.", "Mono loss" }, Tone::muted);

    for (const auto& band : analyser.bands)
    {
        // An inactive band shows dashes and stays white whatever its correlation holds; a
        // correlation equal to the threshold is not a warning either.
        const auto warn = band.active && band.correlation < phaseThreshold;
        const juce::String cells[3] { bandRange (band), band.active ? formatNumber (band.correlation, 2) : "--",
                                      band.active ? formatNumber (band.monoLossDb, 1) + " dB" : "--" };
        addRow (bandColumn.next (28.0f), cells, warn ? Tone::warm : Tone::white);
    }

    add (bandColumn.next (24.0f),
         "Analysis: " + juce::String (Analyser::fftSize) + " samples / " + juce::String (Analyser::hopSize) + " hop",
         Tone::muted, bodyFont);

    add (listColumn.next (headingRow), "POSSIBLE RESONANCES", Tone::accent, headingFont);

    // The cap keeps the index within the maximum even if the count is larger.
    for (int i = 0; i < juce::jmin (analyser.currentResonanceCount, Analyser::maxCurrentResonances); ++i)
        add (listColumn.next (listRow), resonanceText (analyser.currentResonances[i]), Tone::warm, bodyFont);

    if (analyser.currentResonanceCount <= 0)
        add (listColumn.next (listRow), "No current persistent candidates", Tone::muted, bodyFont);

    add (listColumn.next (22.0f), "Sustained musical notes can also be flagged.", Tone::muted, bodyFont);
    add (listColumn.next (headingRow), "RECENT ISSUES / LAST " + juce::String (Analyser::maxIssues) + " EXPORTED",
         Tone::accent, headingFont);

    // Walks from the back, so the entries added last get the space when the list is cut short.
    for (auto issue = analyser.issues.rbegin(); issue != analyser.issues.rend(); ++issue)
    {
        // The limit is just under a full row of 21, so the last issue may be squeezed slightly:
        // 20.5 left still gives a row, 19 ends the list.
        if (listColumn.remaining() < smallestIssueRow)
            break;

        add (listColumn.next (listRow), issueText (*issue), Tone::white, bodyFont);
    }

    if (analyser.issues.empty())
        add (listColumn.next (listRow), "No events recorded", Tone::white, bodyFont);

    return content;
}
} // namespace pro_panel
