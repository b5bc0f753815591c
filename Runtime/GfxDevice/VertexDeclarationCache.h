#pragma once
// Maps vertex channel layouts to the backend's vertex declarations, so that
// each layout is created once. Lookups of published layouts take no lock;
// layouts made since the last publication are found under the cache's mutex.
// The owner publishes at points where no other thread reads (end of frame).

#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/Mutex.h"

// Map nodes of the caches live under the label VertexData.
template<class T>
struct VertexDataAllocator
{
    typedef T value_type;
    VertexDataAllocator() = default;
    template<class U>
    VertexDataAllocator(const VertexDataAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(VELMO_MALLOC_ALIGNED(kMemVertexData, n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t) { VELMO_FREE(kMemVertexData, p); }
    template<class U>
    bool operator==(const VertexDataAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const VertexDataAllocator<U>&) const { return false; }
};

// Layout keys compare their four 64-bit words from the last to the first.
struct VertexDeclarationKey
{
    uint64_t words[4];

    explicit VertexDeclarationKey(const VertexChannelsLayout& layout);
    bool operator<(const VertexDeclarationKey& other) const;
    bool operator==(const VertexDeclarationKey& other) const;
};

class VertexDeclarationCache
{
public:
    VertexDeclarationCache();
    virtual ~VertexDeclarationCache();

    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);

    // Moves every pending declaration into the published map.
    void PublishPendingDeclarations();
    // Publishes, then destroys every declaration and empties the cache.
    void ClearVertexDeclarations();

    size_t GetPublishedCount() const { return m_Published.size(); }
    size_t GetPendingCount() const;

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::pair<const VertexDeclarationKey, VertexDeclaration*> Entry;
    typedef std::map<VertexDeclarationKey, VertexDeclaration*, std::less<VertexDeclarationKey>,
                     VertexDataAllocator<Entry>> DeclarationMap;

    DeclarationMap m_Published;
    DeclarationMap m_Pending;
    mutable Mutex m_Mutex;
};
