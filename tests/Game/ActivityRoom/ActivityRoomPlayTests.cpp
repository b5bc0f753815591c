// The activity room played as a child plays it, from a bundle whose boot
// scene loads the room: the machine is spun and tapped, flies out and
// starts the six-step activity, a host and a creature are tapped, the skip
// button passes the singer and the bouncer, and the inflater, the relay and
// the block puzzle are played to their ends, after which the show ends the
// activity; then the toy character is played to its end, its grown head
// handing its items to the creatures.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/Game/ActivityRoom/RoomAudio.h"
#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/Helpers/ProbeRun.h"
#include "tests/Game/ProbePlay.h"

namespace activity_room_play_tests
{

namespace
{
// The script's six-step activity ends by frame 3160; the toy character's
// show (its hosts lighting the toy's display item) is over and the machine
// home by frame 5610, before the door's tap at 94 s. Both
// activities' tests read the one run of the whole script, played once: a
// run of the first 3160 frames alone would play the same frames again.
constexpr int kWholeScriptFrames = 5610;
// The singer's script ends with its rewards at rest.
constexpr int kSingerFrames = 3000;

// The room as it ships, played from one of its scripts in game/input.
GameRun PlayActivityScript(GameHome& home, const std::string& script, int frames, int screenshotEvery)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("ActivityRoom", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/" + script;
    options.frames = frames;
    options.screenshotEvery = screenshotEvery;
    return home.Play(options);
}

GameRun PlayActivityRoom(GameHome& home) { return PlayActivityScript(home, "activity-room.txt", kWholeScriptFrames, 60); }

// game/input/activity-six-step.txt played whole: the singer, the bouncer
// and the inflater as activity-characters.txt plays them (its events, to
// 79.5 s), then the relay, the puzzle and the show. One run, with a
// screenshot every 30 frames, serves the tests of its characters and of
// the whole activity.
GameRun PlaySixStepScript(GameHome& home) { return PlayActivityScript(home, "activity-six-step.txt", 7500, 30); }

// The "Activity Step Done" lines of the analytics, in the order written.
std::vector<std::string> StepDoneLines(const std::string& analytics)
{
    std::vector<std::string> lines;
    for (size_t at = analytics.find("\"Activity Step Done\""); at != std::string::npos; at = analytics.find("\"Activity Step Done\"", at + 1))
        lines.push_back(analytics.substr(at, analytics.find('\n', at) - at));
    return lines;
}

// The number of lines of one analytics event that hold the text.
size_t EventLines(const std::string& analytics, const std::string& event, const std::string& text)
{
    size_t lines = 0;
    for (size_t at = analytics.find(event); at != std::string::npos; at = analytics.find(event, at + 1))
    {
        const size_t begin = analytics.rfind('\n', at), end = analytics.find('\n', at);
        const std::string line = analytics.substr(begin == std::string::npos ? 0 : begin, end == std::string::npos ? std::string::npos : end - begin);
        if (line.find(text) != std::string::npos)
            ++lines;
    }
    return lines;
}

// The pixel at the point of the screenshot, as r, g, b.
std::vector<int> PixelAt(const GameRun& run, int frame, int x, int y)
{
    std::vector<int> pixel = ReadRunPixel(run, frame, x, y);
    return pixel.empty() ? std::vector<int>{0, 0, 0} : pixel;
}

std::string Rgb(const std::vector<int>& p) { return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]); }

// The first column from the left of row 300 where the show's dark backdrop
// begins (the wall round it is lighter), or -1 without a screenshot.
int BackdropLeftEdge(const GameRun& run, int frame)
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, rgba, width, height) || height <= 300)
        return -1;
    for (int x = 200; x < width / 2; ++x)
    {
        const uint8_t* p = &rgba[(300 * static_cast<size_t>(width) + x) * 4];
        if (p[0] < 60 && p[1] < 60 && p[2] < 70)
            return x;
    }
    return -1;
}
} // namespace

// Two runs of the room's script give the same log, screenshots, sound and
// save file.
TEST(ActivityRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayActivityRoom(home);
    const GameRun second = PlayActivityRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

TEST(ActivityRoom, TheMachineDeliversTheSixStepActivityWhichRunsToItsEnd)
{
    GameHome home;
    const GameRun run = PlayActivityRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: loading ActivityRoom"));
    // Before the swipe the machine stands in the middle in its variant's
    // colour; after its flight the middle is clear and the
    // activity's first character (the singer, pink too) stands left of it.
    const std::vector<int> machine = PixelAt(run, 240, 512, 384), gone = PixelAt(run, 600, 512, 384);
    const std::vector<int> singer = PixelAt(run, 600, 305, 507), singerBefore = PixelAt(run, 360, 305, 507);
    EXPECT_GT(machine[0], machine[1] + 40) << Rgb(machine);
    EXPECT_LT(gone[0], gone[1] + 15) << Rgb(gone);
    EXPECT_GT(singer[0], singer[1] + 30) << Rgb(singer);
    EXPECT_LT(singerBefore[0], singerBefore[1] + 15) << Rgb(singerBefore);
    // The singer's face disc draws its look's eyes, mouth and rim in dark
    // purple over the look's fill (a plain fill would have none), and its
    // shell, opened round its front as it rests, shows the pink body there
    // until it wakes and the shell shuts over it.
    int features = 0, fill = 0;
    for (int y = 480; y < 502; ++y)
        for (int x = 283; x < 312; ++x)
        {
            const std::vector<int> p = PixelAt(run, 600, x, y);
            features += p[0] < 0x70 && p[1] < 0x40 && p[2] > 0x38 ? 1 : 0;
            fill += p[0] > 0xe0 && p[1] > 0xe0 && p[2] > 0xe0 ? 1 : 0;
        }
    EXPECT_GT(features, 60);
    EXPECT_GT(fill, 60);
    const std::vector<int> opened = PixelAt(run, 540, 300, 476), shut = PixelAt(run, 600, 300, 476);
    EXPECT_GT(opened[0], opened[2] + 30) << Rgb(opened);
    EXPECT_GT(shut[2], shut[0] + 20) << Rgb(shut);
    // The relay's second ball is its slot's yellow with white bands round
    // it (a plain fill would be yellow alone).
    int bands = 0, yellow = 0;
    for (int y = 392; y < 424; ++y)
        for (int x = 432; x < 482; ++x)
        {
            const std::vector<int> p = PixelAt(run, 1500, x, y);
            bands += std::min({p[0], p[1], p[2]}) > 0xe0 ? 1 : 0;
            yellow += p[0] > 0xc0 && p[1] > 0xa0 && p[2] < 0x80 ? 1 : 0;
        }
    EXPECT_GT(bands, 100);
    EXPECT_GT(yellow, 500);
    // Tapped five times, the inflater stands at twice its size (its skin
    // where the small one shows the wall); at the end the activity hides its
    // characters and its tray.
    const std::vector<int> full = PixelAt(run, 840, 449, 508), small = PixelAt(run, 720, 449, 508);
    EXPECT_GT(full[0], full[1] + 30) << Rgb(full);
    EXPECT_LT(small[0], small[1] + 15) << Rgb(small);
    const std::vector<int> after = PixelAt(run, 2460, 305, 507), item = PixelAt(run, 600, 512, 730);
    EXPECT_LT(after[0], after[1] + 15) << Rgb(after);
    EXPECT_GT(item[0], item[2] + 40) << Rgb(item);
    // The show at the last step: the stage tinted in the variant's pink, the
    // zoom items played (the camera zoomed in on them), the flash over the
    // whole view as the variant stops (once the hosts have caught the balls
    // they tossed while presenting), then the figure revealed in the
    // machine's place; the tray display stays under the tray's place.
    const std::vector<int> untinted = PixelAt(run, 2220, 512, 300), tinted = PixelAt(run, 2400, 512, 300);
    EXPECT_LT(untinted[0], untinted[1] + 10) << Rgb(untinted);
    EXPECT_GT(tinted[0], tinted[1] + 30) << Rgb(tinted);
    const std::vector<int> noItem = PixelAt(run, 2220, 325, 235), zoomed = PixelAt(run, 2460, 325, 235);
    EXPECT_LT(noItem[0], 70) << Rgb(noItem); // the bar's back (0.2, 0.2, 0.25)
    EXPECT_GT(zoomed[0], 90) << Rgb(zoomed);
    const std::vector<int> unflashed = PixelAt(run, 2220, 512, 150), flashed = PixelAt(run, 2760, 512, 150);
    // The wall (0.4, 0.36, 0.5) has a little more red than green; the pink
    // flash far more.
    EXPECT_LT(unflashed[0], unflashed[1] + 25) << Rgb(unflashed);
    EXPECT_GT(flashed[0], flashed[1] + 25) << Rgb(flashed);
    const std::vector<int> figure = PixelAt(run, 2940, 512, 400), trayPlace = PixelAt(run, 600, 420, 745), display = PixelAt(run, 2940, 420, 745);
    EXPECT_GT(figure[0], figure[1] + 8) << Rgb(figure);
    EXPECT_GT(trayPlace[2], trayPlace[0]) << Rgb(trayPlace);
    EXPECT_GT(display[0], display[2] + 15) << Rgb(display);
    // The revealed figure carries a part for each activity, tinted in its
    // variant's colour: the contraption's (activity 1) is the blue gem right
    // of the figure's top, shown only while the figure's rig is.
    const auto machinePart = [&run](int frame)
    {
        int blue = 0;
        for (int y = 300; y < 318; ++y)
            for (int x = 552; x < 578; ++x)
            {
                const std::vector<int> p = PixelAt(run, frame, x, y);
                blue += p[2] > p[0] + 80 && p[2] > 180 ? 1 : 0;
            }
        return blue;
    };
    EXPECT_EQ(0, machinePart(2880));
    EXPECT_GT(machinePart(3000), 40);
    // The reveal display's figure, right of its star: the activity starts
    // it as the plain pot (as wide as it is high), and the show reveals the
    // activity's shape, the tall narrow tower (1), in its place, standing
    // higher than the pot and leaving the screen beside its middle clear.
    const auto isFigure = [](const std::vector<int>& p) { return p[0] > 150 && p[0] > p[1] + 60 && p[2] < 110; };
    for (const int x : {540, 552, 565})
        EXPECT_TRUE(isFigure(PixelAt(run, 600, x, 273))) << x << ": " << Rgb(PixelAt(run, 600, x, 273));
    EXPECT_FALSE(isFigure(PixelAt(run, 600, 552, 240))) << Rgb(PixelAt(run, 600, 552, 240));
    for (const int y : {240, 273})
        EXPECT_TRUE(isFigure(PixelAt(run, 2940, 552, y))) << y << ": " << Rgb(PixelAt(run, 2940, 552, y));
    for (const int x : {536, 568})
        EXPECT_FALSE(isFigure(PixelAt(run, 2940, x, 273))) << x << ": " << Rgb(PixelAt(run, 2940, x, 273));
    // As the figure presents, the trio's highlight brightens the second and
    // third creatures' glow shells while their bodies keep the idle colour.
    for (const int x : {512, 730})
    {
        const std::vector<int> body = PixelAt(run, 2880, x, 640), lit = PixelAt(run, 3000, x, 640);
        const std::vector<int> shell = PixelAt(run, 2880, x - 48, 630), glowing = PixelAt(run, 3000, x - 48, 630);
        EXPECT_EQ(Rgb(body), Rgb(lit)) << x;
        EXPECT_GT(glowing[0] + glowing[1], shell[0] + shell[1] + 100) << x << ": " << Rgb(shell) << " then " << Rgb(glowing);
    }
    // The save's flag block: version 0, then ids 1 to 3 in order; the show
    // dismissed the six-step activity, which completed it (id 2 set; the
    // toy character's id 3 follows, which the run plays on to set).
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    const unsigned char block[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 3, 0, 0, 0};
    EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), std::begin(block), std::end(block)));
    // The music's layers (the master's 131 Hz and the layers' 196, 247 and
    // 294 Hz) follow the masks of the steps: the master alone before the
    // activity, then 3, 7, 5 (the inflater's step, until it is full), 13
    // while the relay plays, 9 while the puzzle does and 15, which stays
    // after the end.
    int rate = 0;
    const std::vector<float> left = RecordedLeft(run, rate);
    const struct
    {
        double at;
        int mask;
    } marks[] = {{4.0, 1},   {8.0, 3},   {9.75, 7},  {10.75, 5}, {12.25, 5}, {13.75, 13},
                 {20.0, 13}, {26.0, 13}, {29.0, 9},  {34.0, 9},  {37.0, 15}, {39.0, 15}, {45.0, 15}};
    const double tones[] = {131.0, 196.0, 247.0, 294.0};
    for (const auto& mark : marks)
        for (int layer = 0; layer < 4; ++layer)
        {
            const double level = ToneLevelOver(left, rate, mark.at, tones[layer], 0.25);
            if (mark.mask & (1 << layer))
                EXPECT_GT(level, 0.02) << "layer " << layer << " at " << mark.at;
            else
                EXPECT_LT(level, 0.01) << "layer " << layer << " at " << mark.at;
        }
    // The inflater, the relay, the puzzle and the show are the steps
    // finished rather than skipped: four analytics lines, with the activity
    // and the steps' labels, written before any step of the activity
    // delivered next.
    const std::string analytics = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    const std::vector<std::string> steps = StepDoneLines(analytics);
    ASSERT_GE(steps.size(), 4u) << analytics;
    const char* const labels[] = {"step 3", "step 4", "step 5", "step 6"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(std::string::npos, steps[i].find(std::string("\"activity\":\"SixStepActivity\",\"step\":\"") + labels[i] + "\""))
            << labels[i] << ": " << steps[i];
        EXPECT_EQ(1u, EventLines(analytics, "\"Activity Step Done\"", std::string("\"activity\":\"SixStepActivity\",\"step\":\"") + labels[i] + "\""))
            << labels[i] << analytics;
    }
    EXPECT_EQ(4u, EventLines(analytics, "\"Activity Step Done\"", "\"activity\":\"SixStepActivity\"")) << analytics;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// Home after the six-step activity's show, the machine is swiped on to the
// toy character's look; tapped, it flies over the character, which pops up
// on its stage and plays from its lid to its show (the grown head hands its
// items to the creatures); then both activities' flags are set in the save.
TEST(ActivityRoom, TheMachineThenDeliversTheToyCharacterWhichPlaysToItsShow)
{
    GameHome home;
    const GameRun run = PlayActivityRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    // The character's place is empty until the machine, flying over it in
    // the toy's orange, pops it up; dismissed after its show it is gone,
    // and the machine stands in the middle again in the toy's look.
    const std::vector<int> before = PixelAt(run, 3180, 718, 560), flying = PixelAt(run, 3300, 718, 560);
    const std::vector<int> popped = PixelAt(run, 3360, 718, 560), gone = PixelAt(run, 5040, 718, 560);
    const std::vector<int> machine = PixelAt(run, 5460, 450, 384);
    EXPECT_GT(before[2], before[0]) << Rgb(before);
    EXPECT_GT(flying[0], flying[1]) << Rgb(flying);
    EXPECT_GT(flying[1], flying[2]) << Rgb(flying);
    EXPECT_GT(popped[0], popped[1] + 30) << Rgb(popped);
    EXPECT_GT(popped[1], popped[2] + 30) << Rgb(popped);
    EXPECT_GT(gone[2], gone[0]) << Rgb(gone);
    EXPECT_GT(machine[0], machine[2] + 15) << Rgb(machine);
    EXPECT_GT(machine[1], machine[2]) << Rgb(machine);
    // A finger on the grown head takes the timed launch: the head throws
    // its three items, each to the front of its creature (none there before
    // the launch; all three a second later).
    for (const int x : {287, 512, 737})
    {
        const std::vector<int> empty = PixelAt(run, 4620, x, 675), handed = PixelAt(run, 4740, x, 675);
        EXPECT_FALSE(empty[0] > 200 && empty[1] > 150 && empty[2] < 90) << x << ": " << Rgb(empty);
        EXPECT_TRUE(handed[0] > 200 && handed[1] > 150 && handed[2] < 90) << x << ": " << Rgb(handed);
    }
    // Each creature with its item near takes the trio's lit body colour: its
    // body and its glow shell warm from their idle colours.
    for (const int x : {300, 512, 730})
    {
        const std::vector<int> idle = PixelAt(run, 4620, x, 640), near = PixelAt(run, 4740, x, 640);
        const std::vector<int> shell = PixelAt(run, 4620, x - 48, 630), nearShell = PixelAt(run, 4740, x - 48, 630);
        EXPECT_GT(near[0] + near[1] + near[2], idle[0] + idle[1] + idle[2] + 40) << x << ": " << Rgb(idle) << " then " << Rgb(near);
        EXPECT_GT(nearShell[0] + nearShell[1], shell[0] + shell[1] + 60) << x << ": " << Rgb(shell) << " then " << Rgb(nearShell);
    }
    // Risen to its full height the head's body has ripened from its green
    // to orange, and the bands its chewing rolls up it lie along it.
    int darkest = 255 * 3, brightest = 0;
    for (int y = 446; y <= 498; y += 2)
    {
        const std::vector<int> body = PixelAt(run, 4740, 738, y);
        EXPECT_GT(body[0], body[1] + 60) << y << ": " << Rgb(body);
        EXPECT_GT(body[1], body[2] + 40) << y << ": " << Rgb(body);
        darkest = std::min(darkest, body[0] + body[1] + body[2]);
        brightest = std::max(brightest, body[0] + body[1] + body[2]);
    }
    EXPECT_GT(brightest, darkest * 11 / 10);
    // The flag block: ids 1 to 3, with 2 and 3 set.
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    const unsigned char block[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1};
    EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), std::begin(block), std::end(block)));
    // Every toy step the child finished writes its line: lid, lift, item
    // arrival, feed, timed launch, trio and show.
    const std::string analytics = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    EXPECT_EQ(7u, EventLines(analytics, "\"Activity Step Done\"", "\"activity\":\"ToyCharacter\"")) << analytics;
    EXPECT_EQ(4u, EventLines(analytics, "\"Activity Step Done\"", "\"activity\":\"SixStepActivity\"")) << analytics;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The machine starts hidden (1) and takes the stage spinning (2), showing
// the toy character (variant 3) until the child's swipe turns it to the
// six-step activity; tapped, it flies out (3), and at the end of the flight
// the activity is delivered and starts at its first step; the skip button
// passes the singer and the bouncer, the inflater is tapped full, the
// relay and the puzzle are played and the show ends it. Home again it has
// turned to the toy character (variant 3), which it delivers next; the child plays
// that to its end: held at the timed launch, the grown head throws its
// three items, one to each creature, which takes its own; two seconds of
// all three held end the trio step, and the show brings the machine home
// turned to the contraption, the one activity left to play.
TEST(ActivityRoom, TheMachineAndTheActivityStepThroughTheirStates)
{
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-room.txt";
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "RoomStateProbe", kWholeScriptFrames, run, options));
    std::string seen;
    for (const std::string& line : run.Lines("PROBE room at "))
    {
        const std::string text = line.substr(line.find("PROBE room at ") + 14);
        seen += text.substr(text.find(' ') + 1) + "; ";
    }
    EXPECT_EQ("carousel 1 variant 3 step -1 running 0; carousel 2 variant 3 step -1 running 0; carousel 2 variant 2 step -1 running 0; "
              "carousel 3 variant 2 step -1 running 0; carousel 3 variant 2 step 0 running 1; "
              "carousel 3 variant 2 step 1 running 1; carousel 3 variant 2 step 2 running 1; carousel 3 variant 2 step 3 running 1; "
              "carousel 3 variant 2 step 4 running 1; carousel 3 variant 2 step 5 running 1; carousel 3 variant 2 step 6 running 0; "
              "carousel 3 variant 2 step -1 running 0; carousel 2 variant 3 step -1 running 0; "
              "carousel 3 variant 3 step -1 running 0; carousel 3 variant 3 step 0 running 1; carousel 3 variant 3 step 1 running 1; "
              "carousel 3 variant 3 step 2 running 1; carousel 3 variant 3 step 3 running 1; carousel 3 variant 3 step 4 running 1; "
              "carousel 3 variant 3 step 5 running 1; carousel 3 variant 3 step 6 running 1; carousel 3 variant 3 step 7 running 0; "
              "carousel 3 variant 3 step -1 running 0; carousel 2 variant 1 step -1 running 0; ",
              seen)
        << run.log;
    // The toy's trio: each creature's state and the landing item it holds.
    // Woken empty (1) as the launch ends, the creatures take items 1, 2 and
    // 3 as they land (2, holding), and the trio step ends (the show, 3)
    // once all three have held them for more than two seconds.
    std::vector<std::pair<double, std::string>> trio;
    for (const std::string& line : run.Lines("PROBE trio at "))
    {
        const std::string text = line.substr(line.find("PROBE trio at ") + 14);
        trio.emplace_back(std::stod(text), text.substr(text.find(' ') + 1));
    }
    const auto at = [&](const std::string& what) {
        for (const auto& [time, text] : trio)
            if (text == what)
                return time;
        ADD_FAILURE() << "no trio line " << what;
        return -1.0;
    };
    const double woken = at("1:0 1:0 1:0 ready 0"), first = at("2:1 1:0 1:0 ready 1"), second = at("2:1 2:2 1:0 ready 2");
    const double all = at("2:1 2:2 2:3 ready 3"), shown = at("3:1 3:2 3:3 ready 3");
    EXPECT_LT(woken, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, all);
    EXPECT_LT(all - first, 0.5);
    EXPECT_NEAR(all + 2.0, shown, 0.1);
    // The sixth step runs the show: the variant fades the stage in (1) and
    // is shown (2) while the hosts and creatures present; at the step's end
    // the presentation ends (4), the hosts celebrate (5), the variant stops
    // (6, then 3 until its fades are done), the figure is revealed (7) and
    // the show is over (0) once the figure is done, with the machine home.
    std::string show;
    for (const std::string& line : run.Lines("PROBE show at "))
    {
        const std::string text = line.substr(line.find("PROBE show at ") + 14);
        show += text.substr(text.find(' ') + 1) + "; ";
    }
    const std::string oneShow = "state 2 variant 1 figure 0; state 2 variant 2 figure 0; state 4 variant 2 figure 0; "
                                "state 5 variant 2 figure 0; state 6 variant 2 figure 0; state 6 variant 3 figure 0; state 7 variant 0 figure 2; "
                                "state 0 variant 0 figure 0; ";
    EXPECT_EQ("state 0 variant -1 figure 0; " + oneShow + oneShow, show) << run.log;
    // Each show hides the rest of its activity for the figure's reveal and
    // gives it back once the activity has left: shown again, it is whole.
    const std::vector<std::string> over = run.Lines("PROBE show over renderers off ");
    ASSERT_EQ(2u, over.size()) << run.log;
    for (const std::string& line : over)
    {
        int off = -1, running = -2, of = 0;
        ASSERT_EQ(3, std::sscanf(line.c_str() + line.find("off "), "off %d while running %d of %d", &off, &running, &of)) << line;
        EXPECT_EQ(running, off) << line;
        EXPECT_LT(off, of) << line;
    }
    // The skip button passes the bouncer a second after it jumped in, high
    // in its first jump: it does not hang there but falls to its ground
    // and stands, shown, while the next characters play.
    const std::string passed = ProbeText(run, "bouncer passed at");
    float passedAt = 0.0f, passedY = 0.0f, afterY = 0.0f, afterVy = 1.0f;
    int passedShown = 0, afterShown = 0;
    ASSERT_EQ(3, std::sscanf(passed.c_str(), "%f y %f shown %d", &passedAt, &passedY, &passedShown)) << run.log;
    EXPECT_GT(passedY, 1.0f) << passed;
    ASSERT_EQ(3, std::sscanf(ProbeText(run, "bouncer after the pass").c_str(), "y %f vy %f shown %d", &afterY, &afterVy, &afterShown)) << run.log;
    EXPECT_NEAR(0.47f, afterY, 1e-3f) << run.log;
    EXPECT_EQ(0.0f, afterVy) << run.log;
    EXPECT_EQ(1, afterShown) << run.log;
    // The skip button passes the singer in its first round, still resting
    // from the tap on the host near it: it does not freeze there but wakes,
    // sings the round's rhythm, shown, to the child's turn, its pad rising,
    // and listens there for taps that no longer reach it.
    float singerPassedAt = 0.0f, singerStateTime = 0.0f;
    int singerPassedState = 0, singerShown = 0;
    ASSERT_EQ(4, std::sscanf(ProbeText(run, "singer passed at").c_str(), "%f state %d stateTime %f shown %d", &singerPassedAt, &singerPassedState,
                             &singerStateTime, &singerShown))
        << run.log;
    EXPECT_GE(singerPassedState, 1);
    EXPECT_LE(singerPassedState, 3);
    EXPECT_EQ(1, singerShown);
    const std::vector<std::string> singerAfter = run.Lines("PROBE singer after the pass at ");
    ASSERT_FALSE(singerAfter.empty()) << run.log;
    std::string singerStates;
    for (const std::string& line : singerAfter)
        singerStates += line.substr(line.find(" state ") + 7, 1);
    EXPECT_EQ("234", singerStates) << run.log;
    float listenedAt = 0.0f, padTimer = -1.0f;
    int listening = 0, singerRound = -1, singing = 1;
    ASSERT_EQ(5, std::sscanf(singerAfter.back().c_str() + singerAfter.back().find("at "), "at %f state %d round %d singing %d pad %f", &listenedAt,
                             &listening, &singerRound, &singing, &padTimer))
        << singerAfter.back();
    EXPECT_EQ(4, listening) << run.log;
    EXPECT_EQ(0, singerRound);
    EXPECT_EQ(0, singing);
    EXPECT_GE(padTimer, 0.0f);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// What a child sees come out of the machine: the activity grows out of
// nothing at its place as the machine fades into it, overshoots a little
// and settles at its own size, with no jump on the way. The six-step
// activity is the room script's first; the contraption is the one the
// machine turns to by itself some seconds after a swipe, and a tap then
// brings it.
// The machine is lit as the round drum it is however the swipe has turned
// it: from the swipe to the launch's first frame its face shows the
// six-step variant's pink, darker toward its left edge. (Without normals its
// drum took whatever normal the draw before left: one flat colour all over,
// nearly black after the swipe.)
TEST(ActivityRoom, TheMachineIsLitAsARoundDrumAfterTheSwipeTurnsIt)
{
    GameHome home;
    const GameRun run = PlayActivityRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    for (int frame : {300, 360, 420})
    {
        SCOPED_TRACE(frame);
        const std::vector<int> middle = PixelAt(run, frame, 512, 384), left = PixelAt(run, frame, 440, 384);
        EXPECT_GT(middle[0], 150) << Rgb(middle);
        EXPECT_GT(middle[0], middle[1] + 80) << Rgb(middle);
        EXPECT_GT(middle[0], left[0] + 15) << Rgb(middle) << " beside " << Rgb(left);
    }
}

TEST(ActivityRoom, EachActivityPopsUpAtItsPlaceAsTheMachineFadesIntoIt)
{
    const std::string swipe = "4.00 began 0 512 384\n4.05 moved 0 560 384\n4.10 moved 0 640 386\n4.15 moved 0 720 388\n4.20 ended 0 720 388\n";
    const struct
    {
        int activity;
        std::string script;
        int frames;
    } cases[] = {{2, swipe + "7.00 began 1 512 384\n7.10 ended 1 512 384\n", 540},
                 {1, swipe + "16.00 began 1 512 384\n16.10 ended 1 512 384\n", 1080}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.activity);
        GameHome home;
        GameRun run;
        ASSERT_TRUE(PlayRoomScriptWithProbe(home, "ActivityRoom", "level10", "ActivityArrivalProbe", c.script, c.frames, run));
        std::vector<double> shown;
        int withoutStage = 0;
        for (const std::string& line : run.Lines("PROBE arrival at "))
        {
            int id = 0, active = 0, parent = 0;
            double at = 0.0, launch = 0.0, scale = 0.0;
            ASSERT_EQ(6, std::sscanf(line.c_str() + line.find("at "), "at %lf id %d launch %lf active %d parent %d scale %lf", &at, &id, &launch,
                                     &active, &parent, &scale))
                << line;
            EXPECT_EQ(c.activity, id) << line;
            withoutStage += parent ? 0 : 1;
            if (active)
                shown.push_back(scale);
        }
        EXPECT_EQ(0, withoutStage) << "frames of the launch with nothing to pop";
        ASSERT_GT(shown.size(), 10u) << run.log;
        EXPECT_LT(shown.front(), 0.2);
        EXPECT_GT(*std::max_element(shown.begin(), shown.end()), 1.05);
        EXPECT_NEAR(1.0, shown.back(), 0.01);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_LT(std::fabs(shown[i] - shown[i - 1]), 0.35) << "frame " << i << " of the pop";
        EXPECT_EQ(0, run.Count("Exception")) << run.log;
    }
}

namespace
{
// The hosts' display items on the shelves over their heads, in the order
// contraption (1), six-step activity (2), toy character (3): the first
// host's row runs left to right, the mirrored second host's right to left.
struct DisplayItemAt
{
    int x, y;
};
constexpr DisplayItemAt kHostItems[2][3] = {{{93, 377}, {129, 377}, {165, 377}}, {{930, 377}, {894, 377}, {858, 377}}};

// An item glowing in its activity's colour: the contraption's blue, the
// six-step activity's pink, the toy character's orange.
bool GlowsInItsColour(int activity, const std::vector<int>& p)
{
    switch (activity)
    {
    case 1: return p[2] > 200 && p[2] > p[0] + 80 && p[1] > p[0] + 40;
    case 2: return p[0] > 200 && p[0] > p[1] + 60 && p[2] > p[1] + 30;
    default: return p[0] > 200 && p[0] > p[1] + 40 && p[1] > p[2] + 60;
    }
}

// A locked item: a dim shade of its colour.
bool IsDim(const std::vector<int>& p) { return std::max({p[0], p[1], p[2]}) < 90; }

// Pixels in the pale yellow of the room's sparkles (the unlock burst's
// particles) round a host's shelf.
int ShelfSparkles(const GameRun& run, int frame, int host)
{
    int sparkles = 0;
    const int left = host == 0 ? 30 : 790;
    for (int y = 320; y < 372; ++y)
        for (int x = left; x < left + 200; ++x)
        {
            const std::vector<int> p = PixelAt(run, frame, x, y);
            sparkles += p[0] > 200 && p[1] > 180 && p[2] > 90 ? 1 : 0;
        }
    return sparkles;
}

// Which items of both hosts glow in a screenshot, as "host: 1 2 3" with a
// dot for a dim item and ? for neither.
std::string LitItems(const GameRun& run, int frame)
{
    std::string out;
    for (int host = 0; host < 2; ++host)
    {
        out += host ? " | " : "";
        for (int item = 0; item < 3; ++item)
        {
            const std::vector<int> p = PixelAt(run, frame, kHostItems[host][item].x, kHostItems[host][item].y);
            out += std::string(item ? " " : "") + (GlowsInItsColour(item + 1, p) ? std::to_string(item + 1) : IsDim(p) ? "." : "?(" + Rgb(p) + ")");
        }
    }
    return out;
}
} // namespace

// Each host lights the display item of the activity the machine delivered
// when it celebrates it at the end of the show: the six-step activity's
// pink item, later the toy character's orange one, the others staying dim.
// Started again from the save, the room shows the unlocked items lit at
// once, with no burst over the shelves.
TEST(ActivityRoom, TheHostsLightTheDisplayItemOfEachActivityDeliveredAndTheSaveKeepsThemLit)
{
    GameHome home;
    const GameRun run = PlayActivityRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(". . . | . . .", LitItems(run, 600));
    EXPECT_EQ(". 2 . | . 2 .", LitItems(run, 3000));
    EXPECT_EQ(". 2 3 | . 2 3", LitItems(run, 5460));
    GamePlayOptions again;
    std::string error;
    again.bundle = GameBundleStartingIn("ActivityRoom", error);
    ASSERT_FALSE(again.bundle.empty()) << error;
    again.frames = 240;
    again.screenshotEvery = 6;
    again.screenshotFrom = 126;
    const GameRun restored = home.Play(again);
    ASSERT_EQ(0, restored.status) << restored.output;
    // The room shows from frame 126 as it fades in; by 150 the items the
    // save holds are lit and stay so, and no burst sparkles over a shelf:
    // no more of their colour there than the first run showed before any
    // unlock (the first host's yellow ball stands at its shelf's end).
    for (int frame = 150; frame <= 240; frame += 30)
        EXPECT_EQ(". 2 3 | . 2 3", LitItems(restored, frame)) << frame;
    for (int host = 0; host < 2; ++host)
    {
        const int resting = ShelfSparkles(run, 600, host);
        for (int frame = 150; frame <= 240; frame += 6)
            EXPECT_LE(ShelfSparkles(restored, frame, host), resting) << "host " << host + 1 << " at " << frame;
    }
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_EQ(0, restored.Count("Exception")) << restored.log;
}

// A host presents with kind 0 and tosses its ball (the present animation's
// event): the ball springs to its catch point and waits there; a frame of
// no length leaves it and its velocity as they were. At the end of the
// presentation it flies home along the return curve (0.8 s), vanishes in
// the hand, and the host plays its catch, no longer waiting.
TEST(ActivityRoom, AHostTossesItsBallAndFetchesItBack)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "HostFetchProbe", 420, run));
    std::string seen;
    for (const std::string& line : run.Lines("PROBE fetch "))
        seen += line.substr(line.find("PROBE fetch ") + 12) + "; ";
    EXPECT_NE(std::string::npos, seen.find("thrown state 1 active 1 waiting 1 pending 1; ")) << seen;
    EXPECT_NE(std::string::npos, seen.find("zero frame moved 0.000 velocity kept 1 finite 1; returning state 2; ")) << seen;
    EXPECT_NE(std::string::npos, seen.find("home after 0.8")) << seen;
    EXPECT_NE(std::string::npos, seen.find("active 0 waiting 0")) << seen;
    const size_t off = seen.find("caught out off ");
    ASSERT_NE(std::string::npos, off) << seen;
    EXPECT_LT(std::stof(seen.substr(off + 15)), 0.05f) << seen;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The inflater takes a touch only on its body (the finger's point at depth
// 0 closer than 5 units to it, the depth counted), adds one step a touch up to
// its five and no further, leaves a second finger alone while one is held,
// finishes once after waiting a second at full size (then its squash, which
// bulges it from its full size along the squash curve),
// with one step and a size curve without keys keeps a finite size, and
// shown again after its finish is not finished.
TEST(ActivityRoom, TheInflaterGrowsStepByStepToItsFullSizeAndFinishesOnce)
{
    const int frames = 400;
    GamePlayOptions options;
    // Every frame from long before the finish's shake (player frames 323 to
    // 336) to the end: the backdrop stands at rest from frame 140 on.
    options.screenshotEvery = 1;
    options.screenshotFrom = 240;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "InflaterProbe", frames, run, options));
    const std::vector<std::string> taps = run.Lines("PROBE inflater taps ");
    ASSERT_EQ(1u, taps.size()) << run.log;
    EXPECT_NE(std::string::npos, taps[0].find("taps 0 0 1c 2c 3c 4c 5c 5c 5c | held 1 second taken 0 step 5 -> 5")) << taps[0];
    const std::vector<std::string> finished = run.Lines("PROBE inflater finished after ");
    ASSERT_EQ(1u, finished.size()) << run.log;
    EXPECT_NE(std::string::npos, finished[0].find("finishing 1")) << finished[0];
    // The finish squashes it from the size it had then, as far as its curve
    // goes (1.15 wide, 0.85 high) and no further frame after frame.
    float widest = 0.0f, flattest = 0.0f;
    ASSERT_EQ(2, std::sscanf(finished[0].c_str() + finished[0].find("widest "), "widest %f flattest %f", &widest, &flattest)) << finished[0];
    EXPECT_NEAR(1.15f, widest, 0.02f) << finished[0];
    EXPECT_NEAR(0.85f, flattest, 0.02f) << finished[0];
    EXPECT_EQ(1, run.Count("PROBE inflater one step step 1 scale finite 1")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE inflater shown again finished 0")) << run.log;
    // Its finish shakes the room's camera rig for a quarter of a second (15
    // frames): the camera leaves its place by up to half a unit across the
    // view, less and less, and is back exactly at its place once it is over.
    int finish = 0;
    ASSERT_EQ(1, std::sscanf(finished[0].c_str() + finished[0].find("frame "), "frame %d", &finish)) << finished[0];
    std::vector<std::pair<int, double>> offsets;
    double restX = 1.0, restY = 0.0;
    for (const std::string& line : run.Lines("PROBE inflater camera frame "))
    {
        int frame = 0, shaking = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        ASSERT_EQ(5, std::sscanf(line.c_str() + line.find("frame "), "frame %d at %lf %lf %lf shaking %d", &frame, &x, &y, &z, &shaking)) << line;
        EXPECT_DOUBLE_EQ(14.0, z) << line;
        if (shaking)
            offsets.emplace_back(frame, std::hypot(x, y - 3.0));
        else
        {
            restX = x;
            restY = y;
        }
    }
    ASSERT_GE(offsets.size(), 14u) << run.log;
    EXPECT_LE(offsets.size(), 16u);
    EXPECT_LE(offsets.front().first, finish + 2);
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        EXPECT_LE(offsets[i].second, 0.5 + 1e-3) << offsets[i].first;
        if (i < 4)
            early = std::max(early, offsets[i].second);
        if (i + 4 >= offsets.size())
            late = std::max(late, offsets[i].second);
    }
    EXPECT_GT(early, 0.25);
    EXPECT_LT(late, early * 0.5);
    EXPECT_DOUBLE_EQ(0.0, restX);
    EXPECT_DOUBLE_EQ(3.0, restY);
    // On screen the shake moves the whole picture: once the room is shown,
    // the show backdrop's left edge (a still object on the back wall) leaves
    // its column for one run of as many frames as the shake lasts, by
    // several pixels but less than the half unit's 30, and comes back to it.
    // (The screenshots count the player's frames, which run ahead of the
    // room's frame count in the probe's lines.)
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    EXPECT_FALSE(ReadRunScreenshot(run, options.screenshotFrom - 1, rgba, width, height));
    EXPECT_TRUE(ReadRunScreenshot(run, options.screenshotFrom, rgba, width, height));
    std::vector<int> edges;
    for (int frame = 1; frame <= frames; ++frame)
        edges.push_back(BackdropLeftEdge(run, frame));
    const int rest = edges.back();
    EXPECT_GT(rest, 240);
    int first = -1, last = -1, moved = 0, farthest = 0;
    for (size_t i = std::find(edges.begin(), edges.end(), rest) - edges.begin(); i < edges.size(); ++i)
        if (edges[i] != rest)
        {
            first = first < 0 ? static_cast<int>(i) : first;
            last = static_cast<int>(i);
            ++moved;
            farthest = std::max(farthest, std::abs(edges[i] - rest));
        }
    EXPECT_GE(moved, 14) << rest;
    EXPECT_LE(moved, 16) << rest;
    EXPECT_EQ(moved, last - first + 1);
    EXPECT_GT(farthest, 8);
    EXPECT_LT(farthest, 30);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// Shown above the first creature, the showcase figure's copy keeps its
// pale pink until the figure morphs; then, within the morph's half second,
// it turns to the morph's gold and stays so.
TEST(ActivityRoom, TheFigureCopyTurnsToItsMorphColourAsTheFigureMorphs)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", "FigureMorphProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.frames = 420;
    options.screenshotEvery = 10;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_EQ(1u, run.Lines("PROBE morph started frame ").size()) << run.log;
    // The pixels of the copy's colours where it stands above the creature.
    const auto count = [&](int frame, bool gold)
    {
        int n = 0;
        for (int y = 462; y < 526; y += 2)
            for (int x = 276; x < 322; x += 2)
            {
                const std::vector<int> p = PixelAt(run, frame, x, y);
                n += gold ? (p[0] > p[2] + 60 && p[1] > p[2] + 50) : (p[0] > p[1] + 15 && p[2] > p[1] + 10);
            }
        return n;
    };
    int shown = 0, morphed = 0;
    for (int frame = 10; frame <= options.frames; frame += 10)
    {
        const int pink = count(frame, false), gold = count(frame, true);
        if (!shown && pink > 500 && gold == 0)
            shown = frame;
        if (!morphed && gold > 500 && pink == 0)
            morphed = frame;
        if (!shown)
            EXPECT_EQ(0, pink) << frame;
        if (morphed)
            EXPECT_GT(gold, 500) << frame;
    }
    // Shown a second before the morph starts, gold within its half second.
    EXPECT_GT(shown, 0) << run.log;
    EXPECT_GE(morphed, shown + 60);
    EXPECT_LE(morphed, shown + 100);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The bouncer jumps in from height 2 and lands; on the ground a touch 1.5
// beside its body is not taken and a quick tap counts a bounce instead of
// charging; a finger held 0.8 s squashes it and its release launches it;
// thrown sideways it never leaves |x| <= 4.6, turning back at the edges;
// tapped in the air it stops for its bounce squash and then jumps again;
// a pulling finger lifted during its cooldown holds it no more; every
// landing costs energy until it is finished.
TEST(ActivityRoom, TheBouncerChargesJumpsBouncesAndTiresOut)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "BouncerProbe", 1500, run));
    // The number after a name in a probe line (its last use there).
    auto value = [&](const std::string& line, const std::string& name) {
        const size_t at = line.rfind(" " + name + " ");
        return at == std::string::npos ? -999.0 : std::stod(line.substr(at + name.size() + 2));
    };
    auto line = [&](const std::string& what) {
        const std::vector<std::string> lines = run.Lines("PROBE bouncer " + what + " ");
        return lines.empty() ? std::string() : lines[0];
    };
    const std::string shown = line("shown"), tapped = line("tapped"), beside = line("beside");
    ASSERT_FALSE(shown.empty()) << run.log;
    EXPECT_NEAR(2.0, value(shown, "y"), 1e-3);
    EXPECT_EQ(0.0, value(beside, "charge")) << beside;
    EXPECT_EQ(0.0, value(beside, "all")) << beside;
    EXPECT_EQ(1.0, value(tapped, "bounces")) << tapped;
    EXPECT_NEAR(0.47, value(tapped, "y"), 1e-3) << tapped;
    const std::string charged = line("charged");
    EXPECT_NEAR(0.8, value(charged, "charged"), 0.02) << charged;
    EXPECT_LT(value(charged, "squash"), 0.75) << charged;
    const double peak = value(line("jump"), "peak");
    EXPECT_GT(peak, 1.2) << run.log;
    EXPECT_LT(peak, 6.0) << run.log;
    const std::string widest = line("widest");
    EXPECT_LE(value(widest, "widest"), 4.6 + 1e-4) << widest;
    EXPECT_GT(value(widest, "widest"), 4.5) << widest;
    EXPECT_GE(value(widest, "reversals"), 1.0) << widest;
    const std::string air = line("air"), frozen = line("frozen"), rebounced = line("rebounced");
    EXPECT_GT(value(air, "y"), 0.6) << air;
    EXPECT_EQ(0.0, value(frozen, "vy")) << frozen;
    EXPECT_NEAR(value(air, "y"), value(frozen, "y"), 0.3) << frozen;
    EXPECT_GT(value(rebounced, "y"), value(frozen, "y")) << rebounced;
    // A pulling finger lifted while the touches are ignored lets it go: it
    // falls and lands instead of hovering round where the finger was.
    EXPECT_EQ("began 1 left 0", ProbeText(run, "bouncer pull"));
    EXPECT_EQ("1", ProbeText(run, "bouncer after the pull landed"));
    // Each landing costs energy; the last one leaves none and finishes it.
    const std::vector<std::string> landings = run.Lines("PROBE bouncer landed ");
    ASSERT_GE(landings.size(), 4u) << run.log;
    for (size_t i = 1; i < landings.size(); ++i)
        EXPECT_LT(value(landings[i], "energy"), value(landings[i - 1], "energy")) << landings[i];
    EXPECT_LT(value(landings[0], "energy"), 200.0) << landings[0];
    const std::string finished = line("finished");
    ASSERT_FALSE(finished.empty()) << run.log;
    EXPECT_LE(value(finished, "energy"), 0.0) << finished;
    EXPECT_EQ(1.0, value(finished, "finished")) << finished;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The singer's three rhythms tapped back on its pad (input/activity-singer.txt):
// a tap on the singer while it sings sends it back to rest, with one
// startle; the first
// answer has too few taps and the same rhythm is sung again; the others
// have the rhythm's count. The pad comes forward for the child's turn and
// goes back after it; the face turns sad after the wrong answer and happy
// after a right one; after the last round the three rewards fly twice and
// come to rest apart at the wall's top.
TEST(ActivityRoom, TheSingerSingsEachRhythmAndTheChildTapsItBack)
{
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-singer.txt";
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "SingerProbe", kSingerFrames, run, options));
    struct Change
    {
        int state, round, taps, frame;
        double time, padZ, r, g, b;
    };
    std::vector<Change> changes;
    for (const std::string& line : run.Lines("PROBE singer state "))
    {
        Change c{};
        if (std::sscanf(line.c_str() + line.find("state "), "state %d round %d taps %d frame %d time %lf pad %*f %lf face %lf %lf %lf", &c.state,
                        &c.round, &c.taps, &c.frame, &c.time, &c.padZ, &c.r, &c.g, &c.b) == 9)
            changes.push_back(c);
    }
    // The states a round passes through, with the round and the taps the
    // child had given when each began (the recording starts afresh on the
    // child's turn, its taps listed as they come).
    std::string path;
    for (const Change& c : changes)
        path += std::to_string(c.state) + "/" + std::to_string(c.round) + "/" + std::to_string(c.taps) + " ";
    EXPECT_EQ("0/0/0 1/0/0 2/0/0 3/0/0 1/0/0 2/0/0 3/0/0 4/0/0 4/0/1 4/0/2 5/0/2 6/0/2 "
              "1/0/2 2/0/2 3/0/2 4/0/2 4/0/0 4/0/1 4/0/2 4/0/3 5/0/3 6/1/3 "
              "1/1/3 2/1/3 3/1/3 4/1/3 4/1/0 4/1/1 4/1/2 4/1/3 4/1/4 5/1/4 6/2/4 "
              "1/2/4 2/2/4 3/2/4 4/2/4 4/2/0 4/2/1 4/2/2 4/2/3 4/2/4 5/2/4 6/3/4 7/3/4 7/3/4 ",
              path)
        << run.log;
    ASSERT_GE(changes.size(), 12u);
    // Tapped while singing it rests again, first held for its startle,
    // which sounds once: the rest does not startle it again a frame later.
    EXPECT_GT(changes[5].time - changes[4].time, 3.0);
    const std::vector<std::string> startles = run.Lines("PROBE singer startles playing ");
    EXPECT_FALSE(startles.empty()) << run.log;
    for (const std::string& line : startles)
        EXPECT_EQ(std::string::npos, line.find("playing 2 ")) << line;
    // The pad stands 2.4 forward when the child's answer is over, and back
    // once the singer reacts and while it rests.
    for (const Change& c : changes)
    {
        if (c.state == 5)
        {
            EXPECT_NEAR(changes[1].padZ + 2.4, c.padZ, 1e-3) << c.frame;
        }
        else if (c.state == 1 || c.state == 6)
        {
            EXPECT_NEAR(changes[1].padZ, c.padZ, 1e-3) << c.frame;
        }
    }
    // The face after the reaction: sad after the wrong answer, happy after
    // each right one.
    for (size_t i = 1; i < changes.size(); ++i)
        if (changes[i].state == 1 && changes[i - 1].state == 6)
        {
            const bool right = changes[i - 1].round > 0 && changes[i - 1].taps != 2;
            if (right)
                EXPECT_GT(changes[i].g, changes[i].b + 0.3) << changes[i].frame;
            else
                EXPECT_GT(changes[i].b, changes[i].r + 0.2) << changes[i].frame;
        }
    // Two flights of 1.4 s each, the store's fourth and fifth places, then
    // the rewards rest apart at the ledge's height.
    const std::vector<std::string> finished = run.Lines("PROBE singer finished ");
    ASSERT_EQ(1u, finished.size()) << run.log;
    double finishedAt = 0.0;
    int rewardIndex = 0;
    ASSERT_EQ(2, std::sscanf(finished[0].c_str() + finished[0].find("time "), "time %lf rewardIndex %d", &finishedAt, &rewardIndex));
    EXPECT_EQ(5, rewardIndex);
    const auto rewarding = std::find_if(changes.begin(), changes.end(), [](const Change& c) { return c.state == 7; });
    ASSERT_TRUE(rewarding != changes.end());
    EXPECT_NEAR(2.8, finishedAt - rewarding->time, 0.05);
    // Resting, it breathes at the pace of the game clock, its breath growing
    // with the rest: a frame moves its height by a few thousandths at most.
    const std::string restStep = ProbeText(run, "singer rest step");
    ASSERT_FALSE(restStep.empty()) << run.log;
    EXPECT_LT(std::stod(restStep), 0.005) << restStep;
    const std::vector<std::string> rewards = run.Lines("PROBE singer reward ");
    ASSERT_EQ(3u, rewards.size()) << run.log;
    double lastX = 1e9;
    for (const std::string& reward : rewards)
    {
        int id = 0, shown = 0;
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(5, std::sscanf(reward.c_str() + reward.find("reward "), "reward %d at %lf %lf %lf shown %d", &id, &x, &y, &z, &shown)) << reward;
        EXPECT_EQ(1, shown) << reward;
        EXPECT_NEAR(6.8, y, 0.1) << reward;
        EXPECT_LT(x, lastX - 1.0) << reward;
        lastX = x;
    }
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A singer hidden while it listens (passed, then the activity over) keeps
// no tap of that turn: shown again, its next turn's recording starts empty.
TEST(ActivityRoom, TheSingerShownAgainStartsItsTurnWithNoTapOfTheLastShow)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "SingerShownAgainProbe", 240, run));
    EXPECT_EQ("taps before 1 after 0 recording 1", ProbeText(run, "singer shown again")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The singer and the bouncer as the child plays them in the room as it
// ships (input/activity-characters.txt, the first 80 s of the six-step
// script): the singer's rhythms tapped back,
// then the bouncer drops in at the stage's middle. Each finger held on it
// squashes it and its release throws it up; every landing tires it, its
// body dulling from cyan toward grey, and the sixth wears it out (its step
// done, it is reset and cyan again). The inflater comes on and is tapped full, its skin deepening to red. Each
// of the three characters writes its finished step, in turn, before any
// other step.
TEST(ActivityRoom, TheSingerAndTheBouncerArePlayedToTheirEndsAndTheInflaterFollows)
{
    GameHome home;
    const GameRun run = PlaySixStepScript(home);
    ASSERT_EQ(0, run.status) << run.output;
    // The top of the bouncer's cyan head in the stage's middle column, or
    // -1 when it is out of the view.
    auto top = [&](int frame) {
        for (int y = 100; y < 600; ++y)
        {
            const std::vector<int> p = PixelAt(run, frame, 512, y);
            if (p[1] > 120 && p[2] > 120 && p[0] < 130 && p[1] > p[0] + 30)
                return y;
        }
        return -1;
    };
    EXPECT_EQ(-1, top(2880));
    const int rest = top(3000);
    EXPECT_NEAR(450, rest, 4);
    // Held from 50 s, squashed by 51 s; let go, in the air at 52 s.
    EXPECT_GT(top(3060), rest + 3);
    EXPECT_LT(top(3120), rest - 60);
    // The six holds, 4 s apart, each throw it up once; then it stands.
    int jumps = 0;
    bool up = false;
    for (int frame = 3000; frame <= 4800; frame += 30)
    {
        const int y = top(frame);
        if (y >= 0 && y < rest - 60 && !up)
            ++jumps;
        up = y >= 0 && y < rest - 60;
    }
    EXPECT_EQ(6, jumps);
    EXPECT_EQ(rest, top(4470));
    // Fresh, its body is cyan; after five landings, grey with more red than
    // green; finished, it is reset and fresh again. The charge's sparks fly
    // over the body: both are read at the first point no spark covers in
    // either frame (a spark is near white in every channel).
    std::vector<int> fresh, worn;
    for (const auto& [x, y] : {std::pair{512, 500}, std::pair{518, 510}, std::pair{506, 510}})
    {
        fresh = PixelAt(run, 3000, x, y);
        worn = PixelAt(run, 4170, x, y);
        if (std::min({fresh[0], fresh[1], fresh[2]}) < 190 && std::min({worn[0], worn[1], worn[2]}) < 190)
            break;
    }
    EXPECT_GT(fresh[1], fresh[0] + 100) << Rgb(fresh);
    EXPECT_GT(worn[0], worn[1]) << Rgb(worn);
    EXPECT_LT(worn[1], fresh[1] - 60) << Rgb(worn);
    const std::vector<int> reset = PixelAt(run, 4470, 518, 510);
    EXPECT_GT(reset[1], reset[0] + 100) << Rgb(reset);
    // The inflater's place is empty until the bouncer is finished; tapped
    // full, its pink skin has deepened to red.
    const std::vector<int> before = PixelAt(run, 4290, 409, 508), inflater = PixelAt(run, 4380, 409, 508);
    const std::vector<int> full = PixelAt(run, 4680, 409, 508);
    EXPECT_LT(before[0], before[2] + 15) << Rgb(before);
    EXPECT_GT(inflater[0], inflater[1] + 40) << Rgb(inflater);
    EXPECT_LT(full[1], inflater[1] - 40) << Rgb(full);
    const std::string analytics = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    const std::vector<std::string> steps = StepDoneLines(analytics);
    ASSERT_GE(steps.size(), 3u) << analytics;
    const char* const labels[] = {"step 1", "step 2", "step 3"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(std::string::npos, steps[i].find(std::string("\"activity\":\"SixStepActivity\",\"step\":\"") + labels[i] + "\""))
            << labels[i] << ": " << steps[i];
    EXPECT_TRUE(run.Logged("StartupLoader: loading ActivityRoom"));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The door on the left leads to the landing; sent back from there (the
// landing's own door into the room is the landing's), the child comes in
// through the same door: the entrance reacts and the room plays on.
// The six-step activity played whole (game/input/activity-six-step.txt):
// the singer, the bouncer, the inflater, the relay and the block puzzle
// each finished by the child, then the show. Each finished step writes one
// analytics line with the level, the activity and its label, in order, and
// after the show the save's flag block holds the activity's id set.
TEST(ActivityRoom, TheSixStepActivityPlayedWholeWritesALineForEachStepAndSavesItsFlag)
{
    GameHome home;
    const GameRun run = PlaySixStepScript(home);
    ASSERT_EQ(0, run.status) << run.output;
    const std::string analytics = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    EXPECT_EQ(1u, EventLines(analytics, "\"Level Entered\"", "\"level\":\"ActivityRoom\"")) << analytics;
    EXPECT_EQ(6u, EventLines(analytics, "\"Activity Step Done\"", "\"activity\":\"SixStepActivity\"")) << analytics;
    size_t at = 0;
    for (int step = 1; step <= 6; ++step)
    {
        const std::string label = "\"level\":\"ActivityRoom\",\"activity\":\"SixStepActivity\",\"step\":\"step " + std::to_string(step) + "\"";
        const size_t found = analytics.find(label, at);
        ASSERT_NE(std::string::npos, found) << label << "\n" << analytics;
        at = found + label.size();
    }
    EXPECT_EQ(0u, EventLines(analytics, "\"Activity Step Done\"", "\"activity\":\"ToyCharacter\"")) << analytics;
    // The flag block: ids 1 to 3, with only 2 set.
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    const unsigned char block[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 3, 0, 0, 0, 0};
    EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), std::begin(block), std::end(block)));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

TEST(ActivityRoom, TheDoorLeadsToTheLandingAndTheChildComesBackThroughIt)
{
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-room.txt";
    // The one frame read (a screenshot costs as much as thirty frames
    // undrawn).
    options.screenshotEvery = 5880;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "LandingReturnProbe", 5940, run, options));
    const size_t leave = run.log.find("EntranceDoor: entering Landing (scene 6)");
    const size_t back = run.log.find("PROBE landing sends back to ActivityRoom");
    const size_t arrived = run.log.find("ActivityRoomContent: arrived through the door back to Landing");
    ASSERT_NE(std::string::npos, leave) << run.log;
    ASSERT_NE(std::string::npos, back) << run.log;
    ASSERT_NE(std::string::npos, arrived) << run.log;
    EXPECT_LT(leave, back);
    EXPECT_LT(back, arrived);
    // Back in the room: the door's blue on the left, the machine in the
    // middle again, in the contraption's blue (the one variant left to play
    // after the six-step activity and the toy character).
    const std::vector<int> door = PixelAt(run, 5880, 56, 462), machine = PixelAt(run, 5880, 512, 384);
    EXPECT_GT(door[2], door[0] + 30) << Rgb(door);
    EXPECT_GT(machine[2], machine[0] + 20) << Rgb(machine);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

namespace
{
// The loudest 60 ms window of a click at the pitch between the times, and
// the other pitches' levels in that window.
struct ClickPeak
{
    double at = -1.0, level = 0.0, up = 0.0, down = 0.0;
};

ClickPeak LoudestClick(const std::vector<float>& left, int rate, double from, double to, double hz, double upHz, double downHz)
{
    ClickPeak peak;
    for (double t = from; t < to; t += 0.01)
    {
        const double level = ToneLevelOver(left, rate, t, hz, 0.06);
        if (level > peak.level)
            peak = {t, level, ToneLevelOver(left, rate, t, upHz, 0.06), ToneLevelOver(left, rate, t, downHz, 0.06)};
    }
    return peak;
}
} // namespace

// Spun back with a long swipe to the right, the machine clicks its count
// down past zero: the clicks' pitch follows the count's remainder mod 8,
// which is negative below zero (count -1 clicks at PitchFromSemitones(-1)
// = 0.94387 of the click tone, -2 at 0.89090), never wrapping up to 7
// semitones. Its hum (the spin loop, 180 Hz) rises with the speed.
TEST(ActivityRoom, TheMachineClicksDownPastZeroAndHumsHigherWhenFast)
{
    GameHome home;
    const std::string input = home.Root() + "/spin-back.txt";
    {
        std::FILE* f = std::fopen(input.c_str(), "w");
        ASSERT_NE(nullptr, f);
        // Three swipes to the right, each from the machine's left side.
        for (double at : {7.0, 7.35, 7.7})
        {
            std::fprintf(f, "%.2f began 0 424 384\n", at);
            for (int i = 1; i <= 4; ++i)
                std::fprintf(f, "%.2f moved 0 %d 384\n", at + 0.05 * i, 424 + 120 * i);
            std::fprintf(f, "%.2f ended 0 904 384\n", at + 0.25);
        }
        std::fclose(f);
    }
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("ActivityRoom", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = input;
    options.frames = 720;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    int rate = 0;
    const std::vector<float> left = RecordedLeft(run, rate);
    const double click = 1320.0;
    auto pitch = [](int k) { return std::pow(2.0, k / 12.0); };
    // The recording starts with the room, 1.85 s after launch: the swipe is
    // at 5.15 s of it. The start spin clicked once (count 1) before.
    const ClickPeak minus1 = LoudestClick(left, rate, 5.1, 7.0, click * 0.94387, click, click * pitch(-2));
    const ClickPeak minus2 = LoudestClick(left, rate, 5.1, 7.0, click * pitch(-2), click * 0.94387, click * pitch(-3));
    const ClickPeak wrapped = LoudestClick(left, rate, 5.1, 7.0, click * pitch(7), click * pitch(6), click * pitch(5));
    EXPECT_GT(minus1.level, 0.05);
    EXPECT_GT(minus1.level, 3.0 * minus1.up);
    EXPECT_GT(minus1.level, 3.0 * minus1.down);
    EXPECT_GT(minus2.level, 0.05);
    EXPECT_GT(minus2.at, minus1.at);
    EXPECT_LT(wrapped.level, 0.2 * minus1.level);
    // The hum: high (pitch 1.3, 234 Hz) while the swipes spin the machine
    // fast, at the grab's rest spin of 20 afterwards (Lerp(1, 1.3, 20 / 200)
    // = 1.03, 185.4 Hz).
    const double fastHigh = ToneLevelOver(left, rate, 5.15, 234.0, 0.25), restLow = ToneLevelOver(left, rate, 9.0, 185.4, 0.25),
                 restHigh = ToneLevelOver(left, rate, 9.0, 234.0, 0.25);
    EXPECT_GT(fastHigh, 0.04);
    EXPECT_GT(restLow, 0.02);
    EXPECT_LT(restHigh, restLow / 3.0);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A show step without a duration ends on its first active frame: skipped
// past the puzzle (index 4), the activity is at its end on the same frame,
// with the show already started and stopped (state 3 or later); the show
// step (index 5) is never seen running across a frame.
TEST(ActivityRoom, AShowStepWithoutADurationEndsOnItsFirstActiveFrame)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", "ShowStepProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    // The puzzle's script up to its shown board (four skips), then a fifth
    // skip past the puzzle.
    GameHome home;
    std::string script = ReadFileText(std::string(VELMO_GAME_SOURCE) + "/input/activity-puzzle.txt");
    script = script.substr(0, script.find("\n16.00 ") + 1) + "15.00 began 8 935 80\n15.10 ended 8 935 80\n";
    options.input = home.Root() + "/skip-puzzle.txt";
    if (std::FILE* f = std::fopen(options.input.c_str(), "w"))
    {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    options.frames = 1200;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> lines = run.Lines("PROBE show step ");
    ASSERT_EQ(2u, lines.size()) << run.log;
    EXPECT_NE(std::string::npos, lines[0].find("step 4 running 1")) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find("step 6 running 0")) << lines[1];
    const int show = std::stoi(lines[1].substr(lines[1].rfind(" show ") + 6));
    EXPECT_GE(show, 3) << lines[1];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The relay chain after the inflater, on its shelf: the front row's first
// stand is up; each caught and released ball hops on and pops the next
// stand up, a stand not caught in time pops down again. Once the last ball
// has flown the first pad passes on, then each pad in turn; passing the
// second starts the finale, passing the last the end run, whose pad moves
// to the shelf's front and settles; the reward plays once at its marker.
TEST(ActivityRoom, TheRelayPadsPassTheBallDownTheRowAndTheLastRollsToTheFront)
{
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-relay.txt";
    options.screenshotEvery = 30;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "RelayProbe", 2000, run, options));
    // Each pad's states in the order they changed: the first stand up; the
    // first try's second stand is not caught and pops down (1 2 8 0), the
    // first pad bounces back, lands and stands again; the second try
    // catches every stand as it pops up (1 3 4) and each pad waits (5) for
    // the next. The last pad's launch passes the first pad on.
    std::string path;
    for (const std::string& line : run.Lines("PROBE relay pad "))
    {
        int pad = 0, state = 0;
        if (std::sscanf(line.c_str() + line.find("pad "), "pad %d state %d", &pad, &state) == 2)
            path += std::to_string(pad) + ":" + std::to_string(state) + " ";
    }
    EXPECT_EQ("0:0 1:0 2:0 3:0 0:1 0:2 0:3 0:4 1:1 0:5 1:2 1:8 1:0 0:6 0:7 0:0 0:1 0:2 "
              "0:3 0:4 1:1 0:5 1:3 1:4 2:1 1:5 2:3 2:4 3:1 2:5 3:3 3:4 3:5 0:0 1:0 2:0 3:0 ",
              path)
        << run.log;
    // Let drop, the first pad beeps twice (the one push since it last
    // counted, and one), half a second apart, as it lands.
    const std::vector<std::string> beeps = run.Lines("PROBE relay beep time ");
    ASSERT_EQ(2u, beeps.size()) << run.log;
    double beepA = 0, beepB = 0, landed = 0;
    std::sscanf(beeps[0].c_str() + beeps[0].find("time "), "time %lf", &beepA);
    std::sscanf(beeps[1].c_str() + beeps[1].find("time "), "time %lf", &beepB);
    for (const std::string& line : run.Lines("PROBE relay pad 0 state 7 "))
        if (landed == 0)
            std::sscanf(line.c_str() + line.find("time "), "time %lf", &landed);
    EXPECT_NEAR(landed, beepA, 1e-3);
    EXPECT_NEAR(0.5, beepB - beepA, 0.02);
    // Passed on in order: the first as the last ball has flown 0.6 s, the
    // second 3 s later than the others follow (its extra wait, the 0.2 s
    // delay and 0.6 of the 0.8 s travel); the second starts the finale, the
    // last the end run, which ends 1.5 s later with the reward.
    std::vector<double> passed;
    for (const std::string& line : run.Lines("PROBE relay pad "))
        if (line.find(" passed on time ") != std::string::npos)
        {
            int pad = -1, body = -1;
            double at = 0;
            ASSERT_EQ(3, std::sscanf(line.c_str() + line.find("pad "), "pad %d passed on time %lf body %d", &pad, &at, &body)) << line;
            EXPECT_EQ(static_cast<int>(passed.size()), pad) << line;
            EXPECT_EQ(0, body) << line;
            passed.push_back(at);
        }
    ASSERT_EQ(4u, passed.size()) << run.log;
    double lastCaught = 0, finale = 0, endRun = 0, finished = 0;
    for (const std::string& line : run.Lines("PROBE relay pad 3 state 3 "))
        std::sscanf(line.c_str() + line.find("time "), "time %lf", &lastCaught);
    EXPECT_NEAR(0.6, passed[0] - lastCaught, 0.02);
    EXPECT_NEAR(3.0 + 0.2 + 0.48, passed[1] - passed[0], 0.02);
    EXPECT_NEAR(0.2 + 0.48, passed[2] - passed[1], 0.02);
    EXPECT_NEAR(0.2 + 0.48, passed[3] - passed[2], 0.02);
    const std::vector<std::string> finaleLines = run.Lines("PROBE relay finale time "), endLines = run.Lines("PROBE relay end run time ");
    ASSERT_EQ(1u, finaleLines.size()) << run.log;
    ASSERT_EQ(1u, endLines.size()) << run.log;
    std::sscanf(finaleLines[0].c_str() + finaleLines[0].find("time "), "time %lf", &finale);
    std::sscanf(endLines[0].c_str() + endLines[0].find("time "), "time %lf", &endRun);
    EXPECT_DOUBLE_EQ(passed[1], finale);
    EXPECT_DOUBLE_EQ(passed[3], endRun);
    // The last pad came to the end point and settled to the shelf (plus its
    // finale wobble, added twice); the reward shows at its marker.
    const std::vector<std::string> done = run.Lines("PROBE relay finished ");
    ASSERT_EQ(1u, done.size()) << run.log;
    double last[3], end[2], drop = 0, reward[3], marker[3];
    int shown = 0;
    ASSERT_EQ(13, std::sscanf(done[0].c_str() + done[0].find("time "), "time %lf last %lf %lf %lf end %lf %lf drop %lf reward %d %lf %lf %lf marker %lf %lf %lf",
                              &finished, &last[0], &last[1], &last[2], &end[0], &end[1], &drop, &shown, &reward[0], &reward[1], &reward[2],
                              &marker[0], &marker[1], &marker[2]) - 1)
        << done[0];
    EXPECT_NEAR(1.5, finished - endRun, 0.02);
    EXPECT_NEAR(end[0], last[0], 1e-3);
    EXPECT_NEAR(end[1], last[2], 1e-3);
    EXPECT_NEAR(drop, last[1], 0.25);
    EXPECT_EQ(1, shown);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(marker[k], reward[k], 1e-3);
    // On screen (the screenshots run about 114 frames ahead of the game's
    // frame count): the first white stand appears on the shelf when the
    // relay shows; the reward's yellow star over the shelf's middle once
    // the last pad has settled.
    const std::vector<int> noStand = PixelAt(run, 900, 340, 440), stand = PixelAt(run, 960, 340, 440);
    const std::vector<int> noReward = PixelAt(run, 1740, 512, 355), star = PixelAt(run, 1770, 512, 355);
    EXPECT_LT(noStand[0], 150) << Rgb(noStand); // the wall (0.4, 0.36, 0.5)
    EXPECT_GT(stand[0], 200) << Rgb(stand);
    EXPECT_GT(stand[2], 80) << Rgb(stand);
    EXPECT_LT(noReward[0], 60) << Rgb(noReward);
    EXPECT_GT(star[0], star[2] + 60) << Rgb(star);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The block puzzle played from its script: shown after the four skips,
// each tap on the tower's right pushes the block at the marker out and the
// tower turns the next one to it; the early tap during a turn is ignored.
// With one block left the countdown runs its two seconds, the dropper
// carries the cap to the farthest relay row, the reward plays once and the
// step after it (the tray show) begins as the board hides.
TEST(ActivityRoom, TheBlockPuzzleTurnsEachBlockToTheMarkerAndRewardsTheLastOne)
{
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-puzzle.txt";
    options.screenshotEvery = 30;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "PuzzleRoomProbe", 1700, run, options));
    std::string lines;
    for (const std::string& line : run.Lines("PROBE puzzle "))
        lines += line.substr(line.find("puzzle ")) + "\n";
    // Game time runs 1.91 s behind the script's: the pushes land at 14.09,
    // 15.09, 16.09 and 17.09; the tower's turn ends 0.44 s after each.
    EXPECT_EQ("puzzle found 1 blocks 5\n"
              "puzzle shown time 12.09 marker 1 at 0\n"
              "puzzle out 0 time 12.09\n"
              "puzzle at marker 0 time 12.09\n"
              "puzzle out 1 time 14.09\n"
              "puzzle at marker 1 time 14.53\n"
              "puzzle out 2 time 15.09\n"
              "puzzle at marker 2 time 15.53\n"
              "puzzle out 3 time 16.09\n"
              "puzzle at marker 3 time 16.53\n"
              "puzzle out 4 time 17.09\n"
              "puzzle countdown time 17.09\n"
              "puzzle at marker 4 time 17.53\n"
              "puzzle drop time 19.08\n"
              "puzzle reward time 20.28 cap at target 1\n"
              "puzzle out 0 time 24.28\n"
              "puzzle at marker 0 time 24.28\n"
              "puzzle hidden time 24.28 step 6\n",
              lines)
        << run.log;
    // On screen (the screenshots run about 114 frames ahead of the game's
    // frame count): the reward's yellow star over the tower, on the dark
    // display, once the dropper is done.
    const std::vector<int> noReward = PixelAt(run, 1320, 615, 403), star = PixelAt(run, 1350, 615, 403);
    EXPECT_GT(star[0], noReward[0] + 40) << Rgb(noReward) << " then " << Rgb(star);
    EXPECT_GT(star[0], star[2] + 25) << Rgb(star);
    // The board's cell lies under the marker: the block standing on it glows
    // yellow, the others keep the board's brown. Before the board shows there
    // is none; shown, the first block glows whole at the cell and nowhere
    // else; after each push the next block at the cell glows (the pushed
    // one, in front of it now, hides most of it).
    const auto yellow = [&](int frame, bool atCell)
    {
        int n = 0;
        for (int y = 440; y < 580; ++y)
            for (int x = 500; x < 780; ++x)
            {
                if ((x >= 660 && x < 712 && y >= 470 && y < 570) != atCell)
                    continue;
                const std::vector<int> p = PixelAt(run, frame, x, y);
                n += p[0] > 240 && p[1] > 215 && p[2] < 110 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(0, yellow(840, true));
    EXPECT_GT(yellow(900, true), 1000);
    EXPECT_EQ(0, yellow(900, false));
    for (const int frame : {1020, 1140, 1260})
    {
        EXPECT_GT(yellow(frame, true), 100) << frame;
        EXPECT_EQ(0, yellow(frame, false)) << frame;
    }
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}


// The settled room, left alone, makes no managed garbage: over 30 s the
// heap does not grow by one of the collector's 4 KiB blocks (a spinner that
// made its blend property's name every frame grew it by 250 bytes a frame,
// the frame-rate graph's name for each upload by 9), and no behaviour's
// update, run 400 times over, leaves any.
TEST(ActivityRoom, TheSettledRoomsFramesMakeNoManagedGarbage)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "AllocationProbe", 2700, run));
    const std::vector<std::string> frames = run.Lines("PROBE alloc frames ");
    ASSERT_EQ(1u, frames.size()) << run.log;
    const std::string counted = frames[0].substr(frames[0].find("frames ") + 7);
    EXPECT_GE(std::stoi(counted), 1700) << frames[0];
    const double perFrame = std::stod(frames[0].substr(frames[0].find("per frame ") + 10));
    EXPECT_EQ(0.0, perFrame) << frames[0];
    EXPECT_EQ(1, run.Count("PROBE alloc shares done")) << run.log;
    for (const std::string& line : run.Lines("PROBE alloc share "))
        ADD_FAILURE() << line;
}

}  // namespace activity_room_play_tests
