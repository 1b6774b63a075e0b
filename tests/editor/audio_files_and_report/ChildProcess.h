#pragma once

// Work that may crash or hang, run in a child process with a time limit, so that a crash or a hang
// shows up as that case's failure instead of ending the test run.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace probetest
{

struct ChildOutcome
{
    bool finished = false;    // ended by itself within the time limit
    int signal = 0;           // the signal that ended it, if one did (SIGKILL: the time limit)
    std::string text;         // what the work returned, when it finished
};

ChildOutcome runInChild (const std::function<std::string()>& work, int secondsAllowed);

// The file measured as a dropped file is: the text is the measurement's error, empty on success,
// or "stopped".
ChildOutcome measureInChild (const juce::File& file, int secondsAllowed);

// "finished: <text>", "crashed with signal <n>" or "took longer than the time limit", for messages.
std::string describe (const ChildOutcome& outcome);

} // namespace probetest
