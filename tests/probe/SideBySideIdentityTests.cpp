// Measuring side by side on several threads gives exactly what measuring in order gives: every
// reading and every field of the analyser, on a signal that keeps every detector busy.

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>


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

} // namespace
