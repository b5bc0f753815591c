#pragma once
// The registry through which native plug-ins find engine interfaces (tables
// of functions under 128-bit ids), the engine's graphics interface, and the
// process-wide records of rendering and shader-compiler extension plug-ins.
// No plug-in loads on this platform: the lists stay empty unless code of
// the process adds to them.

#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

inline bool operator<(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// The table handed to plug-ins, in this order.
struct PluginInterfaceRegistryTable
{
    void* (*FindInterface)(const PluginInterfaceGUID* guid);
    void (*AddInterface)(const PluginInterfaceGUID* guid, void* ptr);
    void* (*FindInterfaceByParts)(uint64_t high, uint64_t low);
    void (*AddInterfaceByParts)(uint64_t high, uint64_t low, void* ptr);
};

typedef void (*GraphicsDeviceEventCallback)(int32_t eventType);

// The graphics interface, in this order.
struct PluginGraphicsInterface
{
    int32_t (*QueryRendererId)();
    void (*AddDeviceEventListener)(GraphicsDeviceEventCallback callback);
    void (*RemoveDeviceEventListener)(GraphicsDeviceEventCallback callback);
    int32_t (*ReserveEventIds)(int32_t count);
};

inline constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

PluginInterfaceRegistryTable* GetPluginInterfaceRegistry();

// Device events: listeners first, then (none here) each plug-in's own entry.
// An event of type 0 (initialise) records the device's renderer for
// QueryRendererId.
void DispatchGraphicsDeviceEvent(int32_t eventType, int32_t renderer);

// A rendering-extension plug-in.
struct RenderPluginRecord
{
    void* plugin;
    void (*onEvent)(int32_t eventID, void* data);
    bool (*onQuery)(int32_t queryID);
};
void AddRenderPlugin(const RenderPluginRecord& record);
void NotifyRenderPlugins(int32_t eventID, void* data);
// Mode 0: none answered true; 1: some answered true; 2: false after asking
// all; other modes false without asking. No plug-ins: false.
bool QueryRenderPlugins(int32_t queryID, int32_t mode);

// Which program types and shader stages a compiler-extension plug-in takes.
struct ShaderCompilerExtensionRecord
{
    void* plugin;
    uint32_t programTypeMask;
    uint32_t shaderStageMask;
};
void AddShaderCompilerExtension(const ShaderCompilerExtensionRecord& record);
bool IsProgramTypeHandledByExtension(int programType);
bool IsShaderStageHandledByExtension(int stage);

class IVelmoShaderCompilerExtPluginConfigure
{
public:
    virtual ~IVelmoShaderCompilerExtPluginConfigure() {}
    virtual void AddReservedKeyword(const char* keyword) = 0;
    virtual void AddProgramTypeMask(uint32_t mask) = 0;
    virtual void AddShaderStageMask(uint32_t mask) = 0;
};

class VelmoShaderCompilerExtPluginConfigure : public IVelmoShaderCompilerExtPluginConfigure
{
public:
    void AddReservedKeyword(const char* keyword) override;
    void AddProgramTypeMask(uint32_t mask) override { m_ProgramTypeMask |= mask; }
    void AddShaderStageMask(uint32_t mask) override { m_ShaderStageMask |= mask; }

    ShaderKeywordSet m_ReservedKeywords;
    uint32_t m_ProgramTypeMask = 0;
    uint32_t m_ShaderStageMask = 0;
};

// Null outside the runtime's lifetime.
VelmoShaderCompilerExtPluginConfigure* GetShaderCompilerExtPluginConfigure();
bool UsesReservedKeyword(const ShaderKeywordSet& keywords);

// Start-up and shut-down (registered with the runtime: registry at -1, the
// graphics interface and the lists at 0).
void InitializePluginInterfaces();
void CleanupPluginInterfaces();
