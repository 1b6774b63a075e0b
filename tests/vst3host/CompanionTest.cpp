// The companion window in a host session: the state the host restores switches it on and off,
// and while it is open the host's floating plug-in window is hidden.
#include "../windows/X11TestDisplay.h" // first: it makes JUCE declare its X11 types

#include "HostedPlugin.h"
#include "StateBlocks.h"
#include "../support/MessagePump.h"

#include <cmath>
#include <cstdlib>
#include <functional>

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

/** The top-level windows of this process (the plug-in's among them) whose title begins with the
    prefix; JUCE writes its titles into WM_NAME.
*/
size_t ownTopLevelsTitled (X11TestDisplay& x, const std::string& prefix)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int numChildren = 0;
    size_t found = 0;

    XSync (x.display, False);

    if (XQueryTree (x.display, x.root(), &root, &parent, &children, &numChildren) == 0)
        return 0;

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XTextProperty name {};

        if (x.readLongProperty (children[i], "_NET_WM_PID") == (long) getpid()
            && XGetWMName (x.display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (std::string (reinterpret_cast<const char*> (name.value), name.nitems).rfind (prefix, 0) == 0)
                ++found;

            XFree (name.value);
        }
    }

    if (children != nullptr)
        XFree (children);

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

TEST (HostedCompanion, SessionStateOpensItOverAHiddenHostWindowAndClosesIt)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the editor needs an X server; run under xvfb-run";
    X11TestDisplay x;
    ASSERT_TRUE (X11TestDisplay::available (x));

    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // The host's floating window for this plug-in, owned by its main window, with the plug-in's
    // view attached inside.
    const auto hostWindow = x.createPluginWindow ("Ondrel Meter - Track 1", { 100, 60, 1200, 960 }).window;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow);
    editor->setVisible (true);
    pumpHostMessages (200);

    const auto companions = [&x] { return ownTopLevelsTitled (x, "Meter companion"); };
    EXPECT_EQ (companions(), 0u);
    EXPECT_TRUE (x.isViewable (hostWindow));

    // A session saved with the companion on; the host plays before its message thread runs.
    loadComponentState (*plugin, stateWithCompanion (true));
    play (*plugin, 8);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return companions() == 1 && ! x.isViewable (hostWindow); }, 5000));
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
    EXPECT_TRUE (pumpMessagesUntil ([&] { return companions() == 0 && x.isViewable (hostWindow); }, 5000));
    EXPECT_EQ (companions(), 0u);
    EXPECT_TRUE (x.isViewable (hostWindow));

    editor->removeFromDesktop();
    editor.reset();
    pumpHostMessages (50);
}
} // namespace
