// Measuring a file on several threads with the results of measuring it on one:
//
// - the calling thread decodes blocks into a small pool of buffers, keeps its own copy of the
//   analyser's sample ring and hands every window that completes a hop to the window measurers;
// - one thread feeds each block to the engine, in order;
// - one thread feeds each block to the analyser, in order, and each hop that falls due takes its
//   window's measures from the measurers instead of transforming the window itself;
// - a few threads measure windows (the two transforms and the candidate search), several at once.
//
// The engine and the analyser see exactly the blocks, block indices and hop windows the in-order
// feed gives them. Memory is fixed: a few blocks and a few windows, whatever the file's length.

#include "FileMeasurementFeed.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <sched.h>
#endif

namespace ondrel::measurement
{

namespace
{
    constexpr int blocksInFlight = 8;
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
        int users = 0;    // the engine and the analyser threads, until each is done with it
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
              numMeasurers (juce::jlimit (1, maxWindowMeasurers, availableCores() - 2)),
              numWindows (numMeasurers + 4),
              windows ((size_t) numWindows + 1),
              measured ((size_t) numWindows, false)
        {
            for (int i = 0; i < blocksInFlight; ++i)
            {
                blocks.push_back (std::make_unique<Block>());
                blocks.back()->samples.setSize (numChannels, measurementBlockFrames);
                freeBlocks.push_back (blocks.back().get());
            }

            for (auto& window : windows)
                window = std::make_unique<ProAnalyser::MeasuredWindow>();
        }

        FeedEnd run()
        {
            std::vector<std::thread> threads;
            auto end = FeedEnd::stopped;

            try
            {
                threads.emplace_back ([this] { runEngine(); });
                threads.emplace_back ([this] { runAnalyser(); });

                for (int i = 0; i < numMeasurers; ++i)
                    threads.emplace_back ([this] { runMeasurer(); });

                end = decode();
            }
            catch (...)
            {
                finish (FeedEnd::stopped, threads);
                throw;
            }

            finish (end, threads);
            return end;
        }

    private:
        // Lets the other threads drain what was decoded (or drop it when stopped) and waits for them.
        void finish (FeedEnd end, std::vector<std::thread>& threads)
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                decodingDone = true;
                cancelled = (end == FeedEnd::stopped);
            }

            for (auto* waiters : { &decoderWakes, &engineWakes, &analyserWakes, &measurerWakes })
                waiters->notify_all();

            for (auto& thread : threads)
                thread.join();
        }

        const Feed& feed;
        juce::AudioFormatReader& reader;
        const int numChannels;
        const double sampleRate;
        const juce::int64 length;
        const int numMeasurers;
        const int numWindows;

        std::mutex mutex;
        // One for each kind of thread, so that a change wakes only the threads that wait for it.
        std::condition_variable decoderWakes, engineWakes, analyserWakes, measurerWakes;
        bool decodingDone = false;
        bool cancelled = false;

        std::vector<std::unique_ptr<Block>> blocks;
        std::vector<Block*> freeBlocks;
        std::deque<Block*> forEngine, forAnalyser;

        // Hop h's window lives in windows[h % numWindows] from its hand-over until the analyser has
        // applied hop h and asks for the next one. The last one is handed to the analyser once the
        // measurement is stopped: its results are dropped, and no other thread touches it.
        std::vector<std::unique_ptr<ProAnalyser::MeasuredWindow>> windows;
        std::vector<bool> measured;
        juce::int64 windowsHandedOver = 0;
        juce::int64 windowsClaimed = 0;
        juce::int64 windowsReleased = 0;

        // The decoder's copy of the analyser's ring: the same samples at the same places.
        float ring[2][ProAnalyser::fftSize] {};
        juce::int64 samplesInRing = 0;

        //==========================================================================================
        FeedEnd decode()
        {
            uint64_t blockIndex = 0;

            for (juce::int64 position = 0; position < length;)
            {
                if (feed.shouldStop && feed.shouldStop())
                    return FeedEnd::stopped;

                Block* block = nullptr;

                {
                    std::unique_lock<std::mutex> lock (mutex);
                    decoderWakes.wait (lock, [this] { return ! freeBlocks.empty(); });
                    block = freeBlocks.back();
                    freeBlocks.pop_back();
                }

                block->numFrames = (int) juce::jmin ((juce::int64) measurementBlockFrames, length - position);
                block->index = ++blockIndex;

                if (! reader.read (&block->samples, 0, block->numFrames, position, true, true))
                    return FeedEnd::readFailed;

                collectWindows (*block);

                {
                    std::lock_guard<std::mutex> lock (mutex);
                    block->users = 2;
                    forEngine.push_back (block);
                    forAnalyser.push_back (block);
                }

                engineWakes.notify_one();
                analyserWakes.notify_one();
                position += block->numFrames;
            }

            return FeedEnd::complete;
        }

        // Writes the block into the ring as the analyser will, and hands over every window that
        // completes a hop: the first after 8,192 samples, then one per 4,096.
        void collectWindows (const Block& block)
        {
            const float* left = block.samples.getReadPointer (0);
            const float* right = block.samples.getReadPointer (numChannels > 1 ? 1 : 0);

            for (int i = 0; i < block.numFrames; ++i)
            {
                const auto place = (int) (samplesInRing & (ProAnalyser::fftSize - 1));
                ring[0][place] = ProAnalyser::finiteOrZero (left[i]);
                ring[1][place] = ProAnalyser::finiteOrZero (right[i]);
                ++samplesInRing;

                if (samplesInRing >= ProAnalyser::fftSize && samplesInRing % ProAnalyser::hopSize == 0)
                    handOverWindow();
            }
        }

        void handOverWindow()
        {
            const auto hop = windowsHandedOver;
            auto& window = *windows[(size_t) (hop % numWindows)];

            {
                std::unique_lock<std::mutex> lock (mutex);
                decoderWakes.wait (lock, [this, hop] { return hop - windowsReleased < numWindows; });
            }

            std::copy (&ring[0][0], &ring[0][0] + 2 * ProAnalyser::fftSize, &window.ring[0][0]);
            window.writePosition = (int) (samplesInRing & (ProAnalyser::fftSize - 1));

            {
                std::lock_guard<std::mutex> lock (mutex);
                ++windowsHandedOver;
            }

            measurerWakes.notify_one();
        }

        //==========================================================================================
        // Waits for the next block in the queue; null once decoding has ended and the queue is empty.
        Block* nextBlock (std::deque<Block*>& queue, std::condition_variable& wakes)
        {
            std::unique_lock<std::mutex> lock (mutex);
            wakes.wait (lock, [&] { return ! queue.empty() || decodingDone || cancelled; });

            if (cancelled || queue.empty())
                return nullptr;

            auto* block = queue.front();
            queue.pop_front();
            return block;
        }

        void doneWith (Block& block)
        {
            {
                std::lock_guard<std::mutex> lock (mutex);

                if (--block.users > 0)
                    return;

                freeBlocks.push_back (&block);
            }

            decoderWakes.notify_one();
        }

        void runEngine()
        {
            EngineFeed engineFeed (feed.engine, numChannels, sampleRate, length, feed.options);

            while (auto* block = nextBlock (forEngine, engineWakes))
            {
                engineFeed.feed (block->samples, block->numFrames);
                doneWith (*block);
            }
        }

        void runAnalyser()
        {
            juce::int64 nextHop = 0;
            bool holding = false;

            const ProAnalyser::MeasuredWindowSource nextWindow = [&]() -> const ProAnalyser::MeasuredWindow&
            {
                std::unique_lock<std::mutex> lock (mutex);

                if (holding)
                    releaseWindow (nextHop - 1);

                holding = false;
                const auto slot = (size_t) (nextHop % numWindows);
                analyserWakes.wait (lock, [&] { return measured[slot] || cancelled; });

                if (! measured[slot])
                    return *windows.back();

                holding = true;
                ++nextHop;
                return *windows[slot];
            };

            while (auto* block = nextBlock (forAnalyser, analyserWakes))
            {
                const auto& samples = block->samples;
                feed.analyser.pushSamples (samples.getReadPointer (0), samples.getReadPointer (numChannels > 1 ? 1 : 0),
                                           block->numFrames, block->index, sampleRate, nextWindow);
                doneWith (*block);
            }

            std::lock_guard<std::mutex> lock (mutex);

            if (holding)
                releaseWindow (nextHop - 1);
        }

        // With the mutex held.
        void releaseWindow (juce::int64 hop)
        {
            measured[(size_t) (hop % numWindows)] = false;
            windowsReleased = hop + 1;
            decoderWakes.notify_one();
        }

        void runMeasurer()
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

                auto& window = *windows[(size_t) (hop % numWindows)];
                feed.analyser.measureWindow (window, sampleRate, feed.prominenceDb);

                {
                    std::lock_guard<std::mutex> lock (mutex);
                    measured[(size_t) (hop % numWindows)] = true;
                }

                analyserWakes.notify_one();
            }
        }
    };
} // namespace

FeedEnd feedSideBySide (const Feed& feed)
{
    // About 4 MB of windows and blocks: on the heap.
    return std::make_unique<SideBySide> (feed)->run();
}

} // namespace ondrel::measurement
