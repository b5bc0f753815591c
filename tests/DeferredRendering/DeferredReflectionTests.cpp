// The reflection pass of the deferred shading path through whole camera
// renders: a metallic floor under realtime probes that see only their
// background colour, so every reflected direction gives that colour and the
// pixels show how the probes' boxes and blend distances mix them.

#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tests/DeferredRendering/DeferredSceneSupport.h"

namespace
{
class DeferredReflectionTest : public DeferredSceneTest
{
protected:
    void SetUp() override
    {
        DeferredSceneTest::SetUp();
        if (device == nullptr)
            return;
        m_Graphics->m_DeferredReflections.m_Shader.instanceID = BuiltinShader("Hidden/Internal-DeferredReflections")->GetInstanceID();
        // The probes' cube renders and filters find their shaders by name.
        ScriptMapper* mapper = GetScriptMapperPtr();
        for (const char* name : {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"})
            mapper->AddShader(BuiltinShader(name), name);
        m_Quality->GetCurrentMutable().realtimeReflectionProbes = true;
        m_FloorMaterial = PPtr<Material>(m_Floor->GetMaterial(0)).Dereference();
        m_FloorMaterial->EnableKeyword("_METALLIC");
        m_FloorMaterial->SetFloat(PropertyNameToID("_Metallic"), 1.0f);
        ASSERT_NE(nullptr, GetReflectionProbeManagerPtr());
        GetReflectionProbeManagerPtr()->SetDefaultReflection(0, 1.0f);
    }

    void TearDown() override
    {
        if (device != nullptr)
            ClearCubemapFilterMaterials();
        // Out of the manager before the objects go: the manager reads the
        // other probes' transforms whenever one leaves.
        for (ReflectionProbeComponent* probe : m_Probes)
            probe->SetEnabled(false);
        DeferredSceneTest::TearDown();
    }

    // A realtime probe refreshed every frame that sees only its background.
    ReflectionProbeComponent* MakeProbe(const Vector3f& position, const Vector3f& box, float blend, const ColorRGBAf& color,
                                        int importance = 1)
    {
        GameObject* go = MakeObject("Probe", {"ReflectionProbe"});
        go->QueryComponent<Transform>()->SetPosition(position);
        ReflectionProbeComponent* probe = go->QueryComponent<ReflectionProbeComponent>();
        probe->SetEnabled(false);
        probe->m_Mode = kReflectionProbeRealtime;
        probe->m_RefreshMode = kReflectionProbeRefreshEveryFrame;
        probe->m_TimeSlicingMode = kReflectionProbeNoTimeSlicing;
        probe->m_Resolution = 16;
        probe->m_ClearFlags = kCameraClearSolidColor;
        probe->m_BackGroundColor = color;
        probe->m_CullingMask = 0;
        probe->m_BoxSize = box;
        probe->m_BlendDistance = blend;
        probe->m_Importance = static_cast<int16_t>(importance);
        probe->SetEnabled(true);
        m_Probes.push_back(probe);
        return probe;
    }

    // Probes render after the texture cameras: the second frame shows them.
    std::vector<uint8_t> RenderTwice(int path)
    {
        Render(path);
        GetDeferredReflectionStats() = DeferredReflectionStats();
        GetDeferredLightStats() = DeferredLightStats();
        return Render(path);
    }

    // An 8x8 cubemap with a colour per face (+x, -x, +y, -y, +z, -z), point
    // filtered so that no face bleeds into another.
    Cubemap* MakeCube(const ColorRGBA32 (&faces)[6])
    {
        const int size = 8;
        Cubemap* cube = NewTestObject<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, 0, 6, 1, 0));
        cube->UnshareTextureData();
        SharedTextureData* data = cube->GetTextureData();
        for (int face = 0; face < 6 && data != nullptr; ++face)
        {
            uint8_t* texel = GetSharedTextureLevel(*data, face, 0);
            for (int i = 0; i < size * size; ++i, texel += 4)
                texel[0] = faces[face].r, texel[1] = faces[face].g, texel[2] = faces[face].b, texel[3] = 255;
        }
        cube->UpdateImageDataKeepMips();
        cube->GetSettings().m_FilterMode = kTexFilterNearest;
        cube->ApplySettings();
        return cube;
    }

    static ColorRGBA32 At(const std::vector<uint8_t>& pixels, float x, float z)
    {
        const size_t i = FloorPixel(x, z);
        return ColorRGBA32(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
    }

    Material* m_FloorMaterial = nullptr;
    std::vector<ReflectionProbeComponent*> m_Probes;
};

void ExpectRGB(int r, int g, int b, const ColorRGBA32& c, int tolerance, const std::string& what)
{
    EXPECT_NEAR(r, c.r, tolerance) << what << ": red";
    EXPECT_NEAR(g, c.g, tolerance) << what << ": green";
    EXPECT_NEAR(b, c.b, tolerance) << what << ": blue";
}
}

TEST_F(DeferredReflectionTest, AProbeBoxOverTheFloorShowsItsColourLikeTheForwardLoop)
{
    MakeProbe(Vector3f(0, 1, 0), Vector3f(30, 10, 30), 1.0f, ColorRGBAf(0, 1, 0, 1));
    const std::vector<uint8_t> forward = RenderTwice(1);
    ExpectRGB(0, 255, 0, At(forward, -2, -2), 3, "forward");
    const std::vector<uint8_t> deferred = RenderTwice(3);
    const DeferredReflectionStats stats = GetDeferredReflectionStats();
    EXPECT_EQ(1, stats.passes);
    EXPECT_EQ(1, stats.probes);
    EXPECT_EQ(1, stats.composed);
    EXPECT_EQ(0, stats.skyQuads) << "no default reflection";
    ExpectRGB(0, 255, 0, At(deferred, -2, -2), 3, "deferred");
    int where = -1;
    EXPECT_LE(MaxDifference(forward, deferred, where), 4) << "pixel " << where % kSize << ", " << where / kSize;
    EXPECT_EQ(255, deferred[(static_cast<size_t>(1) * kSize + 1) * 4 + 2]) << "the background stays blue";
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());

    // With the far plane just past the floor the box crosses both planes
    // and is drawn as a screen quad, to the same result.
    m_Camera->SetFarClipPlane(12.0f);
    const std::vector<uint8_t> asQuad = RenderTwice(3);
    EXPECT_EQ(1, GetDeferredReflectionStats().quads);
    EXPECT_LE(MaxDifference(deferred, asQuad, where), 4) << "pixel " << where % kSize << ", " << where / kSize;
    m_Camera->SetFarClipPlane(1000.0f);

    // A half-metallic floor: half the probe's light, half its albedo's
    // ambient light, in both loops.
    m_FloorMaterial->SetFloat(PropertyNameToID("_Metallic"), 0.5f);
    const std::vector<uint8_t> halfForward = RenderTwice(1);
    const std::vector<uint8_t> halfDeferred = RenderTwice(3);
    const float diffuse = 255.0f * kAlbedo * 0.5f * kAmbient;
    ExpectRGB(static_cast<int>(diffuse), static_cast<int>(127.5f + diffuse), static_cast<int>(diffuse), At(halfDeferred, -2, -2), 4,
              "half metallic");
    EXPECT_LE(MaxDifference(halfForward, halfDeferred, where), 4) << "pixel " << where % kSize << ", " << where / kSize;
}

TEST_F(DeferredReflectionTest, HDRCamerasAddTheReflectionsToTheirOwnTarget)
{
    for (int tier = 0; tier < 3; ++tier)
        m_Graphics->GetTierSettings(tier).useHDR = true;
    m_Camera->SetHDR(true);
    m_Target->Release();
    m_Target->SetColorFormat(2);
    ASSERT_TRUE(m_Target->Create());
    MakeProbe(Vector3f(0, 1, 0), Vector3f(30, 10, 30), 1.0f, ColorRGBAf(0, 0.5f, 0, 1));
    const std::vector<uint8_t> forward = RenderTwice(1);
    const std::vector<uint8_t> deferred = RenderTwice(3);
    EXPECT_EQ(1, GetDeferredReflectionStats().composed);
    EXPECT_EQ(0, GetDeferredLightStats().finalCopies);
    ExpectRGB(0, 128, 0, At(deferred, -2, -2), 3, "deferred");
    int where = -1;
    EXPECT_LE(MaxDifference(forward, deferred, where), 4) << "pixel " << where % kSize << ", " << where / kSize;
}

TEST_F(DeferredReflectionTest, TheBlendDistanceFadesABoxOutsideIt)
{
    // The box covers x < 0 of the floor; its weight falls to 0 over the
    // blend distance of 2 beyond x = 0, where the black default shows.
    struct Case
    {
        const char* name;
        Vector3f position, box;
        int marked, insideOut;
    } const cases[] = {
        // Reaches past the camera: drawn inside out.
        {"large", Vector3f(-5, 1, 0), Vector3f(10, 10, 30), 0, 1},
        // Seen whole between the planes: marked in the stencil first.
        {"small", Vector3f(-2, 0, 0), Vector3f(4, 2, 4), 1, 0},
    };
    for (const Case& c : cases)
    {
        ReflectionProbeComponent* probe = MakeProbe(c.position, c.box, 2.0f, ColorRGBAf(0, 1, 0, 1));
        const std::vector<uint8_t> pixels = RenderTwice(3);
        const DeferredReflectionStats stats = GetDeferredReflectionStats();
        EXPECT_EQ(1, stats.probes) << c.name;
        EXPECT_EQ(c.marked, stats.marked) << c.name;
        EXPECT_EQ(c.insideOut, stats.insideOut) << c.name;
        EXPECT_NEAR(255, At(pixels, -1.5f, 0).g, 3) << c.name << ": inside the box";
        EXPECT_NEAR(128, At(pixels, 1.0f, 0).g, 12) << c.name << ": half way through the blend distance";
        EXPECT_NEAR(0, At(pixels, 3.0f, 0).g, 3) << c.name << ": beyond the blend distance";
        EXPECT_GT(At(pixels, 0.4f, 0).g, At(pixels, 1.6f, 0).g + 40) << c.name << ": falling off";
        probe->SetEnabled(false);
    }
}

TEST_F(DeferredReflectionTest, SmallerAndMoreImportantBoxesBlendOverTheOthers)
{
    // A big green box over the whole floor and a small red one at its
    // centre with a short blend distance.
    ReflectionProbeComponent* big = MakeProbe(Vector3f(0, 1, 0), Vector3f(30, 10, 30), 1.0f, ColorRGBAf(0, 1, 0, 1));
    ReflectionProbeComponent* small = MakeProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4), 0.1f, ColorRGBAf(1, 0, 0, 1));
    std::vector<uint8_t> pixels = RenderTwice(3);
    EXPECT_EQ(2, GetDeferredReflectionStats().probes);
    EXPECT_EQ(big->GetProbe().instanceID, GetDeferredReflectionStats().drawOrder[0]);
    ExpectRGB(255, 0, 0, At(pixels, 0, 0), 3, "the small box at the centre");
    ExpectRGB(0, 255, 0, At(pixels, -4, 3), 3, "the big box around it");

    // More important probes draw later whatever their size.
    big->m_Importance = 2;
    big->ApplySettings();
    pixels = RenderTwice(3);
    EXPECT_EQ(small->GetProbe().instanceID, GetDeferredReflectionStats().drawOrder[0]);
    ExpectRGB(0, 255, 0, At(pixels, 0, 0), 3, "the important box covers the centre");
}

TEST_F(DeferredReflectionTest, WithoutProbesTheDefaultReflectionShows)
{
    // A magenta default reflection (the sky's, or the custom cube).
    const ColorRGBA32 magenta(255, 0, 255, 255);
    Cubemap* cube = MakeCube({magenta, magenta, magenta, magenta, magenta, magenta});
    GetReflectionProbeManagerPtr()->SetDefaultReflection(cube->GetInstanceID(), 1.0f);
    const std::vector<uint8_t> forward = RenderTwice(1);
    const std::vector<uint8_t> deferred = RenderTwice(3);
    EXPECT_EQ(1, GetDeferredReflectionStats().skyQuads);
    EXPECT_EQ(0, GetDeferredReflectionStats().probes);
    ExpectRGB(255, 0, 255, At(deferred, 2, -3), 3, "the floor reflects the default");
    int where = -1;
    EXPECT_LE(MaxDifference(forward, deferred, where), 4) << "pixel " << where % kSize << ", " << where / kSize;
    EXPECT_EQ(255, deferred[(static_cast<size_t>(1) * kSize + 1) * 4 + 2]) << "the background stays blue";

    // No default reflection either: the sky quad is skipped and the metallic
    // floor reflects black.
    GetReflectionProbeManagerPtr()->SetDefaultReflection(0, 1.0f);
    const std::vector<uint8_t> none = RenderTwice(3);
    EXPECT_EQ(0, GetDeferredReflectionStats().skyQuads);
    EXPECT_EQ(1, GetDeferredReflectionStats().passes);
    ExpectRGB(0, 0, 0, At(none, 2, -3), 3, "black");
}

TEST_F(DeferredReflectionTest, TurnedOffTheObjectsReflectTheirOwnProbesAsInTheForwardLoop)
{
    // The probe's box ends at x = 0: objects take probes by their bounds,
    // the pass by pixel, so the floor straddling the edge tells them apart.
    MakeProbe(Vector3f(-5, 1, 0), Vector3f(10, 10, 30), 1.0f, ColorRGBAf(0, 1, 0, 1));
    const std::vector<uint8_t> forward = RenderTwice(1);
    const std::vector<uint8_t> byPixel = RenderTwice(3);
    EXPECT_EQ(1, GetDeferredReflectionStats().passes);
    EXPECT_NEAR(0, At(byPixel, 3, 0).g, 3) << "the pass: outside the box";
    EXPECT_GT(At(forward, 3, 0).g, 40) << "forward: the whole floor takes the probe";
    struct Case
    {
        const char* name;
        int mode;
        bool shader;
    } const cases[] = {{"mode 0", 0, true}, {"no shader", 1, false}};
    for (const Case& c : cases)
    {
        m_Graphics->m_DeferredReflections.m_Mode = c.mode;
        m_Graphics->m_DeferredReflections.m_Shader.instanceID =
            c.shader ? BuiltinShader("Hidden/Internal-DeferredReflections")->GetInstanceID() : 0;
        const std::vector<uint8_t> deferred = RenderTwice(3);
        EXPECT_EQ(0, GetDeferredReflectionStats().passes) << c.name;
        EXPECT_NEAR(At(forward, 3, 0).g, At(deferred, 3, 0).g, 4) << c.name;
        int where = -1;
        EXPECT_LE(MaxDifference(forward, deferred, where), 4) << c.name << ": pixel " << where % kSize << ", " << where / kSize;
    }
}

TEST_F(DeferredReflectionTest, BoxProjectionTurnsTheRayTowardsWhereItLeavesTheBox)
{
    // Seen from above, the floor reflects straight up: the cube's +y face.
    // Projected on a box whose top is 2 above the floor, from a probe 6 to
    // the left, the rays land on its +x face.
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    Cubemap* cube = MakeCube({red, blue, green, blue, blue, blue});
    GameObject* go = MakeObject("Probe", {"ReflectionProbe"});
    go->QueryComponent<Transform>()->SetPosition(Vector3f(-6, 0.5f, 0));
    ReflectionProbeComponent* probe = go->QueryComponent<ReflectionProbeComponent>();
    probe->SetEnabled(false);
    probe->m_Mode = kReflectionProbeCustom;
    probe->m_CustomBakedTexture.instanceID = cube->GetInstanceID();
    probe->m_BoxOffset = Vector3f(6, 0.25f, 0);
    probe->m_BoxSize = Vector3f(4, 2.5f, 4);
    probe->m_BlendDistance = 0.5f;
    for (bool projected : {false, true})
    {
        probe->m_BoxProjection = projected;
        probe->SetEnabled(true);
        m_Probes.push_back(probe);
        const std::vector<uint8_t> pixels = RenderTwice(3);
        EXPECT_EQ(1, GetDeferredReflectionStats().probes);
        const ColorRGBA32 expected = projected ? red : green;
        for (float x : {-1.0f, 0.0f, 1.0f})
            ExpectRGB(expected.r, expected.g, expected.b, At(pixels, x, 0.5f), 3,
                      std::string(projected ? "projected" : "plain") + " at x " + std::to_string(x));
        probe->SetEnabled(false);
    }
}
