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
    std::map<int, std::map<std::string, double>> room, a, b, balloon;
};

ToyRun PlayToyCharacter(GameHome& home, const std::string& script, int frames)
{
    const std::string input = home.Root() + "/toy.txt";
    if (std::FILE* f = std::fopen(input.c_str(), "w"))
    {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", "ToyCharacterProbe", error);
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
        else if (line.find("PROBE toy f ") != std::string::npos)
            out.balloon[frame] = v;
        else if (v.count("step"))
            out.room[frame] = v;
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
// 100 pixels up opens it (the cap flies, the step moves on); the two toys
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
                         "8.70 began 2 700 515\n";
    for (int i = 1; i <= 10; ++i)
        script += std::to_string(8.70 + 0.05 * i).substr(0, 4) + " moved 2 " + std::to_string(700 + 194 * i / 10) + " " +
                  std::to_string(515 - 35 * i / 10) + "\n";
    script += "9.50 ended 2 894 480\n";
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
        if (!bothOut && frame > opened && v.at("orbiting") == 2.0)
            bothOut = frame;
    ASSERT_GT(bothOut, opened);
    EXPECT_EQ(1.0, V(toy.room, bothOut, "shown"));
    EXPECT_EQ(0.0, V(toy.room, bothOut, "showing"));
    EXPECT_EQ(3.0, V(toy.a, bothOut, "target"));
    EXPECT_EQ(3.0, V(toy.b, bothOut, "target"));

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
            EXPECT_GT(Distance(toy.a.at(frame), toy.b.at(frame)), 0.78) << frame;

    // Dragged to the right host and let go: that toy circles the host at its
    // 1.5, the other stays on the character; the host counted one of its
    // three attachments.
    const int end = toy.b.rbegin()->first;
    const auto& last = toy.room.at(end);
    const auto& moved = toy.a.at(end).at("target") == 2.0 ? toy.a.at(end) : toy.b.at(end);
    const auto& stayed = toy.a.at(end).at("target") == 2.0 ? toy.b.at(end) : toy.a.at(end);
    EXPECT_EQ(2.0, moved.at("target")) << toy.run.log;
    EXPECT_EQ(1.0, moved.at("attached"));
    EXPECT_NEAR(1.5, moved.at("radius"), 0.1);
    EXPECT_EQ(3.0, stayed.at("target"));
    EXPECT_EQ(1.0, last.at("orbiting"));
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
    EXPECT_EQ(0, toy.run.Count("Exception")) << toy.run.log;
}
