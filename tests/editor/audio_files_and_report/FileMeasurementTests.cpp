// The measuring function on files: what it accepts, what it refuses and with which text, and that
// the readings and the analyser of a lossless file are exactly those of its samples.

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

using namespace probetest;

namespace
{

// Writes small audio files into a temporary folder, runs ondrel::measureFile on them, and compares
// the outcome with reference readings and a reference analyser built directly from the same
// samples. The tests go through measure(), except the last one, which calls measureFile itself
// because it needs a callback that stops the run. Accepted files must match the reference exactly,
// and lossy ones only within tolerances. Refused and unreadable files must carry their error text,
// default readings and an analyser that has been given no audio. Where analysers are compared,
// these settings go to both the measurement and the reference, so the two sides stay comparable.
const ondrel::DetectionSettings unusualSettings { -0.3f, 0.4f, 10.0f, 0.6f };

// The callback never asks to stop, so an empty result is a test failure here. EXPECT is used
// because ASSERT cannot return from a function with a return value; the default measurement lets
// the caller's own checks carry on.
ondrel::FileMeasurement measure (const juce::File& file, const ondrel::DetectionSettings& settings = {})
{
    auto measurement = ondrel::measureFile (file, settings, [] { return false; });
    EXPECT_TRUE (measurement.has_value()) << "nothing asked it to stop";
    return measurement.has_value() ? std::move (*measurement) : ondrel::FileMeasurement {};
}

// The reference is built at 48 kHz with one empty channel and 0 frames, whatever the rate or
// channel count of the file under test. A 22,050 Hz file that was refused is therefore held
// against the same 48 kHz state.
void expectFreshAnalyser (const ondrel::FileMeasurement& measurement, const ondrel::DetectionSettings& settings,
                          const std::string& context)
{
    // Guards the dereference below. A failure leaves only this helper, and the calling test runs
    // on.
    ASSERT_NE (measurement.analyser, nullptr) << context;
    const auto fresh = referenceAnalyser (TestSignal { 48000.0, { {} } }, 0, settings);
    ondrel::ProAnalyserInspector::expectSame (*fresh, *measurement.analyser, context);
}

using AcceptedCase = AudioFileCase;

class MeasureFileAccepts : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P (MeasureFileAccepts, MeasuresEveryFrameLikeTheScan)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto file = folder.file (juce::String (c.name) + c.extension);
    // The signal is made with the bit depth the file is written in, as the comparisons below allow
    // no rounding difference.
    const auto signal = makeSignal (c.rate, c.channels, c.frames, c.bits, 71);
    ASSERT_TRUE (writeAudioFile (file, c.container, c.bits, signal));

    const auto measurement = measure (file, unusualSettings);

    ASSERT_TRUE (measurement.succeeded()) << measurement.error;
    EXPECT_EQ (measurement.numChannels, c.channels);
    EXPECT_EQ (measurement.sampleRate, c.rate);
    expectSameReadings (referenceReadings (signal, c.frames, true), measurement.readings, c.name);
    ASSERT_NE (measurement.analyser, nullptr);
    ondrel::ProAnalyserInspector::expectSame (*referenceAnalyser (signal, c.frames, unusualSettings), *measurement.analyser, c.name);
}

// Most lengths are not round: 3 * 48000 + 17 gives 144,017 frames, so a partial block at the end
// must be counted too. The file of 0 frames has to succeed, not be refused.
INSTANTIATE_TEST_SUITE_P (Layouts, MeasureFileAccepts, ::testing::Values (
    AcceptedCase { "mono_48k", Container::wav, ".wav", 24, 1, 48000.0, 3 * 48000 + 17 },
    AcceptedCase { "stereo_48k_float", Container::wav, ".wav", 32, 2, 48000.0, 2 * 48000 },
    AcceptedCase { "stereo_lowest_rate", Container::flac, ".flac", 16, 2, 44100.0, 44100 + 5 },
    AcceptedCase { "stereo_highest_rate", Container::aiff, ".aiff", 16, 2, 192000.0, 192000 },
    AcceptedCase { "zero_length", Container::wav, ".wav", 16, 2, 48000.0, 0 }),
    CaseName());

struct RefusedCase
{
    const char* name;
    int channels;
    double rate;
};

class MeasureFileRefusesLayout : public ::testing::TestWithParam<RefusedCase> {};

TEST_P (MeasureFileRefusesLayout, WithTheRangeTextAndAFreshAnalyser)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto file = folder.file ("refused.wav");
    ASSERT_TRUE (writeAudioFile (file, Container::wav, 16, makeSignal (c.rate, c.channels, 5000, 16, 72)));

    const auto measurement = measure (file, unusualSettings);

    EXPECT_EQ (measurement.error, ondrel::unsupportedAudioLayoutMessage);
    // A refused layout still reports the file's channel count, unlike an unreadable file, which
    // reports 0.
    EXPECT_EQ (measurement.numChannels, c.channels);
    expectSameReadings (MeterReadings {}, measurement.readings, c.name);
    expectFreshAnalyser (measurement, unusualSettings, c.name);
}

INSTANTIATE_TEST_SUITE_P (Layouts, MeasureFileRefusesLayout, ::testing::Values (
    RefusedCase { "rate_32000", 2, 32000.0 },
    RefusedCase { "rate_22050", 1, 22050.0 },
    RefusedCase { "three_channels", 3, 48000.0 }),
    CaseName());

struct UnreadableCase
{
    const char* name;
    // Takes the folder as an argument because the cases are built before any test runs, while each
    // test creates its own temporary folder.
    std::function<juce::File (const TemporaryFolder&)> make;
};

class MeasureFileUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P (MeasureFileUnreadable, WithTheUnreadableTextAndAFreshAnalyser)
{
    const auto& c = GetParam();
    TemporaryFolder folder;

    const auto measurement = measure (c.make (folder), unusualSettings);

    EXPECT_EQ (measurement.error, ondrel::unreadableAudioFileMessage);
    EXPECT_EQ (measurement.numChannels, 0);
    expectSameReadings (MeterReadings {}, measurement.readings, c.name);
    expectFreshAnalyser (measurement, unusualSettings, c.name);
}

juce::File textFile (const TemporaryFolder& folder, const char* name)
{
    const auto file = folder.file (name);
    EXPECT_TRUE (file.replaceWithText ("Levels to check before the master:\n- intro -14 LUFS\n"));
    return file;
}

// The same text appears under three extensions, so neither an unknown extension nor a familiar one
// may change the error. "nowhere.flac" is only named, never created.
INSTANTIATE_TEST_SUITE_P (Files, MeasureFileUnreadable, ::testing::Values (
    UnreadableCase { "text_file", [] (const auto& f) { return textFile (f, "notes.txt"); } },
    UnreadableCase { "text_named_wav", [] (const auto& f) { return textFile (f, "notes.wav"); } },
    UnreadableCase { "text_named_ogg", [] (const auto& f) { return textFile (f, "notes.ogg"); } },
    UnreadableCase { "missing_file", [] (const auto& f) { return f.file ("nowhere.flac"); } },
    UnreadableCase { "folder", [] (const auto& f) { auto dir = f.file ("dir.wav"); dir.createDirectory(); return dir; } }),
    CaseName());

struct LossyCase
{
    const char* name;
    Container container;
    const char* extension;
    int channels;
};

class MeasureLossyFile : public ::testing::TestWithParam<LossyCase> {};

// The codecs change the samples a little (LAME's MP3 of this tone decodes 0.27 dB quieter, with
// ffmpeg's decoder as with ours); length and loudness stay close.
TEST_P (MeasureLossyFile, ReadsCloseToTheEncodedSamples)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto file = folder.file (juce::String ("tone") + c.extension);
    const auto signal = makeSine (48000.0, c.channels, 3 * 48000, 997.0, { 0.25, 0.125 });
    ASSERT_TRUE (writeAudioFile (file, c.container, 16, signal));

    const auto measurement = measure (file);
    ASSERT_TRUE (measurement.succeeded()) << measurement.error;
    const auto expected = referenceReadings (signal, signal.numFrames(), true);

    EXPECT_EQ (measurement.numChannels, c.channels);
    // Exact although the codec is lossy: 3 * 48000 frames at 48 kHz are 3.0 s, so samples an
    // encoder adds as delay or padding must not be counted.
    EXPECT_EQ (measurement.readings.elapsedSeconds, 3.0);
    EXPECT_NEAR (measurement.readings.integratedLufs, expected.integratedLufs, 0.5);
    EXPECT_NEAR (measurement.readings.balance, expected.balance, 0.02);
    // Only the first channel is compared, which the mono case has as well.
    EXPECT_NEAR (measurement.readings.rmsSinceResetDb[0], expected.rmsSinceResetDb[0], 0.5);
}

INSTANTIATE_TEST_SUITE_P (Codecs, MeasureLossyFile, ::testing::Values (
    LossyCase { "ogg_stereo", Container::ogg, ".ogg", 2 },
    LossyCase { "mp3_stereo", Container::mp3, ".mp3", 2 },
    LossyCase { "mp3_mono", Container::mp3, ".mp3", 1 }),
    CaseName());

TEST (MeasureFile, AStopBeforeTheFirstBlockEndsWithoutAResult)
{
    TemporaryFolder folder;
    const auto file = folder.file ("stop.wav");
    ASSERT_TRUE (writeAudioFile (file, Container::wav, 16, makeSignal (48000.0, 2, 30000, 16, 73)));
    int asked = 0;

    // The callback answers true at once, so the count of 1 below shows that it was asked, and not
    // asked again after it had said stop.
    EXPECT_FALSE (ondrel::measureFile (file, {}, [&] { ++asked; return true; }).has_value());
    EXPECT_EQ (asked, 1);
}

} // namespace
