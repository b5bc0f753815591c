// The OpenGL ES device's buffer operations: buffer objects over pooled
// storage, writes through mapped ranges (or a CPU staging copy where buffers
// cannot be mapped) and the random-write target slots.

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Whole buffer invalidated on map (dynamic mode 1), or written in place
// without synchronisation (mode 2).
const uint32_t kMapAccessDiscard =
    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
// Unlike the discard set, this one leaves out the invalidate bit, so bytes written earlier survive
// the map. As the driver does not wait for the GPU in either case, a caller may only write ranges
// that no submitted work still reads.
const uint32_t kMapAccessAppend = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
static_assert(kMapAccessDiscard == 0x3A && kMapAccessAppend == 0x32, "map access bits");

bool HasComputeBuffers()
{
    return (GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) != 0;
}
} // namespace

// ---- BufferGLES

BufferGLES::BufferGLES(const GfxBufferDesc& desc, const void* initialData)
    : GfxBuffer(desc)
    , m_Staging(kMemGfxDevice)
    , m_Data(nullptr)
    , m_Counter(nullptr)
    , m_Usage(UsageFor(desc))
    , m_Tracking(nullptr)
{
    // Compute buffers on a device without compute get no storage.
    if (IsCompute() && !HasComputeBuffers())
        return;
    BufferPoolGLES& pool = GetBufferPoolGLES();
    m_Data = pool.Acquire((size_t)desc.size, m_Usage, false);
    m_Data->EnsureStorage((size_t)desc.size);
    if (desc.target & (kGfxBufferTargetAppend | kGfxBufferTargetCounter))
    {
        // One 32-bit counter in a buffer object of its own. EnsureDataBuffer swaps only m_Data, so
        // the counter object stays the same when the data moves to other storage.
        m_Counter = pool.Acquire(4, kDataBufferCompute, false);
        m_Counter->EnsureStorage(4);
    }
    if (initialData != nullptr)
        m_Data->Upload(0, (size_t)desc.size, initialData);
    // Reached only when storage exists. After the early return above the record stays null, which
    // DeleteBuffer tests before it calls ForgetComputeBuffer.
    if (IsCompute())
        m_Tracking = VELMO_NEW(ComputeTrackingGLES, kMemGfxDevice);
}

BufferGLES::~BufferGLES()
{
    // Storage goes back to the pool; when another device's shutdown has
    // destroyed the pool there is none to go back to.
    if (BufferPoolGLES* pool = FindBufferPoolGLES())
    {
        // Either pointer can be null here: both after the constructor's early return, and
        // m_Counter for buffers with neither an append nor a counter target.
        pool->Release(m_Data);
        pool->Release(m_Counter);
    }
    if (m_Tracking != nullptr)
        VELMO_DELETE(m_Tracking, kMemGfxDevice);
}

// The targets are tested in order, so a buffer with several is pooled as compute first, then
// index, then vertex. Index modes are added to the static index usage (mode 2 gives
// kDataBufferIndexStatic + 2, mode 3 and up the dynamic one), while vertex modes 0 to 3 are used
// directly as the usage value. Both rely on the order of the usage constants.
int BufferGLES::UsageFor(const GfxBufferDesc& desc)
{
    const int mode = desc.usage;
    if (desc.target & kComputeTargets)
        return kDataBufferCompute;
    if (desc.target & kGfxBufferTargetIndex)
        return mode < 3 ? mode + kDataBufferIndexStatic : kDataBufferIndexDynamic;
    if (desc.target & kGfxBufferTargetVertex)
        return mode < 4 ? mode : kDataBufferVertexDynamic;
    return kDataBufferVertexStatic;
}

// Leaves m_Data with at least the given size and not in use by the GPU, so that the write that
// follows need not wait. A missing, too small or in-flight buffer is exchanged through the pool.
// Nothing is copied from the old one, and its GL name may change, so a name fetched before this
// call must not be kept.
void BufferGLES::EnsureDataBuffer(size_t size)
{
    BufferPoolGLES& pool = GetBufferPoolGLES();
    const int usage = IsCompute() ? (int)kDataBufferCompute : m_Usage;
    if (m_Data == nullptr || m_Data->GetSize() < size || pool.IsInFlight(*m_Data))
    {
        pool.Release(m_Data);
        m_Data = pool.Acquire(size, usage, false);
    }
    if (m_Usage == kDataBufferVertexCopy)
        m_Data->AllocateStorage(size, nullptr);
    else
        m_Data->EnsureStorage(size);
}

// ---- Device operations

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    BufferGLES* buffer = VELMO_NEW(BufferGLES, kMemGfxDevice, desc, initialData);
    // Known by id even without storage (no compute): every compute
    // operation then finds no tracking record and does nothing.
    if (buffer->IsCompute() && desc.computeID != 0)
        m_ComputeBuffers[desc.computeID] = buffer;
    if (initialData != nullptr)
        GetFrameStats().AddBufferUpload(desc.target, desc.size);
    RegisterGfxBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr || data == nullptr)
        return;
    const size_t size = static_cast<size_t>(buffer->GetSize());
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    // A compute buffer without storage has to stay that way; going on would make EnsureDataBuffer
    // acquire some for it.
    if (gles->IsCompute() && gles->GetDataBuffer() == nullptr)
        return;
    gles->EnsureDataBuffer((size_t)buffer->GetSize());
    gles->GetDataBuffer()->Upload(0, size, data);
    GetFrameStats().AddBufferUpload(buffer->GetTarget(), size);
}

// Hands out memory for a write that EndBufferWrite completes. With range mapping this is the
// mapped buffer itself, for dynamic and stream modes only; otherwise it is the CPU staging copy,
// for every mode. Null means that there is nothing to write to, so callers must test the result.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr || offset > buffer->GetSize())
        return nullptr;
    // Zero asks for everything from the offset to the end: with 256 bytes and offset 64, 192
    // bytes.
    if (size == 0)
        size = (size_t)buffer->GetSize() - offset;
    // Subtracting is exact because the offset was checked above, whereas offset + size could wrap
    // for a huge size.
    if (size > buffer->GetSize() - offset)
        return nullptr;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles->IsCompute() && gles->GetDataBuffer() == nullptr)
        return nullptr;
    gles->m_WriteOffset = offset;
    if (GetGraphicsCaps()->gles.hasMapBufferRange)
    {
        const int mode = gles->GetUpdateMode();
        uint32_t access = 0;
        if (mode == kGfxBufferUsageDynamic)
        {
            // The map is unsynchronised, so a buffer still in flight must be swapped first;
            // otherwise the write could change data that the GPU is reading.
            gles->EnsureDataBuffer(offset + size);
            access = kMapAccessDiscard;
        }
        else if (mode == kGfxBufferUsageStream)
        {
            // Only a write at the start may move to another buffer. Later writes append to the
            // same object, since a swap would lose what was already streamed into it.
            if (offset == 0)
                gles->EnsureDataBuffer((size_t)buffer->GetSize());
            access = kMapAccessAppend;
        }
        else
            return nullptr;
        void* pointer = gles->GetDataBuffer()->Map(offset, size, access);
        gles->m_Mapped = pointer != nullptr ? 1 : 0;
        return pointer;
    }
    // Sized for the whole buffer, not just the range, so that one offset is valid in both the
    // staging copy and the GL buffer.
    if (gles->m_Staging.size() < buffer->GetSize())
        gles->m_Staging.resize_uninitialized((size_t)buffer->GetSize());
    return gles->m_Staging.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles->m_Mapped)
    {
        // The range was mapped for explicit flushing, so written bytes are only defined for the
        // GPU once flushed, and that has to happen while the buffer is still mapped.
        gles->GetDataBuffer()->FlushMapped(0, bytesWritten);
        gles->GetDataBuffer()->Unmap();
        gles->m_Mapped = 0;
        GetFrameStats().AddBufferUpload(buffer->GetTarget(), bytesWritten);
        return;
    }
    if (gles->m_Staging.empty())
        return;
    const size_t offset = gles->m_WriteOffset;
    // Keeps the upload inside the staging copy: with 256 bytes staged and offset 200, a claim of
    // 100 bytes is cut to 56.
    if (bytesWritten > gles->m_Staging.size() - offset)
        bytesWritten = gles->m_Staging.size() - offset;
    if (bytesWritten > 0)
    {
        gles->EnsureDataBuffer(offset + bytesWritten);
        gles->GetDataBuffer()->Upload(offset, bytesWritten, gles->m_Staging.data() + offset);
    }
    GetFrameStats().AddBufferUpload(buffer->GetTarget(), bytesWritten);
    // Static buffers give their CPU copy back after the upload; the other modes keep the
    // allocation for the next write.
    if (gles->GetUpdateMode() == kGfxBufferUsageStatic)
        gles->m_Staging.clear_dealloc();
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterGfxBuffer(buffer);
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles->GetTracking() != nullptr)
        ForgetComputeBuffer(*gles);
    if (gles->IsCompute() && buffer->GetDesc().computeID != 0)
    {
        // The map entry goes before the ID is freed, so an ID that is handed out again cannot lead
        // to the buffer deleted below.
        m_ComputeBuffers.erase(buffer->GetDesc().computeID);
        FreeComputeBufferID(ComputeBufferID((int32_t)buffer->GetDesc().computeID));
    }
    VELMO_DELETE(gles, kMemGfxDevice);
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const BufferGLES* gles = static_cast<const BufferGLES*>(buffer);
    if (gles == nullptr || gles->GetDataBuffer() == nullptr)
        return nullptr;
    // The result is the GL object name widened to pointer size, not an address, and must not be
    // dereferenced.
    return reinterpret_cast<void*>((uintptr_t)gles->GetDataBuffer()->GetName());
}

BufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    std::map<uint32_t, BufferGLES*>::const_iterator found = m_ComputeBuffers.find((uint32_t)id.m_ID);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// ---- Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kRandomWriteSlotCount)
    {
        LogString("Random write target index out of bounds");
        return;
    }
    // The highest slot used bounds the loops in BindRandomWriteTargets and
    // ClearRandomWriteTargets. It only grows until the targets are cleared.
    if (index > m_RandomWriteHighest)
        m_RandomWriteHighest = index;
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = ComputeBufferID();
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kRandomWriteSlotCount)
    {
        LogString("Random write target index out of bounds");
        return;
    }
    if (index > m_RandomWriteHighest)
        m_RandomWriteHighest = index;
    m_RandomWriteBuffers[index] = buffer;
    // A slot holds a texture or a buffer, not both. BindRandomWriteTargets looks at the texture
    // first, so one left here would hide the new buffer.
    m_RandomWriteTextures[index] = TextureID();
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_RandomWriteHighest; ++i)
    {
        m_RandomWriteTextures[i] = TextureID();
        m_RandomWriteBuffers[i] = ComputeBufferID();
    }
    // With -1 the loops over the slots run zero times.
    m_RandomWriteHighest = -1;
}
