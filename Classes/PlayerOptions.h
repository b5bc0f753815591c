#pragma once
// The player's command line:
//   velmo-player BUNDLE_DIR [--headless] [--frames N] [--fixed-dt S]
//                [--screenshot-every N --screenshot-dir DIR] [--draw-kept-frames-only] [--input FILE]
//                [--log FILE] [--audio-out FILE] [--metal] [--no-splash] [--device-model MODEL] [--clock HH:MM:SS]
//                [--screen-size WxH] [--safe-area TOP,LEFT,BOTTOM,RIGHT]
//                [--help] [engine options...]
// The bundle is the first argument that is neither a player option nor its
// value and does not begin with '-'. Everything else is kept, in order, for
// the engine's own command-line parser.
#include <string>
#include <vector>

struct PlayerOptions
{
    std::string bundlePath;
    bool headless = false;
    bool metal = false;         // offer the Metal device (the build settings' list still decides)
    bool help = false;
    bool noSplash = false;      // play without the engine's splash screen, whatever the player settings say
    // Headless: only the frames written as screenshots are drawn to the
    // screen; the others run everything but the screen's rasterization.
    bool drawKeptFramesOnly = false;
    long frames = 0;            // quit after this many frames (0: run until told to quit)
    double fixedDeltaTime = 0;  // seconds per frame on the virtual clock (0: real time)
    long screenshotEvery = 0;   // write every Nth frame (0: never)
    long screenshotFrom = 1;    // from this frame on (the first is 1)
    std::string screenshotDir;
    std::string inputPath;
    std::string logPath;
    std::string deviceModel; // the device model the shell reports (empty: the machine's)
    double clockTimeOfDay = -1; // the local time of day at start, in seconds (below 0: the system's)
    int screenWidth = 0;        // the window's or headless screen's size in pixels (0: the default 1024 x 768)
    int screenHeight = 0;
    // The screen's safe-area insets in points: top, left, bottom, right (none by default).
    double safeAreaInsets[4] = {0.0, 0.0, 0.0, 0.0};
    // argv[0] followed by the arguments for the engine.
    std::vector<std::string> engineArguments;
};

// False with a one-line reason in 'error' when the command line is bad.
// With --help the rest is not checked.
bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, std::string& error);

// The usage text printed by --help.
const char* PlayerUsageText();
