// Light halos and lens flares: the halo list, the fan each halo draws and
// its pixels, and the flare manager's per-camera fades and image layouts.

#include <cmath>
#include <vector>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightHalos.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/Camera/QuadSceneSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

namespace
{
// Removes by handle, taking the front entry's handle again on each turn because each removal
// shifts the entries. Leaving the list empty also restarts the numbering: the next AddHalo gives
// 1, which the handle test depends on.
void ClearHalos()
{
    HaloList& list = GetHaloList();
    while (list.GetCount() > 0)
        list.RemoveHalo(list.GetEntry(0).handle);
}

// Adds an entry and fills it in through the pointer FindHalo gives for the new handle. The pointer
// is used up before another halo is added, so it need not outlive a growing list. The default
// layerBit of 1 is the bit of layer 0; the uneven colour lets a test tell the channels apart.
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

// The halo list is global, so it is emptied on both sides of each test: before, so that handles
// start at 1 whatever ran earlier, and after, so that no entry leaks into a later fixture.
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

// Draws halos through a real camera, with the fixture's opaque shader named as the halo shader in
// the graphics settings. Tests that need halo shading of their own replace that instance ID before
// they render.
class HaloRenderTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        ClearHalos();
        // Without a device the settings are not made and m_Settings stays null, so each test has
        // to check m_Device and skip before it touches them.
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

// Flares drawn through the camera with the built-in flare program, from a
// flare asset whose texture is one colour.
class FlareRenderTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        // Entries and registered cameras live in one global manager, so they are dropped before
        // the device check; a skipped test then leaves the same empty state as one that ran.
        ResetFlareManager();
        if (m_Device == nullptr)
            return;
        m_Settings = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
        m_Settings->m_LensFlare.m_Shader.instanceID =
            MakeBuiltinShader("Hidden/Internal-Flare", "flare.glsl", {}, {})
                ->GetInstanceID();
        // Registers the camera by hand, which is what an enabled FlareLayer component does in the
        // FlareTest fixture. Without a registration the camera draws no flares, as the end of the
        // draw test shows.
        GetFlareManager().AddCamera(*m_Camera);
    }
    void TearDown() override
    {
        ResetFlareManager();
        RenderLoopTest::TearDown();
    }

    Texture2D* MakeTexture(ColorRGBA32 colour)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        // The 16 pixels must match the 4x4 size passed to InitTexture. One colour everywhere means
        // that the sampled texel does not matter, so expected pixels depend on tint and coverage
        // alone.
        std::vector<ColorRGBA32> pixels(16, colour);
        texture->SetPixels32(0, pixels.data(), 16);
        texture->Apply(false, false);
        return texture;
    }

    // One element at the light (layout 2: one image over the whole texture),
    // `size` per 100 units of depth.
    Flare* MakeFlare(Texture2D* texture, float size, bool useLightColor)
    {
        Flare* flare = static_cast<Flare*>(Object::Produce(TypeOf<Flare>(), TypeOf<Flare>(), 0, kMemBaseObject, kCreateObjectDefault));
        flare->m_FlareTexture = PPtr<Texture>(texture->GetInstanceID());
        flare->m_TextureLayout = 2;
        FlareElement element;
        element.m_Size = size;
        element.m_UseLightColor = useLightColor;
        element.m_Fade = false;
        flare->m_Elements.push_back(element);
        return flare;
    }

    // Returns the index by which the manager knows the entry. The reference from GetEntry is
    // filled at once and not kept across another AddFlare. The entry stores the flare's instance
    // ID, not a pointer, so a test can point it at a different flare later.
    int AddEntry(Flare* flare, const Vector3f& position, const ColorRGBAf& colour = ColorRGBAf(1, 1, 1, 1))
    {
        FlareManager& manager = GetFlareManager();
        const int index = manager.AddFlare();
        FlareEntry& entry = manager.GetEntry(index);
        entry.flareID = flare->GetInstanceID();
        entry.position = position;
        entry.color = colour;
        entry.brightness = 1.0f;
        entry.fadeSpeed = 3.0f;
        entry.ignoreLayers = 0;
        return index;
    }

    GraphicsSettings* m_Settings = nullptr;
};

// Tests the manager's arithmetic without drawing, with a fake raycast in place of physics. The
// hook, the current camera and the entries are global state, so TearDown puts each of them back
// before the base fixture goes away.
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
    // Stands in for the physics raycast. It notes what was asked and answers with s_Hit, so a test
    // decides whether the flares are occluded. The hook is a plain function pointer without user
    // data, which is why both pieces of state are static.
    static bool RecordRay(const Vector3f&, const Vector3f& direction, float length, int32_t)
    {
        s_Rays.push_back(Ray{direction, length});
        return s_Hit;
    }
    static inline std::vector<Ray> s_Rays;
    static inline bool s_Hit = false;
};
}

// A new handle is the last entry's handle plus one, or 1 for an empty list. After removing 3 the
// last is 2, so 3 is given out again; after removing 2 from the middle the last is still 3, so the
// next is 4. Removal keeps the order, leaving 1, 3, 4, and a handle can therefore come back after
// its halo is gone.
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
        // With size 2, z = -4 gives k = floor(510 - 255 + 0.5) + 1 = 256, the full colour, and
        // anything farther is held there. At z = -3, k is 129 and 200 * 129 / 256 truncates to
        // 100, the same as the 128 in the table. At z = -2, k is 1 and the red truncates to 0.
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
        // The first and last of the 21 vertices are compared to show that the fade applies to the
        // halo as a whole, not just to its centre.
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
    // Of 67 halos added, 65 survive: one is 0.2 units away with a size of 0.5, and one sits on
    // layer 5, which the mask leaves out. Rejected halos must not take up vertices or a slot in a
    // batch, or the counts below would shift.
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    for (int i = 0; i < 65; ++i)
        AddHaloAt(Vector3f(0, 0, 10), 0.5f);
    AddHaloAt(Vector3f(0, 0, 0.2f), 0.5f);                   // closer than its size
    AddHaloAt(Vector3f(0, 0, 10), 0.5f, 1u << 5);            // not in the mask
    m_Camera->SetCullingMask(~(1u << 5));
    RenderFrame();
    const HaloRenderStats& stats = GetHaloRenderStats();
    // A range holds at most 64 halos of 21 vertices, so the 65th opens a second range: 1344
    // vertices, then 21, which makes 1365.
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
    // The second frame shows that the halo geometry is built from the list each frame: once the
    // list is empty, nothing of the earlier fan is left on the screen.
    ClearHalos();
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
}

TEST_F(HaloRenderTest, TheBuiltInHaloFadesFromItsCentreToItsRim)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    m_Settings->m_LightHalo.m_Shader.instanceID = MakeBuiltinShader("Hidden/Internal-Halo", "flare.glsl", {"HALO"}, {})->GetInstanceID();
    // A black background leaves the halo as the sole source of colour, so the ratios below can be
    // compared directly.
    m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    AddHaloAt(Vector3f(0, 0, 10), 2.0f);
    RenderFrame();
    // Near (200, 100, 50) at the centre (the pixel centre lies a little off
    // it), about a quarter of that halfway to the rim, nothing beyond: the
    // rim lies 2 units (about 11 pixels) out.
    const int rim = static_cast<int>(2.0f * (kHeight / 2) / (10.0f * std::tan(3.1415927f / 6.0f)));
    const Pixel centre = At(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre.r, 150);
    // Red and green start as 200 and 100, so their ratio stays 2 however much the fade takes; the
    // margin of 3 covers rounding. The bounds at half way, an eighth to a half of the centre,
    // bracket the expected quarter without fixing the exact curve.
    EXPECT_NEAR(centre.r, 2 * centre.g, 3);
    const Pixel half = At(kWidth / 2 + rim / 2, kHeight / 2);
    EXPECT_GT(half.r, centre.r / 8);
    EXPECT_LT(half.r, centre.r / 2);
    ExpectPixel(kWidth / 2 + rim + 2, kHeight / 2, 0, 0, 0);
}

TEST_F(HaloRenderTest, AHaloShaderWithoutPassesIsRefused)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    // Builds a shader in memory with one subshader and no passes. The parsed form has to be filled
    // in before Parse and AfterParse turn it into a usable object.
    Shader* empty = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    empty->GetParsedForm()->m_Name = "Test/Empty";
    empty->GetParsedForm()->m_SubShaders.emplace_back();
    empty->Parse();
    empty->AfterParse();
    AddHaloAt(Vector3f(0, 0, 10), 1.0f);
    // First drawn with a good shader: the material made for it must not
    // outlive a setting that names a refused one.
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 255, 255);
    m_Settings->m_LightHalo.m_Shader.instanceID = empty->GetInstanceID();
    // Cleared after the good frame so that the messages counted belong to the refused shader. At
    // least one is required, not exactly one, so repeated refusals within a frame are accepted.
    LogCapture::Clear();
    RenderFrame();
    EXPECT_LE(1, CountLogs("This custom render path shader needs to have at least 1 passes."));
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
    // A setting without a shader draws no halos either.
    m_Settings->m_LightHalo.m_Shader.instanceID = 0;
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
}

TEST_F(FlareTest, AFlareLayerRegistersItsCamera)
{
    GameObject* go = CreateGameObjectWithComponents("FlareCamera", {"Transform", "Camera", "FlareLayer"});
    ASSERT_NE(nullptr, go);
    Camera* camera = go->QueryComponent<Camera>();
    EXPECT_TRUE(GetFlareManager().IsCameraRegistered(*camera));
    // The registration follows the component's enabled state, not just its existence: disabling it
    // takes the camera out of the manager while the object is still alive.
    go->QueryComponent<FlareLayer>()->SetEnabled(false);
    EXPECT_FALSE(GetFlareManager().IsCameraRegistered(*camera));
    DestroyGameObjectHierarchy(*go);
}

TEST_F(FlareTest, BrightnessFadesInAndOutAtHalfSpeed)
{
    GameObject* go = CreateGameObjectWithComponents("FlareCamera", {"Transform", "Camera", "FlareLayer"});
    Camera* camera = go->QueryComponent<Camera>();
    // UpdateVisibility takes no camera argument, so the camera is made current before the first
    // call.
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

    // A rising step is fadeSpeed times the time passed: 2 * 0.25 = 0.5 for the point flare. The
    // sun keeps its default speed, which gives 0.75, so that default is 3. The third entry lies
    // outside the view, stays at 0 and costs no ray, hence two rays for three entries.
    manager.UpdateVisibility(0.25f);
    EXPECT_FLOAT_EQ(0.5f, manager.GetCameraBrightness(*camera, point));
    EXPECT_FLOAT_EQ(0.75f, manager.GetCameraBrightness(*camera, sun));
    EXPECT_FLOAT_EQ(0.0f, manager.GetCameraBrightness(*camera, aside));
    ASSERT_EQ(2u, s_Rays.size());
    // A point flare's ray stops at the flare, 10 units away. A directional one has no place to
    // stop at, so its ray runs 10000 units along the negated position, which acts as a direction.
    EXPECT_FLOAT_EQ(10.0f, s_Rays[0].length);
    EXPECT_FLOAT_EQ(10000.0f, s_Rays[1].length);
    ExpectVectorNear(Vector3f(0, 0, -1), s_Rays[1].direction);

    // The point flare's step would be 2 * 1 = 2, taking it from 0.5 to 2.5, but the brightness
    // stops at 1. The falling steps below start from that limit: 0.5 / 2 = 0.25 for the point and
    // 0.75 / 2 = 0.375 for the sun.
    manager.UpdateVisibility(1.0f);
    EXPECT_FLOAT_EQ(1.0f, manager.GetCameraBrightness(*camera, point));
    // Occluded: down at half the step.
    s_Hit = true;
    manager.UpdateVisibility(0.25f);
    EXPECT_FLOAT_EQ(0.75f, manager.GetCameraBrightness(*camera, point));
    EXPECT_FLOAT_EQ(1.0f - 0.375f, manager.GetCameraBrightness(*camera, sun));

    // A hidden entry is reused with its brightness back at 0.
    manager.GetEntry(point).visible = 0;
    // The freed index is handed out again, so the other entries keep theirs. Without the reset,
    // the new flare would start at the 0.75 its predecessor had reached.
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
    // Half a texel of inset keeps filtering from reaching into the neighbouring cell. In the rows
    // for layout 1, images 0 and 2 are not inset at their lower edges, while image 4 is inset on
    // each side.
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
    // This is the sRGB encoding curve: 1.055 * 0.5^(1 / 2.4) - 0.055 = 0.7354. Negative input is
    // held at 0.
    EXPECT_NEAR(0.7354f, FlareGammaBrightness(0.5f), 1e-3f);
}

TEST_F(FlareRenderTest, FlaresDrawTheirElementsWithOneDrawPerRunOfTextures)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    Texture2D* white = MakeTexture(ColorRGBA32(255, 255, 255, 255));
    Texture2D* green = MakeTexture(ColorRGBA32(0, 255, 0, 255));
    // At depth 10 an element of size 20 spans 2 units each way: a fifth of
    // the 60-degree view's half height (10 tan 30 = 5.77) is about 11 pixels.
    Flare* tinted = MakeFlare(white, 20.0f, true);
    AddEntry(tinted, Vector3f(0, 0, 10), ColorRGBAf(1, 0.5f, 0, 1));
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 128, 0);
    ExpectPixel(2, 2, 0, 0, 128);
    // Its half extent: 2 units at depth 10, 32 / 5.77 pixels a unit.
    const int reach = static_cast<int>(2.0f * (kHeight / 2) / (10.0f * std::tan(3.1415927f / 6.0f)));
    ExpectPixel(kWidth / 2 + reach - 2, kHeight / 2, 255, 128, 0);
    ExpectPixel(kWidth / 2 + reach + 2, kHeight / 2, 0, 0, 128);

    // Textures A, B, A: three draws; two entries of one texture: one.
    ResetFlareManager();
    // The reset dropped the camera's registration along with the entries, so it has to be added
    // again. Indices start over too, which makes entry 1 below the green flare in the middle.
    GetFlareManager().AddCamera(*m_Camera);
    Flare* greenFlare = MakeFlare(green, 4.0f, false);
    Flare* whiteFlare = MakeFlare(white, 4.0f, false);
    AddEntry(whiteFlare, Vector3f(-3, 0, 10));
    AddEntry(greenFlare, Vector3f(0, 0, 10));
    AddEntry(whiteFlare, Vector3f(3, 0, 10));
    GetCameraRegistry().SetCurrentCamera(m_Camera);
    m_Device->BeginFrame();
    // Draws follow entry order and break where the texture changes; the two white entries are not
    // brought together across the green one. Called directly, RenderFlares needs the current
    // camera set and a frame begun by the test.
    EXPECT_EQ(3, GetFlareManager().RenderFlares(m_Camera->GetWorldToViewMatrix()));
    // Pointing the middle entry at the white flare makes all three share a texture, so one draw is
    // enough. It is also why the centre pixel further down is white, not green.
    GetFlareManager().GetEntry(1).flareID = whiteFlare->GetInstanceID();
    EXPECT_EQ(1, GetFlareManager().RenderFlares(m_Camera->GetWorldToViewMatrix()));
    m_Device->EndFrame();
    GetCameraRegistry().SetCurrentCamera(nullptr);

    // Through the camera, then without its flare layer: nothing drawn.
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 255, 255);
    GetFlareManager().RemoveCamera(*m_Camera);
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 128);
}

TEST_F(FlareTest, QuadElementsSitOnTheLineThroughTheViewCentre)
{
    Flare* flare = static_cast<Flare*>(Object::Produce(TypeOf<Flare>(), TypeOf<Flare>(), 0, kMemBaseObject, kCreateObjectDefault));
    flare->m_TextureLayout = 3;
    FlareElement mirrored;
    mirrored.m_ImageIndex = 3;
    mirrored.m_Position = 2.0f;
    mirrored.m_Size = 10.0f;
    mirrored.m_UseLightColor = false;
    // Copies the image, size and colour settings of the first element, so the two quads differ
    // just in position along the line and in zoom.
    FlareElement zoomed = mirrored;
    zoomed.m_Position = 0.0f;
    zoomed.m_Zoom = true;
    flare->m_Elements.push_back(mirrored);
    flare->m_Elements.push_back(zoomed);
    FlareQuadInput in;
    // Identity matrices make view space equal world space, so the expected corners can be read
    // straight from the light's position at depth 10.
    in.worldToView.SetIdentity();
    in.viewToWorld.SetIdentity();
    in.brightness = 0.5f;
    in.color = ColorRGBAf(1, 1, 1, 1);
    in.fogDensity = 0.1f;
    in.near2 = 0.6f;
    in.directional = false;
    in.position = Vector3f(2, 1, 10);
    in.stereo = false;
    in.halfTexelX = in.halfTexelY = 0.0f;
    in.linearColorSpace = false;
    FlareVertex v[8];
    ASSERT_EQ(8, BuildFlareQuads(in, *flare, v));
    // Mirrored through the centre: (-2, -1) at depth 10, size 10 * 0.1.
    ExpectVectorNear(Vector3f(-2 - 1, -1 - 1, 10), v[0].position);
    ExpectVectorNear(Vector3f(-2 + 1, -1 + 1, 10), v[2].position);
    // Layout 3, image 3: the lower right cell, flipped vertically.
    EXPECT_FLOAT_EQ(0.5f, v[0].u);
    EXPECT_FLOAT_EQ(0.5f, v[0].v);
    EXPECT_FLOAT_EQ(1.0f, v[2].u);
    EXPECT_FLOAT_EQ(0.0f, v[2].v);
    // Fog at depth 10 with density 0.1 takes exp(-1) of the brightness.
    const int expected = static_cast<int>(FlareGammaBrightness(0.5f * std::exp(-1.0f)) * 255.0f + 0.5f);
    EXPECT_NEAR(expected, v[0].color.r, 1);
    // A zoomed element scales with the brightness.
    const float zoomedHalf = 10.0f * 10.0f * 0.5f * std::exp(-1.0f) * 0.01f;
    ExpectVectorNear(Vector3f(2 + zoomedHalf, 1 + zoomedHalf, 10), v[6].position);
    DestroyObject(flare);
}
