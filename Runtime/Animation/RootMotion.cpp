/*
 * Mixes root motion records and converts between velocities and the movement of one step. A
 * weighted sum takes three stages: zero the record, accumulate each input with its weight, then
 * finish once with the total weight and the same flags and mask. A blend instead moves one
 * complete record towards another. The conversions work with the record's deltaTime, so it must be
 * set before velocities are derived from a step.
 */
#include "Runtime/Animation/RootMotion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"

namespace kinetra
{
using namespace hmath;

namespace
{
float4 V4(const float3& v) { return float4{v.x, v.y, v.z, 0}; }
float3 V3(const float4& v) { return V(v.x, v.y, v.z); }
float4 Add4(const float4& a, const float4& b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
float4 Scale4(const float4& a, float s) { return float4{a.x * s, a.y * s, a.z * s, a.w * s}; }
float4 Lerp4(const float4& a, const float4& b, float w) { return float4{a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z), a.w + w * (b.w - a.w)}; }
float3 Lerp3(const float3& a, const float3& b, float w) { return V(a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)); }

// Which parts of a record an operation touches.
struct Parts
{
    bool any, root, left, right, human;
};
// The root part is used for root motion, or for a humanoid whose mask has entry 0; the feet need a
// humanoid and their own mask entry. So any can be true while root is false, for example for a
// humanoid with only a foot enabled.
Parts Select(bool root, bool human, const HumanPoseMask& mask)
{
    Parts p;
    p.any = root || human;
    p.root = root || (human && HumanPoseMaskHas(mask, 0));
    p.left = human && HumanPoseMaskHasLeftFootGoal(mask);
    p.right = human && HumanPoseMaskHasRightFootGoal(mask);
    p.human = human;
    return p;
}

// Leaves deltaTime out, so the destination keeps its own step length.
void CopyRoot(RootMotionRecord& d, const RootMotionRecord& s)
{
    d.velocity = s.velocity;
    d.angularVelocity = s.angularVelocity;
    d.gravityWeight = s.gravityWeight;
    d.bodyX = s.bodyX;
    d.motionX = s.motionX;
    d.motionStartX = s.motionStartX;
    d.motionStopX = s.motionStopX;
    d.targetX = s.targetX;
}

// A quaternion and its negative are the same turn but would cancel in a sum, hence the alignment
// before adding. The sum is not of unit length until FinishQ has run, and the scale is not
// accumulated.
void AccumulateX(xform& acc, const xform& src, float w)
{
    acc.t = acc.t + src.t * w;
    acc.q = Add4(acc.q, Scale4(QAlign(acc.q, src.q), w));
}

// The rotation is mixed linearly and brought back to unit length, after alignment so that it takes
// the shorter way round.
void BlendX(xform& dst, const xform& src, float w)
{
    dst.t = Lerp3(dst.t, src.t, w);
    dst.s = Lerp3(dst.s, src.s, w);
    dst.q = QNormalize(Lerp4(dst.q, QAlign(dst.q, src.q), w));
}

void FinishQ(float4& q, float r) { q = QNormalize(Add4(q, float4{0, 0, 0, r})); }

// An empty start for a sum and not the identity: an identity rotation would count as an extra
// input. The scale starts at one because AccumulateX leaves it alone.
xform ZeroX()
{
    xform x;
    x.t = V(0, 0, 0);
    x.q = float4{0, 0, 0, 0};
    x.s = V(1, 1, 1);
    return x;
}
} // namespace

void RootMotionRecordInit(RootMotionRecord& r) { r = RootMotionRecord(); }

// Keeps bodyX, motionX, the gravity weight and the horizontal motion weight, which carry over from
// step to step.
void RootMotionRecordResetStep(RootMotionRecord& r)
{
    r.deltaTime = 0;
    r.velocity = r.angularVelocity = float4{0, 0, 0, 0};
    r.leftFootSpeed = r.leftFootAngularSpeed = r.rightFootSpeed = r.rightFootAngularSpeed = 0;
    r.motionStartX = r.motionStopX = xform();
    r.leftFootX = r.rightFootX = r.leftFootDeltaX = r.rightFootDeltaX = xform();
    r.targetX = xform();
}

void RootMotionRecordCopy(RootMotionRecord& dst, const RootMotionRecord& src, bool root, bool human, const HumanPoseMask& mask)
{
    const Parts p = Select(root, human, mask);
    if (!p.any)
        return;
    if (p.root)
        CopyRoot(dst, src);
    if (!p.human)
        return;
    if (p.left)
    {
        dst.leftFootX = src.leftFootX;
        dst.leftFootDeltaX = src.leftFootDeltaX;
        dst.leftFootSpeed = src.leftFootSpeed;
        dst.leftFootAngularSpeed = src.leftFootAngularSpeed;
    }
    if (p.right)
    {
        dst.rightFootX = src.rightFootX;
        dst.rightFootDeltaX = src.rightFootDeltaX;
        dst.rightFootSpeed = src.rightFootSpeed;
        dst.rightFootAngularSpeed = src.rightFootAngularSpeed;
    }
    // Goes with the humanoid flag alone, whatever the mask says about root and feet.
    dst.horizontalMotionWeight = src.horizontalMotionWeight;
}

// The zero rotations are no valid turns, so the record is usable only after
// RootMotionRecordFinishAccumulate. The step's deltaTime is left as it is.
void RootMotionRecordZero(RootMotionRecord& r)
{
    r.velocity = r.angularVelocity = float4{0, 0, 0, 0};
    for (xform* x : {&r.bodyX, &r.motionX, &r.motionStartX, &r.motionStopX, &r.leftFootX, &r.rightFootX, &r.leftFootDeltaX, &r.rightFootDeltaX, &r.targetX})
        *x = ZeroX();
    r.leftFootSpeed = r.leftFootAngularSpeed = r.rightFootSpeed = r.rightFootAngularSpeed = 0;
    r.gravityWeight = r.horizontalMotionWeight = 0;
}

void RootMotionRecordAccumulate(RootMotionRecord& acc, const RootMotionRecord& src, bool root, bool human, const HumanPoseMask& mask, float w)
{
    const Parts p = Select(root, human, mask);
    if (!p.any)
        return;
    if (p.root)
    {
        acc.velocity = Add4(acc.velocity, Scale4(src.velocity, w));
        acc.angularVelocity = Add4(acc.angularVelocity, Scale4(src.angularVelocity, w));
        acc.gravityWeight += w * src.gravityWeight;
        AccumulateX(acc.bodyX, src.bodyX, w);
        AccumulateX(acc.motionX, src.motionX, w);
        AccumulateX(acc.motionStartX, src.motionStartX, w);
        AccumulateX(acc.motionStopX, src.motionStopX, w);
        AccumulateX(acc.targetX, src.targetX, w);
    }
    if (p.left)
    {
        AccumulateX(acc.leftFootX, src.leftFootX, w);
        AccumulateX(acc.leftFootDeltaX, src.leftFootDeltaX, w);
        // Foot speeds take the largest input and ignore the weight: 0.2 and 1.5 give 1.5 in
        // whatever proportion they are mixed.
        acc.leftFootSpeed = std::max(acc.leftFootSpeed, src.leftFootSpeed);
        acc.leftFootAngularSpeed = std::max(acc.leftFootAngularSpeed, src.leftFootAngularSpeed);
    }
    if (p.right)
    {
        AccumulateX(acc.rightFootX, src.rightFootX, w);
        AccumulateX(acc.rightFootDeltaX, src.rightFootDeltaX, w);
        acc.rightFootSpeed = std::max(acc.rightFootSpeed, src.rightFootSpeed);
        acc.rightFootAngularSpeed = std::max(acc.rightFootAngularSpeed, src.rightFootAngularSpeed);
    }
    if (p.human)
        acc.horizontalMotionWeight += w * src.horizontalMotionWeight;
}

// Expects total to be the sum of the weights passed to the accumulate calls. Velocities and
// translations stay plain sums, so a total below 1 draws them towards zero.
void RootMotionRecordFinishAccumulate(RootMotionRecord& acc, bool root, bool human, const HumanPoseMask& mask, float total)
{
    const Parts p = Select(root, human, mask);
    // The gravity weight becomes a true average: inputs of 1 and 0 at weight 0.25 each add up to
    // 0.25, and dividing by 0.5 gives 0.5.
    if (p.root && total > 0)
        acc.gravityWeight /= total;
    // The identity fills the weight the inputs leave.
    const float r = std::clamp(1.0f - total, 0.0f, 1.0f);
    if (!p.any)
        return;
    if (p.root)
        for (xform* x : {&acc.bodyX, &acc.motionX, &acc.motionStartX, &acc.motionStopX, &acc.targetX})
            FinishQ(x->q, r);
    if (!p.human)
        return;
    if (p.left)
    {
        FinishQ(acc.leftFootX.q, r);
        FinishQ(acc.leftFootDeltaX.q, r);
    }
    if (p.right)
    {
        FinishQ(acc.rightFootX.q, r);
        FinishQ(acc.rightFootDeltaX.q, r);
    }
    if (total > 0)
        acc.horizontalMotionWeight /= total;
}

void RootMotionRecordBlend(RootMotionRecord& dst, const RootMotionRecord& src, bool root, bool human, const HumanPoseMask& mask, float w)
{
    // A weight of 1 or more, or NaN, copies outright. This also replaces the foot speeds, which
    // the blend below could only raise.
    if (!(w < 1))
    {
        RootMotionRecordCopy(dst, src, root, human, mask);
        return;
    }
    const Parts p = Select(root, human, mask);
    if (!p.any)
        return;
    if (p.root)
    {
        dst.velocity = Lerp4(dst.velocity, src.velocity, w);
        dst.angularVelocity = Lerp4(dst.angularVelocity, src.angularVelocity, w);
        dst.gravityWeight += w * (src.gravityWeight - dst.gravityWeight);
        BlendX(dst.bodyX, src.bodyX, w);
        BlendX(dst.motionX, src.motionX, w);
        BlendX(dst.motionStartX, src.motionStartX, w);
        BlendX(dst.motionStopX, src.motionStopX, w);
        BlendX(dst.targetX, src.targetX, w);
    }
    if (p.left)
    {
        BlendX(dst.leftFootX, src.leftFootX, w);
        BlendX(dst.leftFootDeltaX, src.leftFootDeltaX, w);
        dst.leftFootSpeed = std::max(dst.leftFootSpeed, src.leftFootSpeed);
        dst.leftFootAngularSpeed = std::max(dst.leftFootAngularSpeed, src.leftFootAngularSpeed);
    }
    if (p.right)
    {
        BlendX(dst.rightFootX, src.rightFootX, w);
        BlendX(dst.rightFootDeltaX, src.rightFootDeltaX, w);
        dst.rightFootSpeed = std::max(dst.rightFootSpeed, src.rightFootSpeed);
        dst.rightFootAngularSpeed = std::max(dst.rightFootAngularSpeed, src.rightFootAngularSpeed);
    }
    if (p.human)
        dst.horizontalMotionWeight += w * (src.horizontalMotionWeight - dst.horizontalMotionWeight);
}

float4 MotionStepTranslation(const RootMotionRecord& r) { return Scale4(r.velocity, r.deltaTime); }

// Angular velocity is an axis scaled by radians per second, so its length times the step is the
// angle. Half a turn per second (3.142 about y) over 0.5 seconds gives theta = 1.571 and the
// quaternion y = w = 0.707.
float4 MotionStepRotation(const RootMotionRecord& r)
{
    const float3 v = V3(r.angularVelocity) * r.deltaTime;
    const float theta = Length(v);
    // Without a turn there is no axis, and the division by theta below would fail.
    if (!(theta > 0))
        return QIdentity();
    const float s = std::sin(theta * 0.5f) / theta;
    return Q(v.x * s, v.y * s, v.z * s, std::cos(theta * 0.5f));
}

xform MotionStepX(const RootMotionRecord& r) { return X(V3(MotionStepTranslation(r)), MotionStepRotation(r), V(1, 1, 1)); }

// The inverse of MotionStepTranslation; a step of no duration gives zero velocity instead of a
// division by zero.
void SetMotionVelocity(RootMotionRecord& r, const float3& t)
{
    r.velocity = r.deltaTime != 0 ? V4(t * (1.0f / r.deltaTime)) : float4{0, 0, 0, 0};
}

// The inverse of MotionStepRotation. For y = w = 0.707 and a step of 0.5 seconds the angle is
// 1.571 and the result 3.142 about y.
void SetMotionAngularVelocity(RootMotionRecord& r, const float4& rotation)
{
    const float4 q = QNormalize(rotation);
    const float3 v = V3(q);
    const float a = Length(v);
    if (!(a > 0) || r.deltaTime == 0)
    {
        r.angularVelocity = float4{0, 0, 0, 0};
        return;
    }
    // The half angle from its sine: rotations are taken as at most half a turn.
    const float angle = 2.0f * std::atan2(a, std::sqrt(std::max(0.0f, 1.0f - a * a)));
    // Dividing by a makes the axis a unit vector, which is then scaled to the angle per second.
    r.angularVelocity = V4(v * (angle / a / r.deltaTime));
}

// Reads translation and rotation only; the scale of the step has no velocity.
void SetMotionVelocities(RootMotionRecord& r, const xform& step)
{
    SetMotionVelocity(r, step.t);
    SetMotionAngularVelocity(r, step.q);
}
} // namespace kinetra
