/*
 * Runs a piece of work in a forked child and brings its text back to the parent through a pipe.
 * The child sends the text behind the mark "done:" and leaves. The parent collects bytes until the
 * pipe closes or the deadline passes, then reaps the child and sorts the result into finished,
 * timed out or crashed. Measuring a file is one such piece of work.
 */
#include "ChildProcess.h"

#include "editor/audio_files_and_report/FileMeasurement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace probetest
{

ChildOutcome runInChild (const std::function<std::string()>& work, int secondsAllowed)
{
    ChildOutcome outcome;
    int pipeEnds[2];

    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipe";
        return outcome;
    }

    const auto pid = fork();

    if (pid == 0)
    {
        close (pipeEnds[0]);
        const auto text = "done:" + work();
        [[maybe_unused]] const auto written = write (pipeEnds[1], text.data(), text.size());
        // _exit runs no destructors or exit handlers, so the child's copies of the caller's
        // objects, such as a temporary folder, clean nothing up.
        _exit (0);
    }

    // The parent's copy of the write end has to go, or read would not see the end of the pipe once
    // the child has exited.
    close (pipeEnds[1]);
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (secondsAllowed);

    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        pollfd fd { pipeEnds[0], POLLIN, 0 };
        const auto ready = left <= 0 ? 0 : poll (&fd, 1, (int) left);

        // An interrupted wait is tried again with the time left; a read is only started when data waits.
        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
        {
            kill (pid, SIGKILL);
            break;
        }

        char buffer[4096];
        const auto n = read (pipeEnds[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        received.append (buffer, (size_t) n);
    }

    close (pipeEnds[0]);
    int status = 0;
    waitpid (pid, &status, 0);
    outcome.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    // The mark tells work that returned, even with an empty text, from work that ended the process
    // by itself.
    outcome.finished = WIFEXITED (status) && received.rfind ("done:", 0) == 0;
    outcome.text = outcome.finished ? received.substr (5) : std::string();
    return outcome;
}

ChildOutcome measureInChild (const juce::File& file, int secondsAllowed)
{
    return runInChild ([&]
    {
        const auto measurement = ondrel::measureFile (file, {}, {});
        return measurement.has_value() ? measurement->error.toStdString() : std::string ("stopped");
    }, secondsAllowed);
}

std::string describe (const ChildOutcome& outcome)
{
    if (outcome.finished)
        return "finished: \"" + outcome.text + "\"";

    return outcome.signal == SIGKILL ? "took longer than the time limit"
                                     : "crashed with signal " + std::to_string (outcome.signal);
}

} // namespace probetest
