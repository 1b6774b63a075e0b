/*
 * Finds a track name by walking from a component's native window out through its parents until a
 * title yields one. The component overloads supply the starting window, and the walk reads titles
 * through HostWindows.
 */
#include "TrackNameFromHostWindow.h"
#include "editor/host_windows/platform/X11HostWindows.h"

juce::String trackNameFromTitle (const juce::String& title)
{
    static const juce::String prefix ("Ondrel Meter/");

    const auto trimmed = title.trim();

    if (! trimmed.startsWith (prefix))
        return {};

    // Trimmed again, so "Ondrel Meter/ Lead Vocal" gives "Lead Vocal". With nothing after the
    // slash the name is empty, and the walk goes on to the parent.
    return trimmed.substring (prefix.length()).trim();
}

juce::String trackNameFromWindowChain (const HostWindows& windows, NativeWindowId window)
{
    for (int searched = 0; window != 0; )
    {
        // The limit holds even if a window system hands over more than was asked for.
        const auto title = windows.getTitle (window, maxTrackNameTitleCharacters)
                                  .substring (0, maxTrackNameTitleCharacters);
        const auto name = trackNameFromTitle (title);

        if (name.isNotEmpty())
            return name;

        // Counted after the title is read: the 16th window is still searched, but its parent is
        // not asked for.
        if (++searched == maxTrackNameWindows)
            break;

        window = windows.getParent (window);
    }

    return {};
}

juce::String trackNameFromHostWindow (const juce::Component& component, const HostWindows& windows)
{
    const auto window = nativeWindowOf (component);
    return window != 0 ? trackNameFromWindowChain (windows, window) : juce::String();
}

juce::String trackNameFromHostWindow (const juce::Component& component)
{
    if (component.getPeer() == nullptr)
        return {};

    X11HostWindows windows;
    return trackNameFromHostWindow (component, windows);
}
