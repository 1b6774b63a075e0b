/*
 * Paints the stereo VU panel and the level bar card. Each is split into static parts (card, dial
 * faces, scale, bar wells) and live parts (needles, markers, readouts, lamps, bars) that are drawn
 * over them. Both halves work out their geometry afresh from the same area with the same helpers,
 * so a change to a layout or pivot helper moves them together. Live values come from the current
 * snapshot, settings from the processor. The order of drawing matters throughout, both for what
 * covers what and because some labels inherit the font style of the text drawn before them.
 */
#include "MeterEditor.h"

#include "EditorFonts.h"
#include "editor/layout_and_format/EditorFormat.h"
#include "editor/layout_and_format/EditorLayout.h"
#include "editor/painting/LevelBarScale.h"
#include "editor/painting/OpaqueLayers.h"
#include "editor/painting/VuDialGloss.h"
#include "editor/painting/VuDialScale.h"
#include "processor/MeterProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// The leading ff is full alpha; where a softer tone is needed, the drawing code thins the colour
// with withAlpha.
const juce::Colour dialInk { 0xff292b29 };
const juce::Colour dialRed { 0xffaf302c };
const juce::Colour peakMarkerColour { 0xffe23d36 };
const juce::Colour lampGlow { 0xffff372b };

/** What the readout plates and lamps of one dial share. */
struct Dial
{
    // A reference to the caller's graphics context, so a Dial must not outlive the paint call that
    // builds it.
    juce::Graphics& g;
    juce::Rectangle<float> face;
    // Chooses between the value and dashes on the plates. The lamps do not look at it; their lit
    // flag arrives already combined with it.
    bool active;
};

// Angles are in radians, zero pointing straight up and growing clockwise; the cosine is subtracted
// because y grows downwards. With the pivot at (100, 100) and radius 50, angle 0 gives (100, 50)
// and a quarter turn gives (150, 100).
juce::Point<float> onRadius (juce::Point<float> pivot, float radius, float angle)
{
    return { pivot.x + radius * std::sin (angle), pivot.y - radius * std::cos (angle) };
}

// Both ends are distances from the pivot along the same angle, so a start of 0 draws from the
// pivot itself.
void drawRadialLine (juce::Graphics& g, juce::Point<float> pivot, float angle, float from, float to, float thickness)
{
    g.drawLine ({ onRadius (pivot, from, angle), onRadius (pivot, to, angle) }, thickness);
}

// JUCE measures arc angles clockwise from the top, as onRadius does, so ticks and arcs given the
// same angle meet. The stroke is centred on the radius, half its thickness to each side.
void strokeArc (juce::Graphics& g, juce::Point<float> pivot, float radius, float fromAngle, float toAngle, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (thickness));
}

// Only the value sets a font; the label keeps the style of the text drawn before it.
void drawDialReadout (const Dial& dial, juce::Rectangle<float> plate, const juce::String& label, double value, bool isMax)
{
    auto& g = dial.g;

    g.setColour (juce::Colour (0xffbcbba8));
    g.fillRoundedRectangle (plate, 2.0f);
    g.setColour (dialInk.withAlpha (0.25f));
    g.drawRoundedRectangle (plate, 2.0f, 0.7f);

    // Leaves 5 units of margin on each side, so a plate 74 wide has 64 for text; one narrower than
    // 10 gets zero instead of a negative width.
    const auto inner = juce::jmax (0.0f, plate.getWidth() - 10.0f);

    g.setColour (dialInk.withAlpha (0.8f));
    // Passing a height alone keeps the current style. CURRENT therefore takes the plain legend
    // font, while MAX follows the first plate's value and takes the style set for that.
    g.setFont (8.0f);
    g.drawText (label,
                juce::Rectangle<float> (plate.getX() + 5.0f, plate.getY(), inner, juce::jmin (10.0f, plate.getHeight())),
                juce::Justification::centredLeft, true);

    // Only the maximum turns red, and only above the reference: +0.1 is red, exactly 0 stays in
    // ink.
    g.setColour (isMax && value > 0.0 ? dialRed : dialInk);
    g.setFont (boldFont (14.0f));
    // On a plate 26 high the value box starts 9 down and is 26 - 2 - 8 = 16 high, so it ends 1
    // above the plate's bottom edge.
    g.drawText (dial.active ? formatLevel (value, 1) : juce::String ("--"),
                juce::Rectangle<float> (plate.getX() + 5.0f, plate.getY() + 9.0f, inner,
                                        juce::jmax (0.0f, juce::jmax (0.0f, plate.getHeight() - 2.0f) - 8.0f)),
                juce::Justification::centredRight, true);
}

void drawOverloadLamp (const Dial& dial, float x, const juce::String& label, bool lit)
{
    auto& g = dial.g;
    const auto y = dial.face.getY() + 14.0f;
    const juce::Rectangle<float> body (x, y, 12.0f, 12.0f);

    if (lit)
    {
        // A radial gradient centred on the lamp at (x + 6, y + 6) that fades to nothing 10 units
        // out. The ellipse filled with it has a radius of 12 around the same centre, so the glow
        // ends before the ellipse does and shows no rim. It comes before the body, which covers
        // its middle.
        g.setGradientFill (juce::ColourGradient (lampGlow.withAlpha (0.65f), x + 6.0f, y + 6.0f,
                                                 lampGlow.withAlpha (0.0f), x + 16.0f, y + 6.0f, true));
        g.fillEllipse (x - 6.0f, y - 6.0f, 24.0f, 24.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (lit ? 0xffffe3b0 : 0xff55352e), x + 3.0f, y + 2.0f,
                                             lit ? lampGlow : juce::Colour (0xff2d211f), x + 8.0f, y + 11.0f, false));
    g.fillEllipse (body);

    g.setColour (lit ? juce::Colour (0xffffa68d) : dialInk.withAlpha (0.6f));
    g.drawEllipse (body, 0.8f);

    if (lit)
    {
        g.setColour (juce::Colour (0xfffff5ce));
        g.fillEllipse (x + 3.0f, y + 2.0f, 4.0f, 3.0f);
    }

    g.setColour (dialInk);
    g.setFont (7.0f);
    // The box is 26 wide and starts 7 left of the lamp, which puts its centre at x + 6, the lamp's
    // own centre.
    g.drawText (label, juce::Rectangle<float> (x - 7.0f, y + 14.0f, 26.0f, 10.0f), juce::Justification::centred, true);
}

// Leaves a bezel 4 units wide on every side. An area smaller than 8 in either direction gives a
// face of zero size there, not a negative one.
juce::Rectangle<float> dialFace (juce::Rectangle<float> area)
{
    return { area.getX() + 4.0f, area.getY() + 4.0f, juce::jmax (0.0f, area.getWidth() - 8.0f),
             juce::jmax (0.0f, area.getHeight() - 8.0f) };
}

// The face ends 4 above the area's bottom, so the pivot lies 31 above the face's lower edge. Face
// and readings both take it from here; otherwise the needle would not turn about the centre of the
// scale.
juce::Point<float> dialPivot (juce::Rectangle<float> area)
{
    return { area.getX() + area.getWidth() / 2.0f, area.getBottom() - 35.0f };
}

// The height follows the dial within limits: radius 100 gives 19, radius 200 would give 38 and is
// held at 30.
juce::Font vuLegendFont (float radius)
{
    return juce::Font (juce::jlimit (18.0f, 30.0f, 0.19f * radius), juce::Font::plain);
}
} // namespace

// The card and both dial faces; the needles, readouts and lamps come with the live parts.
void MeterEditor::drawVuPanel (juce::Graphics& g, juce::Rectangle<float> area, int view) const
{
    const auto dials = layoutVuDials (area, view);

    {
        // The radius of 7 has to match the corners of the bezel painted in drawVuDialFace. The
        // inner block ends this scope before the dials are drawn, since they paint the very pixels
        // named here.
        const ScopedCoveredPixels underDials (g, { coveredPixels (dials.left, 7.0f), coveredPixels (dials.right, 7.0f) });
        drawPanel (g, area, "STEREO VU / 300 ms / 0 VU = " + formatNumber ((double) processor.vuReference.load(), 0)
                                + " dBFS / CLICK DIAL TO CLEAR");
    }

    // Mono input changes only the left title; the right dial is still drawn and keeps its name.
    drawVuDialFace (g, dials.left, currentSnapshot.readings.numChannels == 1 ? "MONO" : "LEFT");
    drawVuDialFace (g, dials.right, "RIGHT");
}

// Needs the same area and view as drawVuPanel, or the needles would land beside their faces.
void MeterEditor::drawVuReadings (juce::Graphics& g, juce::Rectangle<float> area, int view) const
{
    const auto& readings = currentSnapshot.readings;
    const auto dials = layoutVuDials (area, view);

    drawVuChannel (g, readings, 0, dials.left, readings.numChannels == 1 ? "MONO" : "LEFT");
    drawVuChannel (g, readings, 1, dials.right, "RIGHT");
}

// The channel's needle, marker, readouts and lamps over its dial face (the title is the face's).
void MeterEditor::drawVuChannel (juce::Graphics& g, const MeterReadings& readings, int ch, juce::Rectangle<float> area,
                                 const juce::String&) const
{
    // The settings are read once for each dial, so needle, marker and lamps are all decided from
    // one set of values.
    VuSettings settings;
    settings.reference = processor.vuReference.load();
    settings.overMode = processor.vuOverMode.load();
    settings.peakHoldMs = processor.vuPeakHoldMs.load();
    settings.ledSustainMs = processor.vuLedSustainMs.load();

    const auto since = vuSecondsSinceSnapshot (lastSnapshotTimeMs, clockMs());
    const auto state = vuChannelState (readings, ch, settings, since, fileResultsShown);

    drawVuDialReadings (g, area, state.currentVu, state.markerVu, state.overLit, state.clipLit, state.active, &vuDialGloss);
}

// Draws a complete dial from its arguments alone, the face before the readings. With no gloss
// cache to pass on, the gloss is painted directly.
void MeterEditor::drawVuDial (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                              double currentVu, double markerVu, bool overLit, bool clipLit, bool active)
{
    drawVuDialFace (g, area, title);
    drawVuDialReadings (g, area, currentVu, markerVu, overLit, clipLit, active, nullptr);
}

// A cream face behind a dark bezel, the scale from -20 to +3 VU around a pivot near the bottom edge,
// the title and the legend.
void MeterEditor::drawVuDialFace (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto bottom = area.getBottom();
    const auto face = dialFace (area);

    // The shadow and the bezel show only around the opaque layers drawn over them.
    {
        const ScopedCoveredPixels underBezel (g, { coveredPixels (area, 7.0f) });
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (x, y + 3.0f, w, h, 8.0f);
    }

    // Start and end share the same x, so the shading runs straight down: a light band near the
    // top, 12 percent of the way, then dark from the middle on.
    juce::ColourGradient bezel (juce::Colour (0xff727673), x, y, juce::Colour (0xff171b1b), x, bottom, false);
    bezel.addColour (0.12, juce::Colour (0xffc0c1b8));
    bezel.addColour (0.5, juce::Colour (0xff343a37));

    {
        // The radius of 4 repeats the corner radius of the face fill below; the two must change
        // together, or the bezel would be missing at the face's corners.
        const ScopedCoveredPixels underFace (g, { coveredPixels (face, 4.0f) });
        g.setGradientFill (bezel);
        g.fillRoundedRectangle (area, 7.0f);
    }

    juce::ColourGradient faceFill (juce::Colour (0xffaaa999), face.getX(), face.getY(), juce::Colour (0xffd2c9af),
                                   face.getX(), face.getBottom(), false);
    // Every stop of this gradient has full alpha. The bezel is not relied on beneath the face, so
    // a translucent stop would let whatever lies under it show through.
    faceFill.addColour (0.23, juce::Colour (0xffeee9d7));
    faceFill.addColour (0.6, juce::Colour (0xffe5dfcb));
    fillOpaqueDownwardGradient (g, face, 4.0f, faceFill);
    g.setColour (juce::Colours::black.withAlpha (0.32f));
    g.drawRoundedRectangle (face, 4.0f, 1.3f);

    const auto pivot = dialPivot (area);
    const auto radius = vuScaleRadius (w, h);
    const auto fullLabels = radius >= vuFullLabelsRadius;

    g.setColour (dialInk);
    // The line starts at the angle for -100 VU, not at the -20 mark, and ends at +3.
    strokeArc (g, pivot, radius, vuNeedleAngle (-100.0), vuNeedleAngle (3.0), 1.4f);
    g.setColour (dialRed);
    // A stroke of 7 centred 4 inside the scale covers radius - 7.5 to radius - 0.5, so the red
    // zone hangs from the inner side of the thin scale line.
    strokeArc (g, pivot, radius - 4.0f, vuNeedleAngle (0.0), vuNeedleAngle (3.0), 7.0f);

    for (int percent = vuMinorTickFirst; percent <= vuMinorTickLast; percent += vuMinorTickStep)
    {
        if (! isVuMinorTickShown (percent))
            continue;

        // Exactly 100 percent still counts as ink; red begins with the first tick above it.
        g.setColour (percent > 100 ? dialRed : dialInk.withAlpha (0.75f));
        drawRadialLine (g, pivot, vuNeedleAngle (vuForPercent (percent)), radius, radius + 6.0f, 0.7f);
    }

    g.setFont (juce::Font (fullLabels ? 11.0f : 9.0f, juce::Font::plain));

    for (auto vu : vuMajorValues)
    {
        const auto angle = vuNeedleAngle ((double) vu);
        g.setColour (vu > 0 ? dialRed : dialInk);
        // Major ticks reach 13 beyond the arc against 6 for the minor ones, and the 0 VU tick is
        // the thickest.
        drawRadialLine (g, pivot, angle, radius - 1.0f, radius + 13.0f, vu == 0 ? 1.8f : 1.1f);

        // A small dial drops the labels for -2 and -1 only. Their ticks stay, because they are
        // drawn before this test.
        if (! fullLabels && (vu == -2 || vu == -1))
            continue;

        const auto centre = onRadius (pivot, radius + 21.0f, angle);
        g.drawText (vuScaleLabel (vu), juce::Rectangle<float> (centre.x - 13.0f, centre.y - 7.0f, 26.0f, 14.0f),
                    juce::Justification::centred, true);
    }

    // The percent figures sit 16 inside the arc, while the VU labels sit 21 outside it, so only a
    // dial above this radius gets them.
    if (radius > vuPercentScaleRadius)
    {
        g.setColour (dialInk.withAlpha (0.75f));
        g.setFont (8.0f);

        for (auto percent : { 20, 40, 60, 80, 100 })
        {
            const auto origin = onRadius (pivot, radius - 16.0f, vuNeedleAngle (vuForPercent (percent)));
            g.drawText (juce::String (percent), juce::Rectangle<float> (origin.x - 10.0f, origin.y - 6.0f, 20.0f, 12.0f),
                        juce::Justification::centred, true);
        }
    }

    g.setColour (dialInk);
    g.setFont (boldFont (10.0f));
    g.drawText (title,
                juce::Rectangle<float> (face.getX() + 10.0f, face.getY() + 5.0f, juce::jmax (0.0f, face.getWidth() - 20.0f),
                                        juce::jmin (15.0f, juce::jmax (0.0f, face.getHeight() - 10.0f))),
                juce::Justification::centred, true);

    g.setFont (vuLegendFont (radius));
    // The box begins 0.48 of the radius above the pivot. At radius 100 that is 48, and with its
    // height of 30 the box ends 18 above the pivot.
    g.drawText ("VU", juce::Rectangle<float> (pivot.x - 28.0f, pivot.y - 0.48f * radius, 56.0f, 30.0f),
                juce::Justification::centred, true);
}

// The marker, the needle, the hub, the readout plates and the lamps over the face, and a gloss over
// everything. The CURRENT label keeps the plain font of the legend drawn before it.
void MeterEditor::drawVuDialReadings (juce::Graphics& g, juce::Rectangle<float> area, double currentVu, double markerVu,
                                      bool overLit, bool clipLit, bool active, VuDialGlossCache* glossCache)
{
    const auto face = dialFace (area);
    const auto pivot = dialPivot (area);
    const auto radius = vuScaleRadius (area.getWidth(), area.getHeight());

    // Nothing is written at this size here; the call sets the plain style that the CURRENT label
    // picks up further down, when it changes only the height.
    g.setFont (vuLegendFont (radius));

    // An infinite or undefined marker value has no place on the scale, so no marker is drawn. It
    // comes before needle and hub, which cover its root at the pivot.
    if (active && std::isfinite (markerVu))
    {
        g.setColour (peakMarkerColour);
        drawRadialLine (g, pivot, vuNeedleAngle (markerVu), 0.0f, radius + 10.0f, 1.6f);
    }

    // A dial that is not live rests at the left stop.
    const auto needleAngle = vuNeedleAngle (active ? currentVu : -std::numeric_limits<double>::infinity());
    const auto tip = onRadius (pivot, radius + 9.0f, needleAngle);
    const juce::Point<float> shadowOffset (2.0f, 2.0f);

    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.drawLine ({ pivot + shadowOffset, tip + shadowOffset }, 2.2f);

    const auto d = tip - pivot;
    // The needle's direction turned by a right angle and scaled to 1.8, which makes the base 3.6
    // wide. For d = (0, -100) this gives (100, 0) / 100 * 1.8 = (1.8, 0). The lower limit of 1
    // keeps a needle of no length from dividing by zero.
    const auto n = juce::Point<float> (-d.y, d.x) / juce::jmax (1.0f, d.getDistanceFromOrigin()) * 1.8f;
    juce::Path needle;
    needle.addTriangle (pivot + n, tip, pivot - n);
    g.setColour (dialInk);
    g.fillPath (needle);

    // Grows with the dial within limits: radius 100 gives 13, while radius 60 would give 7.8 and
    // is raised to 11.
    const auto hub = juce::jlimit (11.0f, 18.0f, 0.13f * radius);
    const auto hubArea = juce::Rectangle<float> (2.0f * hub, 2.0f * hub).withCentre (pivot);
    g.setColour (juce::Colour (0xff161a19));
    g.fillEllipse (hubArea);
    g.setColour (juce::Colour (0xff656962));
    g.drawEllipse (hubArea, 1.0f);
    g.setColour (juce::Colour (0xff303631));
    g.fillEllipse (hubArea.reduced (3.0f));

    const Dial dial { g, face, active };
    // The 24 is 8 outside each plate plus 4 between each plate and the hub. With a hub of 13, a
    // face 160 wide gives (160 - 26 - 24) / 2 = 55, while one 240 wide would give 95 and is held
    // at 74.
    const auto plateWidth = juce::jmin (74.0f, (face.getWidth() - 2.0f * hub - 24.0f) / 2.0f);
    const auto plateTop = face.getBottom() - 32.0f;
    drawDialReadout (dial, { face.getX() + 8.0f, plateTop, plateWidth, 26.0f }, "CURRENT", currentVu, false);
    drawDialReadout (dial, { face.getRight() - plateWidth - 8.0f, plateTop, plateWidth, 26.0f }, "MAX", markerVu, true);

    // The lamps follow the plates, so their labels keep the style set for the MAX value. An
    // inactive dial shows both lamps dark, whatever its flags say.
    drawOverloadLamp (dial, face.getX() + 10.0f, "OL", active && overLit);
    drawOverloadLamp (dial, face.getRight() - 24.0f, "CLIP", active && clipLit);

    // Has to stay last, since the gloss lies over needle, plates and lamps alike.
    if (glossCache != nullptr)
        glossCache->draw (g, face);
    else
        drawVuDialGloss (g, face);
}

void MeterEditor::drawLevelBarCard (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawPanel (g, area, levelModeDescription (processor.levelMode.load()).title);
}

// Every mode draws on the same -60..0 dBFS scale; the K modes relabel it and mark their reference.
// The scale and the bars' wells are static.
void MeterEditor::drawLevelBarScale (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // The mode is clamped the same way in drawLevelBars, so scale and bars agree on it.
    const auto mode = clampLevelMode (processor.levelMode.load());
    const auto k = levelModeDescription (mode).k;
    const auto geometry = layoutLevelBars (area);
    const juce::Colour scaleLine { 0xff718291 };
    const auto xc = geometry.centreX;

    g.setFont (10.0f);

    for (int d = scaleTopDb; d >= scaleBottomDb; d -= scaleStepDb)
    {
        const auto y = geometry.yFor ((double) d);
        const auto major = isMajorScaleMark (d);

        if (showsScaleLabel (mode, d))
        {
            g.setColour (d == 0 ? juce::Colour (0xffed7474) : mutedTextColour);
            g.drawText (scaleLabel (mode, d), juce::Rectangle<float> (xc - 20.0f, y - 7.0f, 40.0f, 14.0f),
                        juce::Justification::centred, true);
        }

        g.setColour (scaleLine.withAlpha (major ? 0.75f : 0.45f));
        // The two halves of the line stop 22 from the centre, leaving a gap of 44 for the label
        // box, which is 40 wide.
        g.drawLine (geometry.scaleLeft, y, xc - 22.0f, y, major ? 1.0f : 0.7f);
        g.drawLine (xc + 22.0f, y, geometry.scaleRight, y, major ? 1.0f : 0.7f);
    }

    if (isKMode (mode))
    {
        g.setColour (accentColour);
        // A K scale has its zero k below full scale: with k = 20, this 0 stands at -20 dBFS.
        g.drawText ("0", juce::Rectangle<float> (xc - 20.0f, geometry.yFor ((double) -k) - 7.0f, 40.0f, 14.0f),
                    juce::Justification::centred, true);
    }

    g.setColour (backgroundColour);

    for (const auto xb : geometry.barX)
        g.fillRoundedRectangle (xb, geometry.scaleTop, LevelBarGeometry::barWidth, geometry.scaleHeight, 4.0f);
}

// The bars in their wells with the grid over them, the hold markers and the readouts.
void MeterEditor::drawLevelBars (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& readings = currentSnapshot.readings;
    const auto mode = clampLevelMode (processor.levelMode.load());
    const auto k = levelModeDescription (mode).k;
    const auto geometry = layoutLevelBars (area);
    const juce::Colour gridHighlight { 0xffc2cbd3 };
    const juce::Colour segmentColours[] { juce::Colour (0xff55cc85), juce::Colour (0xfff0c34e), juce::Colour (0xffed6464) };

    constexpr auto barWidth = LevelBarGeometry::barWidth;

    // Both bars are drawn for mono input too; only the first one's caption changes.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto xb = geometry.barX[ch];
        const auto segments = levelBarSegments (mode, levelBarValue (readings, mode, ch));

        for (size_t i = 0; i < segments.size(); ++i)
        {
            if (! segments[i].isShown())
                continue;

            const auto top = geometry.yFor (segments[i].to);
            g.setColour (segmentColours[i]);
            // Heights on screen run opposite to levels, so the upper level gives the top edge and
            // the difference to the lower one is positive. The colours are matched by position, so
            // there must be no more segments than the three colours listed.
            g.fillRect (xb, top, barWidth, geometry.yFor (segments[i].from) - top);
        }

        for (int d = scaleTopDb; d >= scaleBottomDb; d -= scaleStepDb)
        {
            const auto y = geometry.yFor ((double) d);
            const auto major = isMajorScaleMark (d);

            g.setColour (juce::Colours::black.withAlpha (major ? 0.5f : 0.32f));
            g.drawLine (xb, y, xb + barWidth, y, major ? 1.1f : 0.8f);
            g.setColour (gridHighlight.withAlpha (major ? 0.45f : 0.2f));
            g.drawLine (xb, y + 0.6f, xb + barWidth, y + 0.6f, 0.5f);
        }

        if (isKMode (mode))
        {
            const auto y = geometry.yFor ((double) -k);
            g.setColour (accentColour);
            g.drawLine (xb - 2.0f, y, xb + barWidth + 2.0f, y, 1.5f);
        }

        // The marker is the sample-peak hold in every mode, kept inside the bar.
        const auto hold = readings.peakHoldDb[ch];

        // A hold at or below the bottom of the scale gets no marker, so a silent channel shows
        // none.
        if (hold > (double) scaleBottomDb)
        {
            constexpr float markerHeight = 2.5f;
            g.setColour (hold >= 0.0 ? juce::Colour (0xffff5252) : juce::Colours::white);
            // Just above the bottom of the scale a marker hung from its level would stick out
            // below the bar, so its top is held at least 2.5 above the bar's end.
            g.fillRect (xb - 2.0f, juce::jmin (geometry.yFor (hold), geometry.scaleBottom() - markerHeight),
                        barWidth + 4.0f, markerHeight);
        }

        g.setColour (mutedTextColour);
        g.setFont (10.0f);
        g.drawText (ch == 0 ? (readings.numChannels == 1 ? "MONO" : "L") : "R", geometry.readout (ch, 0),
                    juce::Justification::centred, true);
        g.drawText ("PK " + formatLevel (readings.peakSinceResetDb[ch], 1), geometry.readout (ch, 1),
                    juce::Justification::centred, true);
        g.drawText (levelBarSecondReadout (readings, mode, ch), geometry.readout (ch, 2), juce::Justification::centred, true);
    }

    // A copy that shrinks as rows are cut from its top: 18 for the heading, 20 for the left value,
    // and the remainder for the right one. The rows must therefore be drawn in this order.
    auto crest = geometry.crestBlock;

    g.setColour (mutedTextColour);
    g.setFont (11.0f);
    g.drawText ("CREST / capture", crest.removeFromTop (18.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText ("L  " + formatLevel (readings.crestDb[0], 1) + " dB", crest.removeFromTop (20.0f),
                juce::Justification::centredLeft, true);
    // The second channel's crest is shown for stereo input only; otherwise dashes stand in its
    // place.
    g.drawText ("R  " + (readings.numChannels == 2 ? formatLevel (readings.crestDb[1], 1) : juce::String ("--")) + " dB",
                crest, juce::Justification::centredLeft, true);
}
