#pragma once

#include "engine/MeterEngine.h"
#include "engine/ProAnalyser.h"
#include "MeterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

class MeterCompanionWindow;
class MeterEditor;

// The host-facing processor: measures its input on the audio thread without touching it, hands a
// snapshot of every 1,024 input samples to the display through two lock-free queues, and keeps the
// user's settings, the saved state and the track names.
class MeterProcessor : public juce::AudioProcessor,
                       public juce::AsyncUpdater
{
public:
    static constexpr int queueCapacity = 32;    // the fifo keeps one slot free: 31 can wait
    static constexpr int maxTrackLabelLength = 128;

    MeterProcessor();
    ~MeterProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void handleAsyncUpdate() override;

    // Message thread: takes the oldest waiting snapshot of one queue; false (out untouched) when empty.
    bool pullSnapshot (MeterSnapshot& out, bool forCompanion);

    /** Message thread: the smallest counter that a snapshot measured after every reset asked for so
        far can carry. While a reset request waits for the audio thread no snapshot can (the largest
        counter is returned); once the audio thread has carried it out, every snapshot published
        before has a smaller counter, every one after a larger one. Snapshots of the queues below it
        belong to a measurement that was reset.
    */
    uint64_t firstCounterAfterReset() const;

    // Message thread: analyses each snapshot counter once, however many editors drain it.
    void feedProAnalyser (const MeterSnapshot& snapshot);

    void setCompanionEnabled (bool enabled);

    /** The open companion window, or null. Message thread only. */
    MeterCompanionWindow* getCompanionWindow() const;

    void setWindowTitleTrackName (const juce::String& name);
    bool hasAutomaticTrackName() const;
    juce::String getTrackDisplayName() const;
    void setUserTrackLabel (const juce::String& text);
    bool hasHostTrackName() const;

    std::atomic<bool> paused { false };

    // The saved settings, with companionEnabled and standaloneOnTop below: their attributes,
    // defaults and load ranges are in the table of MeterSettings.h, from which the constructor
    // sets them.
    std::atomic<float> target;
    std::atomic<float> vuReference;
    std::atomic<int32_t> vuOverMode;
    std::atomic<float> vuPeakHoldMs;
    std::atomic<float> vuPeakFallDbPerSecond;
    std::atomic<float> vuLedSustainMs;
    std::atomic<float> peakHoldMs;
    std::atomic<float> peakFallDbPerSecond;
    std::atomic<int32_t> profile;
    std::atomic<int32_t> displayMode;
    std::atomic<int32_t> levelMode;
    std::atomic<bool> spectrogramPanel;
    std::atomic<float> stereoPersistence;
    std::atomic<bool> showSpectrumIssues;
    std::shared_ptr<ondrel::ProAnalyser> proAnalyser { std::make_shared<ondrel::ProAnalyser>() };
    std::atomic<float> phaseThreshold;
    std::atomic<float> phaseSustain;
    std::atomic<float> resonanceProminence;
    std::atomic<float> resonanceSustain;

private:
    juce::CriticalSection labelLock;
    juce::String hostTrackName;
    juce::String windowTitleTrackName;
    juce::String trackLabel;

public:
    std::atomic<bool> companionEnabled { false };
    std::atomic<bool> standaloneOnTop { false };

private:
    // Created and deleted only in the asynchronous update, or by the destructor under the
    // message-manager lock.
    std::unique_ptr<MeterCompanionWindow> companionWindow;

public:
    juce::Component::SafePointer<MeterEditor> mainEditor;    // the editor the host opened

private:
    uint64_t lastAnalysedSnapshot = 0;
    juce::AbstractFifo companionFifo { queueCapacity };
    MeterSnapshot companionSlots[queueCapacity];
    MeterEngine engine;
    juce::AbstractFifo editorFifo { queueCapacity };
    MeterSnapshot editorSlots[queueCapacity];
    MeterSnapshot pendingSnapshot;
    int32_t pendingFill = 0;
    uint64_t snapshotCounter = 0;
    double currentSampleRate = 48000.0;
    int engineChannels = 2;    // channels the engine was last prepared for; a new engine assumes two
    bool wasPaused = false;
    std::atomic<uint64_t> resetCounter { 0 };    // snapshotCounter's step at the last reset carried out

public:
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> clearIndicatorsRequested { false };
    // Message thread: the resets asked for by any editor so far. With the companion window open
    // there are two editors, and a reset in either restarts what both show: the other one learns
    // of it at its next tick.
    uint64_t measurementResetsAsked = 0;

private:
    friend struct MeterProcessorTestAccess;

    void processBuffer (juce::AudioBuffer<float>& buffer);
    void processBuffer (juce::AudioBuffer<double>& buffer);
    bool startBlock();
    template <typename SampleType>
    void measureBlock (const juce::AudioBuffer<SampleType>& buffer);
    void publishPendingSnapshot();
    bool isStandalone() const noexcept;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free
                   && std::atomic<bool>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (MeterProcessor)
};
