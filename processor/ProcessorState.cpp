#include "MeterProcessor.h"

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

float loadFloat (const juce::XmlElement& xml, const char* key, const MeterProcessor::FloatSetting& setting)
{
    const auto value = xml.getDoubleAttribute (key, (double) setting.defaultValue);

    if (! std::isfinite (value))
        return setting.defaultValue;

    return (float) juce::jlimit (setting.lowest, setting.highest, value);
}

// Parses like juce::String::getIntValue (optional minus sign, then decimal digits) but saturates
// instead of wrapping, so an absurdly large number lands on the end of the range it points to.
int loadInt (const juce::XmlElement& xml, const char* key, const MeterProcessor::IntSetting& setting)
{
    if (! xml.hasAttribute (key))
        return setting.defaultValue;

    const auto attribute = xml.getStringAttribute (key);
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
} // namespace

void MeterProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);
    xml.setAttribute ("target", (double) target.load());
    xml.setAttribute ("profile", profile.load());
    xml.setAttribute ("vuReference", (double) vuReference.load());
    xml.setAttribute ("vuOverMode", vuOverMode.load());
    xml.setAttribute ("vuPeakHoldMs", (double) vuPeakHoldMs.load());
    xml.setAttribute ("vuPeakFallDbPerSecond", (double) vuPeakFallDbPerSecond.load());
    xml.setAttribute ("vuLedSustainMs", (double) vuLedSustainMs.load());
    xml.setAttribute ("displayMode", displayMode.load());
    xml.setAttribute ("levelMode", levelMode.load());
    xml.setAttribute ("spectrogramPanel", spectrogramPanel.load() ? 1 : 0);
    xml.setAttribute ("companionEnabled", companionEnabled.load() ? 1 : 0);
    xml.setAttribute ("standaloneOnTop", standaloneOnTop.load() ? 1 : 0);
    xml.setAttribute ("stereoPersistence", (double) stereoPersistence.load());
    xml.setAttribute ("showSpectrumIssues", showSpectrumIssues.load() ? 1 : 0);
    xml.setAttribute ("phaseThreshold", (double) phaseThreshold.load());
    xml.setAttribute ("phaseSustain", (double) phaseSustain.load());
    xml.setAttribute ("resonanceProminence", (double) resonanceProminence.load());
    xml.setAttribute ("resonanceSustain", (double) resonanceSustain.load());
    xml.setAttribute ("peakHoldMs", (double) peakHoldMs.load());
    xml.setAttribute ("peakFallDbPerSecond", (double) peakFallDbPerSecond.load());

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

    if (isStandalone())
    {
        const auto companion = xml->getBoolAttribute ("companionEnabled", false);
        standaloneOnTop = xml->getBoolAttribute ("standaloneOnTop", companion);
    }
    else
    {
        companionEnabled = xml->getBoolAttribute ("companionEnabled", false);
    }

    triggerAsyncUpdate();

    showSpectrumIssues = xml->getBoolAttribute ("showSpectrumIssues", true);
    stereoPersistence = loadFloat (*xml, "stereoPersistence", stereoPersistenceSetting);
    vuPeakHoldMs = loadFloat (*xml, "vuPeakHoldMs", vuPeakHoldMsSetting);
    vuPeakFallDbPerSecond = loadFloat (*xml, "vuPeakFallDbPerSecond", vuPeakFallSetting);
    vuLedSustainMs = loadFloat (*xml, "vuLedSustainMs", vuLedSustainMsSetting);
    phaseThreshold = loadFloat (*xml, "phaseThreshold", phaseThresholdSetting);
    phaseSustain = loadFloat (*xml, "phaseSustain", phaseSustainSetting);
    resonanceProminence = loadFloat (*xml, "resonanceProminence", resonanceProminenceSetting);
    resonanceSustain = loadFloat (*xml, "resonanceSustain", resonanceSustainSetting);
    target = loadFloat (*xml, "target", targetSetting);
    profile = loadInt (*xml, "profile", profileSetting);
    displayMode = loadInt (*xml, "displayMode", displayModeSetting);
    levelMode = loadInt (*xml, "levelMode", levelModeSetting);
    spectrogramPanel = xml->getBoolAttribute ("spectrogramPanel", false);
    vuReference = loadFloat (*xml, "vuReference", vuReferenceSetting);
    vuOverMode = loadInt (*xml, "vuOverMode", vuOverModeSetting);

    const auto holdMs = loadFloat (*xml, "peakHoldMs", peakHoldMsSetting);
    const auto fallDbPerSecond = loadFloat (*xml, "peakFallDbPerSecond", peakFallSetting);
    peakHoldMs = holdMs;
    peakFallDbPerSecond = fallDbPerSecond;
}
