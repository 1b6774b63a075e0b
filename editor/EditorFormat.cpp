/*
 * Turns numbers and levels into display text.
 */
#include "EditorFormat.h"

#include <cmath>

juce::String formatNumber (double value, int decimals)
{
    return juce::String (value, juce::jmax (0, decimals));
}

juce::String formatLevel (double value, int decimals)
{
    // NaN, either infinity and -99.0 itself give dashes; -98.9 still prints.
    if (std::isfinite (value) && value > -99.0)
        return formatNumber (value, decimals);

    return "--";
}
