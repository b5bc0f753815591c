/*
 * Checks how a log message travels from the logging calls through formatting, callbacks and the
 * console hook, by comparing the text and level that a ConsoleCapture collects. Settings, the
 * stack-trace provider and the callback list are process-wide, so tests that change them use the
 * fixture, which puts them back. Tests of the plain console functions build their own captures,
 * because some need a different pass-through answer or no capture at all. The counters and lists
 * filled by the test callbacks are file statics and are reset by the tests that read them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "ConsoleCapture.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The capture is a member, so the hook is in place before a test body runs and is released only
// after TearDown. Output is kept off standard output, since the capture's default answer is false.
class LogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Back to the start-up settings.
        SetStackTraceLogTypeAll(kStackTraceLogScriptOnly);
        SetStackTraceLogType(LogType_Log, kStackTraceLogNone);
        SetStackTraceProvider(nullptr);
        GetEngineCallbacks().logMessage.Clear();
    }
    ConsoleCapture capture;
};
} // namespace

TEST_F(LogTest, ConsoleFormatsFollowModeAndSettings)
{
    struct Case
    {
        const char* message;
        int errorNum;
        const char* file;
        int mode;
        int errorSetting; // stack-trace setting for errors
        int exceptionSetting;
        const char* expected;
        int level;
    };
    // With setting 1 and no provider, a one-line message carries the file and line suffix on the
    // same line. A message that contains a break, or one with a stack trace, gets the suffix on a
    // line of its own and a blank line after it. Setting 0 removes the suffix for errors, as mode
    // 2052 shows. An empty file name leaves two spaces before "Line".
    const Case cases[] = {
        {"Hello", 0, "", 1, 1, 1, "Hello (Filename:  Line: 12)\n", 0},
        {"Hello", 0, "", 4, 1, 1, "Hello\n", 3},
        {"a\nb", 0, "", 1, 1, 1, "a\nb \n(Filename:  Line: 12)\n\n", 0},
        {"Hello", 7, "", 1, 1, 1, "Hello (Error: 7 Filename:  Line: 12)\n", 0},
        {"Hello", 0, "", 1, 2, 1, "Hello\nStacktrace is not supported on this platform. \n(Filename:  Line: 12)\n\n", 0},
        // Exceptions always carry the suffix, whatever their setting.
        {"Boom", 0, "", 0x20100, 1, 0, "Boom (Filename:  Line: 12)\n", 0},
        // No stack trace is gathered for 0x40000.
        {"Hello", 0, "", 0x40001, 2, 1, "Hello (Filename:  Line: 12)\n", 0},
        {"Careful", 0, "src/a.cpp", 512, 1, 1, "Careful (Filename: src/a.cpp Line: 12)\n", 2},
        {"Level three error", 0, "", 2052, 0, 1, "Level three error\n", 3},
        {"Out of memory", 0, "", 0x8011, 1, 1, "Out of memory (Filename:  Line: 12)\n", 0},
    };
    for (const Case& c : cases)
    {
        SetStackTraceLogType(LogType_Error, c.errorSetting);
        SetStackTraceLogType(LogType_Exception, c.exceptionSetting);
        // Drops the previous case's print, so the size check below proves that one message makes
        // exactly one print.
        capture.Clear();
        LogMessage(c.message, c.errorNum, c.file, 12, c.mode, 0, 0, nullptr);
        ASSERT_EQ(capture.Prints().size(), 1u) << c.message;
        EXPECT_EQ(capture.Prints()[0].text, c.expected) << "mode " << c.mode;
        EXPECT_EQ(capture.Prints()[0].level, c.level) << "mode " << c.mode;
    }
}

TEST(LogModes, TypeAndConsoleLevelFromMode)
{
    struct Case
    {
        int mode;
        LogType type;
        int level;
    };
    // Type and level are worked out separately from the mode bits. 2052 is 0x800 + 4: it has the
    // type Error but keeps level 3, the level that 4 has alone. Mode 0 and mode 4 are both Log,
    // yet their levels are 0 and 3.
    const Case cases[] = {
        {1, LogType_Error, 0},         {17, LogType_Error, 0},       {512, LogType_Warning, 2},
        {4, LogType_Log, 3},           {2052, LogType_Error, 3},     {0x8011, LogType_Error, 0},
        {0x40200, LogType_Warning, 2}, {0x20100, LogType_Exception, 0}, {0x2, LogType_Assert, 1},
        {0x200000, LogType_Assert, 1}, {0x80, LogType_Warning, 2},   {0x1000, LogType_Warning, 0},
        {0x100000, LogType_Error, 0},  {0x400, LogType_Log, 3},      {0, LogType_Log, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
        EXPECT_EQ(ConsoleLevelFromMode(c.mode), c.level) << std::hex << c.mode;
    }
}

namespace
{
int s_ProviderCalls = 0;

// Fills every output with a recognisable value. The line depends on instanceID, which shows that
// the ID given to LogMessage arrives here; the full and stripped traces differ, so the printed
// text tells which one was used.
void TestProvider(const char* message, core::string& stackTrace, core::string& stripped, int errorNum, core::string& file,
                  int& line, int mode, int instanceID)
{
    ++s_ProviderCalls;
    stackTrace.assign("Full.Trace ()");
    stripped.assign("Trace ()");
    file.assign("Assets/Script.cs");
    line = 40 + instanceID;
}
} // namespace

TEST_F(LogTest, ProviderFillsTracesFileAndLineOnlyWhereTheSettingAsks)
{
    SetStackTraceProvider(&TestProvider);
    s_ProviderCalls = 0;
    LogMessage("Hello", 0, "", 12, kLogModeError, 2, 0, nullptr);
    EXPECT_EQ(s_ProviderCalls, 1);
    EXPECT_EQ(capture.Text(), "Hello\nTrace () \n(Filename: Assets/Script.cs Line: 42)\n\n");

    // Log type (setting 0) and 0x40000 do not consult it.
    capture.Clear();
    LogMessage("Plain", 0, "", 12, kLogModeLog, 0, 0, nullptr);
    LogMessage("NoTrace", 0, "", 12, kLogModeErrorNoStacktrace, 0, 0, nullptr);
    EXPECT_EQ(s_ProviderCalls, 1);
    EXPECT_EQ(capture.Text(), "Plain\nNoTrace (Filename:  Line: 12)\n");

    // A provider that yields nothing leaves plain output.
    SetStackTraceProvider(nullptr);
    capture.Clear();
    LogMessage("Hello", 0, "", 12, kLogModeError, 0, 0, nullptr);
    EXPECT_EQ(capture.Text(), "Hello (Filename:  Line: 12)\n");
}

namespace
{
// Holds the message as a string of its own, so it can be compared after the logging call has
// returned and the entry is gone.
struct Received
{
    std::string message;
    LogType type;
    bool mainThread;
    const void* userData;
};
std::vector<Received> s_Received;

// Stores a null userData, which tells its records apart from those of the callback registered with
// a pointer.
void PlainLogCallback(const LogEntry& entry, LogType type, bool mainThread)
{
    s_Received.push_back({entry.message, type, mainThread, nullptr});
}

void UserDataLogCallback(const void* userData, const LogEntry& entry, LogType type, bool mainThread)
{
    s_Received.push_back({entry.message, type, mainThread, userData});
}

void* LogFromWorker(void*)
{
    WarningString("from worker");
    return nullptr;
}
} // namespace

TEST_F(LogTest, CallbacksReceiveEntryTypeAndThreadInRegistrationOrder)
{
    s_Received.clear();
    int marker = 0;
    GetEngineCallbacks().logMessage.Register(&PlainLogCallback);
    // The callback gets the address of a local variable. TearDown clears the list before another
    // test can log through it.
    GetEngineCallbacks().logMessage.Register(&UserDataLogCallback, &marker);

    ErrorString("first");
    Thread worker;
    ASSERT_TRUE(worker.Run(&LogFromWorker, nullptr, 0, -1));
    // The worker appends to s_Received without a lock, so the list may be read only after the
    // thread has ended.
    worker.WaitForExit(false);

    // Two messages times two callbacks make four records. Records 0 and 1 belong to "first",
    // records 2 and 3 to "from worker", with the plain callback ahead of the other in both pairs.
    ASSERT_EQ(s_Received.size(), 4u);
    EXPECT_EQ(s_Received[0].message, "first");
    EXPECT_EQ(s_Received[0].type, LogType_Error);
    EXPECT_TRUE(s_Received[0].mainThread);
    EXPECT_EQ(s_Received[0].userData, nullptr);
    EXPECT_EQ(s_Received[1].userData, &marker);
    EXPECT_EQ(s_Received[2].message, "from worker");
    EXPECT_EQ(s_Received[2].type, LogType_Warning);
    EXPECT_FALSE(s_Received[2].mainThread);

    // An entry not meant for the callbacks is only printed.
    s_Received.clear();
    capture.Clear();
    // The closing false is what keeps this entry from the callbacks, although both are still
    // registered.
    LogEntry entry = {"direct", "", "", 0, "", 1, kLogModeLog, 0, 0, nullptr, false};
    LogOutput(entry);
    EXPECT_TRUE(s_Received.empty());
    EXPECT_EQ(capture.Text(), "direct\n");
}

namespace
{
// Logs from inside a log callback, one level deeper for each of two known messages. Other text
// ends the chain, so the recursion is finite.
void LoggingCallback(const LogEntry& entry, LogType, bool)
{
    if (std::string(entry.message) == "outer")
        LogString("middle");
    else if (std::string(entry.message) == "middle")
        LogString("innermost");
}
} // namespace

TEST_F(LogTest, OutputNestedTwoDeepOnOneThreadIsDropped)
{
    GetEngineCallbacks().logMessage.Register(&LoggingCallback);
    LogString("outer");
    // The callback runs before its own message is printed, so "middle" comes out ahead of "outer".
    // "innermost" would be the third level on this thread and is dropped.
    EXPECT_EQ(capture.Text(), "middle\nouter\n");
    capture.Clear();
    // Shows that the nesting count has gone back down after the dropped message: a later message
    // on the same thread prints normally.
    LogString("again");
    EXPECT_EQ(capture.Text(), "again\n");
}

TEST(Console, PrintUsesLevelFiveAndHookDecides)
{
    ConsoleCapture capture;
    ConsolePrint("%s=%d", "x", 5);
    ConsolePrintAtLevel(2, "warn %s", "y");
    ASSERT_EQ(capture.Prints().size(), 2u);
    EXPECT_EQ(capture.Prints()[0].level, kConsolePrintLevel);
    EXPECT_EQ(capture.Prints()[0].text, "x=5");
    EXPECT_EQ(capture.Prints()[1].level, 2);
    EXPECT_EQ(capture.Prints()[1].text, "warn y");
}

namespace
{
// Runs fn with the process's standard output sent to a temporary file and
// answers what was written.
template<class Fn>
std::string CaptureStdout(Fn fn)
{
    // Empties the stdio buffer first, so text printed earlier goes to the real output and not into
    // the file.
    fflush(stdout);
    FILE* file = tmpfile();
    // Keeps a second descriptor for the real output, since dup2 below closes descriptor 1 before
    // reusing it.
    int saved = dup(1);
    dup2(fileno(file), 1);
    fn();
    // Must come before descriptor 1 is restored; otherwise text still in the buffer would go to
    // the real output and be missing from the result.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file position with this stream, so after the writes the
    // position is at the end and reading has to start over.
    rewind(file);
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}
} // namespace

TEST(Console, HookAnswerDecidesWhetherStandardOutputGetsTheText)
{
    // No capture exists here, so the text takes the normal way to standard output. The next two
    // cases differ only in the hook's answer: false keeps the text back, true lets it through as
    // well as recording it.
    EXPECT_EQ(CaptureStdout([] { ConsolePrint("plain %d\n", 1); }), "plain 1\n");
    EXPECT_EQ(CaptureStdout([] {
                  ConsoleCapture capture(false);
                  ErrorString("hidden");
              }),
              "");
    EXPECT_EQ(CaptureStdout([] {
                  ConsoleCapture capture(true);
                  LogMessage("shown", 0, "", 9, kLogModeError, 0, 0, nullptr);
                  EXPECT_EQ(capture.Text(), "shown (Filename:  Line: 9)\n");
              }),
              "shown (Filename:  Line: 9)\n");
}

TEST(Console, PrintLinesSplitsAtBreaksAndCutsLongLines)
{
    struct Case
    {
        const char* text;
        int maximum;
        std::vector<std::string> lines;
    };
    const std::string longLine(1500, 'x');
    // Empty lines vanish, and \r\n counts as one break. With maximum 3, "abcdefg" becomes "abc",
    // "def" and "g", while "abc" fits exactly and leaves no empty rest. A maximum of -1 selects
    // the default of 1023 characters, so 1500 are cut into 1023 + 477; the added break is not
    // counted.
    const Case cases[] = {
        {"a\r\n\r\nb", -1, {"a\n", "b\n"}},
        {"\n\r\nfirst\nsecond\n", -1, {"first\n", "second\n"}},
        {"abcdefg\nhi", 3, {"abc\n", "def\n", "g\n", "hi\n"}},
        {"abc\ndef", 3, {"abc\n", "def\n"}},
        {"", -1, {}},
        {"\r\n", -1, {}},
        {longLine.c_str(), -1, {std::string(1023, 'x') + "\n", std::string(477, 'x') + "\n"}},
        {longLine.c_str(), 2000, {longLine + "\n"}},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture capture;
        ConsolePrintLines(c.text, c.maximum);
        std::vector<std::string> lines;
        for (const ConsoleCapture::Print& p : capture.Prints())
            lines.push_back(p.text);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}
