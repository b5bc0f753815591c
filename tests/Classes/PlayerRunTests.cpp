// The player run as a process on small bundles written by the data tool:
// start-up order, lifecycle lines, termination by signal, exit statuses.
#include "tests/Classes/TestBundle.h"
#include "Platform/Image/PNGFile.h"
#include "tests/Support/ChildSanitizer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "tests/Support/PlayerHome.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace
{
    // Lines of 'text' that begin with "-> " or "WARNING -> ": the controller's trace.
    std::vector<std::string> TraceLines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("-> application", 0) == 0 || line.rfind("WARNING -> ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    class PlayerRun : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/velmo-player-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Dir = pattern;
        }
        void TearDown() override
        {
            std::error_code ignored;
            fs::remove_all(m_Dir, ignored);
        }

        void WriteBundle(const BundleEdit& edit = nullptr)
        {
            std::string log;
            ASSERT_TRUE(WriteTestBundle(m_Dir, edit, log)) << log;
        }

        // Starts the player with the arguments (and the environment
        // variables, NAME=VALUE); its output goes to <dir>/out.txt.
        pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
        {
            const std::string out = m_Dir + "/out.txt";
            const pid_t pid = fork();
            if (pid == 0)
            {
                const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 1);
                dup2(fd, 2);
                setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
                VelmoTest::UseOwnPlayerHome(m_Dir + "/home");
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                for (const std::string& variable : environment)
                    putenv(const_cast<char*>(variable.c_str()));
                std::vector<char*> argv;
                argv.push_back((char*)VELMO_PLAYER);
                for (const std::string& a : arguments)
                    argv.push_back((char*)a.c_str());
                argv.push_back(nullptr);
                execv(VELMO_PLAYER, argv.data());
                _exit(127);
            }
            return pid;
        }

        int Wait(pid_t pid)
        {
            int status = 0;
            waitpid(pid, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }

        int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
        {
            return Wait(Start(arguments, environment));
        }
        std::string Output() const { return ReadWholeFile(m_Dir + "/out.txt"); }
        std::string Bundle() const { return m_Dir + "/bundle"; }
        std::string m_Dir;
    };
}

TEST_F(PlayerRun, StartsInOrderAcrossPassesAndEndsWithStatus0AfterItsFrames)
{
    WriteBundle();
    const std::string log = m_Dir + "/run.log";
    ASSERT_EQ(0, Run({Bundle(), "--headless", "--frames", "5", "--fixed-dt", "0.02", "--log", log})) << Output();
    const std::string out = Output();
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
                                               "-> applicationWillResignActive()", "-> applicationWillTerminate()"};
    EXPECT_EQ(expected, TraceLines(out)) << out;
    // The engine's graphics start after the first activation, not at launch.
    const size_t active = out.find("-> applicationDidBecomeActive()");
    const size_t graphics = out.find("Initialize engine version");
    ASSERT_NE(std::string::npos, graphics) << out;
    EXPECT_LT(active, graphics);
    EXPECT_LT(out.find("-> registered mono modules 0x"), out.find("-> applicationDidFinishLaunching()"));
    // The log file holds the same trace.
    EXPECT_EQ(expected, TraceLines(ReadWholeFile(log)));
}

TEST_F(PlayerRun, TerminationSignalResignsThenTerminatesWithStatus0)
{
    WriteBundle();
    const pid_t pid = Start({Bundle(), "--headless", "--fixed-dt", "0.02"});
    // Wait until the engine runs frames (started after the first activation).
    bool started = false;
    for (int i = 0; i < 600 && !started; ++i)
    {
        started = Output().find("-> applicationDidBecomeActive()") != std::string::npos &&
                  Output().find("Initialize engine version") != std::string::npos;
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(started) << Output();
    kill(pid, SIGTERM);
    EXPECT_EQ(0, Wait(pid)) << Output();
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
                                               "-> applicationWillResignActive()", "-> applicationWillTerminate()"};
    EXPECT_EQ(expected, TraceLines(Output())) << Output();
}

TEST_F(PlayerRun, StartupFailuresPrintTheirLineAndExitWithStatus1)
{
    struct Case
    {
        const char* name;
        BundleEdit edit;
        bool oldBuildSettings; // the written file's version made older than any the player reads
        std::vector<std::string> extra;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"no global managers", [](BundleFiles& f) { f.erase("globalgamemanagers"); }, false, {}, 1,
         "\n   engine intialization failed\n"},
        {"build settings too old", nullptr, true, {}, 1, "Incompatible build settings."},
        {"no rendering API can start", [](BundleFiles& f) { BuildSettingsFields(f)["m_GraphicsAPIs"] = {16}; }, false, {}, 1,
         "\n   no rendering API of the build settings could be started\n"},
        {"bad option", nullptr, false, {"--frames", "none"}, 1, "   --frames needs a number above 0, got 'none'\n"},
        {"unreadable input script", nullptr, false, {"--input", "/nonexistent/touches.txt"}, 1, "   could not read the input script"},
        {"help", nullptr, false, {"--help"}, 0, "usage: velmo-player BUNDLE_DIR"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBundle(c.edit);
        if (c.oldBuildSettings)
        {
            // The data tool writes only versions it can read back: age the
            // stored version in place (same length, so the file stays whole).
            const std::string path = Bundle() + "/Data/globalgamemanagers";
            std::string bytes = ReadWholeFile(path);
            const size_t at = bytes.find("3042.7.5f2");
            ASSERT_NE(std::string::npos, at);
            bytes.replace(at, 10, "0002.6.1f3");
            std::ofstream(path, std::ios::binary) << bytes;
        }
        std::vector<std::string> arguments = {Bundle(), "--headless", "--frames", "3"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(c.status, Run(arguments)) << Output();
        EXPECT_NE(std::string::npos, Output().find(c.line)) << Output();
    }
}

// The sample bundle with a collection before every managed allocation: its
// scripts, its coroutines and the second scene, which loads in the
// background (the loader thread makes the scene's script instances), all
// run with no object of theirs taken back while in use.
// Seventy frames: the load, every script's start and the first resume of
// the coroutine that waits a second (each frame under collections costs
// about a second of the sanitized player's time).
// A fixed target density (half the 458 dots per inch of the named device)
// renders the screen's points at half its pixels; without a device of known
// density the view renders at the screen's own resolution.
TEST_F(PlayerRun, AFixedTargetDensityRendersBelowTheScreensResolution)
{
    WriteBundle([](BundleFiles& files) {
        for (json& object : files["globalgamemanagers"]["objects"])
            if (object["class"] == "PlayerSettings")
            {
                object["fields"]["resolutionScalingMode"] = 1;
                object["fields"]["targetPixelDensity"] = 229;
            }
    });
    struct Case
    {
        std::vector<std::string> device;
        int width, height;
    };
    const Case cases[] = {{{"--device-model", "iPhone10,3"}, 64, 48}, {{}, 128, 96}};
    for (const Case& c : cases)
    {
        const std::string shots = m_Dir + "/shots" + std::to_string(c.width);
        fs::create_directories(shots);
        std::vector<std::string> arguments = {Bundle(), "--headless", "--frames", "3", "--fixed-dt", "0.02", "--screen-size", "128x96",
                                              "--screenshot-every", "1", "--screenshot-dir", shots};
        arguments.insert(arguments.end(), c.device.begin(), c.device.end());
        ASSERT_EQ(0, Run(arguments)) << Output();
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadPNGFile((shots + "/frame-000002.png").c_str(), pixels, width, height)) << Output();
        EXPECT_EQ(c.width, width) << Output();
        EXPECT_EQ(c.height, height);
    }
}

TEST_F(PlayerRun, TheSampleRunsWithACollectionBeforeEveryManagedAllocation)
{
    ASSERT_EQ(0, Run({VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", "70", "--fixed-dt", "0.0166666667"}, {"VELMO_GC_STRESS=1"}))
        << Output();
    const std::string out = Output();
    EXPECT_NE(std::string::npos, out.find("SceneLoader: scene 1 loaded")) << out;
    EXPECT_NE(std::string::npos, out.find("HelloBehaviour: Awake on Lobby")) << out;
    EXPECT_NE(std::string::npos, out.find("HelloBehaviour: tick 1")) << out;
    EXPECT_EQ(std::string::npos, out.find("ERROR: AddressSanitizer")) << out;
}

// The sample's input file played headless: each touch reaches the sample's
// touch logger through Input.touches with its phases, in screen coordinates
// (origin at the bottom left of the 768-pixel-high headless screen). Nothing
// is drawn: the touches reach the scripts all the same.
TEST_F(PlayerRun, TheSampleTouchesReachAScriptWithTheirPhases)
{
    const std::string input = std::string(VELMO_SAMPLES_DIR) + "/first-scene/input.txt";
    ASSERT_EQ(0, Run({VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", "150", "--fixed-dt", "0.0166666667", "--input", input,
                      "--draw-kept-frames-only"}))
        << Output();
    const std::string out = Output();
    const size_t began = out.find("TouchLogger: finger 0 began at (320, 528)");
    const size_t ended = out.find("TouchLogger: finger 0 ended at (320, 528)");
    EXPECT_NE(std::string::npos, began) << out;
    EXPECT_NE(std::string::npos, ended) << out;
    EXPECT_LT(began, ended);
    EXPECT_NE(std::string::npos, out.find("TouchLogger: finger 0 began at (100, 668)")) << out;
    EXPECT_NE(std::string::npos, out.find("TouchLogger: finger 0 ended at (200, 648)")) << out;
    EXPECT_NE(std::string::npos, out.find("Spinner: Elevator faces")) << out;
}
