/*
 * Computes the MD5 of decoded samples, on a worker thread when one can be started. The caller's
 * add() copies planar samples into the batch being filled, and handOver() queues each full batch;
 * run() hashes them in queue order and gives them back for reuse. The mutex guards the two queues
 * and the closing flags, while a batch's samples belong to whichever thread holds it. finish()
 * ends the digest, so it is called once and nothing is added after it.
 */
#include "FlacSampleDigest.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace ondrel
{

namespace
{
    // Frames [from, from + count) of a batch (channel after channel, `stride` frames each),
    // interleaved, each sample's low bytes little-endian.
    template <int bytes>
    uint8_t* interleave (const int32_t* samples, int stride, int numChannels, int from, int count, uint8_t* out)
    {
        for (int i = from; i < from + count; ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // The unsigned cast keeps the two's complement bits, so -2 at two bytes comes out
                // as FE FF on a host of either byte order.
                const auto value = (uint32_t) samples[(size_t) ch * (size_t) stride + (size_t) i];

                for (int b = 0; b < bytes; ++b)
                    *out++ = (uint8_t) (value >> (8 * b));
            }
        }

        return out;
    }
} // namespace

// Sample sizes are rounded up to whole bytes: 20 bits give (20 + 7) / 8 = 3.
FlacSampleDigest::FlacSampleDigest (int channels, int bitsPerSample)
    : numChannels (channels),
      bytesPerSample (std::clamp ((bitsPerSample + 7) / 8, 1, 4))
{
    batches.push_back (std::make_unique<Batch>());
    batches.back()->samples.resize ((size_t) numChannels * batchFrames);
    filling = batches.back().get();

    try
    {
        worker = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // Hashed on the caller's thread.
    }
}

FlacSampleDigest::~FlacSampleDigest()
{
    if (! worker.joinable())
        return;

    {
        std::lock_guard<std::mutex> lock (mutex);
        // Abandoning makes the worker leave queued batches unhashed; it still completes one it has
        // already begun, and join() waits for that.
        closing = abandoned = true;
    }

    workerWakes.notify_one();
    worker.join();
}

void FlacSampleDigest::add (const int32_t* const* channels, int numFrames)
{
    for (int done = 0; done < numFrames;)
    {
        // A block may straddle batches, so only what still fits is copied and the loop carries on
        // in the next batch.
        const auto count = std::min (numFrames - done, batchFrames - filling->numFrames);

        for (int ch = 0; ch < numChannels; ++ch)
            std::memcpy (filling->samples.data() + (size_t) ch * batchFrames + (size_t) filling->numFrames,
                         channels[ch] + done, (size_t) count * sizeof (int32_t));

        filling->numFrames += count;
        done += count;

        if (filling->numFrames == batchFrames)
            handOver();
    }
}

Md5::Digest FlacSampleDigest::finish()
{
    if (! worker.joinable())
    {
        hash (*filling);
        return md5.finish();
    }

    {
        std::lock_guard<std::mutex> lock (mutex);
        // The last batch is queued even when partly filled or empty; an empty one adds no bytes.
        full.push_back (filling);
        filling = nullptr;
        closing = true;
    }

    workerWakes.notify_one();
    // After the join the worker no longer touches md5, so it can be read here without the lock.
    worker.join();
    return md5.finish();
}

void FlacSampleDigest::hash (const Batch& batch)
{
    // A few hundred frames at a time, small enough to stay in the cache.
    uint8_t bytes[8192];
    // Whole frames only: two channels of three bytes give 8192 / 6 = 1365 frames, using 8190
    // bytes.
    const auto framesPerRun = (int) sizeof (bytes) / (numChannels * bytesPerSample);

    for (int from = 0; from < batch.numFrames; from += framesPerRun)
    {
        const auto count = std::min (framesPerRun, batch.numFrames - from);
        const auto* samples = batch.samples.data();
        uint8_t* end = bytes;

        switch (bytesPerSample)
        {
            case 1:  end = interleave<1> (samples, batchFrames, numChannels, from, count, bytes); break;
            case 2:  end = interleave<2> (samples, batchFrames, numChannels, from, count, bytes); break;
            case 3:  end = interleave<3> (samples, batchFrames, numChannels, from, count, bytes); break;
            default: end = interleave<4> (samples, batchFrames, numChannels, from, count, bytes); break;
        }

        md5.add (bytes, (size_t) (end - bytes));
    }
}

void FlacSampleDigest::handOver()
{
    if (! worker.joinable())
    {
        hash (*filling);
        filling->numFrames = 0;
        return;
    }

    {
        std::unique_lock<std::mutex> lock (mutex);
        full.push_back (filling);
        workerWakes.notify_one();

        // Another batch is made only while the thread falls behind, up to numBatches.
        if (! empty.empty() || (int) batches.size() >= numBatches)
        {
            // At the limit every batch is queued or being hashed, so the worker will return one.
            callerWakes.wait (lock, [this] { return ! empty.empty(); });
            filling = empty.back();
            empty.pop_back();
            return;
        }
    }

    // Allocated outside the lock, so the worker isn't held up; it never looks at this vector, and
    // its Batch pointers survive the vector's growth.
    batches.push_back (std::make_unique<Batch>());
    batches.back()->samples.resize ((size_t) numChannels * batchFrames);
    filling = batches.back().get();
}

void FlacSampleDigest::run()
{
    for (;;)
    {
        Batch* batch = nullptr;

        {
            std::unique_lock<std::mutex> lock (mutex);
            workerWakes.wait (lock, [this] { return ! full.empty() || closing; });

            // Closing alone doesn't stop the loop while batches remain, so finish() gets them all
            // hashed.
            if (abandoned || full.empty())
                return;

            batch = full.front();
            full.pop_front();
        }

        hash (*batch);

        {
            std::lock_guard<std::mutex> lock (mutex);
            batch->numFrames = 0;
            empty.push_back (batch);
        }

        callerWakes.notify_one();
    }
}

} // namespace ondrel
