// The framework worked from inside the game: the test bundles place probes
// of "GameTests.dll" in the first room, which drive the registry, the sound
// manager, the music manager, the level loader and touch input as gameplay
// does and log what they see ("PROBE ..." lines).
#include <gtest/gtest.h>

#include <lz4.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace
{
using nlohmann::json;

json Ref(int pathID, const std::string& file = "") { return file.empty() ? json{{"pathID", pathID}} : json{{"pathID", pathID}, {"file", file}}; }

class GameFramework : public ::testing::Test
{
protected:
    GameHome home;
    GameBundle bundle;

    GameRun Play(int frames, const std::vector<std::string>& extra = {}, double fixedDt = GamePlayOptions{}.fixedDt)
    {
        const std::string folder = home.Root() + "/bundle" + std::to_string(++m_Builds);
        EXPECT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
        GamePlayOptions options;
        options.bundle = folder;
        options.player = GameTestPlayer();
        options.frames = frames;
        options.fixedDt = fixedDt;
        options.extra = extra;
        return home.Play(options);
    }

    // An asset behaviour (no game object) in the room's shared assets.
    int AddAsset(int scriptPathID, json fields)
    {
        const int id = 80000 + ++m_Assets;
        fields["m_GameObject"] = nullptr;
        fields["m_Enabled"] = 1;
        fields["m_Script"] = {{"file", "globalgamemanagers.assets"}, {"pathID", scriptPathID}};
        bundle.File("sharedassets1.assets")["objects"].push_back({{"class", "MonoBehaviour"}, {"pathID", id}, {"fields", fields}});
        return id;
    }

private:
    int m_Builds = 0;
    int m_Assets = 0;
};

// The probe's line that starts with the prefix (without "PROBE "), or "".
std::string ProbeLine(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = run.Lines("PROBE " + prefix);
    if (lines.empty())
        return "";
    const std::string& line = lines.front();
    return line.substr(line.find("PROBE ") + 6);
}

int IntAfter(const std::string& line, const std::string& word)
{
    const size_t at = line.find(word + " ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + word.size() + 1));
}

constexpr int kOneShotScript = 110;
constexpr int kLoopScript = 111;
} // namespace

TEST_F(GameFramework, BehavioursRegisterBeginAndGetTheirDeferredStartTheFrameAfterStart)
{
    const int probe = bundle.AddTestScript("RegistryProbe");
    bundle.AddBehaviour("level1", "Probe A", probe, {{"label", "a"}});
    bundle.AddBehaviour("level1", "Probe B", probe, {{"label", "b"}});
    bundle.AddBehaviour("level1", "Probe C", probe, {{"label", "c"}}, false);
    bundle.AddBehaviour("level1", "Failing", bundle.AddTestScript("FailingProbe"), json::object());
    const GameRun run = Play(120);
    ASSERT_EQ(0, run.status) << run.output;
    for (const std::string label : {"a", "b"})
    {
        SCOPED_TRACE(label);
        EXPECT_EQ("registry " + label + " init registered 1", ProbeLine(run, "registry " + label + " init"));
        const int start = IntAfter(ProbeLine(run, "registry " + label + " start"), "frame");
        const std::string deferred = ProbeLine(run, "registry " + label + " deferred");
        ASSERT_GT(start, 0);
        EXPECT_EQ(start + 1, IntAfter(deferred, "frame"));
        // Asking twice for a module slot runs its attach hook twice and
        // keeps one module.
        EXPECT_EQ(2, IntAfter(deferred, "attach"));
        EXPECT_EQ(1, IntAfter(deferred, "modules"));
        // The root and the managers are there for every behaviour's deferred start.
        EXPECT_EQ(1, IntAfter(deferred, "root"));
        EXPECT_EQ(1, IntAfter(deferred, "other"));
        // The per-frame steps run from the frame of the start message on.
        EXPECT_EQ(start, IntAfter(ProbeLine(run, "registry " + label + " first update"), "frame"));
    }
    // A disabled behaviour is listed and gets its deferred start, but none
    // of the three steps.
    EXPECT_EQ("registry c init registered 1", ProbeLine(run, "registry c init"));
    EXPECT_NE(-1, IntAfter(ProbeLine(run, "registry c deferred"), "frame")) << run.log;
    EXPECT_EQ(0, run.Count("PROBE registry c first update"));
    // The module attached before the begin step got it; the failing
    // behaviour's update is logged every frame and the others go on.
    EXPECT_EQ(3, run.Count("PROBE module begin"));
    EXPECT_TRUE(run.Logged("ManagedUpdate of Failing (FailingProbe) raised System.NullReferenceException")) << run.log;
    EXPECT_GT(run.Count("ManagedUpdate of Failing (FailingProbe) raised"), 90);
}

// The root's steps test each behaviour's enabled flag and its game
// object's own active flag: a behaviour switched off in one step gets none
// of the steps after it, not even the rest of that frame's.
TEST_F(GameFramework, ABehaviourDisabledOrItsGameObjectDeactivatedGetsNoFurtherStep)
{
    const int probe = bundle.AddTestScript("SwitchOffProbe");
    bundle.AddBehaviour("level1", "Switch Disable", probe, {{"label", "disable"}, {"mode", 0}});
    bundle.AddBehaviour("level1", "Switch Deactivate", probe, {{"label", "deactivate"}, {"mode", 1}});
    const GameRun run = Play(60);
    ASSERT_EQ(0, run.status) << run.output;
    for (const std::string label : {"disable", "deactivate"})
    {
        SCOPED_TRACE(label);
        EXPECT_EQ(1, run.Count("PROBE switch " + label + " off frame")) << run.log;
        EXPECT_EQ(0, run.Count("PROBE switch " + label + " update")) << run.log;
    }
}

// The rooms' behaviours read their sound set from the cache as they wake:
// the root (which wakes first) has filled it from the room's level content.
TEST_F(GameFramework, TheRootFillsTheSoundBankCacheAtItsWakeBeforeTheRoomsBehavioursWake)
{
    bundle.Object("level0", 6)["fields"]["firstSceneName"] = "ElevatorRoom";
    bundle.AddBehaviour("level2", "Sound Bank Probe", bundle.AddTestScript("SoundBankWakeProbe"), json::object());
    const GameRun run = Play(60);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("sound bank at wake: shared 1, room slots 6", ProbeLine(run, "sound bank at wake")) << run.log;
}

// The options panel's enum drop-downs and option cache over the UI
// library's Dropdown (the probe makes one with the default controls).
TEST_F(GameFramework, OptionsPanelEnumDropdownsAndOptionsFollowTheDropdown)
{
    json& names = bundle.Object("globalgamemanagers", 6)["fields"]["m_AssemblyNames"];
    json& types = bundle.Object("globalgamemanagers", 6)["fields"]["m_AssemblyTypes"];
    const auto game = std::find(names.begin(), names.end(), "VelmoGame.dll");
    const auto at = game - names.begin();
    names.insert(game, "VelmoEngine.UI.dll");
    types.insert(types.begin() + at, 0);
    bundle.AddBehaviour("level1", "Options Probe", bundle.AddTestScript("OptionsProbe"), json::object());
    const GameRun run = Play(20);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("options panel enabled 1", ProbeLine(run, "options panel")) << run.log;
    // The member names in declaration order, the current member selected,
    // the clone named by its label under the default container.
    EXPECT_EQ("enum dropdown Low,Medium,High value 2 name Quality active 1 under Options", ProbeLine(run, "enum dropdown Low"));
    EXPECT_EQ("enum dropdown picked 1", ProbeLine(run, "enum dropdown picked"));
    // Made once (the second default is not used), under the section "Graphics".
    EXPECT_EQ("option 1 1 index 1 names 3 section Graphics control under Graphics shows Low,Medium,High value 1", ProbeLine(run, "option 1"));
    EXPECT_EQ("option after choice 4 index 2 stamp 7 answer 4", ProbeLine(run, "option after choice"));
    EXPECT_EQ("option set 4 0 0 dropdown 0", ProbeLine(run, "option set"));
    EXPECT_EQ("options page initialised, panel 1", ProbeLine(run, "options page initialised"));
    EXPECT_EQ("options pages 1, disabled answer 1", ProbeLine(run, "options pages"));
}

TEST_F(GameFramework, SoundsPanReusePoolsAndReleaseLoopsThatAreNoLongerKeptAlive)
{
    const int half = AddAsset(kOneShotScript, {{"m_Name", "Half"}, {"clips", {Ref(20)}}, {"volume", 0.5}});
    const int loop = AddAsset(kLoopScript, {{"m_Name", "Loop"}, {"clips", {Ref(21)}}, {"volume", 0.6}, {"keepAliveTime", 0.2}, {"fadeInTime", 0.2}});
    bundle.AddBehaviour("level1", "Sound Probe", bundle.AddTestScript("SoundProbe"),
                        {{"halfAsset", Ref(half, "sharedassets1.assets")}, {"loop", Ref(loop, "sharedassets1.assets")}, {"refreshFrames", 60}});
    const GameRun run = Play(200);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("sound pans -0.400 0.000 0.400 0.800", ProbeLine(run, "sound pans"));
    // The default volume argument is the asset's volume, applied once more.
    EXPECT_EQ("sound default volume 0.2500", ProbeLine(run, "sound default volume"));
    // Ten one-shot sources: the eleventh play takes the one played longest ago.
    EXPECT_EQ("sound eleventh reuses first 1", ProbeLine(run, "sound eleventh"));
    EXPECT_EQ("sound wrap 0 1", ProbeLine(run, "sound wrap"));
    // Five loop sources: a sixth loop gets none.
    EXPECT_EQ("sound sixth loop none 1", ProbeLine(run, "sound sixth"));
    // A kept-alive loop fades in over its fade-in time and stays the same
    // source; once no longer refreshed it stops and its source is free.
    const std::vector<std::string> refreshed = run.Lines("PROBE sound loop refreshed");
    ASSERT_EQ(2u, refreshed.size()) << run.log;
    EXPECT_NE(std::string::npos, refreshed[1].find("refreshed 30 volume 0.600 same 1")) << refreshed[1];
    const std::regex early("refreshed 6 volume (0\\.[0-9]+) same 1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(refreshed[0], m, early)) << refreshed[0];
    EXPECT_LT(std::stof(m[1]), 0.6f);
    EXPECT_EQ("sound loop after 6 looping 1 free 4", ProbeLine(run, "sound loop after 6"));
    EXPECT_EQ("sound loop after 18 looping 0 free 5", ProbeLine(run, "sound loop after 18"));
}

TEST_F(GameFramework, MusicParametersSetAtOnceOrGlideAndTheSwitchMutesTheTracks)
{
    bundle.AddBehaviour("level1", "Music Probe", bundle.AddTestScript("MusicProbe"), json::object());
    GameRun run = Play(180);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("music cutoffA now 11000.0", ProbeLine(run, "music cutoffA"));
    EXPECT_EQ("music level now 20.0", ProbeLine(run, "music level"));
    EXPECT_EQ("music factor 1.0000 enabled 1", ProbeLine(run, "music factor"));
    EXPECT_EQ("music glided cutoffB 11000.0 level -100.0", ProbeLine(run, "music glided"));

    // The music switch off (set before the room starts): the tracks play at
    // a thousandth of their volume.
    bundle.AddBehaviour("level0", "Prefs", bundle.AddTestScript("PrefsSetter"), {{"key", "velmo.music.enabled"}, {"value", 0}});
    run = Play(180);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("music factor 0.0010 enabled 0", ProbeLine(run, "music factor"));
    const std::vector<std::string> tracks = run.Lines("PROBE music track");
    ASSERT_FALSE(tracks.empty()) << run.log;
    for (const std::string& line : tracks)
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex("volume ([0-9.]+) target ([0-9.]+)"))) << line;
        EXPECT_NEAR(std::stof(m[2]) * 0.001f, std::stof(m[1]), 1e-5f) << line;
    }
}

// The level's two tracks play together; a third starts two seconds later
// on a clip of its own rate, so its position stays behind theirs. The
// event track follows one track: each entry fires once per pass, and not
// again each frame as if the music looped.
TEST_F(GameFramework, MusicEventsFireOncePerPassWhileTracksPlayAtDifferentPositions)
{
    const int clip = 80100;
    bundle.File("sharedassets1.assets")["objects"].push_back(
        {{"class", "AudioClip"},
         {"pathID", clip},
         {"fields", {{"m_Name", "Late Music"}}},
         {"audio", {{"sine", {{"hz", 550}, {"seconds", 3.0}, {"amplitude", 0.1}, {"rate", 22050}}}, {"loadType", 0}}}});
    bundle.AddBehaviour("level1", "Music Event Probe", bundle.AddTestScript("MusicEventProbe"),
                        {{"lateClip", Ref(clip, "sharedassets1.assets")}, {"lateAtFrame", 120}});
    GameRun run = Play(600);
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_EQ("music event late track at frame 120 tracks 3", ProbeLine(run, "music event late")) << run.log;
    std::vector<std::pair<int, int>> events; // frame, position
    for (const std::string& line : run.Lines("PROBE music event "))
    {
        std::smatch m;
        if (std::regex_search(line, m, std::regex("frame ([0-9]+) position (-?[0-9]+)")))
            events.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
    }
    ASSERT_GE(events.size(), 3u) << run.log;
    EXPECT_LT(events.front().first, 120) << run.log;
    EXPECT_GT(events.back().first, 120) << run.log;
    // The last entry an event fires is the one below its position; within a
    // pass each event fires a later one. The position falls only where the
    // track looped.
    const auto lastEntry = [](int position) { return (position - 1) / 22050; };
    for (size_t i = 1; i < events.size(); ++i)
    {
        const auto& [frame, position] = events[i];
        if (position >= events[i - 1].second)
            ASSERT_GT(lastEntry(position), lastEntry(events[i - 1].second)) << "event " << i << " at frame " << frame;
        else
            ASSERT_LT(position, 22050 * 2) << "event " << i << " at frame " << frame;
    }
}

namespace
{
struct FadeLine
{
    int frame = 0;
    float timer = 0, volume = 0, dt = 0;
    int dispatch = 0, loading = 0;
};

std::vector<FadeLine> FadeLines(const GameRun& run)
{
    std::vector<FadeLine> lines;
    for (const std::string& text : run.Lines("PROBE fade frame"))
    {
        FadeLine l;
        if (sscanf(text.substr(text.find("fade frame")).c_str(), "fade frame %d timer %f volume %f dispatch %d loading %d dt %f", &l.frame,
                   &l.timer, &l.volume, &l.dispatch, &l.loading, &l.dt) == 6)
            lines.push_back(l);
    }
    return lines;
}
} // namespace

TEST_F(GameFramework, ATransitionFadesByAtMostAThirtiethOfASecondPerFrameAndTheVolumeFollows)
{
    // Frames of half a second (a third once the engine caps them): the fade
    // still moves by at most (1/30) / duration per frame.
    bundle.AddBehaviour("level1", "Fade Probe", bundle.AddTestScript("FadeProbe"),
                        {{"startFrame", 30}, {"target", Ref(51, "sharedassets1.assets")}});
    const GameRun run = Play(160, {}, 0.5);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<FadeLine> lines = FadeLines(run);
    ASSERT_GT(lines.size(), 40u) << run.log;
    const float duration = 0.5f;
    auto step = [&](const FadeLine& l) { return std::min(l.dt, 1.0f / 30.0f) / duration; };
    // Covering: from the request on touch is off and the timer rises by the
    // step until it is covered; the volume is 1 - the fade.
    // The request comes after the frame's loader update.
    EXPECT_FLOAT_EQ(0.0f, lines[0].timer);
    EXPECT_EQ(0, lines[0].dispatch);
    size_t i = 1;
    for (; i < lines.size() && lines[i].timer > lines[i - 1].timer; ++i)
    {
        EXPECT_NEAR(std::min(1.0f, lines[i - 1].timer + step(lines[i])), lines[i].timer, 1e-4f) << "frame " << lines[i].frame;
        EXPECT_NEAR(1.0f - lines[i].timer, lines[i].volume, 1e-4f) << "frame " << lines[i].frame;
        EXPECT_EQ(0, lines[i].dispatch);
    }
    EXPECT_NEAR((1.0f / 30.0f) / duration, lines[2].timer - lines[1].timer, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, lines[i - 1].timer);
    EXPECT_FLOAT_EQ(0.0f, lines[i - 1].volume);
    // The next room starts covered, stays so for two frames, then uncovers
    // by the step with touch back on.
    EXPECT_EQ(1, run.Count("PROBE fade room begins, timer 1.000 requested 1")) << run.log;
    size_t k = i;
    while (k < lines.size() && lines[k].frame != 1)
        ++k;
    ASSERT_LT(k + 4, lines.size()) << run.log;
    // The loader reports loading from the frame the screen is covered until
    // its room is replaced, and the next room's loader not from its first
    // frame on: no frame reads a load's state from the frame before.
    for (size_t n = 0; n < lines.size(); ++n)
        EXPECT_EQ(n + 1 >= i && n < k ? 1 : 0, lines[n].loading) << "line " << n << " frame " << lines[n].frame;
    EXPECT_FLOAT_EQ(1.0f, lines[k].timer);
    EXPECT_FLOAT_EQ(1.0f, lines[k + 1].timer);
    for (size_t n = k + 2; n < lines.size() && lines[n - 1].timer > 0.0f; ++n)
    {
        EXPECT_NEAR(std::max(0.0f, lines[n - 1].timer - step(lines[n])), lines[n].timer, 1e-4f) << "frame " << lines[n].frame;
        EXPECT_NEAR(1.0f - lines[n].timer, lines[n].volume, 1e-4f) << "frame " << lines[n].frame;
        EXPECT_EQ(1, lines[n].dispatch);
    }
    EXPECT_FLOAT_EQ(0.0f, lines.back().timer);
    EXPECT_FLOAT_EQ(1.0f, lines.back().volume);
}

TEST_F(GameFramework, ARequestWhileTheNextRoomFadesInCoversItFromWhereTheFadeStands)
{
    // The door of the room just entered is tapped while that room is still
    // covered (its first frame) or fading in: the screen darkens again from
    // there, with no frame of the room shown clear in between.
    const int probe = bundle.AddBehaviour("level1", "Fade Probe", bundle.AddTestScript("FadeProbe"),
                                          {{"startFrame", 30}, {"target", Ref(51, "sharedassets1.assets")}});
    for (const int frame : {1, 5})
    {
        SCOPED_TRACE("asked again at frame " + std::to_string(frame));
        bundle.Object("level1", probe)["fields"]["againAtFrame"] = frame;
        const GameRun run = Play(130, {}, 0.5);
        ASSERT_EQ(0, run.status) << run.output;
        int at = 0;
        float before = -1.0f, after = -1.0f;
        const std::string again = ProbeLine(run, "fade asked again");
        ASSERT_EQ(3, sscanf(again.c_str(), "fade asked again at frame %d timer %f then %f", &at, &before, &after)) << run.log;
        EXPECT_EQ(frame, at);
        EXPECT_GT(before, 0.5f);
        EXPECT_FLOAT_EQ(before, after);
        // From the request on the fade only rises, until the third room
        // begins covered.
        const std::vector<FadeLine> lines = FadeLines(run);
        size_t k = 0;
        while (k < lines.size() && lines[k].frame != frame)
            ++k;
        ASSERT_LT(k + 1, lines.size()) << run.log;
        for (size_t n = k + 1; n < lines.size() && lines[n].frame > lines[n - 1].frame; ++n)
        {
            EXPECT_GE(lines[n].timer, lines[n - 1].timer) << "frame " << lines[n].frame;
            EXPECT_EQ(0, lines[n].dispatch) << "frame " << lines[n].frame;
        }
        EXPECT_EQ(2, run.Count("PROBE fade room begins, timer 1.000 requested 1")) << run.log;
    }
}

// A direct load takes the level of its table position: a position past the
// table is the runtime's index error; the room loads at once, its music
// stopped; the level's origin becomes the previous level, and the current
// level stays the one named before, whatever it is (the next room's loader
// only looks its level up when none is known).
TEST_F(GameFramework, ADirectLoadNamesTheLevelsOriginAsThePreviousLevelAndKeepsTheCurrent)
{
    bundle.AddBehaviour("level1", "Direct Load Probe", bundle.AddTestScript("DirectLoadProbe"), {{"loadAtFrame", 20}});
    // The first room's record pretends to come from a level elsewhere.
    const int elsewhere = AddAsset(bundle.AddScript("VelmoGame.dll", "", "LevelRecord"), {{"m_Name", "Elsewhere"}, {"buildIndex", 99}});
    bundle.Object("sharedassets1.assets", 51)["fields"]["originLevel"] = Ref(elsewhere);
    const GameRun run = Play(120);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("direct load room begins, loaded 0 current FirstRoom previous none timer 1.000", ProbeLine(run, "direct load room begins, loaded 0"));
    EXPECT_EQ("direct load asked, outside IndexOutOfRangeException, music playing 0", ProbeLine(run, "direct load asked"));
    EXPECT_EQ("direct load room begins, loaded 1 current Boot previous Elsewhere timer 1.000", ProbeLine(run, "direct load room begins, loaded 1"));
}

TEST_F(GameFramework, TouchTestsUseDensityUnitsHandlersSortByPriorityAndADrainedPoolTracksNoFinger)
{
    bundle.AddBehaviour("level1", "Touch Probe", bundle.AddTestScript("TouchProbe"), {{"drainAtFrame", 240}});
    const std::string script = home.Root() + "/touches.txt";
    std::ofstream(script) << "3.00 began 4 900 100\n3.10 ended 4 900 100\n5.00 began 5 900 100\n5.10 ended 5 900 100\n";
    GameRun run = Play(400, {"--input", script});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("touch tap 29 1 30 0 age 0", ProbeLine(run, "touch tap"));
    EXPECT_EQ("touch swipe 60 0 61 1 vertical 61 1 horizontal 61 0", ProbeLine(run, "touch swipe"));
    // Thirteen new handlers (the second registration of one kept its first
    // priority), the whole list greatest first.
    const std::string order = ProbeLine(run, "touch handlers");
    EXPECT_EQ(13, IntAfter(order, "handlers"));
    std::istringstream values(order.substr(order.find("order ") + 6));
    std::vector<long long> priorities;
    for (long long v; values >> v;)
        priorities.push_back(v);
    EXPECT_TRUE(std::is_sorted(priorities.rbegin(), priorities.rend())) << order;
    EXPECT_EQ(1, std::count(priorities.begin(), priorities.end(), 5));
    EXPECT_EQ(1, std::count(priorities.begin(), priorities.end(), 9)); // the table's own 9 only
    EXPECT_EQ(2147483647, priorities.front());
    EXPECT_EQ(-2147483648LL, priorities.back());
    // A point "at z" lies at the depth camera z - z along the camera's view:
    // for the room's camera at z -8 looking along +z that is z -16.
    EXPECT_EQ("touch world at z 0 -16.00 camera z -8.00", ProbeLine(run, "touch world"));
    // The first finger is tracked; with the pool drained the second is not.
    EXPECT_EQ(100, IntAfter(ProbeLine(run, "touch drained"), "drained"));
    const std::vector<std::string> began = run.Lines("PROBE touch began");
    ASSERT_EQ(1u, began.size()) << run.log;
    EXPECT_NE(std::string::npos, began[0].find("frame 18")) << began[0];
}

TEST_F(GameFramework, SavedProgressComesBackAndTheResetPreferenceStartsAfreshOnce)
{
    const int probe = bundle.AddTestScript("SaveProbe");
    const int probeID = bundle.AddBehaviour("level1", "Save Probe", probe, {{"markFound", 2}, {"saveNow", true}});
    GameRun run = Play(60);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(3, IntAfter(ProbeLine(run, "save items"), "records")); // one flag per activity
    EXPECT_EQ(0, IntAfter(ProbeLine(run, "save items"), "found")) << run.log;

    bundle.Object("level1", probeID)["fields"]["markFound"] = -1;
    bundle.Object("level1", probeID)["fields"]["saveNow"] = false;
    run = Play(60);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, IntAfter(ProbeLine(run, "save items"), "found")) << run.log;
    EXPECT_EQ(0, run.Count("PROBE analytics Progress Reset"));

    // The reset preference set before the room: fresh state, the preference
    // back to 0, one event.
    bundle.AddBehaviour("level0", "Prefs", bundle.AddTestScript("PrefsSetter"), {{"key", "velmo.save.reset"}, {"value", 1}});
    run = Play(60);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0, IntAfter(ProbeLine(run, "save items"), "found")) << run.log;
    EXPECT_EQ(0, IntAfter(ProbeLine(run, "save items"), "pref"));
    EXPECT_EQ(1, run.Count("PROBE analytics Progress Reset"));
}

TEST_F(GameFramework, WithoutAPersistentDataFolderProgressIsNeitherLoadedNorSaved)
{
    bundle.AddBehaviour("level1", "Save Probe", bundle.AddTestScript("SaveProbe"), {{"markFound", 2}, {"saveNow", true}});
    // The data home is a plain file: the game's folder cannot be made in it,
    // and a save path made from the empty answer would name a file at the
    // root of the file system.
    const std::string dataHome = home.Root() + "/home/data";
    std::filesystem::remove_all(dataHome);
    WriteFileBytes(dataHome, {'x'});
    const GameRun run = Play(60);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("SaveManager: there is no persistent-data folder")) << run.log;
    EXPECT_EQ(0, run.Count("WorldRoot: saved at")) << run.log;
    EXPECT_EQ(0, IntAfter(ProbeLine(run, "save items"), "found")) << run.log;
}

TEST_F(GameFramework, AnUnreadableSaveWipesTheAppsDataAndPreferencesAndReloadsTheRoomOnce)
{
    bundle.AddBehaviour("level0", "Prefs", bundle.AddTestScript("PrefsSetter"), {{"key", "test.marker"}, {"value", 7}});
    bundle.AddBehaviour("level1", "Save Probe", bundle.AddTestScript("SaveProbe"), json::object());
    // A stream that ends after its version: it decompresses but cannot be read.
    const std::string folder = home.PersistentData();
    std::filesystem::create_directories(folder);
    const int32_t version = 1;
    std::vector<unsigned char> block(64);
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(&version), reinterpret_cast<char*>(block.data()), 4, 64);
    block.resize(static_cast<size_t>(n));
    WriteFileBytes(home.SavePath(), block);
    WriteFileBytes(folder + "/keep.txt", {'x'});
    const std::string neighbour = home.PersistentData("Velmo", "Other Game");
    std::filesystem::create_directories(neighbour);
    WriteFileBytes(neighbour + "/theirs.txt", {'y'});

    const GameRun run = Play(120);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("SaveManager: the saved state could not be read")) << run.log;
    // Reloaded once (the room entered twice; the same save manager does not
    // load again), the second time with the preferences gone.
    EXPECT_EQ(2, run.Count("PROBE analytics Level Entered")) << run.log;
    const std::vector<std::string> probes = run.Lines("PROBE save items");
    ASSERT_FALSE(probes.empty());
    EXPECT_NE(std::string::npos, probes.back().find("found 0")) << probes.back();
    EXPECT_NE(std::string::npos, probes.back().find("marker pref -1")) << probes.back();
    EXPECT_FALSE(std::filesystem::exists(folder + "/keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(neighbour + "/theirs.txt"));
}
