/*
 * Keeps a CPU copy of each constant buffer and brings the GL buffers up to date when they are
 * needed. Writes through FindOrCreate and UpdateData change just the copy and set its dirty flag;
 * Apply uploads dirty copies and binds the buffers that have a slot. For stereo, LinkEyes ties a
 * combined buffer to a left and a right one, and Apply picks between them. GL storage comes from
 * the shared buffer pool and goes back there in Clear.
 */
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A key holds the size in its upper 32 bits and the id in the lower 32: 0x0000004000000007 is
// buffer 7 with 64 bytes.
size_t SizeOfKey(uint64_t key)
{
    return (size_t)(key >> 32);
}
} // namespace

ConstantBufferSetGLES::ConstantBufferSetGLES()
    : m_Entries(kMemGfxDevice)
{
}

ConstantBufferSetGLES::~ConstantBufferSetGLES()
{
    Clear();
}

int ConstantBufferSetGLES::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return (int)i;
    return -1;
}

// Compares the id alone. The same id with two sizes makes two entries, and the one created first
// is returned.
int ConstantBufferSetGLES::FindByID(uint32_t id) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (static_cast<uint32_t>(m_Entries[i].key) == id)
            return (int)i;
    return -1;
}

// Returns an index that stays valid until Clear, since entries are appended at the end. Data
// longer than the buffer is cut to its size; shorter data leaves the rest as it was, which is zero
// in a new buffer.
int ConstantBufferSetGLES::FindOrCreate(uint64_t key, const void* data, size_t length)
{
    const size_t size = SizeOfKey(key);
    const int found = Find(key);
    if (found >= 0)
    {
        if (data != nullptr)
        {
            memcpy(m_Entries[found].buffer->data, data, length < size ? length : size);
            m_Entries[found].buffer->dirty = 1;
        }
        return found;
    }
    ConstantBufferGLES* buffer = VELMO_NEW(ConstantBufferGLES, kMemGfxDevice);
    buffer->leftEye = buffer->rightEye = nullptr;
    buffer->data = (uint8_t*)VELMO_MALLOC(kMemGfxDevice, size > 0 ? size : 1);
    memset(buffer->data, 0, size);
    if (data != nullptr)
        memcpy(buffer->data, data, length < size ? length : size);
    buffer->slot = -1;
    // Dirty from the start, so the first Apply uploads the zeros or the initial data.
    buffer->dirty = 1;
    buffer->buffer = GetBufferPoolGLES().Acquire(size, kDataBufferUniform, false);
    m_Entries.push_back(Entry{key, buffer});
    return (int)m_Entries.size() - 1;
}

void ConstantBufferSetGLES::SetBinding(int index, int slot)
{
    if (index >= 0 && slot >= 0 && index < (int)m_Entries.size())
        m_Entries[index].buffer->slot = (int16_t)slot;
}

// The source loses its slot, so Apply does not bind both buffers to the same one.
void ConstantBufferSetGLES::MoveBinding(int from, int to)
{
    if (from < 0 || to < 0 || from >= (int)m_Entries.size() || to >= (int)m_Entries.size())
        return;
    m_Entries[to].buffer->slot = m_Entries[from].buffer->slot;
    m_Entries[from].buffer->slot = -1;
}

void ConstantBufferSetGLES::ResetBindings()
{
    for (Entry& entry : m_Entries)
        entry.buffer->slot = -1;
}

void ConstantBufferSetGLES::UpdateData(int index, size_t offset, const void* data, size_t length)
{
    if (index < 0 || index >= (int)m_Entries.size() || data == nullptr)
        return;
    ConstantBufferGLES& buffer = *m_Entries[index].buffer;
    const size_t size = SizeOfKey(m_Entries[index].key);
    // Testing the offset first keeps the subtraction from wrapping around. With 64 bytes and
    // offset 60, a write of 8 is refused because just 4 are left.
    if (offset > size || length > size - offset)
    {
        ErrorString(FormatString("GLES: constant buffer write of %zu bytes at offset %zu passes its end (%zu bytes); "
                                 "write refused",
                                 length, offset, size)
                        .c_str());
        return;
    }
    uint8_t* target = buffer.data + offset;
    bool same;
    if (length == 4)
    {
        uint32_t a, b;
        memcpy(&a, target, 4);
        memcpy(&b, data, 4);
        same = a == b;
    }
    else
        same = memcmp(target, data, length) == 0;
    // Writing equal values leaves the dirty flag alone and so saves an upload.
    if (same)
        return;
    memcpy(target, data, length);
    buffer.dirty = 1;
}

// All three are looked up with the same size, which lets Apply use the combined entry's size for
// an eye's data. A missing eye is stored as null and falls back to the combined buffer.
void ConstantBufferSetGLES::LinkEyes(uint32_t leftID, uint32_t rightID, uint32_t combinedID, uint32_t size)
{
    const int combined = Find(MakeKey(combinedID, size));
    if (combined < 0)
        return;
    const int left = Find(MakeKey(leftID, size));
    const int right = Find(MakeKey(rightID, size));
    m_Entries[combined].buffer->leftEye = left >= 0 ? m_Entries[left].buffer : nullptr;
    m_Entries[combined].buffer->rightEye = right >= 0 ? m_Entries[right].buffer : nullptr;
}

void ConstantBufferSetGLES::Apply(GLInterfaceGLES& api, int eye, bool skipUnsplit)
{
    BufferPoolGLES& pool = GetBufferPoolGLES();
    for (Entry& entry : m_Entries)
    {
        ConstantBufferGLES* source = entry.buffer;
        if (eye == 0 || eye == 1)
        {
            // Equal pointers include the case where both are null, that is, a buffer without eyes.
            if (skipUnsplit && entry.buffer->leftEye == entry.buffer->rightEye)
                continue;
            ConstantBufferGLES* eyeBuffer = eye == 0 ? entry.buffer->leftEye : entry.buffer->rightEye;
            if (eyeBuffer != nullptr)
                source = eyeBuffer;
        }
        if (source->dirty)
        {
            const size_t size = source->buffer->GetSize() < SizeOfKey(entry.key) ? source->buffer->GetSize()
                                                                                 : SizeOfKey(entry.key);
            // New contents go into another pool buffer, so draws already issued keep reading the
            // old one. The upload covers the whole constant buffer, so nothing has to be copied
            // across.
            if (pool.IsInFlight(*source->buffer))
            {
                pool.Release(source->buffer);
                source->buffer = pool.Acquire(SizeOfKey(entry.key), kDataBufferUniform, false);
            }
            source->buffer->Upload(0, size, source->data);
            source->dirty = 0;
        }
        // The slot belongs to the combined entry even when the bound GL buffer is that of an eye.
        if (entry.buffer->slot >= 0)
            api.BindUniformBuffer(entry.buffer->slot, source->buffer->GetName());
    }
}

void ConstantBufferSetGLES::RecordRender()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer->slot >= 0)
            entry.buffer->buffer->RecordRender();
}

// Eye links point at entries of this same set, so all buffers go together and no link is left
// behind. Release may park a buffer that is still in flight.
void ConstantBufferSetGLES::Clear()
{
    // A pool another device's shutdown destroyed takes no buffers back.
    BufferPoolGLES* pool = FindBufferPoolGLES();
    for (Entry& entry : m_Entries)
    {
        VELMO_FREE(kMemGfxDevice, entry.buffer->data);
        if (pool != nullptr)
            pool->Release(entry.buffer->buffer);
        VELMO_DELETE(entry.buffer, kMemGfxDevice);
    }
    m_Entries.clear();
}
