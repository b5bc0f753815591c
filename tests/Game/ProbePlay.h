#pragma once
// A room played from the start with one of the tests' probes in one of its
// level files, by the player that carries the probes: the bundle variant
// made (or found built), the play run on the virtual clock, the run read.

#include <string>

#include <gtest/gtest.h>

#include "tests/Game/GamePlayer.h"

// Success once the bundle is made and the play exits 0; the failure names
// the bundle's error or carries the player's output. The options give the
// rest of the play (input, screenshots); their bundle, player and frames
// are set here.
::testing::AssertionResult PlayRoomWithProbe(GameHome& home, const std::string& room, const std::string& levelFile,
                                             const std::string& probe, int frames, GameRun& run, GamePlayOptions options = {});

// The same, played by an input script written into the home.
::testing::AssertionResult PlayRoomScriptWithProbe(GameHome& home, const std::string& room, const std::string& levelFile,
                                                   const std::string& probe, const std::string& script, int frames, GameRun& run);
