#pragma once
// The uniform buffers that shaders declare, keyed by buffer id and size, each
// with a CPU copy, dirty tracking, renaming of buffers the GPU still reads
// and optional per-eye variants.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class DataBufferGLES;
class GLInterfaceGLES;

struct ConstantBufferGLES
{
    ConstantBufferGLES* leftEye;
    ConstantBufferGLES* rightEye;
    uint8_t* data;
    DataBufferGLES* buffer;
    int16_t slot;
    uint8_t dirty;
};

class ConstantBufferSetGLES
{
public:
    ConstantBufferSetGLES();
    ~ConstantBufferSetGLES();
    ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
    ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

    // Key: buffer id in the low 32 bits, size in bytes in the high 32 bits.
    static uint64_t MakeKey(uint32_t id, uint32_t size) { return (uint64_t)size << 32 | id; }

    int FindOrCreate(uint64_t key, const void* data, size_t length);
    int Find(uint64_t key) const;
    // The first buffer of the id, whatever its size.
    int FindByID(uint32_t id) const;
    void SetBinding(int index, int slot);
    void MoveBinding(int from, int to);
    void ResetBindings();
    void UpdateData(int index, size_t offset, const void* data, size_t length);
    void LinkEyes(uint32_t leftID, uint32_t rightID, uint32_t combinedID, uint32_t size);
    // Eye 0 left, 1 right, 2 both.
    void Apply(GLInterfaceGLES& api, int eye, bool skipUnsplit);
    void RecordRender();
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    const ConstantBufferGLES& GetEntry(int index) const { return *m_Entries[index].buffer; }
    size_t GetSize(int index) const { return static_cast<size_t>(m_Entries[index].key >> 32); }

private:
    struct Entry
    {
        uint64_t key;
        ConstantBufferGLES* buffer;
    };
    dynamic_array<Entry> m_Entries;
};
