// The mixing room played from a bundle whose boot scene loads it, by its
// input script on the virtual clock: three pours, the lever held until the
// vessel is empty, two more pours and the lever again, one more and the
// lever, one left in the vessel; two balloons thrown at the creature, out
// through the door to the corridor and back in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"
#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using RoomProbes::Probed;

// The room played with a probe by an input script written into the home.
bool PlayRoomScript(GameHome& home, const char* script, const char* probe, int frames, GameRun& run)
{
    return PlayRoomScriptWithProbe(home, "MixingRoom", "level7", probe, script, frames, run);
}

GameRun PlayMixingRoom(GameHome& home, bool withInput = true, int frames = 2820)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("MixingRoom", "level7", "MixingRoomProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    if (withInput)
        options.input = std::string(VELMO_GAME_SOURCE) + "/input/mixing-room.txt";
    options.frames = frames;
    options.screenshotEvery = 30;
    return home.Play(options);
}

// The hue of a screenshot pixel among the room's liquids.
std::string Hue(const std::vector<int>& p)
{
    if (p.size() != 3)
        return "none";
    return p[2] > p[0] + 40 && p[0] > p[1] + 30   ? "violet"
           : p[2] > p[0] + 20 && p[2] > p[1] + 20 ? "blue"
           : p[0] > p[1] + 20 && p[2] > p[1] + 10 ? "berry"
           : p[0] > p[2] + 20 && p[1] > p[2] + 20 ? "sun"
           : p[0] > p[1] + 30 && p[0] > p[2] + 30 ? "red"
                                                   : "other";
}

// Which of eight points round a fan's hub show a blade ('#') rather than
// the wall above it ('.'), in one screenshot.
std::string BladeSignature(const GameRun& run, int frame, int x, int y)
{
    const std::vector<int> wall = ReadRunPixel(run, frame, x, y - 70);
    std::string signature;
    for (int k = 0; k < 8; ++k)
    {
        const double a = k * 3.14159265358979 / 4.0;
        const std::vector<int> p = ReadRunPixel(run, frame, x + static_cast<int>(std::lround(30.0 * std::cos(a))),
                                                y - static_cast<int>(std::lround(30.0 * std::sin(a))));
        if (p.size() != 3 || wall.size() != 3)
            return "none";
        const int difference = std::abs(p[0] - wall[0]) + std::abs(p[1] - wall[1]) + std::abs(p[2] - wall[2]);
        signature += difference > 60 ? '#' : '.';
    }
    return signature;
}

// The violet pixels (only the guide's arrow is violet) in the band under
// the head of the balloon line, in the machine's view.
int VioletUnderTheHead(const GameRun& run, int frame)
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, rgba, width, height) || width < 600 || height < 220)
        return -1;
    int count = 0;
    for (int y = 100; y <= 200; ++y)
        for (int x = 490; x <= 570; ++x)
        {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            count += Hue({p[0], p[1], p[2]}) == "violet" ? 1 : 0;
        }
    return count;
}

// Whether a screenshot pixel shows a splash mark in the drips' pale colour
// (0.85, 0.9, 0.95), whichever liquid was poured.
bool DripColoured(const std::vector<int>& p)
{
    constexpr int kDrip[3] = {217, 230, 242};
    return p.size() == 3 && std::abs(p[0] - kDrip[0]) <= 30 && std::abs(p[1] - kDrip[1]) <= 30 && std::abs(p[2] - kDrip[2]) <= 30;
}

// Where the head of the balloon line shows (the window's top middle).
constexpr int kBalloonOnScreen[2] = {571, 88};
// Where the left drips' splash mark stands (left of the machine's base).
constexpr int kSplashMarkOnScreen[2] = {374, 573};

TEST(MixingRoom, EachPourFillsTheVesselInItsColourAndTheRecipeComesBackWithTheChild)
{
    GameHome home;
    const GameRun run = PlayMixingRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    // Water, then berry, then sun: a fifth of the vessel each, one bubble
    // per pour, the colour most of the way to the latest liquid's (each
    // frame of the pour blends a fifteenth: 0.87 of the way after 30).
    const std::vector<std::string> pours = run.Lines("PROBE mix poured");
    ASSERT_EQ(7u, pours.size()) << run.log;
    EXPECT_NE(std::string::npos, pours[0].find("fill 0.20 colour 0.28 0.55 0.95 1.00 recipe \"Water\" code 2 bubbles 1")) << pours[0];
    EXPECT_NE(std::string::npos, pours[1].find("fill 0.40 colour 0.69 0.20 0.51 1.00 recipe \"Water + Berry\" code 17 bubbles 2")) << pours[1];
    EXPECT_NE(std::string::npos, pours[2].find("fill 0.60 colour 0.96 0.74 0.20 1.00 recipe \"Water + Berry + Sun\" code 17 bubbles 3"))
        << pours[2];
    // The three jars of the intro hop one after another (the play curve
    // passes 0, 0.5 and 1 over 1.5 s), on each arrival, once the room's
    // guide is ready: the fade-in has cleared (a little over half a second
    // after the room's first frame, where the restore starts the intro), and
    // the frame it is ready in already plays the first.
    const std::vector<std::string> intro = run.Lines("PROBE mix intro item");
    ASSERT_EQ(6u, intro.size()) << run.log;
    EXPECT_NE(std::string::npos, intro[0].find("item 0 at 0.59 state 2")) << intro[0];
    EXPECT_NE(std::string::npos, intro[1].find("item 1 at 1.32 state 2")) << intro[1];
    EXPECT_NE(std::string::npos, intro[2].find("item 2 at 2.07 state 0")) << intro[2];
    EXPECT_NE(std::string::npos, intro[5].find("item 2 at 2.07 state 0")) << intro[5];
    // A pour's splash shakes the room: the jars, the first hardest, and the
    // balloon pump.
    EXPECT_EQ("1.00 0.60 0.20 strength in [0.5, 1] 1 pump shaking 1", Probed(run, "mix shake shares")) << run.log;
    // Each pour's end rings the vessel (filled, at the pitch of the fill:
    // 0.8 to 1.4 over the fill fraction).
    const std::vector<std::string> rings = run.Lines("PROBE mix vessel sound");
    ASSERT_EQ(7u, rings.size()) << run.log;
    EXPECT_NE(std::string::npos, rings[0].find("Vessel Filled at 2.")) << rings[0];
    EXPECT_NE(std::string::npos, rings[0].find("pitch 0.92")) << rings[0];
    EXPECT_NE(std::string::npos, rings[2].find("pitch 1.16")) << rings[2];
    // The liquid on screen after each pour: blue, then berry, then sun.
    const struct
    {
        int frame;
        const char* hue;
    } shots[] = {{300, "blue"}, {420, "berry"}, {540, "sun"}};
    for (const auto& shot : shots)
    {
        const std::vector<int> p = ReadRunPixel(run, shot.frame, 512, 512);
        ASSERT_EQ(3u, p.size()) << shot.frame;
        EXPECT_EQ(shot.hue, Hue(p)) << "frame " << shot.frame << ": " << p[0] << " " << p[1] << " " << p[2];
    }
    // A tap on the flap lever opens its flap only. The other lever, held,
    // drains 0.6 at 0.2 rising to 0.4 a second over half a second (empty
    // after 1.62 s on the frames) and lets go when the finger lifts (3 s): the recipe is
    // cleared and the three bubbles shrink away.
    EXPECT_NE(std::string::npos, Probed(run, "mix flap").find("opens at") ) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "mix flap").find("lever held 0")) << run.log;
    EXPECT_EQ("3.00 s after the grab, empty after 1.62 s, recipe \"\" bubbles leaving 3", Probed(run, "mix lever let go")) << run.log;
    // The drained gas fills the pump's balloon: the pressure is up 0.2 s
    // after the gas starts, then a unit a second fills it (full after
    // 1.2 s, less a frame); half a second after the gas stops the pump lets
    // it go along the rail into the head of the line, in the gas's colour
    // and with the recipe the vessel held.
    EXPECT_NE(std::string::npos, Probed(run, "mix balloon full").find("1.17 s after the gas")) << run.log;
    // The nozzle under the small balloon glows in the gas's colour while the
    // pressure is up, brighter than the same colour at rest after the
    // release (the green and blue it gains).
    // (Its lower third: the middle third carries the vessel's label.)
    for (int y : {244, 247})
    {
        const std::vector<int> pumping = ReadRunPixel(run, 600, 327, y), resting = ReadRunPixel(run, 900, 327, y);
        ASSERT_EQ(3u, pumping.size());
        ASSERT_EQ(3u, resting.size());
        EXPECT_GT(pumping[1] + pumping[2], resting[1] + resting[2] + 60) << y << ": " << pumping[1] << " " << pumping[2] << " against "
                                                                       << resting[1] << " " << resting[2];
    }
    EXPECT_NE(std::string::npos, Probed(run, "mix balloon 0 leaves the pump").find("recipe \"Water + Berry + Sun\" colour 0.96 0.74 0.20 1.00 fill 1.00"))
        << run.log;
    const std::string arrived = Probed(run, "mix balloon 0 arrives in slot 0");
    EXPECT_NE(std::string::npos, arrived.find("screen 571 88 line 2")) << run.log;
    EXPECT_TRUE(run.Logged("MixRoomContent: a balloon of \"Water + Berry + Sun\" joined the line")) << run.log;
    EXPECT_EQ("sun", Hue(ReadRunPixel(run, 780, kBalloonOnScreen[0], kBalloonOnScreen[1])));
    // The first filled balloon shows the room's guide (the child has never
    // thrown one): it waits, and half a second on the line squeaks its first
    // wave; a violet arrow mimes the pull down in front of the head of the
    // line, drawn only while the room is in view and still.
    EXPECT_EQ(1, run.Count("PROBE mix guide state 1 at 9.69 shown 1 ready 1")) << run.log;
    const std::vector<std::string> waves = run.Lines("PROBE mix wave ");
    ASSERT_GE(waves.size(), 2u) << run.log;
    EXPECT_NE(std::string::npos, waves[0].find("wave 0 starts at 10.18 line 2 waited 0.50")) << waves[0];
    EXPECT_EQ(1, run.Count("PROBE mix guide pointer shows at 9.69 view 0")) << run.log;
    EXPECT_EQ(0, VioletUnderTheHead(run, 540)) << "before the guide";
    int violet = 0;
    for (int frame = 660; frame <= 900; frame += 30)
        violet += VioletUnderTheHead(run, frame);
    EXPECT_GT(violet, 20) << "the guide's arrow";
    // The first pour's drips fall beside the machine and leave a splash mark
    // standing on the floor there in the drips' colour, not the water's
    // blue, and the same after the sun pour (frame 780).
    for (int frame : {330, 780})
        EXPECT_TRUE(DripColoured(ReadRunPixel(run, frame, kSplashMarkOnScreen[0], kSplashMarkOnScreen[1])))
            << "frame " << frame << " " << ::testing::PrintToString(ReadRunPixel(run, frame, kSplashMarkOnScreen[0], kSplashMarkOnScreen[1]));
    // By the second pour (the right side's) the pool's mesh holds marks on
    // both sides of the machine (first corners at x about +1.3 and -1.7),
    // and every one shows: each mark draws its own cell of the atlas, so the
    // right side's (stamped after the first, from the berry pour) shows too,
    // in the drips' colour.
    const std::vector<std::string> marks = run.Lines("PROBE mix marks");
    ASSERT_GE(marks.size(), 2u) << run.log;
    int left = 0, right = 0;
    int rightOnScreen[2] = {-1, -1};
    for (size_t at = marks[1].find(':'); at != std::string::npos; at = marks[1].find(':', at + 1))
    {
        const bool onLeft = std::stof(marks[1].substr(at + 1)) > 0.0f;
        (onLeft ? left : right)++;
        const size_t screen = marks[1].find('@', at);
        if (!onLeft && rightOnScreen[0] < 0 && screen != std::string::npos)
            sscanf(marks[1].c_str() + screen, "@%d,%d", &rightOnScreen[0], &rightOnScreen[1]);
    }
    EXPECT_GT(left, 0) << marks[1];
    EXPECT_GT(right, 0) << marks[1];
    EXPECT_NEAR(646, rightOnScreen[0], 8) << marks[1];
    EXPECT_NEAR(574, rightOnScreen[1], 8) << marks[1];
    for (int frame : {780, 990})
        EXPECT_TRUE(DripColoured(ReadRunPixel(run, frame, rightOnScreen[0], rightOnScreen[1])))
            << "frame " << frame << " " << ::testing::PrintToString(ReadRunPixel(run, frame, rightOnScreen[0], rightOnScreen[1]));
    // Pulled down by its string, the balloon never sinks below its slot; let
    // go in this view it floats back.
    EXPECT_NE(std::string::npos, Probed(run, "mix balloon 0 let go").find("lowest 0.00 above its slot")) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "mix balloon 0 back in slot 0").find("at -0.60 3.55")) << run.log;
    // Leaf and star after the drain: a fresh recipe; the colour blends on
    // from the one the drained liquid left.
    EXPECT_NE(std::string::npos, pours[3].find("fill 0.20")) << pours[3];
    EXPECT_NE(std::string::npos, pours[4].find("fill 0.40 colour 0.88 0.93 0.89 1.00 recipe \"Leaf + Star\" code 21 bubbles 2")) << pours[4];

    // Each drain fills a balloon of its own, which joins the line behind the
    // last: the second drain's two pours fill it in as long as the first's
    // three (the flow is the same), the third's single pour of sun leaves
    // it short of full; the berry poured after stays in the vessel.
    EXPECT_EQ("s after the grab, empty after 1.12 s, recipe \"\" bubbles leaving 2", Probed(run, "mix lever let go 2.00")) << run.log;
    EXPECT_EQ(2, run.Count("PROBE mix balloon full 1.17 s after the gas")) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "mix balloon 1 arrives in slot 1").find("recipe \"Leaf + Star\" colour 0.88 0.93 0.89 1.00 fill 1.00"))
        << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "mix balloon 1 arrives in slot 1").find("line 3")) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "mix balloon 2 arrives in slot 2").find("recipe \"Sun\" colour 0.98 0.83 0.24 1.00 fill 0.92")) << run.log;
    EXPECT_NE(std::string::npos, pours[5].find("fill 0.20 colour 0.98 0.83 0.24 1.00 recipe \"Sun\" code 0 bubbles 1")) << pours[5];
    EXPECT_NE(std::string::npos, pours[6].find("fill 0.20 colour 0.78 0.24 0.42 1.00 recipe \"Berry\" code 3 bubbles 1")) << pours[6];
    // While the gas flows bubbles rise up the machine's pipe, and each that
    // reaches its top pops: more for the longer drains.
    const std::vector<std::string> bubbles = run.Lines("PROBE mix bubbles gone");
    ASSERT_EQ(3u, bubbles.size()) << run.log;
    std::vector<int> popped;
    for (const std::string& line : bubbles)
        popped.push_back(std::stoi(line.substr(line.find("popped ") + 7)));
    EXPECT_GT(popped[2], 0) << bubbles[2];
    EXPECT_GT(popped[1], popped[2]) << bubbles[1];
    EXPECT_GT(popped[0], popped[1]) << bubbles[0];
    const std::vector<std::string> filled = run.Lines("PROBE analytics Balloon Filled");
    ASSERT_EQ(3u, filled.size()) << run.log;
    EXPECT_NE(std::string::npos, filled[1].find("level=MixingRoom; recipe=Leaf + Star")) << filled[1];
    EXPECT_NE(std::string::npos, filled[2].find("recipe=Sun")) << filled[2];

    // The creature stands by the machine (its spot for this view) with the
    // fresh save's look: the two waters seed it (code 12): skin cell 9, shape
    // set 4 with its ears shown, 36 tufts baked on its crown, the body
    // squashed to 0.90. Its animator idles and, now and then, wiggles and
    // looks round.
    EXPECT_EQ(1, run.Count("PROBE mix creature look at 0.38 recipe \"Water + Water\" seed 12 skin 9 pattern none shape set 4 accessories 0 tufts 36 "
                           "bones [Ears 1.00, Root Bone 0.90] made 0"))
        << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "mix creature walk phase 0 at 0.07").find("x -4.90")) << run.log;
    EXPECT_GE(run.Count("PROBE mix creature state Wiggle"), 2) << run.log;
    EXPECT_GE(run.Count("PROBE mix creature state Idle Look"), 2) << run.log;

    // A swipe turns to the creature's corner, where it walks (its third walk
    // ends there) and the head of the line still shows; the balloon pulled
    // down there and let go flies at the creature, which eats it: its eat
    // animation's event, a second into the clip, makes the creature of the
    // balloon's recipe (seed 17). The next balloon moves up to the head and
    // goes the same way.
    EXPECT_EQ(1, run.Count("PROBE mix view 1 at")) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "mix view 1 at").find("balloons 4 head recipe \"Water + Berry + Sun\"")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE mix creature walk phase 0 at 25.19 x -7.60")) << run.log;
    const std::vector<std::string> made = run.Lines("PROBE analytics Creature Made");
    ASSERT_EQ(2u, made.size()) << run.log;
    EXPECT_NE(std::string::npos, made[0].find("level=MixingRoom; recipe=Water + Berry + Sun")) << made[0];
    EXPECT_NE(std::string::npos, made[1].find("level=MixingRoom; recipe=Leaf + Star")) << made[1];
    EXPECT_TRUE(run.Logged("MixRoomContent: a creature of \"Water + Berry + Sun\" was made")) << run.log;
    EXPECT_TRUE(run.Logged("MixRoomContent: a creature of \"Leaf + Star\" was made")) << run.log;
    EXPECT_GE(run.Count("recipe \"Water + Berry + Sun\" seed 17 skin 13 pattern Pattern Stripes shape set 4 accessories 5 tufts 36 bones [Ears 1.00, "
                        "Horns 1.00, Tail 1.00, Head 1."),
              1)
        << run.log;
    const std::string second = "recipe \"Leaf + Star\" seed 21 skin 0 pattern Pattern Checks shape set 2 accessories 10 tufts 36 bones [Antenna 1.00, Bow 1.00] made 2";
    EXPECT_EQ(1, run.Count("PROBE mix creature look at 31.39 " + second)) << run.log;
    // The creature cheers at each balloon thrown at it until the balloon
    // arrives, then eats it.
    const std::string state = "PROBE mix creature state ";
    std::string throwStates;
    for (const std::string& line : run.Lines(state))
    {
        const size_t at = line.find(" at ");
        const float t = std::stof(line.substr(at + 4));
        if (t > 25.0f && t < 33.0f)
            throwStates += line.substr(state.size(), at - state.size()) + ";";
    }
    EXPECT_EQ("Cheer;Eat;Make;Idle;Cheer;Eat;Make;Idle;", throwStates) << run.log;
    // Each balloon bursts where it lands by the creature, the copies of the
    // room's burst taken in turn, all in one material tinted with the palette
    // cell of the balloon's label: its newest ingredient's (sun 25, star 15).
    const std::vector<std::string> bursts = run.Lines("PROBE mix burst copy");
    ASSERT_EQ(2u, bursts.size()) << run.log;
    EXPECT_NE(std::string::npos, bursts[0].find("copy 0 plays at 26.88 (-7.5, -0.8, -0.4) playing 1 shared by the copies 1 colour of palette cell 25"))
        << bursts[0];
    EXPECT_NE(std::string::npos, bursts[1].find("copy 1 plays at 30.38 (-7.3, -0.6, -0.1) playing 1 shared by the copies 1 colour of palette cell 15"))
        << bursts[1];
    // On screen: blue before, purple after the first (its skin cell), red
    // after the second.
    const struct
    {
        int frame, x, y;
        const char* hue;
    } creature[] = {{1650, 880, 545, "blue"}, {1800, 880, 545, "berry"}, {2010, 880, 545, "red"}};
    for (const auto& shot : creature)
        EXPECT_EQ(shot.hue, Hue(ReadRunPixel(run, shot.frame, shot.x, shot.y))) << "frame " << shot.frame;
    // Each made creature spins the room: the wall fan gets 500 (less one
    // frame's friction); the second finds it still turning, slowed by 100 a
    // second. On screen (the view has turned by frame 1650) its blades
    // stand still before the first and turn after it.
    // The first throw has taught the child: the guide is done, no wave
    // starts after it, and a made creature shakes the view at full
    // strength (the fan shows 0.25 off its place in the kick's frame, where
    // a waiting or absent guide gives half that).
    EXPECT_EQ(1, run.Count("PROBE mix guide state 2 at 26.09")) << run.log;
    for (const std::string& wave : waves)
        EXPECT_LT(std::stof(wave.substr(wave.find(" at ") + 4)), 26.09f) << wave;
    const std::vector<std::string> kicks = run.Lines("PROBE mix fan kicked at");
    ASSERT_EQ(2u, kicks.size()) << run.log;
    EXPECT_NE(std::string::npos, kicks[0].find("at 27.89 speed 498.3 angle 8.3 @729,171")) << kicks[0];
    EXPECT_NE(std::string::npos, kicks[1].find("at 31.39 speed 648.3")) << kicks[1];
    EXPECT_EQ(BladeSignature(run, 1650, 732, 185), BladeSignature(run, 1680, 732, 185));
    EXPECT_NE(std::string::npos, BladeSignature(run, 1680, 732, 185).find('#')) << "no blade on screen";
    EXPECT_NE(BladeSignature(run, 1770, 732, 185), BladeSignature(run, 1800, 732, 185));

    // A swipe back and out through the door: leaving stores the vessel's
    // berry and the sun balloon; the room's save module holds the intro flag,
    // the hint flag the throws cleared, one balloon of sun (flag 1), the
    // made creature's leaf and star (2, 16) and the vessel's berry (8).
    EXPECT_TRUE(run.Logged("MixRoomContent: stored the vessel's recipe \"Berry\" (code 3) and 1 balloon(s) \"Sun\"")) << run.log;
    EXPECT_TRUE(run.Logged("ArrivalContent: placed at the door back to MixingRoom")) << run.log;
    const std::string module("\x01\x00"
                             "\x01\x00\x00\x00"
                             "\x01\x00\x00\x00\x01\x00\x00\x00"
                             "\x02\x00\x00\x00\x02\x00\x00\x00\x10\x00\x00\x00"
                             "\x01\x00\x00\x00\x08\x00\x00\x00",
                             30);
    const std::vector<unsigned char> save = ReadPlainSave(home.SavePath());
    EXPECT_NE(save.end(), std::search(save.begin(), save.end(), module.begin(), module.end())) << save.size() << " bytes";

    // Coming back pours the berry in again, brings the sun balloon back to
    // the head of the line, full, and the creature with the made look.
    const std::vector<std::string> opened = run.Lines("PROBE mix room opened");
    ASSERT_EQ(2u, opened.size()) << run.log;
    EXPECT_NE(std::string::npos, opened[0].find("recipe \"\" code 0 fill 0.00")) << opened[0];
    EXPECT_NE(std::string::npos, opened[1].find("recipe \"Berry\" code 3 fill 0.20 colour 0.76 0.24 0.51 1.00 bubbles 1")) << opened[1];
    EXPECT_NE(std::string::npos, Probed(run, "mix opening balloon").find("0 recipe \"Sun\" colour 1.00 0.82 0.15 1.00 fill 1.00 at -0.60 3.55")) << run.log;
    EXPECT_TRUE(run.Logged("MixRoomContent: restored the creature's recipe \"Leaf + Star\", the vessel's recipe \"Berry\" and 1 balloon(s) \"Sun\""))
        << run.log;
    EXPECT_EQ(1, run.Count("PROBE mix creature look at 41.22 " + second)) << run.log;
    const struct
    {
        int x, y;
        const char* hue;
    } back[] = {{935, 545, "red"}, {512, 512, "berry"}, {kBalloonOnScreen[0], kBalloonOnScreen[1], "sun"}};
    for (const auto& shot : back)
        EXPECT_EQ(shot.hue, Hue(ReadRunPixel(run, 2820, shot.x, shot.y))) << shot.x << " " << shot.y;
    // The save remembers the throw: the guide never shows again, and its
    // arrow's place shows the room behind.
    EXPECT_EQ(2, run.Count("PROBE mix guide state")) << run.log;
    EXPECT_EQ(0, VioletUnderTheHead(run, 2820));
    EXPECT_EQ(0, run.Count("raised System")) << run.log;

    // The save file on disk: the next start of the game pours it in again.
    const GameRun next = PlayMixingRoom(home, false, 200);
    ASSERT_EQ(0, next.status) << next.output;
    EXPECT_NE(std::string::npos, Probed(next, "mix room opened").find("recipe \"Berry\" code 3 fill 0.20")) << next.log;
    EXPECT_NE(std::string::npos, Probed(next, "mix opening balloon").find("recipe \"Sun\"")) << next.log;
    EXPECT_EQ(1, next.Count(second)) << next.log;
}

// The white ring round a label cell, as drawn on a balloon of a yellow gas:
// how many of its pixels lie within the radius of a point, and where their
// middle is.
struct LabelRing
{
    int pixels = 0;
    double x = 0.0, y = 0.0;
};

LabelRing FindLabelRing(const GameRun& run, int frame, int cx, int cy, int radius)
{
    LabelRing ring;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, rgba, width, height))
        return ring;
    for (int y = std::max(0, cy - radius); y <= std::min(height - 1, cy + radius); ++y)
        for (int x = std::max(0, cx - radius); x <= std::min(width - 1, cx + radius); ++x)
        {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius || p[0] <= 200 || p[1] <= 200 || p[2] <= 170)
                continue;
            ++ring.pixels;
            ring.x += x;
            ring.y += y;
        }
    if (ring.pixels > 0)
        ring.x /= ring.pixels, ring.y /= ring.pixels;
    return ring;
}

// The head balloon as its shader draws it, resting in its slot (the same
// play as above): its label, its newest ingredient's cell (sun, 25), sits
// on the middle of its face, where the upright turn points the sphere's +z
// at the camera (a sun disc in a white ring, on the yellow gas). Its faint
// shine band scrolls down it, a fortieth of the way a second: five seconds
// on, the band has moved an eighth of the way down the face's meridian, so
// against the later frame the earlier one is brighter where the band was
// (higher on the sphere) and darker where it has come to.
TEST(MixingRoom, TheHeadBalloonShowsItsLabelOnItsFaceAndItsShineScrolls)
{
    GameHome home;
    const GameRun run = PlayMixingRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    struct Look
    {
        int frame = 0;
        float label = 0, shown = 0, scroll = 0;
        int face[2] = {0, 0}, low[2] = {0, 0}, high[2] = {0, 0};
    };
    std::vector<Look> looks;
    for (const std::string& line : run.Lines("PROBE mix balloon look"))
    {
        Look l;
        ASSERT_EQ(10, sscanf(line.c_str() + line.find("frame"), "frame %d label %f shown %f scroll %f face %d %d v0.3 %d %d v0.7 %d %d", &l.frame,
                             &l.label, &l.shown, &l.scroll, &l.face[0], &l.face[1], &l.low[0], &l.low[1], &l.high[0], &l.high[1]))
            << line;
        looks.push_back(l);
    }
    ASSERT_EQ(2u, looks.size()) << run.log;
    for (const Look& l : looks)
    {
        EXPECT_EQ(25.0f, l.label) << l.frame;
        EXPECT_EQ(1.0f, l.shown) << l.frame;
        // The balloon rests: its face stays where it was.
        EXPECT_EQ(looks[0].face[0], l.face[0]);
        EXPECT_EQ(looks[0].face[1], l.face[1]);
        const LabelRing ring = FindLabelRing(run, l.frame, kBalloonOnScreen[0], kBalloonOnScreen[1], 34);
        EXPECT_GT(ring.pixels, 100) << "frame " << l.frame;
        EXPECT_NEAR(l.face[0], ring.x, 3.0) << "frame " << l.frame;
        EXPECT_NEAR(l.face[1], ring.y, 3.0) << "frame " << l.frame;
    }
    EXPECT_NEAR(0.125f, looks[1].scroll - looks[0].scroll, 0.002f);
    // Down the meridian from v 0.3 to 0.8: where the earlier frame is
    // brighter (blue: the shine adds the same to every channel, the yellow
    // gas has little) and where darker, by most of the band's 0.12.
    double brighter = 0, darker = 0;
    int brighterCount = 0, darkerCount = 0, most = 0, least = 0;
    for (int i = 0; i <= 50; ++i)
    {
        const double v = 0.3 + 0.01 * i, t = (v - 0.3) / 0.4;
        const int x = static_cast<int>(std::lround(looks[0].low[0] + (looks[0].high[0] - looks[0].low[0]) * t));
        const int y = static_cast<int>(std::lround(looks[0].low[1] + (looks[0].high[1] - looks[0].low[1]) * t));
        const std::vector<int> early = ReadRunPixel(run, looks[0].frame, x, y), late = ReadRunPixel(run, looks[1].frame, x, y);
        ASSERT_EQ(3u, early.size());
        ASSERT_EQ(3u, late.size());
        if (early[2] >= 200 || late[2] >= 200)
            continue; // the label's white ring
        const int d = early[2] - late[2];
        most = std::max(most, d);
        least = std::min(least, d);
        if (d >= 15)
            brighter += v, ++brighterCount;
        if (d <= -15)
            darker += v, ++darkerCount;
    }
    ASSERT_GT(brighterCount, 0);
    ASSERT_GT(darkerCount, 0);
    EXPECT_GE(most, 20);
    EXPECT_LE(least, -20);
    brighter /= brighterCount;
    darker /= darkerCount;
    EXPECT_NEAR(0.125, brighter - darker, 0.04) << brighter << " " << darker;
    // The band is brightest where fract(v + scroll) is 0.08.
    EXPECT_NEAR(0.08 + 1.0 - looks[0].scroll, brighter, 0.1);
}

// The creature's gaze through the play: each pour's bottle while it pours,
// then the vessel for 5 s from half a second after the pour ends; a balloon
// filled meanwhile takes the gaze for 2 s all the same (the pump's balloon
// comes first of every rule), and the vessel's look waits for it.
TEST(MixingRoom, TheCreatureWatchesEachPourThenTheVesselAndAFilledBalloon)
{
    GameHome home;
    const GameRun run = PlayMixingRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> lines = run.Lines("PROBE mix ");
    const char* const bottles[] = {"Water", "Berry", "Sun", "Leaf", "Star", "Sun", "Berry"};
    size_t pour = 0;
    std::string watched;
    float pouredAt = -1.0f;
    size_t straightAfterPours = 0;
    const std::string gazes = "PROBE mix creature gazes at ";
    for (const std::string& full : lines)
    {
        const std::string line = full.substr(full.find("PROBE "));
        float at = 0.0f, hold = 0.0f;
        if (std::sscanf(line.c_str(), "PROBE mix poured at %f", &at) == 1)
        {
            ASSERT_LT(pour, std::size(bottles)) << line;
            EXPECT_EQ(std::string("Bottle ") + bottles[pour], watched) << "pour " << pour;
            pouredAt = at;
            ++pour;
        }
        else if (line.compare(0, gazes.size(), gazes) == 0)
        {
            const size_t when = line.rfind(" at ");
            ASSERT_EQ(2, std::sscanf(line.c_str() + when, " at %f hold %f", &at, &hold)) << line;
            const std::string before = watched;
            watched = line.substr(gazes.size(), when - gazes.size());
            if (watched == "Mixing Vessel" && pouredAt >= 0.0f && before.compare(0, 7, "Bottle ") == 0)
            {
                ++straightAfterPours;
                EXPECT_NEAR(0.5f, at - pouredAt, 0.02f) << line;
                EXPECT_FLOAT_EQ(5.0f, hold) << line;
                pouredAt = -1.0f;
            }
        }
    }
    EXPECT_EQ(std::size(bottles), pour) << run.log;
    // All but the sixth: its balloon fills half a second after the pour,
    // and the vessel's turn comes once the balloon's look is over.
    EXPECT_EQ(std::size(bottles) - 1, straightAfterPours) << run.log;
    EXPECT_EQ(1, run.Count("PROBE mix creature gazes at Balloon2 at 19.98 hold 2.00")) << run.log;
    // The first balloon fills 0.8 s into the vessel's 5 s.
    EXPECT_EQ(1, run.Count("PROBE mix creature gazes at Mixing Vessel at 6.98 hold 5.00")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE mix creature gazes at Balloon0 at 7.78 hold 2.00")) << run.log;
}

// Whether a screenshot pixel shows the sun jar's yellow (the wall's beige
// has far more blue).
bool SunJar(const std::vector<int>& p) { return p.size() == 3 && p[0] > 180 && p[1] > 150 && p[2] < 110; }

// The first visit of a run puts the jars at the room's preset places (the
// leaf and berry jars spread from where the scene lays them, at 3.8 and
// 4.6). The sun jar slid along the high shelf into the gap between the
// other two stays there: leaving sends the level-exit analytics (35 s on the
// virtual clock), then keeps the room's snapshot of the three jars, and
// coming back in the same run puts them where they were left. The next
// start of the game begins at the preset again.
TEST(MixingRoom, AJarSlidAlongTheShelfStandsWhereItWasLeftOnTheReturn)
{
    GameHome home;
    const GameRun run = PlayMixingRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0, run.Count("no snapshot kept yet")) << run.log;
    EXPECT_EQ(1, run.Count("MixRoomContent: put back 3 moved item(s) and 1 toy(s) at the room's preset places")) << run.log;
    const std::vector<std::string> places = run.Lines("MixRoomContent: items at");
    ASSERT_EQ(2u, places.size()) << run.log;
    EXPECT_NE(std::string::npos, places[0].find("items at Jar 0 x -3.00 Jar 1 x -3.60 Jar 2 x -4.80")) << places[0];
    EXPECT_NE(std::string::npos, places[1].find("items at Jar 0 x -4.20 Jar 1 x -3.60 Jar 2 x -4.80")) << places[1];
    EXPECT_EQ(1, run.Count("MovableItemSlide: Jar 0 left at x -4.20")) << run.log;
    EXPECT_EQ(1, run.Count(" left at x ")) << run.log;
    const size_t exited = run.log.find("PROBE analytics Level Exited level=MixingRoom; duration=35\n");
    const size_t kept = run.log.find("MixRoomContent: kept a snapshot of 3 item(s) and 1 toy(s)");
    ASSERT_NE(std::string::npos, exited) << run.log;
    ASSERT_NE(std::string::npos, kept) << run.log;
    EXPECT_LT(exited, kept);
    EXPECT_EQ(1, run.Count("MixRoomContent: kept a snapshot of 3 item(s) and 1 toy(s)")) << run.log;
    EXPECT_EQ(1, run.Count("MixRoomContent: put back 3 moved item(s) and 1 toy(s) as they were left")) << run.log;
    // Where the sun jar stood and the gap it was slid into (in the
    // machine's view), before the slide (24 s), once it is done (36.5 s)
    // and back in the room.
    constexpr int kJarY = 330, kStood = 760, kGap = 859;
    const struct
    {
        int frame;
        bool atStood, atGap;
    } shots[] = {{1440, true, false}, {2190, false, true}, {2820, false, true}};
    for (const auto& shot : shots)
    {
        EXPECT_EQ(shot.atStood, SunJar(ReadRunPixel(run, shot.frame, kStood, kJarY))) << "frame " << shot.frame;
        EXPECT_EQ(shot.atGap, SunJar(ReadRunPixel(run, shot.frame, kGap, kJarY))) << "frame " << shot.frame;
    }
    const GameRun next = PlayMixingRoom(home, false, 200);
    ASSERT_EQ(0, next.status) << next.output;
    EXPECT_EQ(1, next.Count("at the room's preset places")) << next.log;
    EXPECT_TRUE(SunJar(ReadRunPixel(next, 180, kStood, kJarY)));
}

// The maker's counts in the room as it stands (the worked values of its
// collectibles), and the skin's index kept within its 16 cells while the
// shader gets the index asked for.
TEST(MixingRoom, TheMakerFindsItsCollectiblesByRecipeAndCountAndTheSkinKeepsItsIndexInTheGrid)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "MixingRoom", "level7", "MakerCollectiblesProbe", 240, run));
    EXPECT_EQ("required 14 any of 7, found 0 0 0", Probed(run, "maker masks")) << run.log;
    EXPECT_EQ("0 five stars 1", Probed(run, "maker four stars")) << run.log;
    EXPECT_EQ("0, three pours 0, four 1", Probed(run, "maker complete without 8")) << run.log;
    EXPECT_EQ("20 stored 20 found 0, next counted 20 stored 20 found 1", Probed(run, "maker twentieth counted")) << run.log;
    EXPECT_EQ(3, run.Count("PROBE analytics Collectible Found collectible=")) << run.log;
    EXPECT_EQ("16 index 40 keeps 15 sends 40", Probed(run, "maker skin cells")) << run.log;
}

// The sun bottle poured and let go, then pressed again at once where it
// stands at home while it still flies back there, in front of the door to
// the corridor: the press takes the bottle, which pours again, and the room
// is not left through the door behind it.
TEST(MixingRoom, ABottlePressedAtHomeWhileItFliesBackPoursAgainRatherThanOpeningTheDoorBehind)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScript(home,
                               "3.00 began 0 96 485\n3.05 moved 0 96 470\n3.10 moved 0 96 450\n4.40 ended 0 96 450\n"
                               "4.60 began 0 96 500\n4.65 moved 0 96 485\n4.70 moved 0 96 465\n6.00 ended 0 96 465\n",
                               "MixingRoomProbe", 480, run));
    const std::vector<std::string> pours = run.Lines("PROBE mix poured at");
    ASSERT_EQ(2u, pours.size()) << run.log;
    EXPECT_NE(std::string::npos, pours[1].find("recipe \"Sun + Sun\"")) << pours[1];
    EXPECT_EQ(0, run.Count("EntranceDoor: entering")) << run.log;
}

// Water, then berry, poured and the game closed inside the room, never
// left: the quit's save takes the vessel as it stands, and the next start
// pours it in again (before, the room went into the save only as it was
// left, and the vessel came back empty).
TEST(MixingRoom, AGameClosedInsideTheRoomKeepsWhatTheVesselHolds)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScript(home,
                               "3.00 began 0 313 485\n3.05 moved 0 313 470\n3.10 moved 0 313 450\n4.40 ended 0 313 450\n"
                               "5.00 began 0 711 485\n5.05 moved 0 711 470\n5.10 moved 0 711 450\n6.40 ended 0 711 450\n",
                               "MixingRoomProbe", 540, run));
    ASSERT_EQ(2u, run.Lines("PROBE mix poured at").size()) << run.log;
    EXPECT_EQ(0, run.Count("EntranceDoor: entering")) << run.log;
    EXPECT_EQ(1, run.Count("WorldRoot: saved at")) << run.log;
    const GameRun next = PlayMixingRoom(home, false, 200);
    ASSERT_EQ(0, next.status) << next.output;
    EXPECT_NE(std::string::npos, Probed(next, "mix room opened").find("recipe \"Water + Berry\" code 17 fill 0.40")) << next.log;
}

// The levers by their rules, from game/input/mixing-levers.txt: a tap holds
// the lever for 0.7 s; while one lever is held a touch on the other is
// ignored (its flap stays shut); once it has let go, a tap opens the flap.
// Then the red ball on the floor is carried, and the creature watches it.
TEST(MixingRoom, ATappedLeverHoldsOnAndTheOtherIgnoresTouchesWhileItIsHeld)
{
    GameHome home;
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/mixing-levers.txt";
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "MixingRoom", "level7", "MixingRoomProbe", 660, run, options));
    const std::vector<std::string> letGo = run.Lines("PROBE mix lever let go");
    ASSERT_EQ(2u, letGo.size()) << run.log;
    EXPECT_NE(std::string::npos, letGo[0].find("let go 0.70 s after the grab")) << letGo[0];
    EXPECT_NE(std::string::npos, letGo[1].find("let go 2.00 s after the grab")) << letGo[1];
    const std::vector<std::string> flap = run.Lines("PROBE mix flap");
    ASSERT_EQ(1u, flap.size()) << run.log;
    // The script's 6.5 s (the game's clock starts 1.91 s into the script).
    EXPECT_NE(std::string::npos, flap[0].find("opens at 4.59 lever held 0")) << flap[0];
    // The red ball picked up (the script's 7 s) and let go 2.5 s later: the
    // room's toy holder holds it while the drag service carries it, and the
    // creature, with no balloon waiting and nothing of the machine's to
    // watch, turns to it (keeping it, a second at a time).
    EXPECT_EQ(1, run.Count("PROBE mix toy held 1 at 5.09 Toy Ball at 2.70 -1.01")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE mix toy held 0 at 7.59")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE mix creature gazes at Toy Ball")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE mix creature gazes at Toy Ball at 5.09 hold 1.00")) << run.log;
}

// The red ball carried from the floor to beside the machine at its base's
// height, held there a second and let go, as a player did: held, it swings
// round the finger, so it leaves fast and rolls off toward the creature. It
// comes to rest inside the first view (the strip's ends lie within it).
// Then the room is entered again from a snapshot that kept the ball beyond
// where the strip's end stood before: the ball is back at its place at once.
TEST(MixingRoom, AFlungBallRestsInSightAndASnapshotOutOfTheStripPutsItBackInReach)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScript(home,
                               "3.00 began 0 222 622\n3.05 moved 0 266 616\n3.10 moved 0 310 610\n3.15 moved 0 354 604\n"
                               "3.20 moved 0 398 598\n3.25 moved 0 442 592\n3.30 moved 0 486 586\n3.35 moved 0 530 580\n"
                               "3.40 moved 0 574 574\n3.45 moved 0 618 568\n3.50 moved 0 660 560\n4.50 moved 0 660 560\n"
                               "4.55 ended 0 660 560\n",
                               "ToyDropProbe", 600, run));
    EXPECT_EQ("2.70 -1.01 1.50 seen 1", Probed(run, "toy taken at")) << run.log;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int seen = 0;
    ASSERT_EQ(4, std::sscanf(Probed(run, "toy rests at").c_str(), "%f %f %f seen %d", &x, &y, &z, &seen)) << run.log;
    EXPECT_EQ(1, seen) << x << " " << y << " " << z;
    EXPECT_LE(std::fabs(x), 3.71f);
    EXPECT_NEAR(-1.15f, y, 0.02f);
    EXPECT_EQ("-8.55 -1.15 1.50 seen 0", Probed(run, "toy entered again from a snapshot at")) << run.log;
    EXPECT_EQ("2.70 -1.15 1.50 seen 1", Probed(run, "toy stands at")) << run.log;
    EXPECT_EQ(1, run.Count("ToyStrip: Toy Ball left its strip at (-8.55, -1.15, 1.50); put back at its place (2.70, -1.15, 1.50)")) << run.log;
}

// The ball carried up in front of the glass and held there under a still
// finger: on the drag spring it comes to rest below the finger rather than
// swinging round it, and let go there it drops where it was held.
TEST(MixingRoom, AToyHeldUnderAStillFingerComesToRestAndLetGoDropsInPlace)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScript(home,
                               "3.00 began 0 222 622\n3.10 moved 0 280 580\n3.20 moved 0 340 530\n3.30 moved 0 400 480\n"
                               "3.40 moved 0 460 440\n3.50 moved 0 520 400\n5.50 moved 0 520 400\n5.55 ended 0 520 400\n",
                               "DragSpringProbe", 400, run));
    float speed = 0.0f, off = 0.0f, across = 0.0f, leaving = 0.0f;
    ASSERT_EQ(2, std::sscanf(Probed(run, "drag held still:").c_str(), "top speed %f, %f from the drag point", &speed, &off)) << run.log;
    EXPECT_LT(speed, 0.05f);
    EXPECT_LT(off, 0.1f);
    ASSERT_EQ(1, std::sscanf(Probed(run, "drag let go at speed").c_str(), "%f across", &leaving)) << run.log;
    EXPECT_LT(leaving, 0.1f);
    ASSERT_EQ(1, std::sscanf(Probed(run, "drag let go:").c_str(), "%f", &across)) << run.log;
    EXPECT_LT(across, 0.1f);
}

// The creature standing by the right shelf casts its soft shadow on the
// floor, whose edge melts into the floor: no lone pixel along it stands
// out from its neighbours (a disc crossing the floor's plane showed its
// rim through it as a dotted line).
TEST(MixingRoom, TheCreaturesShadowMeltsIntoTheFloorWithoutADottedRim)
{
    GameHome home;
    const GameRun run = PlayMixingRoom(home, false, 600);
    ASSERT_EQ(0, run.status) << run.output;
    for (int frame = 180; frame <= 600; frame += 60)
    {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadRunScreenshot(run, frame, rgba, width, height)) << "frame " << frame;
        ASSERT_EQ(1024, width);
        auto lum = [&](int x, int y) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            return p[0] + p[1] + p[2];
        };
        // Under the creature the shadow is dark; the floor in front is not.
        EXPECT_LT(lum(935, 594), lum(900, 625) / 2) << "frame " << frame;
        std::string dots;
        for (int y = 590; y < 650; ++y)
            for (int x = 761; x < 1023; ++x)
            {
                const int left = lum(x - 1, y), at = lum(x, y), right = lum(x + 1, y);
                if ((at < left - 6 && at < right - 6) || (at > left + 6 && at > right + 6))
                    dots += " " + std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ("", dots) << "frame " << frame;
    }
}

// The floor fills the view's bottom in both views: from the creature's
// corner (its camera lower than the machine's) the view used to reach under
// the floor's front edge and show a dark band of the background.
TEST(MixingRoom, TheFloorReachesTheBottomOfBothViews)
{
    GameHome home;
    const GameRun run = PlayMixingRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    // The machine's view, then the creature's corner (26.5 s to 34.5 s).
    for (int frame : {600, 1620, 1800, 2040})
        EXPECT_EQ(0, CountBluishBottomPixels(run, frame, 24)) << "frame " << frame;
}

// At the game's own size (1136 x 640) a swipe across 44 % of the screen
// turns to the creature's corner, as a swipe of the same share does on
// 1024 x 768: the purple door on the left, in view at the machine, has
// gone once the view has turned. (Weighted by a drag curve that rose from
// 0, a swipe had to cross 45 % of the screen: on a wide screen a child's
// swipe left the view where it was, and no balloon could reach the
// creature.)
TEST(MixingRoom, AChildsSwipeOnAWideScreenTurnsToTheCreaturesCorner)
{
    GameHome home;
    const std::string script = home.Root() + "/wide-swipe.txt";
    FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("4.00 began 0 900 560\n4.10 moved 0 800 560\n4.20 moved 0 600 560\n4.30 moved 0 400 560\n"
               "4.40 ended 0 400 560\n",
               file);
    std::fclose(file);
    GamePlayOptions options;
    options.input = script;
    options.extra = {"--screen-size", "1136x640"};
    options.screenshotEvery = 60;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "MixingRoom", "level7", "MixingRoomProbe", 420, run, options));
    const auto purple = [](const std::vector<int>& p) { return p.size() == 3 && p[2] > p[1] + 40 && p[0] > p[1] + 20; };
    EXPECT_TRUE(purple(ReadRunPixel(run, 180, 190, 330))) << ::testing::PrintToString(ReadRunPixel(run, 180, 190, 330));
    EXPECT_FALSE(purple(ReadRunPixel(run, 420, 190, 330))) << ::testing::PrintToString(ReadRunPixel(run, 420, 190, 330));
}

// Turned to the creature's corner, the child pokes the creature and swipes
// back to the machine; while the creature is still arriving at the machine,
// a swipe turns to its corner again: it walks back there along the way it
// came and stays. (The turn-back left the view it was for unrecorded, so
// once back in its corner the creature walked off toward the machine and in
// again as if the view had changed once more.)
TEST(MixingRoom, ACreatureTurnedBackOnItsWayStaysInItsCornerOnceThere)
{
    GameHome home;
    const std::string script = home.Root() + "/turn-back.txt";
    FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(nullptr, file);
    const char* const swipeLeft = "%.2f began 0 900 300\n%.2f moved 0 800 300\n%.2f moved 0 600 300\n%.2f moved 0 400 300\n%.2f ended 0 400 300\n";
    std::fprintf(file, swipeLeft, 4.0, 4.05, 4.1, 4.15, 4.2);
    std::fputs("6.00 began 0 877 524\n6.05 ended 0 877 524\n6.10 began 0 877 524\n6.15 ended 0 877 524\n"
               "6.40 began 0 400 300\n6.50 moved 0 500 300\n6.60 moved 0 700 300\n6.70 moved 0 900 300\n6.80 ended 0 900 300\n",
               file);
    std::fprintf(file, swipeLeft, 7.6, 7.65, 7.7, 7.75, 7.8);
    std::fclose(file);
    GamePlayOptions options;
    options.input = script;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "MixingRoom", "level7", "MixingRoomProbe", 1200, run, options));
    // From the swipe back to the machine on: the walk and the views, in order.
    std::string events;
    bool atMachine = false;
    for (const std::string& line : run.Lines("PROBE mix "))
    {
        atMachine = atMachine || line.find("mix view 0") != std::string::npos;
        if (!atMachine)
            continue;
        if (line.find("mix view ") != std::string::npos)
            events += line.substr(line.find("view "), 6) + "; ";
        else if (const size_t at = line.find("walk phase "); at != std::string::npos)
            events += line.substr(at + 5, 7) + line.substr(line.find(" x ")) + "; ";
    }
    EXPECT_EQ("view 0; phase 1 x -7.56; phase 2 x -6.21; view 1; phase 0 x -7.60; ", events) << run.log;
}

TEST(MixingRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayMixingRoom(home);
    const GameRun second = PlayMixingRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}
} // namespace

namespace
{
// The room's pump and balloon pool driven by a probe, with no input.
TEST(MixingRoomBalloons, PumpLeakRestoreLimitAndThrow)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "MixingRoom", "level7", "BalloonProbe", 1200, run));
    // The string reaches 0.2 from the nozzle; a point within stays put.
    EXPECT_EQ("0.20 0.10", Probed(run, "balloon reach")) << run.log;
    // Gas for one frame: the pressure goes on rising at 2 a second, so the
    // balloon takes in a little gas and joins the line at the release, half
    // a second on (and the two frames the probe's call and the pump's own
    // take); a new pour during the release leaves the first pour's gas.
    EXPECT_EQ("1 pressure 0.45", Probed(run, "balloon second pour ignored")) << run.log;
    EXPECT_EQ("let go 0.53 s later, fill 0.03 state 1 recipe \"Sun\"", Probed(run, "balloon one frame of gas:")) << run.log;
    // An empty balloon let go flies off backwards at its first speed drawn
    // and sideways at its second.
    EXPECT_EQ("1 sideways 1", Probed(run, "balloon flight back")) << run.log;
    // A unit of gas leaks out at half a unit a second: back in the pool the
    // frame it is empty (the flight starts two frames after the release:
    // the joint lets go, then the balloon sees it).
    EXPECT_EQ("2.02 s fill 0.00 line 2", Probed(run, "balloon leaked out after")) << run.log;
    // Restored recipes stand full in slots 0, 1, 2 at once.
    EXPECT_EQ("0:2:1.00:Sun + Leaf 1:2:1.00:Water 2:2:1.00:Berry + Star", Probed(run, "balloon restored")) << run.log;
    // The head stands in front of the second balloon and its pick sphere
    // reaches over the second's face: a finger there takes the second, one
    // on the head's face toward the second the head.
    EXPECT_EQ("(0.6 of the 0.40 radius in) take slots 1 and 0", Probed(run, "balloon touches between the head and the second")) << run.log;
    // A take with five in the line (the pump's one counts) returns the
    // oldest first (the first free balloon then is that one); the rest
    // shift down, each a tenth of the shift later than the one ahead (after
    // two layouts of a frame each).
    EXPECT_EQ("5: the oldest left the head 1, taken again, line 5", Probed(run, "balloon take at")) << run.log;
    EXPECT_EQ("0.07 -0.03 -0.13", Probed(run, "balloon shift starts")) << run.log;
    // The pump reports the balloon it filled once (the probe's own filling
    // goes past the pump).
    EXPECT_EQ(1, run.Count("PROBE analytics Balloon Filled")) << run.log;
    // A throw of 0.8 s at speed 1.2 lands after 0.67 s; it clears the room
    // save's hint flag (read through the room when thrown).
    EXPECT_EQ("0.67 s, hint flag 0 line 3", Probed(run, "balloon throw landed after")) << run.log;
    // The creature sees the throw coming and cheers through the flight
    // (after the 0.2 s blend into the cheer), the cheer not cut short by the
    // end of the reaction that comes with its start.
    EXPECT_EQ("0.45 s", Probed(run, "balloon throw cheered for")) << run.log;
    // The fed balloon goes back to the pool without its recipe: taken again
    // it joins the line empty, and the save collects only the filled ones.
    EXPECT_EQ("the fed one 1, recipe \"\", 2 of line 4 collected", Probed(run, "balloon taken again after the feed:")) << run.log;
    // Each balloon carries a trail from the room's pool, hidden until it is
    // thrown, shown (its own trail time) in flight and hidden again when it
    // is back in the pool.
    EXPECT_EQ("on the balloon 1 time 0.00, thrown on the balloon 1 time 0.35", Probed(run, "balloon trail before the throw")) << run.log;
    EXPECT_EQ("on the balloon 1 time 0.00", Probed(run, "balloon trail after landing")) << run.log;
    // Liquid arriving in the vessel while nobody touches the room (its
    // activity tracker has seen no touch in this play) wiggles the flap
    // lever from the next frame on, its weight rising at 1 a second; the
    // wiggle settles a second after the pour ends.
    EXPECT_EQ("0.02 s after the pour, weight 1 after 0.98 s more, rises up to 0.007, last touch 0.00", Probed(run, "lever wiggle starts")) << run.log;
    EXPECT_EQ("1.00 s after the pour ended, handle at rest 1", Probed(run, "lever wiggle settles")) << run.log;
}
} // namespace
