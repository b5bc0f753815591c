#pragma once
// Shared pieces of the OpenGL ES backend tests: a headless context made
// current for a test suite, and a capture of console output.

#include <cstdarg>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

struct HeadlessGLContext;

// Creates (once per process) and makes current an OpenGL ES 3 context;
// null when this machine has none.
HeadlessGLContext* AcquireTestGLContext();

class ConsoleOutputCapture
{
public:
    ConsoleOutputCapture();
    ~ConsoleOutputCapture();
    const std::vector<std::string>& Lines() const { return m_Lines; }
    int Count(const std::string& needle) const;

private:
    static bool Hook(int level, const char* format, va_list args);
    std::vector<std::string> m_Lines;
    ConsoleHook m_Previous;
};

// Replaces the process arguments while it lives.
struct ScopedArguments
{
    explicit ScopedArguments(const char** argv, int argc) { SetupArgv(argc, argv); }
    ~ScopedArguments()
    {
        static const char* plain[] = {"test_gfxdevice_gles"};
        SetupArgv(1, plain);
    }
};

#define REQUIRE_TEST_GL_CONTEXT()                                                   \
    do                                                                              \
    {                                                                               \
        if (AcquireTestGLContext() == nullptr)                                      \
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine"; \
    } while (0)
