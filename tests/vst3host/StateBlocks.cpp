/*
 * Converts between the layers of a hosted plug-in's saved state, so tests can build or inspect the
 * part that belongs to the processor. Going in, a component stream is wrapped in the host's XML
 * and handed to the instance; coming out, the host block is unwrapped to that stream and then
 * split into processor block and trailer. Nothing is kept between calls. Writing and splitting the
 * trailer have to agree byte for byte, so a change to one needs the same change in the other.
 */
#include "StateBlocks.h"

#include <cstring>

namespace ondrel::host
{
namespace
{
constexpr const char* privateDataIdentifier = "JUCEPrivateData";

// Copied with memcpy because the position within the stream need not be aligned for a 64-bit read.
juce::uint64 readLittleEndian64 (const char* source)
{
    juce::uint64 value = 0;
    std::memcpy (&value, source, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}
} // namespace

juce::MemoryBlock hostBlockForComponentState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

std::optional<juce::MemoryBlock> componentStateInHostBlock (const juce::MemoryBlock& hostBlock)
{
    const auto state = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());

    if (state == nullptr || ! state->hasTagName ("VST3PluginState"))
        return std::nullopt;

    const auto* component = state->getChildByName ("IComponent");

    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock stream;

    // JUCE's text form puts the byte count and a dot before the data and is not standard base64,
    // so it has to be read by the counterpart of toBase64Encoding.
    if (! stream.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    return stream;
}

// Reads backwards from the end, the only place with a fixed marker. For a block of 100 bytes and a
// tree of 40 the stream has 171 bytes: the tree starts at 171 - 15 - 8 - 40 = 108 and the
// processor part is 108 - 8 = 100 bytes long.
ComponentState splitComponentState (const juce::MemoryBlock& stream)
{
    ComponentState result;
    // Stands as the answer for each early return: a stream without a complete trailer counts
    // wholly as the processor's.
    result.processorPart = stream;

    const auto identifierSize = std::strlen (privateDataIdentifier);
    const auto size = stream.getSize();
    const auto* bytes = static_cast<const char*> (stream.getData());
    const auto framing = identifierSize + 2 * sizeof (juce::uint64);

    if (size < framing || std::memcmp (bytes + size - identifierSize, privateDataIdentifier, identifierSize) != 0)
        return result;

    const auto privateSize = readLittleEndian64 (bytes + size - identifierSize - sizeof (juce::uint64));

    // The stream is known to hold the framing, so this subtraction cannot wrap, whereas adding a
    // huge stored size to the framing could. It also keeps the offsets below inside the stream.
    if (privateSize > size - framing)
        return result;

    const auto privateStart = size - identifierSize - sizeof (juce::uint64) - (size_t) privateSize;
    const auto processorSize = privateStart - sizeof (juce::uint64);

    if (readLittleEndian64 (bytes + processorSize) != 0)
        return result;

    result.hasPrivateTrailer = true;
    result.privateData = juce::ValueTree::readFromData (bytes + privateStart, (size_t) privateSize);
    result.processorPart = juce::MemoryBlock (bytes, processorSize);
    return result;
}

juce::MemoryBlock componentStateWithTrailer (const juce::MemoryBlock& processorPart, bool bypassed)
{
    juce::MemoryOutputStream privateData;
    juce::ValueTree tree (privateDataIdentifier);
    tree.setProperty ("Bypass", bypassed, nullptr);
    tree.writeToStream (privateData);

    juce::MemoryOutputStream out;
    out.write (processorPart.getData(), processorPart.getSize());
    out.writeInt64 (0);
    out.write (privateData.getData(), privateData.getDataSize());
    out.writeInt64 ((juce::int64) privateData.getDataSize());
    // Written without a terminating null, which the split relies on when it compares the last
    // strlen bytes.
    out << privateDataIdentifier;
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> componentStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostBlock;
    instance.getStateInformation (hostBlock);
    return componentStateInHostBlock (hostBlock);
}

// Null means either that the host block held no component state or that the processor part is not
// readable binary XML.
std::unique_ptr<juce::XmlElement> savedProcessorXml (juce::AudioPluginInstance& instance)
{
    const auto stream = componentStateOf (instance);

    if (! stream.has_value())
        return nullptr;

    const auto parts = splitComponentState (*stream);
    return juce::AudioProcessor::getXmlFromBinary (parts.processorPart.getData(), (int) parts.processorPart.getSize());
}

void loadComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    const auto hostBlock = hostBlockForComponentState (componentState);
    instance.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
}

juce::MemoryBlock processorBlockFor (const juce::XmlElement& element)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);
    return block;
}
} // namespace ondrel::host
