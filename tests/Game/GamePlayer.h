#pragma once
// The game played headless on the virtual clock, for the tests: a player
// run with its XDG folders in a temporary home (so each run is a fresh
// install unless the test keeps the home), its log and its exit status.
// A home's first run, from the home as it was made, is shared: played once
// per build and copied to every test that asks for the same run
// (tests/Game/GameRunCache.h says what makes two runs the same).
// VELMO_PLAY_LOG=<file> appends a line per play asked for: the test, played
// or copied, its frames, wall and processor seconds and the command line.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/Support/RecordedMix.h"

struct GameRunInputs;

struct GameRun
{
    int status = -1;
    std::string log;     // the player's --log file
    std::string output;  // stdout and stderr
    std::string out;     // the run's folder: screenshots, audio.wav, player.log
    bool shared = false; // copied from an earlier play of the same run

    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    int Count(const std::string& text) const;
    // The log lines that contain the text, in order.
    std::vector<std::string> Lines(const std::string& text) const;
};

struct GamePlayOptions
{
    std::string bundle;               // the bundle folder (holding Data)
    std::string input;                // an --input script, or none
    int frames = 300;
    // A sixtieth of a second to six decimals, as the game's tests were
    // written against; the tour passes `make run`'s own. 0 plays on the
    // real clock, as a person's device does (never shared: no two such
    // plays are the same run, and no sound is recorded).
    double fixedDt = 0.016667;
    // An X display (":N") to play in a window on; empty plays headless.
    std::string display;
    int screenshotEvery = 0;
    // No screenshot of the frames before this one (0: from the first).
    int screenshotFrom = 0;
    // The screen is drawn only on the frames written as screenshots (the
    // others run everything else): a test that reads the screen from a
    // script, or compares frames it does not keep, asks for every frame.
    bool drawEveryFrame = false;
    // The mix goes to <out>/audio.wav on the virtual clock; without it a
    // headless play still mixes on that clock (only a window's sound runs
    // on real time) but records nothing.
    bool audio = true;
    std::string player;               // empty: the player the build made
    // The local time of day the game's clocks start at (--clock): the rooms'
    // clocks show it, so a run repeats whatever the hour it is played at. An
    // --clock among the extra options wins; empty leaves the real time.
    std::string clock = "10:30:00";
    std::vector<std::string> extra;   // more player options
    // False: this run is played anew even when an earlier play of the same
    // run is kept (a test that watches something outside the run's folder
    // and home while it plays). A test that asks for the same run twice
    // gets a play of its own the second time, so that comparing two runs
    // compares two plays.
    bool shared = true;
};

class GameHome
{
public:
    GameHome();
    ~GameHome();
    GameHome(const GameHome&) = delete;
    GameHome& operator=(const GameHome&) = delete;

    const std::string& Root() const { return m_Root; }
    // $XDG_DATA_HOME/Velmo/Play World: the game's persistent-data folder.
    std::string PersistentData(const std::string& company = "Velmo", const std::string& product = "Play World") const;
    std::string SavePath() const { return PersistentData() + "/velmo-world.sav"; }
    // A new folder in the home for a run's output.
    std::string NewOutputFolder();

    // Shared when the options allow it and this is the home's first run,
    // from the home as it was made.
    GameRun Play(const GamePlayOptions& options);
    // The same in two halves: the player started (its run folder set in
    // run), then waited for (after a signal, say) and its results read.
    pid_t Start(const GamePlayOptions& options, GameRun& run);
    void Wait(pid_t pid, GameRun& run);

private:
    // The player started, writing into run.out.
    pid_t Launch(const GamePlayOptions& options, GameRun& run);
    // The key of a shared run of these options, or empty: played alone.
    std::string SharedRunKey(const GamePlayOptions& options, GameRunInputs& inputs) const;

    std::string m_Root;
    std::string m_MadeHome; // the hash of the home's files as made
    int m_Runs = 0;
};

std::string ReadFileText(const std::string& path);
std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// A save file's plain bytes (its LZ4 block unpacked, up to a mebibyte);
// empty when the file is missing or does not unpack.
std::vector<unsigned char> ReadPlainSave(const std::string& path);

// A run's screenshot of a frame (<out>/frame-NNNNNN.png) as RGBA rows, top
// first; false when the run wrote none for that frame.
bool ReadRunScreenshot(const GameRun& run, int frame, std::vector<uint8_t>& rgba, int& width, int& height);
// The RGB of one screenshot pixel (window point x, y from the top left);
// empty when the run wrote no screenshot for that frame or the point is off it.
std::vector<int> ReadRunPixel(const GameRun& run, int frame, int x, int y);
// How many pixels of a screenshot's bottom rows are bluer than red (a
// room's brown floor is redder; a camera's background, or a fade, bluer);
// -1 when the run wrote no screenshot for that frame.
int CountBluishBottomPixels(const GameRun& run, int frame, int rows);

// A run through the boot scene plays the intro movie first, the engine
// paused: the recording holds the movie's sound, so the room's sound comes
// this many seconds later in it than on the room's clock, which stands
// still meanwhile (the input script's clock runs on): the movie's 116
// frames on the 1/60 s step, to within a mix block (the mix advances by
// whole blocks of 1024 frames). Its last notes reach some 70 ms past it.
constexpr double kIntroMovieSeconds = 116 / 60.0;

// A run's recorded mix (<out>/audio.wav); empty when the run recorded none.
typedef RecordedMix RunMix;
RunMix ReadRunMix(const GameRun& run);
