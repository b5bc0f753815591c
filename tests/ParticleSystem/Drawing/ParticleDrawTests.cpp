// Particle systems drawn by a camera on the headless OpenGL ES device: the
// camera's culling hands the visible renderers to the geometry jobs, the
// node queue takes their frame state and the render loop draws them. What
// is checked is the pixels read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Sprites/SpriteDrawTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
const int kViewWidth = 64;
const int kViewHeight = 48;
typedef std::vector<int> Rgb;
const Rgb kBackground = {0, 0, 128};

// An orthographic camera at z -10 looking along +z, 48 units high: world
// (x, y) lands on pixel (x + 32, y + 24).
class ParticleDrawTest : public SpriteDrawTest
{
protected:
    void RegisterExtraClasses() override
    {
        NamedObject::RegisterClass(); // sprites in the sheet's list are checked as objects
        RegisterParticleSystemClasses();
    }

    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        m_Shell.api = 3;
        m_Shell.renderWidth = m_Shell.displayWidth = kViewWidth;
        m_Shell.renderHeight = m_Shell.displayHeight = kViewHeight;
        m_Shell.sampleCount = 1;
        GLInterfaceGLES& gl = device->GetInterface();
        InitShellRenderingGLES(gl, m_Shell);
        BuildShellDisplayFramebufferGLES(gl, m_Shell);
        BuildShellTargetFramebuffersGLES(gl, m_Shell);
        BuildShellDepthBufferGLES(gl, m_Shell);
        WrapShellEngineSurfacesGLES(*device, m_Shell);
        m_HasShell = true;
        GetScreenManager().SetScreenSize(kViewWidth, kViewHeight);
        GameObject* go = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
        go->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
        Camera* camera = go->QueryComponent<Camera>();
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.5f, 1));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(24);
        m_Material = Material::CreateMaterial(BuiltinShader("Particles/Alpha Blended"), 0);
        Texture2D* white = MakeTexture(4, 4);
        white->Apply(false, false);
        m_Material->SetTexture(PropertyNameToID("_MainTex"), white);
    }

    void TearDown() override
    {
        if (m_HasShell)
        {
            GLInterfaceGLES& gl = device->GetInterface();
            ReleaseShellEngineSurfacesGLES(*device, m_Shell);
            ReleaseShellDisplayFramebufferGLES(gl, m_Shell);
            ReleaseShellTargetFramebuffersGLES(gl, m_Shell);
            ReleaseShellDepthBufferGLES(gl, m_Shell);
        }
        SpriteDrawTest::TearDown();
    }

    ParticleSystemRenderer& MakeParticles(const char* name)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "ParticleSystem"});
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        system.GetSettings().autoRandomSeed = false;
        system.GetSettings().randomSeed = 99;
        system.Stop(kStopEmittingAndClear);
        ParticleSystemRenderer& r = *go->QueryComponent<ParticleSystemRenderer>();
        r.SetMaterialAt(m_Material->GetInstanceID(), 0);
        r.SetMaterialAt(m_Material->GetInstanceID(), 1);
        return r;
    }
    static ParticleSystem& SystemOf(ParticleSystemRenderer& r) { return *r.GetGameObject().QueryComponent<ParticleSystem>(); }

    static void Emit(ParticleSystemRenderer& r, const Vector3f& position, float size, uint32_t color,
                     const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        EmitParams p = {};
        p.particle.position = position;
        p.particle.velocity = velocity;
        p.particle.startLifetime = p.particle.remainingLifetime = 100.0f;
        p.particle.startSize = Vector3f(size, size, size);
        p.particle.startColor = color;
        p.particle.randomSeed = 5;
        p.positionSet = p.velocitySet = p.axisOfRotationSet = p.rotationSet = p.rotationalSpeedSet = true;
        p.startSizeSet = p.startColorSet = p.randomSeedSet = p.startLifetimeSet = true;
        SystemOf(r).EmitWithParams(p, 1);
        // The frame's update would measure the bounds; the test does.
        SystemOf(r).UpdateBounds();
        r.RequestBoundsUpdate();
    }

    void RenderFrame()
    {
        device->BeginFrame();
        const float black[4] = {0, 0, 0, 1};
        device->DisableScissor();
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderCameras(0);
        m_Pixels.assign(kViewWidth * kViewHeight * 4, 0);
        ASSERT_TRUE(device->ReadPixels(0, 0, kViewWidth, kViewHeight, m_Pixels.data()));
        device->EndFrame();
    }

    Rgb At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(static_cast<size_t>(y + 24) * kViewWidth + (x + 32)) * 4];
        return {p[0], p[1], p[2]};
    }

    ShellSurfaceGLES m_Shell;
    bool m_HasShell = false;
    Material* m_Material = nullptr;
    std::vector<uint8_t> m_Pixels;
};

const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;
const Rgb kRedPixel = {255, 0, 0}, kGreenPixel = {0, 255, 0};

// A square of side 2 in the XY plane, without colours or coordinates.
Mesh* MakeSquare()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    mesh->SetVertices(corners, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, 0, 0);
    mesh->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return mesh;
}
} // namespace

TEST_F(ParticleDrawTest, BillboardsAppearWhereTheirParticlesAre)
{
    ParticleSystemRenderer& r = MakeParticles("Billboards");
    Emit(r, Vector3f(0, 0, 0), 8.0f, kRed);
    Emit(r, Vector3f(16, 0, 0), 4.0f, kGreen);
    RenderFrame();
    EXPECT_EQ(kRedPixel, At(0, 0));
    EXPECT_EQ(kRedPixel, At(3, -3));
    EXPECT_EQ(kBackground, At(6, 0));
    EXPECT_EQ(kGreenPixel, At(16, 1));
    EXPECT_EQ(kBackground, At(19, 0));
    // Two frames: the chunk of the first is not drawn again by mistake.
    SystemOf(r).ClearParticles();
    r.RequestBoundsUpdate();
    RenderFrame();
    EXPECT_EQ(kBackground, At(0, 0));
}

TEST_F(ParticleDrawTest, StretchedSparksReachBackAndRestingOnesVanish)
{
    ParticleSystemRenderer& r = MakeParticles("Sparks");
    r.SetRenderMode(kParticleRenderStretched);
    r.SetLengthScale(4.0f);
    Emit(r, Vector3f(4, 0, 0), 2.0f, kRed, Vector3f(10, 0, 0));
    Emit(r, Vector3f(0, 12, 0), 2.0f, kGreen);
    RenderFrame();
    EXPECT_EQ(kRedPixel, At(3, 0));
    EXPECT_EQ(kRedPixel, At(-3, 0));
    EXPECT_EQ(kBackground, At(6, 0));
    EXPECT_EQ(kBackground, At(0, 12));
}

TEST_F(ParticleDrawTest, SortModesDecideWhichParticleIsOnTop)
{
    ParticleSystemRenderer& r = MakeParticles("Sorted");
    // Emitted near first, far second: unsorted, the far one covers it.
    Emit(r, Vector3f(0, 0, 0), 6.0f, kRed);
    Emit(r, Vector3f(0, 0, 5), 6.0f, kGreen);
    RenderFrame();
    EXPECT_EQ(kGreenPixel, At(0, 0));
    r.SetSortMode(1);
    RenderFrame();
    EXPECT_EQ(kRedPixel, At(0, 0));
    // By age: the red one is older.
    ParticleArrays& ps = SystemOf(r).GetParticles();
    ps.agePercent[0] = 50.0f;
    ps.agePercent[1] = 10.0f;
    r.SetSortMode(2); // youngest first: the oldest on top
    RenderFrame();
    EXPECT_EQ(kRedPixel, At(0, 0));
    r.SetSortMode(3); // oldest first: the youngest on top
    RenderFrame();
    EXPECT_EQ(kGreenPixel, At(0, 0));
}

TEST_F(ParticleDrawTest, MaskInteractionDrawsInsideOrOutsideSpriteMasks)
{
    Texture2D* white = MakeTexture(4, 4);
    white->Apply(false, false);
    Sprite* maskSprite = MakeSprite(white, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0.25f);
    GameObject* maskObject = CreateGameObjectWithComponents("Mask", {"Transform", "SpriteMask"});
    SpriteMask* mask = maskObject->QueryComponent<SpriteMask>();
    mask->SetSprite(maskSprite->GetInstanceID());
    mask->SetMaterialAt(Material::CreateMaterial(BuiltinShader("Sprites/Mask"), 0)->GetInstanceID(), 0);
    ParticleSystemRenderer& r = MakeParticles("Masked");
    // Screen-size limits hold it to half the view's height: 24 units.
    Emit(r, Vector3f(0, 0, 0), 60.0f, kGreen);
    r.SetMaskInteraction(1);
    static const int property = PropertyNameToID("_MaskInteractionEnabled");
    EXPECT_EQ(1.0f, r.GetPropertySheet()->GetFloat(r.GetPropertySheet()->FindPropertyIndex(property, kShaderPropFloat)));
    RenderFrame();
    EXPECT_EQ(kGreenPixel, At(0, 0));
    EXPECT_EQ(kBackground, At(10, 10));
    r.SetMaskInteraction(2);
    RenderFrame();
    EXPECT_EQ(kBackground, At(0, 0));
    EXPECT_EQ(kGreenPixel, At(10, 10));
    r.SetMaskInteraction(0);
    EXPECT_EQ(0.0f, r.GetPropertySheet()->GetFloat(r.GetPropertySheet()->FindPropertyIndex(property, kShaderPropFloat)));
    RenderFrame();
    EXPECT_EQ(kGreenPixel, At(0, 0));
    EXPECT_EQ(kGreenPixel, At(10, 10));
}

TEST_F(ParticleDrawTest, AColourlessMeshTakesTheParticleColourExactly)
{
    ParticleSystemRenderer& r = MakeParticles("Meshes");
    r.SetRenderMode(kParticleRenderMesh);
    r.SetRenderAlignment(kParticleAlignWorld);
    r.SetMeshID(0, MakeSquare()->GetInstanceID());
    Emit(r, Vector3f(-8, 0, 0), 3.0f, 0xFF3264C8u); // (200, 100, 50)
    GraphicsCaps& caps = *GetGraphicsCaps();
    const uint8_t saved = caps.has32BitIndexBuffer;
    // Mesa always has 32-bit indices: the 16-bit branch is asked for.
    caps.has32BitIndexBuffer = 0;
    RenderFrame();
    EXPECT_EQ(Rgb({200, 100, 50}), At(-8, 0));
    EXPECT_EQ(Rgb({200, 100, 50}), At(-6, 2));
    EXPECT_EQ(kBackground, At(-4, 0));
    // A strip mesh needs 32-bit indices: not drawn without them.
    Mesh* strip = MakeSquare();
    const uint16_t stripIndices[4] = {0, 1, 3, 2};
    strip->SetIndices(stripIndices, 4, 0, kMeshTopologyTriangleStrip, Mesh::kIndices16Bit, 0);
    r.SetMeshID(0, strip->GetInstanceID());
    LogCapture::Clear();
    RenderFrame();
    EXPECT_EQ(1, LogCapture::Count("Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform."));
    EXPECT_EQ(kBackground, At(-8, 0));
    caps.has32BitIndexBuffer = saved;
    RenderFrame();
    EXPECT_EQ(Rgb({200, 100, 50}), At(-8, 0));
}

TEST_F(ParticleDrawTest, TrailsAreDrawnBeneathTheirParticles)
{
    ParticleSystemRenderer& r = MakeParticles("Trails");
    ParticleSystem& system = SystemOf(r);
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.inheritParticleColor = false;
    trail.colorOverLifetime.maxColor = ColorRGBAf(1, 0, 0, 1);
    Emit(r, Vector3f(0, 0, 0), 4.0f, kGreen);
    ParticleArrays& ps = system.GetParticles();
    ps.EnableHistoryRing();
    for (int k = 0; k < 3; ++k)
        ps.historyRing.Append(0, ParticleHistoryEntry{-12.0f + 4.0f * float(k), 0, 0, float(k)});
    ps.trailVertexCount = 2 * 3 + 4;
    RenderFrame();
    EXPECT_EQ(kGreenPixel, At(0, 0));
    EXPECT_EQ(kRedPixel, At(-8, 0));
    EXPECT_EQ(kBackground, At(-8, 6));
}

TEST_F(ParticleDrawTest, ColourOverLifetimeAndSizeBySpeedShowInTheDraw)
{
    // The gradient from red at birth to green at the end tints the draw by
    // each particle's age (at its last moment: one at 100 is dead and gone).
    ParticleSystemRenderer& aged = MakeParticles("Aged");
    ColorModule& color = SystemOf(aged).GetModules().color;
    color.enabled = true;
    color.gradient.SetMode(1);
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 1.0f}};
    color.gradient.EnsureMaxGradient().SetColorKeys(keys, 2);
    Emit(aged, Vector3f(-16, 0, 0), 4.0f, kWhite);
    Emit(aged, Vector3f(-8, 0, 0), 4.0f, kWhite);
    SystemOf(aged).GetParticles().agePercent[1] = 99.9f;

    // Size by speed over 0..10: a resting particle has no size, one at
    // speed 10 its full start size.
    ParticleSystemRenderer& fast = MakeParticles("BySpeed");
    SizeBySpeedModule& bySpeed = SystemOf(fast).GetModules().sizeBySpeed;
    bySpeed.enabled = true;
    bySpeed.range = Vector2f(0, 10);
    bySpeed.curve.SetMode(kCurveScaledCurve);
    bySpeed.curve.scalar = 1.0f;
    AnimationCurve& ramp = bySpeed.curve.EnsureMaxCurve();
    ramp.RemoveKeys(0, ramp.GetKeyCount());
    ramp.AddKey(Keyframe(0.0f, 0.0f));
    ramp.AddKey(Keyframe(1.0f, 1.0f));
    bySpeed.curve.UpdateOptimized();
    Emit(fast, Vector3f(8, 0, 0), 6.0f, kRed);
    Emit(fast, Vector3f(16, 0, 0), 6.0f, kRed, Vector3f(0, 10, 0));
    RenderFrame();
    EXPECT_EQ(kRedPixel, At(-16, 0));
    const Rgb old = At(-8, 0); // the gradient's table steps: within a few levels
    EXPECT_LE(old[0], 4);
    EXPECT_GE(old[1], 251);
    EXPECT_EQ(0, old[2]);
    EXPECT_EQ(kBackground, At(8, 0));
    EXPECT_EQ(kRedPixel, At(16, 2));
    EXPECT_EQ(kBackground, At(16, 4));
}

TEST_F(ParticleDrawTest, SheetFramesInGridAndSpriteModes)
{
    // A 2×2 sheet, one colour a tile: red, green along the bottom row, blue,
    // white along the top. Frames run from the top left, row by row.
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255), white(255, 255, 255, 255);
    Texture2D* sheet = MakeTexture(2, 2, {red, green, blue, white});
    sheet->Apply(false, false);
    Material* sheetMaterial = Material::CreateMaterial(BuiltinShader("Particles/Alpha Blended"), 0);
    sheetMaterial->SetTexture(PropertyNameToID("_MainTex"), sheet);
    struct Case
    {
        int mode;
        float frame; // the frame over time, a fraction of the sheet
        Rgb expected;
    };
    const Case cases[] = {
        {kUVModeGrid, 0.0f, {0, 0, 255}},        // frame 0: top left
        {kUVModeGrid, 0.3f, {255, 255, 255}},    // frame 1: top right
        {kUVModeGrid, 0.6f, {255, 0, 0}},        // frame 2: bottom left
        {kUVModeGrid, 0.8f, {0, 255, 0}},        // frame 3: bottom right
        {kUVModeSprites, 0.2f, {0, 255, 0}},     // the first sprite: the bottom right texel
        {kUVModeSprites, 0.7f, {0, 0, 255}},     // the second: the top left one
    };
    // Sprites in the order of the list, not of the sheet.
    Sprite* first = MakeSprite(sheet, Rectf(1, 0, 1, 1), Vector2f(0.5f, 0.5f));
    Sprite* second = MakeSprite(sheet, Rectf(0, 1, 1, 1), Vector2f(0.5f, 0.5f));
    float x = -25.0f;
    for (const Case& c : cases)
    {
        ParticleSystemRenderer& r = MakeParticles("Sheet");
        r.SetMaterialAt(sheetMaterial->GetInstanceID(), 0);
        UVModule& uv = SystemOf(r).GetModules().uv;
        uv.enabled = true;
        uv.mode = c.mode;
        uv.tilesX = uv.tilesY = 2;
        uv.animationType = kUVWholeSheet;
        uv.frameOverTime.Reset(kCurveFixedValue, c.frame);
        uv.sprites.resize_initialized(2);
        uv.sprites[0].sprite = PPtr<Object>(first);
        uv.sprites[1].sprite = PPtr<Object>(second);
        Emit(r, Vector3f(x, 0, 0), 6.0f, kWhite);
        x += 10.0f;
    }
    RenderFrame();
    x = -25.0f;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, At(int(x), 0)) << "mode " << c.mode << " frame " << c.frame;
        x += 10.0f;
    }
}

TEST_F(ParticleDrawTest, SpriteRecordsSkipNonSpritesAndShareOneTexture)
{
    auto Rect = [](const SpriteRecord& r) { return std::vector<float>{r.uvMin[0], r.uvMin[1], r.uvMax[0], r.uvMax[1]}; };
    // The list [none, a texture, A, B]: the texture entry is skipped; A and B
    // share a texture, so each keeps its own rectangle, sized against A.
    Texture2D* sheet = MakeTexture(128, 64);
    sheet->Apply(false, false);
    Texture2D* other = MakeTexture(32, 32);
    other->Apply(false, false);
    Sprite* a = MakeSprite(sheet, Rectf(0, 0, 64, 32), Vector2f(0.25f, 0.5f));
    Sprite* b = MakeSprite(sheet, Rectf(64, 32, 32, 32), Vector2f(0.5f, 1.0f));
    Sprite* c = MakeSprite(other, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
    ParticleSystemRenderer& r = MakeParticles("Sprites");
    UVModule& uv = SystemOf(r).GetModules().uv;
    uv.enabled = true;
    uv.mode = kUVModeSprites;
    uv.sprites.resize_initialized(4);
    uv.sprites[0].sprite = PPtr<Object>();
    uv.sprites[1].sprite = PPtr<Object>(sheet);
    uv.sprites[2].sprite = PPtr<Object>(a);
    uv.sprites[3].sprite = PPtr<Object>(b);
    r.ReleasePropertySheet();
    uv.UpdateSpriteRecords(r);
    ASSERT_EQ(2u, uv.spriteRecords.size());
    const SpriteRecord& ra = uv.spriteRecords[0];
    const SpriteRecord& rb = uv.spriteRecords[1];
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f}), Rect(ra));
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.75f, 1.0f}), Rect(rb));
    EXPECT_EQ((std::vector<float>{0.25f, 0.0f}), std::vector<float>(ra.pivotOffset, ra.pivotOffset + 2));
    EXPECT_EQ((std::vector<float>{0.0f, -0.5f}), std::vector<float>(rb.pivotOffset, rb.pivotOffset + 2));
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f}), std::vector<float>(ra.sizeScale, ra.sizeScale + 2));
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f}), std::vector<float>(rb.sizeScale, rb.sizeScale + 2));
    static const int mainTex = PropertyNameToID("_MainTex");
    ASSERT_NE(nullptr, r.GetPropertySheet());
    EXPECT_GE(r.GetPropertySheet()->FindPropertyIndex(mainTex, kShaderPropTexture), 0);
    EXPECT_EQ(1, uv.spriteTextureApplied);

    // A sprite on another texture: every frame shows the first sprite.
    uv.sprites[1].sprite = PPtr<Object>(c);
    uv.UpdateSpriteRecords(r);
    ASSERT_EQ(3u, uv.spriteRecords.size());
    for (const SpriteRecord& rec : uv.spriteRecords)
        EXPECT_EQ(0, std::memcmp(&rec, &uv.spriteRecords[0], sizeof(rec)));
    EXPECT_EQ(1.0f, uv.spriteRecords[0].sizeScale[0]);

    // No usable sprite: one empty record and the renderer's own sheet goes.
    for (SpriteData& e : uv.sprites)
        e.sprite = PPtr<Object>(sheet);
    uv.UpdateSpriteRecords(r);
    ASSERT_EQ(1u, uv.spriteRecords.size());
    const SpriteRecord empty = {{0, 0}, {0, 0}, {0, 0}, {1, 1}};
    EXPECT_EQ(0, std::memcmp(&empty, &uv.spriteRecords[0], sizeof(empty)));
    EXPECT_EQ(nullptr, r.GetPropertySheet());
    EXPECT_EQ(0, uv.spriteTextureApplied);

    // Back to sprites, then to the grid: the sheet is released at the next
    // update, and a module that never applied a texture leaves it alone.
    uv.sprites[0].sprite = PPtr<Object>(a);
    uv.UpdateSpriteRecords(r);
    ASSERT_NE(nullptr, r.GetPropertySheet());
    uv.mode = kUVModeGrid;
    uv.UpdateSpriteRecords(r);
    EXPECT_EQ(nullptr, r.GetPropertySheet());
    r.GetWritablePropertySheet();
    uv.UpdateSpriteRecords(r);
    EXPECT_NE(nullptr, r.GetPropertySheet());

    // A sprite without width cannot be the one every size is measured
    // against; after the first it is a frame of width 0.
    Sprite* thin = MakeSprite(sheet, Rectf(0, 0, 0, 32), Vector2f(0.5f, 0.5f));
    uv.mode = kUVModeSprites;
    uv.sprites.resize_initialized(3);
    uv.sprites[0].sprite = PPtr<Object>(thin);
    uv.sprites[1].sprite = PPtr<Object>(a);
    uv.sprites[2].sprite = PPtr<Object>(thin);
    uv.UpdateSpriteRecords(r);
    ASSERT_EQ(2u, uv.spriteRecords.size());
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f}), std::vector<float>(uv.spriteRecords[0].sizeScale, uv.spriteRecords[0].sizeScale + 2));
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f}), std::vector<float>(uv.spriteRecords[1].sizeScale, uv.spriteRecords[1].sizeScale + 2));
}

TEST_F(ParticleDrawTest, RibbonsJoinTheParticlesInAgeOrder)
{
    ParticleSystemRenderer& r = MakeParticles("Ribbon");
    TrailModule& trail = SystemOf(r).GetModules().trail;
    trail.enabled = true;
    trail.mode = kTrailModeRibbon;
    trail.inheritParticleColor = false;
    trail.colorOverLifetime.maxColor = ColorRGBAf(1, 0, 0, 1);
    Emit(r, Vector3f(-12, 0, 0), 4.0f, kGreen);
    Emit(r, Vector3f(-4, 0, 0), 4.0f, kGreen);
    Emit(r, Vector3f(4, 0, 0), 4.0f, kGreen);
    // Older particles first: the first emitted is the oldest.
    ParticleArrays& ps = SystemOf(r).GetParticles();
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
        ps.agePercent[i] = 30.0f - 10.0f * float(i);
    RenderFrame();
    EXPECT_EQ(kGreenPixel, At(-12, 0));
    EXPECT_EQ(kRedPixel, At(-8, 0));
    EXPECT_EQ(kRedPixel, At(0, 0));
    EXPECT_EQ(kBackground, At(-8, 6));
    EXPECT_EQ(kBackground, At(9, 0)); // nothing past the newest
}

namespace
{
// A white Standard-shaded wall filling the view at z 0, facing the camera,
// drawn by the camera's forward loop with no light of the scene on it.
class ParticleLightsDrawTest : public ParticleDrawTest
{
protected:
    void RegisterExtraClasses() override
    {
        ParticleDrawTest::RegisterExtraClasses();
        Light::RegisterClass();
        RegisterMeshRendererClasses();
    }
    void SetUp() override
    {
        ParticleDrawTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        InitializeBuiltinTextures();
        ShaderKeywords::Initialize();
        dynamic_array<Object*> cameras(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Camera>(), cameras);
        ASSERT_EQ(1u, cameras.size());
        static_cast<Camera*>(cameras[0])->SetRenderingPathSetting(1); // forward
        Mesh* wall = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f corners[4] = {Vector3f(-32, -24, 0), Vector3f(32, -24, 0), Vector3f(32, 24, 0), Vector3f(-32, 24, 0)};
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        wall->SetVertices(corners, 4);
        wall->SetNormals(normals, 4);
        const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
        wall->SetIndices(indices, 6, 0, kMeshTopologyTriangles, 0, 0);
        wall->AwakeAfterLoad(kDefaultAwakeFromLoad);
        Material* lit = Material::CreateMaterial(BuiltinShader("Standard"), 0);
        lit->SetColor(PropertyNameToID("_Color"), ColorRGBAf(1, 1, 1, 1));
        lit->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
        GameObject* go = CreateGameObjectWithComponents("Wall", {"Transform", "MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(wall);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(lit->GetInstanceID(), 0);
    }
    void TearDown() override
    {
        if (device != nullptr)
            ClearBuiltinTextures();
        ParticleDrawTest::TearDown();
    }

    // Embers 1 in front of the wall: invisible themselves (alpha 0), each
    // carrying a copy of a disabled white point lamp of range 4, tinted by
    // its particle's colour.
    ParticleSystemRenderer& MakeEmbers(int maxLights)
    {
        GameObject* lampObject = CreateGameObjectWithComponents("Lamp", {"Transform", "Light"});
        Light* lamp = lampObject->QueryComponent<Light>();
        lamp->SetType(kLightPoint);
        lamp->SetColor(ColorRGBAf(1, 1, 1, 1));
        lamp->SetIntensity(2.0f);
        lamp->SetRange(4.0f);
        lamp->SetEnabled(false);
        ParticleSystemRenderer& r = MakeParticles("Embers");
        SystemOf(r).GetModules().emission.enabled = false;
        LightsModule& lights = SystemOf(r).GetModules().lights;
        lights.enabled = true;
        lights.light = PPtr<Light>(lamp);
        lights.ratio = 1.0f;
        lights.maxLights = maxLights;
        lights.sizeAffectsRange = lights.alphaAffectsIntensity = false;
        lights.useParticleColor = true;
        const uint32_t kClearRed = 0x000000FFu, kClearGreen = 0x0000FF00u;
        Emit(r, Vector3f(-16, 0, -1), 1.0f, kClearRed);
        Emit(r, Vector3f(0, 0, -1), 1.0f, kClearGreen);
        Emit(r, Vector3f(16, 0, -1), 1.0f, kClearRed);
        // The frame's particle update places the carriers' lights.
        ParticleSystemManager::UpdateAllSystems();
        ParticleSystemManager::EndUpdateAllSystems();
        return r;
    }
};
} // namespace

TEST_F(ParticleLightsDrawTest, ParticleLightsBrightenTheLitWallUpToMaxLights)
{
    RenderFrame();
    const Rgb dark = At(-16, 0);
    EXPECT_EQ(dark, At(16, 0));
    EXPECT_LT(dark[0], 40) << "the wall without particle lights";

    ParticleSystemRenderer& embers = MakeEmbers(20);
    RenderFrame();
    const Rgb red = At(-16, 0), green = At(0, 0);
    // Each spot takes its particle's colour, strongest in front of it.
    EXPECT_GT(red[0], dark[0] + 100);
    EXPECT_LE(red[1], dark[1] + 2);
    EXPECT_GT(green[1], dark[1] + 100);
    EXPECT_LE(green[0], dark[0] + 2);
    EXPECT_EQ(red, At(16, 0));
    EXPECT_LT(At(-14, 0)[0], red[0]) << "the light falls off along the wall";
    EXPECT_EQ(dark, At(-8, 0)) << "beyond the range the wall stays dark";
    EXPECT_EQ(dark, At(-16, 10));

    // maxLights 2: the first two carriers light, the third does not.
    SystemOf(embers).GetModules().lights.maxLights = 2;
    RenderFrame();
    EXPECT_EQ(red, At(-16, 0));
    EXPECT_EQ(green, At(0, 0));
    EXPECT_EQ(dark, At(16, 0));
}

// A system that a script steps with Simulate is paused and leaves the
// manager's list of systems that play; its renderer is still seen, so the
// lights its particles carry still light the wall.
TEST_F(ParticleLightsDrawTest, ASimulatedSystemsLightsLightTheWallWhileItIsPaused)
{
    RenderFrame();
    const Rgb dark = At(-16, 0);
    ParticleSystemRenderer& embers = MakeEmbers(20);
    ParticleSystem& system = SystemOf(embers);
    system.Simulate(0, 0.01f);
    ASSERT_EQ(3u, system.GetParticleCount());
    for (size_t i = 0; i < GetParticleSystemManager().GetActiveCount(); ++i)
        ASSERT_NE(&system, GetParticleSystemManager().GetActive(i)) << "paused: out of the list";
    RenderFrame();
    EXPECT_GT(At(-16, 0)[0], dark[0] + 100);
    EXPECT_GT(At(0, 0)[1], dark[1] + 100);
}

namespace
{
// White lit particles in front of the wall; their colour is what the
// scene's lights and the custom data make of it.
class LitParticlesDrawTest : public ParticleLightsDrawTest
{
protected:
    void SetUp() override
    {
        ParticleLightsDrawTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        m_Lit = Material::CreateMaterial(BuiltinShader("Particles/Lit"), 0);
        ASSERT_NE(nullptr, m_Lit);
        m_Lit->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
    }
    ParticleSystemRenderer& MakeLitParticles(const char* name)
    {
        ParticleSystemRenderer& r = MakeParticles(name);
        r.SetMaterialAt(m_Lit->GetInstanceID(), 0);
        SystemOf(r).GetModules().emission.enabled = false;
        const uint8_t streams[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0};
        r.SetUseCustomVertexStreams(true);
        r.SetVertexStreams(streams, 4);
        return r;
    }
    static Quaternionf Facing(const Vector3f& forward)
    {
        Quaternionf q;
        LookRotationToQuaternion(forward, Vector3f(0, 1, 0), &q);
        return q;
    }
    Light& MakeLight(int type, const Vector3f& position, const Vector3f& forward, float intensity = 2.0f)
    {
        GameObject* go = CreateGameObjectWithComponents("Light", {"Transform", "Light"});
        Transform& t = *go->QueryComponent<Transform>();
        t.SetPosition(position);
        t.SetRotation(Facing(forward));
        Light& light = *go->QueryComponent<Light>();
        light.SetType(type);
        light.SetColor(ColorRGBAf(1, 1, 1, 1));
        light.SetIntensity(intensity);
        light.SetRange(6.0f);
        return light;
    }

    Material* m_Lit = nullptr;
};
} // namespace

TEST_F(LitParticlesDrawTest, TheMainLightAndAPointLightLightTheParticles)
{
    ParticleSystemRenderer& r = MakeLitParticles("Lit");
    Emit(r, Vector3f(-16, 0, -2), 4.0f, kWhite);
    Emit(r, Vector3f(16, 0, -2), 4.0f, kWhite);
    RenderFrame();
    const Rgb unlit = At(-16, 0);
    EXPECT_EQ(unlit, At(16, 0));

    // The main light shines along +z, onto the camera-facing billboards;
    // from behind it does not light them.
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, -20), Vector3f(0, 0, 1));
    RenderFrame();
    const Rgb sunlit = At(-16, 0);
    EXPECT_GT(sunlit[0], unlit[0] + 150);
    EXPECT_EQ(sunlit, At(16, 0));
    sun.GetGameObject().QueryComponent<Transform>()->SetRotation(Facing(Vector3f(0, 0, -1)));
    RenderFrame();
    EXPECT_EQ(unlit, At(-16, 0));
    sun.SetEnabled(false);

    // A point light near the right particle adds to it in the add pass.
    MakeLight(kLightPoint, Vector3f(16, 0, -4), Vector3f(0, 0, 1));
    RenderFrame();
    EXPECT_EQ(unlit, At(-16, 0)) << "out of the point light's range";
    EXPECT_GT(At(16, 0)[0], unlit[0] + 60);
    EXPECT_GT(At(16, 0)[0], At(17, 1)[0]) << "it falls off from the light";
}

TEST_F(LitParticlesDrawTest, TheCustomDataVariantTintsByTheFirstCustomStream)
{
    MakeLight(kLightDirectional, Vector3f(0, 0, -20), Vector3f(0, 0, 1), 1.0f);
    ParticleSystemRenderer& r = MakeLitParticles("Custom");
    m_Lit->EnableKeyword("PARTICLE_CUSTOM_DATA");
    const uint8_t streams[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0,
                               kParticleStreamData1XYZW};
    r.SetVertexStreams(streams, 5);
    Emit(r, Vector3f(0, 0, -2), 4.0f, kWhite);
    ParticleArrays& ps = SystemOf(r).GetParticles();
    ps.EnableCustomData(0);
    const float tint[4] = {0.0f, 1.0f, 0.5f, 1.0f};
    for (int c = 0; c < 4; ++c)
        ps.customData[0][c][0] = tint[c];
    RenderFrame();
    const Rgb tinted = At(0, 0);
    EXPECT_LE(tinted[0], 2) << "no red in the tint";
    EXPECT_GE(tinted[1], 250);
    EXPECT_NEAR(tinted[2], 128, 10) << "blue at half";
}

TEST_F(LitParticlesDrawTest, ATrailWithLightingDataIsLitByTheMainLight)
{
    ParticleSystemRenderer& r = MakeLitParticles("LitTrail");
    r.SetMaterialAt(m_Lit->GetInstanceID(), 1);
    ParticleSystem& system = SystemOf(r);
    TrailModule& trail = system.GetModules().trail;
    trail.enabled = true;
    trail.inheritParticleColor = false;
    trail.generateLightingData = true;
    trail.colorOverLifetime.maxColor = ColorRGBAf(1, 0, 0, 1);
    Emit(r, Vector3f(0, 0, -2), 4.0f, kWhite);
    ParticleArrays& ps = system.GetParticles();
    ps.EnableHistoryRing();
    for (int k = 0; k < 3; ++k)
        ps.historyRing.Append(0, ParticleHistoryEntry{-12.0f + 4.0f * float(k), 0, -2, float(k)});
    ps.trailVertexCount = 2 * 3 + 4;
    RenderFrame();
    const Rgb dark = At(-8, 0);
    MakeLight(kLightDirectional, Vector3f(0, 0, -20), Vector3f(0, 0, 1), 1.0f);
    RenderFrame();
    const Rgb lit = At(-8, 0);
    EXPECT_GE(lit[0], dark[0] + 200) << "the trail's normals face the light";
    EXPECT_LE(lit[1], 2);
}
