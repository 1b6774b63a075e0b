// Measuring a file on several threads with the results of measuring it on one:
//
// - the calling thread decodes blocks into a pool of buffers and keeps its own copy of the
//   analyser's sample ring, handing over every window that completes a hop to be measured (the
//   two transforms and the candidate search). It also feeds the analyser, in order and a few
//   blocks behind, once the windows those blocks complete have been measured; each hop then
//   applies its window's measures instead of transforming the window itself;
// - one thread feeds each block to the engine, in order;
// - a few threads measure windows, several at once, and the calling thread measures too whenever
//   it would otherwise wait.
//
// The engine and the analyser see exactly the blocks, block indices and hop windows the in-order
// feed gives them. Memory is fixed (a few MB of blocks and windows) whatever the file's length.
// Waking a sleeping thread is costly, so threads are woken only when they have to be: the
// decoder when the engine has been through half the blocks or has run dry.

#include "FileMeasurementFeed.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <sched.h>
#endif

namespace ondrel::measurement
{

namespace
{
    constexpr int blocksInFlight = 16;
    constexpr int maxWindowMeasurers = 4;

    // Cores this thread may run on (a process limited with taskset counts what it was given).
    int availableCores()
    {
       #if JUCE_LINUX
        cpu_set_t set;

        if (sched_getaffinity (0, sizeof (set), &set) == 0)
            return juce::jmax (1, CPU_COUNT (&set));
       #endif

        return juce::jmax (1, (int) std::thread::hardware_concurrency());
    }

    struct Block
    {
        juce::AudioBuffer<float> samples;
        int numFrames = 0;
        uint64_t index = 0;
        juce::int64 lastHop = -1;    // the last hop that falls due within this block, if any
        int users = 0;               // the engine and the analyser, until each is done with it
    };

    class SideBySide
    {
    public:
        explicit SideBySide (const Feed& feedToRun)
            : feed (feedToRun),
              reader (feed.reader),
              numChannels ((int) reader.numChannels),
              sampleRate (reader.sampleRate),
              length (juce::jmax ((juce::int64) 0, reader.lengthInSamples)),
              numMeasurers (juce::jlimit (1, maxWindowMeasurers, availableCores() - 1)),
              windows ((size_t) numWindows),
              measured ((size_t) numWindows, false)
        {
            // Blocks, windows and the decoder's scratch are made when first needed: a short file
            // needs few.
        }

        // Nothing when the threads could not be started; then nothing has been read or fed yet.
        std::optional<FeedEnd> run()
        {
            std::vector<std::thread> threads;
            auto end = FeedEnd::stopped;

            try
            {
                if (! startThreads (threads))
                {
                    stopThreads (true, threads);
                    return std::nullopt;
                }

                end = decode();

                if (end != FeedEnd::stopped)
                    finishAnalyser();
            }
            catch (...)
            {
                stopThreads (true, threads);
                throw;
            }

            stopThreads (end == FeedEnd::stopped, threads);
            return end;
        }

    private:
        const Feed& feed;
        juce::AudioFormatReader& reader;
        const int numChannels;
        const double sampleRate;
        const juce::int64 length;
        const int numMeasurers;

        // Every block the analyser has yet to take can hold two windows, one more is being handed
        // over and the one applied last is kept until the next.
        const int numWindows = 2 * blocksInFlight + 4;

        std::mutex mutex;
        std::condition_variable decoderWakes, engineWakes, measurerWakes;
        bool decodingDone = false, cancelled = false;
        bool decoderWaitsForBlock = false, decoderWaitsForWindow = false;
        bool engineWaits = false, engineBusy = false;
        juce::int64 windowsMeasured = 0;
        juce::int64 blocksThroughEngine = 0, blocksThroughEngineAtWait = 0;

        std::vector<std::unique_ptr<Block>> blocks;
        std::vector<Block*> freeBlocks;
        std::deque<Block*> forEngine;

        // Hop h's window lives in windows[h % numWindows] from its hand-over until the analyser
        // has applied it and takes the next one.
        std::vector<std::unique_ptr<ProAnalyser::MeasuredWindow>> windows;
        std::vector<bool> measured;
        juce::int64 windowsHandedOver = 0, windowsClaimed = 0;

        // The calling thread's own: the blocks the analyser has yet to take, the windows it has
        // applied, the copy of its ring and the scratch for measuring.
        std::deque<Block*> forAnalyser;
        juce::int64 windowsApplied = 0;
        float ring[2][ProAnalyser::fftSize] {};
        juce::int64 samplesInRing = 0;
        std::unique_ptr<ProAnalyser::WindowScratch> scratch;
        std::vector<std::unique_ptr<ProAnalyser::WindowScratch>> workspaces;    // one per measuring thread

        bool startThreads (std::vector<std::thread>& threads)
        {
            try
            {
                threads.emplace_back ([this] { runEngine(); });

                // Made here, where running out of memory is an exception the caller sees.
                for (int i = 0; i < numMeasurers; ++i)
                {
                    workspaces.push_back (std::make_unique<ProAnalyser::WindowScratch>());
                    threads.emplace_back ([this, workspace = workspaces.back().get()] { runMeasurer (*workspace); });
                }
            }
            catch (const std::system_error&)
            {
                return false;
            }

            return true;
        }

        void stopThreads (bool cancel, std::vector<std::thread>& threads)
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                decodingDone = true;
                cancelled = cancel;
            }

            engineWakes.notify_all();
            measurerWakes.notify_all();

            for (auto& thread : threads)
                thread.join();
        }

        //==========================================================================================
        FeedEnd decode()
        {
            uint64_t blockIndex = 0;

            for (juce::int64 position = 0; position < length;)
            {
                if (feed.shouldStop && feed.shouldStop())
                    return FeedEnd::stopped;

                auto& block = takeFreeBlock();
                block.numFrames = (int) juce::jmin ((juce::int64) measurementBlockFrames, length - position);
                block.index = ++blockIndex;

                if (! reader.read (&block.samples, 0, block.numFrames, position, true, true))
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    freeBlocks.push_back (&block);
                    return FeedEnd::readFailed;
                }

                collectWindows (block);

                {
                    std::lock_guard<std::mutex> lock (mutex);
                    block.users = 2;
                    forEngine.push_back (&block);

                    if (engineWaits)
                        engineWakes.notify_one();
                }

                forAnalyser.push_back (&block);
                feedReadyBlocksToAnalyser();
                position += block.numFrames;
            }

            return FeedEnd::complete;
        }

        // Takes a free block, and meanwhile does what else there is to do rather than wait.
        Block& takeFreeBlock()
        {
            for (;;)
            {
                juce::int64 measuredBefore = 0;

                {
                    std::lock_guard<std::mutex> lock (mutex);

                    if (! freeBlocks.empty())
                    {
                        auto* block = freeBlocks.back();
                        freeBlocks.pop_back();
                        return *block;
                    }

                    // Counted before looking for work, so that what happens meanwhile is not
                    // slept through.
                    measuredBefore = windowsMeasured;
                    blocksThroughEngineAtWait = blocksThroughEngine;
                }

                if (blocks.size() < (size_t) blocksInFlight)
                {
                    blocks.push_back (std::make_unique<Block>());
                    blocks.back()->samples.setSize (numChannels, measurementBlockFrames);
                    return *blocks.back();
                }

                if (feedReadyBlocksToAnalyser() || measureAWindow())
                    continue;

                // Nothing to do until the engine has been through half the blocks (free now, or
                // once the analyser has had them), or, once it has run dry, until a window is
                // measured and the analyser can free some.
                std::unique_lock<std::mutex> lock (mutex);
                decoderWaitsForBlock = true;
                decoderWakes.wait (lock, [&] { return ! freeBlocks.empty() || engineWentThroughHalf()
                                                      || (engineIdle() && windowsMeasured != measuredBefore); });
                decoderWaitsForBlock = false;
            }
        }

        // With the mutex held: the engine has nothing left, so only the analyser can free blocks.
        bool engineIdle() const { return forEngine.empty() && ! engineBusy; }

        // With the mutex held.
        bool engineWentThroughHalf() const { return blocksThroughEngine - blocksThroughEngineAtWait >= blocksInFlight / 2; }

        // Writes the block into the ring as the analyser will, and hands over every window that
        // completes a hop: the first after 8,192 samples, then one per 4,096.
        void collectWindows (Block& block)
        {
            const float* left = block.samples.getReadPointer (0);
            const float* right = block.samples.getReadPointer (numChannels > 1 ? 1 : 0);
            block.lastHop = windowsHandedOver - 1;

            for (int i = 0; i < block.numFrames; ++i)
            {
                const auto place = (int) (samplesInRing & (ProAnalyser::fftSize - 1));
                ring[0][place] = ProAnalyser::finiteOrZero (left[i]);
                ring[1][place] = ProAnalyser::finiteOrZero (right[i]);
                ++samplesInRing;

                if (samplesInRing >= ProAnalyser::fftSize && samplesInRing % ProAnalyser::hopSize == 0)
                {
                    handOverWindow();
                    block.lastHop = windowsHandedOver - 1;
                }
            }
        }

        void handOverWindow()
        {
            // There is always room (see numWindows), and the window applied last stays as it is.
            jassert (windowsHandedOver - windowsApplied < numWindows - 1);
            auto& slot = windows[(size_t) (windowsHandedOver % numWindows)];

            if (slot == nullptr)
                slot = std::make_unique<ProAnalyser::MeasuredWindow>();

            auto& window = *slot;
            std::copy (&ring[0][0], &ring[0][0] + 2 * ProAnalyser::fftSize, &window.ring[0][0]);
            window.writePosition = (int) (samplesInRing & (ProAnalyser::fftSize - 1));

            std::lock_guard<std::mutex> lock (mutex);
            ++windowsHandedOver;
            measurerWakes.notify_one();
        }

        // Claims the next window nobody measures yet and measures it; false when there is none.
        bool measureAWindow()
        {
            juce::int64 hop = 0;

            {
                std::lock_guard<std::mutex> lock (mutex);

                if (windowsClaimed >= windowsHandedOver)
                    return false;

                hop = windowsClaimed++;
            }

            if (scratch == nullptr)
                scratch = std::make_unique<ProAnalyser::WindowScratch>();

            measure (hop, *scratch);
            return true;
        }

        void measure (juce::int64 hop, ProAnalyser::WindowScratch& workspace)
        {
            const auto slot = (size_t) (hop % numWindows);
            feed.analyser.measureWindow (*windows[slot], workspace, sampleRate, feed.prominenceDb);

            std::lock_guard<std::mutex> lock (mutex);
            measured[slot] = true;
            ++windowsMeasured;

            if (decoderWaitsForWindow || (decoderWaitsForBlock && engineIdle()))
                decoderWakes.notify_one();
        }

        //==========================================================================================
        bool windowsMeasuredUpTo (juce::int64 hop)
        {
            std::lock_guard<std::mutex> lock (mutex);

            for (auto h = windowsApplied; h <= hop; ++h)
                if (! measured[(size_t) (h % numWindows)])
                    return false;

            return true;
        }

        // Feeds the analyser the waiting blocks whose windows are all measured, oldest first;
        // true when it fed any.
        bool feedReadyBlocksToAnalyser()
        {
            bool fed = false;

            while (! forAnalyser.empty() && windowsMeasuredUpTo (forAnalyser.front()->lastHop))
            {
                feedAnalyser (*forAnalyser.front());
                forAnalyser.pop_front();
                fed = true;
            }

            return fed;
        }

        void feedAnalyser (Block& block)
        {
            const auto nextWindow = [this]() -> const ProAnalyser::MeasuredWindow&
            {
                // The one applied before is done with.
                if (windowsApplied > 0)
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    measured[(size_t) ((windowsApplied - 1) % numWindows)] = false;
                }

                return *windows[(size_t) (windowsApplied++ % numWindows)];
            };

            const auto& samples = block.samples;
            feed.analyser.pushSamples (samples.getReadPointer (0), samples.getReadPointer (numChannels > 1 ? 1 : 0),
                                       block.numFrames, block.index, sampleRate, nextWindow);
            doneWith (block);
        }

        // The rest of the blocks, measuring or waiting for their windows as needed; then the last
        // hop's transforms, which only its measurer had.
        void finishAnalyser()
        {
            while (! forAnalyser.empty())
            {
                // Counted before looking for work, so that a window measured meanwhile is not slept
                // through.
                juce::int64 measuredBefore = 0;

                {
                    std::lock_guard<std::mutex> lock (mutex);
                    measuredBefore = windowsMeasured;
                }

                if (feedReadyBlocksToAnalyser() || measureAWindow())
                    continue;

                // Every window is claimed and the next block waits for one that another thread
                // measures: sleep until a window is done.
                std::unique_lock<std::mutex> lock (mutex);
                decoderWaitsForWindow = true;
                decoderWakes.wait (lock, [&] { return windowsMeasured != measuredBefore; });
                decoderWaitsForWindow = false;
            }

            if (windowsApplied > 0)
                feed.analyser.restoreSpectra (*windows[(size_t) ((windowsApplied - 1) % numWindows)]);
        }

        void doneWith (Block& block)
        {
            std::lock_guard<std::mutex> lock (mutex);

            if (--block.users > 0)
                return;

            freeBlocks.push_back (&block);

            // Or when the engine runs dry.
            if (decoderWaitsForBlock && engineIdle())
                decoderWakes.notify_one();
        }

        //==========================================================================================
        void runEngine()
        {
            EngineFeed engineFeed (feed.engine, numChannels, sampleRate, length, feed.options);

            for (;;)
            {
                Block* block = nullptr;

                {
                    std::unique_lock<std::mutex> lock (mutex);
                    engineBusy = false;

                    if (forEngine.empty() && decoderWaitsForBlock)
                        decoderWakes.notify_one();

                    engineWaits = true;
                    engineWakes.wait (lock, [this] { return ! forEngine.empty() || decodingDone || cancelled; });
                    engineWaits = false;

                    if (cancelled || forEngine.empty())
                        return;

                    block = forEngine.front();
                    forEngine.pop_front();
                    engineBusy = true;
                }

                engineFeed.feed (block->samples, block->numFrames);

                {
                    std::lock_guard<std::mutex> lock (mutex);
                    ++blocksThroughEngine;

                    // The decoder comes back for a batch of blocks.
                    if (decoderWaitsForBlock && engineWentThroughHalf())
                        decoderWakes.notify_one();
                }

                doneWith (*block);
            }
        }

        void runMeasurer (ProAnalyser::WindowScratch& workspace)
        {
            for (;;)
            {
                juce::int64 hop = 0;

                {
                    std::unique_lock<std::mutex> lock (mutex);
                    measurerWakes.wait (lock, [this] { return windowsClaimed < windowsHandedOver || decodingDone || cancelled; });

                    if (cancelled || windowsClaimed >= windowsHandedOver)
                        return;

                    hop = windowsClaimed++;
                }

                measure (hop, workspace);
            }
        }
    };
} // namespace

FeedEnd feedSideBySide (const Feed& feed)
{
    // Several MB of blocks and windows: on the heap.
    if (const auto end = std::make_unique<SideBySide> (feed)->run())
        return *end;

    return feedInOrder (feed);
}

} // namespace ondrel::measurement
