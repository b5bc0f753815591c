/*
 * Works out how far a clip moves its character between two times and how the body sits relative to
 * that motion. EvaluateClipRootMotion takes the curve values sampled at the previous and current
 * time, builds the start, stop, previous and current motion transforms, and stores the step
 * between the last two, with velocities and foot motion, in a RootMotionRecord.
 * EvaluateClipHumanPose reads the body transform from that record, so it has to run second and
 * with the same input. Both normalise time in the same way, as does MapClipTime, which turns it
 * into a time inside the clip.
 */
#include "Runtime/Animation/ClipRootMotion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"

namespace kinetra
{
using namespace hmath;

namespace
{
const float kRootMotionPi = 3.14159265f;

xform Identity() { return xform(); }
xform Unit(const xform& x) { return X(x.t, x.q, V(1, 1, 1)); }
// inverse(a) ∘ b for motion transforms (unit scale).
xform Relative(const xform& a, const xform& b) { return Unit(InverseCompose(Unit(a), Unit(b))); }
xform Inverse(const xform& a) { return Relative(a, Identity()); }

// Keeps only the turn about Y by dropping x and z and normalising the rest. A half turn about X,
// (1, 0, 0, 0), leaves nothing to normalise, so it gives the identity.
float4 Heading(const float4& q)
{
    const float4 h = Q(0, q.y, 0, q.w);
    return QDot(h, h) > 1e-30f ? QNormalize(h) : QIdentity();
}

// The axis times the tangent of half the angle: 90 degrees about Y gives (0, 1, 0). At a half turn
// w is 0 and the tangent has no finite value, hence the substitute of 1e-6.
float3 Gibbs(const float4& q)
{
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return V(q.x / w, q.y / w, q.z / w);
}

// Scaling x, y and z but not w scales the tangent of the half angle. Weight 0 gives no turn and 1
// the full one, but between them the angle is not linear: half of 90 degrees comes out as about
// 53.
xform Partial(const xform& x, float w) { return X(x.t * w, QNormalize(Q(w * x.q.x, w * x.q.y, w * x.q.z, x.q.w)), V(1, 1, 1)); }

xform Mirror(const xform& x) { return X(V(-x.t.x, x.t.y, x.t.z), Q(x.q.x, -x.q.y, -x.q.z, x.q.w), x.s); }
// The rotation is the one Mirror gives with a half turn about its own Y axis added.
xform GoalMirror(const xform& x) { return X(V(-x.t.x, x.t.y, x.t.z), Q(x.q.z, x.q.w, x.q.x, x.q.y), x.s); }

// The whole and fractional parts of a time after the cycle offset, as a
// loop sees it.
struct LoopTime
{
    float u, cycles;
};
LoopTime Normalize(bool loop, float x, bool timeNegative, float cycleOffset, float speed)
{
    LoopTime r;
    if (loop)
    {
        // modf truncates toward zero and keeps the sign. With no offset, 2.25 gives u 0.25 and 2
        // cycles; -1.25 gives a fraction of -0.25, which the added 1 turns into u 0.75, with -1
        // cycles.
        float whole = 0;
        const float fraction = std::modf(cycleOffset + x, &whole);
        r.u = fraction + (timeNegative ? 1.0f : 0.0f);
        r.cycles = whole;
    }
    else
    {
        r.u = std::clamp(x, 0.0f, 1.0f);
        r.cycles = 0;
    }
    if (std::signbit(speed))
        r.u = 1.0f - r.u;
    return r;
}

// The value of channel c, or `absent`.
float Channel(const ClipMuscleConstant& clip, const ClipValues& values, int c, float absent)
{
    const int32_t i = clip.m_IndexArray[c];
    return i >= 0 && static_cast<uint32_t>(i) < values.count ? values.values[i] : absent;
}

// Reads seven channels in a row, three of translation and four of rotation. The default of 1 for
// the last one makes an entirely absent group the identity instead of a zero quaternion.
template<class Read>
xform GroupX(Read read, int g)
{
    return X(V(read(g, 0.0f), read(g + 1, 0.0f), read(g + 2, 0.0f)), QNormalize(Q(read(g + 3, 0.0f), read(g + 4, 0.0f), read(g + 5, 0.0f), read(g + 6, 1.0f))),
             V(1, 1, 1));
}

// The stored curve ends go through the same channel numbering as the sampled values, so both kinds
// of transform can be compared directly.
xform DeltaX(const ClipMuscleConstant& clip, int g, bool stop)
{
    return GroupX(
        [&](int c, float absent) {
            const int32_t i = clip.m_IndexArray[c];
            if (i < 0 || static_cast<uint32_t>(i) >= clip.m_ValueArrayDelta.Size())
                return absent;
            const ValueDelta& d = clip.m_ValueArrayDelta.Begin()[i];
            return stop ? d.m_Stop : d.m_Start;
        },
        g);
}

float3 Apply(const xform& x, const float3& v) { return x.t + Rotate(x.q, Scale(x.s, v)); }

// Radians per second; dt is a divisor and must not be 0.
float AngularSpeed(const float4& q, float dt)
{
    const float3 g = Gibbs(q);
    return Length(V(2.0f * std::atan(g.x), 2.0f * std::atan(g.y), 2.0f * std::atan(g.z))) / dt;
}
} // namespace

float MapClipTime(bool loop, float& outNormalized, float& outCycles, bool timeNegative, float t, float startTime, float stopTime,
                  float cycleOffset, float speed)
{
    const LoopTime l = Normalize(loop, t, timeNegative, cycleOffset, speed);
    outNormalized = l.u;
    outCycles = l.cycles;
    // With a start of 1, a stop of 3 and a looping time of 2.25, u is 0.25 and the result 1.5.
    return startTime + (stopTime - startTime) * l.u;
}

xform ClipMotionX(const ClipMuscleConstant& clip, const ClipValues& values, int group)
{
    return GroupX([&](int c, float absent) { return Channel(clip, values, c, absent); }, group);
}

xform ClipStartMotionX(const ClipMuscleConstant& clip, int group) { return DeltaX(clip, group, false); }
xform ClipStopMotionX(const ClipMuscleConstant& clip, int group) { return DeltaX(clip, group, true); }

xform XformPower(const xform& x, int n)
{
    xform r;
    const xform u = Unit(x);
    for (int i = 0; i < n; ++i)
        r = Compose(r, u);
    return r;
}

// Moves x by n whole loops. One forward loop is the transform that carries start onto stop; the
// inverse is used when exactly one of n and speed is negative. With start at z 0 and stop at z 3,
// n = 2 at positive speed adds 6 and n = -2 takes 6 away. The loops are composed on the left, so
// they act in the space of the clip's motion, and the scale of x is put back afterwards.
xform LoopMotionX(const xform& x, const xform& start, const xform& stop, int n, float speed)
{
    if (n == 0)
        return x;
    const xform loop = ((n < 0) != (speed < 0)) ? Compose(Unit(start), Inverse(stop)) : Compose(Unit(stop), Inverse(start));
    xform r = Compose(XformPower(loop, n < 0 ? -n : n), Unit(x));
    r.s = x.s;
    return r;
}

void ApplyMotionOffset(xform& x, const float3& offsetT, const float4& offsetQ, const xform& ref, bool bakeOrientation, bool bakeY, bool bakeXZ)
{
    x.t = x.t + offsetT;
    x.q = QNormalize(Mul(offsetQ, x.q));
    // Baked parts are copied from ref after the offset is applied, so ref must already carry the
    // same offset.
    if (bakeOrientation)
        x.q = ref.q;
    if (bakeY)
        x.t.y = ref.t.y;
    if (bakeXZ)
    {
        x.t.x = ref.t.x;
        x.t.z = ref.t.z;
    }
}

void EvaluateClipRootMotion(const ClipMuscleConstant& C, const ClipSampleInput& in, const ClipValues& P, const ClipValues& Qv, RootMotionRecord& M,
                            bool human)
{
    const bool hasMotion = HasMotionCurves(C);
    const bool hasRoot = HasRootCurves(C) || human;
    RootMotionRecordInit(M);
    if (!hasMotion && !hasRoot)
        return;
    // A mirrored clip played mirrored comes out unmirrored.
    const bool mirrored = C.m_Mirror != in.mirror;
    const float offset = C.m_CycleOffset + in.cycleOffset;
    const bool negative = in.time < 0;
    const LoopTime cur = Normalize(C.m_LoopTime, in.time, negative, offset, in.speed);
    const LoopTime prev = Normalize(C.m_LoopTime, in.previousTime, negative, offset, in.speed);

    const xform rootPrev = ClipMotionX(C, P, kBindingRootFirst), rootCur = ClipMotionX(C, Qv, kBindingRootFirst);
    xform leftCur, rightCur, leftPrev, rightPrev;
    if (human)
    {
        leftCur = ClipMotionX(C, Qv, kBindingGoalFirst);
        rightCur = ClipMotionX(C, Qv, kBindingGoalFirst + 7);
        leftPrev = ClipMotionX(C, P, kBindingGoalFirst);
        rightPrev = ClipMotionX(C, P, kBindingGoalFirst + 7);
    }

    xform start, stop, now, before;
    if (hasMotion)
    {
        start = ClipStartMotionX(C, kBindingMotionFirst);
        stop = ClipStopMotionX(C, kBindingMotionFirst);
        now = ClipMotionX(C, Qv, kBindingMotionFirst);
        before = ClipMotionX(C, P, kBindingMotionFirst);
    }
    else
    {
        // Root motion taken from the body root: its turn about the vertical.
        start = ClipStartMotionX(C, kBindingRootFirst);
        stop = ClipStopMotionX(C, kBindingRootFirst);
        now = rootCur;
        before = rootPrev;
        // Only the heading counts as motion. Pitch and roll stay in the body transform, which is
        // later taken relative to these.
        for (xform* x : {&start, &stop, &now, &before})
            x->q = Heading(x->q);
        if (human && C.m_HeightFromFeet)
        {
            // The goal delta leads from the stop pose back to the start pose, so the foot at the
            // stop is the start foot composed with the inverse delta. Only its position is needed
            // here.
            auto stopFoot = [&](const xform& startFoot, const xform& delta) {
                return Apply(C.m_StopX, startFoot.t + Rotate(startFoot.q, Rotate(Conj(delta.q), -delta.t)));
            };
            const float startY = std::min(Apply(C.m_StartX, C.m_LeftFootStartX.t).y, Apply(C.m_StartX, C.m_RightFootStartX.t).y);
            const float stopY = std::min(stopFoot(C.m_LeftFootStartX, C.m_DeltaPose.m_GoalArray[0].m_X).y,
                                         stopFoot(C.m_RightFootStartX, C.m_DeltaPose.m_GoalArray[1].m_X).y);
            const float nowY = std::min(Apply(rootCur, leftCur.t).y, Apply(rootCur, rightCur.t).y);
            const float beforeY = std::min(Apply(rootPrev, leftPrev.t).y, Apply(rootPrev, rightPrev.t).y);
            start.t.y = std::min(start.t.y, startY);
            stop.t.y = std::min(stop.t.y, stopY);
            now.t.y = std::min(now.t.y, nowY);
            before.t.y = std::min(before.t.y, beforeY);
        }
        float3 offsetT = V(0, C.m_Level, 0);
        const float a = C.m_OrientationOffsetY * 0.017453292f;
        // Wraps the angle into half a turn either way: 270 degrees becomes -90. The clamp below
        // then holds the half angle just under a quarter turn, which keeps the cosine positive.
        const float wrapped = std::copysign(1.0f, a) * ((std::fabs(a) + kRootMotionPi) - 2 * kRootMotionPi * std::trunc((std::fabs(a) + kRootMotionPi) / (2 * kRootMotionPi)) - kRootMotionPi);
        const float half = std::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f);
        float4 offsetQ = Q(0, std::sin(half), 0, std::cos(half));
        // A set flag takes the start's own value out, so the start lands on the offset itself.
        // With m_Level 0.1 and a start height of 1.0 the offset is -0.9, and a current height of
        // 1.3 becomes 0.4.
        if (C.m_KeepOriginalPositionY)
            offsetT.y = C.m_Level - start.t.y;
        if (C.m_KeepOriginalPositionXZ)
        {
            offsetT.x = -start.t.x;
            offsetT.z = -start.t.z;
        }
        if (C.m_KeepOriginalOrientation)
            offsetQ = QNormalize(Mul(offsetQ, Conj(start.q)));
        // The start goes first and with nothing baked, because the other three use it as their
        // reference in its shifted form.
        ApplyMotionOffset(start, offsetT, offsetQ, start, false, false, false);
        for (xform* x : {&stop, &now, &before})
            ApplyMotionOffset(*x, offsetT, offsetQ, start, C.m_LoopBlendOrientation, C.m_LoopBlendPositionY, C.m_LoopBlendPositionXZ);
        M.horizontalMotionWeight = C.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // The body is what remains of the root once the motion is taken out, so motion composed with
    // body gives the root again.
    xform bodyCur = Relative(now, rootCur), bodyPrev = Relative(before, rootPrev);
    if (C.m_LoopTime && C.m_LoopBlend)
    {
        const xform startRel = Relative(start, C.m_StartX), stopRel = Relative(stop, C.m_StopX);
        // Leads from the body at the stop back to the body at the start. Blending it in by u
        // leaves the first frame alone and makes the last one meet it.
        const xform loop = Relative(stopRel, startRel);
        bodyCur = Compose(bodyCur, Partial(loop, cur.u));
        bodyPrev = Compose(bodyPrev, Partial(loop, prev.u));
        if (human)
        {
            leftCur = Compose(leftCur, Partial(C.m_DeltaPose.m_GoalArray[0].m_X, cur.u));
            rightCur = Compose(rightCur, Partial(C.m_DeltaPose.m_GoalArray[1].m_X, cur.u));
            leftPrev = Compose(leftPrev, Partial(C.m_DeltaPose.m_GoalArray[0].m_X, prev.u));
            rightPrev = Compose(rightPrev, Partial(C.m_DeltaPose.m_GoalArray[1].m_X, prev.u));
        }
    }
    if (human)
    {
        // The goals are relative to the root; this brings them into the space of the motion.
        leftCur = Compose(bodyCur, leftCur);
        rightCur = Compose(bodyCur, rightCur);
        leftPrev = Compose(bodyPrev, leftPrev);
        rightPrev = Compose(bodyPrev, rightPrev);
    }

    xform step;
    if (C.m_LoopTime)
        step = Relative(before, LoopMotionX(now, start, stop, static_cast<int>(std::trunc(cur.cycles - prev.cycles)), in.speed));
    else if (in.time != in.previousTime)
        step = Relative(before, now);
    float3 g = Gibbs(step.q);
    if (!hasMotion)
    {
        g = V(0, g.y, 0);
        if (C.m_LoopBlendOrientation)
            g = V(0, 0, 0);
        if (C.m_LoopBlendPositionY)
            step.t.y = 0;
        if (C.m_LoopBlendPositionXZ)
            step.t.x = step.t.z = 0;
    }
    step.q = QNormalize(Q(g.x, g.y, g.z, 1));

    // This has to follow the step, which adds its own loops to now; done earlier, they would be
    // counted twice.
    if (C.m_LoopTime && in.samplingHint)
        now = LoopMotionX(now, start, stop, static_cast<int>(std::trunc(cur.cycles)), 1.0f);

    if (human && mirrored)
    {
        for (xform* x : {&step, &bodyCur, &now, &start, &stop})
            *x = Mirror(*x);
        // Each foot takes over the other side's transform before it is reflected.
        std::swap(leftCur, rightCur);
        std::swap(leftPrev, rightPrev);
        for (xform* x : {&leftCur, &rightCur, &leftPrev, &rightPrev})
            *x = GoalMirror(*x);
    }

    // Normalised time becomes seconds of play: 0.1 of a 2 second clip at speed 2 lasts 0.1
    // seconds. Zero speed gives 0, which also skips the foot speeds below.
    M.deltaTime = in.speed == 0 ? 0.0f : (in.time - in.previousTime) * (C.m_StopTime - C.m_StartTime) / std::fabs(in.speed);
    SetMotionVelocity(M, step.t);
    SetMotionAngularVelocity(M, step.q);
    M.bodyX = bodyCur;
    M.leftFootX = leftCur;
    M.rightFootX = rightCur;
    if (in.relativeToStart)
    {
        M.motionX = Relative(start, now);
        M.motionStartX = Identity();
        M.motionStopX = Relative(start, stop);
    }
    else
    {
        M.motionX = now;
        M.motionStartX = start;
        M.motionStopX = stop;
    }
    if (M.deltaTime != 0 && human)
    {
        // The foot's own movement including the root step, seen from its previous pose. A planted
        // foot gives nearly the identity, as the step cancels its slide relative to the body.
        M.leftFootDeltaX = Compose(Compose(Inverse(leftPrev), step), leftCur);
        M.rightFootDeltaX = Compose(Compose(Inverse(rightPrev), step), rightCur);
        M.leftFootSpeed = Length(M.leftFootDeltaX.t) / M.deltaTime;
        M.rightFootSpeed = Length(M.rightFootDeltaX.t) / M.deltaTime;
        M.leftFootAngularSpeed = AngularSpeed(M.leftFootDeltaX.q, M.deltaTime);
        M.rightFootAngularSpeed = AngularSpeed(M.rightFootDeltaX.q, M.deltaTime);
    }
}

void EvaluateClipHumanPose(const ClipMuscleConstant& C, const ClipSampleInput& in, const ClipValues& values, const RootMotionRecord& M, HumanPose& pose)
{
    const LoopTime cur = Normalize(C.m_LoopTime, in.time, in.time < 0, C.m_CycleOffset + in.cycleOffset, in.speed);
    HumanPoseFromValues(C.m_IndexArray, values.values, values.count, pose);
    if (C.m_LoopTime && C.m_LoopBlend)
    {
        // The muscles drift by the clip's start-to-stop change so that they loop.
        HumanPose drift;
        HumanPoseInit(drift);
        HumanPoseScale(drift, C.m_DeltaPose, cur.u);
        HumanPoseAdd(pose, pose, drift);
    }
    if (C.m_Mirror != in.mirror)
        HumanPoseMirror(pose);
    // The record's body transform already has the loop blend and the mirroring in it, so it is set
    // after both; set earlier, it would be mirrored twice. The goals come last because they are
    // composed with this final root.
    pose.m_RootX = M.bodyX;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = Compose(pose.m_RootX, goal.m_X);
}
} // namespace kinetra
