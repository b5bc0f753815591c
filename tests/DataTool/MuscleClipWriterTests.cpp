// Muscle clips written by the tool from channel curves: the stored clip
// carries the channel index array and each value's start and stop, and bad
// descriptions fail with their reason.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"

using namespace datatool;
using json = nlohmann::ordered_json;

namespace
{
class MuscleClipWriterTest : public ::testing::Test
{
protected:
    ToolResult Build(const json& muscleClip)
    {
        json objects = json::array();
        objects.push_back({{"class", "AnimationClip"}, {"pathID", 1}, {"fields", {{"m_Name", "Walk"}}}, {"muscleClip", muscleClip}});
        json description = {{"file", "a.assets"}, {"objects", objects}};
        WriteDescription(m_Temp / "desc", {{"a.json", description.dump()}});
        return RunTool({"build", m_Temp / "desc", m_Temp / "Data"});
    }
    TempFolder m_Temp;
};

TEST_F(MuscleClipWriterTest, AWalkKeepsItsChannelsAndEndValues)
{
    const ToolResult r = Build(json::parse(R"({"stop": 1, "sampleRate": 10, "loopTime": true,
        "curves": [{"channel": "RootT.y", "keys": [[0, 1]]}, {"channel": "RootT.z", "keys": [[0, 0], [1, 1.2]]}]})"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json dump = Dump(m_Temp / "Data/a.assets");
    const json* clip = FindObject(dump, 1);
    ASSERT_NE(clip, nullptr);
    const json& m = (*clip)["fields"]["m_MuscleClip"];
    const json& index = m["m_IndexArray"];
    ASSERT_EQ(index.size(), 200u);
    EXPECT_EQ(index[8], 1); // RootT.y, constant, after the dense RootT.z
    EXPECT_EQ(index[9], 0);
    EXPECT_EQ(index[7], -1);
    const json& deltas = m["m_ValueArrayDelta"];
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_FLOAT_EQ(deltas[0]["m_Stop"].get<float>(), 1.2f);
    EXPECT_FLOAT_EQ(deltas[1]["m_Start"].get<float>(), 1.0f);
    EXPECT_TRUE(m["m_LoopTime"].get<bool>());
    EXPECT_EQ(m["m_Clip"]["data"]["m_DenseClip"]["m_FrameCount"], 11);
}

TEST_F(MuscleClipWriterTest, BadDescriptionsNameTheirFault)
{
    const struct { const char* text; const char* reason; } cases[] = {
        {R"({"curves": [{"channel": "Tail Wag", "keys": [[0, 1]]}]})", "unknown animator channel"},
        {R"({"curves": [{"channel": "RootT.x", "keys": [[0]]}]})", "[time, value]"},
        {R"({"stop": 0})", "stop time"},
        {R"({"speed": 2})", "unknown key"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = Build(json::parse(c.text));
        EXPECT_NE(r.status, 0) << c.text;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.text << ": " << r.err;
    }
}
} // namespace
