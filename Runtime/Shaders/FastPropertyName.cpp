/*
 * Interns property names in one global table and turns them into integer ids. Init looks a name up
 * under the read lock and, on a miss, inserts a private copy under the write lock; GetName goes
 * back from id to text. Requests that arrive before InitializeFastPropertyNames has made the table
 * are queued with a pointer to their target and resolved when it runs. Cleanup frees the table but
 * keeps the queue, so a later start can resolve the same targets again.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
const char kNonInit[] = "<noninit>";

struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct NameTable
{
    // Owns the text of all entries, built-in names included; the pointers in reverse are borrowed
    // from here and indexed by dense id.
    std::map<const char*, int32_t, NameLess> names;
    std::vector<const char*> reverse;
};

NameTable* s_Table = nullptr;
int32_t s_NextID = 0;
ReadWriteSpinLock s_NameLock;

// Requests made by static objects before start-up. Plain memory that is
// valid before any constructor runs; it grows instead of stopping at a
// fixed count. The requests are kept: every start of the table resolves
// them again, so that the ids stay right when the runtime is restarted.
struct PendingRequest
{
    FastPropertyName* target;
    const char* name;
};
struct PendingQueue
{
    PendingRequest* items;
    size_t count;
    size_t capacity;
};
PendingQueue s_Pending = {nullptr, 0, 0};

void QueuePending(FastPropertyName* target, const char* name)
{
    if (s_Pending.count == s_Pending.capacity)
    {
        const size_t capacity = s_Pending.capacity ? s_Pending.capacity * 2 : 500;
        void* grown = realloc(s_Pending.items, capacity * sizeof(PendingRequest));
        // Stops the process, since a lost request would leave its target without an id for good.
        if (!grown)
            abort();
        s_Pending.items = static_cast<PendingRequest*>(grown);
        s_Pending.capacity = capacity;
    }
    // The target's address is kept and written to at each start and shut-down, so a queued object
    // must neither move nor die before then.
    s_Pending.items[s_Pending.count++] = {target, name};
}

// The id of a built-in name, or -1 when no table knows it.
int32_t FindBuiltinID(const char* name)
{
    int index = 0;
    // The table tag is combined with the index, so vector 5 becomes 0x40000005 and matrix 3
    // becomes 0x80000003, which is negative as an int32_t. Callers must compare with -1 rather
    // than test the sign.
    if (FindBuiltinVectorParam(name, index))
        return static_cast<int32_t>(kPropertyNameBuiltinVector | static_cast<uint32_t>(index));
    if (FindBuiltinMatrixParam(name, index))
        return static_cast<int32_t>(kPropertyNameBuiltinMatrix | static_cast<uint32_t>(index));
    if (FindBuiltinTextureParam(name, index))
        return static_cast<int32_t>(kPropertyNameBuiltinTexture | static_cast<uint32_t>(index));
    return -1;
}

void Startup(void*) { InitializeFastPropertyNames(); }
void Shutdown(void*) { CleanupFastPropertyNames(); }
RegisterRuntimeInitializeAndCleanup s_Registration(Startup, Shutdown, 0);
}

void FastPropertyName::Init(const char* name)
{
    if (!s_Table)
    {
        QueuePending(this, name);
        return;
    }
    if (strcmp(name, kNonInit) == 0)
    {
        index = -1;
        return;
    }
    s_NameLock.ReadLock();
    auto found = s_Table->names.find(name);
    if (found != s_Table->names.end())
    {
        index = found->second;
        s_NameLock.ReadUnlock();
        return;
    }
    // The lock is dropped here so that the built-in search and the allocation run without holding
    // up other threads.
    s_NameLock.ReadUnlock();

    const int32_t builtin = FindBuiltinID(name);
    const size_t length = strlen(name);
    char* copy = static_cast<char*>(VELMO_MALLOC(kMemShader, length + 1));
    memcpy(copy, name, length + 1);

    WriteSpinLockScope lock(s_NameLock);
    const int32_t id = builtin != -1 ? builtin : s_NextID++;
    auto inserted = s_Table->names.emplace(copy, id);
    // Another thread may have added the same name between the two locks. Its id wins, this copy is
    // freed, and a dense id just taken is handed back so that ids keep matching positions in
    // reverse.
    if (!inserted.second)
    {
        VELMO_FREE(kMemShader, copy);
        index = inserted.first->second;
        if (builtin == -1)
            --s_NextID;
        return;
    }
    index = id;
    // Built-in names stay out of reverse because their ids are not dense; pushing one would shift
    // the position of each later name.
    if (builtin == -1)
        s_Table->reverse.push_back(copy);
}

const char* FastPropertyName::GetName() const
{
    // Must come before the tag test: -1 has both top bits set and would otherwise be taken for a
    // built-in texture.
    if (index == -1)
        return kNonInit;
    const uint32_t bits = static_cast<uint32_t>(index);
    const int low = static_cast<int>(bits & kPropertyNameIndexMask);
    switch (bits & kPropertyNameTagMask)
    {
        case kPropertyNameBuiltinMatrix: return GetBuiltinMatrixParamName(low);
        case kPropertyNameBuiltinTexture: return GetBuiltinTextureParamName(low);
        case kPropertyNameBuiltinVector: return GetBuiltinVectorParamName(low);
        default: break;
    }
    if (!s_Table)
        return kNonInit;
    ReadSpinLockScope lock(s_NameLock);
    // The returned text stays valid after the lock is released, until CleanupFastPropertyNames
    // frees the copies; growth of the vector moves only the pointers.
    if (index >= 0 && static_cast<size_t>(index) < s_Table->reverse.size())
        return s_Table->reverse[static_cast<size_t>(index)];
    return kNonInit;
}

void FastPropertyName::FindByHash(uint32_t hash)
{
    index = -1;
    if (!s_Table)
        return;
    ReadSpinLockScope lock(s_NameLock);
    // Hashes each registered name while holding the read lock, so the cost grows with the size of
    // the table.
    for (const auto& entry : s_Table->names)
    {
        if (ComputePropertyNameHash(entry.first) == hash)
            index = entry.second;
    }
}

int PropertyNameToID(const char* name)
{
    // Without a table nothing is queued for the temporary.
    if (!s_Table)
        return -1;
    FastPropertyName n;
    n.Init(name);
    return n.index;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    const uint32_t crc = Crc32Finalize(Crc32Update(Crc32Init(), name, strlen(name)));
    return crc & 0x0FFFFFFFu;
}

void InitializeFastPropertyNames()
{
    if (s_Table)
        return;
    // Comes first because each Init below searches the built-in names.
    InitializeBuiltinParamNames();
    // Once s_Table is set, Init resolves instead of queuing, so the loop below does not add to the
    // queue it is walking.
    s_Table = VELMO_NEW(NameTable, kMemShader);
    s_NextID = 0;
    FastPropertyName empty;
    empty.Init("");
    for (size_t i = 0; i < s_Pending.count; ++i)
        s_Pending.items[i].target->Init(s_Pending.items[i].name);
}

void CleanupFastPropertyNames()
{
    if (!s_Table)
        return;
    // The keys are the allocated copies, and they are freed before the map goes; destroying a map
    // does not compare its keys.
    for (auto& entry : s_Table->names)
        VELMO_FREE(kMemShader, const_cast<char*>(entry.first));
    VELMO_DELETE(s_Table, kMemShader);
    s_Table = nullptr;
    s_NextID = 0;
    // The ids belonged to the table just deleted, so queued targets go back to -1 until the next
    // start.
    for (size_t i = 0; i < s_Pending.count; ++i)
        s_Pending.items[i].target->index = -1;
    CleanupBuiltinParamNames();
}

bool AreFastPropertyNamesInitialized() { return s_Table != nullptr; }
