/*
 * Keeps a list of native plugin entries and passes device events, render events and audio queries
 * on to their callbacks. The list is created on first use and deleted at runtime cleanup. Entries
 * are addressed by position, and callbacks left null are skipped.
 */
#include "Runtime/Plugins/PluginRegistry.h"

#include <vector>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
std::vector<NativePluginEntry>* g_Plugins = nullptr;
int g_RendererID = 0;

// Creating the list on demand lets a plugin register before InitRegistry has run.
std::vector<NativePluginEntry>& Plugins()
{
    if (!g_Plugins)
        g_Plugins = new std::vector<NativePluginEntry>;
    return *g_Plugins;
}

void InitRegistry(void*) { Plugins(); }
void CleanupRegistry(void*)
{
    delete g_Plugins;
    g_Plugins = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_PluginRegistry(InitRegistry, CleanupRegistry);
} // namespace

int RegisterNativePlugin(const NativePluginEntry& entry)
{
    Plugins().push_back(entry);
    return int(Plugins().size()) - 1;
}

// Later entries move down: removing index 0 of three turns 1 and 2 into 0 and 1, so indices handed
// out earlier may no longer fit. An index out of range is ignored.
void UnregisterNativePlugin(int index)
{
    if (index >= 0 && size_t(index) < Plugins().size())
        Plugins().erase(Plugins().begin() + index);
}

void PluginsSetGraphicsDevice(void* nativeDevice, int renderer, int eventType)
{
    // Only event 0 records the renderer; other events leave the stored ID alone.
    if (eventType == 0)
        g_RendererID = renderer;
    GetEngineCallbacks().graphicsDeviceEvent.Invoke(eventType);
    // Read again after every call: a callback may add or remove entries.
    for (size_t i = 0; i < Plugins().size(); ++i)
    {
        auto callback = Plugins()[i].deviceEvent;
        if (callback)
            callback(nativeDevice, renderer, eventType);
    }
}

void PluginsRenderEvent(int eventID)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetRealGfxDevice();
    for (size_t i = 0; i < Plugins().size(); ++i)
    {
        auto callback = Plugins()[i].renderEvent;
        if (!callback)
            continue;
        // Each callback gets its own begin and end pair, so the device can bracket every plugin's
        // rendering separately.
        device.BeginPluginRendering();
        callback(eventID);
        device.EndPluginRendering();
    }
}

int GetPluginCount() { return int(Plugins().size()); }

int32_t GetPluginAudioEffectDefinitions(int index, void** definitions)
{
    if (index < 0 || index >= GetPluginCount())
        return 0;
    auto callback = Plugins()[size_t(index)].audioEffectDefinitions;
    return callback ? callback(definitions) : 0;
}

int GetPluginRendererID() { return g_RendererID; }

void PluginsDeviceEventHookGLES(GfxDevice*, int renderer, int eventType)
{
    PluginsSetGraphicsDevice(nullptr, renderer, eventType);
}

// Writes at most max callbacks and returns the number written, not the number available.
int GetPluginRenderEventCallbacks(void (**callbacks)(int), int max)
{
    int n = 0;
    for (const NativePluginEntry& e : Plugins())
        if (e.renderEvent && n < max)
            callbacks[n++] = e.renderEvent;
    return n;
}
