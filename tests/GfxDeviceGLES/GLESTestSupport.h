#pragma once
// Shared pieces of the OpenGL ES backend tests: a headless context made
// current for a test suite, a capture of console output, and interfaces and
// devices started over the context without their start-up report.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

struct HeadlessGLContext;
struct GraphicsCaps;
class GfxDeviceGLES;
class GLInterfaceGLES;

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

// An OpenGL ES 2 context, current from MakeCurrent until it goes; the test
// context is current again afterwards.
class ScopedES2Context
{
public:
    ScopedES2Context();
    ~ScopedES2Context();
    ScopedES2Context(const ScopedES2Context&) = delete;
    ScopedES2Context& operator=(const ScopedES2Context&) = delete;
    // False when this machine has no ES 2 context.
    bool Exists() const { return m_Context != nullptr; }
    bool MakeCurrent();

private:
    HeadlessGLContext* m_Context;
};

#define REQUIRE_ES2_CONTEXT(context)                                                 \
    do                                                                               \
    {                                                                                \
        if (!(context).Exists())                                                     \
            GTEST_SKIP() << "no OpenGL ES 2 context can be created on this machine"; \
        ASSERT_TRUE((context).MakeCurrent());                                        \
    } while (0)

// The interface loaded for the ES 3.0 level, its caps filled, without the
// start-up report on the console.
void InitQuietInterfaceGLES(GLInterfaceGLES& api, GraphicsCaps& caps);
// A device initialised at the level without the start-up report on the
// console; the caller deletes it (VELMO_DELETE under kMemGfxDevice).
GfxDeviceGLES* MakeQuietDeviceGLES(int level);
// The RGBA8 texels of level 0 of a 2D GL texture, bottom row first, after
// the writes of earlier dispatches land.
std::vector<uint8_t> ReadTexturePixelsGLES(GLInterfaceGLES& api, uint32_t name, int width, int height, int level = 0);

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
