#include "MeterProcessor.h"

#include "editor/host_windows/HostWindows.h"
#include "editor/meter_editor/MeterCompanionWindow.h"
#include "editor/meter_editor/MeterEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

void MeterProcessor::setCompanionEnabled (bool enabled)
{
    if (isStandalone())
    {
        companionEnabled.exchange (false);
        standaloneOnTop.exchange (enabled);
    }
    else
    {
        companionEnabled.exchange (enabled);
    }

    triggerAsyncUpdate();
}

MeterCompanionWindow* MeterProcessor::getCompanionWindow() const
{
    return companionWindow.get();
}

// All window work of the companion choice happens here, on the message thread, whoever asked for
// it; several requests before the update runs are applied as one, with the flags as they are now.
void MeterProcessor::handleAsyncUpdate()
{
    auto* editor = mainEditor.getComponent();

    // The standalone program never has a companion window: the choice keeps its window on top.
    if (isStandalone())
    {
        if (editor != nullptr)
            if (auto* window = editor->findParentComponentOfClass<juce::DocumentWindow>())
                window->setAlwaysOnTop (standaloneOnTop.load());

        return;
    }

    if (companionEnabled.load())
    {
        if (companionWindow == nullptr)
        {
            // A host rendering without a screen may restore a session with the companion on:
            // there is nowhere to put the window, and JUCE has no display to centre it on. The
            // choice stays as saved.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                return;

            // What waits in the companion queue was measured before the window was last closed
            // (or before it was wanted): the new window starts from current snapshots. Until its
            // editor exists, this is the queue's only reader.
            MeterSnapshot discarded;

            while (pullSnapshot (discarded, true)) {}

            // The window comes before its editor, which keeps X errors from the host from then on.
            const WindowSystemErrorShield shield;
            companionWindow = std::make_unique<MeterCompanionWindow> (*this);
        }

        companionWindow->setVisible (true);

        if (editor != nullptr)
            editor->setCompanionActive (true);
    }
    else
    {
        if (editor != nullptr)
            editor->setCompanionActive (false);

        companionWindow.reset();
    }
}
