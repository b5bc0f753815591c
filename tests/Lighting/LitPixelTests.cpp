// The built-in Standard shader drawn on the OpenGL ES device with lights set
// up as the render loops do: pixels read back against the Lambert terms.

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/LightShaderSetup.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRendererNodes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace
{
class LitPixelTest : public MeshRendererDrawTest
{
protected:
    void SetUp() override
    {
        MeshRendererDrawTest::SetUp();
        if (device == nullptr)
            return;
        InitializeBuiltinTextures();
        ShaderKeywords::Initialize();
    }
    void TearDown() override
    {
        if (m_Light)
            m_Light->Release();
        if (device != nullptr)
            ClearBuiltinTextures();
        MeshRendererDrawTest::TearDown();
    }

    // The whole target, facing the camera, normal towards it.
    MeshRenderer* MakeQuad(float grey, const char* shader = "Standard")
    {
        Mesh* quad = MakeMesh({0, 0, 0, 32, 0, 0, 32, 32, 0, 0, 32, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        quad->SetNormals(normals, 4);
        m_Material = Material::CreateMaterial(BuiltinShader(shader), 0);
        m_Material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(grey, grey, grey, 1));
        m_Material->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
        GameObject* go = MakeObject("Lit", {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(quad);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(m_Material->GetInstanceID(), 0);
        return renderer;
    }

    SharedLightData& MakeLightData(int type, const Vector3f& position, const Quaternionf& rotation, float intensity,
                                   float range)
    {
        m_Light = SharedLightData::Create(kMemDefault);
        SharedLightData& d = *m_Light;
        d.m_Type = type;
        d.m_Intensity = intensity;
        d.m_Color = ColorRGBAf(1, 1, 1, 1);
        d.m_FinalColor = ColorRGBAf(intensity, intensity, intensity, 1);
        d.m_Range = range;
        d.m_SpotAngle = 60.0f;
        d.m_LightToWorld.SetTR(position, rotation);
        d.m_WorldToLight.SetTRInverse(position, rotation);
        d.UpdateDerivedValues();
        return d;
    }

    // Draws pass 0 or 1 of the quad's material.
    void Draw(MeshRenderer& renderer, int pass, ShaderPassContext& context)
    {
        RenderNodeQueue queue(kMemTempAlloc);
        LinearPageBuffer buffer(queue.GetPageAllocator());
        const int32_t index = renderer.AddAsRenderNode(queue, buffer);
        ASSERT_EQ(0, index);
        const int32_t channels = m_Material->SetPass(pass, context, 0);
        ASSERT_NE(-1, channels);
        queue.GetNode(index).drawSingle(queue, 0, channels, 0);
        queue.Cleanup();
    }

    void ExpectColor(const float (&expected)[3], int x, int y, const char* where)
    {
        const std::vector<int> p = Pixel(x, y);
        ASSERT_EQ(4u, p.size());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[c] * 255.0f, static_cast<float>(p[static_cast<size_t>(c)]), 2.0f) << where << " channel " << c;
    }

    void ExpectGrey(float expected, int x, int y, const char* where)
    {
        const std::vector<int> p = Pixel(x, y);
        ASSERT_EQ(4u, p.size());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected * 255.0f, static_cast<float>(p[static_cast<size_t>(c)]), 2.0f) << where;
    }

    SharedLightData* m_Light = nullptr;
    Material* m_Material = nullptr;
};

Quaternionf Euler(float x, float y, float z)
{
    return EulerToQuaternion(Vector3f(x, y, z) * (3.1415927f / 180.0f));
}
}

TEST_F(LitPixelTest, ADirectionalLightAtAnAngleAddsToTheAmbient)
{
    MeshRenderer* quad = MakeQuad(0.5f);
    // Forward (0, -sin 60, cos 60): 60 degrees off the face's normal.
    SharedLightData& d = MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Euler(60, 0, 0), 1.0f, 10.0f);
    ShaderPassContext context;
    SetupForwardAddLight(d, context, TextureBindingInfo(), GetDefaultSpotCookieBinding(),
                         GetDefaultPointAttenuationBinding(), 1.0f);
    // Flat ambient 0.2: the legacy ambient holds half of it.
    SetBuiltinVector(GetLightingBuiltins().lightModelAmbient, Vector4f(0.1f, 0.1f, 0.1f, 0));
    Draw(*quad, 0, context);
    ExpectGrey(0.5f * (0.2f + 0.5f), 16, 16, "lit face");

    // Light from behind the face: the ambient alone.
    MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Euler(180, 0, 0), 1.0f, 10.0f);
    Clear();
    SetupForwardAddLight(*m_Light, context, TextureBindingInfo(), GetDefaultSpotCookieBinding(),
                         GetDefaultPointAttenuationBinding(), 1.0f);
    Draw(*quad, 0, context);
    ExpectGrey(0.5f * 0.2f, 16, 16, "unlit face");
}

TEST_F(LitPixelTest, APointLightFallsOffWithTheSquaredDistance)
{
    MeshRenderer* quad = MakeQuad(1.0f);
    // 8 in front of the centre with range 10: d^2 / r^2 = 0.64 there.
    SharedLightData& d = MakeLightData(kLightPoint, Vector3f(16.5f, 16.5f, -8.0f), Euler(0, 0, 0), 1.0f, 10.0f);
    ShaderPassContext context;
    SetupForwardAddLight(d, context, TextureBindingInfo(), GetDefaultSpotCookieBinding(),
                         GetDefaultPointAttenuationBinding(), 1.0f);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordPoint));
    Draw(*quad, 1, context);
    ExpectGrey(1.0f / 17.0f, 16, 16, "centre");
    // Three units along the face: d^2 / r^2 = 0.73, in the fade to the
    // range, times the cosine to the normal.
    const float off = LightFalloff(0.73f) * (8.0f / std::sqrt(73.0f));
    ExpectGrey(off, 19, 16, "three units off");
    // Beyond the range (d > 10 from the light): nothing.
    ExpectGrey(0.0f, 1, 1, "corner");
}

TEST_F(LitPixelTest, ASpotLightsOnlyInsideItsCone)
{
    MeshRenderer* quad = MakeQuad(1.0f);
    // Looking along +z at the face's centre from 6 away, 60 degree cone:
    // a circle of radius 6 tan 30 (about 3.5) on the face.
    SharedLightData& d = MakeLightData(kLightSpot, Vector3f(16.0f, 16.0f, -6.0f), Euler(0, 0, 0), 1.0f, 20.0f);
    ShaderPassContext context;
    SetupForwardAddLight(d, context, TextureBindingInfo(), GetDefaultSpotCookieBinding(),
                         GetDefaultPointAttenuationBinding(), 1.0f);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordSpot));
    Draw(*quad, 1, context);
    const std::vector<int> centre = Pixel(16, 16);
    EXPECT_GT(centre[0], 20);
    ExpectGrey(0.0f, 16, 24, "outside the cone");
    ExpectGrey(0.0f, 4, 4, "far outside the cone");
}

TEST_F(LitPixelTest, SphericalHarmonicsAmbientAndAVertexLight)
{
    MeshRenderer* quad = MakeQuad(0.5f);
    ShaderPassContext context;
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddAmbient(ColorRGBAf(0.4f, 0.4f, 0.4f, 1));
    SetAmbientSHDirect(context, sh, true);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLightprobeSH));
    SetBuiltinVector(GetLightingBuiltins().worldSpaceLightPos0, Vector4f(0, 0, 0, 0));
    SetBuiltinVector(GetLightingBuiltins().lightColor0, Vector4f(0, 0, 0, 0));
    Draw(*quad, 0, context);
    ExpectGrey(0.5f * 0.4f, 16, 16, "flat SH ambient");

    // A far, wide point light as the one vertex light: 1 / (1 + 25 d^2 / r^2)
    // is 0.8 at every corner.
    SharedLightData& d = MakeLightData(kLightPoint, Vector3f(16, 16, -1000), Euler(0, 0, 0), 1.0f, 10000.0f);
    ActiveLight active;
    active.lightData = &d;
    active.type = kLightPoint;
    const ActiveLight* lights[1] = {&active};
    float occlusion[1] = {1.0f};
    ObjectLightListHeader header{};
    header.vertexLightCount = 1;
    header.pixelFade = header.vertexFade = 1.0f;
    header.mainLightOcclusion = 1.0f;
    ObjectLightList list{&header, lights, occlusion};
    SetupForwardBaseLights(list, context, GetDefaultSpotCookieBinding(), GetDefaultPointAttenuationBinding());
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordVertexLightOn));
    Clear();
    Draw(*quad, 0, context);
    ExpectGrey(0.5f * (0.4f + 0.8f), 16, 16, "SH and vertex light");
}

TEST_F(LitPixelTest, LinearFogBlendsTowardsTheFogColour)
{
    MeshRenderer* quad = MakeQuad(1.0f);
    ShaderPassContext context;
    SetBuiltinVector(GetLightingBuiltins().worldSpaceLightPos0, Vector4f(0, 0, 0, 0));
    SetBuiltinVector(GetLightingBuiltins().lightColor0, Vector4f(0, 0, 0, 0));
    SetBuiltinVector(GetLightingBuiltins().lightModelAmbient, Vector4f(0.5f, 0.5f, 0.5f, 0));
    // The face lies at view depth 0: fog from -10 to 10 is half way.
    SetBuiltinVector(GetLightingBuiltins().fogParams, Vector4f(0, 0, -1.0f / 20.0f, 10.0f / 20.0f));
    SetBuiltinVector(GetLightingBuiltins().fogColor, Vector4f(0, 0, 0, 1));
    context.keywords.Enable(kKeywordFogLinear);
    Draw(*quad, 0, context);
    ExpectGrey(0.5f, 16, 16, "half fogged");
}

// The legacy diffuse surface takes the main light's colour, whatever an
// earlier object's vertex lights left in the per-light colours.
TEST_F(LitPixelTest, TheLegacyDiffuseShaderLightsWithTheMainLight)
{
    MeshRenderer* quad = MakeQuad(1.0f, "Legacy Shaders/Diffuse");
    SharedLightData& d = MakeLightData(kLightDirectional, Vector3f(0, 0, 0), Euler(0, 0, 0), 1.0f, 10.0f);
    d.m_Color = ColorRGBAf(0.9f, 0.6f, 0.3f, 1);
    d.UpdateDerivedValues();
    ActiveLight main;
    main.lightData = &d;
    main.type = kLightDirectional;
    ObjectLightListHeader header{};
    header.mainLight = &main;
    header.mainLightOcclusion = 1.0f;
    header.pixelFade = header.vertexFade = 1.0f;
    ObjectLightList list{&header, nullptr, nullptr};
    SetBuiltinVector(GetLightingBuiltins().lightColor[0], Vector4f(0, 1, 0, 1));
    SetBuiltinVector(GetLightingBuiltins().lightModelAmbient, Vector4f(0, 0, 0, 0));
    ShaderPassContext context;
    SetupForwardBaseLights(list, context, GetDefaultSpotCookieBinding(), GetDefaultPointAttenuationBinding());
    Draw(*quad, 0, context);
    // Head-on: the full light colour.
    const float* c = d.m_VertexLightData.slots + 8;
    ExpectColor({c[0], c[1], c[2]}, 16, 16, "main light head-on");
}

// A local light's scissor: the first eye's rectangle on a mono target; with
// single-pass stereo the rectangle that holds both eyes' rectangles (an
// empty one left out) goes to the stereo scissor, moved right by half the
// stereo width for double-wide targets, and the device keeps its own.
TEST_F(LitPixelTest, ALightsScissorCoversBothEyesUnderSinglePassStereo)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    GfxDeviceGLES& gles = *device;
    const float rects[2][4] = {{0.25f, 0.25f, 0.25f, 0.25f}, {0.5f, 0.25f, 0.25f, 0.5f}};
    const Rectf viewport(0, 0, 64, 64);
    const RectInt mono(16, 16, 16, 16);
    EXPECT_EQ(mono, SetLightScissorRect(rects, false, 0, viewport, true, 128, gles));
    EXPECT_EQ(mono, gles.GetScissorRect());
    struct Case
    {
        int mode;
        RectInt expected;
    } const cases[] = {{1, RectInt(80, 16, 32, 32)}, {2, RectInt(16, 16, 32, 32)}};
    for (const Case& c : cases)
    {
        gles.SetSinglePassStereo(c.mode);
        EXPECT_EQ(c.expected, SetLightScissorRect(rects, false, 0, viewport, true, 128, gles)) << c.mode;
        const RectGLES& requested = gles.GetFramebufferCache().GetRequestedScissor();
        EXPECT_EQ(c.expected, RectInt(requested.x, requested.y, requested.width, requested.height)) << c.mode;
        EXPECT_EQ(mono, gles.GetScissorRect()) << "the stereo scissor is not stored";
    }
    const float oneEye[2][4] = {{0, 0, 0, 0}, {0.5f, 0.25f, 0.25f, 0.5f}};
    EXPECT_EQ(RectInt(32, 16, 16, 32), SetLightScissorRect(oneEye, false, 0, viewport, true, 128, gles));
    gles.SetSinglePassStereo(0);
}
