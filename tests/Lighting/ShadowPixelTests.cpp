// Shadows and reflection probes through a whole camera render on the OpenGL
// ES device: a block over a floor, lit by a shadowed light or reflecting a
// realtime probe, drawn with the built-in Standard shader into a texture
// camera whose pixels are read back.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/TestShaders.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace
{
const int kSize = 64;
const float kAlbedo = 0.5f;
const float kAmbient = 0.2f;

Quaternionf EulerDegrees(float x, float y, float z)
{
    return EulerToQuaternion(Vector3f(x, y, z) * (3.1415927f / 180.0f));
}

class ShadowSceneTest : public MeshRendererDrawTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterLightingClasses();
        BuildSettings::RegisterClass();
    }

    void SetUp() override
    {
        MeshRendererDrawTest::SetUp();
        if (device == nullptr)
            return;
        InitializeBuiltinTextures();
        ShaderKeywords::Initialize();
        if (GetGlobalPassContextPtr() == nullptr)
            CreateGlobalPassContext();
        CreateTemporaryRenderTexturePool();

        m_Build = NewTestObject<BuildSettings>();
        m_Build->hasShadows = m_Build->hasSoftShadows = m_Build->hasLocalLightShadows = true;
        SetGameManager(kBuildSettings, m_Build);
        m_Quality = NewTestObject<QualitySettings>();
        QualitySetting& q = m_Quality->GetCurrentMutable();
        q.shadows = 1;
        q.shadowDistance = 40.0f;
        q.shadowCascades = 1;
        q.shadowProjection = 0;
        q.pixelLightCount = 4;
        SetGameManager(kQualitySettings, m_Quality);
        m_Graphics = NewTestObject<GraphicsSettings>();
        for (int tier = 0; tier < 3; ++tier)
        {
            m_Graphics->GetTierSettings(tier).renderingPath = 1;
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = false;
        }
        SetGameManager(kGraphicsSettings, m_Graphics);
        RenderSettings* settings = NewTestObject<RenderSettings>();
        settings->m_AmbientMode = 3;
        settings->m_AmbientSkyColor = ColorRGBAf(kAmbient, kAmbient, kAmbient, 1);
        SetGameManager(kRenderSettings, settings);

        m_Target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->Reset();
        m_Target->SetWidth(kSize);
        m_Target->SetHeight(kSize);
        m_Target->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(m_Target->Create());

        // Looking straight down from 10 above the origin: +x to the right,
        // +z up the image.
        GameObject* eye = MakeObject("Camera", {"Camera"});
        eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
        eye->QueryComponent<Transform>()->SetRotation(EulerDegrees(90, 0, 0));
        m_Camera = eye->QueryComponent<Camera>();
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        m_Camera->SetRenderingPathSetting(1);
        m_Camera->SetTargetBuffersFromTexture(m_Target->GetInstanceID());

        m_Floor = MakeBox("Floor", Vector3f(0, -0.05f, 0), Vector3f(20, 0.1f, 20), false);
        // The block floats from 1.5 to 2.5 above the floor.
        m_Block = MakeBox("Block", Vector3f(0, 2, 0), Vector3f(1, 1, 1), true);
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            SetGameManager(kRenderSettings, nullptr);
            SetGameManager(kQualitySettings, nullptr);
            SetGameManager(kGraphicsSettings, nullptr);
            SetGameManager(kBuildSettings, nullptr);
            DestroyTemporaryRenderTexturePool();
            ClearBuiltinTextures();
        }
        MeshRendererDrawTest::TearDown();
    }

    // A box of the size around centre, normals outward.
    MeshRenderer* MakeBox(const char* name, const Vector3f& centre, const Vector3f& size, bool casts)
    {
        std::vector<float> positions;
        std::vector<Vector3f> normals;
        std::vector<uint32_t> indices;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int a = 0; a < 3; ++a)
            for (float s : {1.0f, -1.0f})
            {
                const Vector3f n = axes[a] * s;
                const Vector3f u = axes[(a + 1) % 3] * s;
                const Vector3f v = axes[(a + 2) % 3];
                const uint32_t base = static_cast<uint32_t>(normals.size());
                for (const auto& c : {std::pair<float, float>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
                {
                    const Vector3f p = (n + u * c.first + v * c.second) * 0.5f;
                    positions.insert(positions.end(), {p.x * size.x, p.y * size.y, p.z * size.z});
                    normals.push_back(n);
                }
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, indices}});
        mesh->SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
        Material* material = Material::CreateMaterial(BuiltinShader("Standard"), 0);
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(kAlbedo, kAlbedo, kAlbedo, 1));
        material->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
        GameObject* go = MakeObject(name, {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<Transform>()->SetPosition(centre);
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        renderer->SetCastShadows(casts ? 1 : 0);
        EXPECT_TRUE(renderer->GetReceiveShadows());
        return renderer;
    }

    Light* MakeSceneLight(int type, const Vector3f& position, const Quaternionf& rotation, float range = 10.0f)
    {
        GameObject* go = MakeObject("Light", {"Light"});
        go->QueryComponent<Transform>()->SetPosition(position);
        go->QueryComponent<Transform>()->SetRotation(rotation);
        Light* light = go->QueryComponent<Light>();
        light->SetType(type);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        light->SetIntensity(1.0f);
        light->SetRange(range);
        light->SetShadowType(1);
        light->UpdateTransformData();
        return light;
    }

    void Render()
    {
        device->BeginFrame();
        GetCameraRegistry().RenderOffscreenCameras();
        ASSERT_TRUE(RenderTexture::SetActive(m_Target));
        m_Pixels.assign(kSize * kSize * 4, 0);
        ASSERT_TRUE(device->ReadPixels(0, 0, kSize, kSize, m_Pixels.data()));
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }

    // The grey at floor point (x, z): the camera sees 10 tan 30 to each side.
    int FloorGrey(float x, float z) const
    {
        const float scale = kSize / (2.0f * 10.0f * std::tan(3.1415927f / 6.0f));
        const int px = static_cast<int>(kSize / 2 + x * scale);
        const int py = static_cast<int>(kSize / 2 + z * scale);
        return m_Pixels[(static_cast<size_t>(py) * kSize + px) * 4];
    }

    // A realtime probe that sees only its green background, its box holding
    // the floor; the probe's cube render and filters find their shaders by
    // name. The next frame after the first shows it.
    ReflectionProbeComponent* MakeGreenProbe()
    {
        ScriptMapper* mapper = NewTestObject<ScriptMapper>();
        for (const char* name : {"Hidden/BlitCopy", "Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"})
            mapper->AddShader(BuiltinShader(name), name);
        SetGameManager(kScriptMapper, mapper);
        GameObject* go = MakeObject("Probe", {"ReflectionProbe"});
        go->QueryComponent<Transform>()->SetPosition(Vector3f(0, 1, 0));
        ReflectionProbeComponent* probe = go->QueryComponent<ReflectionProbeComponent>();
        probe->SetEnabled(false);
        probe->m_Mode = kReflectionProbeRealtime;
        probe->m_RefreshMode = kReflectionProbeRefreshEveryFrame;
        probe->m_TimeSlicingMode = kReflectionProbeNoTimeSlicing;
        probe->m_Resolution = 16;
        probe->m_ClearFlags = kCameraClearSolidColor;
        probe->m_BackGroundColor = ColorRGBAf(0, 1, 0, 1);
        probe->m_CullingMask = 0;
        probe->m_BoxSize = Vector3f(30, 10, 30);
        probe->SetEnabled(true);
        m_Quality->GetCurrentMutable().realtimeReflectionProbes = true;
        return probe;
    }
    void ForgetProbeShaders()
    {
        SetGameManager(kScriptMapper, nullptr);
        ClearCubemapFilterMaterials();
    }

    BuildSettings* m_Build = nullptr;
    QualitySettings* m_Quality = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
    MeshRenderer* m_Floor = nullptr;
    MeshRenderer* m_Block = nullptr;
    std::vector<uint8_t> m_Pixels;
};
}

TEST_F(ShadowSceneTest, ADirectionalLightsBlockShadowsTheFloorBelowIt)
{
    // 30 degrees off the vertical, towards +z: the shadow of the block's
    // bottom (1.5 up) starts 0.87 along, its top's ends 1.44 further.
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), EulerDegrees(60, 0, 0));
    const float cosine = std::sin(3.1415927f / 3.0f);
    GetShadowRenderStats() = ShadowRenderStats();
    Render();
    EXPECT_EQ(1, GetShadowRenderStats().maps);
    EXPECT_NEAR(255.0f * kAlbedo * (kAmbient + cosine), FloorGrey(-3.0f, -2.0f), 3.0f) << "lit floor";
    EXPECT_NEAR(255.0f * kAlbedo * (kAmbient + cosine), FloorGrey(2.0f, 1.5f), 3.0f) << "lit beside the shadow";
    EXPECT_NEAR(255.0f * kAlbedo * kAmbient, FloorGrey(0.0f, 1.5f), 3.0f) << "in the shadow";
    // The map went back to the pool after the frame.
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}

namespace
{
struct PreparedRenderers
{
    std::vector<BaseRenderer*> renderers;
    Matrix4x4f matrix;
};
std::vector<PreparedRenderers> s_Prepared;

void RecordPreparedMeshes(void* visible)
{
    const VisibleRenderersOfType& record = *static_cast<const VisibleRenderersOfType*>(visible);
    s_Prepared.push_back(PreparedRenderers{std::vector<BaseRenderer*>(record.renderers, record.renderers + record.count), record.worldToCamera});
}
}

// The per-type callbacks that make geometry for a view are called once for
// the camera with what it sees, and once for the shadowed light with the
// casters only the light sees (a slab above the camera) and the light's
// matrix.
TEST_F(ShadowSceneTest, PerTypeCallbacksPrepareTheCastersOnlyTheLightSees)
{
    MeshRenderer* above = MakeBox("Above", Vector3f(0, 12, 0), Vector3f(6, 1, 6), true);
    Light* light = MakeSceneLight(kLightDirectional, Vector3f(0, 20, 0), EulerDegrees(90, 0, 0));
    s_Prepared.clear();
    GetEngineCallbacks().visibleMeshRenderers.Register(&RecordPreparedMeshes);
    Render();
    GetEngineCallbacks().visibleMeshRenderers.Unregister(&RecordPreparedMeshes);
    EXPECT_NEAR(255.0f * kAlbedo * kAmbient, FloorGrey(2.0f, 2.0f), 3.0f) << "the slab above shadows the floor";
    ASSERT_EQ(2u, s_Prepared.size());
    std::vector<BaseRenderer*> seen = s_Prepared[0].renderers;
    std::sort(seen.begin(), seen.end());
    std::vector<BaseRenderer*> expected = {m_Floor, m_Block};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(std::vector<BaseRenderer*>{above}, s_Prepared[1].renderers);
    const Matrix4x4f worldToLight = light->GetGameObject().QueryComponent<Transform>()->GetWorldToLocalMatrixNoScale();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(worldToLight.m_Data[i], s_Prepared[1].matrix.m_Data[i], 1e-4f) << i;
}

TEST_F(ShadowSceneTest, CascadedDirectionalShadowsReachTheFloorThroughTheScreenSpaceMask)
{
    // The tier's cascaded maps on: the forward path draws the cascades into
    // one map, collects them into a screen-space mask from the camera's
    // depth, and the floor reads the mask. The block's shadow is the one of
    // the single-map case above, for every cascade count.
    for (int tier = 0; tier < 3; ++tier)
        m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    m_Graphics->m_ScreenSpaceShadows.m_Shader.instanceID = BuiltinShader("Hidden/Internal-ScreenSpaceShadows")->GetInstanceID();
    m_Graphics->m_ScreenSpaceShadows.m_Mode = 1;
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), EulerDegrees(60, 0, 0));
    const float cosine = std::sin(3.1415927f / 3.0f);
    // An explicit projection takes the collection's inverse-projection form.
    struct Case
    {
        const char* name;
        int cascades;
        bool explicitProjection;
    } const cases[] = {{"1 cascade", 1, false}, {"2 cascades", 2, false}, {"4 cascades", 4, false},
                       {"explicit projection", 1, true}};
    for (const Case& c : cases)
    {
        const char* const cascades = c.name;
        m_Quality->GetCurrentMutable().shadowCascades = c.cascades;
        if (c.explicitProjection)
            m_Camera->SetProjectionMatrix(m_Camera->GetProjectionMatrix());
        GetShadowRenderStats() = ShadowRenderStats();
        Render();
        EXPECT_EQ(1, GetShadowRenderStats().maps) << cascades;
        EXPECT_EQ(c.cascades, GetShadowRenderStats().passes) << cascades;
        EXPECT_NEAR(255.0f * kAlbedo * (kAmbient + cosine), FloorGrey(-3.0f, -2.0f), 3.0f) << cascades << ": lit floor";
        EXPECT_NEAR(255.0f * kAlbedo * (kAmbient + cosine), FloorGrey(2.0f, 1.5f), 3.0f) << cascades << ": beside";
        EXPECT_NEAR(255.0f * kAlbedo * kAmbient, FloorGrey(0.0f, 1.5f), 3.0f) << cascades << ": in the shadow";
        EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount()) << cascades;
    }
}

TEST_F(ShadowSceneTest, SpotAndPointLightsShadowTheFloorBehindTheBlock)
{
    // From 6 above and 2 behind the block: its shadow falls on the floor
    // from z = 0 to 2.3, and 1.5 ahead of it lies in the shadow's middle.
    struct Case
    {
        const char* name;
        int type;
        // One pass for the spot, one per cube face; with the device's one
        // job and few casters, one chunk per pass.
        int passes;
    } const cases[] = {{"spot", kLightSpot, 1}, {"point", kLightPoint, 6}};
    for (const Case& c : cases)
    {
        Light* light = MakeSceneLight(c.type, Vector3f(0, 6, -2), EulerDegrees(60, 0, 0), 40.0f);
        light->SetIntensity(2.0f);
        light->SetSpotAngle(90.0f);
        light->UpdateTransformData();
        GetShadowRenderStats() = ShadowRenderStats();
        Render();
        EXPECT_EQ(1, GetShadowRenderStats().maps) << c.name;
        EXPECT_EQ(c.passes, GetShadowRenderStats().passes) << c.name;
        EXPECT_EQ(c.passes, GetShadowRenderStats().chunks) << c.name;
        const int shadowed = FloorGrey(0.0f, 1.5f);
        EXPECT_NEAR(255.0f * kAlbedo * kAmbient, shadowed, 3.0f) << c.name << ": in the shadow";
        EXPECT_GT(FloorGrey(2.0f, 1.5f), shadowed + 40) << c.name << ": lit beside the shadow";
        EXPECT_GT(FloorGrey(0.0f, -2.5f), shadowed + 40) << c.name << ": lit before the block";
        EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount()) << c.name;
        light->SetEnabled(false);
    }
}

TEST_F(ShadowSceneTest, AnUnchangedSpotOrPointLightTakesBackItsMapFromTheLastRender)
{
    struct Case
    {
        const char* name;
        int type;
    } cases[] = {{"spot", kLightSpot}, {"point", kLightPoint}};
    for (const Case& c : cases)
    {
        Light* light = MakeSceneLight(c.type, Vector3f(0, 6, -2), EulerDegrees(60, 0, 0), 40.0f);
        light->SetIntensity(2.0f);
        light->SetSpotAngle(90.0f);
        light->UpdateTransformData();
        auto renderCounting = [&](int drawn, int reused, const char* step) {
            GetShadowRenderStats() = ShadowRenderStats();
            Render();
            EXPECT_EQ(drawn, GetShadowRenderStats().maps) << c.name << ": " << step;
            EXPECT_EQ(reused, GetShadowRenderStats().reused) << c.name << ": " << step;
            // Between renders every map is back in the pool, reused or not.
            EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount()) << c.name << ": " << step;
        };
        renderCounting(1, 0, "first render");
        const std::vector<uint8_t> first = m_Pixels;
        const int shadowed = FloorGrey(0.0f, 1.5f);
        renderCounting(0, 1, "nothing changed");
        EXPECT_EQ(first, m_Pixels) << c.name;

        // The caster moves out of the way: the map is drawn again and the
        // shadow goes with it.
        m_Block->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(6, 2, 0));
        renderCounting(1, 0, "the caster moved");
        EXPECT_GT(FloorGrey(0.0f, 1.5f), shadowed + 40) << c.name << ": the shadow went with the block";
        m_Block->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 2, 0));
        renderCounting(1, 0, "the caster moved back");
        EXPECT_EQ(first, m_Pixels) << c.name;

        // The light moves, or its range changes: drawn again.
        light->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, 6, -2));
        light->UpdateTransformData();
        renderCounting(1, 0, "the light moved");
        light->SetRange(30.0f);
        renderCounting(1, 0, "the range changed");
        renderCounting(0, 1, "unchanged again");

        // A map the pool no longer keeps is drawn again.
        GetTemporaryRenderTexturePool()->GarbageCollect(-1);
        renderCounting(1, 0, "the pool let the map go");
        light->SetEnabled(false);
    }
}

// What the shadow code keeps of a light's last map (no texture, a record)
// goes with the light: lights made, drawn and destroyed leave none behind.
TEST_F(ShadowSceneTest, ADestroyedLightLeavesNoKeptMapBehind)
{
    const int before = GetKeptShadowMapCount();
    std::vector<Light*> lights;
    for (int type : {kLightSpot, kLightPoint, kLightSpot})
    {
        Light* light = MakeSceneLight(type, Vector3f(static_cast<float>(lights.size()) - 1.0f, 6, -2), EulerDegrees(60, 0, 0), 40.0f);
        light->SetSpotAngle(90.0f);
        light->UpdateTransformData();
        lights.push_back(light);
    }
    GetShadowRenderStats() = ShadowRenderStats();
    Render();
    ASSERT_EQ(3, GetShadowRenderStats().maps);
    EXPECT_EQ(before + 3, GetKeptShadowMapCount());
    for (Light* light : lights)
        DestroyGameObjectHierarchy(light->GetGameObject());
    EXPECT_EQ(before, GetKeptShadowMapCount());
    Render();
    EXPECT_EQ(before, GetKeptShadowMapCount());
}

TEST_F(ShadowSceneTest, ASpotCookieShapesItsLightOnTheFloor)
{
    // Straight down from 6 above, unshadowed: without a cookie the four
    // floor points round the block read alike; a cookie of two opaque
    // quadrants lights one diagonal pair and leaves the other to the ambient.
    Light* spot = MakeSceneLight(kLightSpot, Vector3f(0, 6, 0), EulerDegrees(90, 0, 0), 20.0f);
    spot->SetIntensity(4.0f);
    spot->SetSpotAngle(90.0f);
    spot->SetShadowType(0);
    spot->UpdateTransformData();
    const float at[4][2] = {{-2.5f, -2.5f}, {2.5f, 2.5f}, {-2.5f, 2.5f}, {2.5f, -2.5f}};
    Render();
    const int open = FloorGrey(at[0][0], at[0][1]);
    EXPECT_GT(open, static_cast<int>(255.0f * kAlbedo * kAmbient) + 40);
    for (const auto& p : at)
        EXPECT_NEAR(open, FloorGrey(p[0], p[1]), 3) << p[0] << ", " << p[1];

    Texture2D* cookie = NewTestObject<Texture2D>();
    ASSERT_TRUE(cookie->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1, 0));
    std::vector<ColorRGBA32> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels[static_cast<size_t>(y * 16 + x)] = ((x < 8) == (y < 8)) ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 0);
    cookie->SetPixels32(0, texels.data(), static_cast<int>(texels.size()));
    cookie->Apply(false, false);
    spot->SetCookie(cookie);
    ASSERT_EQ(cookie, spot->GetCookie());
    Render();
    const int first = FloorGrey(at[0][0], at[0][1]), second = FloorGrey(at[2][0], at[2][1]);
    EXPECT_NEAR(first, FloorGrey(at[1][0], at[1][1]), 3);
    EXPECT_NEAR(second, FloorGrey(at[3][0], at[3][1]), 3);
    const int lit = std::max(first, second), dark = std::min(first, second);
    EXPECT_NEAR(open, lit, 3);
    EXPECT_NEAR(255.0f * kAlbedo * kAmbient, dark, 3.0f);
}

TEST_F(ShadowSceneTest, AMetallicFloorInARealtimeProbesBoxReflectsIt)
{
    ReflectionProbeComponent* probe = MakeGreenProbe();
    Material* floor = PPtr<Material>(m_Floor->GetMaterial(0)).Dereference();
    floor->EnableKeyword("_METALLIC");
    floor->SetFloat(PropertyNameToID("_Metallic"), 1.0f);
    // The probe renders after the texture cameras: the next frame shows it.
    Render();
    Render();
    ReflectionProbe& record = probe->GetProbe();
    EXPECT_TRUE(record.realtimeTextureValid);
    EXPECT_EQ(0, record.dataIndex);
    EXPECT_NEAR(0, FloorGrey(-3.0f, -2.0f), 3) << "red";
    EXPECT_NEAR(255, m_Pixels[(static_cast<size_t>(kSize / 2 - 12) * kSize + kSize / 2 - 12) * 4 + 1], 3) << "green";

    // Without the probe the floor reflects the default: the black cube.
    probe->SetEnabled(false);
    Render();
    EXPECT_NEAR(0, m_Pixels[(static_cast<size_t>(kSize / 2 - 12) * kSize + kSize / 2 - 12) * 4 + 1], 3);
    // A floor that is not metallic keeps its diffuse light.
    floor->SetFloat(PropertyNameToID("_Metallic"), 0.0f);
    Render();
    EXPECT_NEAR(255.0f * kAlbedo * kAmbient, FloorGrey(-3.0f, -2.0f), 3.0f);
    // Nor does one whose material leaves the keyword off: its variant has no reflections.
    floor->DisableKeyword("_METALLIC");
    floor->SetFloat(PropertyNameToID("_Metallic"), 1.0f);
    Render();
    EXPECT_NEAR(255.0f * kAlbedo * kAmbient, FloorGrey(-3.0f, -2.0f), 3.0f);
    ForgetProbeShaders();
}

namespace
{
// An unlit pass that shows what its object's first reflection probe sees
// straight up.
const char kProbeViewSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 velmo_ObjectToWorld;\n"
    "uniform highp mat4 velmo_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump samplerCube velmo_SpecCube0;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(texture(velmo_SpecCube0, vec3(0.0, 1.0, 0.0)).rgb, 1.0); }\n"
    "#endif\n";
} // namespace

TEST_F(ShadowSceneTest, AnUnlitPassInAProbesBoxReadsThatProbe)
{
    ReflectionProbeComponent* probe = MakeGreenProbe();
    Shader* shader = MakeTestShader("Probe View", false, 1, kProbeViewSource);
    Material* material = Material::CreateMaterial(shader, 0);
    m_Floor->SetMaterialAt(material->GetInstanceID(), 0);
    Render();
    Render();
    ASSERT_TRUE(probe->GetProbe().realtimeTextureValid);
    const size_t at = (static_cast<size_t>(kSize / 2 - 12) * kSize + kSize / 2 - 12) * 4;
    EXPECT_NEAR(0, m_Pixels[at], 3);
    EXPECT_NEAR(255, m_Pixels[at + 1], 3) << "the probe's green";
    // Without the probe: the default reflection, the black cube.
    probe->SetEnabled(false);
    Render();
    EXPECT_NEAR(0, m_Pixels[at + 1], 3);
    ForgetProbeShaders();
}
