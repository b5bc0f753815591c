/*
 * Prints a message and ends the process, by abort or by exit with status 1.
 */
#include "Classes/ShellAssert.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstdlib>

void ShellAssertionFailure(const char* message)
{
    char buffer[1024];
    snprintf(buffer, sizeof(buffer), "Assertion failure: %s", message);
    ErrorString(buffer);
    // abort need not flush buffered streams.
    fflush(stdout);
    abort();
}

void ShellStartupFailure(const char* message)
{
    ConsolePrint("   %s\n", message);
    fflush(stdout);
    exit(1);
}
