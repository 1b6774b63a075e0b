/*
 * Stateless conversions between setting values and the indices, item ids and texts of the choice
 * controls.
 */
#include "EditorControls.h"

#include "editor/layout_and_format/EditorLayout.h"

#include <cmath>

int nearestHoldIndex (float seconds)
{
    int best = 0;

    // The strict comparison keeps the earlier item on a tie: 1.5 is 0.5 from both 1 and 2, so
    // index 3 stays.
    for (int i = 1; i < numHoldOptions; ++i)
        if (std::abs (holdOptions[i].seconds - seconds) < std::abs (holdOptions[best].seconds - seconds))
            best = i;

    return best;
}

int exactHoldIndex (float seconds)
{
    for (int i = 0; i < numHoldOptions; ++i)
        if (holdOptions[i].seconds == seconds)
            return i;

    return -1;
}

float holdSecondsForItemId (int itemId)
{
    return holdOptions[juce::jlimit (0, numHoldOptions - 1, itemId - 1)].seconds;
}

juce::String vuReferenceText (int dbfs)
{
    return "0 VU = " + juce::String (dbfs) + " dBFS";
}

int vuReferenceItemId (float vuReference)
{
    // -24 gives 1 and -8 gives 17; -23.5 truncates to -23 and gives 2.
    return (int) vuReference + 25;
}

juce::String spectrogramButtonText (int view, bool spectrogramPanel)
{
    // The || binds tighter than the ?:, so either condition gives "Spectrum".
    return viewDescription (view).alwaysSpectrogram || spectrogramPanel ? "Spectrum" : "Spectrogram";
}
