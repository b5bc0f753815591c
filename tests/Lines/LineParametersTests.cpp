/*
 * Checks the reference-counted record of line settings: its starting values, copying on write,
 * clamping, and its stored forms. Two storage routes are used. The binary helpers produce bytes
 * without field names, so those tests count sizes and offsets by hand, while the type-tree route
 * matches fields by name and can therefore also read the older layout. That layout is imitated by
 * a separate struct, written out and then read back as a current record. Records come from Create
 * with one reference, which each test has to give back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "tests/Support/StoredForm.h"

namespace line_parameters_tests
{

namespace
{
// The transfer sits between InitWrite and CompleteWriting, so the array is returned only once the
// record has been written to its end.
dynamic_array<UInt8> WriteBinary(LineParameters& value)
{
    dynamic_array<UInt8> data;
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(value, "LineParameters");
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// Returns the position at which reading ended. Callers compare it with the size of the data, which
// exposes a field read too many or too few even when the values look right.
UInt64 ReadBinary(const dynamic_array<UInt8>& data, LineParameters& value)
{
    MemoryCacheReader cacher(data);
    BinaryStreamReader reader(kNoTransferInstructionFlags);
    reader.GetCachedReader().InitRead(cacher, 0, data.size());
    reader.TransferRoot(value, "LineParameters");
    return reader.GetCachedReader().End();
}

// A colour stored as one 32-bit word instead of four floats. Red is in the lowest byte and alpha
// in the highest, so 0xFF0000FF is opaque red.
struct PackedColor
{
    UInt32 rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer) { transfer.Transfer(rgba, "rgba"); }
};

// Line parameters as the first stored layout held them.
struct StoredLineParametersV1
{
    // Two end widths stand where the current record has a multiplier and a curve; the conversion
    // test checks how one becomes the other.
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    PackedColor startColor;
    PackedColor endColor;
    // These values all differ from a new record's zeros and false, so a field the reader skipped
    // can be noticed.
    SInt32 numCornerVertices = 3;
    SInt32 numCapVertices = 2;
    SInt32 alignment = 1;
    SInt32 textureMode = 1;
    bool generateLightingData = true;

    // Uses the current record's type name, so the tree made from this struct is accepted when a
    // LineParameters is read from it.
    static const char* GetTypeString() { return "LineParameters"; }
    static bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version goes into the tree and tells the reader that the old fields need converting.
        transfer.SetVersion(1);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
        transfer.Transfer(numCapVertices, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(generateLightingData, "generateLightingData");
        // Pads the single bool byte to a full word: eight words and this one make 36 bytes.
        transfer.Align();
    }
};

// Takes over the reference that Create returned, without adding one, and releases it at the end of
// the scope. This also covers a failed ASSERT, which returns from the test early.
struct Holder
{
    LineParameters* p;
    explicit Holder(LineParameters* record) : p(record) {}
    ~Holder() { p->Release(); }
};
}

TEST(LineParameters, NewRecordHoldsTheResetValues)
{
    Holder h(LineParameters::Create(kMemDefault));
    const LineParameters& p = *h.p;
    EXPECT_EQ(1, p.GetRefCount());
    EXPECT_EQ(1.0f, p.widthMultiplier);
    // A single key of value 1 makes the width constant along the line, so the multiplier alone
    // sets it.
    ASSERT_EQ(1, p.widthCurve.GetKeyCount());
    EXPECT_EQ(0.0f, p.widthCurve.GetKey(0).time);
    EXPECT_EQ(1.0f, p.widthCurve.GetKey(0).value);
    EXPECT_EQ(2, p.colorGradient.GetNumColorKeys());
    EXPECT_EQ(2, p.colorGradient.GetNumAlphaKeys());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), p.colorGradient.GetKey(0));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), p.colorGradient.GetKey(1));
    // Gradient times are stored as 16-bit values, and 65535 is the end of the range, the time
    // given as 1.0 in SetColorKeys.
    EXPECT_EQ(65535, p.colorGradient.GetColorTime(1));
    EXPECT_EQ(0, p.numCornerVertices);
    EXPECT_EQ(0, p.numCapVertices);
    EXPECT_EQ(0, p.alignment);
    EXPECT_EQ(0, p.textureMode);
    EXPECT_FALSE(p.generateLightingData);
}

// A renderer and a job share a record: the renderer's write goes to a copy,
// the job keeps its snapshot and the last release destroys it.
TEST(LineParameters, MakeUniqueCopiesASharedRecord)
{
    LineParameters* renderer = LineParameters::Create(kMemDefault);
    // Added before the record is shared, so the copy must bring the curve's second key along and
    // not just the plain numbers.
    renderer->widthCurve.AddKey(Keyframe(1.0f, 0.25f));
    LineParameters* job = renderer;
    job->AddRef();
    ASSERT_EQ(2, job->GetRefCount());

    // MakeUnique gives up the caller's reference to the shared record and returns a copy with a
    // count of 1, so the old pointer must be replaced by the result. The counts go from 2 to 1 and
    // 1.
    renderer = LineParameters::MakeUnique(renderer);
    renderer->widthMultiplier = 3.0f;
    ASSERT_NE(job, renderer);
    EXPECT_EQ(1, renderer->GetRefCount());
    EXPECT_EQ(1, job->GetRefCount());
    EXPECT_EQ(1.0f, job->widthMultiplier);
    ASSERT_EQ(2, renderer->widthCurve.GetKeyCount());
    EXPECT_EQ(0.25f, renderer->widthCurve.GetKey(1).value);

    // A unique record is written in place.
    EXPECT_EQ(renderer, LineParameters::MakeUnique(renderer));
    // After the split each pointer owns a different record, so both need their own release.
    job->Release();
    renderer->Release();
}

TEST(LineParameters, ValidationClampsWidthAndRoundVertices)
{
    // Negative and NaN widths become 0, and both vertex counts are held within 0 to 90. The value
    // 91 tests the first step past the limit, and the last row shows that values in range,
    // including 90 itself, are unchanged.
    struct Case { float width; int corners; int caps; float wantWidth; int wantCorners; int wantCaps; };
    const Case cases[] = {
        {-1.0f, 200, -3, 0.0f, 90, 0},
        {std::numeric_limits<float>::quiet_NaN(), 5, 91, 0.0f, 5, 90},
        {0.0f, 0, 0, 0.0f, 0, 0},
        {2.5f, 90, 1, 2.5f, 90, 1},
    };
    for (const Case& c : cases)
    {
        Holder h(LineParameters::Create(kMemDefault));
        h.p->widthMultiplier = c.width;
        h.p->numCornerVertices = c.corners;
        h.p->numCapVertices = c.caps;
        // The fields were assigned directly, which checks nothing; the clamping takes place in
        // this call.
        h.p->Validate();
        EXPECT_EQ(c.wantWidth, h.p->widthMultiplier) << c.width;
        EXPECT_EQ(c.wantCorners, h.p->numCornerVertices);
        EXPECT_EQ(c.wantCaps, h.p->numCapVertices);
    }
}

// Every field gets a value other than its default, then the record goes through both storage
// routes. The field list is compared as one string, so a renamed, reordered or retyped field fails
// here.
TEST(LineParameters, StoredFormRoundTrips)
{
    Holder h(LineParameters::Create(kMemDefault));
    LineParameters& p = *h.p;
    p.widthMultiplier = 2.0f;
    p.widthCurve.AddKey(Keyframe(1.0f, 0.5f));
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    p.colorGradient.SetColorKeys(colors, 2);
    p.numCornerVertices = 4;
    p.numCapVertices = 5;
    p.alignment = 1;
    p.textureMode = 3;
    p.generateLightingData = true;

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &p, sizeof(p));
    builder.TransferRoot(p, "LineParameters");
    std::string names;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
    {
        names += std::string(it.Name()) + ":" + it.Type() + " ";
        // The fields of the record itself must be visible in the editor, while those inside the
        // gradient must all be hidden.
        EXPECT_EQ(0u, it.MetaFlags() & kHideInEditorMask) << it.Name();
        if (std::string(it.Name()) == "colorGradient")
            for (TypeTreeIterator field = it.Children(); !field.IsNull(); field = field.Next())
                EXPECT_NE(0u, field.MetaFlags() & kHideInEditorMask) << "every gradient field is hidden: " << field.Name();
    }
    EXPECT_EQ("widthMultiplier:float widthCurve:AnimationCurve colorGradient:Gradient numCornerVertices:int numCapVertices:int "
              "alignment:int textureMode:int generateLightingData:bool ",
              names);

    // The expected size is 4 + 48 + 168 + 16 + 4 = 240 bytes. The gradient's 168 do not depend on
    // how many keys are in use, because all eight colour slots and sixteen times are written.
    dynamic_array<UInt8> data = WriteBinary(p);
    // multiplier, curve (count, 2 keys, 3 ints), gradient, 4 ints, bool + pad
    EXPECT_EQ(4u + (4u + 2u * 16u + 12u) + (8u * 16u + 32u + 8u) + 16u + 4u, data.size());
    Holder back(LineParameters::Create(kMemDefault));
    EXPECT_EQ(data.size(), ReadBinary(data, *back.p));
    EXPECT_EQ(2.0f, back.p->widthMultiplier);
    ASSERT_EQ(2, back.p->widthCurve.GetKeyCount());
    EXPECT_EQ(0.5f, back.p->widthCurve.GetKey(1).value);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), back.p->colorGradient.GetKey(1));
    EXPECT_EQ(4, back.p->numCornerVertices);
    EXPECT_EQ(5, back.p->numCapVertices);
    EXPECT_EQ(1, back.p->alignment);
    EXPECT_EQ(3, back.p->textureMode);
    EXPECT_TRUE(back.p->generateLightingData);

    // The same through the type tree.
    TypeTree tree2;
    // On this route the reader gets the tree along with the bytes and finds the fields by name.
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(p, "LineParameters", tree2, bytes);
    Holder viaTree(LineParameters::Create(kMemDefault));
    ASSERT_TRUE(ReadValueThroughTypeTree(tree2, bytes, *viaTree.p, "LineParameters"));
    EXPECT_EQ(2.0f, viaTree.p->widthMultiplier);
    EXPECT_EQ(2, viaTree.p->widthCurve.GetKeyCount());
    EXPECT_EQ(3, viaTree.p->textureMode);
}

TEST(LineParameters, FirstLayoutConvertsWidthsAndColours)
{
    // Widths 2 and 4 give the larger one, 4, as multiplier, with curve keys 2/4 = 0.5 and 4/4 = 1.
    // For 0.1 and 0.2 the multiplier stays at 1, and the keys hold the widths themselves.
    struct Case { float start; float end; float multiplier; float key0; float key1; };
    const Case cases[] = {{2.0f, 4.0f, 4.0f, 0.5f, 1.0f}, {0.1f, 0.2f, 1.0f, 0.1f, 0.2f}};
    for (const Case& c : cases)
    {
        StoredLineParametersV1 stored;
        stored.startWidth = c.start;
        stored.endWidth = c.end;
        stored.startColor.rgba = 0xFF0000FFu;  // opaque red
        stored.endColor.rgba = 0x00FF0000u;    // transparent blue
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(stored, "LineParameters", tree, bytes);

        Holder h(LineParameters::Create(kMemDefault));
        ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, *h.p, "LineParameters"));
        const LineParameters& p = *h.p;
        EXPECT_FLOAT_EQ(c.multiplier, p.widthMultiplier);
        ASSERT_EQ(2, p.widthCurve.GetKeyCount());
        EXPECT_EQ(0.0f, p.widthCurve.GetKey(0).time);
        EXPECT_FLOAT_EQ(c.key0, p.widthCurve.GetKey(0).value);
        EXPECT_EQ(1.0f, p.widthCurve.GetKey(1).time);
        EXPECT_FLOAT_EQ(c.key1, p.widthCurve.GetKey(1).value);
        // The packed start and end colours become the gradient's first and second keys, with the
        // alpha byte carried over: 0 for the end colour.
        EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), p.colorGradient.GetKey(0));
        EXPECT_EQ(ColorRGBAf(0, 0, 1, 0), p.colorGradient.GetKey(1));
        EXPECT_EQ(3, p.numCornerVertices);
        EXPECT_EQ(2, p.numCapVertices);
        EXPECT_TRUE(p.generateLightingData);
    }
}

// Data of the other byte order: every word is reversed except the packed
// colours, whose four bytes keep their order.
TEST(LineParameters, FirstLayoutColoursOfTheOtherByteOrderKeepTheirChannels)
{
    StoredLineParametersV1 stored;
    stored.startWidth = 2.0f;
    stored.endWidth = 4.0f;
    // The half green matters. The bytes of plain opaque red, FF 00 00 FF, read the same in both
    // directions, but FF 80 00 FF reversed would turn the green into blue.
    stored.startColor.rgba = 0xFF0080FFu;  // red, half green, opaque
    stored.endColor.rgba = 0x00FF0000u;    // transparent blue
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "LineParameters", tree, bytes);
    // The offsets below rely on this layout: widths at 0 and 4, colours at 8 and 12, integers from
    // 16 to 28, and the bool at 32. The colours are left out of the reversal, and a single byte
    // has no order to change.
    ASSERT_EQ(36u, bytes.size());
    for (size_t word : {0, 4, 16, 20, 24, 28})
        std::reverse(bytes.begin() + word, bytes.begin() + word + 4);

    Holder h(LineParameters::Create(kMemDefault));
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, *h.p, "LineParameters", kSwapEndianess));
    EXPECT_FLOAT_EQ(4.0f, h.p->widthMultiplier);
    EXPECT_EQ(3, h.p->numCornerVertices);
    EXPECT_EQ(ColorRGBAf(1, 128 / 255.0f, 0, 1), h.p->colorGradient.GetKey(0));
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 0), h.p->colorGradient.GetKey(1));
}

TEST(LineParameters, StoredGradientKeyCountsAboveEightAreClamped)
{
    Holder h(LineParameters::Create(kMemDefault));
    dynamic_array<UInt8> data = WriteBinary(*h.p);
    // multiplier, curve of one key, then the gradient's keys, times and mode.
    const size_t counts = 4u + (4u + 16u + 12u) + 8u * 16u + 32u + 4u;
    // The offset comes to 4 + 32 + 128 + 32 + 4 = 200, with the colour count there and the alpha
    // count right after it. Finding the default 2 in both places confirms the sum before the bytes
    // are overwritten.
    ASSERT_LT(counts + 1, data.size());
    ASSERT_EQ(2, data[counts]);
    ASSERT_EQ(2, data[counts + 1]);
    data[counts] = 12;
    data[counts + 1] = 200;
    Holder back(LineParameters::Create(kMemDefault));
    // Too large a count must not change how much is read, since the gradient takes the same space
    // for any number of keys.
    EXPECT_EQ(data.size(), ReadBinary(data, *back.p));
    EXPECT_EQ(Gradient::kMaxKeys, back.p->colorGradient.GetNumColorKeys());
    EXPECT_EQ(Gradient::kMaxKeys, back.p->colorGradient.GetNumAlphaKeys());
    // Evaluation stays within the eight keys (the sanitizer sees any over-read).
    const float times[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    // Four times with four channels each make sixteen results.
    float out[16];
    back.p->colorGradient.EvaluateBlend4(times, out);
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));

    // A key channel that is not a number reads as 0.
    dynamic_array<UInt8> nan = WriteBinary(*h.p);
    // Offset 36, just past the multiplier and the one-key curve, is the red channel of the first
    // colour key. Only that channel may become 0; green keeps the default 1.
    const size_t key0 = 4u + (4u + 16u + 12u);
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    memcpy(&nan[key0], &quiet, sizeof(quiet));
    Holder nanBack(LineParameters::Create(kMemDefault));
    EXPECT_EQ(nan.size(), ReadBinary(nan, *nanBack.p));
    EXPECT_EQ(0.0f, nanBack.p->colorGradient.GetKey(0).r);
    EXPECT_EQ(1.0f, nanBack.p->colorGradient.GetKey(0).g);
}

}  // namespace line_parameters_tests
