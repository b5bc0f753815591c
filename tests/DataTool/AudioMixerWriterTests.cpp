// Mixers compiled from their descriptions: the constant's groups, effects,
// parameters, snapshots and exposed names, the group and snapshot objects
// tied to it, and descriptions that break the mixer's rules.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

namespace audio_mixer_writer_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too
using json = nlohmann::ordered_json;

namespace
{
// Parents are listed before their children. Effects are numbered across the whole mixer in this
// order: the low-pass is 0, the send 1 and the receive 2. Paths such as "Fx/receive" name an
// effect by its group and type.
const char kGroups[] = R"([
    {"name": "Master", "object": {"pathID": 11}},
    {"name": "Music", "parent": "Master", "object": {"pathID": 12}, "volume": -6,
     "effects": [{"type": "lowpass", "parameters": {"cutoff": 800}},
                 {"type": "send", "target": "Fx/receive", "wet": -10}]},
    {"name": "Fx", "parent": "Master", "object": {"pathID": 13}, "effects": [{"type": "receive"}]}])";
// Open gives no values and so takes what the groups state, such as volume -6 and cutoff 800.
// Muffled overrides the cutoff alone, and the rest must still match the groups.
const char kSnapshots[] = R"([
    {"name": "Open", "object": {"pathID": 15}},
    {"name": "Muffled", "object": {"pathID": 16}, "values": {"Music/lowpass/cutoff": 300},
     "transitions": {"Music/lowpass/cutoff": "squared"}}])";

// Splices the pieces into one description as plain text. The extra part lands right after the
// snapshots, inside the mixer object, so it has to be empty or start with a comma. The group and
// snapshot objects carry no fields of their own, and the texture with pathID 17 is there for the
// case that names an object of the wrong class.
std::string Mixer(const std::string& groups, const std::string& snapshots, const std::string& extra = "")
{
    return R"({"file":"sharedassets0.assets","objects":[
        {"class":"AudioMixer","pathID":10,"fields":{"m_Name":"Mix"},"mixer":{"groups":)" + groups + R"(,"snapshots":)" + snapshots +
           extra + R"(}},
        {"class":"AudioMixerGroup","pathID":11},{"class":"AudioMixerGroup","pathID":12},{"class":"AudioMixerGroup","pathID":13},
        {"class":"AudioMixerSnapshot","pathID":15},{"class":"AudioMixerSnapshot","pathID":16},
        {"class":"Texture2D","pathID":17}]})";
}

// The caller owns the folder, since the built file under Data has to be there still when the test
// dumps it.
ToolResult Build(TempFolder& temp, const std::string& description)
{
    WriteDescription(temp / "desc", {{"sharedassets0.assets.json", description}});
    return RunTool({"build", temp / "desc", temp / "Data"});
}
} // namespace

TEST(AudioMixerWriterTest, CompilesGroupsEffectsSnapshotsAndExposedNames)
{
    TempFolder temp;
    ToolResult r = Build(temp, Mixer(kGroups, kSnapshots, R"(,"start":"Open","exposed":{"Cutoff":"Music/lowpass/cutoff"})"));
    ASSERT_EQ(0, r.status) << r.err;
    // A described mixer always has its runtime data, even while its fields
    // are filled in before its constant is compiled.
    EXPECT_EQ(r.err.find("Unable to generate valid runtime data"), std::string::npos) << r.err;
    const json dump = Dump(temp / "Data/sharedassets0.assets");
    const json& mixer = (*FindObject(dump, 10))["fields"];
    const json& c = mixer["m_MixerConstant"];
    // Groups keep the order of the description: Master is 0 with no parent (-1), and Music and Fx
    // both point back at 0.
    ASSERT_EQ(c["groups"].size(), 3u);
    EXPECT_EQ(c["groups"][0]["parentConstantIndex"].get<int>(), -1);
    EXPECT_EQ(c["groups"][1]["parentConstantIndex"].get<int>(), 0);
    EXPECT_EQ(c["groups"][2]["parentConstantIndex"].get<int>(), 0);
    ASSERT_EQ(c["effects"].size(), 3u);
    EXPECT_EQ(c["effects"][0]["type"].get<int>(), 1);
    EXPECT_EQ(c["effects"][1]["type"].get<int>(), int(kMixerEffectSend));
    // The target is an index into the mixer's whole effect list, not into the effects of Fx, where
    // the receive would be 0.
    EXPECT_EQ(c["effects"][1]["sendTargetEffectIndex"].get<uint32_t>(), 2u);
    EXPECT_EQ(c["effects"][1]["prevEffectIndex"].get<uint32_t>(), 0u) << "the send follows the low-pass";
    // The low-pass is the first effect of Music, so nothing comes before it.
    EXPECT_EQ(c["effects"][0]["prevEffectIndex"].get<uint32_t>(), kMixerNoIndex);
    EXPECT_EQ(c["effects"][2]["type"].get<int>(), int(kMixerEffectReceive));
    EXPECT_EQ(c["numSideChainBuffers"].get<uint32_t>(), 1u);

    // Parameters: each group's volume and pitch, the low-pass wet, cutoff and
    // resonance, the send level; every snapshot holds one value for each.
    const uint32_t volume = c["groups"][1]["volumeIndex"].get<uint32_t>();
    // Indices are read from the constant instead of being written out here, so the checks below
    // hold whatever order the parameters are numbered in. Only the order within the low-pass is
    // fixed: cutoff first, then resonance.
    const uint32_t cutoff = c["effects"][0]["parameterIndices"][0].get<uint32_t>();
    const uint32_t send = c["effects"][1]["wetMixLevelIndex"].get<uint32_t>();
    const json& open = c["snapshots"][0];
    const json& muffled = c["snapshots"][1];
    // Three groups with volume and pitch make 6, the low-pass adds 3 and the send 1, which gives
    // 10. The size is asserted first because the lines below index into these arrays.
    ASSERT_EQ(open["values"].size(), 10u);
    ASSERT_EQ(muffled["values"].size(), 10u);
    EXPECT_EQ(open["values"][volume].get<float>(), -6.0f);
    EXPECT_EQ(open["values"][cutoff].get<float>(), 800.0f);
    EXPECT_EQ(muffled["values"][cutoff].get<float>(), 300.0f);
    // Muffled does not mention the send, so the level comes from the effect's "wet" of -10.
    EXPECT_EQ(muffled["values"][send].get<float>(), -10.0f);
    EXPECT_EQ(open["values"][c["effects"][0]["parameterIndices"][1].get<uint32_t>()].get<float>(), 1.0f) << "resonance default";
    // Only the cutoff was given a transition, so both arrays have one entry, and "squared" is
    // stored as 2.
    EXPECT_EQ(muffled["transitionIndices"], json::array({cutoff}));
    EXPECT_EQ(muffled["transitionTypes"], json::array({2}));
    EXPECT_EQ(muffled["nameHash"].get<uint32_t>(), MixerNameHash("Muffled"));
    // Exposed names are kept as hashes. The two arrays run in parallel: entry 0 of one names the
    // parameter whose index is entry 0 of the other.
    EXPECT_EQ(c["exposedParameterNames"], json::array({MixerNameHash("Cutoff")}));
    EXPECT_EQ(c["exposedParameterIndices"], json::array({cutoff}));

    // The objects point at the mixer and carry the constant's GUIDs and names.
    EXPECT_EQ(mixer["m_MasterGroup"]["pathID"].get<int64_t>(), 11);
    EXPECT_EQ(mixer["m_StartSnapshot"]["pathID"].get<int64_t>(), 15);
    ASSERT_EQ(mixer["m_Snapshots"].size(), 2u);
    // The group objects have pathIDs 11 to 13 in the same order as the description's groups, so
    // one counter serves for both the object and its GUID.
    for (int i = 0; i < 3; ++i)
    {
        const json& group = (*FindObject(dump, 11 + i))["fields"];
        EXPECT_EQ(group["m_AudioMixer"]["pathID"].get<int64_t>(), 10);
        EXPECT_EQ(group["m_GroupID"], c["groupGUIDs"][i]) << i;
    }
    EXPECT_EQ((*FindObject(dump, 11))["fields"]["m_Children"].size(), 2u);
    // The object's own entry gives no name, so this one has to come from the mixer's description.
    EXPECT_EQ((*FindObject(dump, 12))["fields"]["m_Name"], "Music");
    EXPECT_EQ((*FindObject(dump, 16))["fields"]["m_Name"], "Muffled");
}

TEST(AudioMixerWriterTest, DescriptionsThatBreakTheRulesAreRefused)
{
    const std::string master = R"({"name": "Master", "object": {"pathID": 11}})";
    // Each row breaks one rule and gives a part of the message expected for it. In the first, A
    // names B, which is listed later; demanding that a parent come first also rules out the loop
    // the two would form. Several rows keep kSnapshots although their groups have no
    // "Music/lowpass/cutoff". They still expect the message about the group or effect, so that
    // fault must not be hidden behind the one in the snapshots.
    const struct
    {
        std::string groups, snapshots, message;
    } cases[] = {
        {"[" + master + R"(, {"name": "A", "parent": "B", "object": {"pathID": 12}}, {"name": "B", "parent": "A", "object": {"pathID": 13}}])",
         kSnapshots, "\"parent\" must name a group listed before it"},
        {R"([{"name": "Master", "parent": "Master", "object": {"pathID": 11}}])", kSnapshots, "the first group is the master"},
        {"[" + master + "]", R"([{"name": "Open", "object": {"pathID": 15}, "values": {"Music/volume": 1}}])", "no parameter \"Music/volume\""},
        {"[" + master + R"(, {"name": "Music", "parent": "Master", "object": {"pathID": 12},
           "effects": [{"type": "send", "target": "Master/lowpass"}]}])",
         kSnapshots, "is no receive or duck"},
        {"[" + master + R"(, {"name": "Music", "parent": "Master", "object": {"pathID": 12}, "effects": [{"type": "reverb"}]}])", kSnapshots,
         "no effect type \"reverb\""},
        {"[" + master + "]", R"([{"name": "Open", "object": {"pathID": 15}, "transitions": {"Master/volume": "bounce"}}])",
         "names no transition type"},
        {R"([{"name": "Master", "object": {"pathID": 17}}])", kSnapshots, "is not an AudioMixerGroup"},
        {"[" + master + "]", "[]", "one or more \"snapshots\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A new folder for each case keeps the output of one build from being there for the next.
        TempFolder temp;
        ToolResult r = Build(temp, Mixer(c.groups, c.snapshots));
        EXPECT_NE(0, r.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace audio_mixer_writer_tests
