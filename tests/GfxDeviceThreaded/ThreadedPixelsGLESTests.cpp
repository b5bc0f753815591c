// The OpenGL ES device headless, driven directly, through the client in
// pass-through and through the client with its worker thread (which owns
// the context): the pixels read back must be the same bytes.

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace threaded_pixels_gles_tests
{

namespace
{
// The context is made on the first call and shared by every rig in the process. A null result is
// kept as well, so each test checks for it and skips before it builds a rig.
HeadlessGLContext* TestContext()
{
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    return context;
}

// The shell hooks are plain function pointers, so these two reach the context through TestContext.
// A context is current per thread: each acts on the thread that calls it.
void MakeTestContextCurrent() { MakeHeadlessGLContextCurrent(TestContext()); }
void ReleaseTestContext() { ClearCurrentGLContext(); }

bool Quiet(int, const char*, va_list) { return true; }

// The values also index the pixels arrays and bound the loops over modes, so they must stay 0, 1
// and 2 with kDirect first and kThreaded last.
enum Mode
{
    kDirect,
    kPassThrough,
    kThreaded
};

// The device of a mode over a fresh OpenGL ES device; the context moves
// between threads through the shell hooks, as in the player.
class GLESRig
{
public:
    // Order matters here. The hooks are installed and the context made current on this thread
    // before the backend's Init, which needs a current context; the client, which may hand the
    // context to a worker, comes last.
    explicit GLESRig(Mode mode) : m_PreviousHooks(GetShellHooksGLES())
    {
        ShellHooksGLES hooks = m_PreviousHooks;
        hooks.makeContextCurrent = &MakeTestContextCurrent;
        hooks.releaseContext = &ReleaseTestContext;
        SetShellHooksGLES(hooks);
        MakeTestContextCurrent();
        const ConsoleHook previous = GetConsoleHook();
        // Silences the console for the backend's creation and Init alone; messages from the test
        // proper reach the previous hook again.
        SetConsoleHook(&Quiet);
        m_Backend = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        m_Backend->Init(kGLContextLevelES30);
        SetConsoleHook(previous);
        // Without a client the rig registers the backend as the real device itself, and for that
        // reason the destructor clears the registration in this case only.
        if (mode == kDirect)
        {
            device = m_Backend;
            SetRealGfxDevice(m_Backend);
        }
        else
        {
            // Pass-through and threaded share this path and differ in the last argument, which
            // asks for the worker thread.
            m_Client = CreateGfxDeviceClientWithBackend(m_Backend, mode == kThreaded);
            device = m_Client;
        }
        SetGfxDevice(device);
    }
    // Deletes the client or the backend, not both: a backend handed to a client is the client's to
    // dispose of. The shell hooks stay installed until the device is gone, because a worker that
    // owns the context has to give it up during shutdown.
    ~GLESRig()
    {
        SetGfxDevice(nullptr);
        if (m_Client != nullptr)
            VELMO_DELETE(m_Client, kMemGfxDevice);
        else
        {
            VELMO_DELETE(m_Backend, kMemGfxDevice);
            SetRealGfxDevice(nullptr);
        }
        SetShellHooksGLES(m_PreviousHooks);
        // Brings the context back to the test's thread, whichever thread held it last.
        MakeTestContextCurrent();
    }

    // What the tests draw through: the backend itself in kDirect, otherwise the client in front of
    // it.
    GfxDevice* device = nullptr;

private:
    ShellHooksGLES m_PreviousHooks;
    GfxDeviceGLES* m_Backend = nullptr;
    GfxDeviceClient* m_Client = nullptr;
};

const int kSize = 16;

// A script sees just the GfxDevice interface, so the same steps run unchanged in the three modes.
struct PixelScript
{
    const char* name;
    std::function<void(GfxDevice&)> run;
};

// Clears colour with alpha 1, depth to 1 and stencil to 0. It obeys the scissor, which the scripts
// rely on.
void ClearTo(GfxDevice& d, float r, float g, float b)
{
    const float color[4] = {r, g, b, 1.0f};
    d.Clear(kGfxClearAll, color, 1.0f, 0);
}

const PixelScript kPixelScripts[] = {
    {"scissored clears",
     [](GfxDevice& d) {
         ClearTo(d, 0, 0, 0);
         // This rectangle covers x 4 to 11 and y 2 to 7, the next one x 0 to 2 and y 12 to 14.
         // They do not overlap, so the final image keeps black, red and the third colour side by
         // side.
         d.SetScissorRect(RectInt(4, 2, 8, 6));
         ClearTo(d, 1, 0, 0);
         d.SetScissorRect(RectInt(0, 12, 3, 3));
         // A half has no exact 8-bit value. That does no harm, because scripts are compared
         // between modes and not with a constant.
         ClearTo(d, 0, 0.5f, 1);
         // Switched off again so the scissor does not reach whatever the caller does next.
         d.DisableScissor();
     }},
    {"viewports and a second target",
     [](GfxDevice& d) {
         ClearTo(d, 0.25f, 0.25f, 0.25f);
         RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
         RenderTargetSetup other;
         InitRenderTargetSetup(other, color, nullptr);
         d.SetRenderTargets(other);
         ClearTo(d, 0, 1, 0);
         // Destroyed while it is still bound. The caller binds its own target again before it
         // reads, and should find the grey there and none of the green.
         d.DestroyRenderSurface(color);
         RenderSurfaceBase* active = d.GetActiveRenderColorSurface(0);
         (void)active;
     }},
};

// Shares its name with the plain tests further down. The instantiated ones are registered with the
// prefix GLES/, so the two groups remain separate suites.
class ThreadedPixels : public ::testing::TestWithParam<PixelScript>
{
};

TEST_P(ThreadedPixels, EveryModeReadsBackTheSameBytes)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    std::vector<uint8_t> pixels[3];
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        // A new device for each mode, destroyed at the end of the iteration, so no state carries
        // over from one mode to the next.
        GLESRig rig(static_cast<Mode>(mode));
        GfxDevice& d = *rig.device;
        RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
        RenderSurfaceBase* depth = d.CreateRenderDepthSurface(TextureID(), kSize, kSize, 1, 1, 2, 2, 0);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, color, depth);
        d.SetRenderTargets(setup);
        d.SetViewport(RectInt(0, 0, kSize, kSize));
        d.BeginFrame();
        GetParam().run(d);
        // A script may have left another target bound; without this the read would not come from
        // the surface under test.
        d.SetRenderTargets(setup);
        // The 0x55 fill keeps bytes that a read never wrote from passing for black.
        pixels[mode].assign(kSize * kSize * 4, 0x55);
        // The bytes are used as soon as this returns, so the threaded client has to run all the
        // queued work first.
        ASSERT_TRUE(d.ReadPixels(0, 0, kSize, kSize, pixels[mode].data())) << mode;
        d.EndFrame();
        d.DestroyRenderSurface(color);
        d.DestroyRenderSurface(depth);
        // Lets the queued destructions run before the rig is torn down.
        d.FinishRendering();
    }
    // The direct run is the reference for both others.
    EXPECT_EQ(pixels[kDirect], pixels[kPassThrough]);
    EXPECT_EQ(pixels[kDirect], pixels[kThreaded]);
}

// Test names may hold letters, digits and underscores, so "scissored clears" becomes
// "scissored_clears". The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(GLES, ThreadedPixels, ::testing::ValuesIn(kPixelScripts),
                         [](const ::testing::TestParamInfo<PixelScript>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Equal bytes in three modes would not reveal a mistake common to all of them, so this one checks
// known pixels against known colours.
TEST(ThreadedPixels, ScissoredClearLandsWhereItShould)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    GLESRig rig(kThreaded);
    GfxDevice& d = *rig.device;
    RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    d.SetRenderTargets(setup);
    d.SetViewport(RectInt(0, 0, kSize, kSize));
    ClearTo(d, 0, 0, 0);
    d.SetScissorRect(RectInt(4, 2, 8, 6));
    ClearTo(d, 1, 0, 0);
    d.DisableScissor();
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0x55);
    ASSERT_TRUE(d.ReadPixels(0, 0, kSize, kSize, pixels.data()));
    // Pixel x 6, y 4 lies within the rectangle of x 4 to 11 and y 2 to 7; its byte offset is (4 *
    // 16 + 6) * 4 = 280. The other, x 1 and y 12 at offset 772, lies outside it.
    const uint8_t* inside = &pixels[(4 * kSize + 6) * 4];
    const uint8_t* outside = &pixels[(12 * kSize + 1) * 4];
    EXPECT_EQ(255, inside[0]);
    EXPECT_EQ(0, inside[1]);
    EXPECT_EQ(0, outside[0]);
    // Alpha 255 tells the black of the first clear from a pixel that was never cleared.
    EXPECT_EQ(255, outside[3]);
    d.DestroyRenderSurface(color);
}
// ---- Draws through a program

std::map<std::string, int32_t>& Names()
{
    // Lives for the whole process, so a name keeps its number across tests and modes.
    static std::map<std::string, int32_t> names;
    return names;
}

int32_t NameID(const char* name)
{
    auto found = Names().find(name);
    if (found != Names().end())
        return found->second;
    // The size is read before the insertion: the first name gets 100, the second 101. Asking for a
    // known name again returns its old number.
    const int32_t id = static_cast<int32_t>(Names().size()) + 100;
    Names()[name] = id;
    return id;
}

// Clip-space positions; the colour comes from the property sheet.
const char kColorSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 color;\n"
    "void main() { color = _Color; }\n"
    "#endif\n";

// The stage records a pass hands the device: the client takes the sub-programs
// as they are, a backend the prepared values.
void ApplyProgram(GfxDevice& d, SubProgram& sub, const ShaderPropertySheet& sheet)
{
    const GpuProgramStageRecord* stages[kShaderTypeCount] = {};
    // Only slot 1 is filled. The source holds the vertex and the fragment part together, and the
    // test below expects stages 1 and 2 to be active from this one entry.
    stages[1] = reinterpret_cast<const GpuProgramStageRecord*>(&sub);
    // The client is the device that answers false. It takes the sheet along with the stages, so
    // nothing is prepared on this side.
    if (!d.IsThreadable())
    {
        d.SetShadersMainThread(stages, nullptr, &sheet);
        return;
    }
    dynamic_array<uint8_t> values(kMemTempAlloc);
    sub.GetParameterSet().PrepareValues(nullptr, &sheet, values, 0, nullptr, nullptr);
    GpuProgram* programs[kShaderTypeCount] = {};
    GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    programs[1] = sub.GetGpuProgram();
    parameters[1] = &sub.GetParameterSet();
    // Taken after PrepareValues has filled the array, since growing it may move its storage. The
    // array must also live until the call below has returned.
    buffers[1] = values.data();
    // The cast is valid because IsThreadable returned true.
    static_cast<GfxThreadableDevice&>(d).SetShadersThreadable(programs, parameters, buffers);
}

TEST(ThreadedPixels, ProgramDrawsAndDisplayListReplaysWithFreshColours)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    // Names, resolver, constructor and factory have to be in place before the first SubProgram is
    // created from source.
    InitializeBuiltinParamNames();
    SetProgramParameterNameResolver(&NameID);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    // The sheets use the number the resolver gives the program for _Color; a different one would
    // leave the uniform unset.
    const int colorID = NameID("_Color");

    std::vector<uint8_t> pixels[3];
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        GLESRig rig(static_cast<Mode>(mode));
        GfxDevice& d = *rig.device;
        dynamic_array<UInt8> code(kMemTempAlloc);
        // The length leaves out the literal's terminating zero.
        code.assign(reinterpret_cast<const UInt8*>(kColorSource),
                    reinterpret_cast<const UInt8*>(kColorSource) + sizeof(kColorSource) - 1);
        SubProgram sub(core::string("Test/Color"), 4, code, nullptr, ShaderKeywordSet());
        // Threaded, the worker makes it: this thread has no context.
        sub.EnsureCreated();
        ASSERT_NE(nullptr, sub.GetGpuProgram()) << mode;
        EXPECT_TRUE(sub.GetGpuProgram()->IsSupported()) << mode;

        RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, color, nullptr);
        d.SetRenderTargets(setup);
        d.SetViewport(RectInt(0, 0, kSize, kSize));
        ClearTo(d, 0, 0, 0);
        GfxRasterState noCull = {0, 0, 0.0f, 1, 0, {0, 0}};
        d.SetRasterState(d.CreateRasterState(noCull));
        GfxDepthState always = {0, 8};
        d.SetDepthState(d.CreateDepthState(always));

        // The left half, then the right half of the target.
        const float vertices[] = {-1, -1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, -1, 1, 0, 1,
                                  0, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
        // Vertices 0 to 3 form the left quad and 4 to 7 the right one, two triangles each.
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(vertices);
        // Four floats per vertex, 4 * 4 = 16 bytes; the stream source below has to give the same
        // stride.
        vertexDesc.stride = 16;
        vertexDesc.target = kGfxBufferTargetVertex;
        GfxBuffer* vertexBuffer = d.CreateBuffer(vertexDesc, vertices);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(indices);
        indexDesc.stride = 2;
        indexDesc.target = kGfxBufferTargetIndex;
        GfxBuffer* indexBuffer = d.CreateBuffer(indexDesc, indices);
        VertexChannelsLayout layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 4};
        VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
        VertexStreamSource stream = {vertexBuffer, 16};
        DrawBuffersRange left;
        left.indexCount = 6;
        left.vertexCount = 8;
        DrawBuffersRange right = left;
        // Skips the left quad's six 16-bit indices, 6 * 2 = 12 bytes. The offset is in bytes, not
        // in indices.
        right.firstIndexByte = 12;

        ShaderPropertySheet red;
        const float redValue[4] = {1, 0, 0, 1};
        red.SetVector(colorID, redValue, 0);
        ShaderPropertySheet green;
        const float greenValue[4] = {0, 1, 0, 1};
        green.SetVector(colorID, greenValue, 0);

        // Falls back to channel bit 0, the one the layout above fills, if the program reports no
        // channels.
        const uint32_t mask = sub.GetChannelMask() != 0 ? sub.GetChannelMask() : 1u;
        if (mode == kDirect)
        {
            ApplyProgram(d, sub, red);
            d.DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &left, 1, declaration, mask);
            ApplyProgram(d, sub, green);
            d.DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &right, 1, declaration, mask);
        }
        else
        {
            // Recorded once with red on the left; called again with green,
            // after the right half's draw was patched in by a second list.
            GfxDeviceClient& client = static_cast<GfxDeviceClient&>(d);
            // What goes into the list is the right half's draw with red bound. The left half is
            // drawn after recording has ended and is not part of it.
            ASSERT_TRUE(client.BeginRecordingDisplayList());
            ApplyProgram(d, sub, red);
            d.DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &right, 1, declaration, mask);
            ThreadedDisplayList* list = nullptr;
            // The sheet passed here is the one used while recording. Its _Color becomes the single
            // vector patch counted below, the place where a later call puts its own value.
            ASSERT_TRUE(client.EndRecordingDisplayList(list, &red)) << mode;
            EXPECT_EQ(1u, list->GetPatches().records[kPatchVectors].size()) << mode;
            ApplyProgram(d, sub, red);
            d.DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &left, 1, declaration, mask);
            // Replays the right half with green. Had the patch not been applied, the recorded red
            // would appear and the check on rightPixel[0] would fail.
            list->Call(&green);
            // Given up right after the call, when a worker may not have replayed it yet; the
            // queued replay cannot count on this reference.
            list->Release();
        }
        // The program's stages, answered by the client as by the backend.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            EXPECT_EQ(stage == 1 || stage == 2, d.IsShaderStageActive(stage)) << mode << " stage " << stage;
        pixels[mode].assign(kSize * kSize * 4, 0x55);
        ASSERT_TRUE(d.ReadPixels(0, 0, kSize, kSize, pixels[mode].data()));
        // In row 8, x 3 falls in the left half (0 to 7) and x 12 in the right half (8 to 15).
        const uint8_t* leftPixel = &pixels[mode][(8 * kSize + 3) * 4];
        const uint8_t* rightPixel = &pixels[mode][(8 * kSize + 12) * 4];
        EXPECT_EQ(255, leftPixel[0]) << mode;
        EXPECT_EQ(0, leftPixel[1]) << mode;
        EXPECT_EQ(0, rightPixel[0]) << mode;
        EXPECT_EQ(255, rightPixel[1]) << mode;
        d.DeleteBuffer(vertexBuffer);
        d.DeleteBuffer(indexBuffer);
        // An empty setup unbinds the surface before it is destroyed.
        InitRenderTargetSetup(setup, nullptr, nullptr);
        d.SetRenderTargets(setup);
        d.DestroyRenderSurface(color);
        // The sub-program's program goes before the device does.
        d.FinishRendering();
        // Ended by hand once FinishRendering has run the queued draws that use its program, and
        // while the device still exists.
        sub.~SubProgram();
        // The destructor runs again at the end of the scope, so a live object has to stand here.
        // This one never calls EnsureCreated.
        new (&sub) SubProgram(core::string("Test/Color"), 4, code, nullptr, ShaderKeywordSet());
    }
    EXPECT_EQ(pixels[kDirect], pixels[kPassThrough]);
    EXPECT_EQ(pixels[kDirect], pixels[kThreaded]);
    SetProgramParameterNameResolver(nullptr);
}

// A worker held in a render event until the main thread lets it go.
struct WorkerGate
{
    // Guards open, which the main thread sets and the worker reads.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
};
WorkerGate& Gate()
{
    // A function static, because the event callback gets just an int and has no other way to the
    // gate.
    static WorkerGate gate;
    return gate;
}
void WaitAtGate(int)
{
    WorkerGate& gate = Gate();
    std::unique_lock<std::mutex> lock(gate.lock);
    // The predicate covers a gate opened before the wait begins, as well as spurious wake-ups.
    gate.changed.wait(lock, [&] { return gate.open; });
}

// A shader unloaded while the worker is behind: the bindings it queued
// still read the variant's parameters, which must outlive the variant.
TEST(ThreadedPixels, AVariantFreedWhileTheWorkerIsBehindKeepsItsParametersForItsQueuedBindings)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    InitializeBuiltinParamNames();
    SetProgramParameterNameResolver(&NameID);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
    GLESRig rig(kThreaded);
    GfxDevice& d = *rig.device;
    dynamic_array<UInt8> code(kMemTempAlloc);
    code.assign(reinterpret_cast<const UInt8*>(kColorSource),
                reinterpret_cast<const UInt8*>(kColorSource) + sizeof(kColorSource) - 1);
    auto sub = std::make_unique<SubProgram>(core::string("Test/Color"), 4, code, nullptr, ShaderKeywordSet());
    // Has to come before the gate closes: the worker creates the program, and the check on the
    // next line needs the result at once.
    sub->EnsureCreated();
    ASSERT_NE(nullptr, sub->GetGpuProgram());

    // The gate is static and stays open after a run, so it is shut again before the event is
    // queued.
    Gate().open = false;
    // From here the worker stands still and later commands pile up behind this event.
    d.IssuePluginEvent(&WaitAtGate, 1);
    ShaderPropertySheet red;
    const float redValue[4] = {1, 0, 0, 1};
    red.SetVector(NameID("_Color"), redValue, 0);
    ApplyProgram(d, *sub, red);
    // The gate opens further down on this same thread, so a destructor that waited for the worker
    // would never return.
    sub.reset();
    {
        // Setting the flag under the lock means the worker cannot miss the change between testing
        // it and going to sleep.
        std::lock_guard<std::mutex> lock(Gate().lock);
        Gate().open = true;
    }
    Gate().changed.notify_all();
    // Runs the bindings that were held back, with the variant already gone. Nothing is compared
    // afterwards: the test is about what those bindings read.
    d.FinishRendering();
    SetProgramParameterNameResolver(nullptr);
}

// Holds the worker until the client's declaration cache is gone, or two
// seconds have passed (a client that keeps it until the worker quits).
void WaitForTheDeclarationsToGo(int)
{
    // At most 200 steps of 10 ms. Without that bound, a client that frees the cache only after its
    // worker has quit would wait for the worker while the worker waits for it.
    for (int i = 0; i < 200 && ThreadedVertexDeclarationCache::Get() != nullptr; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A client shut down while its worker is behind: the draws still queued
// name vertex declarations, which must outlive them.
TEST(ThreadedPixels, AClientShutDownBehindItsWorkerKeepsTheDeclarationsItsQueuedDrawsName)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    // Held by pointer so that the test can shut the client down at a moment of its choosing.
    auto rig = std::make_unique<GLESRig>(kThreaded);
    GfxDevice& d = *rig->device;
    const float vertices[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};
    const uint16_t indices[] = {0, 1, 2};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(vertices);
    vertexDesc.stride = 16;
    vertexDesc.target = kGfxBufferTargetVertex;
    GfxBufferDesc indexDesc;
    indexDesc.size = sizeof(indices);
    indexDesc.stride = 2;
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* vertexBuffer = d.CreateBuffer(vertexDesc, vertices);
    GfxBuffer* indexBuffer = d.CreateBuffer(indexDesc, indices);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 4};
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    VertexStreamSource stream = {vertexBuffer, 16};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    // Queued ahead of the draw, so the worker reaches the draw once the wait is over and not
    // before.
    d.IssuePluginEvent(&WaitForTheDeclarationsToGo, 1);
    // No program is set and nothing is read back; what counts is that the worker can still follow
    // the declaration named here.
    d.DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, 1);
    // Starts the shutdown with the event and the draw possibly still in the queue.
    rig.reset();
}

// Clip-space positions and vertex colours.
const char kVertexColorSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesColor;\n"
    "out vec4 v_Color;\n"
    "void main() { gl_Position = _glesVertex; v_Color = _glesColor; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 v_Color;\n"
    "out vec4 color;\n"
    "void main() { color = v_Color; }\n"
    "#endif\n";

// Immediate-mode quads on the left; on the right a strip of 770 vertices
// whose only visible triangles need the two vertices carried across the
// split at 768.
TEST(ThreadedPixels, ImmediateModeDrawsTheSamePixels)
{
    if (TestContext() == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    InitializeBuiltinParamNames();
    SetProgramParameterNameResolver(&NameID);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();

    std::vector<uint8_t> pixels[3];
    for (int mode = kDirect; mode <= kThreaded; ++mode)
    {
        GLESRig rig(static_cast<Mode>(mode));
        GfxDevice& d = *rig.device;
        dynamic_array<UInt8> code(kMemTempAlloc);
        code.assign(reinterpret_cast<const UInt8*>(kVertexColorSource),
                    reinterpret_cast<const UInt8*>(kVertexColorSource) + sizeof(kVertexColorSource) - 1);
        SubProgram sub(core::string("Test/VertexColor"), 4, code, nullptr, ShaderKeywordSet());
        sub.EnsureCreated();
        ASSERT_NE(nullptr, sub.GetGpuProgram()) << mode;

        RenderSurfaceBase* color = d.CreateRenderColorSurface(d.CreateTextureID(), kSize, kSize, 1, 1, 2, 8, 0);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, color, nullptr);
        d.SetRenderTargets(setup);
        d.SetViewport(RectInt(0, 0, kSize, kSize));
        ClearTo(d, 0, 0, 0);
        GfxRasterState noCull = {0, 0, 0.0f, 1, 0, {0, 0}};
        d.SetRasterState(d.CreateRasterState(noCull));
        GfxDepthState always = {0, 8};
        d.SetDepthState(d.CreateDepthState(always));
        // Empty, since the program has no uniforms: its colour arrives with the vertices.
        ShaderPropertySheet none;
        ApplyProgram(d, sub, none);

        // Callers draw with the channels of the pass they set: the OpenGL ES
        // device binds attributes densely over them.
        const uint32_t channels = sub.GetChannelMask();
        // 5 is binary 101, two channels for the program's two inputs, position and colour.
        ASSERT_EQ(5u, channels) << mode;
        // Top-left quad red, bottom-left quad blue.
        d.ImmediateBegin(kPrimitiveQuads, channels);
        // The colour holds for the vertices that follow until it is changed, so one call serves
        // all four corners.
        d.ImmediateColor(1, 0, 0, 1);
        d.ImmediateVertex(-1, 0, 0);
        d.ImmediateVertex(0, 0, 0);
        d.ImmediateVertex(0, 1, 0);
        d.ImmediateVertex(-1, 1, 0);
        d.ImmediateColor(0, 0, 1, 1);
        d.ImmediateVertex(-1, -1, 0);
        d.ImmediateVertex(0, -1, 0);
        d.ImmediateVertex(0, 0, 0);
        d.ImmediateVertex(-1, 0, 0);
        d.ImmediateEnd();

        // The first 767 vertices share one point and yield triangles without area. The visible
        // ones are 767, 768, 769 and 768, 769, 770, which together fill the right half. A second
        // chunk holding just the last two vertices could form no triangle; with 767 and 768
        // carried over it has four and forms both.
        d.ImmediateBegin(kPrimitiveTriangleStrip, channels);
        d.ImmediateColor(0, 1, 0, 1);
        for (int i = 0; i < 766; ++i)
            d.ImmediateVertex(0, -1, 0);
        d.ImmediateVertex(0, -1, 0);   // vertex 767
        d.ImmediateVertex(0, 1, 0);    // vertex 768: the chunk is full
        d.ImmediateVertex(1, -1, 0);
        d.ImmediateVertex(1, 1, 0);
        d.ImmediateEnd();

        pixels[mode].assign(kSize * kSize * 4, 0x55);
        ASSERT_TRUE(d.ReadPixels(0, 0, kSize, kSize, pixels[mode].data()));
        // Row 0 is the bottom one. Row 12 therefore lies in the upper, red quad and row 3 in the
        // lower, blue one, both at x 3; the third sample at x 12 is in the strip.
        const uint8_t* top = &pixels[mode][(12 * kSize + 3) * 4];
        const uint8_t* bottom = &pixels[mode][(3 * kSize + 3) * 4];
        const uint8_t* right = &pixels[mode][(8 * kSize + 12) * 4];
        EXPECT_EQ(255, top[0]) << mode;
        EXPECT_EQ(255, bottom[2]) << mode;
        EXPECT_EQ(0, right[0]) << mode;
        // Green here means the strip's last triangles were drawn; had they been lost at the split,
        // the black of the clear would remain.
        EXPECT_EQ(255, right[1]) << mode;
        InitRenderTargetSetup(setup, nullptr, nullptr);
        d.SetRenderTargets(setup);
        d.DestroyRenderSurface(color);
        d.FinishRendering();
        // As in the colour test, the sub-program ends after the queue is empty and before its
        // device, and an uncreated one takes its place for the scope's own destructor.
        sub.~SubProgram();
        new (&sub) SubProgram(core::string("Test/VertexColor"), 4, code, nullptr, ShaderKeywordSet());
    }
    EXPECT_EQ(pixels[kDirect], pixels[kPassThrough]);
    EXPECT_EQ(pixels[kDirect], pixels[kThreaded]);
    // Clears the process-wide resolver, so later tests do not inherit it.
    SetProgramParameterNameResolver(nullptr);
}
} // namespace

}  // namespace threaded_pixels_gles_tests
