/*
 * Parses a text script of timed lines into touches and window events, and plays them back as time
 * advances. A line whose second field names a window event goes to the window event parsers; other
 * lines, apart from blank ones and notes, are read as touches. One bad line empties the whole
 * script. Both kinds share one clock that may not run backwards, so each list is ordered by time,
 * which lets the player walk it with a simple cursor. ShellScriptedControllers carries out the
 * controller events on virtual controllers.
 */
#include "Platform/Shell/ShellInputScript.h"

#include <nlohmann/json.hpp>

#include "Platform/Shell/ShellControllers.h"

#include "Runtime/Logging/LogAssert.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    void ReportBadLine(const char* name, int line, const char* what)
    {
        char buffer[512];
        snprintf(buffer, sizeof(buffer), "Input script %s, line %d: %s", name, line, what);
        ErrorString(buffer);
    }

    // Accepts a token only if strtod uses all of it and the result is finite: "1.5" passes, while
    // "1.5x", "nan" and "1e999" are refused. An empty token is turned away first, because strtod
    // would stop at its start, which is also its end, and it would pass as 0.
    bool ParseNumber(const std::string& token, double& value)
    {
        if (token.empty())
            return false;
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an older error
        // would make a good number fail.
        errno = 0;
        value = strtod(token.c_str(), &end);
        return errno == 0 && end == token.c_str() + token.size() && std::isfinite(value);
    }

    bool ParseFinger(const std::string& token, int& finger)
    {
        // At most three digits are let through, so the sum below can't overflow. Leading zeros are
        // fine: "007" is finger 7.
        if (token.empty() || token.size() > 3)
            return false;
        int value = 0;
        for (char c : token)
        {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        finger = value;
        // The finger is used as an index into the fingerDown array, so this bound keeps ParseEvent
        // inside it.
        return value < kShellMaxFingers;
    }

    void SplitFields(const std::string& line, std::vector<std::string>& fields)
    {
        fields.clear();
        size_t i = 0;
        while (i < line.size())
        {
            // A carriage return counts as a blank, so lines that end in CR LF split the same as
            // those that end in LF. Runs of blanks give no empty fields, so the first character of
            // any field can be read without a check.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > start)
                fields.push_back(line.substr(start, i - start));
        }
    }

    bool ParseWindowEventName(const std::string& name, ShellWindowEventKind& kind)
    {
        // The word "key" gets the backspace kind only for the moment; ParseWindowEvent reads the
        // third field and sets the real one. No name here may equal a touch phase, or touch lines
        // with that phase would be taken for window events.
        static const struct { const char* name; ShellWindowEventKind kind; } kNames[] = {
            {"focus-lost", kShellWindowFocusLost}, {"focus-gained", kShellWindowFocusGained},
            {"minimise", kShellWindowMinimise}, {"restore", kShellWindowRestore}, {"close", kShellWindowClose},
            {"resize", kShellWindowResize}, {"type", kShellWindowTypeText}, {"key", kShellWindowKeyBackspace},
            {"motion", kShellWindowMotion}, {"controller", kShellWindowController}, {"webview", kShellWindowWebView},
            {"webview-link", kShellWindowWebViewLink}, {"press", kShellWindowKeyPress},
            {"key-down", kShellWindowKeyDown}, {"key-up", kShellWindowKeyUp}, {"wheel", kShellWindowWheel}};
        for (const auto& entry : kNames)
            if (name == entry.name)
            {
                kind = entry.kind;
                return true;
            }
        return false;
    }

    bool ParseWindowSize(const std::string& token, int& size)
    {
        double value = 0.0;
        // The range is tested before the cast, so the conversion to int is exact. The number may
        // be written in any form that gives a whole value: "800" and "800.0" both pass, "800.5"
        // and "0" do not.
        if (!ParseNumber(token, value) || value != std::floor(value) || value < 1.0 || value > 16384.0)
            return false;
        size = (int)value;
        return true;
    }

    // TIME motion SENSOR X Y Z [W].
    const char* ParseMotion(const std::vector<std::string>& fields, ShellInputWindowEvent& event)
    {
        // The position in this table is cast to ShellMotionSensor, so the names must stay in the
        // order of that enum.
        static const char* kSensors[] = {"gyro", "rate", "user", "gravity", "attitude", "accelerometer"};
        if (fields.size() < 3)
            return "expected: time motion gyro|rate|user|gravity|attitude|accelerometer values";
        int sensor = -1;
        for (int i = 0; i < 6; ++i)
            if (fields[2] == kSensors[i])
                sensor = i;
        if (sensor < 0)
            return "the sensor is not one of gyro, rate, user, gravity, attitude, accelerometer";
        event.sensor = (ShellMotionSensor)sensor;
        // The attitude has four values, the others three. An attitude line thus has seven fields:
        // time, motion, attitude, x, y, z and w.
        const size_t count = event.sensor == kShellMotionAttitude ? 4 : 3;
        if (fields.size() != 3 + count)
            return count == 4 ? "expected four numbers for the attitude: x y z w" : "expected three numbers: x y z";
        // Gives the fourth value a fixed content for the sensors that have only three.
        event.values[3] = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            double v = 0.0;
            if (!ParseNumber(fields[3 + i], v) || !std::isfinite(v) || std::fabs(v) > 1e6)
                return "a motion value is not a number within +-1e6";
            event.values[i] = (float)v;
        }
        return nullptr;
    }

    // The message in ParseController spells this number out, so the two must change together.
    const int kMaxScriptedControllers = 8;

    // TIME controller attach [full|basic], or TIME controller N CONTROL VALUE.
    const char* ParseController(const std::vector<std::string>& fields, int attached, ShellInputWindowEvent& event)
    {
        // The index in this table ends up as a ShellVirtualControl in
        // ShellScriptedControllers::Apply, so the order must match that enum, and the range test
        // on 11 to 14 below depends on it as well.
        static const char* kControls[] = {"a", "b", "x", "y", "up", "down", "left", "right", "left-shoulder",
                                          "right-shoulder", "start", "left-x", "left-y", "right-x", "right-y",
                                          "left-trigger", "right-trigger"};
        if (fields.size() >= 3 && fields[2] == "attach")
        {
            if (fields.size() > 4 || (fields.size() == 4 && fields[3] != "full" && fields[3] != "basic"))
                return "expected: time controller attach [full|basic]";
            if (attached >= kMaxScriptedControllers)
                return "at most 8 controllers can be attached";
            // A control of -1 marks an attach; the script parser and Apply both test for it. The
            // controller's number is the count attached so far, so the first is 0 and the second
            // 1.
            event.control = -1;
            event.controller = attached;
            event.basicController = fields.size() == 4 && fields[3] == "basic";
            return nullptr;
        }
        if (fields.size() != 5)
            return "expected: time controller attach [full|basic], or time controller number control value";
        double number = 0.0;
        // Only numbers given out by earlier lines are valid: after one attach, 0 passes and 1 is
        // refused. The whole-number test keeps "0.5" from being cut down to 0.
        if (!ParseNumber(fields[2], number) || number != std::floor(number) || number < 0 || number >= attached)
            return "the controller number names no controller attached before";
        event.controller = (int)number;
        event.control = -1;
        for (int i = 0; i < (int)(sizeof(kControls) / sizeof(kControls[0])); ++i)
            if (fields[3] == kControls[i])
                event.control = i;
        if (event.control < 0)
            return "the control is not a button, stick axis or trigger of a controller";
        double v = 0.0;
        // Indices 11 to 14 are left-x, left-y, right-x and right-y, which may go below zero.
        // Buttons and the two triggers, at 15 and 16, start at 0.
        const bool axis = event.control >= 11 && event.control <= 14;
        if (!ParseNumber(fields[4], v) || !std::isfinite(v) || v < (axis ? -1.0 : 0.0) || v > 1.0)
            return axis ? "a stick value is not a number from -1 to 1" : "a button or trigger value is not a number from 0 to 1";
        event.values[0] = (float)v;
        return nullptr;
    }

    // A line of two or four fields whose second names a window event. Null
    // when it is good, else what is wrong with it.
    // A key's engine code by its name in a script, 0 when it has none.
    int KeyCodeOf(const std::string& key)
    {
        static const struct { const char* name; int code; } kKeys[] = {
            {"left", kShellKeyCodeLeft}, {"right", kShellKeyCodeRight}, {"up", kShellKeyCodeUp},
            {"down", kShellKeyCodeDown}, {"home", kShellKeyCodeHome}, {"end", kShellKeyCodeEnd},
            {"delete", kShellKeyCodeDelete}, {"backspace", kShellKeyCodeBackspace}, {"return", kShellKeyCodeReturn},
            {"escape", kShellKeyCodeEscape}, {"tab", kShellKeyCodeTab}};
        for (const auto& entry : kKeys)
            if (key == entry.name)
                return entry.code;
        // A letter or digit is its own code, so "a" gives 97. Capital letters are refused; a
        // script asks for one with the shift modifier of a press line.
        if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9')))
            return key[0];
        return 0;
    }

    // Shared by the key-down, key-up and press lines, which all look keys up through KeyCodeOf; a
    // name added there belongs in this text too.
    const char* const kKeyNames = "the key is not a letter, a digit or one of left, right, up, down, home, end, delete, "
                                  "backspace, return, escape, tab";

    // TIME wheel X Y STEPS_X STEPS_Y
    const char* ParseWheel(const std::vector<std::string>& fields, ShellInputWindowEvent& event)
    {
        if (fields.size() != 6)
            return "expected six fields: time wheel x y steps-x steps-y";
        for (int i = 0; i < 4; ++i)
        {
            double v = 0.0;
            // The first two numbers are the point and the last two the wheel steps, each pair with
            // its own limit. They land in values 0 to 3 in the order of the line.
            if (!ParseNumber(fields[2 + i], v) || !std::isfinite(v) || std::fabs(v) > (i < 2 ? 1e6 : 1e4))
                return i < 2 ? "the point is not two numbers" : "the steps are not two numbers from -10000 to 10000";
            event.values[i] = (float)v;
        }
        return nullptr;
    }

    // TIME key-down KEY, TIME key-up KEY
    const char* ParseKeyHold(const std::vector<std::string>& fields, ShellInputWindowEvent& event)
    {
        if (fields.size() != 3)
            return "expected three fields: time key-down|key-up key";
        // Sets only the key code; modifiers and a character are worked out for press lines alone.
        event.keyCode = KeyCodeOf(fields[2]);
        return event.keyCode == 0 ? kKeyNames : nullptr;
    }

    // TIME press KEY [MODIFIER...]
    const char* ParseKeyPress(const std::vector<std::string>& fields, ShellInputWindowEvent& event)
    {
        static const struct { const char* name; int bit; } kModifiers[] = {
            {"shift", kShellModifierShift}, {"ctrl", kShellModifierControl}, {"alt", kShellModifierAlt},
            {"cmd", kShellModifierCommand}};
        if (fields.size() < 3)
            return "expected: time press key [shift] [ctrl] [alt] [cmd]";
        const std::string& key = fields[2];
        event.keyCode = KeyCodeOf(key);
        if (event.keyCode == 0)
            return kKeyNames;
        event.modifiers = 0;
        for (size_t i = 3; i < fields.size(); ++i)
        {
            // Zero means that no name matched, so every modifier in the table needs a bit of its
            // own. Modifiers may come in any order, and a repeated one changes nothing because the
            // bits are combined with OR.
            int bit = 0;
            for (const auto& entry : kModifiers)
                if (fields[i] == entry.name)
                    bit = entry.bit;
            if (bit == 0)
                return "the modifier is not one of shift, ctrl, alt, cmd";
            event.modifiers |= bit;
        }
        const bool shift = (event.modifiers & kShellModifierShift) != 0;
        // Shift raises letters only: "a" with shift gives 97 - 97 + 65 = 65, which is "A", while
        // "1" with shift stays "1" because digits sort below "a". Keys with longer names get their
        // character from ShellNamedKeyCharacter.
        event.character = event.keyCode < 128 && key.size() == 1
                              ? static_cast<uint16_t>(shift && key[0] >= 'a' ? key[0] - 'a' + 'A' : key[0])
                              : ShellNamedKeyCharacter(event.keyCode);
        return nullptr;
    }

    // Checks the time first, then hands over by kind. The caller must already have set the kind
    // and, for the web view kinds, the text, because this method sees only the split fields and
    // not the line itself.
    const char* ParseWindowEvent(const std::vector<std::string>& fields, double previousTime, int attachedControllers,
                                 ShellInputWindowEvent& event)
    {
        double time = 0.0;
        if (!ParseNumber(fields[0], time) || time < 0.0)
            return "the time is not a non-negative number";
        // An equal time is allowed, so several events can happen at the same moment; they keep the
        // order of their lines.
        if (time < previousTime)
            return "the time is earlier than the line before";
        event.time = time;
        event.width = event.height = 0;
        if (event.kind == kShellWindowTypeText)
            return nullptr; // the text is the rest of the line
        if (event.kind == kShellWindowWebView)
        {
            if (fields.size() < 4)
                return "expected: time webview handler json";
            // Parsing with exceptions turned off yields a discarded value for bad JSON, so the
            // fault is reported like any other bad line. The parsed value is dropped and the event
            // keeps the text.
            if (nlohmann::json::parse(event.text, nullptr, false).is_discarded())
                return "the web view message is not JSON";
            return nullptr;
        }
        if (event.kind == kShellWindowWebViewLink)
            return fields.size() == 3 ? nullptr : "expected three fields: time webview-link url";
        if (event.kind == kShellWindowMotion)
            return ParseMotion(fields, event);
        if (event.kind == kShellWindowController)
            return ParseController(fields, attachedControllers, event);
        if (event.kind == kShellWindowKeyPress)
            return ParseKeyPress(fields, event);
        if (event.kind == kShellWindowKeyDown || event.kind == kShellWindowKeyUp)
            return ParseKeyHold(fields, event);
        if (event.kind == kShellWindowWheel)
            return ParseWheel(fields, event);
        // Here the provisional kind from the word "key" is replaced by the one that the third
        // field names.
        if (event.kind == kShellWindowKeyBackspace)
        {
            if (fields.size() != 3)
                return "expected three fields: time key backspace|return|escape";
            if (fields[2] == "backspace")
                event.kind = kShellWindowKeyBackspace;
            else if (fields[2] == "return")
                event.kind = kShellWindowKeyReturn;
            else if (fields[2] == "escape")
                event.kind = kShellWindowKeyEscape;
            else
                return "the key is not one of backspace, return, escape";
        }
        else if (event.kind == kShellWindowResize)
        {
            if (fields.size() != 4)
                return "expected four fields: time resize width height";
            if (!ParseWindowSize(fields[2], event.width) || !ParseWindowSize(fields[3], event.height))
                return "the size is not two whole numbers from 1 to 16384";
        }
        else if (fields.size() != 2)
            return "expected two fields: time event";
        return nullptr;
    }

    // A bad line refuses the whole script.
    bool Refuse(ShellInputScript& script, const char* name, int line, const char* what)
    {
        ReportBadLine(name, line, what);
        // Events from the good lines before this one are dropped too, and the sensor flags with
        // them, so a caller can't play half a script.
        script.events.clear();
        script.windowEvents.clear();
        for (bool& named : script.motionSensors)
            named = false;
        return false;
    }

    // Returns null when the line is good, else what is wrong with it.
    const char* ParseEvent(const std::vector<std::string>& fields, double previousTime, bool* fingerDown, ShellInputTouch& touch)
    {
        // Touch lines have exactly five fields, for example "0.5 began 0 100 200".
        if (fields.size() != 5)
            return "expected five fields: time phase finger x y";
        double time = 0.0;
        if (!ParseNumber(fields[0], time) || time < 0.0)
            return "the time is not a non-negative number";
        if (time < previousTime)
            return "the time is earlier than the line before";
        if (!ParseShellTouchPhase(fields[1].c_str(), touch.phase))
            return "the phase is not one of began, moved, ended, cancelled";
        if (!ParseFinger(fields[2], touch.finger))
            return "the finger is not a number from 0 to 15";
        double x = 0.0, y = 0.0;
        if (!ParseNumber(fields[3], x) || !ParseNumber(fields[4], y))
            return "the position is not two numbers";
        // Each finger must follow began, then any number of moved, then ended or cancelled. After
        // that it may begin again.
        if (touch.phase == kShellTouchBegan && fingerDown[touch.finger])
            return "the finger began while it is already down";
        if (touch.phase != kShellTouchBegan && !fingerDown[touch.finger])
            return "the finger is not down";
        // Changed only once the whole line has proved good. Ended and cancelled both lift the
        // finger.
        fingerDown[touch.finger] = touch.phase == kShellTouchBegan || touch.phase == kShellTouchMoved;
        touch.time = time;
        touch.x = (float)x;
        touch.y = (float)y;
        return nullptr;
    }
}

bool ParseShellInputScript(const char* text, size_t length, const char* name, ShellInputScript& script)
{
    // Emptied before anything can fail, so the result never mixes with what the script held
    // before.
    script.events.clear();
    script.windowEvents.clear();
    for (bool& named : script.motionSensors)
        named = false;
    if (name == nullptr)
        name = "<input>";
    // Null text with length 0 is simply an empty script and succeeds; only null with a length is
    // an error.
    if (text == nullptr && length != 0)
    {
        ReportBadLine(name, 0, "no text");
        return false;
    }
    bool fingerDown[kShellMaxFingers] = {};
    // Shared by touches and window events, so time may not go back between a line of one kind and
    // a line of the other.
    double previousTime = 0.0;
    int attachedControllers = 0;
    std::vector<std::string> fields;
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < length)
    {
        const char* lineStart = text + pos;
        // The text is bounded by its length and needs no closing NUL. A last line without a
        // newline runs to the end of the text.
        const void* newline = memchr(lineStart, '\n', length - pos);
        const size_t lineLength = newline ? (size_t)((const char*)newline - lineStart) : length - pos;
        pos += lineLength + (newline ? 1 : 0);
        ++lineNumber;

        const std::string line(lineStart, lineLength);
        // Some fields are passed on as C strings, which end at the first NUL, so "began" followed
        // by a NUL and more characters would otherwise pass as "began".
        if (line.find('\0') != std::string::npos)
            return Refuse(script, name, lineNumber, "the line holds a NUL character");
        SplitFields(line, fields);
        // A line is skipped as a note only if its first field starts with #. Further along the
        // line the sign is ordinary content.
        if (fields.empty() || fields[0][0] == '#')
            continue;
        ShellInputWindowEvent windowEvent;
        if (fields.size() >= 2 && ParseWindowEventName(fields[1], windowEvent.kind))
        {
            if (windowEvent.kind == kShellWindowTypeText)
            {
                // The text: everything after the word and one blank.
                const size_t word = line.find("type");
                // The text is cut from the line itself, since splitting would lose its blanks. In
                // "1.5 type Hi" the word is at 4, the blank at 8, and the text starts at 9.
                // Further blanks belong to the text. If the line ends with the word, start equals
                // the line's length and the text is empty.
                const size_t start = word + 4 < line.size() ? word + 5 : line.size();
                windowEvent.text = line.substr(start);
                // Takes off the carriage return of a CR LF line, which would otherwise be typed;
                // blanks at the end are kept.
                if (!windowEvent.text.empty() && windowEvent.text.back() == '\r')
                    windowEvent.text.pop_back();
                if (windowEvent.text.empty())
                    return Refuse(script, name, lineNumber, "expected the text to type after the word type");
            }
            if (windowEvent.kind == kShellWindowWebView && fields.size() >= 4)
            {
                // The handler, then the JSON: the rest of the line after it.
                windowEvent.handler = fields[2];
                // The search for the handler starts behind the word "webview", or a handler called
                // "view" would be found inside it. For a line "2 webview log {}" the word is at 2,
                // the search starts at 9, "log" is found at 10, and the rest is taken from 13.
                const size_t at = line.find(fields[2], line.find("webview") + 7) + fields[2].size();
                windowEvent.text = line.substr(at);
                const size_t first = windowEvent.text.find_first_not_of(" \t");
                windowEvent.text = first == std::string::npos ? "" : windowEvent.text.substr(first);
                while (!windowEvent.text.empty() && (windowEvent.text.back() == '\r' || windowEvent.text.back() == ' '))
                    windowEvent.text.pop_back();
            }
            if (windowEvent.kind == kShellWindowWebViewLink && fields.size() == 3)
                windowEvent.text = fields[2];
            // Runs after the text and handler are filled in, because the check of web view
            // messages reads the text.
            if (const char* problem = ParseWindowEvent(fields, previousTime, attachedControllers, windowEvent))
                return Refuse(script, name, lineNumber, problem);
            previousTime = windowEvent.time;
            // Counted after the line has been accepted, so the next attach gets the next number
            // and later lines may name this one.
            if (windowEvent.kind == kShellWindowController && windowEvent.control < 0)
                ++attachedControllers;
            // Notes which sensors the script drives, one flag for each.
            if (windowEvent.kind == kShellWindowMotion)
                script.motionSensors[windowEvent.sensor] = true;
            script.windowEvents.push_back(windowEvent);
            continue;
        }
        ShellInputTouch touch;
        if (const char* problem = ParseEvent(fields, previousTime, fingerDown, touch))
            return Refuse(script, name, lineNumber, problem);
        previousTime = touch.time;
        script.events.push_back(touch);
    }
    return true;
}

bool LoadShellInputScript(const char* path, ShellInputScript& script)
{
    // Needed here as well as in the parser, because a file that can't be opened or read returns
    // before the parser runs.
    script.events.clear();
    script.windowEvents.clear();
    for (bool& named : script.motionSensors)
        named = false;
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
    {
        char buffer[512];
        snprintf(buffer, sizeof(buffer), "Could not open the input script %s: %s", path ? path : "(null)", strerror(errno));
        ErrorString(buffer);
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, got);
    // fread returns 0 both at the end of the file and on an error, so the error flag is read, and
    // before fclose, after which the file can't be asked.
    const bool readError = ferror(file) != 0;
    fclose(file);
    // What was read before the error is not parsed, so a cut-off file can't pass for a shorter
    // script.
    if (readError)
    {
        char buffer[512];
        snprintf(buffer, sizeof(buffer), "Could not read the input script %s", path);
        ErrorString(buffer);
        return false;
    }
    return ParseShellInputScript(text.data(), text.size(), path, script);
}

ShellInputScriptPlayer::ShellInputScriptPlayer(const ShellInputScript& script)
    : m_Script(script)
    , m_Next(0)
    , m_NextWindowEvent(0)
{
}

// Delivers the window events that have come due, with a cursor separate from that of the touches.
// The order between a touch and a window event of the same time is therefore set by the order in
// which the caller runs the two advance methods.
void ShellInputScriptPlayer::AdvanceWindowEvents(double time, const std::function<void(const ShellInputWindowEvent&)>& callback)
{
    while (m_NextWindowEvent < m_Script.windowEvents.size() && m_Script.windowEvents[m_NextWindowEvent].time <= time)
    {
        // The cursor moves on before the callback runs, so an event is not delivered again if the
        // callback advances the player itself.
        const ShellInputWindowEvent& event = m_Script.windowEvents[m_NextWindowEvent++];
        if (callback)
            callback(event);
    }
}

void ShellInputScriptPlayer::Advance(double time, const ShellTouchCallback& callback)
{
    // With touches at 0, 0.5 and 1, advancing to 0.6 delivers the first two in order and advancing
    // to 1 the third. A time that goes back delivers nothing, and without a callback the due
    // touches are still used up.
    while (m_Next < m_Script.events.size() && m_Script.events[m_Next].time <= time)
    {
        const ShellInputTouch& touch = m_Script.events[m_Next++];
        if (callback)
            callback(touch);
    }
}

ShellScriptedControllers::~ShellScriptedControllers()
{
    // Detaching takes down every virtual controller, whoever attached it, so it is done only if
    // this object has tried to attach one.
    if (!m_Handles.empty())
        ShellDetachVirtualControllers();
}

bool ShellScriptedControllers::Apply(const ShellInputWindowEvent& event)
{
    if (event.kind != kShellWindowController)
        return false;
    if (event.control < 0)
    {
        const int handle = ShellAttachVirtualController(event.basicController);
        // A failed attach is stored too, as -1, so that later numbers still match the script. If
        // the first attach fails and the second gets handle 0, the script's controller 1 still
        // leads to handle 0.
        m_Handles.push_back(handle);
        return handle >= 0;
    }
    // Covers both a number that was never attached and one whose attach failed.
    if (event.controller < 0 || event.controller >= (int)m_Handles.size() || m_Handles[event.controller] < 0)
        return false;
    return ShellSetVirtualControl(m_Handles[event.controller], (ShellVirtualControl)event.control, event.values[0]);
}
