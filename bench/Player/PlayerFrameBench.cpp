// The player started headless on a bundle (the sample, or $VELMO_BENCH_BUNDLE)
// as the process entry starts it, then frames measured three ways:
//   PlayerFrame: the shell's frame body (player loop) followed by the present;
//   PlayerLoopOnly: the frame body, presents suppressed;
//   EmptyFrame: the same context switch and present with no player loop
//     (the baseline the player loop adds to).
#include "Classes/DeviceSettings.h"
#include "Classes/ShellBindings.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Graphics/Drawing/SplashScreen.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdlib>

namespace
{
    ShellRunLoop* gLoop = nullptr;
    VelmoAppController* gApp = nullptr;

    void StartPlayer()
    {
        if (gApp != nullptr)
            return;
        const char* bundle = getenv("VELMO_BENCH_BUNDLE");
        Shell::SetBundlePath(bundle != nullptr ? bundle : VELMO_SAMPLE_BUNDLE);
        InstallShellInterface();
        // Frames of the scene, not of the sample's splash screen.
        SetSplashScreenSuppressed(true);
        const char* argv[] = {"velmo-player"};
        InitRuntimeFromCommandLine(1, argv);
        SetVirtualClockStep(1.0 / 60.0);
        gLoop = new ShellRunLoop();
        VelmoAppSettings settings;
        settings.bundlePath = Shell::GetBundlePath();
        settings.headless = true;
        settings.fixedStep = 1.0 / 60.0;
        gApp = new VelmoAppController(*gLoop, settings);
        gApp->didFinishLaunching();
        // Activation, then the start with its two frames.
        gLoop->RunPass();
        gLoop->RunPass();
    }

    void PlayerFrame(benchmark::State& state)
    {
        StartPlayer();
        for (auto _ : state)
        {
            RunEngineFrame();
            DisplayManager::Instance()->present();
        }
    }

    void PlayerLoopOnly(benchmark::State& state)
    {
        StartPlayer();
        gApp->setPresentSuppressed(true);
        for (auto _ : state)
            RunEngineFrame();
        gApp->setPresentSuppressed(false);
    }

    void EmptyFrame(benchmark::State& state)
    {
        StartPlayer();
        for (auto _ : state)
        {
            {
                ScopedEAGLContextSwitch scope(gApp->mainDisplay()->surface());
                benchmark::ClobberMemory();
            }
            DisplayManager::Instance()->present();
        }
    }
}

BENCHMARK(PlayerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerLoopOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
