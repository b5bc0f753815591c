/*
 * Runs the data tool over the built-in directory through the shared-result helper and hands back
 * the finished folder, or an empty string after recording a test failure.
 */
#include "tests/Support/BuiltinResources.h"
#include "tests/Support/ChildSanitizer.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/Support/SharedResult.h"

std::string BuiltinResourcesFolder(const char* dataTool, const char* builtinDir)
{
    const VelmoTest::SharedResult built =
        VelmoTest::MakeShared(VELMO_TEST_SHARED_DIR, "builtin", {dataTool, builtinDir}, {}, [&](const std::string& folder) {
            const std::string command = VelmoTest::ChildAsanPrefix() + "'" + dataTool + "' build '" + builtinDir + "' '" + folder +
                                        "' >/dev/null 2>&1";
            // A failed exit and a death by signal are both folded into 1.
            return std::system(command.c_str()) == 0 ? 0 : 1;
        });
    EXPECT_EQ(0, built.status) << "the data tool could not build " << builtinDir;
    return built.status == 0 ? built.folder : std::string();
}
