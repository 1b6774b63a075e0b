#include "MeterProcessor.h"
#include "MeterSettings.h"

#include <cmath>
#include <limits>

namespace
{
const char* const stateTag = "OndrelMeter";

// The block layout written by juce::AudioProcessor::copyXmlToBinary: a magic number, the length of
// the XML text, the text and a terminating zero.
constexpr uint32_t binaryXmlMagic = 0x21324356;
constexpr int binaryXmlHeaderSize = 8;

// Reads a state block the way JUCE's getXmlFromBinary does, but refuses what a saved state of ours
// never contains and what a damaged or hostile one can use against the parser: a text shorter than
// its header says (a truncated block, which JUCE would parse as far as it goes), a text that does
// not end in '>' (cut off inside the element), and a document type declaration (an entity that
// names itself sends JUCE's entity expansion into endless recursion). Only the outer element is
// parsed, so deep nesting cannot exhaust the stack; the state has no children anyway.
std::unique_ptr<juce::XmlElement> readStateElement (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderSize)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength == 0 || declaredLength > (uint32_t) (sizeInBytes - binaryXmlHeaderSize))
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + binaryXmlHeaderSize,
                                              (int) declaredLength);

    if (text.containsIgnoreCase ("<!DOCTYPE") || ! text.trimEnd().endsWithChar ('>'))
        return {};

    return juce::XmlDocument (text).getDocumentElement (true);
}

// A non-finite value loads as the default, any other is held to the range.
float loadReal (const juce::XmlElement& xml, const MeterSetting& setting)
{
    const auto value = xml.getDoubleAttribute (setting.name, setting.defaultValue);

    if (! std::isfinite (value))
        return (float) setting.defaultValue;

    return (float) juce::jlimit (setting.lowest, setting.highest, value);
}

// Parses like juce::String::getIntValue (optional minus sign, then decimal digits) but saturates
// instead of wrapping, so an absurdly large number lands on the end of the range it points to.
int loadInteger (const juce::XmlElement& xml, const MeterSetting& setting)
{
    if (! xml.hasAttribute (setting.name))
        return (int) setting.defaultValue;

    const auto attribute = xml.getStringAttribute (setting.name);
    auto text = attribute.getCharPointer().findEndOfWhitespace();
    const bool negative = *text == '-';

    if (negative)
        ++text;

    constexpr int64_t saturation = std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;

    for (auto c = *text; c >= '0' && c <= '9'; c = *++text)
        magnitude = juce::jmin (saturation, magnitude * 10 + (int64_t) (c - '0'));

    const auto value = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((int64_t) setting.lowest, (int64_t) setting.highest, value);
}

// Which of the two window choices a state sets depends on the program that loads it.
bool isWindowChoice (const MeterSetting& setting)
{
    return setting.flag == &MeterProcessor::companionEnabled || setting.flag == &MeterProcessor::standaloneOnTop;
}
} // namespace

void MeterProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);

    for (const auto& s : meterSettings)
    {
        switch (s.kind)
        {
            case MeterSetting::Kind::real:    xml.setAttribute (s.name, (double) (this->*s.real).load()); break;
            case MeterSetting::Kind::integer: xml.setAttribute (s.name, (int) (this->*s.integer).load()); break;
            case MeterSetting::Kind::flag:    xml.setAttribute (s.name, (this->*s.flag).load() ? 1 : 0); break;
        }
    }

    {
        const juce::ScopedLock lock (labelLock);
        xml.setAttribute ("trackLabel", trackLabel);
    }

    copyXmlToBinary (xml, destData);
}

void MeterProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateElement (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (stateTag))
        return;

    setUserTrackLabel (xml->getStringAttribute ("trackLabel"));

    // Each program sets only its own window choice; in the standalone program a state without
    // standaloneOnTop takes the companion choice for it.
    if (isStandalone())
    {
        const auto companion = xml->getBoolAttribute ("companionEnabled", false);
        standaloneOnTop = xml->getBoolAttribute ("standaloneOnTop", companion);
    }
    else
    {
        companionEnabled = xml->getBoolAttribute ("companionEnabled", false);
    }

    for (const auto& s : meterSettings)
    {
        if (isWindowChoice (s))
            continue;

        switch (s.kind)
        {
            case MeterSetting::Kind::real:    (this->*s.real) = loadReal (*xml, s); break;
            case MeterSetting::Kind::integer: (this->*s.integer) = loadInteger (*xml, s); break;
            case MeterSetting::Kind::flag:    (this->*s.flag) = xml->getBoolAttribute (s.name, s.defaultValue != 0.0); break;
        }
    }

    // The companion window or always-on-top follows on the message thread.
    triggerAsyncUpdate();
}
