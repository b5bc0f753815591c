// The deferred shading path through whole camera renders: the same lit
// scene drawn forward and deferred agrees pixel for pixel within the
// rounding of the light buffer; objects without a deferred pass are drawn
// by the forward loop afterwards.

#include <algorithm>

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "tests/DeferredRendering/DeferredSceneSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class DeferredShadingTest : public DeferredSceneTest
{
};
}

TEST_F(DeferredShadingTest, ForwardAndDeferredAgreeForEachLightKind)
{
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    struct Case
    {
        const char* name;
        int type;
        Vector3f position;
        Quaternionf rotation;
        float range;
    } const cases[] = {
        {"directional", kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(60, 30, 0), 10.0f},
        // Well inside its range above the floor: a volume the camera sees
        // whole, marked in the stencil.
        {"point", kLightPoint, Vector3f(2, 3, 1), DeferredEuler(0, 0, 0), 6.0f},
        {"spot", kLightSpot, Vector3f(-3, 5, -3), DeferredEuler(80, 0, 0), 9.0f},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeSceneLight(c.type, c.position, c.rotation, c.range);
        const std::vector<uint8_t> forward = Render(1);
        m_Camera->SetRenderingPathSetting(3);
        ASSERT_EQ(3, m_Camera->GetRenderingPath()) << "the device runs deferred shading";
        GetDeferredLightStats() = DeferredLightStats();
        const std::vector<uint8_t> deferred = Render(3);
        EXPECT_EQ(1, GetDeferredLightStats().lightsDrawn) << c.name;
        int where = -1;
        const int worst = MaxDifference(forward, deferred, where);
        EXPECT_LE(worst, 4) << c.name << ": pixel " << where % kSize << ", " << where / kSize << " forward "
                            << int(forward[where * 4]) << " deferred " << int(deferred[where * 4]);
        // Where the forward light is brightest the deferred one lights the
        // floor too.
        size_t lit = 0;
        for (size_t i = 0; i < forward.size(); i += 4)
            if (forward[i] > forward[lit])
                lit = i;
        EXPECT_GT(deferred[lit], 255.0f * kAlbedo * kAmbient + 10) << c.name;
        light->SetEnabled(false);
    }
    // Every temporary went back to the pool.
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}

// The stencil reference a deferred pass declares joins the marks the loop
// writes: here the bit of the layer the light excludes, so the light leaves
// the floor dark, as it would a floor on that layer.
TEST_F(DeferredShadingTest, ADeferredPassStencilReferenceJoinsTheLoopsMarks)
{
    ShaderLabShader* standard = BuiltinShader("Standard")->GetShaderLabShader();
    ASSERT_NE(nullptr, standard);
    std::vector<StateValue*> refs;
    for (SubShader* sub : standard->m_SubShaders)
        for (ShaderPass* pass : sub->m_Passes)
            if (pass->GetLightMode() == 10)
                refs.push_back(&pass->m_State.m_StencilRef);
    ASSERT_FALSE(refs.empty());
    Light* light = MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    light->SetCullingMask(~(1u << 5));
    // A block on that layer gives it a stencil bit (bit 3, the first).
    MakeBox("Excluded", Vector3f(3, 0.5f, 3), Vector3f(1, 1, 1), false)->GetGameObject().SetLayer(5);
    const size_t floor = FloorPixel(-3, -3);
    const float lit = 255.0f * kAlbedo * (kAmbient + 1.0f), dark = 255.0f * kAlbedo * kAmbient;
    EXPECT_NEAR(lit, Render(3)[floor], 3.0f) << "no reference of the pass's own";

    std::vector<StateValue> saved;
    for (StateValue* ref : refs)
    {
        saved.push_back(*ref);
        ref->property = -1;
        ref->value = 8.0f;
    }
    const std::vector<uint8_t> marked = Render(3);
    for (size_t i = 0; i < refs.size(); ++i)
        *refs[i] = saved[i];
    EXPECT_NEAR(dark, marked[floor], 3.0f);
    EXPECT_NEAR(lit, Render(3)[floor], 3.0f) << "the reference gone again";
}

// The forward objects' depth, drawn after the G-buffer by passes that set no
// stencil state of their own, leaves the stencil marks alone. A later
// deferred camera that keeps the target's depth and stencil copies its
// (empty) lighting onto the marked pixels only: a forward block over the
// background is left as the first camera drew it.
TEST_F(DeferredShadingTest, TheForwardObjectsDepthWritesNoMarks)
{
    // Lightmapped under a main light mixed in mode 1: drawn forward, with
    // a shadow-caster pass for the depth.
    MeshRenderer* block = MakeBox("Forward", Vector3f(-2.4f, 5, -2.4f), Vector3f(0.6f, 0.6f, 0.6f), false, 0.3f);
    block->SetLightmapIndex(0);
    Light* light = MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    LightBakingOutput& baking = light->GetWritableLightData().m_BakingOutput;
    baking.isBaked = true;
    baking.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    baking.lightmapBakeMode.mixedLightingMode = 1;
    m_Camera->SetDepthTextureMode(1);
    // Pixel (2, 2): the block's top, with the background beyond the floor
    // behind it.
    const size_t at = (static_cast<size_t>(2) * kSize + 2) * 4;
    const std::vector<uint8_t> alone = Render(3);
    ASSERT_GT(alone[at], 20) << "the block covers the background";
    ASSERT_LT(alone[at], 200) << "the block is not the white an empty lighting copy leaves";

    GameObject* eye = MakeObject("Later camera", {"Camera"});
    eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
    eye->QueryComponent<Transform>()->SetRotation(DeferredEuler(90, 0, 0));
    Camera* later = eye->QueryComponent<Camera>();
    later->SetClearFlags(kCameraClearNothing);
    later->SetCullingMask(0);
    later->SetDepth(1.0f);
    later->SetRenderingPathSetting(3);
    later->SetTargetBuffersFromTexture(m_Target->GetInstanceID());
    const std::vector<uint8_t> stacked = Render(3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(alone[at + c], stacked[at + c]) << "channel " << c;
}

TEST_F(DeferredShadingTest, LightVolumesByPlaceOnScreen)
{
    // A point light the camera is inside of crosses the near plane but not
    // the far one: drawn inside out with depth test greater, unmarked; a
    // small one far from the camera is marked and drawn with the coarse
    // mesh; a big one with the fine sphere.
    struct Case
    {
        const char* name;
        Vector3f position;
        float range;
        int frontCulled, marked, spheres;
    } const cases[] = {
        {"camera inside", Vector3f(0, 9, 0), 12.0f, 1, 0, 1},
        {"small", Vector3f(3, 0.3f, 3), 0.6f, 0, 1, 0},
        {"big", Vector3f(0, 2, 0), 5.0f, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeSceneLight(kLightPoint, c.position, DeferredEuler(0, 0, 0), c.range);
        const std::vector<uint8_t> forward = Render(1);
        GetDeferredLightStats() = DeferredLightStats();
        const std::vector<uint8_t> deferred = Render(3);
        const DeferredLightStats& stats = GetDeferredLightStats();
        EXPECT_EQ(c.frontCulled, stats.frontCulled) << c.name;
        EXPECT_EQ(c.marked, stats.marked) << c.name;
        EXPECT_EQ(c.spheres, stats.spheres) << c.name;
        int where = -1;
        EXPECT_LE(MaxDifference(forward, deferred, where), 4) << c.name << ": pixel " << where % kSize << ", " << where / kSize;
        // Each light reaches the floor or the block.
        uint8_t brightest = 0;
        for (size_t i = 0; i < deferred.size(); i += 4)
            brightest = std::max(brightest, deferred[i]);
        EXPECT_GT(brightest, 255.0f * kAlbedo * kAmbient + 5) << c.name;
        light->SetEnabled(false);
    }
}

// The main light's screen quad comes after the volumes of the others: it
// covers the screen, not the last volume's place.
TEST_F(DeferredShadingTest, TheMainLightsQuadAfterAVolumeLightCoversTheScreen)
{
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    MakeSceneLight(kLightPoint, Vector3f(3, 0.3f, 3), DeferredEuler(0, 0, 0), 0.6f);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(60, 30, 0), 10.0f);
    const std::vector<uint8_t> forward = Render(1);
    GetDeferredLightStats() = DeferredLightStats();
    const std::vector<uint8_t> deferred = Render(3);
    ASSERT_EQ(2, GetDeferredLightStats().lightsDrawn);
    ASSERT_EQ(1, GetDeferredLightStats().volumes);
    int where = -1;
    EXPECT_LE(MaxDifference(forward, deferred, where), 4)
        << "pixel " << where % kSize << ", " << where / kSize << " forward " << int(forward[where * 4]) << " deferred "
        << int(deferred[where * 4]);
}

TEST_F(DeferredShadingTest, ObjectsWithoutADeferredPassAreDrawnForwardAfterwards)
{
    // Unlit/Color has no deferred pass: the forward loop draws it over the
    // deferred floor.
    MeshRenderer* block = MakeBox("Unlit", Vector3f(0, 1, 0), Vector3f(2, 2, 2), false);
    block->SetMaterialAt(ColorMaterial(1, 0, 0)->GetInstanceID(), 0);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    GetDeferredLightStats() = DeferredLightStats();
    const std::vector<uint8_t> deferred = Render(3);
    EXPECT_EQ(1, GetDeferredLightStats().finalCopies);
    const size_t top = FloorPixel(0, 0, 2.0f);
    EXPECT_EQ(255, deferred[top]) << "the unlit block";
    EXPECT_EQ(0, deferred[top + 1]);
    // The floor beside it: albedo times (ambient + the light straight down).
    EXPECT_NEAR(255.0f * kAlbedo * (kAmbient + 1.0f), deferred[FloorPixel(-4, -4)], 3.0f);
    // The background keeps the camera's clear colour.
    EXPECT_EQ(255, deferred[(static_cast<size_t>(1) * kSize + 1) * 4 + 2]) << "sky blue";
}

// A lit object in a later queue is drawn by the forward loop after the
// deferred ones; without probes or lightmaps it still takes the point
// lights that touch it, as in the forward path.
TEST_F(DeferredShadingTest, ALitObjectDrawnForwardAfterwardsTakesItsPointLights)
{
    MeshRenderer* block = MakeBox("Late", Vector3f(0, 1, 0), Vector3f(2, 2, 2), false);
    Material* late = Material::CreateMaterial(BuiltinShader("Standard"), 0);
    late->SetColor(PropertyNameToID("_Color"), ColorRGBAf(kAlbedo, kAlbedo, kAlbedo, 1));
    late->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
    late->SetCustomRenderQueue(3000);
    block->SetMaterialAt(late->GetInstanceID(), 0);
    block->SetLightProbeUsage(0);
    MakeSceneLight(kLightPoint, Vector3f(0, 3.5f, 0), DeferredEuler(0, 0, 0), 4.0f);
    const size_t top = FloorPixel(0, 0, 2.0f);
    const std::vector<uint8_t> forward = Render(1);
    const std::vector<uint8_t> deferred = Render(3);
    ASSERT_GT(forward[top], 255.0f * kAlbedo * kAmbient + 10) << "the forward path lights the block's top";
    EXPECT_NEAR(forward[top], deferred[top], 4);
}

TEST_F(DeferredShadingTest, ABuiltinTextureThatCannotBeMadeIsReportedOnceAndStaysNull)
{
    CameraStackState state;
    LogCapture::Clear();
    // No pool: nothing can be made.
    DestroyTemporaryRenderTexturePool();
    EXPECT_EQ(nullptr, state.GetTemporaryBuiltinTexture(kBuiltinTexGBuffer0, 16, 16, 0, 0, 0, 0, 1));
    EXPECT_EQ(nullptr, state.GetTemporaryBuiltinTexture(kBuiltinTexGBuffer0, 16, 16, 0, 0, 0, 0, 1));
    EXPECT_EQ(1, LogCapture::Count("Failed to create temporary builtin render texture (type 10 size 16x16"));
    CreateTemporaryRenderTexturePool();
    // Still null for the rest of the stack; a released state asks again.
    EXPECT_EQ(nullptr, state.GetTemporaryBuiltinTexture(kBuiltinTexGBuffer0, 16, 16, 0, 0, 0, 0, 1));
    state.ReleaseTemporaries();
    RenderTexture* texture = state.GetTemporaryBuiltinTexture(kBuiltinTexGBuffer0, 16, 16, 0, 0, 0, 0, 1);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, state.GetTemporaryBuiltinTexture(kBuiltinTexGBuffer0, 32, 32, 0, 0, 0, 0, 1)) << "the first texture";
    state.ReleaseTemporaries();
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}

TEST_F(DeferredShadingTest, ShadowedLightsDarkenTheFloorLikeTheForwardLoop)
{
    // The block between light and floor casts a shadow in both loops; the
    // maps rendered for the lights all go back to the pool after the frame.
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    struct Case
    {
        const char* name;
        int type;
        Vector3f position;
        Quaternionf rotation;
        float range;
    } const cases[] = {
        {"spot", kLightSpot, Vector3f(-1, 6, 0), DeferredEuler(80, 90, 0), 14.0f},
        {"directional", kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(60, 90, 0), 10.0f},
    };
    for (const Case& c : cases)
    {
        Light* light = MakeSceneLight(c.type, c.position, c.rotation, c.range, 1);
        const std::vector<uint8_t> forward = Render(1);
        GetDeferredLightStats() = DeferredLightStats();
        const std::vector<uint8_t> deferred = Render(3);
        EXPECT_EQ(1, GetDeferredLightStats().shadowMaps) << c.name;
        EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount()) << c.name;
        light->SetShadowType(0);
        const std::vector<uint8_t> unshadowed = Render(3);
        int darkened = 0, differing = 0;
        for (size_t i = 0; i < forward.size(); i += 4)
        {
            darkened += int(unshadowed[i]) - int(deferred[i]) > 10 ? 1 : 0;
            differing += std::abs(int(forward[i]) - int(deferred[i])) > 4 ? 1 : 0;
        }
        EXPECT_GT(darkened, 10) << c.name << ": the shadow";
        // Shadow edges may fall a texel apart between the two loops.
        int where = -1;
        EXPECT_LT(differing, kSize) << c.name << " worst " << MaxDifference(forward, deferred, where) << " at " << where % kSize
                                    << ", " << where / kSize;
        light->SetEnabled(false);
    }
}

TEST_F(DeferredShadingTest, DepthNormalsComeFromTheGBufferDepthAndNormals)
{
    // Looking straight down: floor and block top face the camera (encoded
    // normal 0.5, 0.5), at 10 and 8 of the far plane's 1000; the sky keeps
    // the cleared value.
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Camera->SetDepthTextureMode(2);
    Render(3);
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(TypeOf<RenderTexture>(), textures);
    RenderTexture* depthNormals = nullptr;
    for (Object* o : textures)
        if (std::string(o->GetName()) == "Camera DepthNormals")
            depthNormals = static_cast<RenderTexture*>(o);
    ASSERT_NE(nullptr, depthNormals) << "the texture stays in the pool after the frame";
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
    ASSERT_TRUE(RenderTexture::SetActive(depthNormals));
    ASSERT_TRUE(device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
    RenderTexture::SetActive(nullptr);
    // Linear depth d encodes as (d - fract(255 d) / 255, fract(255 d)).
    const auto expectDepth = [&](size_t at, float d, const char* what) {
        const float hi = 255.0f * d;
        EXPECT_NEAR(128, pixels[at], 2) << what;
        EXPECT_NEAR(128, pixels[at + 1], 2) << what;
        EXPECT_NEAR(255.0f * (d - (hi - std::floor(hi)) / 255.0f), pixels[at + 2], 1.5f) << what;
        EXPECT_NEAR(255.0f * (hi - std::floor(hi)), pixels[at + 3], 3) << what;
    };
    expectDepth(FloorPixel(-4, -4), 10.0f / 1000.0f, "floor");
    expectDepth(FloorPixel(0, 0, 2.0f), 8.0f / 1000.0f, "block");
    const size_t sky = (static_cast<size_t>(1) * kSize + 1) * 4;
    EXPECT_EQ(128, pixels[sky]);
    EXPECT_EQ(255, pixels[sky + 2]);
}

// An object without a deferred pass is drawn forward after the path and
// then added to the path's depth-normals with the depth-normals shader: its
// top, 8 below the camera, covers the floor at 10.
TEST_F(DeferredShadingTest, ObjectsDrawnForwardAfterwardsJoinTheDepthNormals)
{
    m_Graphics->m_DepthNormals.m_Shader.instanceID = BuiltinShader("Hidden/Internal-DepthNormalsTexture")->GetInstanceID();
    MeshRenderer* block = MakeBox("Unlit", Vector3f(0, 1, 0), Vector3f(2, 2, 2), false);
    block->SetMaterialAt(ColorMaterial(1, 0, 0)->GetInstanceID(), 0);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Camera->SetDepthTextureMode(2);
    Render(3);
    RenderTexture* depthNormals = FindTexture("Camera DepthNormals");
    ASSERT_NE(nullptr, depthNormals);
    const std::vector<uint8_t> pixels = ReadTexture(*depthNormals);
    const auto depthOf = [&](size_t at) { return (pixels[at + 2] + pixels[at + 3] / 255.0f) / 255.0f * 1000.0f; };
    EXPECT_NEAR(8.0f, depthOf(FloorPixel(0, 0, 2.0f)), 0.1f) << "the forward block";
    EXPECT_NEAR(10.0f, depthOf(FloorPixel(-4, -4)), 0.1f) << "the floor";
    EXPECT_NEAR(128, pixels[FloorPixel(0, 0, 2.0f)], 2);
    EXPECT_NEAR(128, pixels[FloorPixel(0, 0, 2.0f) + 1], 2);
}

TEST_F(DeferredShadingTest, HDRCamerasAccumulateLightInTheirOwnTarget)
{
    // With HDR the lights add linear light straight into the camera's HDR
    // target: no final copy, and the result still matches the forward loop.
    for (int tier = 0; tier < 3; ++tier)
        m_Graphics->GetTierSettings(tier).useHDR = true;
    m_Camera->SetHDR(true);
    m_Target->Release();
    m_Target->SetColorFormat(2);
    ASSERT_TRUE(m_Target->Create());
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    MakeSceneLight(kLightPoint, Vector3f(2, 2, 1), DeferredEuler(0, 0, 0), 5.0f);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(60, 30, 0));
    const std::vector<uint8_t> forward = Render(1);
    GetDeferredLightStats() = DeferredLightStats();
    const std::vector<uint8_t> deferred = Render(3);
    EXPECT_EQ(2, GetDeferredLightStats().lightsDrawn);
    EXPECT_EQ(0, GetDeferredLightStats().finalCopies);
    int where = -1;
    EXPECT_LE(MaxDifference(forward, deferred, where), 4) << "pixel " << where % kSize << ", " << where / kSize << " forward "
                                                          << int(forward[where * 4]) << " deferred " << int(deferred[where * 4]);
    EXPECT_EQ(255, deferred[(static_cast<size_t>(1) * kSize + 1) * 4 + 2]) << "sky blue";
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}

TEST_F(DeferredShadingTest, AnUnshadowedLightAfterAShadowedOneIsNotDarkened)
{
    // The spot's shadow falls beside the block; the main light, drawn after
    // it, casts none and must light that ground as the forward loop does,
    // in the pre-pass and in the deferred loop.
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    MakeSceneLight(kLightSpot, Vector3f(-1, 6, 0), DeferredEuler(80, 90, 0), 14.0f, 1);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(60, 90, 0), 10.0f);
    const std::vector<uint8_t> forward = Render(1);
    for (int path : {2, 3})
    {
        GetDeferredLightStats() = DeferredLightStats();
        const std::vector<uint8_t> lit = Render(path);
        EXPECT_EQ(2, GetDeferredLightStats().lightsDrawn) << "path " << path;
        EXPECT_EQ(1, GetDeferredLightStats().shadowMaps) << "path " << path;
        int differing = 0;
        for (size_t i = 0; i < forward.size(); i += 4)
            differing += std::abs(int(forward[i]) - int(lit[i])) > 4 ? 1 : 0;
        int where = -1;
        EXPECT_LT(differing, kSize) << "path " << path << " worst " << MaxDifference(forward, lit, where) << " at "
                                    << where % kSize << ", " << where / kSize;
    }
}
