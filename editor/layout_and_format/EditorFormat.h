#pragma once

#include <juce_core/juce_core.h>

// How the editor writes numbers. One or more decimals: fixed notation with exactly that many digits,
// a point as separator whatever the locale, and a negative value that rounds to zero keeps its sign
// (-0.04 with one decimal reads -0.0). Zero decimals: the general form with at most six significant
// digits and no trailing zeros (1001.953125 reads 1001.95, 2000 reads 2000).
juce::String formatNumber (double value, int decimals);

// A level as text: formatNumber when it is finite and above -99, else "--" (not measured, silence,
// no event).
juce::String formatLevel (double value, int decimals);
