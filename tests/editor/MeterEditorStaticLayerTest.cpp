// The static parts of a paint (background, header, cards, scales, dial faces) come from a cached
// layer; a paint through it must give exactly the pixels of drawing everything directly, also after
// each change that alters the static parts.
#include "PaintTestSupport.h"

#include "editor/EditorLayout.h"

namespace
{
using namespace paint_test;

class StaticLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing that depends on the clock: lamps held until cleared, no outline, no live trace.
        fed.processor().vuLedSustainMs = -1.0f;
        fed.processor().stereoPersistence = 0.0f;
        fed.feed (protest::mix (programme(), antiphaseLowEndAndResonance (FedEditor::sampleRate)), 4.0);
        a.lastSnapshotTimeMs = 0.0;
    }

    PanelLayout layout() { return layoutPanels (fed.editor().getWidth(), fed.editor().getHeight(), fed.editor().currentView()); }

    juce::Image blank() { return { juce::Image::RGB, fed.editor().getWidth(), fed.editor().getHeight(), true }; }

    /** The editor's own paint, which draws the static parts from its layer. */
    juce::Image painted()
    {
        auto image = blank();
        juce::Graphics g (image);
        a.paint (g);
        return image;
    }

    /** Everything drawn directly. */
    juce::Image drawnDirectly()
    {
        auto image = blank();
        juce::Graphics g (image);
        a.drawStaticParts (g, layout(), fed.editor().currentView());
        a.drawLiveParts (g, layout(), fed.editor().currentView());
        return image;
    }

    juce::Image staticPartsOnly()
    {
        auto image = blank();
        juce::Graphics g (image);
        a.drawStaticParts (g, layout(), fed.editor().currentView());
        return image;
    }

    FedEditor fed;
    MeterEditorTestAccess a { fed.access() };
};

TEST_F (StaticLayer, PaintsTheSamePixelsAsDrawingDirectly)
{
    for (int view = 0; view < numViews; ++view)
    {
        fed.processor().displayMode = view;
        const auto image = painted();
        EXPECT_EQ (differingPixels (image, drawnDirectly(), image.getBounds()), 0) << "view " << view;
    }
}

// Each change alters the static parts, so a layer that missed it would show the old ones.
TEST_F (StaticLayer, RepaintedForEveryChangeItShows)
{
    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };

    auto& p = fed.processor();
    auto& editor = fed.editor();
    const Change changes[] {
        { "view", [&] { p.displayMode = 2; } },
        { "spectrogram", [&] { p.spectrogramPanel = true; } },
        { "level mode", [&] { p.levelMode = 2; } },
        { "another K mode", [&] { p.levelMode = 4; } },
        { "VU view", [&] { p.displayMode = 1; } },
        { "VU reference", [&] { p.vuReference = -12.0f; } },
        { "mono", [&] { a.currentSnapshot.readings.numChannels = 1; } },
        { "pro view", [&] { p.displayMode = 4; } },
        { "file results", [&] { a.fileResultsShown = true; } },
        { "smaller", [&] { editor.setSize (960, 820); } },
        { "all meters", [&] { p.displayMode = 0; } },
        { "spectrum", [&] { p.spectrogramPanel = false; } },
        { "larger", [&] { editor.setSize (1800, 1400); } },
    };

    p.displayMode = 0;
    painted();

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        const auto before = staticPartsOnly();
        change.apply();
        const auto after = staticPartsOnly();
        ASSERT_TRUE (before.getBounds() != after.getBounds() || differingPixels (before, after, after.getBounds()) > 0);

        const auto image = painted();
        EXPECT_EQ (differingPixels (image, drawnDirectly(), image.getBounds()), 0);
    }
}

// A snapshot at another scale draws everything directly and leaves the layer as it was.
TEST_F (StaticLayer, OtherScalesDrawDirectly)
{
    painted();
    const auto layer = a.staticLayer.createCopy();

    fed.processor().levelMode = 3;
    paintEditor (fed.editor(), 2.0f);
    EXPECT_EQ (differingPixels (a.staticLayer, layer, layer.getBounds()), 0);

    const auto image = painted();
    EXPECT_EQ (differingPixels (image, drawnDirectly(), image.getBounds()), 0);
}
} // namespace
