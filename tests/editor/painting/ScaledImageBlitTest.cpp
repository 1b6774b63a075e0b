// The spectrogram's scaled blit against juce::Graphics::drawImage: the same pixels, byte for byte,
// for a full paint; the full paint's pixels under a clip or an origin offset; drawImage itself
// where the blit does not apply.
#include "editor/layout_and_format/EditorLayout.h"
#include "editor/painting/ScaledImageBlit.h"
#include "editor/display_analysis/SpectrogramAnalyser.h"
#include "editor/painting/SpectrumPlot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
namespace plot = spectrum_plot;
using IntRect = juce::Rectangle<int>;

// Fills an image with noise that depends only on the seed, the size and the format, so a failing
// comparison repeats on the next run. Neighbouring pixels are unrelated, so a row or column read
// one place off, or a slightly wrong weight, changes the result instead of vanishing in a flat
// area.
juce::Image randomImage (juce::Image::PixelFormat format, int width, int height, juce::int64 seed)
{
    // The last argument leaves the pixels uncleared, so the loop below has to write each of them
    // before the image is read.
    juce::Image image (format, width, height, false);
    juce::Random random (seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        auto* line = data.getLinePointer (y);

        // The loop runs over bytes rather than pixels, which fills each channel whatever the
        // format's stride. Padding at the end of a line stays unset, and samePixels does not
        // compare it.
        for (int i = 0; i < width * data.pixelStride; ++i)
            line[i] = (juce::uint8) random.nextInt (256);
    }

    return image;
}

/** A canvas with a fixed background, so that a pixel drawn where it should not be shows. */
juce::Image canvas (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, false);
    // The temporary context ends with this statement, so the fill is finished before the image is
    // handed back.
    juce::Graphics (image).fillAll (juce::Colour (0xff203040));
    return image;
}

// Builds the text for a failed check: how many pixels differ and the first of them in row order.
// It reads b at a's coordinates, so b must be at least as large as a. GoogleTest evaluates
// streamed messages only on failure, so passing checks do not pay for this second walk over the
// pixels.
juce::String describe (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    juce::String first;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
            {
                // The post-increment counts each difference but lets only the first one set the
                // text.
                if (count++ == 0)
                    first = "first at " + juce::String (x) + "," + juce::String (y) + ": " + pa.getPixelColour (x, y).toString()
                            + " vs " + pb.getPixelColour (x, y).toString();
            }

    return juce::String (count) + " pixels differ, " + first;
}

// Compares raw bytes with no tolerance, so a rounding difference of one level in one channel
// fails.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Size and format have to agree first: the comparison below takes its row count and row length
    // from a alone and would otherwise read b with the wrong layout.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    // Goes line by line because a bitmap's lines may be padded, and the padding bytes are not part
    // of the picture.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return false;

    return true;
}

// A run of source rows, used at the source's full width: { 4, 30 } means rows 4 to 33.
struct Band
{
    int firstRow, numRows;
};

// The destination is in the context's own coordinates, before any transform that a test's prepare
// function adds.
struct Case
{
    IntRect destination;
    Band band;
};

using Paint = std::function<void (juce::Graphics&)>;

/** What drawImage draws for the case, and what the blit draws, on identical canvases; and whether
    the blit drew it itself.
*/
struct Renderings
{
    // Both canvases start with the same pixels and both contexts go through the same prepare
    // function, so a difference can come only from the drawing call. An empty prepare is allowed
    // and skipped. Each context lives in its own block, so it is gone before a test reads the
    // pixels.
    Renderings (const juce::Image& source, const Case& c, juce::Image::PixelFormat format, IntRect canvasSize,
                const Paint& prepare = {})
        : expected (canvas (format, canvasSize.getWidth(), canvasSize.getHeight())),
          actual (expected.createCopy())
    {
        {
            juce::Graphics g (expected);

            if (prepare)
                prepare (g);

            // Only the reference sets the quality. The blit gets no such setting, so it has to
            // reach the same result from a context left at its default.
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // The final false draws the image's own colours instead of using it as a mask for the
            // current fill.
            g.drawImage (source, c.destination.getX(), c.destination.getY(), c.destination.getWidth(),
                         c.destination.getHeight(), 0, c.band.firstRow, source.getWidth(), c.band.numRows, false);
        }
        {
            juce::Graphics g (actual);

            if (prepare)
                prepare (g);

            // A new object for each rendering, so nothing kept from an earlier draw can affect the
            // result. Reuse has its own tests further down.
            resampled = ScaledImageBlit().draw (g, source, c.band.firstRow, c.band.numRows, c.destination);
        }
    }

    // The order matters: members are initialised as declared, and actual is copied from expected.
    // It needs createCopy because copying a juce::Image only shares its pixels, and both drawings
    // would then land on one canvas.
    juce::Image expected, actual;
    bool resampled = false;
};

/** The spectrogram's real destinations and bands in views 0 and 5 at the editor's usual sizes: a
    full ring read in one piece, a wrapped ring read in two, and one just started.
*/
std::vector<Case> editorCases()
{
    std::vector<Case> cases;

    // Three sizes, two views and five ring states make 30 combinations, and each adds up to two
    // cases.
    for (auto [w, h] : { std::pair { 1180, 940 }, std::pair { 960, 820 }, std::pair { 1800, 1400 } })
        for (const auto view : { 0, 5 })
            for (auto [writeColumn, filled] : { std::pair { 0, 300 }, std::pair { 117, 300 }, std::pair { 299, 300 },
                                                std::pair { 40, 40 }, std::pair { 1, 1 } })
            {
                std::array<plot::SpectrogramBlit, 2> blits;
                const auto q = plot::plotArea (layoutPanels (w, h, view).spectrum);
                const auto count = plot::spectrogramBlits (q, writeColumn, filled, blits);

                // Only the first count entries of the array are used, so a ring read in one piece
                // adds one case.
                for (int i = 0; i < count; ++i)
                    cases.push_back ({ blits[(size_t) i].destination, { blits[(size_t) i].firstSourceRow, blits[(size_t) i].numSourceRows } });
            }

    return cases;
}

// The ring image lies on its side: the analyser's columns are image rows, so a band of rows is a
// span of columns. Bands written out below, such as { 0, 300 } and { 299, 1 }, must be drawn by
// the blit itself and so need a ringHeight of at least 300.
constexpr int ringWidth = SpectrogramAnalyser::numRows, ringHeight = SpectrogramAnalyser::numColumns;

TEST (ScaledImageBlit, GivesDrawImagesPixelsForTheEditorsSpectrogramBlits)
{
    const auto source = randomImage (juce::Image::RGB, ringWidth, ringHeight, 1);
    const auto cases = editorCases();
    // With 30 combinations, more than 30 cases means that at least one ring was read in two
    // pieces, so the wrapped path is covered.
    ASSERT_GT (cases.size(), 30u);

    for (const auto& c : cases)
    {
        // The three spare pixels to the right and below stay background in the reference, so a
        // blit that runs past its destination is caught.
        const Renderings r (source, c, juce::Image::ARGB, { 0, 0, c.destination.getRight() + 3, c.destination.getBottom() + 3 });
        EXPECT_TRUE (r.resampled) << c.destination.toString();
        EXPECT_TRUE (samePixels (r.expected, r.actual)) << c.destination.toString() << " rows " << c.band.firstRow << "+"
                                                        << c.band.numRows << ": " << describe (r.expected, r.actual);
    }
}

/** A context that maps what is drawn onto device pixels at a display scale. */
Paint scaledBy (float scale)
{
    // The scale is captured by value because the function object outlives this call.
    return [scale] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (scale)); };
}

// Sizes a canvas to hold the scaled destination plus a margin. For { 11, 7, 587, 211 } at 1.5 with
// a margin of 4, the right edge 598 becomes 897 and the bottom 218 becomes 327, giving 901 by 331.
IntRect scaledCanvas (IntRect destination, float scale, int margin)
{
    return { 0, 0, juce::roundToInt ((float) destination.getRight() * scale) + margin,
             juce::roundToInt ((float) destination.getBottom() * scale) + margin };
}

// At a display scale the destination's edges fall between device pixels, which the renderer covers
// in part and blends with the outline's level.
TEST (ScaledImageBlit, GivesDrawImagesPixelsForTheEditorsSpectrogramBlitsAtDisplayScales)
{
    const auto source = randomImage (juce::Image::RGB, ringWidth, ringHeight, 11);

    // An edge at 7 lands on 8.75, 10.5 and 14 at these scales, so the first two give partly
    // covered pixels and the last gives whole ones.
    for (const auto scale : { 1.25f, 1.5f, 2.0f })
        for (const auto& c : editorCases())
        {
            const Renderings r (source, c, juce::Image::ARGB, scaledCanvas (c.destination, scale, 3), scaledBy (scale));
            EXPECT_TRUE (r.resampled) << "scale " << scale << ": " << c.destination.toString();
            EXPECT_TRUE (samePixels (r.expected, r.actual)) << "scale " << scale << ": " << c.destination.toString()
                                                                << " rows " << c.band.firstRow << "+" << c.band.numRows << ": "
                                                                << describe (r.expected, r.actual);
        }
}

// Only the pixels are checked here, not whether the blit drew them itself: a 1x1 source going into
// the 1x1 destination at scale 1 is a plain copy, which is left to drawImage.
TEST (ScaledImageBlit, GivesDrawImagesPixelsForOddSizesAndBands)
{
    struct Source
    {
        int width, height;
    };

    const Source sources[] { { ringWidth, ringHeight }, { 37, 23 }, { 2, 2 }, { 1, 5 }, { 6, 1 }, { 1, 1 } };

    for (const auto [sw, sh] : sources)
    {
        // The seed is different for each source, for example 37023 for 37x23.
        const auto source = randomImage (juce::Image::RGB, sw, sh, sw * 1000 + sh);

        // For 23 rows the bands are 0 to 22, 0 to 6, 18 to 22, row 11 and row 22. For a source one
        // row high, jmax keeps the counts at 1, so each band is that single row and none is empty.
        const Band bands[] { { 0, sh },                                // all rows
                             { 0, juce::jmax (1, sh / 3) },            // the first rows
                             { sh - juce::jmax (1, sh / 4), juce::jmax (1, sh / 4) },  // the rows up to the wrap
                             { sh / 2, 1 },                            // a single row
                             { sh - 1, 1 } };

        const IntRect destinations[] { { 11, 7, 587, 211 },   // larger than most sources
                                       { 3, 2, 1, 40 },       // one pixel wide
                                       { 5, 9, 300, 1 },      // one pixel high
                                       { 0, 0, 1, 1 },
                                       { 13, 4, 17, 9 },      // smaller than most sources
                                       { 2, 30, 511, 301 },   // one less, one more than the ring
                                       { 7, 3, 1021, 599 } };

        // Five bands, seven destinations, two canvas formats and two scales give 140 comparisons
        // for each source.
        for (const auto& band : bands)
            for (const auto& destination : destinations)
                for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
                    for (const auto scale : { 1.0f, 1.5f })
                    {
                        const Case c { destination, band };
                        const Renderings r (source, c, format, scaledCanvas (destination, scale, 4), scaledBy (scale));
                        EXPECT_TRUE (samePixels (r.expected, r.actual))
                            << sw << "x" << sh << " rows " << band.firstRow << "+" << band.numRows << " into "
                            << destination.toString() << (format == juce::Image::RGB ? " (RGB)" : " (ARGB)") << " at scale "
                            << scale << ": " << describe (r.expected, r.actual);
                    }
    }
}

/** Pixels drawn under a clip or offset: inside the clip they are the full paint's, moved by the
    offset; outside it the canvas is untouched.
*/
void expectFullPaintInsideClip (const juce::Image& source, const Case& c, juce::Point<int> offset, const juce::RectangleList<int>& clip,
                                float scale = 1.0f)
{
    // The extra 130 and 70 pixels exceed the largest offsets the test uses, 113 across and 61
    // down, so the moved picture still fits on the canvas.
    const IntRect size { 0, 0, juce::roundToInt ((float) c.destination.getRight() * scale) + 130,
                         juce::roundToInt ((float) c.destination.getBottom() * scale) + 70 };
    // The reference is drawn with neither clip nor offset, and only its drawImage side is used
    // below.
    const Renderings full (source, c, juce::Image::ARGB, size, scaledBy (scale));
    const auto background = canvas (juce::Image::ARGB, size.getWidth(), size.getHeight());

    auto actual = background.createCopy();
    {
        // The clip is in device pixels, and so is the offset: the scale comes after both.
        juce::Graphics g (actual);
        g.reduceClipRegion (clip);
        g.setOrigin (offset);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The blit must report that it drew the image itself, even when the clip leaves few pixels
        // or none to draw.
        EXPECT_TRUE (ScaledImageBlit().draw (g, source, c.band.firstRow, c.band.numRows, c.destination));
    }

    const juce::Image::BitmapData pa (actual, juce::Image::BitmapData::readOnly), pf (full.expected, juce::Image::BitmapData::readOnly),
        pb (background, juce::Image::BitmapData::readOnly);
    int wrong = 0;
    juce::String first;

    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto inside = clip.containsPoint ({ x, y });
            // The position in the full paint that the offset moves to this pixel: with offset (5,
            // 61), pixel (70, 160) is compared with (65, 99).
            const auto unmoved = juce::Point<int> (x, y) - offset;
            // Inside the clip the full paint's pixel is wanted, unless the position lies off its
            // canvas. With offset (0, 37), row 10 maps to row -27, which must not be read, and
            // background is wanted there. Outside the clip it is background throughout.
            const auto want = inside ? (full.expected.getBounds().contains (unmoved) ? pf.getPixelColour (unmoved.x, unmoved.y)
                                                                                     : pb.getPixelColour (x, y))
                                     : pb.getPixelColour (x, y);

            // The count goes up only when the colours differ, because the second operand is not
            // evaluated otherwise.
            if (pa.getPixelColour (x, y) != want && wrong++ == 0)
                first = juce::String (x) + "," + juce::String (y) + (inside ? " inside: " : " outside: ") + pa.getPixelColour (x, y).toString()
                        + " instead of " + want.toString();
        }

    EXPECT_EQ (wrong, 0) << c.destination.toString() << " offset " << offset.toString() << " clip " << clip.getBounds().toString()
                         << " scale " << scale << ", first at " << first;
}

TEST (ScaledImageBlit, GivesTheFullPaintsPixelsUnderAClipAndAnOffset)
{
    const auto source = randomImage (juce::Image::RGB, ringWidth, ringHeight, 3);
    const Case cases[] { { { 61, 93, 587, 211 }, { 0, ringHeight } }, { { 30, 40, 333, 97 }, { 200, 100 } },
                         { { 20, 17, 101, 1 }, { 7, 1 } } };

    for (const auto& c : cases)
    {
        const auto d = c.destination;
        // For the first case this is { 78, 98, 570, 206 }, which cuts off the left and top edges.
        // The third case is one row high, so trimming five rows leaves an empty clip, and the
        // whole canvas must stay background.
        juce::RectangleList<int> cutting { d.withTrimmedLeft (17).withTrimmedTop (5) };
        juce::RectangleList<int> twoPieces;
        // For the first case the pieces are { 64, 93, 195, 211 } and { 354, 94, 294, 105 }. The
        // gap between them and their different heights mean that one row can be drawn in two
        // spans, in one or in none.
        twoPieces.add (d.withWidth (d.getWidth() / 3).translated (3, 0));
        twoPieces.add (d.withTrimmedLeft (d.getWidth() / 2).withTrimmedBottom (d.getHeight() / 2 + 1).translated (0, 1));
        // Larger than any canvas used here, so it clips nothing and the offset is tested alone.
        const juce::RectangleList<int> everything { { 0, 0, 4000, 4000 } };

        expectFullPaintInsideClip (source, c, {}, cutting);
        expectFullPaintInsideClip (source, c, {}, twoPieces);

        // The clip stays where it is while the picture moves beneath it, so a clip that is wrongly
        // moved along with the origin shows up.
        for (const auto offset : { juce::Point<int> (0, 37), juce::Point<int> (5, 61), juce::Point<int> (113, 2) })
        {
            expectFullPaintInsideClip (source, c, offset, everything);
            expectFullPaintInsideClip (source, c, offset, cutting);
        }

        // At a fractional scale the clip cuts through the rim's partly covered pixels too.
        const auto scaled = [&] (IntRect r) { return r.toFloat().transformedBy (juce::AffineTransform::scale (1.5f)).toNearestInt(); };
        // The trims come after the scaling and are therefore in device pixels.
        const juce::RectangleList<int> cuttingScaled { scaled (d).withTrimmedLeft (17).withTrimmedTop (5) };
        juce::RectangleList<int> twoPiecesScaled;

        for (const auto& r : twoPieces)
            twoPiecesScaled.add (scaled (r));

        expectFullPaintInsideClip (source, c, {}, cuttingScaled, 1.5f);
        expectFullPaintInsideClip (source, c, {}, twoPiecesScaled, 1.5f);
        expectFullPaintInsideClip (source, c, { 7, 3 }, everything, 1.5f);
        expectFullPaintInsideClip (source, c, { 7, 3 }, cuttingScaled, 1.5f);
    }
}

TEST (ScaledImageBlit, DrawsNothingWhenTheClipMissesTheDestination)
{
    const auto source = randomImage (juce::Image::RGB, 40, 30, 4);
    const Case c { { 10, 10, 100, 60 }, { 0, 30 } };
    const auto background = canvas (juce::Image::ARGB, 200, 100);
    auto actual = background.createCopy();
    {
        juce::Graphics g (actual);
        // The clip starts at x = 120 and the destination ends at 110, so they share no pixel.
        g.reduceClipRegion (IntRect (120, 0, 80, 100));
        // The return value is not checked, because only the untouched canvas matters here.
        ScaledImageBlit().draw (g, source, c.band.firstRow, c.band.numRows, c.destination);
    }

    EXPECT_TRUE (samePixels (background, actual));
}

// Where the blit cannot follow the renderer it leaves the drawing to drawImage, so the pixels are
// exactly drawImage's.
TEST (ScaledImageBlit, LeavesOtherImagesScalesAndBandsToDrawImage)
{
    const auto rgb = randomImage (juce::Image::RGB, 64, 40, 5);
    const auto argb = randomImage (juce::Image::ARGB, 64, 40, 6);
    const auto alpha = randomImage (juce::Image::SingleChannel, 64, 40, 7);
    const Case scaled { { 9, 6, 150, 77 }, { 4, 30 } };

    struct Fallback
    {
        const char* name;
        // A reference to one of the images above, which outlive the table.
        const juce::Image& source;
        Case c;
        Paint prepare;
    };

    // The copied case takes 30 rows of a 64 pixel wide image into 64 by 30. The band beyond the
    // image would end at row 50 of 40. The flip maps x to 300 - x, so the destination from 9 to
    // 159 lands on 141 to 291, still on the canvas where a difference can be seen.
    const Fallback fallbacks[] {
        { "ARGB source", argb, scaled, {} },
        { "single-channel source", alpha, scaled, {} },
        { "context rotated", rgb, scaled, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::rotation (0.3f, 90.0f, 60.0f)); } },
        { "context flipped", rgb, scaled, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (300.0f, 0.0f)); } },
        { "same size: copied, not resampled", rgb, { { 9, 6, 64, 30 }, { 4, 30 } }, {} },
        { "band beyond the image", rgb, { { 9, 6, 150, 77 }, { 30, 20 } }, {} },
        { "empty destination", rgb, { { 9, 6, 0, 77 }, { 0, 40 } }, {} },
    };

    for (const auto& f : fallbacks)
    {
        const Renderings r (f.source, f.c, juce::Image::ARGB, { 0, 0, 400, 260 }, f.prepare);
        // Checked separately from the pixels, since equal pixels alone would not show which path
        // drew them.
        EXPECT_FALSE (r.resampled) << f.name;
        EXPECT_TRUE (samePixels (r.expected, r.actual)) << f.name << ": " << describe (r.expected, r.actual);
    }
}

// Contexts scaled as a display scale, a host's content scale, or both with an origin before them.
TEST (ScaledImageBlit, GivesDrawImagesPixelsUnderScaledContexts)
{
    const auto rgb = randomImage (juce::Image::RGB, 64, 40, 5);
    const Case scaled { { 9, 6, 150, 77 }, { 4, 30 } };

    struct Context
    {
        const char* name;
        Paint prepare;
    };

    // The furthest reach is at scale 2, to 318 by 166, so each picture fits the 400 by 260 canvas.
    // At 0.75 the 64 by 30 band still grows, to 112.5 by 57.75. In the last entry the left edge
    // falls on 14 exactly and the top on 9.25, so only one of the two is partly covered.
    const Context contexts[] {
        { "context scaled 1.25", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.25f)); } },
        { "context scaled 2", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); } },
        { "scaled with an offset", [] (juce::Graphics& g) { g.setOrigin ({ 3, 8 }); g.addTransform (juce::AffineTransform::scale (1.5f)); } },
        { "scaled unevenly", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f, 1.25f)); } },
        { "scaled below one", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (0.75f)); } },
        { "moved by part of a pixel", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f).translated (0.5f, 0.25f)); } },
    };

    for (const auto& context : contexts)
    {
        const Renderings r (rgb, scaled, juce::Image::ARGB, { 0, 0, 400, 260 }, context.prepare);
        EXPECT_TRUE (r.resampled) << context.name;
        EXPECT_TRUE (samePixels (r.expected, r.actual)) << context.name << ": " << describe (r.expected, r.actual);
    }
}

// The image is drawn opaque at high quality whatever the context was set to, and the context is
// left as it was.
TEST (ScaledImageBlit, DrawsOpaqueAtHighQualityAndKeepsTheContextsState)
{
    const auto source = randomImage (juce::Image::RGB, ringWidth, ringHeight, 8);
    const Case c { { 20, 10, 400, 150 }, { 50, 120 } };
    // JUCE draws images with the current fill's opacity, so the alpha here would show through in a
    // blit that used the context's settings as they stand.
    const auto translucentLowQuality = [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::red.withAlpha (0.4f));
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    };

    const Renderings opaque (source, c, juce::Image::ARGB, { 0, 0, 460, 200 });
    // The expected canvas starts with the finished opaque picture, drawn from a context in its
    // default state.
    auto actual = canvas (juce::Image::ARGB, 460, 200), expected = opaque.expected.createCopy();

    // Only the actual canvas still needs the blit. Both then get the same two later draws.
    for (auto* image : { &actual, &expected })
    {
        juce::Graphics g (*image);
        translucentLowQuality (g);

        if (image == &actual)
            ScaledImageBlit().draw (g, source, c.band.firstRow, c.band.numRows, c.destination);

        // The colour and quality in force afterwards are the context's own.
        g.fillRect (0, 170, 460, 30);
        // Overlaps the blitted area and is drawn translucent at low quality, so an opacity or
        // quality the blit failed to restore changes these pixels.
        g.drawImage (source, 200, 0, 100, 40, 0, 0, ringWidth, 40, false);
    }

    EXPECT_TRUE (samePixels (expected, actual)) << describe (expected, actual);
}

TEST (ScaledImageBlit, ReusedForBlitsOfOtherSizesGivesEachItsOwnPixels)
{
    const auto source = randomImage (juce::Image::RGB, ringWidth, ringHeight, 9);
    // Each blit starts with the source rows the one before ended with, from another band.
    const Case cases[] { { { 5, 5, 700, 300 }, { 0, 300 } }, { { 10, 20, 120, 50 }, { 250, 2 } }, { { 5, 5, 700, 300 }, { 100, 200 } },
                         { { 0, 300, 900, 120 }, { 10, 290 } }, { { 2, 2, 60, 9 }, { 299, 1 } }, { { 0, 300, 900, 120 }, { 0, 1 } } };
    // One object serves all the cases, while each reference comes from drawImage. The first and
    // third cases share a destination but not a band, as do the fourth and last, so rows kept by
    // destination size alone would give wrong pixels.
    ScaledImageBlit blit;

    for (const auto& c : cases)
    {
        const Renderings r (source, c, juce::Image::ARGB, { 0, 0, 920, 440 });
        auto actual = canvas (juce::Image::ARGB, 920, 440);
        {
            juce::Graphics g (actual);
            EXPECT_TRUE (blit.draw (g, source, c.band.firstRow, c.band.numRows, c.destination));
        }

        EXPECT_TRUE (samePixels (r.expected, actual)) << c.destination.toString() << ": " << describe (r.expected, actual);
    }
}
// Rows blended across are kept from one draw to the next; a row whose source pixels changed since
// (a spectrogram writes one row a tick) is blended again.
TEST (ScaledImageBlit, ReblendsRowsWhoseSourceChanged)
{
    // Not const, because the loop changes it between draws. It stays the same juce::Image object,
    // so the object's identity cannot tell the blit that the pixels are new.
    auto source = randomImage (juce::Image::RGB, ringWidth, ringHeight, 12);
    const Case c { { 10, 20, 934, 441 }, { 0, ringHeight } };
    ScaledImageBlit blit;
    juce::Random random (13);

    for (int draw = 0; draw < 4; ++draw)
    {
        // Both scales are drawn from the same source before it changes. The blit therefore meets a
        // change of scale alone within a round, and a change of scale and source together at the
        // start of the next.
        for (const auto scale : { 1.0f, 1.5f })
        {
            // Made anew from the source as it is now, so the reference holds nothing from earlier
            // rounds.
            const Renderings r (source, c, juce::Image::RGB, scaledCanvas (c.destination, scale, 2), scaledBy (scale));
            auto actual = canvas (juce::Image::RGB, r.expected.getWidth(), r.expected.getHeight());
            {
                juce::Graphics g (actual);
                g.addTransform (juce::AffineTransform::scale (scale));
                EXPECT_TRUE (blit.draw (g, source, c.band.firstRow, c.band.numRows, c.destination));
            }

            EXPECT_TRUE (samePixels (r.expected, actual)) << "draw " << draw << " at scale " << scale << ": "
                                                          << describe (r.expected, actual);
        }

        // A new row, and one pixel of another.
        const auto row = random.nextInt (ringHeight);
        // No colour is set, so the row is filled with the context's default, opaque black.
        juce::Graphics (source).fillRect (juce::Rectangle<int> (0, row, ringWidth, 1));
        // The modulo keeps the second row inside the image: with a ringHeight of 300, row 250
        // gives row 50. It is a different row from the filled one, and a change of one pixel in it
        // is missed by a check that looks at only part of a row.
        source.setPixelAt (random.nextInt (ringWidth), (row + 100) % ringHeight, juce::Colour (0xff123456));
    }
}
} // namespace
