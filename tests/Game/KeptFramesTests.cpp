// The game tests' players draw the screen only on the frames they keep as
// screenshots. The frames between still run everything else, so a play
// must give the same log, screenshots, sound and save files as a play that
// draws every frame.
#include <gtest/gtest.h>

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
