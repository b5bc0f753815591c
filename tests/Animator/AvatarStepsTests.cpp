// The avatar steps of a humanoid frame: the body transform carries the root
// motion, the feet pivot corrects it, and the feet goals are stabilised.

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "tests/Animator/AnimatorTestSupport.h"
#include "tests/Animator/HumanoidRig.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
class AvatarStepsTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        m_Avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        std::string error;
        ASSERT_TRUE(BuildAvatarFromDescription(HumanoidRigDescription(1.0f, 0.7f), *m_Avatar, error)) << error;
        ASSERT_TRUE(m_Avatar->IsHuman());
        HumanPoseInit(m_Pose);
        HumanPoseInit(m_PoseBeforeIK);
        RootMotionRecordInit(m_Motion);
        m_Output.m_HumanPose = &m_Pose;
        m_Output.m_HumanPoseBeforeIK = &m_PoseBeforeIK;
        m_Output.m_Motion = &m_Motion;
    }
    void TearDown() override
    {
        DestroyObjectImmediate(m_Avatar);
        AnimatorTest::TearDown();
    }
    const AvatarConstant& Constant() const { return *m_Avatar->GetAsset(); }
    float Scale() const { return Constant().m_Human.Get()->m_Scale; }

    // Feet at x = -0.1 and 0.1 stepping forward by the given lengths while
    // the body walks 1 unit per second.
    void Walk(float leftStep, float rightStep)
    {
        RootMotionRecord& m = m_Motion;
        m.deltaTime = 0.5f;
        m.velocity = float4{0, 0, 1, 0};
        m.horizontalMotionWeight = 1;
        m.leftFootX.t = V(-0.1f, 0, 0);
        m.rightFootX.t = V(0.1f, 0, 0);
        m.leftFootDeltaX.t = V(0, 0, leftStep);
        m.rightFootDeltaX.t = V(0, 0, rightStep);
    }

    Avatar* m_Avatar = nullptr;
    HumanPose m_Pose, m_PoseBeforeIK;
    RootMotionRecord m_Motion;
    AvatarEvalOutput m_Output;
    AvatarState m_State;
    AvatarScratch m_Scratch;
    AvatarEvalInput m_Input;
};

TEST_F(AvatarStepsTest, BodyTransformCarriesTheScaledStep)
{
    Walk(0, 0);
    m_Motion.angularVelocity = float4{0, 1, 0, 0};
    AccumulateAvatarX(Constant(), m_Motion, m_State);
    AccumulateAvatarX(Constant(), m_Motion, m_State);
    // Half a unit forward, then half a unit along the turned heading.
    const float turn = 0.5f;
    EXPECT_NEAR(m_State.m_AvatarX.t.z, 0.5f * Scale() * (1 + std::cos(turn)), 1e-5f);
    EXPECT_NEAR(m_State.m_AvatarX.t.x, 0.5f * Scale() * std::sin(turn), 1e-5f);
    EXPECT_NEAR(2 * std::atan2(m_State.m_AvatarX.q.y, m_State.m_AvatarX.q.w), 2 * turn, 1e-5f);
}

// The pivot weight follows the foot that moves more; the first frame only
// places the pivot, later frames pull the step toward it by the pivot factor.
TEST_F(AvatarStepsTest, FeetPivotFollowsTheMovingFoot)
{
    struct Case
    {
        float left, right, weight;
    } cases[] = {{0, 0, 0.5f}, {0.2f, 0.1f, 2.0f / 3.0f}, {0, 0.3f, 0.0f}};
    for (const Case& c : cases)
    {
        m_State = AvatarState();
        Walk(c.left, c.right);
        ApplyFeetPivot(Constant(), m_Input, m_State, m_Scratch, m_Output);
        EXPECT_NEAR(m_State.m_PivotWeight, c.weight, 1e-6f) << c.left << " " << c.right;
        EXPECT_NEAR(m_State.m_Pivot.x, -0.1f + 0.2f * c.weight, 1e-6f);
        EXPECT_NEAR(m_Motion.velocity.z, 1.0f, 1e-6f);
        EXPECT_NEAR(m_Scratch.m_NextAvatarX.t.z, 0.5f * Scale(), 1e-5f);
        EXPECT_EQ(m_State.m_AvatarX.t.z, 0.0f);
    }

    for (float factor : {0.0f, 1.0f})
    {
        m_State = AvatarState();
        m_State.m_FirstEval = false;
        m_State.m_Pivot = V(0.3f, 0, 0.1f);
        m_Input.m_PivotFactor = factor;
        Walk(0.2f, 0.2f);
        ApplyFeetPivot(Constant(), m_Input, m_State, m_Scratch, m_Output);
        const float4 v = m_Motion.velocity;
        if (factor == 0)
        {
            EXPECT_NEAR(v.x, 0.0f, 1e-6f);
            EXPECT_NEAR(v.z, 1.0f, 1e-6f);
        }
        else
        {
            EXPECT_GT(std::fabs(v.x), 0.1f);
            EXPECT_EQ(v.y, 0.0f);
        }
        EXPECT_NEAR(m_State.m_PivotWeight, 0.5f, 1e-6f);
    }
}

// A stabilised foot moves toward its goal only as fast as the body and the
// foot move; a paused frame (no delta time) leaves the goal as posed.
TEST_F(AvatarStepsTest, FootGoalIsApproachedByTheAllowedFraction)
{
    struct Case
    {
        float goalZ, dt, reachedZ;
    } cases[] = {{1.0f, 0.1f, 0.4f}, {0.2f, 0.1f, 0.2f}, {1.0f, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        m_State = AvatarState();
        m_State.m_FirstEval = false;
        m_Input.m_StabilizeFeet = true;
        m_Input.m_DeltaTime = c.dt;
        m_Motion.leftFootSpeed = 2;
        m_Pose.m_GoalArray[0].m_X.t = V(0, 0, c.goalZ);
        StabiliseFootGoal(0, Constant(), m_Input, m_State, m_Scratch, m_Output);
        const HumanGoal& g = m_Pose.m_GoalArray[0];
        EXPECT_EQ(g.m_WeightT, 1.0f);
        EXPECT_EQ(g.m_WeightR, 1.0f);
        EXPECT_TRUE(std::isfinite(g.m_X.t.z) && std::isfinite(g.m_X.q.w));
        EXPECT_NEAR(g.m_X.t.z, c.reachedZ, 1e-5f) << c.goalZ << " " << c.dt;
        if (c.dt > 0)
        {
            EXPECT_NEAR(m_State.m_LeftFootX.t.z, c.reachedZ, 1e-5f);
        }
    }
}

TEST_F(AvatarStepsTest, RotationVectorsRoundTrip)
{
    const float4 q = QNormalize(Q(0.2f, -0.3f, 0.1f, 0.9f));
    const float4 back = QuaternionOfRotationVector(RotationVector(q));
    EXPECT_NEAR(back.x, q.x, 1e-5f);
    EXPECT_NEAR(back.y, q.y, 1e-5f);
    EXPECT_NEAR(back.z, q.z, 1e-5f);
    EXPECT_NEAR(back.w, q.w, 1e-5f);
}
} // namespace
