// A frame of 10,000 draws of one triangle into a 1x1 target, each with a new
// world matrix and an alternating blend state, on the Metal device over our
// layer and on the OpenGL ES device headless: the same calls through the
// base interface. "Encode" is the time the calls and FinishRendering take;
// for Metal the figure also reports "done_ms", until the layer has run the
// committed command buffer.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// Both benchmarks follow one path: install a device, fill in the shader programs of a Scene, then
// call Prepare once, Frame in every timed iteration and Release at the end. Prepare leaves the
// target, viewport and programs bound, and Frame relies on them, changing only the matrix and the
// blend state between draws. Frame does not submit anything itself, so its caller follows it with
// FinishRendering inside the timed span. The device must stay installed until Release has
// returned.
const int kDrawsPerFrame = 10000;

bool Quiet(int, const char*, va_list) { return true; }

// Numbers names from 100 in the order they are first asked for: the first gets 100, the second
// 101, and asking for the first again gives 100. The table is static and has no lock, so ids hold
// across runs but calls must not overlap.
int32_t NameID(const char* name)
{
    static std::map<std::string, int32_t> names;
    auto found = names.find(name);
    if (found != names.end())
        return found->second;
    const int32_t id = static_cast<int32_t>(names.size()) + 100;
    names[name] = id;
    return id;
}

// The benchmark sets the programs before Prepare, which fills in the other members.
struct Scene
{
    GpuProgram* vertex = nullptr;
    GpuProgram* fragment = nullptr; // null when one program holds both stages
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    const DeviceBlendState* blends[2] = {};
    RenderSurfaceBase* color = nullptr;
};

void Prepare(GfxThreadableDevice& d, Scene& s)
{
    s.color = d.CreateRenderColorSurface(d.CreateTextureID(), 1, 1, 1, 1, 2, kGfxFormatR8G8B8A8UNorm, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, s.color, nullptr);
    d.SetRenderTargets(setup);
    d.SetViewport(RectInt(0, 0, 1, 1));
    // The corners (-1,-1), (3,-1) and (-1,3) enclose the whole clip square, whose far corner (1,1)
    // lies just on the long edge x + y = 2. The one pixel is thus covered by a single triangle.
    const float vertices[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    GfxBufferDesc desc;
    desc.size = sizeof(vertices);
    // Four floats per vertex; the stream in Frame repeats this stride and both vertex shaders read
    // a four-component position.
    desc.stride = 16;
    desc.target = kGfxBufferTargetVertex;
    s.vertices = d.CreateBuffer(desc, vertices);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 4};
    s.declaration = d.GetVertexDeclaration(layout);
    GfxBlendState blend = {};
    // The two states differ in this mask alone, 15 against 7, so alternating between them is a
    // real change of state.
    blend.renderTargets[0].renderTargetWriteMask = 15;
    s.blends[0] = d.CreateBlendState(blend);
    blend.renderTargets[0].renderTargetWriteMask = 7;
    s.blends[1] = d.CreateBlendState(blend);
    // Separate stages go into slots 0 and 1. A program holding both stages goes into slot 1 only:
    // it is first written to both, then slot 0 is cleared below.
    GpuProgram* programs[kShaderTypeCount] = {s.vertex, s.fragment != nullptr ? s.fragment : s.vertex};
    GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* values[kShaderTypeCount] = {};
    if (s.fragment == nullptr)
        programs[0] = nullptr;
    d.SetShadersThreadable(programs, parameters, values);
    // Closes the set-up work here, so that it is not submitted as part of the first timed frame.
    d.FinishRendering();
}

void Frame(GfxThreadableDevice& d, const Scene& s)
{
    Matrix4x4f m;
    m.SetIdentity();
    VertexStreamSource stream{s.vertices, 16};
    DrawBuffersRange range;
    range.vertexCount = 3;
    for (int i = 0; i < kDrawsPerFrame; ++i)
    {
        // The x translation cycles through 0 to 0.07, so no draw repeats the matrix before it, not
        // even across frames: the last index, 9999, gives 7 and the next frame starts at 0.
        // Neither vertex shader reads the matrix, so the pixel stays covered.
        m.Get(0, 3) = static_cast<float>(i & 7) * 0.01f;
        d.SetWorldMatrix(m);
        d.SetBlendState(s.blends[i & 1]);
        d.DrawBuffers(nullptr, kIndexFormatNone, &stream, 1, &range, 1, s.declaration, 1);
    }
}

// Programs and target are unbound before they are destroyed, so the device is not left with a
// binding to a deleted object. The closing FinishRendering submits what remains while the device
// still exists.
void Release(GfxThreadableDevice& d, Scene& s)
{
    GpuProgram* none[kShaderTypeCount] = {};
    GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* values[kShaderTypeCount] = {};
    d.SetShadersThreadable(none, parameters, values);
    d.DeleteBuffer(s.vertices);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, nullptr, nullptr);
    d.SetRenderTargets(setup);
    d.DestroyRenderSurface(s.color);
    d.DestroyGpuProgram(s.vertex);
    if (s.fragment != nullptr)
        d.DestroyGpuProgram(s.fragment);
    d.FinishRendering();
}

// ---- Metal

const char kMetalSource[] = "struct V { float4 p [[attribute(0)]]; };\n"
                            "vertex float4 vmain(V v [[stage_in]]) { return v.p; }\n"
                            "fragment half4 fmain() { return half4(1.0); }\n";

// Builds the blob in memory: a 4-byte offset to the source, the entry name with its terminating
// zero, then the source without one. For "vmain" the offset is 4 + 6 = 10. It can be written only
// once the name is in, hence the four bytes reserved at the start.
GpuProgram* MetalProgram(int type, const char* entry)
{
    std::vector<uint8_t> blob(4);
    blob.insert(blob.end(), entry, entry + std::strlen(entry) + 1);
    const uint32_t offset = static_cast<uint32_t>(blob.size());
    std::memcpy(blob.data(), &offset, 4);
    blob.insert(blob.end(), kMetalSource, kMetalSource + sizeof(kMetalSource) - 1);
    return CreateGpuProgramMetal(type, blob.data(), blob.size());
}

Metal::Device* SystemDevice() { return Metal::CreateSystemDefaultDevice(); }
// The new reference is handed to the autorelease pool, so the caller does not release it, but a
// pool must be in force when the hook runs.
Metal::Bundle* FrameworkBundle() { return Metal::AutoreleaseRef(Metal::Bundle::NewWithPath(Metal::kFrameworkPath)); }

void BM_MetalFrame(benchmark::State& state)
{
    // Takes what set-up and teardown autorelease outside the loop.
    Metal::AutoreleasePool outer;
    SetConsoleHook(&Quiet);
    Metal::EnableDefaultDevice();
    // Starts the error count from zero, so the figure reported below belongs to this run.
    Metal::ResetValidationErrors();
    MetalShellHooks hooks;
    hooks.getDevice = &SystemDevice;
    hooks.getFrameworkBundle = &FrameworkBundle;
    SetMetalShellHooks(hooks);
    // Created before the device and destroyed after it, so the map outlasts the device's use of
    // it.
    CreateTextureIDMap();
    GfxDeviceMetal* device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    if (device == nullptr)
    {
        state.SkipWithError("no Metal device");
        return;
    }
    SetRealGfxDevice(device);
    SetGfxDevice(device);
    Scene s;
    s.vertex = MetalProgram(23, "vmain");
    s.fragment = MetalProgram(24, "fmain");
    static_cast<GpuProgramMetal*>(s.vertex)->GetChannelMapA()[0] = 0;
    Prepare(*device, s);

    double doneSeconds = 0;
    for (auto _ : state)
    {
        // Drains after each frame; otherwise autoreleased objects of all iterations would pile up
        // until the outer pool ends.
        Metal::AutoreleasePool pool;
        const auto start = std::chrono::steady_clock::now();
        Frame(*device, s);
        // Fetched while it is still the current buffer, before FinishRendering commits it, and
        // retained so that the pointer stays valid for the wait.
        Metal::CommandBuffer* cb = Metal::RetainRef(device->GetCurrentCommandBuffer());
        device->FinishRendering();
        const auto encoded = std::chrono::steady_clock::now();
        cb->WaitUntilCompleted();
        cb->Release();
        const auto done = std::chrono::steady_clock::now();
        // Measured from the same start, so it includes encoding: 5 ms of encoding and 3 ms more
        // until completion report 5 as the iteration time and add 8 here.
        doneSeconds += std::chrono::duration<double>(done - start).count();
        state.SetIterationTime(std::chrono::duration<double>(encoded - start).count());
    }
    state.counters["done_ms"] = benchmark::Counter(doneSeconds * 1000.0 / static_cast<double>(state.iterations()));
    // Not a measured count: it shows the nominal 10,000 if the device counted any draw, and 0 if
    // it counted none.
    state.counters["draws"] = device->GetFrameStats().drawCalls > 0 ? kDrawsPerFrame : 0;
    state.counters["validation_errors"] = static_cast<double>(Metal::GetValidationErrorCount());

    Release(*device, s);
    // The global pointers are cleared before the delete, so they never refer to a destroyed
    // device.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    DestroyTextureIDMap();
    Metal::DisableDefaultDevice();
    SetMetalShellHooks(MetalShellHooks());
}

// ---- OpenGL ES

const char kGlslSource[] = "#version 300 es\n"
                           "#ifdef VERTEX\n"
                           "in vec4 _glesVertex;\n"
                           "void main() { gl_Position = _glesVertex; }\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "out highp vec4 color;\n"
                           "void main() { color = vec4(1.0); }\n"
                           "#endif\n";

HeadlessGLContext* Context()
{
    // Created on the first call and kept for later runs. A failed creation is kept as well: null
    // is returned from then on without another try.
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    return context;
}
void MakeCurrent() { MakeHeadlessGLContextCurrent(Context()); }
void ReleaseContext() { ClearCurrentGLContext(); }

void BM_GLESFrame(benchmark::State& state)
{
    if (Context() == nullptr)
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    // Starts from the hooks already installed, so only the two context hooks change.
    ShellHooksGLES hooks = GetShellHooksGLES();
    hooks.makeContextCurrent = &MakeCurrent;
    hooks.releaseContext = &ReleaseContext;
    SetShellHooksGLES(hooks);
    // OpenGL ES calls act on the calling thread's current context, so this precedes the device's
    // Init.
    MakeCurrent();
    SetConsoleHook(&Quiet);
    InitializeBuiltinParamNames();
    SetProgramParameterNameResolver(&NameID);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    GfxDeviceGLES* device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    device->Init(kGLContextLevelES30);
    SetRealGfxDevice(device);
    SetGfxDevice(device);
    Scene s;
    CreateGpuProgramOutput output;
    const core::string name("Bench/Frame");
    output.programName = &name;
    s.vertex = device->CreateGpuProgram(4, kGlslSource, sizeof(kGlslSource) - 1, output);
    // Taking the set passes its ownership here, and the frame has no use for it. This runs before
    // the null check, so a set is also freed when the program failed to build.
    if (ProgramParameterSet* set = output.TakeReflectedParameters())
        device->DestroyGpuProgramParameters(set);
    if (s.vertex == nullptr)
    {
        state.SkipWithError("the GLSL program did not build");
        return;
    }
    Prepare(*device, s);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Frame(*device, s);
        device->FinishRendering();
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    state.counters["draws"] = device->GetFrameStats().drawCalls > 0 ? kDrawsPerFrame : 0;

    Release(*device, s);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    SetProgramParameterNameResolver(nullptr);
}
} // namespace

// Manual time makes the benchmark use the values given to SetIterationTime, leaving the wait for
// completion out of the Metal figure.
BENCHMARK(BM_GLESFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetalFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
VELMO_BENCH_MAIN();
