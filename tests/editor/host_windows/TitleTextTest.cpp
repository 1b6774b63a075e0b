/*
 * Feeds raw title bytes to titleFromUtf8 and titleFromLatin1 and compares the results with the
 * expected characters, then questions an X11HostWindows that could not connect. The UTF-8 rows
 * form a table run as one parameterised test, with expectations written as code points so that the
 * outcome for broken input can be stated exactly. None of it needs an X server.
 */
#include "editor/host_windows/platform/TitleText.h"
#include "editor/host_windows/platform/X11HostWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Decoding of title bytes as the window system stores them, and the layer without a display.

namespace
{
// The length is passed along, so the vector needs no closing zero.
juce::String fromCodePoints (std::vector<juce::juce_wchar> codePoints)
{
    return juce::String (juce::CharPointer_UTF32 (codePoints.data()), codePoints.size());
}

// U+FFFD, the replacement character. The rows fix how many stand for one broken stretch: e0 80 af
// gives one, c0 af gives two, and e2 82 before 'x' gives one and keeps the 'x'.
constexpr juce::juce_wchar bad = 0xfffd;

struct Utf8Case
{
    const char* description;
    std::string bytes;
    int maxCharacters;
    // Tells the decoder that the bytes stop short of the whole title. An incomplete last character
    // is then dropped (e2 82 after "ab" leaves "ab"); when false it becomes U+FFFD (c3 after "ab"
    // gives three characters).
    bool wasCut;
    std::vector<juce::juce_wchar> expected;
};

void PrintTo (const Utf8Case& c, std::ostream* os) { *os << c.description; }

const std::vector<Utf8Case> utf8Cases {
    { "ascii", "Lead", 1023, false, { 'L', 'e', 'a', 'd' } },
    { "two and three byte", "\xc3\xa4\xe2\x82\xac", 1023, false, { 0xe4, 0x20ac } },
    { "four byte is one character", "\xf0\x9f\x8e\xa4!", 1023, false, { 0x1f3a4, '!' } },
    { "cut at the character limit, not at bytes", "\xc3\xa4\xc3\xb6\xc3\xbc", 2, false, { 0xe4, 0xf6 } },
    { "zero byte ends the text", std::string ("ab\0cd", 5), 1023, false, { 'a', 'b' } },
    { "stray continuation byte", "a\x80z", 1023, false, { 'a', bad, 'z' } },
    { "overlong two byte", "\xc0\xaf", 1023, false, { bad, bad } },
    { "overlong three byte", "\xe0\x80\xaf", 1023, false, { bad } },
    { "surrogate half", "\xed\xa0\x80", 1023, false, { bad } },
    { "beyond U+10FFFF", "\xf4\x90\x80\x80", 1023, false, { bad } },
    { "invalid lead byte", "\xff", 1023, false, { bad } },
    { "sequence broken by ascii", "\xe2\x82x", 1023, false, { bad, 'x' } },
    { "incomplete at the end of the text", "ab\xc3", 1023, false, { 'a', 'b', bad } },
    { "incomplete where the reader stopped", "ab\xe2\x82", 1023, true, { 'a', 'b' } },
    { "no characters wanted", "abc", 0, false, {} },
    { "negative limit", "abc", -1, false, {} },
    { "empty", "", 1023, false, {} },
};

class Utf8TitleTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P (Utf8TitleTest, DecodesToTheExpectedCharacters)
{
    const auto& c = GetParam();
    EXPECT_EQ (titleFromUtf8 (c.bytes.data(), c.bytes.size(), c.maxCharacters, c.wasCut), fromCodePoints (c.expected));
}

INSTANTIATE_TEST_SUITE_P (TitleText, Utf8TitleTest, ::testing::ValuesIn (utf8Cases),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest allows only letters, digits and underscores here, so
                              // "beyond U+10FFFF" becomes "beyondU10FFFF". Descriptions must still
                              // differ once stripped, because test names have to be unique.
                              return juce::String (testInfo.param.description).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });

TEST (TitleText, Latin1BytesAreCharacters)
{
    const std::string cafe ("Caf\xe9 \xff", 6);
    EXPECT_EQ (titleFromLatin1 (cafe.data(), cafe.size(), 1023), fromCodePoints ({ 'C', 'a', 'f', 0xe9, ' ', 0xff }));
    EXPECT_EQ (titleFromLatin1 (cafe.data(), cafe.size(), 3), "Caf");

    const std::string withZero ("ab\0cd", 5);
    EXPECT_EQ (titleFromLatin1 (withZero.data(), withZero.size(), 1023), "ab");
    // The size is 4 on purpose: a null pointer must be caught even when the size claims there are
    // bytes.
    EXPECT_EQ (titleFromLatin1 (nullptr, 4, 1023), "");
}

TEST (TitleText, NullBytesAreNoTitle)
{
    EXPECT_EQ (titleFromUtf8 (nullptr, 4, 1023, false), "");
}

// Without a connection every call answers "nothing" and nothing crashes.
TEST (X11HostWindowsWithoutDisplay, EveryCallAnswersNothing)
{
    for (const auto* name : { ":987654", "not a display" })
    {
        SCOPED_TRACE (name);
        X11HostWindows windows (name);

        EXPECT_FALSE (windows.isConnected());

        // Zero and two nonzero ids, so that the answers are seen to come from the missing
        // connection and not just from a check for window 0.
        for (NativeWindowId window : { NativeWindowId (0), NativeWindowId (1), NativeWindowId (0x400001) })
        {
            EXPECT_EQ (windows.getTitle (window, 1023), "");
            EXPECT_EQ (windows.getParent (window), 0u);
            EXPECT_EQ (windows.getTopLevel (window), 0u);
            EXPECT_EQ (windows.getOwner (window), 0u);
            EXPECT_FALSE (windows.exists (window));
            EXPECT_FALSE (windows.isViewable (window));
            EXPECT_FALSE (windows.hide (window));
            EXPECT_FALSE (windows.showWithoutActivating (window));
        }
    }
}
} // namespace
