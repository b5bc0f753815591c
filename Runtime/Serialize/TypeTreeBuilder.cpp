/*
 * Builds the type tree depth first: BeginTransfer adds a node under the current one and makes it
 * current, and EndTransfer folds its size and alignment mark into the parent and steps back up.
 * m_Current is the only cursor, so opens and closes must nest exactly. Sizes start at 0 and grow
 * as children close, with -1 standing for a length that varies. Array, string and reference
 * helpers are fixed patterns of the same two calls.
 */
#include "Runtime/Serialize/TypeTreeBuilder.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, TransferInstructionFlags flags, const void* objectBase, SInt32 objectSize)
    : TransferBase(flags), m_Tree(tree), m_Current(-1), m_ObjectBase(static_cast<const UInt8*>(objectBase)), m_ObjectSize(objectSize),
      m_ScriptBase(nullptr), m_ScriptSize(0), m_NextIndex(0), m_TypelessDataMark(false)
{
}

void TypeTreeBuilder::SetScriptBlock(const void* base, SInt32 size)
{
    m_ScriptBase = static_cast<const UInt8*>(base);
    m_ScriptSize = size;
}

// Node indexes, not node references, are kept across calls, as the tree grows with each added
// child.
void TypeTreeBuilder::BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags)
{
    TypeTreeIterator node;
    if (m_Current >= 0)
    {
        // A child takes over its parent's flags, except the mark for aligned descendants: that one
        // travels upwards and has to be earned by the child's own children.
        UInt32 inherited = Current().m_MetaFlag;
        node = m_Tree.AddChildNode(TypeTreeIterator(&m_Tree, static_cast<size_t>(m_Current)));
        m_Tree.GetNode(node.GetIndex()).m_MetaFlag = (static_cast<UInt32>(metaFlags) | inherited) & ~static_cast<UInt32>(kAnyChildUsesAlignBytesFlag);
    }
    else
    {
        // The first field describes the root node itself.
        node = m_Tree.Root();
        m_Tree.GetNode(0).m_MetaFlag = metaFlags;
    }
    m_Tree.SetTypeName(node, typeName);
    m_Tree.SetFieldName(node, name);
    TypeTreeNode& n = m_Tree.GetNode(node.GetIndex());
    n.m_ByteSize = 0;
    // A debug field gets -1 and uses up no number, so the fields after it are numbered as if it
    // were absent.
    if ((n.m_MetaFlag & kDebugPropertyMask) && (m_Flags & kIgnoreDebugPropertiesForIndex))
        n.m_Index = -1;
    else
        n.m_Index = m_NextIndex++;

    // With an object at 0x1000 of 64 bytes, a field at 0x1010 gets offset 16. With a script block
    // at 0x2000, a field at 0x2008 gets 0x80000008. An address in neither block sets no offset.
    if (address && m_ObjectBase)
    {
        // Full-width distances: a 32-bit one would place a field that lies
        // a multiple of 4 GB away (a stack temporary) inside the object.
        const uintptr_t a = reinterpret_cast<uintptr_t>(address);
        const uintptr_t objectBase = reinterpret_cast<uintptr_t>(m_ObjectBase);
        const uintptr_t scriptBase = reinterpret_cast<uintptr_t>(m_ScriptBase);
        const uintptr_t offset = a - objectBase;
        const uintptr_t scriptOffset = a - scriptBase;
        if (a >= objectBase && m_ObjectSize > 0 && offset < static_cast<uintptr_t>(m_ObjectSize))
            m_Tree.SetByteOffset(node, static_cast<UInt32>(offset));
        else if (m_ScriptBase && a >= scriptBase && m_ScriptSize > 0 && scriptOffset < static_cast<uintptr_t>(m_ScriptSize))
            m_Tree.SetByteOffset(node, static_cast<UInt32>(scriptOffset) | 0x80000000u);
    }
    m_Current = static_cast<SInt64>(node.GetIndex());
}

void TypeTreeBuilder::EndTransfer()
{
    if (m_Current < 0)
        return;
    TypeTreeIterator child(&m_Tree, static_cast<size_t>(m_Current));
    TypeTreeIterator parent = child.Father();
    if (parent.IsNull())
    {
        // The root stays current once closed, so that a second top-level
        // field (which would break the tree) cannot be appended as a root.
        return;
    }
    TypeTreeNode& c = m_Tree.GetNode(child.GetIndex());
    TypeTreeNode& p = m_Tree.GetNode(parent.GetIndex());
    // Fields of 4 and 8 bytes give a parent of 12. Once one child is -1 the parent stays -1,
    // whatever closes later.
    if (p.m_ByteSize != -1 && c.m_ByteSize != -1)
        p.m_ByteSize += c.m_ByteSize;
    else
        p.m_ByteSize = -1;
    if (c.m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        p.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
    m_Current = static_cast<SInt64>(parent.GetIndex());
}

// Leaves the array node open with "size" as its first child; the caller adds the element node
// second and then calls EndArrayTransfer. TypeTreeReader finds count and element by this order.
void TypeTreeBuilder::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    Current().m_IsArray = 1;
    BeginTransfer("size", "int", sizeAddress, kNoTransferFlags);
    Current().m_ByteSize = 4;
    EndTransfer();
}

void TypeTreeBuilder::EndArrayTransfer()
{
    // Replaces the sum gathered from the children, which would be the count plus a single element.
    if (m_Current >= 0)
        Current().m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeBuilder::SetVersion(int version)
{
    if (m_Current >= 0)
        Current().m_Version = static_cast<SInt16>(version);
}

void TypeTreeBuilder::SetCurrentByteSize(SInt32 size)
{
    if (m_Current >= 0)
        Current().m_ByteSize = size;
}

// Works on the child closed last, so it belongs after that field's EndTransfer and before the next
// field opens. Byte sizes stay without padding; the flags tell a reader that it must add it.
void TypeTreeBuilder::Align()
{
    if (m_Current < 0)
        return;
    TypeTreeIterator last = TypeTreeIterator(&m_Tree, static_cast<size_t>(m_Current)).Last();
    if (last.IsNull())
        return;
    m_Tree.GetNode(last.GetIndex()).m_MetaFlag |= kAlignBytesFlag;
    Current().m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::TransferString(core::string&)
{
    BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
    char c = 0;
    Transfer(c, "data");
    EndArrayTransfer();
}

void TypeTreeBuilder::TransferPPtr(SInt32& instanceID)
{
    // A local stands in for the path id, as the object holds only the instance id; its address
    // lies outside the object, so "m_PathID" gets no offset.
    SInt64 pathID = 0;
    BeginTransfer("m_FileID", "int", &instanceID, kReferenceIDMetaFlags);
    SetCurrentByteSize(4);
    EndTransfer();
    BeginTransfer("m_PathID", "SInt64", &pathID, kReferenceIDMetaFlags);
    SetCurrentByteSize(8);
    EndTransfer();
}

void TypeTreeBuilder::TransferTypeless(UInt32* byteSize, const char* name, TransferMetaFlags metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", byteSize, metaFlags);
    UInt8 element = 0;
    Transfer(element, "data");
    EndArrayTransfer();
    // The array is closed by now, so it is the last child of the enclosing node and the one that
    // gets the flag.
    Align();
    m_TypelessDataMark = true;
}

void TypeTreeBuilder::TransferTypelessData(UInt32, void*, TransferMetaFlags)
{
    m_TypelessDataMark = false;
}

void TypeTreeBuilder::TransferResourceImage(const char* name, StreamingInfo& info)
{
    BeginTransfer(name, "StreamingInfo", &info, kNoTransferFlags);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}
