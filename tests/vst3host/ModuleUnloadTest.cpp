// What the module leaves behind when a host unloads it. Once an editor has been open, Xlib's error
// handler chain may lead into the module for as long as the process lives: a handler the host
// installed while the plug-in's was in place calls the plug-in's as the one below it.
#include "HostedPlugin.h"
#include "../support/ChildTestRun.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <vector>

// Last: Xlib's macros clash with names in JUCE's headers.
#include <X11/Xlib.h>

#ifndef ONDREL_PIN_PROBE
 #error "ONDREL_PIN_PROBE must name the probe library"
#endif

namespace
{
using namespace ondrel::host;

bool isLoaded (const juce::File& library)
{
    auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);

    if (handle != nullptr)
        dlclose (handle);

    return handle != nullptr;
}

TEST (OwnLibraryPin, KeepsALibraryLoadedOnceAskedToAndOnlyThen)
{
    const juce::File probe (ONDREL_PIN_PROBE);

    // Not asked first: once asked, the library stays for the rest of this program.
    for (const bool asked : { false, true })
    {
        SCOPED_TRACE (asked ? "asked" : "not asked");
        auto* handle = dlopen (probe.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        if (asked)
        {
            auto* keepLoaded = reinterpret_cast<bool (*)()> (dlsym (handle, "pinProbeKeepLoaded"));
            ASSERT_NE (keepLoaded, nullptr);
            EXPECT_TRUE (keepLoaded());
        }

        dlclose (handle);
        EXPECT_EQ (isLoaded (probe), asked);
    }
}

//==================================================================================================
// The host's handlers: its toolkit's first one, and one it installs later that passes errors on.
std::vector<::Display*> seenByFirst, seenByLater;
XErrorHandler belowLater = nullptr;

int hostsFirstHandler (::Display* display, XErrorEvent*)
{
    seenByFirst.push_back (display);
    return 0;
}

int hostsLaterHandler (::Display* display, XErrorEvent* event)
{
    seenByLater.push_back (display);
    return belowLater != nullptr ? belowLater (display, event) : 0;
}

/** A request that fails on a connection of the host's own; true when both handlers saw it once. */
bool bothHandlersSeeAnErrorOnceOnAConnectionOfTheHosts()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    seenByFirst.clear();
    seenByLater.clear();
    const auto gone = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, gone);
    XMapWindow (display, gone);
    XSync (display, False);
    const auto seen = seenByFirst == std::vector<::Display*> { display } && seenByLater == std::vector<::Display*> { display };
    XCloseDisplay (display);
    return seen;
}

/** Opens the plug-in's editor in a window of the host's, lets it settle, and closes it again. */
void openAndCloseEditor (juce::AudioPluginInstance& plugin, const std::function<void()>& whileOpen)
{
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin.createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setVisible (true);
    pumpHostMessages (200);
    whileOpen();
    window->removeFromDesktop();
    window.reset();
    pumpHostMessages (50);
}

TEST (HostedModuleUnload, AHandlerChainedToThePlugInsOutlivesTheModuleAndTheHostsHandlersSeeTheirErrors)
{
    // Unloading the module takes ending the host's JUCE: a process of its own.
    if (! test_support::inChildRun())
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the editor needs an X server; run under xvfb-run";
        EXPECT_EQ (test_support::runCurrentTestInChild ({}, {}), 0) << "the same test in a process of its own failed or crashed";
        return;
    }

    const auto module = moduleLibraryOf (bundleUnderTest());
    XSetErrorHandler (&hostsFirstHandler);

    // The host installs a handler of its own while the editor is open: the plug-in's is below it
    // from then on.
    {
        auto plugin = createHostedInstance();
        ASSERT_NE (plugin, nullptr);
        openAndCloseEditor (*plugin, [] { belowLater = XSetErrorHandler (&hostsLaterHandler); });
        EXPECT_TRUE (bothHandlersSeeAnErrorOnceOnAConnectionOfTheHosts());
    }

    pumpHostMessages (50);
    ASSERT_NE (belowLater, nullptr);
    EXPECT_TRUE (bothHandlersSeeAnErrorOnceOnAConnectionOfTheHosts());

    // A new editor puts the plug-in's handler above the host's later one too.
    {
        auto plugin = createHostedInstance();
        ASSERT_NE (plugin, nullptr);
        openAndCloseEditor (*plugin, [] { EXPECT_TRUE (bothHandlersSeeAnErrorOnceOnAConnectionOfTheHosts()); });
    }

    pumpHostMessages (50);
    EXPECT_TRUE (bothHandlersSeeAnErrorOnceOnAConnectionOfTheHosts());

    // JUCE's host unloads the module (ModuleExit, then dlclose) when its own GUI shuts down.
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_TRUE (isLoaded (module)) << "unloaded while Xlib's handler chain still leads into it";
    EXPECT_TRUE (bothHandlersSeeAnErrorOnceOnAConnectionOfTheHosts());

    if (testing::Test::HasFailure())
        std::_Exit (1);
}
} // namespace
