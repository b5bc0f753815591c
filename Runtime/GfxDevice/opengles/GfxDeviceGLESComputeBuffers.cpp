// Compute buffers of the OpenGL ES device: data upload and read-back, the
// append/consume counters (kept in slots of one shared atomic-counter buffer
// while bound, saved into each buffer's own 4-byte counter buffer when the
// slot changes hands), binding for draws and dispatches, and the write
// tracking that decides which memory barriers a later read needs.

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeProgramGLES.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const size_t kSharedCounterBytes = GfxDeviceGLES::kCounterSlotCount * 4;
// The format buffer textures of compute buffers are made with.
const int kBufferTextureFormat = 49;

// Null comes back for a missing buffer and for one without a data buffer, so a caller that has
// tested the result may use GetDataBuffer() without a further check.
ComputeTrackingGLES* TrackingOf(BufferGLES* buffer)
{
    return buffer != nullptr && buffer->GetDataBuffer() != nullptr ? buffer->GetTracking() : nullptr;
}
} // namespace

// Replaces part or all of the buffer from the CPU. A size of 0 stands for the whole buffer, which
// passes the range check only together with offset 0.
void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    BufferGLES* buffer = FindComputeBuffer(id);
    ComputeTrackingGLES* tracking = TrackingOf(buffer);
    if (tracking == nullptr || data == nullptr)
        return;
    if (size == 0)
        size = (size_t)buffer->GetSize();
    // Comparing the size with the room left avoids the overflow that offset + size could have. In
    // a 64-byte buffer, offset 48 leaves 16 bytes, so a size of 32 is refused.
    if (offset > buffer->GetSize() || size > buffer->GetSize() - offset)
    {
        ErrorString("GLES: compute buffer data does not fit the buffer; ignored");
        return;
    }
    IssueBarrierIfNeeded(kBarrierBufferUpdate, tracking->writeStamp);
    // Fresh storage only when every byte is replaced: a partial write into
    // new storage would lose what kernels wrote into the rest.
    if (offset == 0 && size == buffer->GetSize())
    {
        // EnsureDataBuffer may put another GL buffer behind this object. A buffer texture refers
        // to its GL buffer by name, so when the name changes the texture has to be attached again,
        // or it would go on reading the old storage.
        const uint32_t before = buffer->GetDataBuffer()->GetName();
        buffer->EnsureDataBuffer((size_t)buffer->GetSize());
        TextureGLES* texture = tracking->textureID != 0 ? FindTextureGLES(tracking->textureID) : nullptr;
        if (texture != nullptr && buffer->GetDataBuffer()->GetName() != before)
            m_Api.SetTextureBuffer(texture->name, kBufferTextureFormat, buffer->GetDataBuffer()->GetName());
    }
    buffer->GetDataBuffer()->Upload(offset, size, data);
    tracking->writeStamp = m_OperationCounter;
    CheckBarrier(kBarrierBufferUpdate, tracking->writeStamp);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    BufferGLES* buffer = FindComputeBuffer(id);
    ComputeTrackingGLES* tracking = TrackingOf(buffer);
    if (tracking == nullptr || destination == nullptr)
        return;
    if (offset > buffer->GetSize() || size > buffer->GetSize() - offset)
    {
        ErrorString("GLES: compute buffer read does not fit the buffer; ignored");
        return;
    }
    // A kernel may have written the buffer since the last barrier.
    IssueBarrierIfNeeded(kBarrierBufferUpdate, tracking->writeStamp);
    const void* mapped = buffer->GetDataBuffer()->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    memcpy(destination, mapped, size);
    buffer->GetDataBuffer()->Unmap();
}

// Writes the count to the buffer's own counter buffer and, while the buffer owns a slot, to that
// slot as well. The slot is the copy kernels count in and the one that is later saved back, so
// skipping it would lose the new value.
void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    BufferGLES* buffer = FindComputeBuffer(id);
    ComputeTrackingGLES* tracking = TrackingOf(buffer);
    if (tracking == nullptr || buffer->GetCounterBuffer() == nullptr)
        return;
    buffer->GetCounterBuffer()->Upload(0, 4, &value);
    // counterSlot alone proves nothing, because it keeps its old value after another buffer has
    // taken the slot. The owner table tells whether the slot still belongs to this buffer.
    if (tracking->counterSlot >= 0 && m_CounterOwners[tracking->counterSlot] == buffer)
        m_SharedCounters->Upload(static_cast<size_t>(tracking->counterSlot) * 4, 4, &value);
}

// Copies the 4-byte count into the destination's data at a byte offset. The current value is in
// the shared slot while the source owns one, otherwise in its own counter buffer.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID sourceID, ComputeBufferID destinationID, uint32_t offset)
{
    BufferGLES* source = FindComputeBuffer(sourceID);
    BufferGLES* destination = FindComputeBuffer(destinationID);
    ComputeTrackingGLES* from = TrackingOf(source);
    ComputeTrackingGLES* to = TrackingOf(destination);
    if (from == nullptr || to == nullptr || source->GetCounterBuffer() == nullptr)
        return;
    // With a 16-byte destination, offset 12 leaves exactly 4 bytes and passes, while 13 leaves 3
    // and is refused. Testing the offset first keeps the subtraction from wrapping.
    if (offset > destination->GetSize() || destination->GetSize() - offset < 4)
    {
        ErrorString("GLES: counter copy past the end of the destination buffer; ignored");
        return;
    }
    // The copy reads what the source's kernels wrote to data and counter.
    IssueBarrierIfNeeded(kBarrierBufferUpdate, std::max(from->writeStamp, from->counterStamp));
    IssueBarrierIfNeeded(kBarrierAtomicCounter, from->counterStamp);
    IssueBarrierIfNeeded(kBarrierBufferUpdate, to->writeStamp);
    const bool inSlot = from->counterSlot >= 0 && m_CounterOwners[from->counterSlot] == source;
    if (inSlot)
        destination->GetDataBuffer()->CopyFrom(*m_SharedCounters, static_cast<size_t>(from->counterSlot) * 4, offset, 4);
    else
        destination->GetDataBuffer()->CopyFrom(*source->GetCounterBuffer(), 0, offset, 4);
}

void GfxDeviceGLES::CheckBufferRead(GfxBuffer* buffer, int kind)
{
    const ComputeTrackingGLES* tracking = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetTracking() : nullptr;
    if (tracking != nullptr)
        CheckBarrier(kind, tracking->writeStamp);
}

// Makes the buffer texture on first need and looks up the same one afterwards.
// SetComputeBufferData attaches it again when the storage is replaced, and ForgetComputeBuffer
// deletes it. The result can be null, so callers must test it.
TextureGLES* GfxDeviceGLES::ComputeBufferTexture(BufferGLES& buffer)
{
    ComputeTrackingGLES& tracking = *buffer.GetTracking();
    if (tracking.textureID != 0)
        return FindTextureGLES(tracking.textureID);
    const TextureID id = CreateTextureID();
    TextureGLES* texture = GetOrCreateTextureGLES(static_cast<uint32_t>(id.m_ID));
    if (texture == nullptr)
        return nullptr;
    texture->target = GL_TEXTURE_BUFFER;
    texture->format = kBufferTextureFormat;
    texture->internalFormat = GetFormatDescGLES(m_Api.GetEnumTables(), kBufferTextureFormat).internalFormat;
    texture->name = m_Api.GenTexture();
    m_Api.SetTextureBuffer(texture->name, kBufferTextureFormat, buffer.GetDataBuffer()->GetName());
    tracking.textureID = static_cast<uint32_t>(id.m_ID);
    return texture;
}

// The binding number also selects the kind of binding: both top bits clear means a storage buffer,
// bit 31 a sampled buffer texture, bit 30 alone an image. So 0x80000002 samples on unit 2 and
// 0x40000001 binds image 1.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int32_t binding, int64_t counter, bool markUsed,
                                      bool markWritten)
{
    BufferGLES* buffer = id.m_ID != 0 ? FindComputeBuffer(id) : nullptr;
    ComputeTrackingGLES* tracking = TrackingOf(buffer);
    if (tracking == nullptr)
        return;
    // As a bit pattern -1 has both top bits set and would be taken for a sampled texture, so it is
    // turned into the no-binding value first.
    if (binding == -1)
        binding = kNoComputeBinding;
    DataBufferGLES& data = *buffer->GetDataBuffer();
    const uint32_t textureBits = 0xC0000000u;
    if (binding != kNoComputeBinding && (static_cast<uint32_t>(binding) & textureBits) == 0)
        m_Api.BindStorageBuffer(binding, data.GetName());
    else if (binding != kNoComputeBinding && GetGraphicsCaps()->gles.hasTextureBuffer)
    {
        TextureGLES* texture = ComputeBufferTexture(*buffer);
        if (texture != nullptr && (static_cast<uint32_t>(binding) & 0x80000000u) != 0)
        {
            CheckBarrier(kBarrierTextureFetch, tracking->writeStamp);
            m_Api.BindTextureOnUnit(binding & 0xFFFF, texture->name, GL_TEXTURE_BUFFER);
        }
        else if (texture != nullptr)
        {
            TextureID image;
            image.m_ID = static_cast<int32_t>(tracking->textureID);
            BindImageTexture(image, binding & 0x3FFFFFFF);
        }
    }
    if (markUsed)
        data.RecordRender();
    // These checks are about writes of earlier work, so they come before MarkShaderWrite below
    // records the write of this operation.
    CheckBarrier(kBarrierShaderStorage, tracking->writeStamp);
    if ((buffer->GetTarget() & kGfxBufferTargetIndirectArgs) != 0)
        CheckBarrier(kBarrierCommand, tracking->writeStamp);
    if (markWritten)
    {
        MarkShaderWrite(tracking->writeStamp);
        data.RecordUpdate();
    }
    // The low half holds the counter binding and the high half the byte offset: 0x0000000800000001
    // gives binding 1 and offset 8, which is slot 2. A negative half, as in -1, means no counter.
    const int32_t counterBinding = static_cast<int32_t>(static_cast<uint64_t>(counter) & 0xFFFFFFFFu);
    const int32_t counterOffset = static_cast<int32_t>(static_cast<uint64_t>(counter) >> 32);
    if (counterBinding >= 0 && counterOffset >= 0)
        BindComputeBufferCounter(*buffer, counterBinding, counterOffset);
}

// Gives the buffer the slot at this offset and binds the shared buffer. The order is fixed: send
// the present owner's count home, bring this buffer's count in, then update the owner table.
void GfxDeviceGLES::BindComputeBufferCounter(BufferGLES& buffer, int32_t binding, int32_t offset)
{
    ComputeTrackingGLES& tracking = *buffer.GetTracking();
    if (buffer.GetCounterBuffer() == nullptr)
        return;
    if (offset % 4 != 0 || static_cast<size_t>(offset) + 4 > kSharedCounterBytes)
    {
        ErrorString(FormatString("GLES: atomic counter offset %d is outside the shared counter buffer", offset).c_str());
        return;
    }
    tracking.counterBinding = binding;
    tracking.counterOffset = offset;
    if (m_SharedCounters == nullptr)
    {
        m_SharedCounters = GetBufferPoolGLES().Acquire(kSharedCounterBytes, kDataBufferRandomWriteCopy, false);
        m_SharedCounters->EnsureStorage(kSharedCounterBytes);
    }
    const int slot = offset / 4;
    BufferGLES* owner = m_CounterOwners[slot];
    if (owner != nullptr && owner != &buffer)
    {
        // The slot's counter goes home before another takes its place.
        IssueBarrierIfNeeded(kBarrierAtomicCounter, owner->GetTracking()->counterStamp);
        // The evicted buffer's counterSlot is left as it is. The owner table no longer names that
        // buffer, which is how its next bind knows to load from its own counter buffer.
        owner->GetCounterBuffer()->CopyFrom(*m_SharedCounters, static_cast<size_t>(offset), 0, 4);
        m_CounterOwners[slot] = nullptr;
    }
    // The buffer may still own a different slot from an earlier bind. Its newest count is then in
    // that slot and not in its own counter buffer.
    const int previous = tracking.counterSlot;
    const bool ownsPrevious = previous >= 0 && m_CounterOwners[previous] == &buffer;
    if (m_CounterOwners[slot] != &buffer)
    {
        IssueBarrierIfNeeded(kBarrierAtomicCounter, tracking.counterStamp);
        // Moving from slot 1 to slot 3 copies bytes 4 to 7 onto bytes 12 to 15. The ranges can't
        // overlap, because this code runs only when the buffer doesn't own the target slot yet.
        if (ownsPrevious)
            m_SharedCounters->CopyFrom(*m_SharedCounters, static_cast<size_t>(previous) * 4, static_cast<size_t>(offset), 4);
        else
            m_SharedCounters->CopyFrom(*buffer.GetCounterBuffer(), 0, static_cast<size_t>(offset), 4);
    }
    else
        CheckBarrier(kBarrierAtomicCounter, tracking.counterStamp);
    // The kernel about to run moves the counter: it counts as a write of the
    // operation, covered only by barriers issued after it.
    MarkShaderWrite(tracking.counterStamp);
    // The old slot is given up only after the count has been copied out of it, and kept when the
    // buffer stays where it was.
    if (ownsPrevious && previous != slot)
        m_CounterOwners[previous] = nullptr;
    m_CounterOwners[slot] = &buffer;
    tracking.counterSlot = slot;
    m_SharedCounters->RecordRender();
    m_Api.BindAtomicCounterBuffer(binding, m_SharedCounters->GetName());
}

// Queries only (no binding is changed): each atomic counter "<Block>_counter"
// belongs to the storage block of that name.
void GfxDeviceGLES::ReflectComputeCounters(ComputeProgram& program)
{
    // Set before the early return, so a context without the query functions isn't asked again at
    // the next dispatch and simply has no counters.
    program.countersReflected = true;
    program.counters.clear();
    if (m_Api.glGetProgramInterfaceiv == nullptr || m_Api.glGetProgramResourceiv == nullptr ||
        m_Api.glGetProgramResourceName == nullptr)
        return;
    const GLuint gl = program.program;
    const GLenum bindingProperty = GL_BUFFER_BINDING;
    GLint blocks = 0, uniforms = 0;
    m_Api.glGetProgramInterfaceiv(gl, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    m_Api.glGetProgramInterfaceiv(gl, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniforms);
    for (GLint i = 0; i < uniforms; ++i)
    {
        const GLenum properties[3] = {GL_TYPE, GL_ATOMIC_COUNTER_BUFFER_INDEX, GL_OFFSET};
        GLint values[3] = {0, -1, -1};
        m_Api.glGetProgramResourceiv(gl, GL_UNIFORM, static_cast<GLuint>(i), 3, properties, 3, nullptr, values);
        if (values[0] != GL_UNSIGNED_INT_ATOMIC_COUNTER || values[1] < 0 || values[2] < 0)
            continue;
        char name[256] = {};
        m_Api.glGetProgramResourceName(gl, GL_UNIFORM, static_cast<GLuint>(i), sizeof(name), nullptr, name);
        const size_t length = strlen(name);
        const char* const suffix = "_counter";
        if (length <= 8 || strcmp(name + length - 8, suffix) != 0)
            continue;
        GLint counterBinding = -1;
        m_Api.glGetProgramResourceiv(gl, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(values[1]), 1, &bindingProperty, 1,
                                     nullptr, &counterBinding);
        for (GLint b = 0; b < blocks; ++b)
        {
            char block[256] = {};
            m_Api.glGetProgramResourceName(gl, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(b), sizeof(block), nullptr,
                                           block);
            // The lengths are compared too, so that only the whole name matches: for Foo_counter,
            // 11 characters long, the block name must have exactly 3, and FooBar is passed over.
            if (strlen(block) != length - 8 || strncmp(block, name, length - 8) != 0)
                continue;
            GLint storageBinding = -1;
            m_Api.glGetProgramResourceiv(gl, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(b), 1, &bindingProperty, 1,
                                         nullptr, &storageBinding);
            if (storageBinding >= 0 && counterBinding >= 0)
                program.counters.push_back(ComputeCounterGLES{storageBinding, counterBinding, values[2]});
            break;
        }
    }
}

// Pairs each reflected counter with the compute buffer now held by the storage slot its block
// uses, so m_ComputeStorage has to be filled in before this runs.
void GfxDeviceGLES::BindDispatchCounters(ComputeProgram& program)
{
    if (!program.countersReflected)
        ReflectComputeCounters(program);
    for (const ComputeCounterGLES& counter : program.counters)
    {
        if (counter.storageBinding >= kComputeStorageSlots)
            continue;
        BufferGLES* buffer = FindComputeBuffer(m_ComputeStorage[counter.storageBinding]);
        if (TrackingOf(buffer) != nullptr)
            BindComputeBufferCounter(*buffer, counter.counterBinding, counter.counterOffset);
    }
}

// The buffer must have tracking, since it is used without a null test. The count in the slot isn't
// saved. Clearing the owner entry keeps a later bind of that slot from reaching for a buffer that
// is gone.
void GfxDeviceGLES::ForgetComputeBuffer(BufferGLES& buffer)
{
    ComputeTrackingGLES& tracking = *buffer.GetTracking();
    if (tracking.counterSlot >= 0 && m_CounterOwners[tracking.counterSlot] == &buffer)
        m_CounterOwners[tracking.counterSlot] = nullptr;
    if (tracking.textureID != 0)
    {
        TextureID texture;
        texture.m_ID = static_cast<int32_t>(tracking.textureID);
        DeleteTexture(texture);
        tracking.textureID = 0;
    }
}

// With the owners cleared, a counterSlot remembered by a buffer no longer counts, so its next bind
// loads from its own counter buffer into newly acquired shared storage.
void GfxDeviceGLES::ReleaseSharedCounterBuffer()
{
    if (m_SharedCounters != nullptr)
        GetBufferPoolGLES().Release(m_SharedCounters);
    m_SharedCounters = nullptr;
    for (BufferGLES*& owner : m_CounterOwners)
        owner = nullptr;
}
