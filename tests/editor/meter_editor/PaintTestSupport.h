#pragma once

// Painting tests: the editor rendered headless into an image, what they look at in the painted
// images, reference renderings of the texts it should show, and audio fed through the processor and
// the editor's refresh loop.
#include "EditorTestSupport.h"
#include "pro/ProTestSignals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace paint_test
{
using namespace editor_test;

/** The editor and its controls as a user sees them, at the given pixel scale. */
inline juce::Image paintEditor (MeterEditor& editor, float scale = 1.0f)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

/** Pixels of a region that pass a test. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& test)
{
    region = region.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (test (pixels.getPixelColour (x, y)))
                ++count;

    return count;
}

/** Pixels of area where the two images differ by more than tolerance in any channel. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = pa.getPixelColour (x, y);
            const auto q = pb.getPixelColour (x, y);

            if (std::abs ((int) p.getRed() - (int) q.getRed()) > tolerance
                || std::abs ((int) p.getGreen() - (int) q.getGreen()) > tolerance
                || std::abs ((int) p.getBlue() - (int) q.getBlue()) > tolerance
                || std::abs ((int) p.getAlpha() - (int) q.getAlpha()) > tolerance)
                ++count;
        }

    return count;
}

/** Pixels of area that have none of the given colours. */
inline int pixelsOtherThan (const juce::Image& image, juce::Rectangle<int> area, std::initializer_list<juce::Colour> colours)
{
    const std::vector<juce::Colour> excluded (colours);
    return countPixels (image, area, [&excluded] (juce::Colour p)
    {
        return std::none_of (excluded.begin(), excluded.end(), [p] (juce::Colour c) { return c.getARGB() == p.getARGB(); });
    });
}

/** Whether two colours differ by at most the tolerance in each of red, green and blue. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline std::function<bool (juce::Colour)> nearTo (juce::Colour c, int tolerance = 6)
{
    return [c, tolerance] (juce::Colour p) { return near (p, c, tolerance); };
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

using protest::StereoSource;

/** A steady sine of the given peak level on both channels at 48 kHz. A stereo 1 kHz sine at -23 dBFS
    peak reads -23 LUFS.
*/
inline StereoSource sine (double peakDbfs, double frequencyHz = 1000.0)
{
    return protest::tones ({ { frequencyHz, protest::dbToGain (peakDbfs) } }, 48000.0);
}

/** Deterministic programme-like stereo audio at 48 kHz: a chord that changes every half second over a
    kick on every beat and noise bursts on the off-beats, panned apart so the channels differ, with
    peaks near full scale and one clipped burst every few seconds. Samples are asked for in order.
*/
inline StereoSource programme()
{
    struct State
    {
        std::mt19937 random { 20240613u };
        std::uniform_real_distribution<double> noise { -1.0, 1.0 };
    };

    auto state = std::make_shared<State>();

    return [state] (int64_t frame, float& l, float& r)
    {
        constexpr double sampleRate = 48000.0;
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
        left += state->noise (state->random) * hat;
        right += state->noise (state->random) * hat;

        // Every fourth second a short burst goes over full scale.
        if (std::fmod (t, 4.0) > 3.5 && beat < 0.01)
        {
            left *= 2.4;
            right *= 2.2;
        }

        l = (float) left;
        r = (float) right;
    };
}

/** Antiphase low end (noise below about 100 Hz, right = -left), a quiet in-phase noise floor and a
    steady in-phase sine at 2.5 kHz: the 20-120 Hz band and a resonance get flagged.
*/
inline StereoSource antiphaseLowEndAndResonance (double sampleRate, uint32_t seed = 7)
{
    auto generator = std::make_shared<std::mt19937> (seed);
    auto low = std::make_shared<std::array<double, 4>>();
    const auto coefficient = 1.0 - std::exp (-2.0 * protest::pi * 100.0 / sampleRate);

    return [=] (int64_t i, float& l, float& r)
    {
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);

        // Four one-pole low-pass stages over white noise, then made up for the lost level.
        auto input = uniform (*generator);

        for (auto& stage : *low)
            input = stage += coefficient * (input - stage);

        const auto bass = 6.0 * input;
        const auto floor = 0.05 * uniform (*generator);
        const auto tone = 0.25 * protest::sineAt (i, protest::binHz (427, sampleRate), sampleRate);

        l = (float) (floor + tone + bass);
        r = (float) (floor + tone - bass);
    };
}

/** A prepared stereo processor at 48 kHz with its host editor open, fed through its audio road with
    one refresh tick of the editor after every 1,600 frames (33 ms, one timer period), so that the
    display state (snapshot, outline, spectrum, spectrogram, pro analyser, histories) is the one live
    input gives.
*/
struct FedEditor
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int framesPerRefresh = 1600;

    FedEditor()
    {
        EXPECT_TRUE (processor_test::useLayout (*harness.processor, juce::AudioChannelSet::stereo()));
        harness.processor->prepareToPlay (sampleRate, framesPerRefresh);
        harness.openHostEditor();
    }

    MeterEditor& editor() { return *harness.editor; }
    MeterProcessor& processor() { return *harness.processor; }
    MeterEditorTestAccess access() { return harness.access(); }

    /** Seconds of the programme, continuing where the last call stopped. */
    void feed (double seconds) { feed (programmeSource, seconds); }

    /** Seconds of a source, each sample at its position in the whole feed. */
    void feed (const StereoSource& source, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, framesPerRefresh);

        for (int done = 0; done < (int) (seconds * sampleRate); done += framesPerRefresh)
        {
            for (int i = 0; i < framesPerRefresh; ++i, ++position)
                source (position, buffer.getWritePointer (0)[i], buffer.getWritePointer (1)[i]);

            processor_test::process (processor(), buffer);
            editor().timerCallback();
        }
    }

    EditorHarness harness;
    StereoSource programmeSource = programme();
    int64_t position = 0;
};
} // namespace paint_test
