/*
 * Checks that values written by the binary stream writer come back unchanged through the plain
 * reader, the byte-swapping reader and the reader guided by a type tree, and that damaged counts
 * are refused. The structs describe their layout in a Transfer template that writer, readers and
 * tree generator run alike, so its order of calls is the stored layout. Everything is filled, sent
 * through memory and compared field by field, while SwapEverything spells out the same layout by
 * hand. The file-mode tests install a global remapper and must remove it before it goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Serialize/PersistentReferenceRemapper.h"
#include "tests/Serialize/SerializeTestSupport.h"

namespace stream_tests
{

namespace
{
// The refusal tests expect this message once for a damaged stream and zero times for a good one.
// If the logged wording changes, line break included, this text has to change with it.
const char* const kCorrupted = "The file 'MemoryStream' is corrupted! Remove it and launch velmo again!\n[Position out of bounds!]";

enum TestMode
{
    // Neither value is zero and one is negative, so a lost sign or a field left at zero would
    // show. The stream holds the enum as a four-byte SInt32.
    kModeA = 3,
    kModeB = -7
};

// A stored reference takes 12 bytes, a four-byte file id followed by an eight-byte path id, while
// the object holds just the instance id. TransferPPtr converts between the two forms.
struct TestRef
{
    SInt32 m_InstanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }
};

struct Keyframe
{
    // Transfer is defined as a template below the struct. Keep time ahead of tangentMode, because
    // Fill builds keys with braces in that order.
    DECLARE_SERIALIZE_NO_PPTR(Keyframe)
    float time = 0;
    UInt8 tangentMode = 0;
    bool operator==(const Keyframe& o) const { return time == o.time && tangentMode == o.tangentMode; }
};

template<class TransferFunction>
void Keyframe::Transfer(TransferFunction& transfer)
{
    TRANSFER(time);
    TRANSFER(tangentMode);
    // Pads each key to 8 bytes: 4 for time, 1 for tangentMode and 3 of padding. Without it the
    // second key would start 5 bytes after the first and no longer match SwapEverything.
    transfer.Align();
}

// Every kind of field a transfer routine moves.
struct Everything
{
    SInt32 m_Int = 0;
    bool m_Flag = false;
    UInt16 m_Short = 0;
    SInt64 m_Long = 0;
    double m_Double = 0;
    core::string m_Name;
    dynamic_array<float> m_Floats;
    dynamic_array<UInt8> m_Bytes;
    dynamic_array<Keyframe> m_Keys;
    dynamic_array<core::string> m_Tags;
    TestMode m_Mode = kModeA;
    TestRef m_Ref;
    UInt8 m_Hash[4] = { 0, 0, 0, 0 };
    StreamingInfo m_Stream;
    UInt32 m_BlobSize = 0;
    UInt8 m_Blob[5] = { 0, 0, 0, 0, 0 };
    float m_Last = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Int);
        TRANSFER(m_Flag);
        // The flag ends at byte 5, so padding moves m_Short to byte 8. The next Align moves m_Long
        // from byte 10 to byte 12, which shows that the stream aligns to four bytes, not to a
        // field's own width.
        transfer.Align();
        TRANSFER(m_Short);
        transfer.Align();
        TRANSFER(m_Long);
        TRANSFER(m_Double);
        // A string pads itself after its characters, so no Align call follows here. The 37
        // characters that Fill stores are followed by 3 bytes of padding.
        TRANSFER(m_Name);
        TRANSFER(m_Floats);
        TRANSFER(m_Bytes);
        transfer.Align();
        TRANSFER(m_Keys);
        TRANSFER(m_Tags);
        TRANSFER_ENUM(m_Mode);
        transfer.Transfer(m_Ref, "m_Ref", kStrongPPtrMask);
        // A fixed array has no stored count. The four bytes go out one after another and end on a
        // four-byte boundary by themselves.
        TransferFixedArray(transfer, m_Hash, "bytes");
        transfer.TransferResourceImage("m_StreamData", m_Stream);
        transfer.TransferTypeless(&m_BlobSize, "m_Blob");
        // When reading, the line above has just loaded m_BlobSize from the stream. A size over 5
        // would overrun m_Blob, so it is replaced by 0 and no bytes are moved.
        transfer.TransferTypelessData(m_BlobSize <= 5 ? m_BlobSize : 0, m_Blob);
        TRANSFER(m_Last);
    }

    // Call this once on a fresh object: m_Keys and m_Tags are appended to, so a second call would
    // double them. The values differ from the member defaults, so a field that a transfer skips is
    // caught by ExpectEqual.
    void Fill()
    {
        m_Int = -123456;
        m_Flag = true;
        m_Short = 0xBEEF;
        // Needs more than 32 bits and is negative, so a truncated or unsigned transfer would
        // change it.
        m_Long = -0x123456789ALL;
        m_Double = 3.25;
        m_Name = "a name longer than the inline storage";
        m_Floats = dynamic_array<float>({ 1.5f, -2.0f, 1e10f });
        m_Bytes = dynamic_array<UInt8>({ 9, 8, 7 });
        m_Keys.push_back(Keyframe{ 0.5f, 2 });
        m_Keys.push_back(Keyframe{ 1.5f, 3 });
        m_Tags.push_back(core::string("Player"));
        m_Tags.push_back(core::string("odd"));
        m_Mode = kModeB;
        m_Ref.m_InstanceID = 4242;
        m_Hash[0] = 1, m_Hash[3] = 0xFF;
        m_Stream.offset = 64;
        m_Stream.size = 4096;
        m_Stream.path = "archive:/data.resS";
        m_BlobSize = 5;
        for (int i = 0; i < 5; ++i)
            m_Blob[i] = static_cast<UInt8>(10 + i);
        m_Last = 0.125f;
    }

    // The sizes are checked with ASSERT because the loops and the memcmp after them index both
    // arrays by the size of this one. A failed ASSERT leaves just this function, and the calling
    // test carries on.
    void ExpectEqual(const Everything& o) const
    {
        EXPECT_EQ(m_Int, o.m_Int);
        EXPECT_EQ(m_Flag, o.m_Flag);
        EXPECT_EQ(m_Short, o.m_Short);
        EXPECT_EQ(m_Long, o.m_Long);
        EXPECT_EQ(m_Double, o.m_Double);
        EXPECT_EQ(m_Name, o.m_Name);
        ASSERT_EQ(m_Floats.size(), o.m_Floats.size());
        for (size_t i = 0; i < m_Floats.size(); ++i)
            EXPECT_EQ(m_Floats[i], o.m_Floats[i]);
        ASSERT_EQ(m_Bytes.size(), o.m_Bytes.size());
        EXPECT_EQ(memcmp(m_Bytes.data(), o.m_Bytes.data(), m_Bytes.size()), 0);
        ASSERT_EQ(m_Keys.size(), o.m_Keys.size());
        for (size_t i = 0; i < m_Keys.size(); ++i)
            EXPECT_TRUE(m_Keys[i] == o.m_Keys[i]);
        ASSERT_EQ(m_Tags.size(), o.m_Tags.size());
        for (size_t i = 0; i < m_Tags.size(); ++i)
            EXPECT_EQ(m_Tags[i], o.m_Tags[i]);
        EXPECT_EQ(m_Mode, o.m_Mode);
        EXPECT_EQ(m_Ref.m_InstanceID, o.m_Ref.m_InstanceID);
        EXPECT_EQ(memcmp(m_Hash, o.m_Hash, 4), 0);
        EXPECT_EQ(m_Stream.offset, o.m_Stream.offset);
        EXPECT_EQ(m_Stream.size, o.m_Stream.size);
        EXPECT_EQ(m_Stream.path, o.m_Stream.path);
        EXPECT_EQ(m_BlobSize, o.m_BlobSize);
        EXPECT_EQ(memcmp(m_Blob, o.m_Blob, 5), 0);
        EXPECT_EQ(m_Last, o.m_Last);
    }
};

// Swaps every multi-byte value of Everything's binary form in place, so
// that the swapped reader can be fed data of the other byte order.
dynamic_array<UInt8> SwapEverything(const Everything& e)
{
    // Writes big-endian data, which is the other byte order for the little-endian layouts these
    // tests expect. A change to Everything::Transfer must be repeated here by hand, padding
    // included.
    ByteWriter w(true);
    w.Put<SInt32>(e.m_Int).Put<UInt8>(e.m_Flag).Pad().Put<UInt16>(e.m_Short).Pad().Put<SInt64>(e.m_Long).Put<double>(e.m_Double);
    w.Put<SInt32>(static_cast<SInt32>(e.m_Name.size())).Bytes(e.m_Name.c_str(), e.m_Name.size()).Pad();
    w.Put<SInt32>(static_cast<SInt32>(e.m_Floats.size()));
    for (float f : e.m_Floats)
        w.Put<float>(f);
    w.Put<SInt32>(static_cast<SInt32>(e.m_Bytes.size()));
    for (UInt8 b : e.m_Bytes)
        w.Put<UInt8>(b);
    // This Pad follows the byte array, whose 3 elements leave one byte to fill. The count of keys
    // then starts on a four-byte boundary.
    w.Pad().Put<SInt32>(static_cast<SInt32>(e.m_Keys.size()));
    for (const Keyframe& k : e.m_Keys)
        w.Put<float>(k.time).Put<UInt8>(k.tangentMode).Pad();
    w.Put<SInt32>(static_cast<SInt32>(e.m_Tags.size()));
    for (const core::string& t : e.m_Tags)
        w.Put<SInt32>(static_cast<SInt32>(t.size())).Bytes(t.c_str(), t.size()).Pad();
    // The reference is written as instance id plus a zero path id, the form used outside file
    // mode. This data therefore does not suit a read with kReadWriteFromSerializedFile.
    w.Put<SInt32>(e.m_Mode).Put<SInt32>(e.m_Ref.m_InstanceID).Put<SInt64>(0);
    for (UInt8 h : e.m_Hash)
        w.Put<UInt8>(h);
    w.Put<UInt32>(e.m_Stream.offset).Put<UInt32>(e.m_Stream.size);
    w.Put<SInt32>(static_cast<SInt32>(e.m_Stream.path.size())).Bytes(e.m_Stream.path.c_str(), e.m_Stream.path.size()).Pad();
    // Five bytes are written whatever m_BlobSize says, so the result is valid for a blob size of
    // 5, as set by Fill.
    w.Put<UInt32>(e.m_BlobSize).Bytes(reinterpret_cast<const char*>(e.m_Blob), 5).Pad();
    w.Put<float>(e.m_Last);
    return w.Data();
}

struct BoolThenInt
{
    bool b = true;
    SInt32 i = 0x01020304;
    template<class T> void Transfer(T& transfer) { TRANSFER(b); transfer.Align(); TRANSFER(i); }
};
// There is no Align call between the five bytes and i. The typeless transfer has to add the three
// bytes of padding itself.
struct TypelessThenInt
{
    UInt32 size = 5;
    UInt8 bytes[5] = { 1, 2, 3, 4, 5 };
    SInt32 i = 7;
    template<class T> void Transfer(T& transfer)
    {
        transfer.TransferTypeless(&size, "m_Data");
        transfer.TransferTypelessData(size, bytes);
        TRANSFER(i);
    }
};
struct Flags
{
    // The defaults are the opposite of what the test stores, so both fields must really be written
    // by the read.
    bool a = false, b = true;
    template<class T> void Transfer(T& transfer) { TRANSFER(a); TRANSFER(b); transfer.Align(); }
};
struct Victim
{
    dynamic_array<SInt32> values;
    core::string name;
    // Starts at 99 so that a field read as zero after a refusal can be told from one that was not
    // touched.
    SInt32 after = 99;
    template<class T> void Transfer(T& transfer) { TRANSFER(values); TRANSFER(name); TRANSFER(after); }
};
// An array of elements wider than a byte, then one more value.
template<class T>
struct WideArray
{
    dynamic_array<T> items;
    SInt32 after = 99;
    template<class F> void Transfer(F& transfer) { TRANSFER(items); TRANSFER(after); }
};
struct IdAndWeight
{
    SInt32 id = 0;
    float weight = 0;
    static const char* GetTypeString() { return "IdAndWeight"; }
    // Four bytes for id plus four for weight. Keep this in step with Transfer, since a value above
    // the real stored size would make good data look too short.
    static constexpr size_t GetMinimumSerializedSize() { return 8; }
    template<class F> void Transfer(F& transfer) { TRANSFER(id); TRANSFER(weight); }
};

// A count that the bytes left would hold at one byte per element but not at
// the elements' smallest stored size is refused before the array grows; a
// count that fits still reads.
template<class T>
void ExpectCountBoundedByElementSize(const char* what)
{
    {
        LogCapture::Scope capture;
        ByteWriter w;
        // The count is 8 and 8 bytes follow, which is enough at one byte per element. Elements of
        // 8 bytes would need 64, so the count must be refused.
        w.Put<SInt32>(8).Put<SInt32>(0).Put<SInt32>(0);
        WideArray<T> wide;
        ReadFromMemory<BinaryStreamReader>(w.Data(), wide);
        EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1) << what;
        EXPECT_TRUE(wide.items.empty()) << what;
        EXPECT_EQ(wide.after, 0) << what;
    }
    LogCapture::Scope capture;
    ByteWriter w;
    // Now one element of exactly the smallest size, all zeros, followed by 5. Reading 5 into after
    // proves that the element used up just those bytes.
    w.Put<SInt32>(1);
    for (size_t i = 0; i < MinimumSerializedSize<T>(); ++i)
        w.Put<UInt8>(0);
    w.Put<SInt32>(5);
    WideArray<T> wide;
    ReadFromMemory<BinaryStreamReader>(w.Data(), wide);
    EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 0) << what;
    EXPECT_EQ(wide.items.size(), 1u) << what;
    EXPECT_EQ(wide.after, 5) << what;
}

struct Blob
{
    // Points at the caller's variable, so the test can see what a refused size leaves behind.
    UInt32* size;
    template<class T> void Transfer(T& transfer) { transfer.TransferTypeless(size, "m_Data"); }
};

// Stands in for the manager that maps instance ids to file and path ids. The mapping is plain
// arithmetic: 3017 becomes file 3, path 17, and 3 * 1000 + 17 gives 3017 again. Avoid multiples of
// 1000 in tests, as their path id is 0 and reads back as null.
class FakePersistentManager : public PersistentReferenceRemapper
{
public:
    SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID) override { return fileID * 1000 + static_cast<SInt32>(pathID); }
    void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID) override
    {
        fileID = instanceID / 1000;
        pathID = instanceID % 1000;
    }
};
}

TEST(BinaryStreams, EverythingRoundTripsThroughWriterAndReader)
{
    Everything source;
    source.Fill();
    dynamic_array<UInt8> data = WriteToMemory(source);
    // Each short field is padded and the rest are multiples of four bytes long, so the total is
    // one too.
    EXPECT_EQ(data.size() % 4, 0u);
    Everything copy;
    // A result equal to the data size shows that the reader stopped exactly where the writer did.
    EXPECT_EQ(ReadFromMemory<BinaryStreamReader>(data, copy), data.size());
    source.ExpectEqual(copy);
}

TEST(BinaryStreams, SwappedReaderReadsTheOtherByteOrder)
{
    Everything source;
    source.Fill();
    dynamic_array<UInt8> swapped = SwapEverything(source);
    Everything copy;
    EXPECT_EQ(ReadFromMemory<SwappedBinaryStreamReader>(swapped, copy), swapped.size());
    source.ExpectEqual(copy);
    // The layouts agree byte for byte apart from the order.
    EXPECT_EQ(WriteToMemory(source).size(), swapped.size());
}

TEST(BinaryStreams, AlignmentPadsAfterShortFields)
{
    BoolThenInt value;
    dynamic_array<UInt8> data = WriteToMemory(value);
    // The bool takes one byte and three of padding, then 0x01020304 follows with its lowest byte
    // first.
    const UInt8 expected[] = { 1, 0, 0, 0, 4, 3, 2, 1 };
    ASSERT_EQ(data.size(), sizeof(expected));
    EXPECT_EQ(memcmp(data.data(), expected, sizeof(expected)), 0);

    TypelessThenInt typeless;
    data = WriteToMemory(typeless);
    const UInt8 expected2[] = { 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 7, 0, 0, 0 };
    ASSERT_EQ(data.size(), sizeof(expected2));
    EXPECT_EQ(memcmp(data.data(), expected2, sizeof(expected2)), 0);
}

TEST(BinaryStreams, ReferencesInAndOutOfFileMode)
{
    TestRef ref;
    ref.m_InstanceID = 3017;
    // Outside file mode the instance id travels with a zero path id.
    dynamic_array<UInt8> data = WriteToMemory(ref);
    // This check runs before the remapper is installed, so leaving the test early here cannot
    // leave a pointer to a dead local behind.
    ASSERT_EQ(data.size(), 12u);
    SInt32 id;
    SInt64 path;
    memcpy(&id, data.data(), 4);
    memcpy(&path, data.data() + 4, 8);
    EXPECT_EQ(id, 3017);
    EXPECT_EQ(path, 0);

    // Without a persistent manager, file mode writes {0, 0} and reads null.
    data = WriteToMemory(ref, kReadWriteFromSerializedFile);
    memcpy(&id, data.data(), 4);
    EXPECT_EQ(id, 0);

    FakePersistentManager manager;
    SetPersistentReferenceRemapper(&manager);
    data = WriteToMemory(ref, kReadWriteFromSerializedFile);
    memcpy(&id, data.data(), 4);
    memcpy(&path, data.data() + 4, 8);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(path, 17);
    TestRef back;
    ReadFromMemory<BinaryStreamReader>(data, back, kReadWriteFromSerializedFile);
    EXPECT_EQ(back.m_InstanceID, 3017);
    // Path id 0 is the null reference.
    memset(data.data() + 4, 0, 8);
    ReadFromMemory<BinaryStreamReader>(data, back, kReadWriteFromSerializedFile);
    EXPECT_EQ(back.m_InstanceID, 0);
    // The remapper is a global pointer to a local object. It must be cleared before manager is
    // destroyed, or later tests would use a dangling pointer.
    SetPersistentReferenceRemapper(nullptr);
}

TEST(BinaryStreams, StoredBoolBytesReadAsTrueOrFalse)
{
    Flags flags;
    dynamic_array<UInt8> data(kMemTempAlloc);
    // A stored 7 must become a proper true. The last two bytes are the padding that Flags skips
    // with Align.
    data.push_back(7);
    data.push_back(0);
    data.push_back(0);
    data.push_back(0);
    ReadFromMemory<BinaryStreamReader>(data, flags);
    EXPECT_TRUE(flags.a);
    EXPECT_FALSE(flags.b);
}

// Stored counts that cannot fit the object's bytes stop the object before
// anything is resized; the rest reads as zeros.
TEST(BinaryStreams, CountsLargerThanTheDataAreRefused)
{
    struct Case
    {
        const char* what;
        SInt32 count;
        SInt32 nameLength;
        size_t expectedValues;
    };
    // In the array rows 8 bytes follow the count. Three elements need 12, and 0x40000000 elements
    // need 2^32 bytes, which would wrap to 0 in 32-bit arithmetic. The last row has a good array
    // of one value, then a name length far beyond the four bytes left.
    const Case cases[] = {
        { "array count far too large", 0x40000000, 0, 0 },
        { "array count just one element too many", 3, 0, 0 },
        { "negative array count", -1, 0, 0 },
        { "string length too large", 1, 0x7FFFFFFF, 1 },
    };
    for (const Case& c : cases)
    {
        LogCapture::Scope capture;
        ByteWriter w;
        w.Put<SInt32>(c.count);
        if (c.expectedValues)
            w.Put<SInt32>(5);
        w.Put<SInt32>(c.nameLength).Put<SInt32>(1234);
        // Room for exactly two more 4-byte values after the array count.
        Victim victim;
        // A marker that must survive when the array count is refused, since the check comes before
        // the array is resized.
        victim.values.push_back(42);
        ReadFromMemory<BinaryStreamReader>(w.Data(), victim);
        EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1) << c.what;
        if (c.expectedValues)
        {
            EXPECT_EQ(victim.values.size(), 1u) << c.what;
            EXPECT_TRUE(victim.name.empty()) << c.what;
        }
        else
        {
            EXPECT_EQ(victim.values.size(), 1u) << c.what; // untouched
            EXPECT_EQ(victim.values[0], 42) << c.what;
        }
        // The stored 1234 must not get through, nor the default 99 remain: once a count is
        // refused, later fields read as zero.
        EXPECT_EQ(victim.after, 0) << c.what;
    }
}

TEST(BinaryStreams, CountsOfWideElementsAreBoundedByTheirSmallestSize)
{
    ExpectCountBoundedByElementSize<core::string>("strings");
    ExpectCountBoundedByElementSize<dynamic_array<SInt32> >("arrays");
    ExpectCountBoundedByElementSize<IdAndWeight>("a struct that states its smallest size");
    ExpectCountBoundedByElementSize<SInt64>("8-byte scalars");
}

TEST(BinaryStreams, TypelessCountLargerThanTheDataIsRefused)
{
    LogCapture::Scope capture;
    ByteWriter w;
    w.Put<UInt32>(1000).Put<UInt32>(1);
    // The size starts at 77 and 1000 is stored with four bytes left. It must end as 0, so that a
    // caller using it afterwards handles no bytes.
    UInt32 size = 77;
    Blob blob{ &size };
    ReadFromMemory<BinaryStreamReader>(w.Data(), blob);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LogCapture::CountExactly(kCorrupted), 1);
}

TEST(SafeReadOfStreams, EverythingRoundTripsThroughItsOwnTypeTree)
{
    Everything source;
    source.Fill();
    TypeTree tree;
    // The tree comes from the same Transfer that wrote the data, so each field is found under its
    // own name and type.
    GenerateTypeTree(source, tree, "Everything");
    dynamic_array<UInt8> data = WriteToMemory(source);
    Everything copy;
    SafeReadFromMemory(tree, data, copy, "Everything");
    source.ExpectEqual(copy);

    // The same tree over data of the other byte order.
    dynamic_array<UInt8> swapped = SwapEverything(source);
    Everything swappedCopy;
    // The tree itself is not swapped. The flag concerns the object data, which is in the other
    // byte order.
    SafeReadFromMemory(tree, swapped, swappedCopy, "Everything", kSwapEndianess);
    source.ExpectEqual(swappedCopy);
}

TEST(SafeReadOfStreams, ReferencesThroughTheTreeInFileMode)
{
    FakePersistentManager manager;
    SetPersistentReferenceRemapper(&manager);
    TestRef ref;
    // The remapper splits 5009 into file 5 and path 9, and the read joins them again.
    ref.m_InstanceID = 5009;
    TypeTree tree;
    GenerateTypeTree(ref, tree, "PPtr<Object>");
    EXPECT_STREQ(tree.Root().Children().Name(), "m_FileID");
    EXPECT_STREQ(tree.Root().Last().Type(), "SInt64");
    EXPECT_EQ(tree.Root().Children().MetaFlags(), 0x800001u);
    EXPECT_EQ(tree.Root().Last().MetaFlags(), 0x800001u);
    dynamic_array<UInt8> data = WriteToMemory(ref, kReadWriteFromSerializedFile);
    TestRef back;
    SafeReadFromMemory(tree, data, back, "PPtr<Object>", kReadWriteFromSerializedFile);
    EXPECT_EQ(back.m_InstanceID, 5009);
    SetPersistentReferenceRemapper(nullptr);
}

}  // namespace stream_tests
