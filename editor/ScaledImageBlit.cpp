#include "ScaledImageBlit.h"

#include <cmath>

namespace
{
constexpr int channels = 3;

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

void ScaledImageBlit::draw (juce::Graphics& g, const juce::Image& source, int firstRow, int numRows,
                            juce::Rectangle<int> destination)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (! resamplesHere (g, source, firstRow, numRows, destination))
    {
        g.drawImage (source, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                     0, firstRow, source.getWidth(), numRows, false);
        return;
    }

    // Only the part the clip lets through is worked out; outside it nothing would be drawn. The
    // destination is whole pixels, so a rectangle clips the image as the renderer's outline would,
    // without the part-covered edge pixels that outline gives where another clip's edge meets it.
    const auto area = destination.getIntersection (g.getInternalContext().getClipBounds());

    if (area.isEmpty())
        return;

    resample (source, firstRow, numRows, destination, area);

    g.reduceClipRegion (area);
    g.drawImageAt (resampled, area.getX(), area.getY());
}

bool ScaledImageBlit::resamplesHere (juce::Graphics& g, const juce::Image& source, int firstRow, int numRows,
                                     juce::Rectangle<int> destination)
{
    auto& context = g.getInternalContext();

    if (! source.isValid() || source.getFormat() != juce::Image::RGB || numRows <= 0 || firstRow < 0
        || firstRow + numRows > source.getHeight() || destination.isEmpty()
        || context.getPhysicalPixelScaleFactor() != 1.0f
        || dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) == nullptr)
        return false;

    // Exactly what drawImage would draw with.
    transform = juce::AffineTransform::scale ((float) destination.getWidth() / (float) source.getWidth(),
                                              (float) destination.getHeight() / (float) numRows)
                    .translated ((float) destination.getX(), (float) destination.getY());
    const auto bounds = juce::Rectangle<float> ((float) source.getWidth(), (float) numRows).transformedBy (transform);

    // The renderer clips the image to its outline in 256ths of a pixel. On whole pixels all round,
    // every pixel of the destination is covered in full, and each row of it is drawn as one first
    // pixel at the left edge and one span after it.
    const auto onPixelEdge = [] (float position, int pixel) { return juce::roundToInt (position * 256.0f) == pixel * 256; };

    return ! isOnlyTranslation (transform) && ! transform.isSingularity()
        && onPixelEdge (bounds.getX(), destination.getX()) && onPixelEdge (bounds.getRight(), destination.getRight())
        && onPixelEdge (bounds.getY(), destination.getY()) && onPixelEdge (bounds.getBottom(), destination.getBottom());
}

void ScaledImageBlit::resample (const juce::Image& source, int firstRow, int numRows,
                                juce::Rectangle<int> destination, juce::Rectangle<int> area)
{
    const auto inverse = transform.inverted();
    const auto width = area.getWidth();

    if (resampled.getWidth() < width || resampled.getHeight() < area.getHeight())
        resampled = juce::Image (juce::Image::RGB, juce::jmax (width, resampled.getWidth()),
                                 juce::jmax (area.getHeight(), resampled.getHeight()), false);

    // Columns. The renderer draws a row's first pixel on its own and the rest as one span, so the
    // positions are stepped that way across the whole destination and those in the area kept.
    columns.resize ((size_t) width);
    const auto lastColumn = source.getWidth() - 1;
    const auto keep = [&] (int x, int position)
    {
        if (x >= area.getX() && x < area.getRight())
            columns[(size_t) (x - area.getX())] = sampleAt (position, lastColumn);
    };

    keep (destination.getX(), spanSteppers (inverse, destination.getX(), destination.getY(), 1).x.next());

    if (destination.getWidth() > 1)
    {
        auto span = spanSteppers (inverse, destination.getX() + 1, destination.getY(), destination.getWidth() - 1);

        for (int x = destination.getX() + 1; x < destination.getRight(); ++x)
            keep (x, span.x.next());
    }

    const juce::Image::BitmapData in (source, 0, firstRow, source.getWidth(), numRows);
    const juce::Image::BitmapData out (resampled, juce::Image::BitmapData::writeOnly);
    blendedRowIndex[0] = blendedRowIndex[1] = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Along a row only x changes, so every pixel of it samples the same two source rows.
        const auto rows = sampleAt (spanSteppers (inverse, destination.getX(), y, 1).y.next(), numRows - 1);
        const auto* top = blendedRow (in, rows.first, rows.second, width);
        const auto* bottom = blendedRow (in, rows.second, rows.first, width);
        auto* pixels = out.getLinePointer (y - area.getY());

        // The sum the renderer forms from the four products of weights, in the same order of rounding.
        for (int i = 0; i < width; ++i)
        {
            auto* pixel = pixels + i * out.pixelStride;

            for (int k = 0; k < channels; ++k)
            {
                const auto index = (size_t) (i * channels + k);
                pixel[k] = (juce::uint8) ((256 * 128 + rows.firstWeight * top[index] + rows.secondWeight * bottom[index]) >> 16);
            }
        }
    }
}

// A source row blended across: 256 times each column's sample, per channel. It is kept for the next
// destination row as long as it is needed, without overwriting the other row in use.
const uint32_t* ScaledImageBlit::blendedRow (const juce::Image::BitmapData& in, int row, int otherInUse, int width)
{
    for (int slot = 0; slot < 2; ++slot)
        if (blendedRowIndex[slot] == row)
            return blendedRows[slot].data();

    const auto slot = blendedRowIndex[0] == otherInUse ? 1 : 0;
    auto& blended = blendedRows[slot];
    blended.resize ((size_t) (width * channels));
    blendedRowIndex[slot] = row;

    const auto* line = in.getLinePointer (row);

    for (int i = 0; i < width; ++i)
    {
        const auto& c = columns[(size_t) i];
        const auto* a = line + c.first * in.pixelStride;
        const auto* b = line + c.second * in.pixelStride;

        for (int k = 0; k < channels; ++k)
            blended[(size_t) (i * channels + k)] = c.firstWeight * a[k] + c.secondWeight * b[k];
    }

    return blended.data();
}
