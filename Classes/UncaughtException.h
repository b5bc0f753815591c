#pragma once
// The shell's hook for exceptions that leave the program uncaught: the
// exception is logged with its type, its reason and the call stack, then
// the handler that was installed before (or abort) ends the process.

// Installs the hook; 'log' writes one text (the line and the stack).
void InstallUncaughtExceptionHook(void (*log)(const char* text));
