#pragma once

#include "EditorTestSupport.h"
#include "pro/ProTestSignals.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

// Display state for painting tests, made the way the refresh loop makes it but without the
// processor's queue: each block of 1024 samples becomes the displayed snapshot and goes to both
// spectrum analysers and to the editor's pro analyser; each tick adds one stereo outline frame.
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

class DisplayFeed
{
public:
    DisplayFeed (MeterEditorTestAccess& access, StereoSource s, double rate = 48000.0)
        : a (access), source (std::move (s)), sampleRate (rate)
    {
    }

    /** Feeds whole blocks for the given seconds of input, two blocks per refresh tick. */
    void run (double seconds)
    {
        const auto blocks = (int) std::ceil (seconds * sampleRate / MeterSnapshot::numSamples);

        for (int i = 0; i < blocks; i += 2)
            tick (juce::jmin (2, blocks - i));
    }

    void tick (int numBlocks)
    {
        OutlineFrame frame;

        for (int b = 0; b < numBlocks; ++b)
        {
            auto& s = a.currentSnapshot;
            s.counter = nextCounter++;
            s.sampleRate = sampleRate;

            for (int i = 0; i < MeterSnapshot::numSamples; ++i)
                source (position + i, s.left[i], s.right[i]);

            position += MeterSnapshot::numSamples;
            s.readings.elapsedSeconds = (double) position / sampleRate;

            a.spectrumAnalyser.pushSamples (s.left, s.right, MeterSnapshot::numSamples, s.counter, sampleRate);
            a.spectrogramAnalyser.processSpectrogram (s.left, s.right, MeterSnapshot::numSamples, s.counter, sampleRate);
            a.proAnalyser->pushSamples (s.left, s.right, MeterSnapshot::numSamples, s.counter, sampleRate);
            addToOutline (frame, s);
        }

        a.spectrumAnalyser.computeSpectrum();
        frame.timeMs = juce::Time::getMillisecondCounterHiRes();
        a.lastSnapshotTimeMs = frame.timeMs;
        a.outlineHistory.push_back (frame);

        while (a.outlineHistory.size() > (size_t) MeterEditorTestAccess::maxOutlineFrames)
            a.outlineHistory.pop_front();
    }

    /** The largest radius of each angle bin of the side/mid plane. */
    static void addToOutline (OutlineFrame& frame, const MeterSnapshot& s)
    {
        for (int i = 0; i < MeterSnapshot::numSamples; ++i)
        {
            const auto side = juce::jlimit (-1.0f, 1.0f, 0.7f * (s.left[i] - s.right[i]));
            const auto mid = juce::jlimit (-1.0f, 1.0f, 0.7f * (s.left[i] + s.right[i]));
            auto angle = (double) std::atan2 (mid, side);

            if (angle < 0.0)
                angle += juce::MathConstants<double>::twoPi;

            const auto bin = juce::jlimit (0, OutlineFrame::numBins - 1,
                                           (int) (angle / juce::MathConstants<double>::twoPi * OutlineFrame::numBins));
            frame.radii[bin] = juce::jmax (frame.radii[bin], std::sqrt (mid * mid + side * side));
        }
    }

private:
    MeterEditorTestAccess& a;
    StereoSource source;
    double sampleRate;
    int64_t position = 0;
    uint64_t nextCounter = 1;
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
