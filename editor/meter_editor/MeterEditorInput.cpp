#include "MeterEditor.h"

// A click on the VU dials, below the panel's title strip: the right button opens the Setup menu,
// any other clears the peak holds and overload lights. Elsewhere a click on the editor does nothing.
void MeterEditor::mouseDown (const juce::MouseEvent& event)
{
    constexpr float titleStripHeight = 34.0f;
    const auto p = event.position;

    if (! vuDialArea.contains (p) || p.y < vuDialArea.getY() + titleStripHeight)
        return;

    if (event.mods.isRightButtonDown())
        showSettings();
    else
        clearPeaks();
}

bool MeterEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

// Only the first of several dropped files is scanned; one scan runs at a time.
void MeterEditor::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
        scanFile (juce::File (files[0]));
}
