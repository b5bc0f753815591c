#pragma once
// What the process knew when a managed exception went unhandled: the
// exception's type, message and stack trace, plus identity texts written at
// start-up. Kept as plain copies so that a crash handler can read them.

#include <cstddef>

enum { kCrashInformationTextCount = 3, kCrashIdentityTextCount = 2 };

struct CrashInformation
{
    bool crashed;
    const char* exceptionType;
    const char* message;
    const char* stackTrace;
    // The first text of the graphics capabilities, and the build, user and
    // device identity text ("unknown" in place of a withheld device id).
    const char* identity[kCrashIdentityTextCount];
};

const CrashInformation& GetCrashInformation();
// Stores a copy of the text (null clears it) in identity slot `index`.
void SetCrashIdentityText(int index, const char* text);

// The native side of the managed unhandled-exception handler: off the main
// thread it does nothing; on the main thread it records the three texts and
// stops the process with a trap.
void NativeUnhandledExceptionHandler(const char* exceptionType, const char* message, const char* stackTrace);
