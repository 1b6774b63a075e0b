#include "X11TestDisplay.h" // first: it makes JUCE declare its X11 types

#include "editor/host_windows/TrackNameFromHostWindow.h"

#include <string>
#include <vector>

// The search on real X windows: a JUCE component whose peer is embedded in a chain of windows the
// test makes, as a host embeds the plug-in's editor in its own windows.

namespace
{
std::vector<std::string> titleAtPosition (size_t position, size_t chainLength, const std::string& title)
{
    // Position 1 is the component's own window, so the test's innermost window is position 2.
    std::vector<std::string> titles (chainLength);
    titles[position - 2] = title;
    return titles;
}

struct X11ChainCase
{
    const char* description;
    std::vector<std::string> titles; // UTF-8, the test's innermost window first; "" = untitled
    juce::String componentName;
    juce::String expected;
};

void PrintTo (const X11ChainCase& c, std::ostream* os) { *os << c.description; }

const std::vector<X11ChainCase> x11ChainCases {
    { "ParentTitled", { "Ondrel Meter/Lead Vocal" }, {}, "Lead Vocal" },
    { "PrefixInOtherCase", { "ondrel meter/Lead Vocal" }, {}, "" },
    { "TrimmedPrefixAndName", { "  Ondrel Meter/  Bass  " }, {}, "Bass" },
    { "BarePrefixThenParent", { "Ondrel Meter/", "", "Ondrel Meter/Keys" }, {}, "Keys" },
    { "OwnWindowBeforeParent", { "Ondrel Meter/Parent" }, "Ondrel Meter/Own", "Own" },
    { "SixteenthWindowRead", titleAtPosition (16, 20, "Ondrel Meter/Deep"), {}, "Deep" },
    { "SeventeenthWindowNotRead", titleAtPosition (17, 20, "Ondrel Meter/Deep"), {}, "" },
    { "LongTitleCut", { "Ondrel Meter/" + repeated ("\xc3\xa9", 2000) }, {},
      juce::String (juce::CharPointer_UTF8 (repeated ("\xc3\xa9", 1023 - 13).c_str())) },
    { "Utf8NameIntact", { "Ondrel Meter/Gesang Gr\xc3\xb6\xc3\x9f" "e \xe2\x80\x93 \xf0\x9f\x8e\xa4" }, {},
      juce::String (juce::CharPointer_UTF8 ("Gesang Gr\xc3\xb6\xc3\x9f" "e \xe2\x80\x93 \xf0\x9f\x8e\xa4")) },
};

class TrackNameFromX11Windows : public ::testing::TestWithParam<X11ChainCase>
{
protected:
    X11TestDisplay x;
};

TEST_P (TrackNameFromX11Windows, FindsTheExpectedName)
{
    ASSERT_TRUE (X11TestDisplay::available (x));

    const auto& c = GetParam();
    const auto chain = x.createChain (c.titles.size());

    for (size_t i = 0; i < chain.size(); ++i)
        if (! c.titles[i].empty())
            x.setUtf8Title (chain[i], c.titles[i]);

    EmbeddedComponent embedded (chain.front(), c.componentName);
    ASSERT_NE (nativeWindowOf (embedded.component), 0u);

    EXPECT_EQ (trackNameFromHostWindow (embedded.component), c.expected);
}

INSTANTIATE_TEST_SUITE_P (X11, TrackNameFromX11Windows, ::testing::ValuesIn (x11ChainCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.description); });

TEST (TrackNameFromX11Windows, TitleChangesAreSeenOnTheNextSearch)
{
    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));

    const auto host = x.create();
    EmbeddedComponent embedded (host);
    EXPECT_EQ (trackNameFromHostWindow (embedded.component), "");

    x.setUtf8Title (host, "Ondrel Meter/Bus 1");
    EXPECT_EQ (trackNameFromHostWindow (embedded.component), "Bus 1");

    x.setUtf8Title (host, "Ondrel Meter/Bus 2");
    EXPECT_EQ (trackNameFromHostWindow (embedded.component), "Bus 2");
}
} // namespace
