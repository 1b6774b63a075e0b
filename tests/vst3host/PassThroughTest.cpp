// The plug-in is a meter: whatever the host sends through it comes back bit for bit, in single
// and double precision, mono and stereo, for any block size, with or without host bypass.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using ondrel::host::createHostedInstance;

enum class Content
{
    loud,      // random signal, most of it beyond full scale
    special    // the same with NaNs, infinities, denormals, signed zeros and extremes woven in
};

// One row of the test table. The sample type is a run-time flag here, so the test body turns it
// into a template argument when it picks float or double.
struct PassCase
{
    bool doublePrecision;
    int channels;
    int blockSize;
    Content content;
    bool bypassed;
};

// Every field that varies goes into the name, so rows that differ in any of them get different
// names, as gtest requires within a suite. It uses letters and digits only: { true, 2, 512,
// special, true } becomes "DoubleStereoBlock512SpecialBypassed". A channel count other than 1
// reads as "Stereo".
std::string caseName (const PassCase& c)
{
    return std::string (c.doublePrecision ? "Double" : "Single") + (c.channels == 1 ? "Mono" : "Stereo")
         + "Block" + std::to_string (c.blockSize) + (c.content == Content::special ? "Special" : "Loud")
         + (c.bypassed ? "Bypassed" : "");
}

// gtest finds this by argument-dependent lookup and prints the row's name instead of the raw bytes
// of the struct.
void PrintTo (const PassCase& c, std::ostream* out)
{
    *out << caseName (c);
}

// Copies the pattern with memcpy because a numeric conversion would change the bits and a pointer
// cast would break the aliasing rules. The integer type follows the sample's size, so a pattern of
// the wrong width is not silently accepted as the sample's layout.
template <typename Sample>
Sample fromBits (std::conditional_t<sizeof (Sample) == 4, std::uint32_t, std::uint64_t> bits)
{
    Sample value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

template <typename Sample>
std::vector<Sample> specialValues()
{
    using Limits = std::numeric_limits<Sample>;

    // min() / 3 is a denormal with many mantissa bits set, where denorm_min() has just one. The
    // list ends up with 15 values for float and 16 for double; the two extra large doubles lie
    // outside float's range and would not survive a narrowing.
    std::vector<Sample> values { Limits::quiet_NaN(), -Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity(),
                                 Limits::denorm_min(), -Limits::denorm_min(), Limits::min() / Sample (3),
                                 Sample (-0.0), Limits::max(), Limits::lowest(), Sample (1), Sample (-1) };

    // NaNs with payloads (one signalling) must not be quietened or canonicalised on the way.
    if constexpr (sizeof (Sample) == 4)
        values.insert (values.end(), { fromBits<Sample> (0x7fc12345u), fromBits<Sample> (0x7f800001u), fromBits<Sample> (0xffa5a5a5u) });
    else
        values.insert (values.end(), { fromBits<Sample> (0x7ff8000012345678ull), fromBits<Sample> (0x7ff0000000000001ull),
                                       Sample (1.0e39), Sample (-3.0e300) });

    return values;
}

// The channels draw from one generator in turn, so they carry different data and swapped or merged
// channels would show. The caller keeps this signal as the reference and sends copies of it.
template <typename Sample>
std::vector<std::vector<Sample>> makeSignal (int channels, int length, Content content, unsigned seed)
{
    // A fixed seed per case makes a failure repeat with the same samples.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> body (-4.0, 4.0);
    std::uniform_real_distribution<double> burst (100.0, 1.0e6);
    const auto specials = specialValues<Sample>();

    std::vector<std::vector<Sample>> signal ((size_t) channels, std::vector<Sample> ((size_t) length));

    for (int ch = 0; ch < channels; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            // Doubles keep their full mantissa here, so a trip through single precision shows.
            auto value = (Sample) body (random);

            // Bursts fall on samples 7, 68, 129 and so on. The step of 61 is odd, so even and odd
            // positions alternate and the signs go minus, plus, minus.
            if (i % 61 == 7)
                value = (Sample) (burst (random) * (i % 2 == 0 ? 1.0 : -1.0));

            // Every fifth sample is replaced, after the burst so that a special value wins.
            // Channel 0 takes samples 0, 5, 10 with list entries 0, 1, 2; channel 1 takes samples
            // 2, 7, 12 with entries 1, 2, 3. About 80 samples walk through the whole list.
            if (content == Content::special && (i + 3 * ch) % 5 == 0)
                value = specials[(size_t) ((i / 5 + ch) % (int) specials.size())];

            signal[(size_t) ch][(size_t) i] = value;
        }
    }

    return signal;
}

// Failures show bits because decimal output would hide a NaN's payload. The width is two digits
// per byte, so 1.0f prints as 0x3f800000; the longest text, 18 characters and a terminator, fits
// the 24 bytes.
template <typename Sample>
std::string hexOf (Sample value)
{
    std::conditional_t<sizeof (Sample) == 4, std::uint32_t, std::uint64_t> bits;
    std::memcpy (&bits, &value, sizeof (bits));
    char text[24];
    std::snprintf (text, sizeof (text), "0x%0*" PRIx64, (int) (2 * sizeof (Sample)), (std::uint64_t) bits);
    return text;
}

template <typename Sample>
void expectPassThrough (juce::AudioPluginInstance& plugin, const PassCase& c)
{
    // At least three blocks and at least several snapshot lengths, ending on a shorter block.
    const int fullBlocks = std::max (3, (6000 + c.blockSize - 1) / c.blockSize);
    // Block size 17 gives 353 full blocks and a tail of 8, so 6009 samples; 4096 gives 3 blocks
    // and a tail of 2048. Block size 1 has no shorter tail, since half of it rounds to zero.
    const int length = fullBlocks * c.blockSize + c.blockSize / 2;
    const auto input = makeSignal<Sample> (c.channels, length, c.content, (unsigned) (c.blockSize * 31 + c.channels));

    juce::AudioBuffer<Sample> buffer (c.channels, c.blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += c.blockSize)
    {
        const int count = std::min (c.blockSize, length - start);
        // The last argument keeps the memory allocated for a full block, so the shorter last block
        // only changes the sample count.
        buffer.setSize (c.channels, count, false, false, true);

        for (int ch = 0; ch < c.channels; ++ch)
            std::memcpy (buffer.getWritePointer (ch), input[(size_t) ch].data() + start, (size_t) count * sizeof (Sample));

        // The same buffer carries MIDI in and out. Each block starts with one note, so the check
        // below proves that the plug-in removed it, not merely that nothing was sent.
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);

        if (c.bypassed)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);

        ASSERT_TRUE (midi.isEmpty()) << "MIDI came out of the block at " << start;

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto* expected = input[(size_t) ch].data() + start;
            const auto* actual = buffer.getReadPointer (ch);

            // Bytes are compared because == would call a NaN different from itself and -0.0 equal
            // to 0.0. The per-sample search runs only after a mismatch, and FAIL returns at the
            // first differing sample.
            if (std::memcmp (expected, actual, (size_t) count * sizeof (Sample)) == 0)
                continue;

            for (int i = 0; i < count; ++i)
                if (std::memcmp (expected + i, actual + i, sizeof (Sample)) != 0)
                    FAIL() << "channel " << ch << ", sample " << start + i << ": sent " << hexOf (expected[i])
                           << ", got back " << hexOf (actual[i]);
        }
    }
}

class PassThrough : public testing::TestWithParam<PassCase>
{
};

TEST_P (PassThrough, ReturnsEverySampleBitForBit)
{
    const auto& c = GetParam();
    auto plugin = createHostedInstance (48000.0, c.blockSize);
    ASSERT_NE (plugin, nullptr);

    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // Layout and precision both have to be settled before prepareToPlay, which prepares processing
    // for them.
    ASSERT_TRUE (plugin->setBusesLayout (layout));

    if (c.doublePrecision)
    {
        ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing()) << "the plug-in refuses 64-bit processing";
        plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    }

    plugin->prepareToPlay (48000.0, c.blockSize);

    // The buffer's sample type must match the precision set above. A fatal failure inside returns
    // only from the helper, so releaseResources still runs.
    if (c.doublePrecision)
        expectPassThrough<double> (*plugin, c);
    else
        expectPassThrough<float> (*plugin, c);

    plugin->releaseResources();
}

// Yields 16 loud rows, 8 special rows and 2 bypassed ones, 26 in all. Bypass is tried only in
// stereo with blocks of 512.
std::vector<PassCase> passCases()
{
    std::vector<PassCase> cases;

    for (const bool doublePrecision : { false, true })
        for (const int channels : { 1, 2 })
            for (const int blockSize : { 1, 17, 512, 4096 })
                cases.push_back ({ doublePrecision, channels, blockSize, Content::loud, false });

    for (const bool doublePrecision : { false, true })
        for (const int channels : { 1, 2 })
            for (const int blockSize : { 17, 4096 })
                cases.push_back ({ doublePrecision, channels, blockSize, Content::special, false });

    for (const bool doublePrecision : { false, true })
        cases.push_back ({ doublePrecision, 2, 512, Content::special, true });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Table, PassThrough, testing::ValuesIn (passCases()),
                          [] (const testing::TestParamInfo<PassCase>& row) { return caseName (row.param); });
} // namespace
