#include "tests/Game/GamePlayer.h"
#include "tests/Support/ChildSanitizer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <lz4.h>

#include "Platform/Image/PNGFile.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "tests/Game/GameRunCache.h"
#include "tests/Support/ChildProcess.h"

namespace fs = std::filesystem;

namespace
{
// A frame time as the player reads it back: enough digits to give the same
// double (std::to_string would round every value to six decimals).
std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", seconds);
    return text;
}
} // namespace

int GameRun::Count(const std::string& text) const
{
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++n;
    return n;
}

std::vector<std::string> GameRun::Lines(const std::string& text) const
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

GameHome::GameHome()
{
    // Under $TMPDIR when it is set, as temporary folders go: a run keeps
    // its home apart from other runs' clean-ups of /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmo-game-XXXXXX";
    m_Root = mkdtemp(pattern.data()) ? pattern : "";
    for (const char* sub : {"data", "config", "cache"})
        fs::create_directories(fs::path(m_Root) / "home" / sub);
    // A fresh install whose promotion feed has no server: its base URL is a
    // file URL, whose transport refuses a POST within the send, so the feed
    // fails on the frame it starts whatever the machine's load (and never
    // reaches a `make run`'s server on the game's default port). A test
    // that serves the feed sets the preference anew.
    UserDefaults defaults(m_Root + "/home/config/velmo/userdefaults.json");
    defaults.SetString("reachkit.feed_base_url", "file:///velmo-no-feed/reachkit", "PlayerPrefs");
    defaults.Synchronize();
    m_MadeHome = HashFolderContents(m_Root + "/home");
}

GameHome::~GameHome()
{
    std::error_code ignored;
    if (!m_Root.empty() && !std::getenv("VELMO_KEEP_GAME_HOME"))
        fs::remove_all(m_Root, ignored);
}

std::string GameHome::PersistentData(const std::string& company, const std::string& product) const
{
    return m_Root + "/home/data/" + company + "/" + product;
}

std::string GameHome::NewOutputFolder()
{
    const std::string folder = m_Root + "/run" + std::to_string(++m_Runs);
    fs::create_directories(folder);
    return folder;
}

namespace
{
// VELMO_PLAY_LOG=<file>: a line per play the tests ask for (appended, so
// the test processes of a ctest run share one file): the test, whether the
// play ran or was copied, its frames, wall and processor seconds, and the
// player's command line. It is how the game tests' plays are counted and
// timed.
std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(no test)");
}

void AppendPlayLog(const std::string& line)
{
    const char* file = std::getenv("VELMO_PLAY_LOG");
    if (file == nullptr || *file == '\0')
        return;
    // One write of the whole line: appends from several processes stay whole.
    const std::string text = line + "\n";
    if (FILE* out = std::fopen(file, "a"))
    {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

struct LaunchedPlay
{
    std::chrono::steady_clock::time_point started;
    int frames = 0;
    std::string command;
};

std::map<pid_t, LaunchedPlay>& LaunchedPlays()
{
    static std::map<pid_t, LaunchedPlay> plays;
    return plays;
}

double ChildrenProcessorSeconds()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

namespace
{
// Two asks for one run within a test compare two plays: the second is
// played anew.
bool AskedBeforeInThisTest(const std::string& key)
{
    static std::string test;
    static std::set<std::string> keys;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    if (name != test)
    {
        test = name;
        keys.clear();
    }
    return !keys.insert(key).second;
}

void AddClockArgument(const GamePlayOptions& options, std::vector<std::string>& arguments)
{
    if (options.clock.empty() || std::find(options.extra.begin(), options.extra.end(), "--clock") != options.extra.end())
        return;
    arguments.insert(arguments.end(), {"--clock", options.clock});
}
} // namespace

namespace
{
// VELMO_DRAW_EVERY_FRAME=1 draws every frame of every play (to compare, or
// to time the plays as they were).
bool DrawsKeptFramesOnly(const GamePlayOptions& options)
{
    const char* every = std::getenv("VELMO_DRAW_EVERY_FRAME");
    return !options.drawEveryFrame && !(every != nullptr && std::strcmp(every, "1") == 0);
}
} // namespace

std::string GameHome::SharedRunKey(const GamePlayOptions& options, GameRunInputs& inputs) const
{
    if (!options.shared || options.fixedDt <= 0.0 || !options.display.empty() || !GameRunSharingEnabled() || m_Runs != 0 || m_Root.empty() || HashFolderContents(m_Root + "/home") != m_MadeHome)
        return std::string();
    inputs.player = options.player.empty() ? VELMO_PLAYER : options.player;
    inputs.bundle = options.bundle;
    inputs.home = m_Root;
    inputs.arguments = {"--frames", std::to_string(options.frames), "--fixed-dt", SecondsText(options.fixedDt),
                        "--screenshot-every", std::to_string(options.screenshotEvery), "--audio", options.audio ? "on" : "off",
                        "--input", options.input};
    if (options.screenshotFrom > 0)
        inputs.arguments.insert(inputs.arguments.end(), {"--screenshot-from", std::to_string(options.screenshotFrom)});
    if (DrawsKeptFramesOnly(options))
        inputs.arguments.push_back("--draw-kept-frames-only");
    inputs.arguments.insert(inputs.arguments.end(), options.extra.begin(), options.extra.end());
    AddClockArgument(options, inputs.arguments);
    const std::string key = GameRunKey(inputs);
    return AskedBeforeInThisTest(key) ? std::string() : key;
}

GameRun GameHome::Play(const GamePlayOptions& options)
{
    GameRun run;
    GameRunInputs inputs;
    const std::string key = SharedRunKey(options, inputs);
    if (key.empty())
    {
        Wait(Start(options, run), run);
        return run;
    }
    const auto asked = std::chrono::steady_clock::now();
    GameRunCache cache(key);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    run.out = NewOutputFolder();
    if (cache.Load(inputs, run))
    {
        // (The wait says how long this test held a job slot while another played.)
        std::printf("GameHome: run %s copied from its first play after %.1f s waiting for it (VELMO_SHARED_RUNS=0 plays every run anew)\n",
                    key.c_str(), waited);
        char line[256];
        std::snprintf(line, sizeof line, "copied\t%s\tframes %d\twaited %.1f\tkey %s", CurrentTestName().c_str(), options.frames, waited,
                      key.c_str());
        AppendPlayLog(line);
        return run;
    }
    Wait(Launch(options, run), run);
    cache.Store(inputs, run);
    return run;
}

pid_t GameHome::Start(const GamePlayOptions& options, GameRun& run)
{
    run.out = NewOutputFolder();
    return Launch(options, run);
}

pid_t GameHome::Launch(const GamePlayOptions& options, GameRun& run)
{
    const std::string player = options.player.empty() ? VELMO_PLAYER : options.player;
    const bool window = !options.display.empty(), realClock = options.fixedDt <= 0.0;
    std::vector<std::string> args = {options.bundle, "--frames", std::to_string(options.frames), "--log", run.out + "/player.log"};
    if (!window)
        args.push_back("--headless");
    if (!realClock)
        args.insert(args.end(), {"--fixed-dt", SecondsText(options.fixedDt)});
    if (!options.input.empty())
        args.insert(args.end(), {"--input", options.input});
    if (options.screenshotEvery > 0)
    {
        args.insert(args.end(), {"--screenshot-every", std::to_string(options.screenshotEvery), "--screenshot-dir", run.out});
        if (options.screenshotFrom > 0)
            args.insert(args.end(), {"--screenshot-from", std::to_string(options.screenshotFrom)});
    }
    if (options.audio && !realClock)
        args.insert(args.end(), {"--audio-out", run.out + "/audio.wav"});
    if (!window && DrawsKeptFramesOnly(options))
        args.push_back("--draw-kept-frames-only");
    args.insert(args.end(), options.extra.begin(), options.extra.end());
    AddClockArgument(options, args);
    ChildProgram child;
    child.program = player;
    child.arguments = args;
    // Its own homes, leaks not reported (the test's sanitizer options are
    // for the test), and no display but the one asked for: the plays are
    // headless whatever the machine has, unless a test gives a window.
    child.setVariables = {"ASAN_OPTIONS=" + VelmoTest::ChildAsanOptions(), "XDG_DATA_HOME=" + m_Root + "/home/data",
                          "XDG_CONFIG_HOME=" + m_Root + "/home/config", "XDG_CACHE_HOME=" + m_Root + "/home/cache"};
    // (The software GL driver's compiled shaders come from the one cache
    // every test of the build shares: MESA_SHADER_CACHE_DIR, set by ctest.)
    child.removedVariables = {"WAYLAND_DISPLAY"};
    if (window)
        child.setVariables.push_back("DISPLAY=" + options.display);
    else
        child.removedVariables.push_back("DISPLAY");
    child.outputFile = run.out + "/output.txt";
    std::string error;
    const pid_t pid = SpawnChildProgram(child, error);
    if (pid < 0)
        std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, error.c_str());
    else if (std::getenv("VELMO_PLAY_LOG") != nullptr)
    {
        LaunchedPlay& play = LaunchedPlays()[pid];
        play.started = std::chrono::steady_clock::now();
        play.frames = options.frames;
        play.command = player;
        for (const std::string& arg : args)
            play.command += " " + arg;
    }
    return pid;
}

void GameHome::Wait(pid_t pid, GameRun& run)
{
    // (A player that could not be started has no process to wait for.)
    const double processorBefore = ChildrenProcessorSeconds();
    const int status = WaitForChildProgram(pid);
    if (auto play = LaunchedPlays().find(pid); play != LaunchedPlays().end())
    {
        // (Children's times count once waited for: two plays of one test
        // waited for together share their seconds.)
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - play->second.started).count();
        char line[128];
        std::snprintf(line, sizeof line, "\tframes %d\twall %.1f\tcpu %.1f\t", play->second.frames, wall,
                      ChildrenProcessorSeconds() - processorBefore);
        AppendPlayLog("played\t" + CurrentTestName() + line + play->second.command);
        LaunchedPlays().erase(play);
    }
    run.status = status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.log = ReadFileText(run.out + "/player.log");
    run.output = ReadFileText(run.out + "/output.txt");
}

namespace
{
// The whole file in one read (a run's mix is tens of megabytes, and this
// code is compiled unoptimised: a byte at a time takes seconds).
template<class Bytes>
Bytes ReadWholeFile(const std::string& path)
{
    Bytes bytes;
    std::ifstream in(path, std::ios::binary);
    // In chunks: a /proc file tells no size.
    for (size_t chunk = 1 << 16; in; chunk = std::min<size_t>(chunk * 2, 1 << 24))
    {
        const size_t had = bytes.size();
        bytes.resize(had + chunk);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(chunk));
        bytes.resize(had + static_cast<size_t>(in.gcount()));
    }
    return bytes;
}
} // namespace

std::string ReadFileText(const std::string& path) { return ReadWholeFile<std::string>(path); }

std::vector<unsigned char> ReadFileBytes(const std::string& path) { return ReadWholeFile<std::vector<unsigned char>>(path); }

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadPlainSave(const std::string& path)
{
    const std::vector<unsigned char> file = ReadFileBytes(path);
    std::vector<unsigned char> plain(1 << 20);
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(file.data()), reinterpret_cast<char*>(plain.data()),
                                      static_cast<int>(file.size()), static_cast<int>(plain.size()));
    plain.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return plain;
}

bool ReadRunScreenshot(const GameRun& run, int frame, std::vector<uint8_t>& rgba, int& width, int& height)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    width = height = 0;
    return ReadPNGFile((run.out + name).c_str(), rgba, width, height) && width > 0 && height > 0;
}

namespace
{
// The last screenshot ReadRunPixel decoded: tests read many pixels of one
// frame in a row, and decoding a 1024 x 768 PNG per pixel made a region's
// scan take minutes. Keyed by the file's path, size and change time, so a
// screenshot written anew is decoded anew.
struct DecodedScreenshot
{
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed;
    bool found = false;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
};

const DecodedScreenshot& CachedScreenshot(const GameRun& run, int frame)
{
    static DecodedScreenshot last;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    const std::string path = run.out + name;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::filesystem::file_time_type changed = error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, error);
    if (error)
    {
        last = DecodedScreenshot();
        return last;
    }
    if (last.path != path || last.size != size || last.changed != changed)
    {
        last.path = path;
        last.size = size;
        last.changed = changed;
        last.found = ReadRunScreenshot(run, frame, last.rgba, last.width, last.height);
    }
    return last;
}
}

std::vector<int> ReadRunPixel(const GameRun& run, int frame, int x, int y)
{
    const DecodedScreenshot& shot = CachedScreenshot(run, frame);
    if (!shot.found || x < 0 || y < 0 || x >= shot.width || y >= shot.height)
        return {};
    const uint8_t* p = &shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4];
    return {p[0], p[1], p[2]};
}

int CountBluishBottomPixels(const GameRun& run, int frame, int rows)
{
    const DecodedScreenshot& shot = CachedScreenshot(run, frame);
    if (!shot.found)
        return -1;
    int count = 0;
    for (int y = std::max(0, shot.height - rows); y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
        {
            const uint8_t* p = &shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4];
            count += p[2] > p[0] + 5;
        }
    return count;
}

RunMix ReadRunMix(const GameRun& run) { return ReadRecordedMix(run.out + "/audio.wav"); }
