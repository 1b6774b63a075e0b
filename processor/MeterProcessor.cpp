/*
 * Connects the meter to the host: both sample formats go through processBuffer, prepareToPlay sets
 * the engine up for a rate and channel count, and many of the other overrides answer fixed facts
 * such as no tail, no MIDI and one program. The constructor loads the setting defaults from a
 * table, and the destructor cancels a pending asynchronous update before it deletes the companion
 * window.
 */
#include "MeterProcessor.h"
#include "MeterSettings.h"

#include "editor/meter_editor/MeterCompanionWindow.h"
#include "editor/meter_editor/MeterEditor.h"

#include <cmath>

MeterProcessor::MeterProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The setting atomics in the table's main group carry no initialisers in the class; kind tells
    // which of the three member pointers applies to a row.
    for (const auto& s : meterSettings)
    {
        switch (s.kind)
        {
            case MeterSetting::Kind::real:    (this->*s.real).store ((float) s.defaultValue); break;
            case MeterSetting::Kind::integer: (this->*s.integer).store ((int32_t) s.defaultValue); break;
            case MeterSetting::Kind::flag:    (this->*s.flag).store (s.defaultValue != 0.0); break;
        }
    }
}

MeterProcessor::~MeterProcessor()
{
    // Drops a queued update first, so it does not reach a half-destroyed processor.
    cancelPendingUpdate();
    companionEnabled = false;

    // The window's editor refers to this processor, so it goes first; the host may destroy the
    // processor on another thread than the message thread.
    if (companionWindow != nullptr)
    {
        const juce::MessageManagerLock lock;
        companionWindow.reset();
    }
}

const juce::String MeterProcessor::getName() const
{
    return "Ondrel Meter";
}

void MeterProcessor::prepareToPlay (double sampleRate, int)
{
    // A host that passes no usable rate keeps the last one, so the engine never divides by zero.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = currentSampleRate;

    const auto inputs = getTotalNumInputChannels();
    engine.prepare (sampleRate, inputs);
    // The engine gets the raw count, this member the count limited to 1 or 2: no inputs give 1,
    // six give 2.
    engineChannels = juce::jlimit (1, 2, inputs);
    ++snapshotCounter;
    currentSampleRate = sampleRate;
    // Discards a partly filled snapshot, so none mixes audio from before and after the change.
    pendingFill = 0;
    setLatencySamples (0);
}

void MeterProcessor::releaseResources() {}

void MeterProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processBuffer (buffer);
}

void MeterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBuffer (buffer);
}

bool MeterProcessor::supportsDoublePrecisionProcessing() const { return true; }
double MeterProcessor::getTailLengthSeconds() const { return 0.0; }
bool MeterProcessor::acceptsMidi() const { return false; }
bool MeterProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MeterProcessor::createEditor()
{
    return new MeterEditor (*this, false);
}

bool MeterProcessor::hasEditor() const { return true; }
int MeterProcessor::getNumPrograms() { return 1; }
int MeterProcessor::getCurrentProgram() { return 0; }
void MeterProcessor::setCurrentProgram (int) {}
const juce::String MeterProcessor::getProgramName (int) { return "Default"; }
void MeterProcessor::changeProgramName (int, const juce::String&) {}

bool MeterProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Input and output must have the same layout, and only mono or stereo passes; a mono input
    // with a stereo output is refused.
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

bool MeterProcessor::isStandalone() const noexcept
{
    return wrapperType == wrapperType_Standalone;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MeterProcessor();
}
