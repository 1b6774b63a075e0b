// Seeded mutations of small files of every format, measured as the scan measures a file a user
// drops: each must end, within a time limit, in a clean result or one of the scan's texts, and a
// file cut short must never pass for a complete one. Each file is measured in a child process,
// so that a crash or a hang shows up as that file's failure instead of ending the test run.

#include "FileBytes.h"
#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace probetest;

namespace
{

constexpr int secondsPerFile = 10;

struct Mutant
{
    std::string name;
    std::vector<uint8_t> bytes;
    bool cut = false;
};

struct ChildOutcome
{
    bool finished = false;    // ended by itself within the time limit
    int signal = 0;
    std::string error;        // the measurement's error text, empty on success
};

// Measures the file in a child process that reports the error text through a pipe.
ChildOutcome measureInChild (const juce::File& file)
{
    ChildOutcome outcome;
    int pipeEnds[2];

    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipe";
        return outcome;
    }

    const auto pid = fork();

    if (pid == 0)
    {
        close (pipeEnds[0]);
        const auto measurement = ondrel::measureFile (file, {}, {});
        const auto text = "done:" + (measurement.has_value() ? measurement->error.toStdString() : std::string ("stopped"));
        [[maybe_unused]] const auto written = write (pipeEnds[1], text.data(), text.size());
        _exit (0);
    }

    close (pipeEnds[1]);
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (secondsPerFile);

    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        pollfd fd { pipeEnds[0], POLLIN, 0 };

        if (left <= 0 || poll (&fd, 1, (int) left) == 0)
        {
            kill (pid, SIGKILL);
            break;
        }

        char buffer[4096];
        const auto n = read (pipeEnds[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        received.append (buffer, (size_t) n);
    }

    close (pipeEnds[0]);
    int status = 0;
    waitpid (pid, &status, 0);
    outcome.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    outcome.finished = WIFEXITED (status) && received.rfind ("done:", 0) == 0;
    outcome.error = outcome.finished ? received.substr (5) : std::string();
    return outcome;
}

//==============================================================================
struct Format
{
    const char* name;
    const char* extension;
    std::function<std::vector<uint8_t>()> make;
    // Offsets of length fields and their width in bytes (4: 32-bit, 5: FLAC's 36-bit sample count).
    std::function<std::vector<std::pair<size_t, bool>> (const std::vector<uint8_t>&)> lengthFields;
    bool pagesHaveChecksums = false;
};

const TestSignal& shortSignal (int channels)
{
    static const auto mono = makeSignal (44100.0, 1, 11025, 16, 91);
    static const auto stereo = makeSignal (44100.0, 2, 11025, 16, 92);
    return channels == 1 ? mono : stereo;
}

void setLength (std::vector<uint8_t>& bytes, size_t at, bool bigEndian, uint32_t value)
{
    if (bigEndian)
        putBigEndian32 (bytes, at, value);
    else
        putLittleEndian32 (bytes, at, value);
}

std::vector<Mutant> mutantsOf (const Format& format, uint32_t seed)
{
    const auto original = format.make();
    std::mt19937 random (seed);
    std::vector<Mutant> mutants;
    const auto pick = [&] (size_t below) { return (size_t) std::uniform_int_distribution<size_t> (0, below - 1) (random); };
    const auto add = [&] (std::string name, std::vector<uint8_t> bytes, bool cut)
    {
        if (format.pagesHaveChecksums && ! cut)
            fixOggChecksums (bytes);

        mutants.push_back ({ std::move (name), std::move (bytes), cut });
    };

    // Flipped bytes: anywhere, and more often in the headers, where they do the most harm.
    for (int i = 0; i < 48; ++i)
    {
        auto bytes = original;
        const auto flips = 1 + pick (4);
        const auto span = i % 2 == 0 ? bytes.size() : std::min<size_t> (bytes.size(), 4096);

        for (size_t f = 0; f < flips; ++f)
            bytes[pick (span)] ^= (uint8_t) (1 + pick (255));

        add ("flip" + std::to_string (i), std::move (bytes), false);
    }

    // Cut short anywhere, down to a single byte.
    for (int i = 0; i < 24; ++i)
    {
        const auto kept = 1 + pick (original.size() - 1);
        add ("cut" + std::to_string (i), std::vector<uint8_t> (original.begin(), original.begin() + (long) kept), true);
    }

    // Length fields set to values far beyond the file.
    for (const auto& [at, bigEndian] : format.lengthFields (original))
    {
        for (const auto value : { 0xffffffffu, 0x80000000u, 0x7fffffffu, (uint32_t) original.size() * 1000u, 0u })
        {
            auto bytes = original;
            setLength (bytes, at, bigEndian, value);
            add ("length@" + std::to_string (at) + "=" + std::to_string (value), std::move (bytes), false);
        }
    }

    return mutants;
}

std::vector<std::pair<size_t, bool>> wavLengths (const std::vector<uint8_t>& bytes)
{
    return { { 4, false }, { findChunk (bytes, "fmt ") + 4, false }, { findChunk (bytes, "data") + 4, false } };
}

std::vector<std::pair<size_t, bool>> aiffLengths (const std::vector<uint8_t>& bytes)
{
    const auto comm = findChunk (bytes, "COMM");
    return { { 4, true }, { comm + 4, true }, { comm + 10, true }, { findChunk (bytes, "SSND") + 4, true } };
}

std::vector<std::pair<size_t, bool>> flacLengths (const std::vector<uint8_t>&)
{
    // The stream header's block length (24 bits behind the type byte, so written as 32 over both),
    // and the upper 32 of the 36-bit sample count.
    return { { 4, true }, { flacTotalSamplesAt, true } };
}

std::vector<std::pair<size_t, bool>> oggLengths (const std::vector<uint8_t>& bytes)
{
    // The granule positions (little-endian, 64 bits: the upper half here) of the first and the
    // last page, from which the reader takes the length.
    const auto pages = oggPages (bytes);
    return { { pages.front().offset + 10, false }, { pages.back().offset + 10, false }, { pages.back().offset + 6, false } };
}

std::vector<std::pair<size_t, bool>> mp3Lengths (const std::vector<uint8_t>& bytes)
{
    // The info frame's frame and byte counts (big-endian, behind its flags).
    const auto info = findChunk (bytes, "Info", 0);
    return { { info + 8, true }, { info + 12, true } };
}

const Format formats[] {
    { "wav16", ".wav", [] { return encodedBytes (Container::wav, 16, shortSignal (2)); }, wavLengths },
    { "wav_float", ".wav", [] { return encodedBytes (Container::wav, 32, shortSignal (1)); }, wavLengths },
    { "aiff", ".aiff", [] { return encodedBytes (Container::aiff, 16, shortSignal (2)); }, aiffLengths },
    { "flac", ".flac", [] { return encodedBytes (Container::flac, 16, shortSignal (2)); }, flacLengths },
    { "ogg", ".ogg", [] { return encodedBytes (Container::ogg, 16, shortSignal (2)); }, oggLengths, true },
    { "mp3", ".mp3", [] { return encodedBytes (Container::mp3, 16, shortSignal (2)); }, mp3Lengths },
};

class MutatedFiles : public ::testing::TestWithParam<Format> {};

TEST_P (MutatedFiles, EndCleanlyInTimeAndCutFilesNeverPass)
{
    const auto& format = GetParam();
    const std::vector<juce::String> texts { "", ondrel::unreadableAudioFileMessage, ondrel::unsupportedAudioLayoutMessage,
                                            ondrel::readFailedMessage };
    TemporaryFolder folder;
    int decoded = 0;

    // FFTW keeps what it learnt planning a transform; children inherit it and plan at once.
    auto planned = std::make_unique<ondrel::ProAnalyser>();

    for (const auto& mutant : mutantsOf (format, 20240901u + (uint32_t) std::strlen (format.name)))
    {
        const auto file = folder.file (juce::String (mutant.name) + format.extension);
        writeFileBytes (file, mutant.bytes);
        const auto outcome = measureInChild (file);
        const auto what = std::string (format.name) + " " + mutant.name;

        if (! outcome.finished)
        {
            ADD_FAILURE() << what << (outcome.signal == SIGKILL ? ": took longer than the time limit"
                                                                : ": crashed with signal " + std::to_string (outcome.signal));
            continue;
        }

        const auto error = juce::String::fromUTF8 (outcome.error.c_str());
        EXPECT_NE (std::find (texts.begin(), texts.end(), error), texts.end()) << what << ": " << outcome.error;

        if (mutant.cut)
        {
            EXPECT_NE (error, "") << what << ": a file cut short was measured as if complete";
        }

        decoded += (error.isEmpty() || error == ondrel::readFailedMessage) ? 1 : 0;
        file.deleteFile();
    }

    // Many mutants get past the header checks: the test reaches the decoders.
    EXPECT_GT (decoded, 20);
}

INSTANTIATE_TEST_SUITE_P (Formats, MutatedFiles, ::testing::ValuesIn (formats),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace
