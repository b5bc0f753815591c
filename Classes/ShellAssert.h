#pragma once
// Programming errors in the shell: logged with the method's message, then
// the process stops (the shell does not continue past a broken invariant).

[[noreturn]] void ShellAssertionFailure(const char* message);

#define ShellAssert(condition, message) \
    do { if (!(condition)) ShellAssertionFailure(message); } while (0)

// A start-up failure: prints "   <message>" on the console and ends the
// process with status 1.
[[noreturn]] void ShellStartupFailure(const char* message);
