// Device choice, creation and destruction through the process-wide state.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/Argv.h"
#include "TestGfxDevice.h"

namespace
{
// Startup hooks and factories take no argument that could carry test state, so the answer they
// give and the calls they count live in these globals. SetUp puts the first three back.
// s_ClientThreaded means something only once s_ClientCalls has risen.
int s_ShellAPI = 3;
int s_GfxInited = 0;
int s_ClientCalls = 0;
bool s_ClientThreaded = false;

int ShellAPI() { return s_ShellAPI; }
void GfxInited() { ++s_GfxInited; }

// The renderer number is ignored, so this one factory can be registered for OpenGL ES and for
// Metal. What the tests tell apart is which registration was found, not which device type came
// out.
GfxDevice* CreateTestDevice(int renderer)
{
    TestGfxDevice* device = VELMO_NEW(TestGfxDevice, kMemGfxDevice);
    return device;
}

// Takes the real device through the factory registered for the renderer and passes a null result
// on before SetRealGfxDevice, so a failed creation installs nothing. The threaded argument is
// recorded because it shows which kind of client the chosen mode asked for.
GfxDevice* CreateTestClient(int renderer, int flags, bool threaded)
{
    ++s_ClientCalls;
    s_ClientThreaded = threaded;
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
        return nullptr;
    SetRealGfxDevice(real);
    // The client stands in front; here the backend doubles as the front.
    return real;
}

// Every test starts in direct mode with no forced request, shell API 3 and a single backend, the
// OpenGL ES one. Metal and the client factory stay unregistered until a test adds them, so their
// absence can be tested too.
class GfxDeviceSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static storage keeps the array valid after SetUp returns, whether or not SetupArgv holds
        // on to the pointer.
        static const char* argv[] = {"player"};
        SetupArgv(1, argv);
        s_ShellAPI = 3;
        s_GfxInited = 0;
        s_ClientCalls = 0;
        GfxDeviceStartupHooks hooks;
        hooks.getShellRenderingAPI = &ShellAPI;
        hooks.notifyGfxInited = &GfxInited;
        SetGfxDeviceStartupHooks(hooks);
        RegisterGfxDeviceFactory(kGfxRendererOpenGLES3x, &CreateTestDevice);
        SetRequestedGfxThreadingMode(kGfxThreadingModeNotForced);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    void TearDown() override
    {
        // Runs also after tests that made no device or have already destroyed it, so both calls
        // must accept an empty state. Factories and hooks are taken away after the devices are
        // gone.
        DestroyGfxDevice();
        DestroyRealGfxDevice();
        RegisterGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
        RegisterGfxDeviceFactory(kGfxRendererMetal, nullptr);
        RegisterGfxClientDeviceFactory(nullptr);
        SetGfxDeviceStartupHooks(GfxDeviceStartupHooks());
    }
};
}

TEST(GfxDeviceThreadingMode, FitsTheModeToTheRenderer)
{
    // Rows read mode, renderer, expected mode. Renderers 8, 11 and 17 give 0 for each mode tried,
    // while 16 keeps 0, 1 and 2 but turns 4 into 3. Renderers 13 and 21 keep 4.
    struct Case
    {
        int mode;
        int renderer;
        int expected;
    } cases[] = {
        {2, 8, 0}, {2, 11, 0}, {1, 17, 0}, {4, 11, 0},
        {2, 16, 2}, {1, 16, 1}, {0, 16, 0}, {4, 16, 3},
        {4, 13, 4}, {4, 21, 4}, {4, 2, 3}, {3, 22, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FitGfxThreadingModeToRenderer(c.mode, c.renderer)) << c.mode << " on " << c.renderer;
}

TEST(GfxDeviceThreadingMode, CommandLineOptions)
{
    // Without a matching option the request stays at 6. Matching ignores case but needs the
    // leading dash, and in both rows with two options the result is that of the second.
    struct Case
    {
        std::vector<const char*> args;
        int expected;
    } cases[] = {
        {{"player"}, 6},
        {{"player", "-force-gfx-direct"}, 0},
        {{"player", "-FORCE-GFX-ST"}, 1},
        {{"player", "-force-gfx-mt"}, 2},
        {{"player", "-force-gfx-mt", "-force-gfx-st"}, 1},
        {{"player", "-force-gfx-mt", "-force-gfx-direct"}, 0},
        {{"player", "force-gfx-mt"}, 6},
    };
    for (const Case& c : cases)
    {
        // The request is process-wide and parsing leaves it alone when nothing matches. Without
        // this reset the last row would still see the 0 of the row before it instead of 6.
        SetRequestedGfxThreadingMode(kGfxThreadingModeNotForced);
        SetupArgv(static_cast<int>(c.args.size()), const_cast<const char**>(c.args.data()));
        ParseGfxThreadingOptions();
        EXPECT_EQ(c.expected, GetRequestedGfxThreadingMode()) << c.args.back();
    }
    // The rows' argument vectors die with this test, so the process is left with a command line
    // that does not point into them.
    static const char* argv[] = {"player"};
    SetupArgv(1, argv);
    SetRequestedGfxThreadingMode(kGfxThreadingModeNotForced);
}

TEST_F(GfxDeviceSetupTest, OpenGLESRunsDirectEvenWhenThreadingIsForced)
{
    SetRequestedGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_FALSE(HasGfxDevice());
    // The forced threaded request is overruled: one object ends up as both the current and the
    // real device, owned by the calling thread.
    GfxDevice* device = InitializeGfxDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(HasGfxDevice());
    EXPECT_EQ(device, &GetGfxDevice());
    EXPECT_EQ(device, &GetRealGfxDevice());
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_GE(static_cast<TestGfxDevice*>(device)->threadChanges, 1);
    EXPECT_NE(nullptr, GetTextureIdMap());
    EXPECT_EQ(&GfxDeviceEndOfFrame, GetPlayerLoopCallbacks().slots[72]);
    EXPECT_EQ(1, s_GfxInited);

    bool notifiedOnOtherThread = false;
    // Being the device thread is a property of the calling thread, so a second thread gets false
    // even while the device exists. The join comes before the result is read, which makes the
    // plain bool enough.
    std::thread([&] { notifiedOnOtherThread = IsRealGfxDeviceThread(); }).join();
    EXPECT_FALSE(notifiedOnOtherThread);

    // Front and backend are the same object here, so this one call has to clear both pointers, the
    // texture id map and player loop slot 72. A pointer left behind would refer to a destroyed
    // device.
    DestroyGfxDevice();
    EXPECT_FALSE(HasGfxDevice());
    EXPECT_EQ(nullptr, GetRealGfxDeviceUnchecked());
    EXPECT_EQ(nullptr, GetTextureIdMap());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().slots[72]);
    // Repeating either destruction with nothing left must do nothing.
    DestroyGfxDevice();
    DestroyRealGfxDevice();
}

namespace
{
int s_FenceQueues = 0;
void CreateFenceQueue() { ++s_FenceQueues; }
}

TEST_F(GfxDeviceSetupTest, FenceQueueOnlyForDevicesWithGPUFences)
{
    // Setting hooks replaces the whole set, so the fixture's hooks are copied and one is added.
    // Starting from an empty set would lose the shell API answer that InitializeGfxDevice needs.
    GfxDeviceStartupHooks hooks = GetGfxDeviceStartupHooks();
    hooks.createGpuFenceQueue = &CreateFenceQueue;
    SetGfxDeviceStartupHooks(hooks);
    GraphicsCaps& caps = *GetGraphicsCaps();
    const uint8_t saved = caps.hasGPUFences;
    for (uint8_t fences : {uint8_t(0), uint8_t(1)})
    {
        // Initialisation reads the flag, so it is set before the device is made, and each round
        // builds a new device: flag 0 gives no queue, flag 1 gives one.
        caps.hasGPUFences = fences;
        s_FenceQueues = 0;
        ASSERT_NE(nullptr, InitializeGfxDevice());
        EXPECT_EQ(int(fences), s_FenceQueues) << "GPU fence support " << int(fences);
        DestroyGfxDevice();
    }
    caps.hasGPUFences = saved;
}

TEST_F(GfxDeviceSetupTest, UnknownRenderingAPIOrMissingBackendFails)
{
    const int apis[] = {5, 2, 4};
    for (int api : apis)
    {
        // Each of these values must leave nothing half built: no current device, no texture id map
        // and no notification. s_GfxInited is not reset between rounds, so it has to stay 0
        // through all three.
        s_ShellAPI = api;
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        EXPECT_EQ(nullptr, InitializeGfxDevice()) << api;
        EXPECT_FALSE(HasGfxDevice());
        EXPECT_EQ(nullptr, GetTextureIdMap());
        EXPECT_EQ(0, s_GfxInited);
    }
}

TEST_F(GfxDeviceSetupTest, MetalKeepsTheChosenModeAndFailuresRestoreIt)
{
    SetGfxThreadingMode(kGfxThreadingModeDirectRequested);
    // No Metal factory is registered yet. Creation fails, and the mode must come back as it was,
    // so that a caller can try another renderer with the original choice.
    EXPECT_EQ(nullptr, CreateGfxDeviceForRenderer(kGfxRendererMetal, 0));
    EXPECT_EQ(kGfxThreadingModeDirectRequested, GetGfxThreadingMode());

    RegisterGfxDeviceFactory(kGfxRendererMetal, &CreateTestDevice);
    RegisterGfxClientDeviceFactory(&CreateTestClient);
    GfxDevice* device = CreateGfxDeviceForRenderer(kGfxRendererMetal, 0);
    ASSERT_NE(nullptr, device);
    // Made current by hand, so that DestroyGfxDevice in TearDown works on it.
    SetGfxDevice(device);
    // This time creation succeeds and the fitted mode stays: the direct request became the
    // threaded fallback, and the client factory was called once with threaded set.
    EXPECT_EQ(kGfxThreadingModeThreadedFallback, GetGfxThreadingMode());
    EXPECT_EQ(1, s_ClientCalls);
    EXPECT_TRUE(s_ClientThreaded);
}

TEST_F(GfxDeviceSetupTest, ClientModesWithoutAClientRunDirect)
{
    RegisterGfxDeviceFactory(kGfxRendererMetal, &CreateTestDevice);
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    // Threaded mode needs a client in front of the backend. With no client factory registered,
    // creation falls back to direct mode and the backend itself becomes the real device.
    GfxDevice* device = CreateGfxDeviceForRenderer(kGfxRendererMetal, 0);
    ASSERT_NE(nullptr, device);
    SetGfxDevice(device);
    EXPECT_EQ(device, GetRealGfxDeviceUnchecked());
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
}

TEST_F(GfxDeviceSetupTest, ReloadRunsTheRequestedStepsAndRefusesShaders)
{
    // Lambdas without captures can still use static locals. Since these outlive the test body,
    // they are zeroed on entry in case the test runs more than once.
    static int textures, renderTextures;
    textures = renderTextures = 0;
    GfxDeviceStartupHooks hooks;
    hooks.reloadTextures = [] { ++textures; };
    hooks.recreateRenderTextures = [] { ++renderTextures; };
    SetGfxDeviceStartupHooks(hooks);
    TestGfxDevice device;
    LogCollector log;
    // Mask 7 includes the shader step, which is refused with a logged message while the texture
    // and render texture steps still run. The second call passes the texture bit alone, so only
    // that counter moves, from 1 to 2.
    device.ReloadGfxResources(7);
    EXPECT_EQ(1, textures);
    EXPECT_EQ(1, renderTextures);
    EXPECT_EQ(1u, log.Count("Cannot reload shaders on this platform"));
    device.ReloadGfxResources(GfxDevice::kReloadTextures);
    EXPECT_EQ(2, textures);
    EXPECT_EQ(1, renderTextures);
}

TEST_F(GfxDeviceSetupTest, PlayerFrameRenderingReachesTheCurrentDevice)
{
    static int frameNumber;
    frameNumber = 0;
    GfxDeviceStartupHooks hooks;
    // This set replaces the fixture's, so the shell API hook has to be given again for
    // InitializeGfxDevice to choose a renderer.
    hooks.getShellRenderingAPI = &ShellAPI;
    hooks.nextGeometryFrameNumber = [] { return static_cast<uint32_t>(++frameNumber); };
    SetGfxDeviceStartupHooks(hooks);
    ASSERT_NE(nullptr, InitializeGfxDevice());
    InstallGfxDevicePlayerRenderServices();
    TestGfxDevice& device = static_cast<TestGfxDevice&>(GetGfxDevice());

    const PlayerRenderServices& services = GetPlayerRenderServices();
    EXPECT_TRUE(services.isDeviceStateValid());
    services.beginFrame();
    EXPECT_TRUE(services.isInsideFrame());
    services.endFrame();
    services.presentFrame();
    EXPECT_EQ(1, device.presents);
    services.setInvertProjectionMatrix(true);
    EXPECT_TRUE(device.GetInvertProjectionMatrix());

    // The device ends its frame while rendering: slot 72 leaves the work to
    // the frame render's maintenance.
    EXPECT_TRUE(services.frameMaintenanceWhileRendering());
    // The slot runs but takes no frame number, so the counter stays 0. frameMaintenance then takes
    // number 1 and hands it to the dynamic vertex buffer; if both did the work, a frame would use
    // two numbers.
    GetPlayerLoopCallbacks().slots[72]();
    EXPECT_EQ(0, frameNumber);
    services.frameMaintenance();
    EXPECT_EQ(1, frameNumber);
    EXPECT_EQ(1u, static_cast<TestDynamicVBO&>(device.GetDynamicVBO()).lastFrame);
    // The services are process-wide and the fixture does not reset them, so they are cleared here.
    SetPlayerRenderServices(PlayerRenderServices());
}
