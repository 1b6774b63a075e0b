#include "EditorLayout.h"

namespace
{
// The frame: a 24-pixel margin, the header, the button row, the tile panel, then the main area
// and 159 pixels for the loudness history and the messages at the bottom.
constexpr int margin = 24;
constexpr float headerHeight = 45.0f;
constexpr float buttonRowHeight = 57.0f;
constexpr float tilePanelHeight = 78.0f;
constexpr float gap = 14.0f;
constexpr float bottomHeight = 159.0f;
constexpr float historyHeight = 80.0f;
constexpr float levelBarWidth = 140.0f;
constexpr float viewRowHeight = 36.0f;    // the view selector and its neighbours

// In the all-meters view the upper row (VU dials and stereo field) takes this share of the height.
constexpr float upperRowShare = 0.53f;

// The top of the right area: margin, header, button row, tiles, gap and the view selector row.
constexpr int rightAreaTop = 254;
constexpr int bottomAndChrome = 437;      // editor height minus the right area's height
constexpr int levelBarsAndChrome = 202;   // editor width minus the right area's width

constexpr int panelTitleHeight = 34;      // the strip of a panel card that holds its title

juce::Rectangle<int> truncated (float x, float y, float w, float h)
{
    return { (int) x, (int) y, juce::jmax (0, (int) w), juce::jmax (0, (int) h) };
}

juce::Rectangle<int> clamped (int x, int y, int w, int h)
{
    return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
}
} // namespace

int clampView (int displayMode)
{
    return juce::jlimit (0, numViews - 1, displayMode);
}

const ViewDescription& viewDescription (int view)
{
    return viewDescriptions[clampView (view)];
}

ControlLayout layoutControls (int width, int height, int view)
{
    const auto& description = viewDescription (view);
    ControlLayout layout;

    // The six top buttons share a row of at most 570 pixels that ends at the right margin.
    const auto available = juce::jmax (0, width - 2 * margin);
    auto rowLeft = margin + available - juce::jmin (570, available);
    auto rowFree = juce::jmin (570, available);
    const auto rowY = margin + juce::jmin (48, juce::jmin (90, juce::jmax (0, height - 2 * margin)));

    for (auto& button : layout.topButtons)
    {
        const auto slot = juce::jmin (95, rowFree);
        button = clamped (rowLeft + 3, rowY, slot - 6, 28);
        rowLeft += slot;
        rowFree -= slot;
    }

    layout.companionToggle = clamped (width - 222, 31, 198, 28);
    layout.trackNameLabel = clamped (380, 29, juce::jmax (160, width - 626), 34);
    layout.viewBox = { 196, 218, 200, 26 };
    layout.clearPeaksButton = { 406, 218, 100, 26 };

    // The hold box sits 16 pixels in from the stereo field's right edge, below its title strip;
    // the spectrum controls 7 pixels below the spectrum panel's top. Single precision, truncated.
    float stereoSide, stereoRight, stereoTop, spectrumTop;

    if (description.vuPanel && description.spectrumPanel && description.stereoPanel)
    {
        stereoSide = upperRowShare * (float) (height - bottomAndChrome);
        stereoRight = (float) (width - margin);
        stereoTop = (float) rightAreaTop;
        spectrumTop = stereoSide + (float) (rightAreaTop + gap);
    }
    else
    {
        const auto areaHeight = (float) (height - bottomAndChrome);
        const auto areaWidth = (float) (width - levelBarsAndChrome);
        stereoSide = juce::jmin (areaHeight, areaWidth);
        stereoRight = areaWidth * 0.5f + (float) (margin + levelBarWidth + gap) + stereoSide * 0.5f;
        stereoTop = (areaHeight - stereoSide) * 0.5f + (float) rightAreaTop;
        spectrumTop = (float) rightAreaTop;
    }

    const auto holdWidth = juce::jmin (stereoSide - 32.0f, 150.0f);
    layout.holdBox = truncated (stereoRight - 16.0f - holdWidth, stereoTop + (float) panelTitleHeight, holdWidth, 24.0f);

    const auto spectrumRowY = (int) (spectrumTop + 7.0f);
    layout.spectrogramButton = clamped (width - 378, spectrumRowY, 110, 22);
    layout.clearFlagsButton = clamped (width - 260, spectrumRowY, 98, 22);
    layout.issueFlagsToggle = clamped (width - 154, spectrumRowY, 112, 22);

    layout.showsClearPeaks = description.vuPanel;
    layout.showsHoldBox = description.stereoPanel;
    layout.showsSpectrumControls = description.spectrumPanel;
    return layout;
}

PanelLayout layoutPanels (int width, int height, int view)
{
    const auto& description = viewDescription (view);
    PanelLayout layout;

    auto content = juce::Rectangle<int> (width, height).toFloat().reduced ((float) margin);

    auto header = content.removeFromTop (headerHeight);
    layout.logo = header.removeFromLeft (120.0f).reduced (0.0f, 3.0f);
    header.removeFromRight (96.0f);
    header.removeFromLeft (gap);
    layout.title = { header.getX(), header.getY(), juce::jmin (header.getWidth(), 220.0f), headerHeight };

    content.removeFromTop (buttonRowHeight);

    layout.tilePanel = content.removeFromTop (tilePanelHeight);
    auto tileRow = layout.tilePanel.reduced (18.0f, 4.0f);
    tileRow.removeFromTop (12.0f);
    const auto tileWidth = tileRow.getWidth() / (float) PanelLayout::numTiles;

    for (int i = 0; i < PanelLayout::numTiles - 1; ++i)
        layout.tiles[i] = tileRow.removeFromLeft (tileWidth);

    layout.tiles[PanelLayout::numTiles - 1] = tileRow;

    content.removeFromTop (gap);

    // Within the size limits the main area is at least 419 high; below them it shrinks to nothing
    // rather than reaching into the bottom area.
    auto main = content.removeFromTop (juce::jmax (0.0f, content.getHeight() - bottomHeight));
    layout.levelBars = main.removeFromLeft (levelBarWidth);
    main.removeFromLeft (gap);
    main.removeFromTop (viewRowHeight);
    layout.rightArea = main;

    const auto r = layout.rightArea;

    if (description.vuPanel && description.spectrumPanel && description.stereoPanel)
    {
        const auto upper = upperRowShare * r.getHeight();
        const auto side = juce::jmin (0.4f * r.getWidth(), upper);
        layout.vu = { r.getX(), r.getY(), juce::jmax (0.0f, r.getWidth() - side - gap), upper };
        layout.spectrum = { r.getX(), r.getY() + upper + gap, r.getWidth(), juce::jmax (0.0f, r.getHeight() - upper - gap) };
        layout.stereo = { r.getRight() - side, r.getY(), side, side };
    }
    else
    {
        if (description.vuPanel)
            layout.vu = r;

        if (description.spectrumPanel)
            layout.spectrum = r;

        if (description.stereoPanel)
        {
            const auto side = juce::jmin (r.getWidth(), r.getHeight());
            layout.stereo = { r.getX() + (r.getWidth() - side) / 2.0f, r.getY() + (r.getHeight() - side) / 2.0f, side, side };
        }

        if (description.proPanel)
            layout.pro = r;
    }

    content.removeFromTop (gap);
    layout.history = content.removeFromTop (historyHeight);
    layout.historyPlot = layout.history.reduced (20.0f, 12.0f);
    layout.historyPlot.removeFromTop (22.0f);
    layout.messages = content;
    return layout;
}

VuDialLayout layoutVuDials (juce::Rectangle<float> vuPanel, int view)
{
    auto inner = vuPanel.reduced (12.0f);
    inner.removeFromTop (24.0f);

    const auto boxWidth = juce::jmin (inner.getWidth(), clampView (view) == 1 ? 900.0f : 740.0f);
    const auto boxHeight = juce::jmin (inner.getHeight(), 330.0f);
    auto box = juce::Rectangle<float> (inner.getX() + (inner.getWidth() - boxWidth) / 2.0f,
                                       inner.getY() + (inner.getHeight() - boxHeight) / 2.0f,
                                       boxWidth, boxHeight);

    VuDialLayout dials;
    dials.left = box.removeFromLeft (juce::jmin (boxWidth, (boxWidth - 12.0f) / 2.0f));
    box.removeFromLeft (12.0f);
    dials.right = box;
    return dials;
}
