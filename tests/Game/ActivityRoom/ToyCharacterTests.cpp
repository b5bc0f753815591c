// The toy character in the activity room, from a bundle whose boot scene
// loads the room with a probe that starts the character's activity: the
// lid is missed, then pulled open, the toys rise from the opening one after
// the other and circle the character.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/Game/ActivityRoom/RoomAudio.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
// The probe's line of a frame as its named numbers.
std::map<std::string, double> Values(const std::string& line)
{
    std::map<std::string, double> out;
    std::istringstream in(line);
    std::string word, name;
    while (in >> word)
    {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (end && *end == '\0' && !name.empty())
        {
            if (!out.count(name))
                out[name] = v;
        }
        else
            name = word;
    }
    return out;
}

struct ToyRun
{
    GameRun run;
    // Frame -> the character's, toy A's and toy B's values.
    std::map<int, std::map<std::string, double>> room, a, b, c, balloon, head, feed, lift;
};

ToyRun PlayToyCharacter(GameHome& home, const std::string& script, int frames, const char* probe = "ToyCharacterProbe")
{
    const std::string input = home.Root() + "/toy.txt";
    if (std::FILE* f = std::fopen(input.c_str(), "w"))
    {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", probe, error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = input;
    options.frames = frames;
    ToyRun out;
    out.run = home.Play(options);
    for (const std::string& line : out.run.Lines("PROBE toy "))
    {
        std::map<std::string, double> v = Values(line);
        const int frame = static_cast<int>(v["frame"]);
        if (line.find("PROBE toy a ") != std::string::npos)
            out.a[frame] = v;
        else if (line.find("PROBE toy b ") != std::string::npos)
            out.b[frame] = v;
        else if (line.find("PROBE toy c ") != std::string::npos)
            out.c[frame] = v;
        else if (line.find("PROBE toy f ") != std::string::npos)
            out.balloon[frame] = v;
        else if (v.count("step"))
            out.room[frame] = v;
    }
    for (const std::string& line : out.run.Lines("PROBE head frame "))
    {
        std::map<std::string, double> v = Values(line);
        out.head[static_cast<int>(v["frame"])] = v;
    }
    for (const std::string& line : out.run.Lines("PROBE lift frame "))
    {
        std::map<std::string, double> v = Values(line);
        out.lift[static_cast<int>(v["frame"])] = v;
    }
    for (const std::string& line : out.run.Lines("PROBE feed frame "))
    {
        std::map<std::string, double> v = Values(line);
        out.feed[static_cast<int>(v["frame"])] = v;
    }
    return out;
}
} // namespace

// The named value of a frame's line; a missing one fails the test and reads
// as not-a-number.
double V(const std::map<int, std::map<std::string, double>>& lines, int frame, const char* name)
{
    auto line = lines.find(frame);
    if (line == lines.end() || !line->second.count(name))
    {
        ADD_FAILURE() << "no " << name << " at frame " << frame;
        return std::nan("");
    }
    return line->second.at(name);
}

double Distance(const std::map<std::string, double>& a, const std::map<std::string, double>& b)
{
    const double dx = a.at("x") - b.at("x"), dy = a.at("y") - b.at("y"), dz = a.at("z") - b.at("z");
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// One run: a tap beside the closed character wobbles its top; a grab pulled
// 100 pixels up opens it (the cap flies, the step moves on); the three toys
// rise from the opening one after the other, are thrown up and settle onto
// the character's orbit, creeping to 1.2 units a second; then a toy dragged
// across to the right host and let go there circles the host, whose side
// reaction counts the attachment.
TEST(ToyCharacter, TheLidOpensTheToysComeOutCircleTheCharacterAndADroppedToyCirclesAHost)
{
    GameHome home;
    std::string script = "3.00 began 0 620 470\n3.05 ended 0 620 470\n"
                         "3.50 began 1 718 530\n3.60 moved 1 718 500\n3.70 moved 1 718 460\n3.80 moved 1 718 430\n"
                         "4.40 ended 1 718 430\n"
                         "10.33 began 2 727 537\n";
    // Ball C is grabbed as it passes in front of the character: behind it,
    // the character's body is under the finger first and takes the touch.
    for (int i = 1; i <= 10; ++i)
        script += std::to_string(10.33 + 0.05 * i).substr(0, 5) + " moved 2 " + std::to_string(727 + 182 * i / 10) + " " +
                  std::to_string(537 - 35 * i / 10) + "\n";
    script += "11.13 ended 2 909 502\n";
    // The balloon, launched by the character from its first slot on a beat
    // after the probe arms the launcher (its frame 600), is grabbed where its
    // path ends and shaken from side to side for a second.
    script += "15.60 began 3 759 352\n";
    for (int i = 1; i <= 20; ++i)
        script += std::to_string(15.60 + 0.05 * i).substr(0, 5) + " moved 3 " + std::to_string(i % 2 ? 799 : 719) + " 352\n";
    script += "16.70 ended 3 759 352\n";
    const ToyRun toy = PlayToyCharacter(home, script, 1450);
    ASSERT_EQ(0, toy.run.status) << toy.run.output;
    ASSERT_GE(toy.room.size(), 85u) << toy.run.log;

    // Closed: the miss wobbles the top (rest 0.3) and ends; the lid holds.
    EXPECT_EQ(-1.0, V(toy.room, 60, "miss"));
    EXPECT_GT(V(toy.room, 70, "miss"), 0.0);
    EXPECT_NE(0.3, V(toy.room, 80, "top"));
    EXPECT_EQ(-1.0, V(toy.room, 100, "miss"));
    EXPECT_EQ(0.0, V(toy.room, 100, "step"));
    EXPECT_EQ(1.0, V(toy.room, 100, "phase"));
    EXPECT_EQ(0.0, V(toy.room, 100, "showing"));
    EXPECT_EQ(0.0, V(toy.a, 100, "on"));

    // Pulled open: the next step runs, the cap flies up and falls, the
    // opening squash plays its 0.6 s and stops.
    int opened = 0;
    for (const auto& [frame, v] : toy.room)
        if (!opened && v.at("phase") == 2.0)
            opened = frame;
    ASSERT_GT(opened, 100);
    EXPECT_LT(opened, 140);
    EXPECT_EQ(1.0, V(toy.room, opened, "step"));
    EXPECT_EQ(2.0, V(toy.room, opened, "lid"));
    EXPECT_GT(V(toy.room, opened + 10, "cap"), V(toy.room, 100, "cap") + 1.0);
    EXPECT_LT(V(toy.room, opened + 60, "cap"), V(toy.room, 100, "cap"));
    EXPECT_EQ(0.6, V(toy.room, opened + 60, "open"));

    // Toy A rises first, its motion off; B waits, then rises while A flies.
    EXPECT_EQ(1.0, V(toy.a, opened + 10, "on"));
    EXPECT_EQ(0.0, V(toy.a, opened + 10, "active"));
    EXPECT_GT(V(toy.a, opened + 30, "y"), V(toy.a, opened + 10, "y"));
    EXPECT_EQ(0.0, V(toy.b, opened + 10, "on"));
    EXPECT_EQ(1.0, V(toy.room, opened + 10, "showing"));
    int bothOut = 0;
    for (const auto& [frame, v] : toy.room)
        if (!bothOut && frame > opened && v.at("orbiting") == 3.0)
            bothOut = frame;
    ASSERT_GT(bothOut, opened);
    EXPECT_EQ(1.0, V(toy.room, bothOut, "shown"));
    EXPECT_EQ(0.0, V(toy.room, bothOut, "showing"));
    EXPECT_EQ(3.0, V(toy.a, bothOut, "target"));
    EXPECT_EQ(3.0, V(toy.b, bothOut, "target"));
    EXPECT_EQ(3.0, V(toy.c, bothOut, "target"));

    // On the orbit: the speed creeps to 1.2 and stays there; the radius
    // settles to the character's 1.4; the two toys never overlap.
    for (int frame = bothOut + 150; frame <= 400; frame += 10)
    {
        EXPECT_NEAR(1.2, std::fabs(V(toy.a, frame, "speed")), 1e-3) << frame;
        EXPECT_NEAR(1.2, std::fabs(V(toy.b, frame, "speed")), 1e-3) << frame;
    }
    EXPECT_NEAR(1.4, V(toy.a, 400, "radius"), 0.02);
    for (int frame = bothOut; frame <= 500; frame += 10)
        if (toy.a.count(frame) && toy.b.count(frame))
        {
            EXPECT_GT(Distance(toy.a.at(frame), toy.b.at(frame)), 0.78) << frame;
        }

    // Dragged to the right host and let go: ball C circles the host at its
    // 1.5, the others stay on the character; the host counted one of its
    // three attachments.
    const int end = toy.c.rbegin()->first;
    const auto& last = toy.room.at(end);
    const auto& moved = toy.c.at(end);
    EXPECT_EQ(2.0, moved.at("target")) << toy.run.log;
    EXPECT_EQ(1.0, moved.at("attached"));
    EXPECT_NEAR(1.5, moved.at("radius"), 0.1);
    EXPECT_EQ(3.0, toy.a.at(end).at("target"));
    EXPECT_EQ(3.0, toy.b.at(end).at("target"));
    EXPECT_EQ(2.0, last.at("orbiting"));
    EXPECT_EQ(2.0, last.at("countdown"));

    // The balloon: parked and hidden until the armed launcher's delay has
    // passed and a beat comes; launched from slot 1 (the next is slot 2), on
    // its path, floating at the path's end. Shaken, its excitement climbs
    // (never past 1, its shake timer never past 4) and grows its follower;
    // let go, it rises until it leaves the top and parks, and the next beat
    // launches it again from slot 2.
    EXPECT_EQ(4.0, V(toy.balloon, 700, "state"));
    int launched = 0;
    for (const auto& [frame, v] : toy.balloon)
        if (!launched && v.at("state") == 1.0)
            launched = frame;
    ASSERT_GT(launched, 700);
    EXPECT_LT(launched, 740);
    EXPECT_EQ(2.0, V(toy.balloon, launched, "slot"));
    EXPECT_EQ(2.0, V(toy.balloon, launched + 70, "state"));
    double most = 0.0, longest = 0.0, widest = 0.0;
    int rising = 0, parked = 0;
    for (const auto& [frame, v] : toy.balloon)
    {
        most = std::max(most, v.at("excitement"));
        longest = std::max(longest, v.at("shake"));
        widest = std::max(widest, v.at("width"));
        if (!rising && frame > launched && v.at("lift") > 0.5)
            rising = frame;
        if (!parked && rising && v.at("state") == 4.0)
            parked = frame;
    }
    EXPECT_GT(most, 0.9);
    EXPECT_LE(most, 1.0);
    EXPECT_LE(longest, 4.0);
    EXPECT_GT(widest, 0.05);
    ASSERT_GT(rising, launched) << toy.run.log;
    std::string flight;
    for (const auto& [frame, v] : toy.balloon)
        if (frame % 50 == 0)
            flight += std::to_string(frame) + ": y " + std::to_string(v.at("y")) + " lift " + std::to_string(v.at("lift")) + " state " +
                      std::to_string(v.at("state")) + " excitement " + std::to_string(v.at("excitement")) + "\n";
    ASSERT_GT(parked, rising) << flight;
    EXPECT_GE(V(toy.balloon, parked, "y"), 8.0);
    EXPECT_EQ(0.0, V(toy.balloon, parked, "excitement"));
    int relaunched = 0;
    for (const auto& [frame, v] : toy.balloon)
        if (!relaunched && frame > parked && v.at("state") == 1.0)
            relaunched = frame;
    ASSERT_GT(relaunched, parked) << flight;
    EXPECT_EQ(0.0, V(toy.balloon, relaunched, "slot"));
    // The frame a path ends goes on as floating with its wobble not yet
    // begun; from the next the wobble grows at 5 a second.
    const std::vector<std::string> floats = toy.run.Lines("PROBE balloon floats frame ");
    const std::vector<std::string> next = toy.run.Lines("PROBE balloon floats next frame ");
    ASSERT_EQ(2u, floats.size()) << toy.run.log;
    ASSERT_EQ(2u, next.size()) << toy.run.log;
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0.0, Values(floats[i]).at("wobble")) << floats[i];
        EXPECT_NEAR(5.0 / 60.0, Values(next[i]).at("wobble"), 1e-3) << next[i];
    }
    EXPECT_EQ(0, toy.run.Count("Exception")) << toy.run.log;
}

// The head, grown by a probe that passes the lid step: asked before its
// first stage it takes nothing; at stage 1 its mouth zone takes a touch
// only where the head stands behind the toy under the finger, and the drum
// takes the touches on it. Held and pulled far up and aside, the head
// follows the finger on its spring, over-stretches (the stretch phase
// passes 3 s, when its loop stops), tilts the character, and the neck's
// first link follows it, the second by half, the others keep their place
// on the character; let go it springs back. Filled stage by stage it grows
// to the last: each transition morphs the previous piece's jaw into the new
// one's and ends after its 0.6 s, the pieces before vanish, and at stage 5
// the previous piece is gone after half of the transition; NextStage does
// nothing more. The gulp pulses the wobble group (three entries; the group
// without children has none). Reset, it is hidden at stage 0; brought out
// to stage 2 and jumped to the last, only the last piece stands.
TEST(ToyCharacter, TheHeadGrowsThroughItsStagesFollowsAHeldFingerAndTakesTouchesOnItsMouthAndBody)
{
    GameHome home;
    // The head's place on screen at stage 1 (script times are the player's,
    // the room's first frame is at 1.85 s): held there and pulled far up to
    // the left from 4.0 s to 9.5 s, then flicked aside once.
    const int HX = 738, HY = 477;
    std::string script = "4.00 began 0 " + std::to_string(HX) + " " + std::to_string(HY) + "\n";
    for (int i = 1; i <= 10; ++i)
        script += std::to_string(4.00 + 0.05 * i).substr(0, 4) + " moved 0 " + std::to_string(HX - 30 * i) + " " + std::to_string(HY - 25 * i) + "\n";
    script += "9.50 ended 0 " + std::to_string(HX - 300) + " " + std::to_string(HY - 250) + "\n";
    script += "9.90 began 1 " + std::to_string(HX) + " " + std::to_string(HY) + "\n9.95 moved 1 " + std::to_string(HX - 60) + " " +
              std::to_string(HY) + "\n10.00 moved 1 " + std::to_string(HX - 120) + " " + std::to_string(HY) + "\n10.05 ended 1 " +
              std::to_string(HX - 120) + " " + std::to_string(HY) + "\n";
    const ToyRun toy = PlayToyCharacter(home, script, 1100, "GrowingHeadProbe");
    ASSERT_EQ(0, toy.run.status) << toy.run.output;
    ASSERT_GE(toy.head.size(), 150u) << toy.run.log;
    const auto& h = toy.head;

    // Before the first stage nothing is a mouth; at stage 1 the mouth takes
    // a touch only with the head behind the toy under the finger (or no toy
    // there), the drum takes the touches on it, and the character takes
    // what either takes. (At stage 0 the hand-held items on the hidden
    // head's anchors stand in the drum in front of the body.)
    const std::string stage0 = toy.run.Lines("PROBE head check stage0 ").at(0), stage1 = toy.run.Lines("PROBE head check stage1 ").at(0);
    EXPECT_NE(std::string::npos, stage0.find("behind 0 infront 0 nodepth 0 beside 0")) << stage0;
    EXPECT_NE(std::string::npos, stage1.find("behind 1 infront 0 nodepth 1 beside 0 body 1 bodybeside 0 take 1 takebeside 0 takebody 1"))
        << stage1;
    EXPECT_EQ(0.0, V(h, 15, "visible"));
    EXPECT_EQ(1.0, V(h, 25, "visible"));
    EXPECT_EQ(1.0, V(h, 25, "stage"));

    // Held and pulled: the head leaves the body's top toward the finger, the
    // character tilts toward it; over-stretched, the stretch phase runs on
    // past 3 s while the pull holds. The first neck link trails the head,
    // the second by about half as much, the others keep their place on the
    // character.
    const double rest = V(h, 120, "y");
    EXPECT_EQ(1.0, V(h, 200, "held"));
    EXPECT_EQ(1.0, V(h, 200, "heldtilt"));
    EXPECT_GT(V(h, 200, "tilt"), 1.0);
    EXPECT_GT(V(h, 200, "y"), V(h, 200, "top") + 1.0);
    EXPECT_GT(V(h, 200, "ratio"), 1.5);
    EXPECT_GT(V(h, 240, "phase"), 3.0);
    EXPECT_EQ(1.0, V(h, 240, "held"));
    EXPECT_GT(V(h, 300, "l0"), 1.5);
    EXPECT_NEAR(V(h, 300, "l0") / 2.0, V(h, 300, "l1"), 0.1);
    EXPECT_LT(V(h, 300, "l2"), 0.01);
    EXPECT_LT(V(h, 300, "l3"), 0.01);
    // The stretch loop (156 Hz) sounds from the over-stretch on and stops
    // for good once the phase passed 3 s (about 1.3 s of this pull, whose
    // phase grows by about 2.5 a second), though the pull is held 5 s more.
    int rate = 0;
    const std::vector<float> left = RecordedLeft(toy.run, rate);
    double on = -1.0, off = -1.0;
    for (double t = 0.0; t < 18.0; t += 0.05)
        if (ToneLevelOver(left, rate, t, 156.0, 0.1) > 0.03)
        {
            if (on < 0.0)
                on = t;
            off = t;
        }
    ASSERT_GE(on, 0.0);
    EXPECT_GT(off - on, 0.8);
    EXPECT_LT(off - on, 1.8);
    // Let go after the long hold it springs back onto the body and the
    // character's tilt settles; the flick after it sets the head releasing.
    EXPECT_EQ(0.0, V(h, 460, "held"));
    EXPECT_NEAR(rest, V(h, 540, "y"), 0.02);
    EXPECT_NEAR(0.0, V(h, 560, "tilt"), 0.05);
    bool releasing = false;
    for (int f = 480; f <= 520; f += 5)
        releasing = releasing || V(h, f, "releasing") == 1.0;
    EXPECT_TRUE(releasing);

    // Stage 2 (frame 600): its piece grows in over 0.6 s while the first
    // shrinks away; mid-way its lower jaw and blend weight lie between the
    // first stage's (-0.22, 12) and its own (-0.24, 24); its grow clip pops
    // the eye past its rest size. The bob's gulp swells the wobble group; the group without
    // children has no entries.
    EXPECT_EQ(2.0, V(h, 620, "stage"));
    EXPECT_GE(V(h, 620, "timer"), 0.0);
    EXPECT_GT(V(h, 620, "jaw"), -0.24);
    EXPECT_LT(V(h, 620, "jaw"), -0.22);
    EXPECT_GT(V(h, 620, "weight"), 12.0);
    EXPECT_LT(V(h, 620, "weight"), 24.0);
    EXPECT_EQ(-1.0, V(h, 650, "timer"));
    EXPECT_NEAR(-0.24, V(h, 650, "jaw"), 1e-4);
    EXPECT_NEAR(1.0, V(h, 650, "s2"), 1e-3);
    double eye = 0.0;
    for (int f = 600; f <= 640; f += 5)
        eye = std::max(eye, V(h, f, "eye"));
    EXPECT_GT(eye, 0.16);
    EXPECT_EQ(3.0, V(h, 650, "items"));
    EXPECT_EQ(0.0, V(h, 650, "empty"));
    EXPECT_EQ(-1.0, V(h, 640, "gulp"));
    EXPECT_GE(V(h, 660, "gulp"), 0.0);
    double swell = 0.0;
    for (int f = 650; f <= 700; f += 5)
        swell = std::max(swell, V(h, f, "wobble"));
    EXPECT_GT(swell, V(h, 640, "wobble") + 0.2);

    // Both gauges full (frames 680, 740, 800): the next stage each time, the
    // body higher; from stage 3 on the piece before is gone at the end of
    // the transition; at stage 5 it is gone after half of it (0.3 s), and a
    // further NextStage (frame 860) changes nothing.
    EXPECT_EQ(3.0, V(h, 685, "stage"));
    EXPECT_EQ(0.0, V(h, 725, "s2"));
    EXPECT_EQ(4.0, V(h, 745, "stage"));
    EXPECT_GT(V(h, 790, "top"), V(h, 670, "top") + 0.5);
    EXPECT_EQ(5.0, V(h, 805, "stage"));
    EXPECT_GT(V(h, 814, "s4"), 0.0);
    EXPECT_EQ(0.0, V(h, 822, "s4"));
    EXPECT_EQ(1.0, V(h, 840, "settled"));
    EXPECT_EQ(5.0, V(h, 880, "stage"));
    EXPECT_EQ(1.0, V(h, 880, "settled"));

    // The hand-held items ride on the head's anchors; the last stage shows
    // their highlights. Thrown (frame 862), the first flies home, telling
    // the landing tray once, when its throw passes 0.305 s; taken in hand
    // again with the tray's reset (frame 905), it is back on its anchor with
    // its highlight off. Its scale never goes below zero.
    EXPECT_EQ(0.0, V(h, 790, "lit"));
    EXPECT_EQ(1.0, V(h, 810, "lit"));
    EXPECT_EQ(1.0, V(h, 790, "item"));
    EXPECT_LT(V(h, 790, "onanchor"), 0.25);
    EXPECT_EQ(2.0, V(h, 865, "item"));
    EXPECT_EQ(0.0, V(h, 875, "notices"));
    EXPECT_EQ(1.0, V(h, 885, "notices"));
    EXPECT_EQ(1.0, V(h, 895, "notices"));
    EXPECT_EQ(-1.0, V(h, 895, "throw"));
    EXPECT_LT(V(h, 895, "home"), 0.01);
    EXPECT_EQ(1.0, V(h, 910, "item"));
    EXPECT_EQ(0.0, V(h, 910, "lit"));
    EXPECT_LT(V(h, 910, "onanchor"), 0.25);
    for (const auto& [frame, v] : h)
        EXPECT_GE(v.at("smallest"), 0.0) << frame;

    // Reset (frame 900): stage 0, hidden, the first piece back at its rest
    // and the others at theirs.
    EXPECT_EQ(0.0, V(h, 900, "stage"));
    EXPECT_EQ(0.0, V(h, 900, "visible"));
    EXPECT_EQ(1.0, V(h, 900, "s1"));
    EXPECT_EQ(0.0, V(h, 900, "s5"));
    // Out again to stage 2 and jumped to the last stage (frame 950): past
    // half of the transition the second piece is gone as the last grows
    // in, and no piece between them shows.
    EXPECT_EQ(2.0, V(h, 945, "stage"));
    EXPECT_GT(V(h, 945, "s2"), 0.9);
    EXPECT_EQ(5.0, V(h, 975, "stage"));
    EXPECT_GT(V(h, 975, "s5"), 0.5);
    for (const char* piece : {"s1", "s2", "s3", "s4"})
        EXPECT_EQ(0.0, V(h, 975, piece)) << piece;
    EXPECT_EQ(0, toy.run.Count("Exception")) << toy.run.log;
}

// Fed: the lid pulled open, the toys come out and circle the character;
// with the head still inside (stage 0) the gauges stay empty and the puff
// streams are off. Brought out to its second stage, the circling toys are
// near at any distance: their puff streams start, the feeding starts once,
// the gauges rise at twice the feed rate of each toy's angle, the head
// chews with the second toy, and the mouth stream plays within its range;
// both gauges full, the head grows a stage, again and again to the last,
// where the step is done, the streams stop and the activity moves on.
TEST(ToyCharacter, TheCirclingToysFeedTheHeadThroughItsStagesAndTheStepEndsAtTheLast)
{
    GameHome home;
    const std::string script = "3.50 began 1 718 530\n3.60 moved 1 718 500\n3.70 moved 1 718 460\n3.80 moved 1 718 430\n4.40 ended 1 718 430\n";
    const ToyRun toy = PlayToyCharacter(home, script, 1300, "ToyFeedProbe");
    ASSERT_EQ(0, toy.run.status) << toy.run.output;
    ASSERT_GE(toy.feed.size(), 200u) << toy.run.log;
    const auto& f = toy.feed;

    // Open (the probe passes the lift and the item arrival), the feed step
    // runs (step 3) and the toys circle the character; the head still
    // inside, nothing fills and the puff streams are off.
    EXPECT_EQ(3.0, V(f, 150, "step"));
    EXPECT_EQ(1.0, V(f, 150, "state"));
    EXPECT_EQ(1.0, V(f, 150, "feeding"));
    for (int frame = 150; frame <= 325; frame += 5)
    {
        EXPECT_EQ(0.0, V(f, frame, "fillA")) << frame;
        EXPECT_EQ(0.0, V(f, frame, "fillB")) << frame;
        EXPECT_EQ(0.0, V(f, frame, "activeA")) << frame;
        EXPECT_EQ(0.0, V(f, frame, "activeB")) << frame;
    }
    EXPECT_EQ(3.0, V(f, 300, "orbiting"));
    EXPECT_EQ(1.0, V(f, 300, "near"));

    // Out (frame 330, stage 2): both circling toys are near and their
    // streams show; each gauge rises by twice the feed rate of its toy's
    // angle a second (0.5 at 0 degrees, 0.35 at 90, 0.2 at 180) until it is
    // full and holds there, the chew follows the second toy's angle (1 at
    // 0, 0.5 at 180) until both gauges pass 0.8 and the head pulses fully,
    // and the mouth stream stays within 0.2 to 2 times its base rate. Where
    // the toys circle comes from the seeded draws, so a gauge may fill
    // within the window: each law is checked over the frames it holds.
    const auto rate = [](double angle) { return angle < 90.0 ? 0.5 - 0.15 * angle / 90.0 : 0.35 - 0.15 * (angle - 90.0) / 90.0; };
    EXPECT_EQ(1.0, V(f, 360, "activeA"));
    EXPECT_EQ(1.0, V(f, 360, "activeB"));
    int risingA = 0, risingB = 0, chewing = 0;
    for (int frame = 340; frame < 430 && V(f, frame + 5, "stage") == V(f, frame, "stage"); frame += 5)
    {
        const double dt = 5.0 / 60.0;
        for (const auto& [fill, angle, rising] : {std::tuple{"fillA", "angleA", &risingA}, std::tuple{"fillB", "angleB", &risingB}})
        {
            const double next = V(f, frame + 5, fill), now = V(f, frame, fill);
            if (now == 1.0)
                EXPECT_EQ(1.0, next) << fill << " " << frame;
            else if (next < 1.0)
            {
                ++*rising;
                EXPECT_NEAR(2.0 * rate(V(f, frame, angle)) * dt, next - now, 0.012) << fill << " " << frame;
            }
        }
        const bool pulsing = V(f, frame, "fillA") > 0.8 && V(f, frame, "fillB") > 0.8;
        chewing += pulsing ? 0 : 1;
        EXPECT_NEAR(pulsing ? 1.0 : 1.0 - V(f, frame, "angleB") / 360.0, V(f, frame, "amount"), 0.02) << frame;
    }
    EXPECT_GE(risingA, 4);
    EXPECT_GE(risingB, 4);
    EXPECT_GE(chewing, 4);
    for (const auto& [frame, v] : f)
    {
        EXPECT_GE(v.at("rate"), 0.2 * v.at("base") - 1e-3) << frame;
        EXPECT_LE(v.at("rate"), 2.0 * v.at("base") + 1e-3) << frame;
    }
    EXPECT_EQ(1.0, V(f, 400, "playing"));

    // Both gauges full, a stage each time, up to the last; settled there, the
    // step is done, the gauges empty and the streams off, and the activity
    // has moved on to the trio step.
    int third = 0, last = 0, done = 0;
    for (const auto& [frame, v] : f)
    {
        if (!third && v.at("stage") == 3.0)
            third = frame;
        if (!last && v.at("stage") == 5.0)
            last = frame;
        if (!done && v.at("state") == 2.0)
            done = frame;
    }
    ASSERT_GT(third, 330);
    EXPECT_GE(V(f, third - 5, "fillA"), 0.9);
    EXPECT_LT(V(f, third, "fillA"), 0.5);
    ASSERT_GT(last, third);
    ASSERT_GE(done, last);
    EXPECT_EQ(1.0, V(f, done, "settled"));
    EXPECT_GE(V(f, done, "step"), 4.0);
    for (const char* name : {"fillA", "fillB", "activeA", "activeB", "nearA", "nearB"})
        EXPECT_EQ(0.0, V(f, done + 30, name)) << name;
    EXPECT_EQ(0.0, V(f, done + 60, "playing"));
    EXPECT_EQ(5.0, V(f, done + 300, "stage"));
    EXPECT_EQ(0, toy.run.Count("Exception")) << toy.run.log;
}

// One run from the lid to the trio: the kept ball (C, the last out) is
// grabbed as it passes in front of the character and held just above the
// opening; the rim swells as it nears, the character takes it, lifts it in,
// lets it bob and swallows it, and arms its launch slots. The balloon it
// launched is held high over the head and shaken: the head peeks out at 0.7
// of its height, trembling, eases up after a second of the glowing balloon
// over it, and stands at its second stage for the feeding; the circling balls
// feed it to its last stage; the timed launch then throws one hand-held item
// home, pops both balls and the character lets touches go.
TEST(ToyCharacter, TheKeptToyIsLiftedInTheBalloonOverTheHeadBringsItOutAndTheGrownHeadThrowsAnItem)
{
    GameHome home;
    std::string script = "3.50 began 1 718 530\n3.60 moved 1 718 500\n3.70 moved 1 718 460\n3.80 moved 1 718 430\n4.40 ended 1 718 430\n"
                         "10.33 began 2 727 537\n10.50 moved 2 730 480\n10.70 moved 2 735 430\n10.90 moved 2 738 445\n14.90 ended 2 738 445\n"
                         "15.50 began 3 739 447\n15.70 moved 3 745 380\n15.90 moved 3 752 310\n";
    for (int i = 1; i <= 30; ++i)
        script += std::to_string(16.00 + 0.05 * i).substr(0, 5) + " moved 3 " + std::to_string(i % 2 ? 772 : 732) + " 305\n";
    script += "17.55 ended 3 752 305\n";
    const ToyRun toy = PlayToyCharacter(home, script, 1400, "ToyLiftProbe");
    ASSERT_EQ(0, toy.run.status) << toy.run.output;
    ASSERT_GE(toy.lift.size(), 250u) << toy.run.log;
    const auto& l = toy.lift;
    const auto first = [&](const char* name, double value, int from = 0) {
        for (const auto& [frame, v] : l)
            if (frame >= from && v.count(name) && v.at(name) == value)
                return frame;
        return -1;
    };
    const auto firstAbove = [&](const char* name, double value, int from) {
        for (const auto& [frame, v] : l)
            if (frame >= from && v.count(name) && v.at(name) > value)
                return frame;
        return -1;
    };

    // Open, the lift runs; no ball is held, so nothing nears the rim.
    EXPECT_EQ(1.0, V(l, 155, "step"));
    for (int frame = 155; frame <= 500; frame += 5)
    {
        EXPECT_EQ(0.0, V(l, frame, "proximity")) << frame;
        EXPECT_EQ(1.0, V(l, frame, "launching")) << frame;
    }
    EXPECT_NEAR(1.3, V(l, 500, "rimx"), 1e-3);
    // Held and brought near, the rim swells with the proximity; taken, the
    // ball is pinned and out of the hand, and the launches pause.
    const int taken = first("carrying", 1.0);
    ASSERT_GT(taken, 510);
    EXPECT_GT(V(l, taken - 5, "proximity"), 0.5);
    EXPECT_GT(V(l, taken - 5, "rimx"), 1.35);
    EXPECT_GT(V(l, taken - 5, "approach"), 0.0);
    EXPECT_EQ(3.0, V(l, taken, "toy"));
    EXPECT_EQ(0.0, V(l, taken, "launching"));
    EXPECT_EQ(1.0, V(toy.c, taken, "pinned"));
    EXPECT_EQ(0.0, V(toy.c, taken, "held"));
    // Lifted for its curve's 0.8 s, it bobs for 1 to 2 s at the drop point.
    const int hover = first("lift", -1.0, taken);
    ASSERT_GT(hover, taken);
    EXPECT_NEAR(0.8, (hover - taken) / 60.0, 0.1);
    // The bob's length is drawn from [1, 2]; the probe line may come up to
    // five frames into it.
    EXPECT_LE(V(l, hover, "hoverTime"), 5.0 / 60.0 + 1e-3);
    EXPECT_GE(V(l, hover, "hover") + V(l, hover, "hoverTime"), 1.0 - 2e-3);
    EXPECT_LE(V(l, hover, "hover") + V(l, hover, "hoverTime"), 2.0 + 2e-3);
    EXPECT_NEAR(V(l, hover + 10, "dropx"), V(toy.c, hover + 10, "x"), 0.05);
    EXPECT_GE(V(toy.c, hover + 10, "y"), V(l, hover + 10, "dropy") - 0.05);
    EXPECT_LE(V(toy.c, hover + 10, "y"), V(l, hover + 10, "dropy") + 0.2);
    // Kept, it sinks away and is gone; the step is done and the launcher
    // plays its slots.
    const int stash = firstAbove("stash", 0.0, hover);
    ASSERT_GT(stash, hover);
    const int arrival = first("arrival", 1.0, stash);
    ASSERT_GT(arrival, stash);
    EXPECT_NEAR(0.8, (arrival - stash) / 60.0, 0.1);
    EXPECT_LT(V(toy.c, arrival - 5, "y"), V(l, arrival - 5, "dropy") - 1.0);
    EXPECT_EQ(0.0, V(toy.c, arrival + 5, "on"));
    EXPECT_EQ(2.0, V(l, arrival, "state"));
    EXPECT_EQ(2.0, V(l, arrival, "step"));
    EXPECT_EQ(1.0, V(l, arrival, "slots"));
    EXPECT_EQ(1.0, V(l, arrival, "launching"));

    // The balloon glowing over the head brings the head out, peeking and
    // trembling; a second of it and the head eases up to its full height,
    // and stands at its second stage when the feeding starts.
    const int peek = first("stage", 1.0, arrival);
    ASSERT_GT(peek, arrival);
    EXPECT_NEAR(0.7, V(l, peek, "share"), 1e-3);
    EXPECT_NEAR(0.05, V(l, peek, "tremble"), 1e-3);
    EXPECT_EQ(1.0, V(toy.balloon, peek + 60, "below"));
    const int easing = firstAbove("ease", 0.0, peek);
    ASSERT_GT(easing, peek);
    EXPECT_GE(V(l, easing, "wait"), 1.0);
    EXPECT_GT(V(l, easing + 10, "share"), 0.7);
    EXPECT_LT(V(l, easing + 10, "share"), 1.0);
    const int feeding = first("step", 3.0, easing);
    ASSERT_GT(feeding, easing);
    EXPECT_NEAR(1.0, (feeding - easing) / 60.0, 0.15);
    EXPECT_EQ(2.0, V(l, feeding, "stage"));
    EXPECT_EQ(1.0, V(l, feeding, "share"));
    EXPECT_EQ(0.0, V(l, feeding, "tremble"));

    // Fed to the last stage, the timed launch throws one of the three items
    // home a tenth of its second later and is done: both balls pop and the
    // character no longer takes touches; the trio step runs.
    const int launch = first("timed", 1.0, feeding);
    ASSERT_GT(launch, feeding);
    EXPECT_EQ(5.0, V(l, launch, "stage"));
    EXPECT_EQ(3.0, V(l, launch, "inHand"));
    EXPECT_EQ(1.0, V(l, launch, "touches"));
    const int thrown = first("timed", 2.0, launch);
    ASSERT_GT(thrown, launch);
    EXPECT_LE(thrown - launch, 10);
    EXPECT_EQ(2.0, V(l, thrown, "inHand"));
    EXPECT_EQ(2.0, V(l, thrown, "popping"));
    EXPECT_EQ(0.0, V(l, thrown, "touches"));
    EXPECT_EQ(5.0, V(l, thrown, "step"));
    EXPECT_EQ(0, toy.run.Count("Exception")) << toy.run.log;
}
