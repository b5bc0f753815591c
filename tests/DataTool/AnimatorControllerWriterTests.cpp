// Animator controllers and animators written by the tool: the controller's
// blob, names and size come from its description, the animator names it,
// and descriptions the builder refuses fail with their reason.

#include <gtest/gtest.h>

#include <string>

#include "DataToolTestSupport.h"

namespace animator_controller_writer_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too
using json = nlohmann::ordered_json;

namespace
{
// Each test gets a fresh fixture and so a folder of its own. Within one test, repeated calls to
// Build reuse that folder: a.json is overwritten and the tool builds into the same Data folder
// again.
class AnimatorControllerWriterTest : public ::testing::Test
{
protected:
    // Wraps the controller in the smallest set of objects that uses it: the controller is 1, the
    // game object 2, its transform 3 and its animator 4, tied together by pathID. It asserts
    // nothing and hands back the tool's result, so that both the accepting and the refusing test
    // can use it.
    ToolResult Build(const json& controller)
    {
        json objects = json::array();
        // The JSON library turns a braced list into an object when each element is a pair that
        // starts with a string, and into an array otherwise. The number of braces therefore
        // matters in these lines.
        objects.push_back({{"class", "AnimatorController"}, {"pathID", 1}, {"fields", {{"m_Name", "Character"}}}, {"controller", controller}});
        objects.push_back({{"class", "GameObject"}, {"pathID", 2},
                           {"fields", {{"m_Name", "Hero"}, {"m_Component", json::array({{{"component", {{"fileID", 0}, {"pathID", 3}}}},
                                                                                        {{"component", {{"fileID", 0}, {"pathID", 4}}}}})}}}});
        objects.push_back({{"class", "Transform"}, {"pathID", 3}, {"fields", {{"m_GameObject", {{"fileID", 0}, {"pathID", 2}}}}}});
        objects.push_back({{"class", "Animator"}, {"pathID", 4},
                           {"fields", {{"m_GameObject", {{"fileID", 0}, {"pathID", 2}}}, {"m_Enabled", 1},
                                       {"m_Controller", {{"fileID", 0}, {"pathID", 1}}}, {"m_UpdateMode", 2}}}});
        json description = {{"file", "a.assets"}, {"objects", objects}};
        WriteDescription(m_Temp / "desc", {{"a.json", description.dump()}});
        return RunTool({"build", m_Temp / "desc", m_Temp / "Data"});
    }

    // Idle goes to Walk when the trigger Go is set. The refusal test changes this description by
    // index, so Idle must stay the first state, with its one transition and one condition, and
    // Walk the second.
    static json TwoStates()
    {
        return json::parse(R"({
          "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Speed", "type": "float", "default": 0.5}],
          "layers": [{"name": "Base Layer"}],
          "stateMachines": [{"name": "Base", "defaultState": "Idle", "states": [
            {"name": "Idle", "transitions": [{"destination": "Walk", "duration": 0.25, "conditions": [{"mode": "if", "parameter": "Go"}]}]},
            {"name": "Walk", "speed": 2}]}]
        })");
    }

    TempFolder m_Temp;
};

TEST_F(AnimatorControllerWriterTest, TheControllerAndItsAnimatorAreWrittenFromTheirDescriptions)
{
    const ToolResult r = Build(TwoStates());
    ASSERT_EQ(r.status, 0) << r.err;
    const json dump = Dump(m_Temp / "Data/a.assets");
    // The pointer leads into dump, which must outlive it. A failed dump also ends in null here, so
    // the assertion has to come before the first use.
    const json* controller = FindObject(dump, 1);
    ASSERT_NE(controller, nullptr);
    const json& fields = (*controller)["fields"];
    EXPECT_GT(fields["m_ControllerSize"].get<int64_t>(), 0);
    // The names are searched for in the field's printed text, which keeps the test independent of
    // how the table is laid out and of the hash beside each name.
    const std::string names = fields["m_TOS"].dump();
    for (const char* name : {"Idle", "Walk", "Go", "Speed", "Base Layer"})
        EXPECT_NE(names.find(name), std::string::npos) << name;
    EXPECT_EQ(fields["m_Controller"]["m_LayerArray"].size(), 1u);
    const json* animator = FindObject(dump, 4);
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ((*animator)["fields"]["m_Controller"], json::parse(R"({"fileID":0,"pathID":1})"));
    EXPECT_EQ((*animator)["fields"]["m_UpdateMode"], 2);
    // Build does not set this field in the animator's description, so the value has to come from
    // the tool.
    EXPECT_EQ((*animator)["fields"]["m_HasTransformHierarchy"], true);
}

TEST_F(AnimatorControllerWriterTest, RefusedDescriptionsNameTheirFault)
{
    struct Case
    {
        const char* what;
        json controller;
        const char* reason;
    };
    // Each copy breaks one member of a description that is otherwise accepted, so the refusal can
    // only come from that member.
    json badState = TwoStates();
    badState["stateMachines"][0]["states"][0]["transitions"][0]["destination"] = "Run";
    json badMode = TwoStates();
    badMode["stateMachines"][0]["states"][0]["transitions"][0]["conditions"][0]["mode"] = "sometimes";
    json badKey = TwoStates();
    badKey["layers"][0]["colour"] = 3;
    json badClip = TwoStates();
    // The description lists no clips, so index 4 points at nothing.
    badClip["stateMachines"][0]["states"][1]["motion"] = {{"clip", 4}};
    const Case cases[] = {
        {"unknown destination", badState, "Run"},
        {"unknown condition mode", badMode, "sometimes"},
        {"unknown key", badKey, "colour"},
        {"clip outside the list", badClip, "clip"},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = Build(c.controller);
        // The exact status matters: a tool that crashed would end with another value and must not
        // pass for one that refused its input.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    }
}
} // namespace

}  // namespace animator_controller_writer_tests
