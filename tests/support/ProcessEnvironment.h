#pragma once

#include <string>
#include <vector>

#include <unistd.h> // environ

// For the test programs that start other programs: a test server, a window manager, themselves.

namespace test_support
{
/** This process's environment with the NAME=value entries of changes in place of those of the same
    name (or added).
*/
inline std::vector<std::string> environmentWith (const std::vector<std::string>& changes)
{
    const auto nameOf = [] (const std::string& entry) { return entry.substr (0, entry.find ('=') + 1); };
    std::vector<std::string> environment (changes);

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string e (*entry);
        bool replaced = false;

        for (const auto& change : changes)
            replaced = replaced || nameOf (e) == nameOf (change);

        if (! replaced)
            environment.push_back (e);
    }

    return environment;
}

/** The strings as exec and spawn take them, ending in a null pointer; valid while the strings are. */
inline std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;

    for (auto& s : strings)
        pointers.push_back (s.data());

    pointers.push_back (nullptr);
    return pointers;
}
} // namespace test_support
