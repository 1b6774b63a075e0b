// The Pro detection view: its texts for the analyser's states, their rows, and the painted panel.
#include "GeometryExpect.h"
#include "editor/meter_editor/PaintTestSupport.h"
#include "editor/painting/ProDetectionPanel.h"

namespace
{
using namespace editor_test;
using namespace paint_test;
using ondrel::ProAnalyser;
using Tone = pro_panel::Tone;
using Rect = juce::Rectangle<float>;

// The view's area at the editor's starting size.
const Rect proArea { 178.0f, 254.0f, 978.0f, 503.0f };

// The caller owns the analyser, so a test can keep it or hand it over to the editor, as the
// painting test does.
std::unique_ptr<ProAnalyser> resetAnalyser()
{
    auto analyser = std::make_unique<ProAnalyser>();
    analyser->reset();
    return analyser;
}

// Pushes the source at 48 kHz, so 1.5 seconds are 72000 samples. The feeder lives only for this
// call; what it fed stays in the analyser.
void feed (ProAnalyser& analyser, protest::StereoSource source, double seconds)
{
    protest::Feeder feeder (analyser, 48000.0, std::move (source));
    feeder.push ((int) (seconds * 48000.0));
}

// Returns the first text that matches exactly, or null. The pointer leads into the content's own
// list, so it must not outlive the content: with a temporary content it may only be compared with
// null within the same expression.
const pro_panel::Text* find (const pro_panel::Content& content, const juce::String& text)
{
    for (const auto& t : content.texts)
        if (t.text == text)
            return &t;

    return nullptr;
}

// Keeps the order and number of the texts, so a position found in this list is also an index into
// content.texts.
std::vector<juce::String> textsOf (const pro_panel::Content& content)
{
    std::vector<juce::String> texts;

    for (const auto& t : content.texts)
        texts.push_back (t.text);

    return texts;
}

// A freshly reset analyser: every text of the panel, in drawing order, with colour and place.
TEST (ProDetectionPanel, ResetAnalyser)
{
    const auto analyser = resetAnalyser();
    // The arguments after the area are the number of input channels, whether the results come from
    // a file, and the correlation below which a band turns warm.
    const auto content = pro_panel::describe (*analyser, proArea, 2, false, -0.2);
    EXPECT_EQ (content.title, "PRO DETECTION / LIVE EDITOR SESSION");

    struct Expected { const char* text; Tone tone; float font; Rect box; };
    // Five rows of 28 from 436 end at 576, where the analysis line starts.
    const auto band = [] (int i) { return 436.0f + 28.0f * (float) i; };
    // Margins of 18 leave 978 - 36 = 942 of the width, and the left column takes 49 % of it,
    // 461.58. Its table gives 46 % to the frequencies, about 212.33, and half of the rest, about
    // 124.63, to each value.
    const float c1 = 461.58f * 0.46f, c2 = (461.58f - c1) / 2.0f;
    // The right column starts at 675.58 after a gap of 18 and is 462.42 wide, so it ends at 1138,
    // the same edge as the full-width rows.
    const float right = 196.0f + 461.58f + 18.0f, rightWidth = 942.0f - 461.58f - 18.0f;
    // The order matters beyond this test: others find a heading or a band's range and count on
    // from there, three texts to a band row.
    const Expected expected[] {
        { "Waiting for active audio / no current assessment", Tone::accent, 13, { 196, 292, 942, 24 } },
        { "Corr. --", Tone::white, 23, { 196, 316, 471, 48 } },
        { "Mono loss --", Tone::white, 23, { 667, 316, 471, 48 } },
        { "Mono loss: 0 dB identical L/R; about 3 dB uncorrelated. Greater loss merits review.", Tone::muted, 11,
          { 196, 364, 942, 24 } },
        { "PHASE BY FREQUENCY BAND", Tone::accent, 12, { 196, 388, 461.58f, 26 } },
        { "Frequency", Tone::muted, 11, { 196, 414, c1, 22 } },
        { "Corr.", Tone::muted, 11, { 196 + c1, 414, c2, 22 } },
        { "Mono loss", Tone::muted, 11, { 196 + c1 + c2, 414, c2, 22 } },
        { "20-120 Hz", Tone::white, 11, { 196, band (0), c1, 28 } },
        { "--", Tone::white, 11, { 196 + c1, band (0), c2, 28 } },
        { "--", Tone::white, 11, { 196 + c1 + c2, band (0), c2, 28 } },
        { "120-500 Hz", Tone::white, 11, { 196, band (1), c1, 28 } },
        { "--", Tone::white, 11, { 196 + c1, band (1), c2, 28 } },
        { "--", Tone::white, 11, { 196 + c1 + c2, band (1), c2, 28 } },
        { "500-2000 Hz", Tone::white, 11, { 196, band (2), c1, 28 } },
        { "--", Tone::white, 11, { 196 + c1, band (2), c2, 28 } },
        { "--", Tone::white, 11, { 196 + c1 + c2, band (2), c2, 28 } },
        { "2000-6000 Hz", Tone::white, 11, { 196, band (3), c1, 28 } },
        { "--", Tone::white, 11, { 196 + c1, band (3), c2, 28 } },
        { "--", Tone::white, 11, { 196 + c1 + c2, band (3), c2, 28 } },
        { "6000-20000 Hz", Tone::white, 11, { 196, band (4), c1, 28 } },
        { "--", Tone::white, 11, { 196 + c1, band (4), c2, 28 } },
        { "--", Tone::white, 11, { 196 + c1 + c2, band (4), c2, 28 } },
        { "Analysis: 8192 samples / 4096 hop", Tone::muted, 11, { 196, 576, 461.58f, 24 } },
        { "POSSIBLE RESONANCES", Tone::accent, 12, { right, 388, rightWidth, 26 } },
        { "No current persistent candidates", Tone::muted, 11, { right, 414, rightWidth, 21 } },
        { "Sustained musical notes can also be flagged.", Tone::muted, 11, { right, 435, rightWidth, 22 } },
        { "RECENT ISSUES / LAST 100 EXPORTED", Tone::accent, 12, { right, 457, rightWidth, 26 } },
        { "No events recorded", Tone::white, 11, { right, 483, rightWidth, 21 } },
    };

    // Must stop the test on a mismatch, as the loop indexes both lists by the expected length.
    ASSERT_EQ (content.texts.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& t = content.texts[i];
        SCOPED_TRACE (juce::String ((int) i) + ": " + t.text);
        EXPECT_EQ (t.text, expected[i].text);
        EXPECT_EQ (t.tone, expected[i].tone);
        EXPECT_EQ (t.fontHeight, expected[i].font);
        // Only the two large values at the top carry the headline flag, told here by their font
        // height of 23.
        EXPECT_EQ (t.headline, expected[i].font == 23);
        expectRect (t.box, expected[i].box);
    }
}

TEST (ProDetectionPanel, ScanResultsTitle)
{
    const auto analyser = resetAnalyser();
    EXPECT_EQ (pro_panel::describe (*analyser, proArea, 2, true, -0.2).title, "PRO DETECTION / FILE RESULTS");
}

// Mono input has no stereo phase to assess, but its values are still shown.
TEST (ProDetectionPanel, MonoInput)
{
    const auto analyser = resetAnalyser();
    // Both channels carry the same noise, hence the correlation of 1.00 and the loss of 0.0 dB
    // below.
    feed (*analyser, protest::whiteNoise (0.3, false), 1.0);
    // Without an active signal the panel would still say that it waits for audio, and the failures
    // below would point at the texts instead of the input.
    ASSERT_TRUE (analyser->signalActive);

    // One channel is what selects the mono assessment. The analyser's state is the same in the
    // second call below, which differs only in the channel count.
    const auto content = pro_panel::describe (*analyser, proArea, 1, false, -0.2);
    const auto* assessment = find (content, "Mono input: stereo phase assessment does not apply");
    ASSERT_NE (assessment, nullptr);
    EXPECT_EQ (assessment->tone, Tone::accent);
    EXPECT_NE (find (content, "Corr. 1.00"), nullptr);
    EXPECT_NE (find (content, "Mono loss 0.0 dB"), nullptr);

    // The same samples from a stereo input: no warning.
    EXPECT_NE (find (pro_panel::describe (*analyser, proArea, 2, false, -0.2), "No sustained broadband phase warning"),
               nullptr);
}

TEST (ProDetectionPanel, AntiphaseInput)
{
    const auto analyser = resetAnalyser();
    // The second channel is the first one inverted, and the noise lasts half a second longer than
    // in the mono test, since the issue has to be raised by the time it ends.
    feed (*analyser, protest::whiteNoise (0.3, true), 1.5);
    ASSERT_TRUE (analyser->broadbandIssue);

    const auto content = pro_panel::describe (*analyser, proArea, 2, false, -0.2);
    const auto* assessment = find (content, "Potential phase cancellation: review mono compatibility");
    ASSERT_NE (assessment, nullptr);
    EXPECT_EQ (assessment->tone, Tone::warm);
    EXPECT_NE (find (content, "Corr. -1.00"), nullptr);
    // The channels cancel completely in the sum, so the ratio has no finite value; the panel shows
    // 120.0 instead of infinity.
    EXPECT_NE (find (content, "Mono loss 120.0 dB"), nullptr);

    // Every band has energy and sits at -1: all warm.
    for (const auto* range : { "20-120 Hz", "120-500 Hz", "500-2000 Hz", "2000-6000 Hz", "6000-20000 Hz" })
    {
        const auto* row = find (content, range);
        ASSERT_NE (row, nullptr) << range;
        EXPECT_EQ (row->tone, Tone::warm) << range;
    }

    // The issues, newest first, below their heading.
    const auto texts = textsOf (content);
    const auto heading = std::find (texts.begin(), texts.end(), "RECENT ISSUES / LAST 100 EXPORTED");
    ASSERT_NE (heading, texts.end());
    // The issues are the last texts of the panel, so everything after the heading belongs to them.
    // This also requires that all of them fit into the area.
    ASSERT_EQ (texts.end() - heading - 1, (long) analyser->issues.size());

    // The analyser appends new issues at the end while the panel lists them from the newest: of
    // three issues, row 0 shows index 2 and row 2 shows index 0.
    for (size_t i = 0; i < analyser->issues.size(); ++i)
        EXPECT_EQ (*(heading + 1 + (long) i), pro_panel::issueText (analyser->issues[analyser->issues.size() - 1 - i]));

    // The broadband issue is looked up with the time of the oldest entry, so it must be raised no
    // later than any other issue in the list.
    EXPECT_NE (std::find (texts.begin(), texts.end(),
                          pro_panel::issueText ({ analyser->issues.front().time, "Potential phase cancellation / corr -1.00" })),
               texts.end());
}

// Warm only for a band with energy whose correlation is strictly below the threshold.
TEST (ProDetectionPanel, BandRowColours)
{
    auto analyser = resetAnalyser();
    const struct { double correlation; bool active; Tone tone; const char* corr; } cases[] {
        { -0.35, true, Tone::warm, "-0.35" },  { (double) -0.2f, true, Tone::white, "-0.20" },    // the threshold itself
        { -0.9, false, Tone::white, "--" },    { 0.5, true, Tone::white, "0.50" },
        { -0.21, true, Tone::warm, "-0.21" },
    };

    // There is one case for each of the five bands, in the panel's order, so a case's index is
    // also its band and its row.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        auto& band = analyser->bands[i];
        band.correlation = cases[i].correlation;
        band.active = cases[i].active;
        // The same loss everywhere: active bands show it rounded to 4.3 dB, and the inactive one
        // must hide it behind dashes.
        band.monoLossDb = 4.26;
    }

    // The threshold goes through the same float as the case that sits on it. As a double, -0.2f is
    // slightly below -0.2, so a plain -0.2 here would turn that band warm.
    const auto content = pro_panel::describe (*analyser, proArea, 2, false, (double) -0.2f);
    const auto texts = textsOf (content);
    const auto first = std::find (texts.begin(), texts.end(), "20-120 Hz") - texts.begin();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // A row is three texts, range, correlation and loss, so the third band starts 6 after the
        // first.
        const auto row = (size_t) first + 3 * i;
        SCOPED_TRACE (content.texts[row].text);
        EXPECT_EQ (content.texts[row + 1].text, cases[i].corr);
        EXPECT_EQ (content.texts[row + 2].text, cases[i].active ? "4.3 dB" : "--");

        // The colour applies to the whole row, not only to the correlation that causes it.
        for (size_t cell = 0; cell < 3; ++cell)
            EXPECT_EQ (content.texts[row + cell].tone, cases[i].tone);
    }
}

TEST (ProDetectionPanel, ResonanceCandidates)
{
    auto analyser = resetAnalyser();
    // The row shows the first, third and fourth value of a peak: frequency, excess in dB and
    // seconds. Frequencies keep six significant digits, so 585.9375 becomes 585.938 and 20000 has
    // no decimals.
    const ondrel::ResonancePeak peaks[] { { 585.9375, -20.0, 14.24, 2.5 }, { 1001.953125, -30.0, 30.0, 1.04 },
                                          { 20000.0, -40.0, 12.0, 10.0 } };
    std::copy (std::begin (peaks), std::end (peaks), analyser->currentResonances);
    // The panel goes by this count, so filling the array alone would not make the candidates
    // appear.
    analyser->currentResonanceCount = 3;

    const auto content = pro_panel::describe (*analyser, proArea, 2, false, -0.2);
    const char* rows[] { "585.938 Hz / +14.2 dB / 2.5 s", "1001.95 Hz / +30.0 dB / 1.0 s", "20000 Hz / +12.0 dB / 10.0 s" };
    const auto texts = textsOf (content);
    const auto heading = std::find (texts.begin(), texts.end(), "POSSIBLE RESONANCES") - texts.begin();

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = content.texts[(size_t) heading + 1 + i];
        EXPECT_EQ (row.text, rows[i]);
        EXPECT_EQ (row.tone, Tone::warm);
        // Rows are 21 apart, at 414, 435 and 456.
        EXPECT_NEAR (row.box.getY(), 414.0f + 21.0f * (float) i, 0.01f);
    }

    // The note moves down with the candidates: it follows the third row, where the reset panel has
    // it after its single line.
    EXPECT_EQ (content.texts[(size_t) heading + 4].text, "Sustained musical notes can also be flagged.");
    EXPECT_EQ (find (content, "No current persistent candidates"), nullptr);
}

// A short panel lists only the newest issues that fit, newest at the top.
TEST (ProDetectionPanel, HundredIssuesWithRoomForFive)
{
    auto analyser = resetAnalyser();

    // Fills the list to its limit, oldest first, with times that match the numbers, so both the
    // time and the text of a row tell which issue it is.
    for (int i = 0; i < ProAnalyser::maxIssues; ++i)
        analyser->issues.push_back ({ (double) i, "issue " + juce::String (i) });

    // The list starts 241 below the area's top; five rows of 21 leave less than 20 of 350.
    const Rect area { 0.0f, 0.0f, 900.0f, 350.0f };
    const auto texts = textsOf (pro_panel::describe (*analyser, area, 2, false, -0.2));
    const std::vector<juce::String> newest { "99.0 s / issue 99", "98.0 s / issue 98", "97.0 s / issue 97",
                                             "96.0 s / issue 96", "95.0 s / issue 95" };
    ASSERT_GE (texts.size(), newest.size());
    // The five issues are the very last texts and the heading stands right before them, so no
    // older issue and no other text slips in.
    EXPECT_EQ (std::vector<juce::String> (texts.end() - 5, texts.end()), newest);
    EXPECT_EQ (texts[texts.size() - 6], "RECENT ISSUES / LAST 100 EXPORTED");

    // 21 more pixels make room for a sixth row; 20 fewer leave four.
    EXPECT_EQ (textsOf (pro_panel::describe (*analyser, area.withHeight (371.0f), 2, false, -0.2)).back(),
               "94.0 s / issue 94");
    // The last text is the oldest issue still shown: four rows run from 99 down to 96.
    EXPECT_EQ (textsOf (pro_panel::describe (*analyser, area.withHeight (330.0f), 2, false, -0.2)).back(),
               "96.0 s / issue 96");
}

// Rows at the bottom of a short panel shrink to nothing instead of leaving it.
TEST (ProDetectionPanel, ShortPanelsSqueezeTheirLastRows)
{
    auto analyser = resetAnalyser();
    analyser->issues.push_back ({ 1.0, "issue" });

    // The first two heights are smaller than the upper and lower margins of 12 together, so no
    // room is left for any row.
    for (const auto height : { 0.0f, 10.0f, 60.0f, 130.0f, 200.0f, 290.0f })
    {
        // The area is away from the origin, so a box computed without its position would fall
        // outside the limits below.
        const Rect area { 30.0f, 40.0f, 500.0f, height };
        const auto content = pro_panel::describe (*analyser, area, 2, false, -0.2);

        for (const auto& t : content.texts)
        {
            EXPECT_GE (t.box.getHeight(), 0.0f) << t.text;
            EXPECT_GE (t.box.getY(), area.getY()) << t.text;
            // At height 10 the lower limit, 50 - 12 = 38, lies above the content's start at 40 +
            // 12 = 52, so rows without height may stay at 52. At height 200 the limit is 240 - 12
            // = 228.
            EXPECT_LE (t.box.getBottom(), juce::jmax (area.getY() + 12.0f, area.getBottom() - 12.0f) + 0.001f)
                << height << ": " << t.text;
            EXPECT_LE (t.box.getRight(), area.getRight() - 18.0f + 0.001f) << t.text;
        }
    }
}

// The painter draws each text in its colour inside its box.
TEST (ProDetectionPanel, PaintsTheTextsInTheirColours)
{
    EditorHarness h;
    h.openHostEditor();
    auto a = h.access();

    // Paints onto a plain background in the panel's own colour, at the size of the whole editor,
    // so the boxes from describe can be used as image coordinates unchanged.
    const auto paintPanel = [&]
    {
        juce::Image image (juce::Image::ARGB, 1180, 940, true);
        juce::Graphics g (image);
        g.fillAll (a.panelColour);
        a.drawProDetectionPanel (g, proArea);
        return image;
    };

    // Replaces the editor's analyser, so that the painter and the describe call below read the
    // same state and the boxes match what is drawn.
    a.proAnalyser = resetAnalyser();
    auto image = paintPanel();
    auto content = pro_panel::describe (*a.proAnalyser, proArea, 2, false, -0.2);
    // Text edges are blended with the background, so colours are matched within a tolerance and
    // pixels are counted against a minimum rather than exactly.
    const auto warm = nearTo (a.warmAccentColour, 40);

    EXPECT_GT (countPixels (image, content.texts[0].box.toNearestInt(), nearTo (a.accentColour, 40)), 20);
    EXPECT_GT (countPixels (image, content.texts[1].box.toNearestInt(), nearTo (juce::Colours::white, 40)), 40);
    // Nothing is warm before any audio; this makes the warm pixels counted after the second
    // painting meaningful.
    EXPECT_EQ (countPixels (image, proArea.toNearestInt(), warm), 0);

    a.proAnalyser = resetAnalyser();
    feed (*a.proAnalyser, protest::whiteNoise (0.3, true), 1.5);
    image = paintPanel();
    // Described anew, because the boxes and the number of texts change with the issues that were
    // recorded.
    content = pro_panel::describe (*a.proAnalyser, proArea, 2, false, -0.2);

    EXPECT_GT (countPixels (image, content.texts[0].box.toNearestInt(), warm), 20);
    EXPECT_GT (countPixels (image, find (content, "500-2000 Hz")->box.toNearestInt(), warm), 20);
    // The last text is now an issue, which stays white although the assessment and the bands are
    // warm.
    EXPECT_GT (countPixels (image, content.texts.back().box.toNearestInt(), nearTo (juce::Colours::white, 40)), 20);

    // Nothing is drawn below the content's lower margin (the card's own edge and corners aside).
    EXPECT_EQ (countPixels (image, { 190, 746, 954, 9 }, [&] (juce::Colour c) { return c != a.panelColour; }), 0);
}
} // namespace
