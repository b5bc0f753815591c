// A room of the game played headless on the virtual clock, with the game's
// script assemblies as the player carries them: the bundle in
// $VELMO_BENCH_BUNDLE (a room variant, whose boot scene starts in the room),
// on a surface of $VELMO_BENCH_SIZE (WxH, default 1x1, so the rasterizer's
// work stays out of the figure). After $VELMO_BENCH_WARMUP frames (default
// 600: the room loaded, its arrival played), frames measured two ways:
//   RoomFrame: the shell's frame body and the present, with the number of
//     registered behaviours, the managed bytes allocated (the collector's
//     running total, which a collection does not take back) and the engine
//     objects made per frame;
//   PlayedFrames: with $VELMO_BENCH_INPUT naming one of the room's input
//     scripts (game/input/), the room is played by it from its first frame
//     as the player plays --input, on a 1024 x 768 surface (the script's
//     window pixels) unless $VELMO_BENCH_SIZE says otherwise, and the
//     warm-up lasts at least until its last event. Its counters are the
//     frames from the script's first event to its last (the last, often a
//     door's tap that leaves the room, stays out) and the managed bytes
//     they allocated a frame (the running total grows by a thread's whole
//     free list at a time, so only the mean over many frames means much);
//   EmptyFrame: the same context switch and present with no player loop;
//   FaderQuad: where the room has an overlay fader, its full-screen quad
//     drawn once (and finished) on the surface at the fader's colour
//     (FaderQuadOpaque: at alpha 1), beside ClearBaseline, a
//     glClear of the same framebuffer and viewport (give the surface a real
//     size for these, e.g. VELMO_BENCH_SIZE=1136x640), and PlainQuad
//     (PlainQuadOpaque), the work the quad asks: a plain GLES program
//     drawing one full-screen quad of the fader's colour with the blend
//     state the fader's draw left (blending off for the opaque one), no
//     depth test, into the same framebuffer and viewport.
#include "bench/Player/BenchRoomPlayer.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/Core/OverlayFader.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/GameAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellInputScript.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using benchroom::EnvInt;
using benchroom::ManagedBytesAllocated;

// The input script's span and what each of its frames allocated.
ShellInputScript s_Script;
bool s_Played = false;
std::vector<uint64_t> s_PlayedBytes;

// The script's first and last event times.
bool ScriptSpan(double& first, double& last)
{
    first = 1e300, last = -1e300;
    for (const ShellInputTouch& e : s_Script.events)
        first = std::min(first, e.time), last = std::max(last, e.time);
    for (const ShellInputWindowEvent& e : s_Script.windowEvents)
        first = std::min(first, e.time), last = std::max(last, e.time);
    return first <= last;
}

// Frames up to the script's last event, each frame's managed bytes kept
// from its first event on.
void PlayScript()
{
    double first = 0, last = 0;
    if (!ScriptSpan(first, last))
        return;
    s_Played = true;
    const ShellDisplayLink* link = benchroom::RoomApp()->velmoDisplayLink();
    while (link->GetTime() < last)
    {
        const bool counted = link->GetTime() >= first;
        const uint64_t before = ManagedBytesAllocated();
        benchroom::RunFrames(1);
        if (counted)
            s_PlayedBytes.push_back(ManagedBytesAllocated() - before);
    }
}

bool StartRoom()
{
    if (benchroom::RoomApp() != nullptr)
        return true;
    benchroom::RoomStart start;
    const char* input = getenv("VELMO_BENCH_INPUT");
    if (input != nullptr)
    {
        if (!LoadShellInputScript(input, s_Script))
            return false;
        start.input = &s_Script;
        start.width = 1024;
        start.height = 768;
    }
    if (const char* size = getenv("VELMO_BENCH_SIZE"))
        if (sscanf(size, "%dx%d", &start.width, &start.height) != 2 || start.width < 1 || start.height < 1)
            return false;
    if (!benchroom::StartRoomPlayer(start))
        return false;
    uint64_t frames = 0;
    if (input != nullptr)
    {
        PlayScript();
        frames = s_PlayedBytes.size();
    }
    const int warmup = EnvInt("VELMO_BENCH_WARMUP", 600);
    benchroom::RunFrames(warmup > static_cast<int>(frames) ? warmup - static_cast<int>(frames) : 0);
    return true;
}

void RoomFrame(benchmark::State& state)
{
    if (!StartRoom())
    {
        state.SkipWithError("VELMO_BENCH_BUNDLE names no room bundle (or VELMO_BENCH_SIZE is not WxH, or VELMO_BENCH_INPUT no input script)");
        return;
    }
    const uint64_t allocated = ManagedBytesAllocated();
    const int32_t objects = GetLoadedObjectCount();
    for (auto _ : state)
    {
        RunEngineFrame();
        DisplayManager::Instance()->present();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["behaviours"] = Game::BehaviourRegistry::Count();
    state.counters["managed_bytes_per_frame"] = static_cast<double>(ManagedBytesAllocated() - allocated) / frames;
    state.counters["objects_made_per_frame"] = static_cast<double>(GetLoadedObjectCount() - objects) / frames;
}

void PlayedFrames(benchmark::State& state)
{
    if (!StartRoom() || !s_Played || s_PlayedBytes.empty())
    {
        state.SkipWithError("no room bundle, or VELMO_BENCH_INPUT names no input script with events");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s_PlayedBytes.data());
    uint64_t total = 0;
    for (uint64_t bytes : s_PlayedBytes)
        total += bytes;
    state.counters["played_frames"] = static_cast<double>(s_PlayedBytes.size());
    state.counters["managed_bytes_per_frame"] = static_cast<double>(total) / static_cast<double>(s_PlayedBytes.size());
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
// The framebuffer and viewport the fader's quad went to, for the clear,
// and its blend state and colour, for the plain quad.
GLint s_FaderTarget = -1;
GLint s_FaderViewport[4] = {};
GLboolean s_FaderBlend = GL_FALSE;
GLint s_FaderBlendFactors[4] = {};
VelmoEngine::Color s_FaderColour{};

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
    s_FaderBlend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s_FaderBlendFactors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &s_FaderBlendFactors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s_FaderBlendFactors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s_FaderBlendFactors[3]);
    s_FaderColour = fader->GetColor();
    state.counters["pixels"] = static_cast<double>(s_FaderViewport[2]) * s_FaderViewport[3];
}

// The same quad opaque (the fader's colour at alpha 1), as a fade to a
// colour ends: no blending, so each pixel is written without being read.
void FaderQuadOpaque(benchmark::State& state)
{
    Game::Overlay::ScreenFader* fader = StartRoom() ? Game::Overlay::ScreenFader::instance : nullptr;
    if (fader == nullptr)
    {
        state.SkipWithError("no room bundle, or the room has no overlay fader");
        return;
    }
    ScopedEAGLContextSwitch scope(benchroom::RoomApp()->mainDisplay()->surface());
    const VelmoEngine::Color colour = fader->GetColor();
    fader->SetColor(false, VelmoEngine::Color{colour.r, colour.g, colour.b, 1.0f});
    for (auto _ : state)
    {
        fader->DrawOverlay();
        glFinish();
    }
    fader->SetColor(!fader->visible, colour);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    state.counters["pixels"] = static_cast<double>(viewport[2]) * viewport[3];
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

GLuint CompileStage(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A program of one colour and a buffer of one full-screen quad (two
// triangles in clip space), as a plain GLES program draws it.
struct PlainQuadProgram
{
    GLuint program = 0, buffer = 0, array = 0;
    GLint colour = -1;
    bool Make()
    {
        const GLuint vs = CompileStage(GL_VERTEX_SHADER, "#version 300 es\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n");
        const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, "#version 300 es\nprecision mediump float;\nuniform vec4 c;\nout vec4 o;\n"
                                                           "void main() { o = c; }\n");
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "p");
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        colour = glGetUniformLocation(program, "c");
        const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        return linked == GL_TRUE && colour >= 0;
    }
    ~PlainQuadProgram()
    {
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &array);
        glDeleteProgram(program);
    }
};

void DrawPlainQuad(benchmark::State& state, bool opaque)
{
    if (s_FaderTarget < 0)
    {
        state.SkipWithError("the fader's quad did not run first");
        return;
    }
    ScopedEAGLContextSwitch scope(benchroom::RoomApp()->mainDisplay()->surface());
    {
        PlainQuadProgram quad;
        if (!quad.Make())
        {
            state.SkipWithError("the plain program did not link");
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_FaderTarget));
        glViewport(s_FaderViewport[0], s_FaderViewport[1], s_FaderViewport[2], s_FaderViewport[3]);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (opaque || !s_FaderBlend)
            glDisable(GL_BLEND);
        else
        {
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFuncSeparate(s_FaderBlendFactors[0], s_FaderBlendFactors[1], s_FaderBlendFactors[2], s_FaderBlendFactors[3]);
        }
        glUseProgram(quad.program);
        glUniform4f(quad.colour, s_FaderColour.r, s_FaderColour.g, s_FaderColour.b, opaque ? 1.0f : s_FaderColour.a);
        for (auto _ : state)
        {
            glDrawArrays(GL_TRIANGLES, 0, 6);
            glFinish();
        }
    }
    // The device's cached state no longer matches: it sets all again.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->InvalidateState();
    state.counters["pixels"] = static_cast<double>(s_FaderViewport[2]) * s_FaderViewport[3];
}

void PlainQuad(benchmark::State& state)
{
    DrawPlainQuad(state, false);
}

void PlainQuadOpaque(benchmark::State& state)
{
    DrawPlainQuad(state, true);
}
} // namespace

BENCHMARK(RoomFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayedFrames)->Iterations(1);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(FaderQuad)->Unit(benchmark::kMicrosecond);
BENCHMARK(FaderQuadOpaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClearBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainQuad)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainQuadOpaque)->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
