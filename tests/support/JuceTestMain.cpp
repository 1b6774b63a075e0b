#include "PrivateXServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>

// Test main for every test binary that uses JUCE: the GUI side is initialised (headless is fine)
// only when tests actually run, so test discovery stays cheap. With --x-server=openbox the tests
// run on an X server of their own with that window manager (with --x-server=none, without one),
// started before JUCE connects and ended after JUCE has closed its connection.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--gtest_list_tests", 18) == 0)
            return RUN_ALL_TESTS();

    test_support::PrivateXServer xServer;

    if (! test_support::startPrivateXServerIfAsked (argc, argv, xServer))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
