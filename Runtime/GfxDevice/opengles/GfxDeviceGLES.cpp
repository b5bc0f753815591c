/*
 * Drives rendering through the GL interface m_Api for the OpenGL ES 2.0, ES 3.x and desktop
 * renderers. A registered factory picks a context level, then Init sets up the interface, hands
 * out callbacks into the device, makes a context current and applies the starting states.
 * Framebuffer work goes through the current context's cache, where a render pass can stay pending
 * until a draw or plug-in needs it. The device shadows blend, depth, stencil, raster and texture
 * unit state, so the shadow must be reapplied or invalidated after a context switch or foreign GL
 * calls.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/CopyProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FormatTraitsGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Replaced as one value by SetShellHooksGLES. A hook may be null, so each call here tests it
// first. Set the hooks before a device is created: level selection and Init already call some of
// them.
ShellHooksGLES s_ShellHooks;
int s_ContextLevel = 0;

const char* const kLevelNames[kGLContextLevelCount] = {
    "OpenGL", "OpenGL ES 2.0", "OpenGL ES 3.0", "OpenGL ES 3.1", "OpenGL ES 3.1 AEP", "OpenGL 3.2", "OpenGL 3.3",
    "OpenGL 4.0", "OpenGL 4.1", "OpenGL 4.2", "OpenGL 4.3", "OpenGL 4.4", "OpenGL 4.5"};

template <typename State>
std::vector<uint8_t> KeyOf(const State& state)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
    return std::vector<uint8_t>(bytes, bytes + sizeof(State));
}

// The callbacks below get the device as void*. It must have been stored from a GfxDeviceGLES*, as
// Init does with this, because the cast checks nothing at run time.
GfxDeviceGLES* AsDevice(void* device)
{
    return static_cast<GfxDeviceGLES*>(device);
}

RenderSurfaceGLES* AllocSurfaceForGLES(void* device, bool isColor)
{
    return static_cast<RenderSurfaceGLES*>(AsDevice(device)->AllocRenderSurface(isColor));
}
void DeallocSurfaceForGLES(void* device, RenderSurfaceBase* surface)
{
    AsDevice(device)->DeallocRenderSurface(surface);
}
void DeleteTextureForGLES(void* device, TextureID texture)
{
    AsDevice(device)->DeleteTexture(texture);
}
// Pass markers are debug groups. An ES 3.2 library exports the core entry
// points, which the interface loads only for desktop levels.
PFNGLPUSHDEBUGGROUPPROC s_PushDebugGroup = nullptr;
PFNGLPOPDEBUGGROUPPROC s_PopDebugGroup = nullptr;
// Neither marker function tests its pointer, so both entry points must exist before they are
// installed. Length -1 tells GL that the name is null-terminated.
void PushPassMarker(const char* name) { s_PushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name); }
void PopPassMarker() { s_PopDebugGroup(); }

void InstallPassMarkers(const GLInterfaceGLES& api)
{
    s_PushDebugGroup = api.glPushDebugGroup != nullptr
                           ? api.glPushDebugGroup
                           : reinterpret_cast<PFNGLPUSHDEBUGGROUPPROC>(LookupGLEntryPoint("glPushDebugGroup"));
    s_PopDebugGroup = api.glPopDebugGroup != nullptr
                          ? api.glPopDebugGroup
                          : reinterpret_cast<PFNGLPOPDEBUGGROUPPROC>(LookupGLEntryPoint("glPopDebugGroup"));
    // Push and pop are installed as a pair or not at all; one alone would leave debug groups
    // unbalanced. Passing null also drops functions that an earlier device installed.
    const bool both = s_PushDebugGroup != nullptr && s_PopDebugGroup != nullptr;
    SetGfxPassMarkerFunctions(both ? PushPassMarker : nullptr, both ? PopPassMarker : nullptr);
}

TextureID CreateTextureIDForGLES(void* device)
{
    return AsDevice(device)->CreateTextureID();
}
void GenerateMipsHook(void* device) { AsDevice(device)->GeneratePendingMips(); }
void AddMipsHook(void* device, RenderSurfaceBase* surface) { AsDevice(device)->AddPendingMips(surface); }
void RemoveMipsHook(void* device, RenderSurfaceBase* surface) { AsDevice(device)->RemovePendingMips(surface); }
void ClearHook(void* device, uint32_t flags, const float color[4], float depth, int stencil)
{
    AsDevice(device)->ClearWithState(flags, color, depth, stencil);
}
} // namespace

void SetShellHooksGLES(const ShellHooksGLES& hooks)
{
    s_ShellHooks = hooks;
}

const ShellHooksGLES& GetShellHooksGLES()
{
    return s_ShellHooks;
}

// Levels outside the table are treated as 0, which keeps the lookup in bounds. The force-clamped
// argument adds a note for levels other than 0: level 2 then reads OpenGL ES 3.0 (no extensions).
core::string GetContextLevelName(int level)
{
    if (level < 0 || level >= kGLContextLevelCount)
        level = 0;
    if (level != 0 && HasCommandLineArgument("force-clamped"))
        return FormatString(" <%s (no extensions)>", kLevelNames[level]);
    return FormatString(" <%s>", kLevelNames[level]);
}

int RequestedContextLevelForRenderer(int renderer)
{
    int level = kGLContextLevelNone;
    if (renderer == kGfxRendererOpenGLES20)
        level = kGLContextLevelES20;
    else if (renderer == kGfxRendererOpenGLES3x)
        level = kGLContextLevelES31AEP;
    else if (renderer == kGfxRendererOpenGLCore)
        level = kGLContextLevelGL45;
    // Only the ES 3.x renderer lets the shell choose. Its API numbers lie one above the level
    // values: 3 becomes level 2, ES 3.0, and 5 becomes level 4, ES 3.1 AEP. Numbers outside 2 to 5
    // keep the AEP request.
    if (level == kGLContextLevelES31AEP && s_ShellHooks.getRenderingAPI != nullptr)
    {
        const int api = s_ShellHooks.getRenderingAPI();
        if (api >= 2 && api <= 5)
            level = api - 1;
    }
    return level;
}

// The caller owns the returned device. If Init fails, the device is deleted here and the caller
// gets null.
GfxDevice* CreateGfxDeviceGLES(int renderer)
{
    const int level = RequestedContextLevelForRenderer(renderer);
    GfxDeviceGLES* device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    if (!device->Init(level))
    {
        VELMO_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

void RegisterGfxDeviceGLES()
{
    // One factory serves the three renderers; the renderer number it receives decides the context
    // level.
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES20, &CreateGfxDeviceGLES);
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES3x, &CreateGfxDeviceGLES);
    RegisterGfxDeviceFactory(kGfxRendererOpenGLCore, &CreateGfxDeviceGLES);
    RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
    InstallGpuProgramFactory();
}

FramebufferCacheGLES* GetCurrentFramebufferRecord(GfxDeviceGLES& device)
{
    return &device.GetFramebufferCache();
}

GfxDeviceGLES::GfxDeviceGLES(MemLabelId label)
    : GfxThreadableDevice(label)
    , m_Contexts(nullptr)
    , m_CurrentBlend(nullptr)
    , m_CurrentDepth(nullptr)
    , m_CurrentStencil(nullptr)
    , m_CurrentRaster(nullptr)
    , m_DefaultDepth(nullptr)
    , m_DefaultBlend(nullptr)
    , m_StencilRef(0)
    , m_UnitsInUse(0)
    , m_ActiveUnit(-1)
    , m_BuiltinMatricesChanged(1)
    , m_ScissorEnabled(0)
    , m_SRGBWrite(0)
    , m_Wireframe(0)
    , m_NegativeScale(0)
    , m_PendingMips(kMemDynamicArray)
{
    memset(m_Samplers, 0, sizeof(m_Samplers));
    memset(m_UnitTextureIDs, 0, sizeof(m_UnitTextureIDs));
    // Units start with an invalid name, not 0, because 0 is a real GL binding meaning no texture.
    // The all-ones key stands for no sampler object.
    for (TextureUnitGLES& unit : m_Units)
        unit = TextureUnitGLES{kInvalidGLName, 0xFFFFFFFFu, 0};
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Deleting GL objects needs a current context, so ownership is taken first, and the context
    // registry goes only after the buffers, programs and samplers.
    AcquireThreadOwnership();
    SetGfxPassMarkerFunctions(nullptr, nullptr);
    if (s_ShellHooks.notifyDeviceEvent != nullptr)
        s_ShellHooks.notifyDeviceEvent(this, m_Renderer, 1);
    EndAllGeometryJobs();
    // Before the pool goes: their storage is pool buffers.
    ReleaseSharedBuffers();
    m_ConstantBuffers.Clear();
    if (m_DynamicVBO != nullptr)
    {
        VELMO_DELETE(m_DynamicVBO, m_MemLabel);
        m_DynamicVBO = nullptr;
    }
    if (m_VertexDeclarations != nullptr)
    {
        VELMO_DELETE(m_VertexDeclarations, kMemGfxDevice);
        m_VertexDeclarations = nullptr;
    }
    ReleaseTFSkinningPrograms(m_Api);
    ReleaseComputeConstantBuffers();
    ReleaseSharedCounterBuffer();
    DestroyBufferPoolGLES();
    // The shell's copy program lives outside the device. Resetting it after Destroy keeps a later
    // device from using GL names that belonged to this one.
    CopyProgramGLES& shellCopy = GetShellCopyProgramGLES();
    if (shellCopy.program != 0 || shellCopy.vertexBuffer != 0)
        shellCopy.Destroy(m_Api);
    shellCopy = CopyProgramGLES();
    GetBackBufferTextureGLES().textureID = TextureID();
    // SetTextureGLES makes samplers on demand, so a zero entry is a key that was never used.
    if (GetGraphicsCaps()->gles.hasSamplerObjects && m_Api.glDeleteSamplers != nullptr)
        for (uint32_t& sampler : m_Samplers)
            if (sampler != 0)
                m_Api.DeleteSampler(sampler);
    if (m_Contexts != nullptr)
    {
        m_Contexts->ReleaseAll();
        VELMO_DELETE(m_Contexts, kMemGfxDevice);
        m_Contexts = nullptr;
    }
    if (s_ShellHooks.clearSystemSurfaces != nullptr)
        s_ShellHooks.clearSystemSurfaces();
    // The maps own the state objects. The current and default state pointers are not freed on
    // their own.
    for (auto& entry : m_BlendStates)
        VELMO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_DepthStates)
        VELMO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_StencilStates)
        VELMO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_RasterStates)
        VELMO_DELETE(entry.second, kMemGfxDevice);
    SurfaceServicesGLES none = {};
    // The services are global and are cleared only while they still name this device, so a device
    // that has since registered its own keeps them.
    if (GetSurfaceServicesGLES().device == this)
        SetSurfaceServicesGLES(none);
    DestroyTextureMapGLES();
    ClearSparseTexturesGLES();
    GetGraphicsCaps()->ReleaseStrings();
}

int GfxDeviceGLES::GetContextLevel() const
{
    return GetGraphicsCaps()->gles.level;
}

// Needs m_Contexts and a current context record. InvalidateState tests for both before it calls
// this.
FramebufferCacheGLES& GfxDeviceGLES::GetFramebufferCache()
{
    return m_Contexts->GetFramebufferCache();
}

bool GfxDeviceGLES::Init(int contextLevel)
{
    s_ContextLevel = contextLevel;
    // The shell is told 2 for the ES 2.0 level and 3 for any other, desktop levels included,
    // before the GL interface is set up.
    if (s_ShellHooks.prepareRendering != nullptr)
        s_ShellHooks.prepareRendering(contextLevel == kGLContextLevelES20 ? 2 : 3);
    if (contextLevel == kGLContextLevelES20)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (IsGLESContextLevel(contextLevel))
        m_Renderer = kGfxRendererOpenGLES3x;
    else if (IsDesktopGLContextLevel(contextLevel))
        m_Renderer = kGfxRendererOpenGLCore;

    m_Contexts = VELMO_NEW(ContextRegistryGLES, kMemGfxDevice, m_Api);
    // A separate variable, because InitForDevice can settle on another level. The log below
    // reports the settled one, while m_Renderer follows the requested one.
    int level = contextLevel;
    m_Api.InitForDevice(*GetGraphicsCaps(), level);
    s_ContextLevel = level;
    InstallPassMarkers(m_Api);

    // Hooks and services must be in place before SetActiveContext below, which already reaches the
    // framebuffer cache and may need the callbacks.
    FramebufferCacheHooksGLES hooks;
    hooks.device = this;
    hooks.gfxDevice = this;
    hooks.generatePendingMips = GenerateMipsHook;
    hooks.addPendingMips = AddMipsHook;
    hooks.removePendingMips = RemoveMipsHook;
    hooks.clearWithState = ClearHook;
    m_Contexts->SetFramebufferHooks(hooks);
    SurfaceServicesGLES services = {&m_Api, AllocSurfaceForGLES, DeallocSurfaceForGLES, DeleteTextureForGLES,
                                    CreateTextureIDForGLES, this};
    SetSurfaceServicesGLES(services);

    SetActiveContext(kCurrentThreadContextGLES);
    m_Api.InsertDebugMarker("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GraphicsCaps& caps = *GetGraphicsCaps();
    ConsolePrint("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                 IsGLESContextLevel(level) ? " ES " : " ", caps.gles.glMajorVersion, caps.gles.glMinorVersion,
                 GetContextLevelName(level).c_str(), (int)(uintptr_t)m_Api.GetCurrentContext());

    // This order matters: InvalidateState reapplies the current states, and InitRenderState is
    // what first sets them.
    InitRenderState();
    InvalidateState();
    m_IsThreadable = 1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_InvertCulling = 0;
    m_StateChanged = 1;
    GetSinglePassStereoSupport().Initialize(&m_StereoHooks, this);
    CreateSharedBuffers();
    // Event 0 goes out last, once the shared buffers exist, so the receiver can use the device.
    // The destructor sends event 1.
    if (s_ShellHooks.notifyDeviceEvent != nullptr)
        s_ShellHooks.notifyDeviceEvent(this, m_Renderer, 0);
    return true;
}

void GfxDeviceGLES::InitRenderState()
{
    GfxDepthState depth = {0, 8};
    m_DefaultDepth = static_cast<const DepthStateGLES*>(CreateDepthState(depth));
    // No colour writes, source one and destination zero: no blending.
    GfxBlendState noColor = {};
    for (GfxRenderTargetBlendState& target : noColor.renderTargets)
        target.srcBlend = target.srcBlendAlpha = 1;
    m_DefaultBlend = static_cast<const BlendStateGLES*>(CreateBlendState(noColor));
    // Differs from m_DefaultBlend only in the write mask: 15 sets the four channel bits, while the
    // default leaves colour writes off.
    GfxBlendState opaque = {};
    for (GfxRenderTargetBlendState& target : opaque.renderTargets)
    {
        target.renderTargetWriteMask = 15;
        target.srcBlend = target.srcBlendAlpha = 1;
    }
    GfxStencilState stencil = {};
    stencil.readMask = stencil.writeMask = 255;
    GfxRasterState raster = {2, 0, 0.0f, 1, 0, {0, 0}};
    // Cleared so that the setters below cannot take an old pointer for the state already in force.
    m_CurrentDepth = nullptr;
    m_CurrentBlend = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    SetDepthState(m_DefaultDepth);
    SetBlendState(CreateBlendState(opaque));
    SetStencilState(CreateStencilState(stencil), 0);
    SetRasterState(CreateRasterState(raster));
    memset(m_Samplers, 0, sizeof(m_Samplers));
    m_ScissorEnabled = 0;
}

// GL state belongs to a context, so after a switch the shadowed states are sent again. Pending
// mips and framebuffer setup follow MakeCurrent because they must act on the new context.
void GfxDeviceGLES::SetActiveContext(uint64_t context)
{
    m_Contexts->MakeCurrent(context);
    ReapplyRenderState();
    GeneratePendingMips();
    FramebufferCacheGLES& framebuffers = GetFramebufferCache();
    // The default framebuffer is built from the back buffer only when both surfaces exist; with
    // one missing it is left alone.
    if (m_BackBufferColor != nullptr && m_BackBufferDepth != nullptr)
        framebuffers.SetupDefaultFramebufferFromSurfaces(framebuffers.GetDefaultFramebuffer(),
                                                         static_cast<RenderSurfaceGLES*>(m_BackBufferColor),
                                                         static_cast<RenderSurfaceGLES*>(m_BackBufferDepth));
    framebuffers.OnContextActivated();
}

// Sends the shadowed states to GL again. The pointers are saved and then cleared, so a setter that
// skips an unchanged state sees a difference. States that are still null are passed over, as in
// the first SetActiveContext call from Init.
void GfxDeviceGLES::ReapplyRenderState()
{
    const BlendStateGLES* blend = m_CurrentBlend;
    const DepthStateGLES* depth = m_CurrentDepth;
    const StencilStateGLES* stencil = m_CurrentStencil;
    // The requested raster state is preferred; the current one is only the fallback.
    const RasterStateGLES* raster = m_RequestedRaster != nullptr ? m_RequestedRaster : m_CurrentRaster;
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    if (blend != nullptr)
        SetBlendState(blend);
    if (depth != nullptr)
        SetDepthState(depth);
    if (stencil != nullptr)
        SetStencilState(stencil, m_StencilRef);
    if (raster != nullptr)
        SetRasterState(raster);
    if (m_ScissorEnabled)
        m_Api.Enable(kGLEnableScissorTest);
    else
        m_Api.Disable(kGLEnableScissorTest);
}

// For use when GL may no longer match the shadow. ~0u marks each bit of the builtin matrix mask
// dirty. Without a current context record there is no framebuffer cache to reset, so that step is
// skipped.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_BuiltinMatrixDirty = ~0u;
    ReapplyRenderState();
    ApplyFrontFace();
    if (m_Contexts != nullptr && m_Contexts->GetCurrentRecord() != nullptr)
        GetFramebufferCache().ResetToDefault();
}

void GfxDeviceGLES::BeginPluginRendering()
{
    // A pass may still be pending here. Without this call the plug-in would draw into the
    // previously bound target.
    GetFramebufferCache().ApplyPendingRenderPass();
    CheckGLError(m_Api, "OPENGL NATIVE PLUG-IN ERROR", "", __LINE__);
}

void GfxDeviceGLES::EndPluginRendering()
{
    // Errors are checked before the state is sent again, while they can still be put down to the
    // plug-in. The invalidation is needed because plug-in code can change GL state without
    // updating the shadow.
    CheckGLError(m_Api, "OPENGL NATIVE PLUG-IN ERROR", "", __LINE__);
    InvalidateState();
}

void GfxDeviceGLES::BeginFrame()
{
    if (s_ShellHooks.beginFrame != nullptr)
        s_ShellHooks.beginFrame();
    m_InsideFrame = 1;
    m_StateChanged = 1;
    GetFramebufferCache().BeginRenderPassByIndex(0, true);
}

void GfxDeviceGLES::EndFrame()
{
    // The invalidation below applies only while the default framebuffer is active, so an offscreen
    // target left active at the end of a frame keeps its depth and stencil.
    FramebufferCacheGLES& framebuffers = GetFramebufferCache();
    // Only depth and stencil go: the shell still presents the colour.
    if (GetGraphicsCaps()->gles.hasInvalidateFramebuffer &&
        framebuffers.GetActiveFramebuffer() == framebuffers.GetDefaultFramebuffer())
    {
        const bool noColor[kMaxSupportedRenderTargets] = {};
        framebuffers.InvalidateAttachments(noColor, true, false);
    }
    GetBufferPoolGLES().AdvanceFrame();
    m_InsideFrame = 0;
    m_StateChanged = 1;
}

void GfxDeviceGLES::PresentFrame()
{
    if (s_ShellHooks.reportFrameStats != nullptr)
        s_ShellHooks.reportFrameStats(m_FrameStats);
}

bool GfxDeviceGLES::HandleInvalidState()
{
    // If the hook itself returns false, nothing is touched and the caller gets false. With no
    // hook, lost stays false and only the state and framebuffer are reset.
    bool lost = false;
    if (s_ShellHooks.checkContextLost != nullptr && !s_ShellHooks.checkContextLost(lost))
        return false;
    if (lost)
    {
        // The old GL objects went with the lost context. Buffers, skinning programs and the
        // dynamic VBO are dropped before the reload so that stale names are not reused; vertex
        // arrays come last because they refer to buffers.
        GetBufferPoolGLES().ReleaseAll();
        ReleaseTFSkinningPrograms(m_Api);
        if (m_DynamicVBO != nullptr)
        {
            VELMO_DELETE(m_DynamicVBO, m_MemLabel);
            m_DynamicVBO = nullptr;
        }
        ReloadGfxResources(kReloadTextures | kReloadShaders | kReloadRenderTextures);
        m_Contexts->RefreshVertexArrays();
    }
    InvalidateState();
    GetFramebufferCache().ResetToDefault();
    return true;
}

RenderTextureFormat GfxDeviceGLES::GetDefaultRenderTextureFormat() const
{
    return GetGraphicsCaps()->gles.backBufferFormatKind;
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRenderTextureFormat() const
{
    const int32_t kHalfFloatRGBA = 48;
    const int kUsageRender = 4;
    // HDR needs a half float format that can be rendered to. Where it is not supported, the back
    // buffer's format is used instead.
    if (IsGraphicsFormatSupported(kHalfFloatRGBA, kUsageRender, false))
        return 2;
    return GetDefaultRenderTextureFormat();
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(0);
}

void GfxDeviceGLES::FlushCommands()
{
    m_Api.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (s_ShellHooks.makeContextCurrent != nullptr)
        s_ShellHooks.makeContextCurrent();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Work is submitted while this thread still holds the context; after the release hook, GL
    // calls from here would have no context to act on.
    if (IsValidState())
        m_Api.Submit(0);
    if (s_ShellHooks.releaseContext != nullptr)
        s_ShellHooks.releaseContext();
}

// ---- Render state

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    // Goes through the framebuffer cache because the pass to be cleared may still be pending and
    // not yet bound.
    GetFramebufferCache().ClearRenderPass(clearFlags, color, depth, (int)stencil);
}

// ---- Textures

void GfxDeviceGLES::SetTextures(int shaderType, int count, const GfxTextureParam* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const TextureGLES* texture = FindTextureGLES((uint32_t)textures[i].textureID.m_ID);
        const int unit = textures[i].textureIndex;
        if (unit < 0 || unit >= kGLMaxTextureUnits)
            continue;
        if (texture == nullptr)
        {
            // An ID without a texture record unbinds the unit, so a shader does not sample what an
            // earlier draw left there.
            SetTextureGLES(unit, 0, GL_TEXTURE_2D, 0xFFFFFFFFu);
            continue;
        }
        // The check comes before the bind and uses the texture's write stamp, so that earlier
        // shader writes are visible to the fetch.
        CheckBarrier(kBarrierTextureFetch, texture->writeStamp);
        SetTextureGLES(unit, texture->name, texture->target, 0xFFFFFFFFu);
        // SetTextureGLES zeroes the unit's ID, so the ID must be recorded after that call.
        if (unit < 64)
            m_UnitTextureIDs[unit] = (uint32_t)textures[i].textureID.m_ID;
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dimension,
                                     const GfxTextureSamplerSettings& settings)
{
    // Sampler state lives in 2D, 3D, cube and array texture objects only
    // (dimensions 2 to 6).
    if (dimension < 2 || dimension > 6)
        return;
    // Settings may come before the first upload: the texture object is made
    // now, so they are not lost (and texture 0 is never changed).
    TextureGLES* record = GetOrCreateTextureGLES((uint32_t)texture.m_ID);
    if (record == nullptr)
        return;
    if (record->name == 0)
    {
        record->name = m_Api.GenTexture();
        record->target = kTextureTargetByDimensionGLES[dimension];
    }
    // Parameters are set on a bound texture, so unit 0 is borrowed and loses its earlier binding.
    // A record that already has a name keeps its target, whatever dimension is passed.
    m_Api.BindTextureOnUnit(0, record->name, record->target);
    // The mip flag is 1 only with more than one level. In GL, a mipmapped minification filter on a
    // texture that lacks its mip levels makes the texture incomplete.
    const SamplerDescGLES sampler = {settings.filterMode, settings.wrapU, settings.wrapV, settings.wrapW,
                                     settings.anisoLevel, settings.mipBias, (uint8_t)(record->mipCount > 1),
                                     settings.compareMode};
    m_Api.SetTextureSamplerState(record->target, sampler, 1);
    record->sampler = settings;
}

void GfxDeviceGLES::BlendBarrier()
{
    // Without coherent support, overlapping advanced blends need a barrier between them to give
    // defined results. Coherent hardware orders them itself, so the call is skipped there.
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (caps.hasBlendAdvanced && !caps.hasBlendAdvancedCoherent && m_Api.glBlendBarrier != nullptr)
        m_Api.glBlendBarrier();
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // The native pointer carries the GL buffer name as an integer, not an address. Zero means
    // there is no GL object to label.
    const uint32_t gl = (uint32_t)(uintptr_t)GetNativeBufferPointer(buffer);
    if (gl != 0)
        m_Api.SetObjectLabel(kGLObjectLabelBuffer, gl, name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // Only GLSL programs carry GL program objects to label.
    if (program != nullptr && program->GetProgramKind() == kGpuProgramFlavourGLSL)
        static_cast<GlslGpuProgramGLES*>(program)->SetName(name);
}

// ---- Buffers (the rest are in GfxDeviceGLESBuffers.cpp)

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    // Created on first use, so PurgeVertexDeclarations and the destructor must allow for a null
    // cache.
    if (m_VertexDeclarations == nullptr)
        m_VertexDeclarations = VELMO_NEW(VertexDeclarationCacheGLES, kMemGfxDevice);
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

void GfxDeviceGLES::PurgeVertexDeclarations()
{
    if (m_VertexDeclarations != nullptr)
        m_VertexDeclarations->ClearVertexDeclarations();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // Exactly sized buffers per chunk (mode 1): appending into shared
    // buffers is off on this device.
    return VELMO_NEW(GenericDynamicVBO, m_MemLabel, *this, 1, 0, 0);
}

// ---- Draws (render targets and read-back are in GfxDeviceGLESRenderTargets.cpp)

void GfxDeviceGLES::BeforeDrawCall()
{
    // Last step before GL draws: a render pass that is still pending takes effect here, or the
    // draw would go to the old target.
    GetFramebufferCache().ApplyPendingRenderPass();
}

// A program already in use is not bound again, but patch size and clip distances are still passed
// on, since they can change while the program stays the same. The matrix flag is raised because
// uniform values belong to each program.
void GfxDeviceGLES::SetProgramGLES(uint32_t program, bool hasTessellation, int patchVertices, uint32_t clipDistanceMask)
{
    if (m_Api.GetCurrentProgram() != program)
        m_Api.UseProgram(program, hasTessellation);
    if (hasTessellation && (GetGraphicsCaps()->featureFlags & kGfxFeatureTessellationHullDomain))
        m_Api.SetPatchVertices(patchVertices);
    m_Api.SetClipDistances(clipDistanceMask);
    m_BuiltinMatricesChanged = 1;
}

void GfxDeviceGLES::SetTextureGLES(int unit, uint32_t name, uint32_t target, uint32_t samplerKey)
{
    if (unit < 0 || unit >= 64 || unit >= kGLMaxTextureUnits)
        return;
    // Callers may bind a raw GL name that has no texture ID. SetTextures writes the ID back
    // afterwards.
    m_UnitTextureIDs[unit] = 0;
    // Other paths bind through the GL interface too, so the interface's own
    // shadow decides whether the calls reach GL.
    m_Api.ActiveTexture(unit);
    m_ActiveUnit = unit;
    TextureUnitGLES& record = m_Units[unit];
    // The sampler binding is touched only when the key differs from the unit's last one. Without
    // compute and sampler object support, the texture's own parameters stay in force.
    if (record.samplerKey != samplerKey && (GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) &&
        GetGraphicsCaps()->gles.hasSamplerObjects)
    {
        uint32_t sampler = 0;
        // Keys below 512 index the sampler cache and hold two bits per argument: key 27 passes 3,
        // 2, 1 and 0. Larger keys, such as the all-ones one, bind sampler 0, which makes GL use
        // the texture's own parameters again.
        if (samplerKey < 512)
        {
            if (m_Samplers[samplerKey] == 0)
                m_Samplers[samplerKey] = m_Api.CreateSampler(samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3,
                                                             (samplerKey >> 6) & 3, 0);
            sampler = m_Samplers[samplerKey];
        }
        m_Api.BindSampler(unit, sampler);
        record.samplerKey = samplerKey;
    }
    // One above the highest unit bound since the last reset: unit 5 makes it 6, and unit 2 after
    // that leaves it at 6.
    if (unit >= m_UnitsInUse)
        m_UnitsInUse = unit + 1;
    // Binds on the unit made active above, so no other unit may be activated in between.
    m_Api.BindTexture(name, target);
    record.name = name;
    record.target = target;
}

// Resets GL to the registry's defaults, then records the states directly instead of calling the
// setters. These must describe what ResetState leaves behind, or later state changes would be
// judged against the wrong state. The blend, stencil and raster values repeat those in
// InitRenderState, so change them together.
void GfxDeviceGLES::ApplyDefaultDeviceStates()
{
    m_Api.ResetState(m_Contexts->GetStateDefaults());
    m_CurrentDepth = nullptr;
    m_CurrentBlend = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_CurrentDepth = m_DefaultDepth;
    GfxBlendState opaque = {};
    for (GfxRenderTargetBlendState& target : opaque.renderTargets)
    {
        target.renderTargetWriteMask = 15;
        target.srcBlend = target.srcBlendAlpha = 1;
    }
    m_CurrentBlend = static_cast<const BlendStateGLES*>(CreateBlendState(opaque));
    GfxStencilState stencil = {};
    stencil.readMask = stencil.writeMask = 255;
    m_CurrentStencil = static_cast<const StencilStateGLES*>(CreateStencilState(stencil));
    GfxRasterState raster = {2, 0, 0.0f, 1, 0, {0, 0}};
    m_CurrentRaster = static_cast<const RasterStateGLES*>(CreateRasterState(raster));
    m_ScissorEnabled = 0;
}

void GfxDeviceGLES::InvalidateDeviceBindings()
{
    // The invalid name makes each unit count as unknown; 0 would claim that no texture is bound.
    for (TextureUnitGLES& unit : m_Units)
        unit = TextureUnitGLES{kInvalidGLName, 0xFFFFFFFFu, 0};
    memset(m_UnitTextureIDs, 0, sizeof(m_UnitTextureIDs));
    m_UnitsInUse = 0;
    m_ActiveUnit = -1;
    // Foreign GL code may have bound another program and changed the sRGB
    // write state: forget both so the next pass binds and applies anew.
    m_CurrentProgram = nullptr;
    m_CurrentParameters = nullptr;
    // A stencil reference lies between 0 and 255, so -1 matches none and the next one set counts
    // as a change.
    m_StencilRef = -1;
    m_NegativeScale = 0;
    m_SRGBWrite = 0;
    m_SRGBWriteApplied = kSRGBWriteUnknown;
    ApplyDefaultDeviceStates();
}
