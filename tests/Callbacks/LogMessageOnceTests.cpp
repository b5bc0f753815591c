/*
 * Counts the lines LogMessageOnce prints before, during and after the runtime's initialised span.
 * Repeats are dropped only in that span, where a record of message, mode and object is kept;
 * ClearLogMessageOnce empties it.
 */
#include <gtest/gtest.h>

#include "CallbackTestUtilities.h"
#include "Runtime/Callbacks/LogMessageOnce.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

TEST(LogMessageOnce, LogsEachMessageModeAndObjectOnceUntilCleared)
{
    ConsoleCaptureScope console;
    // Before the runtime initialisation every call logs.
    LogMessageOnce("early", kLogModeLog, 0);
    LogMessageOnce("early", kLogModeLog, 0);
    EXPECT_EQ(console.Text(), "early\nearly\n");

    ExecuteInitializations();
    CapturedConsole().clear();
    LogMessageOnce("missing mesh", kLogModeLog, 10);
    LogMessageOnce("missing mesh", kLogModeLog, 10);
    LogMessageOnce("missing mesh", kLogModeLog, 12);  // other object
    LogMessageOnce("missing mesh", kLogModeError, 10); // other mode
    LogMessageOnce("missing mesh!", kLogModeLog, 10); // other text
    // Five calls give four lines: only the second repeats text, mode and object together. The
    // third line, with the file suffix, is the error.
    EXPECT_EQ(console.Text(), "missing mesh\nmissing mesh\nmissing mesh (Filename:  Line: 0)\nmissing mesh!\n");

    CapturedConsole().clear();
    ClearLogMessageOnce();
    LogMessageOnce("missing mesh", kLogModeLog, 10);
    LogMessageOnce("missing mesh", kLogModeLog, 10);
    EXPECT_EQ(console.Text(), "missing mesh\n");

    // After the clean-up the record is gone and every call logs again.
    ExecuteCleanup();
    CapturedConsole().clear();
    LogMessageOnce("missing mesh", kLogModeLog, 10);
    // Clearing with no record left must do nothing, and the next call still logs.
    ClearLogMessageOnce();
    LogMessageOnce("missing mesh", kLogModeLog, 10);
    EXPECT_EQ(console.Text(), "missing mesh\nmissing mesh\n");
}
