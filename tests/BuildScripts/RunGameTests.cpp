// scripts/run-game's bundle for one room, made in a build folder of the
// test's own whose data tool only counts its calls: a second run reuses the
// bundle, and a changed source makes it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/Support/TempFolder.h"

namespace
{
void WriteExecutable(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

// A build folder with a player the script only looks for, a game bundle with
// a movie and a file beside Data, and a data tool that writes the folder it
// is given and adds a line to "calls".
void MakeBuild(const TempFolder& root)
{
    const std::string build = root / "build";
    std::system(("mkdir -p '" + build + "/Classes' '" + build + "/Tools/velmo-data' '" + build + "/game/Data/Raw'").c_str());
    WriteExecutable(build + "/Classes/velmo-player", "#!/bin/sh\nexit 0\n");
    WriteExecutable(build + "/Tools/velmo-data/velmo-data",
                    "#!/bin/sh\necho \"$1\" >> '" + root / "calls" + "'\nmkdir -p \"$3\" && echo made > \"$3/made\"\n");
    std::ofstream(build + "/game/Data/Raw/intro.mp4") << "movie";
    std::ofstream(build + "/game/Info.plist") << "plist";
}

struct BundleRun
{
    int status = -1;
    std::string bundle, errors;
};

BundleRun MakeRoomBundle(const TempFolder& root)
{
    const std::string command = "VELMO_ROOM=FirstRoom VELMO_BUNDLE_ONLY=1 '" + std::string(VELMO_RUN_GAME) + "' '" + root / "build" +
                                "' >'" + root / "out" + "' 2>'" + root / "err" + "'";
    const int status = std::system(command.c_str());
    BundleRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.bundle = ReadTextFile(root / "out");
    run.errors = ReadTextFile(root / "err");
    return run;
}

int Calls(const TempFolder& root)
{
    std::stringstream lines(ReadTextFile(root / "calls"));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        ++count;
    return count;
}
}

TEST(RunGame, ARoomsBundleIsMadeAgainOnlyWhenWhatItIsMadeFromChanged)
{
    TempFolder root("run-game");
    MakeBuild(root);
    const std::string variant = root / "build/rooms/FirstRoom/bundle";

    const BundleRun first = MakeRoomBundle(root);
    ASSERT_EQ(0, first.status) << first.errors;
    EXPECT_EQ(variant + "\n", first.bundle);
    EXPECT_EQ(2, Calls(root)) << "the descriptions and the built-in resources";
    EXPECT_EQ("movie", ReadTextFile(variant + "/Data/Raw/intro.mp4"));
    EXPECT_EQ("plist", ReadTextFile(variant + "/Info.plist"));

    const BundleRun second = MakeRoomBundle(root);
    ASSERT_EQ(0, second.status) << second.errors;
    EXPECT_EQ(variant + "\n", second.bundle) << "the folder alone reaches the standard output";
    EXPECT_EQ(2, Calls(root)) << "nothing changed: the bundle is kept";
    EXPECT_NE(std::string::npos, second.errors.find("up to date"));

    // A new movie in the game's bundle is a change: the room's copy follows it.
    std::ofstream(root / "build/game/Data/Raw/intro.mp4") << "another movie";
    ASSERT_EQ(0, MakeRoomBundle(root).status);
    EXPECT_EQ(4, Calls(root));
    EXPECT_EQ("another movie", ReadTextFile(variant + "/Data/Raw/intro.mp4"));

    // A bundle left half made (its Data gone) is made again too.
    std::system(("rm -rf '" + variant + "/Data'").c_str());
    ASSERT_EQ(0, MakeRoomBundle(root).status);
    EXPECT_EQ(6, Calls(root));
}
