#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ondrel::host
{
// The bundle under test: $ONDREL_VST3_BUNDLE when set, else the one this build produced.
juce::File bundleUnderTest();

// The module's shared library inside the bundle (Contents/<arch>-linux/<name>.so).
juce::File moduleLibraryOf (const juce::File& bundle);

// What JUCE's VST3 scanner reports for the bundle, as a host's plug-in list would show it.
juce::OwnedArray<juce::PluginDescription> scanBundle();

// A new hosted instance of the bundle's only effect, made on the message thread as hosts do;
// null (with a gtest failure naming the reason) when it cannot be made.
std::unique_ptr<juce::AudioPluginInstance> createHostedInstance (double sampleRate = 48000.0,
                                                                 int blockSize = 512);

// Lets the host's message thread deliver what the plug-in posted to it.
void pumpHostMessages (int milliseconds = 20);
} // namespace ondrel::host
