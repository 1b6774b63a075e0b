// Numbers as the editor writes them.
#include "editor/layout_and_format/EditorFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Case
{
    double value;
    int decimals;
    const char* number;    // formatNumber
    const char* level;     // formatLevel
};

TEST (EditorFormat, NumbersAndLevels)
{
    const Case cases[] {
        { 1001.953125, 0, "1001.95", "1001.95" },    // six significant digits, no trailing zeros
        { 2000.0, 0, "2000", "2000" },
        { 20000.0, 0, "20000", "20000" },
        { 585.9375, 0, "585.938", "585.938" },
        { 12.34, 1, "12.3", "12.3" },
        { -14.0, 1, "-14.0", "-14.0" },              // exactly the decimals asked for
        { 0.5, 2, "0.50", "0.50" },
        { 12.5, 3, "12.500", "12.500" },
        { -0.04, 1, "-0.0", "-0.0" },                // a negative value rounding to zero keeps its sign
        { -0.0, 1, "0.0", "0.0" },                   // but a zero is not negative
        { -0.0, 0, "0", "0" },
        { -98.96, 1, "-99.0", "-99.0" },             // above -99 before rounding: a level
        { -99.0, 1, "-99.0", "--" },                 // -99 and below is no level
        { -100.0, 1, "-100.0", "--" },
        { inf, 1, "inf", "--" },
        { -inf, 0, "-inf", "--" },
        { nan, 2, nullptr, "--" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value, 6) + " with " + juce::String (c.decimals) + " decimals");

        if (c.number != nullptr)
        {
            EXPECT_EQ (formatNumber (c.value, c.decimals), juce::String (c.number));
        }

        EXPECT_EQ (formatLevel (c.value, c.decimals), juce::String (c.level));
    }
}
} // namespace
