/*
 * Draws camera frames on a headless OpenGL ES device and judges them by pixels read back, messages
 * sent, refusals logged and the built-in shader vectors left on the device. The drawing tests set
 * up cameras, call RenderFrame and sample the image with ExpectPixel, while the guard and matrix
 * tests drive m_Device directly and the last two tests open and close the frame themselves.
 * Handlers put in CameraProbe::onMessage run in the middle of a render, which lets a test change
 * or re-enter the camera at that point. Tests that switch on the stereo mode or a player loop
 * callback switch it off again at their end.
 */
#include <cmath>
#include <optional>
#include <vector>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/LogCapture.h"

#include "tests/Camera/CameraGLESSupport.h"

// Two opposite corners and the middle are sampled, so a clear that reached only part of the image
// would show.
TEST_F(CameraRenderTest, NewCameraClearsToTheDefaultBackground)
{
    MakeCamera("Main");
    RenderFrame();
    ExpectPixel(0, 0, 49, 77, 121);
    ExpectPixel(kWidth - 1, kHeight - 1, 49, 77, 121);
    ExpectPixel(kWidth / 2, kHeight / 2, 49, 77, 121);
}

// The pixels at kWidth / 2 - 1 and kWidth / 2 are direct neighbours across the seam: the left
// viewport must end exactly where the right one begins, with no gap or overlap.
TEST_F(CameraRenderTest, TwoViewportsSplitTheImage)
{
    MakeColoredCamera("Left", 1, 0, 0, Rectf(0, 0, 0.5f, 1));
    MakeColoredCamera("Right", 0, 1, 0, Rectf(0.5f, 0, 0.5f, 1));
    RenderFrame();
    ExpectPixel(0, 0, 255, 0, 0);
    ExpectPixel(kWidth / 2 - 1, kHeight - 1, 255, 0, 0);
    ExpectPixel(kWidth / 2, 0, 0, 255, 0);
    ExpectPixel(kWidth - 1, kHeight - 1, 0, 255, 0);
}

// Both cameras fill the whole image with their clear colour, so one pixel is enough to tell which
// of them drew last.
TEST_F(CameraRenderTest, CamerasDrawInAscendingDepthThenEnableOrder)
{
    Camera* red = MakeColoredCamera("Red", 1, 0, 0);
    Camera* green = MakeColoredCamera("Green", 0, 1, 0);
    // Equal depth: the camera enabled last draws last.
    RenderFrame();
    ExpectPixel(5, 5, 0, 255, 0);
    // Enabling registers the camera anew, behind others of equal depth, so red now covers green.
    red->SetEnabled(false);
    red->SetEnabled(true);
    RenderFrame();
    ExpectPixel(5, 5, 255, 0, 0);
    // Depth is changed while the camera is disabled because its place is chosen when it registers.
    // Enabling alone would put green last; only the depth of -1 keeps it in front of red in the
    // order, to be painted over.
    green->SetEnabled(false);
    green->SetDepth(-1);
    green->SetEnabled(true);
    RenderFrame();
    ExpectPixel(5, 5, 255, 0, 0);
    // The other direction: with the old depth of -1 still in force green would stay first, so a
    // green pixel shows that the 2 was used.
    green->SetEnabled(false);
    green->SetDepth(2);
    green->SetEnabled(true);
    RenderFrame();
    ExpectPixel(5, 5, 0, 255, 0);
}

TEST_F(CameraRenderTest, DepthOnlyAndNothingKeepAnEarlierCamerasColour)
{
    MakeColoredCamera("First", 0, 0, 1);
    Camera* second = MakeColoredCamera("Second", 1, 1, 0);
    second->SetDepth(1);
    // Neither flag touches colour, so the blue of the first camera must survive although the
    // second one draws after it.
    for (uint32_t flags : {kCameraClearDepth, kCameraClearNothing})
    {
        second->SetClearFlags(flags);
        RenderFrame();
        ExpectPixel(10, 10, 0, 0, 255);
    }
    // The counter-check: once it clears colour, yellow appears, which shows that the second camera
    // does draw over the first.
    second->SetClearFlags(kCameraClearSolidColor);
    RenderFrame();
    ExpectPixel(10, 10, 255, 255, 0);
}

TEST_F(CameraRenderTest, CullingMaskZeroStillClearsAndSendsTheMessages)
{
    Camera* camera = MakeColoredCamera("Main", 0, 1, 1);
    // A mask of 0 selects no layer, so the pixel can come from the clear alone. The journal also
    // fixes the order of the three messages.
    camera->SetCullingMask(0);
    RenderFrame();
    ExpectPixel(3, 3, 0, 255, 255);
    EXPECT_EQ(std::vector<std::string>({"OnPreCull:Main", "OnPreRender:Main", "OnPostRender:Main"}), CameraJournal());
}

TEST_F(CameraRenderTest, InvalidCameraDrawsNothingAndSendsNothing)
{
    Camera* camera = MakeColoredCamera("Main", 1, 1, 1);
    struct Case
    {
        Rectf viewport;
        float nearClip, farClip;
    };
    // Each case breaks one condition: a viewport of zero width, a near plane equal to the far
    // plane, and a near plane at 0, which a perspective projection cannot divide by.
    const Case cases[] = {{Rectf(0, 0, 0, 1), 0.3f, 1000}, {Rectf(0, 0, 1, 1), 5, 5}, {Rectf(0, 0, 1, 1), 0, 1000}};
    for (const Case& c : cases)
    {
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetNearClipPlane(c.nearClip);
        camera->SetFarClipPlane(c.farClip);
        // The journal is emptied after the setters, so what it holds afterwards comes from this
        // frame.
        CameraJournal().clear();
        RenderFrame();
        // Black rather than the camera's white: an invalid camera does not even clear.
        ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 0);
        EXPECT_TRUE(CameraJournal().empty());
    }
}

TEST_F(CameraRenderTest, ShaderGlobalsForTheDefaultClipPlanes)
{
    MakeCamera("Main");
    RenderFrame();
    const Vector4f z = BuiltinVector("_ZBufferParams");
    // With near 0.3 and far 1000, far / near is about 3333.33, so x is about -3332.33 and y
    // 3333.33; z and w are the same two divided by far, about -3.3323 and 3.3333. A shader gets
    // linear depth as 1 / (x * d + y): d = 1 gives 1, and d = 0 gives 0.0003, which is near / far.
    // The first two values run into thousands and so get the wider tolerance.
    EXPECT_NEAR(1.0f - 1000.0f / 0.3f, z.x, 0.05f);
    EXPECT_NEAR(1000.0f / 0.3f, z.y, 0.05f);
    EXPECT_NEAR((1.0f - 1000.0f / 0.3f) / 1000.0f, z.z, 1e-4f);
    EXPECT_NEAR(1.0f / 0.3f, z.w, 1e-4f);
    const Vector4f p = BuiltinVector("_ProjectionParams");
    EXPECT_FLOAT_EQ(1.0f, p.x);
    EXPECT_FLOAT_EQ(0.3f, p.y);
    EXPECT_FLOAT_EQ(1000.0f, p.z);
    // The reciprocal of the far plane, 1 / 1000.
    EXPECT_FLOAT_EQ(0.001f, p.w);
    const Vector4f s = BuiltinVector("_ScreenParams");
    EXPECT_FLOAT_EQ(kWidth, s.x);
    EXPECT_FLOAT_EQ(kHeight, s.y);
    // The last two components hold one plus the size of a pixel, so a shader gets 1 / width by
    // subtracting 1.
    EXPECT_FLOAT_EQ(1.0f + 1.0f / kWidth, s.z);
    EXPECT_FLOAT_EQ(1.0f + 1.0f / kHeight, s.w);
}

// A near plane at 0 is legal for an orthographic camera, but far / near would then be 100 / 0, and
// an infinity or NaN would reach the shaders.
TEST_F(CameraRenderTest, OrthographicCameraWithNearZeroKeepsFiniteDepthConstants)
{
    Camera* camera = MakeCamera("Main");
    camera->SetOrthographic(true);
    camera->SetNearClipPlane(0.0f);
    camera->SetFarClipPlane(100.0f);
    camera->CheckConsistency();
    // If the consistency check had moved the near plane away from 0, the division would not be
    // exercised and the test would prove nothing.
    ASSERT_FLOAT_EQ(0.0f, camera->GetNearClipPlane());
    RenderFrame();
    const Vector4f z = BuiltinVector("_ZBufferParams");
    EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.z) && std::isfinite(z.w));
    EXPECT_FLOAT_EQ(1.0f, BuiltinVector("velmo_OrthoParams").w);
}

TEST_F(CameraRenderTest, SavedDeviceMatricesBringTheCameraClipPlanesBack)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    m_Device->SetProjectionMatrix(perspective);
    m_Device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    UpdateCameraFrustumPlaneParams();
    const Vector4f before = BuiltinVector("velmo_CameraWorldClipPlanes4");
    {
        // A guarded pass that draws with its own frustum and says so.
        SaveDeviceMatrices saved(*m_Device);
        LoadOrthoProjection(*m_Device, -5.0f, 5.0f);
        UpdateCameraFrustumPlaneParams();
        // Makes sure the pass really replaced the plane; otherwise the comparison after the block
        // would pass with a guard that does nothing.
        ASSERT_NE(before.w, BuiltinVector("velmo_CameraWorldClipPlanes4").w);
    }
    // The guard's destructor has run by now. The test does not call UpdateCameraFrustumPlaneParams
    // again, so the old plane can only be back through the guard.
    const Vector4f after = BuiltinVector("velmo_CameraWorldClipPlanes4");
    EXPECT_NEAR(before.x, after.x, 1e-5f);
    EXPECT_NEAR(before.y, after.y, 1e-5f);
    EXPECT_NEAR(before.z, after.z, 1e-5f);
    EXPECT_NEAR(before.w, after.w, 1e-4f);
}

TEST_F(CameraRenderTest, SavedViewProjectionComesBackWithItsClipPlanes)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Matrix4x4f view;
    // A view other than the identity, so that a guard which merely reset the view would fail.
    view.SetTranslate(Vector3f(0, 0, -4));
    m_Device->SetProjectionMatrix(perspective);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    UpdateCameraFrustumPlaneParams();
    const Vector4f before = BuiltinVector("velmo_CameraWorldClipPlanes4");
    Matrix4x4f passWorld;
    passWorld.SetTranslate(Vector3f(3, 2, 1));
    {
        SaveDeviceViewProjection saved(*m_Device);
        LoadOrthoProjection(*m_Device, 0.0f, 10.0f);
        // Also not the identity, so a world matrix left over from the pass can be told from the
        // identity expected below.
        m_Device->SetWorldMatrix(passWorld);
        UpdateCameraFrustumPlaneParams();
    }
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(perspective.m_Data[i], m_Device->GetProjectionMatrix().m_Data[i]) << i;
        EXPECT_FLOAT_EQ(view.m_Data[i], m_Device->GetViewMatrix().m_Data[i]) << i;
        // Unlike the full guard it puts no world matrix back: the device's
        // view change leaves the identity.
        EXPECT_FLOAT_EQ(Matrix4x4f(Matrix4x4f::kIdentity).m_Data[i], m_Device->GetWorldMatrix().m_Data[i]) << i;
    }
    const Vector4f after = BuiltinVector("velmo_CameraWorldClipPlanes4");
    EXPECT_NEAR(before.w, after.w, 1e-4f);
    EXPECT_NEAR(before.z, after.z, 1e-5f);
}

TEST_F(CameraRenderTest, StereoBuiltinsAreKeptOnlyWhileBothEyesDrawInOnePass)
{
    SinglePassStereoSupport& stereo = m_Device->GetSinglePassStereoSupport();
    {
        StereoBuiltinsGuard guard(*m_Device);
        EXPECT_FALSE(stereo.HasSavedCopy()) << "one eye at a time: nothing to keep";
    }
    // The guard looks at this mode: with it on, a copy is held for the guard's lifetime and given
    // up when the block ends.
    m_Device->SetSinglePassStereo(1);
    {
        StereoBuiltinsGuard guard(*m_Device);
        EXPECT_TRUE(stereo.HasSavedCopy());
    }
    EXPECT_FALSE(stereo.HasSavedCopy()) << "put back and uploaded again";
    m_Device->SetSinglePassStereo(0);
}

TEST_F(CameraRenderTest, DisplayPixelMatrixCoversTheMainDisplay)
{
    // An arbitrary small viewport, so that each of its four components has to be replaced.
    m_Device->SetViewport(RectInt{1, 2, 3, 4});
    SetupDisplayPixelMatrix(*m_Device, 0);
    const RectInt viewport = m_Device->GetViewport();
    EXPECT_EQ(0, viewport.x);
    EXPECT_EQ(0, viewport.y);
    EXPECT_EQ(GetScreenManager().GetWidth(), viewport.width);
    EXPECT_EQ(GetScreenManager().GetHeight(), viewport.height);
    // The display's corners land on the clip-space corners, depth -1 to 100.
    const Matrix4x4f& projection = m_Device->GetProjectionMatrix();
    const Vector3f corner = projection.MultiplyPoint3(
        Vector3f(static_cast<float>(viewport.width), static_cast<float>(viewport.height), 0.0f));
    // The projection maps x from 0..width to -1..1, so the right edge gives 2 * width / width - 1
    // = 1, and the top edge likewise.
    EXPECT_NEAR(1.0f, corner.x, 1e-5f);
    EXPECT_NEAR(1.0f, corner.y, 1e-5f);
    Matrix4x4f expected;
    expected.SetOrtho(0, static_cast<float>(viewport.width), 0, static_cast<float>(viewport.height), -1.0f, 100.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected.m_Data[i], projection.m_Data[i]) << i;
    const Matrix4x4f& view = m_Device->GetViewMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(Matrix4x4f(Matrix4x4f::kIdentity).m_Data[i], view.m_Data[i]) << i;
}

// Only the view and projection come back: the world matrix is left at the
// identity the restored view gives it, where the full guard puts back the
// one it saved.
TEST_F(CameraRenderTest, SavedViewProjectionComesBackWithoutTheSavedWorld)
{
    Matrix4x4f perspective, view, world, inner;
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    view.SetTranslate(Vector3f(0, 0, -4));
    world.SetTranslate(Vector3f(1, 2, 3));
    inner.SetTranslate(Vector3f(-5, 0, 0));
    struct Case
    {
        bool viewProjectionOnly;
        // Null stands for the identity.
        const Matrix4x4f* worldAfter;
    } const cases[] = {{true, nullptr}, {false, &world}};
    for (const Case& c : cases)
    {
        m_Device->SetProjectionMatrix(perspective);
        m_Device->SetViewMatrix(view);
        // The world matrix goes last because setting the view resets it to the identity.
        m_Device->SetWorldMatrix(world);
        UpdateCameraFrustumPlaneParams();
        const Vector4f before = BuiltinVector("velmo_CameraWorldClipPlanes4");
        {
            // The guard type is picked at run time, yet must live until the end of the block. Just
            // one of the two optionals is filled, so a single guard does the restoring.
            std::optional<SaveDeviceViewProjection> viewProjection;
            std::optional<SaveDeviceMatrices> all;
            if (c.viewProjectionOnly)
                viewProjection.emplace(*m_Device);
            else
                all.emplace(*m_Device);
            LoadOrthoProjection(*m_Device, -5.0f, 5.0f);
            m_Device->SetWorldMatrix(inner);
            UpdateCameraFrustumPlaneParams();
            ASSERT_NE(before.w, BuiltinVector("velmo_CameraWorldClipPlanes4").w);
        }
        const Matrix4x4f identity(Matrix4x4f::kIdentity);
        const Matrix4x4f& worldAfter = c.worldAfter ? *c.worldAfter : identity;
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_FLOAT_EQ(perspective.m_Data[i], m_Device->GetProjectionMatrix().m_Data[i]) << i;
            EXPECT_FLOAT_EQ(view.m_Data[i], m_Device->GetViewMatrix().m_Data[i]) << i;
            EXPECT_FLOAT_EQ(worldAfter.m_Data[i], m_Device->GetWorldMatrix().m_Data[i]) << c.viewProjectionOnly << " " << i;
        }
        EXPECT_NEAR(before.w, BuiltinVector("velmo_CameraWorldClipPlanes4").w, 1e-4f);
    }
}

TEST_F(CameraRenderTest, CullingACameraFromItsOwnPreCullIsRefused)
{
    Camera* camera = MakeColoredCamera("Main", 1, 0, 1);
    int nested = 0;
    CameraProbe::onMessage = [&](const std::string& message, CameraProbe&) {
        if (message != "OnPreCull")
            return;
        ++nested;
        CullingResults inner;
        // This runs while the outer cull of the same camera is still sending its message. The
        // refused call leaves the results incomplete.
        camera->Cull(inner);
        EXPECT_FALSE(inner.complete);
    };
    RenderFrame();
    // One message only: the refused cull sends no OnPreCull of its own, which would have called
    // this handler again. The outer cull then carries on and the frame is drawn.
    EXPECT_EQ(1, nested);
    EXPECT_EQ(1, CountLogs("Recursive culling with the same camera is not possible."));
    ExpectPixel(1, 1, 255, 0, 255);
}

TEST_F(CameraRenderTest, PreRenderHandlerThatInvalidatesTheCameraSkipsItOnce)
{
    Camera* camera = MakeColoredCamera("Main", 1, 1, 0);
    bool shrink = true;
    CameraProbe::onMessage = [&](const std::string& message, CameraProbe&) {
        // By this message the camera has passed its first validity check, so the zero width has to
        // be caught by a second check before anything is cleared or drawn.
        if (message == "OnPreRender" && shrink)
            camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    };
    RenderFrame();
    EXPECT_EQ(1, CountLogs("After executing OnPreRender callback Camera is no longer valid to render."));
    ExpectPixel(4, 4, 0, 0, 0);
    // The handler holds the flag by reference, so this disarms it. The viewport it set stays on
    // the camera and must be put back by hand.
    shrink = false;
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    RenderFrame();
    ExpectPixel(4, 4, 255, 255, 0);
}

TEST_F(CameraRenderTest, RenderingACameraThatIsRenderingIsRefused)
{
    Camera* camera = MakeColoredCamera("Main", 0, 1, 0);
    CameraProbe::onMessage = [&](const std::string& message, CameraProbe&) {
        // The camera still counts as rendering while it sends this message. A nested render that
        // went through would send OnPostRender again and recurse; the single log line shows it
        // stops at once.
        if (message == "OnPostRender")
            camera->Render(0);
    };
    RenderFrame();
    EXPECT_EQ(1, CountLogs("Attempting to render from a camera that is currently rendering."));
}

TEST_F(CameraRenderTest, PlayerFrameRendersTheCamerasThroughTheServices)
{
    MakeColoredCamera("Main", 1, 0, 0);
    InstallCameraPlayerRenderServices();
    // The services draw inside a frame opened by their caller, so the test brackets the calls
    // itself and reads the pixels before closing the frame.
    m_Device->BeginFrame();
    const PlayerRenderServices& services = GetPlayerRenderServices();
    ASSERT_NE(nullptr, services.renderOffscreenCameras);
    ASSERT_NE(nullptr, services.renderDisplayCameras);
    services.renderOffscreenCameras();
    services.renderDisplayCameras(0);
    m_Pixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    m_Device->EndFrame();
    ExpectPixel(7, 7, 255, 0, 0);
}

namespace
{
// The hook is a plain function and cannot capture a local, so the count lives at file level and
// the test zeroes it before use.
int s_RenderBeginHooks = 0;
void CountRenderBegin(void*) { ++s_RenderBeginHooks; }
} // namespace

TEST_F(CameraRenderTest, APreviewCameraRendersWithoutTheBeforeRenderHooks)
{
    Camera* camera = MakeColoredCamera("Main", 0, 0, 1);
    GetPlayerLoopCallbacks().cameraRenderBegin = &CountRenderBegin;
    s_RenderBeginHooks = 0;
    m_Device->BeginFrame();
    camera->Render(0);
    EXPECT_EQ(1, s_RenderBeginHooks);
    // The count stays at 1 after the second Render: a camera of this type does not call the hook.
    camera->SetCameraType(4);
    camera->Render(0);
    EXPECT_EQ(1, s_RenderBeginHooks);
    m_Pixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    m_Device->EndFrame();
    // The callback table outlives the test, so a hook left in it would be called by later renders.
    GetPlayerLoopCallbacks().cameraRenderBegin = nullptr;
    ExpectPixel(3, 3, 0, 0, 255);
}
