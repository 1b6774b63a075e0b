#include "editor/host_windows/HostWindowHiding.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

// The hide and show rules over fake windows: no window system involved.

namespace
{
constexpr NativeWindowId editorWindow = 10;
constexpr NativeWindowId hostWindow = 20;
constexpr NativeWindowId mainWindow = 30;

struct FakeWindow
{
    juce::String title;
    NativeWindowId owner = 0;
    bool viewable = true;
};

/** Windows by id; the editor's window sits in topLevel. Every call that changes something is
    recorded. Titles are handed over whole, whatever length is asked for.
*/
class FakeHostWindows final : public HostWindows
{
public:
    juce::String getTitle (NativeWindowId window, int maxCharacters) const override
    {
        largestTitleAskedFor = std::max (largestTitleAskedFor, maxCharacters);
        const auto found = windows.find (window);
        return found != windows.end() ? found->second.title : juce::String();
    }

    NativeWindowId getParent (NativeWindowId) const override { return 0; }

    NativeWindowId getTopLevel (NativeWindowId window) const override
    {
        return window == editorWindow ? topLevel : 0;
    }

    std::optional<juce::Point<int>> getScreenPosition (NativeWindowId) const override { return {}; }

    NativeWindowId getOwner (NativeWindowId window) const override
    {
        const auto found = windows.find (window);
        return found != windows.end() ? found->second.owner : 0;
    }

    bool exists (NativeWindowId window) const override { return windows.count (window) != 0; }

    bool isViewable (NativeWindowId window) const override
    {
        const auto found = windows.find (window);
        return found != windows.end() && found->second.viewable;
    }

    bool hide (NativeWindowId window) override
    {
        hidden.push_back (window);
        return exists (window);
    }

    bool showWithoutActivating (NativeWindowId window) override
    {
        shown.push_back (window);
        return exists (window);
    }

    std::map<NativeWindowId, FakeWindow> windows;
    NativeWindowId topLevel = hostWindow;
    std::vector<NativeWindowId> hidden, shown;
    mutable int largestTitleAskedFor = 0;
};

FakeHostWindows hostWindowTitled (const juce::String& title, NativeWindowId owner = mainWindow, bool viewable = true)
{
    FakeHostWindows fake;
    fake.windows[hostWindow] = { title, owner, viewable };
    fake.windows[mainWindow] = { "Host", 0, true };
    return fake;
}

struct HideCase
{
    const char* description;
    juce::String title;
    NativeWindowId owner;
    bool viewable;
    bool hidden;
};

void PrintTo (const HideCase& c, std::ostream* os) { *os << c.description; }

const std::vector<HideCase> hideCases {
    { "dash prefix", "Ondrel Meter - Track 1", mainWindow, true, true },
    { "slash prefix", "Ondrel Meter/Track 1", mainWindow, true, true },
    { "dash prefix in lower case", "ondrel meter - track 1", mainWindow, true, true },
    { "slash prefix in capitals", "ONDREL METER/TRACK 1", mainWindow, true, true },
    { "prefix alone", "Ondrel Meter - ", mainWindow, true, true },
    { "no owner", "Ondrel Meter - Track 1", 0, true, false },
    { "not shown", "Ondrel Meter - Track 1", mainWindow, false, false },
    { "other title", "Track 1 - Ondrel Meter", mainWindow, true, false },
    { "product name alone", "Ondrel Meter", mainWindow, true, false },
    { "dash without space", "Ondrel Meter-Track 1", mainWindow, true, false },
    { "en dash", juce::String (juce::CharPointer_UTF8 ("Ondrel Meter \xe2\x80\x93 Track 1")), mainWindow, true, false },
    { "leading space", " Ondrel Meter - Track 1", mainWindow, true, false },
    { "empty title", "", mainWindow, true, false },
    { "title of 1024 characters", "Ondrel Meter - " + juce::String::repeatedString ("x", 1009), mainWindow, true, true },
    { "title of 5000 characters", "ondrel meter/" + juce::String::repeatedString ("x", 4987), mainWindow, true, true },
};

class HostWindowHideRules : public ::testing::TestWithParam<HideCase> {};

TEST_P (HostWindowHideRules, HidesOnlyAnOwnedShownMeterWindow)
{
    const auto& c = GetParam();
    auto fake = hostWindowTitled (c.title, c.owner, c.viewable);
    NativeWindowId hidden = 0;

    hideHostWindow (fake, editorWindow, hidden);

    EXPECT_EQ (hidden, c.hidden ? hostWindow : 0u);
    EXPECT_EQ (fake.hidden, c.hidden ? std::vector<NativeWindowId> { hostWindow } : std::vector<NativeWindowId> {});
    EXPECT_EQ (fake.largestTitleAskedFor, maxHostWindowTitleCharacters);
    EXPECT_TRUE (fake.shown.empty());

    // A window that was not hidden is not remembered, so a show request does nothing.
    showHostWindow (fake, editorWindow, hidden);
    EXPECT_EQ (hidden, 0u);
    EXPECT_EQ (fake.shown, c.hidden ? std::vector<NativeWindowId> { hostWindow } : std::vector<NativeWindowId> {});
}

INSTANTIATE_TEST_SUITE_P (HostWindowHiding, HostWindowHideRules, ::testing::ValuesIn (hideCases),
                          [] (const auto& testInfo)
                          {
                              return juce::String (testInfo.param.description).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });

TEST (HostWindowHiding, TitlePrefixes)
{
    EXPECT_TRUE (isHostWindowTitleForMeter ("Ondrel Meter/"));
    EXPECT_TRUE (isHostWindowTitleForMeter ("oNdReL mEtEr - x"));
    EXPECT_FALSE (isHostWindowTitleForMeter ("Ondrel Meter /x"));
    EXPECT_FALSE (isHostWindowTitleForMeter ("Ondrel  Meter - x"));
}

TEST (HostWindowHiding, SecondHideWhileHiddenChangesNothing)
{
    auto fake = hostWindowTitled ("Ondrel Meter - Track 1");
    NativeWindowId hidden = 0;
    hideHostWindow (fake, editorWindow, hidden);
    ASSERT_EQ (hidden, hostWindow);

    // Even when the editor now sits in another matching window: the first one is what to show.
    constexpr NativeWindowId otherHostWindow = 21;
    fake.windows[otherHostWindow] = { "Ondrel Meter - Track 2", mainWindow, true };
    fake.topLevel = otherHostWindow;
    hideHostWindow (fake, editorWindow, hidden);

    EXPECT_EQ (hidden, hostWindow);
    EXPECT_EQ (fake.hidden, std::vector<NativeWindowId> { hostWindow });
}

TEST (HostWindowHiding, EditorNotOnScreenHidesNothing)
{
    auto fake = hostWindowTitled ("Ondrel Meter - Track 1");
    NativeWindowId hidden = 0;
    hideHostWindow (fake, 0, hidden);

    EXPECT_EQ (hidden, 0u);
    EXPECT_TRUE (fake.hidden.empty());
    EXPECT_EQ (fake.largestTitleAskedFor, 0);
}

TEST (HostWindowHiding, NoTopLevelWindowHidesNothing)
{
    auto fake = hostWindowTitled ("Ondrel Meter - Track 1");
    fake.topLevel = 0;
    NativeWindowId hidden = 0;
    hideHostWindow (fake, editorWindow, hidden);

    EXPECT_EQ (hidden, 0u);
    EXPECT_TRUE (fake.hidden.empty());
}

TEST (HostWindowHiding, ShowWhenNothingIsHiddenChangesNothing)
{
    auto fake = hostWindowTitled ("Ondrel Meter - Track 1");
    NativeWindowId hidden = 0;
    showHostWindow (fake, editorWindow, hidden);

    EXPECT_EQ (hidden, 0u);
    EXPECT_TRUE (fake.shown.empty());
}

struct ShowCase
{
    const char* description;
    NativeWindowId editorTopLevelAtShow;
    bool hostWindowStillExists;
    NativeWindowId editorWindowAtShow;
    bool shown;
};

TEST (HostWindowHiding, ShowsOnlyAWindowThatStillHoldsTheEditorAndForgetsItAlways)
{
    constexpr NativeWindowId elsewhere = 22;
    const ShowCase cases[] {
        { "still the editor's window", hostWindow, true, editorWindow, true },
        { "host moved the editor elsewhere", elsewhere, true, editorWindow, false },
        { "host window destroyed", hostWindow, false, editorWindow, false },
        { "editor no longer on screen", hostWindow, true, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto fake = hostWindowTitled ("Ondrel Meter - Track 1");
        NativeWindowId hidden = 0;
        hideHostWindow (fake, editorWindow, hidden);
        ASSERT_EQ (hidden, hostWindow);

        fake.topLevel = c.editorTopLevelAtShow;

        if (! c.hostWindowStillExists)
            fake.windows.erase (hostWindow);

        showHostWindow (fake, c.editorWindowAtShow, hidden);
        EXPECT_EQ (hidden, 0u);
        EXPECT_EQ (fake.shown, c.shown ? std::vector<NativeWindowId> { hostWindow } : std::vector<NativeWindowId> {});

        // Forgotten: a second show request does nothing, even once the editor is back.
        fake.topLevel = hostWindow;
        showHostWindow (fake, editorWindow, hidden);
        EXPECT_EQ (fake.shown.size(), c.shown ? 1u : 0u);
    }
}
} // namespace
