// Files a user may drop that are cut short, damaged or hostile: never measured as if complete,
// never invented silence, never a header's lie taken at its word, never a crash.

#include "FileBytes.h"
#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace probetest;

namespace
{

struct Outcome
{
    bool stopped = false;
    juce::String error;
    int blocksStarted = 0;    // times the stop check was asked: once before every block
    MeterReadings readings;
};

Outcome measureBytes (const std::vector<uint8_t>& bytes, const char* name)
{
    TemporaryFolder folder;
    const auto file = folder.file (name);
    writeFileBytes (file, bytes);
    Outcome outcome;
    const auto measurement = ondrel::measureFile (file, {}, [&] { ++outcome.blocksStarted; return false; });

    if (! measurement.has_value())
    {
        outcome.stopped = true;
        return outcome;
    }

    outcome.error = measurement->error;
    outcome.readings = measurement->readings;
    return outcome;
}

const TestSignal& twoSeconds()
{
    static const auto signal = makeSignal (48000.0, 2, 2 * 48000, 16, 81);
    return signal;
}

struct CutCase
{
    const char* name;
    Container container;
    const char* extension;
    bool failsBeforeMeasuring;    // the format tells the file is short before a block is read
};

class CutFile : public ::testing::TestWithParam<std::tuple<CutCase, double>> {};

TEST_P (CutFile, IsNeverMeasuredAsIfComplete)
{
    const auto& [c, kept] = GetParam();
    const auto whole = encodedBytes (c.container, 16, twoSeconds());
    const auto cut = std::vector<uint8_t> (whole.begin(), whole.begin() + (long) (kept * (double) (whole.size() - 1)));

    ASSERT_EQ (measureBytes (whole, (std::string ("whole") + c.extension).c_str()).error, "") << "the uncut file reads";
    const auto outcome = measureBytes (cut, (std::string ("cut") + c.extension).c_str());

    EXPECT_EQ (outcome.error, ondrel::readFailedMessage) << c.name << " kept " << cut.size() << " of " << whole.size();

    if (c.failsBeforeMeasuring)
    {
        EXPECT_EQ (outcome.blocksStarted, 1) << "no block is measured";
    }
}

INSTANTIATE_TEST_SUITE_P (Containers, CutFile, ::testing::Combine (::testing::Values (
    CutCase { "wav", Container::wav, ".wav", true },
    CutCase { "aiff", Container::aiff, ".aiff", true },
    CutCase { "flac", Container::flac, ".flac", false },
    CutCase { "ogg", Container::ogg, ".ogg", true },
    // MP3 knows its length from the encoder's info frame.
    CutCase { "mp3", Container::mp3, ".mp3", true }),
    // Fractions of the file kept: the last one loses only the final byte.
    ::testing::Values (0.3, 0.9, 1.0)),
    [] (const auto& testCase)
    {
        return std::string (std::get<0> (testCase.param).name) + "_" + std::to_string ((int) (std::get<1> (testCase.param) * 100));
    });

TEST (DamagedFile, AHeaderThatClaimsGigabytesFailsAtOnce)
{
    // A 48 kB file whose data chunk claims 2 GB: reading it as the header says would measure
    // hours of invented silence.
    auto wav = encodedBytes (Container::wav, 16, makeSignal (48000.0, 2, 12000, 16, 82));
    putLittleEndian32 (wav, findChunk (wav, "data") + 4, 0x7fff0000u);
    auto aiff = encodedBytes (Container::aiff, 16, makeSignal (48000.0, 2, 12000, 16, 82));
    putBigEndian32 (aiff, findChunk (aiff, "SSND") + 4, 0x7fff0000u);
    putBigEndian32 (aiff, findChunk (aiff, "COMM") + 10, 0x1fff0000u);

    for (const auto& [bytes, name] : { std::pair { wav, "claims.wav" }, std::pair { aiff, "claims.aiff" } })
    {
        const auto outcome = measureBytes (bytes, name);
        EXPECT_EQ (outcome.error, ondrel::readFailedMessage) << name;
        EXPECT_EQ (outcome.blocksStarted, 1) << name;
    }
}

TEST (DamagedFile, FlacLengthsInTheHeaderAreCheckedAgainstTheFrames)
{
    const auto signal = makeSignal (48000.0, 2, 30000, 16, 83);
    const auto bytes = encodedBytes (Container::flac, 16, signal);

    // Longer than the frames: the data ends early.
    auto longer = bytes;
    setFlacTotalSamples (longer, 0xfffffffffull);
    EXPECT_EQ (measureBytes (longer, "longer.flac").error, ondrel::readFailedMessage);

    // No length at all (a streamed file): the frames are counted, and every one is measured.
    auto unknown = bytes;
    setFlacTotalSamples (unknown, 0);
    const auto outcome = measureBytes (unknown, "unknown.flac");
    ASSERT_EQ (outcome.error, "");
    expectSameReadings (referenceReadings (signal, 30000, true), outcome.readings, "unknown length");
}

TEST (DamagedFile, ADamagedFlacFrameFailsTheRead)
{
    auto bytes = encodedBytes (Container::flac, 16, twoSeconds());
    bytes[bytes.size() / 2] ^= 0x5a;
    EXPECT_EQ (measureBytes (bytes, "damaged.flac").error, ondrel::readFailedMessage);
}

TEST (DamagedFile, ALostOggPageFailsTheRead)
{
    auto bytes = encodedBytes (Container::ogg, 16, twoSeconds());
    const auto pages = oggPages (bytes);
    ASSERT_GT (pages.size(), 6u);

    // A damaged page is dropped whole; the stream has a hole.
    const auto& middle = pages[pages.size() / 2];
    bytes[middle.offset + middle.size / 2] ^= 0x5a;
    EXPECT_EQ (measureBytes (bytes, "hole.ogg").error, ondrel::readFailedMessage);
}

TEST (DamagedFile, ChainedOggLinksMustShareTheirLayout)
{
    // Noise, so that each link spans many pages.
    const auto stereo = encodedBytes (Container::ogg, 16, makeSignal (48000.0, 2, 96000, 16, 84));
    const auto stereoAgain = encodedBytes (Container::ogg, 16, makeSignal (48000.0, 2, 48000, 16, 85));
    const auto mono = encodedBytes (Container::ogg, 16, makeSignal (48000.0, 1, 48000, 16, 86));

    auto chained = stereo;
    chained.insert (chained.end(), stereoAgain.begin(), stereoAgain.end());
    const auto both = measureBytes (chained, "chained.ogg");
    ASSERT_EQ (both.error, "");
    EXPECT_EQ (both.readings.elapsedSeconds, 3.0);

    // JUCE's Ogg reader reads a mono link's missing second channel from beyond its data.
    auto mixed = stereo;
    mixed.insert (mixed.end(), mono.begin(), mono.end());
    EXPECT_EQ (measureBytes (mixed, "mixed.ogg").error, ondrel::unreadableAudioFileMessage);
}

size_t openDescriptors()
{
    const auto fds = std::filesystem::directory_iterator ("/proc/self/fd");
    return (size_t) std::distance (std::filesystem::begin (fds), std::filesystem::end (fds));
}

// Every reader either takes the stream or hands it back to the format manager, which closes it.
TEST (DamagedFile, NoFileStaysOpenWhateverTheOutcome)
{
    TemporaryFolder folder;
    const auto signal = makeSignal (48000.0, 2, 30000, 16, 87);
    std::vector<juce::File> files;

    for (const auto& [container, extension] : { std::pair { Container::wav, ".wav" }, std::pair { Container::aiff, ".aiff" },
                                                std::pair { Container::flac, ".flac" }, std::pair { Container::ogg, ".ogg" },
                                                std::pair { Container::mp3, ".mp3" } })
    {
        const auto bytes = encodedBytes (container, 16, signal);

        // Measured, cut (read failure), cut into the header (refused), no header at all.
        for (const auto kept : { bytes.size(), bytes.size() / 2, (size_t) 40, (size_t) 3 })
        {
            files.push_back (folder.file (juce::String (files.size()) + extension));
            writeFileBytes (files.back(), std::vector<uint8_t> (bytes.begin(), bytes.begin() + (long) kept));
        }
    }

    // Refused by the header checks.
    auto wav = encodedBytes (Container::wav, 16, signal);
    wav[findChunk (wav, "fmt ") + 8 + 14] = 12;
    auto aiff = encodedBytes (Container::aiff, 16, signal);
    aiff[findChunk (aiff, "COMM") + 8 + 7] = 2;

    for (const auto& [bytes, name] : { std::pair { wav, "12-bit.wav" }, std::pair { aiff, "2-bit.aiff" } })
    {
        files.push_back (folder.file (name));
        writeFileBytes (files.back(), bytes);
    }

    const auto before = openDescriptors();

    for (int round = 0; round < 2; ++round)
        for (const auto& file : files)
            ondrel::measureFile (file, {}, {});

    EXPECT_EQ (openDescriptors(), before);
}

class HostileFixture : public ::testing::TestWithParam<const char*> {};

// Both make libvorbis 1.3.7 divide by zero when decoding starts.
TEST_P (HostileFixture, IsRefusedAsUnreadableWithoutDecoding)
{
    const auto path = juce::File (ONDREL_PROBE_TEST_DATA).getChildFile (GetParam());
    ASSERT_TRUE (path.existsAsFile()) << path.getFullPathName();

    const auto measurement = ondrel::measureFile (path, {}, {});
    ASSERT_TRUE (measurement.has_value());
    EXPECT_EQ (measurement->error, ondrel::unreadableAudioFileMessage);

    const auto result = runProbe ({ path.getFullPathName().toStdString() });
    ASSERT_TRUE (result.exitedNormally) << "killed by signal " << result.signal;
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("Unsupported or unreadable audio file"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P (Files, HostileFixture, ::testing::Values (
    "vorbis-divide-by-zero-mono-48k.ogg",
    "vorbis-divide-by-zero-stereo-44k.ogg"));

} // namespace
