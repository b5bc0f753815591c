// The tool's files next to the engine's own: the same objects made through
// the engine's API and written by the persistent manager give the same
// bytes, and the sample bundle loads back into a transform hierarchy.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DataToolTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/StoredForm.h"

namespace engine_data_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too

namespace
{
// One field of every stored value kind the dump turns into JSON.
struct AllKinds
{
    // The values would change if a width or sign were mistaken: 250 would read as -6 in a signed
    // byte, 60000 as -5536 in a signed 16-bit number, and 18000000000000000000 is above the
    // largest signed 64-bit value.
    bool flag = true;
    SInt8 s8 = -5;
    UInt8 u8 = 250;
    SInt16 s16 = -300;
    UInt16 u16 = 60000;
    SInt32 s32 = -70000;
    UInt32 u32 = 4000000000u;
    SInt64 s64 = -5000000000ll;
    UInt64 u64 = 18000000000000000000ull;
    float f = 0.1f;
    double d = 0.25;
    core::string text = core::string("h\xc3\xa9llo");
    dynamic_array<UInt8> bytes{ kMemTempAlloc };
    dynamic_array<float> values{ kMemTempAlloc };
    dynamic_array<core::string> names{ kMemTempAlloc };
    Vector3f v = Vector3f(1.0f, 2.0f, 3.0f);

    DECLARE_SERIALIZE(AllKinds)
};

// The order of these calls is the stored order and so the key order of the dump, which the
// comparison with the expected document also checks. A field added here needs its place there.
template<class TransferFunction>
void AllKinds::Transfer(TransferFunction& transfer)
{
    TRANSFER(flag);
    TRANSFER(s8);
    TRANSFER(u8);
    // Three one-byte fields leave the position uneven, so padding goes in before the wider ones.
    // The type tree records it, and a reader has to skip the same bytes.
    transfer.Align();
    TRANSFER(s16);
    TRANSFER(u16);
    TRANSFER(s32);
    TRANSFER(u32);
    TRANSFER(s64);
    TRANSFER(u64);
    TRANSFER(f);
    TRANSFER(d);
    TRANSFER(text);
    TRANSFER(bytes);
    // The byte array may end at any offset; with the three elements of the test it needs padding
    // before the next length.
    transfer.Align();
    TRANSFER(values);
    TRANSFER(names);
    TRANSFER(v);
}

class EngineDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests below write and load through the persistent manager, which is why persistence
        // is switched on.
        TestRuntimeSetup setup;
        setup.gameManagerClasses = false;
        setup.persistence = true;
        StartTestRuntime(setup);
    }
    // GoogleTest also calls this after a failed ASSERT in the test body, so the runtime is stopped
    // before the next test starts its own.
    void TearDown() override { StopTestRuntime(); }

    // Gives back the game object and, through the reference parameter, its transform, which is
    // attached as its component.
    static GameObject* MakeObject(const char* name, Transform*& transform)
    {
        GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName(name);
        transform = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The child's position, rotation and scale are not set afterwards, so the state left here
        // is what gets written for it and must equal the tool's defaults.
        transform->Reset();
        go->AttachComponentWhileLoading(transform);
        return go;
    }

    // A member of the fixture, so it is destroyed after TearDown has stopped the runtime.
    TempFolder m_Temp;
};
}

TEST_F(EngineDataTest, ToolWritesTheBytesTheEngineWritesForTheSameObjects)
{
    Transform* parentTransform;
    Transform* childTransform;
    GameObject* parent = MakeObject("Parent", parentTransform);
    GameObject* child = MakeObject("Child", childTransform);
    // The rotation has unit length (0.36 + 0.64 = 1), so normalizing it would not be expected to
    // alter the numbers.
    parentTransform->SetSerializedTRSInternal(Vector3f(1.5f, -2.0f, 0.25f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), Vector3f(1.0f, 2.0f, 3.0f));
    // The link is made from both ends, the parent on the child and the entry in the parent's child
    // list, as the description below also states m_Father and m_Children separately.
    childTransform->SetParentInternal(parentTransform);
    parentTransform->GetChildrenInternal().push_back(childTransform);

    PersistentManager& manager = *GetPersistentManager();
    // The manager goes on calling the file level0 while its bytes land in engine-level0, apart
    // from the tool's output.
    manager.SetPathRedirect(core::string("level0"), core::string((m_Temp / "engine-level0").c_str()));
    // The path IDs and their order repeat the description below; a different order could move
    // objects in the file and break the comparison byte by byte.
    const PersistentWriteEntry entries[] = { { parent, 1 }, { parentTransform, 2 }, { child, 3 }, { childTransform, 4 } };
    // Default options here and no version or byte order in the description: the test also requires
    // that the defaults of engine and tool agree.
    ASSERT_TRUE(manager.WriteFile(core::string("level0"), entries, 4, SerializedFileWriteOptions()));

    WriteDescription(m_Temp / "desc", { { "level0.json", R"({"file":"level0","objects":[
        {"class":"GameObject","pathID":1,"fields":{"m_Name":"Parent","m_Component":[{"component":{"pathID":2}}]}},
        {"class":"Transform","pathID":2,"fields":{"m_GameObject":{"pathID":1},
            "m_LocalPosition":{"x":1.5,"y":-2,"z":0.25},"m_LocalRotation":{"x":0,"y":0.6,"z":0,"w":0.8},
            "m_LocalScale":{"x":1,"y":2,"z":3},"m_Children":[{"pathID":4}]}},
        {"class":"GameObject","pathID":3,"fields":{"m_Name":"Child","m_Component":[{"component":{"pathID":4}}]}},
        {"class":"Transform","pathID":4,"fields":{"m_GameObject":{"pathID":3},"m_Father":{"pathID":2}}}]})" } });
    ToolResult r = RunTool({ "build", m_Temp / "desc", m_Temp / "Data" });
    ASSERT_EQ(0, r.status) << r.err;
    const Bytes engine = ReadWholeFile(m_Temp / "engine-level0");
    // Without this check, two files that both failed to appear would compare as equal.
    ASSERT_FALSE(engine.empty());
    EXPECT_EQ(engine, ReadWholeFile(m_Temp / "Data/level0"));
}

TEST_F(EngineDataTest, SampleSceneLoadsIntoItsHierarchy)
{
    ToolResult r = RunTool({ "build", std::string(VELMO_SAMPLES_DIR) + "/first-scene", m_Temp / "Data" });
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_TRUE(GetPersistentManager()->LoadWholeFile(core::string((m_Temp / "Data/level0").c_str())));

    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects);
    std::map<std::string, Transform*> byName;
    for (Object* o : objects)
    {
        GameObject* go = static_cast<GameObject*>(o);
        // The world's scene-loading behaviour, the camera and the room's
        // renderers have no class in this test runtime: the loader's
        // consistency check drops the components it could not produce, and
        // the transform stays.
        ASSERT_EQ(1, go->GetComponentCount()) << go->GetName();
        // The cast is valid because the single component left on each object is its transform.
        byName[go->GetName()] = static_cast<Transform*>(&go->GetComponentAtIndex(0));
    }
    // Has to come before the lookups, since operator[] adds a null entry for a name it does not
    // find. Objects sharing a name would fall together in the map and lower the count.
    ASSERT_EQ(72u, byName.size());
    Transform* world = byName["World"];
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(nullptr, world->GetParent());
    EXPECT_EQ(world, byName["Ground"]->GetParent());
    EXPECT_EQ(world, byName["Player"]->GetParent());
    EXPECT_EQ(byName["Player"], byName["Head"]->GetParent());
    EXPECT_EQ(world, byName["Main Camera"]->GetParent());
    for (const char* name : { "Back Wall", "Left Wall", "Right Wall", "Mover", "Sprites", "Sun", "Two-Material Quad", "Skinned Strip",
                              "Strip Bone 0", "Strip Bone 1", "Mouse Target A", "Mouse Target B", "Line", "Trail", "Spot", "Lamp",
                              "Probe Mover", "Game Center Photo", "Game Center Achievement", "Game Center Damaged Picture" })
        EXPECT_EQ(world, byName[name]->GetParent()) << name;
    // Ground, Player and Main Camera plus the twenty names in the list above make 23; Head hangs
    // under Player and is not counted.
    EXPECT_EQ(23u, world->GetChildrenCount());
    for (const char* name : { "Hum Speaker", "Buzzer", "Chime" })
        EXPECT_EQ(nullptr, byName[name]->GetParent()) << name;
    for (const char* name : { "Tinted Sprite", "Flipped Sprite", "Sliced Sprite", "Tiled Sprite", "Sprite Mask", "Inside Sprite", "Outside Sprite",
                              "Inside Mask Particles", "Outside Mask Particles" })
        EXPECT_EQ(byName["Sprites"], byName[name]->GetParent()) << name;
    // The row of particle systems along the back wall stands at the root.
    EXPECT_EQ(nullptr, byName["Particle Row"]->GetParent());
    EXPECT_EQ(10u, byName["Particle Row"]->GetChildrenCount());
    // So does the row of module systems in front of it.
    EXPECT_EQ(nullptr, byName["Module Row"]->GetParent());
    EXPECT_EQ(4u, byName["Module Row"]->GetChildrenCount());
    // The embers, their light's template and the ribbons stand beside it.
    for (const char* name : { "Embers", "Ember Lamp", "Ribbon Streamers" })
        EXPECT_EQ(nullptr, byName[name]->GetParent()) << name;
    // The canvases are roots: the overlay's group holds the panel and its
    // two lines, the wall sign its board and its text.
    EXPECT_EQ(nullptr, byName["Overlay Canvas"]->GetParent());
    EXPECT_EQ(byName["Overlay Canvas"], byName["Panel Group"]->GetParent());
    EXPECT_EQ(3u, byName["Panel Group"]->GetChildrenCount());
    EXPECT_EQ(nullptr, byName["Wall Sign"]->GetParent());
    EXPECT_EQ(2u, byName["Wall Sign"]->GetChildrenCount());
}

// The tool runs as its own process and does not know AllKinds, so it can read these fields through
// the type tree stored in the file and in no other way.
TEST_F(EngineDataTest, EveryStoredValueKindDumpsInBothByteOrders)
{
    AllKinds value;
    const UInt8 bytes[] = { 0, 1, 255 };
    value.bytes.assign(bytes, bytes + 3);
    value.values.push_back(1.5f);
    value.values.push_back(-2.0f);
    value.names.push_back(core::string("a"));
    value.names.push_back(core::string());

    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> data(kMemTempAlloc);
    // Yields the layout and the bytes together; both are reused for each file written below.
    WriteWithTypeTree(value, "AllKinds", tree, data);
    const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({"flag":true,"s8":-5,"u8":250,"s16":-300,"u16":60000,
        "s32":-70000,"u32":4000000000,"s64":-5000000000,"u64":18000000000000000000,"f":0.1,"d":0.25,"text":"h\u00e9llo",
        "bytes":[0,1,255],"values":[1.5,-2.0],"names":["a",""],"v":{"x":1.0,"y":2.0,"z":3.0}})");

    struct Case
    {
        int version;
        bool bigEndian;
    };
    // The same values go through the current version in both byte orders and through a much older
    // one, and a single expected document serves all three.
    for (const Case& c : { Case{ 17, false }, Case{ 17, true }, Case{ 9, true } })
    {
        SerializedFileWriteOptions options;
        options.version = c.version;
        options.bigEndian = c.bigEndian;
        // A fresh copy for each case, because the swap works in place and would otherwise spoil
        // the data for the next round.
        dynamic_array<UInt8> stored(data);
        if (c.bigEndian)
        {
            // The writer is handed object data already in the target byte order, so the swap comes
            // first, guided by the tree that knows the width of each field.
            ASSERT_TRUE(SwapObjectDataByTypeTree(tree, stored.data(), stored.size(), true));
        }
        SerializedFileWriter writer(options);
        ASSERT_TRUE(writer.AddObjectData(1, 49, stored.data(), stored.size(), &tree));
        const std::string path = m_Temp / ("kinds" + std::to_string(c.version) + (c.bigEndian ? "be" : "le"));
        ASSERT_TRUE(writer.WriteToFile(core::string(path.c_str())));
        nlohmann::ordered_json dump = Dump(path);
        ASSERT_TRUE(dump.is_object()) << path;
        const nlohmann::ordered_json* object = FindObject(dump, 1);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(49, (*object)["classID"]);
        EXPECT_EQ(expected, (*object)["fields"]) << path;
    }
}

// A stored tree whose leaf claims more bytes than the object has: the
// object is listed without fields and the dump still succeeds.
TEST_F(EngineDataTest, StoredLeafLargerThanItsObjectLeavesTheFieldsOut)
{
    TypeTree tree(kMemTempAlloc);
    tree.Clear();
    tree.SetTypeName(tree.Root(), "Blob");
    tree.SetFieldName(tree.Root(), "Base");
    tree.GetNode(0).m_ByteSize = -1;
    TypeTreeIterator leaf = tree.AddChildNode(tree.Root());
    tree.SetTypeName(leaf, "Huge");
    tree.SetFieldName(leaf, "m_Huge");
    // Claims 1073741824 bytes while the object holds 8. A reader that took the size at its word
    // would run far past the data.
    tree.GetNode(leaf.GetIndex()).m_ByteSize = 1 << 30;
    const UInt8 data[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    SerializedFileWriter writer{ SerializedFileWriteOptions() };
    ASSERT_TRUE(writer.AddObjectData(3, 49, data, sizeof(data), &tree));
    const std::string path = m_Temp / "huge";
    ASSERT_TRUE(writer.WriteToFile(core::string(path.c_str())));

    // Calls RunTool and not Dump because the text on stderr is checked as well as the document.
    ToolResult r = RunTool({ "dump", path });
    ASSERT_EQ(0, r.status) << r.err;
    nlohmann::ordered_json dump = nlohmann::ordered_json::parse(r.out, nullptr, false);
    const nlohmann::ordered_json* object = FindObject(dump, 3);
    ASSERT_NE(nullptr, object);
    // The size of the object is still listed although its content could not be read.
    EXPECT_EQ(8, (*object)["byteSize"]);
    EXPECT_FALSE(object->contains("fields"));
    // Status 0 alone would hide the omission, so a note about it has to appear on stderr.
    EXPECT_FALSE(r.err.empty());
}

}  // namespace engine_data_tests
