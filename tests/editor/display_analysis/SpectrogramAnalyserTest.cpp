/*
 * Feeds the spectrogram analyser synthetic blocks and reads its state directly: the ring of
 * columns in dB, the image drawn beside it, and the counters filledColumns and writeColumn. Where
 * audio is fed, a BlockFeeder numbers the blocks and has to stay with its analyser, because a jump
 * in the index restarts the fill. Expected values come from the helpers: a sample count becomes a
 * column count, a frequency becomes a row. The tests cover column timing, the window's position,
 * the rows' bin ranges, the colours, and which blocks restart, clear or leave the history alone.
 */
#include "SpectrumTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace spectrum_test;

namespace
{
constexpr int numRows = SpectrogramAnalyser::numRows;
constexpr int numColumns = SpectrogramAnalyser::numColumns;
// The ramp gives this same colour at -90 dB and below, so a written column at the floor looks just
// like an empty one.
const juce::Colour background (0xff101419);

std::unique_ptr<SpectrogramAnalyser> makeSpectrogram() { return std::make_unique<SpectrogramAnalyser>(); }

float cell (const SpectrogramAnalyser& a, int column, int row)
{
    // Levels lie column after column: column 2, row 5 is at 2 * numRows + 5.
    return a.spectrogramHistory[(size_t) (column * numRows + row)];
}

int rowOf (double frequencyHz)
{
    // Rows divide 20 Hz to 20 kHz, a factor of 1000, into equal ratios. 1 kHz is ln 50 / ln 1000 =
    // 0.566 of the way up, which is row 289 of 512.
    return (int) std::floor (numRows * std::log (frequencyHz / 20.0) / std::log (1000.0));
}

::testing::AssertionResult isEmpty (const SpectrogramAnalyser& a)
{
    if (a.filledColumns != 0 || a.writeColumn != 0)
        return ::testing::AssertionFailure() << a.filledColumns << " columns, write column " << a.writeColumn;

    // Levels and pixels are stored apart, so both are checked. The image has rows along x and
    // columns along y, hence (r, c) here against (c, r) for the cell.
    for (int c = 0; c < numColumns; ++c)
        for (int r = 0; r < numRows; ++r)
            if (cell (a, c, r) != -120.0f || a.spectrogramImage.getPixelAt (r, c) != background)
                return ::testing::AssertionFailure() << "cell " << c << "/" << r << " not cleared";

    return ::testing::AssertionSuccess();
}

// Columns expected after `samples` samples since the last clear: one per completed hop from the
// hop at which the ring first holds 16384 samples.
int expectedColumns (long long samples, int hop, int firstColumnHop)
{
    // With a hop of 4800 and the first column at hop 4, 14400 samples give 3 - 4 + 1 = 0 columns
    // and 48000 give 10 - 4 + 1 = 7. The outer limit holds the count at the ring's size once it
    // wraps.
    const auto hops = samples / hop;
    return (int) std::min<long long> (numColumns, std::max<long long> (0, hops - firstColumnHop + 1));
}
} // namespace

TEST (SpectrogramAnalyser, StartsEmptyWithTheBackgroundImage)
{
    auto a = makeSpectrogram();
    EXPECT_EQ (a->spectrogramImage.getFormat(), juce::Image::RGB);
    EXPECT_EQ (a->spectrogramImage.getWidth(), numRows);
    EXPECT_EQ (a->spectrogramImage.getHeight(), numColumns);
    EXPECT_TRUE (isEmpty (*a));
}

struct TimingCase
{
    double rate;
    int blockSize;
    int hop;              // samples per column
    // The smallest number of hops that reaches 16384 samples: 16384 / 4800 is 3.4, so 4; at a hop
    // of 9600 it is 2.
    int firstColumnHop;   // the hop at which the ring is first full
    int seconds;          // 31 wraps the ring of 300 columns
};

TEST (SpectrogramAnalyser, WritesAColumnPerHopOnceTheRingIsFullAndWrapsAfter300)
{
    const TimingCase cases[] = {
        { 48000.0, 1024, 4800, 4, 31 },
        { 48000.0, 1, 4800, 4, 3 },
        { 48000.0, 333, 4800, 4, 3 },
        { 48000.0, 4800, 4800, 4, 3 },
        { 48000.0, 4801, 4800, 4, 3 },
        { 48000.0, 48000, 4800, 4, 31 },   // many hops in one block
        { 44100.0, 1024, 4410, 4, 3 },
        { 96000.0, 1024, 9600, 2, 3 },
        { 192000.0, 1024, 19200, 1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz in blocks of " << c.blockSize);
        auto a = makeSpectrogram();
        BlockFeeder feeder;
        const auto input = silence ((int) (c.seconds * c.rate));
        long long fed = 0;
        // Cleared at the first mismatch, so that one wrong column does not report a failure for
        // every later block, of which there are 144,000 in the one-sample case.
        bool allMatched = true;

        feeder.feed (input, c.blockSize, [&] (const float* l, const float* r, int n, std::uint64_t index)
        {
            a->processSpectrogram (l, r, n, index, c.rate);
            fed += n;
            // The current block is already counted in fed, since a column is due within the very
            // call that completes its hop.
            const int expected = expectedColumns (fed, c.hop, c.firstColumnHop);

            if (allMatched && a->filledColumns != expected)
            {
                ADD_FAILURE() << "after " << fed << " samples: " << a->filledColumns << " columns, expected " << expected;
                allMatched = false;
            }
        });

        // These rates all have ten hops a second. 31 seconds at 48 kHz write 310 - 4 + 1 = 307
        // columns, so the write position ends at 7 after one wrap.
        const int columnsWritten = c.seconds * 10 - c.firstColumnHop + 1;
        EXPECT_EQ (a->writeColumn, columnsWritten % numColumns);
    }
}

TEST (SpectrogramAnalyser, ColumnCoversTheNewestSamplesAtTheHopBoundaryNotAtTheBlockEnd)
{
    // Silence up to sample 19200 (the fourth hop at 48 kHz), then a loud 1 kHz sine. The block
    // 18432..19455 crosses the boundary, so the first column must still be silent.
    auto a = makeSpectrogram();
    BlockFeeder feeder;
    auto input = silence (24000);
    const auto tone = sineHz (24000, 1000.0, 48000.0, 1.0f);
    std::copy (tone.left.begin() + 19200, tone.left.end(), input.left.begin() + 19200);
    std::copy (tone.right.begin() + 19200, tone.right.end(), input.right.begin() + 19200);

    feeder.spectrogram (*a, { { input.left.begin(), input.left.begin() + 19456 },
                              { input.right.begin(), input.right.begin() + 19456 } }, 1024, 48000.0);
    // This column's window is samples 2816 to 19199. Had it been taken at the block's end, it
    // would hold 256 samples of tone.
    ASSERT_EQ (a->filledColumns, 1);

    for (int r = 0; r < numRows; ++r)
        ASSERT_EQ (cell (*a, 0, r), -120.0f) << "row " << r;

    feeder.spectrogram (*a, { { input.left.begin() + 19456, input.left.end() },
                              { input.right.begin() + 19456, input.right.end() } }, 1024, 48000.0);
    ASSERT_EQ (a->filledColumns, 2);
    // The second window ends at sample 24000 and only its last 4800 samples are tone. They carry
    // about 14 percent of the Hann window's weight, so the sine reads near -17 dB, not 0.
    EXPECT_GT (cell (*a, 1, rowOf (1000.0)), -20.0f);
}

// Columns show the spectrum of the moment: once the window holds only the silence after a sound,
// the column is empty, while the held spectrum (36 dB/s) still shows the sound fading.
TEST (SpectrogramAnalyser, ColumnAfterTheSoundStopsReadsTheFloorNotTheHeldSpectrum)
{
    auto a = makeSpectrogram();
    BlockFeeder feeder;
    feeder.spectrogram (*a, sineHz (48000, 1000.0, 48000.0, 1.0f), 1024, 48000.0);
    const int columnsWithTheSound = a->filledColumns;

    // Four hops of silence: the newest 19200 samples, more than the 16384 of a window.
    feeder.spectrogram (*a, silence (19200), 1024, 48000.0);
    ASSERT_EQ (a->filledColumns, columnsWithTheSound + 4);

    // Adding numColumns before the modulo keeps the index from going negative when writeColumn has
    // just wrapped to 0.
    const int newest = (a->writeColumn + numColumns - 1) % numColumns;
    // The silence lasts 0.4 s, in which the held level falls by 14.4 dB at most, so it is still
    // above -20.
    EXPECT_GT (a->heldSpectrumDb[(int) (1000.0 * fftSize / 48000.0)], -20.0f);

    for (int r = 0; r < numRows; ++r)
        ASSERT_EQ (cell (*a, newest, r), -120.0f) << "row " << r;
}

TEST (SpectrogramAnalyser, ColumnShowsASineInItsRowWithTheRampColours)
{
    auto a = makeSpectrogram();
    BlockFeeder feeder;
    feeder.spectrogram (*a, sineHz (19200, 1000.0, 48000.0, 1.0f), 1024, 48000.0);
    ASSERT_EQ (a->filledColumns, 1);
    EXPECT_EQ (a->writeColumn, 1);

    // The loudest bin of the row: at most the Hann window's scalloping loss below 0 dB.
    EXPECT_NEAR (cell (*a, 0, rowOf (1000.0)), -0.75, 0.75);
    EXPECT_LT (cell (*a, 0, rowOf (100.0)), -80.0f);
    EXPECT_LT (cell (*a, 0, rowOf (10000.0)), -80.0f);

    // The pixels must follow from the stored levels, whatever those are, so this holds for leakage
    // around the sine too.
    for (int r = 0; r < numRows; ++r)
        ASSERT_EQ (a->spectrogramImage.getPixelAt (r, 0), SpectrogramAnalyser::colourForLevel (cell (*a, 0, r))) << "row " << r;

    // Only the written column may be drawn; the sine's row is where a stray one would show.
    for (int c = 1; c < numColumns; ++c)
        ASSERT_EQ (a->spectrogramImage.getPixelAt (rowOf (1000.0), c), background) << "column " << c;
}

// A row takes the loudest bin from floor(lower edge / bin width) to ceil(upper edge / bin width),
// both ends included: a bin-centred sine on either end bin reads its full level in that row.
TEST (SpectrogramAnalyser, RowIncludesTheBinsAtBothEndsOfItsRange)
{
    const double binWidth = 48000.0 / fftSize;
    const auto rowEdge = [] (int r) { return 20.0 * std::pow (1000.0, r / 512.0); };

    for (const int row : { 100, 300 })
    {
        for (const bool upperEnd : { false, true })
        {
            // Row 100 spans 77.1 to 78.1 Hz, or bins 26.3 to 26.7, so it takes bins 26 and 27 and
            // would have none without the outward rounding. Row 300 takes 390 to 397.
            const int bin = upperEnd ? (int) std::ceil (rowEdge (row + 1) / binWidth)
                                     : (int) std::floor (rowEdge (row) / binWidth);
            SCOPED_TRACE (testing::Message() << "row " << row << ", bin " << bin);
            auto a = makeSpectrogram();
            BlockFeeder feeder;
            feeder.spectrogram (*a, sine (19200, bin, 1.0f, 1.0f), 1024, 48000.0);
            ASSERT_EQ (a->filledColumns, 1);
            EXPECT_NEAR (cell (*a, 0, row), 0.0, 0.05);
        }
    }
}

// One analyser through a series of rates: each rate change must also move the rows' bin ranges.
TEST (SpectrogramAnalyser, RowsAboveNyquistReadTheFloorInTheBackgroundColour)
{
    // The first row lying wholly above half the rate. At 32 kHz, 16 kHz falls at 495.5 on the row
    // scale, so row 495 still has signal and 496 is the first without.
    const struct { double rate; int firstRowAboveNyquist; } cases[] = {
        { 48000.0, numRows },   // 20 kHz rows stay below 24 kHz
        { 32000.0, 496 },
        { 22050.0, 468 },
        { 11025.0, 417 },
        { 48000.0, numRows },
    };

    // Kept across the cases on purpose: the return to 48 kHz at the end shows that rows emptied by
    // a low rate come back.
    auto a = makeSpectrogram();
    BlockFeeder feeder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        feeder.spectrogram (*a, noise (20000, 0.5f, 3), 1024, c.rate);
        ASSERT_GE (a->filledColumns, 1);

        // Column 0 belongs to the current rate, because the rate change cleared the earlier
        // columns and filling began again there.
        for (int r = 0; r < numRows; ++r)
        {
            SCOPED_TRACE (r);

            if (r >= c.firstRowAboveNyquist)
            {
                EXPECT_EQ (cell (*a, 0, r), -120.0f);
                EXPECT_EQ (a->spectrogramImage.getPixelAt (r, 0), background);
            }
            else
            {
                EXPECT_GT (cell (*a, 0, r), -100.0f);
            }
        }
    }
}

TEST (SpectrogramAnalyser, ColourRampHitsItsStopsAndClampsOutside)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // The stops are 22.5 dB apart from -90 to 0. NaN has no place on the ramp and must give the
    // lowest colour.
    const struct { float db; juce::uint32 argb; } cases[] = {
        { -inf, 0xff101419 }, { -120.0f, 0xff101419 }, { -90.0f, 0xff101419 },
        { -67.5f, 0xff193776 }, { -45.0f, 0xff29bac1 }, { -22.5f, 0xffe9c34e },
        { 0.0f, 0xffff5959 }, { 6.0f, 0xffff5959 }, { inf, 0xffff5959 },
        { nan, 0xff101419 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrogramAnalyser::colourForLevel (c.db).getARGB(), c.argb) << c.db << " dB";
}

TEST (SpectrogramAnalyser, ColourRampBlendsHalfwayBetweenStops)
{
    // -33.75 lies midway between the stops at -45 and -22.5. Red, for one, should be (41 + 233) /
    // 2 = 137; the tolerance of 1 leaves room for rounding.
    const auto mid = SpectrogramAnalyser::colourForLevel (-33.75f);
    const juce::Colour lower (0xff29bac1), upper (0xffe9c34e);

    EXPECT_EQ (mid.getAlpha(), 0xff);
    EXPECT_NEAR (mid.getRed(), (lower.getRed() + upper.getRed()) / 2.0, 1.0);
    EXPECT_NEAR (mid.getGreen(), (lower.getGreen() + upper.getGreen()) / 2.0, 1.0);
    EXPECT_NEAR (mid.getBlue(), (lower.getBlue() + upper.getBlue()) / 2.0, 1.0);
}

struct RestartCase
{
    const char* name;
    bool explicitClear;
    // 0 sends the last index again and 2 skips one; both break continuity.
    std::uint64_t indexStep;   // 1 = the next block index
    double rateAfter;
    int hopAfter;
    bool restarts;
};

TEST (SpectrogramAnalyser, ClearGapAndRateChangeRestartTheFourHopFill)
{
    const RestartCase cases[] = {
        { "explicit clear", true, 1, 48000.0, 4800, true },
        { "block gap", false, 2, 48000.0, 4800, true },
        { "repeated block", false, 0, 48000.0, 4800, true },
        { "rate change", false, 1, 44100.0, 4410, true },
        { "next block", false, 1, 48000.0, 4800, false },
    };

    // 30,000 samples before the restart: three columns and 1,200 samples into the next hop.
    constexpr int before = 30000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeSpectrogram();
        BlockFeeder feeder;
        feeder.spectrogram (*a, noise (before, 0.5f, 11), 1000, 48000.0);
        ASSERT_EQ (a->filledColumns, 3);

        if (c.explicitClear)
        {
            a->clearSpectrogram();
            EXPECT_TRUE (isEmpty (*a));
        }

        // The feeder already stands at the next index, so only the difference from 1 is added. For
        // a step of 0 the unsigned subtraction wraps, and adding the result moves the index back
        // by one.
        feeder.nextBlockIndex += c.indexStep - 1;
        const auto after = noise (30000, 0.5f, 12);
        long long fed = 0;

        feeder.feed (after, 1000, [&] (const float* l, const float* r, int n, std::uint64_t index)
        {
            a->processSpectrogram (l, r, n, index, c.rateAfter);
            fed += n;

            // Looked at after the first block only: its 1000 samples are less than a hop, so no
            // new column can have been written yet.
            if (fed == n && c.restarts)
            {
                EXPECT_TRUE (isEmpty (*a)) << "the old columns must be gone";
            }

            // Without a restart the 1,200 samples left over still count: column 4 comes after
            // 3,600 more, seen at fed = 4000. After a restart the first column needs four full
            // hops again, 19,200 samples at 48 kHz.
            const int expected = c.restarts ? expectedColumns (fed, c.hopAfter, 4)
                                            : expectedColumns (before + fed, 4800, 4);
            ASSERT_EQ (a->filledColumns, expected) << "after " << fed << " samples";
        });
    }
}

TEST (SpectrogramAnalyser, EmptyBlockKeepsContinuity)
{
    auto a = makeSpectrogram();
    BlockFeeder feeder;
    feeder.spectrogram (*a, noise (28800, 0.5f, 5), 1024, 48000.0);
    ASSERT_EQ (a->filledColumns, 3);

    // The empty block uses up an index, so the block after it is in sequence. Null pointers are
    // allowed here because the count is 0.
    a->processSpectrogram (nullptr, nullptr, 0, feeder.nextBlockIndex++, 48000.0);
    feeder.spectrogram (*a, noise (4800, 0.5f, 6), 1024, 48000.0);
    // 33,600 samples are seven hops, hence 4 columns. Had the empty block caused a restart, 4800
    // samples would have left none.
    EXPECT_EQ (a->filledColumns, 4);
}

TEST (SpectrogramAnalyser, UnusableBlocksClearIt)
{
    const struct { const char* name; bool nullSamples; double rate; } cases[] = {
        { "zero rate", false, 0.0 },
        { "NaN rate", false, std::numeric_limits<double>::quiet_NaN() },
        { "negative rate", false, -44100.0 },
        { "null samples", true, 48000.0 },
    };

    const auto block = silence (1024);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeSpectrogram();
        BlockFeeder feeder;
        feeder.spectrogram (*a, noise (28800, 0.5f, 5), 1024, 48000.0);
        ASSERT_EQ (a->filledColumns, 3);

        const float* samples = c.nullSamples ? nullptr : block.left.data();
        // The index is the expected next one, so the clearing cannot come from a gap.
        a->processSpectrogram (samples, samples, 1024, feeder.nextBlockIndex++, c.rate);
        EXPECT_TRUE (isEmpty (*a));
        // The ring must be empty as well, so that no samples from before count towards the next
        // first column.
        EXPECT_EQ (a->filled, 0);
    }
}
