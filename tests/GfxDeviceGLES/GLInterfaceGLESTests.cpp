/*
 * Swaps the GL entry points of a GLInterfaceGLES for fakes that log their calls as strings, so
 * that error draining, submits, compile and link checks, deletion, program caching and debug
 * labels can be checked call by call. The fixture resets the shared log, error queue and faked
 * status values before each test and installs the fakes straight on the interface, without Init. A
 * test then drives the interface and compares the log, the captured console text and the names
 * that were passed by reference. The label test also needs a real context, because it builds
 * further interfaces through Init and installs the fakes afterwards.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace gl_interface_gles_tests
{

namespace
{
// Recorded calls of the fake entry points.
std::vector<std::string> s_Calls;
// Plays the GL error queue. FakeGetError takes from the front, so what is left after a check shows
// how far the check drained it.
std::vector<GLenum> s_PendingErrors;
// Answers both the compile and the link query. The fixture resets it to 0, so a check fails unless
// the test sets it to 1.
GLint s_FakeCompileStatus = 0;
// Stays 0 throughout these tests, which is what leads a failed check to the message about a
// missing info log.
GLint s_FakeLogLength = 0;

void Record(const std::string& call) { s_Calls.push_back(call); }

// Hands out one error per call, oldest first, then GL_NO_ERROR, which is what ends a loop that
// drains the queue.
GLenum GL_APIENTRY FakeGetError()
{
    if (s_PendingErrors.empty())
        return GL_NO_ERROR;
    const GLenum error = s_PendingErrors.front();
    s_PendingErrors.erase(s_PendingErrors.begin());
    return error;
}
void GL_APIENTRY FakeFlush() { Record("flush"); }
void GL_APIENTRY FakeFinish() { Record("finish"); }
void GL_APIENTRY FakeUseProgram(GLuint p) { Record("use " + std::to_string(p)); }
void GL_APIENTRY FakeDeleteProgram(GLuint p) { Record("deleteProgram " + std::to_string(p)); }
void GL_APIENTRY FakeDeleteShader(GLuint s) { Record("deleteShader " + std::to_string(s)); }
void GL_APIENTRY FakeGetShaderiv(GLuint, GLenum pname, GLint* value)
{
    *value = pname == GL_COMPILE_STATUS ? s_FakeCompileStatus : s_FakeLogLength;
}
void GL_APIENTRY FakeGetProgramiv(GLuint, GLenum pname, GLint* value)
{
    *value = pname == GL_LINK_STATUS ? s_FakeCompileStatus : s_FakeLogLength;
}
// Appends the text up to its terminator and logs the length as passed, so a length of -1 or 0
// shows up in the log unchanged.
void GL_APIENTRY FakeObjectLabel(GLenum type, GLuint name, GLsizei length, const GLchar* text)
{
    Record("label " + std::to_string(type) + " " + std::to_string(name) + " " + std::to_string(length) + " " + text);
}
void GL_APIENTRY FakeLabelObjectEXT(GLenum type, GLuint name, GLsizei length, const GLchar* text)
{
    Record("labelEXT " + std::to_string(type) + " " + std::to_string(name) + " " + std::to_string(length) + " " + text);
}
void GL_APIENTRY FakeDebugMessageInsert(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* text)
{
    Record("marker " + std::to_string(source) + " " + std::to_string(type) + " " + std::to_string(id) + " " +
           std::to_string(severity) + " " + std::to_string(length) + " " + text);
}

class FakeGLInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_PendingErrors.clear();
        s_FakeCompileStatus = 0;
        s_FakeLogLength = 0;
        api.SetCaps(&caps);
        api.glGetError = FakeGetError;
        api.glFlush = FakeFlush;
        api.glFinish = FakeFinish;
        api.glUseProgram = FakeUseProgram;
        api.glDeleteProgram = FakeDeleteProgram;
        api.glDeleteShader = FakeDeleteShader;
        api.glGetShaderiv = FakeGetShaderiv;
        api.glGetProgramiv = FakeGetProgramiv;
        api.glObjectLabel = FakeObjectLabel;
        api.glLabelObjectEXT = FakeLabelObjectEXT;
        api.glDebugMessageInsert = FakeDebugMessageInsert;
    }

    // Declared before api, so it is destroyed after the interface that was given its address.
    GraphicsCaps caps;
    GLInterfaceGLES api;
};
} // namespace

TEST_F(FakeGLInterface, ErrorCheckReportsElevenErrorsAndLeavesTheRest)
{
    // The two codes alternate, and both texts begin with GL_, so one search string counts them
    // together.
    for (int i = 0; i < 15; ++i)
        s_PendingErrors.push_back(i % 2 ? GL_INVALID_ENUM : GL_OUT_OF_MEMORY);
    ConsoleOutputCapture capture;
    EXPECT_FALSE(CheckGLError(api, "PREFIX", "file.cpp", 7));
    // Ten errors are within the limit, and the eleventh is still reported before the stop message.
    // Of the 15 queued, 15 - 11 = 4 stay in the queue.
    EXPECT_EQ(11, capture.Count("PREFIX: GL_"));
    EXPECT_EQ(1, capture.Count("GLES: error count exceeds 10, stop reporting errors"));
    EXPECT_EQ(4u, s_PendingErrors.size());
}

TEST_F(FakeGLInterface, ErrorCheckTexts)
{
    struct Case
    {
        GLenum error;
        const char* prefix;
        const char* text;
    };
    // A null prefix is allowed and leaves just the error text. A code without a text of its own
    // still counts as an error.
    const Case cases[] = {
        {GL_INVALID_VALUE, nullptr, "GL_INVALID_VALUE: Numeric argument out of range"},
        {GL_INVALID_OPERATION, "P", "P: GL_INVALID_OPERATION: Operation illegal in current state"},
        {GL_STACK_UNDERFLOW_KHR, nullptr, "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
        {GL_INVALID_FRAMEBUFFER_OPERATION, nullptr,
         "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
        {0x1234, nullptr, "Unknown error"},
    };
    for (const Case& c : cases)
    {
        // Replaces the whole queue with a single error, so exactly one report is due per case.
        s_PendingErrors.assign(1, c.error);
        ConsoleOutputCapture capture;
        EXPECT_FALSE(CheckGLError(api, c.prefix, "", 1));
        EXPECT_EQ(1, capture.Count(c.text)) << c.text;
    }
    EXPECT_TRUE(CheckGLError(api, nullptr, "", 1));
    // Without an entry point the check succeeds and touches nothing, so the queued error is still
    // there afterwards.
    api.glGetError = nullptr;
    s_PendingErrors.assign(1, GL_INVALID_ENUM);
    EXPECT_TRUE(CheckGLError(api, nullptr, "", 1));
    EXPECT_EQ(1u, s_PendingErrors.size());
}

TEST_F(FakeGLInterface, SubmitModes)
{
    // Mode 0 flushes and mode 1 finishes. Other values, here 2 and -1, are ignored without a GL
    // call.
    api.Submit(0);
    api.Submit(1);
    api.Submit(2);
    api.Submit(-1);
    EXPECT_EQ((std::vector<std::string>{"flush", "finish"}), s_Calls);
}

TEST_F(FakeGLInterface, CompileFailureWithoutInfoLog)
{
    uint32_t shader = 12;
    ConsoleOutputCapture capture;
    // Status and log length are both 0 here. The failed shader is deleted and the caller's
    // variable is overwritten, so the dead name cannot be used again.
    EXPECT_FALSE(api.CheckShaderCompiled(shader));
    EXPECT_EQ(kInvalidGLName, shader);
    EXPECT_EQ(1, capture.Count("GLSL compilation failed, no infolog provided"));
    EXPECT_EQ((std::vector<std::string>{"deleteShader 12"}), s_Calls);

    s_FakeCompileStatus = 1;
    shader = 13;
    EXPECT_TRUE(api.CheckShaderCompiled(shader));
    EXPECT_EQ(13u, shader);
}

TEST_F(FakeGLInterface, LinkFailureWithoutInfoLogOfTheCurrentProgram)
{
    api.SetCaching(true);
    api.UseProgram(9, false);
    // Drops the "use 9" entry, so the log compared below holds just what the link check does.
    s_Calls.clear();
    uint32_t program = 9;
    ConsoleOutputCapture capture;
    // Program 9 is current, so it has to be replaced by 0 before the delete. GL merely flags a
    // program in use for deletion and keeps it alive until it is no longer current.
    EXPECT_FALSE(api.CheckProgramLinked(program));
    EXPECT_EQ(1, capture.Count("-------- GLSL link failed, no info log provided."));
    EXPECT_EQ((std::vector<std::string>{"use 0", "deleteProgram 9"}), s_Calls);
    EXPECT_EQ(0u, api.GetCurrentProgram());
    EXPECT_EQ(kInvalidGLName, program);
}

TEST_F(FakeGLInterface, DeletingNamesThatAreNoObjects)
{
    // Neither value names an object, so no delete may reach GL. The shader variable still ends up
    // as kInvalidGLName, even when it started as 0.
    for (uint32_t name : {0u, kInvalidGLName})
    {
        uint32_t program = name, shader = name;
        api.DeleteProgram(program);
        api.DeleteShader(shader);
        EXPECT_EQ(kInvalidGLName, shader);
    }
    EXPECT_TRUE(s_Calls.empty());

    uint32_t program = 4;
    api.DeleteProgram(program);
    EXPECT_EQ((std::vector<std::string>{"deleteProgram 4"}), s_Calls);
    EXPECT_EQ(kInvalidGLName, program);
}

TEST_F(FakeGLInterface, UseProgramSkipsRepeatsOnlyWhileCaching)
{
    api.UseProgram(3, false);
    // Caching is off, so the repeat reaches GL as well, and its tessellation flag replaces the
    // earlier one.
    api.UseProgram(3, true);
    EXPECT_EQ(2u, s_Calls.size());
    EXPECT_TRUE(api.CurrentProgramHasTessellation());
    api.SetCaching(true);
    // With caching on, the call returns early because program 3 is already current. Its flag is
    // dropped too, so the program still counts as tessellated although false was passed.
    api.UseProgram(3, false);
    EXPECT_EQ(2u, s_Calls.size());
    EXPECT_TRUE(api.CurrentProgramHasTessellation());
}

TEST_F(FakeGLInterface, LabelsAndMarkersFollowCapabilities)
{
    // The capabilities are as constructed, so neither call may reach an entry point even though
    // the fakes are installed.
    api.SetObjectLabel(kGLObjectLabelProgram, 5, "none");
    api.InsertDebugMarker("none");
    EXPECT_TRUE(s_Calls.empty());

    // The label types come from the tables that Init builds on a context.
    REQUIRE_TEST_GL_CONTEXT();
    struct Variant
    {
        bool khr;
        int kind;
        std::string expected;
    };
    // The two extensions mark a null-terminated text differently: the KHR call takes a length of
    // -1, the EXT call a length of 0. The shader type also has its own enum, GL_SHADER_OBJECT_EXT,
    // in the EXT variant.
    const Variant variants[] = {
        {true, kGLObjectLabelProgram, "label " + std::to_string(GL_PROGRAM) + " 5 -1 text"},
        {false, kGLObjectLabelShader, "labelEXT " + std::to_string(GL_SHADER_OBJECT_EXT) + " 5 0 text"},
        {true, kGLObjectLabelFramebuffer, "label " + std::to_string(GL_FRAMEBUFFER) + " 5 -1 text"},
    };
    for (const Variant& v : variants)
    {
        GraphicsCaps labelled;
        labelled.gles.hasDebugLabel = 1;
        labelled.gles.hasDebugKHR = v.khr;
        labelled.gles.hasDebugMessageInsert = 1;
        GLInterfaceGLES rebuilt;
        // Init loads the real entry points, so the fakes have to be put in after it.
        rebuilt.Init(labelled, kGLContextLevelES30);
        rebuilt.glObjectLabel = FakeObjectLabel;
        rebuilt.glLabelObjectEXT = FakeLabelObjectEXT;
        rebuilt.glDebugMessageInsert = FakeDebugMessageInsert;
        s_Calls.clear();
        rebuilt.SetObjectLabel(v.kind, 5, "text");
        rebuilt.InsertDebugMarker("hello");
        ASSERT_EQ(2u, s_Calls.size());
        EXPECT_EQ(v.expected, s_Calls[0]);
        EXPECT_EQ("marker " + std::to_string(GL_DEBUG_SOURCE_APPLICATION) + " " + std::to_string(GL_DEBUG_TYPE_OTHER) +
                      " 0 " + std::to_string(GL_DEBUG_SEVERITY_NOTIFICATION) + " -1 hello",
                  s_Calls[1]);
    }
}

}  // namespace gl_interface_gles_tests
