// A player started by a test keeps its persistent data, preferences and
// caches in a folder of the run's own: other tests' players (and earlier
// runs) are not among its inputs, and the user's own folders stay untouched.
// Called in the forked child before the player is executed.
#pragma once

#include <cstdlib>
#include <string>

namespace VelmoTest
{
inline void UseOwnPlayerHome(const std::string& folder)
{
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
}
} // namespace VelmoTest
