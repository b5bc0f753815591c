#pragma once
// One open serialized file: the 20-byte header, the metadata block (types
// with their stored type trees, the object table, script types and external
// references) and the object data, which is read into live objects either by
// the plain binary reader (stored layout equal to the class's current one) or
// through the stored type tree.
//
// Every count, size and offset of the header and the metadata is checked
// against the bytes that hold it before it is used, with 64-bit arithmetic; a
// file that fails a check is refused as a whole with a logged error.

#include <atomic>
#include <deque>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

class CacheReaderBase;
class Object;
class ResourceImage;
class TypeTree;
class TypeTreeIterator;
struct TypeRecord;

enum SerializedFileLoadResult
{
    kSerializedFileLoadSuccess = 0,
    kSerializedFileLoadInvalid = -1,
    kSerializedFileLoadVersionTooNew = 1,
    kSerializedFileLoadTooLarge = 2
};

enum
{
    kSerializedFileHeaderSize = 20,
    kSerializedFileMaxVersion = 17,
    kSerializedFileCacheBlockSize = 7168,
    kSerializedFileTargetPlatform = 9,
    // Options: always set on open files; built-in resources files.
    kSerializedFileOpenedOption = 0x100,
    kSerializedFileBuiltinResourcesOption = 0x1000000
};

extern const char* const kSerializedFileEngineVersion; // "3042.7.5k2"

// A reference to the script asset of a script behaviour: local file index
// (0 this file, n the n-th external) and path id.
struct ScriptTypeReference
{
    SInt32 fileIndex;
    SInt64 pathID;

    bool operator==(const ScriptTypeReference& o) const { return fileIndex == o.fileIndex && pathID == o.pathID; }
};

// Another file that references point into.
struct ExternalReference
{
    core::string pathName;
    SInt32 type = 0;
    GUID guid;
};

struct SerializedTypeEntry
{
    const TypeRecord* type = nullptr;
    Hash128 scriptID;
    Hash128 oldTypeHash;
    UInt8 stripped = 0;
    UInt8 compareNeeded = 1;
    SInt16 scriptTypeIndex = -1;
    TypeTree* tree = nullptr;       // owned
    SInt32 layoutState = -1;        // -1 unknown, 0 equal to the class's layout, 1 different
    SInt32 storedClassID = -1;      // the class id as stored (also for classes this build lacks)
};

struct ObjectEntry
{
    SInt64 pathID;
    UInt32 byteStart; // data offset included
    UInt32 byteSize;
    UInt32 typeIndex;
};

class SerializedFile
{
public:
    explicit SerializedFile(MemLabelId label);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at the path (block reads of cacheSize bytes). Takes the
    // resource images (three slots, null allowed) in every case. length -1:
    // the rest of the file after readOffset. Returns a SerializedFileLoadResult.
    int InitializeRead(const core::string& path, ResourceImage* images[3], UInt64 cacheSize, int readerFlag, UInt32 options,
                       UInt64 readOffset = 0, SInt64 length = -1);
    // The same over a store that is already open; takes ownership of it.
    int InitializeReadFromStore(CacheReaderBase* store, ResourceImage* images[3], UInt32 options, UInt64 readOffset = 0,
                                SInt64 length = -1);

    // A file opened from a path lets go of its block store (its blocks and
    // its open file) until the next read opens the path again; a file over
    // a store it was given keeps it.
    void ReleaseStore();
    bool HasStore() const { return m_Store != nullptr; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the file.
    void Release();

    bool HasObject(SInt64 pathID) const { return FindObject(pathID) != nullptr; }
    const ObjectEntry* FindObject(SInt64 pathID) const;
    const TypeRecord* GetClassOfObject(SInt64 pathID) const;
    // Path ids of the objects whose class has a factory, in table order.
    void GetInstantiablePathIDs(dynamic_array<SInt64>& out) const;
    SInt64 GetHighestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }

    struct ProduceInfo
    {
        const TypeRecord* type;
        ScriptTypeReference script; // {-1, 0} without one
        MemLabelId label;
        bool readable;              // false: big-endian data without a type tree
    };
    bool GetProduceInfo(SInt64 pathID, ProduceInfo& out) const;

    // Reads the stored data of the object into it. mode 1: reading on the
    // loading thread. False when the path id is unknown or the data has no
    // reader here (nothing is read then).
    bool ReadObject(SInt64 pathID, int mode, bool persistent, TypeTree** outTree, bool* outSafe, Object& object);

    // The stored bytes of the object, in the file's byte order (for tools
    // that show a file's contents). False when the path id is unknown.
    bool ReadObjectBytes(SInt64 pathID, dynamic_array<UInt8>& out) const;

    int FindOrAddTypeVariant(const TypeRecord* type, UInt8 stripped, SInt16 scriptTypeIndex, int sourceIndex);
    void AddExternalReference(const ExternalReference& reference) { m_Externals.push_back(reference); }

    MemLabelId GetMemoryLabel() const { return m_Label; }
    const core::string& GetPathName() const { return m_PathName; }
    UInt32 GetFormatVersion() const { return m_Version; }
    UInt8 GetByteOrder() const { return m_ByteOrder; }
    bool IsBigEndian() const { return m_ByteOrder != 0; }
    UInt32 GetOptions() const { return m_Options; }
    bool IsBuiltinResourcesFile() const { return (m_Options & kSerializedFileBuiltinResourcesOption) != 0; }
    bool HasTypeTrees() const { return m_TypeTreesPresent != 0; }
    SInt32 GetTargetPlatform() const { return m_TargetPlatform; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    const dynamic_array<SerializedTypeEntry>& GetTypes() const { return m_Types; }
    const dynamic_array<ObjectEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    size_t GetExternalCount() const { return m_Externals.size(); }
    const ExternalReference& GetExternal(size_t index) const { return m_Externals[index]; }

private:
    friend class SerializedFileMetadataParser;
    ~SerializedFile();
    int ReadHeaderAndMetadata();
    bool ParseMetadata(const UInt8* block, UInt64 size);
    void ApplyClassSubstitutions();
    void ReadThroughTypeTree(const ObjectEntry& entry, SerializedTypeEntry& type, TransferInstructionFlags flags, Object& object);
    void ReadBinary(const ObjectEntry& entry, TransferInstructionFlags flags, Object& object);
    // The store, opened again after ReleaseStore; false (logged) when the
    // path can no longer be opened.
    bool EnsureStore() const;

    dynamic_array<SerializedTypeEntry> m_Types;
    MemLabelId m_Label;
    UInt64 m_ReadOffset;
    UInt64 m_FileLength;
    dynamic_array<ObjectEntry> m_Objects;
    UInt8 m_ByteOrder;
    UInt32 m_Options;
    UInt8 m_TypeTreesPresent;
    SInt32 m_TargetPlatform;
    UInt32 m_Version;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    // A deque keeps entries in place while references are appended.
    std::deque<ExternalReference> m_Externals;
    mutable CacheReaderBase* m_Store;
    // What opens the store again: the path and block settings it was opened
    // with; an empty path for a store handed in.
    core::string m_StorePath;
    UInt64 m_StoreCacheSize;
    int m_StoreReaderFlag;
    ResourceImage* m_ResourceImages[3];
    std::atomic<SInt32> m_RefCount;
    core::string m_PathName;
    core::string m_EngineVersion;
    mutable size_t m_LastFoundObject;
};

// Node by node from the roots: byte size, version, field and type names, the
// align bit of the meta flags and the children in order.
bool TypeTreesEqual(const TypeTree& a, const TypeTree& b);
// The object's current layout.
void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags);
void ReportReadMismatch(const TypeRecord* type, SInt64 expectedSize, SInt64 readSize, Object* object);
// The class name of a script behaviour's live script, empty when its script
// is unknown or not loaded: the mismatch message names it. The scripting
// layer installs it.
typedef core::string (*ScriptBehaviourClassNameFunction)(Object& behaviour);
void SetScriptBehaviourClassNameFunction(ScriptBehaviourClassNameFunction function);
// The child reached by a dotted path of field names; a null iterator when none.
TypeTreeIterator FindChildByPath(TypeTreeIterator iterator, const char* path);

// Creates the block store a serialized file is read through.
CacheReaderBase* CreateSerializedFileStore(MemLabelId label, const core::string& path, UInt64 cacheSize, int readerFlag);
