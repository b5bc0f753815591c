// Avatars written by the tool from a rig description: the humanoid's bone
// table, index arrays and names come out of the build, and rigs the builder
// refuses fail with their reason.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"

namespace avatar_writer_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too
using json = nlohmann::ordered_json;

namespace
{
// Holds the folder that Build writes to and the dump is read from. It is made anew for each test,
// but the cases inside one test share it and overwrite its a.json.
class AvatarWriterTest : public ::testing::Test
{
protected:
    // The avatar stands alone in its file as object 1, with no game object or animator, because
    // the rig description is all that the tool needs to build it.
    ToolResult Build(const json& avatar)
    {
        json objects = json::array();
        objects.push_back({{"class", "Avatar"}, {"pathID", 1}, {"fields", {{"m_Name", "Figure"}}}, {"avatar", avatar}});
        json description = {{"file", "a.assets"}, {"objects", objects}};
        WriteDescription(m_Temp / "desc", {{"a.json", description.dump()}});
        return RunTool({"build", m_Temp / "desc", m_Temp / "Data"});
    }

    // A small humanoid: legs, spine, head and arms.
    static json Rig()
    {
        // Sixteen nodes, starting with the root, whose path is empty, and fifteen of them mapped
        // to bones. Each node comes after its parent. Optional parts are left out on purpose, such
        // as the chest, and one bone has axes of its own.
        return json::parse(R"({
          "nodes": [{"path": ""}, {"path": "Hips", "t": [0, 1, 0]},
            {"path": "Hips/LUp", "t": [-0.1, 0, 0]}, {"path": "Hips/LUp/LLow", "t": [0, -0.5, 0]}, {"path": "Hips/LUp/LLow/LFoot", "t": [0, -0.5, 0]},
            {"path": "Hips/RUp", "t": [0.1, 0, 0]}, {"path": "Hips/RUp/RLow", "t": [0, -0.5, 0]}, {"path": "Hips/RUp/RLow/RFoot", "t": [0, -0.5, 0]},
            {"path": "Hips/Spine", "t": [0, 0.2, 0]}, {"path": "Hips/Spine/Head", "t": [0, 0.5, 0]},
            {"path": "Hips/Spine/LArm", "t": [-0.2, 0.4, 0]}, {"path": "Hips/Spine/LArm/LFore", "t": [-0.3, 0, 0]},
            {"path": "Hips/Spine/LArm/LFore/LHand", "t": [-0.3, 0, 0]},
            {"path": "Hips/Spine/RArm", "t": [0.2, 0.4, 0]}, {"path": "Hips/Spine/RArm/RFore", "t": [0.3, 0, 0]},
            {"path": "Hips/Spine/RArm/RFore/RHand", "t": [0.3, 0, 0]}],
          "human": {"bones": {"Hips": "Hips", "LeftUpperLeg": "Hips/LUp", "LeftLowerLeg": "Hips/LUp/LLow", "LeftFoot": "Hips/LUp/LLow/LFoot",
            "RightUpperLeg": "Hips/RUp", "RightLowerLeg": "Hips/RUp/RLow", "RightFoot": "Hips/RUp/RLow/RFoot", "Spine": "Hips/Spine",
            "Head": "Hips/Spine/Head", "LeftUpperArm": "Hips/Spine/LArm", "LeftLowerArm": "Hips/Spine/LArm/LFore",
            "LeftHand": "Hips/Spine/LArm/LFore/LHand", "RightUpperArm": "Hips/Spine/RArm", "RightLowerArm": "Hips/Spine/RArm/RFore",
            "RightHand": "Hips/Spine/RArm/RFore/RHand"},
            "axes": {"LeftLowerLeg": {"min": [-90, 0, -160], "max": [90, 0, 0], "type": 1}},
            "armTwist": 0.25}
        })");
    }

    TempFolder m_Temp;
};

TEST_F(AvatarWriterTest, AHumanoidAvatarIsWrittenFromItsRig)
{
    const ToolResult r = Build(Rig());
    ASSERT_EQ(r.status, 0) << r.err;
    const json dump = Dump(m_Temp / "Data/a.assets");
    const json* avatar = FindObject(dump, 1);
    ASSERT_NE(avatar, nullptr);
    const json& fields = (*avatar)["fields"];
    EXPECT_GT(fields["m_AvatarSize"].get<int64_t>(), 0);
    const json& blob = fields["m_Avatar"];
    const json& human = blob["m_Human"]["data"];
    // The table has a slot for each bone it knows, mapped or not: 25 here, although the rig maps
    // only 15. A slot holds a skeleton index, or -1 when the rig has no such bone.
    EXPECT_EQ(human["m_HumanBoneIndex"].size(), 25u);
    EXPECT_EQ(human["m_HumanBoneIndex"][0], 1); // the hips follow the root
    EXPECT_EQ(human["m_HumanBoneIndex"][8], -1); // no chest
    EXPECT_FLOAT_EQ(human["m_ArmTwist"].get<float>(), 0.25f);
    // Both arrays have one entry for each node of the rig, and so count the root along with the
    // fifteen bones.
    EXPECT_EQ(blob["m_HumanSkeletonIndexArray"].size(), 16u);
    EXPECT_EQ(blob["m_AvatarSkeleton"]["data"]["m_ID"].size(), 16u);
    // Names are stored as full paths from the root, so the search is for whole paths and not for
    // the last part alone.
    const std::string names = fields["m_TOS"].dump();
    for (const char* name : {"Hips/LUp/LLow", "Hips/Spine/RArm/RFore/RHand"})
        EXPECT_NE(names.find(name), std::string::npos) << name;
}

TEST_F(AvatarWriterTest, RefusedRigsNameTheirFault)
{
    // "Tail" is no bone name, although the node it points at exists. "Jaw" is the reverse: the
    // bone is accepted and the node is absent, so the message has to give the path. Leaving out
    // LeftLowerArm must fail, while the missing chest of the other test does not, which shows that
    // some bones are required and others optional.
    json unknownBone = Rig();
    unknownBone["human"]["bones"]["Tail"] = "Hips";
    json missingNode = Rig();
    missingNode["human"]["bones"]["Jaw"] = "Hips/Jaw";
    json badKey = Rig();
    badKey["human"]["colour"] = 1;
    json noArm = Rig();
    noArm["human"]["bones"].erase("LeftLowerArm");
    // The text is used twice, as what the error output must contain and as the label of a failing
    // case.
    const std::pair<json, const char*> cases[] = {{unknownBone, "Tail"}, {missingNode, "Hips/Jaw"}, {badKey, "colour"}, {noArm, "LeftLowerArm"}};
    for (const auto& c : cases)
    {
        const ToolResult r = Build(c.first);
        EXPECT_EQ(r.status, 1) << c.second;
        EXPECT_NE(r.err.find(c.second), std::string::npos) << r.err;
    }
}
} // namespace

}  // namespace avatar_writer_tests
