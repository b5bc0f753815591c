#pragma once
// Plays the first room with one probe behaviour of the test scripts and
// reads its "PROBE" lines.

#include <string>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

// The text after "PROBE <prefix> " of the first line with that prefix; ""
// when there is none.
std::string ProbeText(const GameRun& run, const std::string& prefix);

// The bundle with the probe of the class in the first room, played for the
// frames with the touch script (its text; none when empty).
GameRun PlayProbe(GameHome& home, GameBundle& bundle, const std::string& probeClass, int frames, const std::string& touches = "");
