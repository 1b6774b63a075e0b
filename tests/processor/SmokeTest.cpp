/*
 * Creates the plug-in through its factory function and sets one image pixel, so a broken processor
 * or graphics build shows early.
 */
#include "processor/MeterProcessor.h"
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

TEST (Smoke, ProcessorAndImage)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    EXPECT_EQ (p->getName(), "Ondrel Meter");
    juce::Image img (juce::Image::RGB, 10, 10, true);
    img.setPixelAt (1, 1, juce::Colours::red);
    EXPECT_EQ (img.getPixelAt (1, 1), juce::Colours::red);
}
