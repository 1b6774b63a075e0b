#pragma once

#include "EditorTestSupport.h"

#include <cstdlib>

namespace editor_test
{
/** Lets the message thread deliver what is waiting: asynchronous notifications, a menu's result. */
inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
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
