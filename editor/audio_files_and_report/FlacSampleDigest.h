#pragma once

#include "Md5.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ondrel
{

// The MD5 a FLAC stream header holds: of the decoded samples, interleaved, each little-endian in
// as many bytes as its bits need (1 to 4). Hashing costs about half as much as decoding, so it
// runs on a thread of its own and the decoding thread only copies the samples into batches; when
// no thread can be started it hashes on the caller's.
class FlacSampleDigest
{
public:
    FlacSampleDigest (int numChannels, int bitsPerSample);
    ~FlacSampleDigest();

    FlacSampleDigest (const FlacSampleDigest&) = delete;
    FlacSampleDigest& operator= (const FlacSampleDigest&) = delete;

    // One frame's samples, a pointer per channel.
    void add (const int32_t* const* channels, int numFrames);

    // The digest of every sample added, once the thread has hashed them.
    Md5::Digest finish();

private:
    struct Batch
    {
        std::vector<int32_t> samples;    // channel after channel, batchFrames each
        int numFrames = 0;
    };

    static constexpr int batchFrames = 32768;
    static constexpr int numBatches = 4;

    const int numChannels;
    const int bytesPerSample;
    Md5 md5;

    std::vector<std::unique_ptr<Batch>> batches;
    Batch* filling = nullptr;    // the decoding thread's

    std::mutex mutex;
    std::condition_variable workerWakes, callerWakes;
    std::deque<Batch*> full;
    std::vector<Batch*> empty;
    bool closing = false, abandoned = false;
    std::thread worker;

    void hash (const Batch& batch);
    void handOver();
    void run();
};

} // namespace ondrel
