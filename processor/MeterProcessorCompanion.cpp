#include "MeterProcessor.h"

#include "editor/MeterEditor.h"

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

void MeterProcessor::handleAsyncUpdate()
{
    auto* editor = mainEditor.getComponent();

    if (isStandalone())
    {
        if (editor != nullptr)
            if (auto* window = editor->findParentComponentOfClass<juce::DocumentWindow>())
                window->setAlwaysOnTop (standaloneOnTop.load());
    }
}
