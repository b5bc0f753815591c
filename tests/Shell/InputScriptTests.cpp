/*
 * Checks the text format of input scripts, the player that delivers a script by time, and the
 * translator that turns mouse and finger calls into numbered touches. Script tests go through
 * Parse, which fills a ShellInputScript with two lists, touches in events and the rest in
 * windowEvents; a ShellInputScriptPlayer then walks each list with its own call. Translator tests
 * turn every delivered touch into a string and compare the whole sequence, so order, finger number
 * and position are checked together. Tests of refused input put CapturePrints in as the console
 * hook and read the messages back from gPrinted.
 */
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellTouch.h"
#include "Platform/Shell/ShellControllers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Shared by the tests that install CapturePrints. It keeps growing until a test clears it, so
    // a test that searches it clears it first.
    std::vector<std::string> gPrinted;
    // Formats the message as printf would and appends it to gPrinted. vsnprintf cuts off what does
    // not fit in the buffer, so a message past 1023 characters is stored shortened.
    bool CapturePrints(int, const char* format, va_list args)
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, args);
        gPrinted.push_back(buffer);
        return false;
    }

    // Passes the length explicitly and gives the script the name "test.input", which the refusal
    // test looks for in the printed message.
    bool Parse(const std::string& text, ShellInputScript& script)
    {
        return ParseShellInputScript(text.data(), text.size(), "test.input", script);
    }
}

// The text mixes what the parser has to accept: a comment, a blank line, both line endings,
// leading blanks, a tab between fields, two events at the same time and a last line with no
// newline.
TEST(ShellInputScript, GoodScriptParsesAndPlaysByTime)
{
    const std::string text =
        "# a tap and a drag\n"
        "\n"
        "0.5 began 0 120 200\r\n"
        "  0.5\tended 0 120.5 200\n"
        "1 began 3 10 10\n"
        "1.25 moved 3 -4 1e2\n"
        "2 cancelled 3 0 0";
    ShellInputScript script;
    ASSERT_TRUE(Parse(text, script));
    // Seven lines, less the comment and the blank one, leave five events; neither of those two
    // takes up an index.
    ASSERT_EQ(5u, script.events.size());
    EXPECT_EQ(kShellTouchEnded, script.events[1].phase);
    EXPECT_FLOAT_EQ(120.5f, script.events[1].x);
    EXPECT_EQ(3, script.events[3].finger);
    EXPECT_FLOAT_EQ(-4.0f, script.events[3].x);
    // Positions may use exponents, so 1e2 reads as 100, and the -4 above shows that they may be
    // negative.
    EXPECT_FLOAT_EQ(100.0f, script.events[3].y);
    EXPECT_EQ(kShellTouchCancelled, script.events[4].phase);

    ShellInputScriptPlayer player(script);
    std::vector<ShellTouchPhase> delivered;
    ShellTouchCallback collect = [&](const ShellInputTouch& t) { delivered.push_back(t.phase); };
    player.Advance(0.4, collect);
    EXPECT_TRUE(delivered.empty());
    // The bound is inclusive: the two events at 0.5 and the one at exactly 1 go out, which makes
    // three.
    player.Advance(1.0, collect);
    EXPECT_EQ(3u, delivered.size());
    // Advancing to the same time again delivers nothing, because the player remembers how far it
    // has got.
    player.Advance(1.0, collect);
    EXPECT_EQ(3u, delivered.size());
    // One large step delivers all that is left, here the events at 1.25 and 2, in script order.
    player.Advance(5.0, collect);
    EXPECT_EQ(5u, delivered.size());
    EXPECT_TRUE(player.IsFinished());
}

TEST(ShellInputScript, WindowEventsParseAndPlayByTimeBesideTouches)
{
    const std::string text =
        "0.5 began 0 1 2\n"
        "0.5 focus-lost\n"
        "0.75 ended 0 1 2\n"
        "1 focus-gained\n"
        "1 minimise\n"
        "2 restore\n"
        "2.5 resize 800 600\n"
        "2.75 type hello, world \xC3\xA9\r\n"
        "2.8 key backspace\n"
        "2.9 key return\n"
        "3 close\n";
    ShellInputScript script;
    ASSERT_TRUE(Parse(text, script));
    // The two touch lines go to events and the other nine to windowEvents, so an index below
    // counts window lines only: resize is the fifth of them and has index 4.
    EXPECT_EQ(2u, script.events.size());
    ASSERT_EQ(9u, script.windowEvents.size());
    EXPECT_EQ(kShellWindowResize, script.windowEvents[4].kind);
    EXPECT_EQ(kShellWindowTypeText, script.windowEvents[5].kind);
    // The typed text is the rest of the line: its comma, inner blank and UTF-8 bytes are kept,
    // while the \r\n at the end is not part of it.
    EXPECT_EQ("hello, world \xC3\xA9", script.windowEvents[5].text);
    EXPECT_EQ(kShellWindowKeyBackspace, script.windowEvents[6].kind);
    EXPECT_EQ(kShellWindowKeyReturn, script.windowEvents[7].kind);
    EXPECT_EQ(800, script.windowEvents[4].width);
    EXPECT_EQ(600, script.windowEvents[4].height);

    ShellInputScriptPlayer player(script);
    std::vector<ShellWindowEventKind> delivered;
    auto collect = [&](const ShellInputWindowEvent& e) { delivered.push_back(e.kind); };
    // Delivers focus-lost at 0.5 and the two events at 1, which keep their script order. The
    // touches are not handed over here; they wait for Advance.
    player.AdvanceWindowEvents(1.0, collect);
    EXPECT_EQ((std::vector<ShellWindowEventKind>{kShellWindowFocusLost, kShellWindowFocusGained, kShellWindowMinimise}), delivered);
    // Plays both touches with no callback to receive them. The player is still not finished, since
    // window events after 1.0 are waiting: both lists must be played out, whichever is done first.
    player.Advance(5.0, nullptr);
    EXPECT_FALSE(player.IsFinished());
    player.AdvanceWindowEvents(5.0, collect);
    EXPECT_EQ(9u, delivered.size());
    EXPECT_EQ(kShellWindowClose, delivered.back());
    EXPECT_TRUE(player.IsFinished());
}

TEST(ShellInputScript, MotionLinesNameTheirSensorsAndCarryTheirValues)
{
    ShellInputScript script;
    // Attitude takes four numbers, the other sensors used here three.
    ASSERT_TRUE(Parse("0 motion gravity 0 -1 0\n0.5 motion attitude 0 0 0.7071 0.7071\n1 motion accelerometer 0.1 -0.9 0\n",
                      script));
    ASSERT_EQ(3u, script.windowEvents.size());
    EXPECT_EQ(kShellWindowMotion, script.windowEvents[0].kind);
    EXPECT_EQ(kShellMotionGravity, script.windowEvents[0].sensor);
    EXPECT_EQ(-1.0f, script.windowEvents[0].values[1]);
    EXPECT_EQ(kShellMotionAttitude, script.windowEvents[1].sensor);
    EXPECT_FLOAT_EQ(0.7071f, script.windowEvents[1].values[3]);
    // Besides the events, a parsed script holds one flag per sensor, set for those its lines name.
    // The gyro has no line here, so its flag stays false.
    EXPECT_TRUE(script.motionSensors[kShellMotionGravity]);
    EXPECT_TRUE(script.motionSensors[kShellMotionAccelerometer]);
    EXPECT_FALSE(script.motionSensors[kShellMotionGyro]);
    // A refused script names no sensor.
    EXPECT_FALSE(Parse("0 motion gyro 1 2 3\n0 motion gyro 1\n", script));
    // The first gyro line is good by itself, so its flag would be set if the failure on the second
    // line did not also drop what was gathered before it.
    EXPECT_FALSE(script.motionSensors[kShellMotionGyro]);
}

TEST(ShellInputScript, WebViewLinesCarryTheHandlerAndTheRestOfTheLine)
{
    ShellInputScript script;
    ASSERT_TRUE(Parse("1 webview handleAction {\"action\": \"closeAction\"}\r\n"
                      "2 webview getPreferences \"\"\n"
                      "3 webview-link mailto:parents@example.com\n",
                      script));
    ASSERT_EQ(3u, script.windowEvents.size());
    EXPECT_EQ(kShellWindowWebView, script.windowEvents[0].kind);
    EXPECT_EQ("handleAction", script.windowEvents[0].handler);
    // The handler is the first word after webview and the message is everything behind it, so the
    // blank inside the JSON does not split it.
    EXPECT_EQ("{\"action\": \"closeAction\"}", script.windowEvents[0].text);
    // The message is kept as written, quotes included, rather than decoded from its JSON.
    EXPECT_EQ("\"\"", script.windowEvents[1].text);
    EXPECT_EQ(kShellWindowWebViewLink, script.windowEvents[2].kind);
    EXPECT_EQ("mailto:parents@example.com", script.windowEvents[2].text);
    EXPECT_DOUBLE_EQ(3.0, script.windowEvents[2].time);
    // A message that is not JSON, a missing message and a link with blanks refuse the script.
    for (const char* bad : {"1 webview handleAction {action}\n", "1 webview handleAction\n", "1 webview-link a b\n", "1 webview-link\n"})
        EXPECT_FALSE(Parse(bad, script)) << bad;
}

// A hardware key's line gives the engine's key code, the modifier bits and
// the character a letter or digit types (upper case with shift); tab types
// a tab with or without shift, the GUI's cue to move keyboard focus.
TEST(ShellInputScript, PressLinesCarryTheKeyCodeModifiersAndCharacter)
{
    struct Case { const char* line; int keyCode; int modifiers; uint16_t character; };
    // Modifiers combine as bits and change the character but not the key code: "x shift cmd" gives
    // code 'x', both bits and character 'X'. Keys that type nothing, such as left or delete, have
    // character 0.
    const Case cases[] = {
        { "1 press left", kShellKeyCodeLeft, 0, 0 },
        { "1 press delete", 127, 0, 0 },
        { "1 press end shift", 279, kShellModifierShift, 0 },
        { "1 press a ctrl", 'a', kShellModifierControl, 'a' },
        { "1 press x shift cmd", 'x', kShellModifierShift | kShellModifierCommand, 'X' },
        { "1 press 7 alt", '7', kShellModifierAlt, '7' },
        { "1 press tab", kShellKeyCodeTab, 0, 9 },
        { "1 press tab shift", kShellKeyCodeTab, kShellModifierShift, 9 },
    };
    for (const Case& c : cases)
    {
        ShellInputScript script;
        ASSERT_TRUE(Parse(std::string(c.line) + "\n", script)) << c.line;
        ASSERT_EQ(1u, script.windowEvents.size()) << c.line;
        const ShellInputWindowEvent& e = script.windowEvents[0];
        EXPECT_EQ(kShellWindowKeyPress, e.kind) << c.line;
        EXPECT_EQ(c.keyCode, e.keyCode) << c.line;
        EXPECT_EQ(c.modifiers, e.modifiers) << c.line;
        EXPECT_EQ(c.character, e.character) << c.line;
    }
}

// Held keys: key-down and key-up lines give the kind and the key's engine
// code (named as for press), and take no modifiers.
TEST(ShellInputScript, KeyDownAndUpLinesHoldAndLetGoOfAKey)
{
    ShellInputScript script;
    // Two keys can be down at once, and letting go of q leaves a alone. The left key is let go
    // without ever having been pressed and the line is still accepted: unlike touches, key lines
    // need not pair up.
    ASSERT_TRUE(Parse("3 key-down q\n3 key-down a\n3.5 key-up q\n4 key-up left\n", script));
    ASSERT_EQ(4u, script.windowEvents.size());
    const struct { ShellWindowEventKind kind; int keyCode; double time; } expected[] = {
        {kShellWindowKeyDown, 'q', 3.0}, {kShellWindowKeyDown, 'a', 3.0}, {kShellWindowKeyUp, 'q', 3.5}, {kShellWindowKeyUp, kShellKeyCodeLeft, 4.0}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].kind, script.windowEvents[i].kind) << i;
        EXPECT_EQ(expected[i].keyCode, script.windowEvents[i].keyCode) << i;
        EXPECT_DOUBLE_EQ(expected[i].time, script.windowEvents[i].time) << i;
    }
    // Refused in turn: no key at all, an upper-case letter, a modifier and a key name that is not
    // known.
    for (const char* bad : {"1 key-down\n", "1 key-down Q\n", "1 key-up a shift\n", "1 key-down f1\n"})
        EXPECT_FALSE(Parse(bad, script)) << bad;
}

// Wheel lines carry the point and the steps, fractions and signs kept.
TEST(ShellInputScript, WheelLinesCarryThePointAndTheSteps)
{
    ShellInputScript script;
    ASSERT_TRUE(Parse("5 wheel 560 320 0 -2\n5.5 wheel 10.5 20 1 0.25\n", script));
    ASSERT_EQ(2u, script.windowEvents.size());
    // The values are stored in the order of the line: x and y of the point, then the two steps.
    const float expected[2][4] = {{560, 320, 0, -2}, {10.5f, 20, 1, 0.25f}};
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(kShellWindowWheel, script.windowEvents[i].kind) << i;
        for (int v = 0; v < 4; ++v)
            EXPECT_FLOAT_EQ(expected[i][v], script.windowEvents[i].values[v]) << i << " " << v;
    }
    // Exactly four finite numbers are needed, so three or five fail, as do nan and a word. The
    // last line is well formed but its step is too large.
    for (const char* bad : {"1 wheel 10 10 1\n", "1 wheel 10 10 0 1 2\n", "1 wheel 10 10 0 nan\n", "1 wheel 10 x 0 1\n", "1 wheel 1 1 0 20000\n"})
        EXPECT_FALSE(Parse(bad, script)) << bad;
}

TEST(ShellInputScript, BadLinesAreRefusedWithTheirLineNumber)
{
    struct Case { const char* text; const char* message; };
    // Several cases sit just past a limit: finger 16, a size of 0 or 16385, a ninth controller.
    // Others need an earlier line to be wrong at all, such as a second began for a finger that is
    // down, or controller 1 when one attach has only created controller 0.
    const Case cases[] = {
        { "0 began 0 1 2\n0.1 began 0 1\n", "line 2: expected five fields" },
        { "abc began 0 1 2\n", "line 1: the time is not a non-negative number" },
        { "-1 began 0 1 2\n", "line 1: the time is not" },
        { "1 began 0 1 2\n# c\n0.5 ended 0 1 2\n", "line 3: the time is earlier" },
        { "0 pressed 0 1 2\n", "line 1: the phase is not" },
        { "0 began 16 1 2\n", "line 1: the finger is not" },
        { "0 began -1 1 2\n", "line 1: the finger is not" },
        { "0 began 0 nan 2\n", "line 1: the position is not" },
        { "0 began 0 1 2x\n", "line 1: the position is not" },
        { "0 began 0 1 2\n0 began 0 1 2\n", "line 2: the finger began while it is already down" },
        { "\n0 moved 1 1 2\n", "line 2: the finger is not down" },
        { "0 began 1 1 2\n0 ended 1 1 2\n0 ended 1 1 2\n", "line 3: the finger is not down" },
        { "0 began 0 1 2 7\n", "line 1: expected five fields" },
        { "1 close\n0.5 focus-lost\n", "line 2: the time is earlier" },
        { "0 focus-lost 1\n", "line 1: expected two fields" },
        { "0 resize 800\n", "line 1: expected four fields" },
        { "0 resize 0 600\n", "line 1: the size is not two whole numbers" },
        { "0 resize 800.5 600\n", "line 1: the size is not two whole numbers" },
        { "0 resize 800 16385\n", "line 1: the size is not two whole numbers" },
        { "x minimise\n", "line 1: the time is not" },
        { "0 type\n", "line 1: expected the text to type" },
        { "0 key enter\n", "line 1: the key is not one of" },
        { "0 key\n", "line 1: expected three fields" },
        { "0 press\n", "line 1: expected: time press key" },
        { "0 press pageup\n", "line 1: the key is not a letter, a digit or one of" },
        { "0 press A\n", "line 1: the key is not a letter, a digit or one of" },
        { "0 press a meta\n", "line 1: the modifier is not one of" },
        { "0 motion\n", "line 1: expected: time motion" },
        { "0 motion compass 1 2 3\n", "line 1: the sensor is not one of" },
        { "0 motion gyro 1 2\n", "line 1: expected three numbers" },
        { "0 motion attitude 0 0 0\n", "line 1: expected four numbers" },
        { "0 motion gravity 0 inf 0\n", "line 1: a motion value is not a number" },
        { "0 motion user 0 2e6 0\n", "line 1: a motion value is not a number" },
        { "0 controller\n", "line 1: expected: time controller attach" },
        { "0 controller attach wheel\n", "line 1: expected: time controller attach [full|basic]" },
        { "0 controller 0 a 1\n", "line 1: the controller number names no controller" },
        { "0 controller attach\n0 controller 1 a 1\n", "line 2: the controller number names no controller" },
        { "0 controller attach\n0 controller 0 select 1\n", "line 2: the control is not" },
        { "0 controller attach\n0 controller 0 left-x -1.5\n", "line 2: a stick value is not" },
        { "0 controller attach\n0 controller 0 a -1\n", "line 2: a button or trigger value is not" },
        { "0 controller attach\n0 controller 0 a\n", "line 2: expected: time controller attach" },
        { "0 controller attach\n0 controller attach\n0 controller attach\n0 controller attach\n0 controller attach\n"
          "0 controller attach\n0 controller attach\n0 controller attach\n0 controller attach\n", "line 9: at most 8 controllers" },
    };
    // Between here and the reset at the end of the test only EXPECT checks are used. A failed
    // ASSERT would return early and leave the hook installed for the tests that follow.
    SetConsoleHook(CapturePrints);
    for (const Case& c : cases)
    {
        // Without this a case could pass on a message printed by an earlier one.
        gPrinted.clear();
        ShellInputScript script;
        EXPECT_FALSE(Parse(c.text, script)) << c.text;
        EXPECT_TRUE(script.events.empty()) << c.text;
        EXPECT_TRUE(script.windowEvents.empty()) << c.text;
        bool found = false;
        // The script's name and the expected piece must stand in the same printed message; other
        // messages may come before or after it.
        for (const std::string& line : gPrinted)
            found = found || (line.find("test.input") != std::string::npos && line.find(c.message) != std::string::npos);
        EXPECT_TRUE(found) << c.text << " expected: " << c.message;
    }
    // A NUL inside the text is refused, not read past.
    const char withNul[] = "0 began 0 1 2\n0 ended\0 0 1 2\n";
    ShellInputScript script;
    // The size leaves out only the NUL that ends the array. Using strlen here would stop at the
    // one inside the text and never hand it to the parser.
    EXPECT_FALSE(ParseShellInputScript(withNul, sizeof(withNul) - 1, "test.input", script));
    SetConsoleHook(nullptr);
}

TEST(ShellInputScript, LoadsFromAFileAndReportsAMissingOne)
{
    // This has to be a writable array, because mkstemp replaces the six X characters in place with
    // the name it picked.
    char path[] = "/tmp/shell_input_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "0 began 0 5 6\n0.1 ended 0 5 6\n";
    // strlen leaves the closing NUL out of the file.
    ASSERT_EQ((ssize_t)strlen(text), write(fd, text, strlen(text)));
    close(fd);
    ShellInputScript script;
    EXPECT_TRUE(LoadShellInputScript(path, script));
    EXPECT_EQ(2u, script.events.size());
    // Removing the file lets the same path serve as the missing one below.
    unlink(path);
    SetConsoleHook(CapturePrints);
    // The script still holds the two events of the first load, so the empty list checked
    // afterwards means that a failed load clears it.
    EXPECT_FALSE(LoadShellInputScript(path, script));
    SetConsoleHook(nullptr);
    EXPECT_TRUE(script.events.empty());
}

// The mouse takes number 0 and finger 9001 number 1. Once 9001 is lifted its number is free, so
// finger 77 becomes 1 while the mouse keeps 0.
TEST(ShellTouchTranslator, MouseAndFingersBecomeNumberedTouches)
{
    ShellTouchTranslator translator;
    std::vector<std::string> seen;
    translator.SetCallback([&](const ShellInputTouch& t) {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), "%s %d %g,%g", ShellTouchPhaseName(t.phase), t.finger, t.x, t.y);
        seen.push_back(buffer);
    });
    translator.MouseMove(1, 1, 0);            // not down: ignored
    translator.MouseDown(10, 20, 0);
    translator.FingerDown(9001, 5, 5, 0);
    // Ends the frame of the presses; without it the mouse move below would be held back instead of
    // being reported at once.
    translator.EndFrame();
    translator.MouseMove(10, 20, 0);          // no change: ignored
    translator.MouseMove(11, 22, 0);
    translator.FingerUp(9001, 6, 6, 0);
    translator.FingerDown(77, 1, 2, 0);       // reuses the freed number
    EXPECT_EQ(2, translator.GetActiveFingerCount());
    // Cancels in finger order, each at its last known position: the mouse at 11,22, where it
    // moved, not at 10,20, where it was pressed.
    translator.CancelAll(0);
    EXPECT_EQ(0, translator.GetActiveFingerCount());
    translator.MouseUp(0, 0, 0);              // already cancelled: ignored
    const std::vector<std::string> expected = { "began 0 10,20", "began 1 5,5", "moved 0 11,22", "ended 1 6,6",
                                                "began 1 1,2", "cancelled 0 11,22", "cancelled 1 1,2" };
    EXPECT_EQ(expected, seen);
}

TEST(ShellTouchTranslator, TheRightButtonPinsFingersAndLiftsThem)
{
    ShellTouchTranslator translator;
    std::vector<std::string> seen;
    translator.SetCallback([&](const ShellInputTouch& t) {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), "%s %d %g,%g", ShellTouchPhaseName(t.phase), t.finger, t.x, t.y);
        seen.push_back(buffer);
    });
    // A drag held open with the left button, pinned by a right click: the
    // finger stays where it is when the left button lets go and moves on.
    translator.MouseDown(100, 100, 0);
    translator.EndFrame();
    translator.MouseMove(140, 100, 0);
    // The left button is still down on finger 0, so this pins that finger at 140,100 instead of
    // starting a new one. The move to 300,300 and the release after it then report nothing.
    translator.MouseRightClick(140, 100, 0);
    translator.MouseMove(300, 300, 0);
    translator.MouseUp(300, 300, 0);
    EXPECT_EQ(1, translator.GetPinnedFingerCount());
    // The left button taps with a second finger meanwhile.
    translator.MouseDown(500, 50, 0);
    // The tap was finger 1, since the pinned finger still holds 0. Its release frees 1 again,
    // which the pin at 600,600 then takes.
    translator.MouseUp(500, 50, 0);
    // A right click away from any pin pins a new finger there; one on a pin
    // (within a fingertip) lifts it.
    translator.MouseRightClick(600, 600, 0);
    EXPECT_EQ(2, translator.GetPinnedFingerCount());
    // The click is 10 units off the pin in x and in y, near enough to lift it. The ended touch
    // carries the pin's own position, 140,100, not that of the click.
    translator.MouseRightClick(150, 110, 0);
    translator.MouseRightClick(590, 610, 0);
    EXPECT_EQ(0, translator.GetActiveFingerCount());
    const std::vector<std::string> expected = { "began 0 100,100", "moved 0 140,100", "began 1 500,50", "ended 1 500,50",
                                                "began 1 600,600", "ended 0 140,100", "ended 1 600,600" };
    EXPECT_EQ(expected, seen);
}

// The engine must see a press where it was made: a pointer flung away before
// the next frame (a quick drag off a toy) keeps its moves for that frame.
TEST(ShellTouchTranslator, MovesRightAfterAPressWaitForTheNextFrame)
{
    ShellTouchTranslator translator;
    std::vector<std::string> seen;
    translator.SetCallback([&](const ShellInputTouch& t) {
        char buffer[64];
        // The time is recorded too, as a held move must keep the time at which it was made.
        snprintf(buffer, sizeof(buffer), "%s %d %g,%g %g", ShellTouchPhaseName(t.phase), t.finger, t.x, t.y, t.time);
        seen.push_back(buffer);
    });
    translator.MouseDown(620, 470, 1);
    translator.MouseMove(528, 459, 1);
    translator.MouseMove(435, 448, 2);
    EXPECT_EQ(std::vector<std::string>{"began 0 620,470 1"}, seen);
    // Sends 435,448 with its own time 2; the move to 528,459 was replaced and is never reported.
    translator.EndFrame();                    // only the latest held move goes out
    translator.MouseMove(-120, 380, 3);       // later moves go out at once, outside the window too
    translator.EndFrame();
    translator.MouseUp(-120, 380, 4);
    // Pressed and let go within a frame: the release carries the position.
    translator.MouseDown(100, 100, 5);
    // Still held when the button is released, so no moved touch appears for 150,100; the sequence
    // goes from began straight to ended at 160,100.
    translator.MouseMove(150, 100, 5);
    translator.MouseUp(160, 100, 6);
    // A pointer back on the press point by the frame's end has not moved.
    translator.FingerDown(42, 10, 10, 7);
    translator.FingerMove(42, 30, 10, 7);
    translator.FingerMove(42, 10, 10, 7);
    translator.EndFrame();
    translator.CancelAll(8);
    // The finger is gone by now, so the end of the frame must add nothing after its cancelled
    // touch.
    translator.EndFrame();
    const std::vector<std::string> expected = { "began 0 620,470 1", "moved 0 435,448 2", "moved 0 -120,380 3",
                                                "ended 0 -120,380 4", "began 0 100,100 5", "ended 0 160,100 6",
                                                "began 0 10,10 7", "cancelled 0 10,10 8" };
    EXPECT_EQ(expected, seen);
}

TEST(ShellInputScript, ControllerLinesPlugInControllersAndSetTheirControls)
{
    ShellInputScript script;
    // Controllers are numbered from 0 in the order of their attach lines, so controller 1 is the
    // basic one. Attach lines are events as well, which makes six.
    ASSERT_TRUE(Parse("0 controller attach\n0 controller attach basic\n0.5 controller 0 a 1\n"
                      "0.5 controller 0 left-x -0.5\n0.5 controller 0 right-trigger 1\n0.5 controller 1 up 1\n",
                      script));
    ASSERT_EQ(6u, script.windowEvents.size());
    EXPECT_EQ(kShellWindowController, script.windowEvents[1].kind);
    EXPECT_TRUE(script.windowEvents[1].basicController);
    EXPECT_EQ(kShellVirtualLeftX, script.windowEvents[3].control);
    // The parse checks above run on every machine; only the part that needs real controller
    // support is skipped.
    if (!ShellControllersAvailable())
        GTEST_SKIP() << "no game-controller layer on this machine";
    {
        // The inner block ends the life of these controllers before the count is checked again
        // below.
        ShellScriptedControllers controllers;
        ShellInputScriptPlayer player(script);
        player.AdvanceWindowEvents(1.0, [&](const ShellInputWindowEvent& e) { EXPECT_TRUE(controllers.Apply(e)); });
        // The update comes between applying the events and reading the count and the states.
        ShellControllersUpdate();
        ASSERT_EQ(2, ShellControllerCount());
        ShellControllerState full = {}, basic = {};
        ASSERT_TRUE(ShellGetControllerState(0, full));
        ASSERT_TRUE(ShellGetControllerState(1, basic));
        EXPECT_TRUE(full.extended);
        EXPECT_TRUE(full.a.pressed);
        EXPECT_FALSE(full.b.pressed);
        // Stick and trigger values are compared with a small tolerance, buttons as plain pressed
        // flags.
        EXPECT_NEAR(-0.5f, full.leftX, 0.01f);
        EXPECT_NEAR(1.0f, full.rightTrigger.value, 0.01f);
        EXPECT_FALSE(basic.extended);
        EXPECT_TRUE(basic.up.pressed);
    }
    // Gone with the script's controllers.
    ShellControllersUpdate();
    EXPECT_EQ(0, ShellControllerCount());
    ShellControllersShutdown();
}
