// The toy room left and come back to through the landing: played from a
// bundle that starts on the landing, with the room's probe, by
// toy-room-return.txt. On the first visit the room opens in a preset
// layout; the child lifts the green ball onto the left shelf and lets a
// slime take the blue ball, then leaves by the crank and comes back
// through the landing's door. The second visit puts back what the child
// left: every toy and slime where it was, the hold included, and the
// screen shows it so. Out by the crank once more, along the landing to the
// corridor and straight back, the third visit drops what was kept: the
// room opens in the run's preset again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
struct Place
{
    float x = 0.0f, y = 0.0f;
    int boxed = 0;
    std::string holds;
};

// The index of the first line from index from on that holds the text; -1
// when none.
int LineOf(const std::vector<std::string>& lines, const std::string& text, int from = 0)
{
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return -1;
}

// The toys and slimes of the probe's 60-frame report that the line at
// index at belongs to (the lines of one report stand together).
void ReadReport(const std::vector<std::string>& lines, int at, int frame, std::map<std::string, Place>& toys, std::map<std::string, Place>& slimes)
{
    const std::string toy = "PROBE frame " + std::to_string(frame) + " toy ", slime = "PROBE frame " + std::to_string(frame) + " slime ";
    for (int i = at; i < static_cast<int>(lines.size()); ++i)
    {
        const std::string& line = lines[i];
        const size_t t = line.find(toy), s = line.find(slime);
        if (t != std::string::npos)
        {
            const std::string rest = line.substr(t + toy.size());
            const size_t dragged = rest.find(" dragged ");
            const size_t y = rest.find_last_of(' ', dragged - 1), x = rest.find_last_of(' ', y - 1);
            Place p;
            if (std::sscanf(rest.c_str() + x, "%f %f", &p.x, &p.y) == 2)
                toys[rest.substr(0, x)] = p;
        }
        else if (s != std::string::npos)
        {
            const std::string rest = line.substr(s + slime.size());
            const size_t a = rest.find(" at ");
            Place p;
            if (std::sscanf(rest.c_str() + a, " at %f %f kind %*d box %d", &p.x, &p.y, &p.boxed) == 3)
            {
                p.holds = rest.substr(rest.find(" holds") + 6);
                slimes[rest.substr(0, a)] = p;
            }
        }
        else if (line.find("PROBE frame " + std::to_string(frame) + " camera ") != std::string::npos)
            return;
    }
}

// The frame of the probe's last 60-frame report in [from, to), and the
// index of its first line; -1 when none.
int LastReport(const std::vector<std::string>& lines, int from, int to, int& index)
{
    int frame = -1;
    for (int i = from; i < to; ++i)
    {
        int f = -1;
        const size_t at = lines[i].find("PROBE frame ");
        if (at != std::string::npos && std::sscanf(lines[i].c_str() + at, "PROBE frame %d toy ", &f) == 1 &&
            lines[i].find(" toy ") != std::string::npos && f != frame)
        {
            frame = f;
            index = i;
        }
    }
    return frame;
}

// Whether the screenshot's pixel is the green ball's green.
bool Green(const std::vector<int>& p) { return p.size() == 3 && p[1] > p[0] + 40 && p[1] > p[2] + 40; }
} // namespace

TEST(ToyRoomReturn, TheRoomComesBackAsTheChildLeftIt)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("Landing", "level8", "ToyRoomSceneProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-return.txt";
    options.frames = 3300;
    options.screenshotEvery = 60;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    const std::vector<std::string> lines = run.Lines("");

    // In, out by the crank, and in again through the landing's door.
    const int first = LineOf(lines, "EntranceDoor: entering ToyRoom");
    const int leave = LineOf(lines, "TravelTarget: travelling to Landing", first);
    const int landing = LineOf(lines, "ArrivalContent: placed at the door back to ToyRoom", leave);
    const int second = LineOf(lines, "EntranceDoor: entering ToyRoom", landing);
    ASSERT_GE(first, 0) << run.log;
    ASSERT_GT(leave, first) << run.log;
    ASSERT_GT(landing, leave) << run.log;
    ASSERT_GT(second, landing) << run.log;
    // Each visit restores a layout: a preset first, then what was left,
    // the slime's hold on the blue ball with it.
    const int preset = LineOf(lines, "LevelSnapshot: restored ", first);
    const int kept = LineOf(lines, "LevelSnapshot: restored ", second);
    ASSERT_GT(preset, first) << run.log;
    ASSERT_LT(preset, leave);
    ASSERT_GT(kept, second) << run.log;
    EXPECT_NE(std::string::npos, lines[preset].find(" and 0 holds")) << lines[preset];
    EXPECT_NE(std::string::npos, lines[kept].find(" and 1 holds")) << lines[kept];
    // Leaving sends the room's exit analytics once: its time, all of it in
    // the first view, and its own counts (the lifted green ball's kind).
    const int exited = LineOf(lines, "PROBE analytics Level Exited level=ToyRoom; duration=14; area 1 seconds=14; area 2 seconds=0", leave);
    const int counted = LineOf(lines, "PROBE analytics Level A Counters level=ToyRoom; count 9=0; ", exited);
    ASSERT_GT(exited, leave) << run.log;
    ASSERT_GT(counted, exited) << run.log;
    EXPECT_LT(counted, landing);
    EXPECT_NE(std::string::npos, lines[counted].find("; count 18=0; count 19=1; count 20=0; ")) << lines[counted];
    EXPECT_EQ(2, run.Count("PROBE analytics Level Exited level=ToyRoom;")) << run.log;

    // The room as it was left (the probe's last report before the crank
    // travelled), as the first visit opened, and as it is a second after
    // the second visit opened.
    int leftAt = -1, openedAt = LineOf(lines, "PROBE frame 60 toy ", first), backAt = LineOf(lines, "PROBE frame 60 toy ", kept);
    const int leftFrame = LastReport(lines, first, leave, leftAt);
    ASSERT_GT(leftFrame, 600) << run.log;
    ASSERT_GT(openedAt, first);
    ASSERT_GT(backAt, kept);
    std::map<std::string, Place> leftToys, leftSlimes, openedToys, openedSlimes, backToys, backSlimes;
    ReadReport(lines, leftAt, leftFrame, leftToys, leftSlimes);
    ReadReport(lines, openedAt, 60, openedToys, openedSlimes);
    ReadReport(lines, backAt, 60, backToys, backSlimes);
    ASSERT_EQ(9u, leftToys.size()) << run.log;
    ASSERT_EQ(leftToys.size(), backToys.size());
    // What the child did: the green ball is up on the shelf, far from
    // where the preset had it, and a slime holds the blue ball.
    EXPECT_GT(leftToys["Green Ball"].y - openedToys["Green Ball"].y, 3.0f);
    std::string holder;
    for (const auto& [name, slime] : leftSlimes)
        if (slime.holds.find("Blue Ball") != std::string::npos)
            holder = name;
    ASSERT_FALSE(holder.empty()) << run.log;
    EXPECT_EQ(std::string::npos, openedSlimes[holder].holds.find("Blue Ball"));
    // Back: every toy and every slime out of the box where it was left,
    // holding what it held; the box's slimes in the box again (it seats
    // them anew around it).
    for (const auto& [name, toy] : leftToys)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, backToys.count(name));
        EXPECT_LT(std::hypot(backToys[name].x - toy.x, backToys[name].y - toy.y), 0.3f)
            << toy.x << " " << toy.y << " -> " << backToys[name].x << " " << backToys[name].y;
    }
    ASSERT_EQ(leftSlimes.size(), backSlimes.size());
    int free = 0;
    for (const auto& [name, slime] : leftSlimes)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, backSlimes.count(name));
        EXPECT_EQ(slime.boxed, backSlimes[name].boxed);
        if (slime.boxed)
            continue;
        ++free;
        EXPECT_LT(std::hypot(backSlimes[name].x - slime.x, backSlimes[name].y - slime.y), 0.5f)
            << slime.x << " " << slime.y << " -> " << backSlimes[name].x << " " << backSlimes[name].y;
        EXPECT_EQ(slime.holds, backSlimes[name].holds);
    }
    EXPECT_EQ(6, free);

    // On screen (the screenshots count the player's frames, the probe's
    // counts the room's): the green ball on the shelf where the finger set
    // it down, before the crank's drag and a second into the second visit,
    // and not at the floor where the room first showed it.
    const int beforeCrank = 18 * 60, openedShot = 10 * 60 - 60, backShot = 1860 - 60;
    const std::vector<int> shelfLeft = ReadRunPixel(run, beforeCrank, 200, 300), shelfBack = ReadRunPixel(run, backShot, 200, 300);
    const std::vector<int> floorOpened = ReadRunPixel(run, openedShot, 666, 566), floorBack = ReadRunPixel(run, backShot, 666, 566);
    EXPECT_TRUE(Green(shelfLeft)) << shelfLeft.size();
    EXPECT_TRUE(Green(shelfBack));
    EXPECT_TRUE(Green(floorOpened));
    EXPECT_FALSE(Green(floorBack));

    // Out again, through the corridor and back: the corridor's begin
    // raised the revisit flag, so the third visit drops the kept
    // arrangement (once, with its line) and restores the run's preset.
    const int leaveAgain = LineOf(lines, "TravelTarget: travelling to Landing", second);
    const int corridor = LineOf(lines, "EntranceDoor: entering Corridor", leaveAgain);
    const int third = LineOf(lines, "EntranceDoor: entering ToyRoom", corridor);
    ASSERT_GT(leaveAgain, kept) << run.log;
    ASSERT_GT(corridor, leaveAgain) << run.log;
    ASSERT_GT(third, corridor) << run.log;
    const int dropped = LineOf(lines, "ToyRoomContent: the corridor was visited since; the kept arrangement gives way to the run's preset", third);
    const int presetAgain = LineOf(lines, "LevelSnapshot: restored ", third);
    ASSERT_GT(dropped, third) << run.log;
    ASSERT_GT(presetAgain, dropped);
    EXPECT_EQ(1, run.Count("ToyRoomContent: the corridor was visited since"));
    EXPECT_EQ(lines[preset].substr(lines[preset].find("LevelSnapshot: ")), lines[presetAgain].substr(lines[presetAgain].find("LevelSnapshot: ")));
    const int againAt = LineOf(lines, "PROBE frame 60 toy ", presetAgain);
    ASSERT_GT(againAt, presetAgain) << run.log;
    std::map<std::string, Place> againToys, againSlimes;
    ReadReport(lines, againAt, 60, againToys, againSlimes);
    ASSERT_EQ(openedToys.size(), againToys.size());
    for (const auto& [name, toy] : openedToys)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, againToys.count(name));
        EXPECT_LT(std::hypot(againToys[name].x - toy.x, againToys[name].y - toy.y), 0.3f)
            << toy.x << " " << toy.y << " -> " << againToys[name].x << " " << againToys[name].y;
    }
    ASSERT_EQ(openedSlimes.size(), againSlimes.size());
    for (const auto& [name, slime] : openedSlimes)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(1u, againSlimes.count(name));
        EXPECT_EQ(slime.boxed, againSlimes[name].boxed);
        if (!slime.boxed)
            EXPECT_LT(std::hypot(againSlimes[name].x - slime.x, againSlimes[name].y - slime.y), 0.5f)
                << slime.x << " " << slime.y << " -> " << againSlimes[name].x << " " << againSlimes[name].y;
    }
    EXPECT_EQ(std::string::npos, againSlimes[holder].holds.find("Blue Ball"));
    // On screen the green ball is down on the floor again, the shelf empty.
    const int againShot = 3300 - 60;
    EXPECT_TRUE(Green(ReadRunPixel(run, againShot, 666, 566)));
    EXPECT_FALSE(Green(ReadRunPixel(run, againShot, 200, 300)));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
