// Measuring side by side on several threads gives exactly what measuring in order gives: every
// reading and every field of the analyser, on a signal that keeps every detector busy.

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace probetest;

namespace
{

// Forty seconds and a bit: a resonant tone that comes and goes, noise, a chord, and stretches
// where the right channel is inverted, in the lows only or in the highs only (phase issues
// broadband and by band). Non-finite samples and clips too, which the analyser reads as 0.
TestSignal troubledSignal (double rate, int channels)
{
    const auto frames = (int64_t) (40.3 * rate);
    TestSignal signal;
    signal.sampleRate = rate;
    signal.channels.assign ((size_t) channels, std::vector<float> ((size_t) frames));
    std::mt19937 random (74);
    std::uniform_real_distribution<double> noise (-0.05, 0.05);
    const double twoPi = 6.283185307179586;

    for (int64_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const double ring = std::fmod (t, 9.0) < 5.0 ? 0.3 * std::sin (twoPi * 1500.0 * t) : 0.0;
        const double low = 0.3 * std::sin (twoPi * 80.0 * t);
        const double high = 0.1 * std::sin (twoPi * 7000.0 * t) + noise (random);
        const double chord = 0.1 * std::sin (twoPi * 440.0 * t) + 0.05 * std::sin (twoPi * 660.0 * t);
        const double phase = std::fmod (t, 12.0);

        auto left = ring + low + high + chord;
        auto right = phase < 3.0 ? -left
                   : phase < 6.0 ? ring - low + high + chord
                   : phase < 9.0 ? ring + low - high + chord
                                 : left;

        signal.channels[0][(size_t) i] = (float) left;

        if (channels > 1)
            signal.channels[1][(size_t) i] = (float) right;
    }

    auto& first = signal.channels[0];
    first[(size_t) frames / 3] = std::numeric_limits<float>::quiet_NaN();
    first[(size_t) frames / 2] = std::numeric_limits<float>::infinity();
    first[(size_t) frames / 5] = 1.0f;
    return signal;
}

struct IdentityCase
{
    const char* name;
    double rate;
    int channels;
};

class SideBySideIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P (SideBySideIdentity, EveryReadingAndEveryAnalyserFieldAsInOrder)
{
    const auto& c = GetParam();
    const auto signal = troubledSignal (c.rate, c.channels);
    const ondrel::DetectionSettings settings { -0.2f, 0.5f, 12.0f, 1.0f };

    MemoryReader inOrderReader (signal), sideBySideReader (signal);
    const auto inOrder = ondrel::measureReader (inOrderReader, settings, {}, feedingOptions (false));
    const auto sideBySide = ondrel::measureReader (sideBySideReader, settings, {}, feedingOptions (true));

    ASSERT_TRUE (inOrder.has_value() && inOrder->succeeded());
    ASSERT_TRUE (sideBySide.has_value() && sideBySide->succeeded());
    expectSameReadings (inOrder->readings, sideBySide->readings, c.name);
    ondrel::ProAnalyserInspector::expectSame (*inOrder->analyser, *sideBySide->analyser, c.name);
    EXPECT_EQ (inOrderReader.reads, sideBySideReader.reads);

    // The comparison means something only when every detector found something.
    const auto& found = *inOrder->analyser;
    const auto logged = [&] (const char* prefix)
    {
        return std::count_if (found.issues.begin(), found.issues.end(), [&] (const auto& e) { return e.text.startsWith (prefix); });
    };

    EXPECT_GT (found.issues.size(), 10u);
    EXPECT_GT (logged ("Possible resonance"), 2);
    EXPECT_GT (found.heldResonanceCount, 0);

    if (c.channels > 1)
    {
        EXPECT_GT (logged ("Potential phase cancellation"), 2);
        EXPECT_GT (logged ("Potential phase issue"), 2);
        EXPECT_TRUE (found.heldBandIssues[0]);
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, SideBySideIdentity, ::testing::Values (
    IdentityCase { "stereo_48k", 48000.0, 2 },
    IdentityCase { "stereo_44k", 44100.0, 2 },
    IdentityCase { "mono_96k", 96000.0, 1 }),
    CaseName());

} // namespace
