/*
 * Runs the track name search over window titles held in memory and checks both the name found and
 * the reads made on the way. A table of chains covers matching, trimming, cutting and the depth
 * limit, each row starting at window 1 and climbing through getParent. The fake logs every title
 * request, which lets the later tests prove where the search stopped. The last test enters through
 * a juce::Component instead of a window id.
 */
#include "editor/host_windows/TrackNameFromHostWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

// The search rules over a fake window chain: no window system involved.

namespace
{
/** Windows 1 … length, each the parent of the one before; the titles given, the others empty.
    It hands over whole titles whatever length is asked for, so the search must cut them itself.
*/
class FakeWindowChain final : public HostWindows
{
public:
    FakeWindowChain (NativeWindowId chainLength, std::map<NativeWindowId, juce::String> windowTitles)
        : length (chainLength), titles (std::move (windowTitles))
    {
    }

    juce::String getTitle (NativeWindowId window, int maxCharacters) const override
    {
        // Logged before the lookup, so windows without a title count as read too.
        titlesRead.push_back (window);
        largestTitleAskedFor = std::max (largestTitleAskedFor, maxCharacters);
        const auto found = titles.find (window);
        return found != titles.end() ? found->second : juce::String();
    }

    NativeWindowId getParent (NativeWindowId window) const override
    {
        // With length 3 this gives 1 → 2, 2 → 3, 3 → 0. Window 0 and ids past the end also have no
        // parent, so a climb always ends.
        return window != 0 && window < length ? window + 1 : 0;
    }

    // Only getTitle and getParent carry data. The other calls answer "nothing", so a search that
    // came to depend on one of them would show up as failing rows.
    NativeWindowId getTopLevel (NativeWindowId) const override { return 0; }
    std::optional<juce::Point<int>> getScreenPosition (NativeWindowId) const override { return {}; }
    NativeWindowId getOwner (NativeWindowId) const override { return 0; }
    bool exists (NativeWindowId) const override { return false; }
    bool isViewable (NativeWindowId) const override { return false; }
    bool isManaged (NativeWindowId) const override { return false; }
    bool isTakenIn (NativeWindowId) const override { return false; }
    bool hide (NativeWindowId) override { return false; }
    bool showWithoutActivating (NativeWindowId) override { return false; }

    // Mutable because getTitle is const in the interface but has to keep this log. The order of
    // entries is the order of the reads.
    mutable std::vector<NativeWindowId> titlesRead;
    mutable int largestTitleAskedFor = 0;

private:
    NativeWindowId length;
    std::map<NativeWindowId, juce::String> titles;
};

juce::String spaces (int count) { return juce::String::repeatedString (" ", count); }

struct ChainCase
{
    const char* description;
    NativeWindowId chainLength;
    // May hold ids beyond chainLength: "chain ends before a match" titles window 3 of a chain of
    // 2, which the climb must never reach.
    std::map<NativeWindowId, juce::String> titles;
    juce::String expected;
};

void PrintTo (const ChainCase& c, std::ostream* os) { *os << c.description; }

// The limit rows rest on the prefix "Ondrel Meter/" being 13 characters long, so 1023 - 13 = 1010
// are left for a name. The title is cut first and trimmed afterwards: 1009 spaces plus the prefix
// make 1022, and "X" is the last character kept; with 1010 spaces the cut falls right before "X"
// and a bare prefix remains. After 1020 spaces only "Ond" survives, which is no match, so the
// parent's title is used.
const std::vector<ChainCase> chainCases {
    { "own window titled", 3, { { 1, "Ondrel Meter/Lead Vocal" } }, "Lead Vocal" },
    { "parent titled", 3, { { 2, "Ondrel Meter/Lead Vocal" } }, "Lead Vocal" },
    { "nearest window wins", 3, { { 1, "Ondrel Meter/Own" }, { 2, "Ondrel Meter/Parent" } }, "Own" },
    { "spaces around prefix and name", 2, { { 1, "  Ondrel Meter/  Bass  " } }, "Bass" },
    { "tabs and line ends are white space", 1, { { 1, "\tOndrel Meter/Bass\r\n" } }, "Bass" },
    { "slashes inside the name stay", 1, { { 1, "Ondrel Meter/Drums/Kick" } }, "Drums/Kick" },
    { "prefix in other letter case", 1, { { 1, "ondrel meter/Lead" } }, "" },
    { "prefix in capitals", 1, { { 1, "ONDREL METER/Lead" } }, "" },
    { "other case skipped, search goes on", 3, { { 1, "ondrel meter/Lead" }, { 3, "Ondrel Meter/Keys" } }, "Keys" },
    { "hiding prefix is no track prefix", 1, { { 1, "Ondrel Meter - Lead" } }, "" },
    { "space before the slash", 1, { { 1, "Ondrel Meter /Lead" } }, "" },
    { "prefix not at the start", 1, { { 1, "Host: Ondrel Meter/Lead" } }, "" },
    { "bare prefix, then parent", 2, { { 1, "Ondrel Meter/" }, { 2, "Ondrel Meter/Keys" } }, "Keys" },
    { "prefix and spaces, then parent", 2, { { 1, "Ondrel Meter/   " }, { 2, "Ondrel Meter/Keys" } }, "Keys" },
    { "no title anywhere", 4, {}, "" },
    { "chain ends before a match", 2, { { 3, "Ondrel Meter/Beyond" } }, "" },
    { "16th window is read", 20, { { 16, "Ondrel Meter/Deep" } }, "Deep" },
    { "17th window is not read", 20, { { 17, "Ondrel Meter/Deep" } }, "" },
    { "non-ASCII name", 1, { { 1, juce::String (juce::CharPointer_UTF8 ("Ondrel Meter/Gesang \xc3\xa4\xc3\xb6 \xf0\x9f\x8e\xa4")) } },
      juce::String (juce::CharPointer_UTF8 ("Gesang \xc3\xa4\xc3\xb6 \xf0\x9f\x8e\xa4")) },
    { "long title cut to 1023 characters", 1, { { 1, "Ondrel Meter/" + juce::String::repeatedString ("a", 1500) } },
      juce::String::repeatedString ("a", 1023 - 13) },
    { "cut before trimming: name still inside the limit", 1, { { 1, spaces (1009) + "Ondrel Meter/X" } }, "X" },
    { "cut before trimming: name beyond the limit", 1, { { 1, spaces (1010) + "Ondrel Meter/X" } }, "" },
    { "cut before trimming: prefix beyond the limit", 2, { { 1, spaces (1020) + "Ondrel Meter/X" }, { 2, "Ondrel Meter/Y" } }, "Y" },
};

class TrackNameChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P (TrackNameChainTest, FindsTheExpectedName)
{
    const auto& c = GetParam();
    FakeWindowChain windows (c.chainLength, c.titles);
    EXPECT_EQ (trackNameFromWindowChain (windows, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P (TrackNameRules, TrackNameChainTest, ::testing::ValuesIn (chainCases),
                          [] (const auto& testInfo)
                          {
                              return juce::String (testInfo.param.description).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });

TEST (TrackNameRules, ReadsAtMostSixteenTitlesOfAtMost1023Characters)
{
    // Forty untitled windows: neither a match nor the end of the chain can stop the search, only
    // its own limit.
    FakeWindowChain windows (40, {});
    EXPECT_EQ (trackNameFromWindowChain (windows, 1), "");

    const std::vector<NativeWindowId> expected { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // Comparing the whole list also proves the order from the inside out and that no window was
    // read twice.
    EXPECT_EQ (windows.titlesRead, expected);
    EXPECT_EQ (windows.largestTitleAskedFor, 1023);
}

TEST (TrackNameRules, StopsReadingAtTheFirstMatch)
{
    // Window 3 would match as well, so reading on past the hit would leave a third entry in the
    // log.
    FakeWindowChain windows (10, { { 2, "Ondrel Meter/Pad" }, { 3, "Ondrel Meter/Other" } });
    EXPECT_EQ (trackNameFromWindowChain (windows, 1), "Pad");
    EXPECT_EQ (windows.titlesRead, (std::vector<NativeWindowId> { 1, 2 }));
}

TEST (TrackNameRules, NoWindowReadsNothing)
{
    // Window 1 has a matching title, so a search that started there in spite of the 0 would return
    // "Lead".
    FakeWindowChain windows (3, { { 1, "Ondrel Meter/Lead" } });
    EXPECT_EQ (trackNameFromWindowChain (windows, 0), "");
    EXPECT_TRUE (windows.titlesRead.empty());
}

TEST (TrackNameRules, ComponentWithoutPeerYieldsNothingAndAsksNoWindow)
{
    // Never put on the desktop or into a parent, so it has no peer and therefore no native window
    // to start from.
    juce::Component component;
    FakeWindowChain windows (3, { { 1, "Ondrel Meter/Lead" } });

    EXPECT_EQ (nativeWindowOf (component), 0u);
    EXPECT_EQ (trackNameFromHostWindow (component, windows), "");
    EXPECT_TRUE (windows.titlesRead.empty());
    // The overload without a window layer must give the same empty answer.
    EXPECT_EQ (trackNameFromHostWindow (component), "");
}
} // namespace
