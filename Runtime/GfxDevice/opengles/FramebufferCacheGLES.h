#pragma once
// Framebuffer objects of one GL context, cached per attachment combination,
// and the render pass whose binding, viewport, scissor and load actions are
// applied lazily before the first draw or clear.

#include <cstdint>
#include <map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/CopyProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

class ContextRegistryGLES;
class GfxDevice;

struct FramebufferKeyGLES
{
    uint32_t colorCount;
    uint32_t colorTextures[kMaxSupportedRenderTargets];
    uint32_t colorRenderbuffers[kMaxSupportedRenderTargets];
    uint32_t depthTexture;
    uint32_t depthRenderbuffer;
    uint32_t stencilRenderbuffer;
    uint32_t mipLevel;
    int32_t depthSlice;
    int32_t cubeFace;
    uint8_t hasDepth;

    bool operator<(const FramebufferKeyGLES& o) const;
    bool UsesTexture(uint32_t texture) const;
    bool UsesRenderbuffer(uint32_t renderbuffer) const;
};

FramebufferKeyGLES MakeFramebufferKeyGLES(const RenderTargetSetup& setup);
void InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth);

// Called around surface and pass changes; the device answers them.
struct FramebufferCacheHooksGLES
{
    void* device = nullptr;
    // The device the copy program creates its state objects on.
    GfxDevice* gfxDevice = nullptr;
    // Generates the mips of the render surfaces that asked for them.
    void (*generatePendingMips)(void* device) = nullptr;
    void (*addPendingMips)(void* device, RenderSurfaceBase* surface) = nullptr;
    void (*removePendingMips)(void* device, RenderSurfaceBase* surface) = nullptr;
    // Clears through the device's state (colour, depth, stencil flags as GL
    // bits).
    void (*clearWithState)(void* device, uint32_t glFlags, const float color[4], float depth, int stencil) = nullptr;
};

class FramebufferCacheGLES
{
public:
    FramebufferCacheGLES(GLInterfaceGLES& api, ContextRegistryGLES* registry);
    ~FramebufferCacheGLES();
    FramebufferCacheGLES(const FramebufferCacheGLES&) = delete;
    FramebufferCacheGLES& operator=(const FramebufferCacheGLES&) = delete;

    void SetHooks(const FramebufferCacheHooksGLES& hooks) { m_Hooks = hooks; }

    // Render passes. `which`: 0 default, 1 pending, 2 active.
    void BeginRenderPass(const RenderTargetSetup& setup);
    void BeginRenderPassByIndex(int which, bool dontCareLoads);
    void ApplyPendingRenderPass();
    void BindActiveFramebuffer(int which);
    void SetViewport(const RectGLES& rect);
    void SetScissor(const RectGLES& rect);
    // Flags: bit 0 colour, bit 1 depth, bit 2 stencil.
    void ClearRenderPass(uint32_t flags, const float color[4], float depth, int stencil);
    void ResetToDefault();
    void InvalidateAttachments(const bool colorMarks[kMaxSupportedRenderTargets], bool depthMark, bool separateStencil);
    void InvalidateStoreDiscards();
    void DiscardDefaultFramebuffer(bool onlyWhenActive, bool separateStencil);
    void UpdateStoreAction(RenderSurfaceGLES* surface);

    // Framebuffer objects.
    GLContextObjectGLES GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    GLContextObjectGLES GetColorOnlyFramebuffer(RenderSurfaceGLES* surface);
    GLContextObjectGLES GetDepthOnlyFramebuffer(RenderSurfaceGLES* surface);
    void RegisterFramebuffer(const RenderTargetSetup& setup, GLContextObjectGLES framebuffer);
    void SetupDefaultFramebuffer(GLContextObjectGLES framebuffer);
    void SetupDefaultFramebufferFromSurfaces(GLContextObjectGLES framebuffer, RenderSurfaceGLES* color,
                                             RenderSurfaceGLES* depth);
    // The same with a framebuffer made from the surfaces; it is deleted with
    // them, and the default falls back to the context's own framebuffer.
    GLContextObjectGLES CreateDefaultFramebufferFromSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
    // Makes the pair the context's back-buffer surfaces: the default setup,
    // drawn through the framebuffer registered for the pair, or through the
    // current default framebuffer when none is.
    void SetBackBufferSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
    void ClearFramebuffers();
    CopyProgramGLES& GetCopyProgram();

    // Surface loss.
    void OnRenderSurfaceDestroyed(RenderSurfaceGLES* surface);
    // The same without releasing the surface's GL objects (system surfaces,
    // whose objects the shell owns).
    // `warn` logs when the pending pass loses a surface.
    void ForgetSurface(RenderSurfaceGLES* surface, bool warn);
    void NoteForeignSurfaceDestroyed(RenderSurfaceGLES* surface);
    void ProcessDeferredPurges();
    void OnContextActivated();

    const RenderTargetSetup& GetActiveSetup() const { return m_Active; }
    const RenderTargetSetup& GetPendingSetup() const { return m_Pending; }
    GLContextObjectGLES GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    GLContextObjectGLES GetPendingFramebuffer() const { return m_PendingFramebuffer; }
    GLContextObjectGLES GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    RenderSurfaceGLES* GetDefaultColorSurface() { return &m_DefaultColor; }
    RenderSurfaceGLES* GetDefaultDepthSurface() { return &m_DefaultDepth; }
    const RectGLES& GetRequestedViewport() const { return m_RequestedViewport; }
    const RectGLES& GetRequestedScissor() const { return m_RequestedScissor; }
    bool IsPassDirty() const { return m_PassDirty != 0; }
    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }

private:
    void ApplyViewport();
    void ApplyScissor();
    void AttachSurfaceTexture(const RenderTargetSetup& setup, RenderSurfaceGLES* surface, uint32_t attachment,
                              const TextureGLES& texture, bool multiviewAllowed);
    void AttachMultiview(RenderSurfaceGLES* surface, uint32_t attachment, const TextureGLES& texture, int level);
    void LabelFramebuffer(const RenderTargetSetup& setup, int colorCount, GLContextObjectGLES framebuffer);
    struct CachedFramebuffer
    {
        GLContextObjectGLES framebuffer;
        // Made here (deleted with the cache) rather than registered.
        uint8_t owned;
    };
    typedef std::map<FramebufferKeyGLES, CachedFramebuffer> FramebufferMap;

    void DeleteCachedFramebuffer(FramebufferMap::iterator it);
    void PurgeFramebuffersUsing(uint32_t texture, uint32_t renderbuffer, uint32_t stencilRenderbuffer);
    static bool SetupUses(const RenderTargetSetup& setup, const RenderSurfaceBase* surface);
    static void RemoveFromSetup(RenderTargetSetup& setup, const RenderSurfaceBase* surface);
    void ReselectAfterSurfaceLoss();
    void BuildDefaultSetup();

    GLInterfaceGLES& m_Api;
    ContextRegistryGLES* m_Registry;
    FramebufferMap m_Framebuffers;
    RenderTargetSetup m_Default;
    RenderTargetSetup m_Active;
    GLContextObjectGLES m_ActiveFramebuffer;
    RectGLES m_AppliedViewport;
    RectGLES m_AppliedScissor;
    uint8_t m_ActiveUsable;
    RenderTargetSetup m_Pending;
    GLContextObjectGLES m_PendingFramebuffer;
    RectGLES m_RequestedViewport;
    RectGLES m_RequestedScissor;
    uint8_t m_PendingUsable;
    uint8_t m_PassDirty;
    CopyProgramGLES m_CopyProgram;
    GLContextObjectGLES m_DefaultFramebuffer;
    RenderSurfaceGLES m_DefaultColor;
    RenderSurfaceGLES m_DefaultDepth;
    dynamic_array<uint32_t> m_PurgeTextures;
    dynamic_array<uint32_t> m_PurgeRenderbuffers;
    FramebufferCacheHooksGLES m_Hooks;
};
