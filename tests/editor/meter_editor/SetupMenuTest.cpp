// The Setup menu as it opens: its entries, ids and texts, and which items carry a tick for the
// stored settings. Built from a processor alone, without an editor or a screen.
#include "SetupMenuTestSupport.h"

#include <functional>
#include <utility>

namespace
{
using namespace editor_test;
using IdsAndTexts = std::vector<std::pair<int, juce::String>>;

// Reduces nodes to id and text in menu order, so a single vector comparison catches a missing,
// extra, reordered or renamed item. Ticks, enabled flags and children are dropped here and need
// their own checks.
IdsAndTexts idsAndTexts (const std::vector<MenuNode>& nodes)
{
    IdsAndTexts result;

    for (const auto& n : nodes)
        result.emplace_back (n.id, n.text);

    return result;
}

// Walks the top level by position, comparing each entry's kind, text and enabled flag. The order
// matters beyond this test: CompanionAndSpectrogramItems below addresses entries 11, 16 and 18 by
// index, so inserting or moving an entry here means changing those numbers too.
TEST (SetupMenu, TopLevelEntriesInOrder)
{
    enum Kind { header, submenu, item, separator };
    // The id is compared for entries of kind item alone; the 0 in the other rows is a filler.
    struct Entry { Kind kind; const char* text; int id; };
    const Entry expected[] {
        { header, "This Meter instance / saved with session", 0 },
        { submenu, "VU peak needle / release (24 dB)", 0 },
        { submenu, "VU peak needle / hold before release", 0 },
        { submenu, "OL and CLIP / sustain", 0 },
        { submenu, "VU calibration", 0 },
        { submenu, "OL trigger", 0 },
        { separator, "", 0 },
        { submenu, "Peak bars / marker hold", 0 },
        { submenu, "Peak bars / marker fall", 0 },
        { submenu, "Stereo / maximum outline", 0 },
        { submenu, "Level bars / meter mode", 0 },
        { item, "Spectrum panel / spectrogram (30 s)", 2200 },
        { submenu, "View", 0 },
        { submenu, "Loudness profile", 0 },
        { submenu, "Loudness target", 0 },
        { submenu, "Phase / resonance", 0 },
        { item, "Companion window", 9002 },
        { separator, "", 0 },
        { item, "About...", 9004 },
    };

    // The default wrapper type has to be a plug-in for this table: entry 16 reads "Companion
    // window" there, but "Always on top" in the standalone program.
    const auto processor = makeProcessor();
    const auto menu = setupMenuOf (*processor);
    // The loop runs over the menu's size and indexes the expected table with it, so a longer menu
    // would read past the array. The assertion ends the test before that can happen.
    ASSERT_EQ (menu.size(), std::size (expected));

    for (size_t i = 0; i < menu.size(); ++i)
    {
        SCOPED_TRACE (expected[i].text);
        const auto& n = menu[i];
        // A node carries flags rather than a kind, so the four kinds are told apart by three
        // checks: header flag, separator flag and having children. A plain item is the entry for
        // which all three are false. A submenu that lost its items would fail the third check.
        EXPECT_EQ (n.header, expected[i].kind == header);
        EXPECT_EQ (n.separator, expected[i].kind == separator);
        EXPECT_EQ (! n.children.empty(), expected[i].kind == submenu);
        EXPECT_EQ (n.text, juce::String (expected[i].text));
        EXPECT_TRUE (n.enabled);

        if (expected[i].kind == item)
        {
            EXPECT_EQ (n.id, expected[i].id);
        }
    }
}

// Gives the texts consecutive ids in the order listed: numbered (1600, { "Above 0 VU", "Digital
// clipping" }) yields 1600 and 1601. It suits only groups whose ids have no gaps; inserting a text
// in the middle shifts the ids after it.
IdsAndTexts numbered (int firstId, std::initializer_list<const char*> texts)
{
    IdsAndTexts result;

    for (auto* t : texts)
        result.emplace_back (firstId++, t);

    return result;
}

// Every item of every submenu, with its id and exact text; every item is enabled.
TEST (SetupMenu, SubmenuItemsAndTheirIds)
{
    IdsAndTexts calibration, targets;

    // The id is the level plus a fixed offset: -24 gives 1500 and -8 gives 1516, which makes 17
    // items in steps of 1 dB.
    for (int n = -24; n <= -8; ++n)
        calibration.emplace_back (n + 1524, "0 VU = " + juce::String (n) + " dBFS");

    // Same scheme with another offset: -36 gives 2000 and -5 gives 2031, 32 items in all.
    for (int n = -36; n <= -5; ++n)
        targets.emplace_back (n + 2036, juce::String (n) + " LUFS");

    // These two lists are computed, so a sample of each is held against a literal; otherwise a
    // slip in the loops could go unnoticed. Index 22 is -36 + 22 = -14, with the id 2022.
    EXPECT_EQ (calibration.front().second, "0 VU = -24 dBFS");
    EXPECT_EQ (targets[22], std::make_pair (2022, juce::String ("-14 LUFS")));

    // The last four titles are not at the top level but inside "Phase / resonance". They are
    // looked up from the whole menu like the others, so submenuOf has to find nested submenus as
    // well.
    const std::pair<const char*, IdsAndTexts> expected[] {
        { "VU peak needle / release (24 dB)", numbered (2300, { "Hold until cleared", "500m", "1S", "2S", "4S", "8S" }) },
        { "VU peak needle / hold before release", numbered (1001, { "No hold", "0.25 s", "0.50 s", "1.00 s", "2.00 s", "5.00 s" }) },
        { "OL and CLIP / sustain", numbered (1200, { "0.25 s / flash", "0.50 s / flash", "1.00 s / flash", "2.00 s / flash",
                                                     "5.00 s / flash", "Hold until cleared" }) },
        { "VU calibration", calibration },
        { "OL trigger", numbered (1600, { "Above 0 VU", "Digital clipping" }) },
        { "Peak bars / marker hold", numbered (1101, { "No hold", "0.25 s", "0.50 s", "1.00 s", "2.00 s", "5.00 s" }) },
        { "Peak bars / marker fall", numbered (1400, { "6 dB/s", "12 dB/s", "24 dB/s" }) },
        { "Stereo / maximum outline", numbered (1700, { "Off", "250m", "500m", "1S", "2S", "5S" }) },
        { "Level bars / meter mode", numbered (2100, { "Sample peak / dBFS", "PPM DIN / dBFS", "K-20 / dBr", "K-14 / dBr", "K-12 / dBr" }) },
        { "View", numbered (1800, { "All meters", "VU focus", "Spectrum focus", "Stereo field focus", "Pro detection", "Spectrogram" }) },
        { "Loudness profile", numbered (1900, { "Streaming preview", "EBU R128", "ATSC A/85", "Custom" }) },
        { "Loudness target", targets },
        { "Negative correlation threshold", numbered (100, { "-0.1", "-0.2", "-0.5" }) },
        { "Phase warning duration", numbered (200, { "0.25 s", "0.50 s", "1.00 s", "2.00 s" }) },
        { "Resonance prominence", numbered (300, { "6 dB", "9 dB", "12 dB", "18 dB" }) },
        { "Resonance duration", numbered (400, { "0.5 s", "1.0 s", "2.0 s", "4.0 s" }) },
    };

    const auto processor = makeProcessor();
    const auto menu = setupMenuOf (*processor);

    for (const auto& [title, items] : expected)
    {
        SCOPED_TRACE (title);
        const auto submenu = submenuOf (menu, title);
        EXPECT_EQ (idsAndTexts (submenu), items);

        for (const auto& n : submenu)
            EXPECT_TRUE (n.enabled);
    }

    // The groups' contents were compared above; what remains is that they sit in this submenu,
    // four of them, with the first and the last in place. The size is asserted first because the
    // lines after it index up to 3.
    const auto detection = submenuOf (menu, "Phase / resonance");
    ASSERT_EQ (detection.size(), 4u);
    EXPECT_EQ (detection[0].text, "Negative correlation threshold");
    EXPECT_EQ (detection[3].text, "Resonance duration");
}

TEST (SetupMenu, DefaultSettingsTickExactlyTheseItems)
{
    // One id for each of the 16 groups of choices. The ids encode the defaults: 2303 is the "2S"
    // release, 24 dB in 2 s or 12 dB/s; 1506 is 0 VU at -18 dBFS; 2022 is -14 LUFS. The set is
    // compared with the ticks of the whole menu, so it also states that 2200, 9002 and 9004 start
    // unticked under both wrappers.
    const std::set<int> expected { 2303, 1001, 1202, 1506, 1600, 1104, 1401, 1703, 2100, 1800, 1900, 2022, 101, 201, 302, 401 };

    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        const auto processor = makeProcessor (type);
        EXPECT_EQ (tickedIds (setupMenuOf (*processor)), expected);
    }
}

// Exact groups tick only the value itself, near groups anything within 0.01 of it; the release
// items need a hold that ends, and a negative hold ticks "Hold until cleared" alone.
TEST (SetupMenu, TickRules)
{
    // Each case changes one setting and looks at one submenu; an empty set means that no item is
    // ticked, not that the nearest one is. Two neighbours show the tolerance: a release of 12.009
    // is 0.009 from 12 and ticks 2303, while 12.02 is 0.02 away and ticks nothing. The peak bars'
    // fall is an exact group, so even 12.001 ticks nothing. The view is limited to its range
    // instead: 9 ticks the last item, 1805, and -1 the first, 1800.
    struct Case { const char* name; std::function<void (MeterProcessor&)> change; const char* submenu; std::set<int> ticked; };
    const Case cases[] {
        { "hold until cleared: release", [] (auto& p) { p.vuPeakHoldMs = -1.0f; }, "VU peak needle / release (24 dB)", { 2300 } },
        { "hold until cleared: hold", [] (auto& p) { p.vuPeakHoldMs = -1.0f; }, "VU peak needle / hold before release", {} },
        { "hold of a loaded 300 ms", [] (auto& p) { p.vuPeakHoldMs = 300.0f; }, "VU peak needle / hold before release", {} },
        { "hold of a loaded 300 ms: release", [] (auto& p) { p.vuPeakHoldMs = 300.0f; }, "VU peak needle / release (24 dB)", { 2303 } },
        { "release near 12", [] (auto& p) { p.vuPeakFallDbPerSecond = 12.009f; }, "VU peak needle / release (24 dB)", { 2303 } },
        { "release off the table", [] (auto& p) { p.vuPeakFallDbPerSecond = 12.02f; }, "VU peak needle / release (24 dB)", {} },
        { "fall of 48", [] (auto& p) { p.vuPeakFallDbPerSecond = 48.0f; }, "VU peak needle / release (24 dB)", { 2301 } },
        { "lamps until cleared", [] (auto& p) { p.vuLedSustainMs = -1.0f; }, "OL and CLIP / sustain", { 1205 } },
        { "calibration between items", [] (auto& p) { p.vuReference = -17.5f; }, "VU calibration", {} },
        { "calibration -8", [] (auto& p) { p.vuReference = -8.0f; }, "VU calibration", { 1516 } },
        { "digital clipping", [] (auto& p) { p.vuOverMode = 1; }, "OL trigger", { 1601 } },
        { "peak fall between items", [] (auto& p) { p.peakFallDbPerSecond = 12.001f; }, "Peak bars / marker fall", {} },
        { "outline between items", [] (auto& p) { p.stereoPersistence = 0.75f; }, "Stereo / maximum outline", {} },
        { "outline off", [] (auto& p) { p.stereoPersistence = 0.0f; }, "Stereo / maximum outline", { 1700 } },
        { "K-14", [] (auto& p) { p.levelMode = 3; }, "Level bars / meter mode", { 2103 } },
        { "view above the range", [] (auto& p) { p.displayMode = 9; }, "View", { 1805 } },
        { "view below the range", [] (auto& p) { p.displayMode = -1; }, "View", { 1800 } },
        { "custom profile", [] (auto& p) { p.profile = 3; }, "Loudness profile", { 1903 } },
        { "target within 0.01", [] (auto& p) { p.target = -14.004f; }, "Loudness target", { 2022 } },
        { "target set with the slider", [] (auto& p) { p.target = -14.3f; }, "Loudness target", {} },
        { "highest target", [] (auto& p) { p.target = -5.0f; }, "Loudness target", { 2031 } },
        { "threshold near -0.2", [] (auto& p) { p.phaseThreshold = -0.205f; }, "Negative correlation threshold", { 101 } },
        { "threshold between items", [] (auto& p) { p.phaseThreshold = -0.3f; }, "Negative correlation threshold", {} },
        { "resonance duration 4", [] (auto& p) { p.resonanceSustain = 4.0f; }, "Resonance duration", { 403 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case keeps one case's change from showing up in the next.
        const auto processor = makeProcessor();
        c.change (*processor);
        EXPECT_EQ (tickedIds (submenuOf (setupMenuOf (*processor), c.submenu)), c.ticked);
    }
}

// The plug-in offers the companion window, the standalone program keeps its window on top; each
// ticks from its own setting only. The spectrogram item follows the panel flag.
TEST (SetupMenu, CompanionAndSpectrogramItems)
{
    struct Case { WrapperType type; bool companionEnabled, standaloneOnTop; const char* text; bool ticked; };
    // The third and fifth rows switch on the other wrapper's setting and expect no tick, which
    // would fail if the item read the wrong flag.
    const Case cases[] {
        { juce::AudioProcessor::wrapperType_VST3, false, false, "Companion window", false },
        { juce::AudioProcessor::wrapperType_VST3, true, false, "Companion window", true },
        { juce::AudioProcessor::wrapperType_VST3, false, true, "Companion window", false },
        { juce::AudioProcessor::wrapperType_Standalone, false, true, "Always on top", true },
        { juce::AudioProcessor::wrapperType_Standalone, true, false, "Always on top", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.ticked ? " ticked" : ""));
        const auto processor = makeProcessor (c.type);
        processor->companionEnabled = c.companionEnabled;
        processor->standaloneOnTop = c.standaloneOnTop;
        // Borrows the expected tick as the panel flag, so the same five rows try the spectrogram
        // item both on and off.
        processor->spectrogramPanel = c.ticked;
        const auto menu = setupMenuOf (*processor);

        // Fixed positions from the list in TopLevelEntriesInOrder, counted from 0 with the header
        // and the separators included.
        EXPECT_EQ (menu[16].id, 9002);
        EXPECT_EQ (menu[16].text, juce::String (c.text));
        EXPECT_EQ (menu[16].ticked, c.ticked);
        EXPECT_EQ (menu[11].ticked, c.ticked);    // item 2200
        EXPECT_FALSE (menu[18].ticked);           // About never is
    }
}

// Every id is taken once, and the id looked up is the item shown.
TEST (SetupMenu, IdsAreUniqueAndLeadBackToTheirItems)
{
    std::set<int> seen;
    // A std::function, because the lambda calls itself by name for nested entries; it is captured
    // by reference and so sees the finished object when it runs.
    std::function<void (const std::vector<SetupEntry>&)> visit = [&] (const std::vector<SetupEntry>& entries)
    {
        for (const auto& e : entries)
        {
            // Comes before the kind check, as a submenu's own entry is skipped there and its items
            // would be skipped with it.
            visit (e.children);

            if (e.kind != SetupEntry::Kind::item)
                continue;

            // insert reports false in second when the id is already in the set, which is how a
            // duplicate shows, even between different submenus.
            EXPECT_TRUE (seen.insert (e.item.id).second) << e.item.id;
            const auto found = findSetupItem (e.item.id);
            // A failed assertion returns from this call of the lambda alone; the levels above
            // carry on with their remaining entries. It also keeps found from being dereferenced
            // while empty.
            ASSERT_TRUE (found.has_value()) << e.item.id;
            EXPECT_EQ (found->action, e.item.action);
            EXPECT_EQ (found->value, e.item.value);
        }
    };

    visit (setupMenuModel (false));
    // JUCE reports 0 for a menu dismissed without a choice, so no item may answer to it. 5555
    // stands for an id that no item carries.
    EXPECT_FALSE (findSetupItem (0).has_value());
    EXPECT_FALSE (findSetupItem (5555).has_value());
}

// The About box claims only checks that the automated tests of this build really run.
TEST (SetupMenu, AboutText)
{
    const auto lines = juce::StringArray::fromLines (aboutMessage());
    // Asserted because the lines below index up to 7; the blank lines between paragraphs count as
    // lines.
    ASSERT_EQ (lines.size(), 8);
    EXPECT_EQ (lines[0], "Ondrel Meter");
    EXPECT_EQ (lines[1], "Version 1.0.0 / First release / 21 October 2026");
    EXPECT_EQ (lines[2], "");
    EXPECT_TRUE (lines[3].containsIgnoreCase ("spectrogram") && lines[3].contains ("Pro detection"));
    EXPECT_EQ (lines[4], "");
    // Only the start and the end of this line are fixed, so the wording between them can change
    // without touching the test.
    EXPECT_TRUE (lines[5].startsWith ("Validation: "));
    EXPECT_TRUE (lines[5].endsWith ("True peak is an estimate."));
    EXPECT_EQ (lines[6], "");
    EXPECT_EQ (lines[7], "Varnholt");

    for (auto* unrun : { "110/110", "228/228", "Steinberg", "pluginval", "Ableton", "ASIO" })
        EXPECT_FALSE (aboutMessage().contains (unrun)) << unrun;

    // Wrapping the constants in juce::String makes the comparison one of characters; two plain
    // char pointers would be compared by address.
    EXPECT_EQ (juce::String (aboutTitle), "About Meter");
    EXPECT_EQ (juce::String (aboutButtonText), "Close");
}
} // namespace
