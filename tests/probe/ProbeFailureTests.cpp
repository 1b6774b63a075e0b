// Inputs meter-probe cannot measure and command lines it cannot use: a message on stderr, a
// non-zero exit status, no readings and never a crash.

#include "ProbeTestSupport.h"
#include "editor/audio_files_and_report/FileBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace probetest;

namespace
{

// Exit status for a file that could not be measured. The test also reads it as a sign that the
// last argument is a path, which the message must then name.
constexpr int fileFailed = 1;
// Exit status for a command line that is refused; the message quotes the option or the lack of a
// file, so no path is looked for.
constexpr int badUsage = 2;

// The assertion returns from this helper alone, so a failed write marks the test as failed while
// the caller carries on.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // replaceWithData deletes the file for no data, so an empty file is made on its own.
    ASSERT_TRUE (bytes.getSize() == 0 ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Writes 2000 frames of 16-bit audio to a scratch folder and reads the file back, so callers can
// alter or shorten the bytes before saving them under another name. It uses EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
juce::MemoryBlock wavBytes (double rate, int channels)
{
    TemporaryFolder scratch;
    const auto file = scratch.file ("source.wav");
    EXPECT_TRUE (writeAudioFile (file, Container::wav, 16, makeSignal (rate, channels, 2000, 16, 51)));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A WAV file whose format chunk claims another sample rate.
juce::MemoryBlock wavWithRate (uint32_t rate)
{
    auto bytes = wavBytes (48000.0, 2);
    const auto* data = static_cast<const char*> (bytes.getData());

    // Starts behind the 12-byte RIFF header. The bound keeps the four bytes at i + 12 inside the
    // block, as the rate lies 12 bytes behind the start of the chunk's name: with the chunk at 12,
    // bytes 24 to 27 are replaced.
    for (size_t i = 12; i + 16 < bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, "fmt ", 4) == 0)
        {
            // WAV stores the rate little-endian whatever the host uses, so 4000 becomes a0 0f 00
            // 00. The other format fields keep the values they had for 48 kHz.
            const auto littleEndian = juce::ByteOrder::swapIfBigEndian (rate);
            bytes.copyFrom (&littleEndian, i + 12, 4);
            return bytes;
        }
    }

    // Records the failure without leaving the function, so the caller still gets a block, with its
    // rate unaltered.
    ADD_FAILURE() << "no format chunk";
    return bytes;
}

// A FLAC file whose frames code 44.1 kHz and whose stream header claims another rate.
juce::MemoryBlock flacWithRate (uint32_t rate)
{
    auto bytes = encodedBytes (Container::flac, 16, makeSignal (44100.0, 2, 8000, 16, 52));
    // Changes the encoded bytes in place; the frames are not encoded again, which is what makes
    // header and frames disagree.
    setFlacSampleRate (bytes, rate);
    return { bytes.data(), bytes.size() };
}

// One run of the tool and how it must fail. The arguments are a function, not a list, because the
// files have to be made in the folder of the running test, which does not exist yet when the
// parameters are set up.
struct FailureCase
{
    const char* name;
    // Makes the files in the folder and gives the arguments.
    std::function<std::vector<std::string> (const TemporaryFolder&)> arguments;
    int exitCode;
    // A fragment looked for anywhere in stderr, so the wording around it may change.
    const char* message;
};

class ProbeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P (ProbeFailure, ReportsOnStderrAndExitsWithoutReadings)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    // The folder stays in scope until the end of the test, since the arguments point to files in
    // it.
    const auto args = c.arguments (folder);

    const auto result = runProbe (args);

    // An exit status means something only for a process that started and ended by itself, so both
    // are settled before it is compared.
    ASSERT_TRUE (result.started);
    ASSERT_TRUE (result.exitedNormally) << "killed by signal " << result.signal << "; stderr: " << result.err;
    EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
    EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
    EXPECT_EQ (result.out, "");

    // Usage cases are left out because their arguments may be empty, as in "no_file", and back()
    // on an empty vector is undefined. The file cases each give one path.
    if (c.exitCode == fileFailed)
    {
        EXPECT_NE (result.err.find (args.back()), std::string::npos) << "the message names the file: " << result.err;
    }
}

// Saves the bytes under the given name and returns its path as the only argument. The name matters
// as well as the content: "audio.txt" holds a valid WAV file.
std::vector<std::string> fileWith (const TemporaryFolder& folder, const char* name, const juce::MemoryBlock& bytes)
{
    writeBytes (folder.file (name), bytes);
    return { folder.path (name) };
}

juce::MemoryBlock randomBytes (size_t size)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random (61);
    juce::MemoryBlock bytes (size);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) (random() & 0xff);

    return bytes;
}

// The count must not exceed the size of the block, as the copy has no check of its own. The 30
// bytes used below are too few for a RIFF header, a chunk header and a 16-byte format, which take
// 12 + 8 + 16 = 36.
juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t count)
{
    return juce::MemoryBlock (bytes.getData(), count);
}

// A valid stereo WAV file next to the bad arguments, so that only the command line is at fault.
std::vector<std::string> withGoodFile (const TemporaryFolder& folder, std::vector<std::string> args)
{
    writeBytes (folder.file ("good.wav"), wavBytes (48000.0, 2));
    // The path goes last, behind an option and its value. "every_without_value" does not use this
    // helper, since the path would then stand where the value is missing.
    args.push_back (folder.path ("good.wav"));
    return args;
}

const char* const unreadable = "Unsupported or unreadable audio file";

// A rate of zero is expected to fail as unreadable, whereas 4000 and 2000000000 must be named in
// the message. The larger one still fits a signed 32-bit integer, so it is not printed as a
// negative number.
INSTANTIATE_TEST_SUITE_P (Files, ProbeFailure, ::testing::Values (
    FailureCase { "random_bytes_named_wav", [] (auto& f) { return fileWith (f, "noise.wav", randomBytes (4096)); }, fileFailed, unreadable },
    FailureCase { "truncated_wav_header", [] (auto& f) { return fileWith (f, "cut.wav", firstBytes (wavBytes (48000.0, 2), 30)); }, fileFailed, unreadable },
    FailureCase { "empty_wav", [] (auto& f) { return fileWith (f, "empty.wav", {}); }, fileFailed, unreadable },
    FailureCase { "audio_with_unknown_extension", [] (auto& f) { return fileWith (f, "audio.txt", wavBytes (48000.0, 2)); }, fileFailed, unreadable },
    FailureCase { "three_channels", [] (auto& f) { return fileWith (f, "three.wav", wavBytes (48000.0, 3)); }, fileFailed, "3 channels" },
    FailureCase { "rate_zero", [] (auto& f) { return fileWith (f, "zero.wav", wavWithRate (0)); }, fileFailed, unreadable },
    FailureCase { "rate_below_range", [] (auto& f) { return fileWith (f, "slow.wav", wavWithRate (4000)); }, fileFailed, "sample rate 4000" },
    FailureCase { "rate_above_range", [] (auto& f) { return fileWith (f, "fast.wav", wavWithRate (2000000000)); }, fileFailed, "sample rate 2000000000" },
    FailureCase { "missing_file", [] (auto& f) { return std::vector<std::string> { f.path ("nowhere.wav") }; }, fileFailed, "no such file" },
    FailureCase { "folder", [] (auto& f) { f.file ("dir.wav").createDirectory(); return std::vector<std::string> { f.path ("dir.wav") }; }, fileFailed, "folder" },
    FailureCase { "flac_rate_other_than_its_frames", [] (auto& f) { return fileWith (f, "rate.flac", flacWithRate (22050)); }, fileFailed, "Read failed" }),
    CaseName());

// Values such as "nan", "inf" and "1e999" are here because common number parsers accept the first
// two and turn the third into infinity. The negative value is joined with "=" so that "-5" is not
// an argument of its own.
INSTANTIATE_TEST_SUITE_P (CommandLines, ProbeFailure, ::testing::Values (
    FailureCase { "no_file", [] (auto&) { return std::vector<std::string> {}; }, badUsage, "no audio file" },
    FailureCase { "unknown_option", [] (auto& f) { return withGoodFile (f, { "--loud" }); }, badUsage, "unknown option \"--loud\"" },
    FailureCase { "every_without_value", [] (auto&) { return std::vector<std::string> { "--every" }; }, badUsage, "--every needs" },
    FailureCase { "every_not_a_number", [] (auto& f) { return withGoodFile (f, { "--every", "often" }); }, badUsage, "--every needs" },
    FailureCase { "every_with_unit", [] (auto& f) { return withGoodFile (f, { "--every", "5ms" }); }, badUsage, "--every needs" },
    FailureCase { "every_zero", [] (auto& f) { return withGoodFile (f, { "--every", "0" }); }, badUsage, "--every needs" },
    FailureCase { "every_negative", [] (auto& f) { return withGoodFile (f, { "--every=-5" }); }, badUsage, "--every needs" },
    FailureCase { "every_nan", [] (auto& f) { return withGoodFile (f, { "--every", "nan" }); }, badUsage, "--every needs" },
    FailureCase { "every_infinite", [] (auto& f) { return withGoodFile (f, { "--every", "inf" }); }, badUsage, "--every needs" },
    FailureCase { "every_overflowing", [] (auto& f) { return withGoodFile (f, { "--every", "1e999" }); }, badUsage, "--every needs" }),
    CaseName());

} // namespace
