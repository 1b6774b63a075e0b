// Measuring side by side on several threads gives exactly what measuring in order gives: every
// reading and every field of the analyser, on a signal that keeps every detector busy.

#include "ChildProcess.h"
#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>

using namespace probetest;

namespace
{

struct IdentityCase
{
    const char* name;
    double rate;
    int channels;
    int cores;    // 0: all there are; else the measurement runs on this many (no threads just for windows)
};

// Limits this thread, and the threads it starts, to the first few cores while it exists.
class CoreLimit
{
public:
    explicit CoreLimit (int cores)
    {
        if (cores <= 0 || sched_getaffinity (0, sizeof (previous), &previous) != 0)
            return;

        cpu_set_t limited;
        CPU_ZERO (&limited);

        for (size_t cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < (size_t) cores; ++cpu)
        {
            if (CPU_ISSET (cpu, &previous))
            {
                CPU_SET (cpu, &limited);
                ++taken;
            }
        }

        active = sched_setaffinity (0, sizeof (limited), &limited) == 0;
    }

    ~CoreLimit()
    {
        if (active)
            sched_setaffinity (0, sizeof (previous), &previous);
    }

private:
    cpu_set_t previous;
    bool active = false;
};

class SideBySideIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P (SideBySideIdentity, EveryReadingAndEveryAnalyserFieldAsInOrder)
{
    const auto& c = GetParam();
    const auto signal = troubledSignal (c.rate, c.channels, 40.3);
    const ondrel::DetectionSettings settings { -0.2f, 0.5f, 12.0f, 1.0f };

    MemoryReader inOrderReader (signal), sideBySideReader (signal);
    const auto inOrder = ondrel::measureReader (inOrderReader, settings, {}, feedingOptions (false));
    const auto sideBySide = [&]
    {
        const CoreLimit limit (c.cores);
        return ondrel::measureReader (sideBySideReader, settings, {}, feedingOptions (true));
    }();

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
    IdentityCase { "stereo_48k", 48000.0, 2, 0 },
    IdentityCase { "stereo_44k_two_cores", 44100.0, 2, 2 },
    IdentityCase { "mono_96k", 96000.0, 1, 0 }),
    CaseName());

// Blocks and hops begin and end at different frames; the first hop comes after 8,192 frames,
// then one every 4,096. Lengths around those edges, each way of sharing the cores.
TEST (SideBySideIdentity, AtLengthsAroundBlocksAndHops)
{
    const ondrel::DetectionSettings settings { -0.2f, 0.5f, 12.0f, 1.0f };
    const auto base = troubledSignal (48000.0, 2, 7.0);

    for (const juce::int64 length : { 1, 4095, 4096, 8191, 8192, 8193, 12288, 16384 + 4097, 8192 * 17 + 5, 8192 * 40 + 4096 })
        for (const int channels : { 1, 2 })
            for (const int cores : { 1, 0 })
            {
                TestSignal signal;
                signal.sampleRate = base.sampleRate;

                for (int ch = 0; ch < channels; ++ch)
                    signal.channels.emplace_back (base.channels[(size_t) ch].begin(), base.channels[(size_t) ch].begin() + length);

                MemoryReader inOrderReader (signal), sideBySideReader (signal);
                const auto inOrder = ondrel::measureReader (inOrderReader, settings, {}, feedingOptions (false));
                const auto sideBySide = [&]
                {
                    const CoreLimit limit (cores);
                    return ondrel::measureReader (sideBySideReader, settings, {}, feedingOptions (true));
                }();

                const auto name = std::to_string (length) + " frames, " + std::to_string (channels) + " channels, "
                                  + std::to_string (cores) + " cores";
                ASSERT_TRUE (inOrder.has_value() && inOrder->succeeded() && sideBySide.has_value() && sideBySide->succeeded()) << name;
                expectSameReadings (inOrder->readings, sideBySide->readings, name);
                ondrel::ProAnalyserInspector::expectSame (*inOrder->analyser, *sideBySide->analyser, name);
            }
}

// When no thread can be started (a process at its limit), the file is measured in order rather
// than the error reaching the caller. Run in a child, whose threads get stacks too large to map.
TEST (SideBySideIdentity, MeasuresInOrderWhenNoThreadCanBeStarted)
{
    const auto signal = troubledSignal (48000.0, 2, 12.0);

    const auto outcome = runInChild ([&]() -> std::string
    {
        MemoryReader inOrderReader (signal), sideBySideReader (signal);
        const auto inOrder = ondrel::measureReader (inOrderReader, {}, {}, feedingOptions (false));

        pthread_attr_t attributes;
        pthread_attr_init (&attributes);

        if (pthread_attr_setstacksize (&attributes, (size_t) 1 << 46) != 0 || pthread_setattr_default_np (&attributes) != 0)
            return "could not limit the threads";

        try
        {
            std::thread ([] {}).join();
            return "a thread could still be started";
        }
        catch (const std::system_error&)
        {
        }

        try
        {
            const auto sideBySide = ondrel::measureReader (sideBySideReader, {}, {}, feedingOptions (true));

            if (! sideBySide.has_value() || ! sideBySide->succeeded())
                return "no result";

            // Failures found here are printed by the child.
            expectSameReadings (inOrder->readings, sideBySide->readings, "readings");
            ondrel::ProAnalyserInspector::expectSame (*inOrder->analyser, *sideBySide->analyser, "analyser");
            return ::testing::Test::HasFailure() ? "different results" : "same results";
        }
        catch (const std::exception& e)
        {
            return std::string ("threw: ") + e.what();
        }
    }, 60);

    ASSERT_TRUE (outcome.finished) << describe (outcome);
    EXPECT_EQ (outcome.text, "same results");
}

} // namespace
