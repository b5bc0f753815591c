/*
 * Checks how curves, gradients and small maths values are stored and read back. Write and Read
 * pass a value through an in-memory binary stream, while FieldNames records the layout that the
 * same Transfer method describes. Sizes, field names and field order are fixed exactly, because
 * data already stored depends on them. Later tests damage stored bytes or use an older layout,
 * then check both the repaired value and the messages logged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace
{
// Takes a non-const reference because one Transfer method serves both reading and writing.
// CompleteWriting has to run before data is returned, since the writer works through a cache.
template<class T>
dynamic_array<UInt8> Write(T& value)
{
    dynamic_array<UInt8> data;
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(value, T::GetTypeString());
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// Returns the position at which reading ended. Callers compare it with data.size() to prove that
// the whole stream was consumed, so a field skipped or read twice shows up even if the values look
// right.
template<class T>
UInt64 Read(const dynamic_array<UInt8>& data, T& value)
{
    MemoryCacheReader cacher(data);
    BinaryStreamReader reader(kNoTransferInstructionFlags);
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    reader.TransferRoot(value, T::GetTypeString());
    return reader.GetCachedReader().End();
}

// Lists only the direct children of the root, in stored order, as "name:type " with a trailing
// space. Nested fields, such as those inside a key, do not appear.
template<class T>
std::string FieldNames(T& value)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &value, sizeof(T));
    builder.TransferRoot(value, T::GetTypeString());
    std::string names;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        names += std::string(it.Name()) + ":" + it.Type() + " ";
    return names;
}

// A gradient as the first stored layout held it: each colour key packed in
// four bytes, red in the lowest.
struct PackedColorV1
{
    UInt32 rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer) { transfer.Transfer(rgba, "rgba"); }
};

// Mirrors the old layout field by field, so the order of the Transfer calls is the stored order
// and must not be changed. The times and counts match the current layout; the colours take 4 bytes
// each, not 16.
struct StoredGradientV1
{
    PackedColorV1 keys[8];
    UInt16 colorTimes[8] = {};
    UInt16 alphaTimes[8] = {};
    SInt32 mode = 0;
    UInt8 colorKeys = 2;
    UInt8 alphaKeys = 2;

    static const char* GetTypeString() { return "Gradient"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        static const char* const kKeys[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        // Marks the data as the first layout, whose key fields carry the same names as the current
        // ones but hold packed colours.
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], kKeys[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(colorTimes[i], kColorTimes[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(alphaTimes[i], kAlphaTimes[i]);
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(colorKeys, "m_NumColorKeys");
        transfer.Transfer(alphaKeys, "m_NumAlphaKeys");
        // The two count bytes end at 32 + 16 + 16 + 4 + 2 = 70, and alignment to four bytes pads
        // this to 72.
        transfer.Align();
    }
};
}

TEST(Transfer, AnimationCurveRoundTrip)
{
    AnimationCurve curve;
    Keyframe a(0.0f, 1.0f), b(2.0f, 3.0f);
    a.outSlope = 0.5f;
    b.inSlope = -1.0f;
    curve.AddKey(a);
    curve.AddKey(b);
    curve.SetPreInfinity(2);
    curve.SetPostInfinity(4);
    curve.SetRotationOrder(1);
    EXPECT_EQ("m_Curve:vector m_PreInfinity:int m_PostInfinity:int m_RotationOrder:int ", FieldNames(curve));

    dynamic_array<UInt8> data = Write(curve);
    // A 4-byte key count, then 16 bytes per key for time, value and two slopes, then three 4-byte
    // settings: 48 bytes in all.
    EXPECT_EQ(4u + 2u * 16u + 12u, data.size());

    AnimationCurve back;
    back.Evaluate(0.5f);  // the cache must not survive the read
    EXPECT_EQ(data.size(), Read(data, back));
    ASSERT_EQ(2, back.GetKeyCount());
    EXPECT_EQ(0.5f, back.GetKey(0).outSlope);
    EXPECT_EQ(-1.0f, back.GetKey(1).inSlope);
    // The setters take other codes than the internal getters return: the 2 given above is held as
    // 1, and the 4 as 0.
    EXPECT_EQ(1, back.GetPreInfinityInternal());
    EXPECT_EQ(0, back.GetPostInfinityInternal());
    EXPECT_EQ(1, back.GetRotationOrder());
    // Exact equality is fair because the floats are stored bit for bit and both curves run the
    // same evaluation.
    EXPECT_EQ(curve.Evaluate(0.7f), back.Evaluate(0.7f));
}

TEST(Transfer, GradientRoundTripAndRepair)
{
    Gradient g;
    Gradient::ColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 3);
    g.SetMode(Gradient::kGradientModeFixed);
    const std::string names = FieldNames(g);
    EXPECT_EQ(0u, names.find("key0:ColorRGBA key1:ColorRGBA"));
    EXPECT_NE(std::string::npos, names.find("ctime7:UInt16 atime0:UInt16"));
    EXPECT_NE(std::string::npos, names.find("atime7:UInt16 m_Mode:int m_NumColorKeys:UInt8 m_NumAlphaKeys:UInt8 "));

    dynamic_array<UInt8> data = Write(g);
    // All eight key slots are stored although only three are in use: eight colours of 16 bytes,
    // eight colour times and eight alpha times of 2 bytes each, the mode, then two count bytes
    // with two bytes of padding.
    EXPECT_EQ(8u * 16u + 16u + 16u + 4u + 4u, data.size());
    Gradient back;
    EXPECT_EQ(data.size(), Read(data, back));
    EXPECT_EQ(3, back.GetNumColorKeys());
    EXPECT_EQ(32768, back.GetColorTime(1));
    EXPECT_EQ(Gradient::kGradientModeFixed, back.GetMode());
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), back.GetKey(1));

    // Key counts outside 2..8 in the data are repaired on reading.
    data[8 * 16 + 32 + 4] = 200;
    // The mode starts at 8 * 16 + 32 = 160, so the colour count is at 164 and the alpha count at
    // 165. The 200 is cut to 8 and the 1 raised to 2, with the stream still read to its end.
    data[8 * 16 + 32 + 5] = 1;
    EXPECT_EQ(data.size(), Read(data, back));
    EXPECT_EQ(8, back.GetNumColorKeys());
    EXPECT_EQ(2, back.GetNumAlphaKeys());
}

// The first layout's packed colours become float colours; a key count below
// two is completed without a message.
TEST(Transfer, GradientOfTheFirstLayoutReadsPackedColours)
{
    StoredGradientV1 stored;
    stored.keys[0].rgba = 0xFF0033FFu; // red 255, green 51, blue 0, alpha 255
    // Blue 255 with alpha 128, and no red or green. The colour must be dropped, since only one
    // colour key is declared below, but the alpha must survive because alphaKeys stays at 2.
    stored.keys[1].rgba = 0x80FF0000u;
    stored.colorTimes[1] = 65535;
    stored.alphaTimes[1] = 65535;
    stored.colorKeys = 1;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    // The tree describes the old layout under the current type's name, so the read below has to
    // reconcile the two layouts.
    WriteWithTypeTree(stored, "Gradient", tree, bytes);

    // Opened only after the write, so the check for an empty log at the end covers just the read.
    LogCapture::Scope log;
    Gradient back;
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, back, "Gradient"));
    EXPECT_EQ(ColorRGBAf(1.0f, 51 / 255.0f, 0.0f, 1.0f), back.GetKey(0));
    // The completed second colour key takes the first key's colour; its
    // alpha is the stored one.
    EXPECT_EQ(ColorRGBAf(1.0f, 51 / 255.0f, 0.0f, 128 / 255.0f), back.GetKey(1));
    EXPECT_EQ(2, back.GetNumColorKeys());
    EXPECT_EQ(65535, back.GetColorTime(1));
    EXPECT_TRUE(LogCapture::Entries().empty());
}

namespace
{
// Compared with logged messages in full, so it has to match the reader's wording character for
// character, line break included.
const char* const kCorrupted = "The file 'MemoryStream' is corrupted! Remove it and launch velmo again!\n[Position out of bounds!]";

// Wraps a bare array so that it can be the root of a transfer. As its only field, the array puts
// its element count in the first four bytes of the data.
template<class T>
struct ValueArray
{
    dynamic_array<T> items;
    static const char* GetTypeString() { return "ValueArray"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(items, "items"); }
};

// Overwrites the count without changing the length of the data, so the two then disagree. It needs
// at least four bytes, and a layout that begins with an array.
void SetStoredCount(dynamic_array<UInt8>& data, SInt32 count)
{
    memcpy(data.data(), &count, sizeof(count));
}

// An array of two values round-trips; a stored count that one byte per
// element would fit but the values' smallest stored size does not is refused
// before the array grows.
template<class T>
void ExpectCountBoundedByValueSize(const char* what)
{
    ValueArray<T> stored;
    stored.items.resize_initialized(2);
    dynamic_array<UInt8> data = Write(stored);
    // What follows the count is two stored values of equal size. The claimed minimum must not
    // exceed one of them, or valid arrays would be refused.
    const size_t valuesSize = data.size() - sizeof(SInt32);
    EXPECT_LE(MinimumSerializedSize<T>(), valuesSize / 2) << what;
    {
        // The inner block ends this capture before the damaged read, keeping the two sets of
        // messages apart.
        LogCapture::Scope log;
        ValueArray<T> back;
        EXPECT_EQ(data.size(), Read(data, back)) << what;
        EXPECT_EQ(2u, back.items.size()) << what;
        EXPECT_TRUE(LogCapture::Entries().empty()) << what;
    }
    // The smallest count that cannot fit. For a value stored in 12 bytes with a minimum of 12,
    // this is 24 / 12 + 1 = 3: three values need 36 bytes and only 24 are there, yet 3 is well
    // below 24, so a check of one byte per element would accept it.
    const size_t count = valuesSize / MinimumSerializedSize<T>() + 1;
    EXPECT_LE(count, valuesSize) << what;
    SetStoredCount(data, static_cast<SInt32>(count));
    LogCapture::Scope log;
    ValueArray<T> back;
    Read(data, back);
    EXPECT_EQ(1, LogCapture::CountExactly(kCorrupted)) << what;
    // Empty, not partly filled: the refusal must come before any element is added.
    EXPECT_TRUE(back.items.empty()) << what;
}
}

TEST(Transfer, StoredCountOfMathsValuesIsBoundedByTheirStoredSize)
{
    ExpectCountBoundedByValueSize<Vector2f>("Vector2f");
    ExpectCountBoundedByValueSize<Vector3f>("Vector3f");
    ExpectCountBoundedByValueSize<Vector4f>("Vector4f");
    ExpectCountBoundedByValueSize<Quaternionf>("Quaternionf");
    ExpectCountBoundedByValueSize<ColorRGBAf>("ColorRGBAf");
    ExpectCountBoundedByValueSize<Matrix4x4f>("Matrix4x4f");
    ExpectCountBoundedByValueSize<Keyframe>("Keyframe");
    ExpectCountBoundedByValueSize<KeyframeTpl<Vector3f> >("KeyframeTpl<Vector3f>");
    ExpectCountBoundedByValueSize<KeyframeTpl<Quaternionf> >("KeyframeTpl<Quaternionf>");
    // Curves vary in size, so their minimum has to suit one without keys, which still stores its
    // key count and three settings, 16 bytes.
    ExpectCountBoundedByValueSize<AnimationCurve>("AnimationCurve");
    ExpectCountBoundedByValueSize<Gradient>("Gradient");
}

TEST(Transfer, CurveKeyCountTheDataCannotHoldIsRefused)
{
    // Repeats the check on the array inside a curve, where further fields follow the keys and
    // their bytes also count as data left to read.
    AnimationCurveVector3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(4, 5, 6)));
    // Each key stores a 4-byte time and three vectors of 12 bytes, the value and both slopes,
    // which makes 40.
    dynamic_array<UInt8> data = Write(curve);
    // 92 bytes follow the count: two keys of 40 bytes and the settings, not three keys.
    SetStoredCount(data, 3);
    // Three keys would need 120 bytes, more than the 92 present, although 3 is far below 92 as a
    // plain number.
    LogCapture::Scope log;
    AnimationCurveVector3 back;
    Read(data, back);
    EXPECT_EQ(1, LogCapture::CountExactly(kCorrupted));
    // The settings after the keys do not end up as a third key, and the two intact keys are not
    // kept either.
    EXPECT_EQ(0, back.GetKeyCount());
}
