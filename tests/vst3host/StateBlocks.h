#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace ondrel::host
{
// JUCE's hosting layer keeps a VST3 plug-in's state as binary XML "VST3PluginState" whose
// "IComponent" child holds, in base64, the processor side's stream. JUCE's VST3 wrapper writes
// that stream as the processor's own block followed by a trailer:
//   [processor block][int64 0][private ValueTree][int64 size of the ValueTree]["JUCEPrivateData"]

juce::MemoryBlock hostBlockForComponentState (const juce::MemoryBlock& componentState);
std::optional<juce::MemoryBlock> componentStateInHostBlock (const juce::MemoryBlock& hostBlock);

struct ComponentState
{
    juce::MemoryBlock processorPart;
    bool hasPrivateTrailer = false;
    juce::ValueTree privateData;
};

ComponentState splitComponentState (const juce::MemoryBlock& stream);

// The stream as JUCE's wrapper would write it for the given processor block and bypass state.
juce::MemoryBlock componentStateWithTrailer (const juce::MemoryBlock& processorPart, bool bypassed);

// The component stream of a hosted instance, taken through the host's own state call.
std::optional<juce::MemoryBlock> componentStateOf (juce::AudioPluginInstance& instance);

// The processor's XML element inside a hosted instance's saved state, or null.
std::unique_ptr<juce::XmlElement> savedProcessorXml (juce::AudioPluginInstance& instance);

// Gives the hosted instance a component stream through the host's own state call.
void loadComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState);

// The processor block for an element, in the format of AudioProcessor::copyXmlToBinary.
juce::MemoryBlock processorBlockFor (const juce::XmlElement& element);
} // namespace ondrel::host
