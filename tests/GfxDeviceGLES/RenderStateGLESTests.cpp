/*
 * Checks that blend, depth, stencil and raster states set on a GLES device reach GL with the right
 * values, and that repeated sets cause no further calls. The fixture swaps several entry points in
 * the device's table for functions that count or record a call and then forward it, so a test can
 * check both the number of calls and the state GL reports. The counters are shared by the whole
 * file, so a test saves a count and compares against it after the next set.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// Counting stand-ins put into the device's entry-point table.
int s_ColorMasks = 0, s_BlendFuncs = 0, s_DepthFuncs = 0, s_DepthMasks = 0, s_StencilFuncs = 0, s_FrontFaces = 0;
// The last arguments are kept instead of a count, because the depth bias test checks the numbers
// themselves.
float s_OffsetFactor = 0, s_OffsetUnits = 0;
PFNGLCOLORMASKPROC s_ColorMask;
PFNGLBLENDFUNCSEPARATEPROC s_BlendFunc;
PFNGLDEPTHFUNCPROC s_DepthFunc;
PFNGLDEPTHMASKPROC s_DepthMask;
PFNGLSTENCILFUNCSEPARATEPROC s_StencilFunc;
PFNGLPOLYGONOFFSETPROC s_PolygonOffset;
PFNGLFRONTFACEPROC s_FrontFace;

// Signature and calling convention have to match the table entry, since the device calls this
// through the entry's pointer type.
void GL_APIENTRY CountColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) { ++s_ColorMasks; s_ColorMask(r, g, b, a); }
void GL_APIENTRY CountBlendFunc(GLenum a, GLenum b, GLenum c, GLenum d) { ++s_BlendFuncs; s_BlendFunc(a, b, c, d); }
void GL_APIENTRY CountDepthFunc(GLenum f) { ++s_DepthFuncs; s_DepthFunc(f); }
void GL_APIENTRY CountDepthMask(GLboolean m) { ++s_DepthMasks; s_DepthMask(m); }
void GL_APIENTRY CountStencilFunc(GLenum face, GLenum f, GLint r, GLuint m) { ++s_StencilFuncs; s_StencilFunc(face, f, r, m); }
void GL_APIENTRY RecordPolygonOffset(GLfloat factor, GLfloat units)
{
    s_OffsetFactor = factor;
    s_OffsetUnits = units;
    s_PolygonOffset(factor, units);
}
void GL_APIENTRY CountFrontFace(GLenum mode) { ++s_FrontFaces; s_FrontFace(mode); }

// Gives each test a device of its own with the counting entry points installed. They are not put
// back, because the device is deleted after the test.
class RenderStateGLES : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TEST_GL_CONTEXT();
        device = MakeQuietDeviceGLES(kGLContextLevelES30);
        GLInterfaceGLES& api = device->GetInterface();
        s_ColorMask = api.glColorMask;
        api.glColorMask = &CountColorMask;
        s_BlendFunc = api.glBlendFuncSeparate;
        api.glBlendFuncSeparate = &CountBlendFunc;
        s_DepthFunc = api.glDepthFunc;
        api.glDepthFunc = &CountDepthFunc;
        s_DepthMask = api.glDepthMask;
        api.glDepthMask = &CountDepthMask;
        s_StencilFunc = api.glStencilFuncSeparate;
        api.glStencilFuncSeparate = &CountStencilFunc;
        s_PolygonOffset = api.glPolygonOffset;
        api.glPolygonOffset = &RecordPolygonOffset;
        s_FrontFace = api.glFrontFace;
        api.glFrontFace = &CountFrontFace;
        // The counters outlive the fixture, so without this a test would start with the counts of
        // the one before.
        s_ColorMasks = s_BlendFuncs = s_DepthFuncs = s_DepthMasks = s_StencilFuncs = s_FrontFaces = 0;
    }
    void TearDown() override
    {
        // The device is still null when SetUp ended before creating it.
        if (device != nullptr)
            VELMO_DELETE(device, kMemGfxDevice);
    }

    // Gives all render targets the same mask and the same factors for colour and alpha. The zeroed
    // start leaves separateMRTBlend at 0; tests that need per-target blending set it afterwards.
    static GfxBlendState Blend(uint8_t mask, uint8_t src, uint8_t dst)
    {
        GfxBlendState blend = {};
        for (GfxRenderTargetBlendState& target : blend.renderTargets)
        {
            target.renderTargetWriteMask = mask;
            target.srcBlend = target.srcBlendAlpha = src;
            target.destBlend = target.destBlendAlpha = dst;
        }
        return blend;
    }

    GfxDeviceGLES* device = nullptr;
};
} // namespace

TEST_F(RenderStateGLES, EqualDescriptionsShareOneObjectAndRepeatedSetsAreFiltered)
{
    const GfxBlendState alpha = Blend(15, 5, 10);
    DeviceBlendState* first = device->CreateBlendState(alpha);
    EXPECT_EQ(first, device->CreateBlendState(alpha));
    device->SetBlendState(first);
    // Taken after the first set, because how many calls that set needs is not fixed beyond at
    // least one for the blend function.
    const int masks = s_ColorMasks, funcs = s_BlendFuncs;
    EXPECT_GE(funcs, 1);
    device->SetBlendState(first);
    EXPECT_EQ(masks, s_ColorMasks);
    EXPECT_EQ(funcs, s_BlendFuncs);

    // Another blend with the same factors but another mask: only the mask.
    device->SetBlendState(device->CreateBlendState(Blend(7, 5, 10)));
    EXPECT_EQ(masks + 1, s_ColorMasks);
    EXPECT_EQ(funcs, s_BlendFuncs);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // Mask 7 is 15 without bit 8, and that bit is red: red is no longer written while alpha still
    // is.
    EXPECT_FALSE(mask[0]);
    EXPECT_TRUE(mask[3]);

    // Target 0 writing nothing: the default no-colour state.
    device->SetBlendState(device->CreateBlendState(Blend(0, 5, 10)));
    // The factors are still 5 and 10, the ones that needed glBlendFuncSeparate above, so only the
    // mask of 0 can account for blending being off.
    ASSERT_NE(nullptr, device->GetCurrentBlendState());
    EXPECT_FALSE(device->GetCurrentBlendState()->gl.blendingNeeded);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Depth: only the field that changed reaches GL.
    device->SetDepthState(device->CreateDepthState(GfxDepthState{1, 4}));
    // The next description keeps function 4 and changes only the write flag from 1 to 0, so one
    // mask call and no function call is expected. The set after it repeats that description and
    // adds neither.
    const int depthFuncs = s_DepthFuncs, depthMasks = s_DepthMasks;
    device->SetDepthState(device->CreateDepthState(GfxDepthState{0, 4}));
    EXPECT_EQ(depthFuncs, s_DepthFuncs);
    EXPECT_EQ(depthMasks + 1, s_DepthMasks);
    device->SetDepthState(device->CreateDepthState(GfxDepthState{0, 4}));
    EXPECT_EQ(depthMasks + 1, s_DepthMasks);
}

TEST_F(RenderStateGLES, StencilReferenceAloneReapplies)
{
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    stencil.readMask = stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    DeviceStencilState* state = device->CreateStencilState(stencil);
    // The reference value is not part of the state object but travels to GL in the same call as
    // the function. A filter that compared only the state pointer would drop the change from 1 to
    // 2 and leave the old reference in GL.
    device->SetStencilState(state, 1);
    const int calls = s_StencilFuncs;
    device->SetStencilState(state, 1);
    EXPECT_EQ(calls, s_StencilFuncs);
    device->SetStencilState(state, 2);
    // Any increase will do, since front and back faces may be set by one call or by two.
    EXPECT_GT(s_StencilFuncs, calls);
}

// Making a context current resets its GL state; the stencil state the
// device re-applies then reaches GL again.
TEST_F(RenderStateGLES, StencilStateIsBackInGLAfterTheContextIsMadeCurrent)
{
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    stencil.readMask = stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 3; // equal
    device->SetStencilState(device->CreateStencilState(stencil), 5);
    device->SetActiveContext(kCurrentThreadContextGLES);
    // GL's initial state has the stencil test off and the function at GL_ALWAYS, so neither check
    // can pass unless the state was applied again.
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    GLint function = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &function);
    EXPECT_EQ(GL_EQUAL, function);
}

TEST_F(RenderStateGLES, GlobalDepthBiasAndForcedCulling)
{
    // The state's own bias of 2 and the global 1.5 are expected to give 3.0 units, not 3.5, so the
    // fraction does not reach GL. The slope factor stays 0.5 because the global one is 0.
    device->SetGlobalDepthBias(1.5f, 0.0f);
    const GfxRasterState biased = {2, 2, 0.5f, 1, 0, {0, 0}};
    device->SetRasterState(device->CreateRasterState(biased));
    EXPECT_EQ(0.5f, s_OffsetFactor);
    EXPECT_EQ(3.0f, s_OffsetUnits);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    device->SetGlobalDepthBias(0.0f, 0.0f);
    // With the global bias and the state's own both zero, the offset has to be disabled, not left
    // enabled with zero values.
    const GfxRasterState plain = {2, 0, 0.0f, 1, 0, {0, 0}};
    device->SetRasterState(device->CreateRasterState(plain));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));

    // A forced cull mode overrides the state's and goes away again.
    device->SetForceCullMode(0);
    // The current raster state has cull mode 2, which culls. Forcing mode 0 takes effect without
    // another SetRasterState, and -1 ends the override so that the state's own mode applies again.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(device->IsStateChanged());
    device->SetForceCullMode(-1);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(RenderStateGLES, WindingFollowsInvertCullingAndNegativeScale)
{
    GLint face = 0;
    // One flag alone gives GL_CCW and both together give GL_CW, so the second flag flips the
    // winding back. Setting either to the value it already has must not call glFrontFace.
    device->SetNegativeScaleBackface(true);
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CCW, face);
    device->SetInvertCulling(true);
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CW, face);
    const int calls = s_FrontFaces;
    device->SetInvertCulling(true);
    device->SetNegativeScaleBackface(true);
    EXPECT_EQ(calls, s_FrontFaces);
    device->SetInvertCulling(false);
    device->SetNegativeScaleBackface(false);

    // OpenGL ES has no glPolygonMode, so the request is not taken up and the getter still answers
    // false.
    device->SetWireframe(true);
    EXPECT_FALSE(device->GetWireframe());
}

// A depth state that always passes and writes nothing turns the depth test
// off (the same pixels and depth, without a depth read per fragment); any
// other state turns it back on with its own function and mask.
TEST_F(RenderStateGLES, AnAlwaysPassingDepthStateWithoutWritesTurnsTheDepthTestOff)
{
    struct Case
    {
        GfxDepthState state;
        bool testOn;
        GLenum func;
        GLboolean mask;
    };
    // In a state the first number is the write flag and the second the compare function: 2 less, 4
    // less-or-equal, 8 always. The order matters, because {0, 8} sits between the others: leaving
    // it changes function and mask together for {1, 4}, only the mask for {1, 8} and only the
    // function for {0, 4}. The last step changes the function while the test stays on.
    const Case cases[] = {
        {{0, 8}, false, GL_ALWAYS, GL_FALSE}, {{1, 4}, true, GL_LEQUAL, GL_TRUE}, {{0, 8}, false, GL_ALWAYS, GL_FALSE},
        {{1, 8}, true, GL_ALWAYS, GL_TRUE},   {{0, 8}, false, GL_ALWAYS, GL_FALSE}, {{0, 4}, true, GL_LEQUAL, GL_FALSE},
        {{0, 2}, true, GL_LESS, GL_FALSE},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        device->SetDepthState(device->CreateDepthState(c.state));
        GLint func = 0;
        GLboolean mask = GL_TRUE;
        // GL keeps function and mask while the depth test is off, so both can be checked for the
        // disabled cases too.
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(c.testOn, glIsEnabled(GL_DEPTH_TEST) == GL_TRUE) << i;
        EXPECT_EQ(static_cast<GLint>(c.func), func) << i;
        EXPECT_EQ(c.mask, mask) << i;
    }
}

// A per-target blend state reaches only the targets bound when it is set;
// targets bound later get it when it is set again, whatever the state before
// held for them.
TEST_F(RenderStateGLES, PerTargetBlendReachesTargetsBoundAfterIt)
{
    // Indexed colour masks and blend functions are not part of core OpenGL ES 3.0, so these
    // entries can be null on a working context.
    if (device->GetInterface().glColorMaski == nullptr || device->GetInterface().glBlendFuncSeparatei == nullptr)
        GTEST_SKIP() << "no per-target blending here";
    // Only the source factor varies. States made here are therefore different objects with the
    // same masks: 15 on target 0 and 0 on target 1.
    auto perTarget = [](uint8_t src) {
        GfxBlendState blend = Blend(15, src, 10);
        blend.separateMRTBlend = 1;
        blend.renderTargets[1].renderTargetWriteMask = 0;
        return blend;
    };
    // Asks GL itself, not the device, whether any channel of target 1 can be written. The array
    // starts out true, so a query that wrote nothing would not pass for a mask of 0.
    auto target1Mask = [] {
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleani_v(GL_COLOR_WRITEMASK, 1, mask);
        return mask[0] || mask[1] || mask[2] || mask[3];
    };
    RenderSurfaceBase* a = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 8, 0);
    RenderSurfaceBase* b = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 8, 0);
    RenderTargetSetup one, two;
    InitRenderTargetSetup(one, a, nullptr);
    two = one;
    two.color[1] = b;
    two.colorCount = 2;
    DeviceBlendState* first = device->CreateBlendState(perTarget(5));
    DeviceBlendState* second = device->CreateBlendState(perTarget(6));

    // Set with one target bound, then the same state again over two.
    device->SetRenderTargets(one);
    device->SetBlendState(first);
    // Only target 0 is bound, so the 0 for target 1 is not sent and GL still has its writable
    // mask.
    EXPECT_TRUE(target1Mask());
    device->SetRenderTargets(two);
    // This is the same pointer as in the set before. A filter on the pointer alone would skip it
    // and leave target 1 writable.
    device->SetBlendState(first);
    EXPECT_FALSE(target1Mask());

    // Another per-target state over one target, then one with the same
    // target-1 mask over two: target 1 is set, not taken as known.
    device->SetBlendState(device->CreateBlendState(Blend(15, 1, 0)));
    EXPECT_TRUE(target1Mask());
    device->SetRenderTargets(one);
    device->SetBlendState(first);
    device->SetRenderTargets(two);
    // When first was set with one target bound, its 0 for target 1 never reached GL. Comparing the
    // two descriptions would find equal masks and send nothing, so the number of targets the
    // earlier set covered has to count as well.
    device->SetBlendState(second);
    EXPECT_FALSE(target1Mask());

    // Blending off sets one mask for all targets, also over a per-target
    // state whose target 0 had the same mask.
    GfxBlendState opaque = Blend(15, 1, 0);
    opaque.separateMRTBlend = 1;
    device->SetBlendState(device->CreateBlendState(opaque));
    EXPECT_TRUE(target1Mask());

    // An empty setup takes both surfaces out of use before they are destroyed.
    RenderTargetSetup none;
    InitRenderTargetSetup(none, nullptr, nullptr);
    device->SetRenderTargets(none);
    device->DestroyRenderSurface(a);
    device->DestroyRenderSurface(b);
}
