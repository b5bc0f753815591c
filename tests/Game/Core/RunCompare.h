#pragma once
// Two runs of an input script on the virtual clock must repeat exactly:
// the same log, screenshots, recorded sound and save file. The engine's
// log lines that report wall-clock durations and the module address of
// the process are the only lines allowed to differ; their numbers are
// masked before the logs are compared, and so are the time-of-day stamps
// of the analytics, crash-report and attribution files.

#include <string>
#include <vector>

#include "tests/Game/GamePlayer.h"

// The log with the wall-clock and address figures replaced by "#".
std::string RepeatableLog(const std::string& log);

// The differences between two runs (an empty list when they repeat): each
// entry names what differs (the first differing log line, a screenshot,
// the sound, a file of the persistent data).
std::vector<std::string> RunDifferences(const GameRun& a, const std::string& homeA, const GameRun& b, const std::string& homeB);

// The levels a run entered, in order: the "level" of each "Level Entered"
// event in the analytics file of the persistent-data folder.
std::vector<std::string> LevelsEntered(const std::string& persistentData);
