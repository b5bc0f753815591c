// Root motion of one clip over a step, from its values at the previous and
// the current time, and the human pose arithmetic the clip and mixers use.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/ClipRootMotion.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
const float kDegrees = 57.29578f;

float4 Turn(const float3& axis, float degrees) { return AxisAngle(axis, degrees / kDegrees); }
// Signed turn about y of a rotation about y.
float YawOf(const float4& q) { return 2.0f * std::atan2(q.y, q.w) * kDegrees; }

// A clip whose channel group (motion or root) reads values 0-6 of each
// sample, with its start and stop values.
struct TestClip
{
    ClipMuscleConstant c;
    std::vector<ValueDelta> deltas;
    TestClip(int group, const xform& start, const xform& stop)
    {
        for (int i = 0; i < 7; ++i)
            c.m_IndexArray[group + i] = i;
        deltas.resize(7);
        const float a[7] = {start.t.x, start.t.y, start.t.z, start.q.x, start.q.y, start.q.z, start.q.w};
        const float b[7] = {stop.t.x, stop.t.y, stop.t.z, stop.q.x, stop.q.y, stop.q.z, stop.q.w};
        for (int i = 0; i < 7; ++i)
            deltas[i] = ValueDelta{a[i], b[i]};
        c.m_ValueArrayDelta.data.Set(deltas.data());
        c.m_ValueArrayDelta.count = 7;
        c.m_KeepOriginalPositionY = false;
    }
};

struct Sample
{
    float v[7];
    explicit Sample(const xform& x) : v{x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w} {}
    ClipValues Values() const { return ClipValues{v, 7}; }
};

xform At(float x, const float4& q = QIdentity()) { return X(V(x, 0, 0), q, V(1, 1, 1)); }

ClipSampleInput Step(float previous, float time, float speed = 1)
{
    ClipSampleInput in;
    in.previousTime = previous;
    in.time = time;
    in.speed = speed;
    return in;
}
} // namespace

// A motion curve moving 2 units per clip: stepping from 0.9 to 1.1 of a loop
// goes to the clip's stop and on from its start.
TEST(ClipRootMotion, LoopingStepCrossesTheSeam)
{
    TestClip clip(kBindingMotionFirst, At(0), At(2));
    clip.c.m_LoopTime = true;
    clip.c.m_StopTime = 2;
    RootMotionRecord m;
    EvaluateClipRootMotion(clip.c, Step(0.9f, 1.1f), Sample(At(1.8f)).Values(), Sample(At(0.2f)).Values(), m, false);
    EXPECT_NEAR(m.deltaTime, 0.4f, 1e-6f);
    EXPECT_NEAR(MotionStepX(m).t.x, 0.4f, 1e-5f);
    EXPECT_NEAR(m.velocity.x, 1.0f, 1e-4f);
    EXPECT_NEAR(m.motionX.t.x, 0.2f, 1e-6f);

    // No speed: no step time and no velocities.
    EvaluateClipRootMotion(clip.c, Step(0.2f, 0.4f, 0), Sample(At(0.4f)).Values(), Sample(At(0.8f)).Values(), m, false);
    EXPECT_EQ(m.deltaTime, 0.0f);
    EXPECT_EQ(m.velocity.x, 0.0f);
    EXPECT_EQ(m.angularVelocity.y, 0.0f);
}

// Root curves without motion curves: the motion keeps only the root's turn
// about the vertical; its tilt stays in the body offset. Motion curves keep
// every axis and ignore the root-motion options.
TEST(ClipRootMotion, BodyRootGivesHeadingOnlyMotion)
{
    const float4 tiltAndTurn = Mul(Turn(V(0, 1, 0), 30), Turn(V(1, 0, 0), 20));
    for (bool motionCurves : {false, true})
    {
        TestClip clip(motionCurves ? kBindingMotionFirst : kBindingRootFirst, At(0), At(1));
        clip.c.m_OrientationOffsetY = 45;
        clip.c.m_LoopBlendPositionXZ = true;
        RootMotionRecord m;
        EvaluateClipRootMotion(clip.c, Step(0, 0.5f), Sample(At(0)).Values(), Sample(At(0.5f, tiltAndTurn)).Values(), m, false);
        const float4 step = MotionStepRotation(m);
        if (motionCurves)
        {
            EXPECT_NEAR(m.motionX.q.x, tiltAndTurn.x, 1e-5f);
            EXPECT_NEAR(step.x, tiltAndTurn.x, 1e-4f);
            EXPECT_NEAR(MotionStepX(m).t.x, 0.5f, 1e-5f);
        }
        else
        {
            // Heading 30 plus the 45-degree offset; the horizontal step is baked.
            EXPECT_NEAR(YawOf(m.motionX.q), 75.0f, 1e-3f);
            EXPECT_NEAR(m.motionX.q.x, 0.0f, 1e-6f);
            EXPECT_NEAR(step.x, 0.0f, 1e-6f);
            EXPECT_NEAR(YawOf(step), 30.0f, 1e-2f);
            EXPECT_NEAR(MotionStepX(m).t.x, 0.0f, 1e-6f);
            EXPECT_EQ(m.horizontalMotionWeight, 0.0f);
            // The body keeps the tilt: motion then body is the sampled root.
            EXPECT_GT(std::fabs(m.bodyX.q.x), 0.1f);
            const xform root = Compose(m.motionX, m.bodyX);
            EXPECT_NEAR(std::fabs(QDot(root.q, tiltAndTurn)), 1.0f, 1e-5f);
            EXPECT_NEAR(root.t.x, 0.5f, 1e-5f);
        }
    }
}

TEST(ClipRootMotion, OrientationOffsetWrapsToHalfATurn)
{
    for (float degrees : {200.0f, -200.0f, 90.0f})
    {
        TestClip clip(kBindingRootFirst, At(0), At(0));
        clip.c.m_OrientationOffsetY = degrees;
        RootMotionRecord m;
        EvaluateClipRootMotion(clip.c, Step(0, 0.5f), Sample(At(0)).Values(), Sample(At(0)).Values(), m, false);
        const float expected = degrees == 200 ? -160.0f : degrees == -200 ? 160.0f : 90.0f;
        EXPECT_NEAR(YawOf(m.motionX.q), expected, 1e-3f) << degrees;
    }
}

// Loop blending spreads the start-to-stop mismatch of the body offset over
// the clip by the Gibbs vector, so half way is not half the angle.
TEST(ClipRootMotion, LoopBlendDriftsTheBodyOffset)
{
    TestClip clip(kBindingRootFirst, At(0), At(0));
    clip.c.m_LoopTime = true;
    clip.c.m_LoopBlend = true;
    clip.c.m_StopX.q = Turn(V(0, 1, 0), 60);
    clip.c.m_LoopBlendOrientation = true;
    for (auto [u, expected] : {std::pair{0.5f, -32.2f}, std::pair{0.25f, -16.4f}})
    {
        RootMotionRecord m;
        EvaluateClipRootMotion(clip.c, Step(u, u), Sample(At(0)).Values(), Sample(At(0)).Values(), m, false);
        EXPECT_NEAR(YawOf(m.bodyX.q), expected, 0.1f) << u;
    }
}

// A mirrored humanoid step: x velocity and the y turn change sign, and the
// feet exchange, their rotations as goals mirror.
TEST(ClipRootMotion, MirroredHumanoidExchangesTheFeet)
{
    TestClip clip(kBindingMotionFirst, At(0), At(1));
    for (int i = 0; i < 7; ++i)
    {
        clip.c.m_IndexArray[kBindingGoalFirst + i] = 7 + i;
        clip.c.m_IndexArray[kBindingGoalFirst + 7 + i] = 14 + i;
    }
    const float4 turn = Turn(V(0, 1, 0), 20);
    const float4 foot = QNormalize(Q(0.1f, 0.2f, 0.3f, 0.9f));
    float before[21] = {0, 0, 0, 0, 0, 0, 1, -0.1f, 0, 0, 0, 0, 0, 1, 0.1f, 0, 0, 0, 0, 0, 1};
    float now[21] = {0.5f, 0, 0.25f, turn.x, turn.y, turn.z, turn.w, -0.1f, 0, 0.3f, foot.x, foot.y, foot.z, foot.w, 0.1f, 0, 0, 0, 0, 0, 1};
    RootMotionRecord plain, mirrored;
    ClipSampleInput in = Step(0, 0.5f);
    EvaluateClipRootMotion(clip.c, in, ClipValues{before, 21}, ClipValues{now, 21}, plain, true);
    in.mirror = true;
    EvaluateClipRootMotion(clip.c, in, ClipValues{before, 21}, ClipValues{now, 21}, mirrored, true);
    EXPECT_NEAR(mirrored.velocity.x, -plain.velocity.x, 1e-5f);
    EXPECT_NEAR(mirrored.velocity.z, plain.velocity.z, 1e-5f);
    EXPECT_NEAR(mirrored.angularVelocity.y, -plain.angularVelocity.y, 1e-5f);
    EXPECT_NEAR(mirrored.rightFootX.t.x, -plain.leftFootX.t.x, 1e-5f);
    EXPECT_NEAR(mirrored.rightFootX.t.z, plain.leftFootX.t.z, 1e-5f);
    const float4 p = plain.leftFootX.q, r = mirrored.rightFootX.q;
    EXPECT_NEAR(r.x, p.z, 1e-5f);
    EXPECT_NEAR(r.y, p.w, 1e-5f);
    EXPECT_NEAR(r.z, p.x, 1e-5f);
    EXPECT_NEAR(r.w, p.y, 1e-5f);
    EXPECT_NEAR(mirrored.rightFootSpeed, plain.leftFootSpeed, 1e-4f);
    EXPECT_GT(plain.leftFootSpeed, 0.0f);
}


// Height from feet: on the body-root path each motion transform drops to the
// lower foot when the feet are below the root. A standing step (speed 0)
// leaves the foot deltas at rest.
TEST(ClipRootMotion, HeightFromFeetLowersTheMotionToTheLowerFoot)
{
    TestClip clip(kBindingRootFirst, X(V(0, 1, 0), QIdentity(), V(1, 1, 1)), X(V(1, 1, 0), QIdentity(), V(1, 1, 1)));
    for (int i = 0; i < 7; ++i)
    {
        clip.c.m_IndexArray[kBindingGoalFirst + i] = 7 + i;
        clip.c.m_IndexArray[kBindingGoalFirst + 7 + i] = 14 + i;
    }
    clip.c.m_HeightFromFeet = true;
    clip.c.m_StopTime = 1;
    clip.c.m_StartX = X(V(0, 1, 0), QIdentity(), V(1, 1, 1));
    clip.c.m_StopX = X(V(1, 1.5f, 0), QIdentity(), V(1, 1, 1));
    clip.c.m_LeftFootStartX = X(V(-0.1f, -0.9f, 0), QIdentity(), V(1, 1, 1));
    clip.c.m_RightFootStartX = X(V(0.1f, -1, 0), QIdentity(), V(1, 1, 1));
    // Root then left and right foot goals (relative to the root).
    float before[21] = {0, 1, 0, 0, 0, 0, 1, -0.1f, -1, 0, 0, 0, 0, 1, 0.1f, -1, 0, 0, 0, 0, 1};
    float now[21] = {0.5f, 1, 0, 0, 0, 0, 1, -0.1f, -0.8f, 0, 0, 0, 0, 1, 0.1f, -0.7f, 0, 0, 0, 0, 1};
    RootMotionRecord m;
    EvaluateClipRootMotion(clip.c, Step(0, 0.5f), ClipValues{before, 21}, ClipValues{now, 21}, m, true);
    EXPECT_NEAR(m.motionStartX.t.y, 0.0f, 1e-6f);
    EXPECT_NEAR(m.motionStopX.t.y, 0.5f, 1e-6f);
    EXPECT_NEAR(m.motionX.t.y, 0.2f, 1e-6f);
    EXPECT_NEAR(m.bodyX.t.y, 0.8f, 1e-6f);
    EXPECT_NEAR(MotionStepX(m).t.y, 0.2f, 1e-5f);
    EXPECT_GT(m.leftFootSpeed, 0.0f);

    EvaluateClipRootMotion(clip.c, Step(0, 0.5f, 0), ClipValues{before, 21}, ClipValues{now, 21}, m, true);
    EXPECT_EQ(m.deltaTime, 0.0f);
    EXPECT_EQ(m.leftFootSpeed, 0.0f);
    EXPECT_EQ(m.rightFootDeltaX.t.y, 0.0f);
    EXPECT_EQ(m.leftFootDeltaX.q.w, 1.0f);
}
TEST(ClipRootMotion, MapClipTimeLoopsClampsAndReverses)
{
    struct Case
    {
        bool loop;
        float t, offset, speed, seconds, cycles;
    } cases[] = {
        {true, 2.25f, 0, 1, 1.5f + 0.25f * 2, 2},
        {true, 0.5f, 0.75f, 1, 1.5f + 0.25f * 2, 1},
        {false, 1.5f, 0, 1, 3.5f, 0},
        {false, -0.5f, 0, 1, 1.5f, 0},
        {false, 0.25f, 0, -1, 1.5f + 0.75f * 2, 0},
    };
    for (const Case& c : cases)
    {
        float u = 0, cycles = 0;
        const float s = MapClipTime(c.loop, u, cycles, c.t < 0, c.t, 1.5f, 3.5f, c.offset, c.speed);
        EXPECT_NEAR(s, c.seconds, 1e-5f) << c.t;
        EXPECT_EQ(cycles, c.cycles) << c.t;
    }
}

// The human pose of a clip: its root is the record's body offset and its
// goals follow it; loop blending adds the fraction of the clip's change.
TEST(ClipRootMotion, HumanPoseTakesTheBodyOffset)
{
    ClipMuscleConstant c;
    c.m_IndexArray[kBindingMuscleFirst] = 0;
    c.m_IndexArray[kBindingGoalFirst + 1] = 1;
    c.m_LoopTime = true;
    c.m_LoopBlend = true;
    c.m_DeltaPose.m_DoFArray[0] = 0.4f;
    const float values[2] = {0.1f, 0.5f};
    RootMotionRecord m;
    RootMotionRecordInit(m);
    m.bodyX = X(V(0, 1, 0), Turn(V(0, 1, 0), 90), V(1, 1, 1));
    HumanPose pose;
    HumanPoseInit(pose);
    EvaluateClipHumanPose(c, Step(0, 0.25f), ClipValues{values, 2}, m, pose);
    EXPECT_NEAR(pose.m_DoFArray[0], 0.1f + 0.25f * 0.4f, 1e-6f);
    EXPECT_NEAR(pose.m_RootX.t.y, 1.0f, 1e-6f);
    // The left foot goal's y of 0.5 above the body root.
    EXPECT_NEAR(pose.m_GoalArray[0].m_X.t.y, 1.5f, 1e-6f);
}

TEST(HumanPoseArithmetic, MaskedCopyResetsWhatTheMaskLeavesOut)
{
    HumanPose src, dst;
    HumanPoseInit(src);
    HumanPoseInit(dst);
    src.m_RootX.t = V(1, 2, 3);
    src.m_GoalArray[1].m_X.t = V(4, 5, 6);
    src.m_DoFArray[3] = 0.5f;
    src.m_LeftHandPose.m_DoFArray[2] = 0.25f;
    dst.m_GoalArray[2].m_X.t = V(7, 7, 7);
    dst.m_DoFArray[4] = 0.75f;
    dst.m_GoalArray[0].m_WeightT = 0.5f;
    dst.m_LookAtWeight = float4{1, 1, 1, 1};
    HumanPose rootOnly = dst;
    HumanPoseMask mask;
    mask.word0 = 1;
    HumanPoseCopyMasked(rootOnly, src, mask);
    EXPECT_EQ(rootOnly.m_RootX.t.y, 2.0f);
    EXPECT_EQ(rootOnly.m_GoalArray[1].m_X.t.x, 0.0f);
    EXPECT_EQ(rootOnly.m_GoalArray[2].m_X.t.x, 0.0f);
    EXPECT_EQ(rootOnly.m_DoFArray[3], 0.0f);
    EXPECT_EQ(rootOnly.m_DoFArray[4], 0.0f);
    EXPECT_EQ(rootOnly.m_LeftHandPose.m_DoFArray[2], 0.0f);
    HumanPose full = dst;
    HumanPoseCopyMasked(full, src, FullHumanPoseMask());
    EXPECT_EQ(full.m_GoalArray[1].m_X.t.z, 6.0f);
    EXPECT_EQ(full.m_LeftHandPose.m_DoFArray[2], 0.25f);
    EXPECT_EQ(full.m_GoalArray[0].m_WeightT, 0.5f);
    EXPECT_EQ(full.m_LookAtWeight.x, 1.0f);
}

TEST(HumanPoseArithmetic, MirrorTwiceGivesThePoseBack)
{
    HumanPose pose;
    HumanPoseInit(pose);
    pose.m_RootX = X(V(0.3f, 1, 0.2f), QNormalize(Q(0.1f, 0.3f, -0.2f, 0.9f)), V(1, 1, 1));
    for (int g = 0; g < 4; ++g)
        pose.m_GoalArray[g].m_X = X(V(0.1f * g, 0.2f, -0.3f), QNormalize(Q(0.2f, -0.1f * g, 0.4f, 0.8f)), V(1, 1, 1));
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.01f * i - 0.2f;
    for (int i = 0; i < kHumanFingerMuscleCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = 0.03f * i;
    for (int j = 0; j < kHumanTDoFCount; ++j)
        pose.m_TDoFArray[j] = V(0.01f * j, 0.02f, 0);
    HumanPose once = pose;
    HumanPoseMirror(once);
    EXPECT_EQ(once.m_DoFArray[1], -pose.m_DoFArray[1]);
    EXPECT_EQ(once.m_DoFArray[29], pose.m_DoFArray[21]);
    EXPECT_EQ(once.m_DoFArray[37], pose.m_DoFArray[46]);
    EXPECT_EQ(once.m_RightHandPose.m_DoFArray[5], pose.m_LeftHandPose.m_DoFArray[5]);
    EXPECT_EQ(once.m_TDoFArray[17].x, -pose.m_TDoFArray[13].x);
    EXPECT_EQ(once.m_GoalArray[1].m_X.t.x, -pose.m_GoalArray[0].m_X.t.x);
    HumanPose twice = once;
    HumanPoseMirror(twice);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_NEAR(twice.m_DoFArray[i], pose.m_DoFArray[i], 1e-6f);
    for (int g = 0; g < 4; ++g)
    {
        const float4 a = twice.m_GoalArray[g].m_X.q, b = pose.m_GoalArray[g].m_X.q;
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(a.z, b.z, 1e-5f);
        EXPECT_NEAR(a.w, b.w, 1e-5f);
    }
    EXPECT_NEAR(twice.m_TDoFArray[14].x, pose.m_TDoFArray[14].x, 1e-6f);
}

TEST(HumanPoseArithmetic, MixesScalesAndBlends)
{
    HumanPose a, acc;
    HumanPoseInit(a);
    a.m_RootX.q = Turn(V(0, 1, 0), 60);
    a.m_DoFArray[0] = 0.8f;
    HumanPose negated = a;
    negated.m_RootX.q = QScale(a.m_RootX.q, -1);
    HumanPoseZero(acc);
    HumanPoseAccumulate(acc, a, 0.5f);
    HumanPoseAccumulate(acc, negated, 0.5f);
    EXPECT_NEAR(acc.m_RootX.q.y, a.m_RootX.q.y, 1e-6f);
    HumanPoseFinishAccumulate(acc, 1);
    EXPECT_NEAR(YawOf(acc.m_RootX.q), 60.0f, 1e-3f);
    EXPECT_NEAR(acc.m_DoFArray[0], 0.8f, 1e-6f);

    HumanPoseZero(acc);
    HumanPoseAccumulate(acc, a, 0.25f);
    HumanPoseFinishAccumulate(acc, 0.25f);
    EXPECT_NEAR(YawOf(acc.m_RootX.q), YawOf(QNormalize(QAdd(QScale(a.m_RootX.q, 0.25f), Q(0, 0, 0, 0.75f)))), 1e-3f);

    HumanPose scaled;
    HumanPoseInit(scaled);
    HumanPoseScale(scaled, negated, 0);
    EXPECT_NEAR(scaled.m_RootX.q.w, -1.0f, 1e-6f);
    EXPECT_EQ(scaled.m_DoFArray[0], 0.0f);

    HumanPose dst;
    HumanPoseInit(dst);
    dst.m_DoFArray[1] = 0.3f;
    HumanPoseMask rootAndFirst;
    rootAndFirst.word0 = 3;
    HumanPose src = a;
    src.m_DoFArray[1] = 0.9f;
    HumanPoseBlendMasked(dst, src, rootAndFirst, 0.5f);
    EXPECT_NEAR(YawOf(dst.m_RootX.q), 30.0f, 1e-3f);
    EXPECT_NEAR(dst.m_DoFArray[0], 0.4f, 1e-6f);
    EXPECT_EQ(dst.m_DoFArray[1], 0.3f);

    // Composition and difference undo each other.
    HumanPose b;
    HumanPoseInit(b);
    b.m_RootX = X(V(1, 0, 0), Turn(V(0, 0, 1), 30), V(1, 1, 1));
    HumanPose sum, back;
    HumanPoseAdd(sum, b, a);
    HumanPoseSub(back, sum, b);
    EXPECT_NEAR(YawOf(back.m_RootX.q), 60.0f, 1e-3f);
    EXPECT_NEAR(back.m_DoFArray[0], 0.8f, 1e-6f);
}

// An additive layer: selected values add with the weight; the selected root
// moves in its own frame and turns by the additive rotation scaled toward
// the identity; what the mask leaves out, or a zero weight, stays.
TEST(HumanPoseArithmetic, AdditiveLayersAndMaskedResets)
{
    HumanPose dst, additive;
    HumanPoseInit(dst);
    HumanPoseInit(additive);
    dst.m_RootX = X(V(1, 0, 0), Turn(V(0, 1, 0), 90), V(1, 1, 1));
    dst.m_DoFArray[0] = 0.2f;
    dst.m_DoFArray[1] = 0.3f;
    dst.m_GoalArray[0].m_X.t = V(0, 1, 0);
    additive.m_RootX = X(V(2, 0, 0), Turn(V(0, 1, 0), 60), V(3, 3, 3));
    additive.m_DoFArray[0] = additive.m_DoFArray[1] = 0.4f;
    additive.m_GoalArray[0].m_X.t = V(5, 5, 5);
    HumanPoseMask rootAndFirst;
    rootAndFirst.word0 = 3;
    HumanPose unweighted = dst;
    HumanPoseAddAdditiveMasked(unweighted, additive, rootAndFirst, 0);
    EXPECT_EQ(unweighted.m_DoFArray[0], 0.2f);
    EXPECT_EQ(unweighted.m_RootX.t.x, 1.0f);

    HumanPoseAddAdditiveMasked(dst, additive, rootAndFirst, 0.5f);
    EXPECT_NEAR(dst.m_DoFArray[0], 0.4f, 1e-6f);
    EXPECT_EQ(dst.m_DoFArray[1], 0.3f);
    EXPECT_NEAR(dst.m_RootX.t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(dst.m_RootX.t.z, -1.0f, 1e-6f);
    EXPECT_EQ(dst.m_RootX.s.x, 1.0f);
    EXPECT_NEAR(YawOf(dst.m_RootX.q), 90.0f + 2 * std::atan(0.5f * std::tan(30 / kDegrees)) * kDegrees, 1e-3f);
    EXPECT_EQ(dst.m_GoalArray[0].m_X.t.y, 1.0f);

    HumanPoseResetMasked(dst, rootAndFirst);
    EXPECT_NEAR(dst.m_DoFArray[0], 0.4f, 1e-6f);
    EXPECT_EQ(dst.m_DoFArray[1], 0.0f);
    EXPECT_EQ(dst.m_GoalArray[0].m_X.t.y, 0.0f);
    EXPECT_NEAR(dst.m_RootX.t.z, -1.0f, 1e-6f);
}

// The current motion transform: with the sampling hint a looping clip's
// whole cycles are included; relative to the start the motion begins at the
// identity; keeping the original horizontal position moves a root-path
// motion so that the clip's start sits at the origin.
TEST(ClipRootMotion, MotionTransformsCountCyclesAndStartWhereAsked)
{
    TestClip clip(kBindingMotionFirst, At(1), At(3));
    clip.c.m_LoopTime = true;
    const Sample now(At(1.5f));
    for (bool hint : {false, true})
    {
        ClipSampleInput in = Step(2.2f, 2.25f);
        in.samplingHint = hint;
        RootMotionRecord m;
        EvaluateClipRootMotion(clip.c, in, Sample(At(1.4f)).Values(), now.Values(), m, false);
        EXPECT_NEAR(m.motionX.t.x, hint ? 1.5f + 2 * 2 : 1.5f, 1e-5f) << hint;
        EXPECT_NEAR(MotionStepX(m).t.x, 0.1f, 1e-5f) << hint;
    }
    ClipSampleInput relative = Step(0.2f, 0.25f);
    relative.relativeToStart = true;
    RootMotionRecord m;
    EvaluateClipRootMotion(clip.c, relative, Sample(At(1.4f)).Values(), now.Values(), m, false);
    EXPECT_NEAR(m.motionX.t.x, 0.5f, 1e-5f);
    EXPECT_NEAR(m.motionStopX.t.x, 2.0f, 1e-5f);
    EXPECT_EQ(m.motionStartX.t.x, 0.0f);

    TestClip root(kBindingRootFirst, At(1), At(3));
    root.c.m_KeepOriginalPositionXZ = true;
    EvaluateClipRootMotion(root.c, Step(0.2f, 0.25f), Sample(At(1.4f)).Values(), now.Values(), m, false);
    EXPECT_NEAR(m.motionStartX.t.x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.motionX.t.x, 0.5f, 1e-5f);
    EXPECT_NEAR(m.motionStopX.t.x, 2.0f, 1e-5f);
}
