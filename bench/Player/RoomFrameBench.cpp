// A room of the game played headless on the virtual clock, with the game's
// script assemblies as the player carries them: the bundle in
// $VELMO_BENCH_BUNDLE (a room variant, whose boot scene starts in the room),
// on a surface of $VELMO_BENCH_SIZE (WxH, default 1x1, so the rasterizer's
// work stays out of the figure). After $VELMO_BENCH_WARMUP frames (default
// 600: the room loaded, its arrival played), frames measured two ways:
//   RoomFrame: the shell's frame body and the present, with the number of
//     registered behaviours, the managed heap growth and the engine objects
//     made per frame;
//   EmptyFrame: the same context switch and present with no player loop;
//   FaderQuad: where the room has an overlay fader, its full-screen quad
//     drawn once (and finished) on the surface, beside ClearBaseline, a
//     glClear of the same framebuffer and viewport (give the surface a real
//     size for these two, e.g. VELMO_BENCH_SIZE=1136x640).
#include "bench/Player/BenchRoomPlayer.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/Core/OverlayFader.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/GameAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using benchroom::EnvInt;

bool StartRoom()
{
    if (benchroom::RoomApp() != nullptr)
        return true;
    benchroom::RoomStart start;
    if (const char* size = getenv("VELMO_BENCH_SIZE"))
        if (sscanf(size, "%dx%d", &start.width, &start.height) != 2 || start.width < 1 || start.height < 1)
            return false;
    if (!benchroom::StartRoomPlayer(start))
        return false;
    benchroom::RunFrames(EnvInt("VELMO_BENCH_WARMUP", 600));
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
            ScopedEAGLContextSwitch scope(benchroom::RoomApp()->mainDisplay()->surface());
            benchmark::ClobberMemory();
        }
        DisplayManager::Instance()->present();
    }
}
// The framebuffer and viewport the fader's quad went to, for the clear.
GLint s_FaderTarget = -1;
GLint s_FaderViewport[4] = {};

void FaderQuad(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle");
        return;
    }
    Game::Overlay::ScreenFader* fader = Game::Overlay::ScreenFader::instance;
    if (fader == nullptr)
    {
        state.SkipWithError("the room has no overlay fader");
        return;
    }
    ScopedEAGLContextSwitch scope(benchroom::RoomApp()->mainDisplay()->surface());
    for (auto _ : state)
    {
        fader->DrawOverlay();
        glFinish();
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s_FaderTarget);
    glGetIntegerv(GL_VIEWPORT, s_FaderViewport);
    state.counters["pixels"] = static_cast<double>(s_FaderViewport[2]) * s_FaderViewport[3];
}

void ClearBaseline(benchmark::State& state)
{
    if (s_FaderTarget < 0)
    {
        state.SkipWithError("the fader's quad did not run first");
        return;
    }
    ScopedEAGLContextSwitch scope(benchroom::RoomApp()->mainDisplay()->surface());
    GLint framebuffer = 0, viewport[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_FaderTarget));
    glViewport(s_FaderViewport[0], s_FaderViewport[1], s_FaderViewport[2], s_FaderViewport[3]);
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }
    // The device keeps its own view of the bindings.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    state.counters["pixels"] = static_cast<double>(s_FaderViewport[2]) * s_FaderViewport[3];
}
} // namespace

BENCHMARK(RoomFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(FaderQuad)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClearBaseline)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
