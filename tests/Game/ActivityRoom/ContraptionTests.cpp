// The activity room's contraption played as a child plays it
// (game/input/activity-contraption.txt), from a bundle whose boot scene
// loads the room, with a probe that reports the machine every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
const int kFrames = 1500;

GameRun PlayContraption(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", "ContraptionProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-contraption.txt";
    options.frames = kFrames;
    options.screenshotEvery = 60;
    return home.Play(options);
}

struct Segment
{
    int state = 0;
    double angle = 0.0, fx = 0.0, fz = 0.0;
    int happy = 0;
    double alignedTime = 0.0, speed = 0.0;
};

struct Frame
{
    double time = 0.0;
    int step = 0;
    int states[6] = {};
    double value = 0.0, fill = 0.0;
    int segmentIndex = 0, held = 0;
    double strokes = 0.0;
    int jet = 0, walking = 0;
    double x = 0.0, z = 0.0, speed = 0.0, solve = 0.0, pop = 0.0;
    std::vector<Segment> segments;
};

std::map<int, Frame> Frames(const GameRun& run)
{
    std::map<int, Frame> out;
    for (const std::string& line : run.Lines("PROBE machine f "))
    {
        Frame f;
        int frame = 0;
        if (std::sscanf(line.c_str() + line.find("machine f ") + 10,
                        "%d t %lf step %d states %d %d %d %d %d %d handle %lf %lf %d %d strokes %lf jet %d walk %d at %lf %lf speed %lf solve %lf "
                        "head %lf",
                        &frame, &f.time, &f.step, &f.states[0], &f.states[1], &f.states[2], &f.states[3], &f.states[4], &f.states[5], &f.value,
                        &f.fill, &f.segmentIndex, &f.held, &f.strokes, &f.jet, &f.walking, &f.x, &f.z, &f.speed, &f.solve, &f.pop) == 21)
            out[frame] = f;
    }
    for (const std::string& line : run.Lines("PROBE machine segs f "))
    {
        std::istringstream in(line.substr(line.find("segs f ") + 7));
        int frame = 0;
        in >> frame;
        std::string word;
        std::vector<Segment> segments;
        while (in >> word)
        {
            int index = 0;
            Segment s;
            in >> index >> s.state >> s.angle >> s.fx >> s.fz >> s.happy >> s.alignedTime >> s.speed;
            segments.push_back(s);
        }
        if (out.count(frame))
            out[frame].segments = segments;
    }
    return out;
}

// The first frame whose report passes the test; -1 when none does.
template<class Test>
int FirstFrame(const std::map<int, Frame>& frames, Test test)
{
    for (const auto& [frame, f] : frames)
        if (test(f))
            return frame;
    return -1;
}
} // namespace

// The carousel is turned to the machine by the probe once the child's swipe
// has settled; the child's tap sends it there and the machine starts its
// first step, the handle at rest (its fill reads 1 at the bottom).
TEST(Contraption, TheCarouselDeliversTheMachineWhichStartsWithItsHandleAtRest)
{
    GameHome home;
    const GameRun run = PlayContraption(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    const auto frames = Frames(run);
    ASSERT_FALSE(frames.empty()) << "the machine never ran";
    const Frame& first = frames.begin()->second;
    EXPECT_EQ(0, first.step);
    EXPECT_EQ(1, first.states[0]);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(0, first.states[i]) << i;
    const Frame& later = frames.rbegin()->second;
    EXPECT_NEAR(1.0, later.fill, 1e-4);
    EXPECT_EQ(0.0, later.value);
    ASSERT_EQ(3u, later.segments.size());
    for (const Segment& s : later.segments)
        EXPECT_EQ(1, s.state);
}
