// The game bundle as `make run` plays it: the boot scene hands over to the
// first room, whose framework behaviours run, and the door pad's transition
// fades the room out, saves, loads it again and fades in; quitting saves.
#include <gtest/gtest.h>

#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
namespace fs = std::filesystem;

// The save stream's leading int32s: the format version, then the first
// module's version and its record count.
std::vector<unsigned char> Decompress(const std::vector<unsigned char>& block)
{
    std::vector<unsigned char> plain(1 << 20);
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(plain.data()),
                                      static_cast<int>(block.size()), static_cast<int>(plain.size()));
    plain.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return plain;
}

int32_t IntAt(const std::vector<unsigned char>& bytes, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The mean of a screenshot's red, green and blue, 0 to 255 (-1 when unreadable).
double MeanBrightness(const GameRun& run, int frame)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, pixels, width, height))
        return -1;
    double sum = 0;
    for (size_t p = 0; p + 3 < pixels.size(); p += 4)
        sum += pixels[p] + pixels[p + 1] + pixels[p + 2];
    return sum / (3.0 * width * height);
}

// The first room's play: the boot scene loads the elevator room, and this
// bundle's loads the first room.
GamePlayOptions FirstRoomPlay(std::string& error)
{
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("FirstRoom", error);
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/first-room.txt";
    options.frames = 700;
    // Every sixth frame, for the door's fade: one play serves every test
    // of the room.
    options.screenshotEvery = 6;
    return options;
}
} // namespace

TEST(FirstRoom, BootsIntoTheRoomWhoseDoorFadesSavesAndReloadsIt)
{
    GameHome home;
    std::string error;
    GamePlayOptions options = FirstRoomPlay(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: screen 1024 x 768, class 3, intro movie intro-580"));
    // The door's fade, from the screenshots: the room before the tap at
    // frame 420, a frame half-way dark while it fades, and the room back
    // at its brightness before the parents' gate dims it at frame 600.
    const double room = MeanBrightness(run, 414);
    ASSERT_GT(room, 20.0);
    std::string means;
    int halfWay = 0, back = 0;
    for (int frame = 426; frame <= 594; frame += 6)
    {
        const double mean = MeanBrightness(run, frame);
        means += " " + std::to_string(frame) + ":" + std::to_string((int)mean);
        if (halfWay == 0 && mean > 0.25 * room && mean < 0.75 * room)
            halfWay = frame;
        if (halfWay != 0 && back == 0 && frame > halfWay && mean > 0.95 * room)
            back = frame;
    }
    EXPECT_NE(0, halfWay) << "no frame half-way through the fade; room " << room << ", frames" << means;
    EXPECT_NE(0, back) << "the room never came back from the fade; room " << room << ", frames" << means;
    // The sound: the music under everything, the pad's one-shot at its tap
    // (3.0 s) and its loop while the finger holds it (4.0 to 5.5 s), gone
    // after. The recording starts with the sound system, after the start-up:
    // its end is the play's end.
    const RunMix mix = ReadRunMix(run);
    ASSERT_GT(mix.rate, 0) << "no 16-bit recording in " << run.out;
    const double start = options.frames / 60.0 - (double)mix.Frames() / mix.rate;
    const double music = mix.Level(2.5 - start, 2.9 - start), oneShot = mix.Level(3.0 - start, 3.3 - start);
    const double loop = mix.Level(4.6 - start, 5.4 - start), after = mix.Level(5.9 - start, 6.8 - start);
    EXPECT_GT(music, 0.03) << "no music before the tap";
    EXPECT_GT(oneShot, 2.0 * music) << "music " << music;
    EXPECT_GT(loop, 1.5 * music) << "music " << music;
    EXPECT_LT(after, 1.2 * music) << "the loop goes on after the finger lifts; music " << music;
    EXPECT_TRUE(run.Logged("StartupLoader: loading FirstRoom"));
    // The bundle carries the intro movie the start-up asks for.
    EXPECT_FALSE(run.Logged("Couldn't find intro movie")) << run.log;
    EXPECT_TRUE(run.Logged("LiftBlock: shadow spawned"));
    EXPECT_TRUE(run.Logged("SoundPad: tap at x 262.00, pan -0.20"));
    EXPECT_TRUE(run.Logged("SoundPad: loop started"));
    EXPECT_TRUE(run.Logged("DoorPad: transition to FirstRoom"));
    // The room's content arrives twice: at the start and after the door.
    EXPECT_EQ(2, run.Count("LevelArrival: the default arrival"));
    EXPECT_EQ(2, run.Count("LiftBlock: shadow spawned"));
    // The block's shadow shrinks as it rises: near full size up to 1 unit
    // above the floor, towards a tenth at 3 units.
    float lowWidth = 0.0f, highWidth = 0.0f, highest = 0.0f;
    std::string samples;
    for (const std::string& line : run.Lines("LiftBlock: height"))
    {
        float height = 0.0f, width = 0.0f;
        if (std::sscanf(line.c_str() + line.find("height"), "height %f, shadow width %f", &height, &width) != 2)
            continue;
        samples += line.substr(line.find("height")) + "\n";
        if (height <= 1.0f)
            lowWidth = std::max(lowWidth, width);
        if (height > highest)
            highest = height, highWidth = width;
    }
    ASSERT_GT(highest, 2.5f) << samples;
    ASSERT_GT(lowWidth, 0.0f) << samples;
    EXPECT_LT(highWidth, 0.4f * lowWidth) << samples;

    // The door's save, the game's first, in the persistent-data folder of
    // the player settings, beside its backup (empty: no state came before).
    // Quitting saved the same state twice more, which left the file as it
    // was and gave the empty backup that state; its pause and quit come at
    // one moment and log one save.
    ASSERT_TRUE(fs::exists(home.SavePath())) << run.output;
    ASSERT_TRUE(fs::exists(home.SavePath() + ".bak"));
    EXPECT_EQ(ReadFileBytes(home.SavePath()), ReadFileBytes(home.SavePath() + ".bak"));
    EXPECT_EQ(2, run.Count("WorldRoot: saved at")) << run.log;
    const std::vector<unsigned char> plain = Decompress(ReadFileBytes(home.SavePath()));
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(1, IntAt(plain, 0)); // the format version
    EXPECT_EQ(0, IntAt(plain, 4)); // the flag module's version
    EXPECT_EQ(3, IntAt(plain, 8)); // its records: one per activity
}

// Two plays give the same log, screenshots, sound and save files. The
// second draws every frame: it is the one KeptFrames compares the room's
// play with, so the two tests share it instead of each playing one more.
TEST(FirstRoom, RunsRepeatExactly)
{
    GameHome home, other;
    std::string error;
    GamePlayOptions options = FirstRoomPlay(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    const GameRun first = home.Play(options);
    options.drawEveryFrame = true;
    const GameRun second = other.Play(options);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_TRUE(first.Logged("DoorPad: transition to FirstRoom"));
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

// A save that cannot reach its file (a folder stands where the file goes)
// warns and is not logged as saved; the room plays on and quits cleanly.
TEST(FirstRoom, ASaveThatCannotBeWrittenWarnsAndIsNotLoggedAsSaved)
{
    GameHome home;
    std::string error;
    GamePlayOptions options = FirstRoomPlay(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.screenshotEvery = 0;
    fs::create_directories(home.SavePath() + "/in the way");
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("DoorPad: transition to FirstRoom")) << run.log;
    EXPECT_GE(run.Count("CompressedFileStorage: the state could not be written to "), 1) << run.log;
    EXPECT_EQ(0, run.Count("WorldRoot: saved at")) << run.log;
}
