// Reachability scan: walks the registered reference fields of objects from
// given roots and from every static field, and hands the reached objects of
// a filter class to the caller in batches. The visited set, the work list
// and the batch live in uncollectable (scanned) memory, since they hold
// managed pointers; collections are held off while a scan is open.

#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"

struct XentraLivenessState
{
    XentraClass* filter;
    XentraLivenessCallback callback;
    void* userData;
    XentraWorldCallback onWorldStart;
    // Open-addressing set of visited objects (capacity a power of two).
    XentraObject** visited;
    size_t visitedCapacity;
    size_t visitedCount;
    // Objects whose fields are still to be walked.
    XentraObject** work;
    size_t workCapacity;
    size_t workCount;
    // Found objects not yet delivered.
    XentraObject** batch;
    int batchCapacity;
    int batchCount;
    bool failed;
};

namespace
{
XentraObject** NewPointerBlock(size_t count)
{
    return static_cast<XentraObject**>(GC_MALLOC_UNCOLLECTABLE(count * sizeof(XentraObject*)));
}

size_t Slot(const XentraObject* o, size_t capacity)
{
    uintptr_t h = reinterpret_cast<uintptr_t>(o) >> 4;
    h ^= h >> 17;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & (capacity - 1);
}

bool InsertVisited(XentraLivenessState* s, XentraObject* o);

bool GrowVisited(XentraLivenessState* s)
{
    size_t oldCapacity = s->visitedCapacity;
    XentraObject** old = s->visited;
    XentraObject** grown = NewPointerBlock(oldCapacity * 2);
    if (!grown)
        return false;
    std::memset(grown, 0, oldCapacity * 2 * sizeof(XentraObject*));
    s->visited = grown;
    s->visitedCapacity = oldCapacity * 2;
    s->visitedCount = 0;
    for (size_t i = 0; i < oldCapacity; ++i)
        if (old[i])
            InsertVisited(s, old[i]);
    GC_FREE(old);
    return true;
}

// True when the object was not visited before.
bool InsertVisited(XentraLivenessState* s, XentraObject* o)
{
    if ((s->visitedCount + 1) * 2 > s->visitedCapacity && !GrowVisited(s))
    {
        s->failed = true;
        return false;
    }
    size_t i = Slot(o, s->visitedCapacity);
    while (s->visited[i])
    {
        if (s->visited[i] == o)
            return false;
        i = (i + 1) & (s->visitedCapacity - 1);
    }
    s->visited[i] = o;
    ++s->visitedCount;
    return true;
}

void Flush(XentraLivenessState* s)
{
    if (s->batchCount && s->callback)
        s->callback(s->batch, s->batchCount, s->userData);
    std::memset(s->batch, 0, static_cast<size_t>(s->batchCount) * sizeof(XentraObject*));
    s->batchCount = 0;
}

void Reach(XentraLivenessState* s, XentraObject* o)
{
    if (!o || s->failed || !InsertVisited(s, o))
        return;
    if (o->GetClass()->IsSubclassOf(s->filter))
    {
        s->batch[s->batchCount++] = o;
        if (s->batchCount == s->batchCapacity)
            Flush(s);
    }
    if (s->workCount == s->workCapacity)
    {
        XentraObject** grown = NewPointerBlock(s->workCapacity * 2);
        if (!grown)
        {
            s->failed = true;
            return;
        }
        std::memcpy(grown, s->work, s->workCount * sizeof(XentraObject*));
        GC_FREE(s->work);
        s->work = grown;
        s->workCapacity *= 2;
    }
    s->work[s->workCount++] = o;
}

// The reference fields of a value of class k stored at base (base points
// at the value's header position: field offsets count from there).
void WalkFields(XentraLivenessState* s, const XentraClass* k, const char* base)
{
    for (; k; k = k->GetParent())
        for (const XentraField* f : k->GetFields())
        {
            if (f->IsStatic() || !f->GetType() || !f->GetType()->klass)
                continue;
            const XentraClass* fk = f->GetType()->klass;
            if (!fk->IsValueType())
            {
                XentraObject* target;
                std::memcpy(&target, base + f->GetOffset(), sizeof(target));
                Reach(s, target);
            }
            else if (fk->HasReferences() && fk != k)
                WalkFields(s, fk, base + f->GetOffset() - 16);
        }
}

void WalkObject(XentraLivenessState* s, XentraObject* o)
{
    const XentraClass* k = o->GetClass();
    if (const XentraClass* element = k->GetElementClass())
    {
        XentraArray* a = static_cast<XentraArray*>(o);
        const char* data = static_cast<const char*>(a->GetElements());
        uint32_t n = a->GetLength();
        size_t size = static_cast<size_t>(k->GetArrayElementSize());
        for (uint32_t i = 0; i < n && !s->failed; ++i)
        {
            if (!element->IsValueType())
            {
                XentraObject* target;
                std::memcpy(&target, data + i * size, sizeof(target));
                Reach(s, target);
            }
            else if (element->HasReferences())
                WalkFields(s, element, data + i * size - 16);
        }
        return;
    }
    WalkFields(s, k, reinterpret_cast<const char*>(o));
}

void Drain(XentraLivenessState* s)
{
    while (s->workCount && !s->failed)
    {
        XentraObject* o = s->work[--s->workCount];
        s->work[s->workCount] = nullptr;
        WalkObject(s, o);
    }
}

void StaticsOfClass(XentraLivenessState* s, XentraClass* k)
{
    for (const XentraField* f : k->GetFields())
    {
        if (!f->IsStatic() || !f->GetStaticAddress() || !f->GetType() || !f->GetType()->klass)
            continue;
        const XentraClass* fk = f->GetType()->klass;
        if (!fk->IsValueType())
        {
            XentraObject* target;
            std::memcpy(&target, f->GetStaticAddress(), sizeof(target));
            Reach(s, target);
        }
        else if (fk->HasReferences())
            WalkFields(s, fk, static_cast<const char*>(f->GetStaticAddress()) - 16);
    }
    for (XentraClass* nested : k->GetNestedTypes())
        StaticsOfClass(s, nested);
}

void StaticsOfImage(XentraImage* image, void* user)
{
    XentraLivenessState* s = static_cast<XentraLivenessState*>(user);
    for (XentraClass* k : image->GetClasses())
        StaticsOfClass(s, k);
}
} // namespace

XentraLivenessState* xentra_liveness_begin(XentraClass* filter, int capacity, XentraLivenessCallback callback, void* userData,
                                           XentraWorldCallback onWorldStop, XentraWorldCallback onWorldStart)
{
    if (!filter || capacity <= 0 || !callback || !xentra_is_running())
    {
        ErrorString("Invalid reachability scan request");
        return nullptr;
    }
    XentraLivenessState* s = static_cast<XentraLivenessState*>(GC_MALLOC_UNCOLLECTABLE(sizeof(XentraLivenessState)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof(*s));
    s->filter = filter;
    s->callback = callback;
    s->userData = userData;
    s->onWorldStart = onWorldStart;
    s->visitedCapacity = 1024;
    s->workCapacity = 256;
    s->batchCapacity = capacity;
    s->visited = NewPointerBlock(s->visitedCapacity);
    s->work = NewPointerBlock(s->workCapacity);
    s->batch = NewPointerBlock(static_cast<size_t>(capacity));
    if (!s->visited || !s->work || !s->batch)
    {
        GC_FREE(s->visited);
        GC_FREE(s->work);
        GC_FREE(s->batch);
        GC_FREE(s);
        ErrorString("Out of memory for a reachability scan");
        return nullptr;
    }
    std::memset(s->visited, 0, s->visitedCapacity * sizeof(XentraObject*));
    if (onWorldStop)
        onWorldStop();
    GC_disable();
    return s;
}

void xentra_liveness_from_root(XentraObject* root, XentraLivenessState* state)
{
    if (!state)
        return;
    Reach(state, root);
    Drain(state);
}

void xentra_liveness_from_statics(XentraLivenessState* state)
{
    if (!state)
        return;
    XentraForEachLoadedImage(&StaticsOfImage, state);
    Drain(state);
}

void xentra_liveness_finish(XentraLivenessState* state)
{
    if (!state)
        return;
    if (state->failed)
        ErrorString("Out of memory during a reachability scan; its result is incomplete");
    Flush(state);
    GC_enable();
    if (state->onWorldStart)
        state->onWorldStart();
    GC_FREE(state->visited);
    GC_FREE(state->work);
    GC_FREE(state->batch);
    GC_FREE(state);
}
