#pragma once

// JUCE's DSP module uses names that Xlib defines as macros, so it comes before the X headers;
// it includes no GUI module, which must see X11TestDisplay.h first.
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "X11TestDisplay.h"

#include "editor/meter_editor/EditorTestSupport.h"
#include "editor/meter_editor/MeterCompanionWindow.h"

#include <memory>
#include <string>

namespace companion_test
{
using processor_test::makeProcessor;

/** Lets the message thread run (the processor's update, the peers' own messages, the timers),
    then waits until the X server has done what JUCE asked for.

    JUCE reads its X events when its connection's socket becomes readable. A sync on that
    connection (ours below, or the window layer's own) moves waiting events into Xlib's queue,
    where JUCE would not look until more data arrives; an event of no meaning sent to one of
    JUCE's windows makes the socket readable again, so the next run delivers them.
*/
inline void wakeJuce (X11TestDisplay& x)
{
    auto& desktop = juce::Desktop::getInstance();

    if (desktop.getNumComponents() == 0)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) nativeWindowOf (*desktop.getComponent (0));
    wake.xclient.message_type = x.atom ("ONDREL_TEST_WAKE");
    wake.xclient.format = 32;
    XSendEvent (x.display, wake.xclient.window, False, NoEventMask, &wake);
    XSync (x.display, False);
}

inline void letJuceRun (X11TestDisplay& x, int milliseconds = 60)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    XSync (juceDisplay, False);

    if (XEventsQueued (juceDisplay, QueuedAlready) > 0)
        wakeJuce (x);
}

/** Lets JUCE run until done() holds, at most about maxMilliseconds (which only keeps a broken test
    from hanging); returns done(). A window manager shows, frames and moves windows when it gets to
    it, and JUCE hears of it through its events.
*/
template <typename Condition>
bool letJuceRunUntil (X11TestDisplay& x, Condition&& done, int maxMilliseconds = 60000)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (! done() && juce::Time::getMillisecondCounterHiRes() - start < maxMilliseconds)
        letJuceRun (x, 10);

    return done();
}

/** Stops the editor's refresh timer: the tests tick it by hand. Under a sanitizer painting the
    editor takes longer than a refresh period, and JUCE's message loop, which goes on running timer
    callbacks for as long as one is due, would never return to the test.
*/
inline void tickOnlyByHand (juce::Component* editor)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (editor))
        timer->stopTimer();
}

/** True once the component's window is on the screen (for a window manager: shown in its frame). */
inline bool isShown (X11TestDisplay& x, const juce::Component& component)
{
    return x.isViewable ((::Window) nativeWindowOf (component));
}

/** Where the window's top-left corner is on the screen and how large it is, as the X server has it. */
inline juce::Rectangle<int> screenGeometry (X11TestDisplay& x, ::Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (x.display, window, &attributes);
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (x.display, window, x.root(), 0, 0, &rootX, &rootY, &child);
    return { rootX, rootY, attributes.width, attributes.height };
}

/** The processor's companion editor, or null when there is no companion window. */
inline MeterEditor* companionEditorOf (MeterProcessor& p)
{
    auto* window = p.getCompanionWindow();
    return window != nullptr ? dynamic_cast<MeterEditor*> (window->getContentComponent()) : nullptr;
}

/** Lets JUCE run, ticking the companion's editor by hand as its timer would, until the window is
    shown with its content at expected as JUCE and as the X server see it; returns whether it got
    there. Under a window manager the window's frame is known only a while after it was asked to be
    shown, and the editor's tick that finds it known moves the window.
*/
inline bool companionLandsAt (X11TestDisplay& x, MeterCompanionWindow& window, juce::Rectangle<int> expected)
{
    return letJuceRunUntil (x, [&]
    {
        if (auto* editor = dynamic_cast<MeterEditor*> (window.getContentComponent()))
            editor->timerCallback();

        return isShown (x, window) && window.getScreenBounds() == expected
               && screenGeometry (x, (::Window) nativeWindowOf (window)) == expected;
    });
}

/** Ticks the companion's editor by hand as its timer would, letting JUCE run between the ticks. */
inline void tickCompanion (X11TestDisplay& x, MeterProcessor& p, int ticks)
{
    for (int tick = 0; tick < ticks; ++tick)
    {
        companionEditorOf (p)->timerCallback();
        letJuceRun (x, 5);
    }
}

/** A host's floating plug-in window as the test's X connection makes it (a top-level window, by
    default owned by a main window of the host through WM_TRANSIENT_FOR), with the host's editor
    embedded in it at an offset, as a host attaches the plug-in's view.
*/
struct HostPluginWindow
{
    struct Options
    {
        std::string title = "ondrel meter - Track 1";
        bool owned = true;
        bool mapped = true;
    };

    HostPluginWindow (X11TestDisplay& display, MeterProcessor& p, Options options)
        : x (display), processor (p)
    {
        const auto created = x.createPluginWindow (options.title, { 130, 70, 1200, 960 }, options.owned, options.mapped);
        mainWindow = created.mainWindow;
        window = created.window;

        editor.reset (dynamic_cast<MeterEditor*> (processor.createEditorIfNeeded()));
        tickOnlyByHand (editor.get());
        editor->addToDesktop (0, (void*) (juce::pointer_sized_uint) window);
        editor->setTopLeftPosition (10, 20);
        editor->setVisible (true);
        X11TestDisplay::syncJuceDisplay();
    }

    ~HostPluginWindow() { close(); }

    /** The host closes its editor (the window stays). */
    void close()
    {
        if (editor == nullptr)
            return;

        editor->removeFromDesktop();
        X11TestDisplay::syncJuceDisplay();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    MeterEditorTestAccess access() { return MeterEditorTestAccess (*editor); }

    X11TestDisplay& x;
    MeterProcessor& processor;
    ::Window mainWindow = 0, window = 0;
    std::unique_ptr<MeterEditor> editor;
};

/** A processor with the host's plug-in window and editor that a test opens, and the processor's
    updates run on demand.
*/
class CompanionFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (X11TestDisplay::available (x)); }

    void TearDown() override
    {
        // The wrapper deletes the host's editor before the processor.
        host.reset();
        processor.reset();
    }

    HostPluginWindow& openHost (HostPluginWindow::Options options = {})
    {
        host = std::make_unique<HostPluginWindow> (x, *processor, options);
        settle();
        return *host;
    }

    void switchCompanion (bool on)
    {
        processor->setCompanionEnabled (on);
        settle();
    }

    /** Runs the processor's waiting update now (however busy the machine, it has run when the
        test looks), then lets JUCE and the X server catch up with it.
    */
    void settle()
    {
        runUpdate();
        letJuceRun (x);
    }

    /** Whether the host's window is back on the screen soon, with the host's editor ticking
        meanwhile as it does in a host: a window manager still letting go of the window it hid may
        lose the first request to show it, and the editor's ticks ask again.
    */
    bool hostWindowShownAgain()
    {
        return letJuceRunUntil (x, [&]
        {
            host->access().timerCallback();
            return x.isViewable (host->window);
        });
    }

    /** Runs the processor's waiting update now; a companion window it opens is ticked by hand. */
    void runUpdate()
    {
        processor->handleUpdateNowIfNeeded();

        if (auto* window = processor->getCompanionWindow())
            tickOnlyByHand (window->getContentComponent());
    }

    X11TestDisplay x;
    std::unique_ptr<MeterProcessor> processor = makeProcessor();
    std::unique_ptr<HostPluginWindow> host;
};

/** A saved state of a processor of the given wrapper with the companion (or on-top) choice set. */
inline juce::MemoryBlock stateWithCompanion (juce::AudioProcessor::WrapperType type, bool on)
{
    auto source = makeProcessor (type);
    source->companionEnabled = on && type != juce::AudioProcessor::wrapperType_Standalone;
    source->standaloneOnTop = on && type == juce::AudioProcessor::wrapperType_Standalone;
    return processor_test::stateOf (*source);
}
} // namespace companion_test
