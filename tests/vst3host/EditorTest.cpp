// The plug-in's editor as a VST3 host opens it: the host asks for a view, shows it in a window of its
// own, and closes it again.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using ondrel::host::createHostedInstance;
using ondrel::host::pumpHostMessages;

TEST (HostedEditor, OpensAtItsInitialSizeAndClosesAgain)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the editor needs an X server; run under xvfb-run";

    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());

    // Twice: a host may open and close the editor many times per instance.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getWidth(), 1180);
        EXPECT_EQ (window->getHeight(), 940);

        // On the desktop the host's window attaches the plug-in's view, which embeds the editor.
        window->addToDesktop (0);
        window->setVisible (true);
        pumpHostMessages (200);

        ASSERT_NE (window->getPeer(), nullptr);
        EXPECT_EQ (window->getWidth(), 1180);
        EXPECT_EQ (window->getHeight(), 940);
        EXPECT_EQ (plugin->getActiveEditor(), window.get());

        window->removeFromDesktop();
        window.reset();
        pumpHostMessages (50);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
}
} // namespace
