/*
 * Keeps one record of the process arguments and answers option queries by scanning that vector on
 * demand. SetupArgv has to run first; until then the count is zero, lookups find nothing and the
 * run flags read false. It derives those flags once, through the same lookup the public queries
 * use, so reading them later costs no scan.
 */
#include "Runtime/Utilities/Argv.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct CommandLineState
{
    int argc = 0;
    const char** argv = nullptr;
    bool batchmode = false;
    bool testRun = false;
    bool automated = false;
};

CommandLineState& State()
{
    static CommandLineState state;
    return state;
}

bool IsOptionNamed(const char* element, const char* name)
{
    return element && element[0] == '-' && StrICmp(element + 1, name) == 0;
}

// Index of the first element equal to "-name", or -1.
int FindOption(const char* name)
{
    const CommandLineState& s = State();
    for (int i = 0; i < s.argc; ++i)
        if (IsOptionNamed(s.argv[i], name))
            return i;
    return -1;
}

// Accepts "-" alone and negative numbers such as "-5"; an empty element is refused and so ends a
// value list.
bool IsValue(const char* element)
{
    return element && element[0] != 0 && !IsCommandLineOption(element);
}
} // namespace

bool IsCommandLineOption(const char* element)
{
    if (element == nullptr || element[0] != '-')
        return false;
    char second = element[1];
    return second != 0 && !(second >= '0' && second <= '9');
}

void SetupArgv(int argc, const char** argv)
{
    CommandLineState& s = State();
    // A null vector forces the count to zero, which keeps the scanning loops from dereferencing
    // it.
    s.argc = argv ? argc : 0;
    s.argv = argv;
    // The lookups below read the shared state, so the count and vector have to be stored before
    // them.
    s.batchmode = HasCommandLineArgument("batchmode");
    s.testRun = HasCommandLineArgument("runTests") || HasCommandLineArgument("runEditorTests");
    s.automated = HasCommandLineArgument("automated");

    if (HasCommandLineArgument("stackTraceLogType"))
    {
        // A missing or unlisted value matches no branch and leaves the log setting as it was.
        core::string value = GetFirstValueForCommandLineArgument("stackTraceLogType");
        if (value == "None")
            SetStackTraceLogTypeAll(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetStackTraceLogTypeAll(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetStackTraceLogTypeAll(kStackTraceLogFull);
    }
}

int GetArgc()
{
    return State().argc;
}

const char** GetArgv()
{
    return State().argv;
}

bool HasCommandLineArgument(const char* name)
{
    return FindOption(name) >= 0;
}

dynamic_array<core::string> GetValuesForCommandLineArgument(const char* name)
{
    const CommandLineState& s = State();
    dynamic_array<core::string> values(kMemString);
    values.reserve(static_cast<size_t>(s.argc));
    int option = FindOption(name);
    if (option < 0)
        return values;
    // For "-size 10 -5 -name x", asking for "size" gives "10" and "-5"; "-name" stops the loop.
    for (int i = option + 1; i < s.argc && IsValue(s.argv[i]); ++i)
        values.emplace_back(s.argv[i]);
    return values;
}

core::string GetFirstValueForCommandLineArgument(const char* name)
{
    const CommandLineState& s = State();
    int option = FindOption(name);
    if (option >= 0 && option + 1 < s.argc && IsValue(s.argv[option + 1]))
        return core::string(s.argv[option + 1]);
    return core::string();
}

bool IsBatchmode()
{
    return State().batchmode;
}

void SetBatchmode(bool value)
{
    State().batchmode = value;
}

bool IsTestRun()
{
    return State().testRun;
}

bool IsAutomatedRun()
{
    return State().automated;
}

bool IsInteractiveSession()
{
    const CommandLineState& s = State();
    return !s.batchmode && !s.testRun && !s.automated;
}
