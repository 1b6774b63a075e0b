// A new editor without a window: its controls, their state taken from the settings, its logo, its
// registration with the processor, and its tear-down.
#include "EditorTestSupport.h"

#include <atomic>
#include <cmath>

namespace
{
using namespace editor_test;

// Gives the texts in list order, so one comparison covers the wording, the order and the number of
// items.
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

// The counterpart for ids. They are checked apart from the texts because the selection is read and
// set by id, so a changed id would alter what a choice means even with the texts intact.
juce::Array<int> itemIds (const juce::ComboBox& box)
{
    juce::Array<int> ids;

    for (int i = 0; i < box.getNumItems(); ++i)
        ids.add (box.getItemId (i));

    return ids;
}

TEST (EditorConstruction, ButtonsCarryTheirTexts)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // The table holds pointers to juce::Button, the common base of the text buttons and the
    // toggle, so one loop covers both kinds. The spectrogram button's text belongs to the default
    // settings, since it depends on the view and the panel shown.
    const std::pair<juce::Button*, const char*> cases[] {
        { &a.resetButton, "Reset" },           { &a.pauseButton, "Pause" },
        { &a.scanButton, "Scan file" },        { &a.exportButton, "Export CSV" },
        { &a.returnToLiveButton, "Return to live" }, { &a.clearPeaksButton, "Clear peaks" },
        { &a.setupButton, "Setup" },           { &a.issueFlagsToggle, "Issue flags" },
        { &a.clearFlagsButton, "Clear flags" }, { &a.spectrogramButton, "Spectrogram" },
    };

    for (auto [button, text] : cases)
        EXPECT_EQ (button->getButtonText(), juce::String (text));
}

TEST (EditorConstruction, ComboBoxesHoldTheirItemsAndIds)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // Ids start at 1 because a ComboBox reserves 0 for no selection. For the profile, view and
    // over-mode boxes the id is the stored setting plus one.
    EXPECT_EQ (itemTexts (a.profileBox), juce::StringArray ({ "Streaming preview", "EBU R128", "ATSC A/85", "Custom" }));
    EXPECT_EQ (itemIds (a.profileBox), juce::Array<int> ({ 1, 2, 3, 4 }));

    EXPECT_EQ (itemTexts (a.viewBox), juce::StringArray ({ "View: All meters", "View: VU focus", "View: Spectrum focus",
                                                           "View: Stereo field focus", "View: Pro detection",
                                                           "View: Spectrogram" }));
    EXPECT_EQ (itemIds (a.viewBox), juce::Array<int> ({ 1, 2, 3, 4, 5, 6 }));

    EXPECT_EQ (itemTexts (a.holdBox), juce::StringArray ({ "Hold: Off", "Hold: 250m", "Hold: 500m", "Hold: 1S",
                                                           "Hold: 2S", "Hold: 5S" }));
    EXPECT_EQ (itemIds (a.holdBox), juce::Array<int> ({ 1, 2, 3, 4, 5, 6 }));

    // ASSERT rather than EXPECT, since the loop below relies on there being 17 items, one for each
    // whole dBFS from -24 to -8.
    ASSERT_EQ (a.vuReferenceBox.getNumItems(), 17);

    for (int i = 0; i < 17; ++i)
    {
        // Index 0 is -24 dBFS with id 1; index 6 is -18 dBFS with id 7, the default calibration.
        const auto dbfs = -24 + i;
        EXPECT_EQ (a.vuReferenceBox.getItemText (i), "0 VU = " + juce::String (dbfs) + " dBFS");
        EXPECT_EQ (a.vuReferenceBox.getItemId (i), i + 1);
    }

    EXPECT_EQ (itemTexts (a.overModeBox), juce::StringArray ({ "OL: above 0 VU", "OL: digital peak >= 0 dBFS" }));
    EXPECT_EQ (itemIds (a.overModeBox), juce::Array<int> ({ 1, 2 }));
}

TEST (EditorConstruction, TargetSliderAndTrackLabel)
{
    EditorHarness h;
    // Set before the editor opens, because the slider takes its first value while the editor is
    // being built.
    h.processor->target = -23.4f;
    h.openHostEditor();
    auto a = h.access();

    EXPECT_EQ (a.targetSlider.getSliderStyle(), juce::Slider::IncDecButtons);
    EXPECT_EQ (a.targetSlider.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_TRUE (a.targetSlider.isTextBoxEditable());
    EXPECT_EQ (a.targetSlider.getTextBoxWidth(), 70);
    EXPECT_EQ (a.targetSlider.getTextBoxHeight(), 28);
    EXPECT_EQ (a.targetSlider.getMinimum(), -36.0);
    EXPECT_EQ (a.targetSlider.getMaximum(), -5.0);
    EXPECT_EQ (a.targetSlider.getInterval(), 0.1);
    EXPECT_EQ (a.targetSlider.getTextValueSuffix(), " LUFS");
    // The tolerance is needed because the stored target is a float, and -23.4f is not exactly the
    // double -23.4.
    EXPECT_NEAR (a.targetSlider.getValue(), -23.4, 1e-6);

    // No name known yet: an invitation to label the track, editable by double-click only, and a
    // click elsewhere keeps what was typed.
    EXPECT_EQ (a.trackNameLabel.getText(), "Track: double-click to label");
    EXPECT_FALSE (a.trackNameLabel.isEditableOnSingleClick());
    EXPECT_TRUE (a.trackNameLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (a.trackNameLabel.doesLossOfFocusDiscardChanges());
}

TEST (EditorConstruction, TrackLabelShowsAKnownName)
{
    EditorHarness h;
    // The name reaches the processor before there is an editor. No message loop runs in this test,
    // so the label must have picked it up during construction, not on a later timer tick.
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Lead Vocal";
    h.processor->updateTrackProperties (properties);

    h.openHostEditor();
    EXPECT_EQ (h.access().trackNameLabel.getText(), "Lead Vocal");
}

// The controls open on the stored settings: the view clamped, the calibration truncated toward
// zero, the hold at the nearest item.
TEST (EditorConstruction, SelectionsFollowTheSettings)
{
    // Each row gives the stored settings first and then the item ids expected in the boxes.
    struct Case
    {
        const char* name;
        int displayMode;
        float vuReference, stereoPersistence;
        int profile, vuOverMode;
        int viewId, vuReferenceId, holdId, profileId, overModeId;
    };

    // In the second row view 7 is clamped to 5 and shown as id 6, -17.5 truncates to -17 and id 8,
    // and a hold of 0 is id 1. In the third, view -3 becomes 0 and id 1, and the hold of 0.75 ties
    // between 0.5 and 1 and takes the shorter, id 3. In the last, -8.9 truncates to -8 and id 17,
    // and a hold of 10 takes the longest item, id 6.
    const Case cases[] {
        { "defaults", 0, -18.0f, 1.0f, 0, 0, 1, 7, 4, 1, 1 },
        { "view above the range", 7, -17.5f, 0.0f, 1, 1, 6, 8, 1, 2, 2 },
        { "view below the range", -3, -24.0f, 0.75f, 2, 0, 1, 1, 3, 3, 1 },
        { "stereo view", 3, -8.0f, 3.5f, 3, 1, 4, 17, 5, 4, 2 },
        { "longest hold", 5, -8.9f, 10.0f, 0, 0, 6, 17, 6, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new harness for each row, so no setting carries over from the row before.
        EditorHarness h;
        auto& p = *h.processor;
        p.displayMode = c.displayMode;
        p.vuReference = c.vuReference;
        p.stereoPersistence = c.stereoPersistence;
        p.profile = c.profile;
        p.vuOverMode = c.vuOverMode;

        h.openHostEditor();
        auto a = h.access();
        EXPECT_EQ (a.viewBox.getSelectedId(), c.viewId);
        EXPECT_EQ (a.vuReferenceBox.getSelectedId(), c.vuReferenceId);
        EXPECT_EQ (a.holdBox.getSelectedId(), c.holdId);
        EXPECT_EQ (a.profileBox.getSelectedId(), c.profileId);
        EXPECT_EQ (a.overModeBox.getSelectedId(), c.overModeId);

        // The stored view is shown clamped but kept as it was.
        EXPECT_EQ (p.displayMode.load(), c.displayMode);
    }
}

TEST (EditorConstruction, IssueFlagsToggleFollowsItsSetting)
{
    // Both values are tried, so a toggle stuck in one state, or left at its default, fails one of
    // the passes.
    for (bool shown : { false, true })
    {
        EditorHarness h;
        h.processor->showSpectrumIssues = shown;
        h.openHostEditor();
        EXPECT_EQ (h.access().issueFlagsToggle.getToggleState(), shown);
    }
}

// The plug-in's toggle moves the display into a companion window; the standalone program's keeps
// its own window on top. Each is ticked from its own setting only.
TEST (EditorConstruction, CompanionToggleFollowsTheWrapper)
{
    // Both tips are named locals because the table's rows hold references to them; they have to
    // outlive the table.
    const juce::String pluginTip = "Switch this display to a companion window that stays open when changing tracks. "
                                   "Untick or close it to return to the original window.";
    const juce::String standaloneTip = "Keep this standalone window above other windows. No additional window is created.";

    struct Case { WrapperType type; bool companionEnabled, standaloneOnTop; const char* text; bool ticked; const juce::String& tip; };
    // In each row the two settings are opposites, and the tick must match the one belonging to the
    // wrapper. A toggle that read the other setting would come out wrong in all four rows.
    const Case cases[] {
        { juce::AudioProcessor::wrapperType_VST3, true, false, "Companion window", true, pluginTip },
        { juce::AudioProcessor::wrapperType_VST3, false, true, "Companion window", false, pluginTip },
        { juce::AudioProcessor::wrapperType_Standalone, false, true, "Always on top", true, standaloneTip },
        { juce::AudioProcessor::wrapperType_Standalone, true, false, "Always on top", false, standaloneTip },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.ticked ? " ticked" : " not ticked"));
        EditorHarness h (c.type);
        h.processor->companionEnabled = c.companionEnabled;
        h.processor->standaloneOnTop = c.standaloneOnTop;
        h.openHostEditor();
        auto a = h.access();

        EXPECT_EQ (a.companionToggle.getButtonText(), juce::String (c.text));
        EXPECT_EQ (a.companionToggle.getToggleState(), c.ticked);
        EXPECT_EQ (a.companionToggle.getTooltip(), c.tip);
    }
}

TEST (EditorConstruction, TooltipsOnTheControlsThatExplainThemselves)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // SettableTooltipClient is the base these buttons, boxes, the slider and the label share,
    // which lets one table hold them all. The rows with an empty text pin down that those controls
    // have no tooltip, so adding one means changing its row here.
    const std::pair<juce::SettableTooltipClient*, const char*> cases[] {
        { &a.holdBox, "Maximum stereo outline over the selected interval. The bright live trace stays separate. "
                      "Off, 250 ms, 500 ms, 1, 2 or 5 seconds; saved with the session." },
        { &a.vuReferenceBox, "Alignment level for a steady sine wave. Changes meter calibration only, not audio gain." },
        { &a.overModeBox, "OL latches on either VU above zero or digital sample clipping. CLIP always indicates sample clipping." },
        { &a.clearPeaksButton, "Clear both VU peak markers and OL/CLIP lights without resetting loudness or crest measurements." },
        { &a.spectrogramButton, "Switch this panel between Spectrum and Spectrogram." },
        { &a.clearFlagsButton, "Clear held spectrum flags and restart their detection durations. Loudness and issue history are retained." },
        { &a.issueFlagsToggle, "Show or hide held spectrum flags. They remain until Clear flags or Reset; detection and history continue while hidden." },
        { &a.setupButton, "VU peak needle hold/fall, flashing OL/CLIP sustain, peak bars, stereo outline and detection settings for this Meter instance." },
        { &a.trackNameLabel, "Attached track reported by the host. If unavailable, double-click to enter a saved track label." },
        { &a.resetButton, "" }, { &a.pauseButton, "" }, { &a.scanButton, "" }, { &a.exportButton, "" },
        { &a.returnToLiveButton, "" }, { &a.profileBox, "" }, { &a.viewBox, "" }, { &a.targetSlider, "" },
    };

    for (auto [control, tip] : cases)
        EXPECT_EQ (control->getTooltip(), juce::String (tip));
}

TEST (EditorConstruction, ColoursOfTheControls)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    for (auto* button : { &a.resetButton, &a.pauseButton, &a.scanButton, &a.exportButton, &a.returnToLiveButton })
    {
        // The fill is the same value as panelColour below, so these buttons match the panels.
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff191f27));
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffffffff));
    }

    // findColour would return the look-and-feel's colour even if the button had none of its own.
    // isColourSpecified tells the two apart, and shows that this button keeps the default fill.
    EXPECT_FALSE (a.clearPeaksButton.isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_EQ (a.companionToggle.findColour (juce::ToggleButton::textColourId), juce::Colour (0xff76e2c0));
    EXPECT_EQ (a.issueFlagsToggle.findColour (juce::ToggleButton::textColourId), juce::Colour (0xff76e2c0));
    EXPECT_EQ (a.trackNameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff76e2c0));

    // The values are in ARGB order with full alpha. The toggles and the track label checked above
    // use the accent colour.
    EXPECT_EQ (a.backgroundColour, juce::Colour (0xff101419));
    EXPECT_EQ (a.panelColour, juce::Colour (0xff191f27));
    EXPECT_EQ (a.outlineColour, juce::Colour (0xff2b3541));
    EXPECT_EQ (a.mutedTextColour, juce::Colour (0xff8d9aa8));
    EXPECT_EQ (a.accentColour, juce::Colour (0xff76e2c0));
    EXPECT_EQ (a.warmAccentColour, juce::Colour (0xfff2be72));
}

TEST (EditorConstruction, PauseButtonReadsPauseEvenWhilePaused)
{
    EditorHarness h;
    // The text at opening does not follow the stored state. The second check makes sure that
    // opening the editor does not resume the measurement either.
    h.processor->paused = true;
    h.openHostEditor();
    EXPECT_EQ (h.access().pauseButton.getButtonText(), "Pause");
    EXPECT_TRUE (h.processor->paused.load());
}

TEST (EditorConstruction, ChildrenFromBackToFront)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    // Child index 0 is the rearmost component, so the table is the stacking order as well as the
    // order of adding. A new control has to be entered here at its place.
    const juce::Component* expected[] {
        &a.resetButton, &a.pauseButton, &a.scanButton, &a.exportButton, &a.returnToLiveButton,
        &a.profileBox, &a.viewBox, &a.holdBox, &a.targetSlider, &a.vuReferenceBox, &a.overModeBox,
        &a.clearPeaksButton, &a.companionToggle, &a.spectrogramButton, &a.clearFlagsButton,
        &a.issueFlagsToggle, &a.setupButton, &a.trackNameLabel,
    };

    // After the controls only the resize corner that makes the editor resizable.
    ASSERT_EQ (editor.getNumChildComponents(), (int) std::size (expected) + 1);

    // The count asserted above makes these indices valid. With 18 controls in the table, the
    // resize corner is the child at index 18.
    for (int i = 0; i < (int) std::size (expected); ++i)
        EXPECT_EQ (editor.getChildComponent (i), expected[i]) << i;

    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor.getChildComponent ((int) std::size (expected))), nullptr);
}

TEST (EditorConstruction, SizeLimitsAndTimer)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();

    // The opening size lies within the limits checked below, 960 to 1800 wide and 820 to 1400
    // high, so the constrainer has no reason to alter it.
    EXPECT_EQ (editor.getWidth(), 1180);
    EXPECT_EQ (editor.getHeight(), 940);
    EXPECT_TRUE (editor.isResizable());

    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 960);
    EXPECT_EQ (limits->getMinimumHeight(), 820);
    EXPECT_EQ (limits->getMaximumWidth(), 1800);
    EXPECT_EQ (limits->getMaximumHeight(), 1400);

    // The timer runs from construction on, before the editor is shown. An interval of 33 ms is
    // about 30 ticks a second.
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);
}

TEST (EditorConstruction, DisplayStateStartsBlank)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // ASSERT stops at the first wrong entry, which avoids one failure message for each element of
    // the history.
    for (float entry : a.loudnessHistory)
        ASSERT_EQ (entry, -100.0f);

    EXPECT_EQ (a.loudnessHistoryIndex, 0u);
    EXPECT_EQ (a.loudnessHistoryCount, 0u);
    // The -1 values mean "none yet": no second of history has been taken, and the layout view
    // matches none of the views 0 to 5.
    EXPECT_EQ (a.lastHistorySecond, -1.0);
    EXPECT_EQ (a.layoutView, -1);
    EXPECT_TRUE (a.vuDialArea.isEmpty());
    EXPECT_EQ (a.sourceLabel, "LIVE INPUT");
    EXPECT_TRUE (a.statusMessage.isEmpty());
    EXPECT_TRUE (a.recentMessages.empty());
    EXPECT_EQ (a.lastReportedIssueTime, -1.0);
    EXPECT_FALSE (a.fileResultsShown);
    // Zero stands for no window: nothing has been hidden, as no host window exists in this test.
    EXPECT_EQ (a.hiddenHostWindow, 0u);
    EXPECT_EQ (a.currentSnapshot.counter, 0u);
    // The snapshot already holds usable defaults although no audio has been processed: 48 kHz, two
    // channels and -100 as the loudness floor, the same value that fills the history.
    EXPECT_EQ (a.currentSnapshot.sampleRate, 48000.0);
    EXPECT_EQ (a.currentSnapshot.readings.numChannels, 2);
    EXPECT_EQ (a.currentSnapshot.readings.integratedLufs, -100.0);
    EXPECT_TRUE (a.outlineHistory.empty());
    EXPECT_EQ (a.spectrogramAnalyser.spectrogramImage.getWidth(), 512);
    EXPECT_EQ (a.spectrogramAnalyser.spectrogramImage.getHeight(), 300);
    // The chooser and the worker are made on demand, so both pointers are null until a file is
    // opened or scanned.
    EXPECT_EQ (a.fileChooser, nullptr);
    EXPECT_EQ (a.scanWorker, nullptr);
    EXPECT_TRUE (a.scaledLogoImage.isNull());

    // The live detector is the processor's own, shared.
    EXPECT_EQ (a.proAnalyser, h.processor->proAnalyser);
}

TEST (EditorConstruction, LogoDecodedFromTheEmbeddedImage)
{
    EditorHarness h;
    h.openHostEditor();
    // The access object is a temporary that ends with this line, but its member is itself a
    // reference, so logo refers to the editor's own image and stays valid while the editor is
    // open.
    const auto& logo = h.access().logoImage;

    // Stops here on a null image, as the pixel checks below would then have nothing to read.
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 3360);
    EXPECT_EQ (logo.getHeight(), 1081);
    EXPECT_TRUE (logo.hasAlphaChannel());

    // White on a transparent ground: a corner is clear and the letters are opaque white.
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    int opaqueWhite = 0;

    // Samples every seventh pixel of the middle row, 480 in all for a width of 3360.
    for (int x = 0; x < logo.getWidth(); x += 7)
    {
        const auto pixel = logo.getPixelAt (x, logo.getHeight() / 2);

        // Partly transparent pixels, as at the edges of the letters, are passed over; the colour
        // is checked just where the image is fully opaque.
        if (pixel.getAlpha() == 255)
        {
            EXPECT_EQ (pixel, juce::Colours::white);
            ++opaqueWhite;
        }
    }

    // Guards against an empty result: if the row had no opaque pixels, the colour check in the
    // loop would not have run at all.
    EXPECT_GT (opaqueWhite, 20);
}

TEST (EditorConstruction, LogoThatFailsToDecodeIsANullImage)
{
    // The first call passes all the bytes, including the closing zero of the literal; the second
    // passes a length of 0. Both must come back as a null image.
    const char garbage[] = "not an image at all, just some bytes";
    EXPECT_TRUE (MeterEditorTestAccess::decodeLogo (garbage, sizeof (garbage)).isNull());
    EXPECT_TRUE (MeterEditorTestAccess::decodeLogo (garbage, 0).isNull());
}

// The host's editor registers with the processor, which then re-applies its companion state; the
// companion window's editor leaves both alone.
TEST (EditorConstruction, OnlyTheHostsEditorRegisters)
{
    EditorHarness h;
    auto& p = *h.processor;

    auto& host = h.openHostEditor();
    EXPECT_EQ (p.mainEditor.getComponent(), &host);
    // Registration leaves an update pending instead of doing the work at once. Cancelling it keeps
    // the handler from running and clears the flag, so that the companion's check below starts
    // from "nothing pending".
    EXPECT_TRUE (p.isUpdatePending());
    p.cancelPendingUpdate();

    // Made directly and not through the harness, because openCompanionEditor would first close the
    // host's editor, and the two have to exist side by side here.
    auto companion = std::make_unique<MeterEditor> (p, true);
    EXPECT_EQ (p.mainEditor.getComponent(), &host);
    EXPECT_FALSE (p.isUpdatePending());
    companion.reset();

    // Once the host's editor is gone the processor's pointer reads null. Opening a companion after
    // that must not fill the empty place.
    h.closeEditor();
    EXPECT_EQ (p.mainEditor.getComponent(), nullptr);

    h.openCompanionEditor();
    EXPECT_EQ (p.mainEditor.getComponent(), nullptr);
    EXPECT_FALSE (p.isUpdatePending());
}

// No handler runs while the controls get their first values, so opening an editor (host or
// companion) changes no setting, saved or not, and raises no request.
TEST (EditorConstruction, OpeningAnEditorChangesNoSetting)
{
    // Both wrappers are tried because the toggle is wired to a different setting in each.
    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        EditorHarness h (type);
        auto& p = *h.processor;

        // Values a handler would rewrite: profile 1 would preset the target to -23, the hold box
        // would store 0.5 for 0.75, the calibration box -17 for -17.5, the view box 5 for 7.
        p.profile = 1;
        p.target = -30.3f;
        p.stereoPersistence = 0.75f;
        p.vuReference = -17.5f;
        p.displayMode = 7;
        p.vuOverMode = 1;
        p.companionEnabled = true;
        p.standaloneOnTop = true;
        p.showSpectrumIssues = false;
        p.paused = true;

        // The whole saved state is compared byte for byte, so a change to any saved setting shows
        // up without being listed here.
        juce::MemoryBlock before;
        p.getStateInformation (before);

        // Opening the second editor closes the first, so the comparison covers building both kinds
        // and tearing down the host's.
        h.openHostEditor();
        h.openCompanionEditor();
        // Handlers may be called through posted messages, which would arrive after the constructor
        // returns. The loop gives them 50 ms, longer than the timer's 33 ms interval, so a tick
        // can fall within it too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        juce::MemoryBlock after;
        p.getStateInformation (after);
        EXPECT_EQ (after, before);
        // Exact float comparison is intended for the values below: they must come back untouched,
        // and even a rewrite to the nearest item counts as a change.
        EXPECT_EQ (p.displayMode.load(), 7);
        EXPECT_EQ (p.stereoPersistence.load(), 0.75f);
        EXPECT_EQ (p.vuReference.load(), -17.5f);
        EXPECT_TRUE (p.paused.load());
        EXPECT_FALSE (p.resetRequested.load());
        EXPECT_FALSE (p.clearIndicatorsRequested.load());
    }
}

TEST (EditorConstruction, HoldBoxLookKeepsItsTextUnsqueezed)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // Compares addresses: the box must use the editor's own look-and-feel object, not one
    // inherited from its parent.
    EXPECT_EQ (&a.holdBox.getLookAndFeel(), &a.holdLookAndFeel);
    EXPECT_FLOAT_EQ (a.holdLookAndFeel.getComboBoxFont (a.holdBox).getHeight(), 13.0f);

    juce::ComboBox box;
    box.setSize (150, 24);
    juce::Label label;
    // Starts from 0.5 so that the final check for 1.0 proves the call sets the scale itself. At
    // 1.0 the label does not squeeze its text horizontally.
    label.setMinimumHorizontalScale (0.5f);
    a.holdLookAndFeel.positionComboBoxText (box, label);

    // For a box of 150 by 24 the label is inset by 1 at the left, top and bottom, giving a height
    // of 22. Its width is 150 - 30 = 120, which leaves 29 pixels at the right for the arrow.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 120, 22));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), 1.0f);
}

// The companion toggle draws its tick box at its right edge, 3 below the top, and its text
// right-aligned 6 pixels before the box; the left of the toggle stays empty for a short text.
TEST (EditorConstruction, CompanionToggleDrawsItsBoxAtTheRight)
{
    EditorHarness h;
    h.openHostEditor();
    auto& toggle = h.access().companionToggle;
    // The pixel columns tested below belong to this size: the box takes the last 22 of the 198
    // columns, from 176 on. Another width would move them all.
    toggle.setBounds (0, 0, 198, 28);
    // No notification, so ticking the toggle for the picture does not run its handler and switch
    // windows.
    toggle.setToggleState (true, juce::dontSendNotification);

    // A scale of 1 makes image pixels and component coordinates the same, whatever the display's
    // scale.
    const auto image = toggle.createComponentSnapshot (toggle.getLocalBounds(), true, 1.0f);

    // Counts the pixels with any ink in a half-open rectangle: x1 and y1 are excluded. The
    // snapshot starts out transparent, so an alpha above 0 means that the toggle drew there.
    auto inkIn = [&image] (int x0, int x1, int y0, int y1)
    {
        int count = 0;

        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++count;

        return count;
    };

    // The thresholds are low on purpose, so they show that something is drawn there without
    // depending on the exact font or tick shape. The two empty regions are exact: a single touched
    // pixel fails them.
    EXPECT_GT (inkIn (176, 198, 3, 25), 40);     // the tick box
    EXPECT_GT (inkIn (60, 170, 0, 28), 20);      // "Companion window", right-aligned
    EXPECT_EQ (inkIn (0, 30, 0, 28), 0);         // nothing at the far left
    EXPECT_EQ (inkIn (171, 175, 0, 28), 0);      // the gap between text and box
}

// Closing the editor while a scan runs tells the scan to stop and returns only once it has.
TEST (EditorConstruction, ClosingWaitsForARunningScan)
{
    EditorHarness h;
    h.openHostEditor();

    // Atomic because the worker thread writes them while the test's thread reads them.
    std::atomic<bool> started { false }, sawExitRequest { false };
    auto a = h.access();
    // The job goes into the editor's own pointer, so closing the editor has to deal with it as
    // with a real scan. It captures the flags by reference, so it must have ended before they go
    // out of scope.
    a.scanWorker = std::make_unique<ScanWorker> ([&]
    {
        started = true;

        // Runs until the thread is asked to exit. If the editor closed without asking, the job
        // would not end by itself.
        while (! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep (1);

        // The pause separates asking from waiting: had closeEditor just signalled and returned,
        // the flag would still be false at the check below.
        juce::Thread::sleep (50);    // the block under way finishes
        sawExitRequest = true;
    });

    a.scanWorker->startThread();

    // Waits until the job is really running. Otherwise the close could come before the thread had
    // entered it, and the test would not show a running scan being stopped.
    while (! started)
        juce::Thread::sleep (1);

    // Closed explicitly instead of by the harness's destructor, because the flags are declared
    // after the harness and so would be destroyed before it, and the result has to be read after
    // the close.
    h.closeEditor();
    EXPECT_TRUE (sawExitRequest);
}
} // namespace
