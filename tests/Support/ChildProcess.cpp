/*
 * Starts a program with posix_spawn and collects its wait status. The argument and environment
 * strings live in vectors of the spawning function, and the pointer arrays given to the spawn
 * point into them. A pid from a successful spawn should be waited for once, which also reaps the
 * child.
 */
#include "tests/Support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace
{
// An entry without '=' is its own name, since substr then takes the whole string.
std::string_view VariableName(std::string_view variable)
{
    return variable.substr(0, variable.find('='));
}

std::vector<std::string> ChildEnvironment(const ChildProgram& child)
{
    std::vector<std::string> variables = child.setVariables;
    for (char** e = environ; e && *e; ++e)
    {
        const std::string_view variable(*e);
        const std::string_view name = VariableName(variable);
        const auto named = [name](const std::string& entry) { return VariableName(entry) == name; };
        // Whole names are compared: setting "A=1" drops the test's "A=0" but keeps its "AB=2".
        if (std::none_of(child.setVariables.begin(), child.setVariables.end(), named) &&
            std::find(child.removedVariables.begin(), child.removedVariables.end(), name) == child.removedVariables.end())
            variables.emplace_back(variable);
    }
    return variables;
}
} // namespace

pid_t SpawnChildProgram(const ChildProgram& child, std::string& error)
{
    std::vector<std::string> arguments{child.program};
    arguments.insert(arguments.end(), child.arguments.begin(), child.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = ChildEnvironment(child);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int mode = O_WRONLY | O_CREAT | (child.appendOutput ? O_APPEND : O_TRUNC);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.outputFile.c_str(), mode, 0644);
    // Standard error is duplicated after standard output is opened, so both share one file and one
    // offset.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, child.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence strerror of the result and not of errno.
    if (spawned != 0)
    {
        error = "cannot start " + child.program + ": " + std::strerror(spawned);
        return -1;
    }
    return pid;
}

int WaitForChildProgram(pid_t pid)
{
    // waitpid reads zero and negative values as process groups or any child, so the -1 of a failed
    // spawn must not reach it.
    if (pid <= 0)
        return -1;
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}
