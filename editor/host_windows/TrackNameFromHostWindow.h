#pragma once

#include "HostWindows.h"

// Many hosts report no track name to a plug-in but put it into the title of the window that holds
// the plug-in's editor, after the product's name: "Ondrel Meter/Lead Vocal".

/** The most windows searched: the component's own window and at most 15 parents. */
constexpr int maxTrackNameWindows = 16;

/** The longest part of a title that is read, in characters. */
constexpr int maxTrackNameTitleCharacters = 1023;

/** The name in one title: the title trimmed, then what follows the prefix "Ondrel Meter/"
    (letter case counts), trimmed; empty when the title does not start with the prefix.
*/
juce::String trackNameFromTitle (const juce::String& title);

/** The first name found in the titles of window and its parents, nearest first; empty if none. */
juce::String trackNameFromWindowChain (const HostWindows& windows, NativeWindowId window);

/** The name found in the titles of the component's native window and its parents; empty when the
    component is not on the desktop or no title carries one.
*/
juce::String trackNameFromHostWindow (const juce::Component& component, const HostWindows& windows);

/** The same, asking the X server through JUCE's connection. Message thread only. */
juce::String trackNameFromHostWindow (const juce::Component& component);
