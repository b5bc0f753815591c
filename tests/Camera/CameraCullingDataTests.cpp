/*
 * Checks what ExtractCameraCullingParameters delivers for invalid and valid cameras, and compares
 * two ways of extracting planes from a projection. The camera tests fill a CameraCullingData and
 * inspect its fields; the shadow fields depend on the quality settings, so a settings object with
 * a known shadow distance is installed first. The plane test works on bare matrices and needs no
 * camera.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraCullingData.h"
#include "Runtime/Camera/QualitySettings.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
// The tolerance grows with the size of the element in b, the reference, but does not fall below
// epsilon: at the default an element of 1000 may differ by 0.1 and one near 0 by 0.0001.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > epsilon * std::max(1.0f, std::fabs(b.m_Data[i])))
            return false;
    return true;
}
}

TEST_F(CameraTest, InvalidCamerasGiveNoCullingData)
{
    struct Case
    {
        const char* name;
        Rectf viewport;
        float nearClip;
        float farClip;
    };
    // The last row has both planes at 10: equal clip planes are already enough to make a camera
    // invalid.
    const Case cases[] = {
        {"empty viewport", Rectf(0, 0, 0, 1), 0.3f, 1000.0f},
        {"viewport right of the target", Rectf(1, 0, 0.5f, 1), 0.3f, 1000.0f},
        {"near beyond far", Rectf(0, 0, 1, 1), 10.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera(c.name);
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetNearClipPlane(c.nearClip);
        // Bypasses the setter's own checks, as a stored form may.
        camera->SetFarClipPlane(c.farClip);
        CameraCullingData data;
        // Given a known value, so that a width of 0 after the call shows that the failing call
        // filled in no viewport.
        data.pixelViewport = Rectf(0, 0, 0, 0);
        // A row that turns out to be valid is reported as a mistake in the table, not as a fault
        // of the extraction.
        if (!camera->IsValidToRender())
        {
            EXPECT_FALSE(ExtractCameraCullingParameters(*camera, false, data));
            EXPECT_EQ(0u, data.flags);
            EXPECT_EQ(0.0f, data.pixelViewport.width);
        }
        else
            ADD_FAILURE() << "the camera should be invalid";
    }
}

TEST_F(CameraTest, CullingDataOfAStandardAndAnObliqueProjection)
{
    QualitySettings* quality = MakeGameManager<QualitySettings>(kQualitySettings);
    quality->Reset();
    // Well below the camera's far plane of 1000, so the checks can tell the shadow distance from
    // the clip distance.
    quality->SetShadowDistance(50);

    Camera* camera = MakeCamera("Camera");
    CameraCullingData data;
    ASSERT_TRUE(ExtractCameraCullingParameters(*camera, false, data));
    // Occlusion culling is on by default.
    EXPECT_EQ(uint32_t(kCullingDataAlways | kCullingDataOcclusion), data.flags);
    EXPECT_EQ(camera->GetInstanceID(), data.key.cameraInstanceID);
    // With a standard projection, shadow culling uses the same matrix as the view itself.
    EXPECT_TRUE(SameMatrix(data.worldToClip, data.shadowCullingMatrix));
    EXPECT_FLOAT_EQ(50.0f, data.shadowFarDistance);
    EXPECT_FLOAT_EQ(1000.0f, data.farClip);
    ExpectVectorNear(Vector3f(0, 0, 1), data.viewDirection);
    ExpectVectorNear(Vector3f(0, 1, 0), data.up);
    // The far shadow plane sits at the shadow distance.
    EXPECT_NEAR(0.0f, data.shadowCullingPlanes[5].GetDistanceToPoint(Vector3f(0, 0, 50)), 1e-3f);

    // An oblique near plane moves the far corners off the near-corner rays:
    // the shadow frustum is rebuilt from the clip planes.
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    oblique.Get(2, 0) = 0.5f;
    camera->SetProjectionMatrix(oblique);
    ASSERT_TRUE(ExtractCameraCullingParameters(*camera, false, data));
    EXPECT_FALSE(SameMatrix(data.worldToClip, data.shadowCullingMatrix));
    // 0.3, 1000 and 60 are the camera's default clip planes and field of view. The expected shadow
    // matrix is built from those settings and ignores the oblique matrix just set.
    const Matrix4x4f rebuilt = camera->BuildProjection(0.3f, 1000.0f, 60.0f, camera->GetAspect()) * camera->GetWorldToViewMatrix();
    EXPECT_TRUE(SameMatrix(rebuilt, data.shadowCullingMatrix));
}

TEST(ProjectionPlanes, TheRobustFormKeepsATinyFarPlaneUsable)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Plane plain[6], robust[6];
    ExtractProjectionPlanes(perspective, plain);
    ExtractProjectionPlanesRobust(perspective, robust);
    // For an ordinary matrix the two forms must agree, so the plain planes can serve as the
    // reference below.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(plain[i].normal.x, robust[i].normal.x, 1e-6f) << i;
        EXPECT_NEAR(plain[i].normal.y, robust[i].normal.y, 1e-6f) << i;
        EXPECT_NEAR(plain[i].normal.z, robust[i].normal.z, 1e-6f) << i;
        EXPECT_NEAR(plain[i].d, robust[i].d, 1e-4f) << i;
    }
    // A matrix so small that the far plane's squared length underflows.
    Matrix4x4f tiny;
    // Scaling the whole matrix does not move its planes. The far plane's z part is about 0.006
    // before scaling and 6e-25 after it; its square, about 4e-49, is below the smallest float and
    // becomes 0, so dividing by a length computed that way would fail.
    for (int i = 0; i < 16; ++i)
        tiny.m_Data[i] = perspective.m_Data[i] * 1e-22f;
    ExtractProjectionPlanesRobust(tiny, robust);
    EXPECT_NEAR(1.0f, Magnitude(robust[5].normal), 1e-5f);
    // plain[5] still comes from the unscaled matrix. Its distance is about 100, hence the wider
    // tolerance on d.
    EXPECT_NEAR(plain[5].normal.z, robust[5].normal.z, 1e-5f);
    EXPECT_NEAR(plain[5].d, robust[5].d, 1e-3f);
}
