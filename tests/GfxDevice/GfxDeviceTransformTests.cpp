// Transform state, projection conversion, state capture and frame statistics
// kept by the device base.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/PlatformServices.h"
#include "TestGfxDevice.h"

namespace
{
Matrix4x4f Perspective()
{
    // Near 1, far 10, OpenGL-style: clip depth -1 at near, 1 at far.
    Matrix4x4f m;
    m.SetZero();
    const float n = 1.0f, f = 10.0f;
    m.Get(0, 0) = 1.0f;
    m.Get(1, 1) = 1.0f;
    // With these numbers the depth row is -11/9 and -20/9. At view z -1 that gives 11/9 - 20/9 =
    // -1 over w 1, so depth -1. At view z -10 it gives 110/9 - 20/9 = 10 over w 10, so depth 1.
    m.Get(2, 2) = -(f + n) / (f - n);
    m.Get(2, 3) = -2.0f * f * n / (f - n);
    m.Get(3, 2) = -1.0f;
    return m;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Transforms the point (0, 0, viewZ, 1) and divides by w. Only the z and w rows matter for depth,
// and points in front of the camera have a negative viewZ.
float ClipDepth(const Matrix4x4f& m, float viewZ)
{
    const float z = m.Get(2, 2) * viewZ + m.Get(2, 3);
    const float w = m.Get(3, 2) * viewZ + m.Get(3, 3);
    return z / w;
}

// The device is new for each test, but the caps are process-wide, so TearDown clears the depth
// flags that a test may have set.
class GfxDeviceTransformTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        GraphicsCaps* caps = GetGraphicsCaps();
        caps->usesReversedZ = 0;
        caps->clipDepthMinusOneToOne = 0;
    }
    TestGfxDevice device;
};
}

TEST_F(GfxDeviceTransformTest, InvertProjectionFlipsOnceAndRestores)
{
    device.SetProjectionMatrix(Perspective());
    // Kept as a copy, because the device's own matrix changes with the calls that follow.
    const Matrix4x4f original = device.GetDeviceProjectionMatrix();
    device.SetInvertProjectionMatrix(true);
    // Asking twice for the same state must not negate the row again, or the second call would undo
    // the first. The projection parameter's x follows the state: -1 while inverted, 1 otherwise.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(-original.Get(1, 1), device.GetDeviceProjectionMatrix().Get(1, 1));
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(original.Get(1, 1), device.GetDeviceProjectionMatrix().Get(1, 1));
    EXPECT_EQ(original.Get(1, 3), device.GetDeviceProjectionMatrix().Get(1, 3));
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
    EXPECT_EQ(2u, device.GetBuiltinMatrixDirty() & 2u);
}

TEST_F(GfxDeviceTransformTest, DeviceProjectionDepthMapping)
{
    // The depth range is an argument while reversal comes from the caps. An OpenGL depth d of -1
    // at near and 1 at far becomes (d + 1) / 2 for the range 0 to 1, and (1 - d) / 2 when that
    // range is reversed.
    struct Case
    {
        bool reversedZ;
        bool minusOneToOne;
        float nearDepth;
        float farDepth;
    } cases[] = {
        {false, false, 0.0f, 1.0f},
        {true, false, 1.0f, 0.0f},
        {false, true, -1.0f, 1.0f},
        {true, true, 1.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps()->usesReversedZ = c.reversedZ;
        // The conversion works in place, so each row needs a fresh matrix; converting twice would
        // shift the depth again.
        Matrix4x4f m = Perspective();
        device.CalculateDeviceProjectionMatrix(m, c.minusOneToOne, false);
        EXPECT_NEAR(c.nearDepth, ClipDepth(m, -1.0f), 1e-5f) << c.reversedZ << c.minusOneToOne;
        EXPECT_NEAR(c.farDepth, ClipDepth(m, -10.0f), 1e-5f) << c.reversedZ << c.minusOneToOne;
    }
    Matrix4x4f flipped = Perspective();
    device.CalculateDeviceProjectionMatrix(flipped, false, true);
    EXPECT_EQ(-1.0f, flipped.Get(1, 1));
    // With a depth range of -1 to 1 the flip request has no effect, so element (1, 1) stays 1.
    // With the range 0 to 1, just above, the same request negates it.
    Matrix4x4f ignored = Perspective();
    device.CalculateDeviceProjectionMatrix(ignored, true, true);
    EXPECT_EQ(1.0f, ignored.Get(1, 1));
}

TEST_F(GfxDeviceTransformTest, ViewMatrixResetsWorldAndUpdatesDerivedMatrices)
{
    device.SetProjectionMatrix(Perspective());
    // Set before the view so that the reset can be seen: SetViewMatrix puts the world matrix back
    // to identity, which makes world-view equal to the view. Callers must therefore set the view
    // first and the world after it.
    device.SetWorldMatrix(Translation(5, 0, 0));
    const Matrix4x4f view = Translation(0, 0, -3);
    device.SetViewMatrix(view);
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, device.GetWorldMatrix()));
    EXPECT_TRUE(CompareApproximately(view, device.GetWorldViewMatrix()));
    EXPECT_TRUE(CompareApproximately(Translation(0, 0, 3), device.GetBuiltinParamValues().matrices[kShaderMatInvView]));
    EXPECT_TRUE(CompareApproximately(device.GetDeviceProjectionMatrix() * view,
                                     device.GetBuiltinParamValues().matrices[kShaderMatViewProj]));
    // Both low dirty bits are set after the projection and view calls.
    EXPECT_EQ(3u, device.GetBuiltinMatrixDirty());

    device.SetWorldMatrix(Translation(1, 2, 3));
    // The view stands on the left of the product: moving by (1, 2, 3) and then by -3 in z gives
    // (1, 2, 0).
    EXPECT_TRUE(CompareApproximately(view * Translation(1, 2, 3), device.GetWorldViewMatrix()));
}

TEST_F(GfxDeviceTransformTest, ProjectionLeavesViewProjectionUntilUpdated)
{
    device.SetViewMatrix(Translation(0, 0, -3));
    const Matrix4x4f before = device.GetBuiltinParamValues().matrices[kShaderMatViewProj];
    // Changing the projection alone leaves the combined view-projection matrix as it was. A caller
    // who needs it before the next view change has to call UpdateViewProjectionMatrix.
    device.SetProjectionMatrix(Perspective());
    EXPECT_TRUE(CompareApproximately(before, device.GetBuiltinParamValues().matrices[kShaderMatViewProj]));
    EXPECT_TRUE(CompareApproximately(Perspective(), device.GetProjectionMatrix()));
    device.UpdateViewProjectionMatrix();
    EXPECT_TRUE(CompareApproximately(device.GetDeviceProjectionMatrix() * Translation(0, 0, -3),
                                     device.GetBuiltinParamValues().matrices[kShaderMatViewProj]));
}

TEST_F(GfxDeviceTransformTest, WorldMatrixTypeCarriesNegativeScale)
{
    // Both matrices are the same plain translation, so the negative scale flag can only come from
    // the type argument: 4 sets it, 3 clears it.
    device.SetWorldMatrixAndType(Translation(1, 0, 0), 4);
    EXPECT_TRUE(device.negativeScale);
    device.SetWorldMatrixAndType(Translation(1, 0, 0), 3);
    EXPECT_FALSE(device.negativeScale);
}

TEST_F(GfxDeviceTransformTest, CapturedStateMovesBetweenDevices)
{
    device.SetViewMatrix(Translation(0, 0, -3));
    device.SetProjectionMatrix(Perspective());
    device.SetGlobalDepthBias(2.0f, 3.0f);
    device.SetStereoActiveEye(2);
    // The frame is left open on purpose, so that being inside a frame is part of the state the
    // copy has to carry.
    device.BeginFrame();

    TestGfxDevice other;
    other.CopyStateFrom(device);
    EXPECT_TRUE(CompareApproximately(device.GetViewMatrix(), other.GetViewMatrix()));
    EXPECT_TRUE(CompareApproximately(device.GetProjectionMatrix(), other.GetProjectionMatrix()));
    EXPECT_TRUE(other.IsInsideFrame());
    EXPECT_EQ(2, other.GetStereoActiveEye());
    float bias = 0, slope = 0;
    other.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(3.0f, slope);

    const Matrix4x4f view = device.GetViewMatrix();
    // Copying a device onto itself must leave its state as it was.
    device.CopyStateFrom(device);
    EXPECT_TRUE(CompareApproximately(view, device.GetViewMatrix()));
    EXPECT_EQ(2, device.GetStereoActiveEye());
}

TEST_F(GfxDeviceTransformTest, FrameStatisticsResetSaveAndTiming)
{
    SetVirtualClockStep(0.25);
    // A reference, so the checks below see what saving, resetting and restoring do to the live
    // record.
    GfxDeviceStats& stats = device.GetFrameStats();
    device.RecordSetPassCall();
    device.RecordSetPassCall();
    stats.dynamicBatches = 3;
    stats.drawCalls = 9;
    stats.dynamicVertexBytes = 4096;
    stats.keptCounter28 = 7;
    // Two timed spans, each with one clock step of 0.25 between begin and end, add up to 0.5. Time
    // accumulates over spans and is not replaced by the latest one.
    device.BeginFrameStats();
    AdvanceVirtualClock();
    device.EndFrameStats();
    device.BeginFrameStats();
    AdvanceVirtualClock();
    device.EndFrameStats();
    EXPECT_FLOAT_EQ(0.5f, stats.accumulatedTime);
    EXPECT_EQ(0, stats.timingActive);

    device.SaveFrameStats();
    // The reset clears the per-frame counters but leaves keptCounter28 and the accumulated time,
    // and the limits hold their fixed values afterwards. The save has to come first, because
    // RestoreFrameStats brings back the saved counts.
    device.ResetFrameStats();
    EXPECT_EQ(0u, stats.setPassCalls);
    EXPECT_EQ(0, stats.dynamicBatches);
    EXPECT_EQ(0, stats.drawCalls);
    EXPECT_EQ(0u, stats.dynamicVertexBytes);
    EXPECT_EQ(7, stats.keptCounter28);
    EXPECT_FLOAT_EQ(0.5f, stats.accumulatedTime);
    EXPECT_EQ(64, stats.limits[0]);
    EXPECT_EQ(0xC000u, stats.limitBytes);

    device.RestoreFrameStats();
    EXPECT_EQ(2u, stats.setPassCalls);
    EXPECT_EQ(3, stats.dynamicBatches);
    EXPECT_EQ(9, stats.drawCalls);
    EXPECT_EQ(4096u, stats.dynamicVertexBytes);
    // The virtual clock is process-wide, so it is stopped and reset for the tests that follow.
    SetVirtualClockStep(0.0);
    ResetStartupClock();
}
