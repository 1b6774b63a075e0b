// The plug-in's saved state as a host keeps it: written by one hosted instance, restored by
// another, and untouched by blocks that are not a state of this plug-in.
#include "HostedPlugin.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace ondrel::host;

// Decides both how a value is written into a state and how a saved attribute is compared with it.
enum class Kind
{
    number, // a float setting, saved as a double attribute
    integer,
    flag,   // saved as the integer 0 or 1
    text
};

// The three values are columns of the table. Helpers take a pointer to one of these members, so
// the same loop can write or check defaults, saved values or restored values.
struct Setting
{
    const char* name;
    Kind kind;
    juce::var defaultValue;
    juce::var savedValue;    // written into the state given to the first instance
    juce::var restoredValue; // what the plug-in holds after loading it
};

// Mixes characters that XML has to escape with multi-byte UTF-8, so a fault in either step changes
// the label. CharPointer_UTF8 is needed because juce::String expects plain ASCII from a bare char
// pointer.
const juce::String label = juce::CharPointer_UTF8 ("Lead Vox \xe2\x80\x94 take 3 & <mix> \"final\" \xc3\xa9t\xc3\xa9");

// Every saved setting in the order the state lists them, each with a value other than its default.
const std::vector<Setting>& settings()
{
    // Built on the first call, which copies the label above into it. The order of rows matters:
    // expectState matches them with the attributes by index.
    static const std::vector<Setting> table {
        { "target", Kind::number, -14.0, -20.5, -20.5 },
        { "profile", Kind::integer, 0, 3, 3 },
        { "vuReference", Kind::number, -18.0, -12.0, -12.0 },
        { "vuOverMode", Kind::integer, 0, 1, 1 },
        { "vuPeakHoldMs", Kind::number, 0.0, 2500.0, 2500.0 },
        { "vuPeakFallDbPerSecond", Kind::number, 12.0, 30.0, 30.0 },
        { "vuLedSustainMs", Kind::number, 1000.0, -1.0, -1.0 },
        { "displayMode", Kind::integer, 0, 4, 4 },
        { "levelMode", Kind::integer, 0, 3, 3 },
        { "spectrogramPanel", Kind::flag, 0, 1, 1 },
        { "companionEnabled", Kind::flag, 0, 1, 1 },
        // The plug-in ignores the standalone program's always-on-top flag in a state it loads.
        { "standaloneOnTop", Kind::flag, 0, 1, 0 },
        { "stereoPersistence", Kind::number, 1.0, 2.5, 2.5 },
        { "showSpectrumIssues", Kind::flag, 1, 0, 0 },
        { "phaseThreshold", Kind::number, -0.2, -0.35, -0.35 },
        { "phaseSustain", Kind::number, 0.5, 2.25, 2.25 },
        { "resonanceProminence", Kind::number, 12.0, 20.0, 20.0 },
        { "resonanceSustain", Kind::number, 1.0, 4.5, 4.5 },
        { "peakHoldMs", Kind::number, 1000.0, 3000.0, 3000.0 },
        { "peakFallDbPerSecond", Kind::number, 12.0, 48.0, 48.0 },
        { "trackLabel", Kind::text, juce::String(), label, label },
    };
    return table;
}

// Writes one column of the table as a complete state. With another tag the attributes stay
// complete and valid, so only the element's name can be the reason to refuse it.
juce::XmlElement stateWith (juce::var Setting::*value, const juce::String& tag = "OndrelMeter")
{
    juce::XmlElement element (tag);

    for (const auto& setting : settings())
    {
        const auto& v = setting.*value;

        // A flag takes the last branch together with the integers and is written as 0 or 1.
        if (setting.kind == Kind::number)
            element.setAttribute (setting.name, (double) v);
        else if (setting.kind == Kind::text)
            element.setAttribute (setting.name, v.toString());
        else
            element.setAttribute (setting.name, (int) v);
    }

    return element;
}

// Compares a saved element with the expected values, attribute by attribute and in order.
void expectState (const juce::XmlElement* element, juce::var Setting::*value)
{
    ASSERT_NE (element, nullptr) << "no readable state";
    EXPECT_TRUE (element->hasTagName ("OndrelMeter")) << element->getTagName();
    EXPECT_EQ (element->getNumChildElements(), 0);
    EXPECT_EQ (element->getAllSubText(), "");

    const auto& table = settings();
    // The count is checked first, so a missing or additional attribute ends the comparison here
    // instead of failing on every row that has shifted.
    ASSERT_EQ (element->getNumAttributes(), (int) table.size());

    for (int index = 0; index < (int) table.size(); ++index)
    {
        const auto& setting = table[(size_t) index];
        const auto& expected = setting.*value;
        SCOPED_TRACE (setting.name);

        // The name is checked by position, the value below by name, so a state in the wrong order
        // still gets its values compared.
        EXPECT_EQ (element->getAttributeName (index), setting.name) << "attribute " << index;
        ASSERT_TRUE (element->hasAttribute (setting.name));
        const auto saved = element->getStringAttribute (setting.name);

        switch (setting.kind)
        {
            case Kind::number:
                // Rejects a decimal comma and also words such as "nan" or "inf", which a plain
                // numeric comparison might not explain.
                EXPECT_TRUE (saved.containsOnly ("0123456789.-+eE")) << saved;
                // Settings are kept in single precision; compare what the plug-in can hold.
                EXPECT_EQ ((float) element->getDoubleAttribute (setting.name), (float) (double) expected) << saved;
                break;

            case Kind::integer:
            case Kind::flag:
                // Compared as text, so "true" or "1.0" would fail where "1" is expected.
                EXPECT_EQ (saved, juce::String ((int) expected));
                break;

            case Kind::text:
                EXPECT_EQ (saved, expected.toString());
                break;
        }
    }
}

// Holds the processor's block alone, without the wrapper's trailer. Tests that hand it over
// directly thus also cover a component stream that has none.
juce::MemoryBlock blockWithSavedValues()
{
    return processorBlockFor (stateWith (&Setting::savedValue));
}

TEST (SavedState, OfANewInstanceHoldsEveryDefaultAndTheBypassTrailer)
{
    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);

    const auto stream = componentStateOf (*plugin);
    ASSERT_TRUE (stream.has_value()) << "the host found no component state";

    const auto parts = splitComponentState (*stream);
    ASSERT_TRUE (parts.hasPrivateTrailer);
    EXPECT_TRUE (parts.privateData.hasType ("JUCEPrivateData"));
    // The fallback is true, so a missing property fails just as a set bypass does.
    EXPECT_FALSE ((bool) parts.privateData.getProperty ("Bypass", true));

    const auto element = juce::AudioProcessor::getXmlFromBinary (parts.processorPart.getData(), (int) parts.processorPart.getSize());
    expectState (element.get(), &Setting::defaultValue);
}

TEST (SavedState, RestoresEverySettingAndTheLabelInASecondInstance)
{
    auto first = createHostedInstance();
    ASSERT_NE (first, nullptr);
    // The values come in through a load, not through the plug-in's parameters, so the first
    // instance already tests restoring; the check after it separates a failed load from a failed
    // save.
    loadComponentState (*first, blockWithSavedValues());

    {
        SCOPED_TRACE ("first instance after loading");
        expectState (savedProcessorXml (*first).get(), &Setting::restoredValue);
    }

    // The host keeps the first instance's block and gives it, as it is, to a new instance.
    juce::MemoryBlock session;
    first->getStateInformation (session);
    // Destroyed before the second instance exists, so the second cannot take its settings from a
    // live first one.
    first.reset();

    auto second = createHostedInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (session.getData(), (int) session.getSize());
    pumpHostMessages();

    SCOPED_TRACE ("second instance");
    expectState (savedProcessorXml (*second).get(), &Setting::restoredValue);
}

// A fixed seed gives the same bytes on every run, as the standard defines mt19937's output
// exactly.
juce::MemoryBlock randomBytes (size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < size; ++i)
        block[i] = (char) (random() & 0xff);

    return block;
}

// The declared length is written as given, whatever the text's real size, so a case can make the
// two disagree.
juce::MemoryBlock binaryXmlHeader (juce::int32 declaredLength, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // JUCE's binary XML magic number
    out.writeInt (declaredLength);
    out << text;
    return out.getMemoryBlock();
}

// The flag selects the layer under test: the plug-in's reading of its component stream, or the
// host block around it.
struct GarbageCase
{
    const char* name;
    juce::MemoryBlock block;
    bool wholeHostBlock; // given as the host's own block rather than as the component stream
};

std::vector<GarbageCase> garbageCases()
{
    const auto valid = blockWithSavedValues();
    // Carries defaults rather than the saved values, so a plug-in that ignored the tag would
    // visibly change its settings.
    const auto otherTag = processorBlockFor (stateWith (&Setting::defaultValue, "OtherMeter"));
    // The hand-written texts use a target of -30, and this one a profile of 2. The loaded state
    // holds -20.5 and 3, so even a partly accepted text shows as a change.
    const juce::String plainXml ("<OndrelMeter target=\"-30\" profile=\"2\" trackLabel=\"plain\"/>");

    juce::XmlElement noComponent ("VST3PluginState");
    noComponent.createNewChildElement ("IEditController")->addTextElement ("AAAA");
    juce::XmlElement notBase64 ("VST3PluginState");
    notBase64.createNewChildElement ("IComponent")->addTextElement ("%%% not base64 %%%");

    // The trailers here say "not bypassed", as the known state does, so reading a valid trailer is
    // no change in itself. The halved state keeps its header, which then declares more text than
    // follows. The unparsable text is 39 bytes long under a declared 64.
    return {
        { "empty stream", {}, false },
        { "one zero byte", juce::MemoryBlock (1, true), false },
        { "seven random bytes", randomBytes (7, 1), false },
        { "4 KiB of random bytes", randomBytes (4096, 2), false },
        { "saved state cut in half", juce::MemoryBlock (valid.getData(), valid.getSize() / 2), false },
        { "binary XML declaring 2 GiB", binaryXmlHeader (0x7fffffff, "<OndrelMeter target=\"-30\" trackLabel=\"x"), false },
        { "binary XML declaring a negative length", binaryXmlHeader (-5, "<OndrelMeter target=\"-30\"/>"), false },
        { "binary XML that does not parse", binaryXmlHeader (64, "<OndrelMeter target=\"-30\" trackLabel=\"x"), false },
        { "another element with every attribute", otherTag, false },
        { "plain XML text", juce::MemoryBlock (plainXml.toRawUTF8(), plainXml.getNumBytesAsUTF8()), false },
        { "only the wrapper's trailer", componentStateWithTrailer ({}, false), false },
        { "random bytes before the wrapper's trailer", componentStateWithTrailer (randomBytes (300, 3), false), false },
        { "another element before the wrapper's trailer", componentStateWithTrailer (otherTag, false), false },
        { "host block of random bytes", randomBytes (512, 5), true },
        { "host block without a component state", processorBlockFor (noComponent), true },
        { "host block whose component state is not base64", processorBlockFor (notBase64), true },
    };
}

TEST (SavedState, GarbageLeavesTheLoadedStateUnchanged)
{
    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);

    // A non-default state, so that falling back to defaults would show as a change too.
    const auto known = componentStateWithTrailer (blockWithSavedValues(), false);

    for (const auto& garbage : garbageCases())
    {
        SCOPED_TRACE (garbage.name);
        // Loaded again for each case, so a change made by one block cannot hide or cause a failure
        // in the next.
        loadComponentState (*plugin, known);
        // Taken from the plug-in and not from the block just loaded, since the two differ even
        // when all is well: standaloneOnTop goes in as 1 and is saved as 0.
        const auto before = componentStateOf (*plugin);
        ASSERT_TRUE (before.has_value());

        if (garbage.wholeHostBlock)
            plugin->setStateInformation (garbage.block.getData(), (int) garbage.block.getSize());
        else
            loadComponentState (*plugin, garbage.block);

        // Pumped before the second read, so a change that arrives through a message counts too.
        pumpHostMessages (5);
        const auto after = componentStateOf (*plugin);
        ASSERT_TRUE (after.has_value());

        // Compares the whole stream, trailer included. A change of the bypass state alone
        // therefore fails as well, though the XML printed below would look unchanged. The loop
        // goes on to the remaining cases.
        if (*after != *before)
        {
            const auto xml = savedProcessorXml (*plugin);
            ADD_FAILURE() << "state changed to: " << (xml != nullptr ? xml->toString() : juce::String ("<unreadable>"));
        }
    }

    // The instance still takes a real state afterwards.
    loadComponentState (*plugin, blockWithSavedValues());
    // An instance that ignored every load would pass all the cases above, as its state would never
    // change; this check catches it.
    expectState (savedProcessorXml (*plugin).get(), &Setting::restoredValue);
}
} // namespace
