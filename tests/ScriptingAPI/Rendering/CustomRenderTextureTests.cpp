// Render textures a material computes: update zones and their batches, the
// once-per-frame update with its initialisation, periods, second buffers
// and the order of textures that read one another.

#include <set>

#include <gtest/gtest.h>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Drawing/CustomRenderTextureManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace
{
class CustomRenderTextureTest : public RenderingApiTest
{
protected:
    void RegisterClasses() override
    {
        RenderingApiTest::RegisterClasses();
        TimeManager::RegisterClass();
    }
    RenderTexture* NewTexture(const char* name, int size = 32)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->Reset();
        rt->SetName(name);
        rt->SetWidth(size);
        rt->SetHeight(size);
        rt->SetDepthFormat(0);
        return rt;
    }
    // The pixel (x, y) of a render texture.
    std::vector<int> PixelOf(RenderTexture* rt, int x, int y)
    {
        RenderTexture::SetActive(rt);
        return Pixel(x, y);
    }
    static CustomRenderTextureUpdateZone Zone(float x, float y, float size, int pass = -1, bool swap = false)
    {
        CustomRenderTextureUpdateZone z;
        z.center = Vector3f(x, y, 0.5f);
        z.size = Vector3f(size, size, 1);
        z.pass = pass;
        z.swap = swap;
        return z;
    }
};
} // namespace

TEST_F(CustomRenderTextureTest, ZonesBecomeBatchesOfSixteenAndWrapAcrossEdges)
{
    CustomRenderTexture t;
    t.texture = NewTexture("zones", 64);
    CustomRenderTextureManager::RebuildZones(t);
    ASSERT_EQ(1u, t.centers.size()) << "no zones: one over everything";
    EXPECT_FLOAT_EQ(0.5f, t.centers[0].x);
    EXPECT_FLOAT_EQ(1.0f, t.sizesAndRotations[0].x);
    t.updateZoneSpace = 1;
    CustomRenderTextureManager::RebuildZones(t);
    EXPECT_FLOAT_EQ(32.0f, t.centers[0].x);
    EXPECT_FLOAT_EQ(64.0f, t.sizesAndRotations[0].y);

    // 17 zones of one pass (-1 and the shader's pass 0 count as one): 16 + 1;
    // a swapping zone and a zone of another pass each start a batch.
    t.updateZoneSpace = 0;
    for (int i = 0; i < 17; ++i)
        t.zones.push_back(Zone(0.5f, 0.5f, 0.1f, i % 2 ? 0 : -1));
    t.zones.push_back(Zone(0.5f, 0.5f, 0.1f, -1, true));
    t.zones.push_back(Zone(0.5f, 0.5f, 0.1f, 1));
    CustomRenderTextureManager::RebuildZones(t);
    ASSERT_EQ(4u, t.batches.size());
    EXPECT_EQ(16, t.batches[0].zoneCount);
    EXPECT_EQ(1, t.batches[1].zoneCount);
    EXPECT_TRUE(t.batches[2].swap);
    EXPECT_EQ(1, t.batches[3].pass);
    EXPECT_FLOAT_EQ(18.0f, t.primitiveIDs[18]);

    // A zone at x 0.95 of size 0.2 crosses the right edge: one copy one
    // width to the left, with the same primitive id.
    t.zones = {Zone(0.95f, 0.5f, 0.2f)};
    t.wrapZones = true;
    CustomRenderTextureManager::RebuildZones(t);
    ASSERT_EQ(2u, t.centers.size());
    EXPECT_NEAR(-0.05f, t.centers[1].x, 1e-6f);
    EXPECT_FLOAT_EQ(0.5f, t.centers[1].y);
    EXPECT_FLOAT_EQ(0.0f, t.primitiveIDs[1]);
    // A corner zone: copies across both edges and the diagonal.
    t.zones = {Zone(0.02f, 0.98f, 0.1f)};
    CustomRenderTextureManager::RebuildZones(t);
    EXPECT_EQ(4u, t.centers.size());
    // A zone larger than the texture crosses all four edges: a copy away
    // from each and one for each of the four corners.
    t.zones = {Zone(0.5f, 0.5f, 1.2f)};
    CustomRenderTextureManager::RebuildZones(t);
    ASSERT_EQ(9u, t.centers.size());
    std::set<std::pair<float, float>> shifts;
    for (const Vector4f& c : t.centers)
        shifts.insert({c.x - 0.5f, c.y - 0.5f});
    EXPECT_EQ(9u, shifts.size());
    EXPECT_TRUE(shifts.count({-1.0f, 1.0f}) && shifts.count({1.0f, -1.0f}));
}

TEST_F(CustomRenderTextureTest, TexturesInitialiseOnceAndUpdateOncePerFrameAfterTheirPeriod)
{
    CustomRenderTextureManager manager;
    CustomRenderTexture t;
    t.texture = NewTexture("painted");
    t.initializationColor = ColorRGBAf(0, 1, 0, 1);
    manager.AddTexture(&t);
    manager.Update(1, 0.1f);
    ASSERT_TRUE(t.texture->IsCreated());
    ExpectPixel({0, 255, 0, 255}, PixelOf(t.texture, 5, 5), "initialised from the colour");

    // Painted over, it is not initialised again: not in the same frame, not
    // in the next.
    RenderTexture::SetActive(t.texture);
    Clear();
    manager.Update(1, 0.1f);
    manager.Update(2, 0.1f);
    ExpectPixel({0, 0, 0, 255}, PixelOf(t.texture, 5, 5), "initialised once");
    // A device that starts again has lost the pixels: initialised anew.
    GetEngineCallbacks().graphicsDeviceEvent.Invoke(0);
    EXPECT_EQ(1u, manager.GetUpdateThisFrame().size());
    manager.Update(3, 0.1f);
    ExpectPixel({0, 255, 0, 255}, PixelOf(t.texture, 5, 5), "initialised after the device started again");
    RenderTexture::SetActive(t.texture);
    Clear();
    manager.GetInitializeEveryFrame().push_back(&t);
    manager.Update(4, 0.1f);
    ExpectPixel({0, 255, 0, 255}, PixelOf(t.texture, 5, 5), "initialised every frame");
    manager.GetInitializeEveryFrame().clear();

    // Continuous with a period of 0.5 s at 0.2 s a frame: drawn on the
    // frame where 0.6 s have gathered, 17 zones as two procedural draws.
    Material* material = Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0);
    t.material = material;
    t.updateMode = 1;
    t.updatePeriod = 0.5f;
    for (int i = 0; i < 17; ++i)
        t.zones.push_back(Zone(0.5f, 0.5f, 0.1f));
    t.zonesChanged = true;
    t.accumulatedTime = 0;
    manager.GetContinuous().push_back(&t);
    std::vector<int> drawn;
    for (int frame = 10; frame < 14; ++frame)
    {
        const GfxDeviceStats before = device->GetFrameStats();
        manager.Update(frame, 0.2f);
        drawn.push_back(device->GetFrameStats().vertices - before.vertices);
    }
    EXPECT_EQ((std::vector<int>{0, 0, 17 * 6, 0}), drawn);
    manager.RemoveTexture(&t);
    DestroyObject(material);
    DestroyObject(t.texture);
}

TEST_F(CustomRenderTextureTest, SecondBuffersFollowTheTextureAndReadersComeAfterWhatTheyRead)
{
    CustomRenderTextureManager manager;
    CustomRenderTexture a, b, c;
    a.texture = NewTexture("A");
    b.texture = NewTexture("B");
    c.texture = NewTexture("C");
    a.doubleBuffered = true;
    manager.ReconcileSecondBuffer(a);
    ASSERT_NE(nullptr, a.secondBuffer);
    EXPECT_STREQ("A_2", a.secondBuffer->GetName());
    RenderTexture* kept = a.secondBuffer;
    manager.ReconcileSecondBuffer(a);
    EXPECT_EQ(kept, a.secondBuffer) << "same settings: kept";
    a.texture->SetWidth(16);
    manager.ReconcileSecondBuffer(a);
    ASSERT_NE(nullptr, a.secondBuffer);
    EXPECT_EQ(16, a.secondBuffer->GetWidth());
    a.doubleBuffered = false;
    manager.ReconcileSecondBuffer(a);
    EXPECT_EQ(nullptr, a.secondBuffer);

    // A reads B through its material, B reads C as its initialisation
    // texture: C, B, A whatever the list's order.
    for (CustomRenderTexture* t : {&a, &b, &c})
        manager.AddTexture(t);
    Material* material = Material::CreateMaterial(BuiltinShader("Unlit/Texture"), 0);
    material->SetTexture(PropertyNameToID("_MainTex"), b.texture);
    a.material = material;
    b.initializationTexture = c.texture;
    for (CustomRenderTexture* t : {&a, &b, &c})
        manager.RefreshDependencies(*t);
    EXPECT_EQ(1u, a.dependencies.count(b.texture->GetInstanceID()));
    EXPECT_EQ(1u, c.dependents.count(b.texture->GetInstanceID()));
    std::vector<CustomRenderTexture*> list = {&a, &b, &c};
    manager.SortByDependencies(list);
    EXPECT_EQ((std::vector<CustomRenderTexture*>{&c, &b, &a}), list);

    // Dropping the material drops the dependency on the next refresh.
    a.material = nullptr;
    manager.RefreshDependencies(a);
    EXPECT_TRUE(a.dependencies.empty());
    EXPECT_EQ(0u, b.dependents.count(a.texture->GetInstanceID()));
    for (CustomRenderTexture* t : {&a, &b, &c})
        manager.RemoveTexture(t);
    DestroyObject(material);
    for (CustomRenderTexture* t : {&a, &b, &c})
        DestroyObject(t->texture);
}

// The player loop's slot draws the textures only in a frame that renders: a
// batch-mode frame leaves them as they were, and the next rendering frame
// draws them.
TEST_F(CustomRenderTextureTest, PlayerLoopSlotUpdatesOnlyInFramesThatRender)
{
    TimeManager* time = MakeGameManager<TimeManager>(kTimeManager);
    ASSERT_NE(nullptr, time);
    InstallCustomRenderTextureUpdate();
    const PlayerLoopSlotFunction slot = GetPlayerLoopCallbacks().slots[85];
    ASSERT_NE(nullptr, slot);
    CustomRenderTexture t;
    t.texture = NewTexture("slot");
    t.initializationColor = ColorRGBAf(0, 1, 0, 1);
    GetCustomRenderTextureManagerPtr()->AddTexture(&t);

    SetPlayerLoopRenderingEnabled(false);
    time->Update();
    slot();
    EXPECT_FALSE(t.texture->IsCreated()) << "drawn in a frame that does not render";

    SetPlayerLoopRenderingEnabled(true);
    time->Update();
    slot();
    ASSERT_TRUE(t.texture->IsCreated());
    ExpectPixel({0, 255, 0, 255}, PixelOf(t.texture, 5, 5), "drawn in the next rendering frame");
    GetCustomRenderTextureManagerPtr()->RemoveTexture(&t);
    UninstallCustomRenderTextureUpdate();
}
