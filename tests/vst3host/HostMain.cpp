#include "XThreadSupport.h"
#include "../support/PrivateXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>

// The host's own main: Xlib is made thread-safe before anything touches it, then JUCE's message
// manager runs on this thread, which is the host's message thread for every hosted instance.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--gtest_list_tests", 18) == 0)
            return RUN_ALL_TESTS();

    // --x-server=openbox: an X server of the test's own with that window manager.
    test_support::PrivateXServer xServer;

    if (! test_support::startPrivateXServerIfAsked (argc, argv, xServer))
        return 1;

    ondrel::host::prepareXlibForHosting();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
