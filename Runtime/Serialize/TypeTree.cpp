/*
 * Builds, walks, compares and loads trees kept as one flat node array, where a node's level alone
 * gives its place: its subtree is the run of deeper nodes right after it. Iterators hold an index
 * and find relatives by scanning levels, so the walks depend on depth-first order. Names are
 * offsets into the common buffer or the tree's own. ReadTypeTree fills a cleared tree from either
 * stored form, and FindScriptReferenceInObjectData uses a tree's sizes to locate a field in object
 * data.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

#include "Runtime/Callbacks/CommonStrings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

namespace
{
// The common buffer's copy of a name. Before the runtime has built the
// lookup table the buffer is searched directly, so that a tree does not
// depend on when it was made.
const char* FindCommonName(const char* text)
{
    // The result has to point into kCommonStringBuffer, because InternString subtracts the
    // buffer's start from it to get an offset.
    if (const char* common = FindCommonString(text))
        return common;
    // Once the table exists, a miss in it is final and the linear search is skipped.
    if (GetCommonStringTable())
        return nullptr;
    for (const char* p = kCommonStringBuffer; p < kCommonStringBuffer + kCommonStringBufferSize; p += strlen(p) + 1)
        if (p[0] == text[0] && strcmp(p, text) == 0)
            return p;
    return nullptr;
}

TypeTreeNode MakeDefaultNode(UInt8 level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}
}

// ---------------------------------------------------------------------------
// TypeTreeIterator

TypeTreeIterator TypeTreeIterator::Children() const
{
    // In depth-first order a first child can only be the very next node, and only if it is one
    // level deeper; otherwise the node is a leaf.
    if (!m_Tree || m_Index + 1 >= m_Tree->GetNodeCount())
        return TypeTreeIterator();
    if (m_Tree->GetNode(m_Index + 1).m_Level != m_Tree->GetNode(m_Index).m_Level + 1)
        return TypeTreeIterator();
    return TypeTreeIterator(m_Tree, m_Index + 1);
}

// Finds the next sibling by skipping deeper nodes. With levels 0, 1, 2, 1 the sibling of node 1 is
// node 3, while node 2 has none because the scan meets the lower level 1 first.
TypeTreeIterator TypeTreeIterator::Next() const
{
    if (!m_Tree)
        return TypeTreeIterator();
    UInt8 level = m_Tree->GetNode(m_Index).m_Level;
    for (size_t i = m_Index + 1; i < m_Tree->GetNodeCount(); ++i)
    {
        UInt8 l = m_Tree->GetNode(i).m_Level;
        if (l == level)
            return TypeTreeIterator(m_Tree, i);
        if (l < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Father() const
{
    if (!m_Tree)
        return TypeTreeIterator();
    UInt8 level = m_Tree->GetNode(m_Index).m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // The nearest earlier node one level up is the parent, since any other candidate would have
    // its own subtree end before this node. Testing before the decrement lets the unsigned index
    // stop after node 0.
    for (size_t i = m_Index; i-- > 0;)
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

// Gives the last direct child, not the last sibling or the last node of the subtree; a leaf gives
// a null iterator.
TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator child = Children();
    if (child.IsNull())
        return child;
    for (TypeTreeIterator next = child.Next(); !next.IsNull(); next = next.Next())
        child = next;
    return child;
}

SInt32 TypeTreeIterator::GetByteOffset() const
{
    return m_Tree ? m_Tree->GetByteOffset(*this) : -1;
}

// ---------------------------------------------------------------------------
// TypeTree

TypeTree::TypeTree(MemLabelId label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // A tree has its root from the start, so Root() can be used and filled in without adding a
    // node first.
    m_Nodes.push_back(MakeDefaultNode(0));
}

void TypeTree::Clear()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(MakeDefaultNode(0));
}

// The new node always goes to the end of the array, so a parent's subtree must be finished before
// a sibling of that parent is added. The append may move the array: keep iterators, which hold
// indices, across this call and not TypeTreeNode references.
TypeTreeIterator TypeTree::AddChildNode(TypeTreeIterator parent)
{
    UInt8 level = parent.IsNull() ? 0 : static_cast<UInt8>(GetNode(parent.GetIndex()).m_Level + 1);
    m_Nodes.push_back(MakeDefaultNode(level));
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

// Returns the stored form of a name: a common-buffer offset with bit 31 set, or an offset into
// this tree's own buffer. A name already present is reused, so repeated names take no extra space.
UInt32 TypeTree::InternString(const char* text)
{
    const char* common = FindCommonName(text);
    if (common)
        return static_cast<UInt32>(common - kCommonStringBuffer) | kCommonStringOffsetBit;
    size_t length = strlen(text);
    size_t size = m_StringBuffer.size();
    // Steps from one whole string to the next, so a name never matches the tail of a longer one.
    // With "ab" and "cd" stored, looking for "cd" tests positions 0 and 3 and returns 3.
    for (size_t pos = 0; pos < size;)
    {
        const char* s = m_StringBuffer.data() + pos;
        size_t n = strnlen(s, size - pos);
        if (n == length && memcmp(s, text, length) == 0 && pos + n < size)
            return static_cast<UInt32>(pos);
        pos += n + 1;
    }
    UInt32 offset = static_cast<UInt32>(size);
    // The extra byte copies the terminator, which keeps the buffer ending in a NUL as GetString
    // requires.
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
    return offset;
}

void TypeTree::SetTypeName(TypeTreeIterator node, const char* text)
{
    GetNode(node.GetIndex()).m_TypeStrOffset = InternString(text);
}

void TypeTree::SetFieldName(TypeTreeIterator node, const char* text)
{
    GetNode(node.GetIndex()).m_NameStrOffset = InternString(text);
}

void TypeTree::SetByteOffset(TypeTreeIterator node, UInt32 offset)
{
    size_t index = node.GetIndex();
    // Grows only as far as the highest node given an offset. Skipped nodes are filled with
    // 0xFFFFFFFF, which GetByteOffset returns as -1, the same answer as for an index past the end.
    if (m_ByteOffsets.size() < index + 1)
        m_ByteOffsets.resize_initialized(index + 1, 0xFFFFFFFFu);
    m_ByteOffsets[index] = offset;
}

SInt32 TypeTree::GetByteOffset(TypeTreeIterator node) const
{
    size_t index = node.GetIndex();
    return index < m_ByteOffsets.size() ? static_cast<SInt32>(m_ByteOffsets[index]) : -1;
}

const char* TypeTree::GetCommonString(UInt32 offset)
{
    return offset < static_cast<UInt32>(kCommonStringBufferSize) ? kCommonStringBuffer + offset : "";
}

bool TypeTree::IsEqual(const TypeTree& other) const
{
    if (m_Nodes.size() != other.m_Nodes.size())
        return false;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& a = m_Nodes[i];
        const TypeTreeNode& b = other.m_Nodes[i];
        // m_Index is left out of the comparison, so trees that differ only in node numbering count
        // as equal.
        if (a.m_Version != b.m_Version || a.m_Level != b.m_Level || a.m_IsArray != b.m_IsArray || a.m_ByteSize != b.m_ByteSize ||
            a.m_MetaFlag != b.m_MetaFlag)
            return false;
        // Names are compared as text because offsets are private to a tree: the same name can lie
        // at different positions in two string buffers.
        if (strcmp(GetString(a.m_TypeStrOffset), other.GetString(b.m_TypeStrOffset)) != 0 ||
            strcmp(GetString(a.m_NameStrOffset), other.GetString(b.m_NameStrOffset)) != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading stored trees

namespace
{
const char* const kHeaderInvalid = "Fatal error while reading file. Header is invalid!";

// Moves the cursor only on success. The copy through memcpy allows an integer at any alignment,
// which is needed because variable-length names precede the integers.
bool ReadInt(const UInt8*& cursor, const UInt8* end, bool swap, SInt32& value)
{
    if (end - cursor < 4)
    {
        ErrorString("Invalid type tree: the type data ends inside a node");
        return false;
    }
    memcpy(&value, cursor, 4);
    if (swap)
        SwapEndianBytes(value);
    cursor += 4;
    return true;
}

// The name is not copied: it points into the type data and is valid only as long as that data. The
// terminator must lie before end, and the cursor moves just past it.
bool ReadName(const UInt8*& cursor, const UInt8* end, const char*& name)
{
    const void* nul = memchr(cursor, 0, static_cast<size_t>(end - cursor));
    if (!nul)
    {
        ErrorString("Invalid type tree: a name runs past the end of the type data");
        return false;
    }
    name = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const UInt8*>(nul) + 1;
    return true;
}

// For a tree-local offset this needs the string buffer already loaded and the offset already in
// native byte order.
bool IsValidNameOffset(const TypeTree& tree, UInt32 offset)
{
    if (offset & kCommonStringOffsetBit)
        return (offset & ~static_cast<UInt32>(kCommonStringOffsetBit)) < static_cast<UInt32>(kCommonStringBufferSize);
    return offset < tree.GetStringBuffer().size();
}

// The node-array form: i32 count, i32 string bytes, count nodes, strings.
bool ReadFlatTypeTree(TypeTree& tree, const UInt8** cursor, const UInt8* end, bool swap)
{
    const UInt8* p = *cursor;
    SInt32 nodeCount = 0;
    SInt32 stringSize = 0;
    if (end < p || end - p < 8)
    {
        ErrorString("Invalid type tree: the type data ends before the node count");
        return false;
    }
    memcpy(&nodeCount, p, 4);
    memcpy(&stringSize, p + 4, 4);
    if (swap)
    {
        SwapEndianBytes(nodeCount);
        SwapEndianBytes(stringSize);
    }
    if (nodeCount <= 0)
    {
        ErrorString("Invalid type tree: it has no nodes");
        return false;
    }
    if (stringSize < 0)
    {
        ErrorString("Invalid type tree: negative string buffer size");
        return false;
    }
    // Computed in 64 bits so that a huge count cannot wrap around. Three nodes and 20 string bytes
    // need 8 + 72 + 20 = 100 bytes.
    UInt64 needed = 8 + 24 * static_cast<UInt64>(nodeCount) + static_cast<UInt64>(stringSize);
    if (static_cast<UInt64>(end - p) < needed)
    {
        ErrorString("Invalid type tree: its nodes and names run past the end of the type data");
        return false;
    }
    p += 8;
    dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    nodes.resize_uninitialized(static_cast<size_t>(nodeCount));
    memcpy(nodes.data(), p, 24 * static_cast<size_t>(nodeCount));
    p += 24 * static_cast<size_t>(nodeCount);
    dynamic_array<char>& strings = tree.GetStringBuffer();
    strings.resize_uninitialized(static_cast<size_t>(stringSize));
    if (stringSize)
        memcpy(strings.data(), p, static_cast<size_t>(stringSize));
    p += stringSize;
    // Guarantees a terminated last name even when the stored buffer lacks the NUL, and gives a
    // tree without strings a one-byte buffer.
    if (strings.empty() || strings.back() != 0)
        strings.push_back(0);

    for (size_t i = 0; i < nodes.size(); ++i)
    {
        TypeTreeNode& n = nodes[i];
        // Swapping has to come before the checks below, which read the offsets and size. Level and
        // array flag are single bytes and need none.
        if (swap)
        {
            SwapEndianBytes(n.m_Version);
            SwapEndianBytes(n.m_TypeStrOffset);
            SwapEndianBytes(n.m_NameStrOffset);
            SwapEndianBytes(n.m_ByteSize);
            SwapEndianBytes(n.m_Index);
            SwapEndianBytes(n.m_MetaFlag);
        }
        if (i == 0 ? n.m_Level != 0 : n.m_Level == 0)
        {
            ErrorString(i == 0 ? "Invalid type tree: the root node's level is not 0" : "Invalid type tree: a second root node");
            return false;
        }
        // Levels may fall by any amount but rise by only one: 0, 1, 2, 1 passes and 0, 1, 3 is
        // refused. Without this a node could have no parent for Father to find.
        if (i > 0 && n.m_Level > nodes[i - 1].m_Level + 1)
        {
            ErrorString("Invalid type tree: a node's level jumps by more than one");
            return false;
        }
        if (!IsValidNameOffset(tree, n.m_TypeStrOffset) || !IsValidNameOffset(tree, n.m_NameStrOffset))
        {
            ErrorString("Invalid type tree: a name offset lies outside the string buffers");
            return false;
        }
        if (n.m_ByteSize < -1)
        {
            ErrorString("Invalid type tree: a node has a negative byte size");
            return false;
        }
    }
    *cursor = p;
    return true;
}

// The nested form: each node followed at once by its children. The depth is
// a parameter, so readers on several threads do not share a counter.
bool ReadNestedTypeTreeNode(TypeTree& tree, TypeTreeIterator node, const UInt8*& cursor, const UInt8* end, int version, bool swap, int depth)
{
    // The root is read at depth 0, so nodes down to depth 49 are accepted. This bounds the
    // recursion on the stack and keeps the level well within its one byte.
    if (depth >= 50)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    const char* typeName = nullptr;
    const char* fieldName = nullptr;
    if (!ReadName(cursor, end, typeName) || !ReadName(cursor, end, fieldName))
        return false;
    // Only type names are mapped, so a stored "SInt32" and a stored "int" yield the same type
    // text; field names stay as read.
    if (strcmp(typeName, "SInt32") == 0)
        typeName = "int";
    else if (strcmp(typeName, "UInt32") == 0)
        typeName = "unsigned int";
    tree.SetTypeName(node, typeName);
    tree.SetFieldName(node, fieldName);

    SInt32 byteSize = 0, index = -1, isArray = 0, nodeVersion = 1, metaFlags = 0, childCount = 0;
    if (!ReadInt(cursor, end, swap, byteSize))
        return false;
    if (version == 2)
    {
        if (end - cursor < 4)
        {
            ErrorString("Invalid type tree: the type data ends inside a node");
            return false;
        }
        cursor += 4;
    }
    // Format 3 stores neither index nor meta flags, so its nodes keep the defaults -1 and 0.
    if (version != 3 && !ReadInt(cursor, end, swap, index))
        return false;
    if (!ReadInt(cursor, end, swap, isArray) || !ReadInt(cursor, end, swap, nodeVersion))
        return false;
    if (version != 3 && !ReadInt(cursor, end, swap, metaFlags))
        return false;
    if (!ReadInt(cursor, end, swap, childCount))
        return false;
    if (byteSize < -1)
    {
        ErrorString("Invalid type tree: a node has a negative byte size");
        return false;
    }

    // This reference must not be used once children are added below, as adding a node can move the
    // array.
    TypeTreeNode& n = tree.GetNode(node.GetIndex());
    n.m_ByteSize = byteSize;
    n.m_Index = index;
    n.m_IsArray = static_cast<UInt8>(isArray & 0xFF);
    n.m_Version = static_cast<SInt16>(nodeVersion);
    n.m_MetaFlag = static_cast<UInt32>(metaFlags);

    // The unsigned cast lets one test refuse negative counts too: -1 becomes 4294967295.
    if (static_cast<UInt32>(childCount) > 5000)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    // Each child's subtree is read in full before the next child is appended, which yields the
    // depth-first order the iterators need.
    for (SInt32 i = 0; i < childCount; ++i)
    {
        TypeTreeIterator child = tree.AddChildNode(node);
        if (!ReadNestedTypeTreeNode(tree, child, cursor, end, version, swap, depth + 1))
            return false;
    }
    return true;
}
}

bool ReadTypeTree(TypeTree& tree, const UInt8** cursor, const UInt8* end, int fileFormatVersion, bool swap)
{
    // Leaves just a default root, which the nested form fills in and the flat form replaces with
    // its whole array.
    tree.Clear();
    if (fileFormatVersion == 10 || fileFormatVersion >= 12)
        return ReadFlatTypeTree(tree, cursor, end, swap);
    const UInt8* p = *cursor;
    if (!ReadNestedTypeTreeNode(tree, tree.Root(), p, end, fileFormatVersion, swap, 0))
        return false;
    *cursor = p;
    return true;
}

// Works only while the fields ahead of m_Script have fixed sizes. On false, fileID and pathID are
// left untouched.
bool FindScriptReferenceInObjectData(const TypeTree& tree, UInt64 objectDataOffset, CachedReader& reader, bool swap, SInt32& fileID, SInt64& pathID)
{
    UInt64 offset = 0;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        if (strcmp(child.Name(), "m_Script") == 0)
        {
            SInt32 file = reader.ReadSInt32At(objectDataOffset + offset);
            SInt32 path = reader.ReadSInt32At(objectDataOffset + offset + 4);
            if (swap)
            {
                SwapEndianBytes(file);
                SwapEndianBytes(path);
            }
            // One check after both reads covers them, and it comes before the results are handed
            // out.
            if (reader.IsOutOfBounds())
                return false;
            fileID = file;
            pathID = path;
            return true;
        }
        // A variable-sized field hides where later ones start, so the search ends here. m_Script's
        // own size is not examined.
        if (child.ByteSize() == -1)
            return false;
        offset += static_cast<UInt64>(child.ByteSize());
        // 0x4000 is kAlignBytesFlag. Rounding is relative to the object's start: after a 4-byte
        // field and a flagged 1-byte field the offset goes from 5 to 8.
        if (child.MetaFlags() & 0x4000)
            offset = (offset + 3) & ~static_cast<UInt64>(3);
    }
    return false;
}
