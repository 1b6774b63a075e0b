#include "StandaloneWindowFit.h"

#include "WindowPlacement.h"
#include "editor/host_windows/HostWindows.h"

namespace
{
// A manager that loses the placement again and again is left to it.
constexpr int maxPlacements = 5;

// In the editor's refresh ticks, 30 a second: a second of looks on every tick while a manager
// takes the window in, and a look a second while it stays off the screen.
constexpr int everyTickLooks = 30;
constexpr int slowLookInterval = 30;
} // namespace

StandaloneWindowFit::StandaloneWindowFit (juce::AudioProcessorEditor& editorToFit)
    : juce::ComponentMovementWatcher (&editorToFit), editor (editorToFit)
{
}

StandaloneWindowFit::~StandaloneWindowFit() = default;

// Called when the editor starts showing: its window, made visible, is not on the screen yet. Once:
// after that the window is the user's to move and resize.
void StandaloneWindowFit::componentVisibilityChanged()
{
    if (fitted || ! editor.isShowing())
        return;

    auto* window = dynamic_cast<juce::ResizableWindow*> (editor.getTopLevelComponent());
    auto* content = window != nullptr ? window->getContentComponent() : nullptr;
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto* limits = editor.getConstrainer();
    const auto* display = window != nullptr ? juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getBounds())
                                            : nullptr;

    if (content == nullptr || peer == nullptr || limits == nullptr || display == nullptr || ! content->isParentOf (&editor))
        return;

    fitted = true;

    // Between the editor and the window's edge: the window's title bar and border, and what its
    // content shows around the editor (the wrapper's bar telling that the input is muted). Taken from
    // the window's measures rather than its size: an editor put into a window already shown starts
    // showing before the window has taken the size of its new content.
    const auto windowBorder = window->getContentComponentBorder();
    const auto inContent = content->getLocalArea (&editor, editor.getLocalBounds());
    const juce::BorderSize<int> aroundEditor (windowBorder.getTop() + inContent.getY(),
                                              windowBorder.getLeft() + inContent.getX(),
                                              windowBorder.getBottom() + content->getHeight() - inContent.getBottom(),
                                              windowBorder.getRight() + content->getWidth() - inContent.getRight());

    // Outside the window, a window manager's frame with its title bar, for a window with a native
    // title bar (the wrapper's window draws its own and has none).
    const auto knownFrame = peer->getFrameSizeIfPresent();
    const auto frame = knownFrame ? *knownFrame : juce::BorderSize<int>();
    auto* document = dynamic_cast<juce::DocumentWindow*> (window);
    const window_placement::Surround surround {
        frame.addedTo (aroundEditor), frame.getTop() + (document != nullptr ? document->getTitleBarArea().getBottom() : 0)
    };

    const auto offset = juce::Point<int> (aroundEditor.getLeft(), aroundEditor.getTop());
    const auto requested = editor.getLocalBounds() + window->getPosition() + offset;
    const auto placed = window_placement::placeWindow (requested,
                                                       { limits->getMinimumWidth(), limits->getMinimumHeight(),
                                                         limits->getMaximumWidth(), limits->getMaximumHeight() },
                                                       surround, display->userArea);

    if (placed == requested)
        return;

    placedEditor = placed;
    editorOffset = offset;
    placementsLeft = maxPlacements;
    everyTickLooksLeft = everyTickLooks;
    ticksSinceLook = 0;
    editor.setSize (placed.getWidth(), placed.getHeight());
    window->setTopLeftPosition (placed.getPosition() - offset);
}

void StandaloneWindowFit::componentBroughtToFront (juce::Component&)
{
    everyTickLooksLeft = everyTickLooks;
    ticksSinceLook = 0;
}

bool StandaloneWindowFit::isTimeToLook()
{
    if (everyTickLooksLeft > 0)
    {
        --everyTickLooksLeft;
        return true;
    }

    ticksSinceLook = (ticksSinceLook + 1) % slowLookInterval;
    return ticksSinceLook == 0;
}

void StandaloneWindowFit::confirmPlacement (const HostWindows& windows)
{
    if (placementsLeft == 0 || ! isTimeToLook())
        return;

    auto* window = editor.getTopLevelComponent();
    const auto native = nativeWindowOf (*window);

    // Not on the screen yet: a manager still taking the window in may move it yet.
    if (native == 0 || ! windows.isViewable (native))
        return;

    const auto position = screenPositionOf (editor);

    if (position && *position == placedEditor.getPosition() && editor.getWidth() == placedEditor.getWidth() && editor.getHeight() == placedEditor.getHeight())
    {
        placementsLeft = 0;
        return;
    }

    --placementsLeft;

    // JUCE moves a window only to a position other than the one it believes it has, which may be
    // the one asked for before the request was lost: one move elsewhere, and back.
    const auto windowPosition = placedEditor.getPosition() - editorOffset;
    editor.setSize (placedEditor.getWidth(), placedEditor.getHeight());
    window->setTopLeftPosition (windowPosition + juce::Point<int> (1, 0));
    window->setTopLeftPosition (windowPosition);
}
