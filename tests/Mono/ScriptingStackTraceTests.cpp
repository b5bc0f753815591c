#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Xentra/XentraObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "tests/Mono/MonoTestAssembly.h"

namespace
{
struct Logged
{
    std::string message, stackTrace, stripped, file;
    int mode, line, instanceID;
};
std::vector<Logged> s_Logged;
std::vector<std::string> s_Console;

void Capture(const LogEntry& e, LogType, bool)
{
    s_Logged.push_back({e.message ? e.message : "", e.stackTrace ? e.stackTrace : "", e.strippedStackTrace ? e.strippedStackTrace : "",
                        e.file ? e.file : "", e.mode, e.line, e.instanceID});
}

bool CaptureConsole(int level, const char* format, va_list args)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    if (level == kConsolePrintLevel)
        s_Console.push_back(buffer);
    return false;
}

class ScriptingStackTraceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Utility = MonoTestClass("StackTraceUtility");
        ASSERT_NE(m_Utility, nullptr);
        m_Postprocess = ScriptingFindMethod(m_Utility, "PostprocessStacktrace", 2);
        m_Extractor = ScriptingFindMethod(m_Utility, "ExtractStringFromExceptionInternal", 3);
        StackTraceUtility::s_Fail = false;
        s_Logged.clear();
        s_Console.clear();
        m_PreviousHook = GetConsoleHook();
        SetConsoleHook(&CaptureConsole);
        GetEngineCallbacks().logMessage.Register(&Capture);
    }
    void TearDown() override
    {
        StackTraceUtility::s_Fail = false;
        GetEngineCallbacks().logMessage.Unregister(&Capture);
        SetConsoleHook(m_PreviousHook);
    }

    void Extract(int mode, core::string& processed, core::string& raw)
    {
        ExtractManagedStackTraceWith(m_Utility, m_Postprocess, "msg", processed, raw, 0, core::string("Game.cs"), 12, mode);
    }

    ScriptingClassPtr m_Utility = nullptr;
    ScriptingMethodPtr m_Postprocess = nullptr;
    ScriptingMethodPtr m_Extractor = nullptr;
    ConsoleHook m_PreviousHook = nullptr;
};
} // namespace

TEST_F(ScriptingStackTraceTest, HookHonoursModeBitsAndThreads)
{
    struct Case
    {
        int mode;
        const char* raw;
    } cases[] = {
        {kLogModeError, "Game.Player:Update ()\n[Game.cs line 12]"},
        {static_cast<int>(kLogModeError) | kLogModeNoFileAndLine, "Game.Player:Update ()"},
        {kLogModeErrorNoStacktrace, ""},
    };
    for (const Case& c : cases)
    {
        core::string processed, raw;
        Extract(c.mode, processed, raw);
        EXPECT_STREQ(raw.c_str(), c.raw) << c.mode;
        EXPECT_STREQ(processed.c_str(), raw.empty() ? "" : (std::string("processed:") + c.raw).c_str()) << c.mode;
    }

    // A thread that never attached gets nothing and logs nothing.
    std::string workerRaw = "unset";
    std::thread worker([&] {
        core::string processed, raw;
        Extract(kLogModeError, processed, raw);
        workerRaw = raw.c_str();
    });
    worker.join();
    EXPECT_EQ(workerRaw, "");
    EXPECT_TRUE(s_Logged.empty());
    EXPECT_TRUE(s_Console.empty());
}

TEST_F(ScriptingStackTraceTest, FailuresPrintOneLineAndLeaveTheTraceOut)
{
    StackTraceUtility::s_Fail = true;
    core::string processed("old"), raw;
    Extract(kLogModeError, processed, raw);
    EXPECT_STREQ(raw.c_str(), "");
    EXPECT_STREQ(processed.c_str(), "old");
    ASSERT_EQ(s_Console.size(), 1u);
    EXPECT_EQ(s_Console[0], "Failed to extract xentra stacktrace from Log message\n");

    s_Console.clear();
    PostprocessStackTraceWith(m_Postprocess, core::string("trace"), processed);
    EXPECT_STREQ(processed.c_str(), "old");
    ASSERT_EQ(s_Console.size(), 1u);
    EXPECT_EQ(s_Console[0], "Failed to postprocess stacktrace\n");

    PostprocessStackTraceWith(nullptr, core::string("trace"), processed);
    EXPECT_STREQ(processed.c_str(), "old");
    EXPECT_TRUE(s_Logged.empty());
}

TEST_F(ScriptingStackTraceTest, ExceptionTextIsLoggedWithPrefixAsOneEntry)
{
    ScriptingExceptionPtr e = CreateInvalidOperationException("broken %d", 3);
    ASSERT_NE(e, nullptr);
    e->stackTrace = ScriptingStringNew("Game.Player:Start ()");

    ManagedExceptionText text;
    ExtractExceptionTextWith(m_Extractor, m_Postprocess, e, text);
    EXPECT_STREQ(text.message.c_str(), "Wrapped: broken 3");
    EXPECT_STREQ(text.stackTrace.c_str(), "Game.Player:Start ()");
    EXPECT_STREQ(text.processedStackTrace.c_str(), "processed:Game.Player:Start ()");
    EXPECT_STREQ(text.file.c_str(), "currently not available on xentra");
    EXPECT_EQ(text.line, -1);

    LogManagedExceptionText(text, 42, "Error: ", true);
    ASSERT_EQ(s_Logged.size(), 1u);
    EXPECT_EQ(s_Logged[0].message, "Error: Wrapped: broken 3");
    EXPECT_EQ(s_Logged[0].mode, 0x20100);
    EXPECT_EQ(s_Logged[0].instanceID, 42);
    EXPECT_EQ(s_Logged[0].stackTrace, "processed:Game.Player:Start ()");
    EXPECT_EQ(s_Logged[0].stripped, "Game.Player:Start ()");
    EXPECT_EQ(s_Logged[0].file, "currently not available on xentra");

    s_Logged.clear();
    LogManagedExceptionText(text, 0, nullptr, false);
    EXPECT_TRUE(s_Logged.empty());
}

TEST_F(ScriptingStackTraceTest, ExtractorThatRaisesIsReportedByClassName)
{
    ScriptingExceptionPtr e = CreateInvalidOperationException("first");
    StackTraceUtility::s_Fail = true;
    ManagedExceptionText text;
    text.message = "untouched";
    ExtractExceptionTextWith(m_Extractor, m_Postprocess, e, text);
    EXPECT_STREQ(text.message.c_str(), "untouched");
    ASSERT_EQ(s_Logged.size(), 1u);
    EXPECT_EQ(s_Logged[0].message, "Couldn't extract exception string from exception (another exception of class "
                                   "'ArgumentException' was thrown while processing the stack trace)");
    EXPECT_EQ(s_Logged[0].message.find("first"), std::string::npos);
}
