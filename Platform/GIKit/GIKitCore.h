#pragma once
// Basic pieces of the GI kit: 128-bit identities, the host stream interface
// the kit reads its data through, the allocator hook every kit allocation
// goes through, and the kit's log, which the host receives.

#include <cstddef>
#include <cstdint>
#include <new>

namespace Geo
{
// Ordered by the first 64-bit word, then the second.
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;
    static GeoGuid Create(uint64_t a, uint64_t b)
    {
        GeoGuid g;
        g.A = a;
        g.B = b;
        return g;
    }
    bool operator==(const GeoGuid& o) const { return A == o.A && B == o.B; }
    bool operator!=(const GeoGuid& o) const { return !(*this == o); }
    bool operator<(const GeoGuid& o) const { return A != o.A ? A < o.A : B < o.B; }
};

// The stream the kit reads from; the host implements it.
class IGeoInputStream
{
public:
    virtual ~IGeoInputStream() {}
    // Reads count elements of size bytes; answers the elements read.
    virtual size_t Read(void* destination, size_t size, size_t count) = 0;
    // Reads everything left into a new kit allocation (size in *length).
    virtual void* ReadAll(size_t* length);
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
    // Bytes between the position and the end, when the stream knows them;
    // the readers refuse stored lengths beyond it before they allocate.
    virtual uint64_t GetBytesLeft() const { return UINT64_MAX; }
};

class IGeoStream : public IGeoInputStream
{
public:
    virtual size_t Write(const void* source, size_t size, size_t count) = 0;
};

// Where the kit allocates. Alignment is a power of two; note names the use.
class IGeoAllocator
{
public:
    virtual ~IGeoAllocator() {}
    virtual void* Allocate(size_t size, size_t alignment, const char* note) = 0;
    virtual void Free(void* pointer, const char* note) = 0;
};

// The C library's aligned allocation.
class AnsiAllocator : public IGeoAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* note) override;
    void Free(void* pointer, const char* note) override;
};

// The allocator in use; with none installed the kit uses an internal
// AnsiAllocator.
void SetGlobalAllocator(IGeoAllocator* allocator);
IGeoAllocator* GetGlobalAllocator();
void* KitAlloc(size_t size, size_t alignment, const char* note);
void KitFree(void* pointer, const char* note);

template<class T, class... Args>
T* KitNew(const char* note, Args&&... args)
{
    void* memory = KitAlloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), note);
    return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

template<class T>
void KitDelete(T* object, const char* note)
{
    if (object == nullptr)
        return;
    object->~T();
    KitFree(object, note);
}

// Message types of the kit's log.
enum
{
    kKitLogInfo = 1,
    kKitLogWarning = 4,
    kKitLogError = 16
};
typedef void (*KitLogHandler)(int type, const char* message);
void SetLogHandler(KitLogHandler handler);
void KitLog(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
}
