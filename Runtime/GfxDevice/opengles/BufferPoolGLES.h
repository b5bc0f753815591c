#pragma once
// GL buffer objects of the OpenGL ES device and the pool that recycles them:
// a buffer the GPU may still read is never handed out again before the
// frame that last used it has completed (GL fences, or a fixed frame lag
// where fences are missing); idle buffers are deleted on a schedule.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

#include "Runtime/Containers/DynamicArray.h"

class BufferPoolGLES;
class GLInterfaceGLES;

enum DataBufferUsageGLES
{
    kDataBufferVertexStatic = 0,
    kDataBufferVertexDynamic = 1,
    kDataBufferVertexStream = 2,
    kDataBufferVertexCopy = 3,
    kDataBufferIndexStatic = 4,
    kDataBufferIndexDynamic = 5,
    kDataBufferIndexStream = 6,
    kDataBufferUnused = 7,
    kDataBufferUniform = 8,
    kDataBufferCompute = 9,
    kDataBufferRandomWriteCopy = 10,
    kDataBufferUsageCount = 11
};

const uint32_t kInvalidBufferTargetGLES = 0xDEADDEADu;

// The buffer-target index uploads bind a buffer of this usage to.
uint32_t BufferTargetForUsage(const GLInterfaceGLES& api, int usage);

class DataBufferGLES
{
public:
    DataBufferGLES(BufferPoolGLES& pool, size_t size, int usage, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void AllocateStorage(size_t size, const void* data);
    void EnsureStorage(size_t size);
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t length, uint32_t access);
    void FlushMapped(size_t offset, size_t length);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    void RecordUpdate();
    void RecordRender();

    uint32_t GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return (int)m_Usage; }
    uint32_t GetUsageHint() const { return m_UsageHint; }
    bool HasStorage() const { return m_StorageAllocated != 0; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    uint32_t GetLastRenderFrame() const { return m_LastRenderFrame; }

private:
    GLInterfaceGLES& Api() const;
    int TargetIndex() const;

    BufferPoolGLES& m_Pool;
    uint32_t m_Name;
    uint64_t m_Size;
    uint32_t m_Usage;
    uint32_t m_UsageHint;
    uint8_t m_StorageAllocated;
    uint8_t m_MappedReadOnly;
    uint32_t m_AllocationFrame;
    uint32_t m_LastUpdateFrame;
    uint32_t m_LastRenderFrame;
};

class BufferPoolGLES
{
public:
    // A pool that issues its GL calls through the given interface.
    explicit BufferPoolGLES(GLInterfaceGLES& api);
    ~BufferPoolGLES();
    BufferPoolGLES(const BufferPoolGLES&) = delete;
    BufferPoolGLES& operator=(const BufferPoolGLES&) = delete;

    DataBufferGLES* Acquire(size_t size, int usage, bool clear);
    void Release(DataBufferGLES* buffer);
    // Once at the end of every device frame.
    void AdvanceFrame();
    // Deletes every pending and free buffer (device shutdown, lost context).
    void ReleaseAll();

    bool IsInFlight(const DataBufferGLES& buffer) const;
    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetFreeCount(int usage) const;
    size_t GetPendingCount() const { return m_Pending.size(); }
    GLInterfaceGLES& GetInterface() const { return m_Api; }

private:
    void RecyclePending();
    void Prune();
    void Free(DataBufferGLES* buffer);

    struct Fence
    {
        void* sync;
        uint32_t frame;
    };

    GLInterfaceGLES& m_Api;
    uint32_t m_CurrentFrame;
    dynamic_array<DataBufferGLES*> m_Pending;
    std::multimap<size_t, DataBufferGLES*> m_FreeLists[kDataBufferUsageCount];
    std::list<Fence> m_Fences;
    size_t m_FenceCount;
    uint32_t m_CompletedFrame;
};

// The process-wide pool of the OpenGL ES device: created on first use over
// the active GL interface, destroyed by the device's shutdown.
BufferPoolGLES& GetBufferPoolGLES();
// The pool when it exists (no pool is made): null once a device's shutdown
// has destroyed it.
BufferPoolGLES* FindBufferPoolGLES();
void DestroyBufferPoolGLES();
