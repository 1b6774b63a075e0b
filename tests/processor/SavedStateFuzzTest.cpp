/*
 * Feeds thousands of damaged saved states to setStateInformation and checks what the processor
 * makes of them. BlockMutator first builds sixteen valid states, then derives each test block from
 * one or two of them. After each load the settings and the label must be within their limits. A
 * pending update marks the block as accepted, and its state must then survive another save and
 * load; without one, the state must equal the one saved just before.
 */
#include "ProcessorTestSupport.h"
#include "SettingsTable.h"

#include <gtest/gtest.h>

#include <random>

using namespace processor_test;

namespace
{
// Makes valid states and damages them, drawing everything from one generator. std::mt19937 gives a
// fixed sequence for a seed, so a failing iteration can be repeated; an added or removed draw
// changes every block made after it.
class BlockMutator
{
public:
    explicit BlockMutator (uint32_t seed) : random (seed) {}

    // Yields 0 to n - 1. The jmax turns an n of zero or less into 1, which avoids a division by
    // zero and gives 0.
    int below (int n) { return (int) (random() % (uint32_t) juce::jmax (1, n)); }
    // chance (15) holds for the draws 0 to 14 out of 0 to 99.
    bool chance (int percent) { return below (100) < percent; }

    // A valid state of a processor with random in-range settings and a random label.
    juce::MemoryBlock validBlock()
    {
        auto p = makeProcessor();

        for (auto& s : savedSettings())
        {
            // Steps of a thousandth from 0 to 1 with both ends included, so a setting can land
            // exactly on its lowest or highest value.
            const auto t = (double) below (1001) / 1000.0;
            auto value = s.lowest + t * (s.highest - s.lowest);
            setValue (*p, s, s.kind == SettingInfo::real ? value : std::round (value));
        }

        // About a third of the labels may run to 300 characters, well past the 128 that a label
        // may keep.
        p->setUserTrackLabel (randomText (below (3) == 0 ? 300 : 20));
        return stateOf (*p);
    }

    juce::String randomText (int maxLength)
    {
        // Mixes XML markup, white space, control characters and characters that take one to four
        // bytes in UTF-8, to strain escaping, trimming and cutting alike.
        static const juce::juce_wchar pool[] { 'a', 'Z', '7', ' ', '\t', '\n', '\r', '<', '>', '&', '"', '\'', ';',
                                               '#', 0x01, 0x1b, 0xe9, 0x263a, 0x1f3b5, 0x7f, 0xa0, 0x3000, 0xfeff };
        juce::String text;
        for (int i = below (maxLength + 1); --i >= 0;)
            text += juce::String::charToString (pool[below ((int) std::size (pool))]);
        return text;
    }

    juce::String hostileValue()
    {
        // Texts at the edges of number parsing: 1e400 overflows a double, and 4294967297 is 2^32 +
        // 1, which would turn into 1 if it were cut to 32 bits.
        static const char* const values[] { "nan", "-nan", "NaN", "1e400", "-1e400", "inf", "-inf", "Infinity", "abc", "",
                                            " ", "0x10", "1e-320", "-0", "99999999999999999999", "-2147483649",
                                            "4294967297", "+5", "1.5e", "--3", "&amp;", "\xc3\x28" };
        switch (below (4))
        {
            case 0: return juce::String::repeatedString ("9", 1 + below (20000));
            case 1: return randomText (200);
            // Scales a random 32-bit integer by a power of ten from -20 to 19, which gives finite
            // numbers mostly far outside a setting's range.
            case 2: return juce::String ((double) (int32_t) random() * std::pow (10.0, below (40) - 20));
            default: return juce::String::fromUTF8 (values[below ((int) std::size (values))]);
        }
    }

    // Applies one of seven kinds of damage to a copy of valid; other is read by the splice alone.
    // Both must be complete saved states, since the cases index into them, skip their header and
    // parse their XML without checking for emptiness or null.
    juce::MemoryBlock mutate (const juce::MemoryBlock& valid, const juce::MemoryBlock& other)
    {
        auto block = valid;

        switch (below (7))
        {
            case 0:    // bit flips anywhere, header included
                for (int n = 1 + below (8); --n >= 0;)
                    block[(size_t) below ((int) block.getSize())] ^= (char) (1 << below (8));
                break;

            case 1:    // truncation
                // The new size is at most one byte less than the old one, so something is always
                // cut off.
                block.setSize ((size_t) below ((int) block.getSize()));
                break;

            case 2:    // splice of two states
            {
                // The two offsets are independent, so the joined text may break anywhere. Once cut
                // reaches 8, the header of the first state stays and its declared length seldom
                // fits the result.
                const auto cut = (size_t) below ((int) block.getSize());
                const auto from = (size_t) below ((int) other.getSize());
                block.setSize (cut);
                block.append (other.begin() + from, other.getSize() - from);
                break;
            }

            case 3:    // hostile attribute values in a well-formed block
            {
                auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
                for (int n = 1 + below (4); --n >= 0;)
                {
                    // The two extra indices stand for attributes that do not exist yet: with 21
                    // present, 21 and 22 give the names extra21 and extra22.
                    const auto index = below (xml->getNumAttributes() + 2);
                    const auto name = index < xml->getNumAttributes() ? xml->getAttributeName (index) : juce::String ("extra") + juce::String (index);
                    if (chance (15))
                        xml->removeAttribute (name);
                    else
                        xml->setAttribute (name, hostileValue());
                }
                if (chance (10))
                    xml->setTagName (chance (50) ? "ondrelmeter" : "OndrelMeterState");
                block = blockFor (*xml);
                break;
            }

            case 4:    // edits of the text under a matching header
            {
                // Skips the 8-byte header and leaves out the terminating zero, hence the 9: a
                // block of 200 bytes holds 191 bytes of text.
                auto text = juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8, (int) valid.getSize() - 9);
                for (int n = 1 + below (5); --n >= 0;)
                {
                    const auto at = below (text.length());
                    // One edit replaces up to nine characters with up to three random ones; the
                    // other removes the next quote after the position, which leaves an attribute
                    // value unbalanced.
                    if (chance (50))
                        text = text.replaceSection (at, below (10), randomText (3));
                    else
                        text = text.substring (0, at) + text.substring (at).replaceFirstOccurrenceOf ("\"", "");
                }
                // The header is written anew with the length of the edited text, so that the
                // damage reaches the XML parser instead of failing on the length.
                juce::MemoryOutputStream out;
                out.writeInt (0x21324356);
                out.writeInt ((int) text.getNumBytesAsUTF8());
                out << text;
                out.writeByte (0);
                block = out.getMemoryBlock();
                break;
            }

            case 5:    // random bytes, often behind a real header with a random length
            {
                block.setSize ((size_t) below (3000));
                for (size_t i = 0; i < block.getSize(); ++i)
                    block[i] = (char) random();
                // The header needs 8 bytes of room. Its length of 0 to 3999 may lie within the
                // block or point past its end.
                if (block.getSize() >= 8 && chance (70))
                {
                    const uint32_t header[] { 0x21324356, (uint32_t) random() % 4000 };
                    block.copyFrom (header, 0, sizeof (header));
                }
                break;
            }

            default:    // oversized: junk after the declared text, in one allocation
            {
                const auto oldSize = block.getSize();
                // Grows by an even number of bytes, so the loop below, which writes in pairs, ends
                // exactly at the end of the block.
                block.setSize (oldSize + 2 * (size_t) below (100000));

                for (auto i = oldSize; i < block.getSize(); i += 2)
                {
                    block[i] = '\x01';
                    block[i + 1] = '\xff';
                }

                break;
            }
        }

        return block;
    }

private:
    std::mt19937 random;
};

// Checks the limits after a load, accepted or not. An ASSERT that fails here ends this helper and
// not the calling test.
void expectSettingsInRange (MeterProcessor& p)
{
    for (auto& s : savedSettings())
    {
        const auto v = valueOf (p, s);
        ASSERT_TRUE (std::isfinite (v)) << s.key;
        // Real settings are held as float, so the limit is narrowed the same way; otherwise a
        // value sitting on a limit could miss it by the rounding.
        ASSERT_GE (v, s.kind == SettingInfo::real ? (double) (float) s.lowest : s.lowest) << s.key;
        ASSERT_LE (v, s.kind == SettingInfo::real ? (double) (float) s.highest : s.highest) << s.key;
    }

    const auto label = p.getTrackDisplayName();
    ASSERT_LE (label.length(), 128);
    ASSERT_EQ (label, label.trim());
}

TEST (SavedStateFuzz, HostileBlocksKeepEverySettingInRangeAndRejectedOnesChangeNothing)
{
    BlockMutator mutator (20240611);
    std::vector<juce::MemoryBlock> seeds;
    for (int i = 0; i < 16; ++i)
        seeds.push_back (mutator.validBlock());

    int accepted = 0, rejected = 0;

    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto p = makeProcessor (type);

        for (int iteration = 0; iteration < 3000; ++iteration)
        {
            SCOPED_TRACE ("wrapper " + std::to_string ((int) type) + ", iteration " + std::to_string (iteration));
            const auto block = mutator.mutate (seeds[(size_t) mutator.below ((int) seeds.size())],
                                               seeds[(size_t) mutator.below ((int) seeds.size())]);
            // Clears the update left by the previous accepted block, so that a pending one after
            // the load can come only from this block.
            p->cancelPendingUpdate();
            const auto before = stateOf (*p);

            // About one call in fifty passes a size from 0 down to -99999, with a null pointer or
            // with real data.
            if (mutator.chance (2))
                p->setStateInformation (mutator.chance (50) ? nullptr : block.getData(), -mutator.below (100000));
            else
                load (*p, block);

            expectSettingsInRange (*p);

            if (! p->isUpdatePending())
            {
                ++rejected;
                // Compares the saved bytes, so a block that was applied in part before its
                // rejection would show.
                ASSERT_EQ (stateOf (*p), before);
                continue;
            }

            // Whatever was accepted saves and loads back to the same state.
            ++accepted;
            const auto after = stateOf (*p);
            // The wrapper type must match, because a standalone program and a plug-in load the two
            // companion flags by different rules.
            auto fresh = makeProcessor (type);
            load (*fresh, after);
            ASSERT_EQ (stateOf (*fresh), after);
        }
    }

    // Both roads must have been exercised, or the invariants above prove little.
    EXPECT_GT (accepted, 500);
    // Out of 6000 blocks, each outcome has to occur more than 500 times, so a change to the
    // mutations that starves one of them fails here.
    EXPECT_GT (rejected, 500);
}
} // namespace
