// The AddressSanitizer options of a program a test starts (a player, the
// data tool): the test's own, as the test run sets them (make test keeps
// allocation stacks short, for one), with leak reports off, since a
// player leaves its one-time allocations to the process's end.
#pragma once

#include <cstdlib>
#include <string>

namespace VelmoTest
{
inline std::string ChildAsanOptions()
{
    const char* own = std::getenv("ASAN_OPTIONS");
    return own != nullptr && *own != '\0' ? std::string(own) + ":detect_leaks=0" : std::string("detect_leaks=0");
}

// "ASAN_OPTIONS='...' " to start a shell command with.
inline std::string ChildAsanPrefix() { return "ASAN_OPTIONS='" + ChildAsanOptions() + "' "; }
} // namespace VelmoTest
