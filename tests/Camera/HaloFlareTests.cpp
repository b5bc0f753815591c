// Light halos and lens flares: the halo list, the fan each halo draws and
// its pixels, and the flare manager's per-camera fades and image layouts.

#include <vector>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightHalos.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/QuadSceneSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

namespace
{
void ClearHalos()
{
    HaloList& list = GetHaloList();
    while (list.GetCount() > 0)
        list.RemoveHalo(list.GetEntry(0).handle);
}

int AddHaloAt(const Vector3f& position, float size, uint32_t layerBit = 1)
{
    const int handle = GetHaloList().AddHalo();
    HaloEntry* entry = GetHaloList().FindHalo(handle);
    entry->worldPosition = position;
    entry->size = size;
    entry->layerBit = layerBit;
    entry->color = ColorRGBA32(200, 100, 50, 255);
    return handle;
}

class HaloListTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        ClearHalos();
    }
    void TearDown() override
    {
        ClearHalos();
        CameraTest::TearDown();
    }
};

class HaloRenderTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        ClearHalos();
        if (m_Device == nullptr)
            return;
        m_Settings = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
        m_Settings->m_LightHalo.m_Shader.instanceID = m_Opaque->GetInstanceID();
    }
    void TearDown() override
    {
        ClearHalos();
        RenderLoopTest::TearDown();
    }
    GraphicsSettings* m_Settings = nullptr;
};

class FlareTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        ResetFlareManager();
        s_Rays.clear();
        s_Hit = false;
    }
    void TearDown() override
    {
        FlareManager::SetRaycast3D(nullptr);
        GetCameraRegistry().SetCurrentCamera(nullptr);
        ResetFlareManager();
        CameraTest::TearDown();
    }
    struct Ray
    {
        Vector3f direction;
        float length;
    };
    static bool RecordRay(const Vector3f&, const Vector3f& direction, float length, int32_t)
    {
        s_Rays.push_back(Ray{direction, length});
        return s_Hit;
    }
    static inline std::vector<Ray> s_Rays;
    static inline bool s_Hit = false;
};
}

TEST_F(HaloListTest, HandlesFollowTheLastEntry)
{
    HaloList& list = GetHaloList();
    EXPECT_EQ(1, list.AddHalo());
    EXPECT_EQ(2, list.AddHalo());
    EXPECT_EQ(3, list.AddHalo());
    list.RemoveHalo(3);
    EXPECT_EQ(3, list.AddHalo());
    list.RemoveHalo(2);
    EXPECT_EQ(4, list.AddHalo());
    ASSERT_EQ(3, list.GetCount());
    EXPECT_EQ(1, list.GetEntry(0).handle);
    EXPECT_EQ(3, list.GetEntry(1).handle);
    EXPECT_EQ(4, list.GetEntry(2).handle);
    EXPECT_EQ(nullptr, list.FindHalo(2));
    ClearHalos();
    EXPECT_EQ(1, list.AddHalo());
}

TEST_F(HaloListTest, NearHalosFadeOverTheirLastSize)
{
    struct Case
    {
        float z;
        int red; // of 200
    };
    // k = floor(-255 z / s - 255 + 0.5) + 1, the colour times k / 256.
    const Case cases[] = {{-10.0f, 200}, {-4.0f, 200}, {-3.0f, 200 * 128 / 256}, {-2.0f, 200 * 1 / 256}};
    for (const Case& c : cases)
    {
        HaloEntry entry;
        entry.size = 2.0f;
        entry.viewPosition = Vector3f(1, 2, c.z);
        entry.color = ColorRGBA32(200, 100, 50, 255);
        HaloVertex v[kHaloVerticesPerEntry];
        FillHaloVertices(entry, false, Vector3f(0, 0, 0), false, v);
        EXPECT_EQ(c.red, v[0].color.r) << c.z;
        EXPECT_EQ(v[0].color.r, v[20].color.r) << c.z;
    }
    HaloEntry entry;
    entry.size = 2.0f;
    entry.viewPosition = Vector3f(1, 2, -10);
    HaloVertex v[kHaloVerticesPerEntry];
    FillHaloVertices(entry, false, Vector3f(0, 0, 0), false, v);
    // Centre pulled 1/3 size toward the camera; the ring's first corner
    // at -x and its second at -x -y.
    ExpectVectorNear(Vector3f(1, 2, -10 + 0.666f), v[0].position);
    ExpectVectorNear(Vector3f(-1, 2, -10), v[2].position);
    ExpectVectorNear(Vector3f(-1, 0, -10), v[4].position);
    EXPECT_FLOAT_EQ(0.5f, v[1].u);
    EXPECT_FLOAT_EQ(0.0f, v[4].u);
    EXPECT_FLOAT_EQ(0.0f, v[4].v);
}

TEST_F(HaloRenderTest, HalosAreDrawnInBatchesOfSixtyFour)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    for (int i = 0; i < 65; ++i)
        AddHaloAt(Vector3f(0, 0, 10), 0.5f);
    AddHaloAt(Vector3f(0, 0, 0.2f), 0.5f);                   // closer than its size
    AddHaloAt(Vector3f(0, 0, 10), 0.5f, 1u << 5);            // not in the mask
    m_Camera->SetCullingMask(~(1u << 5));
    RenderFrame();
    const HaloRenderStats& stats = GetHaloRenderStats();
    EXPECT_EQ(2, stats.ranges);
    EXPECT_EQ(64 * 21, stats.rangeVertices[0]);
    EXPECT_EQ(21, stats.rangeVertices[1]);
    EXPECT_EQ(65 * 21, stats.vertices);
}

TEST_F(HaloRenderTest, AHaloCoversItsSizeAroundTheLight)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    AddHaloAt(Vector3f(0, 0, 10), 1.0f);
    RenderFrame();
    // The halo shader here is the solid white one; the fan spans one size
    // each way, the background is (0, 0, 0.5).
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 255, 255);
    ExpectPixel(2, 2, 0, 0, 128);
    ClearHalos();
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
}

TEST_F(HaloRenderTest, AHaloShaderWithoutPassesIsRefused)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    Shader* empty = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    empty->GetParsedForm()->m_Name = "Test/Empty";
    empty->GetParsedForm()->m_SubShaders.emplace_back();
    empty->Parse();
    empty->AfterParse();
    m_Settings->m_LightHalo.m_Shader.instanceID = empty->GetInstanceID();
    AddHaloAt(Vector3f(0, 0, 10), 1.0f);
    LogCapture::Clear();
    RenderFrame();
    EXPECT_LE(1, CountLogs("This custom render path shader needs to have at least 1 passes."));
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
}

TEST_F(FlareTest, AFlareLayerRegistersItsCamera)
{
    GameObject* go = CreateGameObjectWithComponents("FlareCamera", {"Transform", "Camera", "FlareLayer"});
    ASSERT_NE(nullptr, go);
    Camera* camera = go->QueryComponent<Camera>();
    EXPECT_TRUE(GetFlareManager().IsCameraRegistered(*camera));
    go->QueryComponent<FlareLayer>()->SetEnabled(false);
    EXPECT_FALSE(GetFlareManager().IsCameraRegistered(*camera));
    DestroyGameObjectHierarchy(*go);
}

TEST_F(FlareTest, BrightnessFadesInAndOutAtHalfSpeed)
{
    GameObject* go = CreateGameObjectWithComponents("FlareCamera", {"Transform", "Camera", "FlareLayer"});
    Camera* camera = go->QueryComponent<Camera>();
    GetCameraRegistry().SetCurrentCamera(camera);
    FlareManager::SetRaycast3D(&FlareTest::RecordRay);
    FlareManager& manager = GetFlareManager();
    const int point = manager.AddFlare();
    manager.GetEntry(point).position = Vector3f(0, 0, 10);
    manager.GetEntry(point).fadeSpeed = 2.0f;
    const int sun = manager.AddFlare();
    manager.GetEntry(sun).directional = 1;
    manager.GetEntry(sun).position = Vector3f(0, 0, 1);
    const int aside = manager.AddFlare();
    manager.GetEntry(aside).position = Vector3f(100, 0, 10);

    manager.UpdateVisibility(0.25f);
    EXPECT_FLOAT_EQ(0.5f, manager.GetCameraBrightness(*camera, point));
    EXPECT_FLOAT_EQ(0.75f, manager.GetCameraBrightness(*camera, sun));
    EXPECT_FLOAT_EQ(0.0f, manager.GetCameraBrightness(*camera, aside));
    ASSERT_EQ(2u, s_Rays.size());
    EXPECT_FLOAT_EQ(10.0f, s_Rays[0].length);
    EXPECT_FLOAT_EQ(10000.0f, s_Rays[1].length);
    ExpectVectorNear(Vector3f(0, 0, -1), s_Rays[1].direction);

    manager.UpdateVisibility(1.0f);
    EXPECT_FLOAT_EQ(1.0f, manager.GetCameraBrightness(*camera, point));
    // Occluded: down at half the step.
    s_Hit = true;
    manager.UpdateVisibility(0.25f);
    EXPECT_FLOAT_EQ(0.75f, manager.GetCameraBrightness(*camera, point));
    EXPECT_FLOAT_EQ(1.0f - 0.375f, manager.GetCameraBrightness(*camera, sun));

    // A hidden entry is reused with its brightness back at 0.
    manager.GetEntry(point).visible = 0;
    EXPECT_EQ(point, manager.AddFlare());
    EXPECT_FLOAT_EQ(0.0f, manager.GetCameraBrightness(*camera, point));
    DestroyGameObjectHierarchy(*go);
}

TEST(FlareImages, LayoutsPlaceImagesInTheirCells)
{
    struct Case
    {
        int layout, index;
        float u0, v0, u1, v1;
    };
    const float h = 0.01f;
    const Case cases[] = {
        {0, 0, h, h, 1 - h, 0.5f - h},
        {0, 3, h, 0.75f + h, 0.5f - h, 1 - h},
        {1, 0, 0, 0, 1 - h, 0.5f - h},
        {1, 2, 0, 0.75f, 0.5f - h, 1 - h},
        {1, 4, 0.75f + h, 0.5f + h, 1 - h, 0.625f - h},
        {3, 3, 0.5f + h, 0.5f + h, 1 - h, 1 - h},
        {5, 5, 0.25f + h, 0.25f + h, 0.5f - h, 0.5f - h},
    };
    for (const Case& c : cases)
    {
        float u0, v0, u1, v1;
        GetFlareImageRect(c.layout, c.index, h, h, u0, v0, u1, v1);
        EXPECT_NEAR(c.u0, u0, 1e-6f) << c.layout << "/" << c.index;
        EXPECT_NEAR(c.v0, v0, 1e-6f) << c.layout << "/" << c.index;
        EXPECT_NEAR(c.u1, u1, 1e-6f) << c.layout << "/" << c.index;
        EXPECT_NEAR(c.v1, v1, 1e-6f) << c.layout << "/" << c.index;
    }
    EXPECT_FLOAT_EQ(0.0f, FlareGammaBrightness(-1.0f));
    EXPECT_FLOAT_EQ(1.0f, FlareGammaBrightness(1.0f));
    EXPECT_NEAR(0.7354f, FlareGammaBrightness(0.5f), 1e-3f);
}
