// The engine started through its entry points (no graphics device) on a
// bundle written by the data tool: level0 holds one game object, level1
// 10,000 game objects with transforms (100 roots of 99 children each).
//
// - An engine frame (PlayerLoopFrame with every player slot and the global
//   managers, first scene loaded) beside the pass over an empty slot table.
// - level1 loaded as a scene (additive, synchronous: read on the preload
//   thread, integrated, woken, its roots added to the scene) beside the
//   persistent manager's whole-file read of the same file alone (objects
//   read, registered and woken, no scene).
// Between iterations the objects are destroyed and the file is closed, so
// every iteration reads the file again.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

using nlohmann::json;

namespace
{
enum { kRoots = 100, kChildrenPerRoot = 99 };

std::string s_Bundle;

const char* BundlePath()
{
    return s_Bundle.c_str();
}

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

json GameObjectEntry(int pathID, const std::string& name, int transformID)
{
    json go = json::parse(R"({"class": "GameObject", "fields": {"m_IsActive": true, "m_Component": [{"component": {}}]}})");
    go["pathID"] = pathID;
    go["fields"]["m_Name"] = name;
    go["fields"]["m_Component"][0]["component"]["pathID"] = transformID;
    return go;
}

json SceneOf(const char* file, const char* rootPrefix, int roots, int childrenPerRoot)
{
    json objects = json::array();
    int next = 1;
    for (int r = 0; r < roots; ++r)
    {
        const int rootGO = next++;
        const int rootTransform = next++;
        json rootT = json::parse(R"({"class": "Transform", "fields": {"m_Children": []}})");
        rootT["pathID"] = rootTransform;
        rootT["fields"]["m_GameObject"]["pathID"] = rootGO;
        objects.push_back(GameObjectEntry(rootGO, rootPrefix + std::to_string(r), rootTransform));
        for (int c = 0; c < childrenPerRoot; ++c)
        {
            const int go = next++;
            const int transform = next++;
            objects.push_back(GameObjectEntry(go, "Child" + std::to_string(c), transform));
            json t = json::parse(R"({"class": "Transform", "fields": {}})");
            t["pathID"] = transform;
            t["fields"]["m_GameObject"]["pathID"] = go;
            t["fields"]["m_Father"]["pathID"] = rootTransform;
            t["fields"]["m_LocalPosition"] = { { "x", c }, { "y", r }, { "z", 0 } };
            objects.push_back(t);
            rootT["fields"]["m_Children"].push_back({ { "pathID", transform } });
        }
        objects.push_back(rootT);
    }
    return json{ { "file", file }, { "objects", objects } };
}

void WriteDescription(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/globalgamemanagers.json") << R"({"file": "globalgamemanagers", "objects": [
        {"class": "PlayerSettings", "pathID": 1},
        {"class": "InputManager", "pathID": 2},
        {"class": "TagManager", "pathID": 3},
        {"class": "GraphicsSettings", "pathID": 7},
        {"class": "TimeManager", "pathID": 8},
        {"class": "BuildSettings", "pathID": 11, "fields": {
            "scenes": ["Assets/Scenes/Small.velmo", "Assets/Scenes/Large.velmo"], "m_Version": "3042.7.5f2"}},
        {"class": "QualitySettings", "pathID": 12},
        {"class": "RuntimeInitializeOnLoadManager", "pathID": 19}]})";
    std::ofstream(folder + "/globalgamemanagers.assets.json")
        << R"({"file": "globalgamemanagers.assets", "objects": [{"class": "PreloadData", "pathID": 1}]})";
    std::ofstream(folder + "/sharedassets0.assets.json")
        << R"({"file": "sharedassets0.assets", "objects": [{"class": "PreloadData", "pathID": 1}]})";
    std::ofstream(folder + "/level0.json") << SceneOf("level0", "Small", 1, 0).dump();
    std::ofstream(folder + "/level1.json") << SceneOf("level1", "Root", kRoots, kChildrenPerRoot).dump();
}

// Writes the bundle and starts the engine once for the whole run.
bool StartEngineOnce()
{
    static bool s_Started = false;
    if (s_Started)
        return true;
    char pattern[] = "/tmp/velmo-startup-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    s_Bundle = pattern;
    WriteDescription(s_Bundle + "/description");
    const std::string command = std::string("'") + VELMO_DATA_TOOL + "' build '" + s_Bundle + "/description' '" + s_Bundle + "/Data' >/dev/null 2>&1";
    const int status = system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        fprintf(stderr, "the data tool could not write the benchmark bundle\n");
        return false;
    }

    SetConsoleHook(&QuietConsole);
    ShellInterface shell;
    shell.getBundlePath = &BundlePath;
    SetShellInterface(shell);
    static const char* s_Arguments[] = { "bench_startup" };
    InitRuntimeFromCommandLine(1, s_Arguments);
    InitEngineWithoutGraphics(s_Bundle.c_str());
    InitEngineGraphics();
    LoadFirstScene();
    s_Started = true;
    return true;
}

// Destroys the hierarchies of level1 (roots named "Root...") the way a
// scene unload does, root by root, each root re-resolved by id.
void DestroyLevel1Hierarchies()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int32_t id : ids)
    {
        GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id));
        if (go && strncmp(go->GetName(), "Root", 4) == 0)
            DestroyObjectImmediate(go);
    }
}

void BM_EmptySlotTablePass(benchmark::State& state)
{
    PlayerLoopCallbacks saved = GetPlayerLoopCallbacks();
    ResetPlayerLoopState();
    for (auto _ : state)
        PlayerLoop();
    GetPlayerLoopCallbacks() = saved;
}

void BM_EngineFrame(benchmark::State& state)
{
    if (!StartEngineOnce())
    {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state)
    {
        BeforePlayerLoopFrame();
        PlayerLoopFrame();
    }
}

void BM_SerializedFileReadAlone(benchmark::State& state)
{
    if (!StartEngineOnce())
    {
        state.SkipWithError("no engine");
        return;
    }
    const core::string path("level1");
    for (auto _ : state)
    {
        GetPersistentManager()->LoadWholeFile(path);
        state.PauseTiming();
        DestroyLevel1Hierarchies();
        GetPersistentManager()->UnloadFileOfPath(path, true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRoots * (kChildrenPerRoot + 1));
}

void BM_SceneLoad(benchmark::State& state)
{
    if (!StartEngineOnce())
    {
        state.SkipWithError("no engine");
        return;
    }
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    const core::string level("level1");
    for (auto _ : state)
    {
        RuntimeScene* scene = scenes.LoadSceneSync(core::string("Assets/Scenes/Large.velmo"), level, core::string("sharedassets1.assets"), 1,
                                                   kLoadSceneAdditive);
        state.PauseTiming();
        if (!scene || scene->GetRootCount() != kRoots)
        {
            state.SkipWithError("the scene did not load");
            break;
        }
        scenes.UnloadScene(scene);
        GetPersistentManager()->UnloadFileOfPath(level, true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRoots * (kChildrenPerRoot + 1));
}
}

BENCHMARK(BM_EmptySlotTablePass);
BENCHMARK(BM_EngineFrame);
BENCHMARK(BM_SerializedFileReadAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bundle is written once per run into the temporary folder and removed
// when the run ends, also when a benchmark failed.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!s_Bundle.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(s_Bundle, error);
    }
    return 0;
}
