#include "ScaledImageBlit.h"

#include "DevicePixels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr size_t channels = 3;

/** The renderer's stepping of sample positions along a span: from n1 to n2 (256ths of a source
    pixel) in equal whole steps, the remainder spread as a line is drawn.
*/
class SpanStepper
{
public:
    SpanStepper (int n1, int n2, int steps, int offset)
        : numSteps (steps), step ((n2 - n1) / steps), modulo ((n2 - n1) % steps), remainder (modulo), n (n1 + offset)
    {
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }

        modulo -= numSteps;
    }

    int next()
    {
        const auto current = n;
        modulo += remainder;
        n += step;

        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }

        return current;
    }

private:
    int numSteps, step, modulo, remainder, n;
};

struct SpanSteppers
{
    SpanStepper x, y;
};

/** The sample positions of a span of numPixels pixels starting at pixel (x, y), in 256ths of a
    source pixel less half a pixel, as the renderer works them out: the span's ends are mapped back
    into the source with the same float arithmetic and the positions between them stepped.
*/
SpanSteppers spanSteppers (const juce::AffineTransform& inverse, int x, int y, int numPixels)
{
    auto x1 = (float) x + 0.5f, y1 = (float) y + 0.5f;
    auto x2 = x1 + (float) numPixels, y2 = y1;
    inverse.transformPoints (x1, y1, x2, y2);

    return { { (int) (x1 * 256.0f), (int) (x2 * 256.0f), numPixels, -128 },
             { (int) (y1 * 256.0f), (int) (y2 * 256.0f), numPixels, -128 } };
}

bool isOnlyTranslation (const juce::AffineTransform& t)
{
    // The renderer copies such an image without resampling, with the same tolerance.
    constexpr float tolerance = 0.002f;
    return std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
        && std::abs (t.mat11 - 1.0f) < tolerance;
}

/** The renderer's pixel from the four products of its weights, (128 * 256 + the sum) >> 16, worked
    out from two rows already blended across (top and bottom, 256 times the sample) and the rows'
    weights, which add up to 256. The sum is split into its high and low bytes so that every step
    fits 16 bits, which a vector register holds twice as many of as of 32 bits and the baseline
    instruction set multiplies in one go: with H and L the weighted sums of the high and the low
    bytes, the sum is 256 H + L, and (128 * 256 + 256 H + L) >> 16 is (H + 128 + (L >> 8)) >> 8,
    which stays below 2^16 because H + L / 256 is at most 255 * 256.
*/
inline juce::uint8 mixedDown (uint16_t top, uint16_t bottom, uint16_t topWeight, uint16_t bottomWeight)
{
    const auto high = (uint16_t) (topWeight * (top >> 8) + bottomWeight * (bottom >> 8));
    const auto low = (uint16_t) (topWeight * (top & 255) + bottomWeight * (bottom & 255));
    return (juce::uint8) ((uint16_t) (high + 128 + (low >> 8)) >> 8);
}

/** Takes down the calls the renderer's image fill would get from an edge table. An image drawn
    opaque is copied where a stretch is covered in full (a level of 254 or more for a stretch of
    several pixels) and blended with the level elsewhere.
*/
template <typename Span>
struct SpanRecorder
{
    std::vector<Span>& spans;
    int y = 0;

    void setEdgeTableYPos (int newY) noexcept { y = newY; }
    void handleEdgeTablePixel (int x, int level) { spans.push_back ({ y, x, 1, level }); }
    void handleEdgeTablePixelFull (int x) { spans.push_back ({ y, x, 1, Span::copied }); }
    void handleEdgeTableLine (int x, int width, int level) { spans.push_back ({ y, x, width, level < 0xfe ? level : Span::copied }); }
    void handleEdgeTableLineFull (int x, int width) { spans.push_back ({ y, x, width, Span::copied }); }
};
} // namespace

ScaledImageBlit::Sample ScaledImageBlit::sampleAt (int position, int last)
{
    const auto whole = position >> 8;

    if (juce::isPositiveAndBelow (whole, last))
    {
        const auto fraction = (uint32_t) (position & 255);
        return { whole, whole + 1, 256 - fraction, fraction };
    }

    // Beyond the first or last centre the edge pixel is repeated, as the renderer does.
    const auto edge = whole < 0 ? 0 : last;
    return { edge, edge, 256, 0 };
}

bool ScaledImageBlit::draw (juce::Graphics& g, const juce::Image& source, int firstRow, int numRows,
                            juce::Rectangle<int> destination)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto bandFits = source.isValid() && numRows > 0 && firstRow >= 0 && firstRow + numRows <= source.getHeight();

    if (bandFits && spansHere (g, source, numRows, destination) && insideCoveredInFull())
    {
        // Only the part the clip lets through is worked out; outside it nothing would be drawn.
        area = footprint.getIntersection (device_pixels::clipBounds (g) - move);

        if (area.isEmpty())
            return true;

        if (sampleColumns (source.getWidth() - 1))
        {
            resample (source, firstRow, numRows);
            composite (g);
            return true;
        }
    }

    g.drawImage (source, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 0, firstRow, source.getWidth(), numRows, false);
    return false;
}

// The stretches and levels the renderer would draw the band with: its outline in device pixels
// clipped to a region that holds it all, as the renderer clips an image to its clip region.
bool ScaledImageBlit::spansHere (juce::Graphics& g, const juce::Image& source, int numRows, juce::Rectangle<int> destination)
{
    const auto device = device_pixels::transformOf (g);

    if (source.getFormat() != juce::Image::RGB || destination.isEmpty() || ! device)
        return false;

    // Exactly what drawImage would draw with, less the whole pixels the context moves by.
    const auto placement = device_pixels::split (*device);
    move = placement.wholePixels;
    transform = juce::AffineTransform::scale ((float) destination.getWidth() / (float) source.getWidth(),
                                              (float) destination.getHeight() / (float) numRows)
                    .translated ((float) destination.getX(), (float) destination.getY())
                    .followedBy (placement.withinPixel);

    if (isOnlyTranslation (transform) || transform.isSingularity())
        return false;

    juce::Path outline;
    outline.addRectangle (juce::Rectangle<int> (source.getWidth(), numRows));
    const auto holder = juce::Rectangle<float> ((float) source.getWidth(), (float) numRows)
                            .transformedBy (transform).getSmallestIntegerContainer().expanded (2);

    juce::EdgeTable table (juce::RectangleList<int> { holder });
    table.clipToEdgeTable (juce::EdgeTable (table.getMaximumBounds(), outline, transform));

    spans.clear();
    SpanRecorder<Span> recorder { spans };
    table.iterate (recorder);

    if (spans.empty())
        return false;

    auto left = spans.front().x, right = left;

    for (const auto& span : spans)
    {
        left = juce::jmin (left, span.x);
        right = juce::jmax (right, span.x + span.numPixels);
    }

    footprint = { left, spans.front().y, right - left, spans.back().y + 1 - spans.front().y };
    return true;
}

// The pixels off the footprint's rim lie wholly inside the outline, so the renderer copies them.
// The blit relies on that, and leaves the drawing to drawImage should it ever not hold.
bool ScaledImageBlit::insideCoveredInFull() const
{
    const auto inside = footprint.reduced (1);
    auto span = spans.begin();

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
    {
        while (span != spans.end() && span->y < y)
            ++span;

        auto covered = inside.getX();

        for (; span != spans.end() && span->y == y; ++span)
        {
            const auto from = juce::jmax (span->x, inside.getX());
            const auto to = juce::jmin (span->x + span->numPixels, inside.getRight());

            if (from >= to)
                continue;

            if (span->level != Span::copied || from > covered)
                return false;

            covered = to;
        }

        if (covered < inside.getRight())
            return false;
    }

    return true;
}

void ScaledImageBlit::resample (const juce::Image& source, int firstRow, int numRows)
{
    const auto inverse = transform.inverted();
    const auto width = area.getWidth();

    if (resampled.getWidth() < width || resampled.getHeight() < area.getHeight())
        resampled = juce::Image (juce::Image::RGB, juce::jmax (width, resampled.getWidth()),
                                 juce::jmax (area.getHeight(), resampled.getHeight()), false, juce::SoftwareImageType());

    // The rim: the first and last rows, and the first and last columns between them.
    const auto f = footprint;
    const auto between = juce::jmax (0, f.getHeight() - 2);
    const juce::Rectangle<int> rimPixels[] { { f.getX(), f.getY(), f.getWidth(), 1 },
                                             f.getHeight() > 1 ? juce::Rectangle<int> (f.getX(), f.getBottom() - 1, f.getWidth(), 1)
                                                               : juce::Rectangle<int>(),
                                             { f.getX(), f.getY() + 1, 1, between },
                                             f.getWidth() > 1 ? juce::Rectangle<int> (f.getRight() - 1, f.getY() + 1, 1, between)
                                                              : juce::Rectangle<int>() };

    for (size_t i = 0; i < rims.size(); ++i)
    {
        rims[i].pixels = rimPixels[i].getIntersection (area);

        if (! rims[i].pixels.isEmpty() && rims[i].image.getBounds() != rims[i].pixels.withZeroOrigin())
            rims[i].image = juce::Image (juce::Image::ARGB, rims[i].pixels.getWidth(), rims[i].pixels.getHeight(), false,
                                         juce::SoftwareImageType());
    }

    // Blended rows are kept from paint to paint for as long as their source row and the columns stay
    // the same: a spectrogram changes one row at a time.
    if (blendedColumns != columns || blendedRows.size() != (size_t) source.getHeight())
    {
        blendedColumns = columns;
        blendedRows.assign ((size_t) source.getHeight(), {});
    }

    ++draws;
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (resampled, juce::Image::BitmapData::readWrite);
    const auto* rowEnd = spans.data();
    const auto* spansEnd = spans.data() + spans.size();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* rowBegin = rowEnd;

        while (rowBegin != spansEnd && rowBegin->y < y)
            ++rowBegin;

        rowEnd = rowBegin;

        while (rowEnd != spansEnd && rowEnd->y == y)
            ++rowEnd;

        if (rowBegin == rowEnd)
            continue;

        // Along a row only x changes, so every pixel of it samples the same two source rows.
        const auto rows = sampleAt (spanSteppers (inverse, rowBegin->x, y, rowBegin->numPixels).y.next(), numRows - 1);
        const auto* top = blendedRow (in, firstRow + rows.first);
        const auto* bottom = blendedRow (in, firstRow + rows.second);
        auto* pixels = out.getLinePointer (y - area.getY());

        // The software image's pixels are their three channels, packed, as the blended rows are.
        jassert ((size_t) out.pixelStride == channels);

        for (size_t i = 0; i < (size_t) width * channels; ++i)
            pixels[i] = mixedDown (top[i], bottom[i], (uint16_t) rows.firstWeight, (uint16_t) rows.secondWeight);

        fillRims (rowBegin, rowEnd, out);
    }
}

// The renderer steps each stretch's sample positions from its own two ends, so the positions are
// stepped that way and those in the area kept. Every row's stretches start and end at the same
// columns (the outline's sides are upright), so one set of columns serves all rows; should two
// stretches ever claim a column, the blit leaves the drawing to drawImage.
bool ScaledImageBlit::sampleColumns (int lastColumn)
{
    const auto inverse = transform.inverted();
    columns.assign ((size_t) area.getWidth(), {});
    columnOwners.assign ((size_t) area.getWidth(), {});
    sampledSpans.clear();

    for (const auto& span : spans)
    {
        const juce::Point<int> key { span.x, span.numPixels };

        if (std::find (sampledSpans.begin(), sampledSpans.end(), key) != sampledSpans.end())
            continue;

        sampledSpans.push_back (key);
        auto steppers = spanSteppers (inverse, span.x, span.y, span.numPixels);

        for (int x = span.x; x < span.x + span.numPixels; ++x)
        {
            const auto position = steppers.x.next();

            if (x < area.getX() || x >= area.getRight())
                continue;

            const auto i = (size_t) (x - area.getX());

            if (! columnOwners[i].isOrigin() && columnOwners[i] != key)
                return false;

            columnOwners[i] = key;
            columns[i] = sampleAt (position, lastColumn);
        }
    }

    return true;
}

// A rim pixel is the sampled pixel blended with its stretch's level into transparent black:
// blending that premultiplied pixel into the pixel beneath is the very operation the renderer
// performs with the sampled pixel and the level. Rim pixels outside every stretch stay transparent.
void ScaledImageBlit::fillRims (const Span* rowBegin, const Span* rowEnd, const juce::Image::BitmapData& resampledPixels)
{
    const auto y = rowBegin->y;

    for (auto& rim : rims)
    {
        if (rim.pixels.isEmpty() || y < rim.pixels.getY() || y >= rim.pixels.getBottom())
            continue;

        const juce::Image::BitmapData out (rim.image, juce::Image::BitmapData::writeOnly);
        const auto* sampled = resampledPixels.getLinePointer (y - area.getY());

        for (int x = rim.pixels.getX(); x < rim.pixels.getRight(); ++x)
        {
            const auto* span = std::find_if (rowBegin, rowEnd, [x] (const Span& s) { return x >= s.x && x < s.x + s.numPixels; });
            juce::PixelARGB pixel (0, 0, 0, 0);

            if (span != rowEnd)
                pixel.blend (*reinterpret_cast<const juce::PixelRGB*> (sampled + (x - area.getX()) * resampledPixels.pixelStride),
                             (uint32_t) span->level);

            *reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x - rim.pixels.getX(), y - rim.pixels.getY())) = pixel;
        }
    }
}

// In device pixels, moved back by the whole pixels taken out: the inside copied under a clip cut to
// it, then the rim blended in.
void ScaledImageBlit::composite (juce::Graphics& g)
{
    const device_pixels::ScopedDevicePixels devicePixels (g);
    const auto inside = footprint.reduced (1).getIntersection (area);

    if (! inside.isEmpty())
    {
        const juce::Graphics::ScopedSaveState insideOnly (g);
        g.reduceClipRegion (inside + move);
        g.drawImageAt (resampled, area.getX() + move.x, area.getY() + move.y);
    }

    for (const auto& rim : rims)
        if (! rim.pixels.isEmpty())
            g.drawImageAt (rim.image, rim.pixels.getX() + move.x, rim.pixels.getY() + move.y);
}
// A source row blended across: 256 times each column's sample, per channel (the two weights add up
// to 256, so it fits 16 bits). It is blended again only when its pixels have changed since.
const uint16_t* ScaledImageBlit::blendedRow (const juce::Image::BitmapData& in, int row)
{
    auto& blended = blendedRows[(size_t) row];

    if (blended.checkedInDraw == draws)
        return blended.values.data();

    blended.checkedInDraw = draws;
    const auto* line = in.getLinePointer (row);
    const auto numBytes = (size_t) (in.width * in.pixelStride);

    if (blended.sourcePixels.size() == numBytes && std::equal (line, line + numBytes, blended.sourcePixels.begin()))
        return blended.values.data();

    blended.sourcePixels.assign (line, line + numBytes);
    blended.values.resize (columns.size() * channels);

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto& c = columns[i];
        const auto* a = line + c.first * in.pixelStride;
        const auto* b = line + c.second * in.pixelStride;

        for (size_t k = 0; k < channels; ++k)
            blended.values[i * channels + k] = (uint16_t) (c.firstWeight * a[k] + c.secondWeight * b[k]);
    }

    return blended.values.data();
}
