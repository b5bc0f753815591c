/*
 * Opens a serialized file through a cached store, checks its header and metadata block, and then
 * reads single objects out of it by path ID. An InitializeRead call takes the store, reads the
 * header, lets the parser fill the tables for types, objects, script types and externals, and
 * finally remaps some class IDs. Objects point into the type table by index, and lookups rely on
 * the object table staying sorted by path ID. Reading an object picks a direct binary transfer or
 * one driven by the stored type tree. The store can be dropped between reads and is reopened on
 * demand, while the parsed tables stay in memory.
 */
#include "Runtime/Persistent/SerializedFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ResourceImage.h"

// CheckEngineVersion compares this with the string stored in a file that has no type trees, so the
// match must be exact to the last character.
const char* const kSerializedFileEngineVersion = "3042.7.5k2";

namespace
{
// The largest value 32 bits can hold. Object positions are stored in a UInt32, so nothing may end
// beyond this offset.
const UInt64 kMaxSerializedFileSize = 0xFFFFFFFFull;
const char* const kDefaultResourcesPath = "library/velmo default resources";

// A read cursor over the metadata block in the file's byte order. Any read
// past the block's end marks the cursor failed; failed reads give zeros.
struct MetadataCursor
{
    // Kept after reading starts because Align measures from the block's first byte, not from the
    // memory address.
    const UInt8* begin;
    const UInt8* p;
    const UInt8* end;
    bool swap;
    // Sticky: once set, no later read succeeds, so callers can do a run of reads and test this
    // once at the end.
    bool failed;

    UInt64 Left() const { return p < end ? static_cast<UInt64>(end - p) : 0; }
    // Compares sizes instead of forming p + n, so a huge n cannot push a pointer past the block
    // before the test.
    bool Need(UInt64 n)
    {
        if (failed || Left() < n)
        {
            failed = true;
            return false;
        }
        return true;
    }
    template<class T>
    T Read()
    {
        // The zero value is what a failed read returns, so callers must test failed before they
        // trust a zero.
        T value{};
        if (!Need(sizeof(T)))
            return value;
        memcpy(&value, p, sizeof(T));
        p += sizeof(T);
        if (swap)
            SwapEndianBytes(value);
        return value;
    }
    void Skip(UInt64 n)
    {
        if (Need(n))
            p += n;
    }
    // Rounds the position up to a multiple of 4 from the block's first byte.
    void Align()
    {
        // At offset 5 the remainder is 1 and the pad is 3, giving 8. At offset 8 the inner result
        // is 4, which the outer mask turns into 0, so an aligned position does not move.
        UInt64 pad = (4 - (static_cast<UInt64>(p - begin) & 3)) & 3;
        Skip(pad);
    }
    // Up to the NUL; a string without one runs past the block's end.
    core::string ReadString()
    {
        // This method does not go through Need, so it has to honour an earlier failure itself.
        if (failed)
            return core::string();
        const UInt8* s = p;
        while (p < end && *p)
            ++p;
        // The length is taken before the NUL is stepped over, so the terminator is consumed but is
        // not part of the text.
        core::string text(reinterpret_cast<const char*>(s), static_cast<size_t>(p - s));
        if (p < end)
            ++p;
        else
            failed = true;
        return text;
    }
    // Each word is swapped separately and the order of the four words stays as stored.
    void ReadWords(UInt32 (&words)[4])
    {
        for (UInt32& w : words)
            w = Read<UInt32>();
    }
};

// Gives null for -1 or when no registry exists. An ID the registry does not know yields a
// placeholder record, so a non-null result does not mean that the class can be created; callers
// look at the factory for that.
const TypeRecord* LookupClass(SInt32 classID)
{
    if (classID == -1)
        return nullptr;
    TypeRegistry* registry = GetTypeRegistryPtr();
    if (!registry)
        return nullptr;
    const TypeRecord* type = registry->FindTypeByPersistentID(classID);
    return type ? type : registry->GetTypeByPersistentIDOrPlaceholder(classID);
}

// Maps a null type back to -1, the counterpart of LookupClass, so unresolved types can be compared
// by ID like others.
SInt32 ClassIDOf(const TypeRecord* type)
{
    return type ? type->persistentTypeID : -1;
}

void LogInvalid(const core::string& path, const char* reason)
{
    ErrorString(FormatString("The serialized file '%s' is invalid: %s.", path.c_str(), reason).c_str());
}
}

// The metadata rules that depend on the format version, applied while the
// block is read.
class SerializedFileMetadataParser
{
public:
    // The file's version and byte order must be set before construction because both are copied
    // here. The block is borrowed and must outlive the parser.
    SerializedFileMetadataParser(SerializedFile& file, const UInt8* block, UInt64 size, UInt64 dataOffset, UInt64 dataLimit)
        : m_File(file), m_Cursor{ block, block, block + size, file.m_ByteOrder != 0, false }, m_Version(file.m_Version),
          m_DataOffset(dataOffset), m_DataLimit(dataLimit), m_ClassToType(kMemTempAlloc), m_TypeUsed(kMemTempAlloc)
    {
    }

    bool Parse();

private:
    bool Fail(const char* reason)
    {
        LogInvalid(m_File.m_PathName, reason);
        return false;
    }
    // A count must be non-negative and its entries, each at least
    // minimumEntrySize bytes, must fit in the rest of the block.
    bool CheckCount(SInt32 count, UInt64 minimumEntrySize, const char* what)
    {
        if (m_Cursor.failed)
            return Fail("the metadata ends early");
        // The sign is tested first, so the cast sees no negative number, and the 64-bit product of
        // a 32-bit count and a small size cannot wrap. With 100 bytes left, 10 entries of at least
        // 16 bytes need 160 and are refused before anything is reserved.
        if (count < 0 || static_cast<UInt64>(count) * minimumEntrySize > m_Cursor.Left())
        {
            ErrorString(FormatString("The serialized file '%s' is invalid: its %s count %d does not fit the metadata.",
                                     m_File.m_PathName.c_str(), what, count).c_str());
            return false;
        }
        return true;
    }
    bool ReadTypes();
    bool ReadType(int index);
    bool ReadObjects();
    bool ReadObject();
    bool ApplyOldObjectRules(ObjectEntry& object, SInt16 classID, UInt8 stripped, SInt16 scriptIndex);
    bool ExtractScriptReference(const ObjectEntry& object, const SerializedTypeEntry& type, SInt16& scriptIndex);
    bool CheckEngineVersion();
    bool ReadScriptTypes();
    bool ReadExternals();

    SerializedFile& m_File;
    MetadataCursor m_Cursor;
    UInt32 m_Version;
    UInt64 m_DataOffset;
    // First offset that object data may not reach: the file size from version 9 on, the start of
    // the metadata block below that.
    UInt64 m_DataLimit;
    // Used below version 16, where objects name their type by class ID and not by index.
    HashMap<SInt32, SInt32> m_ClassToType;
    // One flag per type entry read from the file. Variants appended later lie beyond its end and
    // are not tracked.
    dynamic_array<UInt8> m_TypeUsed;
};

// The stages follow the stored order and also depend on each other: objects need the type table,
// the engine check needs the object table and the tree flag, and the script type check needs the
// final type entries. On failure the file keeps the partly filled tables, and its destructor frees
// them.
bool SerializedFileMetadataParser::Parse()
{
    if (m_Version >= 7)
        m_File.m_EngineVersion = m_Cursor.ReadString();
    if (m_Version >= 8)
    {
        m_File.m_TargetPlatform = m_Cursor.Read<SInt32>();
        // Tested before the comparison, so a cut-off block is reported as such and not as a wrong
        // build target from a zero read.
        if (m_Cursor.failed)
            return Fail("the metadata ends early");
        if (m_File.m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            ErrorString(FormatString("The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                                     "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
                                     "File's Build target is: %d\n",
                                     m_File.m_TargetPlatform).c_str());
            return false;
        }
    }
    // Before version 13 there is no flag in the data and trees are taken as present, so ReadTypes
    // expects one after each entry.
    m_File.m_TypeTreesPresent = 1;
    if (m_Version >= 13)
        m_File.m_TypeTreesPresent = m_Cursor.Read<UInt8>() != 0 ? 1 : 0;

    if (!ReadTypes() || !ReadObjects())
        return false;
    if (!CheckEngineVersion())
        return false;
    if (m_Version >= 11 && !ReadScriptTypes())
        return false;
    if (!ReadExternals())
        return false;
    // The string is read and dropped; it still has to be consumed for the leftover test below to
    // hold.
    if (m_Version >= 5)
        m_Cursor.ReadString();
    if (m_Cursor.failed)
        return Fail("the metadata ends early");
    // The block must be used up exactly. Leftover bytes mean the fields were read with a different
    // layout than they were written.
    if (m_Cursor.p != m_Cursor.end)
        return Fail("the metadata has bytes left over");
    return true;
}

bool SerializedFileMetadataParser::ReadTypes()
{
    SInt32 count = m_Cursor.Read<SInt32>();
    // Up to version 15 an empty type table is refused. ReadObject relies on this when it falls
    // back to entry 0 for an unmapped class ID.
    if (m_Version <= 15 && !m_Cursor.failed && count <= 0)
    {
        ErrorString("Unable to load type information from this file.");
        return false;
    }
    if (!CheckCount(count, 4, "type"))
        return false;
    m_File.m_Types.reserve(static_cast<size_t>(count));
    // Flags start at zero, meaning that no object has claimed the entry yet.
    m_TypeUsed.resize_initialized(static_cast<size_t>(count));
    for (SInt32 i = 0; i < count; ++i)
        if (!ReadType(i))
            return false;
    return true;
}

bool SerializedFileMetadataParser::ReadType(int index)
{
    SInt32 classID = m_Cursor.Read<SInt32>();
    // Added to the table before the remaining fields are read, so a tree allocated below is
    // already owned by the file if a later step fails.
    SerializedTypeEntry& entry = m_File.m_Types.emplace_back();
    entry.storedClassID = classID;
    if (m_Version >= 16)
        entry.stripped = m_Cursor.Read<UInt8>();
    if (m_Version >= 17)
        entry.scriptTypeIndex = m_Cursor.Read<SInt16>();
    if (m_Version >= 13)
    {
        // The script hash is present just for class IDs -1 and 114. Reading it for others would
        // shift everything that follows.
        if (classID == -1 || classID == 114)
            m_Cursor.ReadWords(entry.scriptID.hashData.u32);
        m_Cursor.ReadWords(entry.oldTypeHash.hashData.u32);
    }
    // Stops here so that zeros from a short read are not looked up as a class ID.
    if (m_Cursor.failed)
        return Fail("the metadata ends inside a type entry");
    // Below version 16 any negative ID counts as unresolved and leaves the type null; the first
    // object using the entry then supplies the class in ApplyOldObjectRules.
    entry.type = LookupClass(m_Version < 16 && classID < 0 ? -1 : classID);
    if (m_File.m_TypeTreesPresent)
    {
        entry.tree = VELMO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        // The tree reader moves a copy of the position, which is written back once the tree has
        // been read in full.
        const UInt8* cursor = m_Cursor.p;
        if (!ReadTypeTree(*entry.tree, &cursor, m_Cursor.end, static_cast<int>(m_Version), m_Cursor.swap))
            return Fail("a stored type tree cannot be read");
        m_Cursor.p = cursor;
    }
    if (m_Version < 16)
    {
        // If a class ID occurs twice, the later entry wins: insert leaves the existing value
        // alone, so it is overwritten by hand.
        auto inserted = m_ClassToType.insert(classID, index);
        if (!inserted.second)
            inserted.first->value = index;
    }
    return true;
}

bool SerializedFileMetadataParser::ReadObjects()
{
    // Versions 7 to 13 have four bytes here that are stepped over unread.
    if (m_Version >= 7 && m_Version <= 13)
        m_Cursor.Skip(4);
    SInt32 count = m_Cursor.Read<SInt32>();
    // Sixteen bytes cover a 32-bit path ID and three 32-bit fields, a lower bound that holds for
    // the entry of every version read here.
    if (!CheckCount(count, 16, "object"))
        return false;
    m_File.m_Objects.reserve(static_cast<size_t>(count));
    for (SInt32 i = 0; i < count; ++i)
        if (!ReadObject())
            return false;

    // Lookups are binary searches by path id: sort the table and refuse a
    // path id that is stored twice.
    dynamic_array<ObjectEntry>& objects = m_File.m_Objects;
    std::stable_sort(objects.begin(), objects.end(), [](const ObjectEntry& a, const ObjectEntry& b) { return a.pathID < b.pathID; });
    // After sorting, equal path IDs are neighbours, so one pass over adjacent pairs finds them
    // all.
    for (size_t i = 1; i < objects.size(); ++i)
    {
        if (objects[i].pathID == objects[i - 1].pathID)
        {
            ErrorString(FormatString("The serialized file '%s' is invalid: path ID %lld is stored twice.", m_File.m_PathName.c_str(),
                                     static_cast<long long>(objects[i].pathID)).c_str());
            return false;
        }
    }
    return true;
}

bool SerializedFileMetadataParser::ReadObject()
{
    ObjectEntry object;
    // From version 14 path IDs are 64 bits wide and aligned to 4 within the block. Older ones are
    // signed 32-bit values, so negative IDs stay negative when widened.
    if (m_Version >= 14)
    {
        m_Cursor.Align();
        object.pathID = m_Cursor.Read<SInt64>();
    }
    else
    {
        object.pathID = m_Cursor.Read<SInt32>();
    }
    UInt32 byteStart = m_Cursor.Read<UInt32>();
    object.byteSize = m_Cursor.Read<UInt32>();
    UInt32 type = m_Cursor.Read<UInt32>();
    SInt16 classID = -1;
    if (m_Version <= 15)
        classID = m_Cursor.Read<SInt16>();
    // These two bytes are stepped over so that the next entry starts at the right place.
    if (m_Version <= 10)
        m_Cursor.Skip(2);
    SInt16 scriptIndex = -1;
    if (m_Version >= 11 && m_Version <= 16)
        scriptIndex = m_Cursor.Read<SInt16>();
    UInt8 stripped = 0;
    if (m_Version == 15 || m_Version == 16)
        stripped = m_Cursor.Read<UInt8>();
    // One test covers all the reads above, before any of the values is used.
    if (m_Cursor.failed)
        return Fail("the metadata ends inside an object entry");

    // Computed in 64 bits so the sums cannot wrap. With a data offset of 4096, a byteStart of 256
    // and a size of 100, the object covers 4352 up to 4452; an end equal to the data limit is
    // still accepted.
    UInt64 start = m_DataOffset + byteStart;
    UInt64 end = start + object.byteSize;
    if (end > kMaxSerializedFileSize || end > m_DataLimit)
    {
        ErrorString(FormatString("The serialized file '%s' is invalid: object %lld lies outside the file's data.", m_File.m_PathName.c_str(),
                                 static_cast<long long>(object.pathID)).c_str());
        return false;
    }
    // The cast loses nothing, since the end was checked against the 32-bit maximum. From here on
    // byteStart counts from the start of the serialized file, and readers add only m_ReadOffset.
    object.byteStart = static_cast<UInt32>(start);

    // From version 16 the field is an index into the type table and must be in range, because
    // later code uses it unchecked. Below that it is a class ID to be mapped.
    if (m_Version >= 16)
    {
        if (type >= m_File.m_Types.size())
            return Fail("an object names a type entry that does not exist");
        object.typeIndex = type;
    }
    else
    {
        SInt32* mapped = m_ClassToType.find_value(static_cast<SInt32>(type));
        // An ID without an entry falls back to entry 0. ApplyOldObjectRules then compares that
        // entry's class with the object's own class ID and moves the object to a variant if they
        // differ.
        object.typeIndex = mapped ? static_cast<UInt32>(*mapped) : 0;
    }
    if (m_Version <= 16 && !ApplyOldObjectRules(object, classID, stripped, scriptIndex))
        return false;
    m_File.m_Objects.push_back(object);
    return true;
}

// Up to version 16 the stripped flag, script index or class may be stored per object. This moves
// them into the type entry the object uses, splitting off variants where objects that share an
// entry disagree.
bool SerializedFileMetadataParser::ApplyOldObjectRules(ObjectEntry& object, SInt16 classID, UInt8 stripped, SInt16 scriptIndex)
{
    dynamic_array<SerializedTypeEntry>& types = m_File.m_Types;
    if (m_Version < 16)
    {
        SerializedTypeEntry& entry = types[object.typeIndex];
        // The entry had no usable class, so the first object that reaches it decides which one it
        // gets.
        if (!entry.type || entry.type->persistentTypeID == -1)
        {
            entry.type = LookupClass(classID);
            // With this at 0, ReadObject does not generate a current tree to compare with the
            // stored one.
            entry.compareNeeded = 0;
        }
        else if (entry.type->persistentTypeID != classID)
        {
            // Adding a variant can reallocate the table, so entry must not be used after this
            // call; the result is an index for that reason.
            int variant = m_File.FindOrAddTypeVariant(LookupClass(classID), stripped, scriptIndex, static_cast<int>(object.typeIndex));
            types[variant].compareNeeded = 0;
            object.typeIndex = static_cast<UInt32>(variant);
        }
    }
    // Up to version 10 an object's script index is not in the metadata. It has to be dug out of
    // the object's data, which needs the stored tree to find the field.
    if (m_Version <= 10 && ClassIDOf(types[object.typeIndex].type) == 114)
    {
        if (!types[object.typeIndex].tree || !ExtractScriptReference(object, types[object.typeIndex], scriptIndex))
        {
            ErrorString("Script extraction failure");
            return false;
        }
    }
    // The first object to use a stored entry stamps its flag and script index on it. Later objects
    // are compared with these values.
    if (object.typeIndex < m_TypeUsed.size() && !m_TypeUsed[object.typeIndex])
    {
        m_TypeUsed[object.typeIndex] = 1;
        types[object.typeIndex].stripped = stripped;
        types[object.typeIndex].scriptTypeIndex = scriptIndex;
    }
    SerializedTypeEntry& entry = types[object.typeIndex];
    // Objects sharing an entry must agree on the stripped flag. A difference makes the file
    // invalid, whereas a different script index just leads to a variant.
    if (entry.stripped != stripped)
    {
        ErrorString(FormatString("Invalid serialized file. File: \"%s\"", m_File.m_PathName.c_str()).c_str());
        return false;
    }
    // If two objects of class 114 share an entry and have script indexes 0 and 1, the first stamps
    // 0 on the entry and the second is moved to a variant with index 1.
    if (entry.scriptTypeIndex != scriptIndex)
        object.typeIndex = static_cast<UInt32>(m_File.FindOrAddTypeVariant(entry.type, stripped, scriptIndex, static_cast<int>(object.typeIndex)));
    return true;
}

// The script reference of an old script behaviour, read from its data
// (never past the object's bytes), as an index of the script type table.
bool SerializedFileMetadataParser::ExtractScriptReference(const ObjectEntry& object, const SerializedTypeEntry& type, SInt16& scriptIndex)
{
    CachedReader reader;
    // Reads from the store, so m_Store and m_ReadOffset have to be set before the metadata is
    // parsed.
    reader.InitRead(*m_File.m_Store, m_File.m_ReadOffset + object.byteStart, object.byteSize);
    SInt32 fileIndex = 0;
    SInt64 pathID = 0;
    const bool found = FindScriptReferenceInObjectData(*type.tree, m_File.m_ReadOffset + object.byteStart, reader, m_Cursor.swap, fileIndex, pathID);
    reader.End();
    if (!found)
        return false;
    const ScriptTypeReference reference{ fileIndex, pathID };
    dynamic_array<ScriptTypeReference>& scripts = m_File.m_ScriptTypes;
    size_t i = 0;
    // Objects with the same script share one table slot; a new slot is added when the search
    // reaches the end.
    while (i < scripts.size() && !(scripts[i] == reference))
        ++i;
    if (i == scripts.size())
    {
        // Indexes are kept in an SInt16. Refusing to grow past 0x7FFF entries keeps the highest
        // index at 32766.
        if (scripts.size() >= 0x7FFF)
            return false;
        scripts.push_back(reference);
    }
    scriptIndex = static_cast<SInt16>(i);
    return true;
}

// Without type trees the data can be read just with the layout compiled into this program, so the
// writing engine must match. Files with trees, files without objects and the builtin resources are
// let through.
bool SerializedFileMetadataParser::CheckEngineVersion()
{
    if (m_File.m_Objects.empty() || m_File.m_TypeTreesPresent || m_File.IsBuiltinResourcesFile())
        return true;
    const core::string& stored = m_File.m_EngineVersion;
    size_t newline = stored.find('\n');
    // If the stored text has a newline, the part after the first one must be exactly "2" and the
    // part before it is ignored. Without a newline the whole text must equal the expected version.
    bool ok = newline != core::string::npos ? strcmp(stored.c_str() + newline + 1, "2") == 0 : stored == kSerializedFileEngineVersion;
    if (ok)
        return true;
    ErrorString(FormatString("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.", m_File.m_PathName.c_str(),
                             kSerializedFileEngineVersion, stored.c_str()).c_str());
    return false;
}

bool SerializedFileMetadataParser::ReadScriptTypes()
{
    SInt32 count = m_Cursor.Read<SInt32>();
    // Eight bytes is the smallest entry: a 32-bit file index and a 32-bit path ID.
    if (!CheckCount(count, 8, "script type"))
        return false;
    dynamic_array<ScriptTypeReference>& scripts = m_File.m_ScriptTypes;
    // Leaving the slots uninitialized is fine because the loop writes both fields of each one;
    // after a failed read they hold zeros.
    scripts.resize_uninitialized(static_cast<size_t>(count));
    for (SInt32 i = 0; i < count; ++i)
    {
        scripts[i].fileIndex = m_Cursor.Read<SInt32>();
        if (m_Version >= 14)
        {
            m_Cursor.Align();
            scripts[i].pathID = m_Cursor.Read<SInt64>();
        }
        else
        {
            scripts[i].pathID = m_Cursor.Read<SInt32>();
        }
    }
    // Type entries name script types by index; an index outside the table
    // is no reference.
    for (SerializedTypeEntry& type : m_File.m_Types)
        if (type.scriptTypeIndex >= count || type.scriptTypeIndex < -1)
            return Fail("a type entry names a script type that does not exist");
    return !m_Cursor.failed || Fail("the metadata ends inside the script types");
}

bool SerializedFileMetadataParser::ReadExternals()
{
    SInt32 count = m_Cursor.Read<SInt32>();
    // One byte is the least an entry can take: the NUL of an empty path name.
    if (!CheckCount(count, 1, "external reference"))
        return false;
    // Stops at the first failed read, so a large count does not fill the table with empty
    // references.
    for (SInt32 i = 0; i < count && !m_Cursor.failed; ++i)
    {
        ExternalReference reference;
        // The string in front of the GUID is consumed and dropped.
        if (m_Version >= 6)
            m_Cursor.ReadString();
        if (m_Version >= 5)
        {
            m_Cursor.ReadWords(reference.guid.data);
            reference.type = m_Cursor.Read<SInt32>();
        }
        reference.pathName = m_Cursor.ReadString();
        m_File.m_Externals.push_back(reference);
    }
    return !m_Cursor.failed || Fail("the metadata ends inside the external references");
}

// The reference count starts at 1, so the creator holds a reference and gives it up through
// Release.
SerializedFile::SerializedFile(MemLabelId label)
    : m_Types(label), m_Label(label), m_ReadOffset(0), m_FileLength(0), m_Objects(label), m_ByteOrder(0), m_Options(0),
      m_TypeTreesPresent(0), m_TargetPlatform(kBuildNoTargetPlatform), m_Version(0), m_ScriptTypes(label), m_Store(nullptr),
      m_StoreCacheSize(0), m_StoreReaderFlag(0), m_ResourceImages{ nullptr, nullptr, nullptr }, m_RefCount(1), m_LastFoundObject(0)
{
}

// The file owns its store, the resource images and all type trees. Variants hold their own copies
// of a tree, so none is deleted twice.
SerializedFile::~SerializedFile()
{
    if (m_Store)
        VELMO_DELETE(m_Store, m_Label);
    for (ResourceImage*& image : m_ResourceImages)
    {
        if (image)
            VELMO_DELETE(image, kMemFile);
        image = nullptr;
    }
    for (SerializedTypeEntry& type : m_Types)
        if (type.tree)
            VELMO_DELETE(type.tree, kMemTypeTree);
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so the thread that sees 1 held the last
    // reference. The acquire-release order makes the other threads' earlier writes visible before
    // destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied first because the member is gone once the destructor has run, and the label is
        // still needed to free the memory.
        MemLabelId label = m_Label;
        this->~SerializedFile();
        FreeWithLabel(this, label);
    }
}

// Takes ownership of the images whatever the outcome. If the store opens they pass to the file,
// otherwise they are deleted here.
int SerializedFile::InitializeRead(const core::string& path, ResourceImage* images[3], UInt64 cacheSize, int readerFlag, UInt32 options,
                                   UInt64 readOffset, SInt64 length)
{
    m_PathName = path;
    CacheReaderBase* store = CreateSerializedFileStore(m_Label, path, cacheSize, readerFlag);
    if (!store)
    {
        for (int i = 0; i < 3; ++i)
            if (images && images[i])
                VELMO_DELETE(images[i], kMemFile);
        ErrorString(FormatString("The serialized file '%s' cannot be opened.", path.c_str()).c_str());
        return kSerializedFileLoadInvalid;
    }
    const int result = InitializeReadFromStore(store, images, options, readOffset, length);
    // Recorded even if loading failed. A non-empty store path is what lets ReleaseStore drop the
    // store and EnsureStore build the same one again.
    m_StorePath = path;
    m_StoreCacheSize = cacheSize;
    m_StoreReaderFlag = readerFlag;
    return result;
}

void SerializedFile::ReleaseStore()
{
    // A store that was handed in directly has no path to reopen it from, so it is kept.
    if (m_Store == nullptr || m_StorePath.empty())
        return;
    VELMO_DELETE(m_Store, m_Label);
    m_Store = nullptr;
}

// Must succeed before m_Store is used for object data, since ReleaseStore may have set it to null.
// It is const because reopening changes nothing that the parsed tables describe.
bool SerializedFile::EnsureStore() const
{
    if (m_Store)
        return true;
    if (!m_StorePath.empty())
        m_Store = CreateSerializedFileStore(m_Label, m_StorePath, m_StoreCacheSize, m_StoreReaderFlag);
    if (m_Store == nullptr)
        ErrorString(FormatString("The serialized file '%s' cannot be opened.", m_PathName.c_str()).c_str());
    return m_Store != nullptr;
}

// Store and images are taken over before the first check, so the destructor frees them even if
// this returns an error.
int SerializedFile::InitializeReadFromStore(CacheReaderBase* store, ResourceImage* images[3], UInt32 options, UInt64 readOffset, SInt64 length)
{
    m_Store = store;
    for (int i = 0; i < 3; ++i)
        m_ResourceImages[i] = images ? images[i] : nullptr;
    if (m_PathName.empty())
        m_PathName = store->GetPathName();
    m_ReadOffset = readOffset;
    UInt64 storeLength = store->GetFileLength();
    // The limit applies to the whole store, including whatever lies in front of readOffset.
    if (storeLength > kMaxSerializedFileSize)
    {
        ErrorString(FormatString("Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
                                 FormatBytes(static_cast<int64_t>(storeLength)).c_str(), static_cast<unsigned long long>(storeLength), m_PathName.c_str(),
                                 FormatBytes(static_cast<int64_t>(kMaxSerializedFileSize)).c_str(), static_cast<unsigned long long>(kMaxSerializedFileSize)).c_str());
        return kSerializedFileLoadTooLarge;
    }
    // A negative length means up to the end of the store: 1000 bytes with an offset of 200 give
    // 800. An offset past the end gives 0, which the header check then refuses.
    if (length >= 0)
        m_FileLength = static_cast<UInt64>(length);
    else
        m_FileLength = storeLength > readOffset ? storeLength - readOffset : 0;
    m_Options = options | kSerializedFileOpenedOption;
    // A provisional value from the options. A successful header read replaces it with the byte
    // stored in the file.
    m_ByteOrder = (m_Options & kSwapEndianess) ? 1 : 0;
    int result = ReadHeaderAndMetadata();
    // Needs a successful parse, because it uses each object's type index without a range check.
    if (result == kSerializedFileLoadSuccess)
        ApplyClassSubstitutions();
    return result;
}

// Handles two layouts. From version 9 the metadata follows the header and the byte order is in the
// header; before that the metadata sits at the end of the file and its first byte is the byte
// order.
int SerializedFile::ReadHeaderAndMetadata()
{
    UInt64 storeLength = m_Store->GetFileLength();
    if (m_FileLength < kSerializedFileHeaderSize || m_ReadOffset + kSerializedFileHeaderSize > storeLength)
    {
        LogInvalid(m_PathName, "it is shorter than its header");
        return kSerializedFileLoadInvalid;
    }
    UInt8 header[kSerializedFileHeaderSize];
    ReadFileCache(*m_Store, header, m_ReadOffset, kSerializedFileHeaderSize);
    UInt32 words[4];
    memcpy(words, header, 16);
    for (UInt32& w : words)
        w = SwapEndianUInt32(w); // the header is always big-endian
    // Widened to 64 bits so that sums such as the header size plus the metadata size cannot wrap
    // in the checks below.
    const UInt64 metadataSize = words[0], fileSize = words[1], dataOffset = words[3];
    m_Version = words[2];
    if (metadataSize == 0xFFFFFFFFull || m_Version == 1)
    {
        LogInvalid(m_PathName, "its header is damaged");
        return kSerializedFileLoadInvalid;
    }
    // Returned without a message and with its own code, before the sizes are looked at, so the
    // caller can tell a newer format from a damaged file.
    if (m_Version > kSerializedFileMaxVersion)
        return kSerializedFileLoadVersionTooNew;

    UInt64 metadataStart, dataLimit, usedDataOffset;
    if (m_Version >= 9)
    {
        if (dataOffset > fileSize || m_ReadOffset + fileSize > storeLength || fileSize == 0 || fileSize == 0xFFFFFFFFull)
        {
            LogInvalid(m_PathName, "its header gives sizes the file does not have");
            return kSerializedFileLoadInvalid;
        }
        if (kSerializedFileHeaderSize + metadataSize > fileSize)
        {
            LogInvalid(m_PathName, "its metadata is larger than the file");
            return kSerializedFileLoadInvalid;
        }
        m_ByteOrder = header[16];
        metadataStart = kSerializedFileHeaderSize;
        dataLimit = fileSize;
        usedDataOffset = dataOffset;
    }
    else
    {
        // A zero metadata size is refused here, which also keeps the subtraction of the byte order
        // byte further down from going below zero.
        if (metadataSize == 0 || fileSize < metadataSize || m_ReadOffset + fileSize > storeLength)
        {
            LogInvalid(m_PathName, "its header gives sizes the file does not have");
            return kSerializedFileLoadInvalid;
        }
        // With a file size of 1000 and a metadata size of 200, the block starts at 800. Byte 800
        // is the byte order, the parser gets the 199 bytes after it, and object data must end by
        // 800.
        metadataStart = fileSize - metadataSize;
        ReadFileCache(*m_Store, &m_ByteOrder, m_ReadOffset + metadataStart, 1);
        dataLimit = metadataStart;
        // In this layout object offsets already count from the start of the file.
        usedDataOffset = 0;
    }
    if (m_ByteOrder > 1)
    {
        LogInvalid(m_PathName, "its byte order is neither 0 nor 1");
        return kSerializedFileLoadInvalid;
    }

    // Below version 9 the first byte of the block is the byte order.
    const UInt64 skip = m_Version >= 9 ? 0 : 1;
    dynamic_array<UInt8> block(kMemTempAlloc);
    block.resize_uninitialized(static_cast<size_t>(metadataSize - skip));
    // The block can be empty from version 9 on. Nothing is read then, and the parser fails at its
    // first field.
    if (!block.empty())
        ReadFileCache(*m_Store, block.data(), m_ReadOffset + metadataStart + skip, block.size());
    SerializedFileMetadataParser parser(*this, block.data(), block.size(), usedDataOffset, dataLimit);
    return parser.Parse() ? kSerializedFileLoadSuccess : kSerializedFileLoadInvalid;
}

// Redirects objects of certain classes to another class by giving them a different type entry. The
// stored entry is left as it is, and the object's bytes are not touched.
void SerializedFile::ApplyClassSubstitutions()
{
    for (ObjectEntry& object : m_Objects)
    {
        const SerializedTypeEntry& entry = m_Types[object.typeIndex];
        if (!entry.type)
            continue;
        SInt32 id = entry.type->persistentTypeID;
        SInt32 target;
        switch (id)
        {
            case 241: target = 240; break;
            case 243: target = 273; break;
            case 245: target = 272; break;
            case 1011:
            case 1012: target = 319; break;
            case 1046:
            case 1052:
            case 1053:
            case 1054: target = 1055; break;
            // Zero means keep the class, while IDs below -1 become -1 and so get a null type.
            default: target = id < -1 ? -1 : 0; break;
        }
        // A script behaviour becomes class 218 if its script is path ID 12000 in the default
        // resources, recognised by path name or by GUID.
        if (id == 114 && entry.scriptTypeIndex >= 0 && static_cast<size_t>(entry.scriptTypeIndex) < m_ScriptTypes.size())
        {
            const ScriptTypeReference& script = m_ScriptTypes[entry.scriptTypeIndex];
            if (script.fileIndex >= 1 && static_cast<size_t>(script.fileIndex) <= m_Externals.size() && script.pathID == 12000)
            {
                // File indexes of externals start at 1, so index 1 is the first element of the
                // table.
                const ExternalReference& external = m_Externals[script.fileIndex - 1];
                if (external.pathName == kDefaultResourcesPath || external.guid == GUID(0, 0, 14, 0))
                    target = 218;
            }
        }
        if (target == 0)
            continue;
        const TypeRecord* newType = target == -1 ? nullptr : LookupClass(target);
        // No source is passed, so a newly added entry has neither hash nor tree and its objects
        // are read with the current binary layout. The call may move the table, so entry must not
        // be used after it.
        object.typeIndex = static_cast<UInt32>(FindOrAddTypeVariant(newType, entry.stripped, -1, -1));
    }
}

// Returns a pointer into the object table, or null if the path ID is not there. Callers use it for
// a short time and do not own it.
const ObjectEntry* SerializedFile::FindObject(SInt64 pathID) const
{
    // Whole-file loads ask in table order: try the entries after the last hit.
    const size_t hint = m_LastFoundObject;
    // The last hit itself and the one after it are tried. After a hit at 4, entries 4 and 5 are
    // compared before the binary search; the bound on i also covers an empty table.
    for (size_t i = hint; i < hint + 2 && i < m_Objects.size(); ++i)
        if (m_Objects[i].pathID == pathID)
            return &m_Objects[m_LastFoundObject = i];
    const ObjectEntry* it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                                             [](const ObjectEntry& e, SInt64 id) { return e.pathID < id; });
    if (it == m_Objects.end() || it->pathID != pathID)
        return nullptr;
    m_LastFoundObject = static_cast<size_t>(it - m_Objects.begin());
    return it;
}

const TypeRecord* SerializedFile::GetClassOfObject(SInt64 pathID) const
{
    const ObjectEntry* entry = FindObject(pathID);
    // Null stands both for an unknown path ID and for an object whose class could not be resolved.
    return entry ? m_Types[entry->typeIndex].type : nullptr;
}

// Appends without clearing the output, in ascending path ID order. Types without a factory, such
// as unresolved ones, are left out.
void SerializedFile::GetInstantiablePathIDs(dynamic_array<SInt64>& out) const
{
    for (const ObjectEntry& entry : m_Objects)
    {
        const TypeRecord* type = m_Types[entry.typeIndex].type;
        if (type && type->factory)
            out.push_back(entry.pathID);
    }
}

bool SerializedFile::GetProduceInfo(SInt64 pathID, ProduceInfo& out) const
{
    const ObjectEntry* entry = FindObject(pathID);
    if (!entry)
        return false;
    const SerializedTypeEntry& type = m_Types[entry->typeIndex];
    out.type = type.type;
    // A file index of -1 tells the caller that there is no script.
    out.script = ScriptTypeReference{ -1, 0 };
    if (type.scriptTypeIndex >= 0 && static_cast<size_t>(type.scriptTypeIndex) < m_ScriptTypes.size())
        out.script = m_ScriptTypes[type.scriptTypeIndex];
    out.label = m_Label;
    // Mirrors the rule in ReadObject: big-endian data can be read just through a stored tree, so
    // without one the object is reported as unreadable.
    out.readable = !IsBigEndian() || type.tree != nullptr;
    return true;
}

// Copies the object's bytes as stored, with no byte swapping. If this returns false, the output is
// left unchanged.
bool SerializedFile::ReadObjectBytes(SInt64 pathID, dynamic_array<UInt8>& out) const
{
    const ObjectEntry* entry = FindObject(pathID);
    if (!entry || !EnsureStore())
        return false;
    out.resize_uninitialized(entry->byteSize);
    if (entry->byteSize)
        ReadFileCache(*m_Store, out.data(), m_ReadOffset + entry->byteStart, entry->byteSize);
    return true;
}

// Finds or appends a type entry with the given class, stripped flag and script index, and returns
// its index. Appending can reallocate m_Types, so references to entries held by the caller may no
// longer be valid.
int SerializedFile::FindOrAddTypeVariant(const TypeRecord* type, UInt8 stripped, SInt16 scriptTypeIndex, int sourceIndex)
{
    const SInt32 id = ClassIDOf(type);
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedTypeEntry& entry = m_Types[i];
        if (ClassIDOf(entry.type) != id || entry.stripped != stripped || entry.scriptTypeIndex != scriptTypeIndex)
            continue;
        // A match counts if there is no source or if the source has the same class. With a source
        // of another class a new entry is added, so that it can carry that source's hash and tree.
        if (sourceIndex < 0 || ClassIDOf(m_Types[sourceIndex].type) == id)
            return static_cast<int>(i);
    }
    SerializedTypeEntry variant;
    variant.type = type;
    variant.storedClassID = id;
    variant.stripped = stripped;
    variant.scriptTypeIndex = scriptTypeIndex;
    // Hash and tree are taken over together, and just from a source whose hash is valid.
    if (sourceIndex >= 0 && m_Types[sourceIndex].oldTypeHash.IsValid())
    {
        const SerializedTypeEntry& source = m_Types[sourceIndex];
        variant.oldTypeHash = source.oldTypeHash;
        if (source.tree)
        {
            // A separate copy, because the destructor deletes the tree of each entry.
            variant.tree = VELMO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
            *variant.tree = *source.tree;
        }
    }
    // From here on the table's entry owns the copied tree. The source reference above must not be
    // used after this, as the table may move.
    m_Types.push_back(variant);
    return static_cast<int>(m_Types.size() - 1);
}

// Fills an existing object from its stored bytes. outTree receives a borrowed pointer that stays
// owned by the file, and outSafe becomes true just when the data was read through the type tree.
bool SerializedFile::ReadObject(SInt64 pathID, int mode, bool persistent, TypeTree** outTree, bool* outSafe, Object& object)
{
    if (outSafe)
        *outSafe = false;
    if (outTree)
        *outTree = nullptr;
    const ObjectEntry* entry = FindObject(pathID);
    if (!entry || !EnsureStore())
        return false;
    SerializedTypeEntry& type = m_Types[entry->typeIndex];
    // The layout state is -1 until compared, then 0 for equal or 1 for different. It is kept in
    // the type entry, so the cost of generating a tree is paid once per entry and not per object.
    if (m_TypeTreesPresent && type.compareNeeded && type.layoutState == -1)
    {
        if (type.tree)
        {
            // Describes the layout the object has in this program, which is compared with the
            // stored one and then thrown away.
            TypeTree current(kMemTempAlloc);
            GenerateTypeTree(object, current, static_cast<TransferInstructionFlags>(m_Options | kGenerateTypeTreeForComparison));
            type.layoutState = TypeTreesEqual(*type.tree, current) ? 0 : 1;
        }
        else
        {
            type.layoutState = 1;
        }
    }

    TransferInstructionFlags flags = static_cast<TransferInstructionFlags>(m_Options | kReadWriteFromSerializedFile);
    if (IsBigEndian())
        flags = flags | kSwapEndianess;
    if (mode == 1)
        flags = flags | kThreadedSerialization;

    // Data in the other byte order is read through its stored tree, which
    // swaps every value; without a tree it cannot be read here.
    const bool throughTree = type.tree && (type.layoutState != 0 || IsBigEndian());
    // The tree path is also taken while the state is still -1, as for an entry whose comparison
    // was turned off. So a big-endian object that gets here has no tree at all.
    if (!throughTree && IsBigEndian())
    {
        ErrorString(FormatString("The object with path ID %lld of '%s' is stored in big-endian byte order without a type tree and cannot be read.",
                                 static_cast<long long>(pathID), m_PathName.c_str()).c_str());
        return false;
    }
    object.SetIsPersistent(persistent);
    if (throughTree)
    {
        ReadThroughTypeTree(*entry, type, flags, object);
        if (outSafe)
            *outSafe = true;
    }
    else
    {
        ReadBinary(*entry, flags, object);
    }
    if (outTree)
        *outTree = type.tree;
    // Set after the transfer, so that the value holds whatever the transfer did to the hide flags.
    if (IsBuiltinResourcesFile())
        object.SetHideFlags(63);
    return true;
}

void SerializedFile::ReadThroughTypeTree(const ObjectEntry& entry, SerializedTypeEntry& type, TransferInstructionFlags flags, Object& object)
{
    // The stored layout may lack fields that the object has now. The transfer does not fill those,
    // so the object is reset first.
    object.Reset();
    const UInt64 position = m_ReadOffset + entry.byteStart;
    TypeTreeReader reader(flags, m_Label);
    reader.InitRead(type.tree->Root(), *m_Store, position, entry.byteSize);
    reader.GetCachedReader().SetActiveResourceImages(m_ResourceImages);
    object.VirtualRedirectTransfer(reader);
    // Asked before End closes the reader. A damaged read makes the byte count meaningless, so it
    // is not reported as a mismatch.
    const bool damaged = reader.IsCorrupted() || reader.GetCachedReader().IsOutOfBounds();
    const UInt64 read = reader.End() - position;
    // Just reading too much is reported: for a size of 100, a count of 104 gives a message and 96
    // does not, since a changed layout may leave stored data unused.
    if (!damaged && read > entry.byteSize)
        ReportReadMismatch(type.type, entry.byteSize, static_cast<SInt64>(read), &object);
}

void SerializedFile::ReadBinary(const ObjectEntry& entry, TransferInstructionFlags flags, Object& object)
{
    const UInt64 position = m_ReadOffset + entry.byteStart;
    BinaryStreamReader reader(flags, m_Label);
    CachedReader& cache = reader.GetCachedReader();
    cache.InitRead(*m_Store, position, entry.byteSize);
    cache.SetActiveResourceImages(m_ResourceImages);
    object.VirtualRedirectTransfer(reader);
    const bool damaged = cache.IsOutOfBounds();
    const UInt64 read = cache.End() - position;
    // Here the count must match exactly, so both 96 and 104 bytes for a size of 100 are reported.
    // Without a tree, any difference means that the layouts disagree.
    if (!damaged && read != entry.byteSize)
        ReportReadMismatch(m_Types[entry.typeIndex].type, entry.byteSize, static_cast<SInt64>(read), &object);
}

// Decides whether stored data can be read directly. Names, types, sizes, versions and nesting must
// match at each node.
bool TypeTreesEqual(const TypeTree& a, const TypeTree& b)
{
    // Depth-first arrays with equal levels node by node have the same shape.
    const size_t count = a.GetNodeCount();
    if (count != b.GetNodeCount())
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const TypeTreeNode& x = a.GetNode(i);
        const TypeTreeNode& y = b.GetNode(i);
        // Of the meta flags, the XOR and mask compare just the alignment bit, since padding
        // changes where the next bytes are; other flag differences are ignored.
        if (x.m_Level != y.m_Level || x.m_ByteSize != y.m_ByteSize || x.m_Version != y.m_Version ||
            ((x.m_MetaFlag ^ y.m_MetaFlag) & kAlignBytesFlag) != 0)
            return false;
        // Each tree has its own string offsets, so the texts are compared and not the offsets.
        if (strcmp(a.GetString(x.m_NameStrOffset), b.GetString(y.m_NameStrOffset)) != 0 ||
            strcmp(a.GetString(x.m_TypeStrOffset), b.GetString(y.m_TypeStrOffset)) != 0)
            return false;
    }
    return true;
}

void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags)
{
    GenerateObjectTypeTree(object, tree, flags);
}

namespace
{
// Stays null until a function is registered; the mismatch message then does without a script class
// name.
ScriptBehaviourClassNameFunction s_ScriptBehaviourClassName = nullptr;
}

void SetScriptBehaviourClassNameFunction(ScriptBehaviourClassNameFunction function)
{
    s_ScriptBehaviourClassName = function;
}

// Builds the message by how much is known: a script behaviour, no type at all, a class with a
// factory, or a placeholder with nothing but its type ID.
void ReportReadMismatch(const TypeRecord* type, SInt64 expectedSize, SInt64 readSize, Object* object)
{
    // Without an object the message is logged with instance ID 0.
    const int id = object ? object->GetInstanceID() : 0;
    const int read = static_cast<int>(readSize), expected = static_cast<int>(expectedSize);
    core::string message;
    if (type && strcmp(type->className, "MonoBehaviour") == 0)
    {
        // Needs both an object and a registered function. Otherwise the name stays empty and the
        // text says that the script is unknown.
        const core::string scriptClass = object && s_ScriptBehaviourClassName ? s_ScriptBehaviourClassName(*object) : core::string();
        const core::string name = scriptClass.empty() ? core::string("script unknown or not yet loaded")
                                                      : FormatString("probably %s?", scriptClass.c_str());
        message = FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                               "Did you #ifdef VELMO_EDITOR a section of your serialized properties in any of your scripts?",
                               name.c_str(), read, expected);
    }
    else if (!type)
        message = FormatString("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", read, expected);
    else if (type->factory)
        message = FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className, read, expected);
    else
        message = FormatString("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
                               type->persistentTypeID, read, expected);
    ErrorStringWithInstanceID(message.c_str(), id);
}

// Walks a dotted path one segment per call. For "a.b" it looks for a child "a" and then calls
// itself on that child with "b"; a null iterator means not found.
TypeTreeIterator FindChildByPath(TypeTreeIterator iterator, const char* path)
{
    if (iterator.IsNull() || !path)
        return TypeTreeIterator();
    const char* dot = strchr(path, '.');
    const size_t length = dot ? static_cast<size_t>(dot - path) : strlen(path);
    for (TypeTreeIterator child = iterator.Children(); !child.IsNull(); child = child.Next())
    {
        const char* name = child.Name();
        // The length test comes first because strncmp alone would let "size" match a child called
        // "sizeInBytes". The first child with the right name decides the result; later ones of the
        // same name are not tried.
        if (strlen(name) == length && strncmp(name, path, length) == 0)
            return dot ? FindChildByPath(child, dot + 1) : child;
    }
    return TypeTreeIterator();
}
