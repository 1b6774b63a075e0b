#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HostWindows;

/** Fits the standalone program's main window to its display when the window is first shown.

    JUCE's standalone wrapper makes that window around the editor at the editor's size and centres
    it on the main display, or puts it where it was when the program last closed, whatever the
    display's size: at display scale 2 on a laptop its title bar lay above the top of the screen.
    Watching the editor, this sees the window become visible before it is on the screen and
    applies window_placement::placeWindow to the editor inside it: the editor is made smaller (the
    window follows its content's size) and the window moved. A window that fits is left alone.

    A window manager that is slow to take the window in may lose a move or resize asked for while
    it does, and put the window where it was first made: the editor's refresh ticks then confirm,
    once the window is on the screen, that it is where it was placed, and place it again if not.
*/
class StandaloneWindowFit final : private juce::ComponentMovementWatcher
{
public:
    explicit StandaloneWindowFit (juce::AudioProcessorEditor& editorToFit);
    ~StandaloneWindowFit() override;

    /** On the editor's refresh ticks: once the fitted window is on the screen, whether it is where
        it was placed (its position as the window system has it, its size as JUCE last heard it);
        if not, it is placed there again, at most a few times. Once it is seen there, the window is
        the user's and nothing more is done.

        Whether the window is on the screen is asked of windows, at a cost of round trips to the X
        server: on every tick for a second after the window was fitted and after JUCE heard it was
        mapped or brought to the front, else once a second (a window started minimised or on
        another workspace may stay off the screen for long, and one in a frame the manager does
        not show is shown without being mapped again).
    */
    void confirmPlacement (const HostWindows& windows);

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;
    /** JUCE's window around the editor was mapped or brought to the front (on X11: a MapNotify). */
    void componentBroughtToFront (juce::Component&) override;

    bool isTimeToLook();

    juce::AudioProcessorEditor& editor;
    bool fitted = false;
    juce::Rectangle<int> placedEditor;    // on the screen, until the window is seen there
    juce::Point<int> editorOffset;        // of the editor within the window
    int placementsLeft = 0;
    int everyTickLooksLeft = 0;
    int ticksSinceLook = 0;               // once the every-tick looks are used up

    JUCE_DECLARE_NON_COPYABLE (StandaloneWindowFit)
};
