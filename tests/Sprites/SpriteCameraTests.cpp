// Sprites rendered by a camera on the headless OpenGL ES device, through the
// node queue, the render loop and the forward loop: sorting order decides
// which sprite is on top, transparent sprites of one order are drawn back
// to front, and masks cut the sprites drawn between their two ends.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Sprites/SpriteDrawTestSupport.h"

namespace sprite_camera_tests
{

namespace
{
const int kWidth = 64;
const int kHeight = 48;

// An orthographic camera at z -10 looking along +z, 48 units high: world
// (x, y) is pixel (x + 32, y + 24).
class SpriteCameraTest : public SpriteDrawTest
{
protected:
    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        m_Shell.api = 3;
        m_Shell.renderWidth = m_Shell.displayWidth = kWidth;
        m_Shell.renderHeight = m_Shell.displayHeight = kHeight;
        m_Shell.sampleCount = 1;
        GLInterfaceGLES& api = device->GetInterface();
        InitShellRenderingGLES(api, m_Shell);
        BuildShellDisplayFramebufferGLES(api, m_Shell);
        BuildShellTargetFramebuffersGLES(api, m_Shell);
        BuildShellDepthBufferGLES(api, m_Shell);
        WrapShellEngineSurfacesGLES(*device, m_Shell);
        m_ShellBuilt = true;
        GetScreenManager().SetScreenSize(kWidth, kHeight);

        GameObject* go = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
        go->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
        m_Camera = go->QueryComponent<Camera>();
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.5f, 1));
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(24);
        m_Material = SpriteMaterial();
    }
    void TearDown() override
    {
        if (m_ShellBuilt)
        {
            GLInterfaceGLES& api = device->GetInterface();
            ReleaseShellEngineSurfacesGLES(*device, m_Shell);
            ReleaseShellDisplayFramebufferGLES(api, m_Shell);
            ReleaseShellTargetFramebuffersGLES(api, m_Shell);
            ReleaseShellDepthBufferGLES(api, m_Shell);
        }
        SpriteDrawTest::TearDown();
    }

    void RenderFrame()
    {
        device->BeginFrame();
        const float black[4] = {0, 0, 0, 1};
        device->DisableScissor();
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        const GfxDeviceStats before = device->GetFrameStats();
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderCameras(0);
        m_Batches = device->GetFrameStats().batches - before.batches;
        m_DrawCalls = device->GetFrameStats().drawCalls - before.drawCalls;
        m_Pixels.assign(kWidth * kHeight * 4, 0);
        ASSERT_TRUE(device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
        device->EndFrame();
    }
    // The pixel at world (x, y).
    std::vector<int> At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(static_cast<size_t>(y + 24) * kWidth + (x + 32)) * 4];
        return {p[0], p[1], p[2]};
    }

    // A solid sprite of the colour, `size` units square, centred on its
    // position.
    SpriteRenderer* MakeSolid(const char* name, const ColorRGBA32& color, float size, const Vector3f& position)
    {
        Texture2D* texture = MakeTexture(4, 4, std::vector<ColorRGBA32>(16, color));
        texture->Apply(false, false);
        Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f / size);
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "SpriteRenderer"});
        go->QueryComponent<Transform>()->SetPosition(position);
        SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(m_Material->GetInstanceID(), 0);
        renderer->SetSprite(sprite->GetInstanceID());
        return renderer;
    }

    ShellSurfaceGLES m_Shell;
    bool m_ShellBuilt = false;
    Camera* m_Camera = nullptr;
    Material* m_Material = nullptr;
    std::vector<uint8_t> m_Pixels;
    // The device's batches and draw calls of the last frame's cameras.
    int m_Batches = 0;
    int m_DrawCalls = 0;
};

const ColorRGBA32 kR(255, 0, 0, 255), kG(0, 255, 0, 255), kB(0, 0, 255, 255);
const std::vector<int> kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kClear = {0, 0, 128};
} // namespace

TEST_F(SpriteCameraTest, TheHigherSortingOrderIsDrawnOnTop)
{
    SpriteRenderer* red = MakeSolid("Red", kR, 8, Vector3f(0, 0, 0));
    SpriteRenderer* green = MakeSolid("Green", kG, 8, Vector3f(0, 0, 0));
    red->SetSortingOrder(1);
    RenderFrame();
    EXPECT_EQ(kRed, At(0, 0));
    EXPECT_EQ(kClear, At(10, 10));
    green->SetSortingOrder(2);
    RenderFrame();
    EXPECT_EQ(kGreen, At(0, 0));
    // Order beats distance: the far one with the higher order stays on top.
    green->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5));
    RenderFrame();
    EXPECT_EQ(kGreen, At(0, 0));
}

TEST_F(SpriteCameraTest, SpritesOfOneOrderAreDrawnBackToFront)
{
    MakeSolid("Far", kR, 16, Vector3f(0, 0, 5));
    SpriteRenderer* near = MakeSolid("Near", kB, 8, Vector3f(0, 0, 0));
    RenderFrame();
    EXPECT_EQ(kBlue, At(0, 0));
    EXPECT_EQ(kRed, At(6, 6));
    near->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 8));
    RenderFrame();
    EXPECT_EQ(kRed, At(0, 0));
}

TEST_F(SpriteCameraTest, AMaskCutsTheSpritesDrawnBetweenItsEnds)
{
    // The mask covers -8..8 in both directions; the sprite covers the view.
    Texture2D* white = MakeTexture(4, 4);
    white->Apply(false, false);
    Sprite* maskSprite = MakeSprite(white, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0.25f);
    GameObject* maskObject = CreateGameObjectWithComponents("Mask", {"Transform", "SpriteMask"});
    SpriteMask* mask = maskObject->QueryComponent<SpriteMask>();
    mask->SetSprite(maskSprite->GetInstanceID());
    mask->SetMaterialAt(Material::CreateMaterial(BuiltinShader("Sprites/Mask"), 0)->GetInstanceID(), 0);
    SpriteRenderer* inside = MakeSolid("Inside", kG, 64, Vector3f(0, 0, 0));
    inside->SetMaskInteraction(kSpriteMaskInteractionInside);
    RenderFrame();
    EXPECT_EQ(kGreen, At(0, 0));
    EXPECT_EQ(kGreen, At(6, -6));
    EXPECT_EQ(kClear, At(12, 12));
    EXPECT_EQ(kClear, At(-20, 0));

    inside->SetMaskInteraction(kSpriteMaskInteractionOutside);
    RenderFrame();
    EXPECT_EQ(kClear, At(0, 0));
    EXPECT_EQ(kGreen, At(12, 12));

    // A custom range that ends below the sprite's order: the mask is gone
    // again when the sprite draws, so it is inside of nothing.
    inside->SetMaskInteraction(kSpriteMaskInteractionInside);
    inside->SetSortingOrder(5);
    mask->SetCustomRangeActive(true);
    mask->SetSortingOrder(1, 2);
    mask->SetSortingOrder(0, 0);
    RenderFrame();
    EXPECT_EQ(kClear, At(0, 0));
    EXPECT_EQ(kClear, At(12, 12));
    // Within the range it is cut by the mask again.
    inside->SetSortingOrder(1);
    RenderFrame();
    EXPECT_EQ(kGreen, At(0, 0));
    EXPECT_EQ(kClear, At(12, 12));
}

namespace
{
// Lines and trails drawn by the camera with the vertex-coloured sprite
// shader over a white texture.
class StripCameraTest : public SpriteCameraTest
{
protected:
    void RegisterExtraClasses() override
    {
        LineRenderer::RegisterClass();
        TrailRenderer::RegisterClass();
    }
    Material* VertexColorMaterial()
    {
        Texture2D* white = MakeTexture(2, 2);
        white->Apply(false, false);
        Material* material = SpriteMaterial();
        material->SetTexture(PropertyNameToID("_MainTex"), white);
        return material;
    }
    template<class R>
    R* MakeStrip(const char* name, const char* component, const Vector3f& position)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", component});
        go->QueryComponent<Transform>()->SetPosition(position);
        R* renderer = go->QueryComponent<R>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(VertexColorMaterial()->GetInstanceID(), 0);
        return renderer;
    }
};
} // namespace

TEST_F(StripCameraTest, ALineFacingTheCameraIsABandFromRedToBlue)
{
    LineRenderer* line = MakeStrip<LineRenderer>("Line", "LineRenderer", Vector3f(0, 0, 0));
    line->Reset();
    line->SetUseWorldSpace(true);
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    line->GetWritableParameters().colorGradient.SetColorKeys(colors, 2);
    line->SetWidthMultiplier(4.0f);
    line->SetPosition(0, Vector3f(-24, 0.5f, 0));
    line->SetPosition(1, Vector3f(24, 0.5f, 0));
    RenderFrame();
    const std::vector<int> left = At(-22, 0), right = At(22, 0);
    EXPECT_GE(left[0], 230);
    EXPECT_LE(left[2], 25);
    EXPECT_LE(right[0], 25);
    EXPECT_GE(right[2], 230);
    EXPECT_EQ(kClear, At(0, 6)) << "above the band";
    EXPECT_EQ(kClear, At(0, -5)) << "below the band";
    EXPECT_EQ(kClear, At(28, 0)) << "past its end";

    // Moving the points moves the band in the next frame.
    line->SetPosition(0, Vector3f(-24, 10.5f, 0));
    line->SetPosition(1, Vector3f(24, 10.5f, 0));
    RenderFrame();
    EXPECT_EQ(kClear, At(-22, 0));
    EXPECT_GE(At(-22, 10)[0], 230);
}

TEST_F(StripCameraTest, ATrailFollowsItsMoverFrameByFrame)
{
    TrailRenderer* trail = MakeStrip<TrailRenderer>("Mover", "TrailRenderer", Vector3f(-20, 0, 0));
    trail->SetWidthMultiplier(4.0f);
    trail->SetTime(100.0f);
    Transform* mover = trail->GetGameObject().QueryComponent<Transform>();
    for (int step = 0; step <= 4; ++step)
    {
        mover->SetPosition(Vector3f(-20.0f + 8.0f * static_cast<float>(step), 0.5f, 0));
        RenderFrame();
    }
    EXPECT_GE(trail->GetPointCount(), 4);
    for (int x : {-18, -8, 4})
        EXPECT_GT(At(x, 0)[0], 200) << "along the path at " << x;
    EXPECT_EQ(kClear, At(20, 0)) << "ahead of the mover";
    EXPECT_EQ(kClear, At(-8, 10)) << "off the path";
}

// Lines of one material are one batch: one draw of their chunk with a
// range per line. A line with lighting data has a vertex format of its own
// and so a draw of its own.
TEST_F(StripCameraTest, LinesOfOneMaterialAreOneDrawOfTheirChunk)
{
    Material* shared = VertexColorMaterial();
    const ColorRGBAf colors[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
    const float rows[4] = {-12, 0, 12, -20};
    for (int i = 0; i < 4; ++i)
    {
        LineRenderer* line = MakeStrip<LineRenderer>("Line", "LineRenderer", Vector3f(0, 0, 0));
        line->Reset();
        line->SetMaterialAt(shared->GetInstanceID(), 0);
        line->SetUseWorldSpace(true);
        line->SetWidthMultiplier(4.0f);
        // The lit one is farther: drawn first, before the others.
        const float z = i == 3 ? 5.0f : 0.0f;
        if (i < 3)
        {
            const Gradient::ColorKey keys[2] = {{colors[i], 0.0f}, {colors[i], 1.0f}};
            line->GetWritableParameters().colorGradient.SetColorKeys(keys, 2);
        }
        else
            line->GetWritableParameters().generateLightingData = true;
        line->SetPosition(0, Vector3f(-24, rows[i] + 0.5f, z));
        line->SetPosition(1, Vector3f(24, rows[i] + 0.5f, z));
    }
    RenderFrame();
    EXPECT_EQ(kRed, At(0, -12));
    EXPECT_EQ(kGreen, At(0, 0));
    EXPECT_EQ(kBlue, At(0, 12));
    EXPECT_EQ(std::vector<int>({255, 255, 255}), At(0, -20));
    EXPECT_EQ(kClear, At(0, 6));
    EXPECT_EQ(4, m_DrawCalls);
    EXPECT_EQ(2, m_Batches) << "the three plain lines in one chunk draw, the lit one in its own";
}

namespace
{
std::vector<BaseRenderer*> s_SeenLines;
void RecordVisibleLines(void* visible)
{
    const VisibleRenderersOfType& record = *static_cast<const VisibleRenderersOfType*>(visible);
    s_SeenLines.assign(record.renderers, record.renderers + record.count);
}
} // namespace

// A script that moves a line's points moves its culling bounds with them:
// a line brought into view from far away is drawn where it now is.
TEST_F(StripCameraTest, ALineWhosePointsMoveIntoViewIsDrawnThere)
{
    LineRenderer* line = MakeStrip<LineRenderer>("Line", "LineRenderer", Vector3f(0, 0, 0));
    line->Reset();
    line->SetUseWorldSpace(true);
    line->SetWidthMultiplier(4.0f);
    line->SetPosition(0, Vector3f(500, 0.5f, 0));
    line->SetPosition(1, Vector3f(520, 0.5f, 0));
    RenderFrame();
    EXPECT_EQ(kClear, At(0, 0));

    line->SetPosition(0, Vector3f(-24, 0.5f, 0));
    line->SetPosition(1, Vector3f(24, 0.5f, 0));
    RenderFrame();
    EXPECT_NE(kClear, At(0, 0)) << "moved by SetPosition";

    // A new count with points elsewhere: the bounds follow it too.
    line->SetPositionCount(3);
    line->SetPosition(0, Vector3f(-24, 200.5f, 0));
    line->SetPosition(1, Vector3f(24, 200.5f, 0));
    line->SetPosition(2, Vector3f(30, 200.5f, 0));
    RenderFrame();
    EXPECT_EQ(kClear, At(0, 0));
    line->SetPositionCount(0);
    line->SetPositionCount(2);
    line->SetPosition(0, Vector3f(-24, 10.5f, 0));
    line->SetPosition(1, Vector3f(24, 10.5f, 0));
    RenderFrame();
    EXPECT_NE(kClear, At(0, 10)) << "moved after SetPositionCount";
}

// A camera hands its line callbacks the lines it sees, after culling.
TEST_F(StripCameraTest, OnlyTheLinesTheCameraSeesReachTheCallbacks)
{
    LineRenderer* seen = MakeStrip<LineRenderer>("Seen", "LineRenderer", Vector3f(0, 0, 0));
    LineRenderer* away = MakeStrip<LineRenderer>("Away", "LineRenderer", Vector3f(0, 0, 0));
    seen->Reset();
    away->Reset();
    away->SetPosition(0, Vector3f(500, 0, 0));
    away->SetPosition(1, Vector3f(520, 0, 0));
    s_SeenLines.clear();
    GetEngineCallbacks().visibleLineRenderers.Register(&RecordVisibleLines);
    RenderFrame();
    GetEngineCallbacks().visibleLineRenderers.Unregister(&RecordVisibleLines);
    ASSERT_EQ(1u, s_SeenLines.size());
    EXPECT_EQ(static_cast<BaseRenderer*>(seen), s_SeenLines[0]);
}

// Points come from moves the trail system sees while the trail is in the
// scene; a disabled trail records none, and entering the scene is no move.
TEST_F(StripCameraTest, ADisabledTrailRecordsNoPoints)
{
    TrailRenderer* trail = MakeStrip<TrailRenderer>("Mover", "TrailRenderer", Vector3f(-20, 0.5f, 0));
    trail->SetTime(100.0f);
    Transform* mover = trail->GetGameObject().QueryComponent<Transform>();
    RenderFrame();
    const int recorded = trail->GetPointCount();
    // Where it was added (the origin), then where it was moved before the frame.
    EXPECT_EQ(2, recorded);
    trail->SetEnabled(false);
    mover->SetPosition(Vector3f(-12, 0.5f, 0));
    RenderFrame();
    EXPECT_EQ(recorded, trail->GetPointCount());
    // Enabled again where it was moved while disabled: no move seen yet.
    trail->SetEnabled(true);
    RenderFrame();
    EXPECT_EQ(recorded, trail->GetPointCount());
    mover->SetPosition(Vector3f(-4, 0.5f, 0));
    RenderFrame();
    EXPECT_EQ(Vector3f(-4, 0.5f, 0), trail->GetPointFromNewest(0).position);
    EXPECT_EQ(recorded + 1, trail->GetPointCount());
}

// A component that moves its game object the first time it hears
// "OnWillRenderObject", as a script would.
class WillRenderMover : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(WillRenderMover, Velmo::Component)
public:
    WillRenderMover(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    static Vector3f s_Target;
    static int s_Calls;
};
TypeRecord WillRenderMover::s_TypeRecord;
Vector3f WillRenderMover::s_Target;
int WillRenderMover::s_Calls = 0;
void WillRenderMover::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<WillRenderMover>("WillRenderMover", "", 9101, 0));
}

namespace
{
void MoveOnWillRender(void* receiver, int, MessageData&)
{
    WillRenderMover& mover = *static_cast<WillRenderMover*>(receiver);
    if (WillRenderMover::s_Calls++ == 0)
        mover.GetGameObject().QueryComponent<Transform>()->SetPosition(WillRenderMover::s_Target);
}

class WillRenderCameraTest : public SpriteCameraTest
{
protected:
    void RegisterExtraClasses() override { WillRenderMover::RegisterClass(); }
    void SetUp() override
    {
        SpriteCameraTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        GetMessageHandler().SetMessageCallback(TypeOf<WillRenderMover>(), GetWillRenderObjectMessage(), &MoveOnWillRender, nullptr);
        GetMessageHandler().Initialize();
        WillRenderMover::s_Calls = 0;
    }
};
} // namespace

// Renderers moved by "OnWillRenderObject" draw where they are now in the
// same frame: the camera refreshes the moved renderers before it draws.
TEST_F(WillRenderCameraTest, ARendererMovedByItsScriptDrawsAtItsNewPlace)
{
    SpriteRenderer* sprite = MakeSolid("Moved", kG, 8, Vector3f(-12, 0, 0));
    ASSERT_NE(nullptr, AddComponentByName(sprite->GetGameObject(), "WillRenderMover", nullptr));
    // The renderer hears of its new receiver when it next enters the scene.
    sprite->SetEnabled(false);
    sprite->SetEnabled(true);
    WillRenderMover::s_Target = Vector3f(12, 0, 0);
    ASSERT_TRUE(sprite->GetGameObject().WillHandleMessage(GetWillRenderObjectMessage()));
    RenderFrame();
    EXPECT_EQ(1, WillRenderMover::s_Calls);
    EXPECT_EQ(kGreen, At(12, 0));
    EXPECT_EQ(kClear, At(-12, 0));
}

}  // namespace sprite_camera_tests
