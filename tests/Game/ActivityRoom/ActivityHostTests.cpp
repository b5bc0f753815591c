// The hosts' display items, shared material and collider tap, played by a
// probe host in the first room.
#include <gtest/gtest.h>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Game/Helpers/ProbeRun.h"

// A host is built on the marker behaviour, the modular behaviour without
// fields of its own.
TEST(ActivityHost, HostsAreMarkerBehaviours)
{
    StartGameRuntime();
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame"));
    XentraClass* host = xentra_class_from_name(image, "", "HostCharacter");
    ASSERT_NE(nullptr, host);
    ASSERT_NE(nullptr, host->GetParent());
    EXPECT_STREQ("MarkerBehaviour", host->GetParent()->GetName());
}

TEST(ActivityHost, DisplayItemsRestoreUnlockRepeatAndIgnoreUnknownIds)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "HostProbe", 330);
    ASSERT_EQ(0, run.status) << run.output;
    // Both renderers draw one copy; the item of the set flag is restored
    // along the last second of its curve (one frame in), the other is dark;
    // the burst waits out of view; the anchor moved under its parent.
    const std::string setUp = ProbeText(run, "host set up");
    EXPECT_NE(std::string::npos, setUp.find("| one material 1 | restored ")) << setUp;
    EXPECT_NE(std::string::npos, setUp.find(" busy 0 | locked 0.00 | burst parked 666 | item parent 1 | free 1 1")) << setUp;
    // An id without an item changes nothing and says so.
    EXPECT_EQ("busy 0", ProbeText(run, "host unknown id"));
    EXPECT_EQ(1, run.Count("UnlockDisplayModule: no display item with id 99; nothing to show")) << run.log;
    // The unlock: busy, the burst 0.85 left of the anchor at (0, 2, 0),
    // spread by the item's radius.
    EXPECT_EQ("busy 1 displays free 0 | burst at -0.85 2.00 0.00 under anchor 1 radius 0.70", ProbeText(run, "host unlock"));
    // The curve's first value for the start delay, then the whole curve;
    // the restored item has reached its end.
    EXPECT_EQ("toy 0.00 busy 1", ProbeText(run, "host at 0.9"));
    EXPECT_EQ("toy mid 1", ProbeText(run, "host at 1.5"));
    EXPECT_EQ("toy 1.00 six 1.00 animating 0 busy 0", ProbeText(run, "host at 2.2"));
    // A later restore of a shown item runs the repeat curve from its end.
    EXPECT_EQ("first -1.00 repeat 1", ProbeText(run, "host repeat restore"));
    EXPECT_EQ("shown 0 value 0.00", ProbeText(run, "host reset"));
    EXPECT_EQ("speed 0.25 value matches 1 below one 1", ProbeText(run, "host cycle"));
    EXPECT_EQ("1 miss 0", ProbeText(run, "host hit"));
    EXPECT_EQ("untagged weight 0.00 turned 0", ProbeText(run, "host head"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

namespace
{
// A host controller with the module's parameters: Idle (tag "Idle"); the
// tap trigger leads to a state tagged "Busy", the success trigger back.
nlohmann::json HostController(int pathID)
{
    using nlohmann::json;
    json parameters = json::array();
    for (const char* trigger : {"Present", "FetchCaught", "IdleVariant", "Tap", "Success", "Item", "Side", "Reaction"})
        parameters.push_back({{"name", trigger}, {"type", "trigger"}});
    for (const char* integer : {"PresentKind", "IdleVariantIndex", "ItemIndex"})
        parameters.push_back({{"name", integer}, {"type", "int"}});
    for (const char* flag : {"SideLeft", "Pose"})
        parameters.push_back({{"name", flag}, {"type", "bool"}});
    const auto on = [](const char* state, const char* trigger) {
        return json{{"destination", state}, {"duration", 0}, {"conditions", {{{"mode", "if"}, {"parameter", trigger}}}}};
    };
    json states = {{{"name", "Idle"}, {"tag", "Idle"}, {"transitions", {on("Tapped", "Tap")}}},
                   {{"name", "Tapped"}, {"tag", "Busy"}, {"transitions", {on("Idle", "Success")}}}};
    return {{"class", "AnimatorController"},
            {"pathID", pathID},
            {"fields", {{"m_Name", "Host"}}},
            {"controller",
             {{"parameters", parameters},
              {"layers", {{{"name", "Base Layer"}, {"stateMachine", 0}}}},
              {"stateMachines", {{{"name", "Base"}, {"defaultState", "Idle"}, {"states", states}}}}}}};
}
} // namespace

TEST(ActivityHost, AnimatorTagsGateTheReactionsAndTheHeadLook)
{
    GameHome home;
    GameBundle bundle;
    nlohmann::json& objects = bundle.File("level1")["objects"];
    objects.push_back(HostController(95001));
    const int rig = bundle.AddBehaviour("level1", "Host Rig", bundle.AddTestScript("HostRig"), nlohmann::json::object());
    // The rig's object gets the Animator with the controller.
    const int go = bundle.Object("level1", rig)["fields"]["m_GameObject"]["pathID"];
    objects.push_back({{"class", "Animator"},
                       {"pathID", 95002},
                       {"fields", {{"m_GameObject", {{"pathID", go}}}, {"m_Enabled", 1}, {"m_Controller", {{"pathID", 95001}}}}}});
    bundle.Object("level1", go)["fields"]["m_Component"].push_back({{"component", {{"pathID", 95002}}}});
    const GameRun run = PlayProbe(home, bundle, "HostAnimatorProbe", 370);
    ASSERT_EQ(0, run.status) << run.output;
    // Idle: free; a tap leads to the busy tag, where taps are refused.
    EXPECT_EQ("idle 1 busy 0 listen 0", ProbeText(run, "animator start")) << run.log;
    EXPECT_EQ("idle 0 busy 1 | second tap pending 0", ProbeText(run, "animator tapped"));
    // Back in idle; a presentation keeps the host busy until the catch.
    EXPECT_EQ("busy 1", ProbeText(run, "animator present"));
    EXPECT_EQ("busy 0", ProbeText(run, "animator caught"));
    // Reset clears the pending triggers and the side flag.
    EXPECT_EQ("reaction pending 1 -> 0 | side 1 -> 0", ProbeText(run, "animator reset"));
    EXPECT_EQ("weight 1.00 limit 40.0 turned 40", ProbeText(run, "animator head"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
