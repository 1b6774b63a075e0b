/*
 * Makes test audio, writes it to files, runs the probe tool as a child process and checks what it
 * printed. makeSignal and makeSine build samples in memory and writeAudioFile stores them;
 * runProbe then collects the tool's output, which splitLines and parseProbeLine turn back into a
 * MeterReadings. referenceReadings feeds samples straight to a MeterEngine, so expectSameReadings
 * can hold the two records against each other. Parsing and comparing walk the same table,
 * readingFields, each with its own visitor. Bad output is recorded as a test failure, not thrown,
 * so a caller may go on with a partly filled result.
 */
#include "ProbeTestSupport.h"

#include "editor/audio_files_and_report/FileBytes.h"

#include "engine/MeterEngine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn in runProbe, so the tool runs with the test process's own environment.
extern char** environ;

namespace probetest
{

namespace
{
    // The tool's output contract: every reading under its own name, written out here on its own
    // so that a field the tool forgets, misnames or mistypes shows up.
    using Field = std::variant<int32_t MeterReadings::*,
                               double MeterReadings::*,
                               double (MeterReadings::*)[2],
                               bool MeterReadings::*,
                               bool (MeterReadings::*)[2],
                               uint64_t MeterReadings::*>;

    // A reading added to MeterReadings needs a row here too. Without one, expectSameReadings does
    // not compare it and parseProbeLine reports its name as unexpected. The member pointer's type
    // also decides which JSON type is accepted: a bool row takes true or false, not 0 or 1.
    const std::vector<std::pair<const char*, Field>>& readingFields()
    {
        static const std::vector<std::pair<const char*, Field>> fields {
            { "numChannels", &MeterReadings::numChannels },
            { "ppmDb", &MeterReadings::ppmDb },
            { "rmsDb", &MeterReadings::rmsDb },
            { "vuDb", &MeterReadings::vuDb },
            { "maxVuDb", &MeterReadings::maxVuDb },
            { "crestDb", &MeterReadings::crestDb },
            { "peakHoldDb", &MeterReadings::peakHoldDb },
            { "vuPeakHoldDb", &MeterReadings::vuPeakHoldDb },
            { "secondsSinceOver", &MeterReadings::secondsSinceOver },
            { "secondsSinceClip", &MeterReadings::secondsSinceClip },
            { "clipLatched", &MeterReadings::clipLatched },
            { "peakSinceResetDb", &MeterReadings::peakSinceResetDb },
            { "rmsSinceResetDb", &MeterReadings::rmsSinceResetDb },
            { "dcOffset", &MeterReadings::dcOffset },
            { "peak100msDb", &MeterReadings::peak100msDb },
            { "rms100msDb", &MeterReadings::rms100msDb },
            { "maxMomentaryLufs", &MeterReadings::maxMomentaryLufs },
            { "maxShortTermLufs", &MeterReadings::maxShortTermLufs },
            { "truePeakDb", &MeterReadings::truePeakDb },
            { "momentaryLufs", &MeterReadings::momentaryLufs },
            { "shortTermLufs", &MeterReadings::shortTermLufs },
            { "integratedLufs", &MeterReadings::integratedLufs },
            { "loudnessRange", &MeterReadings::loudnessRange },
            { "correlation", &MeterReadings::correlation },
            { "balance", &MeterReadings::balance },
            { "elapsedSeconds", &MeterReadings::elapsedSeconds },
            { "plrDb", &MeterReadings::plrDb },
            { "crestFactorDb", &MeterReadings::crestFactorDb },
            { "clippedSamples", &MeterReadings::clippedSamples },
            { "invalidSamples", &MeterReadings::invalidSamples },
            { "momentaryValid", &MeterReadings::momentaryValid },
            { "shortTermValid", &MeterReadings::shortTermValid },
            { "integratedValid", &MeterReadings::integratedValid },
            { "loudnessRangeValid", &MeterReadings::loudnessRangeValid },
        };
        return fields;
    }

    // NaN is unequal even to itself, hence the second test. There is no tolerance: 0.1 + 0.2 and
    // 0.3 count as different.
    bool sameDouble (double a, double b) { return a == b || (std::isnan (a) && std::isnan (b)); }

    // A JSON number, or one of the strings that stand for the values JSON has no number for.
    std::optional<double> jsonDouble (const juce::var& value)
    {
        // A number written without a decimal point is parsed as an integer, so a reading of 48
        // must pass here just as 48.5 does.
        if (value.isDouble() || value.isInt() || value.isInt64())
            return (double) value;

        if (value.isString())
        {
            const auto text = value.toString();

            // The spelling must match exactly: "NaN" or "+inf" falls through to nullopt, which the
            // caller reports as a failure.
            if (text == "inf")  return std::numeric_limits<double>::infinity();
            if (text == "-inf") return -std::numeric_limits<double>::infinity();
            if (text == "nan")  return std::numeric_limits<double>::quiet_NaN();
        }

        return std::nullopt;
    }

    // std::visit picks the overload from the member pointer's type. On a mismatch the overload
    // calls fail and returns, so parsing goes on and one line can report several bad fields. The
    // members are references, so the JSON value and the name must outlive the visit.
    struct FieldReader
    {
        const juce::var& value;
        MeterReadings& readings;
        const std::string& name;

        void fail (const char* expected) const
        {
            ADD_FAILURE() << "field \"" << name << "\" is not " << expected << ": " << juce::JSON::toString (value, true);
        }

        void operator() (int32_t MeterReadings::* member) const
        {
            // A double is refused even when it is whole, so a count printed as 2.0 fails.
            if (value.isInt() || value.isInt64())
                readings.*member = (int32_t) (juce::int64) value;
            else
                fail ("an integer");
        }

        void operator() (uint64_t MeterReadings::* member) const
        {
            // juce::var holds 64-bit integers as signed, so the sign is tested before the cast; -1
            // would otherwise turn into 18446744073709551615.
            if ((value.isInt() || value.isInt64()) && (juce::int64) value >= 0)
                readings.*member = (uint64_t) (juce::int64) value;
            else
                fail ("a non-negative integer");
        }

        void operator() (double MeterReadings::* member) const
        {
            if (const auto number = jsonDouble (value))
                readings.*member = *number;
            else
                fail ("a number");
        }

        void operator() (bool MeterReadings::* member) const
        {
            if (value.isBool())
                readings.*member = (bool) value;
            else
                fail ("true or false");
        }

        // Elements are stored as they are converted, so a bad second element leaves the first one
        // already written. The callers name Value explicitly because it cannot be deduced from a
        // function or lambda passed for a std::function.
        template <typename Value>
        void readPair (Value (MeterReadings::* member)[2], const std::function<std::optional<Value> (const juce::var&)>& convert) const
        {
            const auto* array = value.getArray();

            if (array == nullptr || array->size() != 2)
                return fail ("an array of two");

            for (int i = 0; i < 2; ++i)
            {
                if (const auto converted = convert (array->getReference (i)))
                    (readings.*member)[i] = *converted;
                else
                    return fail ("an array of two values of the field's type");
            }
        }

        void operator() (double (MeterReadings::* member)[2]) const
        {
            readPair<double> (member, jsonDouble);
        }

        void operator() (bool (MeterReadings::* member)[2]) const
        {
            readPair<bool> (member, [] (const juce::var& v) { return v.isBool() ? std::optional<bool> ((bool) v) : std::nullopt; });
        }
    };

    struct FieldComparer
    {
        const MeterReadings& expected;
        const MeterReadings& actual;
        const std::string& where;

        // An index of -1 marks a single value; for a pair the index is added to the label, as in
        // "ppmDb[1]". Seventeen significant digits are enough to tell two different doubles apart
        // in the message.
        template <typename Value>
        void check (const Value& e, const Value& a, int index = -1) const
        {
            bool same = false;

            if constexpr (std::is_same_v<Value, double>)
                same = sameDouble (e, a);
            else
                same = (e == a);

            EXPECT_TRUE (same) << where << (index >= 0 ? "[" + std::to_string (index) + "]" : std::string())
                               << ": expected " << std::setprecision (17) << e << ", got " << a;
        }

        // For a pair, Value is deduced as double[2] or bool[2], so this one template serves all
        // the alternatives of Field. The branch must be "if constexpr", since indexing a single
        // value would not compile.
        template <typename Value>
        void operator() (Value MeterReadings::* member) const
        {
            if constexpr (std::is_array_v<Value>)
            {
                for (int i = 0; i < 2; ++i)
                    check ((expected.*member)[i], (actual.*member)[i], i);
            }
            else
            {
                check (expected.*member, actual.*member);
            }
        }
    };
}

// The generator is seeded and drawn once per sample, one channel after the other, so the same
// arguments repeat the same signal. The second channel's noise starts where the first one's ended
// and therefore changes with numFrames. Tone and noise together stay within 0.65, so full scale is
// reached only by the samples placed at the end.
TestSignal makeSignal (double sampleRate, int numChannels, int64_t numFrames, int bits, uint32_t seed)
{
    TestSignal signal;
    signal.sampleRate = sampleRate;
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-0.2, 0.2);
    const double pi = 3.141592653589793;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::vector<float> samples ((size_t) numFrames);
        // Channel 0 gets 997 Hz and channel 1 gets 1328 Hz, so the channels differ in tone as well
        // as in noise.
        const double frequency = 997.0 + 331.0 * ch;

        for (int64_t i = 0; i < numFrames; ++i)
        {
            const double value = 0.45 * std::sin (2.0 * pi * frequency * (double) i / sampleRate) + noise (random);

            if (bits < 32)
            {
                // With 16 bits fullScale is 32768: a value of 0.3 becomes 9830.4, rounds to 9830
                // and is stored as 9830 / 32768. A float has 24 significant bits, so values on the
                // 16-bit and 24-bit grids fit without loss.
                const double fullScale = std::ldexp (1.0, bits - 1);
                samples[(size_t) i] = (float) (std::round (value * fullScale) / fullScale);
            }
            else
            {
                samples[(size_t) i] = (float) value;
            }
        }

        signal.channels.push_back (std::move (samples));
    }

    auto place = [&] (int ch, int64_t frame, float value)
    {
        if (frame < numFrames)
            signal.channels[(size_t) ch][(size_t) frame] = value;
    };

    // In a mono signal this is channel 0 again, so all placed samples share one channel. With
    // 48000 frames the two clips land at 16000 and 24000, and the float extras at 12000, 9600,
    // 6857 and 5333. Signals shorter than ten frames get none.
    const int last = numChannels - 1;

    if (numFrames >= 10)
    {
        place (0, numFrames / 3, -1.0f);
        place (last, numFrames / 2, -1.0f);

        if (bits == 32)
        {
            place (0, numFrames / 4, 1.5f);
            place (last, numFrames / 5, std::numeric_limits<float>::quiet_NaN());
            place (0, numFrames / 7, std::numeric_limits<float>::infinity());
            place (last, numFrames / 9, -std::numeric_limits<float>::infinity());
        }
    }

    return signal;
}

// amplitudes needs an entry for each channel, as it is indexed without a check. The channels all
// start at phase zero and share the frequency, so with positive amplitudes they move in step.
TestSignal makeSine (double sampleRate, int numChannels, int64_t numFrames, double frequency, std::vector<double> amplitudes)
{
    TestSignal signal;
    signal.sampleRate = sampleRate;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::vector<float> samples ((size_t) numFrames);

        for (int64_t i = 0; i < numFrames; ++i)
            samples[(size_t) i] = (float) (amplitudes[(size_t) ch] * std::sin (2.0 * 3.141592653589793 * frequency * (double) i / sampleRate));

        signal.channels.push_back (std::move (samples));
    }

    return signal;
}

bool writeAudioFile (const juce::File& file, Container container, int bits, const TestSignal& signal)
{
    std::unique_ptr<juce::AudioFormat> format;

    switch (container)
    {
        case Container::wav:  format = std::make_unique<juce::WavAudioFormat>(); break;
        case Container::aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
        case Container::flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
        case Container::ogg:  format = std::make_unique<juce::OggVorbisAudioFormat>(); break;
        // Leaves at once because `format` stays empty for MP3 and is dereferenced below.
        case Container::mp3:  return writeMp3File (file, signal);
    }

    // A JUCE file output stream appends to a file that already exists, so an old file has to go
    // first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    const int quality = container == Container::ogg ? 9 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), signal.sampleRate,
                                                                              (unsigned int) signal.numChannels(),
                                                                              bits, {}, quality));
    // createWriterFor takes the stream over only when it succeeds. On failure the unique_ptr still
    // owns it and closes it here; on success it must be released, or it would be deleted twice.
    if (writer == nullptr)
        return false;

    stream.release();  // the writer owns it now

    const auto frames = (int) signal.numFrames();
    std::vector<const float*> floats;

    for (const auto& channel : signal.channels)
        floats.push_back (channel.data());

    // Counts as success: the file is completed when the writer is destroyed and then simply holds
    // no audio.
    if (frames == 0)
        return true;

    // Infinite, NaN and out-of-range samples have no integer code, so a float file must be given
    // the floats themselves.
    if (container == Container::ogg || writer->isFloatingPoint())
        return writer->writeFromFloatArrays (floats.data(), signal.numChannels(), frames);

    // Integer files: the writers take left-justified 32-bit codes and drop the low bits, so the
    // codes of samples on the file's grid go through unchanged.
    std::vector<std::vector<int>> codes;
    std::vector<const int*> codePointers;

    for (const auto& channel : signal.channels)
    {
        std::vector<int> channelCodes;

        // A sample of 0.5 becomes 1073741824, which is 16384 shifted left by 16, so a 16-bit file
        // keeps exactly 16384. A clip at -1.0 becomes -2147483648, the lowest int.
        for (auto sample : channel)
            channelCodes.push_back ((int) std::ldexp ((double) sample, 31));

        codes.push_back (std::move (channelCodes));
    }

    for (const auto& channel : codes)
        codePointers.push_back (channel.data());

    // The writer's list of channel pointers has to end with a null.
    codePointers.push_back (nullptr);
    return writer->write (codePointers.data(), frames);
}

// Needs at least one channel and no more `frames` than the signal holds, because the engine is
// given pointers into its buffers. Mono passes null as the second channel. The flush has to come
// before getReadings, or the record would miss the finished estimate.
MeterReadings referenceReadings (const TestSignal& signal, int64_t frames, bool flush)
{
    auto engine = std::make_unique<MeterEngine>();
    engine->prepare (signal.sampleRate, signal.numChannels());
    const float* channels[2] { signal.channels[0].data(), signal.numChannels() > 1 ? signal.channels[1].data() : nullptr };

    if (frames > 0)
        engine->process (channels, (int) frames);

    if (flush)
        engine->flushTruePeak();

    MeterReadings readings;
    engine->getReadings (readings);
    return readings;
}

void expectSameReadings (const MeterReadings& expected, const MeterReadings& actual, const std::string& context)
{
    for (const auto& [name, field] : readingFields())
    {
        // Kept in a named string because FieldComparer stores a reference to it. It labels the
        // failure: context "stereo" and ppmDb give "stereo: ppmDb".
        const std::string where = context + ": " + name;
        std::visit (FieldComparer { expected, actual, where }, field);
    }
}

// `parsed` says only that the line was a JSON object. Bad fields are recorded as failures and keep
// their initial values, but `parsed` still becomes true.
ProbeLine parseProbeLine (const std::string& line)
{
    ProbeLine result;

    // JSON strings hold no raw control characters; a lenient parser would not notice them.
    for (const auto c : line)
        EXPECT_GE ((unsigned char) c, 0x20) << "raw control character in " << line;

    juce::var json;
    const auto parseResult = juce::JSON::parse (juce::String::fromUTF8 (line.c_str()), json);
    // Points into `json`, which must stay alive as long as the object and its properties are used.
    auto* object = json.getDynamicObject();

    if (parseResult.failed() || object == nullptr)
    {
        ADD_FAILURE() << "not a JSON object: " << line << " (" << parseResult.getErrorMessage() << ")";
        return result;
    }

    // These names are allowed beside the readings. The loop below adds the readings' names, so
    // what is left over afterwards is a field the contract does not know. "pro" is accepted
    // without a look at its content.
    std::set<juce::String> expectedNames { "file", "at", "pro", "seconds" };

    for (const auto& [name, field] : readingFields())
    {
        expectedNames.insert (name);
        const std::string fieldName = name;

        if (! object->hasProperty (name))
            ADD_FAILURE() << "missing field \"" << name << "\" in " << line;
        else
            std::visit (FieldReader { object->getProperty (name), result.readings, fieldName }, field);
    }

    for (const auto& property : object->getProperties())
        EXPECT_TRUE (expectedNames.count (property.name.toString()) > 0) << "unexpected field " << property.name.toString();

    EXPECT_TRUE (object->getProperty ("file").isString()) << line;
    result.file = object->getProperty ("file").toString().toStdString();

    for (auto [name, target] : { std::pair { "at", &result.at }, std::pair { "seconds", &result.seconds } })
    {
        // A missing field is no failure; the optional stays empty, which a test can tell apart
        // from a printed 0.
        if (object->hasProperty (name))
        {
            const auto& value = object->getProperty (name);
            EXPECT_TRUE (value.isDouble() || value.isInt() || value.isInt64()) << name << " is not a number";
            *target = (double) value;
        }
    }

    result.parsed = true;
    return result;
}

std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream (text);

    // A newline at the end adds no empty line: "a\nb\n" and "a\nb" both give two lines, and empty
    // text gives none. Blank lines in between are kept.
    for (std::string line; std::getline (stream, line);)
        lines.push_back (line);

    return lines;
}

ProcessResult runProbe (const std::vector<std::string>& args, const char* stdoutPath)
{
    ProcessResult result;
    int outPipe[2], errPipe[2];

    // Close-on-exec keeps the tool from inheriting these descriptors. The copies that dup2 makes
    // as 1 and 2 do not carry the flag, so they survive into the tool.
    if (pipe2 (outPipe, O_CLOEXEC) != 0)
        return result;

    if (pipe2 (errPipe, O_CLOEXEC) != 0)
    {
        close (outPipe[0]);
        close (outPipe[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input is empty, so a tool that reads it gets end of file instead of waiting.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    // The path is opened without O_CREAT, so it must already exist. Nothing then writes to the
    // stdout pipe, and `out` stays empty.
    if (stdoutPath != nullptr)
        posix_spawn_file_actions_addopen (&actions, 1, stdoutPath, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2 (&actions, outPipe[1], 1);

    posix_spawn_file_actions_adddup2 (&actions, errPipe[1], 2);

    std::vector<std::string> argStrings { ONDREL_METER_PROBE_PATH };
    argStrings.insert (argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;

    // Pointers are taken only once argStrings is complete. A later insertion could move the
    // strings, and short ones keep their text inside the string object.
    for (auto& arg : argStrings)
        argv.push_back (arg.data());

    argv.push_back (nullptr);

    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, ONDREL_METER_PROBE_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent must drop its write ends before reading. While it held them, the pipes would
    // never report end of file and the loop below would not finish.
    close (outPipe[1]);
    close (errPipe[1]);

    if (spawned == 0)
    {
        result.started = true;
        pollfd fds[2] { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
        std::string* targets[2] { &result.out, &result.err };
        int open = 2;

        while (open > 0)
        {
            // Both pipes are drained together. Reading one to its end first could deadlock: the
            // tool would block on the other once that pipe was full.
            if (poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                break;
            }

            for (int i = 0; i < 2; ++i)
            {
                // Any event leads to a read, not just POLLIN, because a closed pipe may report
                // only POLLHUP; the read then returns 0.
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;

                char buffer[65536];
                const auto n = read (fds[i].fd, buffer, sizeof (buffer));

                if (n > 0)
                {
                    targets[i]->append (buffer, (size_t) n);
                }
                else
                {
                    // poll ignores negative descriptors, so a finished stream drops out while the
                    // other goes on. The descriptor itself is closed at the end through outPipe or
                    // errPipe.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }

        int status = 0;
        // Also reaps the child, so it does not stay behind as a zombie. An exit with status 2
        // gives exitCode 2 and signal 0; death by signal 11 gives exitCode -1 and signal 11.
        waitpid (pid, &status, 0);
        result.exitedNormally = WIFEXITED (status);
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }

    close (outPipe[0]);
    close (errPipe[0]);
    return result;
}

::testing::AssertionResult ranCleanly (const ProcessResult& result)
{
    // The order matters for the message: a result that never started also has exitedNormally false
    // and exitCode -1, and would otherwise be reported as killed by signal 0.
    if (! result.started)
        return ::testing::AssertionFailure() << "the tool did not start";

    if (! result.exitedNormally)
        return ::testing::AssertionFailure() << "the tool was killed by signal " << result.signal << "; stderr: " << result.err;

    if (result.exitCode != 0 || ! result.err.empty())
        return ::testing::AssertionFailure() << "exit status " << result.exitCode << "; stderr: " << result.err;

    return ::testing::AssertionSuccess();
}

ProbeLine probeOneFile (const std::string& path)
{
    const auto result = runProbe ({ path });
    const auto lines = splitLines (result.out);
    EXPECT_TRUE (ranCleanly (result));
    EXPECT_EQ (lines.size(), 1u) << result.out;

    // The expectations above record failures but do not stop the function, so the conditions are
    // tested again before lines[0] is touched.
    if (! ranCleanly (result) || lines.size() != 1)
        return {};

    return parseProbeLine (lines[0]);
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp creates the folder under a name nobody holds, in one step.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("ondrel-probe-test-XXXXXX").getFullPathName().toStdString();

    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and `pattern`
    // then holds the real path.
    if (mkdtemp (pattern.data()) == nullptr)
        ADD_FAILURE() << "could not make a temporary folder from " << pattern << ": " << std::strerror (errno);
    else
        folder = juce::File (pattern);
}

TemporaryFolder::~TemporaryFolder()
{
    // An empty File means the folder could not be made, so there is nothing to delete.
    if (folder != juce::File())
        folder.deleteRecursively();
}

} // namespace probetest
