// 10,000 draws of 10 materials (two shaders, five colours each) through
// Material::SetPass and the device's DrawBuffers on the headless OpenGL ES 3
// device, beside a raw OpenGL ES loop issuing the same draws with only the
// state changes they need, in the same run on the same context. Both draw
// into a 1x1 target, so rasterisation stays out of the figures; glFinish
// runs outside the timed loop. The draws interleave the materials (i % 10),
// so every engine draw applies a pass. Reported per draw: nanoseconds and
// GL calls.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "bench/Shaders/GLCallCounter.h"
#include "tests/Camera/TestShaders.h"

namespace
{
// StartOnce builds one GL context, device, render target, quad, set of materials and list of world
// matrices, which both benchmarks share through these statics. The engine loop goes through
// SetPass, SetWorldMatrix and DrawBuffers, while the raw loop makes its own programs and buffers
// and calls the same GL interface directly. Since the counting wrappers sit in that interface,
// both loops are counted alike, as a difference of g_Calls around the draws. Report turns time and
// count into per-draw figures. The raw benchmark must leave the context usable for the device, so
// it ends by clearing up and invalidating the device's state.
const int kDraws = 10000;
const int kMaterials = 10;

GfxDeviceGLES* s_Device = nullptr;
std::vector<Material*> s_Materials;
std::vector<Matrix4x4f> s_World;
GfxBuffer* s_Vertices = nullptr;
GfxBuffer* s_Indices = nullptr;
VertexDeclaration* s_Declaration = nullptr;
bool s_Ready = false;

// Gives channels in steps of 1/7: material 0 gets 0, 1/7, 2/7 and material 1 gets 3/7, 4/7, 5/7.
// The pattern repeats after seven materials, but materials 0 and 7 use different shaders, so the
// five colours within one shader all differ.
float Colour(int m, int c) { return static_cast<float>((m * 3 + c) % 7) / 7.0f; }

bool StartOnce()
{
    static bool started = false;
    if (started)
        return s_Ready;
    // Set before the first step that can fail. A failed start is then remembered, and the next
    // benchmark gets s_Ready, still false, instead of running the registrations again.
    started = true;
    HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
        return false;
    ExecuteInitializations();
    InitializeJobSystem();
    // The classes are registered before AssignTypeIndices runs, and the message handler gets its
    // base type before Initialize. A class added to this benchmark belongs in this group, ahead of
    // the index assignment.
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    PlayerSettings::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();

    s_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    s_Device->Init(kGLContextLevelES30);
    SetGfxDevice(s_Device);
    SetRealGfxDevice(s_Device);
    // Has to follow Init: Install passes over null slots, so entry points not loaded yet would
    // stay uncounted.
    glcount::InstallCounters(s_Device->GetInterface());
    // The program constructor, factory and property lookups are put in place before the test
    // shaders and materials are created further down.
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    InstallShaderPropertyLookups();

    RenderSurfaceBase* color = s_Device->CreateRenderColorSurface(s_Device->CreateTextureID(), 1, 1, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = s_Device->CreateRenderDepthSurface(TextureID(), 1, 1, 1, 1, 2, 2, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    s_Device->SetRenderTargets(setup);
    s_Device->SetViewport(RectInt(0, 0, 1, 1));

    // A quad over the full clip range, as four corners of three floats, hence the stride of 12.
    // The six indices form two triangles sharing the corners 0 and 2. The raw benchmark repeats
    // the same data.
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(vertices);
    vertexDesc.stride = 12;
    vertexDesc.target = kGfxBufferTargetVertex;
    s_Vertices = s_Device->CreateBuffer(vertexDesc, vertices);
    GfxBufferDesc indexDesc;
    indexDesc.size = sizeof(indices);
    indexDesc.stride = 2;
    indexDesc.target = kGfxBufferTargetIndex;
    s_Indices = s_Device->CreateBuffer(indexDesc, indices);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    s_Declaration = s_Device->GetVertexDeclaration(layout);

    Shader* shaders[2] = {MakeTestShader("Bench/ColorA", false), MakeTestShader("Bench/ColorB", false)};
    for (int m = 0; m < kMaterials; ++m)
    {
        // m / 5 gives materials 0 to 4 the first shader and 5 to 9 the second. The raw loop picks
        // its program by the same division, so the two must change together.
        Material* material = Material::CreateMaterial(shaders[m / 5], 0);
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(Colour(m, 0), Colour(m, 1), Colour(m, 2), 1));
        s_Materials.push_back(material);
    }
    for (int i = 0; i < kDraws; ++i)
    {
        Matrix4x4f world(Matrix4x4f::kIdentity);
        // Places the draws on a 100 by 100 grid, so no two share a matrix. Draw 1234 gets x = 0.34
        // and y = 0.12.
        world.Get(0, 3) = static_cast<float>(i % 100) * 0.01f;
        world.Get(1, 3) = static_cast<float>(i / 100) * 0.01f;
        s_World.push_back(world);
    }
    s_Device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    s_Device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    s_Ready = true;
    return true;
}

// The inverted rate is the time divided by draws and iterations, in seconds. An iteration of 2 ms
// gives 2e-7, which the console prints as 200n. The call count belongs to a single iteration, so
// it is divided by kDraws alone.
void Report(benchmark::State& state, uint64_t calls)
{
    state.counters["nsPerDraw"] =
        benchmark::Counter(static_cast<double>(kDraws), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["glCallsPerDraw"] = static_cast<double>(calls) / kDraws;
}

void BM_MaterialSetPassAndDrawBuffers(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    ShaderPassContext context;
    const VertexStreamSource stream = {s_Vertices, 12};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    // The programs are compiled and linked on first use: outside the
    // timing, as the raw loop's are.
    for (int m = 0; m < kMaterials; ++m)
        s_Materials[m]->SetPass(0, context, 0);
    // Waits for the work of the warm-up passes, so that it does not run on into the first timed
    // iteration.
    s_Device->GetInterface().glFinish();
    uint64_t calls = 0;
    for (auto _ : state)
    {
        const uint64_t before = glcount::g_Calls;
        for (int i = 0; i < kDraws; ++i)
        {
            // SetPass returns the mask that DrawBuffers takes as its last argument, so it has to
            // be called for the material of this very draw.
            const int32_t mask = s_Materials[i % kMaterials]->SetPass(0, context, 0);
            s_Device->SetWorldMatrix(s_World[i]);
            s_Device->DrawBuffers(s_Indices, kIndexFormat16, &stream, 1, &range, 1, s_Declaration, static_cast<uint32_t>(mask));
        }
        // Read before glFinish, which goes through the counted interface too and would add a call.
        // The value is overwritten each time, so the last iteration is the one reported.
        calls = glcount::g_Calls - before;
        state.PauseTiming();
        s_Device->GetInterface().glFinish();
        state.ResumeTiming();
    }
    Report(state, calls);
}

GLuint Compile(GLInterfaceGLES& api, GLenum type, const char* define)
{
    std::string source(kTestColorSource);
    // The define goes in after the first line, because GLSL wants a #version directive ahead of
    // other code. One source thus serves both stages, with VERTEX or FRAGMENT choosing the part.
    source.insert(source.find('\n') + 1, std::string("#define ") + define + "\n");
    const char* text = source.c_str();
    GLuint shader = api.glCreateShader(type);
    api.glShaderSource(shader, 1, &text, nullptr);
    api.glCompileShader(shader);
    return shader;
}

void BM_RawGLESDraws(benchmark::State& state)
{
    if (!StartOnce())
    {
        state.SkipWithError("no OpenGL ES 3 context");
        return;
    }
    GLInterfaceGLES& api = s_Device->GetInterface();
    // Own objects, so the device's shadow state stays true afterwards.
    GLuint programs[2];
    GLint colourAt[2], worldAt[2];
    for (int p = 0; p < 2; ++p)
    {
        programs[p] = api.glCreateProgram();
        GLuint vs = Compile(api, GL_VERTEX_SHADER, "VERTEX");
        GLuint fs = Compile(api, GL_FRAGMENT_SHADER, "FRAGMENT");
        api.glAttachShader(programs[p], vs);
        api.glAttachShader(programs[p], fs);
        // Attribute bindings take effect at link time, so this must come before glLinkProgram.
        // Location 0 is the one the vertex array sets up below.
        api.glBindAttribLocation(programs[p], 0, "in_POSITION0");
        api.glLinkProgram(programs[p]);
        // An attached shader is just marked for deletion here; GL frees it once its program is
        // deleted at the end.
        api.glDeleteShader(vs);
        api.glDeleteShader(fs);
        colourAt[p] = api.glGetUniformLocation(programs[p], "_Color");
        worldAt[p] = api.glGetUniformLocation(programs[p], "velmo_ObjectToWorld");
        const GLint vp = api.glGetUniformLocation(programs[p], "velmo_MatrixVP");
        const Matrix4x4f identity(Matrix4x4f::kIdentity);
        api.glUseProgram(programs[p]);
        // Uniform values belong to the program and persist, so the identity view-projection is
        // uploaded once, outside the timed loop. glUniform calls act on the current program, hence
        // the glUseProgram before it.
        api.glUniformMatrix4fv(vp, 1, GL_FALSE, identity.m_Data);
    }
    float colours[kMaterials][4];
    for (int m = 0; m < kMaterials; ++m)
        for (int c = 0; c < 4; ++c)
            colours[m][c] = c == 3 ? 1.0f : Colour(m, c);
    GLuint vao = 0, vbo = 0, ibo = 0;
    api.glGenVertexArrays(1, &vao);
    // Bound before the buffers, since the index buffer binding and the attribute setup are
    // recorded in the bound vertex array. The loop can then draw without binding them again.
    api.glBindVertexArray(vao);
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    api.glGenBuffers(1, &vbo);
    api.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    api.glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    api.glGenBuffers(1, &ibo);
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    api.glEnableVertexAttribArray(0);
    api.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);

    uint64_t calls = 0;
    for (auto _ : state)
    {
        const uint64_t before = glcount::g_Calls;
        // Starts at -1 so that the first draw selects its program. With i % 10 the program changes
        // at every fifth draw: 2000 switches plus 3 calls for each of 10000 draws make 32000
        // calls, or 3.2 per draw.
        int current = -1;
        for (int i = 0; i < kDraws; ++i)
        {
            const int m = i % kMaterials;
            const int p = m / 5;
            if (p != current)
            {
                api.glUseProgram(programs[p]);
                current = p;
            }
            api.glUniform4fv(colourAt[p], 1, colours[m]);
            api.glUniformMatrix4fv(worldAt[p], 1, GL_FALSE, s_World[i].m_Data);
            api.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        calls = glcount::g_Calls - before;
        state.PauseTiming();
        api.glFinish();
        state.ResumeTiming();
    }
    Report(state, calls);
    api.glBindVertexArray(0);
    api.glDeleteVertexArrays(1, &vao);
    api.glDeleteBuffers(1, &vbo);
    api.glDeleteBuffers(1, &ibo);
    api.glUseProgram(0);
    for (GLuint program : programs)
        api.glDeleteProgram(program);
    // The raw calls changed GL state without the device knowing, so its record of that state is
    // discarded before the device is used again.
    s_Device->InvalidateState();
}
} // namespace

BENCHMARK(BM_MaterialSetPassAndDrawBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLESDraws)->Unit(benchmark::kMillisecond);
VELMO_BENCH_MAIN();
