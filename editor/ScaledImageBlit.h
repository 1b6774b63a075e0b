#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// An RGB image, or a band of its rows, drawn scaled into a whole-pixel rectangle with the pixels
// juce::Graphics::drawImage gives at high resampling quality, for less work. The software renderer
// works out every pixel's sample position and its four weights anew; here the positions are worked
// out once per column and once per row, each source row is blended across once, and the blended
// rows are mixed down into a reused image that is then copied into the destination.
//
// The positions are those of a full paint of the rectangle at one pixel per unit. A paint cut by a
// clip, or moved by an origin offset, gives that full paint's pixels inside its clip; JUCE's own
// drawImage shifts its sample positions in both cases, and part-covers its edge pixels where the
// clip's edge meets the rectangle's. Under another scale or another renderer, for an image that is
// not RGB or a rectangle the image does not map onto in whole pixels, drawImage itself draws.
// Either way the image is drawn opaque at high quality, whatever the context's colour and
// quality: the blit cannot read them, so it sets them.
class ScaledImageBlit
{
public:
    /** Draws source rows firstRow .. firstRow + numRows - 1 (all columns) into destination, as
        g.drawImage (source, destination..., 0, firstRow, source width, numRows, false) does with an
        opaque colour at high resampling quality.
    */
    void draw (juce::Graphics& g, const juce::Image& source, int firstRow, int numRows, juce::Rectangle<int> destination);

private:
    /** Where one destination column (or row) samples: between source columns first and second
        (the same one at the edges), weighted (256 - fraction) and fraction in 256ths.
    */
    struct Sample
    {
        int first = 0, second = 0;
        uint32_t firstWeight = 256, secondWeight = 0;
    };

    static Sample sampleAt (int position, int last);

    bool resamplesHere (juce::Graphics& g, const juce::Image& source, int firstRow, int numRows,
                        juce::Rectangle<int> destination);
    void resample (const juce::Image& source, int firstRow, int numRows, juce::Rectangle<int> destination,
                   juce::Rectangle<int> area);
    const uint32_t* blendedRow (const juce::Image::BitmapData& in, int row, int otherInUse, int width);

    juce::AffineTransform transform;        // source band to destination, as drawImage makes it
    juce::Image resampled;                  // the destination's pixels, reused from paint to paint
    std::vector<Sample> columns;
    std::vector<uint32_t> blendedRows[2];   // two source rows blended across, 3 channels per column
    int blendedRowIndex[2] { -1, -1 };
};
