/*
 * Checks a camera's defaults, reset, repair of bad values, validity, matrices and stored form.
 * Each test makes its cameras through the fixture, changes them with setters and reads back
 * getters or computed matrices. Setters can leave values that cannot be rendered with;
 * CheckConsistency brings such values into range, while IsValidToRender only reports on them. The
 * table tests reuse one camera and set every value of a row before checking it, so no row depends
 * on the one before.
 */
#include <cmath>
#include <limits>

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/StoredForm.h"

TEST_F(CameraTest, NewCameraHasTheDefaults)
{
    Camera* camera = MakeCamera("Main");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(1u, camera->GetClearFlags());
    const ColorRGBAf& bg = camera->GetBackgroundColor();
    EXPECT_FLOAT_EQ(49.0f / 255.0f, bg.r);
    EXPECT_FLOAT_EQ(77.0f / 255.0f, bg.g);
    EXPECT_FLOAT_EQ(121.0f / 255.0f, bg.b);
    EXPECT_FLOAT_EQ(0.0f, bg.a);
    EXPECT_TRUE(camera->GetNormalizedViewportRect() == Rectf(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(0.3f, camera->GetNearClipPlane());
    EXPECT_FLOAT_EQ(1000.0f, camera->GetFarClipPlane());
    EXPECT_FLOAT_EQ(60.0f, camera->GetFieldOfView());
    EXPECT_FLOAT_EQ(5.0f, camera->GetOrthographicSize());
    EXPECT_FLOAT_EQ(0.0f, camera->GetDepth());
    EXPECT_EQ(0xFFFFFFFFu, camera->GetCullingMask());
    EXPECT_EQ(0xFFFFFFFFu, camera->GetEventMask());
    // -1 is also the lowest path that CheckConsistency leaves in place; see the clamping test
    // below.
    EXPECT_EQ(-1, camera->GetRenderingPathSetting());
    EXPECT_TRUE(camera->GetHDR());
    EXPECT_TRUE(camera->GetAllowMSAA());
    EXPECT_TRUE(camera->GetOcclusionCulling());
    EXPECT_EQ(3, camera->GetTargetEye());
    // The aspect follows the 1024x768 screen.
    EXPECT_FLOAT_EQ(1024.0f / 768.0f, camera->GetAspect());
    // Making the camera was enough to enter it in the list of all cameras.
    EXPECT_EQ(1, GetAllCamerasCount());
    EXPECT_EQ(camera, GetAllCamerasAt(0));
}

TEST_F(CameraTest, ResetKeepsMasksAndMakesTheAspectOneButExplicit)
{
    Camera* camera = MakeCamera("Main");
    camera->SetCullingMask(0x5u);
    camera->SetDepth(3);
    camera->SetAspect(2.0f);
    // Depth goes from 3 back to 0 while the culling mask keeps 0x5. The aspect becomes a set value
    // of 1, not an implicit one, so it does not return to the screen's 1024/768.
    camera->Reset();
    EXPECT_EQ(0x5u, camera->GetCullingMask());
    EXPECT_FLOAT_EQ(0.0f, camera->GetDepth());
    EXPECT_FLOAT_EQ(1.0f, camera->GetAspect());
    EXPECT_FALSE(camera->IsImplicitAspect());
}

TEST_F(CameraTest, CheckConsistencyClampsClipPlanesAndPath)
{
    struct Case
    {
        bool ortho;
        float nearIn, farIn;
        int pathIn;
        float nearOut, farOut;
        int pathOut;
    };
    // A perspective camera's near plane is raised to at least 0.01, and far is then kept at least
    // 0.01 beyond near: 0 and 0 become 0.01 and 0.02. An orthographic camera may keep a zero or
    // negative near plane, so -2 and -5 become -2 and -1.99. The path is clamped to -1..3: 7 gives
    // 3 and -5 gives -1.
    const Case cases[] = {
        {false, 0.0f, 0.0f, 7, 0.01f, 0.02f, 3},
        {false, 0.3f, 1000.0f, -5, 0.3f, 1000.0f, -1},
        {true, 0.0f, 0.0f, 1, 0.0f, 0.01f, 1},
        {true, -2.0f, -5.0f, 2, -2.0f, -1.99f, 2},
    };
    Camera* camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        camera->SetOrthographic(c.ortho);
        camera->SetNearClipPlane(c.nearIn);
        camera->SetFarClipPlane(c.farIn);
        camera->SetRenderingPathSetting(c.pathIn);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(c.nearOut, camera->GetNearClipPlane()) << c.nearIn;
        // The far plane may come from an addition to near, so it is compared with a tolerance.
        EXPECT_NEAR(c.farOut, camera->GetFarClipPlane(), 1e-5f) << c.farIn;
        EXPECT_EQ(c.pathOut, camera->GetRenderingPathSetting());
    }
}

TEST_F(CameraTest, CheckConsistencyRepairsDamagedValues)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    Camera* camera = MakeCamera("Main");
    // A viewport width that is not a number, then clip planes whose product
    // overflows: both would give NaN matrices.
    camera->SetNormalizedViewportRect(Rectf(0, 0, nan, 1));
    camera->SetFieldOfView(inf);
    camera->CheckConsistency();
    // The damaged width and field of view fall back to the defaults, 1 and 60, and are not clamped
    // to a nearby limit.
    EXPECT_EQ(1.0f, camera->GetNormalizedViewportRect().width);
    EXPECT_EQ(60.0f, camera->GetFieldOfView());
    // The product is 5e14 * 4.8e27 = 2.4e42, beyond the float maximum of about 3.4e38. Infinity in
    // both parts of a quotient would give NaN.
    camera->SetNearClipPlane(5e14f);
    camera->SetFarClipPlane(4.8e27f);
    camera->CheckConsistency();
    // The camera must count as valid here, so that the matrix below is one that would really be
    // used for rendering.
    ASSERT_TRUE(camera->IsValidToRender());
    for (float v : camera->GetWorldToClipMatrix().m_Data)
        ASSERT_FALSE(std::isnan(v));
}

TEST_F(CameraTest, ValidityFollowsViewportClipsAndSize)
{
    struct Case
    {
        Rectf viewport;
        bool ortho;
        float nearClip, farClip, fov, size;
        bool valid;
    };
    // The perspective rows after the first each spoil one thing: a viewport too thin, one starting
    // at the right edge, one ending at the left edge (-1 + 1 = 0), far before near, near at 0, and
    // a field of view close to 0. The last two rows show that an orthographic camera accepts near
    // 0 but not size 0.
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000, 60, 5, true},
        {Rectf(0, 0, 1e-6f, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(1, 0, 1, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(-1, 0, 1, 1), false, 0.3f, 1000, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 2, 1, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 0, 1000, 60, 5, false},
        {Rectf(0, 0, 1, 1), false, 0.3f, 1000, 1e-7f, 5, false},
        {Rectf(0, 0, 1, 1), true, 0, 1000, 60, 5, true},
        {Rectf(0, 0, 1, 1), true, 0, 1000, 60, 0, false},
    };
    Camera* camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.ortho);
        camera->SetNearClipPlane(c.nearClip);
        camera->SetFarClipPlane(c.farClip);
        camera->SetFieldOfView(c.fov);
        camera->SetOrthographicSize(c.size);
        EXPECT_EQ(c.valid, camera->IsValidToRender()) << c.viewport.x << " " << c.nearClip << " " << c.fov << " " << c.size;
    }
}

TEST_F(CameraTest, ViewLooksDownTheTransformsForwardAxis)
{
    Camera* camera = MakeCamera("Main");
    Transform* t = camera->GetGameObject().QueryComponent<Transform>();
    // The camera is moved but not turned. The point at z 13 is 10 units ahead of z 3, and view
    // space looks down negative z, so it lands at (0, 0, -10).
    t->SetPosition(Vector3f(1, 2, 3));
    // A point in front of the camera (along +z) lies at negative view z.
    const Vector3f inView = camera->GetWorldToViewMatrix().MultiplyPoint3(Vector3f(1, 2, 13));
    ExpectVectorNear(Vector3f(0, 0, -10), inView);
    // The inverse matrix carries the camera's world position as its translation.
    ExpectVectorNear(Vector3f(1, 2, 3), camera->GetViewToWorldMatrix().GetPosition());
}

TEST_F(CameraTest, ProjectionFollowsSettingsAndExplicitMatrices)
{
    Camera* camera = MakeCamera("Main");
    // An explicit aspect keeps the expected matrices independent of the screen size.
    camera->SetAspect(2.0f);
    Matrix4x4f expected;
    expected.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(expected, camera->GetProjectionMatrix()));
    // The projection was already read once; the second read must use the new angle, not a matrix
    // kept from the first.
    camera->SetFieldOfView(30.0f);
    expected.SetPerspective(30.0f, 2.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(expected, camera->GetProjectionMatrix()));

    // An oblique matrix leaves the non-oblique projection as it was.
    const Matrix4x4f before = camera->GetNonObliqueProjection(0.3f);
    Matrix4x4f oblique = expected;
    // A perspective matrix has 0 here. A value in the depth row tilts the near plane away from the
    // view axis, which makes the matrix oblique.
    oblique.Get(2, 0) = 0.25f;
    camera->SetProjectionMatrix(oblique);
    EXPECT_TRUE(CompareApproximately(before, camera->GetNonObliqueProjection(0.3f)));
    EXPECT_TRUE(CompareApproximately(oblique, camera->GetProjectionMatrix()));

    // A plain one replaces it too; near and far are read from its planes.
    Matrix4x4f plain;
    plain.SetPerspective(45.0f, 1.0f, 2.0f, 50.0f);
    camera->SetProjectionMatrix(plain);
    // Its depth range is rebuilt from the given near and the camera's far.
    const Matrix4x4f nonOblique = camera->GetNonObliqueProjection(2.0f);
    EXPECT_FLOAT_EQ(plain.Get(0, 0), nonOblique.Get(0, 0));
    // The depth term is -(far + near) / (far - near) with near 2 and the camera's far 1000: -1002
    // / 998, about -1.004. The matrix's own far of 50 would give -52 / 48, about -1.083.
    EXPECT_FLOAT_EQ(-(2.0f + 1000.0f) / 998.0f, nonOblique.Get(2, 2));
    // These two come from the matrix, so far is 50 here although the camera's own setting is still
    // 1000. The far plane gets the wider tolerance because recovering it loses more precision.
    EXPECT_NEAR(2.0f, camera->GetProjectionNear(), 1e-3f);
    EXPECT_NEAR(50.0f, camera->GetProjectionFar(), 1e-2f);
}

TEST_F(CameraTest, StoredFormHasTheFieldsInOrderAndReadsBack)
{
    Camera* camera = MakeCamera("Main");
    TypeTree tree;
    dynamic_array<UInt8> bytes;
    // Values are changed before writing, for example clear flags from 1 to 2 and depth from 0 to
    // 4, so a copy that read nothing would fail the checks at the end.
    camera->SetOrthographic(true);
    camera->SetClearFlags(2);
    camera->SetDepth(4);
    WriteWithTypeTree(*camera, "Camera", tree, bytes);
    const std::vector<std::string> expected = {
        "m_ClearFlags", "m_BackGroundColor", "m_NormalizedViewPortRect", "near clip plane", "far clip plane",
        "field of view", "orthographic", "orthographic size", "m_Depth", "m_CullingMask", "m_RenderingPath",
        "m_TargetTexture", "m_TargetDisplay", "m_TargetEye", "m_HDR", "m_AllowMSAA", "m_AllowDynamicResolution",
        "m_ForceIntoRT", "m_OcclusionCulling", "m_StereoConvergence", "m_StereoSeparation"};
    std::vector<std::string> names;
    TypeTreeIterator mask;
    // Visits only the direct children of the root, so the parts inside a colour or a rectangle do
    // not appear among the names.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        names.push_back(child.Name());
        if (names.back() == "m_CullingMask")
            mask = child;
    }
    // Only the tail is compared, because other fields may precede the camera's own. The size is
    // asserted first, since the subtraction below would otherwise reach before the start of the
    // vector.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(names.end() - expected.size(), names.end()));
    // The iterator is still null if no child had that name, so this is checked before its type and
    // version are read.
    ASSERT_FALSE(mask.IsNull());
    EXPECT_STREQ("BitField", mask.Type());
    EXPECT_EQ(2, mask.Version());

    // The bytes are read into a second camera through the tree that was written with them.
    Camera* copy = MakeCamera("Copy");
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_EQ(2u, copy->GetClearFlags());
    EXPECT_FLOAT_EQ(4.0f, copy->GetDepth());
}
