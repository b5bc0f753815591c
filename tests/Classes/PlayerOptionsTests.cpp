/*
 * Runs ParsePlayerOptions on literal argument lists and checks both of its results: the filled
 * PlayerOptions on success and the error text on refusal. One test passes nearly every option at
 * once and compares field by field; the other walks a table of short command lines, each parsed
 * into fresh objects. No player is started, so only the parsing is covered.
 */
#include "Classes/PlayerOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    struct OptionCase
    {
        std::vector<const char*> args; // after the program name
        bool ok;
        const char* errorPart;         // part of the error text when not ok
    };
}

TEST(PlayerOptions, FullCommandLineSplitsPlayerAndEngineArguments)
{
    // Player options, engine arguments and the bundle path are mixed on purpose: "-batchmode"
    // comes before the bundle and the gfx argument after the last option, so the parser can't rely
    // on position. The array has no closing null, so the count passed below is its only bound.
    const char* argv[] = {"velmo-player", "-batchmode", "bundle", "--headless", "--frames", "300", "--fixed-dt", "0.02",
                          "--screenshot-every", "100", "--screenshot-from", "250", "--screenshot-dir", "shots", "--input", "touches.txt",
                          "--log", "run.log", "--no-splash", "--draw-kept-frames-only", "--device-model", "iPhone8,1", "--clock", "15:59:57", "--screen-size", "1560x720",
                          "--safe-area", "44,0,34.5,0", "gfx-enable-gfx-jobs=1"};
    PlayerOptions options;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions(sizeof(argv) / sizeof(argv[0]), argv, options, error)) << error;
    EXPECT_EQ("bundle", options.bundlePath);
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(300, options.frames);
    EXPECT_DOUBLE_EQ(0.02, options.fixedDeltaTime);
    EXPECT_EQ(100, options.screenshotEvery);
    EXPECT_EQ(250, options.screenshotFrom);
    EXPECT_EQ("shots", options.screenshotDir);
    EXPECT_EQ("touches.txt", options.inputPath);
    EXPECT_EQ("run.log", options.logPath);
    EXPECT_TRUE(options.noSplash);
    EXPECT_TRUE(options.drawKeptFramesOnly);
    EXPECT_EQ("iPhone8,1", options.deviceModel);
    // The clock is held as seconds since midnight: 54000 + 3540 + 57 = 57597 for 15:59:57.
    EXPECT_DOUBLE_EQ(15 * 3600 + 59 * 60 + 57, options.clockTimeOfDay);
    EXPECT_EQ(1560, options.screenWidth);
    EXPECT_EQ(720, options.screenHeight);
    // Insets keep the order of the command line: top, left, bottom, right. Index 2 is therefore
    // the bottom, and its 34.5 shows that fractions survive.
    EXPECT_DOUBLE_EQ(44.0, options.safeAreaInsets[0]);
    EXPECT_DOUBLE_EQ(34.5, options.safeAreaInsets[2]);
    // Headless on the virtual clock, unrecorded sound mixes on that clock too.
    const std::vector<std::string> engine = {"velmo-player", "-batchmode", "gfx-enable-gfx-jobs=1", "-audio-virtual-clock"};
    // Comparing the whole list also catches a player option or the bundle path leaking through to
    // the engine. The program name stays first, the engine's arguments keep their order, and the
    // audio argument, which is not in argv, is added by the parser at the end.
    EXPECT_EQ(engine, options.engineArguments);
}

TEST(PlayerOptions, BadCommandLinesAreRefusedWithAReason)
{
    // Rows pair a refusal with its nearest accepted neighbour where the limit matters: 24:00:00
    // against 00:00:00, or 0x720 against 1x1. Values must be used up completely, so "12x",
    // "07:05:00x" and a trailing comma fail. "nan" and "1e400", which is beyond the range of a
    // double, must not pass as numbers above 0. The last row shows that --help does not excuse a
    // bad value given before it.
    const OptionCase cases[] = {
        {{"b"}, true, ""},
        {{}, false, "no bundle"},
        {{"--headless"}, false, "no bundle"},
        {{"b", "--frames"}, false, "--frames needs a value"},
        {{"b", "--frames", "0"}, false, "above 0"},
        {{"b", "--frames", "-3"}, false, "above 0"},
        {{"b", "--frames", "12x"}, false, "above 0"},
        {{"b", "--fixed-dt", "0"}, false, "above 0"},
        {{"b", "--fixed-dt", "nan"}, false, "above 0"},
        {{"b", "--fixed-dt", "1e400"}, false, "above 0"},
        {{"b", "--screenshot-every", "5"}, false, "needs --screenshot-dir"},
        {{"b", "--screenshot-dir", "d"}, false, "needs --screenshot-every"},
        {{"b", "--screenshot-from", "5"}, false, "--screenshot-from needs --screenshot-every"},
        {{"b", "--screenshot-every", "5", "--screenshot-dir", "d", "--screenshot-from", "0"}, false, "above 0"},
        {{"b", "--log", ""}, false, "--log needs a value"},
        {{"b", "--input"}, false, "--input needs a value"},
        {{"b", "--device-model"}, false, "--device-model needs a value"},
        {{"b", "--clock"}, false, "--clock needs a value"},
        {{"b", "--clock", "24:00:00"}, false, "HH:MM:SS"},
        {{"b", "--clock", "7:05:00"}, false, "HH:MM:SS"},
        {{"b", "--clock", "07:60:00"}, false, "HH:MM:SS"},
        {{"b", "--clock", "07:05:00x"}, false, "HH:MM:SS"},
        {{"b", "--clock", "00:00:00"}, true, ""},
        {{"b", "--screen-size"}, false, "--screen-size needs a value"},
        {{"b", "--screen-size", "1560"}, false, "WIDTHxHEIGHT"},
        {{"b", "--screen-size", "0x720"}, false, "WIDTHxHEIGHT"},
        {{"b", "--screen-size", "1560x-720"}, false, "WIDTHxHEIGHT"},
        {{"b", "--screen-size", "1560x720x"}, false, "WIDTHxHEIGHT"},
        {{"b", "--screen-size", "9000x720"}, false, "WIDTHxHEIGHT"},
        {{"b", "--screen-size", "1x1"}, true, ""},
        {{"b", "--safe-area"}, false, "--safe-area needs a value"},
        {{"b", "--safe-area", "20,0,0"}, false, "TOP,LEFT,BOTTOM,RIGHT"},
        {{"b", "--safe-area", "20,0,0,0,"}, false, "TOP,LEFT,BOTTOM,RIGHT"},
        {{"b", "--safe-area", "20,-1,0,0"}, false, "TOP,LEFT,BOTTOM,RIGHT"},
        {{"b", "--safe-area", "20,x,0,0"}, false, "TOP,LEFT,BOTTOM,RIGHT"},
        {{"b", "--safe-area", "20,0,0,0"}, true, ""},
        {{"--help"}, true, ""},        // help needs nothing else
        {{"b", "--frames", "0", "--help"}, false, "above 0"},
    };
    for (const OptionCase& c : cases)
    {
        // The table leaves out the program name, so it is put first here as a real argv would have
        // it.
        std::vector<const char*> argv = {"velmo-player"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        PlayerOptions options;
        std::string error;
        const bool ok = ParsePlayerOptions((int)argv.size(), argv.data(), options, error);
        std::string line;
        // Joins the arguments for the failure message, since the rows have no names of their own.
        for (const char* a : c.args)
            line += std::string(a) + " ";
        EXPECT_EQ(c.ok, ok) << line << "-> " << error;
        if (!c.ok)
        {
            // Only a part of the message is compared, so its wording can change around that part.
            EXPECT_NE(std::string::npos, error.find(c.errorPart)) << line << "-> " << error;
        }
    }
}
