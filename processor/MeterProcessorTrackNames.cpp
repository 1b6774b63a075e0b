#include "MeterProcessor.h"

void MeterProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // JUCE's VST3 wrapper hands over an empty name both when the host's report carries no channel
    // name (a colour-only update) and when it cannot be read, so an empty name counts as "no name"
    // and keeps the one we have. A name of blanks is a name, and trims to empty.
    if (properties.name.isEmpty())
        return;

    const auto name = properties.name.trim();
    const juce::ScopedLock lock (labelLock);
    hostTrackName = name;
}

void MeterProcessor::setWindowTitleTrackName (const juce::String& name)
{
    if (name.isEmpty())
        return;

    const juce::ScopedLock lock (labelLock);
    windowTitleTrackName = name;
}

bool MeterProcessor::hasAutomaticTrackName() const
{
    const juce::ScopedLock lock (labelLock);
    return hostTrackName.isNotEmpty() || windowTitleTrackName.isNotEmpty();
}

juce::String MeterProcessor::getTrackDisplayName() const
{
    const juce::ScopedLock lock (labelLock);

    if (hostTrackName.isNotEmpty())
        return hostTrackName;

    if (windowTitleTrackName.isNotEmpty())
        return windowTitleTrackName;

    return trackLabel;
}

void MeterProcessor::setUserTrackLabel (const juce::String& text)
{
    // Trimmed again after the cut, so a saved label loads back unchanged.
    const auto label = text.trim().substring (0, maxTrackLabelLength).trimEnd();
    const juce::ScopedLock lock (labelLock);
    trackLabel = label;
}

bool MeterProcessor::hasHostTrackName() const
{
    const juce::ScopedLock lock (labelLock);
    return hostTrackName.isNotEmpty();
}
