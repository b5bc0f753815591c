#pragma once
// The transfer stream that lays an object graph out as one contiguous block
// used in place: each value is written at its place in the current
// allocation, each offset pointer reserves its slot and the data it points to
// becomes a new allocation appended to the block. Pointer width and byte
// order follow the target platform; identical pointed-to data may be shared.
//
// Values are placed as the compiler lays out the structures (each at its
// natural alignment inside its allocation, a nested structure taking its full
// size), so the block can be used in place by the same structures.

#include <type_traits>

#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"

// A pointer stored as the distance from its own address (0 = null).
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() : m_Offset(0) {}
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const { return m_Offset ? reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset) : nullptr; }
    void Set(T* p) { m_Offset = p ? reinterpret_cast<intptr_t>(p) - reinterpret_cast<intptr_t>(this) : 0; }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

private:
    intptr_t m_Offset;
};

// Where an offset pointer's slot and pointee went, for sharing equal pointees.
struct BlobSharingRecord
{
    UInt64 slotPosition;
    UInt64 pointeePosition;
    UInt64 recordedLength;
};

class BlobWriter : public TransferBase
{
public:
    BlobWriter(dynamic_array<UInt8>& output, TransferInstructionFlags flags, int targetPlatform);

    void SetShareEqualData(bool share) { m_ShareEqualData = share; }
    bool Uses64BitOffsets() const { return m_Use64BitOffsets; }
    bool IsWriting() const { return true; }

    void Push(size_t size, const void* source, size_t alignment);
    void Pop();

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
        {
            SerializeTraits<T>::Transfer(data, *this);
        }
        else if (m_StartNewAllocation)
        {
            Push(sizeof(T), &data, alignof(T));
            SerializeTraits<T>::Transfer(data, *this);
            Pop();
        }
        else
        {
            // A nested structure: aligned like its type, taking its full size.
            UInt64 start = AlignWritten(alignof(T));
            SerializeTraits<T>::Transfer(data, *this);
            if (!m_Stack.empty() && m_Stack.back().written < start + sizeof(T))
                m_Stack.back().written = start + sizeof(T);
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if (m_StartNewAllocation)
        {
            Push(sizeof(T), &data, alignof(T));
            WriteValue(data);
            Pop();
        }
        else
        {
            WriteValue(data);
        }
    }

    // The pointer's slot, then its pointee as a new allocation.
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer)
    {
        BlobSharingRecord share;
        WriteOffsetPointer(!pointer.IsNull(), share, alignof(T));
        if (!pointer.IsNull())
            Transfer(*pointer.Get(), "data");
        m_StartNewAllocation = false;
        ShareEqualPointee(share, alignof(T));
    }
    // A pointer to count consecutive values.
    template<class T>
    void TransferBlobArray(OffsetPtr<T>& pointer, UInt32 count, const char* name)
    {
        BlobSharingRecord share;
        bool nonNull = !pointer.IsNull() && count > 0;
        WriteOffsetPointer(nonNull, share, alignof(T));
        if (nonNull)
        {
            T* elements = pointer.Get();
            Push(sizeof(T) * count, elements, alignof(T));
            for (UInt32 i = 0; i < count; ++i)
            {
                AlignWritten(alignof(T));
                UInt64 start = m_Stack.back().written;
                Transfer(elements[i], "data");
                m_Stack.back().written = start + sizeof(T);
            }
            Pop();
        }
        m_StartNewAllocation = false;
        ShareEqualPointee(share, alignof(T));
    }

    void WriteOffsetPointer(bool nonNull, BlobSharingRecord& share, size_t alignment);
    void ShareEqualPointee(const BlobSharingRecord& share, size_t alignment);

    void Align() {}
    void SetVersion(int) {}

private:
    struct Allocation
    {
        UInt64 offset;
        UInt64 written;
        UInt64 size;
        const void* source;
    };

    UInt64 AlignWritten(size_t alignment);
    void WriteBytes(const void* data, size_t size);
    template<class T>
    void WriteValue(const T& data)
    {
        T value = data;
        if constexpr (std::is_same<T, bool>::value)
        {
            UInt8 byte = data ? 1 : 0;
            AlignWritten(1);
            WriteBytes(&byte, 1);
            return;
        }
        else
        {
            if (m_Swap)
                SwapEndianBytes(value);
            AlignWritten(alignof(T));
            WriteBytes(&value, sizeof(T));
        }
    }

    [[maybe_unused]] UInt32 m_Reserved[2];
    dynamic_array<UInt8>& m_Output;
    [[maybe_unused]] int m_TargetPlatform;
    bool m_StartNewAllocation;
    bool m_ShareEqualData;
    bool m_Use64BitOffsets;
    bool m_Swap;
    dynamic_array<Allocation> m_Stack;
};

// Offset pointers are written by the blob writer and described by the
// type-tree builder ("OffsetPtr" holding "data"); other streams do not move
// in-place data.
template<class T>
struct SerializeTraits<OffsetPtr<T> >
{
    static const char* GetTypeString(const OffsetPtr<T>* = nullptr) { return "OffsetPtr"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same<TransferFunction, BlobWriter>::value)
        {
            transfer.TransferOffsetPtr(data);
        }
        else
        {
            static_assert(std::is_same<TransferFunction, TypeTreeBuilder>::value, "offset pointers are transferred by the blob writer and the type-tree builder only");
            T element;
            transfer.Transfer(data.IsNull() ? element : *data.Get(), "data");
        }
    }
};

#define INSTANTIATE_TEMPLATE_TRANSFER_WITH_BLOB(x) \
    INSTANTIATE_TEMPLATE_TRANSFER(x); \
    template void x::Transfer(BlobWriter&)
