// The generic helpers, modules, the object pool and the pooled prop
// spawner, worked by probes in the first room.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace helper_tests
{

namespace
{
using nlohmann::json;

json Ref(int pathID, const std::string& file = "") { return file.empty() ? json{{"pathID", pathID}} : json{{"pathID", pathID}, {"file", file}}; }

std::string ProbeLine(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = run.Lines("PROBE " + prefix);
    return lines.empty() ? "" : lines.front().substr(lines.front().find("PROBE ") + 6);
}

GameRun PlayBundle(GameHome& home, GameBundle& bundle, int frames, const std::string& input = "")
{
    const std::string folder = home.Root() + "/bundle";
    EXPECT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = frames;
    options.input = input;
    return home.Play(options);
}

// A game object with a transform at the position (and further components
// made by the callback, given the object's id); the transform's id.
int AddObjectAt(GameBundle& bundle, const std::string& file, const std::string& name, json position, const std::vector<int>& components,
                int parent = 0)
{
    json list = json::array();
    const int go = bundle.AddObject(file, "GameObject", {{"m_Name", name}, {"m_IsActive", true}, {"m_Component", json::array()}});
    json fields = {{"m_GameObject", Ref(go)}, {"m_LocalPosition", position}, {"m_LocalRotation", {{"x", 0}, {"y", 0}, {"z", 0}, {"w", 1}}},
                   {"m_LocalScale", {{"x", 1}, {"y", 1}, {"z", 1}}}, {"m_Children", json::array()}};
    if (parent)
        fields["m_Father"] = Ref(parent);
    const int transform = bundle.AddObject(file, "Transform", fields);
    json& components_ = bundle.Object(file, go)["fields"]["m_Component"];
    components_.push_back({{"component", Ref(transform)}});
    for (int c : components)
    {
        components_.push_back({{"component", Ref(c)}});
        bundle.Object(file, c)["fields"]["m_GameObject"] = Ref(go);
    }
    if (parent)
        bundle.Object(file, parent)["fields"]["m_Children"].push_back(Ref(transform));
    return transform;
}

json At(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }
} // namespace

TEST(GameHelpers, ShufflesIdsNearestCopiesEnumerationModulesAndThePool)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "Helpers Probe", bundle.AddTestScript("HelpersProbe"), json::object());
    const GameRun run = PlayBundle(home, bundle, 60);
    ASSERT_EQ(0, run.status) << run.output;

    std::smatch m;
    const std::string shuffle = ProbeLine(run, "helpers shuffle");
    ASSERT_TRUE(std::regex_search(shuffle, m, std::regex("swapped ([0-9]+) of 2000 permutation 1 empty pick ArgumentOutOfRangeException"))) << shuffle;
    EXPECT_NEAR(1000, std::stoi(m[1]), 100); // a two-element shuffle swaps half the time
    // A destroyed item and an unknown id give none.
    EXPECT_EQ("helpers ids 10 1 11 0 12 1 99 0", ProbeLine(run, "helpers ids"));
    // The nearest available entry; one exactly at the limit is not taken.
    EXPECT_EQ("helpers nearest middle at limit none all busy none", ProbeLine(run, "helpers nearest"));
    EXPECT_EQ("helpers children first second third wrong type ArgumentException", ProbeLine(run, "helpers children"));
    // Public fields and writable properties are copied, private fields and the
    // name are not.
    EXPECT_EQ("helpers copy count 7 weight 2.5 label seven offset 1 2 3 hidden 0 stored 4 name copy destination same object 1",
              ProbeLine(run, "helpers copy"));
    // Setting the current state or 0 runs no hook; without an "Anchor" child
    // the anchor is the owner's transform.
    EXPECT_EQ("modules state 1 entered1 1 entered2 0 anchor is owner 1 component 1", ProbeLine(run, "modules state 1 entered"));
    // In each step the owner's hook runs before its modules'.
    EXPECT_EQ("modules state 1 updates 9", ProbeLine(run, "modules state 1 updates"));
    // Tracked items hear their first update once, in the next frame.
    EXPECT_EQ("pool created 3 in use 3 first updates 0 taken 1", ProbeLine(run, "pool created"));
    EXPECT_EQ("pool next frame first updates 1 1", ProbeLine(run, "pool next frame"));
    // Five idle items: a take reclaims three and hands one of them out again.
    EXPECT_EQ("pool reclaimed in use 3 created 5 ObjectPool: nominal size 5, created 5, free 2, handed out 3", ProbeLine(run, "pool reclaimed"));
    // A spawner's constructor gives it its setting and its request list
    // before it begins.
    EXPECT_EQ("spawner unbegun parameter 0.20 requests 0 free request owned, then 1", ProbeLine(run, "spawner unbegun"));
    EXPECT_EQ("spawner broken pool NullReferenceException slot NullReferenceException anchors NullReferenceException empty anchors "
              "IndexOutOfRangeException",
              ProbeLine(run, "spawner broken"));
}

TEST(GameHelpers, ASpawnerHandsAPickedPropToTheDragControllerAndRespawnsTheSlot)
{
    GameHome home;
    GameBundle bundle;
    // The prop prefab: a box collider and the test prop of configuration 3.
    const int collider = bundle.AddObject("sharedassets1.assets", "BoxCollider", {{"m_Enabled", true}, {"m_Size", At(1, 1, 1)}});
    const int propScript = bundle.AddTestScript("TestProp");
    const int prop = bundle.AddObject("sharedassets1.assets", "MonoBehaviour",
                                      {{"m_Enabled", 1}, {"m_Script", {{"file", "globalgamemanagers.assets"}, {"pathID", propScript}}},
                                       {"configId", 3}, {"propCollider", Ref(collider)}});
    AddObjectAt(bundle, "sharedassets1.assets", "Test Prop", At(0, 0, 0), {collider, prop});
    // The catalogue, and the root's drag controller.
    const int catalogueScript = bundle.AddScript("VelmoGame.dll", "", "PropCatalogue");
    const int catalogue = bundle.AddObject("sharedassets1.assets", "MonoBehaviour",
                                           {{"m_GameObject", nullptr}, {"m_Enabled", 1}, {"m_Name", "Props"},
                                            {"m_Script", {{"file", "globalgamemanagers.assets"}, {"pathID", catalogueScript}}},
                                            {"records", {{{"id", 3}, {"label", "Ball"}, {"value", 1.0}}}}});
    const int drag = bundle.AddBehaviour("level1", "Drag Controller", bundle.AddTestScript("TestDragController"), json::object());
    json& root = bundle.BehaviourOf("level1", "WorldRoot")["fields"];
    root["dragController"] = Ref(drag);
    root["catalogue"] = Ref(catalogue, "sharedassets1.assets");
    // The spawner: one slot anchored at (-4, 3.5, 0), its touch area a box
    // at (4, 3.5, 0).
    const int area = bundle.AddObject("level1", "BoxCollider", {{"m_Enabled", true}, {"m_Size", At(2, 1, 1)}});
    const int spawner = bundle.AddObject("level1", "MonoBehaviour",
                                         {{"m_Enabled", 1}, {"m_Script", {{"file", "globalgamemanagers.assets"}, {"pathID", bundle.AddTestScript("TestSpawner")}}},
                                          {"prefab", Ref(prop, "sharedassets1.assets")}, {"area", Ref(area)}});
    const int spawnerTransform = AddObjectAt(bundle, "level1", "Spawner", At(4, 3.5, 0), {area, spawner});
    const int anchor = AddObjectAt(bundle, "level1", "Slot Anchor", At(-8, 0, 0), {}, spawnerTransform);
    bundle.Object("level1", spawner)["fields"]["slots"] = {{{"anchors", {Ref(anchor)}}, {"variant", -1}, {"spawnValue", 0.5}}};

    // A tap on the prop (screen 180, 259), then one on the area (844, 259).
    const std::string script = home.Root() + "/taps.txt";
    std::ofstream(script) << "2.00 began 3 180 259\n2.10 ended 3 180 259\n3.00 began 4 844 259\n3.10 ended 4 844 259\n";
    const GameRun run = PlayBundle(home, bundle, 240, script);
    ASSERT_EQ(0, run.status) << run.output;
    // The spawner's begin step runs its begin hooks once.
    EXPECT_EQ(1, run.Count("PROBE spawner begin hook")) << run.log;
    const std::vector<std::string> spawns = run.Lines("PROBE spawner slot 0");
    ASSERT_EQ(3u, spawns.size()) << run.log;
    // The first prop, made with the configuration record (the pool makes it
    // while the spawner begins), in the slot's anchor.
    EXPECT_NE(std::string::npos, spawns[0].find("created 1 value 0.50 config Ball parent Slot Anchor")) << spawns[0];
    // Each pick-up respawns at once: the carried prop stays in use, so the
    // pool makes another.
    EXPECT_NE(std::string::npos, spawns[1].find("created 2")) << spawns[1];
    EXPECT_NE(std::string::npos, spawns[2].find("created 3")) << spawns[2];
    const std::vector<std::string> carried = run.Lines("PROBE carried");
    ASSERT_EQ(2u, carried.size()) << run.log;
    // The carried props are the ones that were in the slot.
    std::smatch first, carriedFirst;
    ASSERT_TRUE(std::regex_search(spawns[0], first, std::regex("prop (-?[0-9]+)")));
    ASSERT_TRUE(std::regex_search(carried[0], carriedFirst, std::regex("carried (-?[0-9]+)")));
    EXPECT_EQ(first[1], carriedFirst[1]);
    // Held when picked up.
    EXPECT_TRUE(run.Logged("PROBE prop " + std::string(first[1]) + " state 2"));
}

// The touch time module keeps negative infinity until a touch begins on its
// owner's renderer set, then the game time of that touch; a touch off the
// set leaves it. Every record reaches it claimed, which it does not mind.
TEST(GameHelpers, TheTouchTimeModuleKeepsTheTimeATouchBeganOnItsOwnersRenderers)
{
    GameHome home;
    GameBundle bundle;
    const int owner = bundle.AddObject(
        "level1", "MonoBehaviour", {{"m_Enabled", 1}, {"m_Script", {{"file", "globalgamemanagers.assets"}, {"pathID", bundle.AddTestScript("TouchTimeOwner")}}}});
    AddObjectAt(bundle, "level1", "Touch Time Owner", At(-4, 3.5, 0), {owner});
    // A tap off the cube (844, 259), one on it (180, 259), one off again.
    const std::string script = home.Root() + "/taps.txt";
    std::ofstream(script) << "1.50 began 3 844 259\n1.60 ended 3 844 259\n2.00 began 4 180 259\n2.10 ended 4 180 259\n"
                             "3.00 began 5 844 259\n3.10 ended 5 844 259\n";
    const GameRun run = PlayBundle(home, bundle, 240, script);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("touch time starts -inf, component 1", ProbeLine(run, "touch time starts"));
    const std::vector<std::string> changes = run.Lines("PROBE touched at ");
    ASSERT_EQ(1u, changes.size()) << run.log;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(changes[0], m, std::regex("touched at ([0-9.]+)"))) << changes[0];
    EXPECT_NEAR(2.0, std::stod(m[1]), 0.1);
}

TEST(GameHelpers, TabAndShiftTabPressesReachAScriptsGuiPassAsTheTabsThatMoveFocus)
{
    // A key press of the input script goes through the keyboard to the GUI
    // event queue and on to the script's pass: tab types a tab, so the GUI
    // moves keyboard focus on it, backward with shift.
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "Gui Key Probe", bundle.AddTestScript("GuiKeyProbe"), json::object());
    const std::string script = home.Root() + "/keys.txt";
    std::ofstream(script) << "0.50 press tab\n0.80 press tab shift\n";
    const GameRun run = PlayBundle(home, bundle, 90, script);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> keys = run.Lines("PROBE gui key");
    ASSERT_EQ(2u, keys.size()) << run.log;
    EXPECT_NE(std::string::npos, keys[0].find("Event type 4 character 9 modifiers 0 key 9")) << keys[0];
    EXPECT_NE(std::string::npos, keys[1].find("Event type 4 character 9 modifiers 1 key 9")) << keys[1];
    // The script's two controls: tab gives the first the focus, shift tab
    // wraps back to the last.
    const std::vector<std::string> focus = run.Lines("PROBE gui focus");
    ASSERT_EQ(2u, focus.size()) << run.log;
    EXPECT_NE(std::string::npos, focus[0].find("gui focus 1")) << focus[0];
    EXPECT_NE(std::string::npos, focus[1].find("gui focus 2")) << focus[1];
}

TEST(GameHelpers, TheMusicMachineTakesOverTheLevelMusicAndSwitchesSongsOnTheBeat)
{
    GameHome home;
    GameBundle bundle;
    const std::string shared = "sharedassets1.assets";
    bundle.AddBehaviour("level1", "Music Machine", bundle.AddTestScript("SequencerProbe"),
                        {{"clipA", Ref(22, shared)}, {"clipB", Ref(23, shared)}, {"clipC", Ref(20, shared)}, {"clipD", Ref(21, shared)}});
    const GameRun run = PlayBundle(home, bundle, 240);
    ASSERT_EQ(0, run.status) << run.output;
    // Three songs: past the last gives the first, before the first the last.
    // Waking the machine runs its begin step, with the begin hooks.
    EXPECT_EQ(1, run.Count("PROBE seq begin hook tracks 2")) << run.log;
    EXPECT_EQ("seq wrap up 0 down 2", ProbeLine(run, "seq wrap"));
    EXPECT_EQ("seq broken past IndexOutOfRangeException before IndexOutOfRangeException missing NullReferenceException",
              ProbeLine(run, "seq broken"));
    EXPECT_EQ("seq started tracks playing 1 1 level music playing 0", ProbeLine(run, "seq started")) << run.log;
    EXPECT_EQ("seq engaged preview 0.80 shown 0", ProbeLine(run, "seq engaged"));
    // Released while a transition uncovers: the switch waits for it.
    EXPECT_EQ("seq during transition song started 0 current 1", ProbeLine(run, "seq during transition"));
    const std::string switched = ProbeLine(run, "seq switched");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(switched, m, std::regex("at frame ([0-9]+) counter 1"))) << run.log;
    EXPECT_GT(std::stoi(m[1]), 50); // (1/60) / 0.5 per frame from 0.5: some fifteen frames
    // Every track restarts at the old song's time modulo its new clip.
    for (const std::string& line : run.Lines("PROBE seq track"))
    {
        float time = 0, expected = 0;
        ASSERT_EQ(2, sscanf(line.substr(line.find("time ")).c_str(), "time %f expected %f", &time, &expected)) << line;
        EXPECT_NEAR(expected, time, 0.05f) << line;
    }
    // The clip only the old song used is unloaded; the shared one and the
    // new one stay loaded.
    EXPECT_EQ("seq clips A 2 B 0 C 2 done 1", ProbeLine(run, "seq clips"));
}

TEST(GameHelpers, FollowersStretchGrowAndScaleTriggersCrossAndPartsRetrigger)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "Followers", bundle.AddTestScript("FollowerProbe"), {{"sound", Ref(40, "sharedassets1.assets")}});
    const GameRun run = PlayBundle(home, bundle, 120);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("follow stretch 0.5 0.2 0.1 scale 1.50", ProbeLine(run, "follow stretch 0.5 0.2"));
    EXPECT_EQ("follow stretch 0.5 0.5 0.1 scale 1.00", ProbeLine(run, "follow stretch 0.5 0.5"));
    // Under the source on the ground, moved by the offset; a unit lower
    // grows it by the growth factor.
    EXPECT_EQ("follow ground at 2.00 -4.15 1.00 scale 1.30 1.30 1.30", ProbeLine(run, "follow ground"));
    EXPECT_EQ("follow flat doubled 2.0 4.0 1.0 zero x 0.0", ProbeLine(run, "follow flat"));
    // 0.5 (on it), 0.7 (above), 0.3, 0.6, 0.4 cross three times; 0.45 does not.
    EXPECT_EQ("follow threshold plays 3", ProbeLine(run, "follow threshold"));
    EXPECT_EQ("follow play once slot 2 IndexOutOfRangeException", ProbeLine(run, "follow play once"));
    EXPECT_EQ("follow parts first 1 active 1", ProbeLine(run, "follow parts first"));
    EXPECT_EQ("follow parts retrigger 1 elapsed 0.00 previous stopped 1", ProbeLine(run, "follow parts retrigger"));
    EXPECT_EQ("follow parts done active 0", ProbeLine(run, "follow parts done"));
    EXPECT_EQ("follow parts touch handler 1 priority 8", ProbeLine(run, "follow parts touch handler"));
}

TEST(GameHelpers, SpinnersReadOutAndReactAndPlacementPointsPickInOrderOrByWeight)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "Spinners", bundle.AddTestScript("SpinnerProbe"), json::object());
    const GameRun run = PlayBundle(home, bundle, 120);
    ASSERT_EQ(0, run.status) << run.output;
    // Nothing stored before the first update: all zero.
    EXPECT_EQ("spin stored before 0.0 0.0 0.0 0.0", ProbeLine(run, "spin stored"));
    EXPECT_EQ("spin ratios 0.00 -0.50 1.00", ProbeLine(run, "spin ratios"));
    EXPECT_EQ("spin tap 1 ignored while turning 1 tracked after end 0", ProbeLine(run, "spin tap"));
    EXPECT_EQ("spin clamped 1000", ProbeLine(run, "spin clamped"));
    // The second spinner stands still: its rotation (the identity about the
    // axis) leaves the product as the first's.
    // (Within the probe's frame of the spinner's sixty updates.)
    const std::string after = ProbeLine(run, "spin after");
    EXPECT_TRUE(std::regex_search(after, std::regex("speed 20[012] rotation y 1 product same 1 empty product w 1.0"))) << after;
    EXPECT_EQ("place made weight 1.0 scale 1 1 1 mode 0 group points 0", ProbeLine(run, "place made"));
    const std::string pick = ProbeLine(run, "place in order");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pick, m, std::regex("second 1 uniform ([0-9]+) ([0-9]+) ([0-9]+) weighted middle 200 unknown 0"))) << pick;
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(1000, std::stoi(m[k]), 120) << pick; // points made in code are drawn uniformly
}

}  // namespace helper_tests
