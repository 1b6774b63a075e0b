#pragma once

// Painting tests: the editor rendered headless into an image, reference renderings of the texts it
// should show, and a sine or programme-like audio fed through the processor and the editor's
// refresh loop.
#include "EditorTestSupport.h"

#include <cmath>
#include <memory>
#include <random>

namespace paint_test
{
using namespace editor_test;

/** The editor and its controls as a user sees them, at the given pixel scale. */
inline juce::Image paintEditor (MeterEditor& editor, float scale = 1.0f)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

/** Pixels of area where the two images differ by more than tolerance in any channel. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs ((int) p.getRed() - (int) q.getRed()) > tolerance
                || std::abs ((int) p.getGreen() - (int) q.getGreen()) > tolerance
                || std::abs ((int) p.getBlue() - (int) q.getBlue()) > tolerance)
                ++count;
        }

    return count;
}

/** Pixels of area that have neither of the given colours. */
inline int pixelsOtherThan (const juce::Image& image, juce::Rectangle<int> area, std::initializer_list<juce::Colour> colours)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::none_of (colours.begin(), colours.end(), [p] (juce::Colour c) { return c.getARGB() == p.getARGB(); }))
                ++count;
        }

    return count;
}

/** How one text should look: drawn into area with this font, colour and placement. */
struct ExpectedText
{
    juce::String text;
    juce::Rectangle<float> area;
    juce::Font font;
    juce::Colour colour;
    juce::Justification justification = juce::Justification::centredLeft;
};

/** The pixels of region in image compared with the given texts drawn alone on a plain background:
    0 when the editor drew exactly these texts there, in their fonts and colours, and nothing else.
*/
inline int pixelsOffTexts (const juce::Image& image, juce::Rectangle<int> region, juce::Colour background,
                           std::initializer_list<ExpectedText> texts)
{
    auto reference = image.createCopy();

    {
        juce::Graphics g (reference);
        g.setColour (background);
        g.fillRect (region);

        for (const auto& expected : texts)
        {
            g.setColour (expected.colour);
            g.setFont (expected.font);
            g.drawText (expected.text, expected.area, expected.justification, true);
        }
    }

    return differingPixels (image, reference, region);
}

/** The pixels covered by an area, less the ring of one pixel where a neighbour's edges (a card's
    outline, the next tile's text) may blend in.
*/
inline juce::Rectangle<int> innerPixels (juce::Rectangle<float> area)
{
    return area.getSmallestIntegerContainer().reduced (1);
}

/** The same for one text, over its own area. */
inline int pixelsOffText (const juce::Image& image, const ExpectedText& expected, juce::Colour background)
{
    return pixelsOffTexts (image, innerPixels (expected.area), background, { expected });
}

/** The font every text of the editor inherits: bold, only its height set. */
inline juce::Font editorFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

/** A host editor on a fresh processor, painted at the initial size of 1,180 x 940. */
class PaintedEditorTest : public ::testing::Test
{
protected:
    EditorHarness h;
    MeterEditor& editor { h.openHostEditor() };
    MeterEditorTestAccess a { h.access() };
    MeterReadings& readings { a.currentSnapshot.readings };
};

/** Live stereo readings for the VU dials: 2 s measured, VU levels, maxima and peak holds that differ
    per channel, no events.
*/
inline MeterReadings liveVuReadings()
{
    MeterReadings r;
    r.elapsedSeconds = 2.0;
    r.vuDb[0] = -20.0;
    r.vuDb[1] = -15.0;
    r.maxVuDb[0] = -16.0;
    r.maxVuDb[1] = -19.0;
    r.vuPeakHoldDb[0] = -17.0;
    r.vuPeakHoldDb[1] = -19.5;
    return r;
}

/** A steady sine of the given peak level on both channels at 48 kHz. A stereo 1 kHz sine at -23 dBFS
    peak reads -23 LUFS.
*/
class SineSignal
{
public:
    static constexpr double sampleRate = 48000.0;

    SineSignal (double peakDbfs, double frequencyHz = 1000.0)
        : amplitude (std::pow (10.0, peakDbfs / 20.0)), step (2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate)
    {
    }

    void render (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++frame)
        {
            const auto sample = (float) (amplitude * std::sin (step * (double) frame));

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, sample);
        }
    }

private:
    double amplitude, step;
    int64_t frame = 0;
};

/** Deterministic programme-like stereo audio at 48 kHz: a chord that changes every half second over a
    kick on every beat and noise bursts on the off-beats, panned apart so the channels differ, with
    peaks near full scale and one clipped burst every few seconds.
*/
class ProgrammeSignal
{
public:
    static constexpr double sampleRate = 48000.0;

    void render (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto [left, right] = next();
            buffer.setSample (0, i, left);

            if (buffer.getNumChannels() > 1)
                buffer.setSample (1, i, right);
        }
    }

private:
    std::pair<float, float> next()
    {
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        static constexpr double chords[4][3] { { 220.0, 277.18, 329.63 }, { 196.0, 246.94, 293.66 },
                                               { 174.61, 220.0, 261.63 }, { 164.81, 207.65, 246.94 } };

        const auto t = (double) frame / sampleRate;
        const auto beat = std::fmod (t, 0.5);
        const auto& chord = chords[(frame / 24000) % 4];

        double left = 0.0, right = 0.0;

        for (int n = 0; n < 3; ++n)
            for (int harmonic = 1; harmonic <= 4; ++harmonic)
            {
                const auto partial = std::sin (twoPi * chord[n] * harmonic * t) * 0.09 / harmonic;
                left += partial * (n == 0 ? 1.0 : 0.55);
                right += partial * (n == 2 ? 1.0 : 0.55);
            }

        const auto swell = 0.75 + 0.25 * std::sin (twoPi * 0.2 * t);
        left *= swell;
        right *= swell;

        const auto kick = std::sin (twoPi * 55.0 * beat * (1.0 + 2.0 * std::exp (-beat * 30.0))) * std::exp (-beat * 9.0) * 0.45;
        left += kick;
        right += kick;

        const auto offBeat = std::fmod (t + 0.25, 0.5);
        const auto hat = std::exp (-offBeat * 60.0) * 0.18;
        left += noise (random) * hat;
        right += noise (random) * hat;

        // Every fourth second a short burst goes over full scale.
        if (std::fmod (t, 4.0) > 3.5 && beat < 0.01)
        {
            left *= 2.4;
            right *= 2.2;
        }

        ++frame;
        return { (float) left, (float) right };
    }

    int64_t frame = 0;
    std::mt19937 random { 20240613u };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
};

/** Feeds seconds of a signal through the processor in blocks of one refresh period (1,600 frames,
    33 ms), with one refresh tick of the editor after each block, as its timer would run it.
*/
template <typename Signal>
void feedSignal (MeterProcessor& processor, MeterEditor& editor, Signal& signal, double seconds)
{
    constexpr int framesPerRefresh = 1600;
    juce::AudioBuffer<float> buffer (2, framesPerRefresh);
    juce::MidiBuffer midi;

    for (int done = 0; done < (int) (seconds * Signal::sampleRate); done += framesPerRefresh)
    {
        signal.render (buffer);
        processor.processBlock (buffer, midi);
        editor.timerCallback();
    }
}

/** A prepared stereo processor at 48 kHz with its host editor open. */
struct FedEditor
{
    FedEditor()
    {
        EXPECT_TRUE (processor_test::useLayout (*harness.processor, juce::AudioChannelSet::stereo()));
        harness.processor->prepareToPlay (ProgrammeSignal::sampleRate, 1600);
        harness.openHostEditor();
    }

    MeterEditor& editor() { return *harness.editor; }
    MeterProcessor& processor() { return *harness.processor; }
    MeterEditorTestAccess access() { return harness.access(); }

    /** Seconds of the programme, continuing where the last call stopped. */
    void feed (double seconds) { feedSignal (processor(), editor(), programme, seconds); }

    template <typename Signal>
    void feed (Signal& signal, double seconds)
    {
        feedSignal (processor(), editor(), signal, seconds);
    }

    EditorHarness harness;
    ProgrammeSignal programme;
};
} // namespace paint_test
