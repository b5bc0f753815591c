// The activity room's small toys played as a child plays them, from a
// bundle whose boot scene loads the room, with a probe reporting the toys
// every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace activity_toy_tests
{

namespace
{
const int kFrames = 840;

GameRun PlayActivityToys(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", "ActivityToyProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-toys.txt";
    options.frames = kFrames;
    options.screenshotEvery = 30;
    return home.Play(options);
}

// One report of the probe: the numbers after "<what>" on the line of a
// frame ("toy f <frame> t <time> <what> ..."), by frame.
std::map<int, std::vector<double>> Reports(const GameRun& run, const std::string& what)
{
    std::map<int, std::vector<double>> out;
    for (const std::string& line : run.Lines("PROBE toy f "))
    {
        const size_t at = line.find(" " + what + " ");
        if (at == std::string::npos)
            continue;
        int frame = 0;
        std::sscanf(line.c_str() + line.find("toy f ") + 6, "%d", &frame);
        std::istringstream in(line.substr(at + what.size() + 2));
        std::vector<double> values;
        std::string word;
        while (in >> word)
        {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (end && *end == '\0')
                values.push_back(v);
        }
        out[frame] = values;
    }
    return out;
}

std::vector<int> PixelAt(const GameRun& run, int frame, int x, int y)
{
    std::vector<int> pixel = ReadRunPixel(run, frame, x, y);
    return pixel.empty() ? std::vector<int>{0, 0, 0} : pixel;
}
} // namespace

// The first frame at or after `from` whose report's value at `index`
// satisfies the test; -1 when none does.
template<class Test>
int FirstFrame(const std::map<int, std::vector<double>>& reports, int from, size_t index, Test test)
{
    for (const auto& [frame, values] : reports)
        if (frame >= from && index < values.size() && test(values[index]))
            return frame;
    return -1;
}

bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// Headings compared on the circle.
bool SameAngle(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)) < 0.05; }

TEST(ActivityToys, SpinnersLinesFlapFlyerColoursAndPropsFollowTheirRules)
{
    GameHome home;
    const GameRun run = PlayActivityToys(home);
    ASSERT_EQ(0, run.status) << run.output;
    // The last line's chain has a gap: the points' turning skips it.
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    const auto spin = Reports(run, "spin"), lines = Reports(run, "lines"), flyer = Reports(run, "flyer");
    const auto colour = Reports(run, "colour"), flower = Reports(run, "flower"), graph = Reports(run, "graph");
    ASSERT_GT(spin.size(), 600u) << run.log;
    // spin: pivot yaws 0-4, targets 5-9, spinA 10-14, spinB of the first 15, its pop 16, the step turner 17.

    // The first tap whirls the first spinner (twenty times its rest speeds)
    // and steps every target by 45 degrees; the step turner turns -45.
    const int tap = FirstFrame(spin, 0, 10, [](double v) { return v > 10.0; });
    ASSERT_GT(tap, 0) << run.log;
    const std::vector<double>& at = spin.at(tap);
    EXPECT_NEAR(200.0, at[10] + 40.0 / 60.0, 0.02);
    EXPECT_NEAR(300.0, at[15] + 1.0, 0.02);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(72.0 * i - 45.0, at[5 + i], 1e-3) << i;
    EXPECT_TRUE(SameAngle(-45.0, at[17])) << at[17];
    // The spinners turn one after another, 0.2 s apart and 0.3 s each: the
    // last starts 0.8 s after the tap and ends 1.1 s after it.
    for (int i = 0; i < 5; ++i)
    {
        const double rest = spin.at(tap - 1)[i], target = at[5 + i];
        const int starts = FirstFrame(spin, tap, i, [rest](double v) { return !SameAngle(v, rest); });
        const int ends = FirstFrame(spin, tap, i, [target](double v) { return SameAngle(v, target); });
        EXPECT_NEAR(tap + 12 * i, starts, 1) << i;
        EXPECT_NEAR(tap + 12 * i + 17, ends, 2) << i;
    }
    // The pop peaks at 1.35 after 0.15 s and ends at 1 after a second.
    EXPECT_NEAR(1.35, spin.at(tap + 8)[16], 0.01);
    EXPECT_NEAR(1.0, spin.at(tap + 61)[16], 1e-3);
    // The whirl decays back to rest in 4.75 s for both parts.
    const int restA = FirstFrame(spin, tap, 10, [](double v) { return v <= 10.0; });
    const int restB = FirstFrame(spin, tap, 15, [](double v) { return v <= 15.0; });
    EXPECT_NEAR(tap + 285, restA, 2);
    EXPECT_NEAR(tap + 285, restB, 2);
    EXPECT_DOUBLE_EQ(10.0, spin.at(restA + 30)[10]);
    // A part with a rest speed of 0 stays at its rest blend.
    EXPECT_TRUE(run.Logged("toy spinner standing blend 1.000 finite 1")) << run.log;
    // A spinner whose part A is destroyed turns its part B and bobs on.
    EXPECT_TRUE(run.Logged("toy spinner without part A gone 1 turns B 1 bobs 1")) << run.log;

    // Two more spinners, 0.3 s apart: each tap whirls its own spinner and
    // steps the targets again; the second restarts the turns from the
    // first spinner, whose pivot heads for the newest target.
    const int second = FirstFrame(spin, tap + 1, 11, [](double v) { return v > 10.0; });
    const int third = FirstFrame(spin, tap + 1, 14, [](double v) { return v > 10.0; });
    ASSERT_GT(second, tap);
    ASSERT_NEAR(second + 18, third, 1);
    EXPECT_NEAR(-90.0, spin.at(second)[5], 1e-3);
    EXPECT_NEAR(-135.0, spin.at(third)[5], 1e-3);
    EXPECT_NEAR(72.0 * 4 - 135.0, spin.at(third)[9], 1e-3);
    EXPECT_TRUE(SameAngle(-135.0, spin.at(third)[17]));
    EXPECT_NEAR(10.0, spin.at(third)[12], 1e-3) << "an untapped spinner keeps its rest speed";
    const int settled = FirstFrame(spin, third, 0, [](double v) { return SameAngle(v, -135.0); });
    EXPECT_NEAR(third + 17, settled, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(SameAngle(72.0 * i - 135.0, spin.at(third + 80)[i])) << i << " " << spin.at(third + 80)[i];

    // lines: widths 0-2, on 3, flap index 4, flap angle 5. Two quick taps:
    // the second reverses the fade from the width reached, and the lines
    // end on; the third switches them off for good within 0.3 s.
    const int off = FirstFrame(lines, 0, 3, [](double v) { return v == 0.0; });
    ASSERT_GT(off, 0);
    const int back = FirstFrame(lines, off, 3, [](double v) { return v == 1.0; });
    const double reached = lines.at(back - 1)[0];
    EXPECT_NEAR(0.12 * (1.0 - (back - off) / 18.0), reached, 0.004);
    EXPECT_LT(lines.at(back)[0] - reached, 0.12 / 18.0 * 0.8 + 1e-4) << "the reverse starts from the width reached";
    EXPECT_DOUBLE_EQ(0.12, lines.at(back + 20)[0]);
    const int offAgain = FirstFrame(lines, back, 3, [](double v) { return v == 0.0; });
    ASSERT_GT(offAgain, back);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(0.12 * (1.0 - 1.0 / 18.0), lines.at(offAgain)[i], 0.004) << i;
        EXPECT_DOUBLE_EQ(0.0, lines.at(offAgain + 19)[i]) << i;
    }

    // The flap: taps go to 1, 2, 0, 1; each turns it over a second to 60,
    // -60, 0 and 60 degrees about x.
    std::string indices;
    int last = -1;
    std::vector<int> tapFrames;
    for (const auto& [frame, values] : lines)
        if (static_cast<int>(values[4]) != last)
        {
            last = static_cast<int>(values[4]);
            indices += std::to_string(last);
            tapFrames.push_back(frame);
        }
    ASSERT_EQ("01201", indices) << run.log;
    const double flapAngles[] = {60.0, -60.0, 0.0, 60.0};
    for (int i = 0; i < 4; ++i)
    {
        const int frame = tapFrames[i + 1];
        EXPECT_FALSE(SameAngle(flapAngles[i], lines.at(frame + 10)[5])) << i;
        EXPECT_TRUE(SameAngle(flapAngles[i], lines.at(frame + 61)[5])) << i << " " << lines.at(frame + 61)[5];
    }

    // The sounds at the touches (input script times), panned by the
    // touches' places: the spinner's tap on the left, the flap's odd,
    // even, even, odd steps and the lines' switches on the right.
    // The room's sound starts two seconds into the run, after the intro
    // movie's.
    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds),
                              right = RunSound::After(RunSound::Read(run, 1), kIntroMovieSeconds);
    const double spinnerHz = 1661, lineHz = 1865, evenHz = 2093, oddHz = 1760, lead = 2.0;
    EXPECT_GT(RunSound::ToneLevel(sound, 3.0 - lead, spinnerHz), 0.02);
    EXPECT_LT(RunSound::ToneLevel(sound, 2.5 - lead, spinnerHz), 0.005);
    const double flapTimes[] = {3.5 - lead, 4.7 - lead, 6.0 - lead, 9.5 - lead};
    const bool odd[] = {true, false, false, true};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GT(RunSound::ToneLevel(right, flapTimes[i], odd[i] ? oddHz : evenHz), 0.02) << i;
        EXPECT_LT(RunSound::ToneLevel(right, flapTimes[i], odd[i] ? evenHz : oddHz), 0.005) << i;
    }
    EXPECT_GT(RunSound::ToneLevel(right, 8.5 - lead, lineHz), 0.02);
    EXPECT_LT(RunSound::ToneLevel(right, 8.0 - lead, lineHz), 0.005);

    // flyer: shown 0, local x 1, y 2, scale 3, rig yaw 4. Hidden until
    // the first pause (at least a second) has passed; it flies from -w/2
    // to w/2 rising to h, then, its trail faded, hides and the rig turns
    // to the camera's heading + 180 + up to 8 degrees.
    const int shown = FirstFrame(flyer, 0, 0, [](double v) { return v == 1.0; });
    ASSERT_GT(shown, flyer.begin()->first + 55);
    const std::vector<double>& start = flyer.at(shown);
    const int hidden = FirstFrame(flyer, shown, 0, [](double v) { return v == 0.0; });
    ASSERT_GT(hidden, shown);
    const std::vector<double>& end = flyer.at(hidden - 1);
    EXPECT_NEAR(-end[1], start[1], 0.35) << "the flight runs across the rig, centred";
    EXPECT_GE(end[1] * 2.0, 8.0 - 1e-3);
    EXPECT_LE(end[1] * 2.0, 12.0 + 1e-3);
    EXPECT_GE(end[2], 0.2 - 1e-3);
    EXPECT_LE(end[2], 0.7 + 1e-3);
    EXPECT_DOUBLE_EQ(0.0, end[3]) << "the size curve ends at 0";
    EXPECT_DOUBLE_EQ(180.0, start[4]);
    EXPECT_LE(std::fabs(std::remainder(flyer.at(hidden)[4] - 360.0, 360.0)), 8.0 + 1e-3);
    for (int f = shown; f < hidden - 1; ++f)
        ASSERT_LE(flyer.at(f)[1], flyer.at(f + 1)[1] + 1e-4) << f;

    // colour: the clip's time 0, the flap's colour 1-3 (set 0's third
    // gradient), the hub's 4-6 (its second). The colours of a frame are
    // those of the time the clip left the frame before.
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    int checked = 0;
    for (const auto& [frame, values] : colour)
    {
        if (!colour.count(frame - 1) || frame % 7 != 0)
            continue;
        const double t = colour.at(frame - 1)[0], u = t <= 0.5 ? t / 0.5 : (t - 0.5) / 0.5;
        const double flapR = t <= 0.5 ? lerp(0.95, 0.5, u) : lerp(0.5, 0.95, u);
        const double hubR = t <= 0.5 ? lerp(0.4, 1.0, u) : lerp(1.0, 0.9, u);
        ASSERT_NEAR(flapR, values[1], 0.003) << frame << " t " << t;
        ASSERT_NEAR(hubR, values[4], 0.003) << frame << " t " << t;
        ++checked;
    }
    EXPECT_GT(checked, 50);
    // The clip runs the time from 0 to 1 over 4 s and back.
    const double peak = colour.at(colour.begin()->first + 240)[0];
    EXPECT_GT(peak, 0.97);

    // flower: the bob's height 0, distance / start distance 1, the stem's
    // y scale / its start 2. The stem stretches with the distance; the
    // probe pulls the end to twice its start distance at frame 640.
    for (const auto& [frame, values] : flower)
        ASSERT_NEAR(values[1], values[2], 1e-3) << frame;
    EXPECT_NEAR(2.0, flower.at(650)[2], 1e-3);
    // The bob: 0.35 sin(pi t) about its start, back at its start each
    // second (the probe sees the bob of the frame before).
    auto timeOf = [&run](int frame) {
        const std::string line = run.Lines("PROBE toy f " + std::to_string(frame) + " t ").at(0);
        return std::stod(line.substr(line.find(" t ") + 3));
    };
    for (const auto& [frame, values] : flower)
        if (frame < 640 && frame % 10 == 0 && flower.count(frame - 1))
        {
            ASSERT_NEAR(1.3 + 0.35 * std::sin(M_PI * timeOf(frame - 1)), values[0], 2e-3) << frame;
        }

    // graph: the write index and the last sample: 60 every 5 frames (seen
    // by the probe the frame after), and the index wraps to 0 after 99
    // samples. The first second holds the room's loading.
    int writes = 0, wraps = 0, previous = -1;
    for (const auto& [frame, values] : graph)
    {
        const int index = static_cast<int>(values[0]);
        if (frame > 60 && index == previous + 1)
        {
            ++writes;
            EXPECT_EQ(1, frame % 5) << frame;
            EXPECT_NEAR(60.0, values[1], 0.01) << frame;
        }
        else if (frame > 60 && index == 0 && previous == 99)
            ++wraps;
        else if (frame > 60)
        {
            EXPECT_EQ(previous, index) << frame;
        }
        previous = index;
    }
    EXPECT_GE(writes, 110);
    EXPECT_EQ(1, wraps);

    // Pixels: the graph sits in the top-left corner of the view, then,
    // held one unit in from the top-right corner, moves there on the
    // 4:3 window and again on the 16:9 one (at a depth of 7 a unit is
    // 768 / (14 tan 25 deg) = 117.7 and 720 / ... = 110.4 pixels).
    // The graph's own colour (0.15, 0.2, 0.25), lit nearly full on.
    const std::vector<int> graphColour = PixelAt(run, 390, 141, 71);
    const int graphExpected[3] = {38, 50, 61};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(graphExpected[c], graphColour[c], 4) << c;
    EXPECT_EQ(graphColour, PixelAt(run, 750, 1024 - 118, 118));
    EXPECT_NE(graphColour, PixelAt(run, 750, 141, 71));
    EXPECT_EQ(graphColour, PixelAt(run, 840, 1280 - 110, 110));
    EXPECT_NE(graphColour, PixelAt(run, 840, 1024 - 118, 118));
    // The marker sync: the track fires once per call however many markers
    // the source passed in it (100 and 200 mostly together, in steps of
    // 800 samples), and the markers fire again after the 0.2 s source
    // (9600 samples) loops.
    int bothLow = 0, high = 0;
    int lastFrame = -1;
    for (const std::string& line : run.Lines("PROBE toy markers fired "))
    {
        int frame = 0, samples = 0, after = 0;
        ASSERT_EQ(3, std::sscanf(line.c_str() + line.find("fired "), "fired f %d samples %d after %d", &frame, &samples, &after)) << line;
        EXPECT_NE(lastFrame, frame) << "one call fires once";
        lastFrame = frame;
        const bool looped = samples < after;
        int passed = 0;
        for (const int marker : {100, 200, 5000})
            passed += marker < samples && (looped || marker >= after) ? 1 : 0;
        EXPECT_GE(passed, 1) << line;
        bothLow += 100 < samples && (looped || after <= 100) && samples > 200 ? 1 : 0;
        high += 5000 < samples && (looped || after <= 5000) ? 1 : 0;
    }
    EXPECT_GE(high, 40) << "the markers fire again on every loop";
    EXPECT_GE(bothLow, 30);
    EXPECT_TRUE(run.Logged("PROBE toy relay entered the first spinner")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE toy relay entered"));
    EXPECT_TRUE(run.Logged("PROBE toy module host 1")) << run.log;

    // The lines are drawn while on and gone once off.
    const std::vector<int> lineOn = PixelAt(run, 390, 825, 205), lineOff = PixelAt(run, 750, 825, 205);
    EXPECT_GT(lineOn[1], lineOn[0] + 40) << lineOn[0] << " " << lineOn[1];
    EXPECT_LT(lineOff[1], lineOff[0] + 10) << lineOff[0] << " " << lineOff[1];
}

}  // namespace activity_toy_tests
