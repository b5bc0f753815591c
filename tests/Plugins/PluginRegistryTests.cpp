// The plug-in registry as the OpenGL ES backend drives it: device events at
// creation and destruction, render events around the device's plug-in
// bracket, audio effect definitions by index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Plugins/PluginRegistry.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Callbacks append here in the order they run, so comparing the whole vector checks the order and
// also that nothing else was called. Both tests share it and clear it before each phase.
std::vector<std::string> g_Calls;

void EngineDeviceEvent(int event) { g_Calls.push_back("engine " + std::to_string(event)); }
void FirstDevice(void* handle, int renderer, int event)
{
    // The suffix appears only for a non-null handle. The expected strings of the OpenGL ES test
    // lack it, so that backend must pass null.
    g_Calls.push_back("first " + std::to_string(renderer) + " " + std::to_string(event) + (handle ? " handle" : ""));
}
void SecondDevice(void*, int renderer, int event) { g_Calls.push_back("second " + std::to_string(event)); }
void Render(int id) { g_Calls.push_back("render " + std::to_string(id)); }
int32_t Effects(void** out)
{
    // Static, so the pointer handed out stays valid after the return.
    static int table[3];
    *out = table;
    return 3;
}

// Adds a later entry from inside a device callback: the walk sees it.
void Adding(void*, int, int event)
{
    g_Calls.push_back("adding " + std::to_string(event));
    NativePluginEntry e;
    e.deviceEvent = SecondDevice;
    // Only event 0 registers, so the walk for event 1 does not add another entry and the count
    // stays at 3.
    if (event == 0)
        RegisterNativePlugin(e);
}
} // namespace

TEST(PluginRegistry, EmptyRegistryStillStoresTheRendererAndTellsTheEngine)
{
    g_Calls.clear();
    GetEngineCallbacks().graphicsDeviceEvent.Register(EngineDeviceEvent);
    EXPECT_EQ(GetPluginCount(), 0);
    PluginsSetGraphicsDevice(nullptr, 16, 0);
    EXPECT_EQ(GetPluginRendererID(), 16);
    PluginsSetGraphicsDevice(nullptr, 8, 1);
    EXPECT_EQ(GetPluginRendererID(), 16) << "shutdown keeps the stored renderer";
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"engine 0", "engine 1"}));
    void* out = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(0, &out), 0);
    PluginsRenderEvent(5); // no device: nothing
    // The callback list outlives the test; left registered, this function would add engine lines
    // to the other test's record.
    GetEngineCallbacks().graphicsDeviceEvent.Unregister(EngineDeviceEvent);
}

TEST(PluginRegistry, TheGLESBackendAnnouncesItsDeviceToEveryEntry)
{
    HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (!context || !MakeHeadlessGLContextCurrent(context))
        GTEST_SKIP() << "no OpenGL ES 3 context";
    LogCapture::Scope quiet;
    g_Calls.clear();
    NativePluginEntry first;
    first.deviceEvent = FirstDevice;
    first.renderEvent = Render;
    first.audioEffectDefinitions = Effects;
    NativePluginEntry adding;
    adding.deviceEvent = Adding;
    RegisterNativePlugin(first);
    RegisterNativePlugin(adding);
    ShellHooksGLES hooks = GetShellHooksGLES();
    // Installed before the device is made, so that its creation event reaches the registry.
    hooks.notifyDeviceEvent = PluginsDeviceEventHookGLES;
    SetShellHooksGLES(hooks);

    GfxDeviceGLES* device = new GfxDeviceGLES(kMemGfxDevice);
    ASSERT_TRUE(device->Init(kGLContextLevelES30));
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    const int renderer = GetPluginRendererID();
    // Either number is accepted, and the expected strings are built from the one read back.
    EXPECT_TRUE(renderer == 11 || renderer == 8) << renderer;
    ASSERT_EQ(GetPluginCount(), 3);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first " + std::to_string(renderer) + " 0", "adding 0", "second 0"}));

    g_Calls.clear();
    PluginsRenderEvent(7);
    // Of the three entries only the first has a render callback, and the bracket around it must
    // add no device event.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"render 7"}));
    void* table = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(0, &table), 3);
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(GetPluginAudioEffectDefinitions(1, &table), 0) << "no audio callback";
    EXPECT_EQ(GetPluginAudioEffectDefinitions(3, &table), 0) << "index equal to the count";
    void (*callbacks[4])(int) = {};
    EXPECT_EQ(GetPluginRenderEventCallbacks(callbacks, 4), 1);

    g_Calls.clear();
    // Both global pointers are cleared before the delete, so neither names a device that is being
    // destroyed.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first " + std::to_string(renderer) + " 1", "adding 1", "second 1"}));
    hooks.notifyDeviceEvent = nullptr;
    SetShellHooksGLES(hooks);
    // Taking index 0 until the count is zero also removes the entry that was added from inside the
    // callback. The context is destroyed last, after the device that used it.
    while (GetPluginCount() > 0)
        UnregisterNativePlugin(0);
    DestroyHeadlessGLContext(context);
}
