/*
 * Checks that objects stored under one layout can be read into classes of another, with fields
 * matched by name through the stored type tree. A typical test builds a tree and matching bytes,
 * from an object or by hand, and reads them through a TypeTreeReader into a class whose defaults
 * often differ from the stored values, so an untouched field can be told from a read one. The
 * fixture registers the converters that tests with changed types rely on. Renames, the class
 * lookup and the derived-class function are set through static or free functions, so what one test
 * sets can reach later ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Serialize/SafeReadConverters.h"
#include "tests/Serialize/SerializeTestSupport.h"

namespace safe_read_tests
{

namespace
{
// Compared as a whole, line break included, with what the reader logs when it refuses a stored
// count. The tests expect it exactly once per refused read, because reading stops at the first
// refusal.
const char* const kCorrupted = "The file 'MemoryStream' is corrupted! Remove it and launch velmo again!\n[Position out of bounds!]";

class SafeRead : public ::testing::Test
{
protected:
    // gtest runs this once before the suite's first test. FindConverter is a static lookup, so one
    // registration serves every reader the tests create; without it a stored int could not reach a
    // float field.
    static void SetUpTestSuite() { RegisterBuiltinConverters(); }
};

// Stored layout: a, x (a bool, aligned), b, names, keys.
struct StoredV1
{
    SInt32 a = 11;
    bool x = true;
    SInt32 b = 22;
    SInt32 m_Speed = 7;
    core::string iPhoneBundleVersion = "1.2.3";
    dynamic_array<core::string> names;
    SInt64 big = 5;
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(x);
        // Pads the one-byte x to four bytes, so b starts at offset 8. The offsets in
        // CountsLargerThanTheDataAreRefused count on this.
        transfer.Align();
        TRANSFER(b);
        TRANSFER(m_Speed);
        TRANSFER(iPhoneBundleVersion);
        TRANSFER(names);
        TRANSFER(big);
    }
};

// The class today: x removed, c added, m_Speed now a float, a field renamed,
// big now an int (no converter from SInt64).
struct CurrentV2
{
    SInt32 a = 0;
    SInt32 b = 0;
    // Has no stored counterpart, so the -1 must survive the read; a reader that cleared missing
    // fields would leave 0.
    SInt32 c = -1;
    float m_Speed = 0;
    core::string bundleVersion;
    dynamic_array<core::string> names;
    // Differs from the stored 5, so the tests can tell a field left alone from a converted one.
    SInt32 big = 99;
    bool readC = true;
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(c);
        // Has to follow TRANSFER(c) directly, because the answer is about the latest field. readC
        // starts as true, so a false can only come from the reader.
        readC = transfer.DidReadLastProperty();
        TRANSFER(m_Speed);
        TRANSFER(bundleVersion);
        TRANSFER(names);
        TRANSFER(big);
    }
};

// Asks for stored fields in the opposite order. big is stored last, so the reader must first pass
// over the string and the array, whose sizes only the data tells, and then go back for b and a.
struct Reversed
{
    SInt32 a = 0, b = 0;
    SInt64 big = 0;
    template<class T> void Transfer(T& transfer) { TRANSFER(big); TRANSFER(b); TRANSFER(a); }
};

// Takes the tree and the bytes from the same object, so the tree describes exactly these bytes.
// Callers pass the same typeName when reading, and renames are looked up under that name.
void MakeStored(TypeTree& tree, dynamic_array<UInt8>& data, const char* typeName)
{
    StoredV1 stored;
    stored.names.push_back(core::string("first"));
    stored.names.push_back(core::string("a second, longer name"));
    // Stored as a zero count with no characters; the reader must still step over that count to
    // find big behind it.
    stored.names.push_back(core::string(""));
    GenerateTypeTree(stored, tree, typeName);
    data = WriteToMemory(stored);
}

// The field is called v like the hand-built node in ReadConverted, so the lookup by name succeeds
// and only the types can differ.
template<class T>
struct Holder
{
    T v;
    template<class F> void Transfer(F& transfer) { TRANSFER(v); }
};

// One stored field "v" of a given type and bytes, read as another type.
template<class T>
T ReadConverted(const char* storedType, const dynamic_array<UInt8>& bytes, T initial, bool bigEndian)
{
    // The root is given the byte size of its single field, since that field takes up all of the
    // bytes.
    const TestNode nodes[] = { { 0, "Holder", "Base", static_cast<SInt32>(bytes.size()), 0, false },
                               { 1, storedType, "v", static_cast<SInt32>(bytes.size()), 0, false } };
    TypeTree tree;
    BuildTypeTree(tree, nodes, 2);
    // Without a converter the reader leaves v alone and initial comes back. Callers expecting a
    // conversion therefore pass an initial value that differs from the expected result.
    Holder<T> holder{ initial };
    // bigEndian has to agree with the order in which the bytes were written. With the swap flag
    // the stored bytes 00 00 00 05 become the int 5 first, and only then the float 5.0f.
    SafeReadFromMemory(tree, bytes, holder, "Holder", bigEndian ? kSwapEndianess : kNoTransferInstructionFlags);
    return holder.v;
}

// Returns by value because Data() hands out a reference into the local writer, which is gone after
// the call.
template<class S>
dynamic_array<UInt8> Bytes(S value, bool bigEndian = false)
{
    ByteWriter w(bigEndian);
    w.Put<S>(value);
    return w.Data();
}

}

}  // namespace safe_read_tests

// Stands in for the type registry's class records.
struct TypeRecord
{
    int id;
};

namespace safe_read_tests
{

namespace
{
TypeRecord s_MonoBehaviourRecord{ 114 };
TypeRecord s_PlaceholderRecord{ -1 };
// Knows a single id and answers null for the rest, which leaves unknown ids to the other lookup.
const TypeRecord* FindType(int id) { return id == 114 ? &s_MonoBehaviourRecord : nullptr; }
// Ignores the id and is never null, so a result equal to s_MonoBehaviourRecord must have come
// through FindType.
const TypeRecord* FindOrPlaceholder(int) { return &s_PlaceholderRecord; }

// Does by hand what a field transfer would do: opens the root, asks for m_Type as a "Type*", and
// runs the converter that BeginTransfer hands back for the differing stored type.
const TypeRecord* ReadClassID(const char* storedType, const dynamic_array<UInt8>& bytes)
{
    const TestNode nodes[] = { { 0, "Holder", "Base", -1, 0, false }, { 1, storedType, "m_Type", static_cast<SInt32>(bytes.size()), 0, false } };
    TypeTree tree;
    BuildTypeTree(tree, nodes, 2);
    MemoryCacheReader cacher(bytes);
    TypeTreeReader reader;
    reader.InitRead(tree.Root(), cacher, 0, bytes.size());
    // Starts out non-null, so a null result shows that the converter ran and wrote it.
    const TypeRecord* result = &s_PlaceholderRecord;
    reader.BeginTransfer("Base", "Holder", nullptr, true);
    ConversionFunction* converter = nullptr;
    EXPECT_EQ(reader.BeginTransfer("m_Type", "Type*", &converter, false), TypeTreeReader::kFoundOtherType);
    if (converter)
        converter(&result, reader);
    // Each BeginTransfer needs its own EndTransfer, innermost first: this one closes m_Type, the
    // next one the root.
    reader.EndTransfer();
    reader.EndTransfer();
    return result;
}
}

// Reads one set of bytes into two classes: CurrentV2 covers removed, added, renamed and retyped
// fields, Reversed covers fields asked for out of stored order.
TEST_F(SafeRead, FieldsAreFoundByNameAcrossLayoutChanges)
{
    TypeTree tree;
    dynamic_array<UInt8> data(kMemTempAlloc);
    MakeStored(tree, data, "PlayerSettings");
    // Must come before the read that depends on it. The table is shared by readers that have no
    // registry of their own, and the entry stays after this test.
    TypeTreeReader::RegisterRenamedField("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");

    CurrentV2 current;
    SafeReadFromMemory(tree, data, current, "PlayerSettings");
    EXPECT_EQ(current.a, 11);
    EXPECT_EQ(current.b, 22);        // found after skipping the aligned x
    EXPECT_EQ(current.c, -1);        // not stored: unchanged
    EXPECT_FALSE(current.readC);
    EXPECT_EQ(current.m_Speed, 7.0f); // stored int, read as float
    EXPECT_EQ(current.bundleVersion, "1.2.3");
    ASSERT_EQ(current.names.size(), 3u);
    EXPECT_EQ(current.names[1], "a second, longer name");
    EXPECT_EQ(current.names[2], "");
    EXPECT_EQ(current.big, 99);      // SInt64 has no converter to int

    Reversed reversed;
    SafeReadFromMemory(tree, data, reversed, "PlayerSettings");
    EXPECT_EQ(reversed.a, 11);
    EXPECT_EQ(reversed.b, 22);
    EXPECT_EQ(reversed.big, 5);
}

// The same bytes are read twice as "Camera": first without a rename for that type, so
// bundleVersion stays empty, then with one from a registry given to the reader.
TEST_F(SafeRead, RenamesHoldOnlyForTheirType)
{
    TypeTree tree;
    dynamic_array<UInt8> data(kMemTempAlloc);
    MakeStored(tree, data, "Camera");
    CurrentV2 current;
    SafeReadFromMemory(tree, data, current, "Camera");
    EXPECT_EQ(current.bundleVersion, "");

    // The reader's own table.
    RenamedFieldRegistry own;
    own.Add("Camera", "iPhoneBundleVersion", "bundleVersion");
    MemoryCacheReader cacher(data);
    TypeTreeReader reader;
    // Set before reading starts. The reader gets the address of own, which is declared earlier and
    // therefore outlives it.
    reader.SetRenamedFieldRegistry(&own);
    reader.InitRead(tree.Root(), cacher, 0, data.size());
    // current is reused, but its bundleVersion was just checked to be empty, so "1.2.3" can only
    // come from this read.
    reader.TransferRoot(current, "Camera");
    EXPECT_EQ(current.bundleVersion, "1.2.3");
}

TEST_F(SafeRead, RootNameMismatchIsLoggedAndStillRead)
{
    TypeTree tree;
    dynamic_array<UInt8> data(kMemTempAlloc);
    MakeStored(tree, data, "PlayerSettings");
    tree.SetFieldName(tree.Root(), "OldBase");
    LogCapture::Scope capture;
    CurrentV2 current;
    SafeReadFromMemory(tree, data, current, "PlayerSettings");
    EXPECT_EQ(LogCapture::CountExactly("name != m_OldBaseType.Name()"), 1);
    // Exactly one message in total, so fields that are missing or have no converter, such as c and
    // big, are passed over without logging.
    EXPECT_EQ(LogCapture::Messages().size(), 1u);
    EXPECT_EQ(current.b, 22);
}

// Widening follows the signedness of the stored type, narrowing keeps the low bits, and a
// conversion to bool tests the whole value.
TEST_F(SafeRead, NumberConversions)
{
    // Sign extension: the stored byte FF is -1 as SInt8, which gives FFFFFFFF in 32 bits. The same
    // byte stored as UInt8 gives 255 two lines below.
    EXPECT_EQ(ReadConverted<UInt32>("SInt8", Bytes<SInt8>(-1), 0, false), 0xFFFFFFFFu);
    EXPECT_EQ(ReadConverted<SInt8>("UInt8", Bytes<UInt8>(255), 0, false), -1);
    EXPECT_EQ(ReadConverted<SInt32>("UInt8", Bytes<UInt8>(255), 0, false), 255);
    // The low 32 bits are all zero, so a conversion that cut the value down before testing it
    // would give false. The next line does cut it down and gets 0 in place of the initial 9.
    EXPECT_EQ(ReadConverted<bool>("UInt64", Bytes<UInt64>(0x100000000ull), false, false), true);
    EXPECT_EQ(ReadConverted<SInt32>("UInt64", Bytes<UInt64>(0x100000000ull), 9, false), 0);
    EXPECT_EQ(ReadConverted<float>("int", Bytes<SInt32>(7), 0, false), 7.0f);
    EXPECT_EQ(ReadConverted<float>("int", Bytes<SInt32>(5, true), 0, true), 5.0f); // big-endian file
    EXPECT_EQ(ReadConverted<double>("float", Bytes<float>(1.5f), 0, false), 1.5);
    EXPECT_EQ(ReadConverted<float>("double", Bytes<double>(0.1), 0, false), 0.1f);
    EXPECT_EQ(ReadConverted<SInt32>("bool", Bytes<UInt8>(1), 0, false), 1);
    EXPECT_EQ(ReadConverted<UInt64>("SInt16", Bytes<SInt16>(-2, true), 0, true), 0xFFFFFFFFFFFFFFFEull);
    // Keeps the low 16 bits: 0x12345678 becomes 0x5678.
    EXPECT_EQ(ReadConverted<UInt16>("unsigned int", Bytes<UInt32>(0x12345678), 0, false), 0x5678);
    EXPECT_EQ(ReadConverted<SInt64>("UInt16", Bytes<UInt16>(0xFFFF), 0, false), 0xFFFF);
    EXPECT_EQ(ReadConverted<SInt32>("SInt64", Bytes<SInt64>(3), 41, false), 41); // no converter
    EXPECT_EQ(TypeTreeReader::FindConverter("SInt64", "int"), nullptr);
    // A type also has a converter to itself, at least for bool.
    EXPECT_NE(TypeTreeReader::FindConverter("bool", "bool"), nullptr);
}

TEST_F(SafeRead, ClassIDsConvertToClassRecords)
{
    // Has to be in place before the converters run; the call at the end of the test clears both
    // functions, so later tests do not depend on these records.
    SetPersistentTypeLookup(&FindType, &FindOrPlaceholder);
    // All bits set means no class at any stored width, signed or not. 65535 in a UInt16 therefore
    // gives null, not the placeholder that an unknown id such as 999 gets.
    EXPECT_EQ(ReadClassID("UInt16", Bytes<UInt16>(0xFFFF)), nullptr);
    EXPECT_EQ(ReadClassID("UInt16", Bytes<UInt16>(114)), &s_MonoBehaviourRecord);
    EXPECT_EQ(ReadClassID("SInt16", Bytes<SInt16>(-1)), nullptr);
    EXPECT_EQ(ReadClassID("int", Bytes<SInt32>(-1)), nullptr);
    EXPECT_EQ(ReadClassID("unsigned int", Bytes<UInt32>(0xFFFFFFFFu)), nullptr);
    EXPECT_EQ(ReadClassID("int", Bytes<SInt32>(999)), &s_PlaceholderRecord);
    SetPersistentTypeLookup(nullptr, nullptr);
}

namespace
{
// Declared under the same name as Vec4, so stored Vec4 elements pass as this type although their
// members differ.
struct Vec3
{
    DECLARE_SERIALIZE_NO_PPTR(Vector3f)
    float x = 0, y = 0, z = 0;
};
template<class T> void Vec3::Transfer(T& transfer) { TRANSFER(x); TRANSFER(y); TRANSFER(z); }

struct Key
{
    DECLARE_SERIALIZE_NO_PPTR(Key)
    float time = 0;
    UInt8 mode = 0;
};
// Align brings each stored element from 5 bytes (time and mode) to 8, so the reader has to count
// the padding when it steps to the next key.
template<class T> void Key::Transfer(T& transfer) { TRANSFER(time); TRANSFER(mode); transfer.Align(); }

struct Arrays
{
    dynamic_array<Vec3> points;
    dynamic_array<Key> keys;
    dynamic_array<SInt16> shorts;
    SInt32 tail = 0;
    // Three shorts take 6 bytes, so this Align adds 2 before tail. A wrong step over any of the
    // arrays or their padding would show up as a wrong tail.
    template<class T> void Transfer(T& transfer) { TRANSFER(points); TRANSFER(keys); TRANSFER(shorts); transfer.Align(); TRANSFER(tail); }
};

// Stored Vector3f elements with a fourth member the code does not know.
struct Vec4
{
    DECLARE_SERIALIZE_NO_PPTR(Vector3f)
    float x = 0, y = 0, z = 0, w = 0;
};
// w is stored before z, which puts z at byte 12 of a 16-byte element instead of byte 8. A reader
// going by position would take w for z.
template<class T> void Vec4::Transfer(T& transfer) { TRANSFER(x); TRANSFER(y); TRANSFER(w); TRANSFER(z); }
struct StoredPoints
{
    dynamic_array<Vec4> points;
    template<class T> void Transfer(T& transfer) { TRANSFER(points); }
};
struct Points
{
    dynamic_array<Vec3> points;
    template<class T> void Transfer(T& transfer) { TRANSFER(points); }
};
}

// The first half reads arrays back through their own layout; the second reads elements that have
// an extra member in the middle.
TEST_F(SafeRead, ArraysOfFixedAndVariableElements)
{
    Arrays source;
    for (int i = 0; i < 3; ++i)
    {
        source.points.push_back(Vec3{ float(i), float(i) + 0.5f, -float(i) });
        source.keys.push_back(Key{ float(i) * 2, UInt8(i + 1) });
        source.shorts.push_back(SInt16(-i - 1));
    }
    source.tail = 77;
    TypeTree tree;
    GenerateTypeTree(source, tree, "Arrays");
    dynamic_array<UInt8> data = WriteToMemory(source);
    Arrays copy;
    SafeReadFromMemory(tree, data, copy, "Arrays");
    ASSERT_EQ(copy.points.size(), 3u);
    ASSERT_EQ(copy.keys.size(), 3u);
    ASSERT_EQ(copy.shorts.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copy.points[i].y, float(i) + 0.5f);
        EXPECT_EQ(copy.points[i].z, -float(i));
        EXPECT_EQ(copy.keys[i].time, float(i) * 2);
        EXPECT_EQ(copy.keys[i].mode, i + 1);
        EXPECT_EQ(copy.shorts[i], -i - 1);
    }
    EXPECT_EQ(copy.tail, 77);

    // Fixed-size elements whose members are found by name at computed places.
    StoredPoints stored;
    stored.points.push_back(Vec4{ 1, 2, 3, 4 });
    stored.points.push_back(Vec4{ 5, 6, 7, 8 });
    TypeTree storedTree;
    GenerateTypeTree(stored, storedTree, "Points");
    dynamic_array<UInt8> storedData = WriteToMemory(stored);
    Points points;
    SafeReadFromMemory(storedTree, storedData, points, "Points");
    ASSERT_EQ(points.points.size(), 2u);
    // The second element starts 16 bytes after the first, not the 12 bytes of a Vec3. Its z is the
    // 7 stored behind w, while the 8 in its place would be w.
    EXPECT_EQ(points.points[1].x, 5);
    EXPECT_EQ(points.points[1].z, 7);
}

TEST_F(SafeRead, VersionQuestionsAnswerForTheCurrentField)
{
    const TestNode nodes[] = { { 0, "Thing", "Base", 4, 0, false }, { 1, "int", "v", 4, 0, false } };
    TypeTree tree;
    BuildTypeTree(tree, nodes, 2);
    // TestNode has no version, so it is set on the finished tree.
    tree.GetNode(0).m_Version = 2;
    dynamic_array<UInt8> data = Bytes<SInt32>(1);
    MemoryCacheReader cacher(data);
    TypeTreeReader reader;
    reader.InitRead(tree.Root(), cacher, 0, data.size());
    ASSERT_EQ(reader.BeginTransfer("Base", "Thing", nullptr, true), TypeTreeReader::kFound);
    // SetVersion states the version of the reading code and applies to the field just opened, here
    // the root with stored version 2. Against 3 the stored data is old; against 2, set further
    // down, it is current.
    reader.SetVersion(3);
    EXPECT_FALSE(reader.IsCurrentVersion());
    EXPECT_TRUE(reader.IsOldVersion(2));
    EXPECT_TRUE(reader.IsVersionSmallerOrEqual(2));
    EXPECT_FALSE(reader.IsVersionSmallerOrEqual(1));
    reader.SetVersion(2);
    EXPECT_TRUE(reader.IsCurrentVersion());
    EXPECT_EQ(reader.BeginTransfer("v", "int", nullptr, false), TypeTreeReader::kFoundFixedSize);
    EXPECT_EQ(reader.BeginTransfer("missing", "int", nullptr, false), TypeTreeReader::kNotFound);
}

// Stored counts that do not fit the object's bytes stop the object.
TEST_F(SafeRead, CountsLargerThanTheDataAreRefused)
{
    TypeTree tree;
    dynamic_array<UInt8> data(kMemTempAlloc);
    MakeStored(tree, data, "PlayerSettings");
    // Offset of the names count: a, x+pad, b, m_Speed, then the string.
    const size_t nameCount = 16;
    // The string has a 4-byte length and 5 characters padded to 8, so the array count lies at 16 +
    // 4 + 8 = 28.
    const size_t namesCount = 16 + 4 + 8;
    struct Case
    {
        const char* what;
        size_t offset;
        SInt32 value;
        bool readsB;
    };
    const Case cases[] = {
        { "string length too large", nameCount, 0x7FFFFFF0, true },
        { "negative string length", nameCount, -4, true },
        { "array count too large", namesCount, 1000000, true },
    };
    for (const Case& c : cases)
    {
        // Each case damages a fresh copy, so only one count is wrong at a time.
        dynamic_array<UInt8> damaged = data;
        // memcpy writes the host's byte order, which suits the read below as it is made without
        // kSwapEndianess.
        memcpy(damaged.data() + c.offset, &c.value, 4);
        LogCapture::Scope capture;
        CurrentV2 current;
        SafeReadFromMemory(tree, damaged, current, "PlayerSettings");
        EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1) << c.what;
        // b lies before the damage at offset 8 and was read by then; a refusal does not undo
        // earlier fields.
        EXPECT_EQ(current.b, 22) << c.what;
        EXPECT_EQ(current.big, 99) << c.what;  // nothing after the refusal is read
        EXPECT_TRUE(current.names.empty()) << c.what;

        // Skipping the damaged field to reach a later one refuses too.
        LogCapture::Clear();
        // big is the first field asked for and the last one stored, so the reader meets the bad
        // count while skipping. The log was cleared, so the count below covers this read alone.
        Reversed reversed;
        SafeReadFromMemory(tree, damaged, reversed, "PlayerSettings");
        EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1) << c.what;
        EXPECT_EQ(reversed.big, 0) << c.what;
    }
}

namespace
{
// Both sides use the field name values, which leaves the element type as the only difference.
template<class T>
struct List
{
    dynamic_array<T> values;
    template<class F> void Transfer(F& transfer) { TRANSFER(values); }
};
}

TEST_F(SafeRead, ArrayElementsOfAnotherTypeAreConvertedOneByOne)
{
    List<SInt16> stored;
    // -1 shows whether the sign survives, and 300 needs both bytes of the stored element.
    stored.values = dynamic_array<SInt16>({ -1, 2, 300 });
    TypeTree tree;
    GenerateTypeTree(stored, tree, "List");
    dynamic_array<UInt8> data = WriteToMemory(stored);
    List<float> asFloats;
    List<SInt32> asInts;
    SafeReadFromMemory(tree, data, asInts, "List");
    ASSERT_EQ(asInts.values.size(), 3u);
    EXPECT_EQ(asInts.values[0], -1);
    EXPECT_EQ(asInts.values[2], 300);
    // No converter from "SInt16" to "float": the elements keep their values.
    SafeReadFromMemory(tree, data, asFloats, "List");
    // The array still gets the stored count of three; only the values inside are left at zero.
    ASSERT_EQ(asFloats.values.size(), 3u);
    EXPECT_EQ(asFloats.values[1], 0.0f);
}

namespace
{
// Has the same layout as NewJoint, with only the field name differing. The stored true against the
// default false shows whether the rename was applied.
struct OldJoint
{
    bool m_CollideConnected = true;
    template<class T> void Transfer(T& transfer) { TRANSFER(m_CollideConnected); transfer.Align(); }
};
struct NewJoint
{
    bool m_EnableCollision = false;
    template<class T> void Transfer(T& transfer) { TRANSFER(m_EnableCollision); transfer.Align(); }
};

// Lists the class itself along with its derived ones, and adds nothing for other names.
void JointFamily(const char* className, dynamic_array<const char*>& names)
{
    if (strcmp(className, "Joint2D") == 0)
    {
        names.push_back("Joint2D");
        names.push_back("HingeJoint2D");
        names.push_back("SpringJoint2D");
    }
}
}

TEST_F(SafeRead, RenamesForAClassFamilyHoldForEveryDerivedClass)
{
    SetDerivedClassNamesFunction(&JointFamily);
    TypeTreeReader::RegisterRenamedFieldForDerivedClasses("Joint2D", "m_CollideConnected", "m_EnableCollision");
    // Cleared before the first read, so the family must have been expanded into single class names
    // during the registration.
    SetDerivedClassNamesFunction(nullptr);
    OldJoint old;
    TypeTree tree;
    GenerateTypeTree(old, tree, "Joint");
    dynamic_array<UInt8> data = WriteToMemory(old);
    // The tree was stored as "Joint", yet the rename depends on the name passed to the read.
    // "FixedJoint" is outside the family, so its field stays false.
    for (const char* type : { "Joint2D", "HingeJoint2D", "SpringJoint2D", "FixedJoint" })
    {
        NewJoint joint;
        SafeReadFromMemory(tree, data, joint, type);
        EXPECT_EQ(joint.m_EnableCollision, strcmp(type, "FixedJoint") != 0) << type;
    }
}

namespace
{
// The smallest stored Entry is 12 bytes: id, the count of label and the count of weights, 4 bytes
// each.
struct Entry
{
    SInt32 id = 0;
    core::string label;
    dynamic_array<float> weights;
    static const char* GetTypeString() { return "Entry"; }
    template<class F> void Transfer(F& transfer)
    {
        TRANSFER(id);
        TRANSFER(label);
        TRANSFER(weights);
    }
};

struct Nesting
{
    SInt32 head = 0;
    dynamic_array<core::string> names;
    dynamic_array<dynamic_array<SInt32>> lists;
    dynamic_array<Entry> entries;
    SInt32 tail = 0;
    template<class F> void Transfer(F& transfer)
    {
        TRANSFER(head);
        TRANSFER(names);
        TRANSFER(lists);
        TRANSFER(entries);
        TRANSFER(tail);
    }
};

// Reading only tail makes the reader skip every array before it. The -1 would remain if tail were
// not found.
struct TailOnly
{
    SInt32 tail = -1;
    template<class F> void Transfer(F& transfer) { TRANSFER(tail); }
};
}

// Arrays of strings, of arrays and of classes round-trip, read or skipped,
// full or empty; a stored count that would fit one byte per element but not
// the smallest stored element (a string's or an array's count, a class's
// members) is refused before the array grows.
TEST_F(SafeRead, CountsAreBoundedByTheSmallestStoredElement)
{
    Nesting full;
    full.head = 5;
    full.names.push_back(core::string(""));
    full.names.push_back(core::string("abc"));
    // Lists 0 and 2 stay empty around a filled one, so elements of different stored sizes follow
    // each other.
    full.lists.resize_initialized(3);
    full.lists[1].push_back(7);
    full.lists[1].push_back(8);
    full.entries.resize_initialized(2);
    full.entries[1].id = 9;
    full.entries[1].label = "x";
    full.entries[1].weights.push_back(1.5f);
    full.tail = 77;
    Nesting empty;
    empty.tail = 66;
    for (Nesting* source : { &full, &empty })
    {
        TypeTree tree;
        GenerateTypeTree(*source, tree, "Nesting");
        dynamic_array<UInt8> data = WriteToMemory(*source);
        LogCapture::Scope capture;
        Nesting copy;
        SafeReadFromMemory(tree, data, copy, "Nesting");
        TailOnly skipped;
        SafeReadFromMemory(tree, data, skipped, "Nesting");
        // Neither reading nor skipping may refuse valid data, including elements that are only a
        // zero count.
        EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 0);
        EXPECT_EQ(copy.names.size(), source->names.size());
        ASSERT_EQ(copy.lists.size(), source->lists.size());
        ASSERT_EQ(copy.entries.size(), source->entries.size());
        if (source == &full)
        {
            EXPECT_EQ(copy.names[1], "abc");
            EXPECT_EQ(copy.lists[1].size(), 2u);
            EXPECT_EQ(copy.entries[1].label, "x");
            ASSERT_EQ(copy.entries[1].weights.size(), 1u);
            EXPECT_EQ(copy.entries[1].weights[0], 1.5f);
        }
        EXPECT_EQ(copy.tail, source->tail);
        EXPECT_EQ(skipped.tail, source->tail);
    }

    // The empty layout: head, three counts, tail (20 bytes).
    TypeTree tree;
    GenerateTypeTree(empty, tree, "Nesting");
    const dynamic_array<UInt8> data = WriteToMemory(empty);
    // The offsets in the table below hold only for this exact layout, so the test ends here if it
    // changes.
    ASSERT_EQ(data.size(), 20u);
    const struct
    {
        const char* what;
        size_t offset;
        SInt32 count; // the bytes left after the count
    } cases[] = {
        { "strings", 4, 12 },
        { "arrays", 8, 8 },
        { "classes", 12, 4 },
    };
    // Each count equals the bytes left, so a limit of one byte per element would let it pass.
    // Twelve strings need at least 12 * 4 = 48 bytes with 12 left, eight arrays 32 with 8 left,
    // and four entries 4 * 12 = 48 with 4 left.
    for (const auto& c : cases)
    {
        dynamic_array<UInt8> damaged = data;
        memcpy(damaged.data() + c.offset, &c.count, 4);
        LogCapture::Scope capture;
        Nesting copy;
        SafeReadFromMemory(tree, damaged, copy, "Nesting");
        EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1) << c.what;
        EXPECT_TRUE(copy.names.empty() && copy.lists.empty() && copy.entries.empty()) << c.what;
        // The stored tail is 66, so 0 shows that reading stopped at the refused count.
        EXPECT_EQ(copy.tail, 0) << c.what;
    }
}

}  // namespace safe_read_tests
