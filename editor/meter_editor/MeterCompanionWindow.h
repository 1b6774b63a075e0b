#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MeterProcessor;

/** The plug-in's display in a window of its own: always on top, resizable, holding a second
    MeterEditor that reads the companion queue. It stays open while the host's plug-in window
    comes and goes. The processor creates and deletes it, on the message thread only.
*/
class MeterCompanionWindow : public juce::DocumentWindow
{
public:
    /** Builds and shows the window: over the host's editor at its size, or centred at the
        editor's own size when the host has no editor open. On a display too small for that it
        opens at the largest size within its limits that fits, with its title bar on the display
        (window_placement::placeWindow).
    */
    explicit MeterCompanionWindow (MeterProcessor& processorToShow);
    ~MeterCompanionWindow() override;

    /** Clears the companion choice and leaves the rest to the processor's next update, which
        shows the host's window again and deletes this one: a window must not delete itself from
        inside its own callback.
    */
    void closeButtonPressed() override;

private:
    /** Where the window goes with a window manager's frame of the given size around it. */
    juce::Rectangle<int> placedBounds (juce::BorderSize<int> frame) const;

    /** Places the window again, once, when its frame has become known. */
    void moved() override;

    MeterProcessor& processor;
    juce::Rectangle<int> requestedBounds;    // over the host's editor or centred, at the size asked for
    juce::Rectangle<int> usableArea;         // of the display it opens on; empty when there is none
    bool placedInFrame = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterCompanionWindow)
};
