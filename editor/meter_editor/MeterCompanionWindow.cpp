#include "MeterCompanionWindow.h"

#include "editor/host_windows/HostWindows.h"
#include "MeterEditor.h"
#include "processor/MeterProcessor.h"

namespace
{
constexpr int minimumWidth = 960;
constexpr int minimumHeight = 850;
constexpr int maximumWidth = 1800;
constexpr int maximumHeight = 1430;
} // namespace

MeterCompanionWindow::MeterCompanionWindow (MeterProcessor& processorToShow)
    : juce::DocumentWindow ("Meter companion", juce::Colour (0xff101419), juce::DocumentWindow::closeButton, true),
      processor (processorToShow)
{
    setUsingNativeTitleBar (true);

    juce::AudioProcessorEditor* hostEditor = processor.mainEditor.getComponent();
    juce::Point<int> hostTopLeft;

    // The window system knows best where a window embedded in the host's window is: JUCE keeps
    // one parent position for all embedded windows, the last one it looked at, which may be
    // another plug-in's or from before the host moved its window.
    if (hostEditor != nullptr)
        hostTopLeft = screenPositionOf (*hostEditor).value_or (hostEditor->getScreenBounds().getTopLeft());

    auto* editor = new MeterEditor (processor, true);

    if (hostEditor != nullptr)
        editor->setSize (hostEditor->getWidth(), hostEditor->getHeight());

    setContentOwned (editor, true);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setAlwaysOnTop (true);

    if (hostEditor != nullptr)
        setTopLeftPosition (hostTopLeft);
    else
        centreWithSize (getWidth(), getHeight());

    // Under a window manager the frame, once known, would push the content aside: the editor moves
    // the window back once, so that the content, not the frame, lands at that position.
    editor->placeWindowOnceFramed (getPosition());
    requestFrameExtents (*this);
    setVisible (true);
}

MeterCompanionWindow::~MeterCompanionWindow() = default;

void MeterCompanionWindow::closeButtonPressed()
{
    processor.companionEnabled.exchange (false);
    processor.triggerAsyncUpdate();
}
