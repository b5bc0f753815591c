/*
 * Gives texture tests a real OpenGL ES 3 device with a running test runtime, reads texture levels
 * back as RGBA8 pixels and loads data files from a bundle folder. The GL context and the program
 * used for reading back are made once and kept for the whole process, while device, runtime and
 * temporary folder are new for each test. ReadBack issues raw GL calls past the device and
 * therefore ends by invalidating the state the device remembers.
 */
#include "tests/Textures/TextureGLTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Image/PNGFile.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

namespace
{
HeadlessGLContext* Context()
{
    // Created on first use only. A failed creation is kept as well, so later tests skip without
    // trying again; a context that exists is made current on every call.
    static HeadlessGLContext* context = CreateHeadlessGLContext(3);
    if (context && !MakeHeadlessGLContextCurrent(context))
        return nullptr;
    return context;
}
}

void TextureGLTest::SetUp()
{
    if (!Context())
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    ResetGfxDeviceIDCounters();
    device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    device->Init(kGLContextLevelES30);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    TestRuntimeSetup setup;
    setup.persistence = true;
    setup.registerClasses = [] {
        NamedObject::RegisterClass();
        RegisterTextureClasses();
    };
    StartTestRuntime(setup);
    // The limit is global, so a value left by an earlier test would otherwise carry over into this
    // one.
    SetMasterTextureLimit(0, false);
    // The process id keeps two runs of one test (two build trees tested at
    // once) out of each other's files.
    folder = std::string(testing::TempDir()) + "velmo_textures_" + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
             std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Drops whatever the startup logged, so that a test finds only its own messages.
    LogCapture::Clear();
}

void TextureGLTest::TearDown()
{
    // TearDown also runs after a skipped SetUp, which returned before creating the device, the
    // runtime or the folder.
    if (!device)
        return;
    // The runtime stops while the device is still set, so objects destroyed on the way can reach
    // it. The global pointers are cleared before the device they point to is deleted.
    StopTestRuntime();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    device = nullptr;
    LogCapture::End();
    // Set only if LoadDataFile moved the working directory; the process steps back out before the
    // test folder is removed.
    if (!savedDirectory.empty())
        std::filesystem::current_path(savedDirectory);
    std::filesystem::remove_all(folder);
}

namespace
{
// Vertex ids 0, 1 and 2 give p = (0, 0), (2, 0) and (0, 2), that is the corners (-1, -1), (3, -1)
// and (-1, 3). This one triangle covers the whole viewport and needs no vertex buffer.
const char* kFetchVertex = "#version 300 es\n"
                           "void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                           "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
const char* kFetchFragment = "#version 300 es\n"
                             "precision highp float; uniform highp sampler2D tex; uniform int level;\n"
                             "out vec4 color; void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), level); }\n";

// The program can be cached across tests because it belongs to the context, which outlives each
// test's device.
GLuint CompileFetchProgram(GLInterfaceGLES& api)
{
    static GLuint program = 0;
    if (program)
        return program;
    const char* sources[2] = {kFetchVertex, kFetchFragment};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    program = api.glCreateProgram();
    for (int i = 0; i < 2; ++i)
    {
        const GLuint shader = api.glCreateShader(kinds[i]);
        api.glShaderSource(shader, 1, &sources[i], nullptr);
        api.glCompileShader(shader);
        api.glAttachShader(program, shader);
    }
    api.glLinkProgram(program);
    return program;
}
}

// Level texels are fetched one by one into an RGBA8 target, so compressed
// textures (which cannot be attached for reading) read back too; cube faces
// are attached directly.
std::vector<uint8_t> TextureGLTest::ReadBack(TextureID id, int width, int height, int level, int cubeFace)
{
    GLInterfaceGLES& api = device->GetInterface();
    const GLuint name = (GLuint)device->GetNativeTexturePointer(id);
    // Without a GL texture behind the id the result is empty, which MaxChannelDifference rates as
    // 256 against any non-empty image.
    if (name == 0)
        return std::vector<uint8_t>();
    std::vector<uint8_t> pixels((size_t)width * height * 4, 0);
    const GLContextObjectGLES read = api.GetFramebufferBinding(1);
    GLuint framebuffer = 0, target = 0;
    api.glGenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(1, framebuffer, api.GetCurrentContext());
    // The six face targets have consecutive values, so 0 to 5 added to the first one selects a
    // face. A negative cubeFace selects the 2D path.
    if (cubeFace >= 0)
        api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + cubeFace, name, level);
    else
    {
        api.glGenTextures(1, &target);
        api.glBindTexture(GL_TEXTURE_2D, target);
        api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // GL_FRAMEBUFFER binds for drawing and reading at once, so the draw below fills the target
        // and glReadPixels then reads from it.
        api.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        const GLuint program = CompileFetchProgram(api);
        api.glUseProgram(program);
        api.glActiveTexture(GL_TEXTURE0);
        api.glBindTexture(GL_TEXTURE_2D, name);
        api.glUniform1i(api.glGetUniformLocation(program, "tex"), 0);
        api.glUniform1i(api.glGetUniformLocation(program, "level"), level);
        api.glViewport(0, 0, width, height);
        // Any of these left over from earlier rendering could drop or alter fragments, and the
        // result would no longer be the plain texels.
        api.glDisable(GL_BLEND);
        api.glDisable(GL_DEPTH_TEST);
        api.glDisable(GL_SCISSOR_TEST);
        api.glDisable(GL_CULL_FACE);
        api.glDisable(GL_STENCIL_TEST);
        api.glDisable(GL_RASTERIZER_DISCARD);
        api.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        api.glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    api.BindFramebuffer(1, read.name, read.context);
    api.glDeleteFramebuffers(1, &framebuffer);
    if (target)
        api.glDeleteTextures(1, &target);
    // The device would otherwise go on trusting bindings and switches that the calls above have
    // changed.
    device->InvalidateState();
    return pixels;
}

// The working directory stays in the data folder after the call. The starting directory is saved
// on the first call only, so several loads in one test still lead back to it. The bundle path
// should be absolute, since a relative one no longer resolves after the move.
bool TextureGLTest::LoadDataFile(const std::string& bundle, const char* name)
{
    // Resource files are named relative to the data folder, where the
    // player runs.
    if (savedDirectory.empty())
        savedDirectory = std::filesystem::current_path().string();
    std::filesystem::current_path(bundle + "/Data");
    const core::string path((bundle + "/Data/" + name).c_str());
    return GetPersistentManager()->LoadWholeFile(path);
}

void WriteTestPNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    ASSERT_TRUE(WritePNGFile(path.c_str(), rgba.data(), width, height, width * 4, false));
}

// Two bytes differ by at most 255, so 256 for unequal sizes exceeds any tolerance that has a
// meaning.
int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
    return worst;
}
