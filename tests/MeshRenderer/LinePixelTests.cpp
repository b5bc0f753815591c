// Lines and trails drawn on the OpenGL ES device from the strips they build
// into the device's dynamic vertex buffer, checked from pixels read back.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Lines/LineDraw.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace
{
// Draws one line and one trail as strips of vertices and checks pixels read back from the target.
// Both tests take the same path: PrepareGeometryJobs starts the geometry, FinishStripGeometryJobs
// ends it, GetDrawRecord hands out what to draw, and DrawLineDrawRecord draws it with the channels
// that ApplyVertexColorPass returned. The device's dynamic vertex buffer is the state shared
// between these steps, so the record has to be fetched from the same buffer that the jobs filled.
class LinePixelTest : public MeshRendererDrawTest
{
protected:
    void RegisterExtraClasses() override
    {
        LineRenderer::RegisterClass();
        TrailRenderer::RegisterClass();
    }
    // The vertex-coloured sprite shader over a white texture.
    int32_t ApplyVertexColorPass()
    {
        // All four texels are opaque white, so sampling them leaves the interpolated vertex colour
        // as the colour that reaches the target.
        Texture2D* white =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(white->InitTexture(2, 2, 4, 0, 1, 1, 0));
        const ColorRGBA32 pixels[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                       ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
        white->SetPixels32(0, pixels, 4);
        white->SetFilterMode(0);
        white->Apply(false, false);
        Material* material = Material::CreateMaterial(BuiltinShader("Sprites/Default"), 0);
        material->SetTexture(PropertyNameToID("_MainTex"), white);
        ShaderPassContext context;
        // The result is the channel set the draw has to supply; callers check it against -1, which
        // means that the pass could not be set.
        return material->SetPass(0, context, 0);
    }
};
} // namespace

TEST_F(LinePixelTest, AWidthOneLineIsAOneUnitBandFromRedToBlue)
{
    GameObject* go = CreateGameObjectWithComponents("Line", {"Transform", "LineRenderer"});
    LineRenderer* line = go->QueryComponent<LineRenderer>();
    line->Reset();
    line->SetUseWorldSpace(true);
    line->GetWritableParameters().alignment = kLineAlignmentFaceLocalZ;
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    line->GetWritableParameters().colorGradient.SetColorKeys(colors, 2);
    line->SetWidthMultiplier(1.0f);
    // Across the target at y 16.5: the band covers the pixel row 16 only.
    line->SetPosition(0, Vector3f(0, 16.5f, 0));
    line->SetPosition(1, Vector3f(32, 16.5f, 0));

    DynamicVBO& vbo = device->GetDynamicVBO();
    LineRenderer* lines[] = {line};
    ASSERT_TRUE(LineRenderer::PrepareGeometryJobs(*device, lines, 1, Matrix4x4f::identity));
    // The strip vertices are written by jobs, so those are completed before a record is fetched
    // and drawn.
    FinishStripGeometryJobs(*device);
    LineDrawRecord record;
    ASSERT_TRUE(line->GetDrawRecord(vbo, record));
    const int32_t channels = ApplyVertexColorPass();
    ASSERT_NE(-1, channels);
    // The points are already in world space and the geometry was prepared with the identity
    // matrix, so the draw must not move them again.
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    ASSERT_TRUE(DrawLineDrawRecord(*device, vbo, record, static_cast<uint32_t>(channels)));
    // Colour is sampled at pixel centres: pixel 1 lies at 1.5 / 32 = 0.047 of the line, giving red
    // near 243 and blue near 12. Pixel 16 lies at 0.516, giving about 123 and 132, both within 6
    // of 128. Pixel 30 mirrors pixel 1.
    const std::vector<int> left = Pixel(1, 16), middle = Pixel(16, 16), right = Pixel(30, 16);
    EXPECT_GE(left[0], 240);
    EXPECT_LE(left[2], 15);
    EXPECT_NEAR(128, middle[0], 6);
    EXPECT_NEAR(128, middle[2], 6);
    EXPECT_LE(right[0], 15);
    EXPECT_GE(right[2], 240);
    for (int x : {1, 16, 30})
    {
        // The gradient holds no green, so red plus blue is zero only where the line left no
        // colour.
        EXPECT_EQ(0, Pixel(x, 17)[0] + Pixel(x, 17)[2]) << "above the band at " << x;
        EXPECT_EQ(0, Pixel(x, 15)[0] + Pixel(x, 15)[2]) << "below the band at " << x;
    }
}

TEST_F(LinePixelTest, ATrailFollowsItsMoverAndExpires)
{
    GameObject* go = CreateGameObjectWithComponents("Mover", {"Transform", "TrailRenderer"});
    TrailRenderer* trail = go->QueryComponent<TrailRenderer>();
    trail->GetWritableParameters().alignment = kLineAlignmentFaceLocalZ;
    // A width of 2 around y 8 spans y 7 to 9, so pixel row 8 is inside the trail and row 14 is
    // well outside.
    trail->SetWidthMultiplier(2.0f);
    trail->SetTime(1.0f);
    Transform* mover = go->QueryComponent<Transform>();
    // The mover goes from x 4 to x 20 along y 8 over half a second.
    float now = 0.0f;
    // The time is advanced once more after the last point: that point is added at 0.5, but the
    // loop leaves now at 0.5625. The oldest point is then 0.5625 old, still inside the trail time
    // of 1.
    for (int step = 0; step <= 8; ++step, now += 0.0625f)
    {
        const Vector3f at(4.0f + 2.0f * static_cast<float>(step), 8.0f, 0.0f);
        mover->SetPosition(at);
        trail->AddPoint(at, now);
        trail->UpdatePointBox(at);
    }
    DynamicVBO& vbo = device->GetDynamicVBO();
    TrailRenderer* trails[] = {trail};
    const int32_t channels = ApplyVertexColorPass();
    ASSERT_NE(-1, channels);
    ASSERT_TRUE(TrailRenderer::PrepareGeometryJobs(*device, trails, 1, Matrix4x4f::identity, now));
    FinishStripGeometryJobs(*device);
    LineDrawRecord record;
    ASSERT_TRUE(trail->GetDrawRecord(vbo, record));
    device->SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    ASSERT_TRUE(DrawLineDrawRecord(*device, vbo, record, static_cast<uint32_t>(channels)));
    for (int x : {5, 12, 19})
        EXPECT_GT(Pixel(x, 8)[0], 200) << "along the path at " << x;
    EXPECT_EQ(0, Pixel(26, 8)[0]) << "ahead of the mover";
    EXPECT_EQ(0, Pixel(12, 14)[0]) << "off the path";

    // After the trail time every point has expired: nothing is drawn.
    Clear();
    // The clock reaches 2.5625, which makes the newest point 2.0625 old. The target was cleared
    // first because the earlier trail would otherwise still be lit at (12, 8).
    now += 2.0f;
    // Preparing still succeeds when all points have expired; it is GetDrawRecord returning false
    // that tells the caller there is nothing to draw.
    ASSERT_TRUE(TrailRenderer::PrepareGeometryJobs(*device, trails, 1, Matrix4x4f::identity, now));
    FinishStripGeometryJobs(*device);
    EXPECT_EQ(0, trail->GetPointCount());
    EXPECT_FALSE(trail->GetDrawRecord(vbo, record));
    EXPECT_EQ(0, Pixel(12, 8)[0]);
}
