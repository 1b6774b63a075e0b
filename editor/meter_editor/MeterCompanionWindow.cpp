#include "MeterCompanionWindow.h"

#include "editor/host_windows/HostWindows.h"
#include "MeterEditor.h"
#include "WindowPlacement.h"
#include "processor/MeterProcessor.h"

namespace
{
constexpr window_placement::SizeLimits sizeLimits { 960, 850, 1800, 1430 };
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
    setResizeLimits (sizeLimits.minimumWidth, sizeLimits.minimumHeight, sizeLimits.maximumWidth,
                     sizeLimits.maximumHeight);
    setAlwaysOnTop (true);

    if (hostEditor != nullptr)
        setTopLeftPosition (hostTopLeft);
    else
        centreWithSize (getWidth(), getHeight());

    requestedBounds = getBounds();
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (const auto* display = hostEditor != nullptr ? displays.getDisplayForRect (requestedBounds)
                                                    : displays.getPrimaryDisplay())
        usableArea = display->userArea;

    // A window manager's frame is not known yet; without a manager there is none.
    setBounds (placedBounds ({}));

    // Under a window manager the frame, once known, would push the content aside: the editor moves
    // the window back once, so that the content, not the frame, lands at that position.
    editor->placeWindowOnceFramed (getPosition());
    requestFrameExtents (*this);
    setVisible (true);
}

MeterCompanionWindow::~MeterCompanionWindow() = default;

juce::Rectangle<int> MeterCompanionWindow::placedBounds (juce::BorderSize<int> frame) const
{
    if (usableArea.isEmpty())
        return requestedBounds;

    return window_placement::placeWindow (requestedBounds, sizeLimits, { frame, frame.getTop() }, usableArea);
}

// A window manager's frame lies outside the window, with its title bar above the content, and its
// size is known only a while after the window was asked to be shown. The first move on which it is
// known (the manager's, or the editor's own move once the frame is known) places the window again
// with the frame around it; when that changes the place, the editor moves the window there (again,
// if it has just moved it to the place found without the frame).
void MeterCompanionWindow::moved()
{
    juce::DocumentWindow::moved();

    auto* peer = getPeer();

    if (placedInFrame || peer == nullptr)
        return;

    const auto frame = peer->getFrameSizeIfPresent();

    if (! frame || frame->getLeftAndRight() + frame->getTopAndBottom() == 0)
        return;

    placedInFrame = true;
    const auto inFrame = placedBounds (*frame);

    if (inFrame == placedBounds ({}))
        return;

    setSize (inFrame.getWidth(), inFrame.getHeight());

    if (auto* editor = dynamic_cast<MeterEditor*> (getContentComponent()))
        editor->placeWindowOnceFramed (inFrame.getPosition());
}

void MeterCompanionWindow::closeButtonPressed()
{
    processor.companionEnabled.exchange (false);
    processor.triggerAsyncUpdate();
}
