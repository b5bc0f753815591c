/*
 * Checks the serialized file reader against files that the tests write into memory with
 * SerializedFileWriter. Most tests follow one path: set the write options, write assets or raw
 * object data to a byte array, open it with OpenBytes, then compare the result code, the object
 * and type tables, the objects read back and the captured log. The refusal tests patch single
 * fields of a good file at fixed byte positions, so those positions have to follow the written
 * layout. Opened files are released by the test itself, while assets are left for the fixture to
 * destroy.
 */
#include "PersistentTestSupport.h"

#include <cstring>

#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// A plain function pointer, so the damage lambdas in the case tables cannot capture anything; they
// work from the bytes and constants alone.
typedef void (*Damage)(dynamic_array<UInt8>& bytes);

// One damaged variant of a good file, with the result code and log text its opening has to give.
struct RefusalCase
{
    const char* name;
    Damage damage;
    int expectedResult;
    const char* message; // fragment of the logged error, null for none
};

class SerializedFileTest : public PersistentTest
{
protected:
    // Opens each case's damage of the good file: its result, and its message
    // logged (nothing logged for a case without one).
    template<size_t N>
    void ExpectRefusals(const dynamic_array<UInt8>& good, const RefusalCase (&cases)[N])
    {
        // The array size N is deduced from the table, so a new case needs no count to be updated.
        for (const RefusalCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A fresh copy for each case, so one case's damage does not leak into the next.
            dynamic_array<UInt8> bytes(good);
            c.damage(bytes);
            // Drops messages of writing and of earlier cases; without this the check for an empty
            // log could fail on someone else's message.
            LogCapture::Clear();
            int result = 0;
            SerializedFile* file = OpenBytes(bytes, &result);
            EXPECT_EQ(c.expectedResult, result);
            // A case with a message passes if the fragment appears in the log; a case without one
            // demands a log with nothing in it. The streamed text is guarded because the log may
            // be empty when the expected message is missing.
            if (c.message)
                EXPECT_TRUE(LogCapture::Contains(c.message)) << (LogCapture::Messages().empty() ? "" : LogCapture::Messages().front());
            else
                EXPECT_TRUE(LogCapture::Messages().empty());
            // Released after a refused opening as well, since OpenBytes returns the file in both
            // cases.
            file->Release();
        }
    }

    // A file of three assets (path ids 1, 2 and a large one when the
    // version stores 64-bit ids) written with the options.
    dynamic_array<UInt8> WriteAssets(const SerializedFileWriteOptions& options)
    {
        SerializedFileWriter writer(options);
        // From version 14 on the third id is 1 << 40 = 1099511627776, which does not fit 32 bits,
        // so a truncated id would show. Tests that look objects up by id repeat this rule and have
        // to change with it.
        const SInt64 ids[3] = { 1, 2, options.version >= 14 ? (SInt64(1) << 40) : 3 };
        for (int i = 0; i < 3; ++i)
        {
            // Values 10, 11 and 12, which the tests rebuild with FillAsset to know what to expect.
            PersistTestAsset* asset = NewAsset(10 + i);
            // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns
            // void and this one returns the bytes.
            EXPECT_TRUE(writer.AddObject(*asset, ids[i]));
        }
        // One external reference, so that the table behind the objects is not empty; the round
        // trip test checks its path and guid.
        ExternalReference external;
        external.pathName = "other.assets";
        external.guid = GUID(1, 2, 3, 4);
        external.type = 3;
        writer.AddExternalReference(external);
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        return bytes;
    }

    dynamic_array<UInt8> WriteAssetsWithoutTrees()
    {
        SerializedFileWriteOptions options;
        options.typeTrees = false;
        return WriteAssets(options);
    }

    // For the header's fields, which are big-endian whatever order the data has. Swapping
    // unconditionally assumes a little-endian host. The caller makes sure that four bytes exist at
    // the position.
    static void PutBE32(dynamic_array<UInt8>& bytes, size_t at, UInt32 value)
    {
        value = SwapEndianUInt32(value);
        memcpy(bytes.data() + at, &value, 4);
    }
    static UInt32 GetBE32(const dynamic_array<UInt8>& bytes, size_t at)
    {
        UInt32 value;
        // Copied with memcpy because a position in the byte array need not be aligned for a
        // UInt32.
        memcpy(&value, bytes.data() + at, 4);
        return SwapEndianUInt32(value);
    }
    // Stores the host's own byte order, so it is little-endian only on such a host. T sets how
    // many bytes are overwritten; the calls name it explicitly so that a literal like 1 can fill
    // an 8-byte path id.
    template<class T>
    static void PutLE(dynamic_array<UInt8>& bytes, size_t at, T value)
    {
        memcpy(bytes.data() + at, &value, sizeof(T));
    }
};

struct RoundTripCase
{
    int version;
    bool bigEndian;
    bool typeTrees;
};

// Version 3 trees carry no meta flags, so its data cannot hold the
// alignment the streams write; it is left out.
TEST_F(SerializedFileTest, EveryVersionBoundaryAndByteOrderReadsBackWhatWasWritten)
{
    // Rows are version, big-endian, type trees. The rows without trees are all little-endian,
    // because big-endian data can be read only through a stored tree, as the next test shows.
    const RoundTripCase cases[] = {
        { 0, false, true }, { 0, true, true }, { 2, false, true }, { 2, true, true }, { 4, true, true }, { 5, false, true }, { 6, true, true }, { 7, false, true }, { 8, true, true },
        { 9, false, true }, { 9, true, true }, { 10, true, true }, { 11, false, true }, { 11, true, true }, { 12, true, true },
        { 13, false, false }, { 13, true, true }, { 14, false, true }, { 14, true, true }, { 15, false, false }, { 15, true, true },
        { 16, false, true }, { 16, true, true }, { 17, false, false }, { 17, false, true }, { 17, true, true },
    };
    for (const RoundTripCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.bigEndian ? " big-endian" : " little-endian")
                                        << (c.typeTrees ? " with trees" : " without trees"));
        SerializedFileWriteOptions options;
        options.version = c.version;
        options.bigEndian = c.bigEndian;
        options.typeTrees = c.typeTrees;
        dynamic_array<UInt8> bytes = WriteAssets(options);
        // Starts from a value the test does not expect, so an opening that leaves the result unset
        // is noticed.
        int result = -5;
        SerializedFile* file = OpenBytes(bytes, &result);
        ASSERT_EQ(kSerializedFileLoadSuccess, result);
        EXPECT_EQ(c.bigEndian, file->IsBigEndian());
        ASSERT_EQ(3u, file->GetObjects().size());
        EXPECT_EQ(1u, file->GetExternalCount());
        EXPECT_STREQ("other.assets", file->GetExternal(0).pathName.c_str());
        // The guid is compared from version 5 on only; for older files the path alone has to
        // survive.
        if (c.version >= 5)
        {
            EXPECT_TRUE(file->GetExternal(0).guid == GUID(1, 2, 3, 4));
        }

        const SInt64 ids[3] = { 1, 2, c.version >= 14 ? (SInt64(1) << 40) : 3 };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(TypeOf<PersistTestAsset>(), file->GetClassOfObject(ids[i]));
            // Starts from the fields of value 0, which all differ from those of 10 to 12, so a
            // field the read skips fails the comparison.
            PersistTestAsset* read = NewAsset(0);
            bool safe = false;
            // `safe` reports which way the object was read: true for the field-by-field read
            // through the stored tree, false for the direct binary read.
            ASSERT_TRUE(file->ReadObject(ids[i], 0, true, nullptr, &safe, *read));
            // Data of the other byte order goes through the stored tree.
            EXPECT_EQ(c.bigEndian, safe);
            PersistTestAsset expected(kMemTempAlloc, kCreateObjectDefault);
            FillAsset(expected, 10 + i);
            ExpectSameFields(expected, *read);
        }
        // The third id is the largest in both variants: 1 << 40 or 3.
        EXPECT_EQ(ids[2], file->GetHighestPathID());
        file->Release();
    }
    // The front message is evaluated only if the check fails, and then the log holds at least one
    // message, so front() is not called on an empty list.
    EXPECT_TRUE(LogCapture::Messages().empty()) << LogCapture::Messages().front();
}

// Opening succeeds, as the tables can be read in either byte order. The refusal comes when an
// object is read, and it leaves the target's fields as they were.
TEST_F(SerializedFileTest, BigEndianDataWithoutTypeTreeIsNotRead)
{
    SerializedFileWriteOptions options;
    options.bigEndian = true;
    options.typeTrees = false;
    dynamic_array<UInt8> bytes = WriteAssets(options);
    int result = -5;
    SerializedFile* file = OpenBytes(bytes, &result);
    ASSERT_EQ(kSerializedFileLoadSuccess, result);
    PersistTestAsset* read = NewAsset(0);
    EXPECT_FALSE(file->ReadObject(1, 0, true, nullptr, nullptr, *read));
    EXPECT_TRUE(LogCapture::Contains("big-endian byte order without a type tree"));
    EXPECT_EQ(0, read->value);
    file->Release();
}

// Byte positions of a version 17 little-endian file without type trees and
// with one type: metadata from 20, the engine version "3042.7.5k2" (11
// bytes), the platform, the tree flag, then the type count at 36, one type
// entry of 23 bytes, the object count at 63 and the object entries from 68
// (24 bytes each: path id, start, size, type).
enum
{
    // The positions add up: 20 + 11 = 31 for the platform, 35 for the tree flag, 36 for the type
    // count, 40 + 23 = 63 for the object count. That count ends at 67, and the entries start at
    // the next multiple of four, 68. Another engine version length or type entry size moves
    // everything behind it.
    kTypeCountAt = 36,
    kObjectCountAt = 63,
    kFirstObjectAt = 68,
    // Eight bytes of path id plus four each for start, size and type. The entries therefore start
    // at 68, 88 and 108, with the size 12 and the type 16 bytes into an entry.
    kObjectEntrySize = 20
};

// Each case changes one field of an otherwise good file, so the logged reason shows which check
// refused it. Version 18 stands apart: it gives result 1 instead of -1 and logs nothing.
TEST_F(SerializedFileTest, DamagedFilesAreRefusedWithTheirReason)
{
    // In the header, 0 holds the metadata size, 4 the file size, 8 the version and 16 the byte
    // order. Metadata as large as the whole file cannot fit, because the header's 20 bytes come on
    // top. The object past the file patches the third entry's size at 108 + 12 = 120; with
    // 0xFFFFFF00 there, a start of 256 or more would wrap a 32-bit sum. The duplicate id turns the
    // second entry's 2 into 1, and type entry 7 is asked for where just one exists.
    const RefusalCase cases[] = {
        { "shorter than the header", [](dynamic_array<UInt8>& b) { b.resize_uninitialized(19); }, -1, "shorter than its header" },
        { "version 1", [](dynamic_array<UInt8>& b) { PutBE32(b, 8, 1); }, -1, "header is damaged" },
        { "version 18", [](dynamic_array<UInt8>& b) { PutBE32(b, 8, 18); }, 1, nullptr },
        { "metadata larger than the file", [](dynamic_array<UInt8>& b) { PutBE32(b, 0, GetBE32(b, 4)); }, -1, "metadata is larger than the file" },
        { "file size beyond the data", [](dynamic_array<UInt8>& b) { PutBE32(b, 4, b.size() + 1); }, -1, "sizes the file does not have" },
        { "byte order 2", [](dynamic_array<UInt8>& b) { b[16] = 2; }, -1, "byte order" },
        { "other build target", [](dynamic_array<UInt8>& b) { PutLE<SInt32>(b, 31, 5); }, -1, "File's Build target is: 5" },
        { "negative type count", [](dynamic_array<UInt8>& b) { PutLE<SInt32>(b, kTypeCountAt, -1); }, -1, "type count -1" },
        { "huge object count", [](dynamic_array<UInt8>& b) { PutLE<SInt32>(b, kObjectCountAt, 0x7FFFFFFF); }, -1, "object count 2147483647" },
        { "object past the file", [](dynamic_array<UInt8>& b) { PutLE<UInt32>(b, kFirstObjectAt + 2 * kObjectEntrySize + 12, 0xFFFFFF00u); }, -1, "lies outside" },
        { "duplicate path id", [](dynamic_array<UInt8>& b) { PutLE<SInt64>(b, kFirstObjectAt + kObjectEntrySize, 1); }, -1, "path ID 1 is stored twice" },
        { "missing type entry", [](dynamic_array<UInt8>& b) { PutLE<UInt32>(b, kFirstObjectAt + 16, 7); }, -1, "type entry that does not exist" },
        { "engine version", [](dynamic_array<UInt8>& b) { b[20] = '9'; }, -1, "Expected version: 3042.7.5k2. Actual version: 9042.7.5k2." },
        { "bytes left over", [](dynamic_array<UInt8>& b) { PutBE32(b, 0, GetBE32(b, 0) + 1); }, -1, "bytes left over" },
    };
    // Written without trees, because the positions used above hold for that layout only.
    ExpectRefusals(WriteAssetsWithoutTrees(), cases);
}

// Counts read from the file must be refused before they are used as sizes, both when far too large
// and when negative.
TEST_F(SerializedFileTest, StoredTreeCountsThatDoNotFitAreRefused)
{
    // With trees the first type's tree starts at 63: node count, then the
    // string buffer's size.
    const RefusalCase cases[] = {
        { "huge node count", [](dynamic_array<UInt8>& b) { PutLE<SInt32>(b, 63, 0x7FFFFFFF); }, -1, "a stored type tree cannot be read" },
        { "negative node count", [](dynamic_array<UInt8>& b) { PutLE<SInt32>(b, 63, -3); }, -1, "a stored type tree cannot be read" },
        { "huge string buffer", [](dynamic_array<UInt8>& b) { PutLE<SInt32>(b, 67, 0x7FFFFFF0); }, -1, "a stored type tree cannot be read" },
    };
    // Default options write the type trees, so 63 holds the first tree's node count here and not
    // the object count.
    ExpectRefusals(WriteAssets(SerializedFileWriteOptions()), cases);
}

TEST_F(SerializedFileTest, ObjectMayEndExactlyAtTheFileEnd)
{
    dynamic_array<UInt8> bytes = WriteAssetsWithoutTrees();
    // The last object ends at the file's end; one byte more is refused.
    const size_t sizeAt = kFirstObjectAt + 2 * kObjectEntrySize + 12;
    UInt32 size;
    // Keeps the stored size, so the second half can write back exactly one more.
    memcpy(&size, bytes.data() + sizeAt, 4);
    int result = -5;
    SerializedFile* file = OpenBytes(bytes, &result);
    EXPECT_EQ(kSerializedFileLoadSuccess, result);
    // The start is widened to size_t before the addition, so the sum is not formed in 32 bits.
    EXPECT_EQ(bytes.size(), size_t(file->GetObjects().back().byteStart) + file->GetObjects().back().byteSize);
    file->Release();
    // Same bytes, but the last object now ends at bytes.size() + 1, the smallest overrun there is.
    PutLE<UInt32>(bytes, sizeAt, size + 1);
    file = OpenBytes(bytes, &result);
    EXPECT_EQ(kSerializedFileLoadInvalid, result);
    file->Release();
}

// An empty type table is accepted in version 16 and refused in version 15, where it is taken as
// missing type information.
TEST_F(SerializedFileTest, OldFilesWithoutTypesAndNewFilesWithNone)
{
    SerializedFileWriteOptions options;
    options.version = 16;
    SerializedFileWriter empty16(options);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    ASSERT_TRUE(empty16.WriteToMemory(bytes));
    int result = -5;
    SerializedFile* file = OpenBytes(bytes, &result);
    EXPECT_EQ(kSerializedFileLoadSuccess, result);
    file->Release();

    options.version = 15;
    SerializedFileWriter empty15(options);
    ASSERT_TRUE(empty15.WriteToMemory(bytes));
    file = OpenBytes(bytes, &result);
    EXPECT_EQ(kSerializedFileLoadInvalid, result);
    EXPECT_TRUE(LogCapture::Contains("Unable to load type information from this file."));
    file->Release();

    // A negative count says the same up to version 15.
    LogCapture::Clear();
    // The type count stands ahead of the first type entry, so its position also holds for this
    // version 15 file written with trees on.
    PutLE<SInt32>(bytes, kTypeCountAt, -1);
    file = OpenBytes(bytes, &result);
    EXPECT_EQ(kSerializedFileLoadInvalid, result);
    EXPECT_TRUE(LogCapture::Contains("Unable to load type information from this file."));
    file->Release();
}

// The object is stored with class id 241, while PersistTestAsset is registered as 240; the file
// still has to report PersistTestAsset as its class.
TEST_F(SerializedFileTest, StoredClassesAreSubstituted)
{
    SerializedFileWriteOptions options;
    SerializedFileWriter writer(options);
    PersistTestAsset* asset = NewAsset(3);
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*asset, tree, kReadWriteFromSerializedFile);
    // Four bytes are no complete asset, which is fine here: the test fetches them as raw bytes and
    // does not read them into an object.
    const UInt8 data[4] = { 1, 2, 3, 4 };
    ASSERT_TRUE(writer.AddObjectData(5, 241, data, sizeof(data), &tree));
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    int result = -5;
    SerializedFile* file = OpenBytes(bytes, &result);
    ASSERT_EQ(kSerializedFileLoadSuccess, result);
    EXPECT_EQ(TypeOf<PersistTestAsset>(), file->GetClassOfObject(5));
    dynamic_array<UInt8> stored(kMemTempAlloc);
    ASSERT_TRUE(file->ReadObjectBytes(5, stored));
    // Checked first, so that memcmp does not run past a shorter result.
    ASSERT_EQ(sizeof(data), stored.size());
    EXPECT_EQ(0, memcmp(data, stored.data(), sizeof(data)));
    // Path id 6 was not written, so the request fails instead of returning data.
    EXPECT_FALSE(file->ReadObjectBytes(6, stored));
    file->Release();
}

// Before version 17 each object carries its own stripped flag; the first
// object of a type entry sets the entry's, and an object that disagrees
// makes the file unreadable.
TEST_F(SerializedFileTest, ObjectStrippedUnlikeItsTypeEntryIsRefused)
{
    // The two versions lay out an object entry differently: 15 still has the class id in it, 16
    // does not.
    for (int version : { 15, 16 })
    {
        SCOPED_TRACE(version);
        SerializedFileWriteOptions options;
        options.version = version;
        options.typeTrees = false;
        dynamic_array<UInt8> bytes = WriteAssets(options);
        int result = -5;
        SerializedFile* file = OpenBytes(bytes, &result);
        ASSERT_EQ(kSerializedFileLoadSuccess, result);
        // The undamaged file opens first, which shows that the later refusal comes from the one
        // changed byte.
        file->Release();

        // The second object's entry: path id 2 (aligned, 8 bytes), start,
        // size and type (4 each), then up to version 15 the class id (2),
        // then the script type index (2) and the stripped flag (1).
        const UInt8 pathID2[8] = { 2, 0, 0, 0, 0, 0, 0, 0 };
        // Searches in steps of four, as the path id is aligned. The length test comes before
        // memcmp, so the comparison stays inside the array, and the assertion after the loop fails
        // if the id was not found.
        size_t at = 20 + 4;
        while (at + 8 <= bytes.size() && memcmp(bytes.data() + at, pathID2, 8) != 0)
            at += 4;
        ASSERT_LT(at + 8, bytes.size());
        // The flag lies 8 + 12 + 2 + 2 = 24 bytes behind the start of the entry in version 15 and
        // 22 in version 16.
        const size_t strippedAt = at + 8 + 12 + (version <= 15 ? 2 : 0) + 2;
        // Confirms that the byte holds an unset flag before it is changed; a wrong position would
        // most likely show here.
        ASSERT_EQ(0, bytes[strippedAt]);
        bytes[strippedAt] = 1;
        LogCapture::Clear();
        file = OpenBytes(bytes, &result);
        EXPECT_EQ(kSerializedFileLoadInvalid, result);
        EXPECT_TRUE(LogCapture::Contains("Invalid serialized file. File: \"MemoryStream\""))
            << (LogCapture::Messages().empty() ? "" : LogCapture::Messages().front());
        file->Release();
    }
}

TEST_F(SerializedFileTest, ScriptReferenceOutsideTheObjectIsRefused)
{
    // An old script behaviour whose "m_Script" lies past its 8 data bytes.
    TypeTree tree(kMemTempAlloc);
    tree.Clear();
    tree.SetTypeName(tree.Root(), "MonoBehaviour");
    tree.SetFieldName(tree.Root(), "Base");
    const char* const names[2] = { "m_Padding", "m_Script" };
    // The padding's 64 bytes put "m_Script" at offset 64, far behind the 8 bytes of data written
    // below.
    const SInt32 sizes[2] = { 64, 12 };
    for (int i = 0; i < 2; ++i)
    {
        TypeTreeIterator child = tree.AddChildNode(tree.Root());
        tree.SetTypeName(child, "int");
        tree.SetFieldName(child, names[i]);
        tree.GetNode(child.GetIndex()).m_ByteSize = sizes[i];
    }
    SerializedFileWriteOptions options;
    // In this version the script is taken from the object's data while the file is opened, so the
    // refusal comes from OpenBytes and not from a later read.
    options.version = 10;
    SerializedFileWriter writer(options);
    const UInt8 data[8] = {};
    ASSERT_TRUE(writer.AddObjectData(1, 114, data, sizeof(data), &tree));
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    int result = -5;
    SerializedFile* file = OpenBytes(bytes, &result);
    EXPECT_EQ(kSerializedFileLoadInvalid, result);
    EXPECT_TRUE(LogCapture::Contains("Script extraction failure"));
    file->Release();
}

// Behaviours of two scripts share a class id but not a layout: every version
// keeps each object's own layout and script.
TEST_F(SerializedFileTest, BehavioursOfTwoScriptsKeepTheirLayoutsAndScripts)
{
    // Two trees that differ only in the name of their last field, "a" or "b", so that name tells
    // which layout an object got.
    TypeTree trees[2] = { TypeTree(kMemTempAlloc), TypeTree(kMemTempAlloc) };
    const char* const fieldNames[2] = { "a", "b" };
    for (int layout = 0; layout < 2; ++layout)
    {
        TypeTree& tree = trees[layout];
        tree.Clear();
        tree.SetTypeName(tree.Root(), "MonoBehaviour");
        tree.SetFieldName(tree.Root(), "Base");
        const char* const names[2] = { "m_Script", fieldNames[layout] };
        const char* const types[2] = { "PPtr<MonoScript>", "int" };
        const SInt32 sizes[2] = { 8, 4 };
        for (int i = 0; i < 2; ++i)
        {
            TypeTreeIterator child = tree.AddChildNode(tree.Root());
            tree.SetTypeName(child, types[i]);
            tree.SetFieldName(child, names[i]);
            tree.GetNode(child.GetIndex()).m_ByteSize = sizes[i];
        }
        // The root's size is the sum of its children: 8 for the script reference and 4 for the
        // int.
        tree.GetNode(0).m_ByteSize = 12;
    }
    // The first layout returns after the second, so objects 1 and 3 must find the same layout
    // again across a different one.
    const int layoutOf[3] = { 0, 1, 0 };
    for (int version : { 9, 10, 12, 15, 16, 17 })
    {
        SCOPED_TRACE(testing::Message() << "version " << version);
        SerializedFileWriteOptions options;
        options.version = version;
        SerializedFileWriter writer(options);
        // The index AddScriptType returns is what AddObjectData takes for the object. Braced
        // initializers run left to right, so scripts[0] belongs to path id 100 and scripts[1] to
        // 101.
        const SInt16 scripts[2] = { writer.AddScriptType(ScriptTypeReference{ 0, 100 }), writer.AddScriptType(ScriptTypeReference{ 0, 101 }) };
        for (int i = 0; i < 3; ++i)
        {
            const int layout = layoutOf[i];
            // The first two numbers are the script reference, file 0 and path id 100 or 101, the
            // same pair as in the script table. The expected script is thus the same whether the
            // reader takes it from the data or from the table.
            const SInt32 data[3] = { 0, 100 + layout, 7 + i };
            ASSERT_TRUE(writer.AddObjectData(i + 1, 114, reinterpret_cast<const UInt8*>(data), sizeof(data), &trees[layout], scripts[layout]));
        }
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        int result = -5;
        SerializedFile* file = OpenBytes(bytes, &result);
        ASSERT_EQ(kSerializedFileLoadSuccess, result);
        for (int i = 0; i < 3; ++i)
        {
            const int layout = layoutOf[i];
            SerializedFile::ProduceInfo info;
            ASSERT_TRUE(file->GetProduceInfo(i + 1, info));
            EXPECT_EQ(0, info.script.fileIndex) << i;
            EXPECT_EQ(100 + layout, info.script.pathID) << i;
            // Refers into the file's own type table, so it may be used only until the file is
            // released.
            const SerializedTypeEntry& type = file->GetTypes()[file->FindObject(i + 1)->typeIndex];
            ASSERT_TRUE(type.tree) << i;
            EXPECT_FALSE(FindChildByPath(type.tree->Root(), fieldNames[layout]).IsNull()) << i;
        }
        file->Release();
    }
    EXPECT_TRUE(LogCapture::Messages().empty()) << LogCapture::Messages().front();
}

// Objects of one class share its layout, made once per file; a class whose
// objects' layouts differ gets each object's own, in both byte orders.
TEST_F(SerializedFileTest, ObjectsOfOneClassShareItsLayoutUnlessTheirsDiffer)
{
    // Alternates like the layouts of the previous test: the second object stores `extraValue`, the
    // first and third do not.
    const bool extraOf[3] = { false, true, false };
    for (int version : { 9, 15, 16, 17 })
        for (bool bigEndian : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big-endian" : ""));
            SerializedFileWriteOptions options;
            options.version = version;
            options.bigEndian = bigEndian;
            SerializedFileWriter writer(options);
            for (int i = 0; i < 3; ++i)
            {
                PersistTestLayoutAsset* asset = static_cast<PersistTestLayoutAsset*>(Object::Produce(
                    TypeOf<PersistTestLayoutAsset>(), TypeOf<PersistTestLayoutAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
                // Has to be set before AddObject, since it decides which fields, and so which
                // layout, are written.
                asset->extra = extraOf[i];
                asset->value = 10 + i;
                asset->extraValue = 20 + i;
                ASSERT_TRUE(writer.AddObject(*asset, i + 1));
                // Plain assets get the ids 11 to 13 and are added in turn with the varying ones,
                // so sharing must work although another class comes between them.
                ASSERT_TRUE(writer.AddObject(*NewAsset(30 + i), i + 11));
            }
            dynamic_array<UInt8> bytes(kMemTempAlloc);
            ASSERT_TRUE(writer.WriteToMemory(bytes));
            int result = -5;
            SerializedFile* file = OpenBytes(bytes, &result);
            ASSERT_EQ(kSerializedFileLoadSuccess, result);
            // Two layouts of the varying class and one of the plain class.
            EXPECT_EQ(3u, file->GetTypes().size());
            for (int i = 0; i < 3; ++i)
            {
                const SerializedTypeEntry& type = file->GetTypes()[file->FindObject(i + 1)->typeIndex];
                ASSERT_TRUE(type.tree) << i;
                EXPECT_EQ(extraOf[i], !FindChildByPath(type.tree->Root(), "extraValue").IsNull()) << i;
                // All plain assets must point to the type entry of the first one, id 11.
                EXPECT_EQ(file->FindObject(11)->typeIndex, file->FindObject(i + 11)->typeIndex) << i;
                PersistTestAsset* read = NewAsset(0);
                // Reads the plain assets back to show that sharing a layout does not mix up their
                // data; of the varying objects only the trees are checked.
                ASSERT_TRUE(file->ReadObject(i + 11, 0, true, nullptr, nullptr, *read)) << i;
                PersistTestAsset expected(kMemTempAlloc, kCreateObjectDefault);
                FillAsset(expected, 30 + i);
                ExpectSameFields(expected, *read);
            }
            file->Release();
        }
    EXPECT_TRUE(LogCapture::Messages().empty()) << LogCapture::Messages().front();
}

TEST_F(SerializedFileTest, StoredLengthPastTheObjectStopsOnlyThatObject)
{
    dynamic_array<UInt8> bytes = WriteAssetsWithoutTrees();
    int result = -5;
    SerializedFile* probe = OpenBytes(bytes, &result);
    ASSERT_EQ(kSerializedFileLoadSuccess, result);
    // The first object's data position is taken from an opened good file, so the test does not
    // depend on the size of the metadata.
    const UInt32 start = probe->GetObjects()[0].byteStart;
    probe->Release();
    // value, scale, flag and small (each aligned), then the text's length.
    PutLE<SInt32>(bytes, start + 16, 0x7FFFFFF0);
    // Opening still succeeds: a damaged length inside an object's data is noticed only when that
    // object is read.
    SerializedFile* file = OpenBytes(bytes, &result);
    ASSERT_EQ(kSerializedFileLoadSuccess, result);
    PersistTestAsset* damaged = NewAsset(0);
    // The read returns true in spite of the damage; the log is what reports it. `value` lies ahead
    // of the damaged length and so arrives as 10.
    EXPECT_TRUE(file->ReadObject(1, 0, true, nullptr, nullptr, *damaged));
    EXPECT_TRUE(LogCapture::Contains("corrupted"));
    EXPECT_EQ(10, damaged->value);
    EXPECT_STREQ("text 0", damaged->text.c_str()); // the refused field keeps its value
    LogCapture::Clear();
    PersistTestAsset* next = NewAsset(0);
    // The second object has its own position and size, so it must read without a message after the
    // first one failed.
    EXPECT_TRUE(file->ReadObject(2, 0, true, nullptr, nullptr, *next));
    EXPECT_EQ(11, next->value);
    EXPECT_TRUE(LogCapture::Messages().empty());
    file->Release();
}

TEST_F(SerializedFileTest, SizeMismatchOfTheBinaryReadIsReported)
{
    dynamic_array<UInt8> bytes = WriteAssetsWithoutTrees();
    int result = -5;
    SerializedFile* probe = OpenBytes(bytes, &result);
    const UInt32 size = probe->GetObjects()[0].byteSize;
    probe->Release();
    // Patches the size in the first object's entry at 68 + 12 = 80. Unlike the last object, the
    // first has data behind it, so four bytes more stay inside the file and it still opens.
    PutLE<UInt32>(bytes, kFirstObjectAt + 12, size + 4);
    SerializedFile* file = OpenBytes(bytes, &result);
    ASSERT_EQ(kSerializedFileLoadSuccess, result);
    PersistTestAsset* read = NewAsset(0);
    // A mismatch is reported but does not fail the read. The message has the bytes consumed first,
    // then the size the entry claims.
    EXPECT_TRUE(file->ReadObject(1, 0, true, nullptr, nullptr, *read));
    char expected[160];
    snprintf(expected, sizeof(expected), "Mismatched serialization in the builtin class 'PersistTestAsset'. (Read %u bytes but expected %u bytes)", size, size + 4);
    EXPECT_TRUE(LogCapture::Contains(expected));
    file->Release();
}

TEST_F(SerializedFileTest, TreeQueriesFindChildrenByDottedPath)
{
    PersistTestAsset* asset = NewAsset(1);
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*asset, tree, kNoTransferInstructionFlags);
    EXPECT_STREQ("text", FindChildByPath(tree.Root(), "text").Name());
    EXPECT_STREQ("m_PathID", FindChildByPath(tree.Root(), "other.m_PathID").Name());
    // A path starts at the direct children of the given node: "m_PathID" exists only below
    // "other", so asking the root for it gives null.
    EXPECT_TRUE(FindChildByPath(tree.Root(), "m_PathID").IsNull());
    TypeTree copy(tree);
    EXPECT_TRUE(TypeTreesEqual(tree, copy));
    // The copy has nodes of its own, so this leaves `tree` unchanged; the byte size alone is
    // enough to make two trees unequal.
    copy.GetNode(1).m_ByteSize = 8;
    EXPECT_FALSE(TypeTreesEqual(tree, copy));
}

// A store that claims 4 GiB and holds nothing.
class HugeStore : public CacheReaderBase
{
public:
    // Writes nothing to the buffer, so the refusal has to come from the length alone, not from
    // header contents.
    void DirectRead(void*, UInt64, UInt64) override {}
    void LockCacheBlock(int, UInt8** start, UInt8** end) override { *start = *end = nullptr; }
    void UnlockCacheBlock(int) override {}
    UInt64 GetCacheSize() const override { return 7168; }
    core::string GetPathName() const override { return "huge"; }
    // 4294967296, the first length that a 32-bit size cannot hold.
    UInt64 GetFileLength() const override { return UInt64(1) << 32; }
};

TEST_F(SerializedFileTest, FilesOf4GiBAreTooLarge)
{
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    EXPECT_EQ(kSerializedFileLoadTooLarge, file->InitializeReadFromStore(VELMO_NEW(HugeStore, kMemSerialization), nullptr, 0));
    // The size is printed in units of 1 << 30 bytes, which gives exactly 4.00, and the file name
    // comes from the store's GetPathName.
    EXPECT_TRUE(LogCapture::Contains("Serialized file size of 4.00 GB (4294967296 bytes) exceeds maximum. File name: huge."));
    file->Release();
}

TEST_F(SerializedFileTest, BuiltinResourcesSkipTheVersionCheckAndHideTheirObjects)
{
    SerializedFileWriteOptions options;
    options.typeTrees = false;
    // Differs from the version the reader expects; without the builtin option such a file is
    // refused, as the engine version case of the damage test shows.
    options.engineVersion = "1.0.0";
    dynamic_array<UInt8> bytes = WriteAssets(options);
    int result = -5;
    SerializedFile* file = OpenBytes(bytes, &result, kSerializedFileBuiltinResourcesOption);
    ASSERT_EQ(kSerializedFileLoadSuccess, result);
    PersistTestAsset* read = NewAsset(0);
    ASSERT_TRUE(file->ReadObject(1, 0, true, nullptr, nullptr, *read));
    // 63 is 0x3F, the six lowest flag bits set. They come from opening the file with the builtin
    // option, not from the stored asset.
    EXPECT_EQ(63, read->GetHideFlags());
    file->Release();
    // Any text followed by a newline and "2" passes the check too.
    options.engineVersion = "anything\n2";
    bytes = WriteAssets(options);
    // Opened without the builtin option this time, so it is the text itself that has to pass the
    // version check.
    file = OpenBytes(bytes, &result);
    EXPECT_EQ(kSerializedFileLoadSuccess, result);
    file->Release();
}
}
