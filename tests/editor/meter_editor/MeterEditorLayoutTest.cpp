// The editor's controls laid out for its size and view, without a window.
#include "EditorTestSupport.h"

namespace
{
using namespace editor_test;
using IntRect = juce::Rectangle<int>;

// Opens the editor on a test harness and compares its child controls' bounds, visibility, text and
// enabled state with fixed expectations. The processor's settings are the input: a test changes
// one, has the editor laid out again and reads the controls. A setting changed on an open editor
// is followed by an explicit resized(), while one set before opening is picked up by the first
// layout.
TEST (EditorLayout, DefaultSizeInTheAllMetersView)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // The six buttons in the top row are 89 wide and 95 apart, which leaves gaps of 6: 589, 684,
    // 779 and so on up to 1064.
    const std::pair<juce::Component*, IntRect> cases[] {
        { &a.setupButton, { 589, 72, 89, 28 } },       { &a.resetButton, { 684, 72, 89, 28 } },
        { &a.pauseButton, { 779, 72, 89, 28 } },       { &a.scanButton, { 874, 72, 89, 28 } },
        { &a.exportButton, { 969, 72, 89, 28 } },      { &a.returnToLiveButton, { 1064, 72, 89, 28 } },
        { &a.companionToggle, { 958, 31, 198, 28 } },  { &a.trackNameLabel, { 380, 29, 554, 34 } },
        { &a.viewBox, { 196, 218, 200, 26 } },         { &a.clearPeaksButton, { 406, 218, 100, 26 } },
        { &a.holdBox, { 990, 288, 150, 24 } },         { &a.spectrogramButton, { 802, 541, 110, 22 } },
        { &a.clearFlagsButton, { 920, 541, 98, 22 } }, { &a.issueFlagsToggle, { 1026, 541, 112, 22 } },
    };

    for (auto [control, bounds] : cases)
    {
        EXPECT_EQ (control->getBounds(), bounds) << control->getBounds().toString();
        EXPECT_TRUE (control->isVisible());
    }
}

TEST (EditorLayout, StereoFieldView)
{
    EditorHarness h;
    // Set before the editor opens, so the first layout already uses this view and no resized() is
    // needed.
    h.processor->displayMode = 3;
    h.openHostEditor();
    auto a = h.access();

    EXPECT_EQ (a.holdBox.getBounds(), IntRect (752, 288, 150, 24));
    EXPECT_TRUE (a.holdBox.isVisible());
    EXPECT_FALSE (a.clearPeaksButton.isVisible());

    for (auto* control : std::initializer_list<juce::Component*> { &a.spectrogramButton, &a.clearFlagsButton, &a.issueFlagsToggle })
    {
        EXPECT_FALSE (control->isVisible());
        // Hidden controls are still given a position, so their bounds say nothing about whether
        // they show.
        EXPECT_EQ (control->getY(), 261);
    }
}

TEST (EditorLayout, FollowsTheEditorsSize)
{
    struct Case { int width, height; IntRect holdBox; int spectrumRowY; };
    // The hold box keeps its right edge 40 pixels from the editor's: 770 + 150 = 960 - 40, and
    // 1610 + 150 = 1800 - 40.
    const Case cases[] {
        { 960, 820, { 770, 288, 150, 24 }, 477 },
        { 1800, 1400, { 1610, 288, 150, 24 }, 785 },
    };

    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    for (const auto& c : cases)
    {
        // setSize() calls resized() itself when the size changes, as it does in both cases.
        editor.setSize (c.width, c.height);
        EXPECT_EQ (a.holdBox.getBounds(), c.holdBox);
        EXPECT_EQ (a.spectrogramButton.getY(), c.spectrumRowY);
        // The button row moves with the right edge and the track name takes up the change in
        // width. At 960 the Setup button is at 369 and the label is 334 wide; at the default 1180
        // they are at 589 and 554.
        EXPECT_EQ (a.setupButton.getBounds(), IntRect (c.width - 591, 72, 89, 28));
        EXPECT_EQ (a.trackNameLabel.getWidth(), c.width - 626);
    }
}

// The fixed controls show in every view, four are never shown, and the rest follow their panel.
TEST (EditorLayout, VisibilityPerView)
{
    // viewId is the mode clamped to 0-5, plus one, because a JUCE combo box uses id 0 for no
    // selection. Mode 9 becomes 5 and gives id 6; mode -1 becomes 0 and gives id 1.
    struct Case { int displayMode; int viewId; bool clearPeaks, holdBox, spectrumControls; };
    const Case cases[] {
        { 0, 1, true, true, true },   { 1, 2, true, false, false }, { 2, 3, false, false, true },
        { 3, 4, false, true, false }, { 4, 5, false, false, false }, { 5, 6, false, false, true },
        { 9, 6, false, false, true }, { -1, 1, true, true, true },
    };

    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.displayMode);
        h.processor->displayMode = c.displayMode;
        // The size stays the same here, so the layout has to be called for directly.
        editor.resized();

        for (auto* fixed : std::initializer_list<juce::Component*> { &a.setupButton, &a.resetButton, &a.pauseButton,
                                                                     &a.scanButton, &a.exportButton, &a.returnToLiveButton,
                                                                     &a.companionToggle, &a.trackNameLabel, &a.viewBox })
            EXPECT_TRUE (fixed->isVisible());

        for (auto* hidden : std::initializer_list<juce::Component*> { &a.profileBox, &a.targetSlider, &a.vuReferenceBox, &a.overModeBox })
        {
            EXPECT_FALSE (hidden->isVisible());
            // They stay children of the editor although they never show, so invisible must not be
            // confused with removed.
            EXPECT_EQ (hidden->getParentComponent(), &editor);
        }

        EXPECT_EQ (a.clearPeaksButton.isVisible(), c.clearPeaks);
        EXPECT_EQ (a.holdBox.isVisible(), c.holdBox);
        EXPECT_EQ (a.spectrogramButton.isVisible(), c.spectrumControls);
        EXPECT_EQ (a.clearFlagsButton.isVisible(), c.spectrumControls);
        EXPECT_EQ (a.issueFlagsToggle.isVisible(), c.spectrumControls);
        EXPECT_EQ (a.viewBox.getSelectedId(), c.viewId);

        // Laying out shows the clamped view but never stores it.
        EXPECT_EQ (h.processor->displayMode.load(), c.displayMode);
    }
}

TEST (EditorLayout, SpectrogramButtonNamesThePanelItSwitchesTo)
{
    struct Case { int view; bool spectrogramPanel; const char* text; };
    // The text names the other panel, not the current one. View 5 counts as showing the
    // spectrogram even with spectrogramPanel off, so it offers "Spectrum". The two cases for view
    // 2 differ only in the flag, which makes it the cause of the change.
    const Case cases[] { { 5, false, "Spectrum" }, { 2, false, "Spectrogram" }, { 2, true, "Spectrum" } };

    EditorHarness h;
    auto& editor = h.openHostEditor();

    for (const auto& c : cases)
    {
        h.processor->displayMode = c.view;
        h.processor->spectrogramPanel = c.spectrogramPanel;
        editor.resized();
        EXPECT_EQ (h.access().spectrogramButton.getButtonText(), juce::String (c.text)) << c.view << " " << c.spectrogramPanel;
    }
}

TEST (EditorLayout, ClearFlagsIsShownButDisabledWithoutIssueFlags)
{
    EditorHarness h;
    h.processor->showSpectrumIssues = false;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    // These are the three views that show the spectrum controls. In them the button is greyed out
    // rather than hidden, so the row keeps its shape.
    for (int view : { 0, 2, 5 })
    {
        h.processor->displayMode = view;
        editor.resized();
        EXPECT_TRUE (a.clearFlagsButton.isVisible()) << view;
        EXPECT_FALSE (a.clearFlagsButton.isEnabled()) << view;
    }

    // The editor is still in view 5 from the last lap, so only the flag differs. The button's
    // state is checked after the next layout.
    h.processor->showSpectrumIssues = true;
    editor.resized();
    EXPECT_TRUE (a.clearFlagsButton.isEnabled());
}

TEST (EditorLayout, ViewBoxSelectionDoesNotRunItsHandler)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();
    int calls = 0;
    // The counter takes the place of any handler set before, so it sees the calls that the layouts
    // below would cause.
    h.access().viewBox.onChange = [&calls] { ++calls; };

    // The laps take the selected id from 1 to 6, so the selection really changes while the handler
    // must stay silent.
    for (int view = 0; view < 6; ++view)
    {
        h.processor->displayMode = view;
        editor.resized();
    }

    EXPECT_EQ (calls, 0);
}
} // namespace
