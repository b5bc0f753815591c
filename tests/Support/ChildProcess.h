#pragma once
// A program a test starts: spawned without a shell (not forked: a fork of a
// large sanitized test process copies its page tables only to exec at once,
// may be refused on a small machine, and a forked child of a process with
// threads can hang on a lock another thread held), with the test's own
// environment less or with some variables changed, and its standard output
// and error in one file. Arguments and environment are made before the
// spawn, so the child runs no code of the test's.

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProgram
{
    std::string program;                 // its path (argv[0])
    std::vector<std::string> arguments;  // after argv[0]
    // "NAME=value" entries that take the place of the test's own NAME.
    std::vector<std::string> setVariables;
    // Names of the test's variables the child does not get.
    std::vector<std::string> removedVariables;
    std::string outputFile;              // standard output and error
    bool appendOutput = false;           // else the file is written anew
};

// The child's pid, or -1 with the reason in 'error' when it could not be started.
pid_t SpawnChildProgram(const ChildProgram& child, std::string& error);
// Its wait status (see waitpid), or -1 when there is no such child.
int WaitForChildProgram(pid_t pid);
