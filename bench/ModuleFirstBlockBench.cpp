// The first audio block after activation as a host sees it: the built VST3 module loaded into a new
// process, its component made through the factory, the session's state set, set up and activated
// on the host's main thread, and the blocks run on an audio thread of its own, through the VST3
// interfaces, 48 kHz stereo, single precision. Then deactivated and activated again (as a host
// re-activates a plug-in) and the next block timed as well.
//
// One process per iteration, forked before the module is loaded, so every iteration is a session
// opened in a host that has never run the module. Counters, in microseconds: first_us the median
// first block after loading, steady_us the median steady block, ratio first_us / steady_us,
// reprepare_us the median first block after re-activation and reprepare_ratio the same against
// steady_us; first_faults the median page-fault count of the first block.
//
// lazy:1 loads the module with RTLD_LAZY, as Ardour does: whatever the module leaves to lazy binding
// is then resolved by the dynamic linker the first time the audio thread calls it, each time with a
// symbol search through every library the process holds (a host holds hundreds; this one only a few
// dozen, so the figure here is a lower bound). lazy:0 loads it with RTLD_NOW, as JUCE's hosting does.

#include "FirstBlockSupport.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#ifndef ONDREL_VST3_BUNDLE
 #error "ONDREL_VST3_BUNDLE must name the built bundle"
#endif

using namespace first_block;
using namespace Steinberg;

namespace
{
constexpr int iterations = 24;
constexpr int steadyBlocks = 48;
constexpr int reactivations = 8;

// The bundle this build made, or the one $ONDREL_VST3_BUNDLE names (to compare another build's).
std::string moduleFile()
{
    const char* chosen = std::getenv ("ONDREL_VST3_BUNDLE");
    const juce::File bundle (juce::String::fromUTF8 (chosen != nullptr && *chosen != 0 ? chosen : ONDREL_VST3_BUNDLE));
    return bundle.getChildFile ("Contents/x86_64-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so")
                 .getFullPathName()
                 .toStdString();
}

// The session's state as the host hands it over: a read-only stream.
class StateStream : public IBStream
{
public:
    StateStream (const void* data, size_t size) : bytes (static_cast<const char*> (data)), length ((int64) size) {}

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (std::memcmp (wanted, FUnknown_iid, sizeof (TUID)) == 0 || std::memcmp (wanted, IBStream_iid, sizeof (TUID)) == 0)
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, length - position));
        std::memcpy (buffer, bytes + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kNotImplemented; }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : length);
        position = std::max<int64> (0, std::min (length, base + pos));

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

private:
    const char* bytes;
    int64 length;
    int64 position = 0;
};

// The audio thread of the host: runs one job at a time, handed over from the main thread.
class AudioThread
{
public:
    ~AudioThread()
    {
        run ({});
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock lock (mutex);
        pending = std::move (job);
        quit = ! pending;
        busy = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! busy; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    bool busy = false, quit = false;

    std::thread thread { [this]
    {
        std::unique_lock lock (mutex);

        for (;;)
        {
            changed.wait (lock, [this] { return busy; });
            const bool last = quit;

            if (! last)
            {
                lock.unlock();
                pending();
                lock.lock();
            }

            busy = false;
            changed.notify_all();

            if (last)
                return;
        }
    } };
};

// What one session load measured; passed from the child process to the benchmark.
struct SessionFigures
{
    double firstSeconds = 0.0;
    double steadySeconds = 0.0;
    double reprepareSeconds = 0.0;
    long firstFaults = 0;
    bool ok = false;
};

// The module loaded, its processor component made, given the session's state and set up for
// stereo blocks, as a host does before activating it. Nothing is unloaded: the child process ends.
class HostedModule
{
public:
    HostedModule (int frames, bool lazy) : blockSize (frames), input (2, frames), output (2, frames)
    {
        handle = dlopen (moduleFile().c_str(), (lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (PLUGIN_API*)();
        auto entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! entry (handle) || (factory = getFactory()) == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk
            || component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            return;

        StateStream state (sessionState().getData(), sessionState().getSize());
        Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };

        ready = component->setState (&state) == kResultOk
             && processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1) == kResultOk
             && processor->setupProcessing (setup) == kResultOk
             && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
             && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk;
    }

    bool isReady() const { return ready; }

    bool activate (bool on) { return component->setActive (on) == kResultOk; }

    void setProcessing (bool on) { processor->setProcessing (on); }

    // Runs the next block of the signal; returns its time in seconds and adds its page faults.
    double runBlock (long& faults)
    {
        if (position + blockSize > signalFrames)
            position = 0;

        // The host's buffers are its own, written before it calls the plug-in (here they would
        // otherwise be pages still shared with the benchmark's process after the fork).
        for (int ch = 0; ch < 2; ++ch)
            input.copyFrom (ch, 0, signal(), ch, position, blockSize);

        output.clear();
        position += blockSize;

        Vst::AudioBusBuffers in, out;
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = inputChannels;
        out.channelBuffers32 = outputChannels;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;

        const auto faultsBefore = threadFaults();
        const auto start = std::chrono::steady_clock::now();
        processor->process (data);
        const auto end = std::chrono::steady_clock::now();
        faults += threadFaults() - faultsBefore;
        return std::chrono::duration<double> (end - start).count();
    }

private:
    int blockSize;
    int position = 0;
    juce::AudioBuffer<float> input, output;
    float* inputChannels[2] { input.getWritePointer (0), input.getWritePointer (1) };
    float* outputChannels[2] { output.getWritePointer (0), output.getWritePointer (1) };
    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool ready = false;
};

// In the child: one session load, its steady state and its re-activations.
SessionFigures measureSession (int blockSize, bool lazy)
{
    SessionFigures figures;
    HostedModule module (blockSize, lazy);

    if (! module.isReady() || ! module.activate (true))
        return figures;

    AudioThread audio;
    std::vector<double> steady, reprepared;
    long faults = 0;    // counted for the first block only
    audio.run ([&] { module.setProcessing (true); figures.firstSeconds = module.runBlock (figures.firstFaults); });

    for (int round = 0; round <= reactivations; ++round)
    {
        if (round > 0)
        {
            audio.run ([&] { module.setProcessing (false); });
            module.activate (false);
            module.activate (true);
            audio.run ([&] { module.setProcessing (true); reprepared.push_back (module.runBlock (faults)); });
        }

        for (int i = 0; i < steadyBlocks; ++i)
            audio.run ([&] { steady.push_back (module.runBlock (faults)); });
    }

    figures.steadySeconds = median (steady);
    figures.reprepareSeconds = median (reprepared);
    figures.ok = true;
    return figures;
}

SessionFigures measureSessionInChild (int blockSize, bool lazy)
{
    // Made before the fork, so that the child does not build it with its own copy of the processor.
    sessionState();
    signal();

    int fds[2];

    if (pipe (fds) != 0)
        return {};

    const pid_t child = fork();

    if (child == 0)
    {
        // A headless host: the module's message thread would otherwise connect to whatever X server
        // answers at :0, which on a shared machine can belong to someone else and go away mid-run.
        // The audio road never touches the display.
        setenv ("DISPLAY", ":-1", 1);
        close (fds[0]);
        const auto figures = measureSession (blockSize, lazy);
        const auto written = write (fds[1], &figures, sizeof (figures));
        _exit (written == (ssize_t) sizeof (figures) ? 0 : 1);
    }

    close (fds[1]);
    SessionFigures figures;

    if (child < 0 || read (fds[0], &figures, sizeof (figures)) != (ssize_t) sizeof (figures))
        figures = {};

    close (fds[0]);

    if (child > 0)
        waitpid (child, nullptr, 0);

    return figures;
}
} // namespace

static void ModuleFirstBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool lazy = state.range (1) != 0;
    std::vector<double> first, steady, reprepared, faults;

    for (auto _ : state)
    {
        const auto figures = measureSessionInChild (blockSize, lazy);

        if (! figures.ok)
        {
            state.SkipWithError (("could not host " + moduleFile()).c_str());
            return;
        }

        state.SetIterationTime (figures.firstSeconds);
        first.push_back (figures.firstSeconds);
        steady.push_back (figures.steadySeconds);
        reprepared.push_back (figures.reprepareSeconds);
        faults.push_back ((double) figures.firstFaults);
    }

    const double steadyMedian = median (steady);
    state.counters["first_us"] = median (first) * 1.0e6;
    state.counters["steady_us"] = steadyMedian * 1.0e6;
    state.counters["ratio"] = median (first) / steadyMedian;
    state.counters["reprepare_us"] = median (reprepared) * 1.0e6;
    state.counters["reprepare_ratio"] = median (reprepared) / steadyMedian;
    state.counters["first_faults"] = median (faults);
}

BENCHMARK (ModuleFirstBlock)
    ->ArgNames ({ "frames", "lazy" })
    ->ArgsProduct ({ { 1024, 256 }, { 1, 0 } })
    ->Iterations (iterations)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
