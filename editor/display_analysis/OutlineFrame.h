#pragma once

// One refresh tick's share of the stereo field's maximum outline: the largest radius seen in each
// of 128 angle bins of the side/mid plane (0 where nothing was seen), and when the tick took it.
struct OutlineFrame
{
    static constexpr int numBins = 128;

    float radii[numBins] {};
    double timeMs = 0.0;    // juce::Time::getMillisecondCounterHiRes of the tick
};
