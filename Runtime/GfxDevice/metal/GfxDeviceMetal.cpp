/*
 * Runs the Metal backend's device lifetime, command submission, frame pacing and render-state
 * caching. The shell's hooks supply the Metal device and, if they can, the queue;
 * CreateGfxDeviceMetal fills the caps from that device and then builds the one GfxDeviceMetal.
 * Work is encoded into a lazily created command buffer, which PresentFrame, FinishRendering or a
 * queue change commits. PresentFrame also takes a slot of a shared semaphore that the GPU's
 * completion handler gives back, which bounds the frames in flight. State objects are cached by
 * content and live as long as the device, so the setters can compare pointers to find changes.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Platform/Metal/MetalObject.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BoundedSemaphore.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "Runtime/Utilities/Word.h"

namespace
{
MetalShellHooks s_Hooks;
// Process-wide: the device of the shell, the frames-in-flight semaphore and
// the device object itself (one at a time).
Metal::Device* s_MetalDevice = nullptr;
// The device's destructor leaves this alive, because completion handlers hold the raw pointer; the
// next device's constructor deletes and replaces it.
BoundedSemaphore* s_FramesInFlight = nullptr;
GfxDeviceMetal* s_Device = nullptr;

// The comparison ignores case only on the name's side, so word must be given in lower case: "Apple
// A10 GPU" matches "apple" but would not match "Apple".
bool NameContains(const std::string& name, const char* word)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return lower.find(word) != std::string::npos;
}

// A thread that runs the device without autorelease pools of its own (a
// worker replaying commands) gets one from the device, drained at every
// present, so that what a frame autoreleases goes with it.
thread_local bool t_DeviceOwnsPool = false;
}

void EnsureDeviceThreadPool()
{
    // A thread that already has a pool keeps using it and t_DeviceOwnsPool stays false, so the
    // drain and end functions below never pop a pool the device did not push.
    if (Metal::GetAutoreleasePoolDepth() != 0)
        return;
    Metal::PushAutoreleasePool();
    t_DeviceOwnsPool = true;
}

namespace
{

void DrainDeviceThreadPool()
{
    // A depth of exactly 1 means the device's own pool is the innermost. With another pool nested
    // inside it, a pop would take that one instead, so draining is left to a later present.
    if (!t_DeviceOwnsPool || Metal::GetAutoreleasePoolDepth() != 1)
        return;
    Metal::PopAutoreleasePool();
    Metal::PushAutoreleasePool();
}

// Clearing the flag lets a later EnsureDeviceThreadPool push a new pool. Both flag and pool belong
// to the calling thread, so pools of other threads are untouched.
void EndDeviceThreadPool()
{
    if (!t_DeviceOwnsPool || Metal::GetAutoreleasePoolDepth() != 1)
        return;
    Metal::PopAutoreleasePool();
    t_DeviceOwnsPool = false;
}

// Turns a state record into a map key by copying its raw bytes. Padding is copied too, so records
// built on the stack should be zeroed first; two equal states with different padding would get two
// cache entries. T must be plain data, since a pointer inside it would be compared by address.
template <class T>
std::vector<uint8_t> KeyOf(const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

}

// The plug-in table is registered once at start-up, whatever renderer is
// chosen later (after the registry itself, order -1).
static void RegisterPluginInterfaceAtStartup(void*)
{
    RegisterMetalPluginInterface();
}
static RegisterRuntimeInitializeAndCleanup s_MetalPluginRegistration(&RegisterPluginInterfaceAtStartup, nullptr, 1);

// Replaces the whole table, so an entry missing from hooks becomes null even if an earlier call
// had set it. Device creation reads the table, so it has to be set before that.
void SetMetalShellHooks(const MetalShellHooks& hooks)
{
    s_Hooks = hooks;
}

const MetalShellHooks& GetMetalShellHooks()
{
    return s_Hooks;
}

BoundedSemaphore* GetMetalFramesInFlight()
{
    return s_FramesInFlight;
}

GfxDeviceMetal* GetMetalDevice()
{
    return s_Device;
}

Metal::Device* GetMetalLayerDevice()
{
    return s_MetalDevice;
}

// Makes a command buffer if none is open. The extra retain, balanced by the autorelease, keeps the
// buffer valid for the caller even if the device commits and releases it meanwhile; it lasts until
// the thread's pool drains. EnsureCommandBuffer has made sure that there is such a pool.
Metal::CommandBuffer* GetCurrentMetalCommandBuffer()
{
    if (s_Device == nullptr)
        return nullptr;
    s_Device->EnsureCommandBuffer();
    Metal::CommandBuffer* buffer = s_Device->GetCurrentCommandBuffer();
    Metal::RetainRef(buffer);
    return Metal::AutoreleaseRef(buffer);
}

// ---- Capabilities

void InitGraphicsCapsMetal(Metal::Device* device, GraphicsCaps& caps, int osVersion)
{
    ConsolePrint("Initializing Metal device caps: %s\n", device->GetName().c_str());
    device->SupportsFeatureSet(Metal::kFeatureSetiOSGPUFamily1v3);
    const bool family2 = device->SupportsFeatureSet(Metal::kFeatureSetiOSGPUFamily2v1);
    const bool family3 = device->SupportsFeatureSet(Metal::kFeatureSetiOSGPUFamily3v1);
    const bool family32 = device->SupportsFeatureSet(Metal::kFeatureSetiOSGPUFamily3v2);
    GraphicsCapsMetal& m = caps.metal;
    // The vendor is known only from the device's name; a name with none of these words leaves all
    // four flags false.
    m.isAMD = NameContains(device->GetName(), "amd");
    m.isApple = NameContains(device->GetName(), "apple");
    m.isIntel = NameContains(device->GetName(), "intel");
    m.isNVIDIA = NameContains(device->GetName(), "nvidia");
    caps.rendererString = device->GetName().c_str();
    caps.vendorString = "Apple";
    caps.versionString = "Metal";
    caps.apiVersionString = "Metal";
    caps.driverVersionString = "Metal";

    // Bit n stands for n samples, so a device with 1, 2 and 4 samples gives 2 + 4 + 16 = 22. The
    // mask needs 64 bits because n reaches 32. The same mask is then used for every colour and
    // depth format.
    uint64_t sampleMask = 0;
    for (uint32_t n = 1; n <= 32; ++n)
        if (device->SupportsTextureSampleCount(n))
            sampleMask |= uint64_t(1) << n;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        caps.supportedMSAASampleCounts[i] = sampleMask;
        caps.supportedMSAASampleCountsSecondary[i] = sampleMask;
    }
    for (int i = 0; i < kDepthFormatCount; ++i)
        caps.supportedDepthMSAASampleCounts[i] = sampleMask;

    // The eight-target feature bit depends on the same family test as maxMRTs below, so the two
    // have to change together.
    caps.featureFlags = 0xCFF7 | (family2 ? kGfxFeatureMRT8 : 0u);
    caps.activeTier = 1;
    caps.vertexChannelMask = 134;
    // The graphics memory estimate from the physical memory, as on OpenGL ES
    // (shadow-map sizes follow it).
    const int budget = GetMemoryBudgetMB();
    // Without a positive budget, videoMemoryMB keeps the value it had before.
    if (budget > 0)
        caps.videoMemoryMB = (float)budget;
    // Goes with CreateDepthState, which mirrors the comparisons for reversed depth; changing one
    // without the other would turn depth tests around.
    caps.usesReversedZ = 1;
    caps.maxAnisotropy = 16;
    caps.maxTextureUnits = 31;
    caps.maxConstantBufferSize = 65536;
    caps.maxTextureSize = 4096;
    caps.maxCubemapSize = 4096;
    // Point shadows go into an RGBA cube, as the shared shaders decode them.
    caps.hasNativeCubeShadowMaps = 0;
    caps.pointShadowsInRGBA = 1;
    caps.maxRenderTextureSize = 4096;
    caps.maxTextureArraySlices = 2048;
    caps.maxMRTs = family2 ? 8 : 4;
    caps.maxRandomWriteTargets = 8;
    caps.hasMultiSample = 1;
    caps.hasSeparateMRTBlend = 1;
    caps.has32BitIndexBuffer = m.isIntel ? 0 : 1;
    caps.hasMirrorOnceWrap = 0;
    caps.has3DTextures = 1;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.hasSRGBReadWrite = 1;
    caps.hasWideColorGamut = family32 ? 1 : 0;
    caps.hasDepthTextures = 1;
    caps.hasDepthStencilTextures = 1;
    caps.hasGPUSkinningTF = 0;
    caps.hasComputeSkinning = 0;
    caps.stereoRenderingMode = 0;
    caps.copyTextureSupport = 31;
    caps.isGLES20 = 0;
    caps.dontCareLoadsByDefault = 1;
    // Vertex formats: float, 16-bit float ... the last two take 1 to 4
    // components, the ten between 2 to 4.
    for (int i = 0; i < kVertexFormatCount; ++i)
        caps.vertexFormatDimensions[i] = (i == 0 || i >= kVertexFormatCount - 2) ? 15u : 14u;
    // Texture formats the device samples: the uncompressed ones, PVRTC, ETC,
    // EAC and ASTC (families 2 and 3.2 add ASTC and the HDR forms).
    static const int sampled[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 22, 30, 31, 32, 33, 34,
                                  41, 42, 43, 44, 45, 46, 47, 62, 63};
    // The whole table: a record filled for an earlier device keeps nothing.
    std::memset(caps.supportsTextureFormat, 0, sizeof(caps.supportsTextureFormat));
    for (int format : sampled)
        caps.supportsTextureFormat[format] = 1;
    // Adds the twelve formats 48 to 59, both ends included.
    if (family2)
        for (int format = 48; format <= 59; ++format)
            caps.supportsTextureFormat[format] = 1;
    if (family32)
    {
        caps.supportsTextureFormat[6] = 1;
        caps.supportsTextureFormat[21] = 1;
    }
    // Pixel format 0 is Metal's invalid format, so a format that maps to it counts as unsupported.
    // The two entries set after the loop are switched on whatever the lookup returned.
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        caps.supportsRenderTextureFormat[i] = GetMetalPixelFormatForRenderTexture(i, false) != 0 ? 1 : 0;
    caps.supportsRenderTextureFormat[1] = 1; // depth
    caps.supportsRenderTextureFormat[3] = 1; // shadow map

    // Operating-system dependent switches (iOS 10: memoryless storage).
    caps.hasMemorylessRenderSurfaces = osVersion >= 100000 ? 1 : 0;
    // Versions are major * 10000 + minor * 100 + patch, so this covers systems before 8.1: 8.0.2
    // is 80002 and swaps, 8.1.0 is 80100 and does not. GetDepthStencilState reads the flag.
    m.swapStencilFacesForWinding = osVersion < 80100 ? 1 : 0;
    // Asks the device's runtime whether the method exists rather than deriving it from the system
    // version.
    m.hasSetBufferOffset = Metal::ProtocolHasMethod(device, "MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:");
    m.hasTextureViews =
        Metal::ProtocolHasMethod(device, "MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:");
    m.memorylessAttachmentsAvailable = family32 ? 1 : 0;
    m.deferStoreActions = 0;
    m.clearResolveFlagsOnTargetSwitch = (!family32 && !family3) ? 1 : 0;
    m.hasDepthResolve = family3 ? 1 : 0;
    // Family 3 has indirect draws, where the device offers the calls.
    m.hasIndirectDrawAndDispatch =
        (family3 && Metal::ProtocolHasMethod(device, "MTLRenderCommandEncoder",
                                             "drawPrimitives:indirectBuffer:indirectBufferOffset:"))
            ? 1
            : 0;
    m.hasGPUFamily2 = family2 ? 1 : 0;
    // Computed after the flag it reads is written (it used to read it before,
    // which left multisampled memoryless surfaces always off).
    caps.hasMemorylessMSAA = (osVersion >= 100000 && m.memorylessAttachmentsAvailable) ? 1 : 0;
}

// ---- Creation

GfxDevice* CreateGfxDeviceMetal()
{
    // The class table comes first because later code creates Metal descriptors through it, as
    // GetDepthStencilState does.
    LoadMetalClassTable(s_Hooks.getFrameworkBundle);
    if (s_Hooks.initializeRendering != nullptr)
        s_Hooks.initializeRendering();
    Metal::Device* device = s_Hooks.getDevice != nullptr ? s_Hooks.getDevice() : nullptr;
    // getDevice hands over a reference, which s_MetalDevice takes without a further retain.
    // Releasing the old pointer after the call is fine even if the shell returns the same device
    // again, since the new reference keeps it alive.
    Metal::ReleaseRef(s_MetalDevice);
    s_MetalDevice = device;
    // The static is already null here, so after a failed creation GetMetalLayerDevice reports no
    // device.
    if (device == nullptr)
        return nullptr;
    if (s_Hooks.installShims != nullptr)
        s_Hooks.installShims(device);
    // Without a version hook the caps are filled as for system version 11.0.0. The constructor
    // below takes its Metal device from s_MetalDevice, so that must be set by now.
    InitGraphicsCapsMetal(device, *GetGraphicsCaps(), s_Hooks.getOSVersion != nullptr ? s_Hooks.getOSVersion() : 110000);
    return VELMO_NEW(GfxDeviceMetal, kMemGfxDevice, kMemGfxDevice);
}

namespace
{
// Returns null for any other renderer, and also when the shell has no Metal device.
GfxDevice* MetalFactory(int renderer)
{
    return renderer == kGfxRendererMetal ? CreateGfxDeviceMetal() : nullptr;
}
}

void RegisterGfxDeviceMetal()
{
    RegisterGfxDeviceFactory(kGfxRendererMetal, &MetalFactory);
    RegisterMetalGpuProgramConstructor(&CreateGpuProgramMetal);
}

// Builds the device on s_MetalDevice, which must not be null. The order matters: the constant
// areas are built over the scratch buffer, and InvalidateState marks them for rebinding, so both
// exist before it runs. The shell is told of the device last, when the members set up here are
// ready to use.
GfxDeviceMetal::GfxDeviceMetal(MemLabelId label) : GfxThreadableDevice(label)
{
    s_Device = this;
    // ActiveTargets has no default member values, so without this the unused colour slots would
    // hold garbage pointers.
    std::memset(&m_Active, 0, sizeof(m_Active));
    m_Renderer = kGfxRendererMetal;
    m_IsThreadable = 1;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_StateChanged = 1;
    m_MaxBufferedFrames = 4;
    m_DefaultDepthFormat = 2;
    // The semaphore left by an earlier device goes only now. The new one starts empty and gets
    // four signals, so four presents can pass Wait before one has to block for the GPU.
    delete s_FramesInFlight;
    s_FramesInFlight = new BoundedSemaphore(0, 4);
    for (int i = 0; i < 4; ++i)
        s_FramesInFlight->Signal(1);
    m_InvertCulling = 0;
    // Default back-buffer surfaces until the shell's are set.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferColor->dimension = 2;
    m_BackBufferColor->isBackBuffer = 1;
    m_BackBufferDepth = AllocRenderSurface(false);
    m_BackBufferDepth->dimension = 2;
    m_BackBufferDepth->isBackBuffer = 1;
    m_Active.color[0] = m_BackBufferColor;
    m_Active.depth = m_BackBufferDepth;
    m_Active.colorCount = 1;
    m_Active.cubeFace = -1;
    m_Scratch = new MetalScratchBuffer(s_MetalDevice, 0, 0x400000, 16, 4);
    m_TextureBinder = new MetalTextureBinder();
    m_ConstantAreas = new MetalConstantAreas(*m_Scratch);
    ClearRandomWriteTargets();
    InvalidateState();
    ResetFrameStats();
    const float ones[4] = {1, 1, 1, 1};
    m_DefaultColorBuffer = s_MetalDevice->NewBufferWithBytes(ones, sizeof(ones), 0);
    CreateSharedBuffers();
    GetSinglePassStereoSupport().Initialize(&m_StereoHooks, this);
    if (s_Hooks.notifyDeviceEvent != nullptr)
        s_Hooks.notifyDeviceEvent(this, kGfxRendererMetal, 0);
}

// Tears down in dependency order: the shell is told while the device is still whole, then encoding
// ends and the GPU finishes, and only then are resources released. The queue and the Metal device
// go near the end, after the objects made from them.
GfxDeviceMetal::~GfxDeviceMetal()
{
    if (s_Hooks.notifyDeviceEvent != nullptr)
        s_Hooks.notifyDeviceEvent(this, kGfxRendererMetal, 1);
    // Finish what was encoded, so that nothing below is still read.
    EndRenderEncoder();
    // Mode 2 waits for this buffer to complete; WaitIdle then covers work committed earlier
    // without a wait.
    CommitCommandBuffer(2);
    if (s_MetalDevice != nullptr)
        s_MetalDevice->WaitIdle();
    ReleaseClearResources();
    ReleaseFinalBlitter();
    // The base frees the back-buffer records without a word to the backend.
    ReleaseMetalSurfaceReferences(m_BackBufferColor);
    ReleaseMetalSurfaceReferences(m_BackBufferDepth);
    EndAllGeometryJobs();
    ReleaseDynamicVBO();
    ReleaseSharedBuffers();
    delete m_Scratch;
    m_Scratch = nullptr;
    // The GPU is idle by now, hence true here; PresentFrame passes false, as earlier frames may
    // still be running there.
    ReleaseRetiredMetalChunks(true);
    Metal::ReleaseRef(m_DefaultColorBuffer);
    for (auto& e : m_BlendStates)
        VELMO_DELETE(e.second, kMemGfxDevice);
    for (auto& e : m_DepthStates)
        VELMO_DELETE(e.second, kMemGfxDevice);
    for (auto& e : m_StencilStates)
        VELMO_DELETE(e.second, kMemGfxDevice);
    for (auto& e : m_RasterStates)
        VELMO_DELETE(e.second, kMemGfxDevice);
    for (auto& e : m_DepthStencilStates)
        Metal::ReleaseRef(e.second);
    m_PipelineCache.Clear();
    delete m_ConstantAreas;
    m_ConstantAreas = nullptr;
    delete m_TextureBinder;
    m_TextureBinder = nullptr;
    // The map holds a reference on its key as well as on its value, so the function is released
    // along with its pipeline state.
    for (auto& e : m_ComputePipelines)
    {
        Metal::ReleaseRef(e.second);
        Metal::ReleaseRef(e.first);
    }
    m_ComputePipelines.clear();
    Metal::ReleaseRef(m_PassDescriptor);
    Metal::ReleaseRef(m_ComputeEncoder);
    Metal::ReleaseRef(m_RenderEncoder);
    Metal::ReleaseRef(m_CommandBuffer);
    Metal::ReleaseRef(m_Queue);
    if (s_Device == this)
        s_Device = nullptr;
    Metal::ReleaseRef(s_MetalDevice);
    s_MetalDevice = nullptr;
    // Popped after the releases above, so that anything they autoreleased on this thread goes with
    // the pool.
    EndDeviceThreadPool();
    GetGraphicsCaps()->ReleaseStrings();
}

Metal::Device* GfxDeviceMetal::GetMetalDevice() const
{
    return s_MetalDevice;
}

// Forgets what is believed to be set on the encoder, so the next draw sets it again. The stencil
// reference becomes -1, a value that no ordinary reference equals, so the next SetStencilState
// marks the state dirty even for an unchanged state object.
void GfxDeviceMetal::InvalidateState()
{
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_StencilRef = -1;
    if (m_ConstantAreas != nullptr)
        m_ConstantAreas->MarkForRebind();
    // The next pipeline states are set again even when equal.
    m_CurrentPipeline = nullptr;
    m_CurrentComputePipeline = nullptr;
}

// ---- Command state

void GfxDeviceMetal::EnsureCommandBuffer()
{
    EnsureDeviceThreadPool();
    Metal::CommandQueue* queue = s_Hooks.getCommandQueue != nullptr ? s_Hooks.getCommandQueue() : nullptr;
    if (queue == nullptr)
    {
        // Without a shell queue the device keeps one of its own.
        if (m_Queue == nullptr)
            m_Queue = s_MetalDevice->NewCommandQueue();
        queue = m_Queue;
    }
    // A command buffer belongs to the queue it came from, so work encoded for the old queue is
    // committed before the switch. On first use there is no old queue or buffer and this step is
    // skipped.
    if (m_Queue != nullptr && m_CommandBuffer != nullptr && queue != m_Queue)
    {
        InvalidateState();
        CommitCommandBuffer(0);
    }
    // The new queue is retained before the old one is released. A queue the device made itself is
    // already in m_Queue with its creation reference, so it skips this and is not retained twice.
    if (queue != m_Queue)
    {
        Metal::RetainRef(queue);
        Metal::ReleaseRef(m_Queue);
        m_Queue = queue;
    }
    if (m_CommandBuffer == nullptr)
    {
        // The queue returns an autoreleased buffer, so it is retained to outlive the pool drain at
        // present. Enqueue fixes its place in the queue's execution order now rather than at
        // commit.
        m_CommandBuffer = Metal::RetainRef(m_Queue->GetCommandBuffer());
        m_CommandBuffer->Enqueue();
    }
}

// Submits the open buffer and leaves none; without one it does nothing. Wait 0 returns at once, 1
// waits until the buffer is scheduled and 2 until the GPU has completed it.
void GfxDeviceMetal::CommitCommandBuffer(int wait)
{
    if (m_CommandBuffer == nullptr)
        return;
    // Metal requires every encoder to be ended before a commit. Only the compute encoder is ended
    // here, so callers must have closed the render encoder already, as the destructor does.
    EndComputeEncoder();
    m_CommandBuffer->Commit();
    // What was written for this buffer stays as the GPU reads it.
    if (m_ConstantAreas != nullptr)
        m_ConstantAreas->Retire();
    if (wait == 1)
        m_CommandBuffer->WaitUntilScheduled();
    else if (wait == 2)
        m_CommandBuffer->WaitUntilCompleted();
    // Dropping the reference does not stop the work: Metal keeps a committed buffer alive until it
    // has completed.
    Metal::ReleaseRef(m_CommandBuffer);
    m_CommandBuffer = nullptr;
}

void GfxDeviceMetal::EndComputeEncoder()
{
    if (m_ComputeEncoder == nullptr)
        return;
    m_ComputeEncoder->EndEncoding();
    Metal::ReleaseRef(m_ComputeEncoder);
    m_ComputeEncoder = nullptr;
}

// Expects no other encoder to be open: Metal allows one at a time on a command buffer, and
// m_RenderEncoder is overwritten without releasing an old one.
void GfxDeviceMetal::BeginRenderEncoder(Metal::RenderPassDescriptor* descriptor)
{
    Metal::Assign(m_PassDescriptor, descriptor);
    EnsureCommandBuffer();
    m_RenderEncoder = Metal::RetainRef(m_CommandBuffer->RenderCommandEncoderWithDescriptor(descriptor));
    m_TextureBinder->RebindAll(m_RenderEncoder);
    // A new encoder starts without pipeline, depth-stencil, raster state or
    // buffers.
    m_CurrentPipeline = nullptr;
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_ConstantAreas->MarkForRebind();
}

void GfxDeviceMetal::EndRenderEncoder()
{
    // The descriptor is dropped even when no encoder is open, so GetCurrentPassDescriptor returns
    // null after any call.
    Metal::ReleaseRef(m_PassDescriptor);
    m_PassDescriptor = nullptr;
    if (m_RenderEncoder == nullptr)
        return;
    m_RenderEncoder->EndEncoding();
    Metal::ReleaseRef(m_RenderEncoder);
    m_RenderEncoder = nullptr;
}

// Ends the compute encoder, but an open render pass has to be ended by the caller first. The
// device keeps no pointer to the blit encoder and a commit does not end it, so the caller must end
// it too.
Metal::BlitCommandEncoder* GfxDeviceMetal::GetBlitEncoder()
{
    EnsureCommandBuffer();
    EndComputeEncoder();
    return m_CommandBuffer->GetBlitCommandEncoder();
}

// ---- Frames

void GfxDeviceMetal::BeginFrame()
{
    m_InsideFrame = 1;
    m_StateChanged = 1;
}

void GfxDeviceMetal::EndFrame()
{
    m_InsideFrame = 0;
    m_StateChanged = 1;
}

// Closes the current frame and opens the next one. The shell's end-of-frame hook runs before the
// commit because it presents the drawable on the command buffer still open. After the commit a new
// buffer is made, the back buffer is bound again and the per-frame memory moves on.
void GfxDeviceMetal::PresentFrame()
{
    EnsureDeviceThreadPool();
    EndMetalRenderPass(false);
    if (s_Hooks.reportFrameStats != nullptr)
        s_Hooks.reportFrameStats(m_FrameStats);
    if (s_Hooks.endFrameRendering != nullptr)
        s_Hooks.endFrameRendering();

    MetalFrameClock& clock = GetMetalFrameClock();
    // Blocks when four presented frames are still on the GPU: frames 1 to 4 pass at once, frame 5
    // waits until the completion handler of an earlier one signals.
    s_FramesInFlight->Wait();
    if (m_CommandBuffer != nullptr)
    {
        // Read before the counter advances, so the handler reports the frame being submitted: with
        // the clock at 7 it stores 7 as completed, while recording goes on as frame 8.
        const int32_t frame = clock.frame.load();
        BoundedSemaphore* semaphore = s_FramesInFlight;
        // Metal takes completion handlers only before the commit. This one captures the frame
        // number and the semaphore by value and not the device, because it runs later on a thread
        // of Metal's. The frame is stored before the signal, so a thread released by Wait finds it
        // already recorded.
        m_CommandBuffer->AddCompletedHandler([frame, semaphore](Metal::CommandBuffer*) {
            GetMetalFrameClock().completed.store(frame, std::memory_order_release);
            semaphore->Signal(1);
        });
    }
    else
        s_FramesInFlight->Signal(1);
    CommitCommandBuffer(0);

    if (s_Hooks.startFrameRendering != nullptr)
        s_Hooks.startFrameRendering();
    clock.frame.fetch_add(1);
    EnsureCommandBuffer();
    if (s_Hooks.getMainDisplaySurfaces != nullptr)
    {
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        s_Hooks.getMainDisplaySurfaces(&color, &depth);
        // Both surfaces are needed; if the shell gives only one, the previous back buffer stays in
        // use.
        if (color != nullptr && depth != nullptr)
            SetBackBufferColorDepthSurface(GetRealRenderSurface(color), GetRealRenderSurface(depth));
    }
    m_BackBufferColor->loadAction = 1;
    m_BackBufferDepth->loadAction = 1;
    if (GetGraphicsCaps()->metal.hasDepthResolve)
    {
        // Zero also clears bit 2, the transient mark, on both back-buffer records.
        static_cast<RenderSurfaceMetal*>(m_BackBufferColor)->options = 0;
        static_cast<RenderSurfaceMetal*>(m_BackBufferDepth)->options = 0;
    }
    RenderTargetSetup setup;
    // Zeroing leaves the colour slots after the first null, and mip level and flags at 0; -1 then
    // means that no cube face is chosen.
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    SetRenderTargets(setup);
    // The constant areas start the frame afresh here, not at BeginFrame: a
    // camera that renders outside a frame begins one of its own after its
    // programs may already be bound.
    m_ConstantAreas->ResetForFrame();
    m_Scratch->BeginFrame();
    ReleaseRetiredMetalChunks(false);
    DrainDeviceThreadPool();
}

// Submits everything encoded so far without waiting for it. No command buffer is open afterwards;
// FlushCommands differs only in opening a new one at once.
void GfxDeviceMetal::FinishRendering()
{
    EndMetalRenderPass(true);
    CommitCommandBuffer(0);
}

void GfxDeviceMetal::FlushCommands()
{
    FinishRendering();
    EnsureCommandBuffer();
}

// ---- Render-state objects

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    // A new map entry starts as null, which marks a state not seen before. Equal states return the
    // same object, owned by the device until its destructor, so callers must not free it.
    auto& slot = m_BlendStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(BlendStateMetal, kMemGfxDevice);
        slot->sourceState = state;
    }
    return slot;
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    auto& slot = m_DepthStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(DepthStateMetal, kMemGfxDevice);
        slot->sourceState = state;
        // Depth is stored reversed: each comparison is mirrored (engine
        // functions 1 never .. 8 always; less-or-equal becomes greater-equal).
        static const uint32_t mirrored[9] = {Metal::kCompareAlways,  Metal::kCompareNever,  Metal::kCompareGreater,
                                             Metal::kCompareEqual,   Metal::kCompareGreaterEqual, Metal::kCompareLess,
                                             Metal::kCompareNotEqual, Metal::kCompareLessEqual, Metal::kCompareAlways};
        // Reversed depth turns "nearer" into "greater", so depthFunc 2 (less) becomes greater and
        // 4 (less-or-equal) becomes greater-or-equal, while equal and not-equal stay. Zero and
        // values outside 0 to 8 always pass.
        const int func = state.depthFunc;
        slot->compare = (func >= 0 && func <= 8) ? mirrored[func] : Metal::kCompareAlways;
    }
    return slot;
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    auto& slot = m_StencilStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(StencilStateMetal, kMemGfxDevice);
        slot->sourceState = state;
    }
    return slot;
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    auto& slot = m_RasterStates[KeyOf(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(RasterStateMetal, kMemGfxDevice);
        slot->sourceState = state;
    }
    return slot;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Comparing pointers is enough, because CreateRasterState returns one object per distinct
    // state.
    if (state != m_CurrentRaster)
        m_RasterDirty = true;
    m_CurrentRaster = static_cast<const RasterStateMetal*>(state);
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_CurrentDepth)
        m_DepthStencilDirty = true;
    m_CurrentDepth = static_cast<const DepthStateMetal*>(state);
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // Metal sets the reference value on the encoder rather than in the state object, so a change
    // of it alone must mark the state dirty too. It is no part of the cache key in
    // GetDepthStencilState.
    if (state != m_CurrentStencil || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_CurrentStencil = static_cast<const StencilStateMetal*>(state);
    m_StencilRef = stencilRef;
}

// Combines the current depth and stencil states with what the bound depth surface really has, and
// creates a Metal state the first time that combination occurs. The result belongs to the cache. A
// failed creation leaves a null entry, so the next call tries again.
Metal::DepthStencilState* GfxDeviceMetal::GetDepthStencilState()
{
    const RenderSurfaceMetal* surface = static_cast<const RenderSurfaceMetal*>(m_Active.depth);
    // A surface marked as having no texture counts as having neither depth nor stencil, whatever
    // its pointers hold. On a depth surface resolveOrStencil is the stencil texture.
    const bool textured = surface != nullptr && !(surface->flags & kMetalSurfaceNoTexture);
    const bool hasDepth = textured && surface->texture != nullptr;
    const bool hasStencil = textured && surface->resolveOrStencil != nullptr;
    struct Key
    {
        uint32_t compare;
        uint32_t write;
        GfxStencilState stencil;
        uint8_t invertProjection, hasDepth, hasStencil, spare;
    } key;
    // Clears the padding and the spare byte, since KeyOf compares all bytes; stack garbage would
    // make equal keys differ.
    std::memset(&key, 0, sizeof(key));
    // With no depth state set, the draw tests greater-or-equal, which is less-or-equal in reversed
    // depth, and writes depth.
    key.compare = m_CurrentDepth != nullptr ? m_CurrentDepth->compare : Metal::kCompareGreaterEqual;
    key.write = m_CurrentDepth != nullptr ? m_CurrentDepth->sourceState.depthWrite : 1;
    if (m_CurrentStencil != nullptr)
        key.stencil = m_CurrentStencil->sourceState;
    // Part of the key because the projection's orientation can decide which face gets which
    // stencil settings below.
    key.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
    key.hasDepth = hasDepth ? 1 : 0;
    key.hasStencil = hasStencil ? 1 : 0;
    // The reference stays valid until the function stores into it, since nothing else is inserted
    // into this map meanwhile. The lookup itself adds the entry, which is why the label below
    // subtracts one: the first state is "DepthState_#0".
    Metal::DepthStencilState*& slot = m_DepthStencilStates[KeyOf(key)];
    if (slot != nullptr)
        return slot;
    Metal::DepthStencilDescriptor* d =
        NewMetalObject<Metal::DepthStencilDescriptor>(GetMetalClassTable().depthStencilDescriptor);
    // Falls back to a plain object when the class table yields no descriptor; the stencil faces
    // below do the same.
    if (d == nullptr)
        d = new Metal::DepthStencilDescriptor();
    d->depthCompareFunction = (Metal::CompareFunction)key.compare;
    // Nothing is written to a depth texture that is not there.
    d->depthWriteEnabled = key.write != 0 && hasDepth;
    // Without stencil testing or a stencil texture no face is set, and the descriptor keeps its
    // defaults.
    if (m_CurrentStencil != nullptr && m_CurrentStencil->sourceState.stencilEnable && hasStencil)
    {
        const GfxStencilState& s = m_CurrentStencil->sourceState;
        // A face with compare function 0 keeps the descriptor's default.
        auto face = [&](int func, int pass, int fail, int zfail) -> Metal::StencilDescriptor* {
            if (func == 0)
                return nullptr;
            Metal::StencilDescriptor* f = NewMetalObject<Metal::StencilDescriptor>(GetMetalClassTable().stencilDescriptor);
            if (f == nullptr)
                f = new Metal::StencilDescriptor();
            // Engine compare 1..8 -> never..always; operations 0..7 map one to one.
            f->stencilCompareFunction = func < 0 || func > 8 ? Metal::kCompareAlways : (Metal::CompareFunction)(func - 1);
            // The mask keeps an operation within the eight Metal has, so 9 would become 1. Above,
            // the compare function moves down by one, since the engine counts from 1 and Metal
            // from 0: 4 (less-or-equal) becomes 3.
            f->depthStencilPassOperation = (Metal::StencilOperation)(pass & 7);
            f->stencilFailureOperation = (Metal::StencilOperation)(fail & 7);
            f->depthFailureOperation = (Metal::StencilOperation)(zfail & 7);
            f->readMask = s.readMask;
            f->writeMask = s.writeMask;
            return f;
        };
        // Older systems swap the faces when the projection is inverted.
        const bool swap = GetGraphicsCaps()->metal.swapStencilFacesForWinding != 0 && key.invertProjection != 0;
        Metal::StencilDescriptor* front = face(s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront);
        Metal::StencilDescriptor* back = face(s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack);
        Metal::StencilDescriptor* toFront = swap ? back : front;
        Metal::StencilDescriptor* toBack = swap ? front : back;
        if (toFront != nullptr)
            d->SetFrontFaceStencil(toFront);
        if (toBack != nullptr)
            d->SetBackFaceStencil(toBack);
        // Drops the creation references now that the descriptor has the faces. It goes by front
        // and back rather than by the swapped pointers, so each is released once either way.
        if (front != nullptr)
            front->Release();
        if (back != nullptr)
            back->Release();
    }
    // Numbered by the states made before this one.
    d->SetLabel(FormatString("DepthState_#%i", (int)m_DepthStencilStates.size() - 1).c_str());
    slot = s_MetalDevice->NewDepthStencilStateWithDescriptor(d);
    d->Release();
    return slot;
}
