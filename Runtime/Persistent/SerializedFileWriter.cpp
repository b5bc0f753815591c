/*
 * Collects objects, their types and type trees, script types and external references, and lays
 * them out as one serialized file of a chosen format version. AddObject serializes a live object
 * and, for big-endian files, swaps its bytes by walking its type tree; it then joins
 * AddObjectData's path, where FindOrAddType picks the type entry and AppendObject copies the bytes
 * into the shared data area. WriteToMemory sorts the table, writes metadata and data in the order
 * the version needs and fills in the header last, once the sizes are known. WriteToFile saves that
 * buffer. Script types and external references are table indices to the objects, so they are
 * registered through the Add methods before the file is written.
 */
#include "Runtime/Persistent/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
// The header keeps the file size in 32 bits, so this is the largest size it can hold.
const UInt64 kMaxFileSize = 0xFFFFFFFFull;
const int kMaxSwapDepth = 64;

// Appends values in the file's byte order; alignment counts from base.
struct ByteSink
{
    // A reference, not a copy: several sinks can append to the same array in turn, as
    // WriteMetadata and WriteTypeTree do, and each continues where the other stopped.
    dynamic_array<UInt8>& out;
    bool swap;
    size_t base;

    // The template argument fixes the stored width, so callers name it explicitly instead of
    // relying on the type of the expression. The value arrives as a copy, so swapping it leaves
    // the caller's variable alone.
    template<class T>
    void Put(T value)
    {
        if (swap)
            SwapEndianBytes(value);
        PutBytes(&value, sizeof(T));
    }
    void PutBytes(const void* data, size_t size)
    {
        const size_t at = out.size();
        out.resize_uninitialized(at + size);
        if (size)
            memcpy(out.data() + at, data, size);
    }
    // The terminating zero is stored too; it is what ends the string, as no length is written.
    void PutString(const char* text) { PutBytes(text, strlen(text) + 1); }
    void PutZeros(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            out.push_back(0);
    }
    // Pads with zeros to the next multiple of 4 from base. With 25 bytes since base, 25 & 3 is 1
    // and 3 zeros follow; with 24 the outer mask turns 4 into 0 and nothing is added.
    void Align() { PutZeros((4 - ((out.size() - base) & 3)) & 3); }
};

// Overwrites four bytes that must already exist in out. Header fields are big-endian whatever byte
// order the metadata and data use, so this does not consult the options.
void PutBigEndian32(dynamic_array<UInt8>& out, size_t at, UInt32 value)
{
    value = SwapEndianUInt32(value);
    memcpy(out.data() + at, &value, 4);
}

// Stores a node followed by its whole subtree, depth first, with names inline. Version 2 has an
// extra zero field, and version 3 leaves out the index and the meta flags.
void WriteNestedNode(const TypeTree& tree, TypeTreeIterator node, int version, ByteSink& sink)
{
    const TypeTreeNode& n = *node.GetNode();
    sink.PutString(node.Type());
    sink.PutString(node.Name());
    sink.Put<SInt32>(n.m_ByteSize);
    if (version == 2)
        sink.Put<SInt32>(0);
    if (version != 3)
        sink.Put<SInt32>(n.m_Index);
    sink.Put<SInt32>(n.m_IsArray);
    sink.Put<SInt32>(n.m_Version);
    if (version != 3)
        sink.Put<UInt32>(n.m_MetaFlag);
    // The child count precedes the children in the stream, so they are walked once to count and
    // once to write.
    SInt32 children = 0;
    for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        ++children;
    sink.Put<SInt32>(children);
    for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        WriteNestedNode(tree, c, version, sink);
}

// Goes through a local copy because p may point at any offset, aligned for T or not.
template<class T>
void SwapInPlace(UInt8* p)
{
    T value;
    memcpy(&value, p, sizeof(T));
    SwapEndianBytes(value);
    memcpy(p, &value, sizeof(T));
}

// Sizes other than 2, 4 and 8 are left as they are; a single byte has no order. Swapping twice
// restores the value, so one function serves both directions.
void SwapScalar(UInt8* p, SInt32 byteSize)
{
    if (byteSize == 2)
        SwapInPlace<UInt16>(p);
    else if (byteSize == 4)
        SwapInPlace<UInt32>(p);
    else if (byteSize == 8)
        SwapInPlace<UInt64>(p);
}

// Swaps the data of one node and advances pos past it, recursing into children in stored order.
// Every read is checked against size first. False can come after earlier fields were already
// swapped in place, so the buffer is then unusable.
bool SwapNode(TypeTreeIterator node, UInt8* data, size_t size, size_t& pos, bool fromNative, int depth)
{
    if (depth > kMaxSwapDepth)
        return false;
    const TypeTreeNode& n = *node.GetNode();
    TypeTreeIterator first = node.Children();
    if (n.m_IsArray)
    {
        // An array node has two children: the first describes the element count, the second the
        // element. The count itself is handled here, so only the second child is visited.
        TypeTreeIterator element = first.IsNull() ? first : first.Next();
        if (element.IsNull() || size - pos < 4 || pos > size)
            return false;
        SInt32 count;
        // The count is needed in native order to drive the loop. Coming from native data it is
        // read before the swap; otherwise the local copy is swapped as well as the stored one.
        memcpy(&count, data + pos, 4);
        if (!fromNative)
            SwapEndianBytes(count);
        SwapInPlace<UInt32>(data + pos);
        pos += 4;
        // Bounds the loop by the bytes left before any element is visited. The exact test for
        // scalars follows: 3 elements of 4 bytes with 10 bytes left pass here but fail below, as
        // 12 is more than 10.
        if (count < 0 || static_cast<UInt64>(count) > size - pos)
            return false;
        const TypeTreeNode& e = *element.GetNode();
        // Plain scalar elements are swapped in a flat loop with one size check, instead of one
        // recursive call per element.
        if (element.Children().IsNull() && !e.m_IsArray && e.m_ByteSize >= 0)
        {
            const UInt64 bytes = static_cast<UInt64>(count) * static_cast<UInt64>(e.m_ByteSize);
            if (bytes > size - pos)
                return false;
            for (SInt32 i = 0; i < count; ++i)
                SwapScalar(data + pos + static_cast<size_t>(i) * e.m_ByteSize, e.m_ByteSize);
            pos += static_cast<size_t>(bytes);
            if (e.m_MetaFlag & kAlignBytesFlag)
                return false; // aligned scalars inside arrays are not written by the streams
        }
        else
        {
            for (SInt32 i = 0; i < count; ++i)
                if (!SwapNode(element, data, size, pos, fromNative, depth + 1))
                    return false;
        }
    }
    else if (first.IsNull())
    {
        if (n.m_ByteSize < 0 || pos > size || static_cast<UInt64>(n.m_ByteSize) > size - pos)
            return false;
        SwapScalar(data + pos, n.m_ByteSize);
        pos += static_cast<size_t>(n.m_ByteSize);
    }
    else if (IsPackedColorNode(node))
    {
        if (pos > size || size - pos < 4)
            return false;
        pos += 4;
    }
    else
    {
        for (TypeTreeIterator c = first; !c.IsNull(); c = c.Next())
            if (!SwapNode(c, data, size, pos, fromNative, depth + 1))
                return false;
    }
    // Alignment counts from the start of the object's data. It may carry pos past size at the end
    // of the data, which is why the checks above compare pos with size as well as the difference.
    if (n.m_MetaFlag & kAlignBytesFlag)
        pos = (pos + 3) & ~static_cast<size_t>(3);
    return true;
}
}

// True only for a ColorRGBA node whose single child is a 4-byte leaf named rgba. The null test on
// the child comes before the calls on it, so a childless node is answered without touching it.
bool IsPackedColorNode(TypeTreeIterator node)
{
    TypeTreeIterator only = node.Children();
    return strcmp(node.Type(), "ColorRGBA") == 0 && !only.IsNull() && only.Next().IsNull() && !only.IsArray() &&
           only.Children().IsNull() && only.ByteSize() == 4 && strcmp(only.Name(), "rgba") == 0;
}

// Swaps one object's data in place. fromNative tells which order the data is in now, which matters
// for reading array counts. A tree without nodes gives false, since nothing describes the data.
bool SwapObjectDataByTypeTree(const TypeTree& tree, UInt8* data, size_t size, bool fromNative)
{
    if (tree.GetNodeCount() == 0)
        return false;
    size_t pos = 0;
    return SwapNode(tree.Root(), data, size, pos, fromNative, 0);
}

void WriteTypeTree(const TypeTree& tree, int version, bool bigEndian, dynamic_array<UInt8>& out)
{
    ByteSink sink{ out, bigEndian, 0 };
    // These versions store the tree flat: two counts, 24 bytes per node, then the string buffer
    // the nodes' offsets point into. Three nodes with 20 bytes of strings take 8 + 72 + 20 = 100
    // bytes. The rest, version 11 included, use the nested form.
    if (version == 10 || version >= 12)
    {
        const dynamic_array<char>& strings = tree.GetStringBuffer();
        sink.Put<SInt32>(static_cast<SInt32>(tree.GetNodeCount()));
        sink.Put<SInt32>(static_cast<SInt32>(strings.size()));
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeNode& n = tree.GetNode(i);
            sink.Put<SInt16>(n.m_Version);
            sink.Put<UInt8>(n.m_Level);
            sink.Put<UInt8>(n.m_IsArray);
            sink.Put<UInt32>(n.m_TypeStrOffset);
            sink.Put<UInt32>(n.m_NameStrOffset);
            sink.Put<SInt32>(n.m_ByteSize);
            sink.Put<SInt32>(n.m_Index);
            sink.Put<UInt32>(n.m_MetaFlag);
        }
        sink.PutBytes(strings.data(), strings.size());
        return;
    }
    WriteNestedNode(tree, tree.Root(), version, sink);
}

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriteOptions& options)
    : m_Options(options), m_Types(kMemSerialization), m_ClassLayouts(kMemSerialization), m_Objects(kMemSerialization), m_Data(kMemSerialization),
      m_ScriptTypes(kMemSerialization), m_Externals(kMemSerialization)
{
}

// The writer owns its type trees, cached layouts and reference copies. FindOrAddType stores a copy
// of a tree, so the cached layout and the type entry are freed separately.
SerializedFileWriter::~SerializedFileWriter()
{
    for (PendingType& type : m_Types)
        if (type.tree)
            VELMO_DELETE(type.tree, kMemTypeTree);
    for (ClassLayout& layout : m_ClassLayouts)
        VELMO_DELETE(layout.tree, kMemTypeTree);
    for (ExternalReference* reference : m_Externals)
        VELMO_DELETE(reference, kMemSerialization);
}

// With stored ids 114 and -2 in use the result is -3; with no negative id in use it is -2.
SInt32 SerializedFileWriter::NextSecondLayoutID() const
{
    // -1 stays "no class"; the others count down below every id in use.
    SInt32 lowest = -1;
    for (const PendingType& type : m_Types)
        if (type.storedID < lowest)
            lowest = type.storedID;
    return lowest - 1;
}

// Returns the index of a matching type entry or appends one. A missing tree on either side counts
// as a match, so an object added without a tree joins the first entry that fits. In version 15,
// class 114 with layouts A, B and C gets the stored ids 114, -2 and -3.
UInt32 SerializedFileWriter::FindOrAddType(SInt32 classID, SInt16 scriptTypeIndex, const TypeTree* tree)
{
    // Old versions name an object's type by the stored id alone and keep the
    // script type index in the object entry: a second layout of one class
    // (behaviours of two scripts) is stored under a negative id of its own,
    // which readers take as "the class of the object's own class id".
    const bool byClass = m_Options.version < 16;
    SInt32 storedID = classID;
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const PendingType& type = m_Types[i];
        if (type.classID != classID || (!byClass && type.scriptTypeIndex != scriptTypeIndex))
            continue;
        if (!tree || !type.tree || TypeTreesEqual(*tree, *type.tree))
            return static_cast<UInt32>(i);
        if (byClass)
            storedID = NextSecondLayoutID();
    }
    PendingType type{ classID, storedID, scriptTypeIndex, nullptr };
    if (tree)
    {
        // Copied because the caller keeps its tree, which may be a temporary.
        type.tree = VELMO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        *type.tree = *tree;
    }
    m_Types.push_back(type);
    return static_cast<UInt32>(m_Types.size() - 1);
}

// At version 13 the path id 2147483648 is refused with a logged error; from version 14 on the
// table stores 64 bits and any id fits.
bool SerializedFileWriter::PathIDFits(SInt64 pathID) const
{
    if (m_Options.version < 14 && (pathID < INT32_MIN || pathID > INT32_MAX))
    {
        ErrorString(FormatString("Path ID %lld does not fit the 32-bit path IDs of format version %d.", static_cast<long long>(pathID), m_Options.version).c_str());
        return false;
    }
    return true;
}

// dataStart counts from the start of the data area, not of the file; WriteToMemory adds the area's
// offset. After 13 bytes of data the next object gets 3 zeros in front and starts at 16.
void SerializedFileWriter::AppendObject(SInt64 pathID, UInt32 typeIndex, const UInt8* data, size_t size, SInt16 scriptTypeIndex)
{
    // Objects start at multiples of 8 inside the data area, so the
    // streams' 4-byte alignment is the same in the file as in memory.
    while (m_Data.size() & 7)
        m_Data.push_back(0);
    PendingObject object{ pathID, typeIndex, m_Data.size(), size, scriptTypeIndex };
    const size_t at = m_Data.size();
    m_Data.resize_uninitialized(at + size);
    if (size)
        memcpy(m_Data.data() + at, data, size);
    m_Objects.push_back(object);
}

// The data must already be in the file's byte order, as nothing is swapped here. The path id is
// checked first so that a refused object adds no type entry.
bool SerializedFileWriter::AddObjectData(SInt64 pathID, SInt32 classID, const UInt8* data, size_t size, const TypeTree* tree, SInt16 scriptTypeIndex)
{
    if (!PathIDFits(pathID))
        return false;
    AppendObject(pathID, FindOrAddType(classID, scriptTypeIndex, tree), data, size, scriptTypeIndex);
    return true;
}

// Generates the layout once per class and script type index, from the first object that asks, and
// reuses it for the others. The reference points into m_ClassLayouts, and adding another layout
// may move it, so it is not to be kept across calls.
SerializedFileWriter::ClassLayout& SerializedFileWriter::LayoutOfClass(Object& object, SInt16 scriptTypeIndex)
{
    const TypeRecord* type = object.GetType();
    for (ClassLayout& layout : m_ClassLayouts)
        if (layout.type == type && layout.scriptTypeIndex == scriptTypeIndex)
            return layout;
    ClassLayout layout{ type, scriptTypeIndex, VELMO_NEW(TypeTree, kMemTypeTree, kMemTypeTree), kNoType };
    GenerateTypeTree(object, *layout.tree, kReadWriteFromSerializedFile);
    m_ClassLayouts.push_back(layout);
    return m_ClassLayouts.back();
}

bool SerializedFileWriter::AddObject(Object& object, SInt64 pathID, SInt16 scriptTypeIndex)
{
    const TypeRecord* type = object.GetType();
    // A behaviour's fields are its script's: its layout is its own.
    ClassLayout* shared = object.HasPerInstanceTypeTree() ? nullptr : &LayoutOfClass(object, scriptTypeIndex);
    TypeTree own(kMemTempAlloc);
    if (!shared)
        GenerateTypeTree(object, own, kReadWriteFromSerializedFile);
    // Either the cached layout or the object's own; below, it guides the byte swap and becomes the
    // type entry's tree.
    const TypeTree& tree = shared ? *shared->tree : own;

    dynamic_array<UInt8> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(kReadWriteFromSerializedFile, m_Options.targetPlatform);
        writer.GetCachedWriter().InitWrite(cacher);
        object.VirtualRedirectTransfer(writer);
        if (!writer.GetCachedWriter().CompleteWriting())
        {
            ErrorString("Error while writing serialized data.");
            return false;
        }
    }
    // The stream writes native order, so the swap runs from native and has to precede the copy
    // into the data area.
    if (m_Options.bigEndian && !SwapObjectDataByTypeTree(tree, bytes.data(), bytes.size(), true))
    {
        ErrorString(FormatString("The data of path ID %lld does not match its type tree and cannot be stored big-endian.", static_cast<long long>(pathID)).c_str());
        return false;
    }
    const SInt32 classID = type ? type->persistentTypeID : -1;
    // A tree of the object's own goes through the full search and comparison each time, since two
    // objects of one class may differ in layout.
    if (!shared)
        return AddObjectData(pathID, classID, bytes.data(), bytes.size(), &tree, scriptTypeIndex);
    if (!PathIDFits(pathID))
        return false;
    // The file's types only grow, so the first type found for the layout
    // stays the one every later object of it would find.
    if (shared->typeIndex == kNoType)
        shared->typeIndex = FindOrAddType(classID, scriptTypeIndex, shared->tree);
    AppendObject(pathID, shared->typeIndex, bytes.data(), bytes.size(), scriptTypeIndex);
    return true;
}

// Returns the position counted from 1, because file index 0 means the file itself: the first
// reference added gets 1. Equal references are not merged.
SInt32 SerializedFileWriter::AddExternalReference(const ExternalReference& reference)
{
    m_Externals.push_back(VELMO_NEW(ExternalReference, kMemSerialization, reference));
    return static_cast<SInt32>(m_Externals.size());
}

// Unlike external references, equal entries share one index, and indices count from 0.
SInt16 SerializedFileWriter::AddScriptType(const ScriptTypeReference& reference)
{
    for (size_t i = 0; i < m_ScriptTypes.size(); ++i)
        if (m_ScriptTypes[i] == reference)
            return static_cast<SInt16>(i);
    m_ScriptTypes.push_back(reference);
    return static_cast<SInt16>(m_ScriptTypes.size() - 1);
}

// Appends the metadata in the version's layout. objectStarts holds positions from the start of the
// file and runs parallel to m_Objects; the table stores them less dataOffset. The values do not
// affect the length, which lets WriteToMemory measure with placeholder starts.
bool SerializedFileWriter::WriteMetadata(dynamic_array<UInt8>& out, UInt64 dataOffset, const dynamic_array<UInt64>& objectStarts) const
{
    const int v = m_Options.version;
    // Versions below 13 have no flag to say that trees are absent, so they get them regardless of
    // the option.
    const bool trees = m_Options.typeTrees || v < 13;
    // Alignment counts from the start of the metadata, so a measuring run into an empty array pads
    // just like the real one after the header.
    ByteSink sink{ out, m_Options.bigEndian, out.size() };
    if (v >= 7)
        sink.PutString(m_Options.engineVersion.c_str());
    if (v >= 8)
        sink.Put<SInt32>(m_Options.targetPlatform);
    if (v >= 13)
        sink.Put<UInt8>(trees ? 1 : 0);
    sink.Put<SInt32>(static_cast<SInt32>(m_Types.size()));
    TypeTree empty(kMemTempAlloc);
    empty.Clear();
    for (const PendingType& type : m_Types)
    {
        sink.Put<SInt32>(type.storedID);
        if (v >= 16)
            sink.Put<UInt8>(0);
        if (v >= 17)
            sink.Put<SInt16>(type.scriptTypeIndex);
        if (v >= 13)
            sink.PutZeros(type.storedID == -1 || type.storedID == 114 ? 32 : 16);
        if (trees)
            WriteTypeTree(type.tree ? *type.tree : empty, v, m_Options.bigEndian, out);
    }
    if (v >= 7 && v <= 13)
        sink.Put<UInt32>(0);

    sink.Put<SInt32>(static_cast<SInt32>(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const PendingObject& object = m_Objects[i];
        const PendingType& type = m_Types[object.typeIndex];
        if (v >= 14)
        {
            // Entries need not end on a multiple of 4. A version 15 entry takes 25 bytes after its
            // alignment, so 3 zeros precede the next path id.
            sink.Align();
            sink.Put<SInt64>(object.pathID);
        }
        else
        {
            sink.Put<SInt32>(static_cast<SInt32>(object.pathID));
        }
        sink.Put<UInt32>(static_cast<UInt32>(objectStarts[i] - dataOffset));
        sink.Put<UInt32>(static_cast<UInt32>(object.dataSize));
        // From version 16 on an object names its type by table index. Before that the stored id is
        // the only link, which is why FindOrAddType keeps it distinct for each layout.
        sink.Put<UInt32>(v >= 16 ? object.typeIndex : static_cast<UInt32>(type.storedID));
        if (v <= 15)
            sink.Put<SInt16>(static_cast<SInt16>(type.classID));
        if (v <= 10)
            sink.Put<UInt16>(0);
        // Version 17 keeps this index in the type entry instead, so it is dropped here.
        if (v >= 11 && v <= 16)
            sink.Put<SInt16>(object.scriptTypeIndex);
        if (v == 15 || v == 16)
            sink.Put<UInt8>(0);
    }
    if (v >= 11)
    {
        sink.Put<SInt32>(static_cast<SInt32>(m_ScriptTypes.size()));
        for (const ScriptTypeReference& script : m_ScriptTypes)
        {
            sink.Put<SInt32>(script.fileIndex);
            if (v >= 14)
            {
                sink.Align();
                sink.Put<SInt64>(script.pathID);
            }
            else
            {
                sink.Put<SInt32>(static_cast<SInt32>(script.pathID));
            }
        }
    }
    sink.Put<SInt32>(static_cast<SInt32>(m_Externals.size()));
    for (const ExternalReference* reference : m_Externals)
    {
        if (v >= 6)
            sink.PutString("");
        if (v >= 5)
        {
            // Each word is put separately, so a big-endian file swaps within the words and keeps
            // their order.
            for (UInt32 word : reference->guid.data)
                sink.Put<UInt32>(word);
            sink.Put<SInt32>(reference->type);
        }
        sink.PutString(reference->pathName.c_str());
    }
    if (v >= 5)
        sink.PutString("");
    return true;
}

// Builds the complete file in out, replacing its content. After false, out may hold a partly built
// file and must not be used.
bool SerializedFileWriter::WriteToMemory(dynamic_array<UInt8>& out) const
{
    const int v = m_Options.version;
    if (v < 0 || v == 1 || v > kSerializedFileMaxVersion)
    {
        ErrorString(FormatString("Serialized files of format version %d cannot be written.", v).c_str());
        return false;
    }
    // Table order is path id order.
    std::stable_sort(m_Objects.begin(), m_Objects.end(), [](const PendingObject& a, const PendingObject& b) { return a.pathID < b.pathID; });
    for (size_t i = 1; i < m_Objects.size(); ++i)
    {
        if (m_Objects[i].pathID == m_Objects[i - 1].pathID)
        {
            ErrorString(FormatString("Path ID %lld is written twice.", static_cast<long long>(m_Objects[i].pathID)).c_str());
            return false;
        }
    }

    out.clear();
    // Reserves the header as zeros; its fields are patched in as they become known.
    out.resize_initialized(kSerializedFileHeaderSize);
    dynamic_array<UInt64> starts(kMemTempAlloc);
    bool ok;
    UInt64 metadataSize, fileSize;
    if (v >= 9)
    {
        // The object starts depend only on the data offset, which follows
        // the metadata: measure the metadata first.
        dynamic_array<UInt8> meta(kMemTempAlloc);
        starts.resize_initialized(m_Objects.size());
        WriteMetadata(meta, 0, starts);
        metadataSize = meta.size();
        // Rounds up to a multiple of 16, which preserves the 8-byte alignment of the objects. With
        // 100 bytes of metadata, 120 + 15 = 135 is cut to 128, and the resize below fills bytes
        // 120 to 127 with zeros.
        const UInt64 dataOffset = (kSerializedFileHeaderSize + metadataSize + 15) & ~15ull;
        for (size_t i = 0; i < m_Objects.size(); ++i)
            starts[i] = dataOffset + m_Objects[i].dataStart;
        ok = WriteMetadata(out, dataOffset, starts);
        out.resize_initialized(static_cast<size_t>(dataOffset));
        out.insert(out.end(), m_Data.begin(), m_Data.end());
        fileSize = out.size();
        PutBigEndian32(out, 12, static_cast<UInt32>(dataOffset));
        out[16] = m_Options.bigEndian ? 1 : 0;
    }
    else
    {
        // Before version 9 the data comes first, at a fixed offset, and the metadata ends the
        // file. Its start is therefore the file size less the metadata size.
        const UInt64 dataStart = 32;
        out.resize_initialized(static_cast<size_t>(dataStart));
        out.insert(out.end(), m_Data.begin(), m_Data.end());
        for (size_t i = 0; i < m_Objects.size(); ++i)
            starts.push_back(dataStart + m_Objects[i].dataStart);
        const size_t metadataStart = out.size();
        // The byte order leads the metadata block in these versions and counts toward its size, as
        // metadataStart was taken before it.
        out.push_back(m_Options.bigEndian ? 1 : 0);
        // A data offset of 0 makes the table hold positions from the start of the file.
        ok = WriteMetadata(out, 0, starts);
        metadataSize = out.size() - metadataStart;
        fileSize = out.size();
    }
    if (!ok)
        return false;
    // Has to come before the sizes are cut to 32 bits for the header.
    if (fileSize > kMaxFileSize)
    {
        ErrorString("A serialized file cannot reach 4 GiB.");
        return false;
    }
    PutBigEndian32(out, 0, static_cast<UInt32>(metadataSize));
    PutBigEndian32(out, 4, static_cast<UInt32>(fileSize));
    PutBigEndian32(out, 8, static_cast<UInt32>(v));
    return true;
}

// The whole file is built in memory before the path is opened, so a version or path id error
// leaves an existing file untouched.
bool SerializedFileWriter::WriteToFile(const core::string& path) const
{
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    if (!WriteToMemory(bytes))
        return false;
    File file;
    if (!file.Open(path, kFileWrite))
    {
        ErrorString(FormatString("The serialized file '%s' cannot be created.", path.c_str()).c_str());
        return false;
    }
    const bool written = file.Write(bytes.data(), bytes.size());
    // Closed even after a failed write, and its result counts too: a file that does not close
    // properly is reported as incomplete.
    const bool closed = file.Close();
    if (!written || !closed)
    {
        ErrorString(FormatString("The serialized file '%s' could not be written completely.", path.c_str()).c_str());
        return false;
    }
    return true;
}
