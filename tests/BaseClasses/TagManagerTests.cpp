/*
 * Checks the tags, layers and sorting layers that a TagManager starts with and what they become
 * after it reads stored data. Most tests fill a StoredVocabulary, turn it into bytes with Encode,
 * read these into a manager from Make and then query names and numbers. The plain stream carries
 * no field names, so Encode has to follow the manager's own field order. Other tests read through
 * a type tree: one uses the tree generated from a manager, the others use StoredForm to produce
 * older or incomplete layouts.
 */
#include "ObjectModelFixture.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeAttributes.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Support/StoredForm.h"

namespace
{
class TagManagerTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterGameManagerClasses();
        TagManager::RegisterClass();
        Start();
    }
    // The new manager is not installed as the game manager, so a test can make one per case;
    // TearDown destroys those left over.
    TagManager* Make()
    {
        return static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
};

// Plain-stream data of a stored manager.
struct StoredVocabulary
{
    std::vector<std::string> tags;
    std::vector<std::string> layers;
    std::vector<std::pair<std::string, uint32_t> > sortingLayers;
};

void PutInt(dynamic_array<UInt8>& out, int32_t value)
{
    const UInt8* p = reinterpret_cast<const UInt8*>(&value);
    out.insert(out.end(), p, p + 4);
}

// Writes the byte length without padding, the text, then zeros up to a multiple of 4. "Enemy"
// takes 4 + 5 + 3 = 12 bytes and an empty string just 4. Padding is counted from the start of the
// buffer, which works because each value put begins at a multiple of 4.
void PutString(dynamic_array<UInt8>& out, const std::string& text)
{
    PutInt(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), reinterpret_cast<const UInt8*>(text.data()), reinterpret_cast<const UInt8*>(text.data()) + text.size());
    while (out.size() % 4)
        out.push_back(0);
}

// An empty list still writes its count, so an empty vocabulary becomes 12 zero bytes.
dynamic_array<UInt8> Encode(const StoredVocabulary& v)
{
    dynamic_array<UInt8> out(kMemTempAlloc);
    PutInt(out, static_cast<int32_t>(v.tags.size()));
    for (const std::string& t : v.tags)
        PutString(out, t);
    PutInt(out, static_cast<int32_t>(v.layers.size()));
    for (const std::string& l : v.layers)
        PutString(out, l);
    PutInt(out, static_cast<int32_t>(v.sortingLayers.size()));
    for (const auto& s : v.sortingLayers)
    {
        PutString(out, s.first);
        PutInt(out, static_cast<int32_t>(s.second));
    }
    return out;
}

// Names not given stay empty but still take a place, since a layer's number is its position in the
// list. Each index must be below count.
std::vector<std::string> Layers(std::initializer_list<std::pair<int, const char*> > named, int count = 32)
{
    std::vector<std::string> layers(static_cast<size_t>(count));
    for (const auto& n : named)
        layers[static_cast<size_t>(n.first)] = n.second;
    return layers;
}
}

TEST_F(TagManagerTest, FreshManager)
{
    TagManager* tags = Make();
    EXPECT_TRUE(TypeOf<TagManager>()->HasAttribute(kNoObjectReferencesAttributeKey));
    ASSERT_EQ(1, tags->GetSortingLayerCount());
    EXPECT_EQ(core::string("Default"), tags->GetSortingLayer(0).name);
    EXPECT_EQ(0u, tags->GetSortingLayer(0).uniqueID);
    EXPECT_EQ(0, tags->GetDefaultSortingLayerIndex());
    // An unknown id gets the same value as "Default", so only IsValidSortingLayerID tells the two
    // apart.
    EXPECT_EQ(0, tags->GetSortingLayerValueFromUniqueID(77));
    EXPECT_TRUE(tags->IsValidSortingLayerID(0));
    EXPECT_FALSE(tags->IsValidSortingLayerID(77));

    const struct { int layer; const char* name; } layers[] = {
        { 0, "Default" }, { 1, "TransparentFX" }, { 2, "Ignore Raycast" }, { 3, "" }, { 4, "Water" }, { 5, "UI" }, { 8, "" }
    };
    for (const auto& c : layers)
    {
        EXPECT_EQ(core::string(c.name), tags->LayerToName(c.layer)) << c.layer;
        // Several layers have no name, so an empty name has no single number to look up.
        if (c.name[0])
        {
            EXPECT_EQ(c.layer, tags->NameToLayer(core::string(c.name)));
        }
    }
    EXPECT_EQ(-1, tags->NameToLayer(core::string("Nope")));
    EXPECT_EQ(6, tags->StringToTag(core::string("Player")));
    EXPECT_EQ(core::string("GameController"), tags->TagToString(7));
    EXPECT_FALSE(LogContains("already registered"));

    SetGameManager(kTagManager, tags);
    EXPECT_EQ(tags, GetTagManagerPtr());
    DestroyObject(tags);
    EXPECT_EQ(nullptr, GetTagManagerPtr());
}

TEST_F(TagManagerTest, LayerToNameOutOfRange)
{
    TagManager* tags = Make();
    // 32 is the first index past the last layer, 31. The smallest int is written as a difference
    // because 2147483648 itself does not fit an int.
    for (int index : { 32, -1, -2147483647 - 1 })
    {
        CapturedLogs().clear();
        EXPECT_EQ(core::string(), tags->LayerToName(index)) << index;
        EXPECT_TRUE(LogContains("Layer index out of bounds")) << index;
    }
}

TEST_F(TagManagerTest, SortingLayersFromData)
{
    struct Case
    {
        std::vector<std::pair<std::string, uint32_t> > stored;
        std::vector<uint32_t> ids; // after reading
        int defaultIndex;
    };
    // A stored "Default" keeps its place, here index 1; an empty list still ends up with that one
    // layer.
    const Case cases[] = {
        { { { "A", 5 }, { "Default", 0 }, { "B", 9 } }, { 5, 0, 9 }, 1 },
        { { { "A", 5 }, { "B", 9 } }, { 0, 5, 9 }, 0 },  // "Default" inserted at the front
        { {}, { 0 }, 0 },
    };
    for (const Case& c : cases)
    {
        TagManager* tags = Make();
        StoredVocabulary v;
        v.layers = Layers({});
        v.sortingLayers = c.stored;
        ASSERT_TRUE(ReadObjectFromMemory(*tags, Encode(v), kNoTransferInstructionFlags));
        ASSERT_EQ(c.ids.size(), static_cast<size_t>(tags->GetSortingLayerCount()));
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(c.ids[i], tags->GetSortingLayer(static_cast<int>(i)).uniqueID);
        EXPECT_EQ(c.defaultIndex, tags->GetDefaultSortingLayerIndex());
    }

    TagManager* tags = Make();
    StoredVocabulary v;
    v.sortingLayers = cases[0].stored;
    ASSERT_TRUE(ReadObjectFromMemory(*tags, Encode(v), kNoTransferInstructionFlags));
    // A layer's value is its index minus that of "Default". The order here is A, Default, B, so id
    // 5 gives 0 - 1 = -1 and id 9 gives 2 - 1 = 1.
    EXPECT_EQ(-1, tags->GetSortingLayerValueFromUniqueID(5));
    EXPECT_EQ(1, tags->GetSortingLayerValueFromUniqueID(9));
    EXPECT_EQ(5u, tags->GetSortingLayerUniqueIDFromValue(-1));
    // Value 2 would be index 3 of three layers; out of range falls back to id 0, as does the empty
    // name below.
    EXPECT_EQ(0u, tags->GetSortingLayerUniqueIDFromValue(2));
    EXPECT_EQ(9u, tags->GetSortingLayerUniqueIDFromName(core::string("B")));
    EXPECT_EQ(0u, tags->GetSortingLayerUniqueIDFromName(core::string("")));
    EXPECT_TRUE(tags->IsValidSortingLayerID(9));
}

TEST_F(TagManagerTest, TagsAndLayersFromData)
{
    TagManager* tags = Make();
    StoredVocabulary v;
    v.tags = { "Enemy", "", "Pickup", "Player" };
    v.layers = Layers({ { 0, "Renamed" }, { 3, "Foo" }, { 8, "Bar" }, { 31, "Last" } });
    ASSERT_TRUE(ReadObjectFromMemory(*tags, Encode(v), kNoTransferInstructionFlags));
    // Stored tags are numbered from 20000 by position. The empty name uses up 20001, which puts
    // "Pickup" at 20002.
    EXPECT_EQ(20000, tags->StringToTag(core::string("Enemy")));
    EXPECT_EQ(20002, tags->StringToTag(core::string("Pickup")));
    EXPECT_EQ(core::string(), tags->TagToString(20001));
    // "Player" keeps number 6; its stored number only gets the name.
    EXPECT_EQ(6, tags->StringToTag(core::string("Player")));
    EXPECT_EQ(core::string("Player"), tags->TagToString(20003));
    EXPECT_TRUE(LogContains("Default GameObject Tag: Player already registered"));
    // Built-in layers and layers 0-7 are never taken from data.
    EXPECT_EQ(core::string("Default"), tags->LayerToName(0));
    EXPECT_EQ(core::string(), tags->LayerToName(3));
    EXPECT_EQ(-1, tags->NameToLayer(core::string("Foo")));
    EXPECT_EQ(8, tags->NameToLayer(core::string("Bar")));
    EXPECT_EQ(31, tags->NameToLayer(core::string("Last")));

    // Writing again: a file leaves the empty tag name out.
    for (bool file : { false, true })
    {
        dynamic_array<UInt8> data(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToMemory(*tags, data, file ? kReadWriteFromSerializedFile : kNoTransferInstructionFlags));
        int32_t tagCount = 0;
        // Tags come first in the stream, so its first four bytes are their count: 4 with the empty
        // name, 3 without. The duplicate "Player" is counted in both.
        memcpy(&tagCount, data.data(), 4);
        EXPECT_EQ(file ? 3 : 4, tagCount);
    }
}

TEST_F(TagManagerTest, LayerCounts)
{
    struct Case
    {
        int count;
        int expectedLayer8; // NameToLayer("L8")
    };
    // With 40 names those from 32 on are dropped; 9 is the smallest count that reaches layer 8; 8
    // and 0 leave no named layer beyond the built-in ones.
    const Case cases[] = { { 40, 8 }, { 9, 8 }, { 8, -1 }, { 0, -1 } };
    for (const Case& c : cases)
    {
        TagManager* tags = Make();
        StoredVocabulary v;
        v.layers.resize(static_cast<size_t>(c.count));
        for (int i = 0; i < c.count; ++i)
            v.layers[static_cast<size_t>(i)] = "L" + std::to_string(i);
        ASSERT_TRUE(ReadObjectFromMemory(*tags, Encode(v), kNoTransferInstructionFlags)) << c.count;
        EXPECT_EQ(c.expectedLayer8, tags->NameToLayer(core::string("L8"))) << c.count;
        EXPECT_EQ(-1, tags->NameToLayer(core::string("L32"))) << c.count;
        EXPECT_EQ(core::string("Default"), tags->LayerToName(0));
    }
}

TEST_F(TagManagerTest, CorruptedCountsStopTheRead)
{
    // Counts (of tags, of layers, of sorting layers, of a string's bytes)
    // larger than the data left.
    struct Case
    {
        const char* what;
        size_t patchOffset;
        int32_t value;
    };
    StoredVocabulary v;
    v.tags = { "Enemy" };
    v.layers = Layers({ { 8, "Bar" } });
    v.sortingLayers = { { "A", 5 }, { "Default", 0 } };
    const dynamic_array<UInt8> good = Encode(v);
    // The tag count takes 4 bytes and "Enemy" 12, so the layer count is at 16.
    const size_t layersAt = 4 + 12;
    // 16 + 4 + 124 + 8 puts the sorting layer count at 152, and the length of "A" at 156.
    const size_t sortingAt = layersAt + 4 + 31 * 4 + 8; // 32 names: 31 empty (4 bytes each), "Bar" (8 bytes)
    const Case cases[] = {
        { "tag count", 0, 0x7FFFFFFF },
        { "tag length", 4, 100000 },
        { "layer count", layersAt, -5 },
        { "sorting count", sortingAt, 0x10000000 },
        { "sorting name length", sortingAt + 4, 4096 },
    };
    for (const Case& c : cases)
    {
        dynamic_array<UInt8> data(good);
        ASSERT_LT(c.patchOffset + 4, data.size()) << c.what;
        memcpy(data.data() + c.patchOffset, &c.value, 4);
        CapturedLogs().clear();
        TagManager* tags = Make();
        EXPECT_FALSE(ReadObjectFromMemory(*tags, data, kNoTransferInstructionFlags)) << c.what;
        EXPECT_FALSE(CapturedLogs().empty()) << c.what;
        // The built-in vocabulary and the invariants survive.
        EXPECT_EQ(core::string("Default"), tags->LayerToName(0)) << c.what;
        EXPECT_TRUE(tags->IsValidSortingLayerID(0)) << c.what;
        // Wherever the read stopped, the default index must still point at the entry with id 0.
        EXPECT_EQ(0u, tags->GetSortingLayer(tags->GetDefaultSortingLayerIndex()).uniqueID) << c.what;
    }
}

TEST_F(TagManagerTest, TypeTreeRoundTrip)
{
    TagManager* source = Make();
    StoredVocabulary v;
    v.tags = { "Enemy" };
    v.layers = Layers({ { 9, "Nine" } });
    v.sortingLayers = { { "Back", 3 }, { "Default", 0 } };
    ASSERT_TRUE(ReadObjectFromMemory(*source, Encode(v), kNoTransferInstructionFlags));

    TypeTree tree(kMemTempAlloc);
    GenerateObjectTypeTree(*source, tree, kNoTransferInstructionFlags);
    TypeTreeIterator field = tree.Root().Children();
    const char* names[] = { "tags", "layers", "m_SortingLayers" };
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(name, field.Name());
        EXPECT_STREQ("vector", field.Type());
        field = field.Next();
    }
    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*source, data, kNoTransferInstructionFlags));

    TagManager* copy = Make();
    // The copy is read by way of the tree generated from the source, so tree and bytes must
    // describe the same layout.
    ASSERT_TRUE(ReadThroughTypeTree(tree, data, *copy, kNoTransferInstructionFlags, kMemBaseObject));
    EXPECT_EQ(20000, copy->StringToTag(core::string("Enemy")));
    EXPECT_EQ(9, copy->NameToLayer(core::string("Nine")));
    // "Back" is at index 0 and "Default" at 1, hence 0 - 1.
    EXPECT_EQ(-1, copy->GetSortingLayerValueFromUniqueID(3));
}

namespace
{
// Stored forms of the manager that the current class does not write: class
// version 1 (one field per layer) and data lacking some fields.
struct StoredForm
{
    int version = 2;
    bool withTags = true;
    bool withLayers = true;
    bool withSortingLayers = true;
    dynamic_array<core::string> tags;
    dynamic_array<core::string> layers;
    // Written for version 1 only, where each layer is a field of its own; otherwise the layers
    // list is used.
    core::string layerFields[32];
    dynamic_array<SortingLayerEntry> sortingLayers;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withTags)
        {
            transfer.Transfer(tags, "tags");
            transfer.Align();
        }
        if (version == 1)
        {
            for (int i = 0; i < 32; ++i)
            {
                // Version 1 without layers still writes the eight built-in fields and drops the 24
                // user ones.
                if (!withLayers && i >= 8)
                    break;
                char name[64];
                // The number runs on across both names: index 7 is "Builtin Layer 7" and index 8
                // is "User Layer 8".
                snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
                transfer.Transfer(layerFields[i], name);
            }
        }
        else if (withLayers)
        {
            transfer.Transfer(layers, "layers");
            transfer.Align();
        }
        if (withSortingLayers)
        {
            transfer.Transfer(sortingLayers, "m_SortingLayers");
            transfer.Align();
        }
    }
};

// Writes the form along with a tree of its own fields and reads it back through that tree. The
// root is named "TagManager" although the writer is StoredForm, so it stands for stored manager
// data.
void ReadStoredForm(StoredForm& stored, TagManager& tags)
{
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> data(kMemTempAlloc);
    WriteWithTypeTree(stored, "TagManager", tree, data);
    EXPECT_TRUE(ReadThroughTypeTree(tree, data, tags, kNoTransferInstructionFlags, kMemBaseObject));
}
}

TEST_F(TagManagerTest, StoredVersionOneLayers)
{
    StoredForm stored;
    stored.version = 1;
    // Names stored for layers 0 to 7 are ignored, even for 6, which stays nameless.
    stored.layerFields[0] = "NotDefault";
    stored.layerFields[6] = "Six";
    stored.layerFields[12] = "Twelve";
    SortingLayerEntry& entry = stored.sortingLayers.emplace_back();
    entry.name = "Front";
    entry.uniqueID = 44;
    TagManager* tags = Make();
    ReadStoredForm(stored, *tags);
    EXPECT_EQ(core::string("Default"), tags->LayerToName(0));
    EXPECT_EQ(core::string(), tags->LayerToName(6));
    EXPECT_EQ(12, tags->NameToLayer(core::string("Twelve")));
    // No entry with id 0: "Default" goes in front.
    ASSERT_EQ(2, tags->GetSortingLayerCount());
    EXPECT_EQ(0u, tags->GetSortingLayer(0).uniqueID);
    EXPECT_EQ(1, tags->GetSortingLayerValueFromUniqueID(44));
}

// A field missing from the tree must leave what the manager was made with: the built-in tags stay,
// number 20000 gets no name and "Default" remains the only sorting layer.
TEST_F(TagManagerTest, AbsentFieldsKeepTheBuiltInVocabulary)
{
    StoredForm stored;
    stored.withTags = false;
    stored.withSortingLayers = false;
    stored.layers.resize_initialized(10);
    stored.layers[9] = "Nine";
    TagManager* tags = Make();
    ReadStoredForm(stored, *tags);
    EXPECT_EQ(9, tags->NameToLayer(core::string("Nine")));
    EXPECT_EQ(5, tags->StringToTag(core::string("MainCamera")));
    EXPECT_EQ(core::string(), tags->TagToString(20000));
    ASSERT_EQ(1, tags->GetSortingLayerCount());
    EXPECT_EQ(core::string("Default"), tags->GetSortingLayer(0).name);
}
