/*
 * Turns the command line into a PlayerOptions record in one pass from left to right, then checks
 * the rules that span several options. Each argument is tried as a plain switch, as an option with
 * a value, and as the bundle folder, in that order; what is left goes to the engine. The small
 * parsers at the top accept a text only as a whole and write their outputs only on success, so a
 * refused value leaves the defaults untouched.
 */
#include "Classes/PlayerOptions.h"

#include "Platform/Clock/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    bool ParseCount(const char* text, long& value)
    {
        // strtol reports overflow through errno but never clears it, so an old error would refuse
        // a good number.
        errno = 0;
        char* end = nullptr;
        const long parsed = strtol(text, &end, 10);
        // The end pointer catches a text without digits (end is still at the start) and trailing
        // characters: "12" passes, "12a" and "0" do not.
        if (errno != 0 || end == text || *end != '\0' || parsed <= 0)
            return false;
        value = parsed;
        return true;
    }

    // "WxH", each side 1 to 8192 pixels.
    bool ParseScreenSize(const char* text, int& width, int& height)
    {
        errno = 0;
        char* end = nullptr;
        const long w = strtol(text, &end, 10);
        // Base 10 makes the first number stop at the 'x': "1024x768" gives 1024 and leaves "768"
        // for the second call. "0x10" is read as 0 by 10, not as hexadecimal, and is refused below
        // because a side is under 1.
        if (errno != 0 || end == text || *end != 'x')
            return false;
        const char* rest = end + 1;
        const long h = strtol(rest, &end, 10);
        // The range is checked while the sides are still long, so the casts to int below cannot
        // lose anything.
        if (errno != 0 || end == rest || *end != '\0' || w < 1 || h < 1 || w > 8192 || h > 8192)
            return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return true;
    }

    // Four insets of 0 or more points, comma-separated.
    bool ParseInsets(const char* text, double insets[4])
    {
        // Collected here first, so that a bad third number does not leave the caller with two new
        // insets and two old ones.
        double parsed[4];
        const char* at = text;
        for (int i = 0; i < 4; ++i)
        {
            errno = 0;
            char* end = nullptr;
            parsed[i] = strtod(at, &end);
            // strtod also accepts "inf" and "nan" without an error, and a NaN passes the test for
            // below 0, hence isfinite. The first three numbers must end at a comma and the last at
            // the end of the text: "20,0,0,34" passes, while "20,0,0" fails at the third number.
            if (errno != 0 || end == at || !std::isfinite(parsed[i]) || parsed[i] < 0.0 || *end != (i < 3 ? ',' : '\0'))
                return false;
            // Steps over the comma. After the fourth number this points past the terminator, but
            // the loop ends before it is read.
            at = end + 1;
        }
        for (int i = 0; i < 4; ++i)
            insets[i] = parsed[i];
        return true;
    }

    bool ParseSeconds(const char* text, double& value)
    {
        errno = 0;
        char* end = nullptr;
        const double parsed = strtod(text, &end);
        // A NaN is not caught by the comparison with 0, so isfinite has to refuse it.
        if (errno != 0 || end == text || *end != '\0' || !std::isfinite(parsed) || parsed <= 0.0)
            return false;
        value = parsed;
        return true;
    }
}

const char* PlayerUsageText()
{
    // Written by hand and not built from the parser's option names, so a new option needs its own
    // line here.
    return "usage: velmo-player BUNDLE_DIR [options] [engine options]\n"
           "  BUNDLE_DIR              folder that holds the \"Data\" folder\n"
           "  --headless              render off screen even when a display is there\n"
           "  --frames N              quit after N frames\n"
           "  --fixed-dt S            every frame advances time by S seconds; frames run as fast as possible\n"
           "  --screenshot-every N    write every Nth frame as a PNG file (needs --screenshot-dir)\n"
           "  --screenshot-from N     with --screenshot-every: write none of the frames before frame N\n"
           "  --screenshot-dir DIR    folder for the screenshots\n"
           "  --draw-kept-frames-only with --headless: draw to the screen only the frames written as screenshots;\n"
           "                          the others still run scripts, physics, animation, sound and render textures\n"
           "                          (once a script reads the screen, every later frame is drawn)\n"
           "  --input FILE            play the timed touches of FILE\n"
           "  --log FILE              write the log to FILE as well\n"
           "  --audio-out FILE        write the sound to FILE (WAV) instead of playing it; headless with\n"
           "                          --fixed-dt and without it, the sound is mixed on the same clock and not played\n"
           "  --metal                 offer the Metal device (software, headless); taken when the build lists it first\n"
           "  --device-model MODEL    report MODEL (such as \"iPhone8,1\") as the device model, and its generation\n"
           "  --no-splash             start the first scene at once, without the splash screen the player settings ask for\n"
           "  --clock HH:MM:SS        the local time of day at start (the game's clocks read it; with --fixed-dt they repeat)\n"
           "  --screen-size WxH       the window's or the headless screen's size in pixels (default 1024x768)\n"
           "  --safe-area T,L,B,R     the screen's safe-area insets in points (top, left, bottom, right; default none)\n"
           "  --help                  print this text\n"
           "Any other argument is passed to the engine's command-line parser.\n";
}

bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, std::string& error)
{
    // Clears what an earlier parse left, so a reused record starts from the defaults and engine
    // arguments do not pile up.
    options = PlayerOptions();
    // Slot 0 holds the program name as in a normal argv; the fixed name stands in when the caller
    // has none.
    options.engineArguments.push_back(argc > 0 && argv[0] != nullptr ? argv[0] : "velmo-player");
    bool screenshotDirGiven = false;
    // Needed because the default of screenshotFrom is 1, the same as an explicit
    // "--screenshot-from 1".
    bool screenshotFromGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)
        {
            // Returning here means that no bundle folder is needed. A bad option before --help has
            // already failed by then, so "--frames 0 --help" is still an error.
            options.help = true;
            return true;
        }
        if (strcmp(arg, "--headless") == 0)
        {
            options.headless = true;
            continue;
        }
        if (strcmp(arg, "--metal") == 0)
        {
            options.metal = true;
            continue;
        }
        if (strcmp(arg, "--no-splash") == 0)
        {
            options.noSplash = true;
            continue;
        }
        if (strcmp(arg, "--draw-kept-frames-only") == 0)
        {
            options.drawKeptFramesOnly = true;
            continue;
        }
        // This list and the chain below must name the same options. One that is only in the list
        // would fall to the last branch and set the log path; one that is only in the chain would
        // never be reached and would go to the engine.
        const bool takesValue = strcmp(arg, "--frames") == 0 || strcmp(arg, "--fixed-dt") == 0 ||
                                strcmp(arg, "--screenshot-every") == 0 || strcmp(arg, "--screenshot-dir") == 0 ||
                                strcmp(arg, "--screenshot-from") == 0 ||
                                strcmp(arg, "--input") == 0 || strcmp(arg, "--log") == 0 ||
                                strcmp(arg, "--audio-out") == 0 || strcmp(arg, "--device-model") == 0 ||
                                strcmp(arg, "--clock") == 0 || strcmp(arg, "--screen-size") == 0 ||
                                strcmp(arg, "--safe-area") == 0;
        if (takesValue)
        {
            // An empty value counts as missing.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
            {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // Moves past the value, so the loop does not take it for the bundle folder or for
            // another option.
            const char* value = argv[++i];
            // Stays true for the options that take text; those with a format of their own return
            // with their own message, so the shared message below is only for plain numbers.
            bool good = true;
            if (strcmp(arg, "--frames") == 0)
                good = ParseCount(value, options.frames);
            else if (strcmp(arg, "--screenshot-every") == 0)
                good = ParseCount(value, options.screenshotEvery);
            else if (strcmp(arg, "--screenshot-from") == 0)
            {
                good = ParseCount(value, options.screenshotFrom);
                screenshotFromGiven = true;
            }
            else if (strcmp(arg, "--fixed-dt") == 0)
                good = ParseSeconds(value, options.fixedDeltaTime);
            else if (strcmp(arg, "--screenshot-dir") == 0)
            {
                options.screenshotDir = value;
                screenshotDirGiven = true;
            }
            else if (strcmp(arg, "--input") == 0)
                options.inputPath = value;
            else if (strcmp(arg, "--audio-out") == 0)
                options.engineArguments.insert(options.engineArguments.end(), {"-audio-out", value}); // read by the audio manager
            else if (strcmp(arg, "--device-model") == 0)
                options.deviceModel = value;
            else if (strcmp(arg, "--screen-size") == 0)
            {
                if (!ParseScreenSize(value, options.screenWidth, options.screenHeight))
                {
                    error = std::string("--screen-size needs WIDTHxHEIGHT in pixels (1 to 8192 each), got '") + value + "'";
                    return false;
                }
            }
            else if (strcmp(arg, "--safe-area") == 0)
            {
                if (!ParseInsets(value, options.safeAreaInsets))
                {
                    error = std::string("--safe-area needs TOP,LEFT,BOTTOM,RIGHT in points (0 or more each), got '") + value + "'";
                    return false;
                }
            }
            else if (strcmp(arg, "--clock") == 0)
            {
                if (!Clock::ParseTimeOfDay(value, options.clockTimeOfDay))
                {
                    error = std::string("--clock needs a time of day HH:MM:SS, got '") + value + "'";
                    return false;
                }
            }
            else
                options.logPath = value;
            if (!good)
            {
                error = std::string(arg) + " needs a number above 0, got '" + value + "'";
                return false;
            }
            continue;
        }
        // An engine option with a separate value has to come after the bundle folder: in "-x 5
        // game", 5 would become the bundle and "game" would go to the engine.
        if (options.bundlePath.empty() && arg[0] != '-')
        {
            options.bundlePath = arg;
            continue;
        }
        options.engineArguments.push_back(arg);
    }
    if (options.bundlePath.empty())
    {
        error = "no bundle folder given";
        return false;
    }
    // These checks wait until the loop is done, so the screenshot options can be given in any
    // order.
    if (options.screenshotEvery > 0 && !screenshotDirGiven)
    {
        error = "--screenshot-every needs --screenshot-dir";
        return false;
    }
    // ParseCount refuses 0, so a 0 here means that --screenshot-every was not given.
    if (screenshotFromGiven && options.screenshotEvery == 0)
    {
        error = "--screenshot-from needs --screenshot-every";
        return false;
    }
    if (screenshotDirGiven && options.screenshotEvery == 0)
    {
        error = "--screenshot-dir needs --screenshot-every";
        return false;
    }
    // Headless on the virtual clock, the sound is mixed on that clock even
    // unrecorded: the scripts that follow the music's position then see the
    // same position at the same frame in every run.
    const auto& engine = options.engineArguments;
    // The search covers both ways to ask for a recording, since --audio-out and an engine option
    // "-audio-out" given directly end up in the same list.
    if (options.headless && options.fixedDeltaTime > 0.0 && std::find(engine.begin(), engine.end(), "-audio-out") == engine.end())
        options.engineArguments.push_back("-audio-virtual-clock");
    return true;
}
