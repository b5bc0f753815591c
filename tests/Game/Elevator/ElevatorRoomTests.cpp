// The elevator room as the tour plays it: the boot scene hands over to the
// room, the lever drives the car to the upper floor and back, the dial
// follows the car, and quitting saves the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"

namespace
{
namespace fs = std::filesystem;

GameRun PlayElevator(GameHome& home, const std::vector<std::string>& extra = {}, bool record = false)
{
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/elevator.txt";
    options.frames = 960;
    options.extra = extra;
    if (record)
    {
        options.screenshotEvery = 60;
        options.audio = true;
    }
    return home.Play(options);
}
} // namespace

TEST(ElevatorRoom, TheLeverRidesTheCarUpAndBackWithOneChimeEach)
{
    GameHome home;
    GameRun run = PlayElevator(home, {}, true);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: screen 1024 x 768, class 3, intro movie intro-580"));
    EXPECT_TRUE(run.Logged("StartupLoader: loading ElevatorRoom"));
    // The boot arrives at the lower floor's record.
    EXPECT_TRUE(run.Logged("ElevatorRoomContent: arrival variant 1"));
    EXPECT_TRUE(run.Logged("LevelEntrance: arrival through Lower Door"));
    EXPECT_TRUE(run.Logged("ElevatorDial: reads Car"));
    const std::vector<std::string> arrivals = run.Lines("ElevatorCar: arrived at stop");
    ASSERT_EQ(2u, arrivals.size()) << run.log;
    EXPECT_NE(std::string::npos, arrivals[0].find("stop 1, impact 1.000000, chime"));
    EXPECT_NE(std::string::npos, arrivals[1].find("stop 0, impact 1.000000, chime"));
    // Each arrival bursts once; pushing on against the stop adds more. Each
    // burst plays the car's sparks and dust.
    EXPECT_GE(run.Count("ElevatorCar: burst at point"), 2);
    EXPECT_EQ(run.Count("ElevatorCar: burst at point"), run.Count(", 2 particle systems played"));
    // The camera rides with the car: after the intro movie, whenever the car
    // stands (before the push, at the upper stop, back at the lower), its
    // warm body fills the middle of the frame (the shaft wall is blue-grey).
    for (int frame : {240, 480, 720})
    {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadRunScreenshot(run, frame, pixels, width, height)) << "frame " << frame;
        const uint8_t* p = &pixels[(static_cast<size_t>(height) * 2 / 3 * width + width / 2) * 4];
        EXPECT_GT(p[0], p[2] + 30) << "frame " << frame << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    // At the upper stop the shaft wall still fills the top of the frame
    // across its width, as it does at the lower stop: no empty band above it.
    {
        std::vector<uint8_t> lower, upper;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadRunScreenshot(run, 240, lower, width, height));
        ASSERT_TRUE(ReadRunScreenshot(run, 480, upper, width, height));
        const size_t row = static_cast<size_t>(height / 50) * width;
        for (int x : {width / 4, width / 2, width * 3 / 4})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(lower[(row + x) * 4 + c], upper[(row + x) * 4 + c], 12) << "x " << x << " channel " << c;
    }
    // The shaft window flashes every 3 to 6 s.
    EXPECT_GE(run.Count("TimedFlash: flash with curve"), 2);
    // Quitting saves.
    EXPECT_TRUE(fs::exists(home.SavePath())) << run.output;
    // The room's behaviours (doors, lids, lamps, fan, window, antenna,
    // chain, shelves, crank loops) and the boot run without raising.
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// Each arrival at full speed sounds its thump (55 Hz) with the chime (880
// Hz) over the motor loops and the music; the sum stays under the mixer's
// limiter (its ceiling 0.95), which would duck the whole mix for the
// thump's length.
TEST(ElevatorRoom, TheArrivalsThumpAndChimeAreHeardUnderTheLimitersCeiling)
{
    GameHome home;
    GameRun run = PlayElevator(home, {}, true);
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_EQ(2, run.Count("ElevatorCar: arrived at stop")) << run.log;
    const RunMix mix = ReadRunMix(run);
    ASSERT_GT(mix.Frames(), 0u) << "no recording in " << run.out;
    int peak = 0;
    for (int16_t s : mix.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak / 32768.0, 0.8) << "the mix reaches the limiter";
    const RunSound::Recording left = RunSound::Read(run);
    std::vector<double> thumps; // where each thump is first heard
    std::string levels;
    for (double t = 0.0; RunSound::ToneLevel(left, t, 55.0) >= 0.0; t += 0.05)
    {
        const double thump = RunSound::ToneLevel(left, t, 55.0);
        if (thump > 0.05)
            levels += " " + std::to_string(t).substr(0, 5) + ":" + std::to_string(thump).substr(0, 5);
        if (thump > 0.1 && (thumps.empty() || t - thumps.back() > 1.5))
            thumps.push_back(t);
    }
    ASSERT_EQ(2u, thumps.size()) << "55 Hz levels" << levels;
    for (double at : thumps)
    {
        double chime = 0.0;
        for (double t = at - 0.25; t < at + 0.5; t += 0.05)
            chime = std::max(chime, RunSound::ToneLevel(left, t, 880.0));
        EXPECT_GT(chime, 0.08) << "the chime at the thump of " << at << " s";
    }
}

// Two runs give the same log, screenshots, sound and save file.
TEST(ElevatorRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayElevator(home, {}, true);
    const GameRun second = PlayElevator(other, {}, true);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_GE(first.Count("ElevatorCar: burst at point"), 4);
    const std::vector<std::string> differences = RunDifferences(first, home.PersistentData(), second, other.PersistentData());
    for (const std::string& difference : differences)
        ADD_FAILURE() << difference;
}

// The shaft's poster above the lower floor: on a device of the known set
// the printed one (a yellow sun on purple); on any other, as a desktop
// machine is, the selector swaps in the plain card.
TEST(ElevatorRoom, TheShaftPosterIsPrintedOnKnownDevicesAndPlainElsewhere)
{
    GameHome home, known;
    const GameRun desktop = PlayElevator(home, {}, true);
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.frames = 240;
    options.screenshotEvery = 240;
    options.extra = {"--device-model", "iPhone8,1"};
    const GameRun phone = known.Play(options);
    ASSERT_EQ(0, desktop.status) << desktop.output;
    ASSERT_EQ(0, phone.status) << phone.output;
    auto plain = [](const std::vector<int>& p) { return p.size() == 3 && std::min({p[0], p[1], p[2]}) > 200; };
    auto purple = [](const std::vector<int>& p) { return p.size() == 3 && p[2] > p[1] + 40 && p[0] > p[1] + 20; };
    auto sun = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] > 180 && p[2] < p[1] - 40; };
    for (const auto& [x, y] : {std::pair{455, 170}, std::pair{570, 220}, std::pair{512, 193}})
    {
        EXPECT_TRUE(plain(ReadRunPixel(desktop, 240, x, y))) << x << ", " << y;
        EXPECT_FALSE(plain(ReadRunPixel(phone, 240, x, y))) << x << ", " << y;
    }
    EXPECT_TRUE(purple(ReadRunPixel(phone, 240, 455, 170)));
    EXPECT_TRUE(purple(ReadRunPixel(phone, 240, 570, 220)));
    EXPECT_TRUE(sun(ReadRunPixel(phone, 240, 512, 193)));
    EXPECT_EQ(0, phone.Count("Exception")) << phone.log;
}

namespace
{
// The times of the root's saves, in order.
std::vector<double> SaveTimes(const GameRun& run)
{
    std::vector<double> times;
    for (const std::string& line : run.Lines("WorldRoot: saved at "))
        times.push_back(std::stod(line.substr(line.find("saved at ") + 9)));
    return times;
}
} // namespace

// The root saves when the app goes to the background and when it quits,
// and on its own 120 s after the last save; a frame's time is capped at a
// third of a second, so 0.5 s frames reach it quickly. A minimise adds a
// save and moves the autosave on.
TEST(ElevatorRoom, TheRootSavesWhenMinimisedAndTwoMinutesAfterItsLastSave)
{
    struct Run
    {
        std::vector<double> saves;
        size_t autosave = 0;
    };
    auto play = [](const char* script) {
        GameHome home;
        const std::string path = home.Root() + "/input.txt";
        WriteFileBytes(path, std::vector<unsigned char>(script, script + std::strlen(script)));
        GamePlayOptions options;
        options.bundle = VELMO_GAME_BUNDLE;
        options.input = path;
        options.frames = 500;
        options.fixedDt = 0.5;
        const GameRun run = home.Play(options);
        EXPECT_EQ(0, run.status) << run.output;
        EXPECT_TRUE(fs::exists(home.SavePath()));
        Run out;
        out.saves = SaveTimes(run);
        // The autosave: the first save more than 120 s after the one before.
        for (size_t i = 0; i < out.saves.size() && out.autosave == 0; ++i)
            if (out.saves[i] - (i ? out.saves[i - 1] : 0.0) > 120.0)
                out.autosave = i + 1;
        EXPECT_NE(0u, out.autosave) << run.log;
        if (out.autosave == 0)
            return out;
        --out.autosave;
        const double gap = out.saves[out.autosave] - (out.autosave ? out.saves[out.autosave - 1] : 0.0);
        EXPECT_LE(gap, 120.0 + 1.0 / 3.0 + 1e-3);
        // Quitting saves twice at one moment (resign, then terminate): the
        // second finds the state saved, and the one event logs one save.
        EXPECT_EQ(out.autosave + 2, out.saves.size()) << run.log;
        EXPECT_TRUE(run.Logged("-> applicationWillTerminate()")) << run.log;
        return out;
    };
    const Run untouched = play("");
    const Run minimised = play("20.00 minimise\n21.00 restore\n21.00 focus-gained\n");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(untouched.saves.size() + 1, minimised.saves.size());
    // The minimise's save comes before the script's 20 s and the autosave
    // follows it.
    const double minimise = minimised.saves[minimised.autosave - 1];
    EXPECT_LT(minimise, 20.0);
    EXPECT_GT(minimise, untouched.autosave ? untouched.saves[untouched.autosave - 1] : 0.0);
    EXPECT_GT(minimised.saves[minimised.autosave], untouched.saves[untouched.autosave] + 5.0);
}

// The autosave's boundary: a last save exactly 120 s back is not yet due,
// one a float further back is, once. Then the root's pause save, typed
// views and music switch, a frame later on the same play.
TEST(ElevatorRoom, TheAutosaveIsDueOnlyPastTwoMinutesAndTheRootsPauseViewsAndMusicSwitchFollowTheirRules)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "AutosaveProbe", 200, run));
    const std::vector<std::string> lines = run.Lines("PROBE autosave 120.000000 back saves 0, 120.000008 back saves 1, at ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    const std::string at = lines[0].substr(lines[0].rfind(" at ") + 4);
    EXPECT_EQ(1, run.Count("WorldRoot: saved at " + at)) << run.log;
    // A pause saves and restarts the 120 s; a resume saves nothing.
    EXPECT_TRUE(run.Logged("PROBE root pause saves 1 resume saves 0 restarts the interval 1")) << run.log;
    // The elevator room's content fills the tenth view alone, as does one
    // of a class derived from it; one of a class outside the ten fills none
    // but stays the content; none clears them all.
    EXPECT_TRUE(run.Logged("PROBE root views 10 derived 10 outside none kept none none back 10")) << run.log;
    // Music is on until 0 is stored; any other value turns it on again.
    // The scene keeps the one music manager it started with.
    EXPECT_TRUE(run.Logged("PROBE root music unset 1 0 0 7 1 -1 1 1 1 managers 1")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The ride the room's script plays, watched every frame: the car tops out
// at 75 with the lever held full; the range lamp is lit exactly while the
// car is in [0.3, 0.5) of the shaft (it passes through on the way up and
// down); rested at the upper stop the dial's needle stands at +66 degrees,
// at the lower -66; the car's lamps rattle while the lever is pushed and
// are back at rest once it is let go. By the lower floor the counterweight
// swings on its spring joint, its rope stretched from the bracket to it.
TEST(ElevatorRoom, TheRideTopsOutTheLampFollowsItsRangeAndTheDialReadsEachStop)
{
    // The room's own script, with the car left at each stop long enough
    // for the dial to settle.
    const char* script = "3.00 began 0 620 470\n3.10 ended 0 620 470\n"
                         "5.00 began 1 620 470\n5.10 moved 1 700 420\n5.30 moved 1 760 380\n7.50 ended 1 760 380\n"
                         "15.00 began 2 620 470\n15.10 moved 2 540 480\n15.30 moved 2 470 500\n17.50 ended 2 470 500\n";
    GameHome home;
    const std::string input = home.Root() + "/input.txt";
    WriteFileBytes(input, std::vector<unsigned char>(script, script + std::strlen(script)));
    GamePlayOptions options;
    options.input = input;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "ElevatorRideProbe", 1500, run, options));
    const std::vector<std::string> lines = run.Lines("PROBE elevator ");
    ASSERT_FALSE(lines.empty()) << run.log;
    const std::string& last = lines.back();
    EXPECT_NE(std::string::npos, last.find("elevator top speed 75.00 lamp frames ")) << last;
    EXPECT_NE(std::string::npos, last.find(" mismatches 0 dial stop 1 66, stop 0 -66 shaken pushed ")) << last;
    int lampFrames = 0;
    float pushed = 0.0f, letGo = -1.0f;
    ASSERT_EQ(1, std::sscanf(last.c_str() + last.find("lamp frames "), "lamp frames %d", &lampFrames)) << last;
    ASSERT_EQ(2, std::sscanf(last.c_str() + last.find("shaken pushed "), "shaken pushed %f let go %f", &pushed, &letGo)) << last;
    EXPECT_GT(lampFrames, 2) << last;
    EXPECT_GT(pushed, 0.01f) << last;
    EXPECT_EQ(0.0f, letGo) << last;
    // The rope runs from the bracket to the top of the swinging weight.
    const std::vector<std::string> rope = run.Lines("PROBE rope ");
    ASSERT_FALSE(rope.empty()) << run.log;
    float offCentre = -1.0f, lengthError = -1.0f, swing = 0.0f;
    ASSERT_EQ(3, std::sscanf(rope.back().c_str(), "PROBE rope off centre %f length error %f swing %f", &offCentre, &lengthError, &swing))
        << rope.back();
    EXPECT_LT(offCentre, 0.01f) << rope.back();
    EXPECT_LT(lengthError, 0.01f) << rope.back();
    EXPECT_GT(swing, 0.5f) << rope.back();
    // Pushed on against a stop, the car strains there: it shudders a little
    // past the stop, never sinking through the floor it stands at (its body
    // is 3.4 units tall).
    const std::vector<std::string> strain = run.Lines("PROBE strain offset at most ");
    ASSERT_FALSE(strain.empty()) << run.log;
    float strainOffset = -1.0f;
    ASSERT_EQ(1, std::sscanf(strain.back().c_str(), "PROBE strain offset at most %f", &strainOffset)) << strain.back();
    EXPECT_GT(strainOffset, 0.05f) << strain.back();
    EXPECT_LT(strainOffset, 0.6f) << strain.back();
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A stretch link whose ends start together keeps its piece's rest width
// (1.1 times its own) as they part, instead of dividing by the zero rest
// length; its length follows the ends.
TEST(ElevatorRoom, AStretchLinkWithoutRestLengthKeepsItsRestWidth)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "StretchLinkProbe", 160, run));
    EXPECT_TRUE(run.Logged("PROBE stretch link scales 0.220 0.000 | 0.220 1.100")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A room behaviour without a reference it needs: the dial's needle left
// out. Each frame's step of the dial logs the managed error with the
// behaviour and the step, and the rest of the room rides on: the car
// still arrives at both stops and quitting saves.
TEST(ElevatorRoom, ADialWithoutItsNeedleLogsTheErrorAndTheRoomRidesOn)
{
    GameHome home;
    GameBundle bundle;
    bundle.Object("level0", 6)["fields"]["firstSceneName"] = "ElevatorRoom";
    bundle.BehaviourOf("level2", "ElevatorDial")["fields"]["needle"] = {{"pathID", 0}};
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/elevator.txt";
    options.frames = 960;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("DeferredStart of Control Panel (ElevatorDial) raised System.NullReferenceException")) << run.log;
    const int updates = run.Count("ManagedUpdate of Control Panel (ElevatorDial) raised System.NullReferenceException");
    EXPECT_GT(updates, 900) << run.log;
    // Nothing else failed.
    EXPECT_EQ(updates + 1, run.Count(" raised ")) << run.log;
    const std::vector<std::string> arrivals = run.Lines("ElevatorCar: arrived at stop");
    ASSERT_EQ(2u, arrivals.size()) << run.log;
    EXPECT_NE(std::string::npos, arrivals[0].find("stop 1, impact 1.000000, chime"));
    EXPECT_NE(std::string::npos, arrivals[1].find("stop 0, impact 1.000000, chime"));
    EXPECT_TRUE(fs::exists(home.SavePath()));
}

// A bundle without its intro movies: the request finds no file, playback
// ends at once and the start-up goes on to the first room.
TEST(ElevatorRoom, WithoutItsIntroMoviesTheBootGoesOnToTheRoom)
{
    GameHome home;
    const fs::path bundle = fs::path(home.Root()) / "bundle";
    fs::copy(VELMO_GAME_BUNDLE, bundle, fs::copy_options::recursive);
    int removed = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(bundle / "Data" / "Raw"))
        if (e.path().extension() == ".mp4")
            removed += fs::remove(e.path()) ? 1 : 0;
    ASSERT_EQ(4, removed);
    GamePlayOptions options;
    options.bundle = bundle.string();
    options.frames = 200;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: requesting the intro movie intro-580")) << run.log;
    EXPECT_TRUE(run.Logged("Couldn't find intro movie")) << run.log;
    EXPECT_TRUE(run.Logged("StartupLoader: loading ElevatorRoom")) << run.log;
    EXPECT_TRUE(run.Logged("ElevatorDial: reads Car")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// Left alone, the lever swings on its own 2 s into the game's clock and
// every 20 s after; the car's sign wiggles towards -x with a negative roll
// for side 0 and the other way for side 1, is not restarted while it
// wiggles and stands back at rest after.
TEST(ElevatorRoom, TheIdleLeverIsNudgedEveryTwentySecondsAndTheSignWigglesToEachSide)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "NudgeWiggleProbe", 1560, run));
    EXPECT_TRUE(run.Logged("PROBE nudges at 2.0 22.0; wiggle side 0 x -1.5 roll - rest | side 1 x +1.5 roll + rest")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The floors' cranks follow the room's aspect: at the 4:3 window they stand
// in their scene places, and a factor of 0.5 and of 1 moves each half and
// all the way to its wide reference a step further out, at its height.
// Wide open, each crank's handle shows the crank's full turn of 160 degrees
// about its axis, and the indicator beside it its own 20 degrees.
TEST(ElevatorRoom, TheCranksMoveOutTowardsTheirWideReferencesWithTheAspectAndTurnOpen)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "AspectCrankProbe", 200, run));
    EXPECT_TRUE(run.Logged("PROBE cranks factor 0.00 U x -4.50 y kept L x -4.50 y kept | factor 0.50 U x -5.00 y kept L x -5.00 y kept"
                           " | factor 1.00 U x -5.50 y kept L x -5.50 y kept")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE crank turns U handle 160 about (0 0 1) indicator 20 about (0 1 0)"
                           " | L handle 160 about (0 0 1) indicator 20 about (0 1 0)")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The crank loops of the room: turning forward at the top of the range
// starts the forward loop 0.9 of the way into its clip and silences the
// backward one; turning back at the bottom swaps them, the smoothed speed
// taking the new direction's speed at once; once the reports stop the loop
// fades without stopping; a report of speed 0 counts as turning back; and
// StopAll stops both and forgets the motion.
TEST(ElevatorRoom, TheCrankLoopsFollowTheTurningDirectionAndFadeWhenTheReportsStop)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "CrankLoopProbe", 200, run));
    EXPECT_TRUE(run.Logged("PROBE crank loops forward fwd at 0.90 back stopped smoothed +0.00 t 1.00"
                           " | volumes fwd up back silent | back fwd stopped back at 0.90 smoothed -0.05 t 0.00"
                           " | faded yes fwd silent | idle fwd stopped back playing smoothed -0.00 t 0.00"
                           " | zero fwd stopped back playing smoothed -0.00 t 0.50"
                           " | stopped fwd stopped back stopped smoothed +0.00 t 0.00")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The floor's door wings: set open they stand apart by the spread (0.45
// each way), and the close sound, armed by the setting, goes as soon as
// the value falls back, before the door has closed; a finger holding the
// dial keeps every sound back and hits it wherever it is, another finger
// off the wings does not; settled, the wings are back together.
TEST(ElevatorRoom, TheDoorWingsSlideApartAndTheirCloseSoundGoesAsTheValueFalls)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "SlidingDoorProbe", 600, run));
    EXPECT_TRUE(run.Logged("PROBE door set armed | falling A +0.44 B -0.44 out 0.99 open 1 closed 0 armed 0"
                           " | held A +0.35 B -0.35 out 0.78 open 1 closed 0 armed 1 hits holder 1 other 0"
                           " | let go A +0.34 B -0.34 out 0.75 open 1 closed 0 armed 0"
                           " | settled A +0.00 B +0.00 out 0.00 open 0 closed 1 armed 0")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A dial whose sound comes from the level's shared sound set, with the set
// missing, raises the null-reference error as it comes to the sound (a
// crank leaving rest, door wings closing); with the set back both play on,
// their sounds armed and let go as before.
TEST(ElevatorRoom, TheDialsRaiseWhenTheirSharedSoundSetIsMissingAndPlayOnOnceItIsBack)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "MissingSoundSetProbe", 200, run));
    EXPECT_GE(run.Count("ManagedUpdate of Upper Travel Crank (TravelCrank) raised System.NullReferenceException"), 1) << run.log;
    EXPECT_GE(run.Count("ManagedUpdate of Lower Door (SlidingPairDial) raised System.NullReferenceException"), 1) << run.log;
    EXPECT_TRUE(run.Logged("PROBE missing set crank armed 1 wings armed 0")) << run.log;
}

// A floor's crank is no control of the car (the lever is): it travels. A
// tap on the closed crank opens it without travelling; a short drag that
// lets the open crank go is a coasting release and never travels; a tap on
// the open crank travels to the crank's level. The car stays at its floor
// throughout.
TEST(ElevatorRoom, ATapOpensTheFloorsCrankADragReleaseKeepsItAndATapOnTheOpenCrankTravels)
{
    GameHome home;
    GameRun run;
    const std::string script = "3.00 began 1 203 521\n3.10 ended 1 203 521\n"
                               "5.00 began 2 203 521\n5.05 moved 2 173 521\n5.10 moved 2 143 521\n5.15 ended 2 143 521\n"
                               "6.00 began 3 203 521\n6.10 ended 3 203 521\n";
    ASSERT_TRUE(PlayRoomScriptWithProbe(home, "ElevatorRoom", "level2", "TravelCrankGestureProbe", script, 600, run));
    EXPECT_TRUE(run.Logged("PROBE crank after the tap on the closed crank: output 1.00 used 0 coasting 0 pending 0 car moved 0.00 stop 0"))
        << run.log;
    // Dragged while open it counts as used, but the drag's release coasts.
    EXPECT_TRUE(run.Logged("PROBE crank after the drag of the open crank: output 0.90 used 1 coasting 1 pending 0 car moved 0.00 stop 0"))
        << run.log;
    // Its output after the tap follows the winding of the pending level.
    const std::vector<std::string> travelled = run.Lines("PROBE crank after the tap on the open crank:");
    ASSERT_EQ(1u, travelled.size()) << run.log;
    EXPECT_NE(std::string::npos, travelled[0].find("used 1 coasting 0 pending 1 car moved 0.00 stop 0")) << travelled[0];
    EXPECT_TRUE(run.Logged("TravelTarget: travelling to ArrivalRoom")) << run.log;
    EXPECT_EQ(1, run.Count("TravelTarget: travelling to")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

namespace
{
// A finger down at (x, y) at 3 s that moves at once, dx to the side in half
// a second, then a tap at (tapX, tapY) at 5 s.
std::string SidewaysDragThenTap(int x, int y, int dx, int tapX, int tapY)
{
    std::string script = "3.00 began 1 " + std::to_string(x) + " " + std::to_string(y) + "\n";
    for (int step = 1; step <= 5; ++step)
        script += "3." + std::to_string(step) + "0 moved 1 " + std::to_string(x + dx * step / 5) + " " + std::to_string(y) + "\n";
    script += "3.50 ended 1 " + std::to_string(x + dx) + " " + std::to_string(y) + "\n";
    return script + "5.00 began 2 " + std::to_string(tapX) + " " + std::to_string(tapY) + "\n5.10 ended 2 " + std::to_string(tapX) + " " +
           std::to_string(tapY) + "\n";
}
} // namespace

// The lower crank's handle is a thin stick over its base; a finger that
// lands beside the stick but within the base's width, and drags at once,
// turns the crank more than half open, so the tap that follows travels.
TEST(ElevatorRoom, ADragBegunBesideTheCranksHandleTurnsItOpen)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScriptWithProbe(home, "ElevatorRoom", "level2", "TravelCrankGestureProbe", SidewaysDragThenTap(232, 468, 500, 203, 521),
                                        480, run));
    EXPECT_EQ(1, run.Count("TravelTarget: travelling to ArrivalRoom")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A window made wider while the room plays moves the cranks out with it:
// from 4:3 (factor 0, the scene's places) to 2:1 the camera's aspect, the
// factor and the cranks follow the new shape.
TEST(ElevatorRoom, TheCranksFollowTheWindowWhenItIsResized)
{
    GamePlayOptions options;
    options.extra = {"--screen-size", "1024x768"};
    GameHome home;
    const std::string script = "8.00 resize 1280 640\n";
    options.input = home.Root() + "/input.txt";
    WriteFileBytes(options.input, std::vector<unsigned char>(script.begin(), script.end()));
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "AspectResizeProbe", 900, run, options));
    EXPECT_TRUE(run.Logged("PROBE aspect screen 1024x768 aspect 1.333 factor 0.00 x -4.50 | screen 1280x640 aspect 2.000 factor 0.87 x -5.37"))
        << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The car on its own, the lever at rest: from 75 it brakes at 250/s² to a
// stand in 0.3 s; arriving at 15 gives an impact of 0.2, and the chime
// rings at most once in 2 s.
TEST(ElevatorRoom, TheCarBrakesInAThirdOfASecondAndChimesAtMostEveryTwoSeconds)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "ElevatorCarProbe", 600, run));
    EXPECT_TRUE(run.Logged("PROBE car brakes from 75 to 37.50 after 0.15 s and 0.00 after 0.3 s")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE car lever at most 0.00")) << run.log;
    const std::vector<std::string> arrivals = run.Lines("ElevatorCar: arrived at stop");
    ASSERT_EQ(3u, arrivals.size()) << run.log;
    const char* chimes[] = {", chime", ", no chime", ", chime"};
    for (size_t i = 0; i < arrivals.size(); ++i)
    {
        SCOPED_TRACE(arrivals[i]);
        const size_t at = arrivals[i].find("stop 1, impact ");
        ASSERT_NE(std::string::npos, at);
        EXPECT_NEAR(0.2, std::strtod(arrivals[i].c_str() + at + 15, nullptr), 1e-4);
        EXPECT_NE(std::string::npos, arrivals[i].find(chimes[i]));
        if (i != 1)
            EXPECT_EQ(std::string::npos, arrivals[i].find("no chime"));
    }
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A child mirror turns every renderer under its root (the root's own
// included) half a turn about world up, in world space, so a renderer under
// a turned one ends where it started; what has no renderer only rides with
// its parent. The root's direction is flipped once, and a mirror without a
// root is the null-reference error.
TEST(ElevatorRoom, AChildMirrorTurnsTheRenderersUnderItsRootAndFlipsItsDirectionOnce)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "ChildMirrorProbe", 160, run));
    // Root, drawn child, plain child, drawn grandchild; first under a drawn
    // root, then under a bare one.
    EXPECT_TRUE(run.Logged("PROBE child mirror turns 1 0 1 0 | 0 1 0 1 directions (-0.60, 0.80) (-0.60, 0.80) "
                           "without root NullReferenceException"))
        << run.log;
    EXPECT_EQ(1, run.Count("Exception")) << run.log;
}

// The frame-rate overlay, shown in the room, draws its two lines with the
// built-in GUI skin: green at the virtual clock's 60 frames and 50 fixed
// steps a second.
TEST(ElevatorRoom, TheFrameRateOverlayDrawsItsTwoLinesInTheRatesColour)
{
    GamePlayOptions options;
    options.screenshotEvery = 480;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "FrameRateOverlayProbe", 480, run, options));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_EQ(0, run.Count("script on this Behaviour is missing")) << run.log;
    const std::vector<std::string> lines = run.Lines("PROBE overlay ");
    ASSERT_EQ(1u, lines.size()) << run.log;
    EXPECT_NE(std::string::npos, lines[0].find("\"60.0 FPS (16.7 ms)\" \"50.0 fixed FPS, quality ")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("colours 0.00 1.00 0.00 / 0.00 1.00 0.00")) << lines[0];
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadRunScreenshot(run, 480, pixels, width, height)) << run.log;
    ASSERT_GE(width, 220);
    // Green glyph pixels in each line's band, none below them.
    auto greenIn = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < 210; ++x)
            {
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                count += p[1] > 180 && p[0] < 90 && p[2] < 90;
            }
        return count;
    };
    EXPECT_GT(greenIn(10, 30), 20);
    EXPECT_GT(greenIn(30, 50), 20);
    EXPECT_EQ(0, greenIn(55, 120));
}

// The debug panel: hidden at start with the switcher's five buttons; a
// five-finger hold shows it once however long it lasts, lifting one finger
// and putting it back hides it, four fingers do nothing. The panel's
// sections, sliders, toggles and labels follow their rules, and the frame
// rate button shows the overlay.
TEST(ElevatorRoom, FiveFingersShowTheDebugPanelWhoseButtonsAndControlsWork)
{
    std::string script;
    auto fingers = [&](const char* time, const char* phase, int count) {
        for (int i = 0; i < count; ++i)
            script += std::string(time) + " " + phase + " " + std::to_string(10 + i) + " " + std::to_string(420 + 40 * i) + " 60\n";
    };
    fingers("3.00", "began", 5);
    fingers("3.50", "ended", 1);
    fingers("3.60", "began", 1);
    fingers("4.00", "ended", 5);
    fingers("5.00", "began", 4);
    fingers("5.50", "ended", 4);
    fingers("6.00", "began", 5);
    fingers("6.40", "ended", 5);
    GameHome home;
    const std::string input = home.Root() + "/input.txt";
    WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
    GamePlayOptions options;
    options.input = input;
    options.screenshotEvery = 420;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "DebugPanelProbe", 600, run, options));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE debug buttons Frame Rate,Marker Grid,Hide For Good,Nothing,Switch Off panel active 0")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE debug slider 4.00 toggle 0 calls 0 then 1 0 sections 1 under Tuning label under Panel Root section name Tuning"))
        << run.log;
    EXPECT_TRUE(run.Logged("PROBE debug overlay active 1")) << run.log;
    // On the room's clock (the script's minus the boot's 1.94 s): a touch
    // counts from the frame after its line, the hold from then on.
    const std::vector<std::string> shown = run.Lines("PROBE debug visible ");
    const std::vector<std::string> expected = {"PROBE debug visible 1 at 1.18", "PROBE debug visible 0 at 1.78",
                                               "PROBE debug visible 1 at 4.18"};
    EXPECT_EQ(expected, shown) << run.log;
    // The panel shows over the room at the end, the overlay's lines above it.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadRunScreenshot(run, 420, pixels, width, height)) << run.log;
    // (The panel's own margin, left of its controls.)
    const uint8_t* p = &pixels[(static_cast<size_t>(470) * width + 13) * 4];
    EXPECT_LT(p[0], 60) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    EXPECT_GT(p[2], p[0]) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
}

// Q and A held together toggle the debug panel once per chord, as five
// fingers do: letting go of one and pressing it again toggles again, and
// either key alone does nothing.
TEST(ElevatorRoom, TheKeysQAndATogetherToggleTheDebugPanelOncePerChord)
{
    GameHome home;
    const std::string input = home.Root() + "/input.txt";
    const std::string script = "3.00 key-down q\n3.00 key-down a\n3.50 key-up a\n3.60 key-down a\n4.00 key-up q\n4.00 key-up a\n"
                               "5.00 key-down a\n5.50 key-up a\n6.00 key-down q\n6.50 key-up q\n";
    WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
    GamePlayOptions options;
    options.input = input;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "DebugPanelProbe", 480, run, options));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    // On the room's clock (the script's minus the boot's 1.94 s), as soon as
    // the room's update sees each chord, with no hold time.
    const std::vector<std::string> expected = {"PROBE debug visible 1 at 1.09", "PROBE debug visible 0 at 1.69"};
    EXPECT_EQ(expected, run.Lines("PROBE debug visible ")) << run.log;
}

// The panel's controls take touches: a tap on its "Frame Rate" button shows
// the overlay's green rates in the screen's top left corner, where nothing
// green shows before it. "Reload" loads the room again, whose overlay and
// panel start hidden, and the keys show the panel again; "Hide For Good"
// hides it and switches the keys and the five fingers off until the game
// starts again.
TEST(ElevatorRoom, TheDebugPanelsButtonsShowTheOverlayReloadAndHideThePanelForGood)
{
    GameHome home;
    const std::string input = home.Root() + "/input.txt";
    // Q and A, the "Frame Rate" button, "Reload", Q and A, "Hide For
    // Good", Q and A, five fingers.
    std::string script = "3.00 key-down q\n3.00 key-down a\n3.30 key-up q\n3.30 key-up a\n4.00 began 0 140 87\n4.10 ended 0 140 87\n"
                         "5.50 began 1 140 341\n5.60 ended 1 140 341\n8.00 key-down q\n8.00 key-down a\n8.30 key-up q\n8.30 key-up a\n"
                         "9.00 began 2 140 143\n9.10 ended 2 140 143\n10.00 key-down q\n10.00 key-down a\n10.30 key-up q\n10.30 key-up a\n";
    for (const char* phase : {"11.00 began ", "11.50 ended "})
        for (int i = 0; i < 5; ++i)
            script += phase + std::to_string(10 + i) + " " + std::to_string(420 + 40 * i) + " 60\n";
    WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.input = input;
    options.frames = 750;
    options.screenshotEvery = 30;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    const auto green = [&](int frame) {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0, count = 0;
        if (!ReadRunScreenshot(run, frame, pixels, width, height) || width < 220 || height < 50)
            return -1;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 220; ++x)
            {
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                count += p[1] > 150 && p[0] < 120 && p[2] < 120;
            }
        return count;
    };
    // The blue of the "Hide For Good" button, beside its caption.
    const auto panelShown = [&](int frame) {
        const std::vector<int> p = ReadRunPixel(run, frame, 240, 143);
        return p.size() == 3 && p[2] > p[0] + 30;
    };
    EXPECT_EQ(0, green(210)); // the panel shown, before the tap
    EXPECT_TRUE(panelShown(210));
    EXPECT_GT(green(330), 20);
    EXPECT_EQ(2, run.Count("ElevatorRoomContent: arrival variant")) << run.log;
    EXPECT_EQ(0, green(420)); // the room loaded again
    EXPECT_FALSE(panelShown(420));
    EXPECT_TRUE(panelShown(510)); // the keys again
    for (const int frame : {570, 630, 690, 750})
        EXPECT_FALSE(panelShown(frame)) << "frame " << frame;
}

// Found (the panel's "Toggle Collectibles" finds every collectible and
// reloads the room), the teapot stands blue on its shelf over the upper
// floor's door when the car gets there, in full view: the door's badge
// does not hide it.
TEST(ElevatorRoom, TheFoundTeapotOnItsShelfShowsOverTheUpperDoor)
{
    GameHome home;
    const std::string input = home.Root() + "/input.txt";
    const std::string script = "3.00 key-down q\n3.00 key-down a\n3.30 key-up q\n3.30 key-up a\n4.00 began 0 140 368\n4.10 ended 0 140 368\n"
                               "7.00 began 1 620 470\n7.10 ended 1 620 470\n8.00 began 2 620 470\n8.10 moved 2 700 420\n"
                               "8.30 moved 2 760 380\n10.50 ended 2 760 380\n";
    WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.input = input;
    options.frames = 750;
    options.screenshotEvery = 30;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    ASSERT_EQ(2, run.Count("ElevatorRoomContent: arrival variant")) << run.log;
    const std::vector<std::string> arrivals = run.Lines("ElevatorCar: arrived at stop");
    ASSERT_EQ(1u, arrivals.size()) << run.log;
    ASSERT_NE(std::string::npos, arrivals[0].find("stop 1,")) << arrivals[0];
    for (const int y : {296, 305, 314})
    {
        const std::vector<int> p = ReadRunPixel(run, 750, 851, y);
        ASSERT_EQ(3u, p.size());
        EXPECT_GT(p[2], p[0] + 60) << "y " << y << ": " << p[0] << " " << p[1] << " " << p[2];
    }
}

// The settings registry: with the panel hidden a setting or a section asked
// for makes nothing; with the panel shown its controls are made on the
// first ask, the player's changes reach the callers in the frame after
// them, callers that do not adopt them are pushed back, a button counts
// once, and an entry or section nobody asks for any more goes at the next
// change.
TEST(ElevatorRoom, DebugSettingsReturnThePlayersChangesForOneWindowAndDropStaleEntries)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "DebugSettingsProbe", 200, run));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE settings hidden 1 section Hidden Section entries 0")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE settings dropdown under root 1 value 1 caption Busy; wrong kind 0")) << run.log;
    // A read without a value gives the stored one; a first read, what the
    // new slider shows (its maximum), never the unset +infinity.
    EXPECT_TRUE(run.Logged("PROBE settings reads zoom 3.0 new 2.0")) << run.log;
    EXPECT_EQ(1, run.Count("DebugSettings: \"Sound\" is already a setting of another kind than a button")) << run.log;
    const std::vector<std::string> frames = run.Lines("PROBE settings f3");
    const std::vector<std::string> expected = {
        "PROBE settings f31 sound 0/0 music 0 ping 0 zoom 3.0 mode 1 old 1", "PROBE settings f32 sound 0/0 music 0 ping 0 zoom 3.0 mode 1 old 1",
        "PROBE settings f33 sound 0/0 music 0 ping 0 zoom 3.0 mode 1 old 1", "PROBE settings f34 sound 0/0 music 0 ping 0 zoom 3.0 mode 1 old 1",
        "PROBE settings f35 sound 1/1 music 1 ping 1 zoom 5.0 mode 1 old 1", "PROBE settings f36 sound 0/0 music 1 ping 0 zoom 3.0 mode 1 old 0",
        "PROBE settings f37 sound 0/0 music 1 ping 0 zoom 3.0 mode 1 old 0", "PROBE settings f38 sound 0/0 music 1 ping 0 zoom 3.0 mode 1 old 0",
        "PROBE settings f39 sound 0/0 music 1 ping 0 zoom 3.0 mode 1 old 0"};
    EXPECT_EQ(expected, frames) << run.log;
    EXPECT_TRUE(run.Logged("PROBE settings stale section entry 0 objects 0 panel root 1")) << run.log;
    // The inspector's flash button, pressed at 40, flashes in the frame after.
    EXPECT_TRUE(run.Logged("PROBE settings inspector flash 1 reload 1 label Room ElevatorRoom")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE settings f42 fader alpha 1.00")) << run.log;
    // A label asked for on three frames is logged once, when it is made.
    EXPECT_EQ(1, run.Count("DebugSettings: label \"Old\" shows \"going\"")) << run.log;
    EXPECT_EQ(1, run.Count("DebugSettings: label \"Room Name\" shows \"Room ElevatorRoom\"")) << run.log;
}

// The overlay fader's camera draws last: a white flash covers the room and
// fades over 0.82 s along its linear curve, leaving the room as it was.
TEST(ElevatorRoom, TheOverlayFaderFlashesTheRoomWhiteAndFadesBack)
{
    GamePlayOptions options;
    options.screenshotEvery = 17;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "FaderFlashProbe", 408, run, options));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader flash 0.82 at frame ")) << run.log;
    // White at once and through the two end-of-frame waits, about half
    // faded 27 frames on, clear by 60.
    EXPECT_TRUE(run.Logged("PROBE fader +1 alpha 1.00 fading 1")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader +27 alpha 0.49 fading 1")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader +60 alpha 0.00 fading 0")) << run.log;
    // A wall pixel through the shots (every 17th frame): the room's colour,
    // then near white, fading back down shot by shot to the room's colour.
    std::vector<int> shots;
    for (int frame = 153; frame <= 408; frame += 17)
    {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadRunScreenshot(run, frame, pixels, width, height) && width > 960 && height > 300) << frame;
        const uint8_t* p = &pixels[(static_cast<size_t>(300) * width + 960) * 4];
        shots.push_back(p[0] + p[1] + p[2]);
    }
    const size_t peak = static_cast<size_t>(std::max_element(shots.begin(), shots.end()) - shots.begin());
    ASSERT_GT(peak, 0u);
    EXPECT_GT(shots[peak], 3 * 200);
    for (size_t i = peak + 1; i < shots.size(); ++i)
        EXPECT_LE(shots[i], shots[i - 1]) << i;
    EXPECT_NEAR(shots.front(), shots.back(), 4);
    EXPECT_EQ(shots.front(), shots[peak - 1]);
}

// The fader at rest (alpha 0) submits no draw; a see-through fade blends
// its quad, an opaque one writes its colour without blending.
TEST(ElevatorRoom, TheOverlayFaderDrawsNothingAtRestAndBlendsOnlyWhileSeeThrough)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "FaderDrawProbe", 260, run));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader draws at alpha 0.00: 0, blending")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader draws at alpha 0.50: 1, blending 1")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader draws at alpha 1.00: 1, blending 0")) << run.log;
}

// The shaft window's flashes of its own light its pane in the gradient's
// colours at half strength or more (a clear tint held it black).
TEST(ElevatorRoom, TheShaftWindowsOwnFlashesLightItsPane)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "TimedFlashProbe", 220, run));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    const std::string key = "PROBE timed flash peak ";
    const size_t at = run.log.find(key);
    ASSERT_NE(std::string::npos, at) << run.log;
    EXPECT_GT(std::stof(run.log.substr(at + key.size())), 1.2f) << run.log;
}

// An opaque fade covers the whole screen whatever the room's cameras left
// in the depth buffer: here a wall just beyond the main camera's near plane
// fills the view nearer than the fader's quad lies.
TEST(ElevatorRoom, AnOpaqueFadeCoversAWallAtTheCamerasNearPlane)
{
    // The probe acts on its 30th frame in the room, some 160 frames in
    // (the intro plays first); the white stays until the last shot.
    GamePlayOptions options;
    options.screenshotEvery = 260;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "NearWallFadeProbe", 260, run, options));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    ASSERT_TRUE(run.Logged("PROBE near wall fade at frame ")) << run.log;
    EXPECT_TRUE(run.Logged(" alpha 1.00")) << run.log;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadRunScreenshot(run, 260, pixels, width, height) && width > 0 && height > 0);
    int notWhite = 0;
    for (int y = 0; y < height; y += 16)
        for (int x = 0; x < width; x += 16)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            notWhite += p[0] < 250 || p[1] < 250 || p[2] < 250;
        }
    EXPECT_EQ(0, notWhite) << width << "x" << height;
}

namespace
{
// Where the running light's row is dark-stripe coloured (its green well
// below its red), along the strip right of the floor dial.
std::vector<int> StripeRow(const GameRun& run, int frame)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    std::vector<int> row;
    if (!ReadRunScreenshot(run, frame, pixels, width, height) || width < 700 || height < 340)
        return row;
    for (int x = 430; x < 680; ++x)
    {
        const uint8_t* p = &pixels[(static_cast<size_t>(333) * width + x) * 4];
        row.push_back(p[1] * 10 < p[0] * 6 ? 1 : 0);
    }
    return row;
}
} // namespace

// The overlay fader's timings with the room's fader (linear, 0.82 s): a
// fade to the default colour ends on it after the two waits and a fifth of
// the 0.82 s it reports (10 frames), where a full fade would take about
// 50; a fade to a colour with none running starts from that colour at alpha
// 0, one started during a fade goes on from the colour on screen; a fade of
// no length holds its start through the two waits, then shows its end.
TEST(ElevatorRoom, TheOverlayFadersTimingsAndStartingColours)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "FaderTimingProbe", 600, run));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader to default reports 0.82, done 12 frames on at (0.00 0.00 1.00 1.00)")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader to red starts at (1.00 0.00 0.00 0.00)")) << run.log;
    // 33 frames of the red fade's 0.82 s: two thirds of the way.
    EXPECT_TRUE(run.Logged("PROBE fader to green midway starts at (1.00 0.00 0.00 0.67) from (1.00 0.00 0.00 0.67)")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader green ends at (0.00 1.00 0.00 1.00) fading 0")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE fader of no length alphas 0 0 1 1 fading 0")) << run.log;
}

// The running light's stripes move with the shader time: 1.5 stripe
// periods a second, so 17 frames on (0.283 s) they have run 0.425 of a
// period along the strip, while the car under them stands still.
TEST(ElevatorRoom, TheRunningLightsStripesRunWithTheShaderTime)
{
    // The fader test's play (its shots before the flash), which the run
    // cache keeps for whichever of the two asks second.
    GamePlayOptions options;
    options.screenshotEvery = 17;
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ElevatorRoom", "level2", "FaderFlashProbe", 408, run, options));
    const std::vector<int> a = StripeRow(run, 153), b = StripeRow(run, 170);
    ASSERT_FALSE(a.empty() || b.empty()) << run.log;
    // The period from the first and last rising edge of the earlier shot.
    std::vector<int> rises;
    for (size_t x = 1; x < a.size(); ++x)
        if (a[x] && !a[x - 1])
            rises.push_back(static_cast<int>(x));
    ASSERT_GE(rises.size(), 3u) << "stripes not found";
    const double period = double(rises.back() - rises.front()) / double(rises.size() - 1);
    // The shift that best lays the earlier row onto the later one.
    int best = 0, bestMatches = -1;
    for (int shift = 0; shift < static_cast<int>(period); ++shift)
    {
        int matches = 0;
        for (size_t x = 0; x + shift < b.size(); ++x)
            matches += a[x] == b[x + shift];
        if (matches > bestMatches)
        {
            bestMatches = matches;
            best = shift;
        }
    }
    EXPECT_NEAR(0.425 * period, best, 3.0) << "period " << period;
    EXPECT_GT(bestMatches, static_cast<int>(b.size() * 9 / 10) - best);
    EXPECT_NE(a, b);
}
