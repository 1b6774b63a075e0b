// The values behind the editor's choice controls.
#include "editor/meter_editor/EditorControls.h"
#include "editor/layout_and_format/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
TEST (HoldOptions, NearestItemPrefersTheShorterHoldOnATie)
{
    // Ties go to the lower index: 0.125 lies midway between 0 and 0.25 and gives 0, 0.75 lies
    // midway between 0.5 and 1 and gives 2, while 0.76 already gives 3. Input outside the range,
    // such as -1 or 10, lands on the first or last item.
    const std::pair<float, int> cases[] {
        { 0.0f, 0 }, { -1.0f, 0 }, { 0.125f, 0 }, { 0.2f, 1 }, { 0.25f, 1 }, { 0.75f, 2 },
        { 0.76f, 3 }, { 1.5f, 3 }, { 3.5f, 4 }, { 5.0f, 5 }, { 10.0f, 5 },
    };

    for (auto [seconds, index] : cases)
        EXPECT_EQ (nearestHoldIndex (seconds), index) << seconds;
}

TEST (HoldOptions, ExactMatchAndItemIds)
{
    // Item ids are one above the table index, because a ComboBox uses id 0 for "nothing selected".
    for (int i = 0; i < numHoldOptions; ++i)
    {
        EXPECT_EQ (exactHoldIndex (holdOptions[i].seconds), i);
        EXPECT_EQ (holdSecondsForItemId (i + 1), holdOptions[i].seconds);
    }

    // An exact lookup does not fall back to a neighbour: a value between two options gives -1.
    EXPECT_EQ (exactHoldIndex (0.3f), -1);
    EXPECT_EQ (exactHoldIndex (0.75f), -1);

    // No selection (id 0) is Off; an id past the end is the longest hold.
    EXPECT_EQ (holdSecondsForItemId (0), 0.0f);
    EXPECT_EQ (holdSecondsForItemId (7), 5.0f);
}

TEST (VuReference, ItemIdTruncatesTowardZero)
{
    // The id is the truncated reference plus 25, so -17.9 becomes -17 and id 8, where rounding
    // would give 7.
    const std::pair<float, int> cases[] {
        { -24.0f, 1 }, { -18.0f, 7 }, { -17.5f, 8 }, { -17.9f, 8 }, { -8.5f, 17 }, { -8.0f, 17 },
    };

    for (auto [reference, id] : cases)
        EXPECT_EQ (vuReferenceItemId (reference), id) << reference;

    EXPECT_EQ (vuReferenceText (-18), "0 VU = -18 dBFS");
    EXPECT_EQ (vuReferenceText (-8), "0 VU = -8 dBFS");
}

TEST (SpectrogramButton, NamesThePanelItSwitchesTo)
{
    struct Case { int view; bool panel; const char* text; };
    // The panel flag flips the text in views 0 and 2 but has no effect from view 5 up.
    const Case cases[] {
        { 0, false, "Spectrogram" }, { 0, true, "Spectrum" },
        { 2, false, "Spectrogram" }, { 2, true, "Spectrum" },
        { 5, false, "Spectrum" },    { 5, true, "Spectrum" },
        { 9, false, "Spectrum" },    // a stored view above 5 is the spectrogram view
    };

    for (const auto& c : cases)
        EXPECT_EQ (spectrogramButtonText (c.view, c.panel), juce::String (c.text)) << c.view << " " << c.panel;
}
} // namespace
