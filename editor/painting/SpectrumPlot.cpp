/*
 * Turns a card rectangle into everything needed to draw a frequency plot: positions, boxes, label
 * texts, grid lines and the source and destination of each spectrogram blit. plotArea comes first,
 * as the other geometry functions take the plot it returns. xForFrequency and columnEdgeHz are
 * opposite directions of one logarithmic mapping, which keeps curve columns, grid lines and
 * markers aligned. Nothing is stored between calls except the grid table, which is built once.
 */
#include "SpectrumPlot.h"

#include "editor/layout_and_format/EditorFormat.h"
#include "editor/layout_and_format/EditorLayout.h"
#include "editor/display_analysis/SpectrogramAnalyser.h"
#include "editor/display_analysis/SpectrumAnalyser.h"

#include <cmath>

namespace spectrum_plot
{
namespace
{
constexpr double frequencyRatio = highestHz / lowestHz;    // three decades across the plot
constexpr double bottomDb = -90.0;
constexpr double levelRangeDb = 90.0;
constexpr int spectrogramSeconds = 30;
constexpr float resonanceBoxWidth = 112.0f;
constexpr float resonanceBoxHeight = 17.0f;
constexpr float frequencyLabelWidth = 48.0f;
constexpr float frequencyLabelSpacing = 6.0f;

// Left edge of a box centred on x but kept inside the plot, the left edge winning when both can't.
float centredInside (juce::Rectangle<float> plot, float x, float width)
{
    const auto left = x - width / 2.0f;
    return left < plot.getX() ? plot.getX() : juce::jmin (plot.getRight() - width, left);
}
} // namespace

bool showsSpectrogram (int view, bool spectrogramPanel)
{
    return viewDescription (view).alwaysSpectrogram || spectrogramPanel;
}

juce::String cardTitle (bool spectrogram)
{
    return spectrogram ? "SPECTROGRAM" : "SPECTRUM";
}

juce::Rectangle<float> plotArea (juce::Rectangle<float> card)
{
    auto plot = card.reduced (22.0f, 32.0f);
    plot.removeFromBottom (12.0f);
    return plot;
}

float xForFrequency (juce::Rectangle<float> plot, double frequencyHz)
{
    // The clamp has to precede the logarithm, which is undefined for zero or negative frequencies.
    // Each decade takes a third of the width: 200 Hz gives log 10 / log 1000 = 1/3.
    const auto f = juce::jlimit (lowestHz, highestHz, frequencyHz);
    return (float) (plot.getX() + plot.getWidth() * std::log (f / lowestHz) / std::log (frequencyRatio));
}

float yForLevel (juce::Rectangle<float> plot, double levelDb)
{
    // Written so that a level of minus infinity or NaN lands on the bottom edge.
    const auto share = (levelDb - bottomDb) / levelRangeDb;
    // jlimit would hand a NaN straight back, whereas these comparisons are false for it and fall
    // through to 0. A level of -45 dB gives 0.5, half way up.
    const auto clamped = share > 1.0 ? 1.0 : (share > 0.0 ? share : 0.0);
    return (float) (plot.getBottom() - clamped * plot.getHeight());
}

double columnEdgeHz (juce::Rectangle<float> plot, int px)
{
    // px counts from the plot's left edge, not the card's, and the width must not be zero. In a
    // plot 300 wide, px 100 gives 20 * 1000^(1/3) = 200 Hz, and px 300 gives the top of the axis.
    return lowestHz * std::pow (frequencyRatio, (double) px / plot.getWidth());
}

float columnLevel (const SpectrumAnalyser& analyser, double f1, double f2)
{
    return columnLevel (analyser, f1, f2, analyser.spectrumLevelAt (f1), analyser.spectrumLevelAt (f2));
}

float columnLevel (const SpectrumAnalyser& analyser, double f1, double f2, float levelAtF1, float levelAtF2)
{
    if (analyser.filled != SpectrumAnalyser::fftSize)
        return SpectrumAnalyser::floorDb;

    auto level = juce::jmax (levelAtF2, levelAtF1);

    // A column wider than a bin shows the loudest bin inside it.
    const auto binHz = analyser.sampleRate / SpectrumAnalyser::fftSize;
    const auto lastBin = SpectrumAnalyser::numBins - 1;
    // Rounding up at f1 and down at f2 picks just the bins inside the column. With bins 10 Hz
    // apart, 95 to 125 Hz reads bins 10 to 12, while 101 to 108 Hz gives lo 11 and hi 10, so the
    // loop is skipped and the edge levels stand. The clamp keeps the index valid for columns above
    // the last bin.
    const auto lo = (int) juce::jlimit (0.0, (double) lastBin, std::ceil (f1 / binHz));
    const auto hi = (int) juce::jlimit (0.0, (double) lastBin, std::floor (f2 / binHz));

    for (int k = lo; k <= hi; ++k)
        level = juce::jmax (level, analyser.heldSpectrumDb[k]);

    return level;
}

int spectrogramBlits (juce::Rectangle<float> plot, int writeColumn, int filledColumns,
                      std::array<SpectrogramBlit, 2>& blits)
{
    constexpr int columns = SpectrogramAnalyser::numColumns;
    const auto n = juce::jlimit (0, columns, filledColumns);
    // writeColumn is the slot after the newest column, so the oldest lies n slots behind it. The
    // second modulo is needed because % keeps the sign of a negative difference. If the ring had
    // 100 columns, writeColumn 10 with 30 filled would give -20, hence 80: one blit of rows 80 to
    // 99, then one of rows 0 to 9.
    const auto oldest = ((writeColumn - n) % columns + columns) % columns;
    const auto first = juce::jmin (columns - oldest, n);
    // A row's height comes from the ring's full capacity, not from n, so a partly filled ring
    // covers only the lower part of the plot and grows upwards without rescaling.
    const auto rowHeight = plot.getHeight() / (float) columns;
    const auto top = plot.getBottom() - (float) n * rowHeight;

    const auto destination = [&] (float y, int rows)
    {
        // At least one pixel high, so that a few rows in a low plot don't truncate to an empty
        // destination.
        return juce::Rectangle<int> ((int) plot.getX(), (int) y, (int) plot.getWidth(),
                                     (int) juce::jmax (1.0f, (float) rows * rowHeight));
    };

    // An empty ring makes n and first 0, so neither blit is written. Callers may read only the
    // entries below the returned count.
    int count = 0;

    if (first > 0)
        blits[(size_t) count++] = { destination (top, first), oldest, first };

    if (n - first > 0)
        blits[(size_t) count++] = { destination (top + (float) first * rowHeight, n - first), 0, n - first };

    return count;
}

juce::Rectangle<float> timeLabelBox (juce::Rectangle<float> plot, int secondsAgo)
{
    // With a plot 300 high, 10 seconds ago lies 100 above the bottom edge, and the box spans 100
    // to 114 above it.
    return { plot.getX() + 3.0f, plot.getBottom() - (float) secondsAgo * plot.getHeight() / (float) spectrogramSeconds - 14.0f,
             34.0f, 14.0f };
}

float Legend::rampPosition (int segment)
{
    return juce::jlimit (0.0f, 1.0f, (float) (segment * 0.9 / levelRangeDb));
}

Legend legend (juce::Rectangle<float> plot)
{
    // Measured from the plot's right edge, the low label starts at 198, the bar runs from 170 to
    // 70, and the high label from 65 to 10.
    const auto x = plot.getX() + plot.getWidth() - 170.0f;
    return { { x, plot.getY() + 4.0f, (float) Legend::numSegments, 8.0f },
             { x - 28.0f, plot.getY() + 1.0f, 28.0f, 14.0f },
             { x + 105.0f, plot.getY() + 1.0f, 55.0f, 14.0f } };
}

bool showsLevelLine (juce::Rectangle<float> plot, int levelDb)
{
    // In a plot 60 high, 20 dB is 60 * 20 / 90 = 13.3 pixels, already less than the 14 of a label
    // box, so in lower plots neighbouring labels would overlap further.
    return plot.getHeight() >= 60.0f || levelDb == -60 || levelDb == 0;
}

juce::Rectangle<int> levelLabelBox (juce::Rectangle<float> plot, int levelDb)
{
    return { (int) plot.getX(), (int) yForLevel (plot, levelDb), 25, 14 };
}

const std::array<FrequencyLine, numFrequencyLines>& frequencyLines()
{
    static const auto lines = []
    {
        std::array<FrequencyLine, numFrequencyLines> table {};
        size_t count = 0;

        // These products are whole numbers that a double holds exactly, so 20 and 20000 pass the
        // range test without a tolerance. The decades contribute 8, 9, 9 and 2 lines, in ascending
        // order.
        for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        {
            for (int m = 1; m <= 9; ++m)
            {
                const auto f = m * decade;

                if (f < lowestHz || f > highestHz)
                    continue;

                if (m == 1)
                    table[count++] = { f, 0xff8195a8, 1.6f };
                else if (m == 2 || m == 5)
                    table[count++] = { f, 0xff61768a, 1.25f };
                else
                    table[count++] = { f, 0xff405163, 1.0f };
            }
        }

        // Changing the frequency limits means changing numFrequencyLines too: extra lines would be
        // written past the table before this check is reached, and missing ones would leave zeroed
        // entries at its end.
        jassert (count == table.size());
        return table;
    }();

    return lines;
}

juce::String phaseBandLabel (double lowHz, double highHz)
{
    return "PHASE " + formatNumber (lowHz, 0) + "-" + formatNumber (highHz, 0) + " Hz";
}

juce::Rectangle<float> phaseBandLabelBox (juce::Rectangle<float> plot, double lowHz, double highHz)
{
    const auto x1 = xForFrequency (plot, lowHz);
    const auto x2 = xForFrequency (plot, highHz);
    return { x1 + 3.0f, plot.getY() + 3.0f, x2 - x1 - 6.0f, 16.0f };
}

bool marksResonance (double frequencyHz)
{
    // xForFrequency would pin an outside frequency to the plot's edge as if it belonged there, so
    // this has to be asked first. NaN fails both comparisons.
    return frequencyHz >= lowestHz && frequencyHz <= highestHz;
}

juce::Rectangle<float> resonanceLabelBox (juce::Rectangle<float> plot, float x, int k)
{
    // The first row starts 2 pixels below the phase label, which ends at 19. A step of 18 for
    // boxes 17 high leaves one pixel between rows.
    return { centredInside (plot, x, resonanceBoxWidth), plot.getY() + 21.0f + 18.0f * (float) k,
             resonanceBoxWidth, resonanceBoxHeight };
}

juce::String resonanceLabel (double frequencyHz)
{
    return "RES " + formatNumber (frequencyHz, 1) + " Hz";
}

std::vector<FrequencyLabel> frequencyLabels (juce::Rectangle<float> plot)
{
    static constexpr double labelled[] { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

    std::vector<FrequencyLabel> labels;
    labels.reserve (std::size (labelled));

    for (const auto f : labelled)
    {
        const auto left = centredInside (plot, xForFrequency (plot, f), frequencyLabelWidth);

        // The gap is measured to the last label kept, not the last one tried, so earlier labels
        // win. In a plot 300 wide, 20 Hz, 200 Hz, 1 kHz and 5 kHz remain; even 20 kHz goes, as its
        // box starts at 252 and the one for 5 kHz ends near 264.
        if (! labels.empty() && left - labels.back().box.getRight() < frequencyLabelSpacing)
            continue;

        const auto text = f < 1000.0 ? formatNumber (f, 0) + " Hz" : formatNumber (f / 1000.0, 0) + " kHz";
        labels.push_back ({ text, { left, plot.getBottom() + 5.0f, frequencyLabelWidth, 16.0f } });
    }

    return labels;
}
} // namespace spectrum_plot
