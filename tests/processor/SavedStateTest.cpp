/*
 * Pins down the saved state: its XML form, what loading does with each attribute, and which blocks
 * are refused. Most tests move a processor off its defaults, load a block and compare every
 * setting or the saved bytes, using a pending update as the sign that a load was accepted. Blocks
 * come from a real processor, from an XmlElement built by hand, or from rawBlock where the header
 * itself has to be wrong. The last test compares the program's own settings table with the
 * separate one the tests use.
 */
#include "ProcessorTestSupport.h"
#include "SettingsTable.h"
#include "processor/MeterSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace processor_test;

namespace
{
// Returns null when the block does not parse as XML, so callers check before they use it.
std::unique_ptr<juce::XmlElement> savedXml (MeterProcessor& p)
{
    const auto block = stateOf (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::String labelOf (MeterProcessor& p)
{
    return p.getTrackDisplayName();    // no host or title name in these tests
}

TEST (SavedState, OneElementWithTheAttributesInOrderAndTheDefaults)
{
    auto p = makeProcessor();
    const auto xml = savedXml (*p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OndrelMeter");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    // The settings fill the first 20 places in table order, and trackLabel comes last at index 20.
    ASSERT_EQ (xml->getNumAttributes(), 21);

    const auto& table = savedSettings();
    for (int i = 0; i < (int) table.size(); ++i)
    {
        SCOPED_TRACE (table[(size_t) i].key);
        EXPECT_EQ (xml->getAttributeName (i), table[(size_t) i].key);
        // Both sides are narrowed to float, since a real setting is stored as one and its text
        // need not match the double in the table.
        EXPECT_EQ ((float) xml->getAttributeValue (i).getDoubleValue(), (float) table[(size_t) i].defaultValue);

        if (table[(size_t) i].kind != SettingInfo::real)
        {
            // Expects plain digits and not a word such as true. It also relies on every integer
            // default being 0 or 1; a default of 2 would fail here.
            EXPECT_TRUE (xml->getAttributeValue (i).containsOnly ("01"));
        }
    }

    EXPECT_EQ (xml->getAttributeName (20), "trackLabel");
    EXPECT_EQ (xml->getAttributeValue (20), "");
}

TEST (SavedState, SaveAndLoadReproduceEverySettingAndTriggerTheUpdate)
{
    // Runs both ways, changed values over defaults and defaults over changed values, so a setting
    // that a load leaves alone cannot match by chance.
    for (bool changed : { false, true })
    {
        SCOPED_TRACE (changed ? "changed settings" : "defaults");
        auto source = makeProcessor();

        if (changed)
        {
            setEverythingElse (*source);
            source->standaloneOnTop = false;    // a plug-in's state holds 0 for the standalone flag
            source->setUserTrackLabel (juce::String::fromUTF8 ("\xc3\x9c" "berschrift <&\"'> "));
        }

        auto target = makeProcessor();
        if (! changed)
        {
            setEverythingElse (*target);
            // A plug-in keeps its own standaloneOnTop during a load, so the target must already
            // agree with the source for the comparisons below to hold.
            target->standaloneOnTop = false;
        }

        load (*target, stateOf (*source));
        EXPECT_TRUE (target->isUpdatePending()) << "the companion follows a load even when nothing changed";
        target->cancelPendingUpdate();

        for (auto& s : savedSettings())
            EXPECT_EQ (valueOf (*target, s), valueOf (*source, s)) << s.key;

        EXPECT_EQ (labelOf (*target), labelOf (*source));
        EXPECT_EQ (stateOf (*target), stateOf (*source));
    }
}

// A state holding one attribute: that setting loads as expected, every other one takes its default.
struct LoadCase
{
    // The key and the raw attribute text are written exactly as given; expected is the value after
    // conversion and limiting.
    const char* key;
    const char* text;
    double expected;
};

// The table below has no name generator, so its tests are merely numbered, and this text is what
// identifies a failing row.
void PrintTo (const LoadCase& c, std::ostream* os)
{
    *os << c.key << "=\"" << c.text << "\"";
}

class StateLoadRules : public testing::TestWithParam<LoadCase>
{
};

TEST_P (StateLoadRules, LimitsReplacesAndDefaults)
{
    const auto& c = GetParam();
    auto p = makeProcessor();
    // Moves the settings off their defaults first, so that a default found after the load must
    // have been put there by it.
    setEverythingElse (*p);

    juce::XmlElement xml ("OndrelMeter");
    xml.setAttribute (c.key, c.text);
    load (*p, blockFor (xml));

    for (auto& s : savedSettings())
    {
        if (juce::String (s.key) == c.key)
        {
            // The expected number goes through float as the stored one does: -0.95 has no exact
            // float, so comparing it as a double would fail.
            EXPECT_EQ (valueOf (*p, s), s.kind == SettingInfo::real ? (double) (float) c.expected : c.expected);
        }
        else if (juce::String (s.key) != "standaloneOnTop")    // kept by a plug-in
        {
            EXPECT_EQ (valueOf (*p, s), s.defaultValue) << s.key;
        }
    }

    EXPECT_EQ (labelOf (*p), "") << "a state without a label empties it";
}

// The rows show the order of the rules. A real value that is not finite takes the default, so inf
// gives a target of -14, while a finite one is limited, so -50 gives -36. Text that is no number
// reads as 0, which the target limits to -5. Integers drop their fraction, 2.9 giving 2, and are
// limited before they are narrowed: 4294967298 is 2^32 + 2 and gives 5, not 2. The unknown key
// matches no setting, so that row checks the defaults alone.
INSTANTIATE_TEST_SUITE_P (
    Table,
    StateLoadRules,
    testing::Values (LoadCase { "displayMode", "9", 5 },
                     LoadCase { "profile", "-2", 0 },
                     LoadCase { "profile", "2.9", 2 },
                     LoadCase { "vuOverMode", "4", 1 },
                     LoadCase { "levelMode", "99999999999999999999", 4 },
                     LoadCase { "levelMode", "-99999999999999999999", 0 },
                     LoadCase { "displayMode", "4294967298", 5 },
                     LoadCase { "levelMode", "abc", 0 },
                     LoadCase { "target", "-50", -36 },
                     LoadCase { "target", "-23", -23 },
                     LoadCase { "target", "inf", -14 },
                     LoadCase { "target", "-inf", -14 },
                     LoadCase { "target", "nan", -14 },
                     LoadCase { "target", "1e400", -14 },
                     LoadCase { "target", "abc", -5 },
                     LoadCase { "vuReference", "-3", -8 },
                     LoadCase { "vuReference", "-30", -24 },
                     LoadCase { "stereoPersistence", "12", 5 },
                     LoadCase { "stereoPersistence", "-1", 0 },
                     LoadCase { "phaseThreshold", "0.3", 0 },
                     LoadCase { "phaseThreshold", "-2", -0.95 },
                     LoadCase { "phaseSustain", "0", 0.1 },
                     LoadCase { "phaseSustain", "-nan", 0.5 },
                     LoadCase { "resonanceProminence", "31", 30 },
                     LoadCase { "resonanceProminence", "1e-300", 6 },
                     LoadCase { "resonanceSustain", "0.1", 0.25 },
                     LoadCase { "resonanceSustain", "11", 10 },
                     LoadCase { "peakHoldMs", "-1", 0 },
                     LoadCase { "peakHoldMs", "1e9", 5000 },
                     LoadCase { "peakFallDbPerSecond", "1", 3 },
                     LoadCase { "peakFallDbPerSecond", "inf", 12 },
                     LoadCase { "vuPeakHoldMs", "-1", -1 },
                     LoadCase { "vuPeakHoldMs", "-7", -1 },
                     LoadCase { "vuPeakFallDbPerSecond", "100", 60 },
                     LoadCase { "vuLedSustainMs", "-1", -1 },
                     LoadCase { "vuLedSustainMs", "6000", 5000 },
                     LoadCase { "spectrogramPanel", "1", 1 },
                     LoadCase { "spectrogramPanel", "true", 1 },
                     LoadCase { "showSpectrumIssues", "0", 0 },
                     LoadCase { "showSpectrumIssues", "no", 0 },
                     LoadCase { "companionEnabled", "1", 1 },
                     LoadCase { "anUnknownKey", "1", 0 }));

TEST (SavedState, LabelIsTrimmedAndCutTo128Characters)
{
    const auto text = juce::String::repeatedString ("a", 150) + juce::String::repeatedString ("b", 50);
    auto p = makeProcessor();
    juce::XmlElement xml ("OndrelMeter");
    // The four leading spaces reveal the order of the steps: trimming first leaves 128 letters,
    // whereas cutting first would keep the spaces in the count and leave 124.
    xml.setAttribute ("trackLabel", "    " + text + "  ");
    load (*p, blockFor (xml));

    EXPECT_EQ (labelOf (*p), text.substring (0, 128));
}

// Whatever a rejected block holds, the processor stays exactly as it was and schedules nothing.
struct RejectCase
{
    const char* name;
    // Receives the processor itself rather than a block, so that a case can also pass a pointer
    // and a size that do not belong together.
    std::function<void (MeterProcessor&)> load;
};

void PrintTo (const RejectCase& c, std::ostream* os)
{
    *os << c.name;
}

class RejectedStates : public testing::TestWithParam<RejectCase>
{
};

// Writes the layout of a saved state: magic number, declared length, UTF-8 text and a zero byte.
// Neither number is checked against the text, which lets a case declare a wrong one.
juce::MemoryBlock rawBlock (uint32_t magic, uint32_t declaredLength, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) declaredLength);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Gives the text a matching header, so that the decision falls on the text. "<OndrelMeter/>"
// declares 14 bytes and makes a block of 8 + 14 + 1 = 23.
juce::MemoryBlock textBlock (const juce::String& text)
{
    return rawBlock (0x21324356, (uint32_t) text.getNumBytesAsUTF8(), text);
}

void loadBlock (MeterProcessor& p, const juce::MemoryBlock& block)
{
    load (p, block);
}

TEST_P (RejectedStates, ChangeNothing)
{
    auto p = makeProcessor();
    setEverythingElse (*p);
    // Drops any update the setup may have triggered, so that a pending one at the end would belong
    // to the load under test.
    p->cancelPendingUpdate();
    const auto before = stateOf (*p);

    GetParam().load (*p);

    EXPECT_EQ (stateOf (*p), before);
    EXPECT_FALSE (p->isUpdatePending());
}

// The cases follow the stages of a load: pointer and size, then magic number and declared length,
// then the text and its tag. The length 4000 stands before 14 bytes of text, and 0xfffffff0 reads
// as -16 in a signed int. WrongTag carries a valid target and label, so a load that ignored the
// tag would show.
INSTANTIATE_TEST_SUITE_P (
    Blocks,
    RejectedStates,
    testing::Values (
        RejectCase { "NullData", [] (MeterProcessor& p) { p.setStateInformation (nullptr, 4096); } },
        RejectCase { "NegativeSize",
                     [] (MeterProcessor& p)
                     {
                         // The bytes are a good state of default settings, which would change the
                         // processor if they were read, so the negative size alone must cause the
                         // refusal.
                         const auto valid = stateOf (*makeProcessor());
                         p.setStateInformation (valid.getData(), -(int) valid.getSize());
                     } },
        RejectCase { "ZeroSize",
                     [] (MeterProcessor& p)
                     {
                         const auto valid = stateOf (*makeProcessor());
                         p.setStateInformation (valid.getData(), 0);
                     } },
        RejectCase { "HeaderOnly", [] (MeterProcessor& p) { loadBlock (p, rawBlock (0x21324356, 0, {})); } },
        RejectCase { "WrongMagic", [] (MeterProcessor& p) { loadBlock (p, rawBlock (0x21324357, 14, "<OndrelMeter/>")); } },
        RejectCase { "LengthBeyondTheBlock", [] (MeterProcessor& p) { loadBlock (p, rawBlock (0x21324356, 4000, "<OndrelMeter/>")); } },
        RejectCase { "NegativeLength", [] (MeterProcessor& p) { loadBlock (p, rawBlock (0x21324356, 0xfffffff0u, "<OndrelMeter/>")); } },
        RejectCase { "WrongTag", [] (MeterProcessor& p) { loadBlock (p, textBlock ("<OndrelMeterX target=\"-20\" trackLabel=\"x\"/>")); } },
        RejectCase { "JuceTrailerTag", [] (MeterProcessor& p) { loadBlock (p, textBlock ("<JUCEPrivateData Bypass=\"0\"/>")); } },
        RejectCase { "NotXml", [] (MeterProcessor& p) { loadBlock (p, textBlock ("hello world>")); } },
        RejectCase { "UnterminatedElement", [] (MeterProcessor& p) { loadBlock (p, textBlock ("<OndrelMeter target=\"-20\" ")); } },
        RejectCase { "UnterminatedValue", [] (MeterProcessor& p) { loadBlock (p, textBlock ("<OndrelMeter target=\"-20/>")); } },
        RejectCase { "SelfReferencingEntity",
                     [] (MeterProcessor& p)
                     {
                         // Shaped so that JUCE's entity expansion calls itself without end.
                         loadBlock (p, textBlock ("<!DOCTYPE OndrelMeter [<!ENTITY x \"&;x;\">]>"
                                                  "<OndrelMeter trackLabel=\"&x;\"/>"));
                     } },
        RejectCase { "RandomBytes",
                     [] (MeterProcessor& p)
                     {
                         // The fixed seed gives the same 5000 bytes in every run.
                         std::mt19937 random (7);
                         juce::MemoryBlock block (5000);
                         for (size_t i = 0; i < block.getSize(); ++i)
                             block[i] = (char) random();
                         loadBlock (p, block);
                     } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SavedState, EveryTruncationOfAValidBlockIsRejected)
{
    auto source = makeProcessor();
    setEverythingElse (*source);
    // The last comparison needs equal bytes, and a plug-in does not take this flag from a state,
    // so the source must hold the false that p has by default.
    source->standaloneOnTop = false;
    source->setUserTrackLabel ("A label long enough to be cut in the middle");
    const auto valid = stateOf (*source);

    auto p = makeProcessor();
    // The target and the label differ from those in the block, so that even a partial load would
    // change the saved bytes.
    p->target = -30.0f;
    p->setUserTrackLabel ("Before");
    const auto before = stateOf (*p);

    // The last byte is the terminating zero, which does not belong to the text.
    for (size_t size = 0; size + 1 < valid.getSize(); ++size)
    {
        p->setStateInformation (valid.getData(), (int) size);
        ASSERT_EQ (stateOf (*p), before) << "cut to " << size << " bytes";
        ASSERT_FALSE (p->isUpdatePending());
    }

    p->setStateInformation (valid.getData(), (int) valid.getSize() - 1);
    // With the whole text present the load succeeds, and saving again gives the full block,
    // including the zero byte that was held back.
    EXPECT_EQ (stateOf (*p), valid);
}

TEST (SavedState, NestedElementsAreIgnoredHoweverDeep)
{
    // Makes about 14 million bytes of text, 3 for each opening and 4 for each closing tag. Code
    // that called itself once for each level would run out of stack long before the end.
    constexpr int depth = 2000000;
    std::string text ("<OndrelMeter target=\"-20\">");
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    text += "</OndrelMeter>";

    auto p = makeProcessor();
    load (*p, textBlock (juce::String (text)));
    // The attribute of the outer element still loads, so ignoring the nested ones does not mean
    // refusing the block.
    EXPECT_EQ (p->target.load(), -20.0f);
}

// Which companion flag a state sets depends on the program that loads it.
struct CompanionCase
{
    const char* name;
    // Selects the rule under test, since the processor is made as if this kind of wrapper had
    // created it.
    WrapperType type;
    const char* companionAttribute;    // null: absent
    const char* onTopAttribute;
    bool companionBefore, onTopBefore;
    bool companionAfter, onTopAfter;
};

void PrintTo (const CompanionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompanionStateRule : public testing::TestWithParam<CompanionCase>
{
};

TEST_P (CompanionStateRule, FollowsTheWrapper)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.type);
    p->companionEnabled = c.companionBefore;
    p->standaloneOnTop = c.onTopBefore;

    juce::XmlElement xml ("OndrelMeter");
    // A null leaves the attribute out altogether, which is a different input from a saved "0".
    if (c.companionAttribute != nullptr)
        xml.setAttribute ("companionEnabled", c.companionAttribute);
    if (c.onTopAttribute != nullptr)
        xml.setAttribute ("standaloneOnTop", c.onTopAttribute);

    load (*p, blockFor (xml));
    EXPECT_EQ (p->companionEnabled.load(), c.companionAfter);
    EXPECT_EQ (p->standaloneOnTop.load(), c.onTopAfter);
    EXPECT_TRUE (p->isUpdatePending());
    p->cancelPendingUpdate();
}

constexpr auto standalone = juce::AudioProcessor::wrapperType_Standalone;
constexpr auto plugin = juce::AudioProcessor::wrapperType_VST3;

// In a standalone program, standaloneOnTop takes its own attribute, falls back to companionEnabled
// when that is missing and becomes false when both are; the processor's companionEnabled stays as
// it was. The first row therefore turns a saved companion "1" into standaloneOnTop. In a plug-in,
// companionEnabled takes its attribute, or false when it is missing, and standaloneOnTop stays as
// it was.
INSTANTIATE_TEST_SUITE_P (
    Table,
    CompanionStateRule,
    testing::Values (CompanionCase { "StandaloneTakesCompanionWhenOnTopIsMissing", standalone, "1", nullptr, false, false, false, true },
                     CompanionCase { "StandaloneOnTopZeroWins", standalone, "1", "0", false, true, false, false },
                     CompanionCase { "StandaloneOnTopOne", standalone, "0", "1", false, false, false, true },
                     CompanionCase { "StandaloneNothingSaved", standalone, nullptr, nullptr, false, true, false, false },
                     CompanionCase { "StandaloneLeavesCompanionFlag", standalone, "0", "1", true, false, true, true },
                     CompanionCase { "PluginTakesCompanion", plugin, "1", "0", false, true, true, true },
                     CompanionCase { "PluginIgnoresOnTop", plugin, "0", "1", true, false, false, false },
                     CompanionCase { "PluginCompanionMissing", plugin, nullptr, "1", true, false, false, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The editor's controls take a setting's range from the table the state is loaded with.
TEST (SavedState, TableEntriesNameTheirMembersAndAreFoundByThem)
{
    auto p = makeProcessor();
    const auto& expected = savedSettings();
    // Stops on a difference in size, because the loop uses one index for both tables, which must
    // also be in the same order.
    ASSERT_EQ (std::size (meterSettings), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Has to be a reference: the lookups below return a pointer to the entry inside the table,
        // which the address of a copy would not equal.
        const auto& s = meterSettings[i];
        SCOPED_TRACE (s.name);
        EXPECT_STREQ (s.name, expected[i].key);
        EXPECT_EQ ((float) s.defaultValue, (float) expected[i].defaultValue);
        EXPECT_EQ (s.lowest, expected[i].lowest);
        EXPECT_EQ (s.highest, expected[i].highest);

        // The kind decides which member pointer of the entry is read; the other two are left
        // alone.
        switch (s.kind)
        {
            case MeterSetting::Kind::real:
                // Applying the member pointer to p gives the address of the actual member, which
                // must be the one the test's own lookup finds by name. An entry with the right
                // name but a neighbouring member would fail here.
                EXPECT_EQ (&(p.get()->*s.real), realSetting (*p, s.name));
                EXPECT_EQ (meterSettingFor (s.real), &s);
                break;
            case MeterSetting::Kind::integer:
                EXPECT_EQ (&(p.get()->*s.integer), integerSetting (*p, s.name));
                EXPECT_EQ (meterSettingFor (s.integer), &s);
                break;
            case MeterSetting::Kind::flag:
                EXPECT_EQ (&(p.get()->*s.flag), flagSetting (*p, s.name));
                EXPECT_EQ (meterSettingFor (s.flag), &s);
                break;
        }
    }

    // paused is a member of the processor but not a saved setting, so the lookup has to return
    // null rather than some other entry.
    EXPECT_EQ (meterSettingFor (&MeterProcessor::paused), nullptr);
}
} // namespace
