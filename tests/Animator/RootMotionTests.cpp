// The motion record: masked copies, weighted mixes and blends, and the
// conversions between step transforms and velocities.

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/RootMotion.h"

using namespace kinetra;
using namespace kinetra::hmath;

namespace
{
// 180 divided by pi, rounded to a float. TurnY divides by it and TurnOf multiplies by it, so the
// tests give and read angles in degrees.
const float kDegreesPerRadian = 57.29578f;

float4 TurnY(float degrees) { return AxisAngle(V(0, 1, 0), degrees / kDegreesPerRadian); }
// The length of the vector part and |w| are sine and cosine of half the angle, up to a common
// scale, so the quaternion need not be normalized. For 60 degrees they are 0.5 and 0.866, and
// twice the 30-degree arc tangent is 60. The absolute value makes q and -q read alike; the
// direction of the turn is lost.
float TurnOf(const float4& q) { return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), std::fabs(q.w)) * kDegreesPerRadian; }

// Sets bits on top of a default mask, so it relies on that mask starting empty. Bit 56 lands in
// word1 as bit 24. Numbers must stay within 0 to 95, since higher ones would wrap around inside
// word2.
HumanPoseMask MaskOf(std::initializer_list<int> bits)
{
    HumanPoseMask m;
    for (int b : bits)
        (b < 32 ? m.word0 : b < 64 ? m.word1 : m.word2) |= 1u << (b % 32);
    return m;
}

// Puts one speed in three places, so a test can tell which parts were copied. Moving(2, 40, 3)
// gives velocity.x, motionX.t.x and leftFootX.t.z the value 2 and both foot speeds 3.
RootMotionRecord Moving(float speed, float turnDegrees, float footSpeed)
{
    RootMotionRecord r;
    RootMotionRecordInit(r);
    r.deltaTime = 0.5f;
    r.velocity = float4{speed, 0, 0, 0};
    r.motionX.t = V(speed, 0, 0);
    r.motionX.q = TurnY(turnDegrees);
    r.leftFootX.t = V(0, 0, speed);
    r.leftFootSpeed = footSpeed;
    r.rightFootSpeed = footSpeed;
    r.horizontalMotionWeight = 1;
    r.gravityWeight = 1;
    return r;
}
} // namespace

TEST(RootMotionRecord, CopyTakesOnlyTheSelectedPartsAndNeverTheStepTime)
{
    const RootMotionRecord src = Moving(2, 40, 3);
    struct Case
    {
        // The first row has a full mask without the human flag and expects nothing to be copied.
        // In the last row mask bit 0 brings the root although the root flag is off.
        bool root, human;
        HumanPoseMask mask;
        bool rootCopied, leftCopied, rightCopied, weightCopied;
    } cases[] = {
        {false, false, FullHumanPoseMask(), false, false, false, false},
        {true, false, HumanPoseMask(), true, false, false, false},
        {false, true, MaskOf({56}), false, true, false, true},
        {false, true, MaskOf({0, 57}), true, false, true, true},
    };
    for (const Case& c : cases)
    {
        RootMotionRecord dst;
        RootMotionRecordInit(dst);
        // Differs from the 0.5 of the source, so a copied step time would show.
        dst.deltaTime = 0.125f;
        RootMotionRecordCopy(dst, src, c.root, c.human, c.mask);
        EXPECT_EQ(dst.deltaTime, 0.125f);
        EXPECT_EQ(dst.motionX.t.x, c.rootCopied ? 2.0f : 0.0f);
        EXPECT_EQ(dst.velocity.x, c.rootCopied ? 2.0f : 0.0f);
        EXPECT_EQ(dst.leftFootX.t.z, c.leftCopied ? 2.0f : 0.0f);
        EXPECT_EQ(dst.leftFootSpeed, c.leftCopied ? 3.0f : 0.0f);
        EXPECT_EQ(dst.rightFootSpeed, c.rightCopied ? 3.0f : 0.0f);
        EXPECT_EQ(dst.horizontalMotionWeight, c.weightCopied ? 1.0f : 0.0f);
    }
}

// Weights below 1 leave room for the identity; negated quaternions add up
// as the same rotation.
TEST(RootMotionRecord, MixFillsMissingWeightWithTheIdentity)
{
    RootMotionRecord a = Moving(1, 60, 1), b = Moving(3, 60, 4);
    // Same rotation, opposite sign: added as they stand, the equal shares of a and b would cancel
    // out.
    b.motionX.q = QScale(b.motionX.q, -1);
    RootMotionRecord mix;
    RootMotionRecordZero(mix);
    RootMotionRecordAccumulate(mix, a, true, true, FullHumanPoseMask(), 0.25f);
    RootMotionRecordAccumulate(mix, b, true, true, FullHumanPoseMask(), 0.25f);
    RootMotionRecordFinishAccumulate(mix, true, true, FullHumanPoseMask(), 0.5f);
    // 0.25 * 1 + 0.25 * 3 = 1; the sum is not divided by the total weight, which would give 2.
    EXPECT_NEAR(mix.velocity.x, 1.0f, 1e-6f);
    EXPECT_NEAR(mix.motionX.t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(mix.gravityWeight, 1.0f, 1e-6f);
    EXPECT_NEAR(mix.horizontalMotionWeight, 1.0f, 1e-6f);
    // The second source's speed unscaled; a weighted sum would give 1.25.
    EXPECT_EQ(mix.leftFootSpeed, 4.0f);
    // Half of a 60-degree turn's quaternion plus half the identity.
    const float4 expected = QNormalize(QAdd(QScale(TurnY(60), 0.5f), Q(0, 0, 0, 0.5f)));
    EXPECT_NEAR(TurnOf(mix.motionX.q), TurnOf(expected), 1e-3f);

    RootMotionRecord one;
    RootMotionRecordZero(one);
    RootMotionRecordAccumulate(one, a, true, false, HumanPoseMask(), 0.25f);
    RootMotionRecordFinishAccumulate(one, true, false, HumanPoseMask(), 0.25f);
    // A quarter of the turn plus three quarters of the identity has y = 0.125 and w = 0.9665,
    // which is 14.74 degrees and not a quarter of 60.
    EXPECT_NEAR(TurnOf(one.motionX.q), 14.74f, 0.01f);
}

TEST(RootMotionRecord, BlendMovesTowardTheSourceAndCopiesAtFullWeight)
{
    RootMotionRecord dst = Moving(1, 30, 2), src = Moving(3, 50, 5);
    dst.deltaTime = 0.25f;
    RootMotionRecord half = dst;
    RootMotionRecordBlend(half, src, true, true, FullHumanPoseMask(), 0.5f);
    EXPECT_NEAR(TurnOf(half.motionX.q), 40.0f, 0.05f);
    EXPECT_NEAR(half.velocity.x, 2.0f, 1e-6f);
    EXPECT_EQ(half.leftFootSpeed, 5.0f);
    EXPECT_EQ(half.deltaTime, 0.25f);
    // A NaN weight must end as a full copy too. A NaN that reached the record would fail the
    // comparison below, since it equals nothing.
    for (float w : {1.0f, std::nanf("")})
    {
        RootMotionRecord full = dst;
        RootMotionRecordBlend(full, src, true, true, FullHumanPoseMask(), w);
        EXPECT_EQ(full.motionX.q.y, src.motionX.q.y);
        EXPECT_EQ(full.deltaTime, 0.25f);
    }
}

TEST(RootMotionRecord, StepsAndVelocitiesConvertBothWays)
{
    RootMotionRecord r;
    RootMotionRecordInit(r);
    r.deltaTime = 0.5f;
    // Over the half second, the offsets 1 and 2 become velocities 2 and 4, and the quarter turn
    // becomes pi radians per second.
    xform step = X(V(1, 0, 2), TurnY(90), V(1, 1, 1));
    SetMotionVelocities(r, step);
    EXPECT_NEAR(r.velocity.x, 2.0f, 1e-6f);
    EXPECT_NEAR(r.velocity.z, 4.0f, 1e-6f);
    EXPECT_NEAR(r.angularVelocity.y, 3.14159265f, 1e-4f);
    const xform back = MotionStepX(r);
    EXPECT_NEAR(back.t.z, 2.0f, 1e-6f);
    EXPECT_NEAR(TurnOf(back.q), 90.0f, 1e-3f);
    // TurnOf drops the direction, so the sign of y shows that the turn was not reversed.
    EXPECT_GT(back.q.y, 0.0f);

    // No velocity can be derived from a step without duration; the values left by the first call
    // must be replaced by zeros, not by infinities.
    r.deltaTime = 0;
    SetMotionVelocities(r, step);
    EXPECT_EQ(r.velocity.x, 0.0f);
    EXPECT_EQ(r.angularVelocity.y, 0.0f);
    const float4 still = MotionStepRotation(r);
    EXPECT_EQ(still.w, 1.0f);
    EXPECT_EQ(still.y, 0.0f);
}
