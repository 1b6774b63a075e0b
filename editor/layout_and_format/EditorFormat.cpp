#include "EditorFormat.h"

#include <cmath>

juce::String formatNumber (double value, int decimals)
{
    // A zero is no negative value: -0.0 (say -10 log10 (1), the mono loss of identical channels)
    // reads like 0.0.
    if (value == 0.0)
        value = 0.0;

    return juce::String (value, juce::jmax (0, decimals));
}

juce::String formatLevel (double value, int decimals)
{
    if (std::isfinite (value) && value > -99.0)
        return formatNumber (value, decimals);

    return "--";
}
