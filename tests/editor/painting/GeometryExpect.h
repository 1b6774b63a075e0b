#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// Painting geometry is single precision: rectangles are compared to a hundredth of a pixel.
inline void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f);
}
