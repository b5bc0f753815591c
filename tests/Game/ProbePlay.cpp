/*
 * Turns a room and a probe into one checked play: the script version writes its input file, then
 * hands over to the general one, which builds the bundle, plays it and judges the exit status.
 */
#include "tests/Game/ProbePlay.h"

#include <fstream>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"

::testing::AssertionResult PlayRoomWithProbe(GameHome& home, const std::string& room, const std::string& levelFile,
                                             const std::string& probe, int frames, GameRun& run, GamePlayOptions options)
{
    std::string error;
    options.bundle = GameBundleStartingInWithProbe(room, levelFile, probe, error);
    // An empty path means no bundle; returning here leaves the caller's run untouched.
    if (options.bundle.empty())
        return ::testing::AssertionFailure() << "no bundle of " << room << " with " << probe << ": " << error;
    options.player = GameTestPlayer();
    options.frames = frames;
    // Stored before the status check, so the caller can still read a failed run.
    run = home.Play(options);
    if (run.status != 0)
        return ::testing::AssertionFailure() << probe << " in " << room << " exited " << run.status << ":\n" << run.output;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlayRoomScriptWithProbe(GameHome& home, const std::string& room, const std::string& levelFile,
                                                   const std::string& probe, const std::string& script, int frames, GameRun& run)
{
    GamePlayOptions options;
    options.input = home.Root() + "/input.txt";
    // The temporary stream closes at the semicolon, so the script is written out before the play
    // starts.
    std::ofstream(options.input) << script;
    return PlayRoomWithProbe(home, room, levelFile, probe, frames, run, options);
}
