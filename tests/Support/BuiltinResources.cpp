#include "tests/Support/BuiltinResources.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/Support/TempFolder.h"

std::string BuiltinResourcesFolder(const char* dataTool, const char* builtinDir)
{
    static TempFolder folder("builtin");
    static const bool built = [&] {
        const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + dataTool + "' build '" + builtinDir + "' '" +
                                    folder.path() + "' >/dev/null 2>&1";
        return !folder.path().empty() && std::system(command.c_str()) == 0;
    }();
    EXPECT_TRUE(built) << "the data tool could not build " << builtinDir;
    return built ? folder.path() : std::string();
}
