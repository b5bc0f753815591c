#include "tests/Startup/StartupFixture.h"

#include <sys/wait.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/PlayerStartup.h"
#include "Runtime/Misc/Startup/ShellInterface.h"

using nlohmann::json;

namespace
{
std::string s_BundlePath;

const char* BundlePathForShell()
{
    return s_BundlePath.c_str();
}

void QuitForShell()
{
    ++ShellQuitCount();
}

// Console lines are kept and, for death tests, echoed to stderr; the
// console itself prints nothing more.
bool RecordConsole(int, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    ConsoleLines().push_back(buffer);
    fputs(buffer, stderr);
    return false;
}

// Two game objects (a root and its child) or one, each with a transform.
json Scene(const char* file, const char* rootName, const char* childName)
{
    json scene = json::parse(R"({"objects": [
        {"class": "GameObject", "pathID": 1, "fields": {"m_IsActive": true, "m_Component": [{"component": {"pathID": 2}}]}},
        {"class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1}}}]})");
    scene["file"] = file;
    scene["objects"][0]["fields"]["m_Name"] = rootName;
    if (childName)
    {
        scene["objects"][1]["fields"]["m_Children"] = json::parse(R"([{"pathID": 4}])");
        scene["objects"].push_back(json::parse(R"({"class": "GameObject", "pathID": 3, "fields": {"m_IsActive": true,
            "m_Component": [{"component": {"pathID": 4}}]}})"));
        scene["objects"].back()["fields"]["m_Name"] = childName;
        scene["objects"].push_back(json::parse(R"({"class": "Transform", "pathID": 4, "fields": {
            "m_GameObject": {"pathID": 3}, "m_Father": {"pathID": 2}}})"));
    }
    return scene;
}

json PreloadOnly(const char* file)
{
    json description = json::parse(R"({"objects": [{"class": "PreloadData", "pathID": 1}]})");
    description["file"] = file;
    return description;
}
}

std::vector<std::string>& ConsoleLines()
{
    static std::vector<std::string> s_Lines;
    return s_Lines;
}

int& ShellQuitCount()
{
    static int s_Count = 0;
    return s_Count;
}

BundleDescription DefaultDescription()
{
    BundleDescription d;
    d["globalgamemanagers"] = json::parse(R"({"file": "globalgamemanagers", "objects": [
        {"class": "PlayerSettings", "pathID": 1, "fields": {"companyName": "Velmo Tests", "productName": "Start-up"}},
        {"class": "InputManager", "pathID": 2},
        {"class": "TagManager", "pathID": 3},
        {"class": "TimeManager", "pathID": 8},
        {"class": "BuildSettings", "pathID": 11, "fields": {
            "scenes": ["Assets/Scenes/First.velmo", "Assets/Scenes/Second.velmo"], "m_Version": "3042.7.5f2"}},
        {"class": "RuntimeInitializeOnLoadManager", "pathID": 19}]})");
    d["globalgamemanagers.assets"] = PreloadOnly("globalgamemanagers.assets");
    d["level0"] = Scene("level0", "World", "Ground");
    d["level1"] = Scene("level1", "Elsewhere", nullptr);
    d["sharedassets0.assets"] = PreloadOnly("sharedassets0.assets");
    return d;
}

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
    char pattern[] = "/tmp/velmo-startup-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_Bundle = pattern;
    s_BundlePath = m_Bundle;
    ConsoleLines().clear();
    ShellQuitCount() = 0;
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
}

void StartupTest::WriteBundle(const BundleDescription& description)
{
    const std::string descriptionDir = m_Bundle + "/description";
    std::filesystem::create_directories(descriptionDir);
    for (const auto& entry : description)
        std::ofstream(descriptionDir + "/" + entry.first + ".json") << entry.second.dump(1);
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + VELMO_DATA_TOOL + "' build '" + descriptionDir + "' '" +
                                m_Bundle + "/Data' > '" + m_Bundle + "/tool.log' 2>&1";
    const int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the data tool refused the description; see " << m_Bundle << "/tool.log";
}

void StartupTest::InitRuntime(const std::vector<std::string>& arguments)
{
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
    InitRuntime({ "-batchmode" });
    InitEngineWithoutGraphics(m_Bundle.c_str());
    InitEngineGraphics();
    LoadFirstScene();
}

int StartupTest::CountConsoleLines(const std::string& fragment) const
{
    int count = 0;
    for (const std::string& line : ConsoleLines())
        if (line.find(fragment) != std::string::npos)
            ++count;
    return count;
}

GameObject* StartupTest::FindGameObject(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects);
    for (Object* o : objects)
        if (strcmp(o->GetName(), name) == 0)
            return static_cast<GameObject*>(o);
    return nullptr;
}
