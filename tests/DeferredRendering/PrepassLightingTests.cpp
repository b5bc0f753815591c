// The light pre-pass path through whole camera renders: normals and depth
// first, every light into the light buffer, then the objects again reading
// it; the result agrees with the forward loop within the rounding of the
// normals and the light buffer.

#include <algorithm>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/PrepassRenderLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/DeferredRendering/DeferredSceneSupport.h"

namespace
{
using PrepassLightingTest = DeferredSceneTest;
}

TEST_F(PrepassLightingTest, ForwardAndPrepassAgreeForEachLightKind)
{
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    struct Case
    {
        const char* name;
        int type;
        Vector3f position;
        Quaternionf rotation;
        float range;
        int marked;
    } const cases[] = {
        {"directional", kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(60, 30, 0), 10.0f, 0},
        {"point", kLightPoint, Vector3f(2, 2, 1), DeferredEuler(0, 0, 0), 5.0f, 1},
        {"spot", kLightSpot, Vector3f(-3, 5, -3), DeferredEuler(80, 0, 0), 9.0f, 1},
        // Crossing the near plane: inside out, unmarked.
        {"camera inside", kLightPoint, Vector3f(0, 9, 0), DeferredEuler(0, 0, 0), 12.0f, 0},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeSceneLight(c.type, c.position, c.rotation, c.range);
        const std::vector<uint8_t> forward = Render(1);
        m_Camera->SetRenderingPathSetting(2);
        ASSERT_EQ(2, m_Camera->GetRenderingPath()) << "the device runs the light pre-pass";
        GetDeferredLightStats() = DeferredLightStats();
        GetPrepassStats() = PrepassStats();
        const std::vector<uint8_t> prepass = Render(2);
        EXPECT_EQ(1, GetDeferredLightStats().lightsDrawn) << c.name;
        EXPECT_EQ(c.marked, GetDeferredLightStats().marked) << c.name;
        EXPECT_TRUE(GetPrepassStats().lightBuffer) << c.name;
        EXPECT_EQ(2, GetPrepassStats().baseDraws) << c.name << ": floor and block";
        EXPECT_EQ(2, GetPrepassStats().finalDraws) << c.name;
        EXPECT_EQ(0, GetPrepassStats().baseDepthDraws) << c.name << ": the camera's own depth serves";
        int where = -1;
        const int worst = MaxDifference(forward, prepass, where);
        EXPECT_LE(worst, 4) << c.name << ": pixel " << where % kSize << ", " << where / kSize << " forward "
                            << int(forward[where * 4]) << " pre-pass " << int(prepass[where * 4]);
        size_t lit = 0;
        for (size_t i = 0; i < forward.size(); i += 4)
            if (forward[i] > forward[lit])
                lit = i;
        EXPECT_GT(prepass[lit], 255.0f * kAlbedo * kAmbient + 5) << c.name;
        light->SetEnabled(false);
    }
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}

TEST_F(PrepassLightingTest, WithoutLightsOrLightingShaderTheFloorKeepsItsAmbient)
{
    // No visible light: the small stand-in buffer reads as no light.
    GetPrepassStats() = PrepassStats();
    const std::vector<uint8_t> dark = Render(2);
    EXPECT_TRUE(GetPrepassStats().fakeLightBuffer);
    EXPECT_FALSE(GetPrepassStats().lightBuffer);
    const size_t floor = FloorPixel(-3, -3);
    EXPECT_NEAR(255.0f * kAlbedo * kAmbient, dark[floor], 2.0f);
    EXPECT_EQ(255, dark[(static_cast<size_t>(1) * kSize + 1) * 4 + 2]) << "sky blue";

    // A lighting shader that cannot be had: no light is drawn, the final
    // pass reads the built-in white texture (no light in the encoding).
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Graphics->m_LegacyDeferred.m_Shader.instanceID = 0;
    GetPrepassStats() = PrepassStats();
    GetDeferredLightStats() = DeferredLightStats();
    const std::vector<uint8_t> unlit = Render(2);
    EXPECT_TRUE(GetPrepassStats().noMaterial);
    EXPECT_EQ(0, GetDeferredLightStats().lightsDrawn);
    EXPECT_NEAR(255.0f * kAlbedo * kAmbient, unlit[floor], 2.0f);
}

// A light mixed in mode 1 (bake state 1) lights only the pixels of
// dynamically lit objects (stencil bit 6): a lightmapped block's top stays
// as the light leaves it, the floor beside it is lit.
TEST_F(PrepassLightingTest, AMixedLightOfBakeState1LightsOnlyDynamicObjects)
{
    MeshRenderer* block = MakeBox("Lightmapped", Vector3f(2, 0.5f, 2), Vector3f(2, 1, 2), false);
    block->SetLightmapIndex(0);
    Light* light = MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    const size_t top = FloorPixel(2, 2, 1.0f), floor = FloorPixel(-3, -3);
    const std::vector<uint8_t> realtime = Render(2);
    LightBakingOutput& baking = light->GetWritableLightData().m_BakingOutput;
    baking.isBaked = true;
    baking.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    baking.lightmapBakeMode.mixedLightingMode = 1;
    const std::vector<uint8_t> mixed = Render(2);
    EXPECT_NEAR(realtime[floor], mixed[floor], 2.0f) << "the floor is lit by both";
    EXPECT_GT(mixed[floor], 255.0f * kAlbedo * kAmbient + 60);
    EXPECT_LT(mixed[top] + 60, realtime[top]) << "the lightmapped top loses the light";
}

TEST_F(PrepassLightingTest, ObjectsWithoutAPrepassAreDrawnForward)
{
    MeshRenderer* block = MakeBox("Unlit", Vector3f(0, 1, 0), Vector3f(2, 2, 2), false);
    block->SetMaterialAt(ColorMaterial(0, 1, 0)->GetInstanceID(), 0);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    GetPrepassStats() = PrepassStats();
    const std::vector<uint8_t> pixels = Render(2);
    EXPECT_EQ(1, GetPrepassStats().baseDraws) << "the floor only";
    const size_t top = FloorPixel(0, 0, 2.0f);
    EXPECT_EQ(0, pixels[top]);
    EXPECT_EQ(255, pixels[top + 1]) << "the unlit block";
    EXPECT_NEAR(255.0f * kAlbedo * (kAmbient + 1.0f), pixels[FloorPixel(-4, -4)], 3.0f);
}

// The stencil reference a base pass declares joins the marks the loop
// writes: here the bit of the one layer the light excludes, so the light
// leaves the floor dark, as it would a floor on that layer.
TEST_F(PrepassLightingTest, ABasePassStencilReferenceJoinsTheLoopsMarks)
{
    ShaderLabShader* standard = BuiltinShader("Standard")->GetShaderLabShader();
    ASSERT_NE(nullptr, standard);
    const int sub = standard->m_PathSubShader[3];
    ASSERT_GE(sub, 0);
    ShaderPass* basePass = nullptr;
    for (ShaderPass* pass : standard->m_SubShaders[static_cast<size_t>(sub)]->m_Passes)
        if (pass->GetLightMode() == 6)
            basePass = pass;
    ASSERT_NE(nullptr, basePass);
    Light* light = MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    light->SetCullingMask(~(1u << 5));
    const size_t floor = FloorPixel(-3, -3);
    const float lit = 255.0f * kAlbedo * (kAmbient + 1.0f), dark = 255.0f * kAlbedo * kAmbient;
    EXPECT_NEAR(lit, Render(2)[floor], 3.0f) << "no reference of the pass's own";

    // The one excluded layer has stencil bit 3.
    StateValue& ref = basePass->m_State.m_StencilRef;
    const StateValue saved = ref;
    ref.property = -1;
    ref.value = 8.0f;
    const std::vector<uint8_t> marked = Render(2);
    ref = saved;
    EXPECT_NEAR(dark, marked[floor], 3.0f);
    EXPECT_NEAR(lit, Render(2)[floor], 3.0f) << "the reference gone again";
}

// The final pass sends each object's light probe proxy volume record, as
// the forward and G-buffer passes do: here the floor's, which has none, so
// what the device held before the frame is replaced by the "none" record.
TEST_F(PrepassLightingTest, TheFinalPassSendsTheObjectsProxyVolumeRecord)
{
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const Vector4f stale(7, 7, 7, 7);
    SetBuiltinVector(b.probeVolumeParams, stale);
    SetBuiltinVector(b.probeVolumeSizeInv, stale);
    GetPrepassStats() = PrepassStats();
    Render(2);
    ASSERT_EQ(1, GetPrepassStats().finalDraws);
    EXPECT_EQ(Vector4f(0, 1, 1, 0), GetBuiltinVector(b.probeVolumeParams));
    EXPECT_EQ(Vector4f(1, 1, 1, 0), GetBuiltinVector(b.probeVolumeSizeInv));
}

// An area light is no quad light: "_LightAsQuad" is 0 and the camera's
// projection stays; its shape is the quad over its screen rectangle, with
// no volume marking.
TEST_F(PrepassLightingTest, AnAreaLightKeepsTheCameraProjection)
{
    Light* light = MakeSceneLight(kLightArea, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    ActiveLight active;
    active.lightData = &light->GetLightData();
    active.type = kLightArea;
    active.inView = true;
    active.cullingMask = 0xFFFFFFFFu;
    const float rect[4] = {0.25f, 0.25f, 0.5f, 0.5f};
    std::copy(rect, rect + 4, active.screenRects[0]);
    DeferredLightEntry entry;
    entry.light = &active;
    int32_t materialID = 0;
    DeferredLightDrawSetup setup;
    setup.camera = m_Camera;
    setup.material = DeferredRenderLoop::LoadLoopMaterial(kBuiltinShaderLegacyDeferred, 2, materialID);
    ASSERT_NE(nullptr, setup.material);
    ShaderPassContext& passContext = *GetGlobalPassContextPtr();
    device->BeginFrame();
    GetDeferredLightStats() = DeferredLightStats();
    DeferredRenderLoop::RenderLight(setup, entry, passContext, nullptr);
    const int index = passContext.properties.FindPropertyIndex(PropertyNameToID("_LightAsQuad"), kShaderPropFloat);
    ASSERT_GE(index, 0);
    EXPECT_EQ(0.0f, passContext.properties.GetFloat(index));
    EXPECT_EQ(1, GetDeferredLightStats().lightsDrawn);
    EXPECT_EQ(1, GetDeferredLightStats().quads);
    EXPECT_EQ(0, GetDeferredLightStats().marked);
    EXPECT_EQ(0, GetDeferredLightStats().frontCulled);
}

namespace
{
class PrepassLightingES2Test : public DeferredSceneTest
{
protected:
    PrepassLightingES2Test() { deviceLevel = kGLContextLevelES20; }
};
}

// OpenGL ES 2.0 cannot sample the camera's depth: the base passes draw the
// objects' depth again into a depth texture of their own; other devices
// draw no such pass.
TEST_F(PrepassLightingES2Test, TheBasePassDrawsItsOwnDepthTextureOnOpenGLES2)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    MakeSceneLight(kLightPoint, Vector3f(2, 2, 1), DeferredEuler(0, 0, 0), 5.0f);
    m_Camera->SetRenderingPathSetting(2);
    ASSERT_EQ(kGfxRendererOpenGLES20, device->GetRenderer());
    ASSERT_EQ(2, m_Camera->GetRenderingPath()) << "the device runs the light pre-pass";
    GetPrepassStats() = PrepassStats();
    Render(2);
    EXPECT_EQ(2, GetPrepassStats().baseDraws);
    EXPECT_EQ(2, GetPrepassStats().baseDepthDraws) << "floor and block into \"Deferred BasePassDepth\"";
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}

// The lighting passes have an OpenGL ES 2.0 form: they read depth from the
// base pass's own depth texture and light the objects as the forward loop
// does. Local lights fall off through the attenuation texture, an alpha
// texture, so a floor point beyond their range keeps its ambient in both.
TEST_F(PrepassLightingES2Test, ForwardAndPrepassAgreeOnOpenGLES2)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    struct Case
    {
        const char* name;
        int type;
        Vector3f position;
        Quaternionf rotation;
        float range;
        bool local;
        float beyondX, beyondZ;
    } const cases[] = {
        {"directional", kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(60, 30, 0), 10.0f, false, 0, 0},
        {"point", kLightPoint, Vector3f(2, 2, 1), DeferredEuler(0, 0, 0), 5.0f, true, -4, -4},
        {"spot", kLightSpot, Vector3f(-3, 5, -3), DeferredEuler(80, 0, 0), 9.0f, true, 4, 4},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeSceneLight(c.type, c.position, c.rotation, c.range);
        const std::vector<uint8_t> forward = Render(1);
        m_Camera->SetRenderingPathSetting(2);
        ASSERT_EQ(2, m_Camera->GetRenderingPath()) << "the device runs the light pre-pass";
        GetDeferredLightStats() = DeferredLightStats();
        GetPrepassStats() = PrepassStats();
        const std::vector<uint8_t> prepass = Render(2);
        EXPECT_FALSE(GetPrepassStats().noMaterial) << c.name;
        EXPECT_EQ(1, GetDeferredLightStats().lightsDrawn) << c.name;
        int where = -1;
        const int worst = MaxDifference(forward, prepass, where);
        EXPECT_LE(worst, 4) << c.name << ": pixel " << where % kSize << ", " << where / kSize << " forward "
                            << int(forward[where * 4]) << " pre-pass " << int(prepass[where * 4]);
        if (c.local)
        {
            const size_t beyond = FloorPixel(c.beyondX, c.beyondZ);
            EXPECT_NEAR(255.0f * kAlbedo * kAmbient, forward[beyond], 2.0f) << c.name << ": forward, beyond the range";
            EXPECT_NEAR(255.0f * kAlbedo * kAmbient, prepass[beyond], 2.0f) << c.name << ": pre-pass, beyond the range";
        }
        light->SetEnabled(false);
    }
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}
