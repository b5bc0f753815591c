// The arrival room played as a child plays it: from the elevator's lower
// floor the crank travels there, the walker stands by the entrance the
// player came through, facing the room's middle, the meadow's ambience
// plays; its door leads on into the corridor and back, and the room's
// crank travels back to the elevator's lower floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace arrival_room_play_tests
{

namespace
{
GameRun PlayArrivalRoom(GameHome& home, const std::string& bundle = VELMO_GAME_BUNDLE, int frames = 1320)
{
    GamePlayOptions options;
    options.bundle = bundle;
    if (bundle != VELMO_GAME_BUNDLE)
        options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/arrival-room.txt";
    options.frames = frames;
    options.screenshotEvery = 30;
    return home.Play(options);
}

int LineOf(const GameRun& run, const std::string& text, int from = 0)
{
    size_t at = 0;
    int line = 0;
    for (size_t end; (end = run.log.find('\n', at)) != std::string::npos; at = end + 1, ++line)
        if (line >= from && end - at >= text.size() && run.log.compare(at, text.size(), text) == 0)
            return line;
    return -1;
}

// The pixel of the screenshot as r, g, b (empty when unreadable).

// The ball-coloured pixels over the play mat in a screenshot, as a mask.
std::vector<bool> BallPixels(const GameRun& run, int frame)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    std::vector<bool> mask;
    if (!ReadRunScreenshot(run, frame, pixels, width, height) || width < 760 || height < 700)
        return mask;
    for (int y = 570; y < 700; ++y)
        for (int x = 250; x < 760; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            mask.push_back(p[0] > p[1] + 60 && p[0] > p[2] + 30);
        }
    return mask;
}

int MaskDifference(const std::vector<bool>& a, const std::vector<bool>& b)
{
    int differ = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differ += a[i] != b[i];
    return differ;
}

bool IsNose(const std::vector<int>& p) { return p.size() == 3 && p[0] > p[1] + 40 && p[0] > p[2] + 40; }
bool IsWalkerBody(const std::vector<int>& p) { return p.size() == 3 && p[2] > p[0] + 60 && p[2] > p[1] + 40; }

// The recorded mix (48 kHz, 16-bit stereo) after the intro movie's sound
// (from the window after the one its last notes reach into), in windows of
// 0.2 s: the amplitude of each tone's frequency in the left channel, per
// window.
struct ToneWindows
{
    std::vector<std::vector<double>> amplitudes; // [window][tone]
};

ToneWindows MeasureTones(const GameRun& run, const std::vector<double>& tones)
{
    const RunMix mix = ReadRunMix(run);
    ToneWindows result;
    if (mix.channels != 2)
        return result;
    const size_t frames = mix.Frames();
    const int16_t* s = mix.samples.data();
    const size_t window = 9600;
    for (size_t start = static_cast<size_t>(kIntroMovieSeconds * mix.rate) + window; start + window <= frames; start += window)
    {
        std::vector<double> row;
        for (double hz : tones)
        {
            // Goertzel over the window.
            const double c = 2.0 * std::cos(2.0 * M_PI * hz / 48000.0);
            double s1 = 0.0, s2 = 0.0;
            for (size_t i = start; i < start + window; ++i)
            {
                const double s0 = s[2 * i] / 32768.0 + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            row.push_back(std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) * 2.0 / window);
        }
        result.amplitudes.push_back(row);
    }
    return result;
}

// A bundle whose arrival room's door (the crank's travel target) leads to
// the level of the given room's crank target instead.
std::string BundleWithArrivalDoorLike(GameHome& home, const std::string& levelFile)
{
    GameBundle bundle;
    bundle.BehaviourOf("level0", "StartupLoader")["fields"]["firstSceneName"] = "ElevatorRoom";
    bundle.BehaviourOf("level4", "TravelTarget")["fields"]["targetLevel"] = bundle.BehaviourOf(levelFile, "TravelTarget")["fields"]["targetLevel"];
    const std::string folder = home.Root() + "/bundle-" + levelFile;
    EXPECT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    return folder;
}
} // namespace

TEST(ArrivalRoom, TheWalkerStandsByTheEntranceTheMeadowSoundsTheDoorLeadsToTheCorridorAndTheCrankBack)
{
    GameHome home;
    const GameRun run = PlayArrivalRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    // The elevator's lower crank travels (saving) to the arrival room,
    // where the walker is placed at the path's end by the entrance and the
    // entrance's arrival runs.
    const int travel = LineOf(run, "TravelTarget: travelling to ArrivalRoom");
    ASSERT_GE(travel, 0) << run.log;
    EXPECT_GT(LineOf(run, "WorldRoot: saved at", travel), travel);
    const int placed = LineOf(run, "ArrivalRoomContent: the walker stands at 1.00 on the path by Elevator Entrance, direction 1", travel);
    ASSERT_GT(placed, travel) << run.log;
    EXPECT_GT(LineOf(run, "LevelEntrance: arrival through Elevator Entrance", placed), placed);
    // On screen the walker stands beside the crank (right), its nose on
    // the side of the room's middle; the path's far end is empty.
    EXPECT_TRUE(IsWalkerBody(ReadRunPixel(run, 600, 890, 530)));
    EXPECT_TRUE(IsNose(ReadRunPixel(run, 600, 858, 428)));
    EXPECT_FALSE(IsNose(ReadRunPixel(run, 600, 924, 428)));
    EXPECT_FALSE(IsWalkerBody(ReadRunPixel(run, 600, 150, 530)));
    // A flower in each of the three pots, and none left standing in the
    // grass beside them (the filler's own flower is kept out of view).
    const auto flowerHead = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] > 170 && p[2] < 110; };
    for (const int x : {542, 578, 613})
        EXPECT_TRUE(flowerHead(ReadRunPixel(run, 600, x, 490))) << "the flower in the pot at " << x;
    for (const int y : {508, 520})
    {
        const std::vector<int> p = ReadRunPixel(run, 600, 481, y);
        ASSERT_EQ(3u, p.size());
        EXPECT_GT(p[2], p[0] + 40) << "sky beside the pots at y " << y << ": " << p[0] << " " << p[1] << " " << p[2];
    }
    // The chest's button: the lid shakes, pops and opens, its halves slid
    // apart over the chest's ends (sky there before).
    const int shaking = LineOf(run, "ShakingLid: shaking", placed);
    ASSERT_GT(shaking, placed) << run.log;
    const int pop = LineOf(run, "ShakingLid: pop", shaking);
    EXPECT_GT(pop, shaking);
    EXPECT_GT(LineOf(run, "ShakingLid: opened", pop), pop);
    for (const int x : {300, 435})
    {
        const std::vector<int> before = ReadRunPixel(run, 420, x, 495), after = ReadRunPixel(run, 600, x, 495);
        ASSERT_EQ(3u, after.size());
        EXPECT_GT(before[2], before[0]) << "sky at " << x << " before";
        EXPECT_GT(after[0], after[2] + 20) << "the lid at " << x << ": " << after[0] << " " << after[1] << " " << after[2];
    }
    // The pebbles in the grass at the front right: the spawner keeps one in
    // each of its slots, on one of the slot's two spots (near and far). The
    // tapped one (the far left) is picked up; no finger carries it on, so
    // it goes back to its slot, here on the near spot, and the second tap
    // there picks it up again (back on the far spot): each slot still shows
    // one pebble, never one left lying beside it.
    auto pebble = [](const std::vector<int>& p) { return p.size() == 3 && std::min({p[0], p[1], p[2]}) > 170; };
    EXPECT_TRUE(pebble(ReadRunPixel(run, 450, 810, 643)));
    EXPECT_TRUE(pebble(ReadRunPixel(run, 450, 934, 664)));
    EXPECT_FALSE(pebble(ReadRunPixel(run, 450, 832, 664)));
    for (const int frame : {480, 600})
    {
        EXPECT_TRUE(pebble(ReadRunPixel(run, frame, 810, 643))) << "frame " << frame;
        EXPECT_FALSE(pebble(ReadRunPixel(run, frame, 832, 664))) << "frame " << frame;
        EXPECT_FALSE(pebble(ReadRunPixel(run, frame, 912, 643))) << "frame " << frame;
        EXPECT_TRUE(pebble(ReadRunPixel(run, frame, 934, 664))) << "frame " << frame;
    }
    // The balls rest on the mat until the finger held there moves across
    // it and the push under it shoves them about (from 450 on the camera has
    // settled after its glide in).
    const std::vector<bool> resting = BallPixels(run, 450), beforeDrag = BallPixels(run, 480), afterDrag = BallPixels(run, 600);
    ASSERT_FALSE(resting.empty());
    EXPECT_GT(std::count(resting.begin(), resting.end(), true), 3000);
    EXPECT_EQ(0, MaskDifference(resting, beforeDrag));
    EXPECT_GT(MaskDifference(beforeDrag, afterDrag), 300);
    // The door on the left goes on (saving) into the corridor, whose wall
    // and door back show; that door brings the player back, and the walker
    // now stands by the corridor door, facing the middle.
    const int corridor = LineOf(run, "EntranceDoor: entering Corridor (scene 5)", placed);
    ASSERT_GT(corridor, placed) << run.log;
    const int corridorSave = LineOf(run, "WorldRoot: saved at", corridor);
    EXPECT_GT(corridorSave, corridor);
    const std::vector<int> wall = ReadRunPixel(run, 780, 200, 200), door = ReadRunPixel(run, 780, 435, 400);
    ASSERT_EQ(3u, wall.size());
    EXPECT_GT(wall[0], wall[2] + 15) << wall[0] << " " << wall[1] << " " << wall[2];
    EXPECT_TRUE(IsNose(door)) << "the corridor's brown door back";
    const int fromCorridor = LineOf(run, "EntranceDoor: entering ArrivalRoom (scene 4)", corridor);
    ASSERT_GT(fromCorridor, corridorSave) << run.log;
    const int placedAgain = LineOf(run, "ArrivalRoomContent: the walker stands at 0.00 on the path by Corridor Door, direction 2", fromCorridor);
    ASSERT_GT(placedAgain, fromCorridor) << run.log;
    EXPECT_GT(LineOf(run, "LevelEntrance: arrival through Corridor Door", placedAgain), placedAgain);
    EXPECT_TRUE(IsWalkerBody(ReadRunPixel(run, 960, 130, 530)));
    EXPECT_TRUE(IsNose(ReadRunPixel(run, 960, 162, 428)));
    EXPECT_FALSE(IsNose(ReadRunPixel(run, 600, 162, 428)));
    // The room's crank travels back; the elevator takes the player in
    // through its lower door after the save.
    const int back = LineOf(run, "TravelTarget: travelling to ElevatorLower", placedAgain);
    ASSERT_GT(back, placedAgain) << run.log;
    const int save = LineOf(run, "WorldRoot: saved at", back);
    const int arrival = LineOf(run, "ElevatorRoomContent: arrival variant 1", back);
    ASSERT_GT(save, back);
    EXPECT_LT(save, arrival);
    EXPECT_GT(LineOf(run, "LevelEntrance: arrival through Lower Door", arrival), arrival);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_EQ((std::vector<std::string>{"ElevatorLower", "ArrivalRoom", "Corridor", "ArrivalRoom", "ElevatorLower"}), LevelsEntered(home.PersistentData()));
    // The arrival room and the corridor are entered by more than one door and
    // place the child by the one it came through: that door's part is hidden
    // at once, the others pop in (the arrival room twice: from the elevator,
    // then from the corridor).
    const struct
    {
        const char* entrance;
        int hidden, popped;
    } parts[] = {{"Elevator Entrance", 1, 1}, {"Corridor Door", 1, 1}, {"Arrival Door", 1, 0}, {"Landing Door", 0, 1}, {"Mixing Door", 0, 1}};
    for (const auto& part : parts)
    {
        const std::string prefix = std::string("EntrancePart: the part of ") + part.entrance;
        EXPECT_EQ(part.hidden, run.Count(prefix + " hidden on the arrival through its entrance")) << part.entrance << "\n" << run.log;
        EXPECT_EQ(part.popped, run.Count(prefix + " pops in")) << part.entrance << "\n" << run.log;
    }

    // The sound: at the room's intensity (0.5) the first two ambience loops
    // play, the third range reads exactly 0 there, so loops three and four
    // never start; the level sound bank's hum swells with the arrival and
    // settles as the entrance's mix value falls back.
    enum { kHum, kLoop1, kLoop2, kLoop3, kLoop4, kKnock, kPress, kPop };
    const ToneWindows tones = MeasureTones(run, {185, 277, 311, 370, 415, 123, 659, 1047});
    ASSERT_FALSE(tones.amplitudes.empty());
    std::vector<size_t> room;
    for (size_t w = 0; w < tones.amplitudes.size(); ++w)
    {
        const std::vector<double>& a = tones.amplitudes[w];
        EXPECT_LT(a[kLoop3], 0.005) << "window " << w;
        EXPECT_LT(a[kLoop4], 0.005) << "window " << w;
        if (a[kLoop1] > 0.02)
        {
            room.push_back(w);
            // Together (at the windows where the room's sounds stop, both fall).
            EXPECT_GT(a[kLoop2], a[kLoop1] * 0.6) << "window " << w;
        }
    }
    ASSERT_GE(room.size(), 20u) << "the ambience played in " << room.size() << " windows";
    // The balls settle on the mat in silence: no knock from the room's
    // arrival until the finger pushes them (1.5 s after the chest's button).
    size_t press = 0;
    while (press < tones.amplitudes.size() && tones.amplitudes[press][kPress] < 0.02)
        ++press;
    ASSERT_LT(press, tones.amplitudes.size()) << "the button's press sound";
    for (size_t w = room.front(); w < press + 7; ++w)
        EXPECT_LT(tones.amplitudes[w][kKnock], 0.01) << "window " << w;
    // The lid's pop (the shared set's) sounds when the button's full press
    // starts the shake and again at the sequence's pop, 1.2 s on; never
    // before the press.
    auto popIn = [&](size_t from, size_t to) {
        double loudest = 0.0;
        for (size_t w = from; w < to && w < tones.amplitudes.size(); ++w)
            loudest = std::max(loudest, tones.amplitudes[w][kPop]);
        return loudest;
    };
    EXPECT_LT(popIn(room.front(), press), 0.005);
    EXPECT_GT(popIn(press, press + 2), 0.02);
    EXPECT_LT(popIn(press + 2, press + 5), 0.005);
    EXPECT_GT(popIn(press + 5, press + 8), 0.02);
    double loudestHum = 0.0;
    for (const std::vector<double>& a : tones.amplitudes)
        loudestHum = std::max(loudestHum, a[kHum]);
    EXPECT_GT(loudestHum, tones.amplitudes[room[room.size() / 2]][kHum] * 1.2);
}

TEST(ArrivalRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayArrivalRoom(home);
    const GameRun second = PlayArrivalRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

// The entrance is found by its door's level: one leading to the elevator
// under its other floor's record is still the way back from the elevator;
// with no entrance back to the level left, the walker keeps its place at
// the path's far end.
TEST(ArrivalRoom, TheEntranceIsTheOneLeadingBackToTheRoomLeft)
{
    struct Case
    {
        const char* doorLike; // the level file whose crank target the door takes
        bool placed;
    };
    for (const Case c : {Case{"level3", true}, Case{"level2", false}})
    {
        GameHome home;
        const GameRun run = PlayArrivalRoom(home, BundleWithArrivalDoorLike(home, c.doorLike), 620);
        ASSERT_EQ(0, run.status) << run.output;
        ASSERT_TRUE(run.Logged("TravelTarget: travelling to ArrivalRoom")) << run.log;
        EXPECT_EQ(c.placed, run.Logged("ArrivalRoomContent: the walker stands at 1.00")) << c.doorLike << "\n" << run.log;
        EXPECT_EQ(c.placed, IsWalkerBody(ReadRunPixel(run, 600, 890, 530))) << c.doorLike;
        EXPECT_EQ(!c.placed, IsWalkerBody(ReadRunPixel(run, 600, 150, 530))) << c.doorLike;
        EXPECT_EQ(0, run.Count("Exception")) << run.log;
    }
}

// The elevator room entered by its upper floor's record (its level loader
// lists that one first, so the boot's arrival puts the car at the upper
// stop), the lever pulled down to the lower stop and the lower floor's
// crank turned: the level left is the lower floor, which the arrival room
// names and whose door back the walker stands by.
TEST(ArrivalRoom, ComingFromTheLowerFloorNamesItWhenTheElevatorWasEnteredAbove)
{
    GameHome home;
    GameBundle bundle;
    bundle.BehaviourOf("level0", "StartupLoader")["fields"]["firstSceneName"] = "ElevatorRoom";
    nlohmann::json& levels = bundle.BehaviourOf("level2", "LevelLoader")["fields"]["levels"];
    auto at = [&](int pathID) {
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i]["file"] == "sharedassets2.assets" && levels[i]["pathID"] == pathID)
                return i;
        return levels.size();
    };
    const size_t lower = at(75), upper = at(76); // ElevatorLower, ElevatorUpper
    ASSERT_LT(std::max(lower, upper), levels.size());
    std::swap(levels[lower], levels[upper]);
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    const std::string script = "3.00 began 0 620 470\n3.10 moved 0 540 480\n3.30 moved 0 470 500\n5.50 ended 0 470 500\n"
                               "6.50 began 1 203 521\n6.60 moved 1 260 521\n6.80 moved 1 400 521\n7.00 moved 1 560 521\n"
                               "7.20 moved 1 720 521\n7.50 ended 1 720 521\n8.50 began 2 203 521\n8.60 ended 2 203 521\n";
    GamePlayOptions options;
    options.bundle = folder;
    options.input = home.Root() + "/input.txt";
    WriteFileBytes(options.input, std::vector<unsigned char>(script.begin(), script.end()));
    options.frames = 660;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("ElevatorRoomContent: arrival variant 3")) << run.log;
    const int travel = LineOf(run, "TravelTarget: travelling to ArrivalRoom");
    ASSERT_GE(travel, 0) << run.log;
    EXPECT_GT(LineOf(run, "ElevatorRoomContent: left by the floor of ElevatorLower", travel), travel) << run.log;
    EXPECT_GT(LineOf(run, "LevelArrival: arriving from ElevatorLower", travel), travel) << run.log;
    EXPECT_FALSE(run.Logged("LevelArrival: arriving from ElevatorUpper")) << run.log;
    EXPECT_GT(LineOf(run, "ArrivalRoomContent: the walker stands at 1.00 on the path by Elevator Entrance", travel), travel) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The walker's head turns fully toward a point 1 unit away on the floor,
// half way at 4.5, not at all at 8, and height does not change the share;
// let go, it eases back to within 0.1 degree of rest and stops stepping.
TEST(ArrivalRoom, TheWalkersHeadTurnsByDistanceOnTheFloorAndEasesBack)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ArrivalRoom", "level4", "HeadLookProbe", 700, run));
    const std::vector<std::string> lines = run.Lines("PROBE head ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    EXPECT_NE(std::string::npos, lines[0].find("head shares 1.00 0.50 0.00 0.50 | back ")) << lines[0];
    float back = -1.0f;
    int active = -1;
    ASSERT_EQ(2, std::sscanf(lines[0].c_str() + lines[0].find("| back "), "| back %f active %d", &back, &active)) << lines[0];
    EXPECT_LE(back, 0.1f);
    EXPECT_GE(back, 0.0f);
    EXPECT_EQ(0, active);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// Above intensity 0.6 the first and the third ambience loops both sound:
// each keeps its own source, so neither restarts the other every frame and
// the sound pool keeps its free loop sources.
TEST(ArrivalRoom, TheAmbienceLoopsKeepTheirSourcesWhereTheirRangesOverlap)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ArrivalRoom", "level4", "AmbienceLoopsProbe", 320, run));
    const std::vector<std::string> lines = run.Lines("PROBE ambience ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    int restartsA = -1, restartsC = -1, freeStart = -1, freeEnd = -1;
    ASSERT_EQ(4, std::sscanf(lines[0].c_str(), "PROBE ambience restarts A %d C %d free %d %d", &restartsA, &restartsC, &freeStart, &freeEnd))
        << lines[0];
    EXPECT_EQ(0, restartsA) << lines[0];
    EXPECT_EQ(0, restartsC) << lines[0];
    EXPECT_EQ(freeStart, freeEnd) << lines[0];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The bucket's value: the top value level with the rim, the midpoint half
// the anchors' distance down, the full depth value past the bottom; with
// both anchors at the rim the rim still gives the top value (not 0/0), and
// below and above the rim clamp to the depth and top values.
TEST(ArrivalRoom, TheBucketDarkensWithDepthAndAnchorsTogetherKeepTheTopValue)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ArrivalRoom", "level4", "BucketHeightProbe", 180, run));
    const std::vector<std::string> lines = run.Lines("PROBE bucket ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    EXPECT_NE(std::string::npos, lines[0].find("bucket distance 1.00 values 0.000 0.430 0.860 | 0.000 0.860 0.000")) << lines[0];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The shared sound set every room reads its shared sounds from (the lid's
// pop, the elevator's chime, the cranks' clips) holds them when a room runs.
TEST(ArrivalRoom, TheSharedSoundSetHoldsItsSounds)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ArrivalRoom", "level4", "SharedSoundsProbe", 240, run));
    const std::vector<std::string> lines = run.Lines("PROBE shared sounds: ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    EXPECT_NE(std::string::npos, lines[0].find("shared sounds: tap null pop Lid Pop chime Chime crank Crank Forward")) << lines[0];
}

// The meadow's three views: the room opens gliding in, zoomed, from the
// corridor door's side to the middle; a long sideways swipe over the sky
// pages to the door's side (the walker, waiting at the path's far end,
// then stands near the middle of the screen), and two swipes the other way
// page to the crank's side, where the walker is out of sight. The second
// of them is quick, over the play mat, and slows before it ends: the mat
// hands it on as a swipe, which pages as far as the finger went from where
// it came down. A short swipe pages nothing.
TEST(ArrivalRoom, SwipesPageBetweenTheMeadowsThreeViewsAfterTheGlideIn)
{
    GameHome home;
    const char* script =
        "4.00 began 0 200 200\n4.10 moved 0 400 200\n4.20 moved 0 600 200\n4.30 moved 0 800 200\n4.40 ended 0 800 200\n"
        "6.50 began 1 800 200\n6.60 moved 1 600 200\n6.70 moved 1 400 200\n6.80 moved 1 200 200\n6.90 ended 1 200 200\n"
        "8.00 began 2 620 640\n8.05 moved 2 520 640\n8.10 moved 2 400 640\n8.15 moved 2 260 640\n8.20 moved 2 120 640\n"
        "8.30 moved 2 115 640\n8.40 ended 2 115 640\n"
        "10.00 began 3 400 200\n10.10 moved 3 500 200\n10.20 moved 3 600 200\n10.30 ended 3 600 200\n";
    const std::string input = home.Root() + "/input.txt";
    WriteFileBytes(input, std::vector<unsigned char>(script, script + std::strlen(script)));
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("ArrivalRoom", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = input;
    options.frames = 780;
    options.screenshotEvery = 30;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    struct Case
    {
        int frame;
        bool walkerLeft, walkerMiddle;
    };
    for (const Case c : {Case{210, true, false}, Case{360, false, true}, Case{600, false, false}, Case{750, false, false}})
    {
        EXPECT_EQ(c.walkerLeft, IsWalkerBody(ReadRunPixel(run, c.frame, 140, 530))) << "frame " << c.frame;
        EXPECT_EQ(c.walkerMiddle, IsWalkerBody(ReadRunPixel(run, c.frame, 480, 530))) << "frame " << c.frame;
    }
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A quick swipe pages to the door's side and one back, let go in the
// frame after its last move, pages home to the middle; a tap on the sky
// that does not move, released in the frame it came down or the next,
// leaves the view where it is, and so does a tap on the chest's button,
// which hands its touch on to the paging: the swipe before it is no flick
// of the tap's own.
TEST(ArrivalRoom, ATapAfterAQuickSwipeDoesNotPageAgain)
{
    for (const char* tap : {"8.00 began 2 500 150\n8.00 ended 2 500 150\n", "8.005 began 2 500 150\n8.02 ended 2 500 150\n",
                            "8.005 began 2 365 532\n8.02 ended 2 365 532\n"})
    {
        GameHome home;
        const std::string script = std::string(
            "4.00 began 0 200 200\n4.10 moved 0 400 200\n4.20 moved 0 600 200\n4.30 moved 0 800 200\n4.40 ended 0 800 200\n"
            "6.00 began 1 800 200\n6.10 moved 1 600 200\n6.20 moved 1 400 200\n6.305 moved 1 200 200\n6.32 ended 1 200 200\n") + tap;
        const std::string input = home.Root() + "/input.txt";
        WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
        std::string error;
        GamePlayOptions options;
        options.bundle = GameBundleStartingIn("ArrivalRoom", error);
        ASSERT_FALSE(options.bundle.empty()) << error;
        options.input = input;
        options.frames = 630;
        options.screenshotEvery = 30;
        const GameRun run = home.Play(options);
        ASSERT_EQ(0, run.status) << run.output;
        // The walker stands at the left of the home view, in the middle of
        // the door's side and out of sight from the crank's side.
        EXPECT_TRUE(IsWalkerBody(ReadRunPixel(run, 360, 480, 530))) << tap;
        EXPECT_TRUE(IsWalkerBody(ReadRunPixel(run, 450, 140, 530))) << tap;
        EXPECT_TRUE(IsWalkerBody(ReadRunPixel(run, 600, 140, 530))) << tap;
    }
}

// Paged on to the meadow's third view and back to the first: leaving the
// third view, which has no view-time counter of the analytics, restarts
// the view interval instead of raising the index error in the page turn.
// At either end the meadow and the sky wall still fill the screen out to
// its edges: no edge of the world shows beside them.
TEST(ArrivalRoom, PagingToTheThirdViewAndBackRaisesNothing)
{
    GameHome home;
    std::string script;
    // Three swipes to the left (the last one at the end of the views), two
    // to the right.
    for (int i = 0; i < 5; ++i)
    {
        const bool left = i < 3;
        const double t = 4.0 + 2.0 * i;
        for (int step = 0; step <= 4; ++step)
        {
            const char* phase = step == 0 ? "began" : step == 4 ? "ended" : "moved";
            const int x = left ? 800 - 200 * std::min(step, 3) : 200 + 200 * std::min(step, 3);
            char line[64];
            std::snprintf(line, sizeof line, "%.2f %s %d %d 200\n", t + 0.1 * step, phase, i, x);
            script += line;
        }
    }
    const std::string input = home.Root() + "/input.txt";
    WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("ArrivalRoom", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = input;
    options.frames = 900;
    options.screenshotEvery = 30;
    options.screenshotFrom = 570;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    // The two ends: after the second swipe to the left and after the second
    // to the right. Between the chest and the mat the grass runs to both
    // sides of the screen, and the sky wall fills its top corners.
    const auto isGrass = [](const std::vector<int>& p) { return p.size() == 3 && p[1] > p[0] + 30 && p[1] > p[2] + 30; };
    for (const int frame : {570, 870})
        for (const int x : {8, 1015})
        {
            EXPECT_TRUE(isGrass(ReadRunPixel(run, frame, x, 575))) << "frame " << frame << " x " << x;
            EXPECT_EQ(ReadRunPixel(run, frame, 512, 40), ReadRunPixel(run, frame, x, 40)) << "frame " << frame << " x " << x;
        }
}

}  // namespace arrival_room_play_tests
