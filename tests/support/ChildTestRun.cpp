/*
 * Lets a running test start itself again in a fresh process and get the exit status back. A marker
 * variable in the child's environment tells the two runs apart. A test calls runCurrentTestInChild
 * only where inChildRun is false; otherwise each copy would start another.
 */
#include "ChildTestRun.h"
#include "ProcessEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{
namespace
{
constexpr const char* childMarker = "ONDREL_TEST_CHILD_RUN";
} // namespace

std::string displayNobodyServes()
{
    for (int number = 49999; number > 40000; --number)
    {
        const auto n = std::to_string (number);

        // A number is taken only if neither the server's socket nor its lock file is found.
        if (access (("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0 && access (("/tmp/.X" + n + "-lock").c_str(), F_OK) != 0)
            return "DISPLAY=:" + n;
    }

    return "DISPLAY=:49999";
}

bool inChildRun()
{
    return std::getenv (childMarker) != nullptr;
}

int runCurrentTestInChild (const std::vector<std::string>& extraArguments,
                           const std::vector<std::string>& environmentChanges)
{
    // This is null outside a running test, so call it only from within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> arguments { "/proc/self/exe",
                                         std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name() };
    arguments.insert (arguments.end(), extraArguments.begin(), extraArguments.end());

    std::vector<std::string> changes (environmentChanges);
    changes.push_back (std::string (childMarker) + "=1");
    auto environment = environmentWith (changes);
    auto argv = pointersTo (arguments);
    auto envp = pointersTo (environment);
    pid_t child = 0;

    if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;

    int status = 0;

    // A signal can interrupt the wait while the child still runs, so EINTR just waits again.
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    // A child killed by a signal has no exit status and gives -1.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace test_support
