#pragma once

#include "editor/host_windows/HostWindows.h"

#include <memory>

/** HostWindows on an X11 server.

    The default constructor uses JUCE's own connection, so the windows JUCE has just created are
    visible to it at once; the other one opens a connection of its own to the named display (an
    empty name: the DISPLAY variable). Without a connection every call answers "nothing".

    X errors raised by these calls (a BadWindow for a window that went away) are caught and never
    reach the process's error handler, which by default would end the process. Message thread only.
*/
class X11HostWindows final : public HostWindows
{
public:
    X11HostWindows();
    explicit X11HostWindows (const juce::String& displayName);
    ~X11HostWindows() override;

    bool isConnected() const;

    juce::String getTitle (NativeWindowId window, int maxCharacters) const override;
    NativeWindowId getParent (NativeWindowId window) const override;
    NativeWindowId getTopLevel (NativeWindowId window) const override;
    std::optional<juce::Point<int>> getScreenPosition (NativeWindowId window) const override;
    NativeWindowId getOwner (NativeWindowId window) const override;
    bool exists (NativeWindowId window) const override;
    bool isViewable (NativeWindowId window) const override;
    bool isManaged (NativeWindowId window) const override;
    bool isTakenIn (NativeWindowId window) const override;
    bool hide (NativeWindowId window) override;
    bool showWithoutActivating (NativeWindowId window) override;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11HostWindows)
};
