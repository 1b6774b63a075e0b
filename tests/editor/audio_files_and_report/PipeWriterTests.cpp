// Files that real programs write to a pipe, where they cannot go back to fill in the sizes in the
// header: measured whole, exactly as the same samples in a plain file. The programs are the ones
// the test command installs (sox, flac, vorbis-tools).

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace probetest;

namespace
{

struct PipeWriterCase
{
    const char* name;
    const char* programs;    // each must be on the PATH

    // A shell command that writes the file `out` from the 16-bit WAV file `in` (its rate in
    // `rate`, its channels in `channels`) through a pipe; the file must hold the same samples.
    const char* command;
    const char* extension;
};

// Raw samples from a pipe: sox cannot know how many come.
#define ONDREL_RAW_FROM_A_PIPE "sox \"$in\" -t raw - | sox -t raw -r \"$rate\" -c \"$channels\" -b 16 -e signed - "

const PipeWriterCase pipeWriterCases[] {
    { "sox_wav", "sox", ONDREL_RAW_FROM_A_PIPE "-t wav - | cat > \"$out\"", ".wav" },
    { "sox_aiff", "sox", ONDREL_RAW_FROM_A_PIPE "-t aiff - | cat > \"$out\"", ".aiff" },
    // FLAC from a pipe holds no length, and its decoder then leaves sizes of 0.
    { "flac_decoded", "sox flac",
      "sox \"$in\" -t raw - | flac -s -c --force-raw-format --endian=little --sign=signed --channels=\"$channels\" --bps=16 "
      "--sample-rate=\"$rate\" - | flac -s -d -c - | cat > \"$out\"", ".wav" },
};

bool onThePath (const juce::String& programs)
{
    for (const auto& program : juce::StringArray::fromTokens (programs, " ", ""))
        if (std::system (("command -v " + program + " > /dev/null 2>&1").toRawUTF8()) != 0)
            return false;

    return true;
}

class PipeWriter : public ::testing::TestWithParam<std::tuple<PipeWriterCase, FeedingCase>> {};

TEST_P (PipeWriter, FileIsMeasuredWholeLikeThePlainOne)
{
    const auto& [c, feeding] = GetParam();

    if (! onThePath (c.programs))
        GTEST_SKIP() << "needs " << c.programs << " (./scripts/install-deps.sh installs them)";

    const auto signal = makeSignal (44100.0, 2, 3 * 44100 + 7, 16, 131);
    TemporaryFolder folder;
    const auto in = folder.file ("plain.wav");
    const auto out = folder.file (juce::String (c.name) + c.extension);
    ASSERT_TRUE (writeAudioFile (in, Container::wav, 16, signal));

    const auto script = folder.file ("write.sh");
    ASSERT_TRUE (script.replaceWithText ("in='" + in.getFullPathName() + "'\nout='" + out.getFullPathName()
                                         + "'\nrate=44100\nchannels=2\n" + c.command + "\n", false, false, "\n"));
    ASSERT_EQ (std::system (("sh '" + script.getFullPathName() + "'").toRawUTF8()), 0) << c.command;

    const auto options = feedingOptions (feeding.sideBySide);
    const auto plain = ondrel::measureFile (in, {}, {}, options);
    const auto piped = ondrel::measureFile (out, {}, {}, options);
    ASSERT_TRUE (plain.has_value() && plain->succeeded());
    ASSERT_TRUE (piped.has_value());
    ASSERT_EQ (piped->error, "");
    EXPECT_EQ (piped->readings.elapsedSeconds, plain->readings.elapsedSeconds);
    expectSameReadings (plain->readings, piped->readings, c.name);
}

INSTANTIATE_TEST_SUITE_P (Programs, PipeWriter, ::testing::Combine (::testing::ValuesIn (pipeWriterCases), ::testing::ValuesIn (feedingCases)),
                          [] (const auto& testCase)
                          {
                              return std::string (std::get<0> (testCase.param).name) + "_" + std::get<1> (testCase.param).name;
                          });

} // namespace
