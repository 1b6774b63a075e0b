// The refresh loop's track-name poll on a real X display: the editor sits in a host's window whose
// title carries the track name, as hosts without a track-name report show it.
//
// The DSP module, which does not survive Xlib's None macro, comes first; then the X11 helpers,
// which must be the first to include JUCE's GUI module.
#include <juce_dsp/juce_dsp.h>

#include "editor/host_windows/X11TestDisplay.h"

#include "EditorTestSupport.h"

namespace
{
using namespace editor_test;

/** A host window with a title and, embedded in it, a component to put editors into. */
struct TitledHost
{
    explicit TitledHost (const std::string& title) { retitle (title); }

    void retitle (const std::string& title) { x.setUtf8Title (window, title); }

    X11TestDisplay x;
    ::Window window = X11TestDisplay::available (x) ? x.create() : 0;
    std::unique_ptr<EmbeddedComponent> embedded { window != 0 ? std::make_unique<EmbeddedComponent> (window) : nullptr };
};

/** An editor inside the host's component, ticked only by the test (no timer). */
struct Placed
{
    Placed (TitledHost& host, MeterEditor& e) : parent (host.embedded->component), editor (e)
    {
        editor.stopTimer();
        parent.addAndMakeVisible (editor);
    }

    ~Placed() { parent.removeChildComponent (&editor); }

    juce::Component& parent;
    MeterEditor& editor;
};

TEST (EditorRefreshWindow, HostEditorPollsItsWindowTitlesEveryFifteenthTick)
{
    TitledHost host ("Ondrel Meter/Lead Vocal");
    ASSERT_TRUE (X11TestDisplay::available (host.x));

    EditorHarness h;
    Placed placed (host, h.openHostEditor());
    auto a = h.access();
    ASSERT_EQ (a.trackNamePollCounter, 0);

    // Tick 0 polls at once.
    a.timerCallback();
    EXPECT_EQ (a.polledTrackName, "Lead Vocal");
    EXPECT_EQ (h.processor->getTrackDisplayName(), "Lead Vocal");
    EXPECT_EQ (a.trackNameLabel.getText(), "Lead Vocal");
    EXPECT_FALSE (a.trackNameLabel.isEditableOnDoubleClick());

    // Ticks 1 to 14 do not look again; tick 15 does.
    host.retitle ("Ondrel Meter/Bass");

    for (int tick = 1; tick < 15; ++tick)
    {
        a.timerCallback();
        ASSERT_EQ (a.polledTrackName, "Lead Vocal") << "tick " << tick;
    }

    a.timerCallback();
    EXPECT_EQ (a.polledTrackName, "Bass");
    EXPECT_EQ (a.trackNameLabel.getText(), "Bass");

    // A title without a name: the poll finds nothing and the processor keeps the last name.
    host.retitle ("Some other host window");

    for (int tick = 16; tick <= 30; ++tick)
        a.timerCallback();

    EXPECT_EQ (a.trackNamePollCounter, 31);
    EXPECT_TRUE (a.polledTrackName.isEmpty());
    EXPECT_EQ (a.trackNameLabel.getText(), "Bass");
}

TEST (EditorRefreshWindow, CompanionEditorPollsTheHostsEditor)
{
    TitledHost host ("Ondrel Meter/Lead Vocal");
    ASSERT_TRUE (X11TestDisplay::available (host.x));

    EditorHarness h;
    auto placed = std::make_unique<Placed> (host, h.openHostEditor());

    auto companion = std::make_unique<MeterEditor> (*h.processor, true);
    companion->stopTimer();
    MeterEditorTestAccess a (*companion);

    juce::DocumentWindow window ("Meter companion", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setContentNonOwned (companion.get(), true);

    a.timerCallback();
    EXPECT_EQ (a.polledTrackName, "Lead Vocal");
    EXPECT_EQ (window.getName(), "Meter companion - Lead Vocal");
    EXPECT_EQ (a.trackNameLabel.getText(), "Lead Vocal");

    // The host closes its editor: the companion has nothing to poll.
    placed.reset();
    h.closeEditor();
    ASSERT_EQ (h.processor->getActiveEditor(), nullptr);
    host.retitle ("Ondrel Meter/Bass");

    for (int tick = 1; tick <= 15; ++tick)
        a.timerCallback();

    EXPECT_EQ (a.polledTrackName, "Lead Vocal");
    EXPECT_EQ (window.getName(), "Meter companion - Lead Vocal");

    window.clearContentComponent();
    companion.reset();
}
} // namespace
