// Explicit target buffers on the headless device: a camera aimed at a
// colour surface of one texture and the depth surface of another draws
// there and not on the screen, every camera of its stack sharing that
// depth; the setter's checks; and cameras letting go of surfaces that are
// released under them.

#include <vector>

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Utilities/Word.h"
#include "tests/Camera/QuadSceneSupport.h"

namespace
{
class CameraTargetBufferTest : public RenderLoopTest
{
protected:
    RenderTexture* MakeTexture(int size)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDepthFormat(kDepthFormat24);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    void Fill(RenderTexture* texture)
    {
        ASSERT_TRUE(RenderTexture::SetActive(texture));
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        RenderTexture::SetActive(nullptr);
    }

    // A pixel of the texture, or of the screen for null (the frame ends with
    // the last camera's target bound).
    Pixel TargetPixel(RenderTexture* texture, int x, int y)
    {
        const int width = texture ? texture->GetWidth() : kWidth;
        const int height = texture ? texture->GetHeight() : kHeight;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
        EXPECT_TRUE(RenderTexture::SetActive(texture));
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, width, height, pixels.data()));
        RenderTexture::SetActive(nullptr);
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return Pixel{p[0], p[1], p[2]};
    }
};

void ExpectColor(const Pixel& p, int r, int g, int b, const char* where)
{
    EXPECT_NEAR(r, p.r, 1) << where;
    EXPECT_NEAR(g, p.g, 1) << where;
    EXPECT_NEAR(b, p.b, 1) << where;
}
} // namespace

// Two cameras aimed at the colour of one texture over the depth of another
// form one stack: the first clears and draws a near red quad, the second
// (clearing nothing) a larger blue quad behind it, which the shared depth
// hides in the middle. The screen keeps its own camera's clear, and a frame
// nobody keeps still draws the explicit surfaces.
TEST_F(CameraTargetBufferTest, ExplicitBuffersTakeTheDrawingOfTheirWholeStack)
{
    if (m_Device == nullptr)
        return;
    RenderTexture* color = MakeTexture(16);
    RenderTexture* depth = MakeTexture(16);
    m_Camera->SetCullingMask(0);
    MakeQuad("Near", Vector3f(0, 0, 10), 4, kRed, nullptr, -1, 0);
    MakeQuad("Far", Vector3f(0, 0, 20), 32, kBlue, nullptr, -1, 1);
    Camera* first = MakeColoredCamera("First", 0, 1, 0);
    first->SetDepth(1);
    first->SetCullingMask(1u << 0);
    Camera* second = MakeColoredCamera("Second", 0, 0, 0);
    second->SetDepth(2);
    second->SetCullingMask(1u << 1);
    second->SetClearFlags(kCameraClearNothing);
    RenderSurfaceBase* colors[1] = {color->GetColorSurface()};
    RenderTexture* owners[1] = {color};
    for (Camera* camera : {first, second})
    {
        ASSERT_TRUE(camera->SetTargetBuffers(1, colors, depth->GetDepthSurface(), owners));
        EXPECT_TRUE(camera->HasExplicitTargetBuffers());
        EXPECT_EQ(0, camera->GetTargetTextureID());
        EXPECT_EQ(16, camera->GetPixelRect().width) << "the target is the explicit surface";
    }
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(GetCameraRegistry().GetOnscreenCameras(), stacks);
    ASSERT_EQ(2u, stacks.size()) << "the screen camera, then the explicit pair";
    EXPECT_EQ(2u, stacks[1].cameras.size());

    for (bool kept : {true, false})
    {
        SCOPED_TRACE(kept ? "kept frame" : "unkept frame");
        Fill(color);
        Fill(depth);
        SetScreenRenderLoopsSkipped(!kept);
        RenderFrame();
        SetScreenRenderLoopsSkipped(false);
        ExpectColor(TargetPixel(color, 8, 8), 255, 0, 0, "the near quad in the middle");
        ExpectColor(TargetPixel(color, 2, 8), 0, 0, 255, "the far quad around it");
        if (kept)
        {
            ExpectColor(TargetPixel(nullptr, kWidth / 2, kHeight / 2), 0, 0, 128, "the screen's middle");
            ExpectColor(TargetPixel(nullptr, 1, 1), 0, 0, 128, "the screen's corner");
        }
    }
    // The first camera's drawing stays in the set: nothing is copied on to
    // another target (no blit is even tried).
    EXPECT_EQ(0, CountLogs("Unable to blit"));
}

// The count is checked; the screen given again with the surfaces a camera
// holds changes nothing, not even its place among equal depths.
TEST_F(CameraTargetBufferTest, TheSetterChecksItsCountAndKeepsAnUnchangedSet)
{
    if (m_Device == nullptr)
        return;
    RenderTexture* color = MakeTexture(16);
    RenderSurfaceBase* colors[9] = {};
    RenderTexture* owners[9] = {};
    for (int i = 0; i < 9; ++i)
    {
        colors[i] = color->GetColorSurface();
        owners[i] = color;
    }
    for (int count : {0, 9, -1})
    {
        EXPECT_FALSE(m_Camera->SetTargetBuffers(count, colors, color->GetDepthSurface(), owners));
        EXPECT_EQ(1, CountLogs(FormatString("Camera target buffers take 1 to 8 colour buffers, not %d.", count).c_str()));
    }
    EXPECT_FALSE(m_Camera->HasExplicitTargetBuffers());
    EXPECT_EQ(nullptr, m_Camera->GetTargetColorTexture(0));

    Camera* other = MakeCamera("Other");
    m_Camera->SetTargetBuffersFromTexture(0);
    other->SetTargetBuffersFromTexture(0);
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Camera->GetTargetColorSurface(0));
    EXPECT_EQ(m_Device->GetBackBufferDepthSurface(), m_Camera->GetTargetDepthSurface());
    const std::vector<int32_t> order = {m_Camera->GetInstanceID(), other->GetInstanceID()};
    auto onscreen = [] {
        const dynamic_array<int32_t>& list = GetCameraRegistry().GetOnscreenCameras();
        return std::vector<int32_t>(list.begin(), list.end());
    };
    EXPECT_EQ(order, onscreen());
    m_Camera->SetTargetBuffersFromTexture(0);
    EXPECT_EQ(order, onscreen());
}

// A released texture takes its surfaces out of the cameras that named
// them: the camera drawing into it as its current target forgets it, and an
// explicit set that held one of its surfaces forgets the surface and the
// texture owning it (enabled, it says so).
TEST_F(CameraTargetBufferTest, ReleasedSurfacesLeaveTheCamerasThatNamedThem)
{
    if (m_Device == nullptr)
        return;
    RenderTexture* target = MakeTexture(16);
    Camera* drawing = MakeCamera("Drawing");
    drawing->SetTargetBuffersFromTexture(target->GetInstanceID());
    drawing->SetCurrentTargetID(target->GetInstanceID());
    target->Release();
    EXPECT_EQ(0, drawing->GetCurrentTargetID());
    EXPECT_EQ(target->GetInstanceID(), drawing->GetTargetTextureID()) << "the texture is made again when next drawn into";
    EXPECT_EQ(0, CountLogs("Camera.SetTargetBuffers"));

    RenderTexture* first = MakeTexture(16);
    RenderTexture* second = MakeTexture(16);
    RenderSurfaceBase* colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    RenderTexture* owners[2] = {first, second};
    ASSERT_TRUE(m_Camera->SetTargetBuffers(2, colors, first->GetDepthSurface(), owners));
    DestroyObject(second);
    EXPECT_EQ(1, m_Camera->GetTargetColorCount());
    EXPECT_EQ(nullptr, m_Camera->GetTargetColorTexture(1)) << "the destroyed texture is no owner any more";
    EXPECT_EQ(1, CountLogs("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!"));
}
