#pragma once

#include "EditorTestSupport.h"

#include <cstdlib>
#include <set>
#include <string>

namespace editor_test
{
/** Lets the message thread deliver what is waiting: asynchronous notifications, a menu's result. */
inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** The processor's saved state as the host would store it now. */
inline juce::MemoryBlock savedState (MeterProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The names of the saved settings whose values differ between two saved states. */
inline std::set<std::string> changedSettings (const juce::MemoryBlock& before, const juce::MemoryBlock& after)
{
    const auto older = juce::AudioProcessor::getXmlFromBinary (before.getData(), (int) before.getSize());
    const auto newer = juce::AudioProcessor::getXmlFromBinary (after.getData(), (int) after.getSize());
    std::set<std::string> changed;

    if (older == nullptr || newer == nullptr)
        return { "<unreadable state>" };

    for (const auto* state : { older.get(), newer.get() })
    {
        const auto* other = state == older.get() ? newer.get() : older.get();

        for (int i = 0; i < state->getNumAttributes(); ++i)
        {
            const auto name = state->getAttributeName (i);

            if (! other->hasAttribute (name) || other->getStringAttribute (name) != state->getAttributeValue (i))
                changed.insert (name.toStdString());
        }
    }

    return changed;
}

/** Tests that open real windows (the Setup menu, the About box) need an X server. */
inline ::testing::AssertionResult screenAvailable()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return ::testing::AssertionFailure() << "DISPLAY is not set: this test opens windows and needs an X server; "
                                                "run it under xvfb-run -a -s \"-screen 0 1400x1100x24\"";
    return ::testing::AssertionSuccess();
}

/** A click as the control's owner sees it: a toggle has flipped itself before its action runs. */
inline void click (juce::Button& button)
{
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);

    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
}
} // namespace editor_test
