/*
 * Checks which state changes GLInterfaceGLES passes on to GL and which it filters against its own
 * record of the current state. The fixture runs Init first, then replaces entry points with fakes
 * that log to a shared list, sets a context and empties the list. A test makes calls and takes the
 * list after each step, so a comparison covers just the calls since the last one. Some setters
 * filter repeats only once caching is on, while framebuffer binds and stencil state are compared
 * regardless. One test runs ResetState on a real context and reads the resulting state back from
 * GL.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace gl_state_cache_gles_tests
{

namespace
{
std::vector<std::string> s_Calls;

// The longest result, 0xFFFFFFFF, needs 11 bytes with its terminator and fits the buffer. A name
// of -1 is logged in this form.
std::string Hex(unsigned v)
{
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "0x%X", v);
    return buffer;
}
void Record(const std::string& call) { s_Calls.push_back(call); }

void GL_APIENTRY FakeEnable(GLenum cap) { Record("enable " + Hex(cap)); }
void GL_APIENTRY FakeDisable(GLenum cap) { Record("disable " + Hex(cap)); }
void GL_APIENTRY FakeCullFace(GLenum mode) { Record("cullFace " + Hex(mode)); }
void GL_APIENTRY FakeBindFramebuffer(GLenum target, GLuint name) { Record("bindFramebuffer " + Hex(target) + " " + Hex(name)); }
void GL_APIENTRY FakeBindVertexArray(GLuint name) { Record("bindVertexArray " + Hex(name)); }
void GL_APIENTRY FakeEnableAttrib(GLuint i) { Record("enableAttrib " + std::to_string(i)); }
void GL_APIENTRY FakeDisableAttrib(GLuint i) { Record("disableAttrib " + std::to_string(i)); }
void GL_APIENTRY FakeBindBuffer(GLenum target, GLuint name) { Record("bindBuffer " + Hex(target) + " " + std::to_string(name)); }
// The %g format drops trailing zeros, so whole numbers appear as in "1 0 0 -1".
void GL_APIENTRY FakeAttrib4fv(GLuint i, const GLfloat* v)
{
    char buffer[96];
    snprintf(buffer, sizeof(buffer), "attrib4fv %u %g %g %g %g", i, v[0], v[1], v[2], v[3]);
    Record(buffer);
}
// With a buffer bound the pointer is a byte offset into that buffer, so it is logged as a number.
void GL_APIENTRY FakeAttribPointer(GLuint i, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* p)
{
    Record("attribPointer " + std::to_string(i) + " " + std::to_string(size) + " " + Hex(type) + " " +
           std::to_string(normalized) + " " + std::to_string(stride) + " " + std::to_string((uintptr_t)p));
}
// Has no normalised flag, since this call keeps integers as integers. The different word in the
// log tells it from attribPointer.
void GL_APIENTRY FakeAttribIPointer(GLuint i, GLint size, GLenum type, GLsizei stride, const void* p)
{
    Record("attribIPointer " + std::to_string(i) + " " + std::to_string(size) + " " + Hex(type) + " " +
           std::to_string(stride) + " " + std::to_string((uintptr_t)p));
}
void GL_APIENTRY FakeDeleteFramebuffers(GLsizei, const GLuint* names) { Record("deleteFramebuffer " + Hex(names[0])); }
// Logs the index of the unit, 3 for GL_TEXTURE3, and not the enum.
void GL_APIENTRY FakeActiveTexture(GLenum unit) { Record("activeTexture " + std::to_string(unit - GL_TEXTURE0)); }
void GL_APIENTRY FakeBindTexture(GLenum target, GLuint name) { Record("bindTexture " + Hex(target) + " " + std::to_string(name)); }
void GL_APIENTRY FakeBindBufferBase(GLenum target, GLuint slot, GLuint name)
{
    Record("bindBufferBase " + Hex(target) + " " + std::to_string(slot) + " " + std::to_string(name));
}

// Tell two contexts apart in SetContext and in the binds. No GL context is created for them.
const uint64_t kContextA = 0x1000;
const uint64_t kContextB = 0x2000;

class GLStateCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AcquireTestGLContext();
        caps.gles.hasReadDrawFramebuffer = 1;
        caps.gles.hasClipDistance = 1;
        caps.gles.hasBufferBindAnyTarget = 1;
        api.Init(caps, kGLContextLevelES30);
        // These replace what Init loaded, so they must follow it. From here on the interface's
        // state calls through them are logged and no longer reach GL.
        api.glEnable = FakeEnable;
        api.glDisable = FakeDisable;
        api.glCullFace = FakeCullFace;
        api.glBindFramebuffer = FakeBindFramebuffer;
        api.glBindVertexArray = FakeBindVertexArray;
        api.glEnableVertexAttribArray = FakeEnableAttrib;
        api.glDisableVertexAttribArray = FakeDisableAttrib;
        api.glBindBuffer = FakeBindBuffer;
        api.glVertexAttrib4fv = FakeAttrib4fv;
        api.glVertexAttribPointer = FakeAttribPointer;
        api.glVertexAttribIPointer = FakeAttribIPointer;
        api.glDeleteFramebuffers = FakeDeleteFramebuffers;
        api.glActiveTexture = FakeActiveTexture;
        api.glBindTexture = FakeBindTexture;
        api.glBindBufferBase = FakeBindBufferBase;
        api.SetContext(kContextA);
        // Drops what SetContext may have logged, so a test starts with an empty list.
        s_Calls.clear();
    }

    // Empties the log while returning it. Tests also call it without using the result, to discard
    // the calls of their preparation.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(s_Calls);
        return calls;
    }

    GraphicsCaps caps;
    GLInterfaceGLES api;
};

// Lists in the checks stand in extra parentheses, because the preprocessor would otherwise split
// them at their commas.
typedef std::vector<std::string> Calls;
} // namespace

TEST_F(GLStateCache, SettersReachGLUntilCachingStarts)
{
    api.Enable(kGLEnableBlend);
    api.Enable(kGLEnableBlend);
    api.SetCullMode(0);
    api.SetCullMode(0);
    api.BindBuffer(5, 1);
    api.BindBuffer(5, 1);
    // Three setters were called twice each, and with caching off all six calls reach GL.
    EXPECT_EQ(6u, TakeCalls().size());

    // Values are recorded even while caching is off. That is why the same three calls are filtered
    // from the first one on.
    api.SetCaching(true);
    api.Enable(kGLEnableBlend);
    api.SetCullMode(0);
    api.BindBuffer(5, 1);
    EXPECT_TRUE(TakeCalls().empty());
    api.Disable(kGLEnableBlend);
    EXPECT_EQ((Calls{"disable " + Hex(GL_BLEND)}), TakeCalls());
}

TEST_F(GLStateCache, CullModes)
{
    // Puts a known start on record, culling off, before caching begins.
    api.SetCullMode(0);
    api.SetCaching(true);
    TakeCalls();
    // Mode 1 culls front faces. The face is set before culling is enabled.
    api.SetCullMode(1);
    EXPECT_EQ((Calls{"cullFace " + Hex(GL_FRONT), "enable " + Hex(GL_CULL_FACE)}), TakeCalls());
    api.SetCullMode(1);
    EXPECT_TRUE(TakeCalls().empty());
    // Culling is already enabled, so just the face changes. Going back to mode 0 disables culling
    // and leaves the face alone.
    api.SetCullMode(2);
    EXPECT_EQ((Calls{"cullFace " + Hex(GL_BACK)}), TakeCalls());
    api.SetCullMode(0);
    EXPECT_EQ((Calls{"disable " + Hex(GL_CULL_FACE)}), TakeCalls());
}

TEST_F(GLStateCache, ClipDistancesChangeOnlyTheirBits)
{
    api.SetCaching(true);
    // Bits 0 and 2 are set, so distances 0 and 2 are enabled.
    api.SetClipDistances(0b101);
    EXPECT_EQ((Calls{"enable " + Hex(GL_CLIP_DISTANCE0), "enable " + Hex(GL_CLIP_DISTANCE0 + 2)}), TakeCalls());
    // Going from 101 to 011, bit 0 stays and causes no call, bit 1 is switched on and bit 2 off.
    api.SetClipDistances(0b011);
    EXPECT_EQ((Calls{"enable " + Hex(GL_CLIP_DISTANCE0 + 1), "disable " + Hex(GL_CLIP_DISTANCE0 + 2)}), TakeCalls());
    // Without the capability the call does nothing, although bits 0 and 1 are still enabled and 0
    // would switch them off.
    caps.gles.hasClipDistance = 0;
    api.SetClipDistances(0);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(GLStateCache, ConstantVertexAttributes)
{
    struct Case
    {
        int format;
        uint64_t offset;
        const char* value;
    };
    // The offset picks a constant instead of a position in the buffer, and its meaning depends on
    // the format: offset 0 gives 0 0 -1 0 for format 0, but 0 0 0 1 for format 3.
    const Case cases[] = {{0, 0, "0 0 -1 0"}, {0, 12, "1 0 0 -1"}, {3, 0, "0 0 0 1"},
                          {3, 4, "1 0 0 0"}, {3, 8, "1 1 1 1"}, {2, 16, "0 0 0 0"}};
    for (const Case& c : cases)
    {
        // A stride of 0 asks for a constant: the array is disabled and one value is set for the
        // attribute. Caching is off, so disable and bind come again in each round.
        api.SetVertexAttribute(2, 7, c.format, 4, 0, c.offset);
        EXPECT_EQ((Calls{"disableAttrib 2", "bindBuffer " + Hex(GL_ARRAY_BUFFER) + " 7",
                         std::string("attrib4fv 2 ") + c.value}),
                  TakeCalls());
    }
}

TEST_F(GLStateCache, StreamedVertexAttributesAndTheirCache)
{
    api.SetCaching(true);
    api.SetVertexAttribute(1, 9, 2, 4, 32, 16); // unsigned byte, normalised
    EXPECT_EQ((Calls{"enableAttrib 1", "bindBuffer " + Hex(GL_ARRAY_BUFFER) + " 9",
                     "attribPointer 1 4 " + Hex(GL_UNSIGNED_BYTE) + " 1 32 16"}),
              TakeCalls());
    // An identical attribute is filtered completely, including the enable and the bind.
    api.SetVertexAttribute(1, 9, 2, 4, 32, 16);
    EXPECT_TRUE(TakeCalls().empty());
    // Buffer, stride and offset are as before, so neither enable nor bind is repeated. The new
    // format and component count need one pointer call, here the integer variant.
    api.SetVertexAttribute(1, 9, 11, 2, 32, 16); // unsigned int, integer
    EXPECT_EQ((Calls{"attribIPointer 1 2 " + Hex(GL_UNSIGNED_INT) + " 32 16"}), TakeCalls());
    // Bit 1 stands for attribute 1, so the mask is 2.
    EXPECT_EQ(1u << 1, api.GetEnabledVertexAttributes());
    api.DisableVertexAttribute(1);
    EXPECT_EQ((Calls{"disableAttrib 1"}), TakeCalls());

    ConsoleOutputCapture capture;
    // The first call is refused for its index 15, the second for its format 13. Both print a
    // message and stop before any GL call.
    api.SetVertexAttribute(15, 9, 0, 4, 16, 0);
    api.SetVertexAttribute(0, 9, 13, 4, 16, 0);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(2, capture.Count("out of range"));
}

namespace
{
void GL_APIENTRY FakeDeleteBuffers(GLsizei, const GLuint* names) { Record("deleteBuffer " + std::to_string(names[0])); }
} // namespace

TEST_F(GLStateCache, AttributesForgetADeletedBuffer)
{
    // Deleting a buffer unbinds it from the bound vertex array's attributes;
    // a buffer that gets the same name again must be bound anew.
    api.glDeleteBuffers = FakeDeleteBuffers;
    api.SetCaching(true);
    // Attributes 0 and 2 read from buffer 9, attribute 3 from buffer 5, so the delete below
    // affects two of the three.
    api.SetVertexAttribute(0, 9, 0, 3, 12, 0);
    api.SetVertexAttribute(2, 9, 0, 4, 16, 0);
    api.SetVertexAttribute(3, 5, 0, 2, 8, 0);
    TakeCalls();
    uint32_t name = 9;
    api.DeleteBuffer(name);
    TakeCalls();
    api.SetVertexAttribute(0, 9, 0, 3, 12, 0);
    api.SetVertexAttribute(2, 9, 0, 4, 16, 0);
    api.SetVertexAttribute(3, 5, 0, 2, 8, 0);
    // Attribute 0 binds buffer 9 again and attribute 2 finds it bound, so there is one bind and
    // two pointer calls. Attribute 3 is still valid and causes nothing. No enable appears, because
    // the delete leaves the arrays enabled.
    EXPECT_EQ((Calls{"bindBuffer " + Hex(GL_ARRAY_BUFFER) + " 9", "attribPointer 0 3 " + Hex(GL_FLOAT) + " 0 12 0",
                     "attribPointer 2 4 " + Hex(GL_FLOAT) + " 0 16 0"}),
              TakeCalls());
}

TEST_F(GLStateCache, FramebufferBindingsAndContexts)
{
    // The draw target is separate from the read target on this context level.
    api.BindFramebuffer(0, 5, kContextA);
    // Filtered although caching is off: framebuffer binds are compared in either mode.
    api.BindFramebuffer(0, 5, kContextA);
    EXPECT_EQ((Calls{"bindFramebuffer " + Hex(GL_DRAW_FRAMEBUFFER) + " 0x5"}), TakeCalls());

    // After a switch, 0 over 0 is skipped whatever context it names.
    api.SetContext(kContextB);
    // This 0 replaces framebuffer 5 and reaches GL. The next one names another context but is
    // filtered, which leaves one entry.
    api.BindFramebuffer(0, 0, kContextA);
    api.BindFramebuffer(0, 0, kContextB);
    EXPECT_EQ((Calls{"bindFramebuffer " + Hex(GL_DRAW_FRAMEBUFFER) + " 0x0"}), TakeCalls());

    // A name of another context reaches GL as -1.
    api.BindFramebuffer(1, 7, kContextA);
    api.SetCaching(true);
    api.BindVertexArray(3, kContextA);
    // The name is the same as before but the context is now the current one, so it is a new
    // binding and GL gets the real name 3.
    api.BindVertexArray(3, kContextB);
    EXPECT_EQ((Calls{"bindFramebuffer " + Hex(GL_READ_FRAMEBUFFER) + " 0xFFFFFFFF", "bindVertexArray 0xFFFFFFFF",
                     "bindVertexArray 0x3"}),
              TakeCalls());
    // The record keeps the name and context that were asked for, not the -1 that GL received.
    EXPECT_TRUE(api.GetFramebufferBinding(1) == (GLContextObjectGLES{7, kContextA}));
}

TEST_F(GLStateCache, DeletingTheDefaultFramebufferThatIsBoundTwice)
{
    GLContextObjectGLES framebuffer = {4, kContextA};
    api.BindFramebuffer(0, 4, kContextA);
    api.BindFramebuffer(1, 4, kContextA);
    TakeCalls();
    // The framebuffer is also passed as the default one, so falling back to it would bind a name
    // that is about to be deleted. Both targets go to 0 instead, before the delete.
    api.DeleteFramebuffer(framebuffer, framebuffer);
    EXPECT_EQ((Calls{"bindFramebuffer " + Hex(GL_DRAW_FRAMEBUFFER) + " 0x0",
                     "bindFramebuffer " + Hex(GL_READ_FRAMEBUFFER) + " 0x0", "deleteFramebuffer 0x4"}),
              TakeCalls());
    // The bindings now hold name 0 with a context value of all ones, which equals neither
    // kContextA nor kContextB.
    EXPECT_TRUE(api.GetFramebufferBinding(0) == (GLContextObjectGLES{0, ~0ull}));
    EXPECT_TRUE(api.GetFramebufferBinding(1) == (GLContextObjectGLES{0, ~0ull}));
    EXPECT_TRUE(framebuffer == (GLContextObjectGLES{kInvalidGLName, kNoEAGLContext}));

    // Deleted records and name 0 are left alone.
    api.DeleteFramebuffer(framebuffer, framebuffer);
    GLContextObjectGLES none = {0, kContextA};
    api.DeleteFramebuffer(none, framebuffer);
    EXPECT_TRUE(TakeCalls().empty());

    // Another framebuffer falls back to the default binding.
    GLContextObjectGLES other = {6, kContextA};
    const GLContextObjectGLES defaultFramebuffer = {2, kContextA};
    api.BindFramebuffer(0, 6, kContextA);
    TakeCalls();
    // Framebuffer 6 was bound for drawing alone, so just the draw target moves to the default
    // framebuffer 2 and the read target is left as it is.
    api.DeleteFramebuffer(other, defaultFramebuffer);
    EXPECT_EQ((Calls{"bindFramebuffer " + Hex(GL_DRAW_FRAMEBUFFER) + " 0x2", "deleteFramebuffer 0x6"}), TakeCalls());
}

TEST_F(GLStateCache, BufferTargetsAndSlots)
{
    api.SetCaching(true);
    // The first argument is the buffer name and the second the target index. The result is the GL
    // target that was really used.
    EXPECT_EQ((uint32_t)GL_UNIFORM_BUFFER, api.BindBuffer(3, 6));
    EXPECT_EQ((uint32_t)GL_UNIFORM_BUFFER, api.BindBuffer(3, 6)); // indexed targets are not cached here
    api.BindUniformBuffer(63, 8);
    // A repeat on the same slot is filtered, so slot 63 appears once in the log.
    api.BindUniformBuffer(63, 8);
    api.BindAtomicCounterBuffer(7, 2);
    EXPECT_EQ((Calls{"bindBuffer " + Hex(GL_UNIFORM_BUFFER) + " 3", "bindBuffer " + Hex(GL_UNIFORM_BUFFER) + " 3",
                     "bindBufferBase " + Hex(GL_UNIFORM_BUFFER) + " 63 8",
                     "bindBufferBase " + Hex(GL_ATOMIC_COUNTER_BUFFER) + " 7 2"}),
              TakeCalls());

    // Without any-target binding every bind goes to the upload target.
    caps.gles.hasBufferBindAnyTarget = 0;
    // Kind 2 makes GL_COPY_WRITE_BUFFER the upload target. Index 0 and index 1 both end up there,
    // so a caller has to go on with the returned target and not with the one it asked for.
    caps.gles.copyBufferKind = 2;
    EXPECT_EQ((uint32_t)GL_COPY_WRITE_BUFFER, api.BindBuffer(4, 0));
    EXPECT_EQ((uint32_t)GL_COPY_WRITE_BUFFER, api.UnbindBuffer(1));
    EXPECT_EQ((Calls{"bindBuffer " + Hex(GL_COPY_WRITE_BUFFER) + " 4", "bindBuffer " + Hex(GL_COPY_WRITE_BUFFER) + " 0"}),
              TakeCalls());

    int dirty = 0;
    // The user pointer carries the counter, since a lambda used as a plain function pointer cannot
    // capture it.
    api.SetVertexInputDirtyCallback([](void* user) { ++*static_cast<int*>(user); }, &dirty);
    api.BindElementArrayBuffer(12);
    api.BindElementArrayBuffer(12);
    // The second bind of buffer 12 is filtered and does not mark the vertex input dirty again.
    EXPECT_EQ(1, dirty);

    ConsoleOutputCapture capture;
    // Slot 63 was accepted above, so 64 is one too many. A negative slot and target index 10 are
    // refused too, which makes three messages.
    api.BindUniformBuffer(64, 1);
    api.BindStorageBuffer(-1, 1);
    caps.gles.hasBufferBindAnyTarget = 1;
    EXPECT_EQ(0u, api.BindBuffer(1, 10));
    EXPECT_EQ(3, capture.Count("out of range"));
}

TEST_F(GLStateCache, TexturesOnUnits)
{
    // Before a unit is selected, a texture bind reaches GL but is not recorded.
    api.BindTexture(5, GL_TEXTURE_2D);
    api.SetCaching(true);
    api.BindTextureOnUnit(3, 5, GL_TEXTURE_3D);
    // The unit already holds texture 5, and the name alone decides: the bind is filtered although
    // the target differs.
    api.BindTextureOnUnit(3, 5, GL_TEXTURE_2D);
    // Unit 3 is active since the first bind on it, so no call is made. Texture 6 is then recorded
    // for that unit.
    api.ActiveTexture(3);
    api.BindTexture(6, GL_TEXTURE_2D);
    EXPECT_EQ((Calls{"bindTexture " + Hex(GL_TEXTURE_2D) + " 5", "activeTexture 3",
                     "bindTexture " + Hex(GL_TEXTURE_3D) + " 5", "bindTexture " + Hex(GL_TEXTURE_2D) + " 6"}),
              TakeCalls());
}

TEST(GLStateCacheOnContext, ResetStateLeavesTheDefaultState)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    // The limits and capabilities are set by hand before Init and the reset make use of them.
    caps.maxTextureUnits = 16;
    caps.gles.maxAttributes = 15;
    caps.gles.hasSamplerObjects = 1;
    caps.gles.hasCopyBuffer = 1;
    caps.gles.copyBufferKind = 2;
    caps.gles.hasBufferBindAnyTarget = 1;
    caps.gles.hasVertexArrayObject = 1;
    caps.gles.hasReadDrawFramebuffer = 1;
    caps.gles.maxUniformBufferBindings = 24;
    caps.gles.maxTransformFeedbackBuffers = 4;
    GLInterfaceGLES api;
    api.Init(caps, kGLContextLevelES30);
    // Makes sure that an error found after the reset does not come from Init.
    ASSERT_TRUE(CheckGLError(api, "before reset", "", __LINE__));
    const GLContextObjectGLES vertexArray = api.CreateVertexArray();
    EXPECT_EQ(GetCurrentEAGLContext(), vertexArray.context);
    // Changes GL without telling the interface. A reset that compared with its record would miss
    // both changes, so it has to write the state unconditionally.
    api.glEnable(GL_BLEND);
    api.glActiveTexture(GL_TEXTURE5);

    api.ResetState(GLContextDefaultsGLES{{0, GetCurrentEAGLContext()}, vertexArray});
    // The reset also turns caching on, since the record and GL agree from here.
    EXPECT_TRUE(api.IsCaching());
    EXPECT_TRUE(CheckGLError(api, "reset", "", __LINE__));

    EXPECT_TRUE(api.glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(api.glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(api.glIsEnabled(GL_DITHER));
    EXPECT_FALSE(api.glIsEnabled(GL_BLEND));
    EXPECT_FALSE(api.glIsEnabled(GL_SCISSOR_TEST));
    GLint value = -1;
    api.glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(GL_BACK, value);
    api.glGetIntegerv(GL_FRONT_FACE, &value);
    // Clockwise front faces, and the depth function and unpack alignment checked below, differ
    // from the values GL starts with: GL_CCW, GL_LESS and 4.
    EXPECT_EQ(GL_CW, value);
    api.glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(GL_ALWAYS, value);
    api.glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(GL_TEXTURE0, value);
    api.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ((GLint)vertexArray.name, value);
    api.glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(1, value);
    // The record has to say the same as GL, or later calls would be filtered wrongly.
    EXPECT_TRUE(api.IsEnabledBit(kGLEnableDepthTest));
    EXPECT_FALSE(api.IsEnabledBit(kGLEnableBlend));

    // A buffer bound through the cache lands in GL, a repeat is skipped.
    GLuint buffer = 0;
    api.glGenBuffers(1, &buffer);
    api.BindBuffer(buffer, 1);
    api.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ((GLint)buffer, value);
    api.glDeleteBuffers(1, &buffer);
    // Unbinds through the interface before the direct delete, so that the record does not keep the
    // name of a deleted vertex array.
    api.BindVertexArray(0, GetCurrentEAGLContext());
    api.glDeleteVertexArrays(1, &vertexArray.name);
    EXPECT_TRUE(CheckGLError(api, "after", "", __LINE__));
}

namespace
{
void GL_APIENTRY FakeStencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask)
{
    Record("stencilFunc " + Hex(face) + " " + Hex(func) + " " + std::to_string(ref) + " " + std::to_string(mask));
}
void GL_APIENTRY FakeStencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum pass)
{
    Record("stencilOp " + Hex(face) + " " + Hex(fail) + " " + Hex(zfail) + " " + Hex(pass));
}
void GL_APIENTRY FakeStencilMask(GLuint mask) { Record("stencilMask " + std::to_string(mask)); }
} // namespace

TEST_F(GLStateCache, StencilStateIsComparedEvenWithoutCaching)
{
    api.glStencilFuncSeparate = FakeStencilFunc;
    api.glStencilOpSeparate = FakeStencilOp;
    api.glStencilMask = FakeStencilMask;
    GfxStencilState d;
    // Fields that are not set below stay 0. For the three back operations this comes out as
    // GL_KEEP.
    memset(&d, 0, sizeof(d));
    d.stencilEnable = 1;
    d.readMask = 0x0f;
    d.writeMask = 0xf0;
    d.stencilFuncFront = 3;   // equal
    d.stencilPassOpFront = 2; // replace
    d.stencilFailOpFront = 1; // zero
    d.stencilZFailOpFront = 6;
    d.stencilFuncBack = 8;
    DeviceStencilStateGLES state;
    // The GL enums are worked out once here, and SetStencilState adds the reference value per
    // call.
    ConvertStencilStateGLES(state, d);

    // The read mask 0x0f appears as 15 in both stencilFunc entries and the write mask 0xf0 as 240.
    // The reference 7 applies to both faces.
    api.SetStencilState(&state, 7);
    EXPECT_EQ((Calls{"enable " + Hex(GL_STENCIL_TEST),
                     "stencilFunc " + Hex(GL_FRONT) + " " + Hex(GL_EQUAL) + " 7 15",
                     "stencilOp " + Hex(GL_FRONT) + " " + Hex(GL_ZERO) + " " + Hex(GL_INCR_WRAP) + " " + Hex(GL_REPLACE),
                     "stencilFunc " + Hex(GL_BACK) + " " + Hex(GL_ALWAYS) + " 7 15",
                     "stencilOp " + Hex(GL_BACK) + " " + Hex(GL_KEEP) + " " + Hex(GL_KEEP) + " " + Hex(GL_KEEP),
                     "stencilMask 240"}),
              TakeCalls());
    // Caching was never turned on, yet the same state with the same reference is skipped.
    api.SetStencilState(&state, 7);
    EXPECT_TRUE(TakeCalls().empty());
    // A new reference value alone sends the whole set of six calls again, including the enable,
    // which is not filtered while caching is off.
    api.SetStencilState(&state, 8);
    EXPECT_EQ(6u, TakeCalls().size());
}

}  // namespace gl_state_cache_gles_tests

