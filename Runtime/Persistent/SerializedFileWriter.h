#pragma once
// Writes serialized files in the layout SerializedFile reads: the header, the
// metadata block (types with their type trees, objects, script types,
// externals) and the object data, for every format version from 0 to 17 but 1 and
// both byte orders. Objects are written through the binary stream writer
// with file-local references; data of the other byte order is swapped value
// by value along the object's type tree.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Persistent/SerializedFile.h"

struct SerializedFileWriteOptions
{
    int version = kSerializedFileMaxVersion;
    bool bigEndian = false;
    bool typeTrees = true;
    core::string engineVersion = kSerializedFileEngineVersion;
    SInt32 targetPlatform = kSerializedFileTargetPlatform;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(const SerializedFileWriteOptions& options);
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    // Writes the object's fields (file-local references through the
    // installed persistent reference remapper) under the path id. False, with
    // an error, for data that cannot be stored.
    bool AddObject(Object& object, SInt64 pathID, SInt16 scriptTypeIndex = -1);
    // Adds stored bytes as they are (in the file's byte order) with the type
    // tree that describes them (may be null), for a class id.
    bool AddObjectData(SInt64 pathID, SInt32 classID, const UInt8* data, size_t size, const TypeTree* tree, SInt16 scriptTypeIndex = -1);
    // Returns the local file id of the new entry (1 for the first).
    SInt32 AddExternalReference(const ExternalReference& reference);
    SInt16 AddScriptType(const ScriptTypeReference& reference);
    size_t GetExternalCount() const { return m_Externals.size(); }

    // The whole file. False with an error when a path id was added twice or
    // the file would reach 4 GiB.
    bool WriteToMemory(dynamic_array<UInt8>& out) const;
    bool WriteToFile(const core::string& path) const;

private:
    struct PendingObject
    {
        SInt64 pathID;
        UInt32 typeIndex;
        UInt64 dataStart;
        UInt64 dataSize;
        SInt16 scriptTypeIndex;
    };
    struct PendingType
    {
        SInt32 classID;
        SInt32 storedID; // the id the type is stored under: the class id, or a negative one for a second layout of it before version 16
        SInt16 scriptTypeIndex;
        TypeTree* tree; // owned, may be null
    };
    // The layout of a class whose objects all store the same fields, made
    // once per class and script type index of a file: generating it is a
    // large share of writing an object. typeIndex is kNoType until an
    // object of it is added.
    struct ClassLayout
    {
        const TypeRecord* type;
        SInt16 scriptTypeIndex;
        TypeTree* tree; // owned
        UInt32 typeIndex;
    };
    static const UInt32 kNoType = 0xFFFFFFFFu;

    UInt32 FindOrAddType(SInt32 classID, SInt16 scriptTypeIndex, const TypeTree* tree);
    ClassLayout& LayoutOfClass(Object& object, SInt16 scriptTypeIndex);
    bool PathIDFits(SInt64 pathID) const;
    void AppendObject(SInt64 pathID, UInt32 typeIndex, const UInt8* data, size_t size, SInt16 scriptTypeIndex);
    SInt32 NextSecondLayoutID() const;
    bool WriteMetadata(dynamic_array<UInt8>& out, UInt64 dataOffset, const dynamic_array<UInt64>& objectStarts) const;

    SerializedFileWriteOptions m_Options;
    dynamic_array<PendingType> m_Types;
    dynamic_array<ClassLayout> m_ClassLayouts;
    mutable dynamic_array<PendingObject> m_Objects; // sorted by path id when written
    dynamic_array<UInt8> m_Data;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    dynamic_array<ExternalReference*> m_Externals;
};

// Swaps every value of an object's stored data between the two byte orders,
// walking the type tree that describes it, except the bytes of packed
// colours. fromNative: counts are read before they are swapped. False when
// the data does not match the tree.
bool SwapObjectDataByTypeTree(const TypeTree& tree, UInt8* data, size_t size, bool fromNative);

// A packed colour: a "ColorRGBA" node whose one child is the 4-byte "rgba".
// Its four bytes (red first) keep their order in files of either byte order,
// as the engine's readers take them.
bool IsPackedColorNode(TypeTreeIterator node);

// Writes a type tree in the encoding of the format version: the node array
// (versions 10 and 12 and later) or the nested form.
void WriteTypeTree(const TypeTree& tree, int version, bool bigEndian, dynamic_array<UInt8>& out);
