#include "MeterProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Doubles below this magnitude round to a finite float; from here on (the halfway point between the
// largest float and 2^128) the conversion would give infinity.
constexpr double firstDoubleRoundingToInfinity = 0x1.ffffffp127;

inline float storedSample (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

inline float storedSample (double x) noexcept
{
    return std::abs (x) < firstDoubleRoundingToInfinity ? static_cast<float> (x) : 0.0f;
}

template <typename SampleType>
void storeSamples (const SampleType* source, float* destination, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        destination[i] = storedSample (source[i]);
}

void pushSnapshot (juce::AbstractFifo& fifo, MeterSnapshot* slots, const MeterSnapshot& snapshot) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 + size2 == 0)
        return;

    slots[size1 > 0 ? start1 : start2] = snapshot;
    fifo.finishedWrite (1);
}

bool popSnapshot (juce::AbstractFifo& fifo, const MeterSnapshot* slots, MeterSnapshot& out) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (1, start1, size1, start2, size2);

    if (size1 + size2 == 0)
        return false;

    out = slots[size1 > 0 ? start1 : start2];
    fifo.finishedRead (1);
    return true;
}
} // namespace

void MeterProcessor::processBuffer (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    if (startBlock())
        measureBlock (buffer);
}

void MeterProcessor::processBuffer (juce::AudioBuffer<double>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    if (startBlock())
        measureBlock (buffer);
}

bool MeterProcessor::startBlock()
{
    // Where the reset falls in the counter is published before the request is cleared: an editor
    // that finds no request waiting also finds which snapshots came before it. A press while this
    // runs merges with this reset, as several presses before a block do.
    if (resetRequested.load())
    {
        engine.reset();
        resetCounter.store (++snapshotCounter);
        pendingFill = 0;
        resetRequested.store (false);
    }

    if (clearIndicatorsRequested.exchange (false))
        engine.resetIndicators();

    if (paused.load())
    {
        wasPaused = true;
        return false;
    }

    if (wasPaused)
    {
        ++snapshotCounter;
        pendingFill = 0;
        wasPaused = false;
    }

    engine.setPeakHold (static_cast<double> (peakHoldMs.load()), static_cast<double> (peakFallDbPerSecond.load()));
    engine.setVuSettings (static_cast<double> (vuPeakHoldMs.load()),
                          static_cast<double> (vuPeakFallDbPerSecond.load()),
                          static_cast<double> (vuReference.load()),
                          vuOverMode.load());
    return true;
}

template <typename SampleType>
void MeterProcessor::measureBlock (const juce::AudioBuffer<SampleType>& buffer)
{
    const auto ins = getTotalNumInputChannels();

    if (ins < 1 || buffer.getNumChannels() < ins)
        return;

    // An engine prepared for stereo would read a second channel that a mono layout does not have.
    if (juce::jmin (ins, 2) < engineChannels)
        return;

    const auto numSamples = buffer.getNumSamples();

    for (int index = 0; index < numSamples;)
    {
        const auto count = juce::jmin (numSamples - index, MeterSnapshot::numSamples - pendingFill);
        const SampleType* const left = buffer.getReadPointer (0, index);
        const SampleType* const right = ins >= 2 ? buffer.getReadPointer (1, index) : nullptr;
        const SampleType* const channels[2] { left, right };

        engine.process (channels, count);

        float* const snapshotLeft = pendingSnapshot.left + pendingFill;
        float* const snapshotRight = pendingSnapshot.right + pendingFill;
        storeSamples (left, snapshotLeft, count);

        if (right != nullptr)
            storeSamples (right, snapshotRight, count);
        else
            std::copy (snapshotLeft, snapshotLeft + count, snapshotRight);

        pendingFill += count;
        index += count;

        if (pendingFill == MeterSnapshot::numSamples)
            publishPendingSnapshot();
    }
}

void MeterProcessor::publishPendingSnapshot()
{
    engine.getReadings (pendingSnapshot.readings);
    pendingSnapshot.counter = ++snapshotCounter;
    pendingSnapshot.sampleRate = currentSampleRate;

    pushSnapshot (editorFifo, editorSlots, pendingSnapshot);

    if (companionEnabled.load())
        pushSnapshot (companionFifo, companionSlots, pendingSnapshot);

    pendingFill = 0;
}

bool MeterProcessor::pullSnapshot (MeterSnapshot& out, bool forCompanion)
{
    return forCompanion ? popSnapshot (companionFifo, companionSlots, out)
                        : popSnapshot (editorFifo, editorSlots, out);
}

uint64_t MeterProcessor::firstCounterAfterReset() const
{
    // The request first: the audio thread stores the counter before it clears the request.
    if (resetRequested.load())
        return std::numeric_limits<uint64_t>::max();

    return resetCounter.load() + 1;
}
