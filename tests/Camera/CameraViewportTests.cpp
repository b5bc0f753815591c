/*
 * Checks the conversions between world, screen and viewport space, the rays through screen points
 * and the pixel rectangle they depend on. Most cases place a camera on the fixture's 1024x768
 * screen and compare results with values worked out from a 60 degree field of view, a near
 * distance of 0.3 or an orthographic size of 5. Degenerate input, such as a point in the camera
 * plane or an empty rectangle, has to give zeros or a default ray instead of infinities.
 */
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/CameraTestSupport.h"

TEST(CameraRects, RoundingAndClamping)
{
    // The edges are rounded, not the size: right is 10.4 + 100.2 = 110.6, so 111, and the far y
    // edge is 71.1, so 71. The width becomes 111 - 10 = 101, where rounding 100.2 by itself would
    // give 100.
    const RectInt r = RectfToRectInt(Rectf(10.4f, 20.6f, 100.2f, 50.5f));
    EXPECT_EQ(10, r.x);
    EXPECT_EQ(21, r.y);
    EXPECT_EQ(111 - 10, r.width);
    EXPECT_EQ(71 - 21, r.height);
    // Clamping moves edges and keeps the rest in place: x runs from 512 to 1536 and is cut at
    // 1024, y runs from -10 to 90 and is cut at 0, which leaves 512 by 90.
    const Rectf c = ClampRectToRect(Rectf(512, -10, 1024, 100), Rectf(0, 0, 1024, 768));
    EXPECT_TRUE(c == Rectf(512, 0, 512, 90));
}

TEST_F(CameraTest, ViewportGivesThePixelRectangleClippedToTheTarget)
{
    Camera* camera = MakeCamera("Main");
    // Half a screen to the right at full width would span 512 to 1536. The part past 1024 is cut,
    // and the aspect follows the clipped 512x768 rectangle.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 1, 1));
    const RectInt r = camera->GetPixelRect();
    EXPECT_EQ(512, r.x);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(512, r.width);
    EXPECT_EQ(768, r.height);
    EXPECT_FLOAT_EQ(512.0f / 768.0f, camera->GetAspect());
}

TEST_F(CameraTest, WorldAndScreenPointsRoundTrip)
{
    Camera* camera = MakeCamera("Main");
    camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    const Vector3f world(1.5f, -2.0f, 5.0f);
    bool ok = false;
    const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
    EXPECT_TRUE(ok);
    // Screen z is the distance from the camera along its forward axis, not a depth buffer value: 5
    // - (-10) = 15.
    EXPECT_NEAR(15.0f, screen.z, 1e-4f);
    ExpectVectorNear(world, camera->ScreenToWorldPoint(screen), 1e-3f);
    // The centre of the screen at the near distance lies on the near plane;
    // at distance 0 it is the camera's position.
    ExpectVectorNear(Vector3f(0, 0, -9.7f), camera->ScreenToWorldPoint(Vector3f(512, 384, 0.3f)), 1e-3f);
    ExpectVectorNear(Vector3f(0, 0, -10), camera->ScreenToWorldPoint(Vector3f(512, 384, 0)), 1e-3f);
    // Viewport space spans the pixel rectangle.
    ExpectVectorNear(Vector3f(0.5f, 0.5f, 15.0f), camera->WorldToViewportPoint(Vector3f(0, 0, 5)), 1e-4f);
    // Only x and y are scaled, 256 / 1024 and 384 / 768; the distance in z passes through.
    ExpectVectorNear(Vector3f(0.25f, 0.5f, 2.0f), camera->ScreenToViewportPoint(Vector3f(256, 384, 2)));
    ExpectVectorNear(Vector3f(0, 0, -5), camera->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 5)), 1e-3f);
}

TEST_F(CameraTest, PointInTheCameraPlaneProjectsToZero)
{
    Camera* camera = MakeCamera("Main");
    // Starts as true so that the check below proves the call wrote the flag. The point has z 0
    // like the camera, so a perspective divide would be by zero.
    bool ok = true;
    const Vector3f screen = camera->WorldToScreenPoint(Vector3f(3, 1, 0), &ok);
    EXPECT_FALSE(ok);
    ExpectVectorNear(Vector3f(0, 0, 0), screen);
}

TEST_F(CameraTest, OrthographicRaysAreParallelAlongForward)
{
    Camera* camera = MakeCamera("Main");
    camera->SetOrthographic(true);
    const Vector3f points[] = {Vector3f(0, 0, 0), Vector3f(512, 384, 0), Vector3f(1000, 10, 0)};
    for (const Vector3f& p : points)
    {
        const Ray ray = camera->ScreenPointToRay(p);
        ExpectVectorNear(Vector3f(0, 0, 1), ray.direction);
        // Rays start on the near plane, not at the camera's own plane.
        EXPECT_NEAR(0.3f, ray.origin.z, 1e-3f);
    }
    const Ray a = camera->ScreenPointToRay(Vector3f(0, 0, 0));
    const Ray b = camera->ScreenPointToRay(Vector3f(1024, 768, 0));
    // Size 5 over the 4:3 screen.
    EXPECT_NEAR(2 * 5 * 1024.0f / 768.0f, b.origin.x - a.origin.x, 1e-2f);
    EXPECT_NEAR(10.0f, b.origin.y - a.origin.y, 1e-2f);
}

TEST_F(CameraTest, PerspectiveRayPassesThroughTheUnprojectedPoint)
{
    Camera* camera = MakeCamera("Main");
    const Ray ray = camera->ScreenPointToRay(Vector3f(1024, 384, 0));
    // The point is the middle of the right edge, so the ray leans by half the horizontal field:
    // tan(30 degrees) * 4/3, about 0.77, for each unit forward.
    const float halfWidth = std::tan(30.0f * 3.14159265f / 180.0f) * 1024.0f / 768.0f;
    ExpectVectorNear(NormalizeSafe(Vector3f(halfWidth, 0, 1)), ray.direction);
    EXPECT_EQ(0, CountLogs("Screen position out of view frustum"));
}

TEST_F(CameraTest, EmptyRectangleFailsWithoutInfinities)
{
    Camera* camera = MakeCamera("Main");
    camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    bool ok = true;
    const Vector3f world = camera->ScreenToWorldPoint(Vector3f(5, 5, 10), &ok);
    EXPECT_FALSE(ok);
    ExpectVectorNear(Vector3f(0, 0, 0), world);
    // Counted before the conversions below, which fail too and could add messages of their own.
    EXPECT_EQ(1, CountLogs("Screen position out of view frustum (screen pos 5.000000, 5.000000, 10.000000) (Camera rect 0 0 0 768)"));
    EXPECT_TRUE(IsFinite(camera->ScreenToViewportPoint(Vector3f(5, 5, 1))));
    ExpectVectorNear(Vector3f(0, 0, 0), camera->WorldToViewportPoint(Vector3f(0, 0, 10)));
    ExpectVectorNear(Vector3f(0, 0, 0), camera->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 10)));

    // A rectangle empty at the origin gives the default ray without a message.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    const int before = CountLogs("Screen position out of view frustum");
    const Ray ray = camera->ScreenPointToRay(Vector3f(1, 1, 0));
    EXPECT_EQ(before, CountLogs("Screen position out of view frustum"));
    ExpectVectorNear(Vector3f(1, 2, 3), ray.origin);
    ExpectVectorNear(Vector3f(0, 0, 1), ray.direction);
}

TEST_F(CameraTest, FrustumCornersLieAtTheDistance)
{
    Camera* camera = MakeCamera("Main");
    camera->SetAspect(1.0f);
    Vector3f corners[4];
    camera->GetFrustumCornersAtDistance(Rectf(0, 0, 1, 1), 2, 10.0f, corners);
    // With the aspect set to 1 the same half extent, about 5.77, holds for x and y. The corners
    // run bottom left, top left, top right, bottom right.
    const float half = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    ExpectVectorNear(Vector3f(-half, -half, 10), corners[0], 1e-3f);
    ExpectVectorNear(Vector3f(-half, half, 10), corners[1], 1e-3f);
    ExpectVectorNear(Vector3f(half, half, 10), corners[2], 1e-3f);
    ExpectVectorNear(Vector3f(half, -half, 10), corners[3], 1e-3f);
}
