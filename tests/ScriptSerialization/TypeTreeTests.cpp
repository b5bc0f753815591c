/*
 * These tests check the type tree that describes a script object's stored fields, and the safe
 * read that uses such a tree to load data into an object of the same or another layout. The usual
 * path is to fill a source, Write it to bytes, BuildTree from it, then SafeRead the bytes into a
 * fresh object and compare fields. Target fields are often given values beforehand, so a field
 * that was kept can be told from one that was zeroed or overwritten. The last tests damage the
 * bytes while leaving the tree intact.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/TransferFlags.h"
#include "tests/ScriptSerialization/ScriptFieldFixture.h"

namespace
{
// Walks down one name at a time and takes the first child that matches. A missing step returns the
// null iterator, which callers can test with IsNull, and an empty path returns the root.
TypeTreeIterator Find(const TypeTree& tree, const std::vector<const char*>& path)
{
    TypeTreeIterator node = tree.Root();
    for (const char* name : path)
    {
        TypeTreeIterator child = node.Children();
        while (!child.IsNull() && strcmp(child.Name(), name) != 0)
            child = child.Next();
        if (child.IsNull())
            return child;
        node = child;
    }
    return node;
}

class TypeTreeTest : public ScriptFieldTest
{
protected:
    // A filled Mix as written, with the tree that describes it.
    dynamic_array<UInt8> WrittenMix(TypeTree& tree)
    {
        ScriptingObjectPtr wrapper = nullptr;
        NewTarget("Transform", &wrapper);
        // The wrapper goes into the reference fields, so the written data holds a reference to a
        // live object and not only null ones.
        sf::Mix* source = FilledMix(wrapper);
        dynamic_array<UInt8> data = Write(source);
        BuildTree(source, tree);
        return data;
    }
};
} // namespace

TEST_F(TypeTreeTest, NodesDescribeEachKindOfField)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewTarget("Transform", &wrapper);
    TypeTree tree(kMemTempAlloc);
    BuildTree(FilledMix(wrapper), tree);
    struct Case
    {
        std::vector<const char*> path;
        const char* type;
        int32_t size;      // -2: not checked
        // Only the bits in mask are compared with flags. A mask of ~0u demands an exact match, a
        // mask of 0 checks nothing, and a mask with flags of 0, as for ints, demands that those
        // bits are clear.
        uint32_t mask;
        uint32_t flags;
    };
    const Case cases[] = {
        {{"flag"}, "UInt8", 1, ~0u, 0x100 | kAlignBytesFlag},
        {{"character"}, "UInt16", 2, ~0u, 0x2000000 | kAlignBytesFlag},
        {{"ushortValue"}, "UInt16", 2, ~0u, kAlignBytesFlag},
        {{"number"}, "int", 4, ~0u, 0},
        {{"text"}, "string", -1, 0, 0},
        {{"text", "Array"}, "Array", -1, kAlignBytesFlag, kAlignBytesFlag},
        {{"text", "Array", "data"}, "char", 1, 0, 0},
        {{"shorts"}, "vector", -1, kAlignBytesFlag, kAlignBytesFlag},
        {{"shorts", "Array"}, "Array", -1, kAlignBytesFlag, kAlignBytesFlag},
        {{"shorts", "Array", "data"}, "SInt16", 2, 0, 0},
        {{"ints"}, "vector", -1, kAlignBytesFlag, 0},
        {{"ints", "Array"}, "Array", -1, kAlignBytesFlag, kAlignBytesFlag},
        {{"cell", "buffer"}, "vector", -1, kFixedBufferFlag, kFixedBufferFlag},
        {{"cell", "buffer", "Array", "data"}, "int", 4, 0, 0},
        {{"items"}, "Item", -1, 0, 0},
        {{"items", "Array", "data"}, "Item", -2, 0, 0},
        {{"items", "Array", "data", "label"}, "string", -1, 0, 0},
        {{"target"}, "PPtr<$Transform>", 12, 0, 0},
        {{"target", "m_FileID"}, "int", 4, ~0u, 0x800001},
        {{"targets", "Array", "data"}, "PPtr<$Transform>", 12, 0, 0},
        {{"v3"}, "Vector3f", 12, ~0u, 0x200000},
        {{"v3", "z"}, "float", 4, ~0u, 0x200000},
        {{"color", "a"}, "float", 4, 1, 1},
        {{"bounds", "m_Extent"}, "Vector3f", 12, 0, 0},
        {{"boundsInt", "m_Size", "z"}, "int", 4, 0, 0},
        {{"matrix", "e01"}, "float", 4, 0, 0},
        {{"color32", "rgba"}, "unsigned int", 4, ~0u, 1},
        {{"layers", "m_Bits"}, "unsigned int", 4, ~0u, 0x400001},
        {{"property"}, "string", 4, kAnyChildUsesAlignBytesFlag, kAnyChildUsesAlignBytesFlag},
        {{"property", "id"}, "int", 4, kAlignBytesFlag, kAlignBytesFlag},
        {{"curve", "m_Curve", "Array", "data"}, "Keyframe", 16, 0, 0},
        {{"gradient", "m_NumAlphaKeys"}, "UInt8", 1, kAlignBytesFlag, kAlignBytesFlag},
        {{"offset", "m_Bottom"}, "int", 4, 0, 0},
        {{"curves", "Array", "data"}, "AnimationCurve", -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The path is joined into text such as /cell/buffer, so a failure names the row of the
        // table it came from.
        std::string where;
        for (const char* p : c.path)
            where += std::string("/") + p;
        TypeTreeIterator node = Find(tree, c.path);
        ASSERT_FALSE(node.IsNull()) << where;
        EXPECT_STREQ(node.Type(), c.type) << where;
        if (c.size != -2)
        {
            EXPECT_EQ(node.ByteSize(), c.size) << where;
        }
        EXPECT_EQ(node.MetaFlags() & c.mask, c.flags) << where;
    }
    EXPECT_EQ(Find(tree, {"rect"}).Version(), 2);
    EXPECT_EQ(Find(tree, {"curve"}).Version(), 2);
    // The expected offset is the field's offset in the instance with the top bit set, so an offset
    // of 24 would be recorded as 0x80000018.
    EXPECT_EQ(static_cast<UInt32>(Find(tree, {"number"}).GetByteOffset()), static_cast<UInt32>(FieldOffset("Mix", "number")) | 0x80000000u)
        << "scalar nodes carry their offset in the script instance";
}

// Building a tree changes the object: a null nested class field gets an instance, so that its
// members can be described, while a null wrapped engine value such as the curve stays null.
TEST_F(TypeTreeTest, BuildingTheTreeFillsNullNestedFields)
{
    sf::Mix* mix = New<sf::Mix>("Mix");
    TypeTree tree(kMemTempAlloc);
    BuildTree(mix, tree);
    EXPECT_NE(mix->item, nullptr);
    EXPECT_EQ(mix->curve, nullptr);
}

TEST_F(TypeTreeTest, SafeReadThroughTheWrittenLayoutRestoresEveryField)
{
    ScriptingObjectPtr wrapper = nullptr;
    NewTarget("Transform", &wrapper);
    sf::Mix* source = FilledMix(wrapper);
    dynamic_array<UInt8> data = Write(source);
    TypeTree tree(kMemTempAlloc);
    BuildTree(source, tree);

    sf::Mix* read = New<sf::Mix>("Mix");
    // The array has the same length as the stored one but other contents, so the pointer
    // comparison below shows whether it was filled in place or replaced.
    read->ints = MakeArray<int32_t>({0, 0, 0, 0, 0});
    XentraArray* kept = read->ints.array;
    SafeRead(read, tree, data);
    // The message after the check is evaluated only when the check fails, so front is not called
    // on an empty list.
    EXPECT_TRUE(LogCapture::Entries().empty()) << LogCapture::Entries().front().message;
    // Writing the restored object again and comparing the bytes covers every serialized field
    // without naming each one.
    EXPECT_TRUE(SameBytes(Write(read), data)) << "the safe read restores what the writer wrote";
    EXPECT_EQ(read->ints.array, kept) << "an array of the stored length is reused";
    EXPECT_EQ(read->target, wrapper);
    // Compares addresses, not text: the two equal strings must come back as two separate objects.
    EXPECT_NE(read->texts.Data()[0], read->texts.Data()[1]);
}

TEST_F(TypeTreeTest, SafeReadOfAFixedBufferCopiesWhatFitsAndKeepsTheRest)
{
    TypeTree tree(kMemTempAlloc);
    // One tree serves all three cases, because the number of stored elements is in the data and
    // not in the tree.
    BuildTree(New<sf::Cells>("Cells"), tree);
    for (const FixedBufferCase& c : kFixedBufferCases)
    {
        sf::Cells* cells = NewCellsHoldingOneToFour();
        SafeRead(cells, tree, StoredCells(5, c.stored));
        EXPECT_TRUE(LogCapture::Entries().empty()) << LogCapture::Entries().front().message;
        EXPECT_EQ(cells->cell.id, 5);
        EXPECT_EQ(0, memcmp(&cells->cell.buffer.FixedElementField, c.expected, sizeof(c.expected))) << c.stored.size() << " stored";
    }
}

TEST_F(TypeTreeTest, AnOlderLayoutLoadsIntoTheNewOne)
{
    sf::OldLayout* old = New<sf::OldLayout>("OldLayout");
    old->speed = 3;
    old->ratio = 2.0f;
    old->name = Text("runner");
    old->weights = MakeArray<float>({1.0f, 2.0f});
    old->cellSize = {1, 2, 3};
    old->removed = 9;
    old->items = MakeList<sf::Item*>({New<sf::Item>("Item"), New<sf::Item>("Item")}, 2);
    old->items.At(1)->count = 6;
    old->spots = MakeArray<sf::Vector2Int>({{1, 2}, {3, 4}});
    old->title = 5;
    old->scores = 12;
    old->corner = {4, 5};
    dynamic_array<UInt8> data = Write(old);
    TypeTree tree(kMemTempAlloc);
    BuildTree(old, tree);

    sf::NewLayout* current = New<sf::NewLayout>("NewLayout");
    // The new object starts with values that differ from both the stored ones and zero. If ratio
    // became 2 it was converted, if 0 it was cleared, and only 11 shows that it was left alone.
    current->added = 77;
    current->ratio = 11;
    current->scores = MakeArray<int32_t>({1, 2, 3});
    current->corner = {0, 0, 6};
    current->title = Text("kept?");
    SafeRead(current, tree, data);
    // The stored int 3 has a converter to float, unlike the opposite direction tested on the next
    // line.
    EXPECT_EQ(current->speed, 3.0f);
    EXPECT_EQ(current->ratio, 11) << "no converter from float to int: the field keeps its value";
    EXPECT_EQ(Utf8(current->name), "runner");
    ASSERT_EQ(current->weights.Length(), 2u);
    // The array still takes the stored length of two, since only its elements fail to convert. The
    // stored 2.0f therefore leaves a 0 behind.
    EXPECT_EQ(current->weights.Data()[1], 0) << "elements without a converter keep the container's zero";
    EXPECT_EQ(current->cellSize.z, 3);
    EXPECT_EQ(current->added, 77) << "a field the data lacks keeps its value";
    ASSERT_EQ(current->items.Count(), 2);
    EXPECT_EQ(current->items.At(1)->count, 6);
    ASSERT_EQ(current->spots.Length(), 2u);
    // Elements are converted member by member: the stored (3, 4) becomes (3, 4, 0), because the
    // new array's elements start at zero.
    EXPECT_EQ(current->spots.Data()[1].y, 4);
    EXPECT_EQ(current->spots.Data()[0].z, 0) << "members the stored elements lack are zero";
    EXPECT_EQ(current->spots.Data()[1].z, 0);
    EXPECT_EQ(Utf8(current->title), "") << "a string stored as an int without a converter becomes empty";
    ASSERT_NE(current->scores.array, nullptr);
    EXPECT_EQ(current->scores.Length(), 0u) << "an array stored as a single int becomes empty";
    EXPECT_EQ(current->corner.x, 4);
    EXPECT_EQ(current->corner.y, 5);
    // Unlike the array elements above, this struct already existed in the object, so the stored
    // (4, 5) over (0, 0, 6) gives (4, 5, 6).
    EXPECT_EQ(current->corner.z, 6) << "a member the stored structure lacks keeps its value";
    EXPECT_EQ(current->padding, nullptr) << "a wrapped value absent from the data stays null";
}

TEST_F(TypeTreeTest, FieldsStoredUnderAFormerNameAreReadIntoTheRenamedField)
{
    sf::OldNames* old = New<sf::OldNames>("OldNames");
    old->velocity = 12;
    old->part = New<sf::StoredPart>("StoredPart");
    old->part->count = 5;
    old->parts = MakeList<sf::StoredPart*>({New<sf::StoredPart>("StoredPart"), New<sf::StoredPart>("StoredPart")}, 2);
    // Only the second record gets a value, so reading the first one twice or stopping after it
    // would be noticed.
    old->parts.At(1)->count = 7;
    dynamic_array<UInt8> data = Write(old);
    TypeTree tree(kMemTempAlloc);
    BuildTree(old, tree);

    sf::RenamedNames* renamed = New<sf::RenamedNames>("RenamedNames");
    SafeRead(renamed, tree, data);
    EXPECT_EQ(renamed->speed, 12) << "the behaviour's own field";
    ASSERT_NE(renamed->part, nullptr);
    EXPECT_EQ(renamed->part->amount, 5) << "a field of a nested record";
    ASSERT_EQ(renamed->parts.Count(), 2);
    EXPECT_EQ(renamed->parts.At(1)->amount, 7) << "a field of a record in a list";
    // A class without former names still finds nothing under them.
    sf::NewLayout* other = New<sf::NewLayout>("NewLayout");
    // The same data holds velocity as 12. A speed that stays at 1 shows that the former name
    // applies only to the class that declares it.
    other->speed = 1;
    SafeRead(other, tree, data);
    EXPECT_EQ(other->speed, 1.0f);
}

TEST_F(TypeTreeTest, FieldsMissingFromTheDataKeepTheirValues)
{
    // Packed and Mix have no field name in common, so the data has nothing for the Mix object
    // below.
    sf::Packed* packed = New<sf::Packed>("Packed");
    TypeTree tree(kMemTempAlloc);
    BuildTree(packed, tree);
    dynamic_array<UInt8> data = Write(packed);

    sf::Mix* mix = New<sf::Mix>("Mix");
    mix->number = 5;
    mix->text = Text("kept");
    SafeRead(mix, tree, data);
    EXPECT_EQ(mix->number, 5);
    EXPECT_EQ(Utf8(mix->text), "kept");
    EXPECT_EQ(mix->ints.array, nullptr) << "a null array absent from the data stays null";
    // Lists and arrays differ here: with no stored field, a null list is replaced by an empty one
    // while a null array is left null.
    ASSERT_NE(mix->intList.list, nullptr) << "a null list absent from the data becomes an empty list";
    EXPECT_EQ(mix->intList.Count(), 0);
    EXPECT_NE(mix->item, nullptr);
    EXPECT_EQ(mix->curve, nullptr);
}

TEST_F(TypeTreeTest, OtherByteOrderIsSwappedExceptSingleBytes)
{
    sf::Packed* layout = New<sf::Packed>("Packed");
    TypeTree tree(kMemTempAlloc);
    BuildTree(layout, tree);
    dynamic_array<UInt8> data(kMemTempAlloc);
    // The bool and the last byte are each padded to four bytes. The middle word 0, 0, 1, 0 is 256
    // with the high byte first, and would be 65536 if it were not swapped.
    for (int b : {7, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0})
        data.push_back(static_cast<UInt8>(b));
    sf::Packed* read = New<sf::Packed>("Packed");
    SafeRead(read, tree, data, kSwapEndianess);
    EXPECT_EQ(read->middle, 256);
    // The raw byte is inspected, because comparing the bool itself could hide that the stored 7
    // was copied unchanged.
    EXPECT_EQ(reinterpret_cast<uint8_t&>(read->first), 1) << "a stored bool byte other than 0 and 1 reads as true";
    EXPECT_EQ(read->last, 2);

    // A Color32 keeps its four bytes in their stored order.
    TypeTree shapesTree(kMemTempAlloc);
    BuildTree(New<sf::Shapes>("Shapes"), shapesTree);
    // matrix, color, empty shorts, number, empty text, null reference
    dynamic_array<UInt8> shapesData(64 + 4 + 4 + 4 + 4 + 12, 0, kMemTempAlloc);
    // The color follows the 64 bytes of the matrix. Swapping it as one 32-bit word would give 4,
    // 3, 2, 1.
    for (int i = 0; i < 4; ++i)
        shapesData[64 + i] = static_cast<UInt8>(i + 1);
    // The number starts at 72, after the matrix, the color and the count of the empty array. Its
    // third byte is worth 256 with the high byte first.
    shapesData[72 + 2] = 1;
    sf::Shapes* shapes = New<sf::Shapes>("Shapes");
    SafeRead(shapes, shapesTree, shapesData, kSwapEndianess);
    EXPECT_EQ(shapes->number, 256);
    EXPECT_EQ(shapes->color.r, 1);
    EXPECT_EQ(shapes->color.g, 2);
    EXPECT_EQ(shapes->color.b, 3);
    EXPECT_EQ(shapes->color.a, 4);
}

TEST_F(TypeTreeTest, LayerMasksStoredWithTheFirstVersionWidenBitFive)
{
    sf::Masks* source = New<sf::Masks>("Masks");
    source->single.mask = 0x20;
    source->many = MakeArray<sf::LayerMask>({{0x21}, {0x1}});
    dynamic_array<UInt8> data = Write(source);
    TypeTree tree(kMemTempAlloc);
    BuildTree(source, tree);
    for (int version : {2, 1})
    {
        // The version is changed in the tree alone and the data stays as written. Matching by type
        // name reaches both the single mask and the array's element node.
        for (TypeTreeNode& node : tree.GetNodes())
            if (strcmp(tree.GetString(node.m_TypeStrOffset), "BitField") == 0)
                node.m_Version = static_cast<SInt16>(version);
        sf::Masks* read = New<sf::Masks>("Masks");
        SafeRead(read, tree, data);
        ASSERT_EQ(read->many.Length(), 2u);
        // With version 1, a mask that has bit five set also gains the upper 16 bits: 0x20 becomes
        // 0xffff0020 and 0x21 becomes 0xffff0021. The mask 0x1 lacks the bit and is the same under
        // both versions.
        const uint32_t widened = version == 1 ? 0xffff0000u : 0u;
        EXPECT_EQ(read->single.mask, 0x20u | widened) << version;
        EXPECT_EQ(read->many.Data()[0].mask, 0x21u | widened) << version;
        EXPECT_EQ(read->many.Data()[1].mask, 0x1u) << version;
    }
}

TEST_F(TypeTreeTest, SafeReadRunsOnlyTheAfterCallback)
{
    sf::Callbacks* source = New<sf::Callbacks>("Callbacks");
    dynamic_array<UInt8> data = Write(source);
    TypeTree tree(kMemTempAlloc);
    BuildTree(source, tree);
    EXPECT_EQ(source->beforeCalls, 1) << "the writer ran it; building the tree does not";

    sf::Callbacks* read = New<sf::Callbacks>("Callbacks");
    SafeRead(read, tree, data);
    // The source never had 42 assigned by the test. Its before callback set the value during
    // Write, ahead of the fields being stored.
    EXPECT_EQ(read->value, 42);
    EXPECT_EQ(read->afterCalls, 1);
    EXPECT_EQ(read->beforeCalls, 0);
    sf::Callbacks* quiet = New<sf::Callbacks>("Callbacks");
    // The flag suppresses the after callback for this read, though the data and the tree are the
    // same.
    SafeRead(quiet, tree, data, kDisableScriptSerializationCallbacks);
    EXPECT_EQ(quiet->afterCalls, 0);
}

TEST_F(TypeTreeTest, DamagedBytesReadWithinTheData)
{
    TypeTree tree(kMemTempAlloc);
    const dynamic_array<UInt8> original = WrittenMix(tree);
    // The fixed start value makes the sequence the same in each run, so a round that fails can be
    // repeated.
    uint32_t state = 777;
    for (int round = 0; round < 100; ++round)
    {
        dynamic_array<UInt8> damaged(original, kMemTempAlloc);
        for (int flips = 0; flips < 4; ++flips)
        {
            state = state * 1664525u + 1013904223u;
            // The lowest bit of the pattern is forced on, so the XOR changes the chosen byte each
            // time.
            damaged[(state >> 8) % damaged.size()] ^= static_cast<UInt8>(state >> 24 | 1);
        }
        // There is no expectation on the values, as damaged data may load as anything. The round
        // passes if the read returns, with the two byte orders taking turns.
        SafeRead(New<sf::Mix>("Mix"), tree, damaged, round % 2 ? kSwapEndianess : kNoTransferInstructionFlags);
    }
}

// Data cut short or carrying impossible counts: the reader reports the
// damage once and the fields read no further than the data.
TEST_F(TypeTreeTest, ShortDataAndWrongCountsAreReportedWithoutReadingPastTheData)
{
    TypeTree tree(kMemTempAlloc);
    const dynamic_array<UInt8> full = WrittenMix(tree);
    // The cuts cover no data at all, less than one int, two places inside the fields, and a single
    // missing byte at the end.
    for (size_t cut : {size_t(0), size_t(3), full.size() / 3, full.size() / 2, full.size() - 1})
    {
        dynamic_array<UInt8> truncated(kMemTempAlloc);
        truncated.assign(full.begin(), full.begin() + cut);
        // Without this, the message from the previous cut would satisfy the check for the current
        // one.
        LogCapture::Clear();
        SafeRead(New<sf::Mix>("Mix"), tree, truncated);
        EXPECT_TRUE(Logged("is corrupted")) << cut;
    }

    // The five ints are stored as their count and values: make the count
    // impossible (beyond the data, negative): nothing is read or allocated
    // for it and the field ends empty, as for a stored field without elements.
    const UInt8 ints[] = {5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    // The pattern is the count 5 followed by the elements 1 and 2, and the search takes the first
    // match in the written bytes.
    auto at = std::search(full.begin(), full.end(), std::begin(ints), std::end(ints));
    ASSERT_NE(at, full.end());
    for (int32_t count : {0x7fffffff, -1, 1 << 20})
    {
        dynamic_array<UInt8> damaged(full, kMemTempAlloc);
        // The iterator points into full, so its distance from the start is used to find the same
        // place in the copy.
        std::memcpy(damaged.data() + (at - full.begin()), &count, 4);
        sf::Mix* read = New<sf::Mix>("Mix");
        // Starting with two elements makes the check for length 0 meaningful, since it shows that
        // the old array did not survive.
        read->ints = MakeArray<int32_t>({9, 9});
        LogCapture::Clear();
        SafeRead(read, tree, damaged);
        EXPECT_TRUE(Logged("is corrupted")) << count;
        EXPECT_EQ(read->ints.Length(), 0u) << count;
    }

    // Any stored word may be a count (of elements, keys, characters, nested
    // records): each one made impossible in turn reads within the data.
    for (size_t word = 0; word + 4 <= full.size(); word += 4)
        for (int32_t count : {0x7fffffff, -2})
        {
            // Each pass starts from an intact copy, so just one word is wrong at a time.
            dynamic_array<UInt8> damaged(full, kMemTempAlloc);
            std::memcpy(damaged.data() + word, &count, 4);
            SafeRead(New<sf::Mix>("Mix"), tree, damaged);
        }
}
