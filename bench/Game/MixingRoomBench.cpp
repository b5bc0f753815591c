// The mixing room's palette in process, beside a plain baseline doing the
// same work: the palette grid's build (the texture's pixels read back and
// cut into 64 cells of four colours) at 16 x 16 and 256 x 256 against a
// memcpy of the same pixels.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "tests/GfxDevice/TestGfxDevice.h"

namespace
{
::MonoBehaviour* AddScript(const char* name, XentraClass* klass)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    ::MonoBehaviour* behaviour =
        static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(klass);
    go->AddComponent(behaviour);
    return behaviour;
}

struct World
{
    Game::PaletteTextureGrid* grid = nullptr;
    VelmoEngine::Texture2D* small = nullptr;
    VelmoEngine::Texture2D* large = nullptr;

    World()
    {
        xentra_domain_get();
        RegisterAllInternalCalls();
        RegisterRenderingInternalCalls();
        DeclareVelmoEngineAssembly();
        DeclareGameScriptsAssembly();
        StartScriptHostEngine(&RegisterTextureClasses);
        static TestGfxDevice device;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoGame.dll"};
        CreateScriptHostMonoManager(assemblies, 3);
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame.dll"));
        grid = static_cast<Game::PaletteTextureGrid*>(AddScript("Palette", xentra_class_from_name(image, "", "PaletteTextureGrid"))->GetInstance());
        small = Texture(16);
        large = Texture(256);
        xentra_gchandle_new(small, false);
        xentra_gchandle_new(large, false);
    }

    static VelmoEngine::Texture2D* Texture(int size)
    {
        VelmoEngine::Texture2D* t = xentra_new<VelmoEngine::Texture2D>();
        t->CtorWithSize(size, size);
        return t;
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_PaletteGridBuild(benchmark::State& st)
{
    World& w = TheWorld();
    w.grid->texture = st.range(0) == 16 ? w.small : w.large;
    for (auto _ : st)
    {
        w.grid->Build();
        benchmark::DoNotOptimize(w.grid->cells.Length());
    }
    st.SetItemsProcessed(st.iterations() * st.range(0) * st.range(0));
}
BENCHMARK(BM_PaletteGridBuild)->Arg(16)->Arg(256);

void BM_BaselinePixelMemcpy(benchmark::State& st)
{
    const size_t n = static_cast<size_t>(st.range(0) * st.range(0));
    std::vector<VelmoEngine::Color> source(n, VelmoEngine::Color{0.5f, 0.25f, 0.75f, 1.0f}), copy(n);
    for (auto _ : st)
    {
        std::memcpy(copy.data(), source.data(), n * sizeof(VelmoEngine::Color));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * st.range(0) * st.range(0));
}
BENCHMARK(BM_BaselinePixelMemcpy)->Arg(16)->Arg(256);
} // namespace

BENCHMARK_MAIN();
