// The game tests' players draw the screen only on the frames they keep as
// screenshots. The frames between still run everything else, so a play
// must give the same log, screenshots, sound and save files as a play that
// draws every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
struct KeptFramesCase
{
    const char* scene;  // the room the bundle starts in
    const char* input;  // its script in game/input
    int frames;
    int screenshotEvery;
};
} // namespace

TEST(KeptFrames, APlayDrawingOnlyItsScreenshotsRepeatsOneDrawingEveryFrame)
{
    // The rooms' own plays (their tests share the kept one): the first
    // room's door fades every sixth frame, the creature room's screenshots
    // are 60 frames apart, over animation, particles and sound.
    const KeptFramesCase cases[] = {
        {"FirstRoom", "first-room.txt", 700, 6},
        {"CreatureRoom", "creature-room.txt", 1630, 60},
    };
    for (const KeptFramesCase& c : cases)
    {
        SCOPED_TRACE(c.scene);
        std::string error;
        GamePlayOptions options;
        options.bundle = GameBundleStartingIn(c.scene, error);
        ASSERT_FALSE(options.bundle.empty()) << error;
        options.input = std::string(VELMO_GAME_SOURCE) + "/input/" + c.input;
        options.frames = c.frames;
        options.screenshotEvery = c.screenshotEvery;
        GameHome kept, drawn;
        const GameRun keptRun = kept.Play(options);
        options.drawEveryFrame = true;
        const GameRun drawnRun = drawn.Play(options);
        ASSERT_EQ(0, keptRun.status) << keptRun.output;
        ASSERT_EQ(0, drawnRun.status) << drawnRun.output;
        // The kept play wrote its screenshots, up to the last.
        std::vector<uint8_t> last;
        int width = 0, height = 0;
        EXPECT_TRUE(ReadRunScreenshot(keptRun, c.frames / c.screenshotEvery * c.screenshotEvery, last, width, height));
        for (const std::string& difference : RunDifferences(keptRun, kept.PersistentData(), drawnRun, drawn.PersistentData()))
            ADD_FAILURE() << difference;
    }
}

namespace
{
// The log up to the run's end: the lines the player writes as it stops
// (the pause and quit handlers, their saves) follow its last frame.
std::string LogBeforeTheEnd(const GameRun& run)
{
    const std::string log = RepeatableLog(run.log);
    return log.substr(0, log.find("-> applicationWillResignActive()"));
}

// The line where two texts first part, for the failure message.
std::string FirstDifferingLine(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return "\"" + a.substr(from, a.find('\n', at) - from) + "\" vs \"" + b.substr(from, b.find('\n', at) - from) + "\"";
}
} // namespace

// A play's frame count only says when it stops: a shorter play of the same
// room and input is the longer one's first frames, in its log, every
// screenshot and the recorded sound. (A frame that ran differently for
// knowing how many frames follow would change what the run cache and the
// tests that compare two plays take for the same run.)
TEST(KeptFrames, AShorterPlayIsTheFirstFramesOfALongerOne)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("FirstRoom", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/first-room.txt";
    options.screenshotEvery = 6;
    // The room's own play (its tests share it), then one stopped as the
    // door's fade and the lift are under way.
    options.frames = 700;
    GameHome longHome, shortHome;
    const GameRun longer = longHome.Play(options);
    options.frames = 411;
    const GameRun shorter = shortHome.Play(options);
    ASSERT_EQ(0, longer.status) << longer.output;
    ASSERT_EQ(0, shorter.status) << shorter.output;

    const std::string shortLog = LogBeforeTheEnd(shorter), longLog = LogBeforeTheEnd(longer);
    ASSERT_LT(shortLog.size(), longLog.size());
    EXPECT_EQ(shortLog, longLog.substr(0, shortLog.size())) << FirstDifferingLine(shortLog, longLog);
    // Both stopped by the same handlers.
    EXPECT_EQ(1, shorter.Count("-> applicationWillTerminate()")) << shorter.log;

    for (int frame = options.screenshotEvery; frame <= options.frames; frame += options.screenshotEvery)
    {
        std::vector<uint8_t> a, b;
        int wa = 0, ha = 0, wb = 0, hb = 0;
        ASSERT_TRUE(ReadRunScreenshot(shorter, frame, a, wa, ha)) << frame;
        ASSERT_TRUE(ReadRunScreenshot(longer, frame, b, wb, hb)) << frame;
        EXPECT_TRUE(wa == wb && ha == hb && a == b) << "the screenshot of frame " << frame << " differs";
    }

    const RunMix shortMix = ReadRunMix(shorter), longMix = ReadRunMix(longer);
    ASSERT_GT(shortMix.Frames(), 0u);
    ASSERT_LT(shortMix.samples.size(), longMix.samples.size());
    EXPECT_TRUE(std::equal(shortMix.samples.begin(), shortMix.samples.end(), longMix.samples.begin()))
        << "the shorter play's sound is not the start of the longer one's";
}
