/*
 * Supplies the backend-independent half of a graphics device: it keeps transform, culling, bias
 * and render-target state, owns the shared helpers and gives empty or neutral answers where a
 * backend has nothing to add. Setters store a value and raise a dirty flag instead of talking to
 * the graphics API. Surface creation and target switches do their checks and bookkeeping here,
 * then call hooks ending in Platform or Impl. A render pass is validated, turned into load and
 * store actions per subpass, and played back as ordinary target switches. Services of higher
 * layers arrive through startup hooks, which may be null and are tested before use.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/VR/StereoModule.h"

namespace
{
// Logs a device error the way device code reports them: error mode, no
// error number, no file name, the given line.
void LogDeviceError(const char* message, int line)
{
    LogMessage(message, 0, "", line, kLogModeError, 0, 0, nullptr);
}

// A function-local static is built on first use, and the language makes that safe between threads.
// The one mutex serves all devices, and it guards the creation and release of their dynamic VBOs.
Mutex& DynamicVBOMutex()
{
    static Mutex mutex;
    return mutex;
}

GfxDeviceStartupHooks s_Hooks;
// Each counter holds the last ID handed out, since the creators return the old value plus one: the
// first texture ID is 11 and the first compute buffer ID is 1.
std::atomic<int32_t> s_TextureIDCounter(10);
std::atomic<int32_t> s_ComputeBufferIDCounter(0);
}

CallbackArray GfxDeviceSetupCallbacks;
CallbackArray GfxDeviceCleanupCallbacks;

// The record is copied whole. Framebuffer-fetch property IDs are looked up in the device
// constructor, so the hooks have to be installed before a device is made.
void SetGfxDeviceStartupHooks(const GfxDeviceStartupHooks& hooks) { s_Hooks = hooks; }
const GfxDeviceStartupHooks& GetGfxDeviceStartupHooks() { return s_Hooks; }

// The arguments are the last IDs considered used, not the next ones: a textureStart of 10 makes
// the next texture 11. Lowering a counter while older IDs are still alive would hand the same
// numbers out twice.
void ResetGfxDeviceIDCounters(int32_t textureStart, int32_t computeStart)
{
    s_TextureIDCounter.store(textureStart);
    s_ComputeBufferIDCounter.store(computeStart);
}

// ---- GfxBufferList

void GfxBufferList::Insert(GfxBuffer* buffer)
{
    // The links live inside the buffer, so it can be in one list at a time. Null or a buffer
    // already in this list changes nothing.
    if (buffer == nullptr || buffer->m_List == this)
        return;
    // Unlinking from the old list first keeps that list's neighbours and count right; overwriting
    // the links directly would leave it pointing into this one.
    if (buffer->m_List != nullptr)
        buffer->m_List->Remove(buffer);
    buffer->m_Prev = nullptr;
    buffer->m_Next = m_Head;
    if (m_Head != nullptr)
        m_Head->m_Prev = buffer;
    m_Head = buffer;
    buffer->m_List = this;
    ++m_Count;
}

// Unlinks in constant time from the buffer's own links, without walking the list. The buffer
// itself is not deleted.
void GfxBufferList::Remove(GfxBuffer* buffer)
{
    if (!Contains(buffer))
        return;
    // A buffer without a predecessor is the head, so the head has to move on instead of a
    // neighbour's link.
    if (buffer->m_Prev != nullptr)
        buffer->m_Prev->m_Next = buffer->m_Next;
    else
        m_Head = buffer->m_Next;
    if (buffer->m_Next != nullptr)
        buffer->m_Next->m_Prev = buffer->m_Prev;
    // The buffer leaves with no links and no owner, which is what lets a later Insert take it
    // without another removal.
    buffer->m_Prev = buffer->m_Next = nullptr;
    buffer->m_List = nullptr;
    --m_Count;
}

void GfxBufferList::Clear()
{
    // Each removal moves the head to the next buffer, so the loop ends with an empty list. The
    // buffers stay alive; their owners still have to delete them.
    while (m_Head != nullptr)
        Remove(m_Head);
}

// ---- Construction and destruction

GfxDevice::GfxDevice(MemLabelId label)
    : m_MemLabel(label)
    , m_WorldViewDirty(0)
    , m_InsideFrame(0)
    , m_ActiveCubeFace(-1)
    , m_ActiveMipLevel(0)
    , m_ActiveDepthSlice(0)
    , m_StereoEyeIndex(0)
    , m_SinglePassStereoMode(0)
    , m_StereoActiveEye(3)
    , m_InvertProjectionMatrix(0)
    , m_InvertCulling(0)
    , m_ForceCullMode(-1)
    , m_GlobalDepthBias(0.0f)
    , m_GlobalSlopeDepthBias(0.0f)
    , m_StateChanged(1)
    , m_RecordingDisplayList(0)
    , m_IsThreadable(0)
    , m_DefaultVertexBuffers{nullptr, nullptr}
    , m_Renderer(0)
    , m_MaxBufferedFrames(0)
    , m_DefaultStencilRef(0)
    , m_BuiltinMatrixDirty(0)
    , m_BackendOption(0)
    , m_DefaultDepthFormat(0)
    , m_RenderTargetSwitchCount(0)
    , m_BackBufferColor(nullptr)
    , m_BackBufferDepth(nullptr)
    , m_Immediate(nullptr)
    , m_Stereo(nullptr)
    , m_PendingJobFences(label)
    , m_CurrentSubPass(-1)
    , m_RenderPassSubPasses(kMemDynamicArray)
    , m_RenderPassAttachments(kMemDynamicArray)
    , m_RenderPassDepthAttachment(-1)
    , m_PropertyScratch(label)
    , m_DynamicVBO(nullptr)
    , m_BufferList(VELMO_NEW(GfxBufferList, kMemGfxDevice))
    , m_SubPassLoadStore(kMemDynamicArray)
{
    // The matrices start as zero, not identity, so a transform is meaningless until the setters
    // have run.
    m_WorldMatrix.SetZero();
    m_ProjectionMatrix.SetZero();
    m_WorldViewMatrix.SetZero();
    // Zero, but for the chunk handle's "no chunk" number.
    std::memset(static_cast<void*>(&m_DynamicBatch), 0, sizeof(m_DynamicBatch));
    m_DynamicBatch.chunk = DynamicVBOChunkHandle();
    m_Immediate = VELMO_NEW(ImmediateModeState, kMemGfxDevice, *this);
    m_Stereo = VELMO_NEW(SinglePassStereoSupport, kMemGfxDevice);
    m_Stereo->Initialize(nullptr, this);
    // The names _VelmoFBInput0 to _VelmoFBInput7 are resolved once here, so that binding the
    // inputs of a subpass needs no name lookup. Without the hook all eight IDs are -1.
    for (int i = 0; i < 8; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "_VelmoFBInput%d", i);
        m_FramebufferFetchInputs[i] = s_Hooks.getShaderPropertyID ? s_Hooks.getShaderPropertyID(name) : -1;
    }
}

GfxDevice::~GfxDevice()
{
    // Jobs have to be finished before the state below is deleted, because their slots, fences and
    // lock live in that object. The qualified name makes it plain that the base version runs: the
    // derived device is already gone.
    GfxDevice::EndAllGeometryJobs();
    if (m_GeometryJobs != nullptr)
    {
        VELMO_DELETE(m_GeometryJobs, m_MemLabel);
        m_GeometryJobs = nullptr;
    }
    VELMO_DELETE(m_Immediate, kMemGfxDevice);
    m_Immediate = nullptr;
    VELMO_DELETE(m_Stereo, kMemGfxDevice);
    m_Stereo = nullptr;
    // This deletes a VBO that ReleaseDynamicVBO has not already taken. The derived part of the
    // device no longer exists here, so a backend whose VBO needs it must call ReleaseDynamicVBO
    // from its own destructor.
    if (m_DynamicVBO != nullptr)
    {
        VELMO_DELETE(m_DynamicVBO, m_MemLabel);
        m_DynamicVBO = nullptr;
    }
    VELMO_DELETE(m_BufferList, kMemGfxDevice);
    m_BufferList = nullptr;
    // Back-buffer records made by SetBackBufferColorDepthSurface.
    if (m_BackBufferColor != nullptr)
        VELMO_FREE(kMemGfxDevice, m_BackBufferColor);
    if (m_BackBufferDepth != nullptr)
        VELMO_FREE(kMemGfxDevice, m_BackBufferDepth);
}

// Creates the VBO on first use with double-checked locking. The acquire load pairs with the
// release store below, so a thread that sees the pointer without taking the lock also sees the
// finished object behind it.
DynamicVBO& GfxDevice::GetDynamicVBO()
{
    DynamicVBO* vbo = __atomic_load_n(&m_DynamicVBO, __ATOMIC_ACQUIRE);
    if (vbo != nullptr)
        return *vbo;
    Mutex::AutoLock lock(DynamicVBOMutex());
    // The second test is needed because another thread may have created the VBO while this one
    // waited for the mutex; without it the first object would be leaked and two callers would hold
    // different ones.
    if (m_DynamicVBO == nullptr)
        __atomic_store_n(&m_DynamicVBO, CreateDynamicVBO(), __ATOMIC_RELEASE);
    return *m_DynamicVBO;
}

// Takes the index format from the buffer itself, so callers cannot pass one that disagrees with
// it. A null buffer means a draw without indices and gives kIndexFormatNone.
void GfxDevice::DrawBuffersWithIndexBuffer(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                           const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                           uint32_t channelMask)
{
    const int format = indexBuffer != nullptr ? indexBuffer->GetIndexFormat() : kIndexFormatNone;
    DrawBuffers(indexBuffer, format, streams, streamCount, ranges, rangeCount, declaration, channelMask);
}

// The lock keeps this apart from a creation in progress, but it does not protect references
// GetDynamicVBO has already returned: those dangle afterwards, so no user may still be writing or
// drawing. A later GetDynamicVBO makes a new VBO.
void GfxDevice::ReleaseDynamicVBO()
{
    Mutex::AutoLock lock(DynamicVBOMutex());
    if (m_DynamicVBO != nullptr)
    {
        VELMO_DELETE(m_DynamicVBO, m_MemLabel);
        m_DynamicVBO = nullptr;
    }
}

// ---- State invalidation and plug-in rendering

void GfxDevice::InvalidateState()
{
    // Culling goes back to the values the constructor gave it and the state is marked changed, so
    // settings made before the call have to be made again.
    m_InvertCulling = 0;
    m_ForceCullMode = -1;
    m_StateChanged = 1;
    if (m_Immediate != nullptr)
        m_Immediate->ResetCurrentVertex();
}

// Foreign code draws through the graphics API directly, so what the device believes about the
// state is dropped both before the callback and after it.
void GfxDevice::BeginPluginRendering() { InvalidateState(); }
void GfxDevice::EndPluginRendering() { InvalidateState(); }
int GfxDevice::GetDeviceLevel() const { return 0; }
// The tier goes into the capabilities record that GetGraphicsCaps returns, not into this device,
// so whoever reads that record sees the change.
void GfxDevice::SetActiveGraphicsTier(int tier) { GetGraphicsCaps()->activeTier = tier; }
void GfxDevice::SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
void GfxDevice::BlendBarrier() {}
int GfxDevice::GetMaxAsyncCommandJobs() const { return 1; }
int GfxDevice::GetMinAsyncCommandJobSize() const { return 128; }
void GfxDevice::SetStencilRefDefault(int stencilRef) { m_DefaultStencilRef = stencilRef; }

// ---- Transforms

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The flip below works by negating what is stored, so it is its own inverse. A second call
    // with the same value has to stop here, or it would undo the first.
    if (enable == (m_InvertProjectionMatrix != 0))
        return;
    m_InvertProjectionMatrix = enable ? 1 : 0;
    m_StateChanged = 1;
    // Shaders read the flip as a sign: -1 while the projection is inverted and 1 otherwise.
    m_BuiltinParams.vectors[kShaderVecProjectionParams].x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParams.matrices[kShaderMatProj];
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
    m_BuiltinMatrixDirty |= 2;
    m_BuiltinParams.dirty = 1;
    // The product has to follow the sign changes above, otherwise shaders would get a flipped
    // projection beside an unflipped view-projection.
    m_BuiltinParams.matrices[kShaderMatViewProj] = projection * m_BuiltinParams.matrices[kShaderMatView];
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // Bit 2 of the type says that the transform mirrors the geometry, which reverses its winding.
    // Type 4 gives (4 >> 2) & 1 = 1 and turns the backface handling on; type 3 gives 0 and turns
    // it off.
    SetNegativeScaleBackface(((transformType >> 2) & 1) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The world-view product is only marked stale here. GetWorldViewMatrix computes it on demand,
    // so several world matrices set without a read cost no multiplication.
    m_WorldViewDirty = 1;
    m_WorldMatrix = matrix;
}

// Stores the view with its inverse and the new view-projection. The projection used is the one
// already converted for the device, so this call also brings the product up to date after
// SetProjectionMatrix.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = 1;
    m_BuiltinParams.dirty = 1;
    m_BuiltinParams.matrices[kShaderMatView] = matrix;
    InvertMatrix4x4General3D(matrix, m_BuiltinParams.matrices[kShaderMatInvView]);
    // Setting a view resets the world matrix. Callers must therefore set the view first and the
    // world matrix after it; the other order loses the world matrix.
    m_WorldMatrix.SetIdentity();
    m_BuiltinParams.matrices[kShaderMatViewProj] = m_BuiltinParams.matrices[kShaderMatProj] * matrix;
    m_BuiltinMatrixDirty |= 1;
    // With mirroring on, both eyes receive the ordinary view, so code that knows nothing of stereo
    // still draws the same image for each.
    if (m_Stereo != nullptr && m_Stereo->GetStereoMatrixMirroring())
    {
        SetStereoMatrix(0, kShaderMatView, matrix);
        SetStereoMatrix(1, kShaderMatView, matrix);
    }
}

// Keeps two versions: m_ProjectionMatrix as the caller gave it, and the built-in matrix converted
// to the device's depth range and y direction. The view-projection is not recomputed here;
// UpdateViewProjectionMatrix or SetViewMatrix has to follow before it is used.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.dirty = 1;
    Matrix4x4f& device = m_BuiltinParams.matrices[kShaderMatProj];
    device = matrix;
    // The real device does the conversion when there is one, and this object stands in for it
    // otherwise.
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    const GfxDevice& converter = real != nullptr ? *real : *this;
    converter.CalculateDeviceProjectionMatrix(device, GetGraphicsCaps()->clipDepthMinusOneToOne != 0,
                                              m_InvertProjectionMatrix != 0);
    m_ProjectionMatrix = matrix;
    m_BuiltinMatrixDirty |= 2;
    if (m_Stereo != nullptr && m_Stereo->GetStereoMatrixMirroring())
    {
        // The eyes are given the unconverted matrix, not the device version stored above.
        SetStereoMatrix(0, kShaderMatProj, matrix);
        SetStereoMatrix(1, kShaderMatProj, matrix);
    }
}

// Completes a SetProjectionMatrix that no SetViewMatrix follows. It is a separate step, so that
// changing both matrices needs one multiplication less.
void GfxDevice::UpdateViewProjectionMatrix()
{
    m_BuiltinParams.dirty = 1;
    m_BuiltinParams.matrices[kShaderMatViewProj] =
        m_BuiltinParams.matrices[kShaderMatProj] * m_BuiltinParams.matrices[kShaderMatView];
}

// Converts a projection with clip depth from -1 to 1 in place. Since it changes its input, it must
// be applied once to a fresh copy; a second application would squeeze the depth again.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool depthMinusOneToOne, bool invertY) const
{
    const bool reversedZ = GetGraphicsCaps()->usesReversedZ != 0;
    // The device keeps the -1 to 1 range here, so reversing the depth is a plain sign change of
    // row 2. This path returns before invertY is looked at.
    if (depthMinusOneToOne)
    {
        if (reversedZ)
            for (int c = 0; c < 4; ++c)
                m.Get(2, c) = -m.Get(2, c);
        return;
    }
    if (invertY)
        for (int c = 0; c < 4; ++c)
            m.Get(1, c) = -m.Get(1, c);
    // Row 3 yields w, so the new depth is 0.5z + 0.5w: z = -w becomes 0 and z = w becomes w. With
    // reversed depth it is -0.5z + 0.5w, which sends z = -w to w and z = w to 0.
    const float s = reversedZ ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = s * m.Get(2, c) + 0.5f * m.Get(3, c);
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    // The getter is const but fills a cache, so two threads must not call it on the same device at
    // once. The reference stays valid, but its contents change at the next recomputation.
    if (m_WorldViewDirty)
    {
        m_WorldViewMatrix = m_BuiltinParams.matrices[kShaderMatView] * m_WorldMatrix;
        m_WorldViewDirty = 0;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() const { return m_WorldMatrix; }
const Matrix4x4f& GfxDevice::GetViewMatrix() const { return m_BuiltinParams.matrices[kShaderMatView]; }
// This is the matrix as the caller set it; the next getter returns the one converted for the
// device. Feeding the converted one back into SetProjectionMatrix would convert it twice.
const Matrix4x4f& GfxDevice::GetProjectionMatrix() const { return m_ProjectionMatrix; }
const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const { return m_BuiltinParams.matrices[kShaderMatProj]; }

// ---- Single-pass stereo (SinglePassStereo.cpp)

void GfxDevice::UpdateStereoViewProjectionMatrix(int eye) { m_Stereo->UpdateStereoViewProjectionMatrix(eye); }
void GfxDevice::SetStereoMatrix(int eye, int builtinMatrix, const Matrix4x4f& matrix)
{
    m_Stereo->SetStereoMatrix(eye, builtinMatrix, matrix);
}
const Matrix4x4f& GfxDevice::GetStereoMatrix(int eye, int builtinMatrix) const
{
    if (const Matrix4x4f* found = m_Stereo->FindStereoMatrix(eye, builtinMatrix))
        return *found;
    // Logged; the caller gets the ordinary matrix.
    Matrix4x4f unused;
    // FindStereoMatrix has already failed, so this call is made for its error message and its
    // output is thrown away.
    m_Stereo->GetStereoMatrix(eye, builtinMatrix, unused);
    // The index may be the reason for the miss, so it is replaced before it reaches the array
    // below.
    if (builtinMatrix < 0 || builtinMatrix >= kBuiltinMatrixCount)
        builtinMatrix = kShaderMatProj;
    return m_BuiltinParams.matrices[builtinMatrix];
}
static RectInt RectFromVector(const Vector4f& v)
{
    return RectInt(static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.z), static_cast<int>(v.w));
}
void GfxDevice::SetStereoVector(int eye, const Vector4f& viewport) { m_Stereo->SetStereoVector(eye, RectFromVector(viewport)); }
void GfxDevice::SetStereoVectorPair(const Vector4f& left, const Vector4f& right)
{
    const RectInt scissors[2] = {RectFromVector(left), RectFromVector(right)};
    m_Stereo->SetStereoVectorPair(scissors);
}
void GfxDevice::LinkBackendEntries(uint32_t a, uint32_t b, uint32_t c, uintptr_t tag) {}
void GfxDevice::SetStereoActiveEye(int eyeMask)
{
    m_StereoActiveEye = eyeMask;
    m_StateChanged = 1;
}
void GfxDevice::SaveStereoMatrices() { m_Stereo->SaveStereoMatrices(); }
void GfxDevice::RestoreStereoMatrices() { m_Stereo->RestoreStereoMatrices(); }

RectInt GfxDevice::GetNonStereoViewport() const { return GetViewport(); }

// ---- Textures, programs and properties

void GfxDevice::SetTextureSamplers(int shaderType, int count, const void* samplers) {}
void GfxDevice::SetProgramRandomWriteTargets(int shaderType, int count, const void* entries) {}
void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties) { SetShaderPropertiesCopied(properties); }

namespace
{
GpuProgramFactory s_GpuProgramFactory = nullptr;
}

void SetGpuProgramFactory(GpuProgramFactory factory) { s_GpuProgramFactory = factory; }

// Programs come from the installed factory; without one the result is null and the output record
// is not written. The factory has to allocate under kMemGfxDevice, because DestroyGpuProgram
// deletes with that label.
GpuProgram* GfxDevice::CreateGpuProgram(int programType, const void* programData, size_t programSize,
                                        CreateGpuProgramOutput& output)
{
    if (s_GpuProgramFactory == nullptr)
        return nullptr;
    return s_GpuProgramFactory(programType, programData, programSize, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        VELMO_DELETE(program, kMemGfxDevice);
}

void GfxDevice::UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags) {}
void GfxDevice::SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount) {}

// Hands out one 16-byte aligned block per constant buffer for jobs to fill. The blocks must go to
// UpdateConstantBuffersFromJob, which frees them under the same memory label; otherwise they leak.
void GfxDevice::AllocateJobConstantBufferData(int count, const uint32_t* sizes, void** blocks)
{
    for (int i = 0; i < count; ++i)
        blocks[i] = VELMO_MALLOC_ALIGNED(kMemTempAlloc, sizes[i], 16);
}

void GfxDevice::UpdateConstantBuffersFromJob(const JobFence& fence, int count, const uint64_t* namesAndSizes, void** blocks)
{
    // The jobs behind the fence are still writing into the blocks, so nothing may be read or freed
    // before the wait.
    WaitForJobFence(fence);
    for (int i = 0; i < count; ++i)
    {
        // Blocks are handled in array order, so if a name occurs twice the later block is applied
        // last. UpdateConstantBuffer has to be done with the data when it returns, because the
        // block is freed on the next line.
        UpdateConstantBuffer(namesAndSizes[i], blocks[i], 0);
        VELMO_FREE(kMemTempAlloc, blocks[i]);
        blocks[i] = nullptr;
    }
}

// ---- Buffers, draws and geometry jobs

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsLayout& layout) { return nullptr; }

namespace
{
// These have to match what WriteDefaultVertex writes: 16 bytes for type 0, and 7 floats of 4
// bytes, 28 in all, for type 1.
const uint32_t kDefaultVertexStrides[2] = {16, 28};

// Type 0: the bytes 00 00 FF 00 FF 00 00 00 FF FF FF FF 00 00 00 00; type 1:
// the normal (0, 0, -1) and the tangent (1, 0, 0, -1).
void WriteDefaultVertex(int type, uint8_t* out)
{
    if (type == 0)
    {
        static const uint8_t kBytes[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
        std::memcpy(out, kBytes, sizeof(kBytes));
        return;
    }
    static const float kFloats[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    std::memcpy(out, kFloats, sizeof(kFloats));
}

// Rounds up: 5 gives 8, 8 stays 8, and 0 gives 1. The second condition stops at 0x80000000, where
// another shift would wrap to 0 and the loop would not end; larger values also give 0x80000000.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result < 0x80000000u)
        result <<= 1;
    return result;
}
}

// Fills a static vertex buffer with copies of one default vertex, so that any vertex index of a
// draw reads the same values.
static GfxBuffer* CreateDefaultVertexBuffer(GfxDevice& device, int type, uint32_t vertexCount)
{
    const uint32_t stride = kDefaultVertexStrides[type];
    const size_t size = static_cast<size_t>(stride) * vertexCount;
    enum { kStackBytes = 1996 };
    uint8_t stackBytes[kStackBytes];
    // Small contents are built on the stack. For type 0, 64 vertices take 1024 bytes and fit,
    // while 128 take 2048 and go to the heap; for type 1, 64 take 1792 and still fit.
    uint8_t* bytes = size <= kStackBytes ? stackBytes : static_cast<uint8_t*>(VELMO_MALLOC(kMemTempAlloc, size));
    for (uint32_t i = 0; i < vertexCount; ++i)
        WriteDefaultVertex(type, bytes + static_cast<size_t>(i) * stride);
    GfxBufferDesc desc;
    desc.size = size;
    desc.stride = stride;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferUsageStatic;
    // CreateBuffer must have taken over the bytes when it returns: heap memory is freed right
    // after it and the stack array ends with this function.
    GfxBuffer* buffer = device.CreateBuffer(desc, bytes);
    if (bytes != stackBytes)
        VELMO_FREE(kMemTempAlloc, bytes);
    return buffer;
}

// Returns a buffer of at least vertexCount default vertices and grows it when needed. Growing
// deletes the old buffer, so callers should ask for each draw and not keep the pointer. Types
// other than 0 and 1 give null and leave the stride unwritten.
GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int type, uint32_t vertexCount, uint32_t* stride)
{
    if (type != 0 && type != 1)
        return nullptr;
    if (stride != nullptr)
        *stride = kDefaultVertexStrides[type];
    GfxBuffer*& buffer = m_DefaultVertexBuffers[type];
    // With default buffers disabled nothing is created or enlarged. The caller gets what is there,
    // which may be null or hold fewer vertices than asked for.
    if (GetGraphicsCaps()->disableDefaultVertexBuffers)
        return buffer;
    // A count of 0 is treated as 1, so the created buffer is never empty. The 64-bit product below
    // keeps a large count from wrapping and passing the size test.
    const uint32_t n = vertexCount > 0 ? vertexCount : 1;
    if (buffer != nullptr && buffer->GetSize() >= static_cast<uint64_t>(n) * kDefaultVertexStrides[type])
        return buffer;
    if (buffer != nullptr)
        DeleteBuffer(buffer);
    // The power of two keeps slowly rising counts from making a new buffer each time. A request
    // for 5 vertices of type 0 creates 8, or 128 bytes; requests up to 8 then reuse it, and 9
    // replaces it with 16.
    buffer = CreateDefaultVertexBuffer(*this, type, NextPowerOfTwo(n));
    return buffer;
}

// One vertex per type is enough to have a valid buffer early; GetDefaultVertexBuffer enlarges it
// later. Existing buffers are kept, so repeated calls are harmless.
void GfxDevice::CreateDefaultVertexBuffers()
{
    for (int type = 0; type < 2; ++type)
        if (m_DefaultVertexBuffers[type] == nullptr)
            m_DefaultVertexBuffers[type] = CreateDefaultVertexBuffer(*this, type, 1);
}

void GfxDevice::DestroyDefaultBuffers()
{
    // The loop variable is a reference, so the null reaches the member itself. That lets a later
    // GetDefaultVertexBuffer build a new buffer instead of using the deleted one.
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void GfxDevice::DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                            uint32_t channelMask) {}
void GfxDevice::DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                    int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                                    VertexDeclaration* declaration) {}

// Blocks until the registered jobs are done, the newest first, then forgets their fences and frees
// the array. DestroyRenderSurface relies on it before it takes a surface away.
void GfxDevice::WaitOnPendingJobFences()
{
    // The test reads the index before lowering it, so the unsigned counter ends at 0 without
    // wrapping, and an empty list skips the loop.
    for (size_t i = m_PendingJobFences.size(); i-- > 0;)
        WaitForJobFence(m_PendingJobFences[i]);
    m_PendingJobFences.clear_dealloc();
    if (s_Hooks.processGpuFenceQueue != nullptr)
        s_Hooks.processGpuFenceQueue();
}

void GfxDevice::RecordSetPassCall() { ++m_FrameStats.setPassCalls; }

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. The acquire-release order makes the other holders' writes visible to the thread
    // that deletes.
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is stored in the object, so it is copied out before the object is destroyed.
    const MemLabelId label = data->memLabel;
    VELMO_DELETE(data, label);
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    // Works as for mesh data: null is ignored, and the holder that takes the count from 1 to 0
    // deletes the object under its own label.
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = data->memLabel;
    VELMO_DELETE(data, label);
}

void GfxDevice::ReleaseAsyncCommandArg(GfxDeviceAsyncCommand::Arg* arg)
{
    // A shared argument can be dropped by several workers at once; the atomic subtraction lets
    // exactly one of them see 1 and delete it.
    if (arg == nullptr || arg->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = arg->memLabel;
    VELMO_DELETE(arg, label);
}

// ---- GPU skinning (no GPU skinning in the base device)

GPUSkinPoseBuffer* GfxDevice::CreateGPUSkinPoseBuffer() { return nullptr; }
void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) {}
void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record) {}
void GfxDevice::SkinOnGPU(const VertexStreamSource&, GfxBuffer*, GPUSkinPoseBuffer*, GfxBuffer*, int, int, uint32_t, bool) {}
// SkinOnGPUWithComputeShader: ComputeSkinning.cpp.

void GfxDevice::UploadSkinMatricesFromJob(GfxBuffer* poseBuffer, SkinningJobRecord* job)
{
    if (job == nullptr)
        return;
    // The job may still be writing the matrices, and the record's owner may not be released before
    // that has ended, so the wait comes before both.
    WaitForJobFence(job->fence);
    // A matrix is 16 floats, or 64 bytes, so 50 bones upload 3200 bytes. A missing buffer, missing
    // matrices or a count of 0 skips the upload but not the release below.
    if (poseBuffer != nullptr && job->boneMatrices != nullptr && job->boneCount > 0)
        SetComputeBufferData(ComputeBufferID(static_cast<int32_t>(poseBuffer->GetDesc().computeID)), job->boneMatrices,
                             static_cast<size_t>(job->boneCount) * 64, 0);
    // The record is the caller's until here, whatever was written.
    if (job->release != nullptr)
        job->release(job->owner);
}

// ---- Render surfaces

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    // A backend record is never smaller than the common head.
    size_t size = GetRenderSurfaceSize(isColor);
    if (size < sizeof(RenderSurfaceBase))
        size = sizeof(RenderSurfaceBase);
    // The record is raw zeroed memory: no constructor runs here and DeallocRenderSurface runs no
    // destructor. Backend records must therefore be plain data for which all zero bytes are a
    // valid start.
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(VELMO_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        VELMO_FREE(kMemGfxDevice, surface);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Copying a record onto itself is ruled out because memcpy does not allow overlapping memory.
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // Both records were allocated by this device for the same kind.
    size_t size = GetRenderSurfaceSize(source->isColor != 0);
    if (size < sizeof(RenderSurfaceBase))
        size = sizeof(RenderSurfaceBase);
    // The whole backend record is copied bit by bit, so native handles in it are shared by both
    // records afterwards. The copy also overwrites isBackBuffer and textureID, which is why
    // callers set those after it.
    std::memcpy(static_cast<void*>(destination), source, size);
}

namespace
{
// The fields colour and depth surfaces share; a memoryless surface on a
// device that has them neither loads nor stores its contents.
void InitSurfaceRecord(RenderSurfaceBase& surface, TextureID textureID, int width, int height, int samples, int depth, int dimension,
                       uint32_t flags)
{
    surface.textureID = textureID;
    surface.width = width;
    surface.height = height;
    surface.depth = depth;
    surface.samples = samples;
    surface.flags = flags;
    surface.dimension = dimension;
    surface.isBackBuffer = 0;
    // On a device without memoryless surfaces the flag stays recorded, but the actions keep the
    // zero that AllocRenderSurface left, and the surface is treated like an ordinary one.
    if ((flags & kSurfaceCreateMemoryless) && GetGraphicsCaps()->hasMemorylessRenderSurfaces)
    {
        surface.loadAction = kLoadActionDontCare;
        surface.storeAction = kStoreActionDontCare;
    }
}
} // namespace

// Returns a record even when the backend fails; the failure shows only as kSurfaceCreateFailed in
// its flags. Callers must test that flag, not the pointer, and still have to destroy the record.
RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                       TextureDimension dimension, GraphicsFormat format, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    InitSurfaceRecord(*surface, textureID, width, height, samples, depth, dimension, flags);
    if (!CreateColorSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateFailed;
    // Masking both bits and comparing with one tests two things at once: the surface wants dynamic
    // scaling and its creation did not fail. A failed surface must stay out of the registry.
    if ((surface->flags & (kSurfaceCreateFailed | kSurfaceCreateDynamicScale)) == kSurfaceCreateDynamicScale)
        GetScaledRenderSurfaceRegistry().Register(surface);
    return surface;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                       int depthKind, DepthBufferFormat depthFormat, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    InitSurfaceRecord(*surface, textureID, width, height, samples, depth, depthKind, flags);
    if (!CreateDepthSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateFailed;
    // The mask has one more bit than for colour: a surface created without depth is not registered
    // for scaling either.
    if ((surface->flags & (kSurfaceCreateFailed | kSurfaceCreateDynamicScale | kSurfaceCreateNoDepth)) == kSurfaceCreateDynamicScale)
        GetScaledRenderSurfaceRegistry().Register(surface);
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    // A back-buffer record belongs to the device and is freed in its destructor, so the call
    // leaves it, and the caller's pointer, as they are.
    if (surface == nullptr || surface->isBackBuffer)
        return;
    // Jobs may still be recording work that uses the surface. The fences of the current device are
    // waited on, since that may be another object than this one; this device's own serve when
    // there is no current one.
    if (GfxDevice* current = GetGfxDeviceUnchecked())
        current->WaitOnPendingJobFences();
    else
        WaitOnPendingJobFences();
    // The registry holds the raw pointer, so the surface leaves it while the record is still
    // intact. The variant that may return null avoids creating a registry just to remove something
    // from it.
    if (IsScaledRenderSurface(*surface))
        if (ScaledRenderSurfaceRegistry* registry = GetScaledRenderSurfaceRegistryIfExists())
            registry->Unregister(surface, false);
    // The backend reads its native handles from the record, so it goes first and the memory is
    // freed after it.
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

// Makes a second record over the same native surface under another texture ID, for instance to
// give it a new name without copying pixels. The result is a separate allocation with its own
// lifetime.
RenderSurfaceBase* GfxDevice::CreateRenderSurfaceAlias(TextureID textureID, const RenderSurfaceBase& source)
{
    RenderSurfaceBase* surface = AllocRenderSurface(source.isColor != 0);
    CopyRenderSurfaceDesc(surface, &source);
    // The old ID is about to be overwritten in the copy, and the backend hook needs it to find the
    // texture being aliased.
    const TextureID previous = surface->textureID;
    surface->textureID = textureID;
    // An alias of the back buffer must not keep this mark, or DestroyRenderSurface would refuse to
    // free it.
    surface->isBackBuffer = 0;
    AliasRenderSurfacePlatform(surface, previous);
    if (IsScaledRenderSurface(*surface))
        GetScaledRenderSurfaceRegistry().Register(surface);
    return surface;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}
void GfxDevice::ResetBoundSurfacesState() {}
void GfxDevice::ResetSurfaceState(RenderSurfaceBase* surface) {}

int GfxDevice::GetActiveRenderTargets(RenderSurfaceBase** colors, RenderSurfaceBase** depth) const
{
    // The count is limited to kMaxSupportedRenderTargets, so an array of that size is enough for
    // the caller. Entries past the returned count are not written, and depth may be null.
    int count = GetActiveRenderTargetCount();
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    for (int i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    if (depth != nullptr)
        *depth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderTargetWidth() const
{
    // Colour slot 0 stands for the whole target; when it has no surface the size is reported as 0.
    // IsFullTargetViewport later raises such a size to 1.
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->isBackBuffer != 0;
}

RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface() { return m_BackBufferDepth; }

// The device keeps its own copies of the records. Each is allocated once and then overwritten, so
// pointers from the two getters stay valid while the back buffer changes. A null argument leaves
// that half as it was.
void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
    {
        if (m_BackBufferColor == nullptr)
            m_BackBufferColor = AllocRenderSurface(true);
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // Set after the copy, because the copy brings in the source's value. The mark keeps
        // DestroyRenderSurface from freeing a record that the device owns.
        m_BackBufferColor->isBackBuffer = 1;
    }
    if (depth != nullptr)
    {
        if (m_BackBufferDepth == nullptr)
            m_BackBufferDepth = AllocRenderSurface(false);
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->isBackBuffer = 1;
    }
}

void GfxDevice::SetRenderScaleRecord(const RenderScaleRecord* record) {}
void GfxDevice::SetColorSurfaceOption(RenderSurfaceBase* surface, bool option) {}
void GfxDevice::SetDepthSurfaceOption(RenderSurfaceBase* surface, bool option) {}
void GfxDevice::SetColorSurfaceParams(RenderSurfaceBase* surface, int a, int b, bool c, float d) {}
void GfxDevice::SetDepthSurfaceParams(RenderSurfaceBase* surface, int selector, int a, int b, bool c, float d) {}
void GfxDevice::SetSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale) {}
void GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture) {}

bool GfxDevice::CheckRenderSurfaceSupport(int width, int height, GraphicsFormat format, DepthBufferFormat depthFormat)
{
    // The base compares only the two sizes with the device's limit; both formats are accepted
    // unseen, so a backend with format limits has to override this.
    const int maxSize = GetGraphicsCaps()->maxRenderTextureSize;
    return width <= maxSize && height <= maxSize;
}

void GfxDevice::SetRenderSurfaceResolveFlags(RenderSurfaceBase* surface, uint32_t flags) {}

// ---- Render targets and render passes

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The setup holds eight colour entries; backends index them up to the
    // count they are given.
    if (setup.colorCount < 0 || setup.colorCount > kMaxSupportedRenderTargets)
    {
        LogDeviceError("SetRenderTargets: Invalid number of color render targets", __LINE__);
        return;
    }
    const int count = setup.colorCount;
    for (int i = 0; i < count; ++i)
    {
        // Null entries are allowed and leave a gap between the targets; only a surface of the
        // wrong kind is refused.
        if (setup.color[i] != nullptr && !setup.color[i]->isColor)
        {
            LogDeviceError("SetRenderTargets: Cannot set a depth surface as a color render target", 844);
            return;
        }
    }
    if (setup.depth != nullptr && setup.depth->isColor)
    {
        LogDeviceError("SetRenderTargets: Cannot set a color surface as a depth render target", 850);
        return;
    }
    // The active face, mip and slice change only after all checks have passed, so a refused setup
    // leaves the current targets and their description in agreement. They are stored before the
    // backend call, which can read them.
    m_ActiveCubeFace = setup.cubeFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    m_StateChanged = 1;
    // Backends count the switches that change their targets.
    SetRenderTargetsImpl(setup);
}

void GfxDevice::BeginRenderPass(const RenderPassSetup& pass)
{
    // The whole description is checked before anything is stored, so an error leaves no half-begun
    // pass. Later steps index attachments without further tests and depend on these checks.
    const size_t attachmentCount = pass.attachments.size();
    if (attachmentCount == 0)
    {
        LogDeviceError("BeginRenderPass: No attachments specified", 868);
        return;
    }
    if (pass.subPasses.size() == 0)
    {
        LogDeviceError("BeginRenderPass: No subpasses specified", 873);
        return;
    }

    int refWidth = 0, refHeight = 0, refSamples = 0;
    for (size_t i = 0; i < attachmentCount; ++i)
    {
        const RenderSurfaceBase* surface = pass.attachments[i].surface;
        if (surface == nullptr)
        {
            LogDeviceError("BeginRenderPass: Attachment surface == NULL", 885);
            return;
        }
        // The first attachment with a real size becomes the reference. With sizes 0x0, 1920x1080
        // and 1920x1080, the second replaces the empty reference and the third is compared with
        // it.
        if (i == 0 || refWidth == 0 || refHeight == 0)
        {
            refWidth = surface->width;
            refHeight = surface->height;
            refSamples = surface->samples;
            continue;
        }
        // An attachment without a size is not compared at all, so its sample count is not checked
        // either.
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != refWidth || surface->height != refHeight)
        {
            char message[256];
            snprintf(message, sizeof(message),
                     "BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", refWidth,
                     refHeight, surface->width, surface->height, static_cast<int>(i));
            LogDeviceError(message, 903);
            return;
        }
        if (surface->samples != refSamples)
        {
            LogDeviceError("BeginRenderPass: Attachment AA sample counts must match", 908);
            return;
        }
    }

    // A negative index means that the pass has no depth attachment, so only the upper bound is an
    // error.
    const int depthIndex = pass.depthAttachment;
    if (depthIndex >= static_cast<int>(attachmentCount))
    {
        LogDeviceError("BeginRenderPass: Depth attachment index out of range", 913);
        return;
    }
    if (depthIndex >= 0 && pass.attachments[depthIndex].surface->isColor)
    {
        LogDeviceError("BeginRenderPass: Cannot use color surface as depth attachment", 918);
        return;
    }
    for (const SubPassDesc& subPass : pass.subPasses)
    {
        // A subpass binds at most eight colours and reads at most eight
        // framebuffer-fetch inputs: more would overrun the fixed tables.
        if (subPass.colors.size() > static_cast<size_t>(kMaxSupportedRenderTargets))
        {
            LogDeviceError("BeginRenderPass: Too many color attachments in a subpass", __LINE__);
            return;
        }
        if (subPass.inputs.size() > 8)
        {
            LogDeviceError("BeginRenderPass: Too many input attachments in a subpass", __LINE__);
            return;
        }
        for (int32_t index : subPass.colors)
        {
            if (index < 0 || index >= static_cast<int>(attachmentCount))
            {
                LogDeviceError("BeginRenderPass: Color attachment index out of range", 925);
                return;
            }
            if (!pass.attachments[index].surface->isColor)
            {
                LogDeviceError("BeginRenderPass: Cannot use depth surface as color attachment", 930);
                return;
            }
        }
        // Inputs may be colour or depth surfaces, so unlike the colour list they are checked for
        // range alone.
        for (int32_t index : subPass.inputs)
        {
            if (index < 0 || index >= static_cast<int>(attachmentCount))
            {
                LogDeviceError("BeginRenderPass: Input attachment index out of range", 935);
                return;
            }
        }
    }

    // The pass is copied because NextSubPass needs it in later calls, when the caller's
    // description may be gone.
    m_RenderPassSubPasses = pass.subPasses;
    m_RenderPassAttachments = pass.attachments;
    m_RenderPassDepthAttachment = depthIndex;
    // The index has to be 0 before the call below, since NextSubPassImpl uses it to choose the
    // subpass and returns at once while it is -1.
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(pass);
}

// Works out the load and store actions of all subpasses in advance, for backends without native
// render passes. Each subpass then becomes one SetRenderTargets call with its own actions.
void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    const size_t attachmentCount = pass.attachments.size();
    dynamic_array<uint8_t> readAsInput(attachmentCount, 0, kMemTempAlloc);
    dynamic_array<uint8_t> used(attachmentCount, 0, kMemTempAlloc);
    // The inputs of the whole pass are collected first, because an early subpass must already
    // store what a later one reads.
    for (const SubPassDesc& subPass : pass.subPasses)
        for (int32_t index : subPass.inputs)
            readAsInput[index] = 1;

    // A clear stays a clear only where the attachment is first used in the
    // pass; an attachment read as input is always stored.
    auto loadFor = [&](int index) -> uint8_t {
        int load = pass.attachments[index].loadAction;
        if (load == kLoadActionClear)
        {
            // An attachment cleared in subpass 0 and used again in subpass 1 gets clear first and
            // load second; a second clear would wipe what subpass 0 drew. Other load actions pass
            // through unchanged and need no mark.
            if (used[index])
                load = kLoadActionLoad;
            used[index] = 1;
        }
        return static_cast<uint8_t>(load);
    };
    auto storeFor = [&](int index) -> uint8_t {
        return readAsInput[index] ? static_cast<uint8_t>(kStoreActionStore) : static_cast<uint8_t>(pass.attachments[index].storeAction);
    };

    const size_t subPassCount = pass.subPasses.size();
    // The array is kept from pass to pass, so records can hold an earlier pass's actions; that is
    // why both lists are cleared before they are filled.
    m_SubPassLoadStore.resize_initialized(subPassCount);
    for (size_t s = 0; s < subPassCount; ++s)
    {
        const SubPassDesc& subPass = pass.subPasses[s];
        SubPassLoadStore& record = m_SubPassLoadStore[s];
        record.colorLoad.clear();
        record.colorStore.clear();
        for (int32_t index : subPass.colors)
        {
            record.colorLoad.push_back(loadFor(index));
            record.colorStore.push_back(storeFor(index));
        }
        // The depth attachment is bound in each subpass, so its clear falls to the first one and
        // the rest load it.
        if (pass.depthAttachment >= 0)
        {
            record.depthLoad = loadFor(pass.depthAttachment);
            record.depthStore = storeFor(pass.depthAttachment);
        }
        else
        {
            // Placeholders for a pass without depth: NextSubPassImpl does not read them while the
            // depth attachment index is negative.
            record.depthLoad = kLoadActionLoad;
            record.depthStore = kStoreActionStore;
        }
    }
    // The first subpass is bound through the same path as the later ones, so both behave alike.
    NextSubPassImpl();
}

// Turns the current subpass into a target setup, binds it, clears what has to be cleared and
// publishes the inputs. It relies on the copies of the pass and on the actions that
// BeginRenderPassImpl computed.
void GfxDevice::NextSubPassImpl()
{
    if (m_CurrentSubPass < 0 || m_CurrentSubPass >= static_cast<int>(m_RenderPassSubPasses.size()))
        return;
    const SubPassDesc& subPass = m_RenderPassSubPasses[m_CurrentSubPass];
    const SubPassLoadStore& record = m_SubPassLoadStore[m_CurrentSubPass];

    RenderTargetSetup setup;
    // Zeroed memory leaves the unused colour slots and the depth pointer null, and face, mip,
    // slice and flags at 0.
    std::memset(static_cast<void*>(&setup), 0, sizeof(setup));
    int colorCount = static_cast<int>(subPass.colors.size());
    if (colorCount > kMaxSupportedRenderTargets)
        colorCount = kMaxSupportedRenderTargets;
    setup.colorCount = colorCount;

    // The clears are only gathered while the setup is built, because Clear works on bound targets
    // and none of these is bound yet.
    uint32_t clearFlags = 0;
    float clearColor[4] = {0, 0, 0, 0};
    for (int j = 0; j < colorCount; ++j)
    {
        const AttachmentDesc& attachment = m_RenderPassAttachments[subPass.colors[j]];
        setup.color[j] = attachment.surface;
        setup.colorLoadAction[j] = record.colorLoad[j];
        setup.colorStoreAction[j] = record.colorStore[j];
        if (record.colorLoad[j] == kLoadActionClear)
        {
            std::memcpy(clearColor, attachment.clearValue, sizeof(clearColor));
            clearFlags |= kGfxClearColor;
        }
    }
    // A setup has one face, mip and slice for all its targets, and the first colour attachment
    // supplies them. In a subpass without colours they stay 0.
    if (colorCount > 0)
    {
        const AttachmentDesc& first = m_RenderPassAttachments[subPass.colors[0]];
        setup.cubeFace = first.GetCubeFace();
        setup.mipLevel = first.GetMipLevel();
        setup.depthSlice = first.GetDepthSlice();
    }

    // These are the values passed when depth is not cleared; the flags then keep depth and stencil
    // out of the clear.
    float clearDepth = 1.0f;
    uint32_t clearStencil = 0;
    if (m_RenderPassDepthAttachment >= 0)
    {
        const AttachmentDesc& depth = m_RenderPassAttachments[m_RenderPassDepthAttachment];
        setup.depth = depth.surface;
        setup.depthLoadAction = static_cast<uint8_t>(record.depthLoad);
        setup.depthStoreAction = static_cast<uint8_t>(record.depthStore);
        if (record.depthLoad == kLoadActionClear)
        {
            clearFlags |= kGfxClearDepthStencil;
            // For a depth attachment the first clear component holds the depth, not a red value.
            clearDepth = depth.clearValue[0];
            clearStencil = static_cast<uint32_t>(depth.GetClearStencil());
        }
        if (subPass.depthReadOnly)
            setup.flags |= kRenderTargetReadOnlyDepth;
    }

    // Going through the public call keeps its checks and its active mip and slice bookkeeping for
    // subpasses too. It must come before Clear, which would otherwise hit the previous subpass's
    // targets.
    SetRenderTargets(setup);
    if (clearFlags != 0)
        Clear(clearFlags, clearColor, clearDepth, clearStencil);

    if (s_Hooks.setGlobalShaderTexture != nullptr)
    {
        const size_t inputCount = subPass.inputs.size() < 8 ? subPass.inputs.size() : 8;
        for (size_t i = 0; i < inputCount; ++i)
        {
            // The position in the input list picks the shader property, not the attachment index:
            // inputs {2, 0} put attachment 2 into _VelmoFBInput0 and attachment 0 into
            // _VelmoFBInput1.
            const RenderSurfaceBase* surface = m_RenderPassAttachments[subPass.inputs[i]].surface;
            s_Hooks.setGlobalShaderTexture(m_FramebufferFetchInputs[i], surface->textureID, 2);
        }
    }
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass < 0)
    {
        LogDeviceError("NextSubPass: Not inside a renderpass", 945);
        return;
    }
    // With 3 subpasses the index runs from 0 to 2. At 2 the sum is 3, so the call is refused and
    // the last subpass stays current.
    if (m_CurrentSubPass + 1 >= static_cast<int>(m_RenderPassSubPasses.size()))
    {
        LogDeviceError("NextSubPass: Already at the last subpass", 951);
        return;
    }
    ++m_CurrentSubPass;
    NextSubPassImpl();
}

void GfxDevice::EndRenderPass()
{
    // An index of -1 means that no pass is open, so an unmatched or repeated end is reported and
    // changes nothing. Ending before the last subpass is allowed.
    if (m_CurrentSubPass < 0)
    {
        LogDeviceError("EndRenderPass: Not inside a renderpass", 961);
        return;
    }
    EndRenderPassImpl();
    // Cleared after the backend hook, which may still need to know which subpass is ending.
    m_CurrentSubPass = -1;
}

void GfxDevice::EndRenderPassImpl() {}

bool GfxDevice::IsFullTargetViewport()
{
    bool full = false;
    // A stereo module may decide the question itself, since with it the viewport need not be
    // compared with the whole target; only when it declines are the sizes below used.
    if (IStereoModule* stereo = GetStereoModuleInterface(); stereo != nullptr && stereo->AnswersFullTargetViewport(full))
        return full;
    const RectInt viewport = GetViewport();
    // The size is that of the bound mip, not of the full surface. At mip 10 a 1024x512 target
    // gives 1 and 0, and the 0 is raised to 1 because a mip level is at least one pixel each way.
    int width = GetActiveRenderTargetWidth() >> m_ActiveMipLevel;
    int height = GetActiveRenderTargetHeight() >> m_ActiveMipLevel;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

// ---- Textures

TextureID GfxDevice::CreateTextureID() { return TextureID(s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1); }
// The base does not recycle IDs: the counter only moves up, so a freed number does not come back
// before ResetGfxDeviceIDCounters.
void GfxDevice::FreeTextureID(TextureID texture) {}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    if (TextureIdMap* map = GetTextureIdMap())
        map->Register(texture, nativeTexture);
}

bool GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    // False means that no map exists or that the map did not remove the texture.
    TextureIdMap* map = GetTextureIdMap();
    return map != nullptr && map->Unregister(texture);
}

void GfxDevice::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                     int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags) {}
void GfxDevice::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size, int count,
                                       GraphicsFormat format, int mipCount, uint32_t uploadFlags) {}
void GfxDevice::GenerateMips(TextureID texture) {}
void GfxDevice::CopyTexture(TextureID source, TextureID destination) {}
void GfxDevice::CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination, int dstElement,
                                  int dstMip) {}
void GfxDevice::CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY, int width,
                                           int height, TextureID destination, int dstElement, int dstMip, int dstX,
                                           int dstY) {}

void GfxDevice::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                                    int32_t* tileWidth, int32_t* tileHeight)
{
    // Nothing is created, but the tile size is still written as 1x1, so callers do not read an
    // unset value or divide by zero. Either pointer may be null.
    if (tileWidth != nullptr)
        *tileWidth = 1;
    if (tileHeight != nullptr)
        *tileHeight = 1;
}

void GfxDevice::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                        int dataSize, int rowBytes) {}

// ---- Frames

void GfxDevice::PurgeVertexDeclarations() {}
void GfxDevice::PresentFrameTo(int target) { PresentFrame(); }
// Goes through GetDynamicVBO, so the first frame creates the VBO if no draw has done so yet.
void GfxDevice::BeginDynamicVBOFrame(uint32_t frameNumber) { GetDynamicVBO().NextFrame(frameNumber); }
bool GfxDevice::IsValidState() { return true; }
bool GfxDevice::HandleInvalidState() { return true; }
void GfxDevice::FlushCommands() {}
CPUFence GfxDevice::InsertCPUFence() { return 0; }
CPUFence GfxDevice::GetNextCPUFence() { return 0; }
void GfxDevice::WaitOnCPUFence(CPUFence fence) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}

// ---- Immediate mode: the device's collector (ImmediateMode.cpp)

void GfxDevice::ImmediateVertex(float x, float y, float z) { m_Immediate->Vertex(x, y, z); }
void GfxDevice::ImmediateNormal(float x, float y, float z) { m_Immediate->Normal(x, y, z); }
void GfxDevice::ImmediateColor(float r, float g, float b, float a) { m_Immediate->Color(r, g, b, a); }
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z) { m_Immediate->TexCoordAll(x, y, z); }
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z) { m_Immediate->TexCoord(unit, x, y, z); }
void GfxDevice::ImmediateBegin(int primitiveType, uint32_t channelMask)
{
    m_Immediate->Begin(primitiveType, channelMask);
}
void GfxDevice::ImmediateEnd() { m_Immediate->End(); }

void GfxDevice::AfterDrawCall() {}
void GfxDevice::UpdateBackBuffer(const void* description) {}

// ---- Frame statistics

void GfxDevice::ResetFrameStats() { m_FrameStats.ResetFrame(); }
void GfxDevice::BeginFrameStats() { m_FrameStats.BeginTiming(); }
void GfxDevice::EndFrameStats() { m_FrameStats.EndTiming(); }
// There is one saved copy, so saves do not nest: a second save before a restore replaces the
// first. Restoring does not use the copy up.
void GfxDevice::SaveFrameStats() { m_SavedFrameStats.CopySavedFrom(m_FrameStats); }
void GfxDevice::RestoreFrameStats() { m_FrameStats.CopySavedFrom(m_SavedFrameStats); }
void GfxDevice::SynchronizeFrameStats() {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_StateChanged = 1;
}

void GfxDevice::GetGlobalDepthBias(float& bias, float& slopeBias) const
{
    bias = m_GlobalDepthBias;
    slopeBias = m_GlobalSlopeDepthBias;
}

void GfxDevice::InertHook185() {}
void GfxDevice::InertHook186() {}
void GfxDevice::InertHook187() {}
void* GfxDevice::InertHook188() { return nullptr; }
void GfxDevice::InertHook189() {}
void GfxDevice::InertHook190() {}
void GfxDevice::InertHook191() {}
bool GfxDevice::InertHook192() { return false; }

// ---- Debug names, formats and native handles

void GfxDevice::SetTextureName(TextureID texture, const char* name) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
void GfxDevice::SetBufferName(GfxBuffer* buffer, const char* name) {}
void GfxDevice::SetGpuProgramName(GpuProgram* program, const char* name) {}
void GfxDevice::SetComputeProgramName(ComputeProgramHandle program, const char* name) {}
RenderTextureFormat GfxDevice::GetDefaultRenderTextureFormat() const { return 0; }
RenderTextureFormat GfxDevice::GetDefaultHDRRenderTextureFormat() const { return 2; }
void* GfxDevice::GetNativeDevicePointer() { return nullptr; }
intptr_t GfxDevice::GetNativeTexturePointer(TextureID texture) { return 0; }
void* GfxDevice::GetNativeBufferPointer(GfxBuffer* buffer) { return nullptr; }
RenderSurfaceBase* GfxDevice::GetRealRenderSurface(RenderSurfaceBase* surface) { return surface; }

// ---- Native plug-ins

void GfxDevice::IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventID, void* data, uint64_t size)
{
    // The callback runs before this returns, so the data has to stay valid only for the length of
    // the call. The size is not used here.
    if (callback != nullptr)
        callback(eventID, data);
}

void GfxDevice::IssuePluginEventWithRecord(GfxPluginRenderEventAndData callback, void* record)
{
    IssuePluginEventAndData(callback, 6, record, 0);
}

void GfxDevice::UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record) {}

void GfxDevice::IssuePluginEventToAll(int eventID)
{
    if (s_Hooks.getPluginRenderEvents == nullptr)
        return;
    enum { kMaxPlugins = 64 };
    GfxPluginRenderEvent callbacks[kMaxPlugins];
    // The hook is told the capacity, but its result may still exceed it; the clamp below keeps the
    // loop inside the 64 entries that exist.
    int count = s_Hooks.getPluginRenderEvents(callbacks, kMaxPlugins);
    if (count > kMaxPlugins)
        count = kMaxPlugins;
    // The callbacks change the state of the device that really draws, so that is the one whose
    // cached state has to be dropped; this object is used when no other is known.
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    GfxDevice& device = real != nullptr ? *real : *this;
    for (int i = 0; i < count; ++i)
    {
        if (callbacks[i] == nullptr)
            continue;
        // The state is dropped around each callback and not once around the loop, so one plug-in
        // does not start from what the one before it left.
        device.BeginPluginRendering();
        callbacks[i](eventID);
        device.EndPluginRendering();
    }
}

void GfxDevice::IssuePluginEvent(GfxPluginRenderEvent callback, int eventID)
{
    if (callback == nullptr)
        return;
    BeginPluginRendering();
    callback(eventID);
    EndPluginRendering();
}

// ---- Compute (no compute in the base device)

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return ComputeBufferID(s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}
void GfxDevice::FreeComputeBufferID(ComputeBufferID id) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset) {}
void GfxDevice::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) {}
void GfxDevice::SetRandomWriteTargetTexture(int index, TextureID texture) {}
void GfxDevice::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) {}
void GfxDevice::ClearRandomWriteTargets() {}
bool GfxDevice::HasActiveRandomWriteTarget() const { return false; }
ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t* code, size_t codeSize) { return nullptr; }
void GfxDevice::DestroyComputeProgram(ComputeProgramHandle& program) {}
void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                               dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                               dynamic_array<ComputeLooseParam>* parameters, uint8_t flags) {}
void GfxDevice::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers) {}
void GfxDevice::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) {}
void GfxDevice::SetComputeUniform(ComputeProgramHandle program, int location, size_t size, const void* data) {}
void GfxDevice::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t size,
                                             const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                             const int* bindPoints) {}
void GfxDevice::UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                       const int32_t* samplers, int bufferCount, const ComputeBufferResource* buffers,
                                       int randomWriteCount, const ComputeRandomWriteResource* randomWrites) {}
void GfxDevice::SetComputeProgram(ComputeProgramHandle program) {}
void GfxDevice::SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param, size_t byteCount,
                                         const void* data) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ) {}
void GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) {}
void GfxDevice::SetComputeOption(uint32_t value) {}
void GfxDevice::DrawProcedural(int topology, int vertexCount, int instanceCount) {}
void GfxDevice::DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset) {}
void GfxDevice::DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount,
                                      int startIndex, int baseVertex) {}
void GfxDevice::DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args, uint32_t offset) {}

// ---- Stereo and displays

void GfxDevice::SetStereoTarget(int eye) {}
void GfxDevice::InvalidateFramebufferAttachments(int count, const int* attachments) {}
void GfxDevice::SetSinglePassStereo(int mode)
{
    // An unchanged mode must not raise the state flag, which would make the device set up its
    // state again for nothing.
    if (mode == m_SinglePassStereoMode)
        return;
    m_Stereo->SetSinglePassStereo(mode);
    m_SinglePassStereoMode = mode;
    m_StateChanged = 1;
}
// No stereo-rendering module is registered in this program.
void GfxDevice::ForwardStereoViewport(int a, int b)
{
    if (IStereoModule* stereo = GetStereoModuleInterface())
        stereo->ForwardStereoViewport(a, b);
}
bool GfxDevice::SupportsStereoQuery() { return true; }
int GfxDevice::GetPresentSyncValue() { return 0; }
void* GfxDevice::GetDisplayHandle() { return nullptr; }
void* GfxDevice::GetDisplayHandleForIndex(int display) { return nullptr; }
bool GfxDevice::SetActiveDisplay(int display) { return false; }

// ---- Asynchronous uploads and state copies

void GfxDevice::ProcessAsyncUploads(int timeSliceMs, int bufferSizeMiB, int flags)
{
    // The hook gets this device explicitly, so the uploads run on the object that was called.
    // Without a hook the call does nothing.
    if (s_Hooks.processAsyncUploads != nullptr)
        s_Hooks.processAsyncUploads(*this, timeSliceMs, bufferSizeMiB, flags);
}

void GfxDevice::WaitForAsyncUpload(int flags, void* request, uint64_t requestValue, int bufferSizeMiB)
{
    // Without an upload manager nothing is queued, so nothing can be waited on.
    if (s_Hooks.waitForAsyncUpload != nullptr)
        s_Hooks.waitForAsyncUpload(*this, flags, request, requestValue, bufferSizeMiB);
}

void GfxDevice::CaptureRenderState(GfxDeviceRenderState& state) const
{
    // Captures the drawing state, not resources: buffers, helpers and statistics stay with their
    // device. A member added here must also be added to ApplyRenderState, or it is saved and then
    // lost.
    state.builtins = m_BuiltinParams;
    state.worldMatrix = m_WorldMatrix;
    state.projectionMatrix = m_ProjectionMatrix;
    state.worldViewMatrix = m_WorldViewMatrix;
    // The stale mark travels with the cached product. Without it, a copy could take an outdated
    // world-view matrix for a current one.
    state.worldViewDirty = m_WorldViewDirty;
    GfxDeviceStateFlags& f = state.flags;
    f.insideFrame = m_InsideFrame;
    f.activeCubeFace = m_ActiveCubeFace;
    f.activeMipLevel = m_ActiveMipLevel;
    f.activeDepthSlice = m_ActiveDepthSlice;
    f.stereoEyeIndex = m_StereoEyeIndex;
    f.singlePassStereoMode = m_SinglePassStereoMode;
    f.stereoActiveEye = m_StereoActiveEye;
    f.invertProjectionMatrix = m_InvertProjectionMatrix;
    f.invertCulling = m_InvertCulling;
    f.forceCullMode = m_ForceCullMode;
    f.globalDepthBias = m_GlobalDepthBias;
    f.globalSlopeDepthBias = m_GlobalSlopeDepthBias;
    f.stateChanged = m_StateChanged;
}

void GfxDevice::ApplyRenderState(const GfxDeviceRenderState& state)
{
    // Members are assigned directly instead of through the setters, because those have side
    // effects: SetViewMatrix, for one, would reset the world matrix, and the projection would be
    // converted a second time.
    m_BuiltinParams = state.builtins;
    m_WorldMatrix = state.worldMatrix;
    m_ProjectionMatrix = state.projectionMatrix;
    m_WorldViewMatrix = state.worldViewMatrix;
    m_WorldViewDirty = state.worldViewDirty;
    const GfxDeviceStateFlags& f = state.flags;
    m_InsideFrame = f.insideFrame;
    m_ActiveCubeFace = f.activeCubeFace;
    m_ActiveMipLevel = f.activeMipLevel;
    m_ActiveDepthSlice = f.activeDepthSlice;
    m_StereoEyeIndex = f.stereoEyeIndex;
    m_SinglePassStereoMode = f.singlePassStereoMode;
    m_StereoActiveEye = f.stereoActiveEye;
    m_InvertProjectionMatrix = f.invertProjectionMatrix;
    m_InvertCulling = f.invertCulling;
    m_ForceCullMode = f.forceCullMode;
    m_GlobalDepthBias = f.globalDepthBias;
    m_GlobalSlopeDepthBias = f.globalSlopeDepthBias;
    // The flag is taken over as captured, not forced on, so a device that must send its state
    // again after the copy has to raise it itself.
    m_StateChanged = f.stateChanged;
}

void GfxDevice::CopyStateFrom(const GfxDevice& other)
{
    // The record is large; keep it off the stack.
    GfxDeviceRenderState* state = VELMO_NEW(GfxDeviceRenderState, kMemTempAlloc);
    // The state is read in full before any of it is written, so copying a device onto itself
    // changes nothing.
    other.CaptureRenderState(*state);
    ApplyRenderState(*state);
    VELMO_DELETE(state, kMemTempAlloc);
}

bool GfxDevice::EndsFrameInRender() const { return true; }
void GfxDevice::OnRealDeviceThreadChanged(ThreadId thread) {}
void GfxDevice::ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Function function,
                                     GfxDeviceAsyncCommand::ArgScratch* const* scratches,
                                     GfxDeviceAsyncCommand::Arg* argument, const JobFence& dependency)
{
    // The base runs the commands one after another on the calling thread. The dependency is waited
    // for even when there turns out to be nothing to run.
    WaitForJobFence(dependency);
    if (function == nullptr || scratches == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceAsyncCommand::ArgScratch* scratch = scratches[i];
        if (scratch == nullptr)
            continue;
        // The function reaches the device through its scratch, so this is set before the call.
        // Empty scratches are skipped and the rest still run.
        scratch->device = this;
        function(scratch, argument);
        // Each scratch gives up its context as soon as its command is done. The shared argument is
        // passed to all of them, and its reference is not dropped in this loop.
        scratch->ReleaseContext();
    }
}

// ---- Surface wrappers and GPU fences

void* GfxDevice::CreateSurfaceWrapper() { return nullptr; }

void GfxDevice::WrapSurface(void* surface, void** wrapper, int32_t value)
{
    // The wrapper is the surface pointer itself, with no allocation behind it, so
    // ReleaseSurfaceWrapper only has to clear the pointer and must not free it.
    if (wrapper != nullptr)
        *wrapper = surface;
}

void GfxDevice::ReleaseSurfaceWrapper(void** wrapper)
{
    if (wrapper != nullptr && *wrapper != nullptr)
        *wrapper = nullptr;
}

void GfxDevice::InsertGPUFence(GpuFence* fence, int stage) {}
void GfxDevice::WaitOnGPUFence(GpuFence* fence, int stage) {}
// The base inserts no fences, so it reports any fence as passed; a caller polling for one would
// otherwise wait forever.
bool GfxDevice::HasGPUFencePassed(GPUFenceHandle fence) { return true; }
void GfxDevice::ReleaseGPUFence(GPUFenceHandle fence) {}

// ---- Resource reloads

void GfxDevice::ReloadGfxResources(uint32_t flags)
{
    // The flags are independent bits and are handled in a fixed order, so one call can ask for
    // several reloads. Textures come before the procedural materials.
    if (flags & kReloadTextures)
    {
        if (s_Hooks.reloadTextures != nullptr)
            s_Hooks.reloadTextures();
        if (s_Hooks.reloadProceduralMaterials != nullptr)
            s_Hooks.reloadProceduralMaterials();
    }
    // This only logs an error; the other requested reloads are still carried out.
    if (flags & kReloadShaders)
        ErrorString("Cannot reload shaders on this platform");
    if (flags & kReloadRenderTextures)
    {
        // The back buffer is made active first, so that the render textures are not the current
        // target while they are recreated.
        if (s_Hooks.setBackBufferActive != nullptr)
            s_Hooks.setBackBufferActive();
        if (s_Hooks.recreateRenderTextures != nullptr)
            s_Hooks.recreateRenderTextures();
    }
}

// ---- GfxThreadableDevice

void GfxThreadableDevice::SetShadersMainThread(const GpuProgramStageRecord* const stages[kShaderTypeCount],
                                               const ShaderPropertySheet* globalProperties,
                                               const ShaderPropertySheet* localProperties)
{
    // A threadable device takes programs and parameter buffers that are already resolved, through
    // SetShadersThreadable; this entry sets nothing and only reports the misuse.
    LogDeviceError("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead", 1014);
}

void GfxThreadableDevice::OnDeviceCreated(int flags) {}
void GfxThreadableDevice::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                               GpuProgramParameters* const parameters[kShaderTypeCount],
                                               const uint8_t* const parameterBuffers[kShaderTypeCount]) {}
void GfxThreadableDevice::SetWorkerThreadActive(bool active) {}

// Checks that the data covers all layers before a backend reads it; chain is the size of one layer
// with its mips. The stride is also an output, raised to chain when it is smaller, so 0 can stand
// for tightly packed layers. There must be at least one layer.
bool TextureDataHoldsLayers(const char* device, size_t dataSize, size_t chain, int layers, size_t& layerStride, int mips, int width,
                            int height)
{
    if (layers > 1 && layerStride < chain)
        layerStride = chain;
    // The last layer needs no padding after it, so it counts with chain alone. For 6 layers of
    // 1000 bytes a stride of 0 becomes 1000 and needs 6000 bytes, while a stride of 1024 needs 5 x
    // 1024 + 1000 = 6120. A chain of 0 is refused.
    if (chain != 0 && (size_t)(layers - 1) * layerStride + chain <= dataSize)
        return true;
    ErrorString(FormatString("%s: texture data of %zu bytes is smaller than its %d layer(s) of %d mip(s) of %dx%d; upload skipped", device,
                             dataSize, layers, mips, width, height)
                    .c_str());
    return false;
}
