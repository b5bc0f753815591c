// The activity room's stacking containers played as a child plays them,
// from a bundle whose boot scene loads the room, with a probe that throws
// them out, holds the jet over one and fills them, reporting them every
// frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace stacking_item_tests
{

namespace
{
const int kFrames = 780;

GameRun PlayStackingItems(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", "StackingItemProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-items.txt";
    options.frames = kFrames;
    return home.Play(options);
}

struct Item
{
    double x, y, z;
    bool parked;
    int count;
    double fullness, r, g, b;
    bool dragged;
    double radius;
};

struct Frame
{
    double time = 0.0;
    std::vector<Item> items;
    bool full = false;
};

std::map<int, Frame> Frames(const GameRun& run)
{
    std::map<int, Frame> out;
    for (const std::string& line : run.Lines("PROBE stack f "))
    {
        std::istringstream in(line.substr(line.find("stack f ") + 8));
        int frame = 0;
        std::string word;
        Frame f;
        in >> frame >> word >> f.time;
        while (in >> word)
        {
            if (word == "full")
            {
                int full = 0;
                in >> full;
                f.full = full != 0;
                continue;
            }
            int index = 0, parked = 0, dragged = 0;
            Item item{};
            in >> index >> item.x >> item.y >> item.z >> parked >> item.count >> item.fullness >> item.r >> item.g >> item.b >> dragged >>
                item.radius;
            item.parked = parked != 0;
            item.dragged = dragged != 0;
            f.items.push_back(item);
        }
        out[frame] = f;
    }
    return out;
}

// The figure's and the focus prop's report of one frame.
struct Props
{
    double time, busy, pause, weight;
    int reaction, firstReturn, secondReturn, layer;
    double prop[3], anchor[3];
};

std::map<int, Props> PropFrames(const GameRun& run)
{
    std::map<int, Props> out;
    for (const std::string& line : run.Lines("PROBE stack props f "))
    {
        Props p{};
        int frame = 0;
        if (std::sscanf(line.c_str() + line.find("props f ") + 8, "%d t %lf busy %lf pause %lf weight %lf clips %d %d %d %d prop %lf %lf %lf anchor %lf %lf %lf",
                        &frame, &p.time, &p.busy, &p.pause, &p.weight, &p.reaction, &p.firstReturn, &p.secondReturn, &p.layer, &p.prop[0],
                        &p.prop[1], &p.prop[2], &p.anchor[0], &p.anchor[1], &p.anchor[2]) == 15)
            out[frame] = p;
    }
    return out;
}

double Flat(const Item& a, const Item& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The first frame at or after `from` whose report passes the test; -1 when none does.
template<class Test>
int FirstFrame(const std::map<int, Frame>& frames, int from, Test test)
{
    for (const auto& [frame, f] : frames)
        if (frame >= from && f.items.size() == 5 && test(f))
            return frame;
    return -1;
}

int EventFrame(const GameRun& run, const std::string& what)
{
    for (const std::string& line : run.Lines("PROBE stack " + what + " f "))
        return std::atoi(line.c_str() + line.find(" f ") + 3);
    return -1;
}
} // namespace

// The input script's times run about 1.93 s ahead of the room's clock (the
// probe's times), and the sound recording's room part (after the intro
// movie's sound) starts 0.07 s after the clock.
TEST(StackingItems, ThrownOutDraggedStackedPouredAndFilled)
{
    GameHome home;
    const GameRun run = PlayStackingItems(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    const auto frames = Frames(run);
    ASSERT_GT(frames.size(), 500u) << run.log;
    const int released = EventFrame(run, "released"), piled = EventFrame(run, "pile"), filled = EventFrame(run, "filled");
    ASSERT_GT(released, 0) << run.log;
    ASSERT_GT(piled, released);
    ASSERT_GT(filled, piled);

    // Thrown out together from the launcher in an arc, they land parked at
    // one random point in front of the area's centre (world z 1), x within
    // [-3, 3], no further than 4.5 from it.
    EXPECT_GT(frames.at(released + 18).items[0].y, 1.0);
    const Frame& landed = frames.at(released + 45);
    const Item& first = landed.items[0];
    EXPECT_LE(std::fabs(first.x), 3.0 + 1e-4);
    EXPECT_NEAR(-1.3, first.y, 1e-4);
    EXPECT_GT(first.z - 1.0, 0.3);
    EXPECT_LE(std::hypot(first.x, first.z - 1.0), 4.5 + 1e-3);
    for (const Item& item : landed.items)
    {
        EXPECT_TRUE(item.parked);
        EXPECT_NEAR(0.0, Flat(item, first), 1e-4);
    }

    // The child takes the biggest from the pile (the sphere cast meets its
    // collider first), carries it 1.5 aside, lifted to the lift curve's
    // height; the others stay parked.
    const int grabbed = FirstFrame(frames, piled, [](const Frame& f) { return f.items[0].dragged; });
    ASSERT_GT(grabbed, piled) << run.log;
    const Frame& aside = frames.at(grabbed + 40);
    EXPECT_FALSE(aside.items[0].parked);
    EXPECT_NEAR(-0.4, aside.items[0].y, 1e-3);
    EXPECT_NEAR(-0.5, aside.items[0].x, 0.2);
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(aside.items[i].parked && aside.items[i].x == 1.0) << i;

    // Dropped back over the pile it falls and stands on the tallest parked
    // container under it (0.8 high): no smaller item pushes it away.
    const int dropped = FirstFrame(frames, grabbed, [](const Frame& f) { return !f.items[0].dragged; });
    ASSERT_GT(dropped, grabbed);
    const Frame& stacked = frames.at(dropped + 30);
    EXPECT_NEAR(-1.3 + 0.8, stacked.items[0].y, 1e-3);
    EXPECT_LT(std::fabs(stacked.items[0].x - 1.0), 0.72 * (0.55 + 0.35));

    // The jet pours into it: each drop entering its collider adds a unit in
    // the drop's colour; the parked ones take none.
    const Frame& poured = frames.at(filled - 3);
    EXPECT_GT(poured.items[0].count, 3);
    EXPECT_NEAR(0.302, poured.items[0].r, 0.005);
    EXPECT_NEAR(0.8, poured.items[0].g, 0.005);
    EXPECT_NEAR(1.0, poured.items[0].b, 0.005);
    EXPECT_NEAR(1.0, poured.items[0].fullness, 1e-3);
    EXPECT_FALSE(poured.full);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(0, poured.items[i].count) << i;

    // The jet's own trail material (a copy on its renderer) takes the height
    // of the container each drop enters and eases back towards its rest by
    // 5 x the frame time each frame. A drop read in the frame it jumped has
    // not reached the material yet (the material is written before the
    // drops move). The probe's jet runs from 6.4 s to 8.4 s.
    struct Courier
    {
        double t, value, rest, material, top;
        int own;
    };
    std::map<int, Courier> courier;
    for (const std::string& line : run.Lines("PROBE stack courier f "))
    {
        int frame = 0;
        Courier c{};
        ASSERT_EQ(7, std::sscanf(line.c_str() + line.find("courier f ") + 10, "%d t %lf value %lf rest %lf material %lf own %d top %lf", &frame,
                                 &c.t, &c.value, &c.rest, &c.material, &c.own, &c.top))
            << line;
        courier[frame] = c;
    }
    ASSERT_GT(courier.size(), 500u) << run.log;
    int jumps = 0, eased = 0;
    double pouredTop = 0.0;
    std::string off; // the first frames that fit neither the easing nor a drop
    auto mark = [&off](int frame) {
        if (std::count(off.begin(), off.end(), ' ') < 5)
            off += " " + std::to_string(frame);
    };
    for (const auto& [frame, c] : courier)
    {
        if (c.own != 1 || (c.t < 6.4 && std::fabs(c.value - c.rest) > 1e-4))
            mark(frame);
        const auto previous = courier.find(frame - 1);
        if (previous == courier.end())
            continue;
        const double expected = previous->second.value + (c.rest - previous->second.value) * 5.0 / 60.0;
        if (std::fabs(c.value - expected) < 1e-4)
        {
            if (std::fabs(c.value - c.material) > 1e-4)
                mark(frame);
            eased += c.value > c.rest + 0.01 ? 1 : 0;
        }
        else if (std::fabs(c.value - c.top) < 1e-4 && c.t >= 6.4 && c.t < 9.0 && std::fabs(c.material - expected) < 1e-4)
        {
            pouredTop = c.top;
            ++jumps;
        }
        else
            mark(frame);
    }
    EXPECT_EQ("", off) << "frames whose trail value fits neither the easing nor a drop";
    EXPECT_GT(jumps, 3);
    EXPECT_GT(eased, 30);
    EXPECT_GT(std::fabs(pouredTop - courier.begin()->second.rest), 0.1);
    EXPECT_NEAR(courier.rbegin()->second.rest, courier.rbegin()->second.value, 1e-3);

    // Filling all wakes them to capacity; the smaller ones leave the biggest.
    const int capacities[] = {3, 3, 2, 2, 1};
    const Frame& full = frames.at(filled + 60);
    EXPECT_TRUE(full.full);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_GE(full.items[i].count, capacities[i]) << i;
        EXPECT_FALSE(full.items[i].parked) << i;
        EXPECT_NEAR(1.0, full.items[i].fullness, 1e-3) << i;
    }
    for (int i = 1; i < 5; ++i)
        EXPECT_GE(Flat(full.items[i], full.items[0]), full.items[i].radius + 0.55 - 1e-3) << i;

    // Sounds at the item's pitch (the biggest's is 0 semitones): the release, the wake of a parked item on
    // its grab, one landing (the thrown-out parked items land silently) and
    // the pour.
    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds);
    const double lead = 0.07, released_at = frames.at(released).time - lead, grabbed_at = frames.at(grabbed).time - lead;
    const double dropped_at = frames.at(dropped).time - lead;
    EXPECT_GT(RunSound::ToneLevel(sound, released_at, 523), 0.02);
    EXPECT_LT(RunSound::ToneLevel(sound, released_at - 0.4, 523), 0.005);
    EXPECT_LT(RunSound::ToneLevel(sound, released_at + 0.5, 330), 0.005) << "a parked item lands silently";
    EXPECT_GT(RunSound::ToneLevel(sound, grabbed_at - 0.05, 659), 0.02);
    EXPECT_GT(RunSound::ToneLevel(sound, dropped_at + 0.05, 330), 0.02);
    EXPECT_LT(RunSound::ToneLevel(sound, dropped_at + 0.5, 330), 0.005);
    const int pours = FirstFrame(frames, dropped, [](const Frame& f) { return f.items[0].count > 0; });
    ASSERT_GT(pours, dropped);
    // The first pour, still empty, sounds a semitone low.
    EXPECT_GT(RunSound::ToneLevel(sound, frames.at(pours).time - lead - 0.05, 988 * std::pow(2.0, -1.0 / 12.0)), 0.02);
}

// The small figure reacts to a tap (its clip, the layer clip on its arm,
// its sound), ignores a second tap while busy, queues its return clips
// after the reaction and a pause of 1 to 4 s, lets its look-at fade out and
// back, and takes a tap again once busy time is over. The focus prop
// follows the room's anchor at its offset.
TEST(StackingItems, TheFigureReactsToTapsAndThePropFollowsTheAnchor)
{
    GameHome home;
    const GameRun run = PlayStackingItems(home);
    ASSERT_EQ(0, run.status) << run.output;
    const auto props = PropFrames(run);
    ASSERT_GT(props.size(), 500u) << run.log;
    int tap = -1, again = -1;
    double busy = 0.0;
    for (const auto& [frame, p] : props)
        if (p.busy != busy)
        {
            (tap < 0 ? tap : again) = frame;
            if (tap == frame)
                busy = p.busy;
            else
                break;
        }
    ASSERT_GT(tap, 0) << run.log;
    const Props& at = props.at(tap);
    const double reaction = 0.5, firstReturn = 0.6, tapTime = at.time;
    EXPECT_GE(at.busy - tapTime, reaction + 1.0 + firstReturn - 0.02);
    EXPECT_LE(at.busy - tapTime, reaction + 4.0 + firstReturn + 0.02);
    EXPECT_EQ(1, props.at(tap + 2).reaction);
    EXPECT_EQ(1, props.at(tap + 2).layer);
    // The second tap, half a second later, changes nothing.
    EXPECT_EQ(at.busy, props.at(tap + 40).busy);
    // The return clips once the pause has run out.
    int queued = -1;
    for (const auto& [frame, p] : props)
        if (frame > tap && p.firstReturn)
        {
            queued = frame;
            break;
        }
    ASSERT_GT(queued, tap);
    const double pauseEnd = at.busy - firstReturn;
    EXPECT_NEAR(pauseEnd, props.at(queued).time, 0.05);
    int second = -1;
    for (const auto& [frame, p] : props)
        if (frame > queued && p.secondReturn)
        {
            second = frame;
            break;
        }
    EXPECT_NEAR(props.at(queued).time + firstReturn, props.at(second).time, 0.05);
    // The look weight falls by 3 a second from the tap and is back at 1 a
    // third of a second after busy time less one second. The controller
    // gets the weight from before each step, so the last it gets on the
    // way down is one step above 0.
    EXPECT_NEAR(1.0, props.at(tap - 1).weight, 1e-4);
    EXPECT_NEAR(0.5, props.at(tap + 10).weight, 0.06);
    EXPECT_NEAR(0.05, props.at(tap + 21).weight, 1e-4);
    EXPECT_NEAR(0.05, props.at(tap + 60).weight, 1e-4);
    for (const auto& [frame, p] : props)
        if (frame > tap && p.time > at.busy - 1.0 + 0.37 && p.time < at.busy)
        {
            EXPECT_NEAR(1.0, p.weight, 1e-4) << frame;
        }
    // A tap after busy time is taken.
    ASSERT_GT(again, tap);
    EXPECT_GT(props.at(again).time, at.busy);
    // The tap's sound at the first tap, none for the ignored one.
    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds);
    EXPECT_GT(RunSound::ToneLevel(sound, tapTime - 0.07 - 0.05, 1397), 0.02);
    EXPECT_LT(RunSound::ToneLevel(sound, props.at(tap + 30).time - 0.07, 1397), 0.005);

    // The prop: at the anchor plus (3.85, -0.7, -1.6) in a fraction of a
    // second, and again after the anchor rises by 2.
    const Props& settled = props.at(tap - 1);
    const double offset[] = {3.85, -0.7, -1.6};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(settled.anchor[k] + offset[k], settled.prop[k], 1e-3) << k;
    const Props& last = props.rbegin()->second;
    EXPECT_NEAR(settled.anchor[1] + 2.0, last.anchor[1], 1e-4);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(last.anchor[k] + offset[k], last.prop[k], 1e-3) << k;
}

}  // namespace stacking_item_tests
