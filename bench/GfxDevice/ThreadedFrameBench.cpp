// A frame of 10,000 device calls in a renderer's mix of state, matrices,
// constants, clears and buffer updates, on the OpenGL ES device headless
// with a 1x1 viewport: driven directly, and through the threaded client
// with its worker. For the client, "main" is the time the calling thread
// spends issuing the calls and "end to end" the time until FinishRendering
// returns; directly both are the same.
// The same frame over a counting backend that does nothing else, directly
// (mode 0), through the client without a worker (1) and with its worker
// (2): nanoseconds per call on the calling side and end to end (the
// worker's side in mode 2), and the ring's sleeps and wake-ups per frame.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <chrono>
#include <cstdarg>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "tests/GfxDevice/TestGfxDevice.h"

namespace
{
HeadlessGLContext* Context()
{
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    return context;
}
void MakeCurrent() { MakeHeadlessGLContextCurrent(Context()); }
void Release() { ClearCurrentGLContext(); }
bool Quiet(int, const char*, va_list) { return true; }

const int kCallsPerFrame = 10000;

// One frame: each group of ten calls is a matrix, three state changes, a
// constant-buffer update, a buffer update, a viewport, a scissor pair and a
// clear, which together with the group's loop stands for one draw's worth.
void Frame(GfxDevice& d, GfxBuffer* buffer, const std::vector<uint8_t>& bytes, const DeviceBlendState* blends[2],
           const DeviceDepthState* depth)
{
    Matrix4x4f m;
    m.SetIdentity();
    const float color[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    for (int i = 0; i < kCallsPerFrame / 10; ++i)
    {
        m.Get(0, 3) = static_cast<float>(i);
        d.SetWorldMatrix(m);
        d.SetBlendState(blends[i & 1]);
        d.SetDepthState(depth);
        d.SetInvertCulling((i & 2) != 0);
        d.UpdateConstantBuffer((uint64_t)64 << 32 | 500u, bytes.data(), 0);
        d.UpdateBuffer(buffer, bytes.data());
        d.SetViewport(RectInt(0, 0, 1, 1));
        d.SetScissorRect(RectInt(0, 0, 1, 1));
        d.DisableScissor();
        d.Clear(kGfxClearColor, color, 1.0f, 0);
    }
}

void Run(benchmark::State& state, bool threaded)
{
    if (Context() == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    ShellHooksGLES hooks = GetShellHooksGLES();
    hooks.makeContextCurrent = &MakeCurrent;
    hooks.releaseContext = &Release;
    SetShellHooksGLES(hooks);
    MakeCurrent();
    SetConsoleHook(&Quiet);
    GfxDeviceGLES* backend = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    backend->Init(kGLContextLevelES30);
    GfxDevice* device = backend;
    GfxDeviceClient* client = nullptr;
    if (threaded)
    {
        client = CreateGfxDeviceClientWithBackend(backend, true);
        device = client;
    }
    else
        SetRealGfxDevice(backend);
    SetGfxDevice(device);

    GfxDevice& d = *device;
    RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), 1, 1, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    d.SetRenderTargets(setup);
    GfxBufferDesc desc;
    desc.size = 64;
    desc.stride = 16;
    desc.target = kGfxBufferTargetVertex;
    std::vector<uint8_t> bytes(64, 7);
    GfxBuffer* buffer = d.CreateBuffer(desc, bytes.data());
    GfxBlendState blend = {};
    blend.renderTargets[0].renderTargetWriteMask = 15;
    const DeviceBlendState* blends[2] = {d.CreateBlendState(blend), nullptr};
    blend.renderTargets[0].renderTargetWriteMask = 7;
    blends[1] = d.CreateBlendState(blend);
    GfxDepthState depthState = {1, 4};
    const DeviceDepthState* depth = d.CreateDepthState(depthState);
    d.FinishRendering();

    double mainSeconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Frame(d, buffer, bytes, blends, depth);
        const auto issued = std::chrono::steady_clock::now();
        d.FinishRendering();
        const auto done = std::chrono::steady_clock::now();
        mainSeconds += std::chrono::duration<double>(issued - start).count();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    state.counters["main_ms"] = benchmark::Counter(mainSeconds * 1000.0 / static_cast<double>(state.iterations()));
    state.counters["calls"] = kCallsPerFrame;

    d.DeleteBuffer(buffer);
    InitRenderTargetSetup(setup, nullptr, nullptr);
    d.SetRenderTargets(setup);
    d.DestroyRenderSurface(color);
    d.FinishRendering();
    SetGfxDevice(nullptr);
    if (client != nullptr)
        VELMO_DELETE(client, kMemGfxDevice);
    else
    {
        VELMO_DELETE(backend, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
    }
    MakeCurrent();
}

// Counts the frame's calls and does nothing else with them.
class CountingDevice : public TestGfxDevice
{
public:
    void Clear(uint32_t, const float[4], float, uint32_t) override { ++calls; }
    void SetBlendState(const DeviceBlendState*) override { ++calls; }
    void SetDepthState(const DeviceDepthState*) override { ++calls; }
    void SetInvertCulling(bool) override { ++calls; }
    void SetViewport(const RectInt&) override { ++calls; }
    void SetScissorRect(const RectInt&) override { ++calls; }
    void DisableScissor() override { ++calls; }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override { ++calls; }
    void UpdateConstantBuffer(uint64_t, const void*, uint32_t) override { ++calls; }
    void SetWorldMatrix(const Matrix4x4f&) override { ++calls; }
    uint64_t calls = 0;
};

void RunCounting(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    SetConsoleHook(&Quiet);
    CountingDevice* backend = VELMO_NEW(CountingDevice, kMemGfxDevice);
    GfxDevice* device = backend;
    GfxDeviceClient* client = nullptr;
    if (mode > 0)
    {
        client = CreateGfxDeviceClientWithBackend(backend, mode == 2);
        device = client;
    }
    else
        SetRealGfxDevice(backend);
    SetGfxDevice(device);
    GfxDevice& d = *device;
    GfxBufferDesc desc;
    desc.size = 64;
    desc.stride = 16;
    desc.target = kGfxBufferTargetVertex;
    std::vector<uint8_t> bytes(64, 7);
    GfxBuffer* buffer = d.CreateBuffer(desc, bytes.data());
    GfxBlendState blend = {};
    const DeviceBlendState* blends[2] = {d.CreateBlendState(blend), nullptr};
    GfxDepthState depthState = {1, 4};
    const DeviceDepthState* depth = d.CreateDepthState(depthState);
    d.FinishRendering();
    const ThreadedStreamBuffer* ring = client != nullptr ? client->GetCurrentStream() : nullptr;
    const uint64_t sleeps0[2] = {ring ? ring->GetReaderSleeps() : 0, ring ? ring->GetWriterSleeps() : 0};
    const uint64_t wakeups0 = ring ? ring->GetWakeups() : 0;
    const uint64_t calls0 = backend->calls;

    double mainSeconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Frame(d, buffer, bytes, blends, depth);
        const auto issued = std::chrono::steady_clock::now();
        d.FinishRendering();
        const auto done = std::chrono::steady_clock::now();
        mainSeconds += std::chrono::duration<double>(issued - start).count();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["main_ns_per_call"] = mainSeconds * 1e9 / (frames * kCallsPerFrame);
    state.counters["backend_calls_per_frame"] = static_cast<double>(backend->calls - calls0) / frames;
    if (ring != nullptr)
    {
        state.counters["worker_sleeps_per_frame"] = static_cast<double>(ring->GetReaderSleeps() - sleeps0[0]) / frames;
        state.counters["main_sleeps_per_frame"] = static_cast<double>(ring->GetWriterSleeps() - sleeps0[1]) / frames;
        state.counters["wakeups_per_frame"] = static_cast<double>(ring->GetWakeups() - wakeups0) / frames;
    }

    d.DeleteBuffer(buffer);
    d.FinishRendering();
    SetGfxDevice(nullptr);
    if (client != nullptr)
        VELMO_DELETE(client, kMemGfxDevice);
    else
    {
        VELMO_DELETE(backend, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
    }
}

void BM_FrameDirect(benchmark::State& state) { Run(state, false); }
void BM_FrameThreaded(benchmark::State& state) { Run(state, true); }
} // namespace

BENCHMARK(BM_FrameDirect)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameThreaded)->UseManualTime()->Unit(benchmark::kMillisecond);
// End-to-end time per frame; mode 0 direct, 1 client, 2 client with worker.
BENCHMARK(RunCounting)->Name("BM_CountingFrame")->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);
VELMO_BENCH_MAIN();
