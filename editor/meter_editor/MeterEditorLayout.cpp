/*
 * Places the editor's controls for the current size and view. The stored display mode is clamped
 * to a view, and layoutControls turns size and view into the bounds and visibility flags that are
 * copied onto the controls. storeView() and toggleSpectrogram() run this again after storing a new
 * state.
 */
#include "MeterEditor.h"

#include "EditorControls.h"
#include "editor/layout_and_format/EditorLayout.h"
#include "processor/MeterProcessor.h"

int MeterEditor::currentView() const
{
    return clampView (processor.displayMode.load());
}

// The four controls that only the Setup menu and the refresh loop use stay hidden children: they
// keep the current values, and the Setup menu sets two of them with notification.
void MeterEditor::resized()
{
    const auto view = currentView();
    const auto layout = layoutControls (getWidth(), getHeight(), view);

    // Paired with layout.topButtons by index alone, so both must keep the same order.
    juce::TextButton* const topRow[] { &setupButton, &resetButton, &pauseButton,
                                       &scanButton, &exportButton, &returnToLiveButton };

    for (int i = 0; i < ControlLayout::numTopButtons; ++i)
        topRow[i]->setBounds (layout.topButtons[i]);

    companionToggle.setBounds (layout.companionToggle);

    profileBox.setVisible (false);
    targetSlider.setVisible (false);

    scanButton.setVisible (true);
    exportButton.setVisible (true);
    returnToLiveButton.setVisible (true);
    viewBox.setVisible (true);
    // Item ids start at 1, since 0 means no selection: view 2 selects id 3, and storeView()
    // subtracts the 1 again. No notification is sent, as storeView() itself calls resized().
    viewBox.setSelectedId (view + 1, juce::dontSendNotification);

    trackNameLabel.setBounds (layout.trackNameLabel);

    vuReferenceBox.setVisible (false);
    overModeBox.setVisible (false);
    holdBox.setVisible (false);

    viewBox.setBounds (layout.viewBox);

    clearPeaksButton.setBounds (layout.clearPeaksButton);
    clearPeaksButton.setVisible (layout.showsClearPeaks);

    holdBox.setBounds (layout.holdBox);
    holdBox.setVisible (layout.showsHoldBox);

    spectrogramButton.setBounds (layout.spectrogramButton);
    spectrogramButton.setVisible (layout.showsSpectrumControls);
    spectrogramButton.setButtonText (spectrogramButtonText (view, processor.spectrogramPanel.load()));

    issueFlagsToggle.setBounds (layout.issueFlagsToggle);
    issueFlagsToggle.setVisible (layout.showsSpectrumControls);

    clearFlagsButton.setBounds (layout.clearFlagsButton);
    clearFlagsButton.setVisible (layout.showsSpectrumControls);
    // Same rule as in storeIssueFlags(): the button is enabled only while issues are shown.
    clearFlagsButton.setEnabled (processor.showSpectrumIssues.load());
}
