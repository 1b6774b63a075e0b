// --every: readings at points of the audio, each equal to what an engine reads after exactly the
// frames before that point, followed by the usual final line.

#include "ProbeTestSupport.h"

#include <gtest/gtest.h>

using namespace probetest;

namespace
{

struct EveryCase
{
    const char* name;
    std::vector<std::string> option;
    double rate;
    int64_t frames;
    std::vector<int64_t> points;
};

class ProbeEvery : public ::testing::TestWithParam<EveryCase> {};

TEST_P (ProbeEvery, PrintsTheReadingsAtEachPointThenTheFinalLine)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto path = folder.path ("every.wav");
    const auto signal = makeSignal (c.rate, 2, c.frames, 16, 41);
    ASSERT_TRUE (writeAudioFile (juce::File (path), Container::wav, 16, signal));

    auto args = c.option;
    args.push_back (path);
    const auto result = runProbe (args);

    ASSERT_TRUE (ranCleanly (result));
    const auto lines = splitLines (result.out);
    ASSERT_EQ (lines.size(), c.points.size() + 1) << result.out;

    for (size_t i = 0; i < c.points.size(); ++i)
    {
        const auto frame = c.points[i];
        const auto line = parseProbeLine (lines[i]);
        const auto where = "point at frame " + std::to_string (frame);

        EXPECT_EQ (line.file, path);
        ASSERT_TRUE (line.at.has_value()) << where;
        EXPECT_EQ (*line.at, (double) frame / c.rate) << where;
        EXPECT_FALSE (line.seconds.has_value()) << where;
        // Taken before the end of the file, so without the true-peak flush.
        expectSameReadings (referenceReadings (signal, frame, false), line.readings, where);
    }

    const auto last = parseProbeLine (lines.back());
    EXPECT_FALSE (last.at.has_value());
    EXPECT_TRUE (last.seconds.has_value());
    expectSameReadings (referenceReadings (signal, c.frames, true), last.readings, "final");
}

INSTANTIATE_TEST_SUITE_P (Intervals, ProbeEvery, ::testing::Values (
    // One point inside the second block of 8,192 frames.
    EveryCase { "every_100ms", { "--every", "100" }, 44100.0, 20000, { 4410, 8820, 13230, 17640 } },
    // 330.75 frames apart: the half at 661.5 goes up, 992.25 goes down.
    EveryCase { "fractional", { "--every=7.5" }, 44100.0, 1000, { 331, 662, 992 } },
    // Points exactly on block boundaries.
    EveryCase { "on_block_boundaries", { "--every", "128" }, 64000.0, 20000, { 8192, 16384 } },
    // A point on the last frame is printed before the final line.
    EveryCase { "last_frame", { "--every", "250" }, 48000.0, 24000, { 12000, 24000 } },
    // Shorter than a frame: one line per frame.
    EveryCase { "under_a_frame", { "--every", "0.05" }, 8000.0, 5, { 1, 2, 3, 4, 5 } },
    EveryCase { "longer_than_the_file", { "--every", "5000" }, 48000.0, 24000, {} },
    EveryCase { "empty_file", { "--every", "10" }, 48000.0, 0, {} }),
    CaseName());

} // namespace
