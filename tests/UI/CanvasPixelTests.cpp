// Canvases drawn on the real device, headless: the overlay pass over the
// cameras' frame, overlay order, group alpha, merged draw calls, clipping,
// and camera canvases drawn by their camera through batch renderers.
// Pixels are read back; a failing test leaves its frame as a PNG.

#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRendererNodes.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/UI/HeadlessFrame.h"
#include "tests/UI/UITestSupport.h"

using namespace UI;

namespace
{
const int kWidth = 64;
const int kHeight = 48;

class CanvasPixelTest : public UITest
{
protected:
    bool StartDevice() override { return false; }
    void SetUp() override
    {
        if (!m_Frame.Start(kWidth, kHeight))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        UITest::SetUp();
        GetScreenManager().SetScreenSize(kWidth, kHeight);
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        const std::vector<BuiltinProperty> props = {{"_MainTex", kShaderPropertyTypeTexture, kTexDim2D},
                                                    {"_Color", kShaderPropertyTypeColor, 0}};
        m_Shader = MakeBuiltinShader("UI/Default", "ui.glsl", {"VELMO_UI_CLIP_RECT"}, props);
        m_White = MakeTexture(ColorRGBA32(255, 255, 255, 255));
    }
    void TearDown() override
    {
        m_Frame.KeepIfFailed(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (m_Frame.device == nullptr)
            return;
        UITest::TearDown();
        SetGfxDevice(m_Frame.device);
        SetRealGfxDevice(m_Frame.device);
        m_Frame.Stop();
    }

    // An overlay canvas with its canvas space at the screen's bottom left.
    Canvas* Overlay(const char* name, int order = 0)
    {
        Canvas* canvas = MakeCanvas(name, kRenderModeScreenSpaceOverlay);
        canvas->SetSortingOrder(order);
        return canvas;
    }
    // A rectangle in screen pixels of an overlay canvas (whose origin is the
    // screen centre).
    CanvasRenderer* Box(Canvas* canvas, int x, int y, int w, int h, ColorRGBAf colour, Material* material = nullptr)
    {
        CanvasRenderer* r = MakeElement("Box", TransformOf(canvas), Rectf(x - kWidth / 2.0f, y - kHeight / 2.0f, w, h),
                                        material ? material : Material(), m_White);
        r->SetColor(colour);
        return r;
    }
    ::Material* Material()
    {
        if (m_Material == nullptr)
            m_Material = UIMaterial();
        return m_Material;
    }
    // A material of the UI shader with a white tint.
    ::Material* UIMaterial()
    {
        ::Material* material = MakeMaterial(m_Shader);
        material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
        return material;
    }
    // The cameras' stand-in: the frame cleared to a colour, then the
    // overlays of display 0.
    void DrawOverlays(float r, float g, float b)
    {
        Frame();
        m_Frame.Begin(r, g, b, 1);
        RenderOverlayCanvases(0);
        m_Frame.ReadBack();
    }

    HeadlessFrame m_Frame;
    Shader* m_Shader = nullptr;
    ::Material* m_Material = nullptr;
    Texture2D* m_White = nullptr;
};

void ExpectColour(const FramePixel& p, int r, int g, int b, const char* where)
{
    EXPECT_NEAR(r, p.r, 2) << where;
    EXPECT_NEAR(g, p.g, 2) << where;
    EXPECT_NEAR(b, p.b, 2) << where;
}
} // namespace

TEST_F(CanvasPixelTest, TheOverlayPassKeepsTheCamerasColourAndDrawsOverIt)
{
    Canvas* canvas = Overlay("C");
    Box(canvas, 10, 10, 20, 10, ColorRGBAf(1, 0, 0, 1));
    DrawOverlays(0, 0, 1);
    ExpectColour(m_Frame.At(20, 15), 255, 0, 0, "inside");
    ExpectColour(m_Frame.At(40, 30), 0, 0, 255, "outside keeps the camera's colour");
    ExpectColour(m_Frame.At(9, 15), 0, 0, 255, "left of the box");
}

TEST_F(CanvasPixelTest, OverlaysDrawInSortingOrder)
{
    Canvas* top = Overlay("Top", 5);
    Box(top, 0, 0, 32, 48, ColorRGBAf(1, 0, 0, 1));
    Canvas* bottom = Overlay("Bottom", -2);
    Box(bottom, 0, 0, 64, 48, ColorRGBAf(0, 1, 0, 1));
    DrawOverlays(0, 0, 0);
    ExpectColour(m_Frame.At(10, 20), 255, 0, 0, "the order 5 canvas lies over the -2 one");
    ExpectColour(m_Frame.At(50, 20), 0, 255, 0, "only the lower canvas");
}

TEST_F(CanvasPixelTest, GroupAlphasReachTheVertexAlphaInBytes)
{
    Canvas* canvas = Overlay("C");
    CanvasGroup* group = static_cast<CanvasGroup*>(AddComponents(canvas->GetGameObject(), TypeOf<CanvasGroup>(), nullptr));
    group->SetAlpha(0.5f);
    GameObject* panel = MakeObject("Panel", TransformOf(canvas), {"RectTransform"});
    static_cast<CanvasGroup*>(AddComponents(*panel, TypeOf<CanvasGroup>(), nullptr))->SetAlpha(0.5f);
    MakeElement("E", static_cast<Transform*>(panel->QueryTransform()), Rectf(-20, -10, 40, 20), Material(), m_White);
    DrawOverlays(0, 0, 0);
    // 0.5 as a byte (128/255) times 0.5; blending is off, so the frame's
    // alpha holds it.
    EXPECT_NEAR(64, m_Frame.At(32, 24).a, 1);
}

TEST_F(CanvasPixelTest, MergedDrawCallsGiveTheSamePixelsAsOneDrawPerElement)
{
    Canvas* canvas = Overlay("C");
    Box(canvas, 4, 4, 30, 20, ColorRGBAf(1, 0, 0, 1));
    Box(canvas, 20, 14, 30, 20, ColorRGBAf(0, 1, 0, 1));
    DrawOverlays(0, 0, 0);
    ASSERT_EQ(1, canvas->GetBatchData().usedDrawCalls);
    const std::vector<uint8_t> merged = m_Frame.pixels;

    DestroyObject(&canvas->GetGameObject());
    Canvas* split = Overlay("Split");
    Box(split, 4, 4, 30, 20, ColorRGBAf(1, 0, 0, 1), UIMaterial());
    Box(split, 20, 14, 30, 20, ColorRGBAf(0, 1, 0, 1), UIMaterial());
    DrawOverlays(0, 0, 0);
    ASSERT_EQ(2, split->GetBatchData().usedDrawCalls);
    EXPECT_TRUE(merged == m_Frame.pixels);
    ExpectColour(m_Frame.At(25, 18), 0, 255, 0, "the later element lies on top");
}

// A canvas of overlapping elements over three textures and two materials,
// some clipped by one rectangle and some by another: the batch build
// merges them into few draw calls, and its pixels are those of the same
// elements drawn one draw call each (a material of their own) in order.
TEST_F(CanvasPixelTest, MergedOverlapsClipsTexturesAndMaterialsGiveTheSamePixelsAsOneDrawPerElement)
{
    Texture2D* textures[3] = {m_White, MakeTexture(ColorRGBA32(255, 128, 64, 255)), MakeTexture(ColorRGBA32(64, 255, 128, 255))};
    ::Material* materials[2] = {UIMaterial(), UIMaterial()};
    const Rectf clips[2] = {Rectf(6 - kWidth / 2.0f, 4 - kHeight / 2.0f, 40, 30), Rectf(30 - kWidth / 2.0f, 20 - kHeight / 2.0f, 30, 24)};
    struct Element
    {
        int x, y, w, h, texture, material, clip;
        ColorRGBAf colour;
    };
    std::vector<Element> elements;
    for (int i = 0; i < 36; ++i)
    {
        // Rows of six, every other one shifted onto its neighbour; the
        // keys change in runs of different lengths so that runs overlap.
        const int x = (i % 6) * 10 - (i % 2) * 4, y = (i / 6) * 8 - (i % 3);
        const ColorRGBAf colour((i * 37 % 255) / 255.0f, (i * 91 % 255) / 255.0f, (i * 53 % 255) / 255.0f, 1.0f);
        elements.push_back(Element{x, y, 12, 10, (i / 4) % 3, (i / 9) % 2, i % 5 == 0 ? 0 : (i % 7 == 0 ? 1 : -1), colour});
    }
    auto draw = [&](const char* name, bool ownMaterials) {
        Canvas* canvas = Overlay(name);
        for (const Element& e : elements)
        {
            CanvasRenderer* r = MakeElement("E", TransformOf(canvas), Rectf(e.x - kWidth / 2.0f, e.y - kHeight / 2.0f, e.w, e.h),
                                            ownMaterials ? UIMaterial() : materials[e.material], textures[e.texture]);
            r->SetColor(e.colour);
            if (e.clip >= 0)
                r->EnableRectClipping(clips[e.clip]);
        }
        DrawOverlays(0, 0, 0);
        return canvas;
    };
    Canvas* merged = draw("Merged", false);
    const int mergedCalls = merged->GetBatchData().usedDrawCalls;
    const std::vector<uint8_t> pixels = m_Frame.pixels;
    DestroyObject(&merged->GetGameObject());
    Canvas* split = draw("Split", true);
    EXPECT_EQ(36, split->GetBatchData().usedDrawCalls);
    EXPECT_LT(mergedCalls, 36);
    EXPECT_TRUE(pixels == m_Frame.pixels);
}

TEST_F(CanvasPixelTest, ClipRectanglesCutElementsInCanvasSpace)
{
    Canvas* canvas = Overlay("C");
    CanvasRenderer* r = Box(canvas, 0, 0, 64, 48, ColorRGBAf(1, 1, 0, 1));
    r->EnableRectClipping(Rectf(16 - kWidth / 2.0f, 8 - kHeight / 2.0f, 20, 10));
    DrawOverlays(0, 0, 0);
    ExpectColour(m_Frame.At(20, 12), 255, 255, 0, "inside the clip");
    EXPECT_EQ(0, m_Frame.At(40, 12).a) << "outside the clip";
    EXPECT_EQ(0, m_Frame.At(20, 30).a) << "above the clip";
}

TEST_F(CanvasPixelTest, AnOverlayDrawsOnlyInItsDisplaysPassAndClipsByItsBatch)
{
    Canvas* other = Overlay("Other");
    other->SetTargetDisplay(1);
    Box(other, 0, 0, 64, 48, ColorRGBAf(1, 0, 0, 1));
    Canvas* own = Overlay("Own");
    ::Material* material = UIMaterial();
    CanvasRenderer* r = Box(own, 0, 0, 32, 48, ColorRGBAf(0, 1, 0, 1), material);
    r->EnableRectClipping(Rectf(-kWidth / 2.0f, -kHeight / 2.0f, 64, 48));
    DrawOverlays(0, 0, 1);
    ExpectColour(m_Frame.At(10, 20), 0, 255, 0, "the display 0 canvas");
    ExpectColour(m_Frame.At(50, 20), 0, 0, 255, "the display 1 canvas is not drawn here");
    EXPECT_TRUE(material->IsKeywordEnabled("VELMO_UI_CLIP_RECT"));
    r->DisableRectClipping();
    DrawOverlays(0, 0, 1);
    EXPECT_FALSE(material->IsKeywordEnabled("VELMO_UI_CLIP_RECT"));
}

TEST_F(CanvasPixelTest, ACameraCanvasSitsAtItsPlaneDistanceAndItsCameraDrawsIt)
{
    GameObject* camGo = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"});
    Camera* camera = camGo->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    static_cast<Transform*>(camGo->QueryTransform())->SetPosition(Vector3f(1, 2, 3));
    Canvas* canvas = MakeCanvas("C", kRenderModeScreenSpaceCamera);
    canvas->SetCamera(camera);
    canvas->SetPlaneDistance(10);
    CanvasRenderer* r = MakeElement("E", TransformOf(canvas), Rectf(-10, -10, 20, 20), Material(), m_White);
    r->SetColor(ColorRGBAf(1, 0, 0, 1));
    Frame();
    const Vector3f at = TransformOf(canvas)->GetPosition();
    EXPECT_NEAR(1, at.x, 1e-4f);
    EXPECT_NEAR(2, at.y, 1e-4f);
    EXPECT_NEAR(13, at.z, 1e-4f);

    m_Frame.Begin(0, 0, 0);
    EmitCanvasesForOnscreenCameras();
    IntermediateRendererList* list = FindPerCameraIntermediateRenderers(camera->GetInstanceID());
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(1, list->GetCount());
    GetCameraRegistry().RenderCameras(0);
    m_Frame.ReadBack();
    ExpectColour(m_Frame.At(32, 24), 255, 0, 0, "the canvas's centre");
    ExpectColour(m_Frame.At(1, 1), 0, 0, 255, "the camera's background");
}

TEST_F(CanvasPixelTest, AWorldCanvasSeenByTwoCamerasNumbersItsBatchesAcrossThePass)
{
    Camera* cameras[2];
    for (Camera*& camera : cameras)
        camera = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"})->QueryComponent<Camera>();
    Canvas* canvas = MakeCanvas("World", kRenderModeWorldSpace);
    // Three materials: three batches.
    for (int i = 0; i < 3; ++i)
        MakeElement("E", TransformOf(canvas), Rectf(i * 10.0f, 0, 5, 5), UIMaterial(), m_White);
    Frame();
    ASSERT_EQ(3u, canvas->GetBatchData().batches.size());
    EmitCanvasesForCameras(std::vector<Camera*>(cameras, cameras + 2));
    std::vector<int> indices;
    for (Camera* camera : cameras)
    {
        IntermediateRendererList* list = FindPerCameraIntermediateRenderers(camera->GetInstanceID());
        ASSERT_NE(nullptr, list);
        for (int i = 0; i < list->GetCount(); ++i)
            indices.push_back(static_cast<CanvasBatchIntermediateRenderer*>(list->GetRenderer(i))->GetSortingValue());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), indices);
    ClearIntermediateRenderers();
}

// A nested canvas is emitted at its marker; a marker with no child left to
// take its place is emitted as a batch of its own and takes its number.
TEST_F(CanvasPixelTest, AMarkerWithoutAChildLeftIsEmittedAsABatch)
{
    Camera* camera = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"})->QueryComponent<Camera>();
    Canvas* canvas = MakeCanvas("World", kRenderModeWorldSpace);
    MakeElement("Before", TransformOf(canvas), Rectf(0, 0, 5, 5), UIMaterial(), m_White);
    Canvas* nested = MakeCanvas("Nested", kRenderModeWorldSpace, TransformOf(canvas));
    MakeElement("Inside", TransformOf(nested), Rectf(10, 0, 5, 5), UIMaterial(), m_White);
    MakeElement("After", TransformOf(canvas), Rectf(20, 0, 5, 5), UIMaterial(), m_White);
    nested->UpdateParentCanvas();
    Frame();
    ASSERT_EQ(3u, canvas->GetBatchData().batches.size());
    ASSERT_TRUE(canvas->GetBatchData().batches[1].nestedCanvas);
    ASSERT_EQ(1u, canvas->GetChildCanvases().size());
    struct Case
    {
        bool childListed;
        std::vector<int> indices;
    };
    for (const Case& c : {Case{true, {1, 2, 3}}, Case{false, {1, 2, 3}}})
    {
        SCOPED_TRACE(c.childListed ? "child listed" : "no child left");
        if (!c.childListed)
            canvas->GetChildCanvases().clear();
        std::vector<Camera*> one(1, camera);
        EmitCanvasesForCameras(one);
        IntermediateRendererList* list = FindPerCameraIntermediateRenderers(camera->GetInstanceID());
        ASSERT_NE(nullptr, list);
        std::vector<int> indices;
        for (int i = 0; i < list->GetCount(); ++i)
            indices.push_back(static_cast<CanvasBatchIntermediateRenderer*>(list->GetRenderer(i))->GetSortingValue());
        EXPECT_EQ(c.indices, indices);
        ClearIntermediateRenderers();
    }
    // Listed again, so that the two part as they were made.
    canvas->GetChildCanvases().push_back(nested);
}

// A canvas destroyed by a batch (a scene unload) is cleaned up on the main
// thread while its memory goes later on the batch-delete thread: the batch
// renderers the cameras still hold must be unlinked from it by then.
TEST_F(CanvasPixelTest, ADestroyedCanvasUnlinksItsBatchRenderersBeforeItsMemoryGoes)
{
    Camera* camera = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"})->QueryComponent<Camera>();
    Canvas* canvas = MakeCanvas("World", kRenderModeWorldSpace);
    MakeElement("E", TransformOf(canvas), Rectf(0, 0, 5, 5), UIMaterial(), m_White);
    Frame();
    EmitCanvasesForCameras(std::vector<Camera*>(1, camera));
    IntermediateRendererList* list = FindPerCameraIntermediateRenderers(camera->GetInstanceID());
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1, list->GetCount());
    const CanvasBatchIntermediateRenderer* renderer = static_cast<CanvasBatchIntermediateRenderer*>(list->GetRenderer(0));
    ASSERT_EQ(&canvas->GetBatchData().users, renderer->GetUsers());
    ASSERT_NE(nullptr, renderer->GetGeometry());

    // The batch destruction's steps for one object: cleaned up under the
    // registry lock, its memory freed afterwards.
    LockObjectRegistry();
    canvas->MarkDestructionStarted();
    UnregisterObjectNoLock(*canvas);
    UnlockObjectRegistry();
    EXPECT_EQ(nullptr, renderer->GetUsers());
    EXPECT_EQ(nullptr, renderer->GetGeometry());
    EXPECT_EQ(0, renderer->GetSubBatchCount());
    DeleteUnregisteredObject(canvas);
    ClearIntermediateRenderers();
}

TEST_F(CanvasPixelTest, ACameraCanvasIsEmittedOnlyForItsOwnCamera)
{
    Camera* cameras[2];
    for (Camera*& camera : cameras)
        camera = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"})->QueryComponent<Camera>();
    Canvas* canvas = MakeCanvas("Facing", kRenderModeScreenSpaceCamera);
    canvas->SetCamera(cameras[1]);
    MakeElement("E", TransformOf(canvas), Rectf(0, 0, 5, 5), UIMaterial(), m_White);
    Frame();
    auto count = [](Camera* camera) {
        IntermediateRendererList* list = FindPerCameraIntermediateRenderers(camera->GetInstanceID());
        return list ? list->GetCount() : 0;
    };
    EmitCanvasesForCameras(std::vector<Camera*>(cameras, cameras + 2));
    EXPECT_EQ(0, count(cameras[0]));
    EXPECT_EQ(1, count(cameras[1]));
    ClearIntermediateRenderers();
    EmitCanvasesForCamera(*cameras[0]);
    EXPECT_EQ(0, count(cameras[0]));
    ClearIntermediateRenderers();
}

// A world canvas is drawn through its camera with the scene's depth (the UI
// shader's test follows the global "velmo_GUIZTestMode" the canvases set):
// where a nearer opaque mesh stands, the canvas behind it does not show.
TEST_F(CanvasPixelTest, AWorldCanvasIsHiddenBehindANearerOpaqueMesh)
{
    RegisterMeshRendererNodeExtractors();
    GameObject* camGo = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"});
    Camera* camera = camGo->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));

    // The canvas: red over the whole view, 10 in front of the camera, in the
    // transparent queue as the built-in UI shader is.
    const std::vector<BuiltinProperty> props = {{"_MainTex", kShaderPropertyTypeTexture, kTexDim2D}, {"_Color", kShaderPropertyTypeColor, 0}};
    Shader* canvasShader = MakeBuiltinShader("UI/Default", "ui.glsl", {"VELMO_UI_CLIP_RECT"}, props, {{"Queue", "Transparent"}}, false,
                                             false, 15, "velmo_GUIZTestMode");
    ::Material* canvasMaterial = MakeMaterial(canvasShader);
    canvasMaterial->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
    Canvas* canvas = MakeCanvas("World", kRenderModeWorldSpace);
    TransformOf(canvas)->SetPosition(Vector3f(0, 0, 10));
    CanvasRenderer* r = MakeElement("E", TransformOf(canvas), Rectf(-20, -20, 40, 40), canvasMaterial, m_White);
    r->SetColor(ColorRGBAf(1, 0, 0, 1));

    // The mesh: an opaque green quad 5 in front of the camera over the left
    // half of the view, writing depth.
    Shader* opaque = MakeBuiltinShader("Occluder", "ui.glsl", {}, props, {{"Queue", "Geometry"}}, true, true);
    ::Material* green = MakeMaterial(opaque);
    green->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
    green->SetTexture(FastPropertyName("_MainTex").index, m_White);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f corners[4] = {Vector3f(-10, -10, 0), Vector3f(0, -10, 0), Vector3f(0, 10, 0), Vector3f(-10, 10, 0)};
    const ColorRGBAf colours[4] = {ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1)};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetVertices(corners, 4);
    mesh->SetColors(colours, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(indices, 6, 0, 0, 0, 0);
    mesh->RecalculateBounds();

    Frame();
    m_Frame.Begin(0, 0, 0);
    EmitCanvasesForOnscreenCameras();
    Matrix4x4f at;
    at.SetTranslate(Vector3f(0, 0, 5));
    CreateMeshIntermediateRenderer(at, mesh, green->GetInstanceID(), 0, 0, true, 0, 1ull << 63, 0);
    GetCameraRegistry().RenderCameras(0);
    m_Frame.ReadBack();
    ExpectColour(m_Frame.At(16, 24), 0, 255, 0, "the mesh in front of the canvas");
    ExpectColour(m_Frame.At(48, 24), 255, 0, 0, "the canvas where nothing is nearer");
    ClearIntermediateRenderers();
    UnregisterMeshRendererNodeExtractors();
}
