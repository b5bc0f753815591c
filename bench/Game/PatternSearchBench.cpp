// The pattern search over a hierarchy of engine objects, beside a plain
// walk doing the same matching: `FindDescendantByPattern` (its pattern
// compiled once per call, then tested on each name in pre-order through the
// scripting wrappers) over trees of 100 to 10,000 nodes, against one
// std::regex compiled beforehand and reused over the same nodes' native
// transforms and names. Only the last node in pre-order matches, so both
// walk the whole tree.
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Helpers/TransformHelpers.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const char* const kPattern = "^Target_[0-9]+$";

void StartEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    xentra_domain_get();
    RegisterAllInternalCalls();
    DeclareVelmoEngineAssembly();
    DeclareGameScriptsAssembly();
    StartScriptHostEngine();
    const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoGame.dll"};
    CreateScriptHostMonoManager(assemblies, 3);
}

VelmoEngine::Transform* NewNode(const std::string& name, VelmoEngine::Transform* parent)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    go->CtorWithName(xentra_string_new(name.c_str()));
    VelmoEngine::Transform* t = VelmoEngine::Transform::Of(go->get_transform());
    if (parent)
        t->SetParent(parent, false);
    return t;
}

// A tree of the given size, four children a node, filled breadth first
// (node i's children are 4i + 1 to 4i + 4); the last node in pre-order is
// the one the pattern matches.
VelmoEngine::Transform* BuildTree(int nodes)
{
    int last = 0;
    while (4 * last + 1 < nodes)
        last = std::min(4 * last + 4, nodes - 1);
    std::vector<VelmoEngine::Transform*> all;
    for (int i = 0; i < nodes; ++i)
        all.push_back(NewNode(i == last ? "Target_7" : "Node_" + std::to_string(i), i == 0 ? nullptr : all[(i - 1) / 4]));
    return all[0];
}

::Transform* Native(VelmoEngine::Transform* t) { return static_cast<::Transform*>(t->m_NativeObject); }

::Transform* PlainFind(::Transform* t, const std::regex& pattern)
{
    if (std::regex_search(std::string(t->GetGameObject().GetName()), pattern))
        return t;
    for (size_t i = 0; i < t->GetChildrenCount(); ++i)
        if (::Transform* found = PlainFind(t->GetChild(static_cast<int>(i)), pattern))
            return found;
    return nullptr;
}

VelmoEngine::Transform* TreeOf(int nodes)
{
    StartEngine();
    static std::map<int, VelmoEngine::Transform*> trees;
    VelmoEngine::Transform*& tree = trees[nodes];
    if (!tree)
        tree = BuildTree(nodes);
    return tree;
}

void BM_FindDescendantByPattern(benchmark::State& state)
{
    VelmoEngine::Transform* root = TreeOf(static_cast<int>(state.range(0)));
    XentraString* pattern = xentra_string_new(kPattern);
    for (auto _ : state)
    {
        VelmoEngine::Transform* found = Game::FindDescendantByPattern(root, pattern, true);
        if (!found)
            state.SkipWithError("the pattern matched nothing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindDescendantByPattern)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BaselineCompiledRegexWalk(benchmark::State& state)
{
    ::Transform* root = Native(TreeOf(static_cast<int>(state.range(0))));
    const std::regex pattern(kPattern, std::regex::ECMAScript);
    for (auto _ : state)
    {
        ::Transform* found = PlainFind(root, pattern);
        if (!found)
            state.SkipWithError("the pattern matched nothing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BaselineCompiledRegexWalk)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
