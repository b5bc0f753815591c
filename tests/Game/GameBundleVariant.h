#pragma once
// A variant of the game bundle for tests that start in one room: game/'s
// descriptions copied into a folder with the boot scene's loader naming
// that room as its first scene, built with the data tool (the built-in
// resources too). Built once per room and build folder, in
// game-runs/variants there, and shared by the test processes.

#include <set>
#include <string>

// The bundle folder (holding Data) whose boot scene loads the scene named;
// empty, with the reason in error, when the build failed.
std::string GameBundleStartingIn(const std::string& sceneName, std::string& error);
// The same with a probe of the tests' script assembly placed in the scene's
// level file (for the player that carries it, GameTestPlayer()).
std::string GameBundleStartingInWithProbe(const std::string& sceneName, const std::string& levelFile, const std::string& probeClass,
                                          std::string& error);
// Builds a folder of descriptions (game/'s files, some of them changed)
// into data with the tool, the built-in resources too, appending the
// tool's output to log; false with the reason in error when it refused.
// Over the base (the tool's build of game/ itself, made once per build
// folder) only the descriptions that differ from game/'s are built, with
// the descriptions they name: the base's files stand for the rest (most
// scenes and shared assets), which a full build writes the same.
// unchanged names the descriptions the caller knows to be game/'s own; without
// it a description is game/'s when its text is.
bool BuildGameDescriptions(const std::string& descriptions, const std::string& tool, const std::string& data, const std::string& log,
                           std::string& error, bool overBase = true, const std::set<std::string>* unchanged = nullptr);
// Why the data tool failed, for a test's own output: how it ended (a wait
// status: its exit status or the signal that killed it) and the last lines
// of its log.
std::string DataToolFailure(int waitStatus, const std::string& logFile);
