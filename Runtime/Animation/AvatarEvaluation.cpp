/*
 * Carries an avatar along its root motion and steadies a humanoid's feet around the IK solve.
 * ApplyFeetPivot corrects the step and leaves the resulting transform in the scratch, where
 * StabiliseFootGoal reads it, so it must run before PrepareHumanGoals. HumanIKStep then solves the
 * goals and stores the feet in AvatarState as the starting point of the next evaluation. Without a
 * usable human these steps return early, while AccumulateAvatarX still moves the avatar.
 */
#include "Runtime/Animation/AvatarEvaluation.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"

namespace kinetra
{
using namespace hmath;

namespace
{
const float kPi = 3.14159265f;

const Human* HumanOf(const AvatarConstant& avatar)
{
    const Human* human = avatar.m_Human.Get();
    const Skeleton* skeleton = human ? human->m_Skeleton.Get() : nullptr;
    return skeleton && skeleton->GetNodeCount() > 0 ? human : nullptr;
}

void ClearIKWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0;
    pose.m_LookAtWeight = float4{0, 0, 0, 0};
}

// Turns a speed into a limit: slow movement is held still and fast movement gets headroom. With
// low 0.1 and high 1, 0.05 gives 0, 0.5 stays 0.5 and 1.5 gives 3.
float ClampedSpeed(float v, float low, float high)
{
    if (v <= low)
        return 0;
    return v > high ? 2 * v : v;
}
} // namespace

float3 RotationVector(const float4& q)
{
    // Keeps the divisions finite for half turns, where w is near 0.
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    // Gives one angle per axis in radians. A quarter turn about x has x = w = 0.7071, so the
    // result is 2 * atan(1), or pi / 2.
    return V(2 * std::atan(q.x / w), 2 * std::atan(q.y / w), 2 * std::atan(q.z / w));
}

float4 QuaternionOfRotationVector(const float3& v)
{
    // Wraps the angle into -pi to pi and halves it. For 3 * pi / 2, r becomes 5 * pi / 2, then -pi
    // / 2, and the result is -pi / 4.
    auto half = [](float a) {
        float r = std::fabs(a) + kPi;
        r = r - std::trunc(r / (2 * kPi)) * 2 * kPi - kPi;
        return std::clamp(std::copysign(1.0f, a) * r / 2, -kPi / 2, kPi / 2);
    };
    // Undoes RotationVector: the tangents are the ratios x/w, y/w and z/w, so w is taken as 1
    // before normalising.
    return QNormalize(Q(std::tan(half(v.x)), std::tan(half(v.y)), std::tan(half(v.z)), 1));
}

void AccumulateAvatarX(const AvatarConstant& avatar, const RootMotionRecord& motion, AvatarState& state)
{
    xform dx = MotionStepX(motion);
    // Human motion is kept in units of the human's scale: at scale 0.9, a step of 1 moves the
    // avatar 0.9. Generic motion is used as it is.
    if (const Human* human = HumanOf(avatar))
        dx.t = dx.t * human->m_Scale;
    state.m_AvatarX = Compose(state.m_AvatarX, dx);
}

void ApplyFeetPivot(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarState& state, AvatarScratch& scratch, AvatarEvalOutput& output)
{
    const Human* human = HumanOf(avatar);
    if (!human || !output.m_Motion)
        return;
    RootMotionRecord& m = *output.m_Motion;
    xform dx = MotionStepX(m);
    const float delta = m.deltaTime;
    const xform& left = m.leftFootX;
    const xform& right = m.rightFootX;
    const float k0 = m.horizontalMotionWeight;
    // A step without duration counts as no foot speed, which avoids a division by zero.
    const float l = delta != 0 ? Length(m.leftFootDeltaX.t) / delta : 0.0f;
    const float r = delta != 0 ? Length(m.rightFootDeltaX.t) / delta : 0.0f;
    // The first evaluation has no stored pivot to compare with.
    if (!state.m_FirstEval)
    {
        // Where each foot ends, seen from the body frame at the step's start.
        auto end = [&](const xform& foot, const xform& step) {
            float3 y = Rotate(Conj(step.q), -step.t);
            const float3 s = Scale(foot.s, dx.s);
            if (std::fabs(s.x) < 1e-9f) y.x = 0;
            if (std::fabs(s.y) < 1e-9f) y.y = 0;
            if (std::fabs(s.z) < 1e-9f) y.z = 0;
            return dx.t + Rotate(dx.q, Scale(dx.s, foot.t)) + Rotate(Mul(dx.q, foot.q), y);
        };
        const float3 pl = end(left, m.leftFootDeltaX), pr = end(right, m.rightFootDeltaX);
        // How far the weighted point between the feet has drifted from the stored pivot. The step
        // is shifted to cancel it horizontally, in proportion to the pivot factor and motion
        // weight.
        const float3 d = state.m_Pivot - (pl + (pr - pl) * state.m_PivotWeight);
        const float k = input.m_PivotFactor * k0;
        const float3 horizontal = Scale(dx.s, V(k * d.x, 0, k * d.z));
        dx.t = dx.t + Rotate(dx.q, horizontal);
        SetMotionVelocity(m, dx.t);
    }
    float w = 0.5f;
    if (l + r > 0)
    {
        // The pivot leans toward the slower foot: l = 3, r = 1 and k0 = 1 give w = 0.75, nearer
        // the right foot. With both feet still, or k0 = 0, it stays midway at 0.5.
        const float share = std::max(l / (l + r), 0.0f);
        w = (std::min(share, 1.0f) - 0.5f) * k0 + 0.5f;
    }
    state.m_PivotWeight = w;
    state.m_Pivot = left.t + (right.t - left.t) * w;
    // Scaled only now, because the pivot and the recorded velocity are in unscaled units.
    dx.t = dx.t * human->m_Scale;
    scratch.m_NextAvatarX = Compose(state.m_AvatarX, dx);
}

void StabiliseFootGoal(int foot, const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarState& state, const AvatarScratch& scratch,
                       AvatarEvalOutput& output)
{
    const Human* human = HumanOf(avatar);
    if (!human || !output.m_HumanPose || !output.m_Motion)
        return;
    HumanGoal& goal = output.m_HumanPose->m_GoalArray[foot];
    xform& stored = foot == 0 ? state.m_LeftFootX : state.m_RightFootX;
    const RootMotionRecord& m = *output.m_Motion;
    const float vT = foot == 0 ? m.leftFootSpeed : m.rightFootSpeed;
    const float vQ = foot == 0 ? m.leftFootAngularSpeed : m.rightFootAngularSpeed;
    const xform& a0 = state.m_AvatarX;
    const xform& a1 = scratch.m_NextAvatarX;
    const float dt = input.m_DeltaTime;
    goal.m_WeightT = goal.m_WeightR = 1;
    // Paused (dt 0) there is no speed to limit the feet by: they stay as posed.
    if (input.m_StabilizeFeet && !state.m_FirstEval && dt > 0)
    {
        const xform f = stored;
        // The wanted movement, seen from the foot's stored frame.
        float3 d = Rotate(Conj(f.q), goal.m_X.t - f.t);
        const float h = Length(d);
        if (h > 0)
        {
            const float k = ClampedSpeed(Length(a1.t - a0.t) / dt + vT, 0.1f, 1.0f);
            // Keeps the allowed fraction of the movement. If the foot would go 0.2 in 0.1 s, its
            // speed is 2; with k = 0.5 a quarter remains, 0.05. With k = 0 the foot stays put.
            d = d * (std::min(k, h / dt) / (h / dt));
        }
        const float4 u = Mul(Conj(f.q), goal.m_X.q);
        const float3 j = RotationVector(u);
        const float o = Length(j);
        float4 c = u;
        if (o > 0)
        {
            // The same limit for turning, from the avatar's angular speed plus the foot's own.
            const float t = ClampedSpeed(Length(RotationVector(Mul(Conj(a0.q), a1.q))) / dt + vQ, 0.17453292f, 1.7453293f);
            c = QuaternionOfRotationVector(j * (std::min(t, o / dt) / (o / dt)));
        }
        const xform next = X(f.t + Rotate(f.q, Scale(f.s, d)), Mul(f.q, c), f.s);
        stored = next;
        goal.m_X = next;
    }
    // Spreads the feet along the goal's z axis, left negative and right positive; the height is
    // left alone.
    const float u = human->m_Scale * human->m_FeetSpacing * (foot == 0 ? -1.0f : 1.0f);
    const float3 v = Rotate(goal.m_X.q, V(0, 0, u));
    goal.m_X.t = goal.m_X.t + Scale(a0.s, V(v.x, 0, v.z));
}

void PrepareHumanGoals(const AvatarConstant& avatar, const AvatarEvalInput& input, AvatarEvalOutput& output, AvatarState& state, AvatarScratch& scratch,
                       bool singleLayer)
{
    const Human* human = HumanOf(avatar);
    if (!human || !scratch.m_HumanLocal || !scratch.m_HumanGlobal || !output.m_HumanPoseBeforeIK || !output.m_HumanPose)
        return;
    HumanPose& before = *output.m_HumanPoseBeforeIK;
    HumanPose& pose = *output.m_HumanPose;
    if (singleLayer)
    {
        HumanPoseCopy(before, pose, false);
        HumanPoseToSkeletonPose(*human, before, nullptr, state.m_AvatarX, pose, *scratch.m_HumanLocal, *scratch.m_HumanGlobal);
    }
    else
    {
        // The goals are taken from a copy, because `pose` itself is passed to the same call.
        HumanPose goals = pose;
        HumanPoseToSkeletonPose(*human, before, &goals, state.m_AvatarX, pose, *scratch.m_HumanLocal, *scratch.m_HumanGlobal);
    }
    // Must precede the foot goals, which set their weights to 1.
    ClearIKWeights(pose);
    if (input.m_GoalsFromPose)
    {
        StabiliseFootGoal(0, avatar, input, state, scratch, output);
        StabiliseFootGoal(1, avatar, input, state, scratch, output);
    }
}

void HumanIKStep(const AvatarConstant& avatar, AvatarEvalOutput& output, AvatarState& state, AvatarScratch& scratch, bool firstPass)
{
    const Human* human = HumanOf(avatar);
    if (!human || !scratch.m_HumanLocal || !scratch.m_HumanGlobal || !scratch.m_HumanWork || !output.m_HumanPose)
        return;
    HumanPose& pose = *output.m_HumanPose;
    const bool needed = HumanPoseNeedsIK(pose);
    // The root comes from the pose and must be in place before global transforms are computed from
    // it.
    scratch.m_HumanLocal->m_X.Begin()[0] = pose.m_RootX;
    if (needed || firstPass)
    {
        SkeletonPoseLocalToGlobal(*human->m_Skeleton.Get(), *scratch.m_HumanLocal, *scratch.m_HumanGlobal);
        // The hints are taken from the pose before it is solved, and later passes keep them.
        if (firstPass)
            for (int g = 0; g < kHumanGoalCount; ++g)
                pose.m_GoalArray[g].m_HintT = HumanGetHintPosition(*human, *scratch.m_HumanGlobal, g);
        if (needed)
            HumanSolveIK(*human, pose, *scratch.m_HumanLocal, *scratch.m_HumanGlobal, *scratch.m_HumanWork);
    }
    state.m_LeftFootX = pose.m_GoalArray[0].m_X;
    state.m_RightFootX = pose.m_GoalArray[1].m_X;
    // Used weights are dropped so that a later pass solves only for goals weighted anew.
    ClearIKWeights(pose);
}
} // namespace kinetra
