// Muscle clips written by the tool from channel curves: the stored clip
// carries the channel index array and each value's start and stop, and bad
// descriptions fail with their reason.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"

namespace muscle_clip_writer_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too
using json = nlohmann::ordered_json;

namespace
{
// Each test describes one clip in JSON, lets Build wrap it into a description and run the tool on
// it, and then looks at one of two results. A good clip is read back through a dump of the written
// file, where the tests compare values, index array and bindings. A bad clip must give a nonzero
// status and an error text that holds the reason. Build does not judge the status itself, so a
// test has to check it before it reads the dump.
class MuscleClipWriterTest : public ::testing::Test
{
protected:
    // The clip becomes the only object of a.assets, with path ID 1, which is why the tests look it
    // up with FindObject(dump, 1).
    ToolResult Build(const json& muscleClip)
    {
        json objects = json::array();
        // The JSON library turns a braced list into an object when each element is a pair that
        // starts with a string, so the extra braces around m_Name are needed to get an object and
        // not an array.
        objects.push_back({{"class", "AnimationClip"}, {"pathID", 1}, {"fields", {{"m_Name", "Walk"}}}, {"muscleClip", muscleClip}});
        json description = {{"file", "a.assets"}, {"objects", objects}};
        WriteDescription(m_Temp / "desc", {{"a.json", description.dump()}});
        return RunTool({"build", m_Temp / "desc", m_Temp / "Data"});
    }
    // GoogleTest makes a new fixture object for each test, so each test has its own folder, while
    // repeated Build calls within one test share it.
    TempFolder m_Temp;
};

TEST_F(MuscleClipWriterTest, AWalkKeepsItsChannelsAndEndValues)
{
    // RootT.y has one key and stays constant, while RootT.z moves from 0 to 1.2 and is sampled, so
    // the two channels end up in different parts of the clip.
    const ToolResult r = Build(json::parse(R"({"stop": 1, "sampleRate": 10, "loopTime": true,
        "curves": [{"channel": "RootT.y", "keys": [[0, 1]]}, {"channel": "RootT.z", "keys": [[0, 0], [1, 1.2]]}]})"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json dump = Dump(m_Temp / "Data/a.assets");
    const json* clip = FindObject(dump, 1);
    ASSERT_NE(clip, nullptr);
    const json& m = (*clip)["fields"]["m_MuscleClip"];
    const json& index = m["m_IndexArray"];
    // The size is checked fatally because indexing a constant JSON array does no range check of
    // its own.
    ASSERT_EQ(index.size(), 200u);
    // A slot holds the position of the channel's value: RootT.z is value 0 and RootT.y value 1,
    // although the description lists RootT.y first.
    EXPECT_EQ(index[8], 1); // RootT.y, constant, after the dense RootT.z
    EXPECT_EQ(index[9], 0);
    // A channel without a curve is marked with -1, since 0 is a valid position.
    EXPECT_EQ(index[7], -1);
    const json& deltas = m["m_ValueArrayDelta"];
    ASSERT_EQ(deltas.size(), 2u);
    // The deltas follow the same value order as the index array, so entry 0 is RootT.z, which
    // stops at 1.2, and entry 1 is the constant RootT.y.
    EXPECT_FLOAT_EQ(deltas[0]["m_Stop"].get<float>(), 1.2f);
    EXPECT_FLOAT_EQ(deltas[1]["m_Start"].get<float>(), 1.0f);
    EXPECT_TRUE(m["m_LoopTime"].get<bool>());
    // One second at 10 samples per second gives 10 steps, and counting both ends gives 11 frames.
    EXPECT_EQ(m["m_Clip"]["data"]["m_DenseClip"]["m_FrameCount"], 11);
}

TEST_F(MuscleClipWriterTest, ComponentCurvesBindBesideTheChannels)
{
    // A renderer's shader colour takes the renderer's custom binding; an
    // animator channel keeps its channel-table index.
    const ToolResult r = Build(json::parse(R"({"stop": 1, "sampleRate": 10,
        "curves": [{"channel": "RootT.y", "keys": [[0, 1]]},
                   {"path": "Chest", "type": "MeshRenderer", "attribute": "material._Color.g", "keys": [[0, 0], [1, 1]]}]})"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json dump = Dump(m_Temp / "Data/a.assets");
    const json* clip = FindObject(dump, 1);
    ASSERT_NE(clip, nullptr);
    const json& fields = (*clip)["fields"];
    EXPECT_EQ(fields["m_MuscleClip"]["m_IndexArray"][8], 1); // the dense colour curve comes first
    const json& bindings = fields["m_ClipBindingConstant"]["genericBindings"];
    ASSERT_EQ(bindings.size(), 2u) << fields["m_ClipBindingConstant"].dump();
    // Bindings stand in value order too, so the renderer's dense curve is entry 0, and its path
    // Chest gives a nonzero path value.
    EXPECT_NE(bindings[0]["path"].get<uint32_t>(), 0u);
    EXPECT_EQ(bindings[0]["typeID"], 23);
    // Only the range from 20 to 30 is required here, not one exact number.
    EXPECT_GE(bindings[0]["customType"].get<int>(), 20);
    EXPECT_LE(bindings[0]["customType"].get<int>(), 30);
    // The attribute 8 is the same number as the channel's slot in m_IndexArray, checked above.
    EXPECT_EQ(bindings[1]["attribute"], 8);
    EXPECT_EQ(bindings[1]["typeID"], 95);
    EXPECT_EQ(bindings[1]["customType"], 8);
}

TEST_F(MuscleClipWriterTest, TransformComponentsStoreOneVectorBinding)
{
    // Given z, x, y, the scale is stored as one binding whose three constant
    // values follow in x, y, z order.
    const ToolResult r = Build(json::parse(R"({"stop": 1, "sampleRate": 10, "curves": [
        {"path": "Bone", "type": "Transform", "attribute": "m_LocalScale.z", "keys": [[0, 3]]},
        {"path": "Bone", "type": "Transform", "attribute": "m_LocalScale.x", "keys": [[0, 1]]},
        {"path": "Bone", "type": "Transform", "attribute": "m_LocalScale.y", "keys": [[0, 2]]}]})"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json dump = Dump(m_Temp / "Data/a.assets");
    const json* clip = FindObject(dump, 1);
    ASSERT_NE(clip, nullptr);
    const json& fields = (*clip)["fields"];
    const json& bindings = fields["m_ClipBindingConstant"]["genericBindings"];
    ASSERT_EQ(bindings.size(), 1u) << fields["m_ClipBindingConstant"].dump();
    EXPECT_EQ(bindings[0]["typeID"], 4);
    EXPECT_EQ(bindings[0]["attribute"], 3);
    EXPECT_NE(bindings[0]["path"].get<uint32_t>(), 0u);
    const json& values = fields["m_MuscleClip"]["m_Clip"]["data"]["m_ConstantClip"]["data"];
    ASSERT_EQ(values.size(), 3u) << values.dump();
    // For k = 0, 1, 2 the values must be 1, 2, 3. Values left in the order given would start with
    // 3 and fail at once.
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(values[k].get<float>(), k + 1.0f);
}

TEST_F(MuscleClipWriterTest, BadDescriptionsNameTheirFault)
{
    // The reason is only a part of the expected message, so the words around it may change. Each
    // text has a single fault, so that another refusal cannot hide the one meant.
    const struct { const char* text; const char* reason; } cases[] = {
        {R"({"curves": [{"channel": "Tail Wag", "keys": [[0, 1]]}]})", "unknown animator channel"},
        {R"({"curves": [{"channel": "RootT.x", "keys": [[0]]}]})", "[time, value]"},
        {R"({"stop": 0})", "stop time"},
        {R"({"speed": 2})", "unknown key"},
        {R"({"curves": [{"type": "Teapot", "attribute": "m_Spout", "keys": [[0, 1]]}]})", "unknown class"},
        {R"({"curves": [{"type": "MeshRenderer", "keys": [[0, 1]]}]})", "\"attribute\""},
        {R"({"curves": [{"type": "MeshRenderer", "attribute": "material._Color.r", "keys": [[0, 1]]},
                        {"type": "MeshRenderer", "attribute": "material._Color.r", "keys": [[0, 2]]}]})", "two curves"},
        {R"({"curves": [{"path": "Bone", "type": "Transform", "attribute": "m_LocalScale.x", "keys": [[0, 1]]}]})", "m_LocalScale.y, m_LocalScale.z"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = Build(json::parse(c.text));
        // These checks are not fatal, so one wrong case does not keep the later ones from running.
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.text << ": " << r.err;
    }
}
} // namespace

}  // namespace muscle_clip_writer_tests
