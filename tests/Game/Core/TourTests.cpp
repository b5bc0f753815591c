// `make run`'s tour: the game's own input script, played for the frames
// scripts/run-game gives it, goes through the building's rooms in order.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
// The first value of scripts/run-game that the pattern's group catches, or
// an empty string.
std::string RunGameValue(const char* pattern)
{
    const std::string script = ReadFileText(std::string(VELMO_GAME_SOURCE) + "/../scripts/run-game");
    std::smatch match;
    return std::regex_search(script, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// The frame time scripts/run-game gives the player: the tour's touches land
// on the frames `make run` plays them on only with the same one.
double TourFrameTime()
{
    // (Its first step is the tour's; a room played alone takes its tests' own.)
    const std::string value = RunGameValue(R"(\nstep=([0-9.]+))");
    return value.empty() ? 0.0 : std::stod(value);
}

// The frame count scripts/run-game plays the tour for.
int TourFrames()
{
    const std::string value = RunGameValue(R"(frames=\$\{VELMO_FRAMES:-([0-9]+)\})");
    return value.empty() ? 0 : std::stoi(value);
}
// The input script with every touch later by the seconds given.
std::string ShiftedScript(const std::string& text, double seconds)
{
    std::string shifted;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        char* rest = nullptr;
        const double time = std::strtod(line.c_str(), &rest);
        if (line.empty() || line[0] == '#' || rest == line.c_str())
            shifted += line + "\n";
        else
        {
            char stamp[32];
            std::snprintf(stamp, sizeof(stamp), "%.2f", time + seconds);
            shifted += stamp + std::string(rest) + "\n";
        }
        at = end + 1;
    }
    return shifted;
}

} // namespace

// The tour's legs are the rooms' own scripts, and the activity room's leg
// must bring the six-step activity however many values the rooms before it
// drew: the machine picks the variant it offers from random draws as the
// room wakes. Here the room is reached through the landing's door as the
// tour reaches it, but from the landing played alone (at once, or after
// the child stayed three seconds longer), and the tour's spin and tap of
// the machine follow at the times the tour plays them after its tap on
// that door; the six-step activity's first character, the pink singer,
// then stands left of the machine's place.
TEST(Tour, TheActivityLegBringsTheSixStepActivityWhateverTheRoomsBeforeItDrew)
{
    const std::string landing = ReadFileText(std::string(VELMO_GAME_SOURCE) + "/input/landing-activity-room.txt");
    const std::string activity = ReadFileText(std::string(VELMO_GAME_SOURCE) + "/input/activity-room.txt");
    ASSERT_FALSE(landing.empty());
    ASSERT_FALSE(activity.empty());
    // The tour taps the activity room's door at 206.30 s and plays the
    // room's script from 205.90 s; the landing's script taps it at 8.50 s.
    const double activityShift = 205.90 - (206.30 - 8.50);
    // The machine's spin (4.00 to 4.20 s of the room's script) and tap (7.00 s).
    std::string spinAndTap;
    for (size_t at = 0; at < activity.size();)
    {
        size_t end = activity.find('\n', at);
        end = end == std::string::npos ? activity.size() : end;
        const std::string line = activity.substr(at, end - at);
        if (!line.empty() && line[0] != '#' && std::strtod(line.c_str(), nullptr) < 7.5)
            spinAndTap += line + "\n";
        at = end + 1;
    }
    for (const double linger : {0.0, 3.0})
    {
        SCOPED_TRACE(linger);
        GameHome home;
        std::string error;
        GamePlayOptions options;
        options.bundle = GameBundleStartingIn("Landing", error);
        ASSERT_FALSE(options.bundle.empty()) << error;
        options.input = home.Root() + "/landing-activity-room.txt";
        const std::string text = ShiftedScript(landing, linger) + ShiftedScript(spinAndTap, activityShift + linger);
        WriteFileBytes(options.input, std::vector<unsigned char>(text.begin(), text.end()));
        // Three seconds after the tap.
        const int frame = 1080 + static_cast<int>(linger) * 60;
        options.frames = frame + 1;
        // (Only the frame read is drawn and kept.)
        options.screenshotEvery = frame;
        const GameRun run = home.Play(options);
        ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
        EXPECT_TRUE(run.Logged("ActivityRoomContent: arrived through the door back to Landing")) << run.log;
        const std::vector<int> singer = ReadRunPixel(run, frame, 305, 507);
        ASSERT_EQ(3u, singer.size());
        EXPECT_GT(singer[0], singer[1] + 30) << singer[0] << " " << singer[1] << " " << singer[2];
        EXPECT_GT(singer[2], singer[1] + 30) << singer[0] << " " << singer[1] << " " << singer[2];
    }
}

TEST(Tour, GoesThroughTheRoomsInTheBuildingsOrder)
{
    const int frames = TourFrames();
    ASSERT_GT(frames, 0) << "scripts/run-game names no frame count for the tour";
    GameHome home;
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/tour.txt";
    options.frames = frames;
    options.fixedDt = TourFrameTime();
    ASSERT_GT(options.fixedDt, 0.0) << "scripts/run-game names no frame time";
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    EXPECT_EQ((std::vector<std::string>{"ElevatorLower", "CreatureRoom", "ElevatorUpper", "ArrivalRoom", "Corridor", "MixingRoom", "Corridor",
                                        "TargetTouch", "Landing", "ToyRoom", "Landing", "RouteRoom", "Landing", "ActivityRoom", "Landing",
                                        "RailRoom", "Landing", "MusicMachineRoom", "Landing"}),
              LevelsEntered(home.PersistentData()));
    // Sources the rooms add at run time wake before their clips are set and
    // stay quiet.
    EXPECT_EQ(0, run.Count("Only custom filters can be played")) << "a clipless source played on awake";
    // The ways taken, in order: cranks in the elevator and creature rooms,
    // doors (and the corridor's level door button) from the arrival room
    // on; the corridor entered from the arrival room plays its first camera
    // arrival, and each room's way back puts the view at that room's door.
    size_t at = 0;
    for (const char* way :
         {"TravelTarget: travelling to CreatureRoom", "TravelTarget: travelling to ElevatorUpper", "TravelTarget: travelling to ArrivalRoom",
          "EntranceDoor: entering Corridor (scene 5)", "CameraArrivalContent: camera arrival 1 from ArrivalRoom",
          "EntranceDoor: entering MixingRoom (scene 7)", "EntranceDoor: entering Corridor (scene 5)",
          "ArrivalContent: placed at the door back to MixingRoom", "LevelDoorButton: entering TargetTouch",
          "ArrivalContent: placed at the door back to TargetTouch", "EntranceDoor: entering ToyRoom (scene 8)", "TravelTarget: travelling to Landing", "ArrivalContent: placed at the door back to ToyRoom",
          "EntranceDoor: entering RouteRoom (scene 9)", "TravelTarget: travelling to Landing",
          "ArrivalContent: placed at the door back to RouteRoom", "EntranceDoor: entering ActivityRoom (scene 10)",
          "EntranceDoor: entering Landing (scene 6)", "ArrivalContent: placed at the door back to ActivityRoom",
          "EntranceDoor: entering RailRoom (scene 13)", "EntranceDoor: entering Landing (scene 6)",
          "ArrivalContent: placed at the door back to RailRoom", "EntranceDoor: entering MusicMachineRoom (scene 12)",
          "EntranceDoor: entering Landing (scene 6)", "ArrivalContent: placed at the door back to MusicMachineRoom"})
    {
        at = run.log.find(way, at);
        ASSERT_NE(std::string::npos, at) << way << "\n" << run.log.substr(run.log.size() > 6000 ? run.log.size() - 6000 : 0);
        at += std::strlen(way);
    }
    // In the activity room the six-step activity's inflater, relay and block
    // puzzle are each played to their end (steps 3 to 5; the singer and the
    // bouncer are skipped, which writes no line), and then its show.
    const std::string analytics = ReadFileText(home.PersistentData() + "/analytics-events.jsonl");
    size_t step = 0;
    for (const char* label : {"step 3", "step 4", "step 5", "step 6"})
    {
        const std::string line = std::string("\"activity\":\"SixStepActivity\",\"step\":\"") + label + "\"";
        step = analytics.find(line, step);
        ASSERT_NE(std::string::npos, step) << line << "\n" << analytics;
    }
    // The toy room's finds are saved: the acorn from the toy machine's first
    // throw (10), the bell from the box's series (11) and the crown from the
    // three lobes and three kinds blown out (9).
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    ASSERT_FALSE(plain.empty()) << ReadFileBytes(home.SavePath()).size();
    for (const char* name : {"Acorn", "Bell", "Crown"})
    {
        const std::string record = std::string(1, static_cast<char>(std::strlen(name))) + name + '\x01';
        EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), record.begin(), record.end())) << name;
    }
}
