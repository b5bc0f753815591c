// A room of the game played headless on the virtual clock, with the game's
// script assemblies as the player carries them: the bundle in
// $VELMO_BENCH_BUNDLE (a room variant, whose boot scene starts in the room),
// on a surface of $VELMO_BENCH_SIZE (WxH, default 1x1, so the rasterizer's
// work stays out of the figure). After $VELMO_BENCH_WARMUP frames (default
// 600: the room loaded, its arrival played), frames measured two ways:
//   RoomFrame: the shell's frame body and the present, with the number of
//     registered behaviours, the managed heap growth and the engine objects
//     made per frame;
//   EmptyFrame: the same context switch and present with no player loop.
#include "Assets/External/BrixReachKit/Plugins/iOS/BNShellHooks.h"
#include "Classes/DeviceSettings.h"
#include "Classes/ShellBindings.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/VelmoEngine.UI/UIAssembly.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Drawing/SplashScreen.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Utilities/Random.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
ShellRunLoop* gLoop = nullptr;
VelmoAppController* gApp = nullptr;

int EnvInt(const char* name, int fallback)
{
    const char* value = getenv(name);
    return value != nullptr ? atoi(value) : fallback;
}

bool StartRoom()
{
    if (gApp != nullptr)
        return true;
    const char* bundle = getenv("VELMO_BENCH_BUNDLE");
    if (bundle == nullptr)
        return false;
    int width = 1, height = 1;
    if (const char* size = getenv("VELMO_BENCH_SIZE"))
        if (sscanf(size, "%dx%d", &width, &height) != 2 || width < 1 || height < 1)
            return false;
    Shell::SetBundlePath(bundle);
    DeclareGameScriptsAssembly();
    DeclareVelmoEngineUIAssembly();
    InstallShellInterface();
    InstallCameraCommandBufferHooks();
    SetSplashScreenSuppressed(true);
    const char* argv[] = {"velmo-player"};
    InitRuntimeFromCommandLine(1, argv);
    SetVirtualClockStep(1.0 / 60.0);
    SeedGlobalRandom(0x5eed1234u);
    gLoop = new ShellRunLoop();
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = true;
    settings.fixedStep = 1.0 / 60.0;
    settings.width = width;
    settings.height = height;
    gApp = new VelmoAppController(*gLoop, settings);
    BrixReachKitInstall();
    gApp->didFinishLaunching();
    gLoop->RunPass();
    gLoop->RunPass();
    for (int i = EnvInt("VELMO_BENCH_WARMUP", 600); i > 0; --i)
    {
        RunEngineFrame();
        DisplayManager::Instance()->present();
    }
    return true;
}

void RoomFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle (or VELMO_BENCH_SIZE is not WxH)");
        return;
    }
    const int64_t heap = xentra_gc_get_used_size();
    const int32_t objects = GetLoadedObjectCount();
    for (auto _ : state)
    {
        RunEngineFrame();
        DisplayManager::Instance()->present();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["behaviours"] = Game::BehaviourRegistry::Count();
    state.counters["managed_bytes_per_frame"] = static_cast<double>(xentra_gc_get_used_size() - heap) / frames;
    state.counters["objects_made_per_frame"] = static_cast<double>(GetLoadedObjectCount() - objects) / frames;
}

void EmptyFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return;
    }
    for (auto _ : state)
    {
        {
            ScopedEAGLContextSwitch scope(gApp->mainDisplay()->surface());
            benchmark::ClobberMemory();
        }
        DisplayManager::Instance()->present();
    }
}
} // namespace

BENCHMARK(RoomFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
