#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

// The offline scan's thread: runs one job, which tests threadShouldExit between its blocks. Its
// owner keeps the object after the job has ended, until the next scan or the owner's destruction.
class ScanWorker : public juce::Thread
{
public:
    explicit ScanWorker (std::function<void()> jobToRun)
        : juce::Thread ("Ondrel offline scan"), job (std::move (jobToRun))
    {
    }

    ~ScanWorker() override = default;

    void run() override
    {
        if (job)
            job();
    }

private:
    std::function<void()> job;

    JUCE_DECLARE_NON_COPYABLE (ScanWorker)
};
