/*
 * Keeps the process-wide plug-in state: a map from 128-bit id to interface pointer, the lists of
 * render and compiler-extension plug-ins, the reserved keywords and the device-event listeners.
 * Start-up allocates the containers and publishes the graphics interface in the map; clean-up
 * frees them and puts the counters back. Outside that span the container pointers are null, so
 * lookups and queries report nothing and additions to the map and the lists are dropped without a
 * message. The function tables are static, so their addresses stay valid throughout.
 */
#include "Runtime/Shaders/PluginInterfaceRegistry.h"

#include <atomic>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
typedef std::map<PluginInterfaceGUID, void*> InterfaceMap;

InterfaceMap* s_Interfaces = nullptr;
std::atomic<int32_t> s_EventIdCounter{9};
int32_t s_RendererId = 4;
CallbackArray1<int32_t> s_DeviceEventListeners;
std::vector<RenderPluginRecord>* s_RenderPlugins = nullptr;
std::vector<ShaderCompilerExtensionRecord>* s_CompilerExtensions = nullptr;
VelmoShaderCompilerExtPluginConfigure* s_Configure = nullptr;

void* FindInterfaceByParts(uint64_t high, uint64_t low)
{
    if (!s_Interfaces)
        return nullptr;
    auto found = s_Interfaces->find(PluginInterfaceGUID{high, low});
    return found != s_Interfaces->end() ? found->second : nullptr;
}

// Does nothing before start-up or after clean-up, and the caller gets no sign of it. The map
// stores the bare pointer and never frees it, so the interface must outlive its entry.
void AddInterfaceByParts(uint64_t high, uint64_t low, void* ptr)
{
    if (s_Interfaces)
        s_Interfaces->emplace(PluginInterfaceGUID{high, low}, ptr); // the first registration stays
}

void* FindInterface(const PluginInterfaceGUID* guid) { return guid ? FindInterfaceByParts(guid->high, guid->low) : nullptr; }
void AddInterface(const PluginInterfaceGUID* guid, void* ptr)
{
    if (guid)
        AddInterfaceByParts(guid->high, guid->low, ptr);
}

PluginInterfaceRegistryTable s_RegistryTable = {FindInterface, AddInterface, FindInterfaceByParts, AddInterfaceByParts};

int32_t QueryRendererId() { return s_RendererId; }
void AddDeviceEventListener(GraphicsDeviceEventCallback callback) { s_DeviceEventListeners.Register(callback); }
void RemoveDeviceEventListener(GraphicsDeviceEventCallback callback) { s_DeviceEventListeners.Unregister(callback); }
// fetch_add yields the old counter, so adding count returns the value after the reservation: from
// 9, a request for 3 returns 12 and leaves the counter at 12. Being atomic, concurrent requests
// get separate ranges.
int32_t ReserveEventIds(int32_t count) { return s_EventIdCounter.fetch_add(count, std::memory_order_seq_cst) + count; }

PluginGraphicsInterface s_GraphicsInterface = {QueryRendererId, AddDeviceEventListener, RemoveDeviceEventListener, ReserveEventIds};

// Also called from InitializePluginInterfaces, so the null test keeps a second call from replacing
// a map already in use.
void StartRegistry(void*)
{
    if (!s_Interfaces)
        s_Interfaces = VELMO_NEW(InterfaceMap, kMemPermanent);
}
// Frees everything, including what the graphics registration allocated, which is why
// StopGraphicsInterface has nothing to do.
void StopRegistry(void*) { CleanupPluginInterfaces(); }
void StartGraphicsInterface(void*) { InitializePluginInterfaces(); }
RegisterRuntimeInitializeAndCleanup s_RegistryRegistration(StartRegistry, StopRegistry, -1);
void StopGraphicsInterface(void*) {}
RegisterRuntimeInitializeAndCleanup s_GraphicsRegistration(StartGraphicsInterface, StopGraphicsInterface, 0);
}

PluginInterfaceRegistryTable* GetPluginInterfaceRegistry() { return &s_RegistryTable; }

// Can be repeated: existing containers are kept, and adding the graphics interface again leaves
// the first entry in place. Starting the registry here means the map exists before the interface
// is added.
void InitializePluginInterfaces()
{
    StartRegistry(nullptr);
    AddInterfaceByParts(kPluginGraphicsInterfaceGUID.high, kPluginGraphicsInterfaceGUID.low, &s_GraphicsInterface);
    if (!s_RenderPlugins)
        s_RenderPlugins = VELMO_NEW(std::vector<RenderPluginRecord>, kMemRenderer);
    if (!s_CompilerExtensions)
        s_CompilerExtensions = VELMO_NEW(std::vector<ShaderCompilerExtensionRecord>, kMemShader);
    if (!s_Configure)
        s_Configure = VELMO_NEW(VelmoShaderCompilerExtPluginConfigure, kMemShader);
}

void CleanupPluginInterfaces()
{
    // Pointers are nulled after deletion because the functions here use null as the sign that the
    // state is not available.
    VELMO_DELETE(s_Interfaces, kMemPermanent);
    s_Interfaces = nullptr;
    VELMO_DELETE(s_RenderPlugins, kMemRenderer);
    s_RenderPlugins = nullptr;
    VELMO_DELETE(s_CompilerExtensions, kMemShader);
    s_CompilerExtensions = nullptr;
    VELMO_DELETE(s_Configure, kMemShader);
    s_Configure = nullptr;
    s_DeviceEventListeners.Clear();
    // The same starting values as in the declarations, so another start-up begins from the initial
    // state.
    s_EventIdCounter.store(9);
    s_RendererId = 4;
}

void DispatchGraphicsDeviceEvent(int32_t eventType, int32_t renderer)
{
    // Recorded before the listeners run, so a listener that calls QueryRendererId during event 0
    // already sees the new renderer. Other event types ignore the renderer argument.
    if (eventType == 0)
        s_RendererId = renderer;
    s_DeviceEventListeners.Invoke(eventType);
}

void AddRenderPlugin(const RenderPluginRecord& record)
{
    if (s_RenderPlugins)
        s_RenderPlugins->push_back(record);
}

void NotifyRenderPlugins(int32_t eventID, void* data)
{
    if (!s_RenderPlugins)
        return;
    for (const RenderPluginRecord& plugin : *s_RenderPlugins)
    {
        // Both callbacks of a record are optional; a null one is skipped.
        if (plugin.onEvent)
            plugin.onEvent(eventID, data);
    }
}

bool QueryRenderPlugins(int32_t queryID, int32_t mode)
{
    if (!s_RenderPlugins || s_RenderPlugins->empty() || mode < 0 || mode > 2)
        return false;
    bool anyTrue = false;
    // There is no early exit after a true answer, so later plug-ins with an onQuery still receive
    // the query.
    for (const RenderPluginRecord& plugin : *s_RenderPlugins)
    {
        if (plugin.onQuery && plugin.onQuery(queryID))
            anyTrue = true;
    }
    if (mode == 0)
        return !anyTrue;
    if (mode == 1)
        return anyTrue;
    return false;
}

void AddShaderCompilerExtension(const ShaderCompilerExtensionRecord& record)
{
    if (s_CompilerExtensions)
        s_CompilerExtensions->push_back(record);
}

bool IsProgramTypeHandledByExtension(int programType)
{
    if (!s_CompilerExtensions)
        return false;
    // Masking with 31 keeps the shift defined for any input, but types 32 apart share a bit: 33
    // tests the same bit as 1.
    const uint32_t bit = 1u << (static_cast<uint32_t>(programType) & 31);
    for (const ShaderCompilerExtensionRecord& r : *s_CompilerExtensions)
    {
        if (r.programTypeMask & bit)
            return true;
    }
    return false;
}

bool IsShaderStageHandledByExtension(int stage)
{
    if (!s_CompilerExtensions)
        return false;
    const uint32_t bit = 1u << (static_cast<uint32_t>(stage) & 31);
    for (const ShaderCompilerExtensionRecord& r : *s_CompilerExtensions)
    {
        if (r.shaderStageMask & bit)
            return true;
    }
    return false;
}

void VelmoShaderCompilerExtPluginConfigure::AddReservedKeyword(const char* keyword)
{
    if (keyword)
        m_ReservedKeywords.Enable(ShaderKeywords::Create(keyword));
}

VelmoShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure() { return s_Configure; }

bool UsesReservedKeyword(const ShaderKeywordSet& keywords)
{
    if (!s_Configure)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        // One common bit in any of the four words is enough; the sets need not match.
        if (keywords.words[i] & s_Configure->m_ReservedKeywords.words[i])
            return true;
    }
    return false;
}
