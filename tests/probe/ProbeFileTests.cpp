// meter-probe run as a process on files written by the test: the JSON it prints must carry every
// reading, and lossless files must read exactly what an engine fed the same samples reads.

#include "ProbeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace probetest;

namespace
{

using LosslessCase = AudioFileCase;

class ProbeLosslessFile : public ::testing::TestWithParam<LosslessCase> {};

// Writes the signal to a file, runs the tool on it and compares the result with an engine fed the
// same samples directly. Equality is possible because these formats give back the stored samples
// unchanged.
TEST_P (ProbeLosslessFile, PrintsExactlyTheReadingsOfTheSamples)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto path = folder.path (juce::String (c.name) + c.extension);
    const auto signal = makeSignal (c.rate, c.channels, c.frames, c.bits, 21);
    ASSERT_TRUE (writeAudioFile (juce::File (path), c.container, c.bits, signal));

    const auto line = probeOneFile (path);
    // The fields checked below mean something only if the line could be parsed.
    ASSERT_TRUE (line.parsed);

    EXPECT_EQ (line.file, path);
    EXPECT_FALSE (line.at.has_value());
    ASSERT_TRUE (line.seconds.has_value());
    // No expected value is compared here, unlike the elapsed time below; the check on finiteness
    // rejects NaN and infinity.
    EXPECT_TRUE (std::isfinite (*line.seconds) && *line.seconds >= 0.0) << *line.seconds;
    EXPECT_EQ (line.readings.numChannels, c.channels);
    // Compared exactly, as a frame count divided by the rate: 50000 frames at 96 kHz give 50000 /
    // 96000, and the empty file gives 0.
    EXPECT_EQ (line.readings.elapsedSeconds, (double) c.frames / c.rate);
    expectSameReadings (referenceReadings (signal, c.frames, true), line.readings, c.name);
}

// With blocks of 8192 frames, the first case has 193234 frames: 23 full blocks and a last one of
// 4818. The second fills exactly one block, and the single-frame and empty files cover the lower
// end. For WAV, 32 bits means float.
INSTANTIATE_TEST_SUITE_P (Formats, ProbeLosslessFile, ::testing::Values (
    // Four seconds: many blocks, valid short-term loudness, a short last block.
    LosslessCase { "wav16_stereo_4s", Container::wav, ".wav", 16, 2, 48000.0, 4 * 48000 + 1234 },
    LosslessCase { "wav24_mono_one_block", Container::wav, ".wav", 24, 1, 44100.0, 8192 },
    // Float: samples above full scale, infinities and NaN reach the engine as they are.
    LosslessCase { "wav_float_stereo_nonfinite", Container::wav, ".wav", 32, 2, 96000.0, 50000 },
    LosslessCase { "wav16_mono_single_frame", Container::wav, ".wav", 16, 1, 48000.0, 1 },
    LosslessCase { "wav16_stereo_empty", Container::wav, ".wav", 16, 2, 48000.0, 0 },
    LosslessCase { "wav16_stereo_highest_rate", Container::wav, ".wav", 16, 2, 768000.0, 20000 },
    LosslessCase { "flac16_mono", Container::flac, ".flac", 16, 1, 48000.0, 20000 },
    LosslessCase { "flac24_stereo_half_minute", Container::flac, ".flac", 24, 2, 44100.0, 30 * 44100 + 77 },
    // Below the editor scan's range, which this tool does not enforce.
    LosslessCase { "aiff16_stereo_22k", Container::aiff, ".aiff", 16, 2, 22050.0, 9000 }),
    CaseName());

// A sine to encode as Vorbis and the level of each of its channels.
struct OggCase
{
    const char* name;
    int channels;
    // One entry for each channel. The stereo case has 0.25 and 0.125, about 6 dB apart, so that
    // the balance is off centre and swapped channels would show.
    std::vector<double> amplitudes;
};

class ProbeOggFile : public ::testing::TestWithParam<OggCase> {};

// Vorbis is lossy, so its readings can only be close to those of the samples that were encoded.
TEST_P (ProbeOggFile, ReadsCloseToTheEncodedSamples)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto path = folder.path (juce::String (c.name) + ".ogg");
    // Five seconds of a steady tone, 220500 frames, so that the measured levels depend little on
    // how the codec treats the start and the end.
    const auto signal = makeSine (44100.0, c.channels, 5 * 44100, 997.0, c.amplitudes);
    ASSERT_TRUE (writeAudioFile (juce::File (path), Container::ogg, 16, signal));

    const auto line = probeOneFile (path);
    ASSERT_TRUE (line.parsed);
    const auto& got = line.readings;
    // Taken from the samples before encoding, so the tolerances below have to cover the loss of
    // the codec.
    const auto expected = referenceReadings (signal, signal.numFrames(), true);

    EXPECT_EQ (got.numChannels, c.channels);
    // The tolerance of 0.05 seconds is 2205 frames at 44.1 kHz.
    EXPECT_NEAR (got.elapsedSeconds, 5.0, 0.05);
    EXPECT_EQ (got.integratedValid, expected.integratedValid);
    EXPECT_NEAR (got.integratedLufs, expected.integratedLufs, 0.3);
    EXPECT_NEAR (got.truePeakDb, expected.truePeakDb, 0.5);
    EXPECT_NEAR (got.correlation, expected.correlation, 0.02);
    EXPECT_NEAR (got.balance, expected.balance, 0.02);
    // The louder amplitude, 0.25, is about -12 dB, so small errors of the codec stay far from full
    // scale and no clipping may be counted.
    EXPECT_EQ (got.clippedSamples, 0u);
    EXPECT_EQ (got.invalidSamples, 0u);

    for (int ch = 0; ch < c.channels; ++ch)
    {
        // The channels of the stereo case differ by about 6 dB, far more than the tolerance, so
        // each must be reported under its own index.
        EXPECT_NEAR (got.peakSinceResetDb[ch], expected.peakSinceResetDb[ch], 0.5) << ch;
        EXPECT_NEAR (got.rmsSinceResetDb[ch], expected.rmsSinceResetDb[ch], 0.2) << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Channels, ProbeOggFile, ::testing::Values (
    OggCase { "mono", 1, { 0.25 } },
    OggCase { "stereo", 2, { 0.25, 0.125 } }),
    CaseName());

TEST (ProbeFiles, FinishesTheTruePeakAtTheEndOfTheFile)
{
    // Quiet, then a loud quarter-rate tone in the last frames whose peaks lie between the samples:
    // the interpolator sees them only when the end of the file is flushed through it.
    auto signal = makeSine (48000.0, 1, 4800, 1000.0, { 0.01 });
    auto& samples = signal.channels[0];
    // Four samples make one period, 12 kHz at this rate. Samples of 0.7 lie 45 degrees from the
    // peaks of a sine that reaches 0.7 * 1.414, about 0.99, so the sample peak is roughly 3 dB
    // below the true peak.
    const float ending[] { 0.7f, 0.7f, -0.7f, -0.7f, 0.7f, 0.7f, -0.7f, -0.7f };
    // Overwrites the last eight samples, leaving the length at 4800. The cast gives the iterator
    // arithmetic a signed offset.
    std::copy (std::begin (ending), std::end (ending), samples.end() - (long) std::size (ending));

    const auto expected = referenceReadings (signal, signal.numFrames(), true);
    // Checks the signal itself: if the flush made no difference here, the comparison below would
    // also pass for a tool that left it out.
    ASSERT_GT (expected.truePeakDb, referenceReadings (signal, signal.numFrames(), false).truePeakDb)
        << "the ending must need the flush";

    TemporaryFolder folder;
    const auto path = folder.path ("ending.wav");
    // 32-bit float stores the samples without rounding, which the exact comparison relies on.
    ASSERT_TRUE (writeAudioFile (juce::File (path), Container::wav, 32, signal));

    const auto line = probeOneFile (path);
    ASSERT_TRUE (line.parsed);
    expectSameReadings (expected, line.readings, "ending");
}

// The missing file stands between two good ones, so the tool has to report it and still go on to
// the next.
TEST (ProbeFiles, MeasuresEachFileInTurnAndReportsTheOnesItCannot)
{
    TemporaryFolder folder;
    const auto first = makeSignal (48000.0, 2, 12000, 16, 31);
    // Rate, channel count and format all differ from the first file, so anything carried over from
    // one measurement to the next would show in the readings.
    const auto second = makeSignal (44100.0, 1, 9000, 24, 32);
    ASSERT_TRUE (writeAudioFile (folder.file ("first.wav"), Container::wav, 16, first));
    ASSERT_TRUE (writeAudioFile (folder.file ("second.flac"), Container::flac, 24, second));

    // The first file by a relative path: "file" repeats the path as given.
    const auto relative = folder.file ("first.wav").getRelativePathFrom (juce::File::getCurrentWorkingDirectory()).toStdString();
    const auto missing = folder.path ("missing.wav");

    const auto result = runProbe ({ relative, missing, folder.path ("second.flac") });

    ASSERT_TRUE (result.exitedNormally) << "signal " << result.signal;
    // One failed file is enough for a non-zero status, although the other two are measured.
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find (missing), std::string::npos) << result.err;
    const auto lines = splitLines (result.out);
    // Two lines for three arguments: the missing file gets none on stdout. The assertion also
    // guards the indexing below.
    ASSERT_EQ (lines.size(), 2u) << result.out;

    const auto firstLine = parseProbeLine (lines[0]);
    const auto secondLine = parseProbeLine (lines[1]);
    EXPECT_EQ (firstLine.file, relative);
    EXPECT_EQ (secondLine.file, folder.path ("second.flac"));
    expectSameReadings (referenceReadings (first, 12000, true), firstLine.readings, "first");
    expectSameReadings (referenceReadings (second, 9000, true), secondLine.readings, "second");
}

TEST (ProbeFiles, WritesAnyFileNameAsAValidJsonString)
{
    TemporaryFolder folder;
    // JSON needs the quote, the backslash and the tab escaped. A hex escape in C++ runs on through
    // every hex digit that follows, so a letter from a to f right behind one would become part of
    // it; here "t", a space and a dot end them.
    const auto name = juce::String::fromUTF8 ("quote \" back\\slash\ttab \xc3\xa9t\xc3\xa9 \xe2\x99\xab.wav");
    ASSERT_TRUE (writeAudioFile (folder.file (name), Container::wav, 16, makeSignal (48000.0, 1, 100, 16, 33)));
    const auto path = folder.path (name);

    const auto line = probeOneFile (path);
    ASSERT_TRUE (line.parsed);
    // Compared after parsing, so any valid escaping passes as long as the name comes back
    // unchanged.
    EXPECT_EQ (line.file, path);
}

TEST (ProbeFiles, ReadingsThatCannotBeWrittenAreAnError)
{
    TemporaryFolder folder;
    const auto path = folder.path ("fine.wav");
    ASSERT_TRUE (writeAudioFile (juce::File (path), Container::wav, 16, makeSignal (48000.0, 2, 1000, 16, 34)));

    // On Linux, writing to /dev/full fails for lack of space. Short output may sit in a buffer
    // until it is flushed, so an error that shows up only then must be noticed too.
    const auto result = runProbe ({ path }, "/dev/full");

    ASSERT_TRUE (result.exitedNormally) << "signal " << result.signal;
    // The audio file itself is fine; the lost output alone must make the run fail.
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("could not write"), std::string::npos) << result.err;
}

TEST (ProbeFiles, HelpDescribesTheToolAndMeasuresNothing)
{
    const auto result = runProbe ({ "--help" });

    ASSERT_TRUE (ranCleanly (result));
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the usage line.
    EXPECT_EQ (result.out.rfind ("usage: meter-probe", 0), 0u) << result.out;
    EXPECT_NE (result.out.find ("--every MS"), std::string::npos);
}

} // namespace
