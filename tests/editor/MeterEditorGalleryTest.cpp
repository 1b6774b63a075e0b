// Every view at the smallest, the initial and the largest size after a few seconds of programme,
// checked for drawn panels and written as PNGs into the build folder's gallery for a reviewer.
#include "PaintTestSupport.h"

#include "editor/EditorLayout.h"

namespace
{
using namespace paint_test;

struct GallerySize
{
    int width, height;
};

juce::File galleryFile (int view, const GallerySize& size)
{
    const auto name = juce::String (viewDescriptions[view].name).toLowerCase().replaceCharacter (' ', '-');
    return juce::File (ONDREL_GALLERY_DIR).getChildFile ("view" + juce::String (view) + "-" + name + "-"
                                                         + juce::String (size.width) + "x" + juce::String (size.height) + ".png");
}

void writePng (const juce::Image& image, const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory() || file.getParentDirectory().isDirectory());
    file.deleteFile();

    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** A panel as drawn: its card covers most of the rectangle (the level bars' wells are background),
    and something besides the card shows on it.
*/
void expectDrawnPanel (const juce::Image& image, const char* name, juce::Rectangle<float> panel, juce::Colour background,
                       juce::Colour card, bool hasCard = true)
{
    SCOPED_TRACE (name);
    ASSERT_FALSE (panel.isEmpty());

    const auto inside = panel.reduced (12.0f).getSmallestIntegerContainer();
    const auto area = inside.getWidth() * inside.getHeight();

    if (hasCard)
        EXPECT_GT (pixelsOtherThan (image, inside, { background }), area * 3 / 4) << "the card does not cover the panel";

    EXPECT_GT (pixelsOtherThan (image, inside, { background, card }), area / 200) << "nothing drawn on the card";
}

class EditorGallery : public ::testing::TestWithParam<GallerySize>
{
};

TEST_P (EditorGallery, EveryViewAfterProgramme)
{
    const auto size = GetParam();
    FedEditor fed;
    auto& editor = fed.editor();
    auto a = fed.access();

    // Latched lamps: the picture does not depend on how long painting and writing take.
    fed.processor().vuLedSustainMs = -1.0f;
    editor.setSize (size.width, size.height);
    fed.feed (10.0);

    const auto& r = a.currentSnapshot.readings;
    ASSERT_TRUE (r.integratedValid && r.shortTermValid && r.momentaryValid);
    ASSERT_GT (r.clippedSamples, 0u);
    ASSERT_GT (a.loudnessHistoryCount, 3u);

    for (int view = 0; view < numViews; ++view)
    {
        SCOPED_TRACE ("view " + juce::String (view));
        fed.processor().displayMode = view;
        editor.resized();

        const auto image = paintEditor (editor);
        const auto layout = layoutPanels (size.width, size.height, view);

        expectDrawnPanel (image, "tiles", layout.tilePanel, a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "level bars", layout.levelBars, a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "loudness history", layout.history, a.backgroundColour, a.panelColour);
        expectDrawnPanel (image, "messages", layout.messages, a.backgroundColour, a.backgroundColour, false);

        if (viewDescriptions[view].vuPanel)
            expectDrawnPanel (image, "VU dials", layout.vu, a.backgroundColour, a.panelColour);

        // Every tile shows a value.
        for (int i = 0; i < PanelLayout::numTiles; ++i)
        {
            const auto valueRow = layout.tiles[i].withTrimmedTop (16.0f).withHeight (30.0f);
            EXPECT_GT (pixelsOffText (image, { "--", valueRow, editorFont (25.0f), a.accentColour }, a.panelColour), 0)
                << "tile " << i;
        }

        writePng (image, galleryFile (view, size));
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorGallery,
                          ::testing::Values (GallerySize { 1180, 940 }, GallerySize { 960, 820 }, GallerySize { 1800, 1400 }));
} // namespace
