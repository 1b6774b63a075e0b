// The measuring loop on its own, with a reader that serves samples from memory and records how it
// is read.

#include "ProbeTestSupport.h"
#include "tools/meter-probe/FileMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using namespace probetest;

namespace
{

// Serves a TestSignal through JUCE's reader interface and logs the start and length of each read,
// so a test can check both the measured values and the access pattern. The announced channel count
// and rate may differ from the signal's, which lets a test present a format the loop has to
// refuse.
class MemoryReader : public juce::AudioFormatReader
{
public:
    MemoryReader (TestSignal source, int channelCount, double rate)
        : juce::AudioFormatReader (nullptr, "memory"), signal (std::move (source))
    {
        sampleRate = rate;
        numChannels = (unsigned int) channelCount;
        lengthInSamples = signal.numFrames();
        bitsPerSample = 32;
        // Tells callers that the int buffers passed to readSamples are filled with float bit
        // patterns.
        usesFloatingPointData = true;
    }

    // The source is copied, not moved, because the order in which the arguments are evaluated is
    // unspecified and a move could empty it before its channel count is read.
    explicit MemoryReader (TestSignal source)
        : MemoryReader (source, source.numChannels(), source.sampleRate) {}

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Logged before the failure check, so a read that fails still shows up in the list.
        reads.emplace_back (startSampleInFile, numSamples);

        if (startSampleInFile >= failFrom)
            return false;

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            // JUCE allows null entries for channels the caller does not want.
            if (destSamples[ch] == nullptr)
                continue;

            // The offset counts samples, so it is added while the pointer still has the type of
            // the buffer; the samples are then written as floats.
            auto* dest = reinterpret_cast<float*> (destSamples[ch] + startOffsetInDestBuffer);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto frame = startSampleInFile + i;
                // Channels beyond the signal's last one repeat it, and frames past the end read as
                // silence.
                const auto& channel = signal.channels[(size_t) juce::jmin (ch, signal.numChannels() - 1)];
                dest[i] = frame < signal.numFrames() ? channel[(size_t) frame] : 0.0f;
            }
        }

        return true;
    }

    TestSignal signal;
    std::vector<std::pair<juce::int64, int>> reads;
    // A read fails if it starts at or after this frame; one that starts earlier succeeds even if
    // it runs past it. The default lies beyond any real length.
    juce::int64 failFrom = std::numeric_limits<juce::int64>::max();
};

using Reads = std::vector<std::pair<juce::int64, int>>;

struct BlockCase
{
    int channels;
    juce::int64 frames;
    Reads expectedReads;
};

class MeasureReaderBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P (MeasureReaderBlocks, ReadsEveryFrameInBlocksOf8192AndMeasuresThemAll)
{
    const auto& c = GetParam();
    const auto signal = makeSignal (48000.0, c.channels, c.frames, 32, 11);
    MemoryReader reader (signal);

    const auto measurement = ondrel::measureReader (reader);

    ASSERT_TRUE (measurement.succeeded()) << measurement.error;
    EXPECT_EQ (reader.reads, c.expectedReads);
    expectSameReadings (referenceReadings (signal, c.frames, true), measurement.readings, "final");
}

// An empty reader is a success without a single read. One frame more than a block costs a second
// read of length 1, and 20000 frames split into 8192 + 8192 + 3616.
INSTANTIATE_TEST_SUITE_P (Lengths, MeasureReaderBlocks, ::testing::Values (
    BlockCase { 2, 0, {} },
    BlockCase { 1, 1, { { 0, 1 } } },
    BlockCase { 2, 8192, { { 0, 8192 } } },
    BlockCase { 1, 8193, { { 0, 8192 }, { 8192, 1 } } },
    BlockCase { 2, 20000, { { 0, 8192 }, { 8192, 8192 }, { 16384, 3616 } } }));

TEST (MeasureReader, ReadingPointsSplitTheFeedingButNotTheReads)
{
    const auto signal = makeSignal (48000.0, 2, 20000, 32, 12);
    MemoryReader reader (signal);
    std::vector<juce::int64> frames;

    // 100 ms at 48 kHz: points at 4800, 9600, 14400 and 19200, two of them inside a block.
    const auto measurement = ondrel::measureReader (reader, 100.0, [&] (juce::int64 frame, const MeterReadings& readings)
    {
        // The readings handed over at a point must equal those of a signal cut off at exactly that
        // frame, even when the point lies in the middle of a block that has already been read.
        frames.push_back (frame);
        expectSameReadings (referenceReadings (signal, frame, false), readings, "at frame " + std::to_string (frame));
    });

    ASSERT_TRUE (measurement.succeeded()) << measurement.error;
    EXPECT_EQ (frames, (std::vector<juce::int64> { 4800, 9600, 14400, 19200 }));
    EXPECT_EQ (reader.reads, (Reads { { 0, 8192 }, { 8192, 8192 }, { 16384, 3616 } }));
    expectSameReadings (referenceReadings (signal, 20000, true), measurement.readings, "final");
}

TEST (MeasureReader, AFailedReadDiscardsTheMeasurementAndStopsReading)
{
    MemoryReader reader (makeSignal (48000.0, 2, 20000, 32, 13));
    // The first block succeeds and the second fails. The point at 4800 has therefore been reported
    // by then, while 9600, inside the failed block, never is.
    reader.failFrom = 8192;
    std::vector<juce::int64> frames;

    const auto measurement = ondrel::measureReader (reader, 100.0, [&] (juce::int64 frame, const MeterReadings&)
    {
        frames.push_back (frame);
    });

    EXPECT_FALSE (measurement.succeeded());
    EXPECT_TRUE (measurement.error.contains ("read failed at frame 8192")) << measurement.error;
    EXPECT_EQ (reader.reads, (Reads { { 0, 8192 }, { 8192, 8192 } }));
    EXPECT_EQ (frames, (std::vector<juce::int64> { 4800 }));
    // A failure leaves default readings, not the partial result of the first block.
    expectSameReadings (MeterReadings {}, measurement.readings, "discarded");
}

struct RefusedCase
{
    const char* name;
    int channels;
    double rate;
    const char* message;
};

class MeasureReaderRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P (MeasureReaderRefuses, ReadersItCannotMeasureWithoutReadingThem)
{
    const auto& c = GetParam();
    // The signal is an ordinary mono one, so the announced channel count or rate is the sole
    // reason to refuse it.
    MemoryReader reader (makeSignal (48000.0, 1, 1000, 32, 14), c.channels, c.rate);
    bool called = false;

    // At 1 ms a point would fall every 48 frames at 48 kHz, so a loop that started measuring would
    // soon call back.
    const auto measurement = ondrel::measureReader (reader, 1.0, [&] (juce::int64, const MeterReadings&) { called = true; });

    EXPECT_FALSE (measurement.succeeded());
    EXPECT_TRUE (measurement.error.contains (c.message)) << measurement.error;
    EXPECT_TRUE (reader.reads.empty());
    EXPECT_FALSE (called);
    expectSameReadings (MeterReadings {}, measurement.readings, c.name);
}

// NaN needs its own case because it compares false with both bounds, so a test for below or above
// the range would let it through. The half-hertz cases sit right outside the two ends.
INSTANTIATE_TEST_SUITE_P (Inputs, MeasureReaderRefuses, ::testing::Values (
    RefusedCase { "no_channels", 0, 48000.0, "0 channels" },
    RefusedCase { "three_channels", 3, 48000.0, "3 channels" },
    RefusedCase { "six_channels", 6, 48000.0, "6 channels" },
    RefusedCase { "rate_zero", 1, 0.0, "sample rate" },
    RefusedCase { "rate_negative", 1, -48000.0, "sample rate" },
    RefusedCase { "rate_nan", 1, std::numeric_limits<double>::quiet_NaN(), "sample rate" },
    RefusedCase { "rate_infinite", 1, std::numeric_limits<double>::infinity(), "sample rate" },
    RefusedCase { "rate_just_below_range", 1, 7999.5, "sample rate" },
    RefusedCase { "rate_just_above_range", 1, 768000.5, "sample rate" }),
    CaseName());

TEST (MeasureReader, MeasuresAtBothEndsOfTheRateRange)
{
    // Both limits are themselves measurable, which together with the refused rates just outside
    // them pins the range as inclusive.
    for (const double rate : { ondrel::lowestMeasurableRate, ondrel::highestMeasurableRate })
    {
        const auto signal = makeSignal (rate, 2, 3000, 16, 15);
        MemoryReader reader (signal);
        const auto measurement = ondrel::measureReader (reader);

        ASSERT_TRUE (measurement.succeeded()) << rate << ": " << measurement.error;
        expectSameReadings (referenceReadings (signal, 3000, true), measurement.readings, std::to_string (rate));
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

// A call to next returns the next point up to the given last frame, or a negative number once
// there is none.
TEST_P (ReadingPointsTable, FallOnTheNearestFrameOncePerFrame)
{
    const auto& c = GetParam();
    ondrel::ReadingPoints points (c.intervalMs, c.rate);
    std::vector<juce::int64> frames;

    // The cap of 100 turns a sequence that never ends into a failed comparison instead of a
    // hanging test.
    for (auto frame = points.next (c.lastFrame); frame >= 0 && frames.size() < 100; frame = points.next (c.lastFrame))
        frames.push_back (frame);

    EXPECT_EQ (frames, c.expected);
}

// Points are multiples of the exact interval, not sums of rounded ones: three steps of 331 would
// give 993, not 992. At 0.01 ms a step is 0.08 frames, so about a dozen points share a frame and
// are reported once, and those that round to frame 0 are left out. Intervals that are zero,
// negative or NaN give no points at all.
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
