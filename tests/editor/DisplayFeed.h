#pragma once

#include "EditorTestSupport.h"
#include "pro/ProTestSignals.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

// Display state for painting tests and what they look at in the painted images.
namespace display_test
{
using protest::StereoSource;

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

/** Plays a source through the processor's audio road and ticks the editor after every 2048
    samples, so that its display state (snapshot, outline, spectrum, spectrogram, pro analyser) is
    the one live input gives. The processor must be prepared for stereo at the source's rate.
*/
class DisplayFeed
{
public:
    DisplayFeed (MeterProcessor& p, MeterEditor& e, StereoSource s, double rate = 48000.0)
        : processor (p), editor (e), source (std::move (s)), sampleRate (rate)
    {
    }

    void run (double seconds)
    {
        const auto ticks = juce::jmax (1, (int) std::ceil (seconds * sampleRate / samplesPerTick));
        juce::AudioBuffer<float> buffer (2, samplesPerTick);

        for (int t = 0; t < ticks; ++t)
        {
            for (int i = 0; i < samplesPerTick; ++i, ++position)
                source (position, buffer.getWritePointer (0)[i], buffer.getWritePointer (1)[i]);

            processor_test::process (processor, buffer);
            editor.timerCallback();
        }
    }

private:
    static constexpr int samplesPerTick = 2 * MeterSnapshot::numSamples;

    MeterProcessor& processor;
    MeterEditor& editor;
    StereoSource source;
    double sampleRate;
    int64_t position = 0;
};

/** The editor painted as the host shows it. */
inline juce::Image paintEditor (MeterEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

/** Pixels of a region that pass a test. */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    region = region.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (test (pixels.getPixelColour (x, y)))
                ++count;

    return count;
}

/** Pixels of a region that differ between two images of one size. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    int count = 0;
    region = region.getIntersection (a.getBounds());
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                ++count;

    return count;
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
} // namespace display_test
