/*
 * Pins the exact bytes the processor saves for three states: the defaults, the lowest values and
 * the highest values. Each case sets up a processor, whose saved block is compared with a literal
 * text wrapped in the binary header. That block is then loaded into a second processor, which must
 * save the same bytes again, so writing and reading are held to one expectation. The settings
 * table supplies the extreme values, but not the expected text.
 */
#include "ProcessorTestSupport.h"
#include "SettingsTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace processor_test;

// Hosts keep the saved block in their projects: its bytes, number formatting and attribute order
// included, must not change.
namespace
{
// The closing space is part of the pinned bytes: the root element follows it on the same line.
const char* const xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Quotes, an ampersand, angle brackets, non-ASCII letters and a character beyond the BMP, with
// spaces around it that the label loses.
const char* const unusualLabel = "  \"Voc\" & 'Gtr' <\xc3\x9c" "ber> \xe6\x97\xa5\xf0\x9f\x8e\xb5 ";
// The apostrophe stays as it is, and the character beyond the BMP becomes one reference to its
// full code point, U+1F3B5 = 127925, not two surrogate halves.
const char* const unusualLabelText = "&quot;Voc&quot; &amp; 'Gtr' &lt;&#220;ber&gt; &#26085;&#127925;";

struct TextCase
{
    const char* name;
    std::function<void (MeterProcessor&)> setUp;
    std::string text;    // the XML text after the header
};

// GoogleTest finds this overload by the argument's type and prints the case name in its messages
// instead of the object's raw bytes.
void PrintTo (const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// The block JUCE's copyXmlToBinary makes: magic number, text length, text, terminating zero.
std::string expectedBlock (const std::string& text)
{
    // The length leaves out the eight header bytes and the final zero, and is stored low byte
    // first: a text of 300 bytes gives 44, 1, 0, 0 and a block of 309 bytes.
    const auto length = (uint32_t) text.size();
    const char header[] { 'V', 'C', '2', '!', (char) (length & 0xff), (char) ((length >> 8) & 0xff),
                          (char) ((length >> 16) & 0xff), (char) (length >> 24) };
    // The header's size is passed because its length bytes can be zero, which would end a plain C
    // string early.
    return std::string (header, sizeof (header)) + text + '\0';
}

std::string bytesOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

class SavedText : public testing::TestWithParam<TextCase>
{
};

TEST_P (SavedText, IsPinnedByteForByteAndLoadsBackToTheSameBytes)
{
    const auto& c = GetParam();
    auto p = makeProcessor();
    c.setUp (*p);

    const auto expected = expectedBlock (xmlHeader + c.text);
    EXPECT_EQ (bytesOf (stateOf (*p)), expected);

    // The plug-in keeps its standalone flag on a load, so the copy starts with the same one.
    auto copy = makeProcessor();
    copy->standaloneOnTop = p->standaloneOnTop.load();
    load (*copy, stateOf (*p));
    copy->cancelPendingUpdate();
    // A setting that is saved but not loaded would show its default here; the two cases with
    // extreme values make that visible.
    EXPECT_EQ (bytesOf (stateOf (*copy)), expected);
}

// The texts are literals, so changing a lowest or highest value in the settings table fails here
// until the text is changed too. The case names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    States,
    SavedText,
    testing::Values (
        TextCase { "Defaults", [] (MeterProcessor&) {},
                   "<OndrelMeter target=\"-14.0\" profile=\"0\" vuReference=\"-18.0\" vuOverMode=\"0\" vuPeakHoldMs=\"0.0\""
                   " vuPeakFallDbPerSecond=\"12.0\" vuLedSustainMs=\"1000.0\" displayMode=\"0\" levelMode=\"0\""
                   " spectrogramPanel=\"0\" companionEnabled=\"0\" standaloneOnTop=\"0\" stereoPersistence=\"1.0\""
                   " showSpectrumIssues=\"1\" phaseThreshold=\"-0.2000000029802322\" phaseSustain=\"0.5\""
                   " resonanceProminence=\"12.0\" resonanceSustain=\"1.0\" peakHoldMs=\"1000.0\""
                   " peakFallDbPerSecond=\"12.0\" trackLabel=\"\"/>" },
        TextCase { "LowestValuesAndAnUnusualLabel",
                   [] (MeterProcessor& p)
                   {
                       // Real settings are held as floats but written with double digits, so -0.95
                       // appears in the text as -0.949999988079071 and 0.1 as 0.1000000014901161.
                       for (auto& s : savedSettings())
                           setValue (p, s, s.lowest);

                       p.setUserTrackLabel (juce::String::fromUTF8 (unusualLabel));
                   },
                   std::string ("<OndrelMeter target=\"-36.0\" profile=\"0\" vuReference=\"-24.0\" vuOverMode=\"0\""
                                " vuPeakHoldMs=\"-1.0\" vuPeakFallDbPerSecond=\"3.0\" vuLedSustainMs=\"-1.0\""
                                " displayMode=\"0\" levelMode=\"0\" spectrogramPanel=\"0\" companionEnabled=\"0\""
                                " standaloneOnTop=\"0\" stereoPersistence=\"0.0\" showSpectrumIssues=\"0\""
                                " phaseThreshold=\"-0.949999988079071\" phaseSustain=\"0.1000000014901161\""
                                " resonanceProminence=\"6.0\" resonanceSustain=\"0.25\" peakHoldMs=\"0.0\""
                                " peakFallDbPerSecond=\"3.0\" trackLabel=\"")
                       + unusualLabelText + "\"/>" },
        TextCase { "HighestValuesAndNegativeZero",
                   [] (MeterProcessor& p)
                   {
                       for (auto& s : savedSettings())
                           setValue (p, s, s.highest);

                       // Must come after the loop, which stores plain 0.0 as the highest
                       // threshold. The two zeros compare equal as numbers, so only the text shows
                       // whether the sign survives.
                       p.phaseThreshold = -0.0f;
                       p.setUserTrackLabel ("A&B");
                   },
                   "<OndrelMeter target=\"-5.0\" profile=\"3\" vuReference=\"-8.0\" vuOverMode=\"1\" vuPeakHoldMs=\"5000.0\""
                   " vuPeakFallDbPerSecond=\"60.0\" vuLedSustainMs=\"5000.0\" displayMode=\"5\" levelMode=\"4\""
                   " spectrogramPanel=\"1\" companionEnabled=\"1\" standaloneOnTop=\"1\" stereoPersistence=\"5.0\""
                   " showSpectrumIssues=\"1\" phaseThreshold=\"-0.0\" phaseSustain=\"5.0\" resonanceProminence=\"30.0\""
                   " resonanceSustain=\"10.0\" peakHoldMs=\"5000.0\" peakFallDbPerSecond=\"60.0\" trackLabel=\"A&amp;B\"/>" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
