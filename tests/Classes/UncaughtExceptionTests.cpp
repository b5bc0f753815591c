// An exception that leaves the program uncaught is logged with its type, its
// reason and the call stack before the process ends.
#include "Classes/UncaughtException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace
{
void ToStandardError(const char* text)
{
    std::fputs(text, stderr);
}

void Throw() noexcept(false)
{
    throw std::out_of_range("slot 7 of 3");
}

void LeaveUncaught() noexcept
{
    Throw();
}
} // namespace

TEST(UncaughtExceptionDeathTest, IsLoggedWithItsTypeReasonAndCallStack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallUncaughtExceptionHook(&ToStandardError);
            LeaveUncaught();
        },
        "Uncaught exception: std::out_of_range: slot 7 of 3\n.*\\[0x");
}
