// The companion window in a host session: the state the host restores switches it on and off,
// and while it is open the host's floating plug-in window is hidden.
#include "../editor/host_windows/X11TestDisplay.h" // first: it makes JUCE declare its X11 types

#include "HostedPlugin.h"
#include "StateBlocks.h"
#include "../support/MessagePump.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using namespace ondrel::host;

juce::MemoryBlock stateWithCompanion (bool on)
{
    juce::XmlElement state ("OndrelMeter");
    state.setAttribute ("companionEnabled", on ? 1 : 0);
    return processorBlockFor (state);
}

std::vector<::Window> childrenOf (X11TestDisplay& x, ::Window window)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;
    std::vector<::Window> result;

    if (XQueryTree (x.display, window, &root, &parent, &children, &numChildren) != 0 && children != nullptr)
        result.assign (children, children + numChildren);

    if (children != nullptr)
        XFree (children);

    return result;
}

bool isOwnWindowTitled (X11TestDisplay& x, ::Window window, const std::string& prefix)
{
    XTextProperty name {};
    bool titled = false;

    if (x.readLongProperty (window, "_NET_WM_PID") == (long) getpid()
        && XGetWMName (x.display, window, &name) != 0 && name.value != nullptr)
    {
        titled = std::string (reinterpret_cast<const char*> (name.value), name.nitems).rfind (prefix, 0) == 0;
        XFree (name.value);
    }

    return titled;
}

/** The top-level windows of this process (the plug-in's among them) whose title begins with the
    prefix; JUCE writes its titles into WM_NAME. A window manager puts each in a frame of its own,
    a child of the root.
*/
size_t ownTopLevelsTitled (X11TestDisplay& x, const std::string& prefix)
{
    size_t found = 0;
    XSync (x.display, False);

    for (auto topLevel : childrenOf (x, x.root()))
    {
        if (isOwnWindowTitled (x, topLevel, prefix))
            ++found;
        else
            for (auto framed : childrenOf (x, topLevel))
                found += isOwnWindowTitled (x, framed, prefix) ? 1u : 0u;
    }

    return found;
}

void play (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (block * 512 + i)));

        plugin.processBlock (buffer, midi);
    }
}

/** The host's floating window for the plug-in (a window of the test's, owned by a main window of
    the host), with the plug-in's view attached inside; null when the plug-in has no editor.
*/
std::unique_ptr<juce::AudioProcessorEditor> openEditorIn (juce::AudioPluginInstance& plugin, ::Window hostWindow)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow);
        editor->setVisible (true);
        pumpHostMessages (200);
    }

    return editor;
}

TEST (HostedCompanion, SessionStateOpensItOverAHiddenHostWindowAndClosesIt)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the editor needs an X server; run under xvfb-run";
    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));

    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto hostWindow = x.createPluginWindow ("Ondrel Meter - Track 1", { 100, 60, 1200, 960 }).window;
    auto editor = openEditorIn (*plugin, hostWindow);
    ASSERT_NE (editor, nullptr);

    const auto companions = [&x] { return ownTopLevelsTitled (x, "Meter companion"); };
    EXPECT_EQ (companions(), 0u);
    EXPECT_TRUE (x.isViewable (hostWindow));

    // A session saved with the companion on; the host plays before its message thread runs.
    loadComponentState (*plugin, stateWithCompanion (true));
    play (*plugin, 8);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return companions() == 1 && ! x.isViewable (hostWindow); }, 30000));
    EXPECT_EQ (companions(), 1u);
    EXPECT_FALSE (x.isViewable (hostWindow));

    // The window stays while the host plays and saves; the saved state keeps the choice.
    play (*plugin, 8);
    pumpHostMessages (200);
    EXPECT_EQ (companions(), 1u);
    const auto saved = savedProcessorXml (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("companionEnabled"), 1);

    loadComponentState (*plugin, stateWithCompanion (false));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return companions() == 0 && x.isViewable (hostWindow); }, 30000));
    EXPECT_EQ (companions(), 0u);
    EXPECT_TRUE (x.isViewable (hostWindow));

    editor->removeFromDesktop();
    editor.reset();
    pumpHostMessages (50);
}

std::vector<const ::Display*> hostSeenErrorsOn;

/** A toolkit's error handler: a real one ends the host; this one keeps a record. */
int hostToolkitHandler (::Display* display, XErrorEvent*)
{
    hostSeenErrorsOn.push_back (display);
    return 0;
}

TEST (HostedCompanion, ToggledQuicklyOverAHostWindowRaisesNoErrorAtTheHost)
{
    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));

    // The host's toolkit installs its handler when it starts, before any plug-in is loaded.
    hostSeenErrorsOn.clear();
    const auto previousHandler = XSetErrorHandler (&hostToolkitHandler);

    {
        auto plugin = createHostedInstance();
        ASSERT_NE (plugin, nullptr);

        const auto hostWindow = x.createPluginWindow ("Ondrel Meter - Lead Vocal", { 100, 60, 1200, 960 }).window;
        auto editor = openEditorIn (*plugin, hostWindow);
        ASSERT_NE (editor, nullptr);

        // A busy desktop meanwhile: the plug-in's JUCE walks up its windows' parents for every
        // move of another window, while the window manager reframes the host's window.
        const auto busy = x.create (0, true, false);

        for (int i = 0; i < 30; ++i)
        {
            for (int move = 0; move < 300; ++move)
                XMoveWindow (x.display, busy, move % 7, 0);

            XSync (x.display, False);
            loadComponentState (*plugin, stateWithCompanion (i % 2 == 0));
            pumpHostMessages (30);
        }

        const auto companions = [&x] { return ownTopLevelsTitled (x, "Meter companion"); };
        EXPECT_TRUE (pumpMessagesUntil ([&] { return companions() == 0 && x.isViewable (hostWindow); }, 30000));

        editor->removeFromDesktop();
        editor.reset();
        pumpHostMessages (50);
    }

    // The host's own connections (the test's, and its JUCE's, which embeds the plug-in's view and
    // has its share of errors while the window manager works) are the host's business; any other
    // is the plug-in's.
    const auto* hostJuceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    const auto onPlugInConnections = std::count_if (hostSeenErrorsOn.begin(), hostSeenErrorsOn.end(), [&] (const ::Display* d)
                                                    { return d != x.display && d != hostJuceDisplay; });
    EXPECT_EQ (onPlugInConnections, 0);
    EXPECT_EQ (XSetErrorHandler (previousHandler), &hostToolkitHandler);
}
} // namespace
