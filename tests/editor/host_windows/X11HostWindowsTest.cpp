/*
 * Creates real windows on an X server and checks what X11HostWindows reports about them or does to
 * them. Each parameterised test runs twice, once per Connection, with the layer built anew in
 * SetUp. The windows and properties are made by the test as a separate client, so requests it
 * sends through Xlib directly have to be flushed with XSync before the layer is asked. Where a
 * window manager may have a hand in the result, the tests poll with waitFor instead of expecting
 * it at once.
 */
#include "X11TestDisplay.h" // first: it makes JUCE declare its X11 types

#include "editor/host_windows/platform/X11HostWindows.h"

#include <memory>
#include <string>
#include <vector>

// The X11 layer's own calls on real windows, through JUCE's connection and through a connection
// of the layer's own (both must see the windows another client, the host, made).

namespace
{
enum class Connection { juce, own };

void PrintTo (Connection c, std::ostream* os) { *os << (c == Connection::juce ? "JUCE's connection" : "own connection"); }

// GetParam picks the connection. A failed ASSERT in SetUp keeps the test body from running, so the
// bodies may use windows without checking it.
class X11HostWindowsCalls : public ::testing::TestWithParam<Connection>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (X11TestDisplay::available (x));

        // The constructor without a name goes through JUCE's connection; giving a display name
        // makes the layer open its own, here to the same server.
        if (GetParam() == Connection::juce)
            windows = std::make_unique<X11HostWindows>();
        else
            windows = std::make_unique<X11HostWindows> (juce::String (std::getenv ("DISPLAY")));

        ASSERT_TRUE (windows->isConnected());
    }

    X11TestDisplay x;
    // Declared after x, so it is destroyed before it.
    std::unique_ptr<X11HostWindows> windows;
};

TEST_P (X11HostWindowsCalls, ParentStopsBelowTheRoot)
{
    const auto chain = x.createChain (3); // inner, middle, outer

    EXPECT_EQ (windows->getParent (chain[0]), chain[1]);
    EXPECT_EQ (windows->getParent (chain[1]), chain[2]);
    // The outer window's parent in X is the root, but the root is reported as 0, the same as no
    // parent. A climb with getParent therefore ends here and never hands out the root.
    EXPECT_EQ (windows->getParent (chain[2]), 0u);
    EXPECT_EQ (windows->getParent (x.root()), 0u);
    EXPECT_EQ (windows->getParent (0), 0u);
}

TEST_P (X11HostWindowsCalls, TopLevelIsTheRootsChild)
{
    const auto chain = x.createChain (4);

    EXPECT_EQ (windows->getTopLevel (chain[0]), chain[3]);
    EXPECT_EQ (windows->getTopLevel (chain[2]), chain[3]);
    // A window directly below the root is its own top level; the root itself has none.
    EXPECT_EQ (windows->getTopLevel (chain[3]), chain[3]);
    EXPECT_EQ (windows->getTopLevel (x.root()), 0u);
}

TEST_P (X11HostWindowsCalls, TopLevelInsideAWindowManagerFrameIsTheManagedWindow)
{
    // A reparenting window manager puts a frame of its own between the root and the application's
    // window, and marks the application's window with WM_STATE.
    const auto chain = x.createChain (4); // editor, plug-in area, application window, frame
    // Marks the third window as the managed one. From the editor the answer must now be chain[2],
    // although chain[3] is the root's child. Asked about the frame itself, which has no WM_STATE,
    // the layer falls back to the root's child, the frame again.
    x.setLongProperty (chain[2], "WM_STATE", x.atom ("WM_STATE"), 1);

    EXPECT_EQ (windows->getTopLevel (chain[0]), chain[2]);
    EXPECT_EQ (windows->getTopLevel (chain[2]), chain[2]);
    EXPECT_EQ (windows->getTopLevel (chain[3]), chain[3]);

    // Without a window manager the simulated frame above is all that can be checked, and the test
    // ends as passed.
    if (! x.windowManagerRunning())
        return;

    // A real one: the frame it made is the root's child, the window it manages the top level.
    const auto managed = x.create();
    const auto inside = x.create (managed);
    // The manager reacts in its own time. readLongProperty gives -1 while the property is missing,
    // so this waits for the window to be taken over before its frame is looked up.
    ASSERT_TRUE (x.waitFor ([&] { return x.readLongProperty (managed, "WM_STATE") != -1; }));
    const auto frame = windows->getParent (managed);
    EXPECT_NE (frame, 0u);
    EXPECT_EQ (windows->getTopLevel (inside), managed);
    EXPECT_EQ (windows->getTopLevel (managed), managed);
    EXPECT_EQ (windows->getTopLevel (frame), frame);
}

TEST_P (X11HostWindowsCalls, ScreenPositionAddsUpEveryParent)
{
    // The last argument keeps a window manager from taking the window over; one that framed or
    // moved it would upset the exact coordinates below.
    const auto outer = x.create (0, true, false);
    const auto inner = x.create (outer);
    XMoveWindow (x.display, outer, 130, 70);
    XMoveWindow (x.display, inner, 10, 20);
    XSync (x.display, False);

    EXPECT_EQ (windows->getScreenPosition (outer), juce::Point<int> (130, 70));
    // The inner window's offset is relative to its parent: 130 + 10 = 140 and 70 + 20 = 90.
    EXPECT_EQ (windows->getScreenPosition (inner), juce::Point<int> (140, 90));
    // No window gives no value at all, since (0, 0) would be a valid position.
    EXPECT_EQ (windows->getScreenPosition (0), std::nullopt);
}

TEST_P (X11HostWindowsCalls, OwnerComesFromTransientFor)
{
    const auto main = x.create();
    const auto owned = x.create();
    const auto ownedByRoot = x.create();
    const auto unowned = x.create();

    XSetTransientForHint (x.display, owned, main);
    XSetTransientForHint (x.display, ownedByRoot, x.root());
    // Xlib only queues the hints. Without this, a layer on another connection could ask before the
    // server has them.
    XSync (x.display, False);

    EXPECT_EQ (windows->getOwner (owned), main);
    // A hint naming the root names no particular window as owner, so it counts as none.
    EXPECT_EQ (windows->getOwner (ownedByRoot), 0u);
    EXPECT_EQ (windows->getOwner (unowned), 0u);
    EXPECT_EQ (windows->getOwner (main), 0u);
}

TEST_P (X11HostWindowsCalls, ViewableOnlyWhenItAndItsAncestorsAreMapped)
{
    const auto shown = x.create (0, true);
    const auto unmapped = x.create (0, false);
    // Mapped itself but below an unmapped parent. It separates "viewable" from "mapped": a check
    // of the window's own state alone would wrongly accept it.
    const auto childOfUnmapped = x.create (unmapped, true);
    const auto unmappedChild = x.create (shown, false);

    EXPECT_TRUE (windows->isViewable (shown));
    EXPECT_FALSE (windows->isViewable (unmapped));
    EXPECT_FALSE (windows->isViewable (childOfUnmapped));
    EXPECT_FALSE (windows->isViewable (unmappedChild));

    // Being unmapped must not be mistaken for being gone.
    for (auto window : { shown, unmapped, childOfUnmapped, unmappedChild })
        EXPECT_TRUE (windows->exists (window));
}

TEST_P (X11HostWindowsCalls, HideAndShowWithoutTakingTheFocus)
{
    // Other test programs may share this X server and move the focus themselves, so the check is
    // that the focus never goes to the window being shown (or into it), not that it stays put.
    const auto focused = x.create();
    const auto host = x.create();
    const auto hostChild = x.create (host);
    XSetInputFocus (x.display, focused, RevertToPointerRoot, CurrentTime);
    XSync (x.display, False);

    // Hiding is checked without waiting, so it must have taken effect by the time hide returns.
    // Only the host is unmapped; the child drops out of view because its parent did.
    EXPECT_TRUE (windows->hide (host));
    EXPECT_TRUE (windows->exists (host));
    EXPECT_FALSE (windows->isViewable (host));
    EXPECT_FALSE (windows->isViewable (hostChild));

    // A window manager maps it when it gets to it.
    EXPECT_TRUE (windows->showWithoutActivating (host));
    EXPECT_TRUE (x.waitFor ([&] { return windows->isViewable (host); }));
    // The child kept its own mapped state while the host was hidden, so it comes back with the
    // host and needs no call of its own.
    EXPECT_TRUE (windows->isViewable (hostChild));
    EXPECT_NE (x.focusedWindow(), host);
    EXPECT_NE (x.focusedWindow(), hostChild);

    // What tells a window manager not to activate the window it maps.
    EXPECT_EQ (x.readLongProperty (host, "_NET_WM_USER_TIME"), 0);

    // Showing a shown window keeps it shown.
    EXPECT_TRUE (windows->showWithoutActivating (host));
    XSync (x.display, False);
    // Asked directly: waiting until it is viewable would also accept a window that vanished and
    // came back.
    EXPECT_TRUE (windows->isViewable (host));
}

TEST_P (X11HostWindowsCalls, UserTimeGoesWhereTheWindowSaysItIsKept)
{
    const auto host = x.create();
    const auto timeWindow = x.create (host, false);
    x.setLongProperty (host, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW, (long) timeWindow);
    // Starts at a nonzero value, so the 0 read back below must have been written by
    // showWithoutActivating.
    x.setLongProperty (timeWindow, "_NET_WM_USER_TIME", XA_CARDINAL, 12345);

    ASSERT_TRUE (windows->hide (host));
    EXPECT_TRUE (windows->showWithoutActivating (host));
    EXPECT_TRUE (x.waitFor ([&] { return windows->isViewable (host); }));
    EXPECT_EQ (x.readLongProperty (timeWindow, "_NET_WM_USER_TIME"), 0);
    // -1 means the property is missing: the time went to the named window only and not to the host
    // as well.
    EXPECT_EQ (x.readLongProperty (host, "_NET_WM_USER_TIME"), -1);

    // A time window that went away: the window's own property is used, and the show succeeds.
    x.destroy (timeWindow);
    // The host's _NET_WM_USER_TIME_WINDOW still holds the id of the destroyed window, so the layer
    // has to cope with a stale id here, not with a missing property.
    ASSERT_TRUE (windows->hide (host));
    EXPECT_TRUE (windows->showWithoutActivating (host));
    EXPECT_TRUE (x.waitFor ([&] { return windows->isViewable (host); }));
    EXPECT_EQ (x.readLongProperty (host, "_NET_WM_USER_TIME"), 0);
}

struct TitleCase
{
    const char* description;
    std::string netName;           // bytes of _NET_WM_NAME, "" = not set
    // A nullptr here is what leaves _NET_WM_NAME unset; the test looks at the type and not at the
    // bytes.
    const char* netNameType;       // its type
    std::string wmName;            // WM_NAME: the bytes, or UTF-8 text for compound text
    const char* wmNameType;        // STRING, UTF8_STRING, COMPOUND_TEXT, or nullptr = not set
    // Counts characters, not bytes: 1023 three-byte characters take 3069 bytes, so a reader that
    // stopped after 1023 bytes would return too little.
    int maxCharacters;
    std::string expectedUtf8;
};

// A _NET_WM_NAME of type UTF8_STRING wins over WM_NAME; an empty one or one of another type is
// passed over. The empty one is a single zero byte, which needs the explicit length. Literals are
// split before "e" because it is a hex digit and would otherwise be read as part of the \x9f
// escape.
const std::vector<TitleCase> titleCases {
    { "UTF-8 name", "Gr\xc3\xb6\xc3\x9f" "e \xf0\x9f\x8e\xa4", "UTF8_STRING", "", nullptr, 1023, "Gr\xc3\xb6\xc3\x9f" "e \xf0\x9f\x8e\xa4" },
    { "Latin-1 WM_NAME", "", nullptr, "Caf\xe9", "STRING", 1023, "Caf\xc3\xa9" },
    { "UTF-8 WM_NAME", "", nullptr, "Caf\xc3\xa9", "UTF8_STRING", 1023, "Caf\xc3\xa9" },
    { "compound text WM_NAME", "", nullptr, "Caf\xc3\xa9", "COMPOUND_TEXT", 1023, "Caf\xc3\xa9" },
    { "UTF-8 name before WM_NAME", "New", "UTF8_STRING", "Old", "STRING", 1023, "New" },
    { "empty UTF-8 name falls back", std::string ("\0", 1), "UTF8_STRING", "Old", "STRING", 1023, "Old" },
    { "UTF-8 name of another type ignored", "Wrong", "STRING", "Old", "STRING", 1023, "Old" },
    { "no title", "", nullptr, "", nullptr, 1023, "" },
    { "two-byte characters cut by count", repeated ("\xc3\xa9", 2000), "UTF8_STRING", "", nullptr, 1023, repeated ("\xc3\xa9", 1023) },
    { "three-byte characters cut by count", repeated ("\xe2\x82\xac", 2000), "UTF8_STRING", "", nullptr, 1023, repeated ("\xe2\x82\xac", 1023) },
    { "four-byte characters cut by count", repeated ("\xf0\x9f\x8e\xa4", 1100), "UTF8_STRING", "", nullptr, 1023, repeated ("\xf0\x9f\x8e\xa4", 1023) },
    { "Latin-1 cut by count", "", nullptr, repeated ("\xe9", 1500), "STRING", 1023, repeated ("\xc3\xa9", 1023) },
    { "small limit", "Lead Vocal", "UTF8_STRING", "", nullptr, 4, "Lead" },
    { "no characters wanted", "Lead Vocal", "UTF8_STRING", "", nullptr, 0, "" },
};

TEST_P (X11HostWindowsCalls, TitlesInEveryEncoding)
{
    for (const auto& c : titleCases)
    {
        SCOPED_TRACE (c.description);
        // A new window for each row, so no property is left over from the row before.
        const auto window = x.create();

        if (c.netNameType != nullptr)
            x.setProperty (window, "_NET_WM_NAME", x.atom (c.netNameType), c.netName);

        if (c.wmNameType != nullptr && std::string (c.wmNameType) == "COMPOUND_TEXT")
        {
            char* list[] = { const_cast<char*> (c.wmName.c_str()) };
            XTextProperty property {};
            // XCompoundTextStyle asks for compound text even where Latin-1 would do. A positive
            // result counts characters that could not be converted, so comparing with Success
            // rejects a partial conversion too.
            ASSERT_EQ (Xutf8TextListToTextProperty (x.display, list, 1, XCompoundTextStyle, &property), Success);
            ASSERT_EQ (property.encoding, x.atom ("COMPOUND_TEXT"));
            XSetWMName (x.display, window, &property);
            // Xlib allocated the converted text, and it is the caller's to free.
            XFree (property.value);
            XSync (x.display, False);
        }
        else if (c.wmNameType != nullptr)
        {
            x.setProperty (window, "WM_NAME", x.atom (c.wmNameType), c.wmName);
        }

        EXPECT_EQ (windows->getTitle (window, c.maxCharacters), juce::String (juce::CharPointer_UTF8 (c.expectedUtf8.c_str())));
    }
}

// Global because an Xlib error handler is a plain function without a context argument. The test
// resets it, since it runs once per connection in the same process.
int unexpectedErrors = 0;

int countUnexpectedError (::Display*, XErrorEvent*)
{
    ++unexpectedErrors;
    return 0;
}

TEST_P (X11HostWindowsCalls, ManagedWhileWmStateSaysNormalOrIconic)
{
    struct Case
    {
        const char* description;
        const char* type;   // nullptr: no WM_STATE
        long state;
        bool managed;
    };

    // Both the type and the value count: 1 (normal) and 3 (iconic) mean managed, while the same 1
    // stored as a CARDINAL does not.
    const Case cases[] {
        { "no WM_STATE", nullptr, 0, false },
        { "normal", "WM_STATE", 1, true },
        { "iconic", "WM_STATE", 3, true },
        { "withdrawn", "WM_STATE", 0, false },
        { "a state of no meaning", "WM_STATE", 2, false },
        { "not of the type WM_STATE", "CARDINAL", 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Never shown, so a window manager leaves it alone.
        const auto window = x.create (0, false, false);

        if (c.type != nullptr)
            x.setLongProperty (window, "WM_STATE", x.atom (c.type), c.state);

        XSync (x.display, False);
        EXPECT_EQ (windows->isManaged (window), c.managed);
        x.destroy (window);
        // Rows that were managed a moment ago must now answer false, so the state has to be read
        // from the server each time.
        EXPECT_FALSE (windows->isManaged (window));
    }
}

TEST_P (X11HostWindowsCalls, TakenInWhileIconicOrMappedInNormalStateButNotWhileBeingLetGoOf)
{
    // inAFrameNotShown is a window that is mapped while its parent is not, so it is not viewable
    // and yet not withdrawn.
    enum class Mapped { no, yes, inAFrameNotShown };

    struct Case
    {
        const char* description;
        long state;     // -1: no WM_STATE
        Mapped mapped;
        bool takenIn;
    };

    // Iconic is enough by itself; the normal state also needs the window itself to be mapped,
    // whatever its frame does. That is where isTakenIn parts from isManaged, which goes by
    // WM_STATE alone: "withdrawn by its client" still says normal but is no longer taken in.
    const Case cases[] {
        { "shown", NormalState, Mapped::yes, true },
        { "on another workspace: mapped, its frame not", NormalState, Mapped::inAFrameNotShown, true },
        { "iconic", IconicState, Mapped::no, true },
        { "withdrawn by its client, not let go of yet", NormalState, Mapped::no, false },
        { "let go of", WithdrawnState, Mapped::no, false },
        { "let go of, mapped again without a manager", WithdrawnState, Mapped::yes, false },
        { "no WM_STATE, mapped", -1, Mapped::yes, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Windows no window manager takes over, with the state a manager would give them.
        const auto frame = c.mapped == Mapped::inAFrameNotShown ? x.create (0, false, false) : 0;
        const auto window = x.create (frame, c.mapped != Mapped::no, false);

        if (c.state >= 0)
            x.setLongProperty (window, "WM_STATE", x.atom ("WM_STATE"), c.state);

        XSync (x.display, False);
        EXPECT_EQ (windows->isTakenIn (window), c.takenIn);
        // Destroying a window destroys its children, so the frame takes the window with it.
        x.destroy (frame != 0 ? frame : window);
        EXPECT_FALSE (windows->isTakenIn (window));
    }
}

TEST_P (X11HostWindowsCalls, WindowThatWentAwayAnswersNothing)
{
    const auto gone = x.create();
    // Destroyed along with its parent, never by name, so both ways of disappearing are covered.
    const auto goneChild = x.create (gone);
    x.setUtf8Title (gone, "Ondrel Meter/Gone");
    x.destroy (gone);

    // The process's own handler must neither see the layer's errors nor be replaced by it.
    unexpectedErrors = 0;
    // Counts errors instead of letting Xlib's default handler end the process. The previous
    // handler is kept so that it can be put back.
    const auto processHandler = XSetErrorHandler (&countUnexpectedError);

    for (auto window : { gone, goneChild })
    {
        EXPECT_FALSE (windows->exists (window));
        EXPECT_FALSE (windows->isViewable (window));
        EXPECT_FALSE (windows->isManaged (window));
        EXPECT_EQ (windows->getTitle (window, 1023), "");
        EXPECT_EQ (windows->getParent (window), 0u);
        EXPECT_EQ (windows->getTopLevel (window), 0u);
        EXPECT_EQ (windows->getOwner (window), 0u);
        EXPECT_EQ (windows->getScreenPosition (window), std::nullopt);
        EXPECT_FALSE (windows->hide (window));
        EXPECT_FALSE (windows->showWithoutActivating (window));
    }

    // XSetErrorHandler returns the handler it replaces, so this one call restores the process's
    // handler and proves that the counting one was still installed after all the layer's calls.
    EXPECT_EQ (XSetErrorHandler (processHandler), &countUnexpectedError);
    EXPECT_EQ (unexpectedErrors, 0);

    // The layer still works afterwards.
    const auto alive = x.create();
    EXPECT_TRUE (windows->exists (alive));
}

// Written out here because the texts from PrintTo contain spaces and an apostrophe, which test
// names may not.
INSTANTIATE_TEST_SUITE_P (X11, X11HostWindowsCalls, ::testing::Values (Connection::juce, Connection::own),
                          [] (const auto& testInfo) { return testInfo.param == Connection::juce ? "JuceConnection" : "OwnConnection"; });

} // namespace
