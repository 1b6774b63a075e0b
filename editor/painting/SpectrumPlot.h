#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

class SpectrumAnalyser;

// The inside of the spectrum card: a plot over a logarithmic frequency axis from 20 Hz (left edge)
// to 20 kHz (right edge) and a level axis from -90 dB (bottom) to 0 dB (top), the spectrogram's
// place in it, and the grid, markers and labels around it. Pure arithmetic, no drawing.

namespace spectrum_plot
{
inline constexpr double lowestHz = 20.0;
inline constexpr double highestHz = 20000.0;

// Fixed colours of the plot (the palette colours come from the editor).
inline constexpr juce::uint32 levelGridColour = 0xff596b7d;
inline constexpr juce::uint32 phaseColour = 0xffef7474;
inline constexpr float phaseShadingAlpha = 0.16f;
inline constexpr float resonanceBoxAlpha = 0.92f;

/** Whether the spectrum card shows the spectrogram: always in the spectrogram view, else when the
    panel flag is set.
*/
bool showsSpectrogram (int view, bool spectrogramPanel);

/** "SPECTROGRAM" or "SPECTRUM". */
juce::String cardTitle (bool spectrogram);

/** The plot inside a spectrum card, 22 in from the sides, 32 below the top and 44 above the bottom
    (the frequency labels sit below it).
*/
juce::Rectangle<float> plotArea (juce::Rectangle<float> card);

/** x of a frequency, clamped to 20 Hz .. 20 kHz first. */
float xForFrequency (juce::Rectangle<float> plot, double frequencyHz);

/** y of a level, clamped to -90 .. 0 dB. */
float yForLevel (juce::Rectangle<float> plot, double levelDb);

/** Lower frequency edge of pixel column px of the curve; column px spans edge (px) to edge (px + 1). */
double columnEdgeHz (juce::Rectangle<float> plot, int px);

/** The curve's level for a column from f1 to f2: the held level at both edges, raised to the
    loudest held bin inside the column; -120 until the analyser's ring is full.
*/
float columnLevel (const SpectrumAnalyser& analyser, double f1, double f2);

/** The same with the held levels at the edges already looked up: the curve's columns share their
    edges, so each edge is looked up once per paint.
*/
float columnLevel (const SpectrumAnalyser& analyser, double f1, double f2, float levelAtF1, float levelAtF2);

/** One blit of the spectrogram ring into the plot: image rows (time columns) to a destination. */
struct SpectrogramBlit
{
    juce::Rectangle<int> destination;
    int firstSourceRow = 0;
    int numSourceRows = 0;
};

/** The spectrogram's filled columns stacked up from the plot's bottom edge, oldest at the top: at
    most two blits, because the ring wraps. Returns their number.
*/
int spectrogramBlits (juce::Rectangle<float> plot, int writeColumn, int filledColumns,
                      std::array<SpectrogramBlit, 2>& blits);

/** Box of the time label for the given seconds ago (0, 10, 20): its top 14 above that time's row. */
juce::Rectangle<float> timeLabelBox (juce::Rectangle<float> plot, int secondsAgo);

/** The spectrogram legend at the plot's top right: a 100 x 8 colour bar between "-90" and "0 dBFS". */
struct Legend
{
    static constexpr int numSegments = 100;

    juce::Rectangle<float> bar;
    juce::Rectangle<float> lowLabel;
    juce::Rectangle<float> highLabel;

    /** Ramp position of segment i: the level i * 0.9 - 90 dB mapped like the spectrogram. */
    static float rampPosition (int segment);
};

Legend legend (juce::Rectangle<float> plot);

/** The level grid: -60, -40, -20 and 0 dB; a plot lower than 60 keeps only -60 and 0. */
inline constexpr int levelGridDb[] { -60, -40, -20, 0 };
bool showsLevelLine (juce::Rectangle<float> plot, int levelDb);

/** The label box of a level line, hanging below it, in whole pixels. */
juce::Rectangle<int> levelLabelBox (juce::Rectangle<float> plot, int levelDb);

/** A vertical frequency grid line: decade lines strongest, 2x and 5x lines in between. */
struct FrequencyLine
{
    double frequencyHz;
    juce::uint32 colour;
    float thickness;
};

inline constexpr int numFrequencyLines = 28;    // 20 .. 90 Hz, 100 .. 900 Hz, 1 .. 9 kHz, 10 and 20 kHz
const std::array<FrequencyLine, numFrequencyLines>& frequencyLines();

/** "PHASE 20-120 Hz" and the box it is written in, just below the band's top line. */
juce::String phaseBandLabel (double lowHz, double highHz);
juce::Rectangle<float> phaseBandLabelBox (juce::Rectangle<float> plot, double lowHz, double highHz);

/** Whether a held resonance is marked at all: it must lie within 20 Hz .. 20 kHz. */
bool marksResonance (double frequencyHz);

/** Label box of the k-th held resonance (k < 3) at x: centred on x but kept inside the plot, stacked
    one row per k.
*/
inline constexpr int numResonanceLabels = 3;
juce::Rectangle<float> resonanceLabelBox (juce::Rectangle<float> plot, float x, int k);
juce::String resonanceLabel (double frequencyHz);

/** The frequency labels below the plot, left to right, without those that would come closer than
    6 pixels to the label before them.
*/
struct FrequencyLabel
{
    juce::String text;
    juce::Rectangle<float> box;
};

std::vector<FrequencyLabel> frequencyLabels (juce::Rectangle<float> plot);
} // namespace spectrum_plot
