/*
 * Makes a throwaway bundle folder under /tmp, points the shell table at it and brings the engine
 * up from it in steps. SetUp creates the folder and installs the console hook and shell table, a
 * test then writes a description and runs the start sequence, and TearDown unhooks the console and
 * deletes the folder. The shell and console callbacks are plain functions without a fixture
 * pointer, so what they share with the tests sits in file-level variables that SetUp refills or
 * clears.
 */
#include "tests/Startup/StartupFixture.h"

#include "tests/Support/BuiltinResources.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/PlayerStartup.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Misc/Startup/StartupServices.h"

using nlohmann::json;

namespace
{
std::string s_BundlePath;
// The bundle folder this process made and has not removed yet. A death
// test's child runs SetUp in a process of its own and ends in exit(),
// never reaching TearDown: it removes its folder on the way out.
std::string s_UnremovedBundle;
pid_t s_BundleOwner = 0;

void RemoveUnremovedBundle()
{
    // A forked child inherits both the folder name and the exit handler; without the owner check
    // its exit() would delete the folder its parent is still using. After a normal TearDown the
    // name is empty and nothing happens.
    if (s_UnremovedBundle.empty() || s_BundleOwner != getpid())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(s_UnremovedBundle, ignored);
    s_UnremovedBundle.clear();
}

const char* BundlePathForShell()
{
    return s_BundlePath.c_str();
}

void QuitForShell()
{
    ++ShellQuitCount();
}

// The engine's threads (its workers, the GI solver's) log too.
std::mutex s_ConsoleLock;
std::vector<std::string> s_ConsoleLines;

// Console lines are kept and, for death tests, echoed to stderr; the
// console itself prints nothing more.
bool RecordConsole(int, const char* format, va_list args)
{
    // Formatting uses up the list it walks, so it works on a copy and leaves the caller's args
    // usable. Text beyond 4095 characters is cut off.
    va_list copy;
    va_copy(copy, args);
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    {
        std::lock_guard<std::mutex> lock(s_ConsoleLock);
        s_ConsoleLines.push_back(buffer);
    }
    fputs(buffer, stderr);
    return false;
}

}

std::vector<std::string> ConsoleLines()
{
    std::lock_guard<std::mutex> lock(s_ConsoleLock);
    return s_ConsoleLines;
}

void ClearConsoleLines()
{
    std::lock_guard<std::mutex> lock(s_ConsoleLock);
    s_ConsoleLines.clear();
}

int& ShellQuitCount()
{
    static int s_Count = 0;
    return s_Count;
}

BundleDescription DefaultDescription()
{
    BundleDescription d;
    d["globalgamemanagers"] = GlobalManagersDescription("Start-up");
    d["globalgamemanagers.assets"] = PreloadOnlyDescription("globalgamemanagers.assets");
    d["level0"] = SceneDescription("level0", "World", "Ground");
    d["level1"] = SceneDescription("level1", "Elsewhere");
    d["sharedassets0.assets"] = PreloadOnlyDescription("sharedassets0.assets");
    return d;
}

// Returns a pointer into the description itself, so a test can edit the object in place before
// writing the bundle. It goes stale once that file's object array grows or the description is
// destroyed.
json* FindDescribedObject(BundleDescription& description, const std::string& file, int pathID)
{
    auto it = description.find(file);
    if (it == description.end())
        return nullptr;
    for (json& object : it->second["objects"])
        if (object["pathID"] == pathID)
            return &object;
    return nullptr;
}

void StartupTest::SetUp()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // mkdtemp overwrites the X's in place, so this has to be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/velmo-startup-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_Bundle = pattern;
    s_BundlePath = m_Bundle;
    // The static's initialiser runs once per process, so the handler is registered once however
    // many tests run.
    static const bool s_RemovalAtExit = std::atexit(&RemoveUnremovedBundle) == 0;
    (void)s_RemovalAtExit;
    s_UnremovedBundle = m_Bundle;
    s_BundleOwner = getpid();
    ClearConsoleLines();
    ShellQuitCount() = 0;
    // Services a test installed stay installed until replaced: each test
    // starts from the default ones.
    ResetStartupServices();
    // The cleanup of an earlier test's engine leaves the player paused.
    StorePlayerPauseState(kPlayerRunning);
    SetConsoleHook(&RecordConsole);

    ShellInterface shell;
    shell.getBundlePath = &BundlePathForShell;
    shell.quitApplication = &QuitForShell;
    SetShellInterface(shell);
}

void StartupTest::TearDown()
{
    SetConsoleHook(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(m_Bundle, ignored);
    s_UnremovedBundle.clear();
}

void StartupTest::WriteBundle(const BundleDescription& description)
{
    // Descriptions taken from the sample name its images and sounds relative to its folder.
    std::error_code ignored;
    // The recursive copy creates only the last folder of its target path, so the parent must exist
    // first.
    std::filesystem::create_directories(m_Bundle + "/description", ignored);
    for (const char* folder : {"textures", "audio"})
        std::filesystem::copy(std::string(VELMO_SAMPLES_DIR "/first-scene/") + folder, m_Bundle + "/description/" + folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              ignored);
    WriteBundleWithDataTool(m_Bundle, description, VELMO_DATA_TOOL);
}

void StartupTest::InitRuntime(const std::vector<std::string>& arguments)
{
    // m_Arguments points into these strings, so the store must be complete before any pointer is
    // taken: a later insertion could move them. For { "-batchmode" } the count passed is 2.
    m_ArgumentStore.assign(1, "velmo-player");
    m_ArgumentStore.insert(m_ArgumentStore.end(), arguments.begin(), arguments.end());
    m_Arguments.clear();
    for (const std::string& a : m_ArgumentStore)
        m_Arguments.push_back(a.c_str());
    InitRuntimeFromCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
}

void StartupTest::StartEngine(const BundleDescription& description)
{
    WriteBundle(description);
    StartWrittenBundle();
}

// Expects the bundle on disk already; being separate from the writing lets StartSampleEngine add
// files in between.
void StartupTest::StartWrittenBundle()
{
    InitRuntime({ "-batchmode" });
    InitEngineWithoutGraphics(m_Bundle.c_str());
    InitEngineGraphics();
    LoadFirstScene();
}

void StartupTest::StartSampleEngine(const BundleDescription& description)
{
    WriteBundle(description);
    const std::string builtin = BuiltinResourcesFolder(VELMO_DATA_TOOL, VELMO_SAMPLES_DIR "/../builtin");
    ASSERT_FALSE(builtin.empty());
    std::error_code error;
    // Merges into the Data folder the tool has just written, so this must follow WriteBundle; a
    // built-in file replaces one of the same name.
    std::filesystem::copy(builtin, m_Bundle + "/Data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    StartWrittenBundle();
}

// Counts lines, not occurrences: a line holding the fragment twice adds one, and an empty fragment
// matches every line.
int StartupTest::CountConsoleLines(const std::string& fragment) const
{
    int count = 0;
    for (const std::string& line : ConsoleLines())
        if (line.find(fragment) != std::string::npos)
            ++count;
    return count;
}
