#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Runs the message loop in steps until done() holds or about maxMilliseconds have passed, and
    returns done(). The limit only keeps a broken test from hanging; it is no timing check.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& done, int maxMilliseconds, int stepMilliseconds = 10)
{
    for (int waited = 0; waited < maxMilliseconds && ! done(); waited += stepMilliseconds)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (stepMilliseconds);

    return done();
}

/** Runs the message loop until everything posted so far has been handled, at most about
    maxMilliseconds. Messages are handled in the order they were posted, so once a marker posted
    now has run, so has whatever came before it: what has not happened by then was never posted.
*/
inline bool pumpPostedMessages (int maxMilliseconds = 60000)
{
    // Shared, as the marker may still run after a broken test has given up waiting for it.
    const auto markerRan = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
    return pumpMessagesUntil ([markerRan] { return *markerRan; }, maxMilliseconds);
}
