// The refresh loop's control synchronisation and track name, driven by a real processor; each test
// calls the tick itself. The message loop runs only where a test waits for the timer or for
// notifications that must not come.
#include "RefreshTestSupport.h"

#include "ActionTestSupport.h"

#include <functional>
#include <set>
#include <string>

namespace
{
using namespace editor_test;
using namespace refresh_test;
using IntRect = juce::Rectangle<int>;

//==================================================================================================
// The timer

TEST_F (EditorRefresh, TheTimerRunsTheTickThirtyTimesASecond)
{
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 1000 / 30);

    play (p, source, 4 * snapshotLength);

    // Once the message loop runs, the timer drains the queue by itself.
    for (int waited = 0; a.currentSnapshot.counter != lastCounter (p) && waited < 100; ++waited)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (a.currentSnapshot.counter, lastCounter (p));
    EXPECT_GT (a.trackNamePollCounter, 0);
}

//==================================================================================================
// Controls and layout

TEST_F (EditorRefresh, FirstTickLaysOutAgainAndPollsTheTrackName)
{
    ASSERT_EQ (a.layoutView, -1);
    ASSERT_EQ (a.trackNamePollCounter, 0);

    // Bounds the layout would not give: the first tick must lay out even though the view is the same.
    a.setupButton.setBounds (0, 0, 1, 1);
    a.timerCallback();
    EXPECT_EQ (a.layoutView, 0);
    EXPECT_EQ (a.setupButton.getBounds(), IntRect (589, 72, 89, 28));
    EXPECT_EQ (a.trackNamePollCounter, 1);

    // Same view: no layout.
    a.setupButton.setBounds (0, 0, 1, 1);
    a.timerCallback();
    EXPECT_EQ (a.setupButton.getBounds(), IntRect (0, 0, 1, 1));

    // Another view: laid out for it.
    p.displayMode = 3;
    a.timerCallback();
    EXPECT_EQ (a.layoutView, 3);
    EXPECT_EQ (a.setupButton.getBounds(), IntRect (589, 72, 89, 28));
    EXPECT_EQ (a.holdBox.getBounds(), IntRect (752, 288, 150, 24));
    EXPECT_EQ (a.trackNamePollCounter, 3);

    // Out of range: clamped, and 9 and 5 are the same view.
    p.displayMode = 9;
    a.timerCallback();
    EXPECT_EQ (a.layoutView, 5);
    a.setupButton.setBounds (0, 0, 1, 1);
    p.displayMode = 5;
    a.timerCallback();
    EXPECT_EQ (a.setupButton.getBounds(), IntRect (0, 0, 1, 1));
}

// The controls' own actions run on top of the counting, so a notification that slipped through
// would also store a setting: the saved state must come out of every tick as it went in. Waiting
// messages are delivered before counting, so an asynchronous notification is caught as well.
TEST_F (EditorRefresh, ControlsFollowTheSettingsWithoutNotifications)
{
    int notifications = 0;
    const auto counting = [&notifications] (std::function<void()> action)
    {
        return [&notifications, action]
        {
            ++notifications;

            if (action)
                action();
        };
    };

    for (auto* box : { &a.profileBox, &a.viewBox, &a.vuReferenceBox, &a.holdBox, &a.overModeBox })
        box->onChange = counting (box->onChange);

    for (auto* button : std::initializer_list<juce::Button*> { &a.issueFlagsToggle, &a.companionToggle })
        button->onClick = counting (button->onClick);

    a.targetSlider.onValueChange = counting (a.targetSlider.onValueChange);

    const auto tickWithoutNotifications = [&]
    {
        const auto before = savedState (p);
        a.timerCallback();
        deliverMessages();
        EXPECT_EQ (notifications, 0);
        EXPECT_EQ (changedSettings (before, savedState (p)), std::set<std::string> {});
    };

    p.showSpectrumIssues = false;
    p.spectrogramPanel = true;
    p.vuReference = -17.5f;
    p.vuOverMode = 1;
    p.profile = 2;
    p.target = -20.5f;
    p.stereoPersistence = 2.0f;
    p.companionEnabled = true;
    tickWithoutNotifications();

    EXPECT_FALSE (a.issueFlagsToggle.getToggleState());
    EXPECT_FALSE (a.clearFlagsButton.isEnabled());
    EXPECT_EQ (a.spectrogramButton.getButtonText(), "Spectrum");
    EXPECT_EQ (a.vuReferenceBox.getSelectedId(), 8);    // truncated toward zero: -17
    EXPECT_EQ (a.overModeBox.getSelectedId(), 2);
    EXPECT_EQ (a.profileBox.getSelectedId(), 3);
    EXPECT_DOUBLE_EQ (a.targetSlider.getValue(), -20.5);
    EXPECT_EQ (a.holdBox.getSelectedId(), 5);
    EXPECT_TRUE (a.companionToggle.getToggleState());

    // A hold outside the table leaves the box alone; the spectrogram view always offers "Spectrum".
    p.stereoPersistence = 0.75f;
    p.showSpectrumIssues = true;
    p.spectrogramPanel = false;
    p.vuReference = -18.0f;
    tickWithoutNotifications();

    EXPECT_EQ (a.holdBox.getSelectedId(), 5);
    EXPECT_TRUE (a.issueFlagsToggle.getToggleState());
    EXPECT_TRUE (a.clearFlagsButton.isEnabled());
    EXPECT_EQ (a.spectrogramButton.getButtonText(), "Spectrogram");
    EXPECT_EQ (a.vuReferenceBox.getSelectedId(), 7);

    // Another view: the tick lays the editor out, which selects the view box's item.
    p.displayMode = 5;
    tickWithoutNotifications();
    EXPECT_EQ (a.spectrogramButton.getButtonText(), "Spectrum");
    EXPECT_EQ (a.viewBox.getSelectedId(), 6);

    // Laid out again, as for a new size: the view box is set again.
    a.viewBox.setSelectedId (1, juce::dontSendNotification);
    const auto before = savedState (p);
    editor.resized();
    deliverMessages();
    EXPECT_EQ (a.viewBox.getSelectedId(), 6);
    EXPECT_EQ (notifications, 0);
    EXPECT_EQ (savedState (p), before);

    // Every entry of the hold table selects its item.
    for (int i = 0; i < 6; ++i)
    {
        const float holds[] { 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 5.0f };
        p.stereoPersistence = holds[i];
        tickWithoutNotifications();
        EXPECT_EQ (a.holdBox.getSelectedId(), i + 1);
    }
}

TEST (EditorRefreshStandalone, StandaloneWindowFollowsAlwaysOnTop)
{
    EditorHarness h (juce::AudioProcessor::wrapperType_Standalone);
    auto& editor = h.openHostEditor();
    auto a = h.access();

    // A tick outside any window changes nothing.
    h.processor->standaloneOnTop = true;
    a.timerCallback();
    EXPECT_TRUE (a.companionToggle.getToggleState());

    {
        juce::DocumentWindow window ("Ondrel Meter", juce::Colours::black, juce::DocumentWindow::allButtons, false);
        window.setContentNonOwned (&editor, true);
        ASSERT_FALSE (window.isAlwaysOnTop());

        a.timerCallback();
        EXPECT_TRUE (window.isAlwaysOnTop());

        h.processor->standaloneOnTop = false;
        a.timerCallback();
        EXPECT_FALSE (window.isAlwaysOnTop());
        EXPECT_FALSE (a.companionToggle.getToggleState());

        // The companion flag means nothing to the standalone toggle.
        h.processor->companionEnabled = true;
        a.timerCallback();
        EXPECT_FALSE (a.companionToggle.getToggleState());

        window.clearContentComponent();
    }
}

TEST_F (EditorRefresh, PlugInLeavesItsWindowsLayerAlone)
{
    juce::DocumentWindow window ("Host", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setContentNonOwned (&editor, true);
    p.standaloneOnTop = true;
    a.timerCallback();

    EXPECT_FALSE (window.isAlwaysOnTop());
    EXPECT_FALSE (a.companionToggle.getToggleState());
    EXPECT_EQ (window.getName(), "Host");    // only the companion editor names its window
    window.clearContentComponent();
}

//==================================================================================================
// Track name

TEST_F (EditorRefresh, TrackLabelShowsTheNameAndIsEditableOnlyWithoutAnAutomaticOne)
{
    a.timerCallback();
    EXPECT_EQ (a.trackNameLabel.getText(), "Track: double-click to label");
    EXPECT_TRUE (a.trackNameLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (a.trackNameLabel.isEditableOnSingleClick());
    EXPECT_FALSE (a.trackNameLabel.doesLossOfFocusDiscardChanges());

    p.setUserTrackLabel ("Drums");
    a.timerCallback();
    EXPECT_EQ (a.trackNameLabel.getText(), "Drums");
    EXPECT_TRUE (a.trackNameLabel.isEditableOnDoubleClick());

    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Lead Vocal";
    p.updateTrackProperties (properties);
    a.timerCallback();
    EXPECT_EQ (a.trackNameLabel.getText(), "Lead Vocal");
    EXPECT_FALSE (a.trackNameLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (a.trackNameLabel.isEditableOnSingleClick());

    // The label changes without a notification: the user-label handler does not run.
    int edits = 0;
    a.trackNameLabel.onTextChange = [&edits] { ++edits; };
    properties.name = "Bass";
    p.updateTrackProperties (properties);
    a.timerCallback();
    EXPECT_EQ (a.trackNameLabel.getText(), "Bass");
    EXPECT_EQ (edits, 0);
}

TEST (EditorRefreshCompanion, CompanionEditorTitlesItsWindowOnEveryTick)
{
    EditorHarness h;
    auto& editor = h.openCompanionEditor();
    auto a = h.access();

    juce::DocumentWindow window ("Meter companion", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setContentNonOwned (&editor, true);

    // No host editor: no poll (and no name from it); the label still shows the display name.
    ASSERT_EQ (h.processor->getActiveEditor(), nullptr);
    a.timerCallback();
    EXPECT_EQ (window.getName(), "Meter companion");
    EXPECT_EQ (a.trackNameLabel.getText(), "Track: double-click to label");
    EXPECT_TRUE (a.polledTrackName.isEmpty());
    EXPECT_EQ (a.trackNamePollCounter, 1);

    h.processor->setUserTrackLabel ("Drums");
    a.timerCallback();
    EXPECT_EQ (window.getName(), "Meter companion - Drums");
    EXPECT_EQ (a.trackNameLabel.getText(), "Drums");

    // Renamed by someone else: the next tick titles it again, though the name did not change.
    window.setName ("Something else");
    a.timerCallback();
    EXPECT_EQ (window.getName(), "Meter companion - Drums");
    window.clearContentComponent();
}
// While the user types into the label, ticks leave the label's text, its editability and the
// window title as they are, even when the host names the track meanwhile; once the edit ends
// (dropped here, as the host's name wins), the next tick shows the host's name everywhere.
TEST (EditorRefreshCompanion, TicksLeaveTheLabelAloneWhileItIsEdited)
{
    EditorHarness h;
    auto& p = *h.processor;
    auto& editor = h.openCompanionEditor();
    auto a = h.access();

    juce::DocumentWindow window ("Meter companion", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setContentNonOwned (&editor, true);

    p.setUserTrackLabel ("Drums");
    a.timerCallback();
    ASSERT_EQ (window.getName(), "Meter companion - Drums");

    a.trackNameLabel.showEditor();
    ASSERT_TRUE (a.trackNameLabel.isBeingEdited());
    a.trackNameLabel.getCurrentTextEditor()->setText ("Bas", false);

    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Lead Vocal";
    p.updateTrackProperties (properties);

    for (int tick = 0; tick < 2; ++tick)
    {
        a.timerCallback();
        ASSERT_TRUE (a.trackNameLabel.isBeingEdited());
        EXPECT_EQ (a.trackNameLabel.getText(), "Drums");
        EXPECT_EQ (a.trackNameLabel.getText (true), "Bas");
        EXPECT_TRUE (a.trackNameLabel.isEditableOnDoubleClick());
        EXPECT_EQ (window.getName(), "Meter companion - Drums");
    }

    a.trackNameLabel.hideEditor (false);
    EXPECT_EQ (p.getTrackDisplayName(), "Lead Vocal");

    a.timerCallback();
    EXPECT_EQ (a.trackNameLabel.getText(), "Lead Vocal");
    EXPECT_FALSE (a.trackNameLabel.isEditableOnDoubleClick());
    EXPECT_EQ (window.getName(), "Meter companion - Lead Vocal");
    window.clearContentComponent();
}
} // namespace
