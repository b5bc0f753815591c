#pragma once
// The serialized layout of one class: a depth-first array of 24-byte nodes
// (each node followed by its whole subtree), a buffer of the names the common
// string table does not hold, and per-node byte offsets into the object.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTypes.h"

struct TypeTreeNode
{
    SInt16 m_Version;       // version of the field's type
    UInt8 m_Level;          // depth in the tree, root 0
    UInt8 m_IsArray;        // 1 for an array node
    UInt32 m_TypeStrOffset; // bit 31: offset into the common string table
    UInt32 m_NameStrOffset;
    SInt32 m_ByteSize;      // -1 when variable
    SInt32 m_Index;         // number in transfer order, -1 for none
    UInt32 m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "stored node layout");

enum { kCommonStringOffsetBit = 0x80000000u };

class TypeTree;

class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }
    inline const TypeTreeNode* GetNode() const;
    inline const char* Name() const;
    inline const char* Type() const;
    SInt32 ByteSize() const { return m_Tree ? GetNode()->m_ByteSize : -1; }
    UInt32 MetaFlags() const { return m_Tree ? GetNode()->m_MetaFlag : 0; }
    bool IsArray() const { return m_Tree && GetNode()->m_IsArray != 0; }
    SInt16 Version() const { return m_Tree ? GetNode()->m_Version : 0; }

    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Father() const;
    TypeTreeIterator Last() const;
    // Byte offset of the field in the object it was generated from, -1 when unknown.
    SInt32 GetByteOffset() const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && (m_Tree == nullptr || m_Index == o.m_Index); }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree;
    size_t m_Index;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelId label = kMemTypeTree);

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    // Appends a node under the parent (nodes must be added depth first).
    TypeTreeIterator AddChildNode(TypeTreeIterator parent);

    void SetTypeName(TypeTreeIterator node, const char* text);
    void SetFieldName(TypeTreeIterator node, const char* text);
    void SetByteOffset(TypeTreeIterator node, UInt32 offset);
    SInt32 GetByteOffset(TypeTreeIterator node) const;

    TypeTreeNode& GetNode(size_t index) { return m_Nodes[index]; }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    // The text of a stored name offset; "" for an offset outside the buffers.
    const char* GetString(UInt32 offset) const
    {
        if (offset & kCommonStringOffsetBit)
            return GetCommonString(offset & ~static_cast<UInt32>(kCommonStringOffsetBit));
        // The buffer always ends with a NUL (interning appends one, reading
        // adds one), so every offset inside it names a terminated string.
        return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
    }

    dynamic_array<TypeTreeNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    dynamic_array<char>& GetStringBuffer() { return m_StringBuffer; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<UInt32>& GetByteOffsets() const { return m_ByteOffsets; }

    // Resets to a tree of exactly one root node.
    void Clear();
    // Same nodes and names (byte offsets are not compared).
    bool IsEqual(const TypeTree& other) const;

private:
    static const char* GetCommonString(UInt32 offset);
    UInt32 InternString(const char* text);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<UInt32> m_ByteOffsets;
};

inline const TypeTreeNode* TypeTreeIterator::GetNode() const
{
    return m_Tree ? &m_Tree->GetNode(m_Index) : nullptr;
}

inline const char* TypeTreeIterator::Name() const
{
    return m_Tree ? m_Tree->GetString(m_Tree->GetNode(m_Index).m_NameStrOffset) : "";
}

inline const char* TypeTreeIterator::Type() const
{
    return m_Tree ? m_Tree->GetString(m_Tree->GetNode(m_Index).m_TypeStrOffset) : "";
}

// Reads one stored tree in the encoding of the file format version: the
// node-array form for format 10 and 12 and later, the nested form otherwise.
// Multi-byte integers are byte-swapped when swap is set. Every node's name
// offsets and the tree's shape are checked; a refused tree logs an error and
// returns false, *cursor is then unspecified.
bool ReadTypeTree(TypeTree& tree, const UInt8** cursor, const UInt8* end, int fileFormatVersion, bool swap);

class CachedReader;
// Finds "m_Script" among the root's children by adding up their byte sizes
// from the object's data start and reads its {file id, path id}.
bool FindScriptReferenceInObjectData(const TypeTree& tree, UInt64 objectDataOffset, CachedReader& reader, bool swap, SInt32& fileID, SInt64& pathID);
