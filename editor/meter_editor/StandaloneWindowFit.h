#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Fits the standalone program's main window to its display when the window is first shown.

    JUCE's standalone wrapper makes that window around the editor at the editor's size and centres
    it on the main display, or puts it where it was when the program last closed, whatever the
    display's size: at display scale 2 on a laptop its title bar lay above the top of the screen.
    Watching the editor, this sees the window become visible before it is on the screen and
    applies window_placement::placeWindow to the editor inside it: the editor is made smaller (the
    window follows its content's size) and the window moved. A window that fits is left alone.
*/
class StandaloneWindowFit final : private juce::ComponentMovementWatcher
{
public:
    explicit StandaloneWindowFit (juce::AudioProcessorEditor& editorToFit);
    ~StandaloneWindowFit() override;

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;

    juce::AudioProcessorEditor& editor;
    bool fitted = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneWindowFit)
};
