/*
 * Bends a finished human skeleton pose toward look-at and goal targets, with HumanSolveIK driving
 * the stages. The local pose is the result; the global pose is a working copy that goes stale
 * whenever a bone turns, so chains are recomputed before they are read. Look-at runs first because
 * it moves the chest and with it the arms, then limb positions are solved, and end rotations come
 * last because the position solves turn their parents. The scratch pose serves the twist transfer
 * and holds rotations relative to the mid bone's parent, not world values.
 */
#include "Runtime/Animation/HumanIK.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"

namespace kinetra
{
using namespace hmath;

namespace
{
int32_t Node(const Human& human, int bone) { return human.m_HumanBoneIndex[bone]; }

// Returns null when the node has no axes, and PreQ and PostQ then fall back to identity. The node
// index itself isn't checked, so callers must pass a mapped bone.
const Axes* NodeAxes(const Skeleton& s, int32_t node)
{
    const int32_t id = s.m_Node.Begin()[node].m_AxesId;
    return id >= 0 && static_cast<uint32_t>(id) < s.m_AxesArray.Size() ? s.m_AxesArray.Begin() + id : nullptr;
}

float4 PostQ(const Skeleton& s, int32_t node)
{
    const Axes* a = NodeAxes(s, node);
    return a ? a->m_PostQ : QIdentity();
}

float4 PreQ(const Skeleton& s, int32_t node)
{
    const Axes* a = NodeAxes(s, node);
    return a ? a->m_PreQ : QIdentity();
}

float4 Frame(const Skeleton& s, const SkeletonPose& global, int32_t node) { return Mul(global.m_X.Begin()[node].q, PostQ(s, node)); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Turns a bone in world space and derives its local rotation.
void TurnBone(const Skeleton& s, SkeletonPose& local, SkeletonPose& global, int32_t node, const float3& reference, const float4& frame,
              const float3& axis, const float3& target, float weight)
{
    xform& g = global.m_X.Begin()[node];
    const float4 r = HumanLookAtBoneRotation(g, reference, frame, axis, target, weight);
    // Just this node's global rotation is updated. Bones below it stay stale until the caller runs
    // SkeletonPoseLocalToGlobalChain, and the local rotation comes out right only if the parent's
    // global rotation is current.
    g.q = QNormalize(Mul(r, g.q));
    SkeletonPoseGlobalToLocalRotationChain(s, global, local, node, node);
}

float3 EyeCentre(const Human& human, const SkeletonPose& global)
{
    const int32_t head = Node(human, kHead), left = Node(human, kLeftEye), right = Node(human, kRightEye);
    const xform& h = global.m_X.Begin()[head];
    if (left < 0 || right < 0)
        return h.t;
    // Takes the eyes' local offsets from the reference pose, so eye rotation doesn't move the
    // centre. Without both eyes the head position stands in.
    const xform* ref = human.m_SkeletonPose.Get()->m_X.Begin();
    const float3 mean = (ref[left].t + ref[right].t) * 0.5f;
    return h.t + Rotate(h.q, Scale(h.s, mean));
}

// Per goal the limb it bends and the stretch it may take; the end bone is
// the one a rotation goal sets.
struct GoalLimb
{
    int top, mid, end;
    float Human::*stretch;
};
// Indexed by goal number, so the rows must keep the order left foot, right foot, left hand, right
// hand.
const GoalLimb kHumanGoalLimbTable[kHumanGoalCount] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot, &Human::m_LegStretch},
                                                       {kRightUpperLeg, kRightLowerLeg, kRightFoot, &Human::m_LegStretch},
                                                       {kLeftUpperArm, kLeftLowerArm, kLeftHand, &Human::m_ArmStretch},
                                                       {kRightUpperArm, kRightLowerArm, kRightHand, &Human::m_ArmStretch}};
} // namespace

// Places a point on the current line of sight, which runs along minus axis from reference, as far
// away as the target. The result is the weighted arc about the bone from that point to the target.
float4 HumanLookAtBoneRotation(const xform& bone, const float3& reference, const float4& frame, const float3& axis, const float3& target, float weight)
{
    const float dist = Length(target - reference);
    const float3 look = reference - Rotate(frame, axis) * dist;
    const float3 a = look - bone.t, b = target - bone.t;
    const float3 c = Cross(a, b);
    // Cross product plus dot and length product gives the half-angle quaternion without
    // trigonometry. A target lying on the bone gives all zeros, which QNormalize turns into
    // identity.
    const float4 arc = QNormalize(Q(c.x, c.y, c.z, Dot(a, b) + std::sqrt(Dot(a, a) * Dot(b, b))));
    // Scaling the vector part scales the tangent of the half angle, not the angle: a 90 degree arc
    // at weight 0.5 becomes 2 * atan(0.5), about 53 degrees.
    return QNormalize(Q(weight * arc.x, weight * arc.y, weight * arc.z, arc.w));
}

void HumanLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& s = *human.m_Skeleton.Get();
    const float c = Clamp01(pose.m_LookAtWeight.x), bw = Clamp01(pose.m_LookAtWeight.y), hw = Clamp01(pose.m_LookAtWeight.z),
                ew = Clamp01(pose.m_LookAtWeight.w);
    const int32_t spine = Node(human, kSpine), chest = Node(human, kChest), upper = Node(human, kUpperChest), neck = Node(human, kNeck),
                  head = Node(human, kHead);
    if (spine < 0 || head < 0)
        return;
    float3 target = pose.m_LookAtPosition;
    const float3 up = V(0, 1, 0);
    if (c > 0)
    {
        const float3 centre = EyeCentre(human, global);
        const float4 F = Frame(s, global, head);
        const float3 d = target - centre;
        // The point straight ahead of the head, along minus Y of its frame, at the target's
        // distance.
        const float3 f = Rotate(F, V(0, -Length(d), 0));
        const float3 x = Cross(f, d);
        float4 g = QNormalize(QNormalize(Q(x.x, x.y, x.z, Dot(f, d) + std::sqrt(Dot(f, f) * Dot(d, d)))));
        if (g.w < 0)
            g = QScale(g, -1);
        // Cosine of half the permitted turn. At c = 0.5 this is cos(45) = 0.707, so targets up to
        // 90 degrees off pass unchanged.
        const float h = std::cos((1 - c) * 180 * 0.017453292f * 0.5f);
        if (h > g.w)
        {
            // Past the limit the turn shrinks again: at g.w = h, k is 0 and nothing changes, while
            // for a target almost behind, g.w near 0, k nears 1 and the target swings back to
            // straight ahead.
            const float k = (h - g.w) / h;
            g = Q((1 - k) * g.x, (1 - k) * g.y, (1 - k) * g.z, h + (1 - h) * k);
        }
        const float3 u = V(g.x, g.y, g.z);
        target = centre + f + Cross(u, f) * (2 * g.w) + Cross(u, Cross(u, f)) * 2;
    }
    if (bw > 0)
    {
        // Each spine bone turns by part of the error that is left, and the last mapped one uses
        // the full weight. With bw = 1 and all three present: half, half of the rest, then the
        // remainder. The chain is refreshed between turns so that each measures from the moved
        // head.
        TurnBone(s, local, global, spine, global.m_X.Begin()[head].t, Frame(s, global, head), up, target, chest >= 0 ? bw * 0.5f : bw);
        if (chest >= 0)
        {
            SkeletonPoseLocalToGlobalChain(s, local, global, head, spine);
            TurnBone(s, local, global, chest, global.m_X.Begin()[head].t, Frame(s, global, head), up, target, upper >= 0 ? bw * 0.5f : bw);
            if (upper >= 0)
            {
                SkeletonPoseLocalToGlobalChain(s, local, global, head, chest);
                TurnBone(s, local, global, upper, global.m_X.Begin()[head].t, Frame(s, global, head), up, target, bw);
            }
        }
    }
    if (hw > 0)
    {
        SkeletonPoseLocalToGlobalChain(s, local, global, head, spine);
        if (neck >= 0)
            TurnBone(s, local, global, neck, EyeCentre(human, global), Frame(s, global, head), up, target, hw * 0.5f);
        // Turning the head also moves the eye centre it aims from, so the turn is repeated from
        // the refreshed pose. At hw = 0.5 each round has weight 0.25.
        for (int i = 0; i < 3; ++i)
        {
            TurnBone(s, local, global, head, EyeCentre(human, global), Frame(s, global, head), up, target, hw * hw);
            SkeletonPoseLocalToGlobalChain(s, local, global, head, head);
        }
    }
    if (ew > 0)
        for (int bone : {kLeftEye, kRightEye})
        {
            const int32_t eye = Node(human, bone);
            if (eye < 0)
                continue;
            SkeletonPoseLocalToGlobalChain(s, local, global, eye, spine);
            // Eyes look along plus X of their frame, hence the axis of minus X, and each one aims
            // from its own position.
            TurnBone(s, local, global, eye, global.m_X.Begin()[eye].t, Frame(s, global, eye), V(-1, 0, 0), target, ew);
        }
}

float3 HumanGetHintPosition(const Human& human, const SkeletonPose& global, int goal)
{
    const Skeleton& s = *human.m_Skeleton.Get();
    const float3 mid = global.m_X.Begin()[Node(human, kHumanGoalLimbTable[goal].mid)].t;
    if (goal >= kLeftHandGoal)
        return mid;
    const float4 frame = Frame(s, global, Node(human, kHumanGoalLimbTable[goal].end));
    // Legs get a point in front of the joint, a quarter of the human scale along minus Y of the
    // foot's frame; arms return the joint itself. The global pose must be current.
    return mid - Rotate(frame, V(0, 1, 0)) * (0.25f * human.m_Scale);
}

// Shifts the end bone's twist about its x axis into the mid bone while the end bone keeps its
// rotation relative to the mid bone's parent.
void HumanTransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int midBone, int endBone, int iterations, float minTwist)
{
    if (iterations < 1)
        return;
    const Skeleton& s = *human.m_Skeleton.Get();
    const int32_t M = Node(human, midBone), E = Node(human, endBone);
    const int32_t P = s.m_Node.Begin()[M].m_ParentId;
    if (P < 0)
        return;
    xform* l = local.m_X.Begin();
    xform* sc = scratch.m_X.Begin();
    // With the parent at identity the scratch rotations below are relative to it, so no ancestors
    // need computing.
    sc[P].q = QIdentity();
    SkeletonPoseLocalToGlobalRotationChain(s, local, scratch, E, M);
    const float4 h = sc[E].q;
    const float4 saved = l[M].q;
    float prev = 360;
    for (int i = 0; i < iterations; ++i)
    {
        // The end rotation in its own axes. Dividing by w gives half-angle tangents, so U.x = 1
        // means a twist of 90 degrees.
        const float4 R = QNormalize(Mul(Mul(Conj(PreQ(s, E)), l[E].q), PostQ(s, E)));
        const float w = std::fabs(R.w) < 1e-6f ? 1e-6f : R.w;
        const float3 U = V(R.x / w, R.y / w, R.z / w);
        const float a = std::fabs(2 * std::atan(U.x) * 57.29578f);
        // Stops when little twist is left, or from the third round on when the last round made it
        // larger.
        if (a < minTwist || (i >= 2 && a > prev))
            break;
        if (i == 0)
        {
            // The first round starts from both bones' zero pose, where the rotation in axes space
            // is identity.
            l[M].q = QNormalize(Mul(PreQ(s, M), Conj(PostQ(s, M))));
            l[E].q = QNormalize(Mul(PreQ(s, E), Conj(PostQ(s, E))));
            SkeletonPoseLocalToGlobalRotationChain(s, local, scratch, E, M);
        }
        else
        {
            const float d = 1 + U.x * U.x;
            // The swing left after taking the twist out of swing times twist; x is 0 by
            // construction.
            const float4 swing = QNormalize(Q(0, (U.y - U.x * U.z) / d, (U.z + U.x * U.y) / d, 1));
            l[E].q = QNormalize(Mul(Mul(PreQ(s, E), swing), Conj(PostQ(s, E))));
            SkeletonPoseLocalToGlobalRotationChain(s, local, scratch, E, E);
        }
        const float4 v = sc[E].q;
        // Turns the mid bone so that the untwisted end would land on h. The end is then set to h
        // itself and its local rotation derived, which absorbs whatever the mid bone didn't take.
        l[M].q = QNormalize(Mul(Mul(h, Conj(v)), l[M].q));
        l[M].q = SkeletonAlign(s, saved, l[M].q, M);
        SkeletonPoseLocalToGlobalRotationChain(s, local, scratch, E, M);
        sc[E].q = h;
        SkeletonPoseGlobalToLocalRotationChain(s, scratch, local, E, E);
        prev = a;
    }
}

void HumanSetGoalRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& s = *human.m_Skeleton.Get();
    const int32_t end = Node(human, kHumanGoalLimbTable[goal].end);
    const int32_t parent = s.m_Node.Begin()[end].m_ParentId;
    // Needs the parent's current global rotation. The global pose isn't updated here, so the
    // caller recomputes the chain before reading it again.
    local.m_X.Begin()[end].q = QNormalize(Mul(Conj(global.m_X.Begin()[parent].q), rotation));
    HumanTransferEndTwist(human, local, scratch, kHumanGoalLimbTable[goal].mid, kHumanGoalLimbTable[goal].end, 1, 0.05f);
}

bool HumanPoseNeedsIK(const HumanPose& pose)
{
    const float4& l = pose.m_LookAtWeight;
    if (l.x > 0 || l.y > 0 || l.z > 0 || l.w > 0)
        return true;
    for (const HumanGoal& g : pose.m_GoalArray)
        if (g.m_WeightT > 0 || g.m_WeightR > 0 || g.m_HintWeightT > 0)
            return true;
    return false;
}

void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& s = *human.m_Skeleton.Get();
    const int32_t hips = Node(human, kHips);
    HumanLookAt(human, pose, local, global);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const int32_t top = Node(human, kHumanGoalLimbTable[g].top), mid = Node(human, kHumanGoalLimbTable[g].mid), end = Node(human, kHumanGoalLimbTable[g].end);
        if (goal.m_WeightT > 0)
        {
            const float wT = std::min(goal.m_WeightT, 1.0f);
            SkeletonPoseLocalToGlobalChain(s, local, global, end, hips);
            const float3 p = global.m_X.Begin()[end].t;
            // The stretch aims at a point part of the way: a goal 0.4 away at weight 0.5 asks for
            // 0.2. The two-bone solve below gets the full goal and applies the weight itself.
            const float3 target = p + (goal.m_X.t - p) * wT;
            const float stretch = wT * (human.*kHumanGoalLimbTable[g].stretch);
            SkeletonLimbStretch(s, top, mid, end, target, stretch, local, global);
            SkeletonPoseLocalToGlobalChain(s, local, global, end, top);
            SkeletonTwoBoneIK(s, top, mid, end, goal.m_X.t, wT, local, global);
        }
        if (goal.m_HintWeightT > 0)
        {
            SkeletonPoseLocalToGlobalChain(s, local, global, end, top);
            SkeletonPointToHint(s, top, mid, end, goal.m_HintT, std::min(goal.m_HintWeightT, 1.0f), 0.05f, local, global);
        }
    }
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (!(goal.m_WeightR > 0))
            continue;
        const float wR = std::min(goal.m_WeightR, 1.0f);
        const int32_t end = Node(human, kHumanGoalLimbTable[g].end);
        SkeletonPoseLocalToGlobalChain(s, local, global, end, hips);
        const float4 post = PostQ(s, end);
        const float4 current = QNormalize(Mul(global.m_X.Begin()[end].q, post));
        // Picks the sign nearest to the current rotation so that the blend takes the short way
        // round.
        const float4 wanted = QAlign(current, goal.m_X.q);
        const float4 blend = QNormalize(QAdd(current, QScale(QAdd(wanted, QScale(current, -1)), wR)));
        // Goal rotations are given in the end bone's axes frame, so the post rotation is taken off
        // before the bone is set.
        HumanSetGoalRotation(human, QNormalize(Mul(blend, Conj(post))), g, local, global, scratch);
    }
}
} // namespace kinetra
