// The activity room's contraption played as a child plays it
// (game/input/activity-contraption.txt), from a bundle whose boot scene
// loads the room, with a probe that reports the machine every frame.
// Probe frame N is screenshot frame N.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ActivityRoom/RoomAudio.h"
#include "tests/Game/ProbePlay.h"

namespace contraption_tests
{

namespace
{
// The script to its end (49.6 s) and the machine, its closing over, home
// on the carousel again (room frame 3030): the tests read nothing later.
const int kFrames = 3180;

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

// The pixel at the point of the screenshot, as r, g, b.
std::vector<int> PixelAt(const GameRun& run, int frame, int x, int y)
{
    std::vector<int> pixel = ReadRunPixel(run, frame, x, y);
    return pixel.empty() ? std::vector<int>{-1, -1, -1} : pixel;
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
    // The last report before the child's finger takes the handle.
    const int held = FirstFrame(frames, [](const Frame& f) { return f.held == 1; });
    ASSERT_GT(held, frames.begin()->first) << "the handle never took the finger";
    const Frame& later = std::prev(frames.find(held))->second;
    EXPECT_NEAR(1.0, later.fill, 1e-4);
    EXPECT_EQ(0.0, later.value);
    ASSERT_EQ(3u, later.segments.size());
    for (const Segment& s : later.segments)
        EXPECT_EQ(1, s.state);
}

// The finger pulls the handle through the three segments, which enter and
// spin; a third swipe lines the middle face up with the other two, and once
// all three have been aligned for half a second the countdown of 1.5 s
// solves the puzzle with three happy faces. Pumped, the held handle counts
// a twentieth of a stroke at each end of its travel: nine half strokes do
// not finish, the tenth does (0.50000006 > 0.5), and the machine walks off
// with its jet running.
TEST(Contraption, TheChildPullsTheHandleLinesUpTheFacesAndPumpsTheMachineIntoItsWalk)
{
    GameHome home;
    const GameRun run = PlayContraption(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    const auto frames = Frames(run);
    const int pulled = FirstFrame(frames, [](const Frame& f) { return f.step == 1; });
    ASSERT_GT(pulled, 0) << run.log;
    EXPECT_GT(frames.at(pulled).value / 3.4, 0.7);
    EXPECT_EQ(3, frames.at(pulled).segmentIndex);
    // The handle's bar is up where the bar's blue-grey back (0.2, 0.2, 0.25)
    // showed before the pull.
    const std::vector<int> wall = PixelAt(run, 480, 512, 370), bar = PixelAt(run, 840, 512, 370);
    EXPECT_GT(wall[2], wall[0]) << wall[0] << " " << wall[1] << " " << wall[2];
    EXPECT_GT(bar[0], bar[2] + 30) << bar[0] << " " << bar[1] << " " << bar[2];

    const int solved = FirstFrame(frames, [](const Frame& f) { return f.step == 2; });
    ASSERT_GT(solved, pulled) << run.log;
    const Frame& atSolve = frames.at(solved);
    EXPECT_EQ(2, atSolve.states[1]);
    EXPECT_NEAR(1.5, atSolve.solve, 0.02);
    ASSERT_EQ(3u, atSolve.segments.size());
    for (const Segment& s : atSolve.segments)
    {
        EXPECT_EQ(4, s.state);
        EXPECT_EQ(1, s.happy);
    }
    const int aligned = FirstFrame(frames, [](const Frame& f) {
        if (f.step != 1 || f.segments.size() != 3)
            return false;
        for (const Segment& s : f.segments)
            if (s.alignedTime <= 0.0)
                return false;
        return true;
    });
    ASSERT_GT(aligned, pulled);
    EXPECT_GE(atSolve.time - frames.at(aligned).time, 2.0 - 0.02);

    // Strokes count in twentieths, only while the finger holds the handle,
    // and the ninth leaves the pump running.
    double last = 0.0;
    int nine = -1;
    for (const auto& [frame, f] : frames)
    {
        if (f.step != 2)
            continue;
        if (f.strokes != last)
        {
            EXPECT_NEAR(0.05, f.strokes - last, 1e-4) << frame;
            EXPECT_EQ(1, f.held) << frame;
            last = f.strokes;
        }
        if (nine < 0 && std::fabs(f.strokes - 0.45) < 1e-4)
            nine = frame;
    }
    ASSERT_GT(nine, solved);
    EXPECT_EQ(2, frames.at(nine).step);
    const int pumped = FirstFrame(frames, [](const Frame& f) { return f.step == 3; });
    ASSERT_GT(pumped, nine);
    EXPECT_NEAR(0.5, frames.at(pumped).strokes, 1e-4);
    EXPECT_EQ(2, frames.at(pumped).states[2]);
    EXPECT_EQ(0, frames.at(pumped).held);
    // The finishing stroke takes the swivel's pump progress to 1, which
    // stops its emitter; the particles in the air live on a while.
    std::map<int, std::pair<double, int>> pump;
    for (const std::string& line : run.Lines("PROBE machine pump f "))
    {
        int frame = 0, emitter = 0;
        double progress = 0.0;
        if (std::sscanf(line.c_str() + line.find("pump f ") + 7, "%d progress %lf emitter %d", &frame, &progress, &emitter) == 3)
            pump[frame] = {progress, emitter};
    }
    ASSERT_TRUE(pump.count(nine) && pump.count(pumped + 1)) << run.log;
    EXPECT_NEAR(0.9, pump.at(nine).first, 1e-4);
    EXPECT_EQ(1, pump.at(nine).second);
    EXPECT_NEAR(1.0, pump.at(pumped + 1).first, 1e-6);
    const auto stopped = std::find_if(pump.upper_bound(pumped), pump.end(), [](const auto& entry) { return entry.second.second == 0; });
    ASSERT_NE(pump.end(), stopped);
    EXPECT_LT(stopped->first, pumped + 600);

    // The fill step sets the machine walking round its place, its jet on;
    // two seconds on it has left the place where the puzzle was solved.
    const int walkingFrame = FirstFrame(frames, [](const Frame& f) { return f.step == 3 && f.walking == 1 && f.jet == 1; });
    ASSERT_GT(walkingFrame, pumped);
    ASSERT_TRUE(frames.count(walkingFrame + 120));
    const Frame& walking = frames.at(walkingFrame + 120);
    EXPECT_EQ(3, walking.step);
    EXPECT_EQ(1, walking.jet);
    EXPECT_EQ(1, walking.walking);
    EXPECT_GT(std::hypot(walking.x - atSolve.x, walking.z - atSolve.z), 0.1);
}

namespace
{
struct Container
{
    int count = 0;
    double r = 0.0, g = 0.0, b = 0.0;
};

// The containers' fill counts and colours reported when the machine enters
// the given step; empty when it never does.
std::vector<Container> ContainersAtStep(const GameRun& run, int step)
{
    int frame = -1;
    for (const std::string& line : run.Lines("PROBE machine step f "))
    {
        int f = 0, index = 0;
        if (std::sscanf(line.c_str() + line.find("step f ") + 7, "%d index %d", &f, &index) == 2 && index == step)
        {
            frame = f;
            break;
        }
    }
    std::vector<Container> out;
    const std::string prefix = "PROBE machine items f " + std::to_string(frame) + " ";
    for (const std::string& line : run.Lines(prefix))
    {
        std::istringstream in(line.substr(line.find(prefix) + prefix.size()));
        std::string word;
        int index = 0;
        Container c;
        while (in >> word >> index >> c.count >> c.r >> c.g >> c.b)
            out.push_back(c);
        break;
    }
    return out;
}
} // namespace

// A face turned unhappy after a happy spell runs both expression timers:
// the unhappy one and the one since it was last happy (0.5 and 0.2 s, one
// face step of 0.1 s).
TEST(Contraption, AnUnhappyFaceKeepsTimingSinceItWasLastHappy)
{
    GameHome home;
    const GameRun run = PlayContraption(home);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> lines = run.Lines("PROBE machine face f ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    int frame = 0;
    double happy = 0.0, unhappy = 0.0;
    ASSERT_EQ(3, std::sscanf(lines[0].c_str() + lines[0].find("face f ") + 7, "%d happy %lf unhappy %lf", &frame, &happy, &unhappy)) << lines[0];
    EXPECT_NEAR(0.6, happy, 1e-3);
    EXPECT_NEAR(0.3, unhappy, 1e-3);
}

// The machine throws its five containers out in one heap; the child drags
// each into the ring its jet sweeps as it walks, and the drops that fall
// into a container fill it in the jet's colour. The step ends through the
// item area once every container is full, and its close tops each one up
// by its capacity again, so each count reached at least twice its capacity
// with the jet's colour on it.
TEST(Contraption, TheJetFillsTheContainersTheChildSetsInItsPath)
{
    GameHome home;
    const GameRun run = PlayContraption(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    const std::vector<Container> thrown = ContainersAtStep(run, 3), done = ContainersAtStep(run, 4);
    const int capacity[] = {3, 3, 2, 2, 1};
    ASSERT_EQ(5u, thrown.size()) << run.log;
    ASSERT_EQ(5u, done.size()) << "the fill never completed";
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(0, thrown[i].count) << i;
        EXPECT_GE(done[i].count, 2 * capacity[i]) << i;
        EXPECT_NEAR(0.3, done[i].r, 0.02) << i;
        EXPECT_NEAR(0.8, done[i].g, 0.02) << i;
        EXPECT_NEAR(1.0, done[i].b, 0.02) << i;
    }
    // Where three containers stand after the fill, the floor showed before
    // the child set them there; full, each shows the jet's colour over its
    // rim (far bluer and greener than red), not its own body's.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{460, 605}, {590, 610}, {655, 605}})
    {
        const std::vector<int> floor = PixelAt(run, 1680, x, y), full = PixelAt(run, 2100, x, y);
        EXPECT_LT(std::abs(floor[2] - floor[0]), 20) << x << " " << floor[0] << " " << floor[1] << " " << floor[2];
        EXPECT_GT(full[2] - full[0], floor[2] - floor[0] + 40) << x << " " << full[0] << " " << full[1] << " " << full[2];
        EXPECT_GT(full[1], full[0] + 30) << x << " " << full[0] << " " << full[1] << " " << full[2];
    }
}

namespace
{
struct TrioFrame
{
    double ready = 0.0;
    int state[3] = {}, held[3] = {}, readyItem[3] = {};
    int count[5] = {}, consume[5] = {}, active[5] = {};
};

// The trio and containers the probe reports every tenth frame from the fill
// step on, by frame.
std::map<int, TrioFrame> TrioFrames(const GameRun& run)
{
    std::map<int, TrioFrame> out;
    for (const std::string& line : run.Lines("PROBE machine trio f "))
    {
        std::istringstream in(line.substr(line.find("trio f ") + 7));
        int frame = 0;
        TrioFrame t;
        std::string word;
        in >> frame >> word >> t.ready;
        for (int c = 0; c < 3; ++c)
        {
            int id = 0;
            in >> word >> id >> t.state[c] >> t.held[c] >> t.readyItem[c];
        }
        for (int i = 0; i < 5; ++i)
        {
            int index = 0;
            double x = 0.0, y = 0.0;
            in >> word >> index >> x >> y >> t.count[i] >> t.consume[i] >> t.active[i];
        }
        if (in)
            out[frame] = t;
    }
    return out;
}

// The frame at which the machine entered the step; -1 when it never did.
int StepFrame(const GameRun& run, int step)
{
    for (const std::string& line : run.Lines("PROBE machine step f "))
    {
        int f = 0, index = 0;
        if (std::sscanf(line.c_str() + line.find("step f ") + 7, "%d index %d", &f, &index) == 2 && index == step)
            return f;
    }
    return -1;
}

} // namespace

// In the finale the child sets a filled container on each creature; once all
// three have held a ready one for two seconds the finale is done, the
// machine raises its swivel and the closing show starts: the creatures eat
// the containers they hold (the third one tap by tap, a unit a tap), and
// when the show's time is up every container is cleared away. The machine
// is then completed in the save (flag 1), its six steps are in the
// analytics, and its last step found collectible 0.
TEST(Contraption, TheCreaturesEatTheFilledContainersAndTheClosingClearsThemAway)
{
    GameHome home;
    const GameRun run = PlayContraption(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    const auto trio = TrioFrames(run);
    const int finale = StepFrame(run, 4), closing = StepFrame(run, 5);
    ASSERT_GT(finale, 0) << run.log;
    ASSERT_GT(closing, finale) << "the finale never finished";
    // Before the finale the creatures are off and take nothing.
    const TrioFrame& before = std::prev(trio.lower_bound(finale))->second;
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(0, before.state[c]) << c;
    // Its last report: three different full containers held, each ready, and
    // the trio ready for more than two seconds.
    const TrioFrame& done = std::prev(trio.lower_bound(closing))->second;
    EXPECT_GT(done.ready, 2.0 - 0.2);
    for (int c = 0; c < 3; ++c)
    {
        ASSERT_GE(done.held[c], 0) << c;
        EXPECT_EQ(1, done.readyItem[c]) << c;
        for (int d = 0; d < c; ++d)
            EXPECT_NE(done.held[d], done.held[c]);
    }
    int eaten[3] = {}, fewest[3] = {99, 99, 99}, clearedAt = -1;
    for (auto it = trio.lower_bound(closing); it != trio.end(); ++it)
    {
        const TrioFrame& t = it->second;
        for (int c = 0; c < 3; ++c)
        {
            eaten[c] = std::max(eaten[c], t.consume[done.held[c]]);
            if (t.active[done.held[c]])
                fewest[c] = std::min(fewest[c], t.count[done.held[c]]);
        }
        bool anyShown = false;
        for (int i = 0; i < 5; ++i)
            anyShown = anyShown || t.active[i];
        if (!anyShown && clearedAt < 0)
            clearedAt = it->first;
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(eaten[c], 1) << "creature " << c + 1 << " never ate";
    EXPECT_LT(fewest[2], done.count[done.held[2]]) << "the taps ate nothing";
    ASSERT_GT(clearedAt, closing) << "the containers were never cleared";
    EXPECT_GE(clearedAt - closing, 4 * 60 - 10);
    // The flag block: ids 1 to 3, only the machine's (1) set.
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    const unsigned char block[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), std::begin(block), std::end(block)));
    // The test player reports each analytics event as a line.
    EXPECT_EQ(6u, run.Lines("PROBE analytics Activity Step Done level=ActivityRoom; activity=Contraption").size()) << run.log;
    EXPECT_EQ(1u, run.Lines("PROBE analytics Collectible Found collectible=Compass").size()) << run.log;
}

namespace
{
// The frames of game/input/activity-three.txt: the six-step activity and
// the toy character as the room's own script plays them, then the
// contraption to its closing, the script to its end (146.6 s) and the
// machine home again (room frame 8850).
const int kThreeActivitiesFrames = 9000;

// Whether the plain save holds the collectible's record (its name, then its
// found flag set).
bool SavedAsFound(const std::vector<unsigned char>& plain, const std::string& name)
{
    std::vector<unsigned char> record{static_cast<unsigned char>(name.size())};
    record.insert(record.end(), name.begin(), name.end());
    record.push_back(1);
    return std::search(plain.begin(), plain.end(), record.begin(), record.end()) != plain.end();
}
} // namespace

// One play of the room's three activities: the carousel offers each in turn
// (the contraption last, the only one left), and the play leaves all three
// activities' flags set in the save and the collectibles their last steps
// find (0 to 2) found; each activity's display item lights on both hosts.
TEST(Contraption, OnePlayFinishesAllThreeActivitiesAndSavesThem)
{
    GameHome home;
    GamePlayOptions options;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-three.txt";
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ActivityRoom", "level10", "ContraptionWatchProbe", kThreeActivitiesFrames, run, options));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    // The machine started by the carousel's own turn; the probe held the
    // coupling order and the heap's throw to what the script's touches were
    // set for, whatever the room drew before.
    ASSERT_FALSE(run.Lines("PROBE machine step f ").empty()) << "the contraption never started";
    EXPECT_EQ(1u, run.Lines("PROBE machine held order drawn ").size()) << run.output;
    EXPECT_EQ(1u, run.Lines("PROBE machine held throw f ").size()) << "the machine never threw its containers";
    ASSERT_GT(StepFrame(run, 5), 0) << "the contraption never reached its closing";
    // The flag block: ids 1 to 3, all set.
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    const unsigned char block[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1};
    EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), std::begin(block), std::end(block)));
    for (const char* name : {"Compass", "Feather", "Shell"})
        EXPECT_TRUE(SavedAsFound(plain, name)) << name;
    EXPECT_FALSE(SavedAsFound(plain, "Marble"));
    // The steps each activity's child finished (the six-step activity's
    // singer and bouncer skipped; all seven of the toy character's, its
    // trio handed its items by the grown head), and each collectible found
    // once.
    const struct
    {
        const char* activity;
        size_t steps;
    } activities[] = {{"SixStepActivity", 4}, {"ToyCharacter", 7}, {"Contraption", 6}};
    for (const auto& a : activities)
        EXPECT_EQ(a.steps, run.Lines(std::string("PROBE analytics Activity Step Done level=ActivityRoom; activity=") + a.activity).size())
            << a.activity;
    for (const char* name : {"Compass", "Feather", "Shell"})
        EXPECT_EQ(1u, run.Lines(std::string("PROBE analytics Collectible Found collectible=") + name).size()) << name;
    // Each finished activity lights its own item on both hosts, after its
    // burst at that item.
    EXPECT_EQ(0, run.Count("no display item")) << run.log;
    for (const char* host : {"1", "2"})
        for (const char* item : {"1", "2", "3"})
        {
            const std::vector<std::string> lit = run.Lines(std::string("PROBE host ") + host + " item " + item + " lit f ");
            ASSERT_EQ(1u, lit.size()) << "host " << host << " item " << item << "\n" << run.output;
            EXPECT_NE(std::string::npos, lit[0].find(" burst 1")) << lit[0];
        }
}

// The machine's tones in the play's mix: while all three faces stay lined up
// the countdown tone (440 Hz) rises in pitch with the time held, from P(0)
// towards P(8), and the solve sounds its chime (1568 Hz) at P(-5); each
// pump stroke that reaches the bottom sounds the stroke note (880 Hz) at
// int(Lerp(1, 5, count / target)) semitones: 1, 2, 3, 4 and 5 for the five
// bottoms of the ten half strokes.
TEST(Contraption, TheAlignmentToneRisesToTheSolvedChimeAndThePumpNotesClimbBySemitones)
{
    GameHome home;
    const GameRun run = PlayContraption(home);
    ASSERT_EQ(0, run.status) << run.output;
    const auto frames = Frames(run);
    int rate = 0;
    const std::vector<float> mix = RecordedLeft(run, rate);
    ASSERT_GT(rate, 0);
    const double dt = 0.016667;
    const auto P = [](double semitones) { return std::pow(2.0, semitones / 12.0); };

    // The tone while the faces are held in line, against a semitone either
    // side of it.
    int held = 0;
    for (const auto& [frame, f] : frames)
    {
        if (f.step != 1 || f.solve < 0.1 || f.solve > 1.4 || frame % 10 != 5)
            continue;
        const double hz = 440.0 * (1.0 + (P(8) - 1.0) * f.solve / 1.5);
        const double at = ToneLevelOver(mix, rate, frame * dt, hz, 0.05);
        EXPECT_GT(at, 0.03) << frame << " " << hz;
        EXPECT_GT(at, 2.5 * ToneLevelOver(mix, rate, frame * dt, hz * P(-1), 0.05)) << frame << " " << hz;
        EXPECT_GT(at, 2.5 * ToneLevelOver(mix, rate, frame * dt, hz * P(1), 0.05)) << frame << " " << hz;
        ++held;
    }
    EXPECT_GE(held, 6);
    const int solved = FirstFrame(frames, [](const Frame& f) { return f.step == 2; });
    ASSERT_GT(solved, 0) << run.log;
    const double chime = ToneLevelOver(mix, rate, solved * dt, 1568.0 * P(-5), 0.08);
    EXPECT_GT(chime, 0.1);
    EXPECT_GT(chime, 10.0 * ToneLevelOver(mix, rate, solved * dt, 1568.0, 0.08));

    // The bottoms of the strokes: the count reaching each tenth of the
    // target that is a fifth.
    std::vector<int> bottoms;
    double last = 0.0;
    for (const auto& [frame, f] : frames)
    {
        if (f.strokes > last + 1e-4 && std::lround(f.strokes * 20.0) % 2 == 0)
            bottoms.push_back(frame);
        last = f.strokes;
    }
    ASSERT_EQ(5u, bottoms.size()) << run.log;
    for (size_t i = 0; i < bottoms.size(); ++i)
    {
        const double seconds = bottoms[i] * dt, semitones = static_cast<double>(i + 1);
        const double note = ToneLevelOver(mix, rate, seconds, 880.0 * P(semitones), 0.08);
        EXPECT_GT(note, 0.08) << "stroke " << i;
        EXPECT_GT(note, 5.0 * ToneLevelOver(mix, rate, seconds, 880.0 * P(semitones - 1), 0.08)) << "stroke " << i;
        EXPECT_GT(note, 5.0 * ToneLevelOver(mix, rate, seconds, 880.0 * P(semitones + 1), 0.08)) << "stroke " << i;
    }
}

}  // namespace contraption_tests
