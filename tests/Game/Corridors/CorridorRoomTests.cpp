// The corridor and the landing played as a child plays them, each from a
// bundle whose boot scene loads it, driven by its input script on the
// virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>


#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace
{
GameRun PlayRoom(GameHome& home, const std::string& scene, const std::string& script, int frames, const std::string& probe = "",
                 int screenshotEvery = 60)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = probe.empty() ? GameBundleStartingIn(scene, error)
                                   : GameBundleStartingInWithProbe(scene, scene == "Corridor" ? "level5" : "level6", probe, error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    if (!probe.empty())
        options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/" + script;
    options.frames = frames;
    // (A screenshot costs as much as some thirty frames undrawn: a test
    // that reads none asks for none.)
    options.screenshotEvery = screenshotEvery;
    // The corridor's clock shows the local time and calls the hour: a fixed
    // time of day keeps runs (and their repeats) from following the real one.
    options.extra = {"--clock", "10:30:00"};
    GameRun run = home.Play(options);
    // For writing input scripts: the run's log and screenshots kept.
    if (const char* keep = std::getenv("VELMO_KEEP_RUN"))
        std::filesystem::copy(run.out, keep, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return run;
}

// The corridor probe's half-second samples by time.
struct Sample
{
    float path = 0, globe = 0, drawer = 0, topDrawer = 0, lift = 0, crossing = -1;
    struct
    {
        float x = 0, y = 0, z = 0;
    } rig;
    int kicks = 0, bell = 0;
    char rail[16] = "";
};

std::map<float, Sample> Samples(const GameRun& run)
{
    std::map<float, Sample> out;
    for (const std::string& line : run.Lines("PROBE corridor "))
    {
        float t = 0;
        Sample s;
        if (std::sscanf(line.c_str() + line.find("PROBE corridor ") + 15,
                        "%f path %f rig %f %f %f globe %f kicks %d drawer %f top %f teapot lift %f bell %d on %15s crossing %f", &t,
                        &s.path, &s.rig.x, &s.rig.y, &s.rig.z, &s.globe, &s.kicks, &s.drawer, &s.topDrawer, &s.lift, &s.bell, s.rail,
                        &s.crossing) == 13)
            out[t] = s;
    }
    return out;
}

// The r, g, b of the pixel in the frame's screenshot (top-left origin).
std::vector<int> PixelAt(const GameRun& run, int frame, int x, int y)
{
    std::vector<int> pixel = ReadRunPixel(run, frame, x, y);
    return pixel.empty() ? std::vector<int>{0, 0, 0} : pixel;
}

// A screenshot of the run, and where its colours change.
struct Frame
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;

    // The summed r, g, b difference between the pixel at (x, y) and the
    // other frame's at (ox, oy); 765 when either lies off its frame.
    int Difference(int x, int y, const Frame& other, int ox, int oy) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height || ox < 0 || oy < 0 || ox >= other.width || oy >= other.height)
            return 765;
        const uint8_t* a = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        const uint8_t* b = &other.rgba[(static_cast<size_t>(oy) * other.width + ox) * 4];
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    }

    // The first pixel from (x, y) on, stepping by (dx, dy), whose colour
    // differs from the one at (x, y) by more than 60 (summed over r, g and
    // b): an edge found against the frame's own colours. -1 when none does.
    int EdgeFrom(int x, int y, int dx, int dy) const
    {
        auto inside = [&] { return x >= 0 && y >= 0 && x < width && y < height; };
        auto at = [&] { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; };
        if (!inside())
            return -1;
        const uint8_t* start = at();
        for (; inside(); x += dx, y += dy)
        {
            const uint8_t* p = at();
            if (std::abs(p[0] - start[0]) + std::abs(p[1] - start[1]) + std::abs(p[2] - start[2]) > 60)
                return dx ? x : y;
        }
        return -1;
    }
};

Frame ReadFrame(const GameRun& run, int frame)
{
    Frame f;
    if (!ReadRunScreenshot(run, frame, f.rgba, f.width, f.height))
        f.width = f.height = 0;
    return f;
}

// A save read part by part: the format version, the four modules in their
// order (the flag records, the mixing room's recipes, then two modules of a
// version alone), then the collection, which must end the file. Says where
// the bytes run short or are left over.
std::string SaveLayout(const std::vector<unsigned char>& plain)
{
    size_t at = 0;
    bool shortRead = false;
    auto take = [&](size_t n) {
        shortRead = shortRead || at + n > plain.size();
        const size_t from = at;
        at = shortRead ? plain.size() : at + n;
        return from;
    };
    auto i32 = [&] {
        int32_t v = 0;
        const size_t from = take(4);
        if (!shortRead)
            std::memcpy(&v, &plain[from], 4);
        return v;
    };
    auto text = [&] {
        uint32_t length = 0;
        for (int shift = 0; shift < 35 && !shortRead; shift += 7)
        {
            const uint8_t b = plain[take(1)];
            length |= static_cast<uint32_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
        }
        take(length);
    };
    auto counted = [&](auto each) {
        const int32_t n = i32();
        for (int32_t i = 0; i < n && i < 1000 && !shortRead; ++i)
            each();
        return n;
    };
    auto recipe = [&] { counted([&] { i32(); }); };
    std::string layout = "format " + std::to_string(i32());
    layout += ", flags v" + std::to_string(i32());
    layout += " records " + std::to_string(counted([&] { take(5); }));
    layout += ", mixing v" + std::to_string(i32());
    take(2);
    layout += " balloons " + std::to_string(counted(recipe));
    recipe();
    recipe();
    layout += ", third v" + std::to_string(i32());
    layout += ", fourth v" + std::to_string(i32());
    layout += ", collection v" + std::to_string(i32());
    take(1);
    layout += " items " + std::to_string(counted([&] { text(), take(2); }));
    layout += " counters " + std::to_string(counted([&] { text(), i32(); }));
    layout += " parts " + std::to_string(counted([&] { text(), take(2); }));
    if (shortRead)
        layout += ", short";
    else if (at != plain.size())
        layout += ", " + std::to_string(plain.size() - at) + " bytes left";
    return layout;
}

// The first log line from line `from` on that starts with the text.
int LineOf(const GameRun& run, const std::string& text, int from = 0)
{
    size_t at = 0;
    int line = 0;
    for (size_t end; (end = run.log.find('\n', at)) != std::string::npos; at = end + 1, ++line)
        if (line >= from && run.log.compare(at, text.size(), text) == 0)
            return line;
    return -1;
}
} // namespace

// The corridor's console: a warning gets its entry and icon and leaves the
// console shut; an exception opens it with the error toggle on.
TEST(CorridorRoom, AWarningLeavesTheConsoleShutAndAnExceptionOpensIt)
{
    GameHome home;
    const GameRun run = PlayRoom(home, "Corridor", "corridor.txt", 400, "ConsoleProbe", 0);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("PROBE console after warning icon warning toggle 0 panel 0 visible 0")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE console after exception icon error toggle 1 panel 1 visible 1")) << run.log;
}

// The script walks the corridor (the probe's times run 1.5 s behind the
// script's, which counts from the player's start): the view travels while
// dragged and coasts after a fling, a reverse drag takes it back, the toys
// answer, and the landing door leads to the landing through a save.
TEST(CorridorRoom, TheWalkTheToysAndTheLandingDoor)
{
    GameHome home;
    const GameRun run = PlayRoom(home, "Corridor", "corridor.txt", 3400, "CorridorRoomProbe", 30);
    ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    EXPECT_TRUE(run.Logged("StartupLoader: loading Corridor")) << run.log;
    std::map<float, Sample> at = Samples(run);
    ASSERT_TRUE(at.count(2.0f) && at.count(29.0f)) << run.log;
    // The slow drag: still before it, along the walk after it.
    EXPECT_EQ(0.0f, at[2.0f].path);
    EXPECT_GT(at[3.0f].path, 0.04f);
    // The fling lifts at 4.65 s: the view goes on after the finger left.
    EXPECT_GT(at[5.0f].path, at[4.5f].path + 0.005f);
    // The reverse drag takes it back toward the start.
    EXPECT_LT(at[7.0f].path, at[6.0f].path - 0.03f);
    // The walk's end: sideways drags keep the view on the walk; quick
    // flicks down cross into the alcove and climb its steps to the nook (the
    // view rises with them and moves toward the corner), and flicks up take
    // it back down and across onto the walk's end, from where the view goes
    // back along the walk.
    ASSERT_TRUE(at.count(38.0f) && at.count(41.0f) && at.count(48.0f)) << run.log;
    const Sample& walkEnd = at[38.0f];
    const Sample& nook = at[41.0f];
    EXPECT_GT(walkEnd.path, 0.99f);
    EXPECT_STREQ("Walk", walkEnd.rail);
    EXPECT_EQ(-1.0f, walkEnd.crossing);
    EXPECT_STREQ("Alcove", nook.rail);
    EXPECT_GT(nook.path, 0.9f);
    EXPECT_GT(nook.rig.y - walkEnd.rig.y, 1.3f);
    EXPECT_GT(std::hypot(nook.rig.x - walkEnd.rig.x, nook.rig.z - walkEnd.rig.z), 1.5f);
    auto back = std::find_if(at.upper_bound(41.0f), at.end(), [](const auto& s) { return std::strcmp(s.second.rail, "Walk") == 0; });
    ASSERT_NE(at.end(), back) << run.log;
    EXPECT_LT(back->first, 43.5f);
    EXPECT_EQ(-1.0f, back->second.crossing);
    EXPECT_GT(back->second.path, 0.99f);
    EXPECT_NEAR(walkEnd.rig.y, back->second.rig.y, 0.05f);
    // What the child sees from the nook (frame 2520, script time 42 s)
    // against the walk's end (frame 2340): the view has turned to look back
    // over the corridor, so that the frame's right side shows the back wall
    // where the right wall stood, and the back wall's foot lies lower, seen
    // from the raised eye.
    const Frame atWalkEnd = ReadFrame(run, 2340), inNook = ReadFrame(run, 2520);
    ASSERT_TRUE(atWalkEnd.width > 0 && inNook.width > 0) << run.out;
    EXPECT_GT(atWalkEnd.Difference(950, 250, atWalkEnd, 500, 250), 60);
    EXPECT_LT(inNook.Difference(950, 250, atWalkEnd, 500, 250), 20);
    const int footAtEnd = atWalkEnd.EdgeFrom(600, 300, 0, 1), footInNook = inNook.EdgeFrom(600, 300, 0, 1);
    EXPECT_GT(footInNook, footAtEnd + 30) << footAtEnd << " " << footInNook;
    EXPECT_LT(at[48.0f].path, 0.75f);
    // The globe: three taps, one kick (the others find it turning), braked to rest.
    EXPECT_EQ(0, at[10.0f].kicks);
    EXPECT_EQ(1, at[11.0f].kicks);
    EXPECT_GT(at[11.0f].globe, 100.0f);
    EXPECT_EQ(0.0f, at[13.0f].globe);
    EXPECT_EQ(1, at[29.0f].kicks);
    // The teapot hopped its full height; the drawer came out while pulled; the bell was pressed once.
    EXPECT_NEAR(0.3f, at[29.0f].lift, 0.02f);
    EXPECT_GT(at[29.0f].topDrawer, 0.2f);
    // The pull down the screen brings the drawer out of the chest toward
    // the walk: its white front's lower edge drops while it is held out
    // (frame 1500) below where it stood at rest (frame 1440).
    const Frame drawerAtRest = ReadFrame(run, 1440), drawerPulled = ReadFrame(run, 1500);
    ASSERT_TRUE(drawerAtRest.width > 0 && drawerPulled.width > 0) << run.out;
    const int frontAtRest = drawerAtRest.EdgeFrom(394, 540, 0, 1), frontPulled = drawerPulled.EdgeFrom(394, 540, 0, 1);
    EXPECT_GT(frontPulled, frontAtRest + 5) << frontAtRest << " " << frontPulled;
    // Its glow shows on that front while it is out: the white turns warm.
    const std::vector<int> whiteAtRest = PixelAt(run, 1440, 394, 550), glowing = PixelAt(run, 1500, 394, 550);
    EXPECT_LT(glowing[2] + 25, whiteAtRest[2]) << glowing[0] << " " << glowing[1] << " " << glowing[2];
    EXPECT_GE(glowing[0], whiteAtRest[0]) << glowing[0] << " " << glowing[1] << " " << glowing[2];
    EXPECT_EQ(1, at[29.0f].bell);
    // Start and mid-walk differ where the view moved (the arrival door's
    // left edge at the start is wall later).
    EXPECT_NE(PixelAt(run, 180, 440, 450), PixelAt(run, 1200, 440, 450));
    // The hanging lamp from the screen: its cord straight down before the tap
    // (frame 960), swung aside after it (1020), with the view standing still
    // (the teapot's pixel unchanged).
    const std::vector<int> wall = PixelAt(run, 990, 399, 150);
    EXPECT_LT(PixelAt(run, 960, 399, 150)[0], 60);
    EXPECT_EQ(wall, PixelAt(run, 1020, 399, 150));
    EXPECT_LT(PixelAt(run, 1020, 385, 150)[0], 60);
    EXPECT_EQ(PixelAt(run, 960, 548, 545), PixelAt(run, 1020, 548, 545));
    // The level change mid-fade (frame 3030): the corridor still shows (the
    // landing door apart from the wall) but dimmed, between its frame before
    // the tap (3000) and the landing's fade-in (3060).
    for (const auto& [x, y] : {std::pair{300, 200}, std::pair{900, 400}})
    {
        const std::vector<int> before = PixelAt(run, 3000, x, y), mid = PixelAt(run, 3030, x, y);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_LT(mid[c], before[c] - 20) << x << " " << y << " channel " << c;
            EXPECT_GT(mid[c], 15) << x << " " << y << " channel " << c;
        }
    }
    const std::vector<int> dimDoor = PixelAt(run, 3030, 900, 400);
    EXPECT_GT(dimDoor[2], dimDoor[0] + 20) << "the landing door still blue";
    EXPECT_NE(PixelAt(run, 3030, 300, 200), PixelAt(run, 3060, 300, 200));
    // The door tap: the level change logged, the game saved, the landing
    // entered (its analytics line after the corridor's), with no managed error.
    const int door = LineOf(run, "EntranceDoor: entering Landing (scene 6)");
    ASSERT_GE(door, 0) << run.log;
    EXPECT_GT(LineOf(run, "WorldRoot: saved at 48."), door);
    EXPECT_EQ(2, run.Count("PROBE analytics Level Entered"));
    EXPECT_GT(LineOf(run, "ArrivalContent: placed at the door back to Corridor, arrival mode 1"), door) << run.log;
    // Touch dispatch goes off at the tap, the save is written before the
    // fade starts to cover the corridor, and dispatch comes back in the
    // landing as its fade-in begins.
    const int off = LineOf(run, "PROBE corridor dispatch off", door), rising = LineOf(run, "PROBE corridor fade rising", door);
    const int on = LineOf(run, "PROBE corridor dispatch on", door);
    ASSERT_GT(off, door) << run.log;
    EXPECT_GT(rising, LineOf(run, "WorldRoot: saved at 48.")) << run.log;
    EXPECT_GT(on, rising) << run.log;
    // (The loader's first fade step comes in the frame of the tap.)
    EXPECT_EQ(1, run.Count("PROBE corridor dispatch off in Corridor fade 0.0")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE corridor dispatch on in Landing fade 1.00")) << run.log;
    // The door's save, the game's first: the fresh game's four modules, the
    // last two of their version only, and the collection's twelve items.
    // Quitting saved the same state again, which left the file as it was
    // and gave the first save's empty backup that state.
    EXPECT_EQ("format 1, flags v0 records 3, mixing v0 balloons 0, third v0, fourth v0, collection v0 items 12 counters 0 parts 0",
              SaveLayout(ReadPlainSave(home.SavePath())));
    EXPECT_EQ(ReadFileBytes(home.SavePath()), ReadFileBytes(home.SavePath() + ".bak"));
    // The zone loops follow the rail position: the arrival door's (247 Hz)
    // at the start, neither between the zones (path 0.53 at 22 s), the
    // landing door's (392 Hz) by that door (path 0.66 at 28 s).
    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds);
    EXPECT_GT(RunSound::ToneLevel(sound, 2.0, 247.0), 0.015);
    EXPECT_LT(RunSound::ToneLevel(sound, 2.0, 392.0), 0.002);
    EXPECT_LT(RunSound::ToneLevel(sound, 22.0, 247.0), 0.002);
    EXPECT_LT(RunSound::ToneLevel(sound, 22.0, 392.0), 0.002);
    EXPECT_LT(RunSound::ToneLevel(sound, 28.0, 247.0), 0.002);
    EXPECT_GT(RunSound::ToneLevel(sound, 28.0, 392.0), 0.006);
    // The walk's footsteps (98 Hz, one every 7 to 10 units walked) and the
    // whoosh as the view gathers speed (262 Hz): none before the first drag,
    // and no footstep from the first, a slow drag over a quarter of the
    // screen that walks the view less than the 7 units of a step; the fling
    // after it walks on.
    auto bursts = [&](double hz, double from, double to) {
        int count = 0;
        bool on = false;
        for (double t = from; t < to; t += 0.25)
        {
            const bool now = RunSound::ToneLevel(sound, t, hz) > 0.015;
            count += now && !on;
            on = now;
        }
        return count;
    };
    EXPECT_EQ(0, bursts(98.0, 0.0, 4.0));
    EXPECT_GE(bursts(98.0, 4.0, 29.0), 2);
    EXPECT_GE(bursts(262.0, 2.5, 29.0), 1);
    // The hanging lamp's creak (185 Hz) follows its tap at 14.25 s.
    EXPECT_LT(RunSound::ToneLevel(sound, 13.75, 185.0), 0.003);
    EXPECT_GT(RunSound::ToneLevel(sound, 14.35, 185.0), 0.02);
    const std::string toys = run.Lines("PROBE corridor toys 29.0 ").empty() ? "" : run.Lines("PROBE corridor toys 29.0 ").back();
    float swing = 0, arc = 0, glow = 0, vane = 0, bob = 0;
    int dust = 0, launches = 0, flying = 0, landings = 0, startles = 0;
    ASSERT_EQ(10, std::sscanf(toys.c_str() + toys.find("swing"),
                              "swing %f dust %d launches %d flying %d arc %f landings %d startles %d glow %f vane %f bob %f", &swing, &dust,
                              &launches, &flying, &arc, &landings, &startles, &glow, &vane, &bob))
        << toys;
    // The lamp swung and dropped its dust; the creature by the crate was
    // startled by the touch beside it; the machine threw balls along its
    // arcs into the basket; the drawer glowed as it was pulled out; the vane swung
    // with the pendulum and the floating lamp bobbed.
    EXPECT_GT(swing, 10.0f) << toys;
    EXPECT_EQ(1, dust) << toys;
    EXPECT_EQ(1, startles) << toys;
    EXPECT_GE(launches, 3) << toys;
    EXPECT_GE(flying, 2) << toys;
    EXPECT_GT(arc, 0.9f) << toys;
    EXPECT_GE(landings, 1) << toys;
    EXPECT_GT(glow, 0.3f) << toys;
    EXPECT_LE(glow, 1.0f) << toys;
    EXPECT_GT(vane, 5.0f) << toys;
    EXPECT_NEAR(0.25f, bob, 0.01f) << toys;
    // The basket stands where the balls come down, under the landing burst
    // by the machine (on screen with it at 29 s, frame 1800), its crate
    // brown showing there.
    const std::vector<std::string> screen = run.Lines("PROBE corridor screen 29.0 ");
    ASSERT_FALSE(screen.empty()) << run.log;
    float basketX = 0, basketY = 0, burstX = 0, burstY = 0;
    ASSERT_EQ(2, std::sscanf(screen[0].c_str() + screen[0].find("Machine Basket "), "Machine Basket %f %f", &basketX, &basketY)) << screen[0];
    ASSERT_EQ(2, std::sscanf(screen[0].c_str() + screen[0].find("Machine Burst Point "), "Machine Burst Point %f %f", &burstX, &burstY))
        << screen[0];
    EXPECT_NEAR(burstX, basketX, 20.0f) << screen[0];
    EXPECT_GT(basketY, burstY) << screen[0];
    EXPECT_LT(basketY, burstY + 60.0f) << screen[0];
    if (basketX >= 0 && basketX < 1024 && basketY >= 0 && basketY < 768)
    {
        const std::vector<int> crate = PixelAt(run, 1800, static_cast<int>(basketX), static_cast<int>(basketY));
        EXPECT_GT(crate[0], crate[1] + 15) << crate[0] << " " << crate[1] << " " << crate[2];
        EXPECT_GT(crate[1], crate[2] + 15) << crate[0] << " " << crate[1] << " " << crate[2];
    }
    // The machine's lamp is lit while a ball crosses its arc's middle, and
    // only then: each ball's trigger switches it, so a ball leaving while
    // another is inside may leave it dark for the one frame until the other's
    // next check (a relighting), never longer. Off once the balls are past.
    const std::vector<std::string> lamp = run.Lines("PROBE corridor machine lamp ");
    ASSERT_FALSE(lamp.empty()) << run.log;
    int lightings = -1, litIdle = -1, darkPassing = -1, litNow = -1;
    ASSERT_EQ(4, std::sscanf(lamp.back().c_str() + lamp.back().find(" lit "), " lit %d lit idle %d dark passing %d now %d", &lightings,
                             &litIdle, &darkPassing, &litNow))
        << lamp.back();
    EXPECT_GE(lightings, 1) << lamp.back();
    EXPECT_EQ(0, litIdle) << lamp.back();
    EXPECT_LE(darkPassing, lightings - 1) << lamp.back();
    EXPECT_EQ(0, litNow) << lamp.back();
    // The row spawner set its twelve posts once; the walk's end makes no
    // objects (the machine's balls count while shown).
    for (const std::string& line : run.Lines("PROBE corridor objects "))
    {
        float t = 0;
        int objects = 0, posts = 0;
        ASSERT_EQ(3, std::sscanf(line.c_str() + line.find("objects ") + 8, "%f game objects %d posts %d", &t, &objects, &posts)) << line;
        EXPECT_EQ(12, posts) << line;
        if (t < 27.0f || (t > 31.0f && t < 48.0f))
        {
            EXPECT_EQ(run.Lines("PROBE corridor objects ").front().substr(run.Lines("PROBE corridor objects ").front().find(" game")),
                      line.substr(line.find(" game")));
        }
    }
    // The walk's key aimed at the clock is the one a refresh gives; the
    // hidden console holds an entry for every message, the last selected,
    // and nothing in the start-up log names an unloaded type.
    EXPECT_TRUE(run.Logged("PROBE corridor clock key mode 1 at clock 1 moved 0.00")) << run.log;
    const std::vector<std::string> console = run.Lines("PROBE corridor console messages");
    ASSERT_EQ(1u, console.size()) << run.log;
    int messages = 0, entries = 0, selected = 0, panel = 0;
    ASSERT_EQ(4, std::sscanf(console[0].c_str() + console[0].find("messages"), "messages %d entries %d last selected %d panel %d", &messages,
                             &entries, &selected, &panel));
    EXPECT_GT(messages, 10);
    EXPECT_EQ(messages, entries);
    EXPECT_EQ(1, selected);
    EXPECT_EQ(0, panel);
    EXPECT_EQ(0, run.Count("uses a type that is not registered")) << run.log;
    const std::vector<int> landingWall = PixelAt(run, 3300, 700, 200);
    EXPECT_GT(landingWall[2], landingWall[0] + 5) << landingWall[0] << " " << landingWall[1] << " " << landingWall[2];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The toy machine from the walk by the landing door, tapped on its drum
// (the part that bounces, standing above the machine's box): the tap
// counts as one on the machine, which throws its balls.
TEST(CorridorRoom, ATapOnTheToyMachinesDrumThrowsItsBalls)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("Corridor", "level5", "CorridorRoomProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.frames = 1920;
    options.screenshotEvery = 0;
    options.extra = {"--clock", "10:30:00"};
    // The walk of corridor.txt up to the landing door, where the machine
    // stands at the bottom right, then a tap on its drum alone.
    options.input = home.Root() + "/drum.txt";
    std::ifstream walk(std::string(VELMO_GAME_SOURCE) + "/input/corridor.txt");
    std::ofstream script(options.input);
    for (std::string line; std::getline(walk, line);)
        if (!line.empty() && line[0] != '#' && std::stof(line) <= 29.15f)
            script << line << "\n";
    script << "29.30 began 3 735 440\n29.35 ended 3 735 440\n";
    script.close();
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> toys = run.Lines("PROBE corridor toys ");
    ASSERT_FALSE(toys.empty()) << run.log;
    int launches = 0;
    ASSERT_EQ(1, std::sscanf(toys.back().c_str() + toys.back().find("launches"), "launches %d", &launches)) << toys.back();
    EXPECT_GE(launches, 1) << toys.back();
}

// The alcove beside the walk's end, a raised nook joined to the walk by a
// junction whose crossing axis is the alcove's: a sideways drag at the
// walk's end stays on the walk, a drag down crosses into the alcove through
// the space between the junction's ends and climbs along it, and a drag up
// crosses back to the walk's end.
TEST(CorridorRoom, ADragDownAtTheWalksEndCrossesIntoTheAlcoveAndADragUpBack)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "Corridor", "level5", "AlcoveProbe", 240, run));
    auto probed = [&](const std::string& prefix) {
        const std::vector<std::string> lines = run.Lines("PROBE alcove " + prefix);
        return lines.empty() ? std::string() : lines.front().substr(lines.front().find("PROBE alcove ") + 13);
    };
    EXPECT_EQ("junction ends 2 on walk 1 on alcove 1 axis 0 -1", probed("junction")) << run.log;
    int crossed = 0, in = 0, midway = 0, back = 0;
    float parameter = -1, along = 0, deep = 0, rise = 0, ends = 0;
    ASSERT_EQ(2, std::sscanf(probed("sideways").c_str(), "sideways crossed %d rail Walk at %f", &crossed, &parameter)) << probed("sideways");
    EXPECT_EQ(-1, crossed);
    EXPECT_GT(parameter, 0.99f);
    ASSERT_EQ(3, std::sscanf(probed("down").c_str(), "down crossed after %d rail Alcove at %f midway %d", &in, &parameter, &midway))
        << probed("down");
    EXPECT_GT(in, 1);
    EXPECT_EQ(0.0f, parameter);
    EXPECT_EQ(1, midway);
    ASSERT_EQ(3, std::sscanf(probed("along").c_str(), "along %f from the junction %f rise %f", &along, &deep, &rise)) << probed("along");
    EXPECT_GT(along, 0.1f);
    EXPECT_GT(deep, 0.5f);
    EXPECT_GT(rise, 0.1f);
    ASSERT_EQ(3, std::sscanf(probed("up").c_str(), "up crossed after %d rail Walk at %f ends %f", &back, &parameter, &ends)) << probed("up");
    EXPECT_GT(back, 1);
    EXPECT_FLOAT_EQ(0.999f, parameter);
    EXPECT_GT(ends, 0.05f);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The landing: a drag moves the view along its walk, a drag back returns it
// to the start, and the door there leads back to the corridor. Its music
// mix keeps the ambience loop (147 Hz) playing until the fade out.
// The corridor's camera arrival, started as leaving a level of kind 0
// starts it (the probe names such a level as the one left): the first of a
// run plays the long clip from behind and above with the rail camera's
// input off and the banner shown, and gives the view back at the clip's end
// with the camera at rest; a later one plays the short clip. A music track
// started in the corridor stops within two frames.
TEST(CorridorRoom, TheCameraArrivesByItsClipAndGivesTheViewBack)
{
    GameHome home;
    GamePlayOptions options;
    options.extra = {"--clock", "10:30:00"};
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "Corridor", "level5", "CameraArrivalProbe", 780, run, options));
    auto probed = [&](const std::string& prefix) {
        const std::vector<std::string> lines = run.Lines("PROBE arrival " + prefix);
        return lines.empty() ? std::string() : lines.front().substr(lines.front().find("PROBE arrival ") + 14);
    };
    EXPECT_EQ("booted chose -1 mode 0", probed("booted")) << run.log;
    EXPECT_EQ("first chose 1 mode 1 input 0 banner 1 length 3.00", probed("first")) << run.log;
    float z = 0, y = 0;
    ASSERT_EQ(2, std::sscanf(probed("mid").c_str(), "mid input 0 camera z %f y %f", &z, &y)) << probed("mid");
    EXPECT_LT(z, -0.5f);
    EXPECT_GT(z, -4.5f);
    EXPECT_GT(y, 0.1f);
    const std::vector<std::string> ended = run.Lines("PROBE arrival ended");
    ASSERT_EQ(2u, ended.size()) << run.log;
    for (const std::string& line : ended)
        EXPECT_NE(std::string::npos, line.find("ended mode 0 input 1 rail arrival 2 camera 0.00 0.00 0.00 banner 0")) << line;
    EXPECT_EQ("later chose 2 mode 2 input 0 banner 1 length 1.50", probed("later")) << run.log;
    EXPECT_EQ("music started 1", probed("music started")) << run.log;
    int frames = 0;
    ASSERT_EQ(1, std::sscanf(probed("music stopped").c_str(), "music stopped after %d frames", &frames)) << run.log;
    EXPECT_LE(frames, 2);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

TEST(LandingRoom, TheWalkAndTheDoorBackToTheCorridor)
{
    GameHome home;
    const GameRun run = PlayRoom(home, "Landing", "landing.txt", 900);
    ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    EXPECT_TRUE(run.Logged("StartupLoader: loading Landing")) << run.log;
    // The door stands in the middle at the start, and is wall after the walk.
    const std::vector<int> start = PixelAt(run, 240, 513, 450), walked = PixelAt(run, 300, 513, 450);
    EXPECT_NE(start, walked);
    EXPECT_EQ(start, PixelAt(run, 540, 513, 450));
    // At the walk's start the view looks past the back wall's end onto the
    // room's side wall, not onto the background beyond the room (which
    // shows over the walls, where there is no ceiling).
    for (int frame : {240, 540})
        EXPECT_NE(PixelAt(run, frame, 512, 20), PixelAt(run, frame, 40, 300)) << frame;
    const int door = LineOf(run, "EntranceDoor: entering Corridor (scene 5)");
    ASSERT_GE(door, 0) << run.log;
    EXPECT_GT(LineOf(run, "WorldRoot: saved at 8."), door);
    // The corridor took the player in at its door to the landing, walking in forwards.
    EXPECT_GT(LineOf(run, "ArrivalContent: placed at the door back to Landing, arrival mode 2"), door) << run.log;
    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds);
    // The recording runs on the game's clock, which starts behind the
    // script's: the door tap is near 8.2 s in it.
    for (double t : {2.0, 5.0, 7.5})
        EXPECT_GT(RunSound::ToneLevel(sound, t, 147.0), 0.02) << t;
    // In the corridor its zone mix plays the same loop at half the volume:
    // the landing's fade leaves the mixer sounding.
    const double landing = RunSound::ToneLevel(sound, 7.5, 147.0);
    for (double t : {11.0, 12.5})
    {
        const double corridor = RunSound::ToneLevel(sound, t, 147.0);
        EXPECT_GT(corridor, landing * 0.35) << t;
        EXPECT_LT(corridor, landing * 0.65) << t;
    }
    const std::vector<int> landingDoor = PixelAt(run, 900, 527, 450);
    EXPECT_GT(landingDoor[2], landingDoor[0] + 20) << landingDoor[0] << " " << landingDoor[1] << " " << landingDoor[2];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// Two runs of the landing's script (into the corridor and its arrival) give
// the same log, screenshots, sound and save file.
TEST(LandingRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayRoom(home, "Landing", "landing.txt", 900);
    const GameRun second = PlayRoom(other, "Landing", "landing.txt", 900);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

// The landing's doors to the rooms upstairs: a walk, a tap on the door, and
// the room's scene loads after the save, its level entered.
TEST(LandingRoom, EachDoorUpstairsLoadsItsRoom)
{
    struct Case
    {
        const char* script;
        const char* entering;
        const char* loaded;
    };
    const Case cases[] = {
        {"landing-toy-room.txt", "EntranceDoor: entering ToyRoom (scene 8)", "ToyRoom"},
        {"landing-route-room.txt", "EntranceDoor: entering RouteRoom (scene 9)", "RouteRoom"},
        {"landing-activity-room.txt", "EntranceDoor: entering ActivityRoom (scene 10)", "ActivityRoom"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        GameHome home;
        const GameRun run = PlayRoom(home, "Landing", c.script, 780, "", 0);
        ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
        const int door = LineOf(run, c.entering);
        ASSERT_GE(door, 0) << run.log;
        EXPECT_EQ(1, run.Count("EntranceDoor: entering"));
        EXPECT_GT(LineOf(run, "WorldRoot: saved at", door), door);
        const std::string analytics = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
        EXPECT_NE(std::string::npos, analytics.find(c.loaded)) << analytics;
        EXPECT_EQ(0, run.Count("Exception")) << run.log;
    }
}

// Each room keeps level records of its own, so the record of the room left
// is often one the rail level never references: it must still be known
// there. The arrival room (a level of kind 0) is named by the camera
// arrival it starts; the view is placed at the door back to the target
// touch level. The arrival room's script goes into the corridor (and back
// at 13.5 s); target touch's win leaves for the landing from a loader
// whose table ends before its own build index.
TEST(RailLevels, TheViewArrivesAtTheDoorBackToARoomThatCarriesItsOwnRecords)
{
    struct Case
    {
        const char* scene;
        const char* script;
        int frames;
        const char* placed;
        int screenshotEvery; // the frames read, or 0
    };
    const Case cases[] = {
        {"ArrivalRoom", "arrival-room.txt", 780, "CameraArrivalContent: camera arrival 1 from ArrivalRoom", 780},
        {"TargetTouch", "target-touch.txt", 720, "ArrivalContent: placed at the door back to TargetTouch, arrival mode 2", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scene);
        GameHome home;
        const GameRun run = PlayRoom(home, c.scene, c.script, c.frames, "", c.screenshotEvery);
        ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
        EXPECT_EQ(1, run.Count(c.placed)) << run.log;
        EXPECT_EQ(0, run.Count("Exception")) << run.log;
        if (std::string(c.scene) == "ArrivalRoom")
        {
            // Settled at the walk's start, the door back fills the spot the script taps next.
            const std::vector<int> door = PixelAt(run, 780, 435, 400);
            EXPECT_GT(door[0], door[2] + 15) << door[0] << " " << door[1] << " " << door[2];
        }
    }
}

// The cuckoo clock with the player's clock set just before four: its ticks
// heard near it only, the chime and four calls at 16:00 (the cuckoo's pitch rises a twelfth of a
// semitone per call of the hour: 587 Hz x 1.0198), the bird out and
// touchable only while it calls, and back behind its door after.
TEST(CorridorRoom, TheCuckooClockCallsFourAtFourAndTheBirdPeepsOnlyWhileOut)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("Corridor", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/corridor-clock.txt";
    options.frames = 900;
    options.screenshotEvery = 30;
    options.extra = {"--clock", "15:59:54"};
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;

    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds);
    // Rising edges of a tone, sampled every 50 ms.
    auto onsets = [&](double hz, double threshold) {
        std::vector<double> at;
        bool on = false;
        for (double t = 0.0; RunSound::ToneLevel(sound, t, hz) >= 0.0; t += 0.05)
        {
            const bool now = RunSound::ToneLevel(sound, t, hz) > threshold;
            if (now && !on)
                at.push_back(t);
            on = now;
        }
        return at;
    };
    const std::vector<double> calls = onsets(587.0 * 1.0198, 0.02), chimes = onsets(659.0, 0.01), peeps = onsets(1175.0, 0.01);
    ASSERT_EQ(4u, calls.size()) << "calls";
    ASSERT_EQ(1u, chimes.size()) << "chimes";
    EXPECT_LT(chimes[0], calls[0]);
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_NEAR(1.0, calls[i] - calls[i - 1], 0.15) << i;
    // The ticks and tocks: silent while the view is far from the clock (the
    // zone mix's range is 0 there), heard once it rests before it (from about
    // 4 s of the recording).
    std::vector<double> ticks = onsets(1760.0, 0.004), tocks = onsets(1320.0, 0.004);
    ticks.insert(ticks.end(), tocks.begin(), tocks.end());
    EXPECT_EQ(0, std::count_if(ticks.begin(), ticks.end(), [](double t) { return t < 3.0; }));
    EXPECT_LE(6, std::count_if(ticks.begin(), ticks.end(), [](double t) { return t > 3.5 && t < 10.5; }));
    // While calls are left the ticks are half as loud: each tick's or tock's
    // peak against the loudest before the chime.
    auto peak = [&](double onset) {
        double top = 0.0;
        for (double t = onset; t < onset + 0.2; t += 0.01)
            top = std::max({top, RunSound::ToneLevel(sound, t, 1760.0), RunSound::ToneLevel(sound, t, 1320.0)});
        return top;
    };
    double before = 0.0;
    for (double t : ticks)
        if (t > 3.5 && t < chimes[0])
            before = std::max(before, peak(t));
    int halved = 0;
    for (double t : ticks)
        if (t > chimes[0] && t < calls.back())
        {
            EXPECT_NEAR(0.5, peak(t) / before, 0.08) << "the tick at " << t;
            ++halved;
        }
    EXPECT_GE(halved, 3);
    // The tap on the shut door is not heard; the one on the calling bird is.
    ASSERT_EQ(1u, peeps.size()) << "peeps";
    EXPECT_GT(peeps[0], calls[0]);
    EXPECT_LT(peeps[0], calls[3] + 0.5);

    // The bird's blue at the door: out at 16:00:01, not before the hour nor after the close.
    auto bird = [&](int frame) {
        const std::vector<int> p = PixelAt(run, frame, 788, 145);
        return p[2] > p[0] + 30;
    };
    EXPECT_FALSE(bird(420));
    EXPECT_TRUE(bird(570));
    EXPECT_FALSE(bird(900));
}
