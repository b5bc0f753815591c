/*
 * Takes real GLSL programs and buffers through GLInterfaceGLES on a live ES 3.0 level context and
 * compares GL's own answers with what the interface reports. The fixture initialises the interface
 * and then turns caching on, so the recorded current program takes part in the tests. Programs go
 * through compile, link, use and delete in that order. Provoked failures must leave an invalid
 * name, no current program and an empty error queue. The buffer test sets up its own interfaces
 * with a capability that replaces glBindBuffer by a wrapper.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// The version directive has to come first in an ES 3.00 shader, so nothing may be put in front of
// it.
const char* kVertexSource =
    "#version 300 es\n"
    "in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
const char* kFragmentSource =
    "#version 300 es\n"
    "precision mediump float;\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0); }\n";

class GLProgramsOnContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        caps.gles.hasVertexArrayObject = 1;
        api.Init(caps, kGLContextLevelES30);
        api.SetCaching(true);
    }

    // A failed compile is recorded but does not stop the test. The caller then gets
    // kInvalidGLName, because CheckShaderCompiled overwrites the local variable.
    uint32_t Compile(int stage, const char* source)
    {
        uint32_t shader = api.CompileShader(stage, source);
        EXPECT_TRUE(api.CheckShaderCompiled(shader));
        return shader;
    }

    GraphicsCaps caps;
    GLInterfaceGLES api;
};
} // namespace

TEST_F(GLProgramsOnContext, CompileLinkUseAndDelete)
{
    uint32_t vs = Compile(kShaderStageVertex, kVertexSource);
    uint32_t fs = Compile(kShaderStageFragment, kFragmentSource);
    // The zeros are the stages between vertex and fragment that this program does without.
    uint32_t program = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
    api.LinkProgram(program);
    ASSERT_TRUE(api.CheckProgramLinked(program));
    // GL keeps a deleted shader alive while it is attached to a program, so detaching comes first.
    // The linked program no longer needs the shader objects.
    api.DetachShaders(program, vs, 0, 0, 0, fs);
    api.DeleteShader(vs);
    api.DeleteShader(fs);
    EXPECT_EQ(kInvalidGLName, vs);

    api.UseProgram(program, false);
    GLint current = 0;
    api.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((GLint)program, current);
    // The program is still current here. GL reports 0 afterwards only if the interface also
    // unbinds it, since a delete alone would leave it in use.
    api.DeleteProgram(program);
    api.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
    EXPECT_EQ(0u, api.GetCurrentProgram());
    EXPECT_EQ(kInvalidGLName, program);
    EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
}

TEST_F(GLProgramsOnContext, CompileFailurePrintsTheInfoLog)
{
    ConsoleOutputCapture capture;
    // The wording of a real info log depends on the driver, so the test asks just for some output
    // and for the absence of the fallback message.
    uint32_t shader = api.CompileShader(kShaderStageFragment, "#version 300 es\nvoid main() { this is not glsl; }\n");
    EXPECT_FALSE(api.CheckShaderCompiled(shader));
    EXPECT_EQ(kInvalidGLName, shader);
    ASSERT_FALSE(capture.Lines().empty());
    EXPECT_EQ(0, capture.Count("no infolog provided"));

    ConsoleOutputCapture refused;
    // An unknown stage and a null source are both refused with a message and the name 0. The error
    // check below shows that neither left a GL error.
    EXPECT_EQ(0u, api.CompileShader(6, kVertexSource));
    EXPECT_EQ(0u, api.CompileShader(kShaderStageVertex, nullptr));
    EXPECT_EQ(2, refused.Count("cannot compile"));
    EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
}

TEST_F(GLProgramsOnContext, LinkFailureOfTheProgramInUse)
{
    uint32_t vs = Compile(kShaderStageVertex, kVertexSource);
    uint32_t fs = Compile(kShaderStageFragment, kFragmentSource);
    uint32_t program = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
    api.LinkProgram(program);
    ASSERT_TRUE(api.CheckProgramLinked(program));
    api.UseProgram(program, false);

    // A fragment input that the vertex stage never writes makes the next
    // link fail.
    uint32_t fs2 = Compile(kShaderStageFragment,
                           "#version 300 es\n"
                           "precision mediump float;\n"
                           "in vec4 neverWritten;\n"
                           "out vec4 color;\n"
                           "void main() { color = neverWritten; }\n");
    // ES allows one shader per stage on a program, so the old fragment shader must go before the
    // new one is attached. Program and shader are passed to GL directly, and the program stays in
    // use throughout.
    api.glDetachShader(program, fs);
    api.glAttachShader(program, fs2);
    api.LinkProgram(program);
    ConsoleOutputCapture capture;
    // CheckProgramLinked overwrites program on failure, so the old name is kept for the
    // glIsProgram query.
    const uint32_t linked = program;
    EXPECT_FALSE(api.CheckProgramLinked(program));
    EXPECT_EQ(1, capture.Count("-------- GLSL link error: "));
    EXPECT_EQ(kInvalidGLName, program);
    EXPECT_EQ(0u, api.GetCurrentProgram());
    GLint current = -1;
    api.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
    PFNGLISPROGRAMPROC isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(LookupGLEntryPoint("glIsProgram"));
    ASSERT_NE(nullptr, isProgram);
    // A program that was deleted while still current would answer true here, so this shows that it
    // was unbound and really freed.
    EXPECT_FALSE(isProgram(linked));
    api.DeleteShader(vs);
    api.DeleteShader(fs2);
    api.DeleteShader(fs);
    EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
}

TEST_F(GLProgramsOnContext, ErrorCheckOnARealQueue)
{
    // An invalid capability makes GL queue one GL_INVALID_ENUM. The first check reports and
    // removes it, so the second finds the queue empty.
    api.glEnable(0x1234);
    ConsoleOutputCapture capture;
    EXPECT_FALSE(CheckGLError(api, "OPENGL NATIVE PLUG-IN ERROR", "", __LINE__));
    EXPECT_EQ(1, capture.Count("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"));
    EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
}

TEST(GLBindBufferWorkaround, ElementArrayBindsRestoreTheArrayBuffer)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    caps.gles.buggyBindElementArrayBuffer = 1;
    GLInterfaceGLES api;
    api.Init(caps, kGLContextLevelES30);
    // The looked-up entry point differs from the one in the interface, which shows that Init put
    // the wrapper in place.
    PFNGLBINDBUFFERPROC real = reinterpret_cast<PFNGLBINDBUFFERPROC>(LookupGLEntryPoint("glBindBuffer"));
    ASSERT_NE(nullptr, real);
    EXPECT_NE(real, api.glBindBuffer);

    GLuint buffers[2] = {};
    api.glGenBuffers(2, buffers);
    GLuint vao = 0;
    api.glGenVertexArrays(1, &vao);
    api.glBindVertexArray(vao);
    api.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Clears the array binding without the wrapper noticing, as a driver would that loses it on an
    // element array bind. The wrapper still remembers buffers[0] and must bind it again after the
    // next call.
    real(GL_ARRAY_BUFFER, 0);
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    GLint bound = 0;
    api.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ((GLint)buffers[0], bound);

    // A second interface wraps its own table once, never the wrapper itself.
    GLInterfaceGLES second;
    second.Init(caps, kGLContextLevelES30);
    EXPECT_EQ(api.glBindBuffer, second.glBindBuffer);
    api.glBindVertexArray(0);
    api.glDeleteVertexArrays(1, &vao);
    api.glDeleteBuffers(2, buffers);
    EXPECT_TRUE(CheckGLError(api, nullptr, "", __LINE__));
}
