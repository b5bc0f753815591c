/*
 * Carries a human pose from animation channels to an avatar's skeleton. Channel values fill a
 * HumanPose; HumanPoseToSkeletonPose turns its muscles into bone rotations on the human skeleton
 * and places the hips relative to a body frame found from the mass centre; WriteHumanToAvatarPose
 * then spreads limb twist and copies the bones to avatar nodes. Node 0 of the human pose holds the
 * root and the hips stay relative to it until that last step. Local poses carry the result, while
 * global and scratch poses are overwritten on the way.
 */
#include "Runtime/Animation/HumanPose.h"

#include <algorithm>

#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/SkeletonPoseMaths.h"

namespace kinetra
{
using namespace hmath;

namespace
{
int32_t BoneNode(const Human& human, int bone) { return human.m_HumanBoneIndex[bone]; }

// An unmapped bone reads as the origin, so averages over optional bones must test the mapping
// first or they get pulled toward zero.
float3 NodePosition(const Human& human, const SkeletonPose& global, int bone)
{
    const int32_t node = BoneNode(human, bone);
    return node >= 0 && static_cast<uint32_t>(node) < global.m_X.Size() ? global.m_X.Begin()[node].t : V(0, 0, 0);
}

const Axes* BoneAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t id = skeleton.m_Node.Begin()[node].m_AxesId;
    return id >= 0 && static_cast<uint32_t>(id) < skeleton.m_AxesArray.Size() ? skeleton.m_AxesArray.Begin() + id : nullptr;
}

// Adds to the target rather than replacing it, and clears the source, so folding twice changes
// nothing more.
void MoveMuscle(float* m, int from, int to)
{
    m[to] += m[from];
    m[from] = 0;
}
} // namespace

HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    // The last word has 19 bits, so 32 + 32 + 19 = 83 bits are set in all.
    mask.word2 = 0x7FFFFu;
    return mask;
}

// Bit 70, for example, is bit 6 of word2. Bits from 0 to 95 are valid.
bool HumanPoseMaskHas(const HumanPoseMask& mask, int bit)
{
    const uint32_t word = bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2);
    return (word >> (bit % 32)) & 1u;
}
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask) { return HumanPoseMaskHas(mask, 56); }
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask) { return HumanPoseMaskHas(mask, 57); }

void HandInit(Hand& hand)
{
    // -1 marks a finger bone as unmapped, and HandPoseToSkeletonPose skips it.
    for (int32_t& i : hand.m_HandBoneIndex)
        i = -1;
}

void HandPoseInit(HandPose& pose) { pose = HandPose(); }

void HumanPoseInit(HumanPose& pose) { pose = HumanPose(); }

void HandPoseCopyMuscles(const HandPose& src, HandPose& dst) { std::copy(src.m_DoFArray, src.m_DoFArray + kHumanFingerMuscleCount, dst.m_DoFArray); }

namespace
{
// `read(c, missing)` gives channel c of the 200 animator bindings.
template<class Read>
void HumanPoseFromChannels(Read read, HumanPose& pose)
{
    auto channel = [&](int c) { return read(c, 0.0f); };
    auto position = [&](int c) { return V(channel(c), channel(c + 1), channel(c + 2)); };
    // A missing w reads as 1 while the other parts read as 0, so a rotation without channels
    // becomes identity.
    auto rotation = [&](int c) { return QNormalize(Q(channel(c), channel(c + 1), channel(c + 2), read(c + 3, 1.0f))); };
    pose.m_RootX = X(position(kBindingRootFirst), rotation(kBindingRootFirst + 3), V(1, 1, 1));
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        // Seven channels per goal, three for position and four for rotation: goal 2 starts at
        // offset 14 and its rotation at 17.
        pose.m_GoalArray[g].m_X.t = position(kBindingGoalFirst + 7 * g);
        pose.m_GoalArray[g].m_X.q = rotation(kBindingGoalFirst + 7 * g + 3);
    }
    for (int j = 0; j < kHumanMuscleCount; ++j)
        pose.m_DoFArray[j] = channel(kBindingMuscleFirst + j);
    for (int i = 0; i < kHumanFingerMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = channel(kBindingLeftFingerFirst + i);
        pose.m_RightHandPose.m_DoFArray[i] = channel(kBindingRightFingerFirst + i);
    }
    for (int k = 0; k < kHumanTDoFCount; ++k)
        pose.m_TDoFArray[k] = position(kBindingTDoFFirst + 3 * k);
}
} // namespace

// `index` maps each channel to a slot in `values`; a negative or too large slot counts as missing.
// Goal weights, hints and look-at aren't channels here and keep what the pose already held.
void HumanPoseFromValues(const int32_t* index, const float* values, uint32_t valueCount, HumanPose& pose)
{
    HumanPoseFromChannels(
        [&](int c, float missing) {
            const int32_t i = index[c];
            return i >= 0 && static_cast<uint32_t>(i) < valueCount ? values[i] : missing;
        },
        pose);
}

void HumanPoseFromValuePairs(const int32_t* index, const ValueDelta* pairs, uint32_t pairCount, HumanPose& pose)
{
    HumanPoseFromChannels(
        [&](int c, float missing) {
            const int32_t i = index[c];
            return i >= 0 && static_cast<uint32_t>(i) < pairCount ? pairs[i].m_Start : missing;
        },
        pose);
}

// Unlike HumanPoseInit, this leaves goal weights, hints and look-at settings as they are.
void HumanPoseClear(HumanPose& pose)
{
    pose.m_RootX = xform();
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xform();
    std::fill(pose.m_DoFArray, pose.m_DoFArray + kHumanMuscleCount, 0.0f);
    std::fill(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHumanFingerMuscleCount, 0.0f);
    std::fill(pose.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray + kHumanFingerMuscleCount, 0.0f);
    std::fill(pose.m_TDoFArray, pose.m_TDoFArray + kHumanTDoFCount, V(0, 0, 0));
}

// With skipTransforms the destination keeps its root and goals, which HumanPoseToSkeletonPose
// relies on once it has moved them into avatar space. Weights aren't copied in either case.
void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool skipTransforms)
{
    if (!skipTransforms)
    {
        dst.m_RootX = src.m_RootX;
        for (int g = 0; g < kHumanGoalCount; ++g)
            dst.m_GoalArray[g].m_X = src.m_GoalArray[g].m_X;
    }
    std::copy(src.m_DoFArray, src.m_DoFArray + kHumanMuscleCount, dst.m_DoFArray);
    HandPoseCopyMuscles(src.m_LeftHandPose, dst.m_LeftHandPose);
    HandPoseCopyMuscles(src.m_RightHandPose, dst.m_RightHandPose);
    std::copy(src.m_TDoFArray, src.m_TDoFArray + kHumanTDoFCount, dst.m_TDoFArray);
}

void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& skeletonPose)
{
    for (int f = 0; f < 5; ++f)
        for (int p = 0; p < 3; ++p)
        {
            const int32_t node = hand.m_HandBoneIndex[f * 3 + p];
            if (node < 0 || static_cast<uint32_t>(node) >= skeletonPose.m_X.Size())
                continue;
            // Four muscles drive three bones: the first bone takes two, the others one each.
            // Finger 2, second bone is bone slot 7 and reads muscle 8 + 2 = 10.
            const float* m = pose.m_DoFArray + f * 4;
            const float3 dof = p == 0 ? V(0, m[1], m[0]) : V(0, 0, m[p + 1]);
            SkeletonSetDoF(skeleton, skeletonPose, dof, node);
        }
}

void HumanSetBoneMuscleRotation(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose, int bone)
{
    const int32_t node = BoneNode(human, bone);
    if (node < 0)
        return;
    auto muscle = [&](int slot) {
        const int32_t m = HumanBoneMuscle(bone, slot);
        return m >= 0 ? pose.m_DoFArray[m] : 0.0f;
    };
    // Slots run opposite to the axes: slot 2 is x, slot 1 is y, slot 0 is z. An axis without a
    // muscle stays at 0.
    const float3 dof = V(muscle(2), muscle(1), bone == kHips ? 0.0f : muscle(0));
    SkeletonSetDoF(*human.m_Skeleton.Get(), skeletonPose, dof, node);
}

void HumanSetMuscleRotations(const Human& human, const HumanPose& pose, SkeletonPose& skeletonPose)
{
    // Starts at bone 1, so bone 0 keeps the rotation already in the skeleton pose.
    for (int bone = 1; bone < kHumanBoneCount; ++bone)
        HumanSetBoneMuscleRotation(human, pose, skeletonPose, bone);
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    if (human.m_HasLeftHand && human.m_LeftHand.Get())
        HandPoseToSkeletonPose(*human.m_LeftHand.Get(), skeleton, pose.m_LeftHandPose, skeletonPose);
    if (human.m_HasRightHand && human.m_RightHand.Get())
        HandPoseToSkeletonPose(*human.m_RightHand.Get(), skeleton, pose.m_RightHandPose, skeletonPose);
}

// Gives the muscles of unmapped bones to a neighbour so that their motion isn't lost. It edits the
// pose in place, so callers pass a working copy.
void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    if (BoneNode(human, kNeck) < 0)
        for (int i = 0; i < 3; ++i)
            MoveMuscle(m, 9 + i, 12 + i);
    // Must come before the chest fold. With upper chest 0.4, chest 0.2 and spine 0.1 and both
    // chest bones missing, the chest first becomes 0.4 and the spine then 0.5; in the other order
    // the upper chest's share would be stuck on the missing chest.
    if (BoneNode(human, kUpperChest) < 0)
        for (int i = 0; i < 3; ++i)
        {
            m[3 + i] += 0.5f * m[6 + i];
            m[6 + i] = 0;
        }
    if (BoneNode(human, kChest) < 0)
        for (int i = 0; i < 3; ++i)
            MoveMuscle(m, 3 + i, i);
    if (BoneNode(human, kLeftShoulder) < 0)
    {
        // Just a fraction carries over: a shoulder value of 1 in slot 37 adds 0.15 to slot 39. The
        // right side does the same nine slots higher.
        m[39] += 0.15f * m[37];
        m[40] += 0.28125f * m[38];
        m[37] = m[38] = 0;
    }
    if (BoneNode(human, kRightShoulder) < 0)
    {
        m[48] += 0.15f * m[46];
        m[49] += 0.28125f * m[47];
        m[46] = m[47] = 0;
    }
}

// Estimates where a bone's mass sits, mostly as the mean of nearby joints. The weights in each
// case add up to 1, so moving the whole body moves the point by the same amount.
float3 HumanGetBoneMassPoint(const Human& human, const SkeletonPose& g, int bone)
{
    auto P = [&](int b) { return NodePosition(human, g, b); };
    auto mapped = [&](int b) { return BoneNode(human, b) >= 0; };
    const float third = 0.33333334f;
    switch (bone)
    {
        case kHips: return (P(1) + P(2) + P(7)) * third;
        case kLeftUpperLeg: return (P(1) + P(3)) * 0.5f;
        case kRightUpperLeg: return (P(2) + P(4)) * 0.5f;
        case kLeftLowerLeg: return (P(3) + P(5)) * 0.5f;
        case kRightLowerLeg: return (P(4) + P(6)) * 0.5f;
        // Without a chest the spine stands for the whole trunk, so the point moves up toward the
        // upper arms.
        case kSpine: return mapped(kChest) ? (P(7) + P(8)) * 0.5f : P(7) * 0.1f + (P(14) + P(15)) * 0.45f;
        case kChest:
            if (mapped(kUpperChest))
                return (P(8) + P(9)) * 0.5f;
            if (mapped(kNeck) && mapped(kLeftShoulder) && mapped(kRightShoulder))
                return (P(8) + P(10) + P(12) + P(13)) * 0.25f;
            return (P(8) + P(14) + P(15)) * third;
        case kUpperChest:
            if (mapped(kNeck) && mapped(kLeftShoulder) && mapped(kRightShoulder))
                return (P(9) + P(10) + P(12) + P(13)) * 0.25f;
            return (P(9) + P(14) + P(15)) * third;
        case kNeck: return (P(10) + P(11)) * 0.5f;
        case kLeftShoulder: return (P(12) + P(14)) * 0.5f;
        case kRightShoulder: return (P(13) + P(15)) * 0.5f;
        case kLeftUpperArm: return (P(14) + P(16)) * 0.5f;
        case kRightUpperArm: return (P(15) + P(17)) * 0.5f;
        case kLeftLowerArm: return (P(14) + P(18)) * 0.5f;
        case kRightLowerArm: return (P(17) + P(19)) * 0.5f;
        default: return P(bone);
    }
}

float4 HumanGetBodyRotation(const Human& human, const SkeletonPose& g)
{
    auto P = [&](int b) { return NodePosition(human, g, b); };
    // Up runs from the middle of the upper legs to the middle of the upper arms, and right
    // averages the leg and arm lines, so twisting the shoulders against the hips turns the body by
    // part of the twist.
    const float3 up = Normalize((P(14) + P(15)) * 0.5f - (P(1) + P(2)) * 0.5f);
    const float3 right = Normalize((P(2) - P(1)) + (P(15) - P(14)));
    const float3 Z = Cross(right, up);
    // Crossing again makes the x axis perpendicular to up, which the averaged right vector need
    // not be.
    const float3 Xa = Cross(up, Z);
    const float3 Y = up;
    const float m00 = Xa.x, m10 = Xa.y, m20 = Xa.z, m01 = Y.x, m11 = Y.y, m21 = Y.z, m02 = Z.x, m12 = Z.y, m22 = Z.z;
    float4 f;
    // Picks the form whose leading term is large, so normalising never divides by something near
    // zero. For a half turn about y (m00 = -1, m11 = 1, m22 = -1) the third form gives (0, 4, 0,
    // 0), which normalises to (0, 1, 0, 0).
    if (m00 >= 0 && m11 + m22 >= 0)
        f = Q(m21 - m12, m02 - m20, m10 - m01, 1 + m00 + m11 + m22);
    else if (m00 >= 0)
        f = Q(1 + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12);
    else if (m11 >= m22)
        f = Q(m10 + m01, 1 - m00 + m11 - m22, m21 + m12, m02 - m20);
    else
        f = Q(m02 + m20, m21 + m12, 1 - m00 - m11 + m22, m10 - m01);
    // Takes off the human's own root rotation, so a body frame equal to it comes out as identity.
    return QNormalize(Mul(QNormalize(f), Conj(human.m_RootX.q)));
}

xform HumanGetCenterOfMass(const Human& human, const SkeletonPose& g)
{
    float3 sum = V(0, 0, 0);
    float mass = 0;
    for (int b = 0; b < kHumanBoneCount; ++b)
        if (BoneNode(human, b) >= 0)
        {
            // The sum is later divided by the mass gathered here, so unmapped bones neither pull
            // the centre nor dilute it.
            sum = sum + HumanGetBoneMassPoint(human, g, b) * human.m_HumanBoneMass[b];
            mass += human.m_HumanBoneMass[b];
        }
    // A human without a mapped bone has no mass: its centre is the origin,
    // not a division by zero that would carry non-finite values into the pose.
    const float3 t = mass > 0 ? sum * (1.0f / mass) : V(0, 0, 0);
    return X(t, HumanGetBodyRotation(human, g), V(1, 1, 1));
}

void HumanApplyTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    for (int j = 0; j < kHumanTDoFCount; ++j)
    {
        const int k = HumanTDoFBone(j);
        const int p = HumanExtendedBoneParent(k);
        if (p < 0 || BoneNode(human, k) < 0 || BoneNode(human, p) < 0)
            continue;
        const int32_t a = BoneNode(human, k), b = BoneNode(human, p);
        const int32_t bParent = skeleton.m_Node.Begin()[b].m_ParentId;
        if (bParent < 0)
            continue;
        // Works in the space of the parent of b, since just a local result is needed. This
        // overwrites entries of globalPose, so the caller must rebuild it before reading world
        // positions.
        globalPose.m_X.Begin()[bParent] = xform();
        SkeletonPoseLocalToGlobalChain(skeleton, localPose, globalPose, a, b);
        const xform& gb = globalPose.m_X.Begin()[b];
        const Axes* axes = BoneAxes(skeleton, b);
        const float4 frame = QNormalize(Mul(gb.q, axes ? axes->m_PostQ : QIdentity()));
        // The offset is given in the parent bone's axes frame, in units of the human scale.
        const float3 offset = Rotate(frame, Scale(gb.s, pose.m_TDoFArray[j] * human.m_Scale));
        globalPose.m_X.Begin()[a].t = globalPose.m_X.Begin()[a].t + offset;
        SkeletonPoseGlobalToLocalChain(skeleton, globalPose, localPose, a, a);
    }
}

namespace
{
void SetBodyFromMuscles(const Human& human, HumanPose& work, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    // Fold first, or muscles of missing bones would be dropped when rotations are set.
    // Translations come last because their directions depend on those rotations.
    HumanFoldMissingBoneMuscles(human, work);
    HumanSetMuscleRotations(human, work, localPose);
    if (human.m_HasTDoF)
        HumanApplyTranslationDoF(human, work, localPose, globalPose);
}
} // namespace

// Needs mapped hips, as their index is used unchecked. On return globalPose doesn't match
// localPose and must be recomputed before use, for instance before HumanSolveIK.
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goalPose, const xform& avatarX, HumanPose& work,
                             SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const float s = human.m_Scale;
    HumanPoseCopy(work, pose, false);
    xform root = pose.m_RootX;
    // Pose translations are in units of the human scale: a height of 1 with scale 0.9 becomes 0.9
    // before avatarX is applied.
    root.t = root.t * s;
    work.m_RootX = Compose(avatarX, root);
    const HumanPose& goals = goalPose ? *goalPose : pose;
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        xform goal = goals.m_GoalArray[g].m_X;
        goal.t = goal.t * s;
        goal = Compose(avatarX, goal);
        if (g == kLeftFootGoal || g == kRightFootGoal)
        {
            const int32_t foot = BoneNode(human, g == kLeftFootGoal ? kLeftFoot : kRightFoot);
            const Axes* axes = foot >= 0 ? BoneAxes(skeleton, foot) : nullptr;
            const float length = axes ? axes->m_Length : 0.0f;
            // Steps back from the foot goal along its x axis by the foot's axes length, so the
            // goal then refers to the foot bone itself. Without axes the length is 0 and the goal
            // stays put.
            goal.t = goal.t - Rotate(goal.q, Scale(Scale(avatarX.s, goals.m_GoalArray[g].m_X.s), V(length, 0, 0)));
        }
        work.m_GoalArray[g].m_X = goal;
    }
    SkeletonPoseCopy(*human.m_SkeletonPose.Get(), localPose);
    SetBodyFromMuscles(human, work, localPose, globalPose);
    // A full rebuild, because the translation step leaves globals relative to local parents, and
    // the mass centre needs all bones in one space.
    SkeletonPoseLocalToGlobal(skeleton, localPose, globalPose);
    const xform body = HumanGetCenterOfMass(human, globalPose);
    const int32_t hips = BoneNode(human, kHips);
    const xform& gh = globalPose.m_X.Begin()[hips];
    xform& lh = localPose.m_X.Begin()[hips];
    // Expresses the hips relative to the body frame. With the root written to node 0 below, the
    // mass centre lands on the root position instead of the hips.
    lh.t = Rotate(Conj(body.q), gh.t - body.t);
    lh.q = Mul(Conj(body.q), gh.q);
    lh.s = gh.s;
    if (goalPose)
    {
        // The goal pose's muscles and translations replace the first pose's:
        // start again from the reference so that translations are not added
        // twice.
        const xform hipsPlacement = lh;
        HumanPoseCopy(work, *goalPose, true);
        SkeletonPoseCopy(*human.m_SkeletonPose.Get(), localPose);
        SetBodyFromMuscles(human, work, localPose, globalPose);
        // The reset to the reference pose also overwrote the hips, so the placement computed from
        // the first pose is put back.
        localPose.m_X.Begin()[hips] = hipsPlacement;
    }
    // Written last, since copying the reference pose replaces node 0 as well.
    localPose.m_X.Begin()[0] = work.m_RootX;
}

// Scales the segment's twist about its x axis and lets the child make up the difference, so the
// child's orientation doesn't change. A twist of 0.6 with factor 0.5 leaves 0.3 on the segment.
void HumanScaleSegmentTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int segmentBone, int childBone, float factor)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t S = BoneNode(human, segmentBone), C = BoneNode(human, childBone);
    if (S < 0 || C < 0)
        return;
    const int32_t P = skeleton.m_Node.Begin()[S].m_ParentId;
    if (P < 0)
        return;
    // An identity parent makes the rotations below relative to the segment's parent, which is
    // enough to hold the child in place.
    scratch.m_X.Begin()[P].q = QIdentity();
    SkeletonPoseLocalToGlobalRotationChain(skeleton, local, scratch, C, S);
    const float4 kept = scratch.m_X.Begin()[C].q;
    const float4 before = local.m_X.Begin()[S].q;
    float3 dof = SkeletonGetDoF(skeleton, local, S);
    dof.x *= factor;
    SkeletonSetDoF(skeleton, local, dof, S);
    local.m_X.Begin()[S].q = SkeletonAlign(skeleton, before, local.m_X.Begin()[S].q, S);
    SkeletonPoseLocalToGlobalRotationChain(skeleton, local, scratch, C, S);
    scratch.m_X.Begin()[C].q = kept;
    SkeletonPoseGlobalToLocalRotationChain(skeleton, scratch, local, C, C);
}

void HumanDistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch)
{
    // The lower segment goes before the upper one. Scaling the upper arm pushes its remainder into
    // the lower arm, where it stays; in the other order that remainder would be scaled again and
    // passed on to the hand.
    HumanScaleSegmentTwist(human, local, scratch, kLeftLowerArm, kLeftHand, human.m_ForeArmTwist);
    HumanScaleSegmentTwist(human, local, scratch, kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist);
    HumanScaleSegmentTwist(human, local, scratch, kRightLowerArm, kRightHand, human.m_ForeArmTwist);
    HumanScaleSegmentTwist(human, local, scratch, kRightUpperArm, kRightLowerArm, human.m_ArmTwist);
    HumanScaleSegmentTwist(human, local, scratch, kLeftLowerLeg, kLeftFoot, human.m_LegTwist);
    HumanScaleSegmentTwist(human, local, scratch, kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist);
    HumanScaleSegmentTwist(human, local, scratch, kRightLowerLeg, kRightFoot, human.m_LegTwist);
    HumanScaleSegmentTwist(human, local, scratch, kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist);
}

void WriteHumanToAvatarPose(const AvatarConstant& avatar, const xform& avatarX, SkeletonPose& humanLocal, SkeletonPose& H, SkeletonPose& work,
                            SkeletonPose& A, SkeletonPose& avatarGlobal)
{
    const Human& human = *avatar.m_Human.Get();
    const Skeleton& humanSkeleton = *human.m_Skeleton.Get();
    const Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
    // Works on a copy so that humanLocal keeps its unspread twist.
    SkeletonPoseCopy(humanLocal, H);
    HumanDistributeTwist(human, H, work);
    // Avatar nodes without a human counterpart keep their bind pose.
    if (const SkeletonPose* bind = avatar.m_AvatarSkeletonPose.Get())
        SkeletonPoseCopy(*bind, A);
    if (A.m_X.Size() == 0)
        return;
    A.m_X.Begin()[0] = avatarX;
    // The human root's avatar node; a root the avatar lacks leaves the hips
    // relative to the body frame.
    const uint32_t count = avatar.m_HumanSkeletonIndexArray.Size();
    const int32_t* index = avatar.m_HumanSkeletonIndexArray.Begin();
    const int32_t d = count ? index[0] : -1;
    if (avatarSkeleton && d >= 0 && static_cast<uint32_t>(d) < A.m_X.Size() && H.m_X.Size() > 1)
    {
        xform* h = H.m_X.Begin();
        // Lifts the hips out of the human root's space, then expresses them relative to the avatar
        // node the root maps to, so that they keep their placement when that node differs from the
        // human root.
        h[1] = Compose(h[0], h[1]);
        SkeletonPoseLocalToGlobalChain(*avatarSkeleton, A, avatarGlobal, d, 0);
        const xform rootGlobal = avatarGlobal.m_X.Begin()[d];
        h[1] = InverseCompose(rootGlobal, h[1]);
        // The indexed copy also writes entry 0, so it is given the avatar node's current value and
        // that node stays unchanged.
        h[0] = A.m_X.Begin()[d];
    }
    (void)humanSkeleton;
    SkeletonPoseCopyIndexed(H, A, count, index);
}
} // namespace kinetra
