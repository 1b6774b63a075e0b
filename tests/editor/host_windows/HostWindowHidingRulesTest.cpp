/*
 * Checks the decisions about when a host's window around the editor may be hidden, shown again,
 * watched until it is back, or hidden once more. The functions under test keep their state in
 * variables of the caller: the id of the hidden window, the id of the one being shown, and whether
 * it was seen let go of. Each test sets up a fake set of windows, passes it in with those
 * variables, and then compares both the variables and the requests the fake recorded. Most rules
 * are tables of cases, each run on a fresh fake, so that no case depends on the one before it.
 */
#include "editor/host_windows/HostWindowHiding.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

// The hide and show rules over fake windows: no window system involved.

namespace
{
// Zero means "no window" throughout, so the ids are non-zero, and they differ so that a mix-up
// shows in the value a failed check prints.
constexpr NativeWindowId editorWindow = 10;
constexpr NativeWindowId hostWindow = 20;
constexpr NativeWindowId mainWindow = 30;

// Filled by position in the tests, so the order of the fields matters. Initialisers with five
// values stop before takenIn, which then keeps its default of false.
struct FakeWindow
{
    juce::String title;
    NativeWindowId owner = 0;
    bool viewable = true;
    bool managed = false;       // held by a window manager
    NativeWindowId parent = 0;  // a window manager's frame, or 0 for a top-level window
    bool takenIn = false;       // held as a client the manager has taken in (not one being let go of)
};

/** Windows by id; the editor's window sits in topLevel. Every call that changes something is
    recorded. Titles are handed over whole, whatever length is asked for.
*/
class FakeHostWindows final : public HostWindows
{
public:
    juce::String getTitle (NativeWindowId window, int maxCharacters) const override
    {
        // Recorded even for an unknown window, hence the mutable field in a const method. A value
        // still at 0 afterwards proves that no title was asked for with a positive length.
        largestTitleAskedFor = std::max (largestTitleAskedFor, maxCharacters);
        const auto found = windows.find (window);
        return found != windows.end() ? found->second.title : juce::String();
    }

    NativeWindowId getParent (NativeWindowId window) const override
    {
        const auto found = windows.find (window);
        return found != windows.end() ? found->second.parent : 0;
    }

    // Knows the editor's window alone; another id, 0 included, has no top level. The answer does
    // not depend on the windows map, so a test can erase the host window and still have it named
    // here.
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

    bool isManaged (NativeWindowId window) const override
    {
        const auto found = windows.find (window);
        return found != windows.end() && found->second.managed;
    }

    bool isTakenIn (NativeWindowId window) const override
    {
        const auto found = windows.find (window);
        return found != windows.end() && found->second.takenIn;
    }

    // Records the request before looking whether the window exists, so a request for a destroyed
    // window shows up in the checks. It leaves viewable as it was: a test that needs the window
    // off the screen must set that itself.
    bool hide (NativeWindowId window) override
    {
        hidden.push_back (window);
        return exists (window);
    }

    // Like hide, this records the request and changes no state. A window thus stays unseen until
    // the test makes it viewable, which lets one test send several requests in a row.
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

// The starting point of the tests: the editor's top level is the host window (20), owned by the
// host's main window (30), with no window manager holding either. The defaults satisfy the
// conditions for hiding, so a test changes just the one it is about.
FakeHostWindows hostWindowTitled (const juce::String& title, NativeWindowId owner = mainWindow, bool viewable = true)
{
    FakeHostWindows fake;
    fake.windows[hostWindow] = { title, owner, viewable, false, 0 };
    fake.windows[mainWindow] = { "Host", 0, true, false, 0 };
    return fake;
}

struct HideCase
{
    const char* description;
    juce::String title;
    NativeWindowId owner;
    bool viewable;
    // The expected result: whether the window is hidden and its id remembered.
    bool hidden;
};

// GoogleTest finds this overload by the argument's type and prints the description in place of the
// raw bytes of the struct.
void PrintTo (const HideCase& c, std::ostream* os) { *os << c.description; }

// The first five cases meet all conditions; the later refusals each break one of them. The long
// titles show that length does not matter: the prefix "Ondrel Meter - " has 15 characters, and 15
// + 1009 = 1024, while "ondrel meter/" has 13, and 13 + 4987 = 5000.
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
    // Holds for the refused cases as well: the title is read with this limit even when the window
    // has no owner or is not shown.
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
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, and they must be unique. The digits are kept for that
                              // reason: without them, the titles of 1024 and 5000 characters would
                              // both become "titleofcharacters".
                              return juce::String (testInfo.param.description).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });

// Case is ignored, but spacing is not: a space before the slash or a doubled space between the
// words makes the title a different one.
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
    fake.windows[otherHostWindow] = { "Ondrel Meter - Track 2", mainWindow, true, false, 0 };
    fake.topLevel = otherHostWindow;
    // A non-zero id in hidden has to stop this call. If 21 replaced 20 here, nothing would
    // remember window 20 any more and it could not be shown again.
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
    // Still 0, so the call gave up before it asked for any title.
    EXPECT_EQ (fake.largestTitleAskedFor, 0);
}

// Here the editor has a window of its own, but no top level is found for it, so there is nothing
// whose title or owner could be judged.
TEST (HostWindowHiding, NoTopLevelWindowHidesNothing)
{
    auto fake = hostWindowTitled ("Ondrel Meter - Track 1");
    fake.topLevel = 0;
    NativeWindowId hidden = 0;
    hideHostWindow (fake, editorWindow, hidden);

    EXPECT_EQ (hidden, 0u);
    EXPECT_TRUE (fake.hidden.empty());
}

// The host window exists and holds the editor, so the only thing that holds the request back is
// the 0 in hidden.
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

// A show request consumes the remembered id whether or not the window may be shown. A kept id
// could later bring up a window that the host has since put to another use.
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

        // The top level still names the erased window, so its existence must be checked
        // separately. The fake records requests for missing windows too, which means the check has
        // to come before the request.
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

//==================================================================================================
// After the companion closes: the host window asked to show again, looked at on the ticks until it
// is seen on the screen.

constexpr NativeWindowId frame = 40;
// A top level that is neither the host window nor its frame: the host has moved the editor out.
constexpr NativeWindowId elsewhere = 22;

/** The host window and the editor's top level as one look finds them, and what the look does. */
struct Look
{
    bool exists, managed, viewable;
    NativeWindowId parent, editorTopLevel;
    // What this look is expected to do: asked means it sends one more show request, forgotten
    // means the id being shown is 0 afterwards.
    bool asked, forgotten;
    bool takenIn = false;
};

struct FollowCase
{
    const char* description;
    // Applied in order to the same fake, with one call for each look, so a later look can depend
    // on what an earlier one found.
    std::vector<Look> looks;
    NativeWindowId editor = editorWindow;   // the editor's own window, 0 when it is not on the screen
};

// The states, as a look finds them.
constexpr Look heldFromBefore { true, true, false, frame, hostWindow, false, false };
// Neither managed nor viewable, and still the editor's top level: the one state in which a new
// request is both needed and able to get through.
constexpr Look letGo { true, false, false, 0, hostWindow, true, false };
constexpr Look shown { true, true, true, frame, hostWindow, false, true };
constexpr Look takenInNotShown { true, true, false, frame, hostWindow, false, true, true };

// Gives the repeated looks followed by the closing ones: 15 times heldFromBefore and then letGo,
// letGo, shown makes 18 looks, of which two send a request.
std::vector<Look> repeated (const Look& look, int times, std::vector<Look> then)
{
    std::vector<Look> looks ((size_t) times, look);
    looks.insert (looks.end(), then.begin(), then.end());
    return looks;
}

TEST (HostWindowHiding, AWindowBeingShownIsAskedAgainOnlyOnceTheManagerHasLetGoAndUntilItIsSeenOnce)
{
    // The editor's top level decides between waiting and forgetting. With 22, another window, the
    // host window is forgotten; with 0, not found this time, or 40, the window's own frame, the
    // look neither asks nor forgets, and a later one may still ask.
    const FollowCase cases[] {
        { "no manager, the first request got through", { { true, false, true, 0, hostWindow, false, true } } },
        { "no manager, the first request lost", { letGo, { true, false, true, 0, hostWindow, false, true } } },
        { "manager holds it for five seconds of looks, then lets go and shows it",
          repeated (heldFromBefore, 15, { letGo, letGo, shown }) },
        { "manager lets go, then holds it again without showing it (iconic with its owner)",
          { heldFromBefore, letGo, { true, true, false, frame, hostWindow, false, true } } },
        { "manager takes it in again without showing it, never seen letting go (iconic, or on another workspace)",
          { heldFromBefore, heldFromBefore, takenInNotShown } },
        { "taken in without being shown at the first look", { takenInNotShown } },
        { "destroyed while the manager holds it", { heldFromBefore, { false, false, false, 0, 0, false, true } } },
        { "let go, and the host has moved its editor elsewhere", { { true, false, false, 0, elsewhere, false, true } } },
        { "let go, the editor's top level not found this time",
          { { true, false, false, 0, 0, false, false }, letGo, shown } },
        { "let go, still in a frame that now holds the editor", { { true, false, false, frame, frame, false, false }, letGo, shown } },
        { "editor not on the screen", { { true, false, false, 0, 0, false, false } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto fake = hostWindowTitled ("Ondrel Meter - Track 1", mainWindow, false);
        NativeWindowId beingShown = hostWindow;
        // Carried from look to look, because one look cannot tell the cases apart. A managed,
        // unseen window that is not taken in is waited for at first, but forgotten once an earlier
        // look has found it let go of.
        bool released = false;
        size_t asks = 0;

        for (size_t i = 0; i < c.looks.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& look = c.looks[i];
            auto& window = fake.windows[hostWindow];
            window.managed = look.managed;
            window.viewable = look.viewable;
            window.parent = look.parent;
            window.takenIn = look.takenIn;
            fake.topLevel = look.editorTopLevel;

            // Comes after the last use of window, since erasing the entry leaves that reference
            // dangling.
            if (! look.exists)
                fake.windows.erase (hostWindow);

            lookAtHostWindowBeingShown (fake, c.editor, beingShown, released);

            asks += look.asked ? 1 : 0;
            // Compared after each look and not just at the end, so a request sent one look too
            // early or too late fails at that look.
            EXPECT_EQ (fake.shown.size(), asks);
            EXPECT_EQ (beingShown, look.forgotten ? 0u : hostWindow);
        }

        // Forgotten, or still waiting: nothing changes by itself.
        const auto waiting = beingShown != 0;
        EXPECT_EQ (waiting, ! c.looks.back().forgotten);
        EXPECT_TRUE (fake.hidden.empty());

        if (! waiting)
        {
            // The fake is still as the last look left it, so nothing but the cleared id keeps this
            // call from sending a request.
            lookAtHostWindowBeingShown (fake, c.editor, beingShown, released);
            EXPECT_EQ (fake.shown.size(), asks);
        }
    }
}

struct HideAgainCase
{
    const char* description;
    bool exists, viewable;
    // alreadyHidden is the id remembered as hidden before the call, 0 for none.
    NativeWindowId editorTopLevel, alreadyHidden;
    bool hiddenAgain;
};

// hideHostWindow refuses a window that is not viewable, as one still on its way back is, so this
// case has its own function. The id being shown is cleared in all cases. It moves to hidden only
// if the window exists, is unseen, still holds the editor, and no other window is remembered: with
// 23 there already, hidden stays 23 and no request is sent.
TEST (HostWindowHiding, AWindowBeingShownAndNotSeenYetIsHiddenAgainWhenTheCompanionOpensAgain)
{
    constexpr NativeWindowId otherHidden = 23;
    const HideAgainCase cases[] {
        { "not seen yet", true, false, hostWindow, 0, true },
        { "seen on the screen meanwhile", true, true, hostWindow, 0, false },
        { "destroyed", false, false, hostWindow, 0, false },
        { "no longer holding the editor", true, false, elsewhere, 0, false },
        { "another window hidden already", true, false, hostWindow, otherHidden, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto fake = hostWindowTitled ("Ondrel Meter - Track 1", mainWindow, c.viewable);
        fake.topLevel = c.editorTopLevel;

        if (! c.exists)
            fake.windows.erase (hostWindow);

        NativeWindowId beingShown = hostWindow, hidden = c.alreadyHidden;
        hideHostWindowBeingShownAgain (fake, editorWindow, beingShown, hidden);

        EXPECT_EQ (beingShown, 0u);
        EXPECT_EQ (hidden, c.hiddenAgain ? hostWindow : c.alreadyHidden);
        EXPECT_EQ (fake.hidden, c.hiddenAgain ? std::vector<NativeWindowId> { hostWindow } : std::vector<NativeWindowId> {});
        EXPECT_TRUE (fake.shown.empty());
    }
}

// The window is unseen, unmanaged and holds the editor, the very state in which a look would send
// a request if the id were 20. With 0, both functions must leave it alone.
TEST (HostWindowHiding, NothingBeingShownIsNothingToLookAtOrHideAgain)
{
    auto fake = hostWindowTitled ("Ondrel Meter - Track 1", mainWindow, false);
    NativeWindowId beingShown = 0, hidden = 0;
    bool released = false;

    lookAtHostWindowBeingShown (fake, editorWindow, beingShown, released);
    hideHostWindowBeingShownAgain (fake, editorWindow, beingShown, hidden);

    EXPECT_EQ (hidden, 0u);
    EXPECT_TRUE (fake.shown.empty());
    EXPECT_TRUE (fake.hidden.empty());
}
} // namespace
