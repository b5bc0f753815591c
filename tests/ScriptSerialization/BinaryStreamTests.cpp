#include <cstring>
#include <initializer_list>
#include <vector>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "tests/ScriptSerialization/ScriptFieldFixture.h"

namespace
{
dynamic_array<UInt8> Bytes(std::initializer_list<int> values)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    for (int v : values)
        data.push_back(static_cast<UInt8>(v));
    return data;
}

class BinaryStreamTest : public ScriptFieldTest
{
};
} // namespace

TEST_F(BinaryStreamTest, EveryKindOfFieldRoundTrips)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewTarget("Transform", &wrapper);
    sf::Mix* source = FilledMix(wrapper);
    dynamic_array<UInt8> data = Write(source);
    EXPECT_NE(source->items.At(1), nullptr) << "a null element of a nested-class list is filled by the writer";

    sf::Mix* read = New<sf::Mix>("Mix");
    ASSERT_TRUE(Read(read, data));
    EXPECT_TRUE(LogCapture::Entries().empty());
    EXPECT_EQ(read->flag, true);
    EXPECT_EQ(read->number, -123456);
    EXPECT_EQ(read->byteValue, 250);
    EXPECT_EQ(read->shortValue, -300);
    EXPECT_EQ(read->longValue, -(1ll << 40));
    EXPECT_EQ(read->character, u'\u00e9');
    EXPECT_EQ(read->signedByte, -5);
    EXPECT_EQ(read->ushortValue, 65000);
    EXPECT_EQ(read->uintValue, 4000000000u);
    EXPECT_EQ(read->ulongValue, 1ull << 63);
    EXPECT_EQ(read->single, 1.5f);
    EXPECT_EQ(read->doubleValue, -2.25);
    EXPECT_EQ(Utf8(read->text), "h\xc3\xa9llo");
    EXPECT_EQ(0, memcmp(&read->v3, &source->v3, FieldOffset("Mix", "property") + 4 - FieldOffset("Mix", "v3"))) << "inline engine values";
    EXPECT_EQ(read->curve->Value().GetKeyCount(), 1);
    EXPECT_EQ(read->curve->Value().GetKey(0).value, 2.0f);
    EXPECT_EQ(read->curve->Value().GetPreInfinityInternal(), kInternalWrapModeRepeat);
    EXPECT_EQ(read->gradient->Value().GetMode(), Gradient::kGradientModeFixed);
    EXPECT_EQ(read->offset->Value().bottom, 4);
    EXPECT_EQ(read->small, sf::SmallEnum::B);
    ASSERT_EQ(read->ints.Length(), 5u);
    EXPECT_EQ(read->ints.Data()[4], 5);
    ASSERT_EQ(read->shorts.Length(), 3u);
    EXPECT_EQ(read->shorts.Data()[2], -3);
    EXPECT_EQ(read->flags.Data()[2], true);
    ASSERT_EQ(read->texts.Length(), 3u);
    EXPECT_EQ(Utf8(read->texts.Data()[0]), "same");
    EXPECT_NE(read->texts.Data()[0], read->texts.Data()[1]) << "every element gets its own string";
    EXPECT_EQ(Utf8(read->texts.Data()[2]), "") << "null strings are written empty";
    EXPECT_EQ(read->points.Data()[1].z, 6);
    EXPECT_EQ(read->matrices.Data()[0].m[15], 1);
    EXPECT_EQ(read->properties.Data()[1].id, 12);
    ASSERT_EQ(read->curves.Length(), 2u);
    EXPECT_NE(read->curves.Data()[0], nullptr);
    EXPECT_EQ(read->offsets.Data()[0]->Value().left, 1);
    EXPECT_EQ(read->intList.Count(), 3);
    EXPECT_EQ(read->intList.At(2), 30);
    EXPECT_EQ(read->cellsAt.At(0).y, 1);
    ASSERT_NE(read->item, nullptr);
    EXPECT_EQ(read->item->count, 99);
    EXPECT_EQ(Utf8(read->item->label), "item");
    EXPECT_EQ(read->item->target, wrapper);
    EXPECT_EQ(read->cell.buffer.more[2], 103);
    EXPECT_EQ(read->cell.where.y, 0.75f);
    EXPECT_EQ(read->items.Count(), 2);
    EXPECT_EQ(read->items.At(1)->count, 7) << "written from the default instance";
    EXPECT_EQ(read->cells.Data()[1].buffer.FixedElementField, 100);
    EXPECT_EQ(read->target, wrapper);
    ASSERT_EQ(read->targets.Count(), 2);
    EXPECT_EQ(read->targets.At(0), wrapper);
    EXPECT_EQ(read->targets.At(1), nullptr);

    EXPECT_TRUE(SameBytes(Write(read), data)) << "what was read writes the same bytes";
}

TEST_F(BinaryStreamTest, StreamBytesFollowTheFixedLayouts)
{
    sf::Packed* packed = New<sf::Packed>("Packed");
    packed->first = true;
    packed->middle = 0x04030201;
    packed->last = 9;
    EXPECT_TRUE(SameBytes(Write(packed), Bytes({1, 0, 0, 0, 1, 2, 3, 4, 9, 0, 0, 0})));

    sf::Shapes* shapes = New<sf::Shapes>("Shapes");
    for (int i = 0; i < 16; ++i)
        shapes->matrix.m[i] = static_cast<float>(i);
    shapes->color = {1, 2, 3, 4};
    shapes->shorts = MakeArray<int16_t>({1, 2, 3});
    dynamic_array<UInt8> data = Write(shapes);
    ASSERT_EQ(data.size(), 64u + 4 + 4 + 6 + 2 + 4 + 4 + 12);
    const float* written = reinterpret_cast<const float*>(data.data());
    const float rowByRow[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    EXPECT_EQ(0, memcmp(written, rowByRow, sizeof(rowByRow)));
    EXPECT_EQ(0, memcmp(data.data() + 64, "\x01\x02\x03\x04", 4)) << "Color32 as one word in memory order";
    EXPECT_EQ(0, memcmp(data.data() + 68, "\x03\0\0\0\x01\0\x02\0\x03\0\0\0", 12)) << "count, three shorts, two bytes of padding";

    sf::Shapes* read = New<sf::Shapes>("Shapes");
    ASSERT_TRUE(Read(read, data));
    EXPECT_EQ(0, memcmp(&read->matrix, &shapes->matrix, sizeof(sf::Matrix4x4)));
}

// A stored bool byte other than 0 or 1 is read as true (1): the engine reads
// the field as a C++ bool. A byte field beside it keeps its value.
TEST_F(BinaryStreamTest, AStoredBoolByteOtherThanZeroOrOneReadsAsTrue)
{
    sf::Packed* packed = New<sf::Packed>("Packed");
    ASSERT_TRUE(Read(packed, Bytes({20, 0, 0, 0, 1, 2, 3, 4, 9, 0, 0, 0})));
    uint8_t stored = 0;
    memcpy(&stored, &packed->first, 1);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(packed->last, 9);
}

TEST_F(BinaryStreamTest, AStringIsWrittenUpToItsFirstNulCharacter)
{
    sf::Shapes* shapes = New<sf::Shapes>("Shapes");
    const char16_t text[] = {u'a', u'b', 0, u'c'};
    shapes->text = xentra_string_new_utf16(text, 4);
    dynamic_array<UInt8> data = Write(shapes);
    ASSERT_EQ(data.size(), 64u + 4 + 4 + 4 + 4 + 2 + 2 + 12);
    EXPECT_EQ(0, memcmp(data.data() + 76, "\x02\0\0\0ab\0\0", 8)) << "length 2, \"ab\", two bytes of padding";
    sf::Shapes* read = New<sf::Shapes>("Shapes");
    ASSERT_TRUE(Read(read, data));
    EXPECT_EQ(Utf8(read->text), "ab");
}

TEST_F(BinaryStreamTest, TablesAreMadeOnFirstUseWhenTheScriptManagerHasNot)
{
    CleanupTransferCommandTables();
    sf::Packed* packed = New<sf::Packed>("Packed");
    packed->middle = 5;
    EXPECT_EQ(Write(packed).size(), 12u);
}

TEST_F(BinaryStreamTest, ArraysAndListsAreReusedWhenTheCountMatches)
{
    sf::Mix* source = New<sf::Mix>("Mix");
    source->ints = MakeArray<int32_t>({1, 2, 3, 4, 5});
    source->intList = MakeList<int32_t>({1, 2}, 2);
    dynamic_array<UInt8> data = Write(source);

    source->items = MakeList<sf::Item*>({New<sf::Item>("Item"), New<sf::Item>("Item")}, 2);
    data = Write(source);
    sf::Mix* same = New<sf::Mix>("Mix");
    same->items = MakeList<sf::Item*>({New<sf::Item>("Item"), New<sf::Item>("Item")}, 2);
    sf::Item* firstItem = same->items.At(0);
    same->ints = MakeArray<int32_t>({0, 0, 0, 0, 0});
    same->intList = MakeList<int32_t>({7, 7, 7, 7}, 8);
    XentraArray* keptArray = same->ints.array;
    XentraList* keptList = same->intList.list;
    ASSERT_TRUE(Read(same, data));
    EXPECT_EQ(same->ints.array, keptArray);
    EXPECT_EQ(same->ints.Data()[4], 5);
    EXPECT_EQ(same->intList.list, keptList);
    EXPECT_EQ(same->intList.Count(), 2);
    EXPECT_EQ(same->intList.list->items->GetLength(), 2u) << "another count gets a new item array";
    EXPECT_EQ(same->items.At(0), firstItem) << "elements of nested classes are read in place";

    sf::Mix* other = New<sf::Mix>("Mix");
    other->ints = MakeArray<int32_t>({0, 0, 0, 0});
    ASSERT_TRUE(Read(other, data));
    EXPECT_NE(other->ints.array, nullptr);
    EXPECT_EQ(other->ints.Length(), 5u);
    ASSERT_NE(other->intList.list, nullptr) << "a null list becomes a new list";
    EXPECT_EQ(other->intList.Count(), 2);
    EXPECT_EQ(other->items.Count(), 2);
    EXPECT_NE(other->item, nullptr) << "a null nested object is created";
    EXPECT_NE(other->curve, nullptr) << "a null wrapped value gets a wrapper";
    EXPECT_EQ(source->curve, nullptr) << "writing a null wrapped value leaves the field null";
}

TEST_F(BinaryStreamTest, WrappedValuesKeepTheirWrappersAndCompleteGradients)
{
    sf::Wrapped* source = New<sf::Wrapped>("Wrapped");
    source->offsets = MakeArray<sf::OffsetWrapper*>({NewWrapper<sf::OffsetWrapper>("RectOffset"), nullptr, NewWrapper<sf::OffsetWrapper>("RectOffset")});
    source->offsets.Data()[2]->Value().top = 8;
    dynamic_array<UInt8> data = Write(source);
    EXPECT_EQ(source->gradient, nullptr);
    ASSERT_EQ(data.size(), 168u + 16 + 4 + 3 * 16);
    // One colour key stored: the read completes the gradient to two.
    data[164] = 1;
    const float red[4] = {1, 0, 0, 1};
    memcpy(data.data(), red, sizeof(red));

    sf::Wrapped* read = New<sf::Wrapped>("Wrapped");
    read->curve = NewWrapper<sf::CurveWrapper>("AnimationCurve");
    read->curve->Value().AddKey(Keyframe(1, 1));
    sf::CurveWrapper* curve = read->curve;
    sf::OffsetWrapper* kept = NewWrapper<sf::OffsetWrapper>("RectOffset");
    read->offsets = MakeArray<sf::OffsetWrapper*>({kept, kept, nullptr});
    XentraArray* offsets = read->offsets.array;
    ASSERT_TRUE(Read(read, data));
    ASSERT_NE(read->gradient, nullptr);
    const Gradient& gradient = read->gradient->Value();
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetKey(1).r, 1);
    EXPECT_EQ(gradient.GetKey(1).g, 0);
    EXPECT_EQ(gradient.GetColorTime(0), 0);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(read->curve, curve) << "the wrapper in the field is kept";
    EXPECT_EQ(curve->Value().GetKeyCount(), 0) << "and its value replaced";
    EXPECT_EQ(read->offsets.array, offsets);
    EXPECT_EQ(read->offsets.Data()[0], kept);
    ASSERT_NE(read->offsets.Data()[2], nullptr);
    EXPECT_EQ(read->offsets.Data()[2]->Value().top, 8);
}

TEST_F(BinaryStreamTest, FixedBuffersTakeWhatFits)
{
    for (const FixedBufferCase& c : kFixedBufferCases)
    {
        sf::Cells* cells = NewCellsHoldingOneToFour();
        ASSERT_TRUE(Read(cells, StoredCells(1, c.stored)));
        EXPECT_EQ(0, memcmp(&cells->cell.buffer.FixedElementField, c.expected, sizeof(c.expected))) << c.stored.size() << " stored";
    }
}

TEST_F(BinaryStreamTest, ReferencesResolveOnlyToObjectsOfTheFieldsClass)
{
    ScriptingObjectPtr transform = nullptr;
    FieldTarget* target = NewTarget("Transform", &transform);
    sf::TransformRef* source = New<sf::TransformRef>("TransformRef");
    source->reference = static_cast<sf::Transform*>(transform);
    dynamic_array<UInt8> data = Write(source);
    ASSERT_EQ(data.size(), 12u);
    int32_t storedID;
    memcpy(&storedID, data.data(), 4);
    EXPECT_EQ(storedID, target->GetInstanceID());

    sf::TransformRef* same = New<sf::TransformRef>("TransformRef");
    for (uint32_t flags : {0u, static_cast<uint32_t>(kThreadedSerialization)})
    {
        same->reference = nullptr;
        ASSERT_TRUE(Read(same, data, flags));
        EXPECT_EQ(same->reference, transform) << flags;
    }

    sf::TextureRef* other = New<sf::TextureRef>("TextureRef");
    ScriptingObjectPtr texture = nullptr;
    NewTarget("Texture2D", &texture);
    other->reference = static_cast<sf::Texture2D*>(texture);
    ASSERT_TRUE(Read(other, data));
    EXPECT_EQ(other->reference, nullptr) << "a Transform is not stored into a Texture2D field";

    // Without the file flag the 8 bytes after the id are ignored; id 0 is null.
    dynamic_array<UInt8> garbage = Bytes({0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(Read(same, garbage));
    EXPECT_EQ(same->reference, nullptr);
}

TEST_F(BinaryStreamTest, SerializationCallbacksRunUnlessDisabled)
{
    sf::Callbacks* source = New<sf::Callbacks>("Callbacks");
    dynamic_array<UInt8> data = Write(source);
    EXPECT_EQ(source->beforeCalls, 1);
    EXPECT_EQ(source->value, 42) << "the callback's change is written";
    sf::Callbacks* read = New<sf::Callbacks>("Callbacks");
    ASSERT_TRUE(Read(read, data));
    EXPECT_EQ(read->value, 42);
    EXPECT_EQ(read->afterCalls, 1);
    EXPECT_EQ(read->beforeCalls, 0);

    sf::Callbacks* quiet = New<sf::Callbacks>("Callbacks");
    Write(quiet, kDisableScriptSerializationCallbacks);
    ASSERT_TRUE(Read(quiet, data, kDisableScriptSerializationCallbacks));
    EXPECT_EQ(quiet->beforeCalls, 0);
    EXPECT_EQ(quiet->afterCalls, 0);
}

TEST_F(BinaryStreamTest, StructsReceiveTheirCallbacksOnTheirOwnValue)
{
    sf::HoldsTallies* source = New<sf::HoldsTallies>("HoldsTallies");
    source->first = 1;
    source->single.value = 5;
    source->many = MakeArray<sf::Tally>({{6, 0, 0}, {7, 0, 0}});
    source->last = 9;
    dynamic_array<UInt8> data = Write(source);
    EXPECT_EQ(source->single.beforeCalls, 1);
    EXPECT_EQ(source->many.Data()[0].beforeCalls, 1);
    EXPECT_EQ(source->many.Data()[1].beforeCalls, 1);

    sf::HoldsTallies* read = New<sf::HoldsTallies>("HoldsTallies");
    ASSERT_TRUE(Read(read, data));
    EXPECT_EQ(read->first, 1);
    EXPECT_EQ(read->last, 9);
    const sf::Tally* tallies[] = {&read->single, read->many.Data(), read->many.Data() + 1};
    ASSERT_EQ(read->many.Length(), 2u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tallies[i]->value, 5 + i) << i;
        EXPECT_EQ(tallies[i]->afterCalls, 1) << i;
        EXPECT_EQ(tallies[i]->beforeCalls, 0) << i;
    }
}

TEST_F(BinaryStreamTest, SwappedReaderReversesMultiByteValues)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    for (int i = 0; i < 16; ++i)
    {
        UInt32 bits;
        float f = static_cast<float>(i);
        memcpy(&bits, &f, 4);
        for (int b = 3; b >= 0; --b)
            data.push_back(static_cast<UInt8>(bits >> (8 * b)));
    }
    const int tail[] = {1, 2, 3, 4,                   // Color32, in stream order
                        0, 0, 0, 2, 0, 1, 0, 2,       // two shorts, reversed
                        0, 0, 0, 5,                   // number
                        0, 0, 0, 3, 'a', 'b', 'c', 0, // string and its padding
                        0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}; // null reference, 8 ignored bytes
    for (int b : tail)
        data.push_back(static_cast<UInt8>(b));

    sf::Shapes* read = New<sf::Shapes>("Shapes");
    ASSERT_TRUE(ReadSwapped(read, data));
    EXPECT_EQ(read->matrix.m[4], 1.0f) << "rows of the stream, columns of memory";
    EXPECT_EQ(read->matrix.m[1], 4.0f);
    EXPECT_EQ(read->color.r, 1);
    EXPECT_EQ(read->color.a, 4);
    ASSERT_EQ(read->shorts.Length(), 2u);
    EXPECT_EQ(read->shorts.Data()[0], 1);
    EXPECT_EQ(read->shorts.Data()[1], 2);
    EXPECT_EQ(read->number, 5);
    EXPECT_EQ(Utf8(read->text), "abc");
    EXPECT_EQ(read->reference, nullptr);
}

TEST_F(BinaryStreamTest, BadDataIsRefusedWithoutReadingOutOfBounds)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewTarget("Transform", &wrapper);
    dynamic_array<UInt8> full = Write(FilledMix(wrapper));
    for (size_t cut : {full.size() / 2, full.size() - 3, size_t(5)})
    {
        dynamic_array<UInt8> truncated(kMemTempAlloc);
        truncated.assign(full.begin(), full.begin() + cut);
        LogCapture::Clear();
        sf::Mix* read = New<sf::Mix>("Mix");
        EXPECT_FALSE(Read(read, truncated)) << cut;
        EXPECT_FALSE(LogCapture::Entries().empty()) << cut;
    }

    // A count far beyond the data: nothing is allocated for it.
    dynamic_array<UInt8> data(64 + 4, 0, kMemTempAlloc);
    AppendInt(data, 0x7fffffff);
    sf::Shapes* shapes = New<sf::Shapes>("Shapes");
    LogCapture::Clear();
    EXPECT_FALSE(Read(shapes, data));
    EXPECT_FALSE(LogCapture::Entries().empty());
    EXPECT_EQ(shapes->shorts.Length(), 0u);
}

TEST_F(BinaryStreamTest, CountsOfElementsThatTakeNoBytesMustStillFitTheData)
{
    // Elements of a class without serialized fields take no bytes; the data
    // after them still bounds their count, as it bounds every count.
    sf::Markers* source = New<sf::Markers>("Markers");
    source->marks = MakeArray<sf::Marker*>({nullptr, nullptr});
    source->markList = MakeList<sf::Marker*>({nullptr}, 1);
    source->after = 7;
    dynamic_array<UInt8> written = Write(source);
    EXPECT_EQ(written.size(), 12u);
    sf::Markers* read = New<sf::Markers>("Markers");
    ASSERT_TRUE(Read(read, written));
    EXPECT_EQ(read->marks.Length(), 2u);
    EXPECT_EQ(read->markList.Count(), 1);
    EXPECT_EQ(read->after, 7);

    struct Case
    {
        int32_t marks;
        int32_t listCount;
    };
    const Case cases[] = {{1000, 0}, {0, 1000}, {0x7ffffff0, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        dynamic_array<UInt8> data(kMemTempAlloc);
        AppendInt(data, c.marks);
        AppendInt(data, c.listCount);
        AppendInt(data, 7);
        LogCapture::Clear();
        sf::Markers* damaged = New<sf::Markers>("Markers");
        EXPECT_FALSE(Read(damaged, data)) << c.marks << " " << c.listCount;
        EXPECT_TRUE(Logged("is corrupted")) << c.marks << " " << c.listCount;
        EXPECT_LE(damaged->marks.Length(), 2u) << c.marks;
        EXPECT_LE(damaged->markList.Count(), 2) << c.listCount;
    }
}

TEST_F(BinaryStreamTest, CountsOfNestedValuesMustFitTheirSmallestStoredSize)
{
    // A cell stores at least its id, its buffer's count and its point, an
    // item its count, its label's length and its reference: a count of them
    // that cannot fit the data left, at that size each, is refused before
    // the array is made.
    sf::CellRow* source = New<sf::CellRow>("CellRow");
    source->cells = MakeArray<sf::Cell>({sf::Cell{}, sf::Cell{}});
    source->items = MakeArray<sf::Item*>({nullptr});
    source->after = 7;
    sf::CellRow* read = New<sf::CellRow>("CellRow");
    ASSERT_TRUE(Read(read, Write(source)));
    EXPECT_EQ(read->cells.Length(), 2u);
    EXPECT_EQ(read->items.Length(), 1u);
    EXPECT_EQ(read->after, 7);

    struct Case
    {
        int32_t cells;
        int32_t items;
    };
    const Case cases[] = {{100, 0}, {0, 100}};
    for (const Case& c : cases)
    {
        dynamic_array<UInt8> data(kMemTempAlloc);
        AppendInt(data, c.cells);
        AppendInt(data, c.items);
        AppendInt(data, 7);
        for (int i = 0; i < 100; ++i)
            AppendInt(data, 0);
        LogCapture::Clear();
        sf::CellRow* damaged = New<sf::CellRow>("CellRow");
        EXPECT_FALSE(Read(damaged, data)) << c.cells << " " << c.items;
        EXPECT_TRUE(Logged("is corrupted")) << c.cells << " " << c.items;
        EXPECT_EQ(damaged->cells.Length(), 0u) << c.cells;
        EXPECT_EQ(damaged->items.Length(), 0u) << c.items;
    }
}

TEST_F(BinaryStreamTest, DamagedBytesReadWithinTheData)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewTarget("Transform", &wrapper);
    const dynamic_array<UInt8> original = Write(FilledMix(wrapper));
    uint32_t state = 12345;
    for (int round = 0; round < 150; ++round)
    {
        dynamic_array<UInt8> damaged(original, kMemTempAlloc);
        for (int flips = 0; flips < 4; ++flips)
        {
            state = state * 1664525u + 1013904223u;
            damaged[(state >> 8) % damaged.size()] ^= static_cast<UInt8>(state >> 24 | 1);
        }
        sf::Mix* read = New<sf::Mix>("Mix");
        if (round % 2)
            ReadSwapped(read, damaged);
        else
            Read(read, damaged);
    }
}
