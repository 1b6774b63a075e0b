// Clicks on the VU dials and files dropped on the editor, and what painting leaves for them.
#include "EditorTestSupport.h"

#include <cmath>

namespace
{
using namespace editor_test;

// Paints a real editor into an image and sends it mouse presses and file drops by direct calls,
// then reads the outcome from the processor, the status text and the editor's snapshot. Painting
// comes first in most click tests because it records the dial area that the mouse handler tests
// against. A click that counts leaves three traces, which one helper checks together: a request
// flag on the processor, a status message and cleared values in the editor's own readings.
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto middleButton = juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier);

juce::Image paintEditor (MeterEditor& editor)
{
    // The snapshot runs the paint code at once and needs no window. At scale 1 a pixel's position
    // in the image equals its position in the editor.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

bool peaksWereCleared (MeterEditorTestAccess& a, MeterProcessor& p)
{
    // Only channel 0 is looked at here; ClearPeaksClearsOnlyTheDialIndicators covers both
    // channels.
    const auto& r = a.currentSnapshot.readings;
    return p.clearIndicatorsRequested.load() && a.statusMessage == "VU peak holds and overload lights cleared"
        && std::isinf (r.maxVuDb[0]) && r.maxVuDb[0] < 0;
}

TEST (EditorPaint, FillsTheBackgroundAndRecordsTheDialArea)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    const auto image = paintEditor (editor);
    // Both points lie in the margins: (5, 5) in the top-left corner, (600, 930) ten pixels above
    // the bottom of the 940-pixel-high editor.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff101419));
    EXPECT_EQ (image.getPixelAt (600, 930), juce::Colour (0xff101419));

    // The area ends at 178 + 697.41 = 875.41 and 254 + 266.59 = 520.59. The tolerance is for these
    // fractional sizes; view 1 below has whole numbers and is compared exactly.
    EXPECT_NEAR (a.vuDialArea.getX(), 178.0f, 0.01f);
    EXPECT_NEAR (a.vuDialArea.getY(), 254.0f, 0.01f);
    EXPECT_NEAR (a.vuDialArea.getWidth(), 697.41f, 0.01f);
    EXPECT_NEAR (a.vuDialArea.getHeight(), 266.59f, 0.01f);

    // The VU view gives the dials the whole right area; views without dials leave nothing to click.
    h.processor->displayMode = 1;
    // Painting alone brings in the new view's area; resized() is not called after the mode
    // changes.
    paintEditor (editor);
    EXPECT_EQ (a.vuDialArea, juce::Rectangle<float> (178, 254, 978, 503));

    // An area left over from the previous view would keep reacting to clicks where no dials are
    // drawn. An empty rectangle may still have a position, so the second check also asks for the
    // origin to be reset.
    for (int view = 2; view < 6; ++view)
    {
        h.processor->displayMode = view;
        paintEditor (editor);
        EXPECT_TRUE (a.vuDialArea.isEmpty()) << view;
        EXPECT_EQ (a.vuDialArea, juce::Rectangle<float>()) << view;
    }
}

// Below the dial panel's 34-pixel title strip, any button but the right one clears the peaks;
// the right one opens the Setup menu instead, which needs a screen and is tested with the menu.
// The panel's right and bottom edges are outside.
TEST (EditorInput, ClicksOnTheDials)
{
    // dx and dy count from the panel's left and top edges, or from the right and bottom ones where
    // the flags say so. For example, "just inside the right edge" is x = 875.41 - 0.5 = 874.91 and
    // y = 254 + 100 = 354.
    struct Case { const char* name; float dx, dy; bool fromRight, fromBottom; juce::ModifierKeys mods; bool clears; };
    const Case cases[] {
        { "top-left corner, in the title strip", 0, 0, false, false, leftButton, false },
        { "just above the strip's end", 0, 33.9f, false, false, leftButton, false },
        { "34 below the top", 0, 34, false, false, leftButton, true },
        { "inside", 300, 120, false, false, leftButton, true },
        { "inside, middle button", 300, 120, false, false, middleButton, true },
        { "on the right edge", 0, 100, true, false, leftButton, false },
        { "just inside the right edge", -0.5f, 100, true, false, leftButton, true },
        { "on the bottom edge", 100, 0, false, true, leftButton, false },
        { "left of the panel", -1, 100, false, false, leftButton, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new editor for each case, since the flag and message of a click that cleared would
        // otherwise still stand in the next case.
        EditorHarness h;
        auto& editor = h.openHostEditor();
        auto a = h.access();
        paintEditor (editor);

        const auto area = a.vuDialArea;
        const juce::Point<float> p (c.fromRight ? area.getRight() + c.dx : area.getX() + c.dx,
                                    c.fromBottom ? area.getBottom() + c.dy : area.getY() + c.dy);
        editor.mouseDown (pressAt (editor, p, c.mods));

        EXPECT_EQ (peaksWereCleared (a, *h.processor), c.clears);

        // The helper is also false when just one of its conditions fails, so a click that must do
        // nothing has the flag and the message checked separately.
        if (! c.clears)
        {
            EXPECT_FALSE (h.processor->clearIndicatorsRequested.load());
            EXPECT_TRUE (a.statusMessage.isEmpty());
        }
    }
}

TEST (EditorInput, ClicksWithoutDialsDoNothing)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    // Before the first paint no dial area is known.
    editor.mouseDown (pressAt (editor, { 400, 400 }, leftButton));
    // (0, 0) is the corner of a default, empty rectangle, which must not count as a hit. The point
    // (400, 400) above would be on the dials once view 0 had been painted.
    editor.mouseDown (pressAt (editor, { 0, 0 }, leftButton));

    for (int view = 2; view < 6; ++view)
    {
        h.processor->displayMode = view;
        paintEditor (editor);
        editor.mouseDown (pressAt (editor, { 400, 400 }, leftButton));
    }

    EXPECT_FALSE (h.processor->clearIndicatorsRequested.load());
    EXPECT_TRUE (a.statusMessage.isEmpty());
}

// Clearing the peaks darkens the dials at once, for both channels whatever the channel count,
// and leaves every other reading as it was.
TEST (EditorInput, ClearPeaksClearsOnlyTheDialIndicators)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();

    // A reference into the editor's snapshot: the values set here are what the click changes, and
    // the checks below read them back in place.
    auto& r = a.currentSnapshot.readings;
    // One channel, yet both entries are filled and checked below, so clearing only numChannels
    // entries would fail.
    r.numChannels = 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        r.maxVuDb[ch] = -3.0;
        r.vuPeakHoldDb[ch] = -4.0;
        r.secondsSinceOver[ch] = 0.2;
        r.secondsSinceClip[ch] = 0.1;
        r.clipLatched[ch] = true;
        r.peakHoldDb[ch] = -1.0;
        r.crestDb[ch] = 12.0;
    }

    r.integratedLufs = -16.0;
    // Setting the area by hand replaces a paint. The click at y = 300 is 46 below its top, past
    // the 34-pixel title strip.
    a.vuDialArea = { 178, 254, 697.41f, 266.59f };
    editor.mouseDown (pressAt (editor, { 400, 300 }, leftButton));

    EXPECT_TRUE (h.processor->clearIndicatorsRequested.load());

    for (int ch = 0; ch < 2; ++ch)
    {
        // Cleared levels become minus infinity, while cleared times become plus infinity, meaning
        // the event lies endlessly far back. Zero seconds would instead mean that it has just
        // happened.
        EXPECT_EQ (r.maxVuDb[ch], -INFINITY);
        EXPECT_EQ (r.vuPeakHoldDb[ch], -INFINITY);
        EXPECT_EQ (r.secondsSinceOver[ch], INFINITY);
        EXPECT_EQ (r.secondsSinceClip[ch], INFINITY);
        EXPECT_FALSE (r.clipLatched[ch]);
        // peakHoldDb is a different reading from vuPeakHoldDb despite the similar name, and must
        // survive.
        EXPECT_EQ (r.peakHoldDb[ch], -1.0);
        EXPECT_EQ (r.crestDb[ch], 12.0);
    }

    EXPECT_EQ (r.integratedLufs, -16.0);
    EXPECT_EQ (a.statusMessage, "VU peak holds and overload lights cleared");
}

TEST (EditorInput, TheClearPeaksButtonClearsThePeaks)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // Calling an empty std::function throws, so a missing handler has to stop the test before the
    // next line.
    ASSERT_TRUE (a.clearPeaksButton.onClick != nullptr);
    a.clearPeaksButton.onClick();
    EXPECT_TRUE (peaksWereCleared (a, *h.processor));
}

TEST (EditorInput, AcceptsAnyFileDrag)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();

    // Neither the number of files nor their extension matters for the drag: an empty list, a text
    // file and a name without extension are all accepted.
    EXPECT_TRUE (editor.isInterestedInFileDrag ({}));
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ "/music/take.wav" }));
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ "/notes/readme.txt", "/music/a.flac", "/music/b" }));
}

// Only the first dropped file is scanned; an empty drop does nothing.
TEST (EditorInput, DroppedFilesScanTheFirst)
{
    // The paths only need to be absolute and valid on the platform; the test creates none of the
    // files. The expected message shows the file name without its folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case { juce::StringArray files; const char* status; };
    const Case cases[] {
        { {}, "" },
        { { folder.getChildFile ("take one.wav").getFullPathName() }, "Scanning take one.wav ..." },
        { { folder.getChildFile ("first.flac").getFullPathName(), folder.getChildFile ("second.wav").getFullPathName(),
            folder.getChildFile ("third.txt").getFullPathName() },
          "Scanning first.flac ..." },
    };

    for (const auto& c : cases)
    {
        EditorHarness h;
        auto& editor = h.openHostEditor();
        editor.filesDropped (c.files, 300, 300);
        // The number of files (0, 1 or 3) tells the cases apart in a failure message.
        EXPECT_EQ (h.access().statusMessage, juce::String (c.status)) << c.files.size();
    }
}
} // namespace
