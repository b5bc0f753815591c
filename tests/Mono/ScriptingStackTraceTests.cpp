/*
 * Runs the extraction of managed stack traces and exception texts against a managed test utility
 * class, and checks both the strings handed back and what reaches the log or the console. The
 * fixture looks up the utility's methods and captures the output; the tests pass those methods in
 * directly. The postprocess method puts "processed:" in front of a raw trace, which tells the two
 * forms apart. A static flag makes the utility raise, to reach the error paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Xentra/XentraObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "tests/Mono/MonoTestAssembly.h"
#include "tests/Support/LogCapture.h"

namespace
{
class ScriptingStackTraceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Utility = MonoTestClass("StackTraceUtility");
        ASSERT_NE(m_Utility, nullptr);
        m_Postprocess = ScriptingFindMethod(m_Utility, "PostprocessStacktrace", 2);
        m_Extractor = ScriptingFindMethod(m_Utility, "ExtractStringFromExceptionInternal", 3);
        // The flag is static and outlives a test, so it is reset here and in TearDown; left set,
        // it would make the next test's calls fail.
        StackTraceUtility::s_Fail = false;
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
    }
    void TearDown() override
    {
        StackTraceUtility::s_Fail = false;
        LogCapture::End();
    }

    // What ConsolePrint printed, kept off the console.
    static std::vector<std::string> Printed() { return LogCapture::ConsoleAtLevel(kConsolePrintLevel); }
    // Hands out the live list by reference, while Printed returns a copy made at the time of the
    // call.
    static std::vector<CapturedLog>& Logged() { return LogCapture::Entries(); }

    void Extract(int mode, core::string& processed, core::string& raw)
    {
        ExtractManagedStackTraceWith(m_Utility, m_Postprocess, "msg", processed, raw, 0, core::string("Game.cs"), 12, mode);
    }

    ScriptingClassPtr m_Utility = nullptr;
    ScriptingMethodPtr m_Postprocess = nullptr;
    ScriptingMethodPtr m_Extractor = nullptr;
};
} // namespace

TEST_F(ScriptingStackTraceTest, HookHonoursModeBitsAndThreads)
{
    // Plain error mode puts file and line on a line of their own after the trace. The second case
    // drops that part, the third leaves both outputs empty.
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
        // An empty raw trace has to give an empty processed one, not a bare "processed:" prefix.
        EXPECT_STREQ(processed.c_str(), raw.empty() ? "" : (std::string("processed:") + c.raw).c_str()) << c.mode;
    }

    // A thread that never attached gets nothing and logs nothing.
    std::string workerRaw = "unset";
    std::thread worker([&] {
        core::string processed, raw;
        Extract(kLogModeError, processed, raw);
        workerRaw = raw.c_str();
    });
    // The join has to come before workerRaw is read, as the worker writes it without a lock. It
    // starts as "unset", so an empty value also shows that the worker got past the extraction.
    worker.join();
    EXPECT_EQ(workerRaw, "");
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(Printed().empty());
}

TEST_F(ScriptingStackTraceTest, FailuresPrintOneLineAndLeaveTheTraceOut)
{
    StackTraceUtility::s_Fail = true;
    // The preset "old" tells an output left alone from one that was cleared.
    core::string processed("old"), raw;
    Extract(kLogModeError, processed, raw);
    EXPECT_STREQ(raw.c_str(), "");
    EXPECT_STREQ(processed.c_str(), "old");
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_EQ(Printed()[0], "Failed to extract xentra stacktrace from Log message\n");

    // Without this the line printed above would still count and the size check below would see
    // two.
    LogCapture::ClearConsole();
    PostprocessStackTraceWith(m_Postprocess, core::string("trace"), processed);
    EXPECT_STREQ(processed.c_str(), "old");
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_EQ(Printed()[0], "Failed to postprocess stacktrace\n");

    PostprocessStackTraceWith(nullptr, core::string("trace"), processed);
    EXPECT_STREQ(processed.c_str(), "old");
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ScriptingStackTraceTest, ExceptionTextIsLoggedWithPrefixAsOneEntry)
{
    ScriptingExceptionPtr e = CreateInvalidOperationException("broken %d", 3);
    ASSERT_NE(e, nullptr);
    // The exception is created but not thrown, so its trace is set by hand.
    e->stackTrace = ScriptingStringNew("Game.Player:Start ()");

    ManagedExceptionText text;
    ExtractExceptionTextWith(m_Extractor, m_Postprocess, e, text);
    EXPECT_STREQ(text.message.c_str(), "Wrapped: broken 3");
    EXPECT_STREQ(text.stackTrace.c_str(), "Game.Player:Start ()");
    EXPECT_STREQ(text.processedStackTrace.c_str(), "processed:Game.Player:Start ()");
    EXPECT_STREQ(text.file.c_str(), "currently not available on xentra");
    EXPECT_EQ(text.line, -1);

    LogManagedExceptionText(text, 42, "Error: ", true);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].message, "Error: Wrapped: broken 3");
    EXPECT_EQ(Logged()[0].mode, 0x20100);
    EXPECT_EQ(Logged()[0].instanceID, 42);
    // The entry takes the processed trace as its stack trace and keeps the raw one as the stripped
    // trace.
    EXPECT_EQ(Logged()[0].stackTrace, "processed:Game.Player:Start ()");
    EXPECT_EQ(Logged()[0].strippedStackTrace, "Game.Player:Start ()");
    EXPECT_EQ(Logged()[0].file, "currently not available on xentra");

    LogCapture::Clear();
    LogManagedExceptionText(text, 0, nullptr, false);
    EXPECT_TRUE(Logged().empty());

    // Without the extracting method: no text, but the fixed fields are set.
    ManagedExceptionText bare;
    ExtractExceptionTextWith(nullptr, m_Postprocess, e, bare);
    EXPECT_STREQ(bare.message.c_str(), "");
    EXPECT_STREQ(bare.stackTrace.c_str(), "");
    EXPECT_STREQ(bare.file.c_str(), "currently not available on xentra");
    EXPECT_EQ(bare.line, -1);
    EXPECT_EQ(bare.errorNum, 0);
}

TEST_F(ScriptingStackTraceTest, ExtractorThatRaisesIsReportedByClassName)
{
    ScriptingExceptionPtr e = CreateInvalidOperationException("first");
    StackTraceUtility::s_Fail = true;
    ManagedExceptionText text;
    // A failed extraction leaves the message as it was, so this text has to survive the call.
    text.message = "untouched";
    ExtractExceptionTextWith(m_Extractor, m_Postprocess, e, text);
    EXPECT_STREQ(text.message.c_str(), "untouched");
    ASSERT_EQ(Logged().size(), 1u);
    // The class named is that of the exception raised during extraction, not of the one passed in,
    // whose own message "first" does not appear in the entry.
    EXPECT_EQ(Logged()[0].message, "Couldn't extract exception string from exception (another exception of class "
                                   "'ArgumentException' was thrown while processing the stack trace)");
    EXPECT_EQ(Logged()[0].message.find("first"), std::string::npos);
}
