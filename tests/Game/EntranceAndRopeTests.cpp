// The rope points and sticks, the entrances' pressable and pop-scale parts
// and the value-driven room's content, by probes placed in the first room and played on the virtual clock
// (one frame per fixed step).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/Game/Helpers/ProbeRun.h"

namespace
{
// The numbers after the word in the text, as many as asked.
std::vector<float> NumbersAfter(const std::string& text, const std::string& word, int count)
{
    std::vector<float> values;
    const size_t at = text.find(word + " ");
    if (at == std::string::npos)
        return values;
    std::istringstream in(text.substr(at + word.size() + 1));
    float v;
    while (static_cast<int>(values.size()) < count && in >> v)
        values.push_back(v);
    return values;
}

TEST(RopePoints, StepsRelaxationsAndAChainThatSettles)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "VerletProbe", 630);
    ASSERT_EQ(0, run.status) << run.output;

    // A resting point without forces stays; the first free step is
    // forceScale * massFactor * gravityScale * g * h^2, the second keeps 98 %
    // of it and adds the force term again; a pinned point sits on its pin;
    // pinning in local space to its own place holds it at the origin.
    const std::string step = ProbeText(run, "verlet step");
    ASSERT_NE("", step) << run.output;
    // (Each with the value worked out from the fixed step and gravity.)
    const std::vector<float> first = NumbersAfter(step, "first", 2);
    const std::vector<float> second = NumbersAfter(step, "second", 2);
    ASSERT_EQ(2u, first.size()) << step;
    ASSERT_EQ(2u, second.size()) << step;
    EXPECT_NEAR(first[1], first[0], 1e-6f) << step;
    EXPECT_GT(first[0], 0.0f);
    EXPECT_NEAR(second[1], second[0], 2e-6f) << step;
    EXPECT_NE(std::string::npos, step.find("still 1.0000 2.0000 3.0000")) << step;
    EXPECT_NE(std::string::npos, step.find("pinned 5.0000 5.0000 5.0000")) << step;
    EXPECT_NE(std::string::npos, step.find("local 0.0000 0.0000 0.0000 pin 0.0000 0.0000 0.0000")) << step;

    // Distance 2, rest 1, stiffness 1: each free end moves 0.5; a pinned end
    // leaves the whole 1 to the other; both pinned, nothing moves but the
    // correction is kept. Compressed sticks push apart; at rest the stretch
    // ratio is 1 / 2.5. Coincident points keep their places.
    EXPECT_EQ("| pins 00 a 0.500 b 1.500 correction 0.500 | pins 10 a 0.000 b 1.000 correction 0.500 "
              "| pins 01 a 1.000 b 2.000 correction 0.500 | pins 11 a 0.000 b 2.000 correction 0.500 "
              "| pushed -0.250 0.750 ratio 0.400 | coincident 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 correction -0.500",
              ProbeText(run, "verlet sticks"));

    // Laid out sideways from its pin, the chain swings down; after 500 fixed
    // steps (ten seconds) it hangs straight below the pin at its links'
    // lengths.
    const std::vector<std::string> chain = run.Lines("PROBE verlet chain");
    ASSERT_EQ(2u, chain.size()) << run.output;
    EXPECT_NE(std::string::npos, chain[0].find("chain 30 ")) << chain[0];
    const std::vector<float> early = NumbersAfter(chain[0], "end", 3);
    ASSERT_EQ(3u, early.size());
    EXPECT_GT(early[0], 0.5f) << "still swinging: " << chain[0];
    const std::vector<float> lengths = NumbersAfter(chain[1], "lengths", 5);
    const std::vector<float> end = NumbersAfter(chain[1], "end", 3);
    ASSERT_EQ(5u, lengths.size()) << chain[1];
    ASSERT_EQ(3u, end.size()) << chain[1];
    // One relaxation per step leaves each link stretched by the weight of
    // the links below it (about g * h^2 each): the top link the longest, the
    // last one at its rest length.
    float hanging = 0.0f;
    for (size_t i = 0; i < lengths.size(); ++i)
    {
        EXPECT_NEAR(1.0f, lengths[i], 0.02f) << chain[1];
        if (i > 0)
        {
            EXPECT_LT(lengths[i], lengths[i - 1]) << chain[1];
        }
        hanging += lengths[i];
    }
    EXPECT_NEAR(1.0f, lengths.back(), 0.001f) << chain[1];
    EXPECT_NEAR(0.0f, end[0], 0.05f) << chain[1];
    EXPECT_NEAR(5.0f - hanging, end[1], 0.01f) << chain[1];
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
}

TEST(EntranceParts, PressLatchUnlatchShowAndHitTests)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "PressablePartProbe", 780);
    ASSERT_EQ(0, run.status) << run.output;

    // Latching plays clips when asked; unlatching with a clip stops clip
    // playback, which a later press keeps off; the plain unlatch turns it on
    // again. A shown part answers false to SetDown, a hidden one true. A part
    // that starts hidden is switched off at its start.
    EXPECT_EQ("shown 1 object own latch 111 unlatch-clip 000 press 100 unlatch 001 press-clip 110 quietly 000 setdown 0 hidden 1"
              " starts-hidden active 0 shown 0",
              ProbeText(run, "pressable states"));
    // A touch over the collider hits it, one beside it does not; with a
    // tracked touch and refuse set the test fails at once; an ended touch
    // is dropped, a held one kept; without a collider nothing hits.
    EXPECT_EQ("on 1 off 0 own 10 tracked refuse 0 allow 1 held kept 1 ended kept 0 no collider 0", ProbeText(run, "pressable hits"));

    // Pressed when the clock reaches 10 s; pressing again while down does
    // not restart the press.
    const std::string pressed = ProbeText(run, "pop pressed");
    ASSERT_NE("", pressed) << run.output;
    const std::vector<float> at = NumbersAfter(pressed, "at", 1);
    ASSERT_EQ(1u, at.size());
    EXPECT_NEAR(10.0f, at[0], 0.02f);
    EXPECT_NE(std::string::npos, pressed.find("state 1")) << pressed;
    EXPECT_EQ("restarted 0", ProbeText(run, "pop again"));

    // Factor 1.1 half way through the 0.3 s press, 1.2 from its end on, over
    // the base scale of 2. Latching presses again from 1. Unlatching shrinks
    // from 1.2 to 0 in 0.4 s, then the part is off with its collider; a show
    // switches both on and grows from 0 to the show curve's end in 0.8 s.
    const struct
    {
        const char* label;
        const char* expected;
    } steps[] = {
        {"pop press half", "elapsed 0.150 state 1 factor 1.1000 scale 2.2000 active 1 collider 1"},
        {"pop press end", "elapsed 0.300 state 0 factor 1.2000 scale 2.4000 active 1 collider 1"},
        {"pop press held", "elapsed 0.500 state 0 factor 1.2000 scale 2.4000 active 1 collider 1"},
        {"pop latched", "elapsed 0.000 state 1 factor 1.2000 scale 2.4000 active 1 collider 1"},
        {"pop hide start", "elapsed 0.017 state 3"},
        {"pop hide half", "elapsed 0.200 state 3 factor 0.6000 scale 1.2000 active 1 collider 1"},
        {"pop hidden", "elapsed 0.400 state 0 factor 0.0000 scale 0.0000 active 0 collider 0"},
        {"pop show start", "elapsed 0.000 state 4 factor 0.0000 scale 0.0000 active 1 collider 1"},
        {"pop show half", "elapsed 0.400 state 4 factor 0.5000 scale 1.0000 active 1 collider 1"},
        {"pop shown", "elapsed 0.800 state 0 factor 1.0000 scale 2.0000 active 1 collider 1"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(0u, ProbeText(run, s.label).find(s.expected)) << s.label << ": " << ProbeText(run, s.label);

    // The idle wobble adds its curve to the scale while nothing runs: half a
    // second in, at the curve's peak; held at a set curve time from then on;
    // while latched it restarts from curve time 0 every frame.
    EXPECT_EQ("length 1.00 time 0.500 state 0 scale 1.2000", ProbeText(run, "idle running"));
    EXPECT_EQ("length 1.00 time 0.250 state 0 scale 1.1000", ProbeText(run, "idle frozen"));
    EXPECT_EQ("length 1.00 time 0.000 state 0 scale 1.2000", ProbeText(run, "idle latched"));
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
}
} // namespace

namespace
{
// The value room's content with the shared value held at 0.4, 1, 0.6, 0.31
// and 0.4 for 150 frames each; items of a group are one unit apart, groups A
// (sinking by 20), B (rising by 20) and C (sinking by 10); the range step is
// 0.4, the last item's extra offset 3.
TEST(EntranceParts, ArrivalModesShowOrHideTheEntrancesParts)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "EntranceArrivalProbe", 30);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    EXPECT_EQ("set 1", ProbeText(run, "hook"));
    // State 4 is the pop's showing, 0 with the object off a hidden part.
    EXPECT_EQ("| state 0 active 0 collider 0 | state 4 active 1 collider 1", ProbeText(run, "arrival by origin"));
    EXPECT_EQ("| state 4 active 1 collider 1 | state 4 active 1 collider 1", ProbeText(run, "arrival by origin from nowhere"));
    EXPECT_EQ("| state 4 active 1 collider 1 | state 4 active 1 collider 1", ProbeText(run, "arrival default"));
    EXPECT_EQ("| state 0 active 0 collider 0 | state 4 active 1 collider 1", ProbeText(run, "arrival other"));
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Door To Music hidden on the arrival through its entrance")) << run.log;
}

TEST(ValueRoomContent, ItemsColoursAndObjectsFollowTheValue)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "ValueContentProbe", 800);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> phases = run.Lines("PROBE value phase");
    ASSERT_EQ(5u, phases.size()) << run.output;
    const std::string expected[] = {
        // Half way through the first item's stretch: it and group B's item
        // move half way and show; the third item of A, whose stretch is
        // clamped to a point at 1, stays at rest instead of turning NaN. The
        // colour and the fade are half way; B's item burst where it stood.
        "phase 0 v 0.40 A -10.000s 0.000 0.000 | B 10.000s | C -5.000s 0.000 | colour 0.500 0.250 0.000 fade 0.500 objects 11 burst 5.00 0.00 0.00",
        // At 1 every item is at its end, the later ones with their extra
        // offsets; the point-stretch item counts as reached; both objects
        // are off above their thresholds.
        "phase 1 v 1.00 A -20.000s -21.000s -22.000s | B 20.000s | C -10.000s -11.500s | colour 1.000 0.500 0.000 fade 0.000 objects 00",
        // At object A's threshold exactly it stays as it is; the later
        // items' stretches start above 0.6, so they are back at rest.
        "phase 2 v 0.60 A -20.000s 0.000 0.000 | B 20.000s | C -10.000s 0.000 | colour 1.000 0.500 0.000 fade 0.000 objects 00",
        // Under the show threshold items return to rest and count as not
        // shown; both objects are back on under their thresholds.
        "phase 3 v 0.31 A 0.000 0.000 0.000 | B 0.000 | C 0.000 0.000 | colour 0.050 0.025 0.000 fade 0.950 objects 11",
        // Shown again, B's item bursts again where it stands (the probe moved
        // the anchor away as the phase began).
        "phase 4 v 0.40 A -10.000s 0.000 0.000 | B 10.000s | C -5.000s 0.000 | colour 0.500 0.250 0.000 fade 0.500 objects 11 burst 5.00 0.00 0.00",
    };
    for (size_t i = 0; i < phases.size(); ++i)
        EXPECT_NE(std::string::npos, phases[i].find(expected[i])) << phases[i];
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
}
} // namespace
