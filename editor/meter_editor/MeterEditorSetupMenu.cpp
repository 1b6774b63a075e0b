#include "MeterEditor.h"

#include "EditorControls.h"
#include "SetupMenu.h"
#include "processor/MeterProcessor.h"

namespace
{
constexpr int customProfileItemId = 4;
static_assert (! profileOptions[customProfileItemId - 1].presetsTarget, "Custom keeps the target");
} // namespace

// Built afresh from the settings at every opening and shown without blocking: metering and the
// refresh loop go on while it is open. The choice reaches the editor only if it still exists.
void MeterEditor::showSettings()
{
    juce::Component::SafePointer<MeterEditor> safeThis (this);

    buildSetupMenu (processor).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&setupButton),
                                              [safeThis] (int chosenId) { handleSettingsMenuResult (safeThis, chosenId); });
}

void MeterEditor::handleSettingsMenuResult (juce::Component::SafePointer<MeterEditor> safeEditor, int chosenId)
{
    auto* editor = safeEditor.getComponent();

    if (editor == nullptr || chosenId == 0)
        return;

    auto& e = *editor;
    auto& p = e.processor;
    const auto item = findSetupItem (chosenId);

    if (item.has_value())
    {
        const auto value = (float) item->value;

        switch (item->action)
        {
            case SetupAction::about:
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, aboutTitle, aboutMessage(),
                                                        aboutButtonText, editor, nullptr);
                return;

            // The displayed analyser takes the new value from the refresh loop. A scan's findings
            // stay as scanned: only a rescan applies the setting to them.
            case SetupAction::detection:
                (p.*item->real).store (value);

                if (! e.fileResultsShown)
                    e.proAnalyser->reset();

                e.setStatusMessage (e.fileResultsShown ? "Detection settings saved. Rescan the file to apply them."
                                                       : "Detection settings saved; live detector history restarted.");
                e.repaint();
                return;

            case SetupAction::store:
                if (item->integer != nullptr)
                    (p.*item->integer).store ((int32_t) item->value);
                else
                    (p.*item->real).store (value);
                break;

            case SetupAction::vuRelease:
                p.vuPeakHoldMs.store (0.0f);
                p.vuPeakFallDbPerSecond.store (value);
                break;

            case SetupAction::stereoHold:
                p.stereoPersistence.store (value);
                e.outlineHistory.clear();
                e.holdBox.setSelectedId (chosenId - 1699, juce::dontSendNotification);
                break;

            case SetupAction::view:
                p.displayMode.store ((int32_t) item->value);
                break;

            // Through the profile box, whose action stores the profile and presets the target.
            case SetupAction::profile:
                e.profileBox.setSelectedId ((int) item->value + 1, juce::sendNotificationSync);
                break;

            // Through the slider and the profile box, whose actions store the target and Custom.
            case SetupAction::target:
                e.targetSlider.setValue (item->value, juce::sendNotificationSync);
                e.profileBox.setSelectedId (customProfileItemId, juce::sendNotificationSync);
                break;

            // The view stays: unlike the spectrum button, this switches only the panel flag.
            case SetupAction::spectrogramPanel:
                p.spectrogramPanel.store (! p.spectrogramPanel.load());
                break;

            case SetupAction::companion:
                if (runsStandalone (p))
                {
                    p.standaloneOnTop.store (! p.standaloneOnTop.load());
                    p.triggerAsyncUpdate();
                }
                else
                {
                    p.setCompanionEnabled (! p.companionEnabled.load());
                }
                break;
        }
    }

    e.vuReferenceBox.setSelectedId (vuReferenceItemId (p.vuReference.load()), juce::dontSendNotification);
    e.overModeBox.setSelectedId (p.vuOverMode.load() + 1, juce::dontSendNotification);
    e.resized();
    e.setStatusMessage ("Settings saved for this Meter instance");
    e.repaint();
}
