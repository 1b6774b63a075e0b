// make-logo: draws the product's wordmark, white on a transparent ground, and writes it as an 8-bit
// RGBA PNG. The editor embeds the result (resources/OndrelLogoWhite.png) and scales it down into
// its header, so the letters are drawn as heavy geometric strokes that stay legible at 39 pixels.
//
//     build/tools/make-logo resources/OndrelLogoWhite.png
//     build/tools/make-logo --on-background preview.png     (on the editor's background, to look at)

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
constexpr int imageWidth = 3360;
constexpr int imageHeight = 1081;

constexpr float stroke = 138.0f;           // letter stroke
constexpr float capTop = 200.0f;           // outer edges of the letters
constexpr float capBottom = 881.0f;
constexpr float letterWidth = 440.0f;
constexpr float letterGap = 112.0f;
constexpr float leftMargin = (imageWidth - 6 * letterWidth - 5 * letterGap) / 2.0f;

// The letters are built as centre lines and stroked, so their outer edges lie half a stroke
// outside the centre-line box.
struct Box
{
    float left, top, right, bottom;

    float midY() const { return (top + bottom) / 2.0f; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

Box centreLineBox (int letter)
{
    const auto x = leftMargin + (float) letter * (letterWidth + letterGap);
    const auto half = stroke / 2.0f;
    return { x + half, capTop + half, x + letterWidth - half, capBottom - half };
}

juce::Path letterO (Box b)
{
    juce::Path p;
    const auto corner = b.width() / 2.0f;
    p.addRoundedRectangle (b.left, b.top, b.width(), b.height(), corner);
    return p;
}

// Stems and diagonal as one filled outline: a stroked zigzag would grow long mitre spikes.
juce::Path letterN (Box b)
{
    const auto half = stroke / 2.0f;
    const Box o { b.left - half, b.top - half, b.right + half, b.bottom + half };
    juce::Path p;
    p.startNewSubPath (o.left, o.bottom);
    p.lineTo (o.left, o.top);
    p.lineTo (o.left + stroke, o.top);
    p.lineTo (o.right - stroke, o.bottom - o.height() * 0.42f);
    p.lineTo (o.right - stroke, o.top);
    p.lineTo (o.right, o.top);
    p.lineTo (o.right, o.bottom);
    p.lineTo (o.right - stroke, o.bottom);
    p.lineTo (o.left + stroke, o.top + o.height() * 0.42f);
    p.lineTo (o.left + stroke, o.bottom);
    p.closeSubPath();
    return p;
}

juce::Path letterD (Box b)
{
    juce::Path p;
    const auto r = b.height() * 0.42f;
    p.startNewSubPath (b.left, b.top);
    p.lineTo (b.right - r, b.top);
    p.quadraticTo (b.right, b.top, b.right, b.top + r);
    p.lineTo (b.right, b.bottom - r);
    p.quadraticTo (b.right, b.bottom, b.right - r, b.bottom);
    p.lineTo (b.left, b.bottom);
    p.closeSubPath();
    return p;
}

juce::Path letterR (Box b)
{
    juce::Path p;
    const auto bowlBottom = b.midY() + stroke * 0.1f;
    const auto r = (bowlBottom - b.top) / 2.0f;
    p.startNewSubPath (b.left, b.bottom + stroke / 2.0f);
    p.lineTo (b.left, b.top);
    p.lineTo (b.right - r, b.top);
    p.quadraticTo (b.right, b.top, b.right, b.top + r);
    p.quadraticTo (b.right, bowlBottom, b.right - r, bowlBottom);
    p.lineTo (b.left, bowlBottom);

    return p;
}

juce::Path legOfR (Box b)
{
    const auto bowlBottom = b.midY() + stroke * 0.1f;
    const auto baseline = b.bottom + stroke / 2.0f;
    const auto legLeft = b.left + b.width() * 0.30f;
    juce::Path p;
    p.startNewSubPath (legLeft, bowlBottom);
    p.lineTo (legLeft + stroke * 1.1f, bowlBottom);
    p.lineTo (b.right + stroke / 2.0f, baseline);
    p.lineTo (b.right + stroke / 2.0f - stroke * 1.1f, baseline);
    p.closeSubPath();
    return p;
}

juce::Path letterE (Box b)
{
    juce::Path p;
    p.startNewSubPath (b.right + stroke / 2.0f, b.top);
    p.lineTo (b.left, b.top);
    p.lineTo (b.left, b.bottom);
    p.lineTo (b.right + stroke / 2.0f, b.bottom);

    p.startNewSubPath (b.left, b.midY());
    p.lineTo (b.right - b.width() * 0.08f, b.midY());
    return p;
}

juce::Path letterL (Box b)
{
    juce::Path p;
    p.startNewSubPath (b.left, b.top - stroke / 2.0f);
    p.lineTo (b.left, b.bottom);
    p.lineTo (b.right + stroke / 2.0f, b.bottom);
    return p;
}

juce::Image drawWordmark (bool onBackground)
{
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    if (onBackground)
        g.fillAll (juce::Colour (0xff101419));

    g.setColour (juce::Colours::white);

    // Butt ends are cut square by the box edges above; mitred joins keep the corners sharp.
    const juce::PathStrokeType strokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.strokePath (letterO (centreLineBox (0)), strokeType);
    g.fillPath (letterN (centreLineBox (1)));
    g.strokePath (letterD (centreLineBox (2)), strokeType);
    g.strokePath (letterR (centreLineBox (3)), strokeType);
    g.fillPath (legOfR (centreLineBox (3)));
    g.strokePath (letterE (centreLineBox (4)), strokeType);
    g.strokePath (letterL (centreLineBox (5)), strokeType);

    return image;
}
} // namespace

int main (int argc, char** argv)
{
    const bool onBackground = argc == 3 && juce::String (argv[1]) == "--on-background";

    if (argc != 2 && ! onBackground)
    {
        std::fprintf (stderr, "usage: make-logo [--on-background] OUTPUT.png\n");
        return 2;
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]));
    output.deleteFile();
    juce::FileOutputStream stream (output);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (drawWordmark (onBackground), stream))
    {
        std::fprintf (stderr, "make-logo: cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
