#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

// An RGB image, or a band of its rows, drawn scaled into a whole-pixel rectangle with the pixels
// juce::Graphics::drawImage gives at high resampling quality, for less work. The software renderer
// works out every pixel's sample position and its four weights anew; here the positions are worked
// out once per column and once per row, each source row is blended across once, and the blended
// rows are mixed down into a reused image that is then copied to the device pixels.
//
// It works in the device pixels the context maps the rectangle to, at any scale. The renderer draws
// the image through the outline of the rectangle in device pixels, a row at a time in stretches it
// takes from its edge table of that outline, sampling each stretch on its own; where the outline
// falls between pixels (a fractional scale) the pixels along it are only partly covered and the
// image is blended into them with the outline's level. The blit takes the same stretches and levels
// from the same edge table, samples each stretch the same way, copies the fully covered inside and
// blends the rim into the pixels beneath.
//
// The positions are those of a full paint of the rectangle whose mapping moves by less than a whole
// device pixel; a mapping that moves by whole pixels more gives the same pixels, moved. A paint cut
// by a clip gives that full paint's pixels inside its clip. JUCE's own drawImage shifts its sample
// positions in both cases, and part-covers its edge pixels where the clip's edge meets the
// rectangle's. Under another renderer, a mapping that rotates or shears, for an image that is not
// RGB or a rectangle the renderer copies without resampling, drawImage itself draws. Either way the
// image is drawn opaque at high quality, whatever the context's colour and quality: the blit cannot
// read them, so it sets them.
class ScaledImageBlit
{
public:
    /** Draws source rows firstRow .. firstRow + numRows - 1 (all columns) into destination, as
        g.drawImage (source, destination..., 0, firstRow, source width, numRows, false) does with an
        opaque colour at high resampling quality. Returns false where it left the drawing to
        drawImage.
    */
    bool draw (juce::Graphics& g, const juce::Image& source, int firstRow, int numRows, juce::Rectangle<int> destination);

private:
    /** Where one destination column (or row) samples: between source columns first and second
        (the same one at the edges), weighted (256 - fraction) and fraction in 256ths.
    */
    struct Sample
    {
        int first = 0, second = 0;
        uint32_t firstWeight = 256, secondWeight = 0;

        bool operator== (const Sample& other) const
        {
            return first == other.first && second == other.second && firstWeight == other.firstWeight
                && secondWeight == other.secondWeight;
        }

        bool operator!= (const Sample& other) const { return ! operator== (other); }
    };

    /** A source row blended across under the columns, and the source pixels it was blended from. */
    struct BlendedRow
    {
        std::vector<uint16_t> values;           // 3 channels per column
        std::vector<juce::uint8> sourcePixels;
        uint64_t checkedInDraw = 0;
    };

    /** One stretch of a device row the renderer draws in one go: numPixels from x, copied or
        blended with level (0 .. 254 of 256).
    */
    struct Span
    {
        static constexpr int copied = 256;

        int y, x, numPixels, level;
    };

    /** A part of the footprint's rim (its first and last rows, and its first and last columns
        between them) as premultiplied pixels to blend in.
    */
    struct Rim
    {
        juce::Rectangle<int> pixels;
        juce::Image image;
    };

    static Sample sampleAt (int position, int last);

    bool spansHere (juce::Graphics& g, const juce::Image& source, int numRows, juce::Rectangle<int> destination);
    bool insideCoveredInFull() const;
    bool sampleColumns (int lastColumn);
    void resample (const juce::Image& source, int firstRow, int numRows);
    const uint16_t* blendedRow (const juce::Image::BitmapData& in, int row);
    void fillRims (const Span* rowBegin, const Span* rowEnd, const juce::Image::BitmapData& resampledPixels);
    void composite (juce::Graphics& g);

    juce::AffineTransform transform;        // source band to device pixels, less the whole-pixel move
    juce::Point<int> move;                  // the whole device pixels the context's mapping moves by
    std::vector<Span> spans;                // of the edge table, row by row, left to right
    juce::Rectangle<int> footprint;         // the device pixels the spans touch, before the move
    juce::Rectangle<int> area;              // the part of the footprint inside the clip
    juce::Image resampled;                  // the area's pixels, as the renderer samples them; reused
    std::array<Rim, 4> rims;
    std::vector<Sample> columns;            // for the area's columns
    std::vector<juce::Point<int>> columnOwners;    // the stretch (x, numPixels) each column was sampled for
    std::vector<juce::Point<int>> sampledSpans;
    std::vector<Sample> blendedColumns;     // the columns the kept rows were blended with
    std::vector<BlendedRow> blendedRows;    // by source row
    uint64_t draws = 0;
};
