#pragma once
// A bundle folder whose "Data" is written by the data tool from a small
// description (two scenes, the global managers and their assets), the
// shell table pointing at it, and a record of the console's lines. Each test
// starts the engine once: the engine runs once per process.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/Support/Bundles/BundleDescription.h"
#include "tests/Support/TestObjects.h"

BundleDescription DefaultDescription();
// The object of a description file by path id (null when absent).
nlohmann::json* FindDescribedObject(BundleDescription& description, const std::string& file, int pathID);

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the description with the data tool into <bundle>/Data.
    void WriteBundle(const BundleDescription& description);
    // InitRuntimeFromCommandLine with the program name and the arguments.
    void InitRuntime(const std::vector<std::string>& arguments = {});
    // Runtime, engine without and with graphics, and the first scene.
    void StartEngine(const BundleDescription& description = DefaultDescription());
    // The same for the sample's description, with the built-in resources
    // every bundle the build makes carries (its GUI needs the default skin).
    void StartSampleEngine(const BundleDescription& description);
    void StartWrittenBundle();

    int CountConsoleLines(const std::string& fragment) const;

    std::string m_Bundle;
    std::vector<std::string> m_ArgumentStore;
    std::vector<const char*> m_Arguments;
};

// The console's lines so far (a copy: the engine's threads add to them).
std::vector<std::string> ConsoleLines();
void ClearConsoleLines();
// Quit handler calls seen by the shell table.
int& ShellQuitCount();
