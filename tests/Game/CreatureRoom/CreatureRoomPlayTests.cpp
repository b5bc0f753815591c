// The creature room played as a child plays it, from a bundle whose boot
// scene loads the room: the creature wakes, an arm is pulled out, the
// belly held, the game goes to the background and back, the room's toys
// are played (the figures, the note bars, the wheel, the flap), and the
// crank travels back to the elevator's upper floor, saving on the way.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace creature_room_play_tests
{

namespace
{
GameRun PlayCreatureRoom(GameHome& home, bool drawEveryFrame = false, bool recordSound = true)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("CreatureRoom", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/creature-room.txt";
    options.frames = 1630;
    options.screenshotEvery = 60;
    options.drawEveryFrame = drawEveryFrame;
    options.audio = recordSound;
    return home.Play(options);
}

// The room started directly and played for that many frames with the
// touches of the script, a screenshot every half second.
GameRun PlayCreatureRoomScript(GameHome& home, const char* script, int frames)
{
    const std::string input = home.Root() + "/input.txt";
    WriteFileBytes(input, std::vector<unsigned char>(script, script + std::strlen(script)));
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("CreatureRoom", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.input = input;
    options.frames = frames;
    options.screenshotEvery = 30;
    return home.Play(options);
}

// The index of the first log line from `from` on that starts with the
// text, or -1.
int LineOf(const GameRun& run, const std::string& text, int from = 0)
{
    size_t at = 0;
    int line = 0;
    for (size_t end; (end = run.log.find('\n', at)) != std::string::npos; at = end + 1, ++line)
        if (line >= from && end - at >= text.size() && run.log.compare(at, text.size(), text) == 0)
            return line;
    return -1;
}

// The pixel at the point of the screenshot, as r, g, b.

// Clicks in [from, to) seconds of the first channel: frames whose step
// from the frame before is over 0.02 of full scale and over three times the
// largest step of the 2 ms before them.
int ClicksIn(const RunMix& mix, double from, double to)
{
    const size_t window = static_cast<size_t>(mix.rate * 0.002);
    const size_t first = std::max<size_t>(static_cast<size_t>(from * mix.rate), window + 1);
    const size_t last = std::min(static_cast<size_t>(to * mix.rate), mix.Frames());
    auto step = [&](size_t i) {
        return std::abs(static_cast<int>(mix.samples[i * mix.channels]) - static_cast<int>(mix.samples[(i - 1) * mix.channels]));
    };
    int clicks = 0;
    for (size_t i = first; i < last; ++i)
    {
        int before = 1;
        for (size_t j = i - window; j < i; ++j)
            before = std::max(before, step(j));
        if (step(i) > 0.02 * 32768 && step(i) > 3 * before)
            ++clicks;
    }
    return clicks;
}
} // namespace

// Two runs of the room's script give the same log, screenshots, sound and
// save file (the creature's fidgets and reactions draw on the engine's
// generator, seeded alike on the virtual clock). The second play draws
// every frame: it is the one KeptFrames compares the room's play with, so
// the two tests share it instead of each playing one more.
TEST(CreatureRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayCreatureRoom(home);
    const GameRun second = PlayCreatureRoom(other, true);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

// Unrecorded, the sound still follows the virtual clock: the creature and
// the room's toys move to the music's position, which would otherwise be
// the machine's real time, different in every run.
TEST(CreatureRoom, RunsRepeatExactlyWithTheSoundUnrecorded)
{
    GameHome home, other;
    const GameRun first = PlayCreatureRoom(home, false, false);
    const GameRun second = PlayCreatureRoom(other, false, false);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

TEST(CreatureRoom, TheWokenCreatureIsHandledAndTheCrankTravelsBackSaving)
{
    GameHome home;
    const GameRun run = PlayCreatureRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: loading CreatureRoom"));
    // The arm, the belly, the mouth and then the switch are grabbed (each
    // burst between the finger and the part's bone): the switch only once
    // the mouth has opened, and as it swings the garland flies off piece by
    // piece.
    // The tap on the figures is not claimed, so a part takes it too.
    // Every burst plays the room's sparks.
    EXPECT_EQ(5, run.Count("DraggablePart: grab burst at")) << run.log;
    for (const std::string& line : run.Lines("DraggablePart: grab burst at"))
        EXPECT_NE(std::string::npos, line.find("), particles played")) << line;
    const int opened = LineOf(run, "PullOpenPart: open");
    ASSERT_GE(opened, 0) << run.log;
    EXPECT_EQ(1, run.Count("PullOpenPart: open"));
    const int switchGrab = LineOf(run, "DraggablePart: grab burst at (0.00, 4.", opened);
    EXPECT_GT(switchGrab, opened) << run.log;
    EXPECT_EQ(2, run.Count("PullOpenPart: swing piece burst at")) << run.log;
    for (const std::string& line : run.Lines("PullOpenPart: swing piece burst at"))
        EXPECT_NE(std::string::npos, line.find("), particles played")) << line;
    EXPECT_GT(LineOf(run, "PullOpenPart: swing piece burst at", switchGrab), switchGrab);
    // The swing cues the creature, and the cue clip's event starts the hop
    // of its rig, once: it rises and is back on its rest point half a
    // second later.
    const int hop = LineOf(run, "CurveMover: Creature Rig moves from progress 0.000000", switchGrab);
    EXPECT_GT(hop, switchGrab) << run.log;
    EXPECT_EQ(1, run.Count("CurveMover: Creature Rig moves"));
    EXPECT_GT(LineOf(run, "CurveMover: Creature Rig ends its move", hop), hop);
    // Held open and pulled up, the mouth shows its dark where the lip was;
    // the beat machine's panel steps through the first pattern's shades of
    // red, bar by bar, and turns to the next pattern's blues as the switch
    // swings.
    const std::vector<int> closedMouth = ReadRunPixel(run, 600, 500, 296), openMouth = ReadRunPixel(run, 720, 500, 296);
    ASSERT_EQ(3u, closedMouth.size());
    ASSERT_EQ(3u, openMouth.size());
    EXPECT_GT(closedMouth[0], openMouth[0] + 20) << closedMouth[0] << " " << openMouth[0];
    std::vector<int> reds;
    for (int frame = 360; frame <= 720; frame += 60)
    {
        const std::vector<int> p = ReadRunPixel(run, frame, 840, 255);
        ASSERT_EQ(3u, p.size());
        EXPECT_GT(p[0], std::max(p[1], p[2]) + 100) << "frame " << frame << ": " << p[0] << " " << p[1] << " " << p[2];
        if (std::find(reds.begin(), reds.end(), p[0]) == reds.end())
            reds.push_back(p[0]);
    }
    EXPECT_GE(reds.size(), 3u) << "the steps' shades";
    for (int frame : {840, 960})
    {
        const std::vector<int> p = ReadRunPixel(run, frame, 840, 255);
        ASSERT_EQ(3u, p.size());
        EXPECT_GT(p[2], std::max(p[0], p[1]) + 100) << "frame " << frame << ": " << p[0] << " " << p[1] << " " << p[2];
    }
    // Before the pull the left arm rests at the body's side; pulled, it is
    // out where the finger holds it (the body's green there), and back
    // after the release.
    const std::vector<int> before = ReadRunPixel(run, 360, 220, 411), pulled = ReadRunPixel(run, 420, 220, 411), after = ReadRunPixel(run, 600, 220, 411);
    ASSERT_EQ(3u, before.size());
    ASSERT_EQ(3u, pulled.size());
    ASSERT_EQ(3u, after.size());
    EXPECT_GT(pulled[1], pulled[2] + 20) << pulled[0] << " " << pulled[1] << " " << pulled[2];
    EXPECT_LT(before[1], before[2] + 10) << before[0] << " " << before[1] << " " << before[2];
    EXPECT_LT(after[1], after[2] + 10) << after[0] << " " << after[1] << " " << after[2];
    // Up on the left the lantern loop glides round: an orange lantern at a
    // point of the loop has moved on a second later (the wall shows); below
    // it the bubbles bob one after the other.
    const std::vector<int> lanternThen = ReadRunPixel(run, 360, 161, 86), lanternLater = ReadRunPixel(run, 420, 161, 86);
    const std::vector<int> bubbleLow = ReadRunPixel(run, 360, 198, 258), bubbleHigh = ReadRunPixel(run, 420, 198, 245);
    const std::vector<int> bubbleLowLater = ReadRunPixel(run, 420, 198, 258);
    for (const std::vector<int>* p : {&lanternThen, &lanternLater, &bubbleLow, &bubbleHigh, &bubbleLowLater})
        ASSERT_EQ(3u, p->size());
    EXPECT_GT(lanternThen[0], lanternThen[2] + 60) << lanternThen[0] << " " << lanternThen[2];
    EXPECT_LT(lanternLater[0], lanternLater[2]) << lanternLater[0] << " " << lanternLater[2];
    EXPECT_GT(bubbleLow[2], bubbleLow[0] + 50) << bubbleLow[0] << " " << bubbleLow[2];
    EXPECT_GT(bubbleHigh[2], bubbleHigh[0] + 50) << bubbleHigh[0] << " " << bubbleHigh[2];
    EXPECT_LT(bubbleLowLater[2], bubbleLowLater[0] + 30) << bubbleLowLater[0] << " " << bubbleLowLater[2];
    // Round the loop a white spike points out from the middle of each
    // quarter (its knob beyond the lanterns), where the placer's markers
    // stand; they stay while the lanterns glide round.
    for (const int frame : {360, 1200})
        for (const auto& [x, y] : {std::pair{28, 77}, {236, 77}, {28, 211}, {236, 211}, {40, 85}, {224, 85}, {40, 203}, {224, 203}})
        {
            const std::vector<int> p = ReadRunPixel(run, frame, x, y);
            ASSERT_EQ(3u, p.size());
            EXPECT_GT(std::min({p[0], p[1], p[2]}), 220) << "frame " << frame << " at " << x << " " << y;
        }
    // Asleep the mouth is a shut line, the face a few pixels above and
    // below it and beside its corners; woken, the mood's grin widens it and
    // lifts both corners into the face.
    const std::vector<int> line = ReadRunPixel(run, 180, 490, 316), overLine = ReadRunPixel(run, 180, 490, 310),
                           underLine = ReadRunPixel(run, 180, 490, 322);
    ASSERT_EQ(3u, line.size());
    EXPECT_LT(std::max({line[0], line[1], line[2]}), 40) << line[0] << " " << line[1] << " " << line[2];
    for (const std::vector<int>& face : {overLine, underLine})
    {
        ASSERT_EQ(3u, face.size());
        EXPECT_GT(face[1], face[2] + 15) << face[0] << " " << face[1] << " " << face[2];
    }
    for (int x : {480, 542})
    {
        const std::vector<int> asleep = ReadRunPixel(run, 180, x, 310), woken = ReadRunPixel(run, 360, x, 310);
        ASSERT_EQ(3u, asleep.size());
        ASSERT_EQ(3u, woken.size());
        EXPECT_GT(asleep[1], asleep[2] + 15) << x << ": " << asleep[0] << " " << asleep[1] << " " << asleep[2];
        EXPECT_LT(std::max({woken[0], woken[1], woken[2]}), 30) << x << ": " << woken[0] << " " << woken[1] << " " << woken[2];
    }
    // The garland hangers swing only while an arm is out: the left one's
    // left edge, at rest before the pull, is well aside with the arm held,
    // and back at rest a second and a half after the release.
    const auto hangerEdge = [&run](int frame) {
        for (int x = 250; x < 420; ++x)
        {
            const std::vector<int> p = ReadRunPixel(run, frame, x, 100);
            if (p.size() == 3 && p[0] > 90 && p[2] < 60)
                return x;
        }
        return -1;
    };
    const int hangerRest = hangerEdge(360), hangerSwung = hangerEdge(420), hangerBack = hangerEdge(600);
    ASSERT_GE(hangerRest, 0);
    EXPECT_GT(std::abs(hangerSwung - hangerRest), 15) << hangerRest << " " << hangerSwung;
    EXPECT_LE(std::abs(hangerBack - hangerRest), 2) << hangerRest << " " << hangerBack;
    // The hat has snapped from under the floor onto its seat on the head,
    // its crown's blue glowing halfway to a pale blue (green half the blue
    // where the plain crown has three eighths).
    const std::vector<int> hat = ReadRunPixel(run, 180, 469, 199);
    ASSERT_EQ(3u, hat.size());
    EXPECT_GT(hat[2], hat[0] + 60) << hat[0] << " " << hat[1] << " " << hat[2];
    EXPECT_GT(hat[1] * 2, hat[2]) << hat[0] << " " << hat[1] << " " << hat[2];
    // The figures (left, on the floor) drop away fading as they are tapped
    // (15 s, frame 900) and are back after their hold and rise.
    const std::vector<int> figures = ReadRunPixel(run, 840, 48, 586), dropped = ReadRunPixel(run, 960, 48, 586), back = ReadRunPixel(run, 1140, 48, 586);
    ASSERT_EQ(3u, figures.size());
    ASSERT_EQ(3u, dropped.size());
    ASSERT_EQ(3u, back.size());
    EXPECT_GT(figures[0], figures[2] + 60) << figures[0] << " " << figures[2];
    EXPECT_LT(dropped[0], dropped[2] + 30) << dropped[0] << " " << dropped[2];
    EXPECT_GT(back[0], back[2] + 60) << back[0] << " " << back[2];
    // The flap (up right) swings out from its rest when tapped (19 s).
    const std::vector<int> flapRest = ReadRunPixel(run, 1080, 727, 180), flapOn = ReadRunPixel(run, 1200, 727, 180);
    ASSERT_EQ(3u, flapRest.size());
    ASSERT_EQ(3u, flapOn.size());
    EXPECT_GT(flapRest[0], flapRest[1] + 40) << flapRest[0] << " " << flapRest[1];
    EXPECT_LT(flapOn[0], flapOn[1] + 40) << flapOn[0] << " " << flapOn[1];
    // Stroked along the bottom of the body (from 19.3 s), the creature shows
    // the stroke's marker under the finger; five fingers held there later
    // (21.2 s) grab no part (the five grabs above are all) and show the
    // debug panel over the room's upper left, held again they hide it.
    const std::vector<int> unstroked = ReadRunPixel(run, 1080, 560, 528), stroked = ReadRunPixel(run, 1200, 560, 528);
    const std::vector<int> wall = ReadRunPixel(run, 1200, 140, 300), panel = ReadRunPixel(run, 1260, 140, 300);
    const std::vector<int> hidden = ReadRunPixel(run, 1320, 140, 300);
    for (const std::vector<int>* p : {&unstroked, &stroked, &wall, &panel, &hidden})
        ASSERT_EQ(3u, p->size());
    const auto differ = [](const std::vector<int>& a, const std::vector<int>& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    EXPECT_GT(differ(stroked, unstroked), 30) << unstroked[0] << " " << unstroked[1] << " " << unstroked[2] << " / " << stroked[0] << " "
                                               << stroked[1] << " " << stroked[2];
    EXPECT_GT(differ(panel, wall), 30) << panel[0] << " " << panel[1] << " " << panel[2] << " / " << wall[0] << " " << wall[1] << " " << wall[2];
    EXPECT_GT(panel[2], panel[0] + 20) << panel[0] << " " << panel[1] << " " << panel[2];
    EXPECT_LE(differ(hidden, wall), 6) << hidden[0] << " " << hidden[1] << " " << hidden[2];
    // The first and fourth note bars sound their own notes, in turn, at
    // their bars; the wheel's loop follows its spin and dies away.
    const int first = LineOf(run, "NoteTouchPlayer: note 0 at (-2.60, -0.60, 2.00)");
    EXPECT_GE(first, 0) << run.log;
    EXPECT_GT(LineOf(run, "NoteTouchPlayer: note 3 at (-4.40, -0.60, 2.00)", first), first);
    EXPECT_EQ(2, run.Count("NoteTouchPlayer: note"));
    const RunSound::Recording sound = RunSound::Read(run);
    ASSERT_GT(sound.rate, 0);
    const auto loudest = [&](double hz, double& at) {
        double best = 0.0;
        for (double t = kIntroMovieSeconds; RunSound::ToneLevel(sound, t, hz) >= 0.0; t += 0.1)
            if (const double level = RunSound::ToneLevel(sound, t, hz); level > best)
                best = level, at = t;
        return best;
    };
    double doAt = 0.0, faAt = 0.0, wheelAt = 0.0, unused = 0.0;
    EXPECT_GT(loudest(1109.0, doAt), 0.05);
    EXPECT_GT(loudest(1480.0, faAt), 0.05);
    EXPECT_GT(faAt, doAt);
    for (const double hz : {1245.0, 1397.0, 1661.0, 1865.0})
        EXPECT_LT(loudest(hz, unused), 0.02) << hz;
    // The loop's pitch is the wheel's share of its top speed: at the top
    // right after the second tap, half as high a second later, silent once
    // the wheel stands.
    double halfAt = 0.0;
    EXPECT_GT(loudest(466.0, wheelAt), 0.02);
    EXPECT_GT(loudest(233.0, halfAt), 0.02);
    EXPECT_GT(wheelAt, faAt);
    EXPECT_GT(halfAt, wheelAt + 0.5);
    EXPECT_LT(halfAt, wheelAt + 1.5);
    EXPECT_LT(RunSound::ToneLevel(sound, wheelAt + 3.0, 466.0), 0.002);
    EXPECT_LT(RunSound::ToneLevel(sound, wheelAt + 3.0, 233.0), 0.01);
    // The crank travels to the upper floor, the root saves as the
    // transition starts, and the elevator takes the player in through its
    // upper door.
    const int travel = LineOf(run, "TravelTarget: travelling to ElevatorUpper");
    ASSERT_GE(travel, 0) << run.log;
    const int save = LineOf(run, "WorldRoot: saved at", travel);
    const int arrival = LineOf(run, "ElevatorRoomContent: arrival variant 3", travel);
    ASSERT_GE(save, 0);
    EXPECT_LT(save, arrival);
    EXPECT_TRUE(run.Logged("LevelEntrance: arrival through Upper Door"));
    // Leaving sends the room's exit analytics once, with the seconds spent
    // at each of its two stations (the script stays at the first).
    const std::string analytics = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    const std::string exited = "\"level\":\"CreatureRoom\",\"duration\":\"20\",\"area 1 seconds\":\"20\",\"area 2 seconds\":\"0\",";
    const size_t at = analytics.find(exited);
    EXPECT_NE(std::string::npos, at) << analytics;
    EXPECT_EQ(std::string::npos, analytics.find(exited, at + 1));
    // The first released part finds the lantern, the switch's swing the
    // teapot; the save file says so.
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    ASSERT_FALSE(plain.empty());
    for (const std::string& record : {std::string("\x07Lantern") + '\x01', std::string("\x06Teapot") + '\x01'})
        EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), record.begin(), record.end())) << record;
    // Neither room raised a managed error.
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The creature's fifth material follows the levels set every frame once
// the creature is awake (they were written only at begin, so a per-frame
// caller never reached it), and the woken creature's sleep level has
// glided from 1 to 0.
// The room's music comes in with the room: its first track (262 Hz) is
// heard from the first half second, and nothing in that half second comes
// near the mixer's limiter (a filter ringing under the starting tracks
// reached its ceiling of 0.95 there). It goes with the room as quietly.
TEST(CreatureRoom, TheMusicStartsWithTheRoomWithoutAThump)
{
    GameHome home;
    const GameRun run = PlayCreatureRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    const RunMix mix = ReadRunMix(run);
    ASSERT_GT(mix.rate, 0) << "no recording in " << run.out;
    // The room's first half second follows the intro movie's sound.
    const double room = kIntroMovieSeconds + 0.07;
    int peak = 0;
    for (size_t i = static_cast<size_t>(room * mix.rate) * mix.channels;
         i < mix.samples.size() && i < static_cast<size_t>((room + 0.5) * mix.rate) * mix.channels; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(mix.samples[i])));
    EXPECT_LT(peak / 32768.0, 0.5);
    const RunSound::Recording sound = RunSound::Read(run);
    EXPECT_GT(RunSound::ToneLevel(sound, kIntroMovieSeconds + 0.25, 262.0), 0.04);
    // The crank's travel back fades the room's music out, and the room's
    // mixer goes with the room: what its stopped tracks still had to play
    // ends at the faded level, without a step as the elevator comes in; the
    // fade is over before the room goes (a fade longer than the transition
    // left the tracks at half their level to step to silence, 0.03 of full
    // scale).
    EXPECT_EQ(0, ClicksIn(mix, kIntroMovieSeconds + 20.2, kIntroMovieSeconds + 21.5));
}

TEST(CreatureRoom, TheCreaturesMaterialFollowsTheLevelsSetEveryFrame)
{
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/creature-room.txt";
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "CreatureRoom", "level3", "CreatureMaterialProbe", 700, run, options));
    const std::vector<std::string> lines = run.Lines("PROBE material ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    EXPECT_NE(std::string::npos, lines[0].find("awake frames 1 followed 1 sleep level 0.00")) << lines[0];
}

// What the room's touches count for the analytics: each stroke of the
// awake creature's body counts 5, each hold of the pattern switch that
// takes its channel out of [0.95, 1.05] counts 7 once.
TEST(CreatureRoom, StrokesAndBendingHoldsAreCountedForTheAnalytics)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("CreatureRoom", "level3", "CreatureCountersProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    GameHome home;
    // The room's script up to the mouth held open; then the switch on the
    // head is dragged sideways twice, each drag a hold of its own.
    const std::string script = "4.00 began 0 512 300\n4.10 ended 0 512 300\n"
                               "11.00 began 5 512 322\n11.10 moved 5 512 312\n11.30 moved 5 512 295\n11.50 moved 5 512 275\n"
                               "11.70 moved 5 512 250\n"
                               "12.20 began 6 512 213\n12.30 moved 6 460 213\n12.40 moved 6 400 205\n12.50 moved 6 340 200\n12.60 ended 6 340 200\n"
                               "12.80 began 6 512 213\n12.90 moved 6 460 213\n13.00 moved 6 400 205\n13.10 moved 6 340 200\n13.20 ended 6 340 200\n"
                               "13.40 began 6 512 213\n13.50 moved 6 460 213\n13.60 moved 6 400 205\n13.70 moved 6 340 200\n13.80 ended 6 340 200\n"
                               "14.00 ended 5 512 250\n"
                               "15.00 began 1 440 528\n15.10 moved 1 480 528\n15.20 moved 1 560 528\n15.60 ended 1 560 528\n";
    options.input = home.Root() + "/input.txt";
    WriteFileBytes(options.input, std::vector<unsigned char>(script.begin(), script.end()));
    options.frames = 1100;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    // The first drag swings the switch off its rest and is not counted; the
    // next two are counted once each, though each holds the channel out of
    // range for many frames; then the stroke.
    std::vector<std::string> counts;
    for (const std::string& line : run.Lines("PROBE counters "))
        counts.push_back(line.substr(line.find("PROBE counters ") + 15, 9));
    EXPECT_EQ((std::vector<std::string>{"5: 0 7: 1", "5: 0 7: 2", "5: 1 7: 2"}), counts) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The creature's level module on its own: a glide from 1 to 0 over 2 s
// ends exactly at 0 and stays there; the second level is the default base
// 0.5 times the factor; teardown leaves the fifth material at its resting
// values and the sleep level at 0.
TEST(CreatureRoom, TheMaterialLevelGlidesToItsTargetAndTeardownRestsTheMaterials)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "CreatureRoom", "level3", "MaterialLevelProbe", 400, run));
    EXPECT_TRUE(run.Logged("PROBE material glide reaches 0 after 2.000 s at 0 still 0; levels 0.3, 1 give 0.50; "
                           "torn down 0.9598928 0.5064787 sleep 0"))
        << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// With three waking taps, a tap beside the body does nothing, the first two
// on it keep the creature asleep (a happy reaction each), the third wakes
// it into mood 1; once awake, taps are no longer wake attempts.
TEST(CreatureRoom, ThreeWakingTapsWakeTheCreatureOnTheThird)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("CreatureRoom", "level3", "CreatureWakeProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    GameHome home;
    options.input = home.Root() + "/taps.txt";
    WriteFileBytes(options.input, [] {
        const std::string taps = "4.00 began 0 100 100\n4.10 ended 0 100 100\n"
                                 "5.00 began 0 512 300\n5.10 ended 0 512 300\n6.00 began 0 512 300\n6.10 ended 0 512 300\n"
                                 "7.00 began 0 512 300\n7.10 ended 0 512 300\n8.00 began 0 512 300\n8.10 ended 0 512 300\n";
        return std::vector<unsigned char>(taps.begin(), taps.end());
    }());
    options.frames = 600;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    std::string seen;
    for (const std::string& line : run.Lines("PROBE wake taps "))
        seen += line.substr(line.find("PROBE wake taps ") + 16) + "; ";
    EXPECT_EQ("3 awake 0 mood 0; 2 awake 0 mood 0; 1 awake 0 mood 0; 0 awake 1 mood 1; ", seen);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The beat machine's worked values, driven beat by beat by a probe in the
// room: swing kicks alternate 0.7 and 0.8 on even beats (odd beats keep
// the kick), beats are ignored during a transition and the first after it
// kicks 0.7 again, without swing every even beat kicks 0.8 at any tempo; a
// step lasts its repeat limit + 1 bars; the detail value is 0.1 while the
// switch rests. The same run times the bar's phase and fades the music out.
TEST(CreatureRoom, TheBeatMachineKicksAndStepsAsItsPatternSays)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "CreatureRoom", "level3", "BeatMachineProbe", 400, run));
    const std::vector<std::string> lines = run.Lines("PROBE beats ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    EXPECT_NE(std::string::npos, lines[0].find("beats swing 0.70 0.70 0.80 0.80 0.70 0.70 0.80 0.80 | transition 0.80 | after 0.70 | "
                                               "plain 0.80 0.80 0.80 0.80 | steps 0 1 2 0 | steps 0 0 1 1 | detail 0.10"))
        << lines[0];
    // At 120 beats a minute and tempo 1 the bar's phase takes 2 s from 0
    // to 1 and waits there; in a transition 1 s.
    const std::vector<std::string> bar = run.Lines("PROBE bar ");
    ASSERT_EQ(1u, bar.size()) << run.log;
    EXPECT_NE(std::string::npos, bar[0].find("bar 0.50 1.00 1.00 | transition 0.50 1.00")) << bar[0];
    // Leaving the room, the music's mixer level falls from its own toward
    // -80 dB and the cutoff toward 0 with the volume, over the fade's time
    // (half-way at half of it).
    // The crank's tag: a change adds its size, the same change again
    // nothing, the dial opening doubles the amount, a reversal restarts the
    // phase, and the amount stops at 4 (each step eases it by dt x decay).
    // The wheel's two taps of 600 cap at 1000; friction 500 halves it in a
    // second and stands it after two.
    const std::vector<std::string> toys = run.Lines("PROBE toys ");
    ASSERT_EQ(2u, toys.size()) << run.log;
    EXPECT_NE(std::string::npos, toys[0].find("wobble 0.492 0.483 1.442 1.664 3.933 | restarts 0 0 0 1 1")) << toys[0];
    EXPECT_NE(std::string::npos, toys[1].find("wheel 1000 500 stands after 120 steps")) << toys[1];
    const std::vector<std::string> fade = run.Lines("PROBE fade ");
    ASSERT_EQ(1u, fade.size()) << run.log;
    EXPECT_NE(std::string::npos, fade[0].find("fade 0.0 dB 22000 Hz | -40.0 dB 11000 Hz | -80.0 dB 0 Hz")) << fade[0];
    // The mouth opens past 0.6 of raw pull and not at 0.59; open it takes a
    // quarter of the finger's rise and none of its sideways movement; let go
    // it closes. A tap shakes it for a quarter of a second (15 steps at 60
    // a second), and a pull past 0.6 meanwhile opens it only as the shake
    // ends.
    // The flap takes one unclaimed touch that begins on it and leaves a
    // second finger alone; a slow drag turns it and toggles nothing, a quick
    // sideways swipe toggles it, an upward one does not.
    const std::vector<std::string> flap = run.Lines("PROBE flap ");
    ASSERT_EQ(1u, flap.size()) << run.log;
    EXPECT_NE(std::string::npos,
              flap[0].find("flap none taken 1 | taken 1 second left 1 | dragged turned 1 release toggled 0 | sideways 1 upward 0"))
        << flap[0];
    const std::vector<std::string> mouth = run.Lines("PROBE mouth ");
    ASSERT_EQ(1u, mouth.size()) << run.log;
    EXPECT_NE(std::string::npos,
              mouth[0].find("mouth open at 0.59 0 at 0.61 1 | open moves 0.00 0.10 | let go closed 1 | shake 15 steps | opened after 15 steps"))
        << mouth[0];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The room's two views: a long swipe to the left along the top of the wall
// pages from the creature to the music corner, closer in on the right (the
// sleeping creature's body leaves the middle of the screen); a swipe back
// pages home. A short one pages nothing.
TEST(CreatureRoom, ASwipePagesToTheMusicCornerAndBack)
{
    GameHome home;
    const char* script =
        "4.00 began 0 400 30\n4.10 moved 0 450 30\n4.20 moved 0 500 30\n4.30 ended 0 500 30\n"
        "5.50 began 1 800 30\n5.60 moved 1 600 30\n5.70 moved 1 400 30\n5.80 moved 1 200 30\n5.90 ended 1 200 30\n"
        "8.00 began 2 200 30\n8.10 moved 2 400 30\n8.20 moved 2 600 30\n8.30 moved 2 800 30\n8.40 ended 2 800 30\n";
    const GameRun run = PlayCreatureRoomScript(home, script, 660);
    ASSERT_EQ(0, run.status) << run.output;
    auto creature = [](const std::vector<int>& p) { return p.size() == 3 && p[1] > p[0] + 10 && p[1] > p[2] + 15; };
    for (const int frame : {300, 450, 630})
        for (const int x : {420, 600})
            EXPECT_EQ(frame != 450, creature(ReadRunPixel(run, frame, x, 470))) << "frame " << frame << " x " << x;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The right cheek pulled out nods the head a little while it is held, and
// the head goes back to face the room once the cheek is let go: no clip of
// the creature turns its head, so the nod and tilt are each frame's turn
// from the head's own rotation, not turns added onto the last frame's.
TEST(CreatureRoom, APulledCheekNodsTheHeadWhichFacesTheRoomAgainOnceLetGo)
{
    GameHome home;
    const char* script = "4.00 began 0 512 300\n4.10 ended 0 512 300\n"
                         "6.00 began 1 568 293\n6.10 moved 1 580 293\n6.30 moved 1 610 293\n6.50 moved 1 640 293\n8.00 ended 1 640 293\n";
    const GameRun run = PlayCreatureRoomScript(home, script, 780);
    ASSERT_EQ(0, run.status) << run.output;
    // The nose (pink) and the left eye (dark) of the face turned to the room.
    auto nose = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] < 160 && p[2] < 160; };
    auto eye = [](const std::vector<int>& p) { return p.size() == 3 && p[0] < 60 && p[1] < 60 && p[2] < 60; };
    for (const int frame : {330, 750})
    {
        EXPECT_TRUE(nose(ReadRunPixel(run, frame, 508, 272))) << "frame " << frame;
        EXPECT_TRUE(eye(ReadRunPixel(run, frame, 482, 256))) << "frame " << frame;
    }
    // Held, the head has nodded the nose off its spot, still facing the room.
    EXPECT_FALSE(nose(ReadRunPixel(run, 450, 508, 272)));
    EXPECT_TRUE(eye(ReadRunPixel(run, 450, 482, 256)));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The room's carousel takes an impulse of 30, holds it to 3 and lets it die
// away by a third and a sixtieth a frame; a shake of 0.99 s at amplitude 2
// fades linearly over its 59 frames and ends still; a spring jiggle whose
// tip is one unit off its target squashes to (0.85, 1.2, 0.85); offsets
// summed from two sources apply by weight, per-axis scale weight, additively
// and back.
TEST(CreatureRoom, ImpulsesAndShakesDieAwayAJiggleSquashesAndOffsetsSumByWeight)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "CreatureRoom", "level3", "CameraRigProbe", 400, run));
    EXPECT_TRUE(run.Logged("PROBE rig impulses given 30.0 1.967 1.289 0.845 0.554")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE rig shake magnitudes 1.966 0.990 0.013 offset per magnitude 1.000 steps 59 shaking midway 1 after 0"))
        << run.log;
    EXPECT_TRUE(run.Logged("PROBE rig jiggle scale (0.850, 1.200, 0.850)")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE rig offsets half (1.50, 2.00, 1.00) x (1.00, 4.00, 6.00) | double (3.00, 5.00, 1.00) x (1.00, 4.00, 2.00)"
                           " | additive (1.00, 1.00, 1.00) x (3.00, 3.00, 3.00) | restored (1.00, 1.00, 1.00) x (2.00, 2.00, 2.00)"))
        << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The figures' sequencer takes touches at the table's seventh entry; a
// claimed touch or one beside them leaves them be, two fresh touches on
// them start one reaction and stay unclaimed. With the drop off a tap
// only squashes them; a drop without the fade goes one unit down and turns
// them 70 degrees per unit aside, the material untouched; with the fade
// they fade out as they drop, and after the hold they rise back into
// place, whole and touchable. The same play as the rig's probe above.
TEST(CreatureRoom, TheSquashFiguresReactToATapDropTurnFadeAndRiseBack)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "CreatureRoom", "level3", "CameraRigProbe", 400, run));
    EXPECT_TRUE(run.Logged("PROBE squash priority 8 (seventh entry 8) ignored reacts 0 two touches react 1 claimed 0 0")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE squash no drop squashed 1 moved 0.000 turned 0.00 fade 1.00")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE squash drop without fade down 1.000 aside within 1 1 turn less 70 x aside 0.000 fade 1.00")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE squash drop with fade 0.00 collider 0")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE squash back moved 0.000 turned 0.00 fade 1.00 collider 1")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

}  // namespace creature_room_play_tests
