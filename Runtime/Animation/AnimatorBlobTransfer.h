#pragma once
// How blob records travel through the transfer streams. A blob array is a
// "vector" of its elements; an offset pointer a node "OffsetPtr" holding
// "data" of the target's type (in binary streams it adds no bytes). Readers
// allocate every array and record afresh from the blob allocator of the
// transfer in progress (a BlobTransferScope on this thread); a failed
// allocation leaves an empty array and marks the scope failed.

#include <cstring>
#include <map>
#include <new>
#include <type_traits>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

namespace kinetra
{
class BlobTransferScope
{
public:
    explicit BlobTransferScope(memory::Allocator& allocator);
    ~BlobTransferScope();
    BlobTransferScope(const BlobTransferScope&) = delete;
    BlobTransferScope& operator=(const BlobTransferScope&) = delete;

    bool Failed() const { return m_Failed; }
    static BlobTransferScope* Current();
    memory::Allocator& GetAllocator() { return m_Allocator; }
    void MarkFailed() { m_Failed = true; }

private:
    memory::Allocator& m_Allocator;
    BlobTransferScope* m_Previous;
    bool m_Failed = false;
};

template<class T>
constexpr size_t BlobElementAlignment()
{
    if constexpr (std::is_same<T, bool>::value)
        return 1;
    else if constexpr (std::is_same<T, float3>::value || std::is_same<T, float4>::value || std::is_same<T, xform>::value)
        return 16;
    else if constexpr (alignof(T) >= 8)
        return 8;
    else
        return 4;
}

// Raw memory from the scope's allocator; null (and the scope failed) when
// there is no scope or no memory.
void* AllocateBlobMemory(size_t size, size_t alignment);

template<class T>
T* NewBlobRecord()
{
    void* memory = AllocateBlobMemory(sizeof(T), alignof(T) >= 8 ? 8 : 4);
    if (!memory)
        return nullptr;
    memset(memory, 0, sizeof(T));
    return new (memory) T();
}

template<class T>
T* NewBlobElements(uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = AllocateBlobMemory(sizeof(T) * static_cast<size_t>(count), BlobElementAlignment<T>());
    if (!memory)
        return nullptr;
    memset(memory, 0, sizeof(T) * static_cast<size_t>(count));
    T* elements = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

// An array of plain values held inline.
template<class T>
struct BlobValuesRef
{
    BlobArray<T>* array;
    static const char* GetTypeString() { return "vector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<T> temp(kMemTempAlloc);
        if (!transfer.IsReading() && array->Size())
            temp.assign(array->Begin(), array->Begin() + array->Size());
        transfer.TransferSTLStyleArray(temp);
        if (!transfer.IsReading())
            return;
        array->count = 0;
        array->data.Set(nullptr);
        T* elements = NewBlobElements<T>(static_cast<uint32_t>(temp.size()));
        if (!elements)
            return;
        for (size_t i = 0; i < temp.size(); ++i)
            elements[i] = temp[i];
        array->count = static_cast<uint32_t>(temp.size());
        array->data.Set(elements);
    }
};

// One element of an array of offset pointers while it travels: the record
// it points to (made by a reader; a default one for the type-tree builder).
// Writers meeting a null pointer write a default record without attaching
// it: the stream holds every record all the same, and a write never changes
// a blob that evaluation jobs may be reading without locks.
template<class T>
struct BlobPointerElement
{
    T* target = nullptr;
    static const char* GetTypeString() { return "OffsetPtr"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 4; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        T fallback;
        if (!target && transfer.IsReading())
            target = NewBlobRecord<T>();
        transfer.Transfer(target ? *target : fallback, "data");
    }
};

template<class T>
struct BlobPointerArrayRef
{
    BlobArray<OffsetPtr<T>>* array;
    static const char* GetTypeString() { return "vector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<BlobPointerElement<T>> temp(kMemTempAlloc);
        if (!transfer.IsReading())
        {
            temp.resize_initialized(array->Size());
            for (uint32_t i = 0; i < array->Size(); ++i)
                temp[i].target = array->Begin()[i].Get();
        }
        transfer.TransferSTLStyleArray(temp);
        if (!transfer.IsReading())
            return;
        array->count = 0;
        array->data.Set(nullptr);
        OffsetPtr<T>* pointers = NewBlobElements<OffsetPtr<T>>(static_cast<uint32_t>(temp.size()));
        if (!pointers)
            return;
        for (size_t i = 0; i < temp.size(); ++i)
        {
            if (!temp[i].target)
            {
                if (BlobTransferScope* scope = BlobTransferScope::Current())
                    scope->MarkFailed();
                return;
            }
            pointers[i].Set(temp[i].target);
        }
        array->count = static_cast<uint32_t>(temp.size());
        array->data.Set(pointers);
    }
};

template<class T>
struct BlobPointerRef
{
    OffsetPtr<T>* pointer;
    static const char* GetTypeString() { return "OffsetPtr"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        T fallback;
        T* target = pointer->Get();
        if (!target && transfer.IsReading())
        {
            target = NewBlobRecord<T>();
            pointer->Set(target);
        }
        transfer.Transfer(target ? *target : fallback, "data");
    }
};

template<class T, class TransferFunction>
void TransferBlobValues(TransferFunction& transfer, BlobArray<T>& array, const char* name)
{
    BlobValuesRef<T> ref{&array};
    transfer.Transfer(ref, name);
}

template<class T, class TransferFunction>
void TransferBlobPointers(TransferFunction& transfer, BlobArray<OffsetPtr<T>>& array, const char* name)
{
    BlobPointerArrayRef<T> ref{&array};
    transfer.Transfer(ref, name);
}

template<class T, class TransferFunction>
void TransferBlobPointer(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
{
    BlobPointerRef<T> ref{&pointer};
    transfer.Transfer(ref, name);
}
// A table of strings: identifier to name, stored as a "map" of pairs in
// ascending order; a repeated identifier keeps its first name.
struct TOSEntry
{
    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 8; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
    uint32_t first = 0;
    core::string second;
};

struct TOSRef
{
    std::map<uint32_t, core::string>* map;
    static const char* GetTypeString() { return "map"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<TOSEntry> entries(kMemTempAlloc);
        if (!transfer.IsReading())
            for (const auto& entry : *map)
            {
                entries.push_back(TOSEntry());
                entries.back().first = entry.first;
                entries.back().second = entry.second;
            }
        transfer.TransferSTLStyleArray(entries);
        if (!transfer.IsReading())
            return;
        map->clear();
        // A repeated identifier keeps the first name.
        for (const TOSEntry& entry : entries)
            map->emplace(entry.first, entry.second);
    }
};

} // namespace kinetra
