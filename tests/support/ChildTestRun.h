#pragma once

#include <string>
#include <vector>

// Some tests need a program of their own: JUCE connects to one X server per process, for good,
// and some conditions (no screen at all, a server nobody else uses) must hold from the start.
// Such a test runs itself again in a new copy of the test program and checks its exit status.

namespace test_support
{
/** "DISPLAY=:N" for an X server that does not run. Without DISPLAY JUCE would try ":0.0", which is
    a real screen wherever an X server happens to listen there.
*/
std::string displayNobodyServes();

/** True in the copy of the test program that runCurrentTestInChild started. */
bool inChildRun();

/** Runs the current test again in a new copy of this program with the extra arguments, and with
    the environment changed by the NAME=value entries (each replaces the entry of that name);
    inChildRun() is true there. Returns its exit status, or -1 when it did not start or exit.
*/
int runCurrentTestInChild (const std::vector<std::string>& extraArguments,
                           const std::vector<std::string>& environmentChanges);
} // namespace test_support
