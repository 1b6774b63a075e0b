#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop in steps until done() holds or about maxMilliseconds have passed, and
    returns done(). The limit only keeps a broken test from hanging; it is no timing check.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& done, int maxMilliseconds, int stepMilliseconds = 10)
{
    for (int waited = 0; waited < maxMilliseconds && ! done(); waited += stepMilliseconds)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (stepMilliseconds);

    return done();
}
