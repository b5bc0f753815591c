/*
 * Checks draws, clears, buffers, blits, framebuffer attachments and textures of GLInterfaceGLES,
 * mostly against fakes that log the GL calls as strings. The fixture gives the interface the
 * address of its capabilities, so a test can change a capability between two calls and see another
 * path taken. Tests install further fakes for the entry points they need, clear the log after
 * their preparations and then compare it with the expected calls. The last two tests run on a real
 * context instead and query GL for levels, bindings and texture targets.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace gl_resources_gles_tests
{

namespace
{
std::vector<std::string> s_Calls;
void Record(const std::string& call) { s_Calls.push_back(call); }
// Widens to long long, so that enums, flags and signed values go through one function and print as
// plain decimal numbers.
std::string N(long long v) { return std::to_string(v); }

// The index offset is not logged, so these tests say nothing about it.
void GL_APIENTRY FakeDrawElements(GLenum mode, GLsizei count, GLenum type, const void*)
{
    Record("drawElements " + N(mode) + " " + N(count) + " " + N(type));
}
void GL_APIENTRY FakeDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void*, GLint base)
{
    Record("drawElementsBaseVertex " + N(mode) + " " + N(count) + " " + N(base));
}
void GL_APIENTRY FakeDrawArrays(GLenum mode, GLint first, GLsizei count) { Record("drawArrays " + N(mode)); }
void GL_APIENTRY FakeDrawArraysIndirect(GLenum mode, const void*) { Record("drawArraysIndirect " + N(mode)); }
// Logs nothing, so that the draw tests can compare the number of draw calls without the binds
// around them.
void GL_APIENTRY FakeBindBuffer(GLenum, GLuint) {}
void GL_APIENTRY FakeClear(GLbitfield mask) { Record("clear " + N(mask)); }
void GL_APIENTRY FakeClearColor(GLfloat, GLfloat, GLfloat, GLfloat) { Record("clearColor"); }
void GL_APIENTRY FakeClearDepthf(GLfloat) { Record("clearDepth"); }
void GL_APIENTRY FakeClearStencil(GLint s) { Record("clearStencil " + N(s)); }
void GL_APIENTRY FakeColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    Record("colorMask " + N(r) + N(g) + N(b) + N(a));
}
// Gives 256 for whatever is asked, so tile width and tile height both come out as 256.
void GL_APIENTRY FakeGetInternalformativ(GLenum, GLenum, GLenum pname, GLsizei, GLint* value)
{
    *value = 256;
}

void GL_APIENTRY FakeBindBufferBase(GLenum target, GLuint slot, GLuint name)
{
    Record("bindBufferBase " + N(target) + " " + N(slot) + " " + N(name));
}
// Logs just the first name, which is enough for deletes of a single buffer.
void GL_APIENTRY FakeDeleteBuffers(GLsizei, const GLuint* names) { Record("deleteBuffers " + N(names[0])); }
void GL_APIENTRY FakeBindFramebuffer(GLenum, GLuint name) { Record("bindFramebuffer " + N(name)); }
// Makes the bound framebuffer look like one with four samples. Other queries get 0.
void GL_APIENTRY FakeGetSamples(GLenum name, GLint* value) { *value = name == GL_SAMPLES ? 4 : 0; }
void GL_APIENTRY FakeReadBuffer(GLenum) {}
void GL_APIENTRY FakeBlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                                     GLbitfield, GLenum filter)
{
    Record("blit " + N(sx0) + "," + N(sy0) + "," + N(sx1) + "," + N(sy1) + " -> " + N(dx0) + "," + N(dy0) + "," + N(dx1) + "," +
           N(dy1) + " " + N(filter));
}

void GL_APIENTRY FakeGenFramebuffers(GLsizei, GLuint* names) { names[0] = 21; }
void GL_APIENTRY FakeDeleteFramebuffers(GLsizei, const GLuint*) {}
void GL_APIENTRY FakeDrawBuffers(GLsizei, const GLenum*) {}
// The three attachment fakes log different words, so the log shows which way a texture was
// attached and not just that it was.
void GL_APIENTRY FakeFramebufferTexture(GLenum, GLenum attachment, GLuint texture, GLint)
{
    Record("layered " + N(attachment) + " " + N(texture));
}
void GL_APIENTRY FakeFramebufferTexture2D(GLenum, GLenum attachment, GLenum, GLuint texture, GLint)
{
    Record("texture2D " + N(attachment) + " " + N(texture));
}
void GL_APIENTRY FakeFramebufferMultiview(GLenum, GLenum attachment, GLuint texture, GLint, GLint, GLsizei views)
{
    Record("multiview " + N(attachment) + " " + N(texture) + " " + N(views));
}

// Works without a context and without Init, so an entry point has to be faked before a test
// reaches it.
class FakeResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        // Init would normally be told the level, so it is filled in by hand here.
        caps.gles.level = kGLContextLevelES30;
        api.SetCaps(&caps);
        api.glDrawElements = FakeDrawElements;
        api.glDrawElementsBaseVertex = FakeDrawElementsBaseVertex;
        api.glDrawArrays = FakeDrawArrays;
        api.glDrawArraysIndirect = FakeDrawArraysIndirect;
        api.glBindBuffer = FakeBindBuffer;
        api.glClear = FakeClear;
        api.glClearColor = FakeClearColor;
        api.glClearDepthf = FakeClearDepthf;
        api.glClearStencil = FakeClearStencil;
        api.glColorMask = FakeColorMask;
        api.glGetInternalformativ = FakeGetInternalformativ;
    }
    GraphicsCaps caps;
    GLInterfaceGLES api;
};

TEST_F(FakeResources, IndexedDrawsFollowTheCapabilities)
{
    struct Case
    {
        uint8_t has32Bit, hasBaseVertex;
        int indexSize, baseVertex;
        const char* expected;
    };
    const std::string ushort = N(GL_UNSIGNED_SHORT), uint = N(GL_UNSIGNED_INT), triangles = N(GL_TRIANGLES);
    const std::string plain16 = "drawElements " + triangles + " 6 " + ushort;
    const std::string plain32 = "drawElements " + triangles + " 6 " + uint;
    const std::string based = "drawElementsBaseVertex " + triangles + " 6 5";
    // Four-byte indices without 32 bit support draw nothing and print a message. A base vertex of
    // 0 takes the plain call even where the base vertex call exists. A base vertex of 5 needs the
    // capability; without it the plain call is made and the 5 does not appear in it. The pointers
    // stay valid because the strings above outlive the table.
    const Case cases[] = {
        {0, 1, 4, 0, ""},
        {1, 1, 4, 0, plain32.c_str()},
        {1, 0, 2, 5, plain16.c_str()},
        {1, 1, 2, 5, based.c_str()},
    };
    for (const Case& c : cases)
    {
        s_Calls.clear();
        caps.has32BitIndexBuffer = c.has32Bit;
        caps.gles.hasBaseVertex = c.hasBaseVertex;
        ConsoleOutputCapture console;
        api.DrawElements(0, 0, 6, c.baseVertex, 1, c.indexSize);
        if (c.expected[0] == '\0')
        {
            EXPECT_TRUE(s_Calls.empty());
            EXPECT_EQ(1, console.Count("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call"));
        }
        else
        {
            ASSERT_EQ(1u, s_Calls.size());
            EXPECT_EQ(c.expected, s_Calls[0]);
        }
    }
}

TEST_F(FakeResources, TessellationTurnsDirectDrawsIntoPatches)
{
    // Discards the program bind, so the log holds the two draws alone.
    api.glUseProgram = [](GLuint) {};
    api.UseProgram(9, true);
    // Topology 0 gives GL_TRIANGLES in the test above, but under a tessellation program the direct
    // draw is sent as GL_PATCHES. The indirect draw keeps its topology 3, which is GL_LINES.
    api.DrawArrays(0, 0, 3, 1);
    api.DrawArraysIndirect(3, 1, 0);
    ASSERT_EQ(2u, s_Calls.size());
    EXPECT_EQ("drawArrays " + N(GL_PATCHES), s_Calls[0]);
    EXPECT_EQ("drawArraysIndirect " + N(GL_LINES), s_Calls[1]);
}

TEST_F(FakeResources, ClearsIssueOnlyWhatTheFlagsAsk)
{
    const float color[4] = {0, 0, 0, 1};
    // With just the stencil bit set, neither the clear colour nor the clear depth may be sent,
    // although both values are passed.
    api.Clear(GL_STENCIL_BUFFER_BIT, color, false, 3, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"clearStencil 3", "clear " + N(GL_STENCIL_BUFFER_BIT)}), s_Calls);
    s_Calls.clear();
    // The flag limits the clear to alpha: the mask 0001 is set first and 1111 is put back
    // afterwards. Without that last step later draws would write alpha alone.
    api.Clear(GL_COLOR_BUFFER_BIT, color, true, 0, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"colorMask 0001", "clearColor", "clear " + N(GL_COLOR_BUFFER_BIT), "colorMask 1111"}),
              s_Calls);
    s_Calls.clear();
    // Empty flags end the call before the colour mask is touched, even with the alpha flag set.
    api.Clear(0, color, true, 0, 1.0f);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(FakeResources, DeletingABufferUnbindsItFromEveryIndexedSlot)
{
    api.glBindBufferBase = FakeBindBufferBase;
    api.glDeleteBuffers = FakeDeleteBuffers;
    // Buffer 7 sits in a uniform slot and in a transform feedback slot, buffer 8 in another
    // uniform slot. Deleting 7 must clear its two slots before the delete and leave slot 2 alone.
    api.BindUniformBuffer(63, 7);
    api.BindTransformFeedbackBuffer(0, 7);
    api.BindUniformBuffer(2, 8);
    // The three binds above are preparation and do not belong to the expected log.
    s_Calls.clear();
    uint32_t name = 7;
    api.DeleteBuffer(name);
    EXPECT_EQ((std::vector<std::string>{"bindBufferBase " + N(GL_UNIFORM_BUFFER) + " 63 0",
                                        "bindBufferBase " + N(GL_TRANSFORM_FEEDBACK_BUFFER) + " 0 0", "deleteBuffers 7"}),
              s_Calls);
    EXPECT_EQ(kInvalidGLName, name);
}

TEST_F(FakeResources, UploadsUnbindTheirBufferOnlyUnderTheWorkaround)
{
    caps.gles.hasBufferBindAnyTarget = 1;
    api.SetCaching(true);
    // Replaces the silent bind of the fixture, because here the binds are what is tested.
    api.glBindBuffer = [](GLenum target, GLuint name) { Record("bindBuffer " + N(target) + " " + N(name)); };
    api.glBufferData = [](GLenum, GLsizeiptr, const void*, GLenum) { Record("bufferData"); };
    api.glBufferSubData = [](GLenum, GLintptr, GLsizeiptr, const void*) { Record("bufferSubData"); };
    const std::string bind = "bindBuffer " + N(GL_ARRAY_BUFFER) + " 4", unbind = "bindBuffer " + N(GL_ARRAY_BUFFER) + " 0";
    const char data[4] = {};

    // The first upload binds buffer 4. The second finds it recorded as bound and uploads without
    // another bind.
    api.BufferData(4, kBufferTargetArray, 4, data, GL_STATIC_DRAW);
    api.BufferSubData(4, kBufferTargetArray, 0, 4, data);
    EXPECT_EQ((std::vector<std::string>{bind, "bufferData", "bufferSubData"}), s_Calls);

    s_Calls.clear();
    // Takes effect at once, since the interface reads the fixture's capabilities through the
    // address it was given. The unbind has to reach the recorded binding too: if 4 still counted
    // as bound, BufferSubData would skip its bind and upload with no buffer bound.
    caps.gles.unbindBuffersAfterUpload = 1;
    api.BufferData(4, kBufferTargetArray, 4, data, GL_STATIC_DRAW);
    api.BufferSubData(4, kBufferTargetArray, 0, 4, data);
    // Buffer 4 is still bound from above; each upload then unbinds it.
    EXPECT_EQ((std::vector<std::string>{"bufferData", unbind, bind, "bufferSubData", unbind}), s_Calls);
}

TEST_F(FakeResources, ScaledBlitsFromMultisampledSourcesResolveThroughTheIntermediate)
{
    api.glBindFramebuffer = FakeBindFramebuffer;
    // Reports four samples, which is what makes the source count as multisampled.
    api.glGetIntegerv = FakeGetSamples;
    api.glReadBuffer = FakeReadBuffer;
    api.glBlitFramebuffer = FakeBlitFramebuffer;
    // The destination is twice as large as the source in both directions. ES does not let a plain
    // blit resolve samples and scale at the same time.
    const RectGLES source = {0, 0, 16, 16}, destination = {0, 0, 32, 32};
    const GLContextObjectGLES from = {3, 0}, to = {4, 0}, intermediate = {5, 0};
    const std::string nearest = N(GL_NEAREST), linear = N(GL_LINEAR), nicest = N(0x90BB); // the scaled-resolve filter
    struct Case
    {
        uint8_t hasBlitScaled;
        std::vector<std::string> blits;
    } cases[] = {
        {0, {"blit 0,0,16,16 -> 0,0,16,16 " + nearest, "blit 0,0,16,16 -> 0,0,32,32 " + linear}},
        {1, {"blit 0,0,16,16 -> 0,0,32,32 " + nicest}},
    };
    for (const Case& c : cases)
    {
        caps.gles.hasBlitScaled = c.hasBlitScaled;
        s_Calls.clear();
        api.BlitFramebuffer(from, 3, to, intermediate, source, destination, 0);
        std::vector<std::string> blits;
        // Keeps the entries that begin with "blit ", so the order and number of framebuffer binds
        // are left open.
        for (const std::string& call : s_Calls)
            if (call.rfind("blit ", 0) == 0)
                blits.push_back(call);
        EXPECT_EQ(c.blits, blits) << int(c.hasBlitScaled);
    }
}

// A depth array attached beside multiview colour arrays is multiview too,
// whether or not its own surface asked for it: the views must match.
TEST_F(FakeResources, DepthBesideMultiviewColourIsAttachedMultiview)
{
    api.glBindFramebuffer = FakeBindFramebuffer;
    api.glGenFramebuffers = FakeGenFramebuffers;
    api.glDeleteFramebuffers = FakeDeleteFramebuffers;
    api.glDrawBuffers = FakeDrawBuffers;
    api.glFramebufferTexture = FakeFramebufferTexture;
    api.glFramebufferTexture2D = FakeFramebufferTexture2D;
    api.glFramebufferTextureMultiviewOVR = FakeFramebufferMultiview;
    caps.gles.hasMultiview = 1;
    caps.gles.hasDrawBuffers = 1;
    // The records are found by ID in a registry that outlives this test, which is why they are
    // removed again at the end.
    const uint32_t colorID = 9101, depthID = 9102;
    TextureGLES* colorTexture = GetOrCreateTextureGLES(colorID);
    colorTexture->name = 31;
    colorTexture->target = GL_TEXTURE_2D_ARRAY;
    TextureGLES* depthTexture = GetOrCreateTextureGLES(depthID);
    depthTexture->name = 32;
    depthTexture->target = GL_TEXTURE_2D_ARRAY;
    RenderSurfaceGLES color = {}, depth = {};
    color.textureID.m_ID = colorID;
    // Dimension 5 is a 2D array, and its depth of 2 gives the two layers that appear as two views
    // in the expected calls.
    color.dimension = depth.dimension = 5;
    color.depth = depth.depth = 2;
    color.samples = depth.samples = 1;
    color.isColor = 1;
    color.format = 8;
    // Set on the colour surface alone. The depth surface gets no flag, so its multiview attachment
    // can come just from the colour beside it.
    color.flags = kSurfaceFlagMultiview;
    depth.textureID.m_ID = depthID;
    {
        // The inner scope destroys the cache before the textures it refers to leave the registry.
        FramebufferCacheGLES cache(api, nullptr);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, &color, &depth);
        s_Calls.clear();
        cache.GetOrCreateFramebuffer(setup);
        std::vector<std::string> attachments;
        for (const std::string& call : s_Calls)
            if (call.rfind("bindFramebuffer", 0) != 0)
                attachments.push_back(call);
        // Colour texture 31 and depth texture 32 are both attached with 2 views. The stencil point
        // gets texture 0, which means that nothing is attached there.
        EXPECT_EQ((std::vector<std::string>{"multiview " + N(GL_COLOR_ATTACHMENT0) + " 31 2",
                                            "multiview " + N(GL_DEPTH_ATTACHMENT) + " 32 2",
                                            "texture2D " + N(GL_STENCIL_ATTACHMENT) + " 0"}),
                  attachments);
    }
    RemoveTextureGLES(colorID);
    RemoveTextureGLES(depthID);
}

void GL_APIENTRY FakeActiveTexture(GLenum) {}
// The active unit is not part of the entry, because FakeActiveTexture logs nothing.
void GL_APIENTRY FakeBindTexture(GLenum target, GLuint name) { Record("bindTexture " + N(target) + " " + N(name)); }
void GL_APIENTRY FakeTexBuffer(GLenum, GLenum, GLuint buffer) { Record("texBuffer " + N(buffer)); }

TEST_F(FakeResources, TextureBufferSetupPutsTheActiveUnitsTextureBack)
{
    api.glActiveTexture = FakeActiveTexture;
    api.glBindTexture = FakeBindTexture;
    api.glTexBuffer = FakeTexBuffer;
    api.SetCaching(true);
    api.ActiveTexture(2);
    api.BindTexture(5, GL_TEXTURE_2D);
    // Attaching buffer 9 means binding texture 7 on the active unit, unit 2, where texture 5 is in
    // use.
    api.SetTextureBuffer(7, 49, 9);
    // The setup binds the unit's texture back itself; binding it again is
    // then filtered by the shadow.
    const std::vector<std::string> expected = {"bindTexture " + N(GL_TEXTURE_2D) + " 5",
                                               "bindTexture " + N(GL_TEXTURE_BUFFER) + " 7", "texBuffer 9",
                                               "bindTexture " + N(GL_TEXTURE_2D) + " 5"};
    ASSERT_EQ(expected, s_Calls);
    s_Calls.clear();
    api.BindTexture(5, GL_TEXTURE_2D);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(FakeResources, SparseSizesMustBeTileMultiples)
{
    int tileWidth = 0, tileHeight = 0, levels = 0;
    ConsoleOutputCapture console;
    // 512 is two tiles of 256, but 1000 is three tiles and 232 pixels over. One side that does not
    // fit is enough to refuse the texture.
    EXPECT_FALSE(api.CreateSparseTexture(GL_TEXTURE_2D, 1, 8, 1000, 512, tileWidth, tileHeight, levels));
    EXPECT_EQ(1, console.Count("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                               "256x256; trying to create texture of size 1000x512"));
}

TEST(GLResourcesOnContext, AllocationLevelsAndBindingRestore)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    GLInterfaceGLES api;
    InitQuietInterfaceGLES(api, caps);
    api.ActiveTexture(0);
    // Serves as the texture in use on unit 0, which the allocations below have to put back.
    const uint32_t previous = api.CreateTexture(GL_TEXTURE_2D, 8, 1, 1, 4, 4, 1);
    api.BindTexture(previous, GL_TEXTURE_2D);

    // Ten mips of a 4 x 4 block format: the three smallest levels of a block
    // are not allocated. ETC2 is sampled on every ES 3 context.
    const uint32_t compressed = api.GenTexture();
    // The result is the number of levels kept. From 512 down to 4 there are eight, while the 2 x 2
    // and 1 x 1 levels are smaller than a block and drop out. The highest level is then index 7,
    // and GL_TEXTURE_MAX_LEVEL has to agree with it.
    EXPECT_EQ(8, api.AllocateTexture(compressed, GL_TEXTURE_2D, 118, 10, 1, 512, 512, 1));
    GLint maxLevel = 0, bound = 0;
    // Goes past the interface, which still takes previous as bound. The same direct route puts it
    // back below, so that GL and the record agree again.
    api.glBindTexture(GL_TEXTURE_2D, compressed);
    api.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(7, maxLevel);
    api.glBindTexture(GL_TEXTURE_2D, previous);

    // Allocating again changes nothing and still restores the unit.
    EXPECT_EQ(8, api.AllocateTexture(compressed, GL_TEXTURE_2D, 118, 10, 1, 512, 512, 1));
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLint)previous, bound);

    // Deleting a texture bound on units 0 and 3 unbinds both and leaves the
    // active unit as it was.
    uint32_t doomed = api.CreateTexture(GL_TEXTURE_2D, 8, 1, 1, 2, 2, 1);
    api.BindTextureOnUnit(3, doomed, GL_TEXTURE_2D);
    api.BindTextureOnUnit(0, doomed, GL_TEXTURE_2D);
    // Selects a unit that does not hold the doomed texture, so a delete that forgets to switch
    // back from unit 0 or 3 is noticed.
    api.ActiveTexture(1);
    api.DeleteTexture(doomed);
    EXPECT_EQ(kInvalidGLName, doomed);
    GLint active = 0;
    api.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(GL_TEXTURE1, active);
    // GL answers a binding query for the active unit, so each unit has to be selected first.
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE3})
    {
        api.glActiveTexture(unit);
        api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(0, bound);
    }
    // Returns to the unit that the interface has on record before the interface is used again.
    api.glActiveTexture(GL_TEXTURE1);
    // DeleteTexture overwrites the variable it is given, and the originals are const.
    uint32_t a = previous, b = compressed;
    api.DeleteTexture(a);
    api.DeleteTexture(b);
    EXPECT_TRUE(CheckGLError(api, "allocation", "", __LINE__));
}

TEST(GLResourcesOnContext, SingleCandidateDimensionsAnswerTheirFixedTarget)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    GLInterfaceGLES api;
    InitQuietInterfaceGLES(api, caps);
    const uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, 8, 1, 1, 2, 2, 1);
    const std::pair<int, GLenum> cases[] = {{2, GL_TEXTURE_2D}, {3, GL_TEXTURE_3D}, {4, GL_TEXTURE_CUBE_MAP},
                                            {5, GL_TEXTURE_2D_ARRAY}};
    // The texture is a 2D texture in each case, yet dimension 3 answers GL_TEXTURE_3D: the
    // dimension alone decides. The second pass shows that a repeated query gives the same answer,
    // and the count of 0 below that no probe texture was needed.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases)
            EXPECT_EQ((uint32_t)c.second, api.QueryTextureTarget(c.first, texture)) << c.first;
    EXPECT_EQ(0, api.GetProbeTextureCount());
    // A dimension without a target answers 0 and raises no GL error.
    EXPECT_EQ(0u, api.QueryTextureTarget(9, texture));
    uint32_t name = texture;
    api.DeleteTexture(name);
    EXPECT_TRUE(CheckGLError(api, "probe", "", __LINE__));
}
} // namespace

}  // namespace gl_resources_gles_tests
