// The static parts of a paint (background, header, cards, scales, dial faces) come from a cached
// layer rendered at the device resolution of the context; a paint through it must give exactly the
// pixels of drawing everything directly, at every display scale, also after each change that alters
// the static parts.
#include "PaintTestSupport.h"

#include "editor/layout_and_format/EditorLayout.h"

namespace
{
using namespace paint_test;

/** The display scales of a HiDPI screen or a host's content scale, and one pixel per unit. */
const float displayScales[] { 1.0f, 1.25f, 1.5f, 2.0f };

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

    /** An image of the editor's size at the scale, and a context that maps the editor onto it. */
    struct Canvas
    {
        Canvas (const juce::Component& editor, const juce::AffineTransform& mapping)
            : image (juce::Image::RGB, juce::roundToInt ((float) editor.getWidth() * mapping.mat00 + mapping.mat02),
                     juce::roundToInt ((float) editor.getHeight() * mapping.mat11 + mapping.mat12), true),
              g (image)
        {
            // As a component is painted: clipped to its bounds.
            g.addTransform (mapping);
            g.reduceClipRegion (editor.getLocalBounds());
        }

        juce::Image image;
        juce::Graphics g;
    };

    /** The editor's own paint, which draws the static parts from its layer. */
    juce::Image painted (const juce::AffineTransform& mapping = {})
    {
        Canvas canvas (fed.editor(), mapping);
        a.paint (canvas.g);
        return canvas.image;
    }

    /** Everything drawn directly. */
    juce::Image drawnDirectly (const juce::AffineTransform& mapping = {})
    {
        Canvas canvas (fed.editor(), mapping);
        a.drawStaticParts (canvas.g, layout(), fed.editor().currentView());
        a.drawLiveParts (canvas.g, layout(), fed.editor().currentView());
        return canvas.image;
    }

    juce::Image staticPartsOnly()
    {
        Canvas canvas (fed.editor(), {});
        a.drawStaticParts (canvas.g, layout(), fed.editor().currentView());
        return canvas.image;
    }

    /** Pixels where the editor's paint differs from drawing directly under the mapping. */
    int pixelsOffDirect (const juce::AffineTransform& mapping)
    {
        const auto image = painted (mapping);
        return differingPixels (image, drawnDirectly (mapping), image.getBounds());
    }

    FedEditor fed;
    MeterEditorTestAccess a { fed.access() };
};

// The initial size, and one whose edges and panels fall between device pixels at every fractional
// scale.
TEST_F (StaticLayer, PaintsTheSamePixelsAsDrawingDirectly)
{
    for (const auto& [width, height] : { std::pair { 1180, 940 }, std::pair { 961, 821 } })
    {
        fed.editor().setSize (width, height);

        for (const auto scale : displayScales)
            for (int view = 0; view < numViews; ++view)
            {
                fed.processor().displayMode = view;
                EXPECT_EQ (pixelsOffDirect (juce::AffineTransform::scale (scale)), 0)
                    << width << " x " << height << ", view " << view << " at scale " << scale;
            }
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

    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        const auto mapping = juce::AffineTransform::scale (scale);
        editor.setSize (1180, 940);
        p.displayMode = 0;
        p.spectrogramPanel = false;
        p.levelMode = 0;
        p.vuReference = -18.0f;
        a.currentSnapshot.readings.numChannels = 2;
        a.fileResultsShown = false;
        painted (mapping);

        for (const auto& change : changes)
        {
            SCOPED_TRACE (change.name);
            const auto before = staticPartsOnly();
            change.apply();
            const auto after = staticPartsOnly();
            ASSERT_TRUE (before.getBounds() != after.getBounds() || differingPixels (before, after, after.getBounds()) > 0);

            EXPECT_EQ (pixelsOffDirect (mapping), 0);
        }
    }
}

// Each scale has its layer, renewed when the scale changes: a paint at another scale, then one at
// the first scale again, each give the pixels of drawing directly at their own scale.
TEST_F (StaticLayer, RenewedWhenTheScaleChanges)
{
    const auto& editor = fed.editor();
    painted();
    EXPECT_EQ (a.staticLayer.getBounds(), editor.getLocalBounds());

    fed.processor().levelMode = 3;
    paintEditor (fed.editor(), 2.0f);
    EXPECT_EQ (a.staticLayer.getBounds(), editor.getLocalBounds() * 2);

    for (const auto scale : { 1.5f, 1.0f, 2.0f, 1.0f })
        EXPECT_EQ (pixelsOffDirect (juce::AffineTransform::scale (scale)), 0) << "scale " << scale;
}

// The layer is rendered with the mapping's move below one pixel; a context that moves the editor by
// whole device pixels more (a repaint of part of a window) draws from the same layer, moved. Drawing
// directly is not quite the same moved: the renderer rounds its coordinates after the move, and a
// few pixels of anti-aliased edges come out a level or two apart (as they do at one pixel per
// unit, where the layer was always drawn this way). A move by part of a pixel renews the layer.
TEST_F (StaticLayer, KeptForMovesByWholePixels)
{
    struct Placement
    {
        const char* name;
        juce::AffineTransform mapping;
        bool renews;
    };

    const Placement placements[] { { "scale 1.5", juce::AffineTransform::scale (1.5f), true },
                                   { "moved by whole pixels", juce::AffineTransform::scale (1.5f).translated (3.0f, 7.0f), false },
                                   { "moved by part of a pixel", juce::AffineTransform::scale (1.25f).translated (0.5f, 0.25f), true },
                                   { "moved by more", juce::AffineTransform::scale (1.25f).translated (10.5f, 2.25f), false },
                                   { "one pixel per unit, moved", juce::AffineTransform::translation (5.0f, 9.0f), true } };

    for (int view = 0; view < numViews; ++view)
    {
        fed.processor().displayMode = view;

        for (const auto& placement : placements)
        {
            SCOPED_TRACE (juce::String (placement.name) + ", view " + juce::String (view));
            const auto before = a.staticLayerKey.deviceTransform;
            const auto image = painted (placement.mapping);
            const auto direct = drawnDirectly (placement.mapping);

            EXPECT_EQ (differingPixels (image, direct, image.getBounds(), 2), 0);
            EXPECT_LE (differingPixels (image, direct, image.getBounds()), 8);

            if (view > 0)
            {
                EXPECT_EQ (a.staticLayerKey.deviceTransform != before, placement.renews);
            }
        }
    }
}
} // namespace
