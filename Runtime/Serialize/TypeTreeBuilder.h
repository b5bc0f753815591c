#pragma once
// The stream that runs a transfer routine to record one type-tree node per
// field instead of moving data.

#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

// The meta flags of the two nodes under every reference node ("m_FileID"
// and "m_PathID"), the same for engine and script fields.
constexpr TransferMetaFlags kReferenceIDMetaFlags = static_cast<TransferMetaFlags>(0x800001);

class TypeTreeBuilder : public TransferBase
{
public:
    // objectBase/objectSize: the native object being described, so that the
    // nodes of its fields get byte offsets.
    TypeTreeBuilder(TypeTree& tree, TransferInstructionFlags flags, const void* objectBase = nullptr, SInt32 objectSize = 0);
    // A second block (the managed instance of a script object); offsets into
    // it are stored with the high bit set.
    void SetScriptBlock(const void* base, SInt32 size);

    bool IsTypeTreeBuilder() const { return true; }
    TypeTree& GetTypeTree() { return m_Tree; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags | GetTypeMetaFlags<T>());
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    // The object's root node "Base" of its class's type name.
    template<class T>
    void TransferRoot(T& data, const char* typeName) { TransferWithTypeString(data, "Base", typeName, kNoTransferFlags); }

    template<class T>
    void TransferBasicData(T&) { SetCurrentByteSize(sizeof(T)); }

    void TransferString(core::string& data);

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data)
    {
        typedef typename ArrayType::value_type T;
        BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
        T element;
        Transfer(element, "data");
        EndArrayTransfer();
    }

    // Adds "m_FileID" (int) and "m_PathID" (SInt64) under the open reference node.
    void TransferPPtr(SInt32& instanceID);

    void BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, TransferMetaFlags metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    void Align();
    void SetCurrentByteSize(SInt32 size);

    void TransferTypeless(UInt32* byteSize, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(UInt32 byteSize, void* data, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferResourceImage(const char* name, StreamingInfo& info);

private:
    TypeTreeNode& Current() { return m_Tree.GetNode(static_cast<size_t>(m_Current)); }

    TypeTree& m_Tree;
    SInt64 m_Current; // node index, -1 before the first field
    const UInt8* m_ObjectBase;
    SInt32 m_ObjectSize;
    const UInt8* m_ScriptBase;
    SInt32 m_ScriptSize;
    SInt32 m_NextIndex;
    bool m_TypelessDataMark;
};
