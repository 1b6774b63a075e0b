/*
 * Places a stereo scope in its card and converts samples and stored outline frames into what is
 * drawn there. scopePoint and outlinePath work in unit coordinates with mid upwards, and
 * Layout::transform carries both to card pixels. For the held outline, mergeOutline fills the
 * array that outlinePath then reads, while outlineFade gives its opacity from the same hold time.
 * No function keeps state, so the caller supplies the clock and the history.
 */
#include "StereoScope.h"

#include "editor/layout_and_format/EditorFormat.h"

#include <cmath>

namespace stereo_scope
{
namespace
{
constexpr float titleStrip = 68.0f;    // the card title and the hold box
constexpr float textStrip = 34.0f;
constexpr float sideInset = 20.0f;
constexpr float smallestSide = 20.0f;
constexpr float smallestRadius = 0.00001f;
} // namespace

juce::String cardTitle (float cardWidth)
{
    return cardWidth < narrowWidth ? "STEREO" : "STEREO FIELD";
}

juce::AffineTransform Layout::transform() const
{
    // The negative y scale is needed because pixel y grows downwards. Scaling must come before the
    // move, or the centre would be scaled too. With radius 50 and centre (100, 120), the point (0,
    // 1) lands on (100, 70).
    return juce::AffineTransform::scale (radius, -radius).translated (centre.x, centre.y);
}

Layout layout (juce::Rectangle<float> card)
{
    const auto innerWidth = juce::jmax (0.0f, card.getWidth() - 2.0f * sideInset);
    const auto availableHeight = juce::jmax (0.0f, juce::jmax (0.0f, card.getHeight() - titleStrip) - textStrip);
    // A card 240 by 262 leaves 200 by 160, so the side is 160 and the square starts 40 from the
    // left. When less than 20 is left the minimum wins, and the negative offsets below spread the
    // overhang evenly on both sides.
    const auto side = juce::jmax (smallestSide, juce::jmin (innerWidth, availableHeight));

    Layout l;
    l.square = { card.getX() + sideInset + (innerWidth - side) / 2.0f,
                 card.getY() + titleStrip + (availableHeight - side) / 2.0f, side, side };
    l.radius = side / 2.0f;
    l.centre = l.square.getCentre();

    const auto clipSide = juce::jmax (0, juce::roundToInt (side) + 4);
    l.clip = { juce::roundToInt (l.square.getX()) - 2, juce::roundToInt (l.square.getY()) - 2, clipSide, clipSide };

    auto text = card.reduced (12.0f);
    l.textRow = text.removeFromBottom (18.0f);
    l.fontHeight = card.getWidth() < narrowWidth ? 10.0f : 11.0f;
    return l;
}

juce::Point<float> scopePoint (float left, float right)
{
    // One channel alone at full scale gives (0.7, 0.7), about 0.99 from the centre and so just
    // inside the circle. Both at full scale in phase give 1.4 for mid, which is clamped to 1.
    return { juce::jlimit (-1.0f, 1.0f, 0.7f * (left - right)), juce::jlimit (-1.0f, 1.0f, 0.7f * (left + right)) };
}

void mergeOutline (const std::deque<OutlineFrame>& history, double nowMs, double holdSeconds,
                   float (&merged)[OutlineFrame::numBins])
{
    std::fill (std::begin (merged), std::end (merged), 0.0f);

    for (const auto& frame : history)
    {
        // A frame exactly as old as the hold time is already out. Skipping instead of stopping
        // means the history's order doesn't matter.
        if (nowMs - frame.timeMs >= holdSeconds * 1000.0)
            continue;

        for (int b = 0; b < OutlineFrame::numBins; ++b)
            merged[b] = juce::jmax (merged[b], frame.radii[b]);
    }
}

juce::Path outlinePath (const float (&merged)[OutlineFrame::numBins])
{
    juce::Path path;
    bool started = false;

    for (int b = 0; b < OutlineFrame::numBins; ++b)
    {
        // Written as a negation so that a NaN radius is skipped as well. The outline bridges
        // skipped bins with a straight line between their neighbours.
        if (! (merged[b] >= smallestRadius))
            continue;

        // The middle of the bin's angle range.
        const auto angle = (b + 0.5) * juce::MathConstants<double>::twoPi / OutlineFrame::numBins;
        const juce::Point<float> point ((float) std::cos (angle) * merged[b], (float) std::sin (angle) * merged[b]);

        if (started)
        {
            path.lineTo (point);
        }
        else
        {
            path.startNewSubPath (point);
            started = true;
        }
    }

    path.closeSubPath();
    return path;
}

float outlineFade (double newestFrameMs, double nowMs, double holdSeconds)
{
    // Reaches 0 at the age at which mergeOutline drops the newest frame, so the outline has faded
    // out before it disappears. With a hold of 2 seconds, 500 ms gives 0.75. The hold time is the
    // divisor and must be above 0.
    return (float) juce::jlimit (0.0, 1.0, 1.0 - (nowMs - newestFrameMs) / (holdSeconds * 1000.0));
}

bool showsLiveTrace (double lastSnapshotTimeMs, double nowMs)
{
    // A time of 0 means no snapshot yet; without the first test, a clock still below 200 ms would
    // count as live.
    return lastSnapshotTimeMs > 0.0 && nowMs - lastSnapshotTimeMs < liveTraceMs;
}

juce::String readout (bool fileResults, bool signalActive, double correlation, double balance)
{
    return juce::String (fileResults ? "File end corr. " : "Live corr. ")
         + (signalActive ? formatNumber (correlation, 2) : juce::String ("--"))
         + "   |   Balance " + formatNumber (balance, 2);
}
} // namespace stereo_scope
