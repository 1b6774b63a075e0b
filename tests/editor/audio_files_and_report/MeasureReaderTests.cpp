// The measuring function on an open reader that serves samples from memory and records how it is
// read: blocks, block indices, reading points, refusals, failed reads and stops, each way of feeding.

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace probetest;

namespace
{

// The four values all differ, so two settings swapped on their way into the analyser would show up
// in expectSame, which compares each of them as a field.
const ondrel::DetectionSettings unusualSettings { -0.35f, 0.25f, 9.5f, 0.75f };

struct BlockCase
{
    const char* name;
    int channels;
    juce::int64 frames;
    Reads expectedReads;
};

class MeasureReaderBlocks : public ::testing::TestWithParam<std::tuple<BlockCase, FeedingCase>> {};

// Runs every length with both ways of feeding, because neither the reads nor the results may
// depend on how the samples are fed. The reader holds its own copy of the signal, which leaves the
// original for the reference results.
TEST_P (MeasureReaderBlocks, ReadsEveryFrameInBlocksOf8192AndFeedsThemToEngineAndAnalyser)
{
    const auto& [c, feeding] = GetParam();
    const auto signal = makeSignal (48000.0, c.channels, c.frames, 32, 11);
    MemoryReader reader (signal);

    const auto measurement = ondrel::measureReader (reader, unusualSettings, {}, feedingOptions (feeding.sideBySide));

    // An empty optional stands for a stopped measurement, so this has to hold before the result is
    // dereferenced below.
    ASSERT_TRUE (measurement.has_value());
    ASSERT_TRUE (measurement->succeeded()) << measurement->error;
    EXPECT_EQ (reader.reads, c.expectedReads);
    expectSameReadings (referenceReadings (signal, c.frames, true), measurement->readings, "final");

    // The analyser saw the same blocks with indices 1, 2, ... and the detection settings.
    const auto expected = referenceAnalyser (signal, c.frames, unusualSettings);
    ondrel::ProAnalyserInspector::expectSame (*expected, *measurement->analyser, c.name);
    // Indices start at 1, so the last one equals the number of reads: 20000 frames take three
    // reads and end at index 3, while the empty file leaves it at 0.
    EXPECT_EQ (ondrel::ProAnalyserInspector::lastBlockIndex (*measurement->analyser), c.expectedReads.size());
}

// Combine crosses the five lengths with both feedings. The parameter is then a tuple, so the test
// name is joined from both halves, as in three_blocks_side_by_side.
INSTANTIATE_TEST_SUITE_P (Lengths, MeasureReaderBlocks, ::testing::Combine (::testing::Values (
    BlockCase { "empty", 2, 0, {} },
    BlockCase { "one_frame", 1, 1, { { 0, 1 } } },
    BlockCase { "one_block", 2, 8192, { { 0, 8192 } } },
    BlockCase { "one_block_and_a_frame", 1, 8193, { { 0, 8192 }, { 8192, 1 } } },
    // Hops fall inside blocks and at their ends.
    BlockCase { "three_blocks", 2, 20000, { { 0, 8192 }, { 8192, 8192 }, { 16384, 3616 } } }),
    ::testing::ValuesIn (feedingCases)),
    [] (const auto& testCase) { return std::string (std::get<0> (testCase.param).name) + "_" + std::get<1> (testCase.param).name; });

class MeasureReaderFeeding : public ::testing::TestWithParam<FeedingCase> {};

// The first block holds the point at 4800, the second both 9600 and 14400, the third 19200. Each
// block is still read in one piece, and only its feeding is split at the points.
TEST_P (MeasureReaderFeeding, ReadingPointsSplitTheFeedingButNotTheReads)
{
    const auto signal = makeSignal (48000.0, 2, 20000, 32, 12);
    MemoryReader reader (signal);
    std::vector<juce::int64> frames;

    // 100 ms at 48 kHz: points at 4800, 9600, 14400 and 19200, two of them inside a block.
    auto options = feedingOptions (GetParam().sideBySide);
    options.readingIntervalMs = 100.0;
    options.atReadingPoint = [&] (juce::int64 frame, const MeterReadings& readings)
    {
        frames.push_back (frame);
        // Compared with a reference over just the first `frame` frames, so samples fed too early
        // or too late would show. The last argument is false here and true for readings taken once
        // feeding has ended.
        expectSameReadings (referenceReadings (signal, frame, false), readings, "at frame " + std::to_string (frame));
    };

    const auto measurement = ondrel::measureReader (reader, {}, {}, options);

    ASSERT_TRUE (measurement.has_value() && measurement->succeeded());
    EXPECT_EQ (frames, (std::vector<juce::int64> { 4800, 9600, 14400, 19200 }));
    EXPECT_EQ (reader.reads, (Reads { { 0, 8192 }, { 8192, 8192 }, { 16384, 3616 } }));
    expectSameReadings (referenceReadings (signal, 20000, true), measurement->readings, "final");
}

TEST_P (MeasureReaderFeeding, AFailedReadEndsTheMeasurementWithTheReadMessage)
{
    const auto signal = makeSignal (48000.0, 2, 40000, 32, 13);
    MemoryReader reader (signal);
    // Reads that start at frame 16384 or later fail, so the first two blocks arrive and the third
    // does not.
    reader.failFrom = 16384;
    std::vector<juce::int64> frames;

    auto options = feedingOptions (GetParam().sideBySide);
    options.readingIntervalMs = 100.0;
    options.atReadingPoint = [&] (juce::int64 frame, const MeterReadings&) { frames.push_back (frame); };

    const auto measurement = ondrel::measureReader (reader, {}, {}, options);

    ASSERT_TRUE (measurement.has_value());
    EXPECT_EQ (measurement->error, ondrel::readFailedMessage);
    EXPECT_FALSE (measurement->succeeded());
    // The failed read is listed too, because MemoryReader records a read before deciding whether
    // to fail it. Nothing may follow it, although 40000 frames would take five reads.
    EXPECT_EQ (reader.reads, (Reads { { 0, 8192 }, { 8192, 8192 }, { 16384, 8192 } }));

    // What was read before the failure was measured; nothing after it.
    EXPECT_EQ (frames, (std::vector<juce::int64> { 4800, 9600, 14400 }));
    // Two whole blocks, 16384 frames, were fed before the failure. Their readings are compared as
    // final ones, so a failed read must still finish what it has.
    expectSameReadings (referenceReadings (signal, 16384, true), measurement->readings, "partial");
    ondrel::ProAnalyserInspector::expectSame (*referenceAnalyser (signal, 16384), *measurement->analyser, "partial");
}

TEST_P (MeasureReaderFeeding, AStopBeforeABlockEndsWithoutAResult)
{
    MemoryReader reader (makeSignal (48000.0, 2, 40000, 32, 14));
    int asked = 0;

    // Asked before every block: go on for the first, stop before the second.
    const auto measurement = ondrel::measureReader (reader, {}, [&] { return ++asked > 1; },
                                                    feedingOptions (GetParam().sideBySide));

    EXPECT_FALSE (measurement.has_value());
    // The stop function says go on at the first call and stop at the second, and must not be asked
    // again after that. The single recorded read shows that the question comes before the read it
    // guards.
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (reader.reads, (Reads { { 0, 8192 } }));
}

INSTANTIATE_TEST_SUITE_P (Feedings, MeasureReaderFeeding, ::testing::ValuesIn (feedingCases), CaseName());

struct RefusedCase
{
    const char* name;
    int channels;
    double rate;
    juce::int64 length = 1000;    // below 0: a reader that knows no length, refused as unreadable
};

class MeasureReaderRefuses : public ::testing::TestWithParam<RefusedCase> {};

// A refusal is a result with an error, not an empty optional: it comes with default readings and
// an unfed analyser, and without any read or reading point.
TEST_P (MeasureReaderRefuses, LayoutsOutsideTheScansAndNegativeLengthsWithoutReadingThem)
{
    const auto& c = GetParam();
    // The reader announces the case's channel count and rate whatever the mono signal behind it
    // has, so layouts can be tried without making signals for them.
    MemoryReader reader (makeSignal (48000.0, 1, 1000, 32, 15), c.channels, c.rate);
    reader.lengthInSamples = c.length;
    bool called = false;
    auto options = feedingOptions (true);
    // At 48 kHz, 1 ms is 48 frames, so feeding even a small part of the 1000 frames would reach a
    // point and set `called`.
    options.readingIntervalMs = 1.0;
    options.atReadingPoint = [&] (juce::int64, const MeterReadings&) { called = true; };

    const auto measurement = ondrel::measureReader (reader, unusualSettings, {}, options);

    ASSERT_TRUE (measurement.has_value());

    // The negative lengths come with channels and rates that are otherwise accepted, so the length
    // alone has to cause this error.
    if (c.length < 0)
    {
        EXPECT_EQ (measurement->error.toStdString(), "Unsupported or unreadable audio file");
    }
    else
    {
        // The three escaped bytes are an en dash in UTF-8. The literal is split after them because
        // a hex escape takes in every hex digit that follows, and 192 would become part of it.
        EXPECT_EQ (measurement->error.toStdString(), "Scan requires mono/stereo audio at 44.1\xe2\x80\x93" "192 kHz");
    }

    EXPECT_TRUE (reader.reads.empty());
    EXPECT_FALSE (called);
    expectSameReadings (MeterReadings {}, measurement->readings, c.name);

    // Still an analyser, with the settings and nothing analysed.
    ASSERT_NE (measurement->analyser, nullptr);
    ondrel::ProAnalyser fresh;
    fresh.phaseThreshold = unusualSettings.phaseThreshold;
    fresh.phaseSustain = unusualSettings.phaseSustain;
    fresh.resonanceProminence = unusualSettings.resonanceProminence;
    fresh.resonanceSustain = unusualSettings.resonanceSustain;
    ondrel::ProAnalyserInspector::expectSame (fresh, *measurement->analyser, c.name);
}

// The rates just outside the range catch a check that rounds to whole hertz first. NaN compares
// false with everything, so a check that only asks whether the rate is too low or too high would
// let it through.
INSTANTIATE_TEST_SUITE_P (Inputs, MeasureReaderRefuses, ::testing::Values (
    RefusedCase { "no_channels", 0, 48000.0 },
    RefusedCase { "three_channels", 3, 48000.0 },
    RefusedCase { "six_channels", 6, 48000.0 },
    RefusedCase { "rate_32000", 1, 32000.0 },
    RefusedCase { "rate_22050", 2, 22050.0 },
    RefusedCase { "rate_just_below_range", 1, 44099.99 },
    RefusedCase { "rate_just_above_range", 1, 192000.01 },
    RefusedCase { "rate_zero", 1, 0.0 },
    RefusedCase { "rate_negative", 1, -48000.0 },
    RefusedCase { "rate_nan", 1, std::numeric_limits<double>::quiet_NaN() },
    RefusedCase { "rate_infinite", 1, std::numeric_limits<double>::infinity() },
    // A length read as a negative number, as JUCE's AIFF parser reads counts of 2^31 frames or more.
    RefusedCase { "negative_length", 2, 48000.0, -5 },
    RefusedCase { "most_negative_length", 1, 48000.0, std::numeric_limits<juce::int64>::min() }),
    CaseName());

TEST (MeasureReader, MeasuresAtBothEndsOfTheScansRateRangeAndWiderWhenAsked)
{
    struct Case
    {
        double rate;
        double lowest, highest;
    };

    // Both ends of a range belong to it. The first two cases sit on the ends of the range named in
    // the refusal text; the other two use rates beyond it, accepted because the options widen the
    // range.
    for (const auto& c : { Case { 44100.0, 44100.0, 192000.0 }, Case { 192000.0, 44100.0, 192000.0 },
                           Case { 8000.0, 8000.0, 768000.0 }, Case { 768000.0, 8000.0, 768000.0 } })
    {
        const auto signal = makeSignal (c.rate, 2, 3000, 16, 16);
        MemoryReader reader (signal);
        ondrel::MeasurementOptions options;
        options.lowestRate = c.lowest;
        options.highestRate = c.highest;
        const auto measurement = ondrel::measureReader (reader, {}, {}, options);

        ASSERT_TRUE (measurement.has_value() && measurement->succeeded()) << c.rate;
        expectSameReadings (referenceReadings (signal, 3000, true), measurement->readings, std::to_string (c.rate));
    }
}

struct PointsCase
{
    const char* name;
    double intervalMs;
    double rate;
    juce::int64 lastFrame;
    std::vector<juce::int64> expected;
};

class ReadingPointsTable : public ::testing::TestWithParam<PointsCase> {};

TEST_P (ReadingPointsTable, FallOnTheNearestFrameOncePerFrame)
{
    const auto& c = GetParam();
    ondrel::ReadingPoints points (c.intervalMs, c.rate);
    std::vector<juce::int64> frames;

    // A negative frame means that no point is left. The limit of 100 ends the loop should an
    // interval such as zero keep returning points, so the test fails instead of hanging.
    for (auto frame = points.next (c.lastFrame); frame >= 0 && frames.size() < 100; frame = points.next (c.lastFrame))
        frames.push_back (frame);

    EXPECT_EQ (frames, c.expected);
}

INSTANTIATE_TEST_SUITE_P (Intervals, ReadingPointsTable, ::testing::Values (
    // 330.75 frames apart: 330.75, 661.5 (half, away from zero), 992.25, 1323, 1653.75, 1984.5.
    PointsCase { "fractional_frames", 7.5, 44100.0, 2000, { 331, 662, 992, 1323, 1654, 1985 } },
    // The last point lands exactly on the last frame and is kept.
    PointsCase { "last_frame_included", 250.0, 48000.0, 24000, { 12000, 24000 } },
    // 1.5 frames apart: 1.5, 3, 4.5, 6, 7.5 round to 2, 3, 5, 6, 8.
    PointsCase { "one_and_a_half_frames", 0.1875, 8000.0, 8, { 2, 3, 5, 6, 8 } },
    // Exactly one frame apart and less than a frame apart: every frame, once.
    PointsCase { "one_frame", 0.125, 8000.0, 4, { 1, 2, 3, 4 } },
    PointsCase { "under_a_frame", 0.01, 8000.0, 5, { 1, 2, 3, 4, 5 } },
    PointsCase { "beyond_the_end", 5000.0, 48000.0, 24000, {} },
    PointsCase { "empty_file", 1.0, 48000.0, 0, {} },
    PointsCase { "huge_interval", 1e300, 48000.0, 1000000, {} },
    PointsCase { "zero_interval", 0.0, 48000.0, 1000, {} },
    PointsCase { "negative_interval", -10.0, 48000.0, 1000, {} },
    PointsCase { "nan_interval", std::numeric_limits<double>::quiet_NaN(), 48000.0, 1000, {} }),
    CaseName());

} // namespace
