// Shared player runs, with a stand-in player (a shell script that counts its
// plays, logs what it was given, saves into the home and exits with the
// status its bundle names). Each ask runs in a child process, as ctest runs
// each test in a process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/GameRunCache.h"

namespace
{
namespace fs = std::filesystem;

const char kStandInPlayer[] = R"sh(#!/bin/sh
dir=$(dirname "$0")
echo $$ >> "$dir/plays"
bundle=$1
while [ $# -gt 0 ]; do
  case "$1" in --log) log=$2; shift;; --frames) frames=$2; shift;; esac
  shift
done
while [ -e "$dir/gate" ]; do sleep 0.01; done
mkdir -p "$XDG_DATA_HOME/Velmo/Play World"
echo "save of $(cat "$bundle/Data/content")" > "$XDG_DATA_HOME/Velmo/Play World/velmo-world.sav"
echo "frames $frames content $(cat "$bundle/Data/content") home $XDG_DATA_HOME" > "$log"
[ -e "$bundle/Data/signalled" ] && echo "Received signal 15, quitting" >> "$log"
echo "console $XDG_DATA_HOME"
exit $(cat "$bundle/Data/status")
)sh";

// What a child's ask came to.
constexpr int kShared = 100;

class GameRunCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-run-cache-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        fs::create_directories(m_Root + "/bundle/Data");
        Write("/bundle/Data/content", "A");
        Write("/bundle/Data/status", "0");
        Write("/player.sh", kStandInPlayer);
        fs::permissions(m_Root + "/player.sh", fs::perms::owner_all);
        Keep("VELMO_GAME_RUN_CACHE", m_Root + "/cache");
        Keep("VELMO_SHARED_RUNS", "1");
        m_Options.player = m_Root + "/player.sh";
        m_Options.bundle = m_Root + "/bundle";
        m_Options.frames = 30;
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_Kept)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    void Keep(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        m_Kept.emplace_back(name, old ? old : "");
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Write(const std::string& file, const std::string& text) { std::ofstream(m_Root + file, std::ios::trunc) << text; }
    int Plays() const
    {
        std::ifstream in(m_Root + "/plays");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }

    // A child process asks for the run (prepared by the function, given its
    // fresh home) and exits with kShared or the run's status.
    pid_t StartAsk(const GamePlayOptions& options, const std::function<void(GameHome&)>& prepare = {})
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            // _exit skips destructors: the home goes before it.
            int outcome = 0;
            {
                GameHome home;
                if (prepare)
                    prepare(home);
                const GameRun run = home.Play(options);
                outcome = run.shared ? kShared : run.status;
            }
            _exit(outcome);
        }
        return pid;
    }
    static int Outcome(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int Ask(const GamePlayOptions& options, const std::function<void(GameHome&)>& prepare = {}) { return Outcome(StartAsk(options, prepare)); }

    // Waits, up to a minute, until the condition holds.
    static bool Eventually(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 6000; ++i)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string m_Root;
    GamePlayOptions m_Options;
    std::vector<std::pair<std::string, std::string>> m_Kept;
};

TEST_F(GameRunCacheTest, ARunIsPlayedOnceAndEveryLaterAskGetsItsResultsInItsOwnHome)
{
    ASSERT_EQ(0, Ask(m_Options));
    ASSERT_EQ(1, Plays());

    GameHome home;
    const GameRun run = home.Play(m_Options);
    EXPECT_TRUE(run.shared);
    EXPECT_EQ(1, Plays());
    EXPECT_EQ(0, run.status);
    // The texts name this home, the run folder and the save are in it.
    EXPECT_EQ("frames 30 content A home " + home.Root() + "/home/data\n", run.log);
    EXPECT_EQ("console " + home.Root() + "/home/data\n", run.output);
    EXPECT_EQ(run.log, ReadFileText(run.out + "/player.log"));
    EXPECT_EQ(0u, run.out.rfind(home.Root(), 0)) << run.out;
    EXPECT_EQ("save of A\n", ReadFileText(home.SavePath()));

    // The home's next run starts from that save: it is played.
    const GameRun next = home.Play(m_Options);
    EXPECT_FALSE(next.shared);
    EXPECT_EQ(2, Plays());
}

TEST_F(GameRunCacheTest, AnythingTheRunReadsMakesItAnotherRun)
{
    // (The bundle variants share the cache's folder: clearing out older
    // runs leaves them.)
    fs::create_directories(m_Root + "/cache/variants/kept");
    ASSERT_EQ(0, Ask(m_Options));
    const struct
    {
        const char* change;
        std::function<void(GamePlayOptions&)> apply;
    } changes[] = {
        {"a bundle file", [&](GamePlayOptions&) { Write("/bundle/Data/content", "B"); }},
        {"a new bundle file", [&](GamePlayOptions&) { Write("/bundle/Data/more", "x"); }},
        {"the frames", [](GamePlayOptions& o) { o.frames = 31; }},
        {"a player option", [](GamePlayOptions& o) { o.extra = {"--device-model", "iPhone8,1"}; }},
        {"an input script", [&](GamePlayOptions& o) {
             Write("/input.txt", "tap 1 1");
             o.input = m_Root + "/input.txt";
         }},
        {"the input script's text", [&](GamePlayOptions&) { Write("/input.txt", "tap 2 2"); }},
        {"an option the player reads from its environment", [](GamePlayOptions&) { setenv("VELMO_GC_STRESS", "1", 1); }},
        {"the player's build", [&](GamePlayOptions&) {
             Write("/player.sh", std::string(kStandInPlayer) + "# rebuilt\n");
         }},
    };
    Keep("VELMO_GC_STRESS", "");
    unsetenv("VELMO_GC_STRESS");
    GamePlayOptions options = m_Options;
    int plays = 1;
    for (const auto& c : changes)
    {
        c.apply(options);
        EXPECT_EQ(0, Ask(options)) << c.change;
        EXPECT_EQ(++plays, Plays()) << c.change << " did not make another run";
        EXPECT_EQ(kShared, Ask(options)) << c.change << ": the changed run is kept too";
        EXPECT_EQ(plays, Plays()) << c.change;
    }

    // A home that is not as it was made (a save put in by the test) plays
    // every time.
    const auto withSave = [](GameHome& home) {
        fs::create_directories(home.PersistentData());
        std::ofstream(home.SavePath()) << "kept";
    };
    EXPECT_EQ(0, Ask(options, withSave));
    EXPECT_EQ(0, Ask(options, withSave));
    EXPECT_EQ(plays + 2, Plays());
    EXPECT_TRUE(fs::exists(m_Root + "/cache/variants/kept"));
}

// Timing the plays with the play log leaves every run the one the tests
// share: a run kept without it is copied, and the log says so.
TEST_F(GameRunCacheTest, APlayTimedWithThePlayLogIsTheSameRun)
{
    ASSERT_EQ(0, Ask(m_Options));
    Keep("VELMO_PLAY_LOG", m_Root + "/play-log.txt");
    EXPECT_EQ(kShared, Ask(m_Options));
    EXPECT_EQ(1, Plays());
    EXPECT_EQ(0u, ReadFileText(m_Root + "/play-log.txt").rfind("copied\t", 0)) << ReadFileText(m_Root + "/play-log.txt");
}

TEST_F(GameRunCacheTest, AFailedOrInterruptedRunIsNotKept)
{
    Write("/bundle/Data/status", "3");
    EXPECT_EQ(3, Ask(m_Options));
    EXPECT_EQ(3, Ask(m_Options));
    EXPECT_EQ(2, Plays());
    // A player stopped by a signal from outside quits with status 0, its run
    // cut short: not kept either.
    Write("/bundle/Data/status", "0");
    Write("/bundle/Data/signalled", "");
    EXPECT_EQ(0, Ask(m_Options));
    EXPECT_EQ(0, Ask(m_Options));
    EXPECT_EQ(4, Plays());
    fs::remove(m_Root + "/bundle/Data/signalled");

    // The asking process killed while its player plays: the next ask does
    // not wait for it and plays.
    Write("/bundle/Data/status", "0");
    Write("/gate", "");
    const pid_t killed = StartAsk(m_Options, [&](GameHome& home) { Write("/killed-home", home.Root()); });
    // (A pid of 0 or below would signal this process's group or every process.)
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(Eventually([&] { return Plays() == 5; }));
    kill(killed, SIGKILL);
    Outcome(killed);
    std::ifstream pids(m_Root + "/plays");
    for (std::string pid; std::getline(pids, pid);)
        if (const int played = std::atoi(pid.c_str()); played > 0)
            kill(played, SIGKILL);
    fs::remove_all(ReadFileText(m_Root + "/killed-home"));
    fs::remove(m_Root + "/gate");
    EXPECT_EQ(0, Ask(m_Options));
    EXPECT_EQ(6, Plays());
    EXPECT_EQ(kShared, Ask(m_Options));
}

TEST_F(GameRunCacheTest, TwoProcessesAskingAtOncePlayOnce)
{
    Write("/gate", "");
    const pid_t first = StartAsk(m_Options);
    ASSERT_TRUE(Eventually([&] { return Plays() == 1; }));
    const pid_t second = StartAsk(m_Options);
    // The second waits on the run's lock (the kernel lists it as blocked),
    // or, wrongly, starts a second play.
    const auto waiting = [&] {
        std::istringstream locks(ReadFileText("/proc/locks"));
        for (std::string line; std::getline(locks, line);)
            if (line.find("-> FLOCK") != std::string::npos && line.find(" " + std::to_string(second) + " ") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(Eventually([&] { return waiting() || Plays() > 1; }));
    fs::remove(m_Root + "/gate");
    EXPECT_EQ(0, Outcome(first));
    EXPECT_EQ(kShared, Outcome(second));
    EXPECT_EQ(1, Plays());
}

// A build may relink the engine's libraries and not the player: its own
// libraries (beside it here, in its run path) are part of the player, and
// so is a module opened beside them.
TEST_F(GameRunCacheTest, APlayersRelinkedLibraryMakesItAnotherRun)
{
    const std::string library = fs::path(VELMO_STAND_IN_LIBRARY).filename().string();
    fs::copy_file(VELMO_STAND_IN_PLAYER, m_Root + "/player");
    fs::copy_file(VELMO_STAND_IN_LIBRARY, m_Root + "/" + library);
    m_Options.player = m_Root + "/player";
    ASSERT_EQ(0, Ask(m_Options));
    ASSERT_EQ(kShared, Ask(m_Options));
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"the library relinked", [&] {
             fs::copy_file(VELMO_STAND_IN_LIBRARY, m_Root + "/" + library + ".new");
             fs::rename(m_Root + "/" + library + ".new", m_Root + "/" + library);
         }},
        {"a module beside it", [&] { fs::copy_file(VELMO_STAND_IN_LIBRARY, m_Root + "/libvelmo_feature.so"); }},
    };
    int plays = 1;
    for (const auto& c : changes)
    {
        c.apply();
        EXPECT_EQ(0, Ask(m_Options)) << c.change;
        EXPECT_EQ(++plays, Plays()) << c.change << " did not make another run";
        EXPECT_EQ(kShared, Ask(m_Options)) << c.change << ": the changed run is kept too";
    }
    EXPECT_EQ(plays, Plays());
}

TEST_F(GameRunCacheTest, ATestComparingTwoRunsGetsTwoPlays)
{
    ASSERT_EQ(0, Ask(m_Options));
    GameHome home, other, own;
    EXPECT_TRUE(home.Play(m_Options).shared);
    // The same run asked again in this test is played.
    EXPECT_FALSE(other.Play(m_Options).shared);
    EXPECT_EQ(2, Plays());
    // So is one that asks to be played alone.
    GamePlayOptions alone = m_Options;
    alone.shared = false;
    EXPECT_FALSE(own.Play(alone).shared);
    EXPECT_EQ(3, Plays());
    // And every run with sharing turned off.
    setenv("VELMO_SHARED_RUNS", "0", 1);
    EXPECT_EQ(0, Ask(m_Options));
    EXPECT_EQ(4, Plays());
}
} // namespace

// A refused variant says in the test's own output how the data tool ended
// and what its log ends with (a build on another machine leaves no log to read).
TEST(DataToolFailure, SaysHowTheToolEndedAndTheLastLinesOfItsLog)
{
    char pattern[] = "/tmp/velmo-tool-failure-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string log = std::string(pattern) + "/build.log";
    {
        std::ofstream out(log);
        for (int line = 1; line <= 20; ++line)
            out << "line " << line << "\n";
    }
    struct Case
    {
        std::function<void()> end; // what the child does
        std::string says;
    };
    const Case cases[] = {
        {[] { _exit(1); }, "it exited with status 1; "},
        {[] { raise(SIGKILL); }, "it was killed by signal 9 (Killed); "},
        {[] { raise(SIGABRT); }, "it was killed by signal 6 (Aborted); "},
        {[] { _exit(134); }, "it exited with status 134; "},
    };
    for (const Case& c : cases)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            signal(SIGABRT, SIG_DFL);
            c.end();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        const std::string text = DataToolFailure(status, log);
        EXPECT_EQ(0u, text.find(c.says)) << text;
        EXPECT_NE(std::string::npos, text.find(log + " ends:\nline 9\n")) << text;
        EXPECT_NE(std::string::npos, text.find("line 20\n")) << text;
        EXPECT_EQ(std::string::npos, text.find("line 8\n")) << text;
    }
    EXPECT_EQ(0u, DataToolFailure(-1, log).find("it could not be started; ")) << DataToolFailure(-1, log);
    // A log of one long line is cut to its end.
    std::ofstream(log, std::ios::trunc) << std::string(5000, 'x') << "the cause\n";
    const std::string text = DataToolFailure(1 << 8, log);
    EXPECT_LT(text.size(), 2000u);
    EXPECT_NE(std::string::npos, text.find("...x")) << text;
    EXPECT_NE(std::string::npos, text.find("the cause\n")) << text;
    std::filesystem::remove_all(pattern);
}

namespace
{
// Every file under the folder by its path relative to it, with its bytes.
std::map<std::string, std::vector<unsigned char>> FolderFiles(const fs::path& folder)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = ReadFileBytes(e.path().string());
    return files;
}
} // namespace

// A test bundle changes a scene and the script assets, or puts an asset of
// its own in a scene's shared assets: built over the base, only those and
// the descriptions they name are built again, and the bundle holds the same
// files, byte for byte, as a build of every description.
TEST(GameBundleBuild, OverTheBaseItHoldsTheSameFilesAsAFullBuild)
{
    struct Case
    {
        const char* name;
        std::function<void(GameBundle&)> change;
        const char* built;   // a description built again
        const char* notBuilt; // one nothing built names
    };
    const Case cases[] = {
        {"a probe in a scene",
         [](GameBundle& bundle) { bundle.AddBehaviour("level10", "Probe", bundle.AddTestScript("RoomStateProbe"), nlohmann::json::object()); },
         "level10.json", "sharedassets3.assets.json"},
        {"an asset of the test's in a scene's shared assets",
         [](GameBundle& bundle) {
             // The game's one-shot sound asset (its script's path id 110) over its first clip.
             const int half = bundle.AddObject("sharedassets1.assets", "MonoBehaviour",
                                               {{"m_Name", "Half"}, {"clips", {{{"pathID", 20}}}}, {"volume", 0.5}, {"m_GameObject", nullptr},
                                                {"m_Enabled", 1}, {"m_Script", {{"file", "globalgamemanagers.assets"}, {"pathID", 110}}}});
             bundle.AddBehaviour("level1", "Sound Probe", bundle.AddTestScript("SoundProbe"),
                                 {{"halfAsset", {{"pathID", half}, {"file", "sharedassets1.assets"}}}, {"refreshFrames", 60}});
         },
         // (The rooms whose shaders the start-up warm-up lists are named by
         // the managers' assets, which are built every time.)
         "sharedassets1.assets.json", "sharedassets4.assets.json"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char pattern[] = "/tmp/velmo-bundle-build-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        const fs::path root(pattern);
        GameBundle bundle;
        c.change(bundle);
        ASSERT_TRUE(bundle.Build((root / "over").string())) << ReadFileText((root / "over" / "tool.log").string());
        ASSERT_TRUE(fs::exists(root / "over" / "changed-descriptions" / c.built));
        ASSERT_FALSE(fs::exists(root / "over" / "changed-descriptions" / "level3.json")) << "the unchanged scenes were built again";
        ASSERT_FALSE(fs::exists(root / "over" / "changed-descriptions" / c.notBuilt)) << "assets nothing built names were built again";
        std::string error;
        ASSERT_TRUE(BuildGameDescriptions((root / "over" / "description").string(), GameTestDataTool(), (root / "full" / "Data").string(),
                                          (root / "full.log").string(), error, false))
            << error;
        const auto over = FolderFiles(root / "over" / "Data"), full = FolderFiles(root / "full" / "Data");
        ASSERT_GT(full.size(), 30u);
        for (const auto& [name, bytes] : full)
        {
            auto it = over.find(name);
            ASSERT_NE(over.end(), it) << name << " is missing";
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
        EXPECT_EQ(full.size(), over.size());
        fs::remove_all(root);
    }
    // A room's variant changes only the boot scene, whose loader's script
    // the tool knows from the managers' assemblies.
    std::string error;
    const std::string variant = GameBundleStartingIn("CreatureRoom", error);
    ASSERT_FALSE(variant.empty()) << error;
    char pattern[] = "/tmp/velmo-bundle-build-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const fs::path full(pattern);
    ASSERT_TRUE(BuildGameDescriptions((fs::path(variant).parent_path() / "descriptions").string(), VELMO_DATA_TOOL, (full / "Data").string(),
                                      (full / "full.log").string(), error, false))
        << error;
    const auto over = FolderFiles(fs::path(variant) / "Data"), whole = FolderFiles(full / "Data");
    for (const auto& [name, bytes] : whole)
    {
        auto it = over.find(name);
        ASSERT_NE(over.end(), it) << name << " is missing from the variant";
        EXPECT_TRUE(it->second == bytes) << name << " differs in the variant";
    }
    fs::remove_all(full);
}
