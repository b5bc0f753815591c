#pragma once
// One record per GL context the device renders through: the context's
// framebuffer cache and default vertex array (neither is shared between
// contexts), and the record of the context that is current.

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

class FramebufferCacheGLES;
struct FramebufferCacheHooksGLES;
struct RenderSurfaceGLES;

// Stands for "the context current on this thread".
const uint64_t kCurrentThreadContextGLES = 1;

struct ContextRecordGLES
{
    uint64_t context;
    GLInterfaceGLES* api;
    FramebufferCacheGLES* framebuffers;
    GLContextObjectGLES defaultVertexArray;
};

class ContextRegistryGLES
{
public:
    explicit ContextRegistryGLES(GLInterfaceGLES& api);
    ~ContextRegistryGLES();
    ContextRegistryGLES(const ContextRegistryGLES&) = delete;
    ContextRegistryGLES& operator=(const ContextRegistryGLES&) = delete;

    // Hooks handed to every framebuffer cache the registry makes.
    void SetFramebufferHooks(const FramebufferCacheHooksGLES& hooks);

    ContextRecordGLES* MakeCurrent(uint64_t context);
    FramebufferCacheGLES& GetFramebufferCache();
    GLContextObjectGLES GetDefaultVertexArray();
    GLContextObjectGLES GetDefaultFramebuffer();
    // Defaults of the current record for a GL state reset.
    GLContextDefaultsGLES GetStateDefaults();
    void NotifySurfaceDestroyed(RenderSurfaceGLES* surface);
    // Re-creates every record's default vertex array (after a lost context).
    void RefreshVertexArrays();
    void ReleaseAll();

    ContextRecordGLES* GetCurrentRecord() const { return m_Current; }
    ContextRecordGLES* GetMasterRecord() const { return m_Master; }
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    ContextRecordGLES* CreateRecord(uint64_t context);
    void ResetState();

    GLInterfaceGLES& m_Api;
    std::map<uint64_t, ContextRecordGLES*> m_Records;
    uint64_t m_CurrentContext;
    ContextRecordGLES* m_Current;
    uint64_t m_MasterContext;
    ContextRecordGLES* m_Master;
    FramebufferCacheHooksGLES* m_Hooks;
};
