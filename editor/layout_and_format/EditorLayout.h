#pragma once

#include <juce_graphics/juce_graphics.h>

// Where everything of the editor goes, from its width, height and view alone: the controls that
// resized() places and the panels that paint() draws. Both read this one unit, so a control that
// sits on a panel (the hold box on the stereo field, the spectrum buttons on the spectrum) always
// sits where the panel is drawn.

inline constexpr int numViews = 6;

/** What a view shows in the area right of the level bars. The controls that belong to a panel are
    shown exactly when it is: clear peaks with the VU dials, the hold box with the stereo field,
    the spectrum buttons and issue flags with the spectrum.
*/
struct ViewDescription
{
    const char* name;          // "View: " + name in the view box; the name alone in the Setup menu
    bool vuPanel;
    bool spectrumPanel;
    bool stereoPanel;
    bool proPanel;
    bool alwaysSpectrogram;    // the spectrum panel shows the spectrogram whatever the panel flag
};

inline constexpr ViewDescription viewDescriptions[numViews] {
    { "All meters",         true,  true,  true,  false, false },
    { "VU focus",           true,  false, false, false, false },
    { "Spectrum focus",     false, true,  false, false, false },
    { "Stereo field focus", false, false, true,  false, false },
    { "Pro detection",      false, false, false, true,  false },
    { "Spectrogram",        false, true,  false, false, true },
};

/** The stored view setting clamped to the views there are: below 0 gives 0, above 5 gives 5. */
int clampView (int displayMode);

/** The description of a view; the index is clamped first. */
const ViewDescription& viewDescription (int view);

/** The controls' bounds in editor pixels, and which of the view-dependent ones are shown. */
struct ControlLayout
{
    enum TopButton { setup, reset, pause, scan, exportCsv, returnToLive, numTopButtons };

    juce::Rectangle<int> topButtons[numTopButtons];
    juce::Rectangle<int> companionToggle;
    juce::Rectangle<int> trackNameLabel;
    juce::Rectangle<int> viewBox;
    juce::Rectangle<int> clearPeaksButton;
    juce::Rectangle<int> holdBox;              // placed in every view, also where it is hidden
    juce::Rectangle<int> spectrogramButton;
    juce::Rectangle<int> clearFlagsButton;
    juce::Rectangle<int> issueFlagsToggle;

    bool showsClearPeaks = false;
    bool showsHoldBox = false;
    bool showsSpectrumControls = false;        // spectrum button, clear flags, issue flags
};

ControlLayout layoutControls (int width, int height, int view);

/** The painted frame and panels, in editor pixels. Rectangles a view does not use are empty. */
struct PanelLayout
{
    static constexpr int numTiles = 7;

    juce::Rectangle<float> logo;               // the logo is fitted into this, centred
    juce::Rectangle<float> title;
    juce::Rectangle<float> tilePanel;
    juce::Rectangle<float> tiles[numTiles];
    juce::Rectangle<float> levelBars;          // the level-bar column, in every view
    juce::Rectangle<float> rightArea;          // right of the level bars, below the view selector row
    juce::Rectangle<float> vu;
    juce::Rectangle<float> spectrum;
    juce::Rectangle<float> stereo;
    juce::Rectangle<float> pro;
    juce::Rectangle<float> history;            // the loudness history card
    juce::Rectangle<float> historyPlot;
    juce::Rectangle<float> messages;           // summary line and recent messages
};

PanelLayout layoutPanels (int width, int height, int view);

/** The two VU dials inside a VU panel: a box at most 740 x 330 (900 x 330 in the VU view) centred
    below the panel's title, split into two halves 12 apart.
*/
struct VuDialLayout
{
    juce::Rectangle<float> left, right;
};

VuDialLayout layoutVuDials (juce::Rectangle<float> vuPanel, int view);
