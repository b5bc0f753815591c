// The operations that combine human poses: masked copies and resets,
// composition and difference, scaling toward the identity, the left-right
// mirror, weighted mixes and masked blends. None touches the look-at, the
// goal weights and hints, or the hands' grab and override values.

#include <algorithm>
#include <utility>

#include "Runtime/Animation/HumanMath.h"
#include "Runtime/Animation/HumanPose.h"

namespace kinetra
{
using namespace hmath;

namespace
{
// Works through poses part by part: ForEachPart and ForEachPair hand each transform and float to a
// lambda with its mask bit, and every operation except the mirror is built on one of them. A
// weighted mix has a fixed call order: HumanPoseZero, HumanPoseAccumulate for each source, then
// HumanPoseFinishAccumulate with the summed weight. HumanPoseSub produces a difference that
// HumanPoseAdd or HumanPoseAddAdditiveMasked can lay back onto a base pose. Nothing is remembered
// between calls, so the caller tracks the weights.
const int kGoalBit = 56, kLeftFingersBit = 60, kRightFingersBit = 61, kTDoFBit = 62;

// Calls f(x, bit) for the root and goal transforms, then v(value, bit) for
// every float of the muscles, fingers and translation degrees of freedom.
template<class Pose, class XF, class VF>
void ForEachPart(Pose& p, XF xf, VF vf)
{
    xf(p.m_RootX, 0);
    for (int g = 0; g < kHumanGoalCount; ++g)
        xf(p.m_GoalArray[g].m_X, kGoalBit + g);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        vf(p.m_DoFArray[i], 1 + i);
    // All 20 floats of a hand carry the same bit, so a mask takes or leaves a hand's fingers as a
    // whole.
    for (int i = 0; i < kHumanFingerMuscleCount; ++i)
        vf(p.m_LeftHandPose.m_DoFArray[i], kLeftFingersBit);
    for (int i = 0; i < kHumanFingerMuscleCount; ++i)
        vf(p.m_RightHandPose.m_DoFArray[i], kRightFingersBit);
    for (int j = 0; j < kHumanTDoFCount; ++j)
    {
        // One bit covers the three axes of a slot: slot 5, the left upper leg, is bit 67 for x, y
        // and z.
        vf(p.m_TDoFArray[j].x, kTDoFBit + j);
        vf(p.m_TDoFArray[j].y, kTDoFBit + j);
        vf(p.m_TDoFArray[j].z, kTDoFBit + j);
    }
}

// The same walk over two poses side by side.
template<class XF, class VF>
void ForEachPair(HumanPose& d, const HumanPose& s, XF xf, VF vf)
{
    xf(d.m_RootX, s.m_RootX, 0);
    for (int g = 0; g < kHumanGoalCount; ++g)
        xf(d.m_GoalArray[g].m_X, s.m_GoalArray[g].m_X, kGoalBit + g);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        vf(d.m_DoFArray[i], s.m_DoFArray[i], 1 + i);
    for (int i = 0; i < kHumanFingerMuscleCount; ++i)
        vf(d.m_LeftHandPose.m_DoFArray[i], s.m_LeftHandPose.m_DoFArray[i], kLeftFingersBit);
    for (int i = 0; i < kHumanFingerMuscleCount; ++i)
        vf(d.m_RightHandPose.m_DoFArray[i], s.m_RightHandPose.m_DoFArray[i], kRightFingersBit);
    for (int j = 0; j < kHumanTDoFCount; ++j)
    {
        vf(d.m_TDoFArray[j].x, s.m_TDoFArray[j].x, kTDoFBit + j);
        vf(d.m_TDoFArray[j].y, s.m_TDoFArray[j].y, kTDoFBit + j);
        vf(d.m_TDoFArray[j].z, s.m_TDoFArray[j].z, kTDoFBit + j);
    }
}

bool IsFull(const HumanPoseMask& m)
{
    const HumanPoseMask f = FullHumanPoseMask();
    return m.word0 == f.word0 && m.word1 == f.word1 && m.word2 == f.word2;
}

float4 ScaledRotation(const float4& q, float w) { return QNormalize(Q(w * q.x, w * q.y, w * q.z, q.w)); }

// Muscles 0-20: +1 for front-back, nod, down-up and jaw close, -1 for the
// left-right, tilt, turn, twist and in-out muscles.
const float kMirrorSign[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
} // namespace

// The rotations start at zero, not identity, because HumanPoseAccumulate sums quaternions and an
// identity start would pull the mix toward no rotation. The scale starts at 1 since accumulation
// never writes it.
void HumanPoseZero(HumanPose& pose)
{
    ForEachPart(
        pose, [](xform& x, int) { x = X(V(0, 0, 0), Q(0, 0, 0, 0), V(1, 1, 1)); }, [](float& v, int) { v = 0; });
}

// The mask names the parts to keep; it is the parts outside it that are reset.
void HumanPoseResetMasked(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachPart(
        pose,
        [&](xform& x, int bit) {
            if (!HumanPoseMaskHas(mask, bit))
                x = xform();
        },
        [&](float& v, int bit) {
            if (!HumanPoseMaskHas(mask, bit))
                v = 0;
        });
}

// Unlike HumanPoseBlendMasked, which leaves parts outside the mask as they are, this overwrites
// them with identity or 0, so dst's earlier values never survive in the walked parts.
void HumanPoseCopyMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask)
{
    if (IsFull(mask))
    {
        HumanPoseCopy(dst, src, false);
        return;
    }
    ForEachPair(
        dst, src, [&](xform& d, const xform& s, int bit) { d = HumanPoseMaskHas(mask, bit) ? s : xform(); },
        [&](float& d, float s, int bit) { d = HumanPoseMaskHas(mask, bit) ? s : 0.0f; });
}

void HumanPoseAdd(HumanPose& dst, const HumanPose& a, const HumanPose& b)
{
    // The result is built in a local copy, so dst may be the same object as a or b.
    HumanPose r = a;
    // Composition depends on order for the transforms: b is applied in the frame of a.
    ForEachPair(
        r, b, [](xform& d, const xform& s, int) { d = Compose(d, s); }, [](float& d, float s, int) { d += s; });
    HumanPoseCopy(dst, r, false);
}

void HumanPoseSub(HumanPose& dst, const HumanPose& a, const HumanPose& b)
{
    HumanPose r = a;
    ForEachPair(
        r, b,
        [](xform& d, const xform& s, int) {
            // Expresses a in the frame of b, so adding the result back onto b restores a for unit
            // scales. With b at x = 1 turned 90 degrees about y and a at x = 3, the offset (2, 0,
            // 0) becomes (0, 0, 2).
            const float4 c = Conj(s.q);
            d = X(Rotate(c, d.t - s.t), Mul(c, d.q), V(1, 1, 1));
        },
        [](float& d, float s, int) { d -= s; });
    HumanPoseCopy(dst, r, false);
}

void HumanPoseScale(HumanPose& dst, const HumanPose& src, float w)
{
    HumanPose r = src;
    ForEachPart(
        r, [&](xform& x, int) { x = X(x.t * w, ScaledRotation(x.q, w), V(1, 1, 1)); }, [&](float& v, int) { v *= w; });
    HumanPoseCopy(dst, r, false);
}

void HumanPoseMirror(HumanPose& pose)
{
    // Muscles 0-20 belong to the trunk and head and have no swap below, so their sideways values
    // change sign instead.
    for (int i = 0; i < 21; ++i)
        pose.m_DoFArray[i] *= kMirrorSign[i];
    // Left leg muscles 21-28 trade places with right leg 29-36, then left arm 37-45 with right arm
    // 46-54. No sign changes, because in-out and twist are named relative to each limb. These
    // ranges must follow the muscle order in HumanTables.cpp.
    std::swap_ranges(pose.m_DoFArray + 21, pose.m_DoFArray + 29, pose.m_DoFArray + 29);
    std::swap_ranges(pose.m_DoFArray + 37, pose.m_DoFArray + 46, pose.m_DoFArray + 46);
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    auto mirror = [](xform& x) {
        // Reflection across the x = 0 plane: the position flips in x, and the rotation keeps its x
        // component while y and z change sign.
        x.t.x = -x.t.x;
        x.q = Q(x.q.x, -x.q.y, -x.q.z, x.q.w);
    };
    mirror(pose.m_RootX);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        mirror(x);
        // A half turn about the goal's own up axis (feet) or forward axis
        // (hands) keeps it facing the way the limb points.
        x.q = QNormalize(Mul(x.q, g < 2 ? Q(0, 1, 0, 0) : Q(0, 0, 1, 0)));
    }
    std::swap_ranges(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kHumanFingerMuscleCount, pose.m_RightHandPose.m_DoFArray);
    for (int j = 0; j < kHumanTDoFCount; ++j)
        pose.m_TDoFArray[j].x = -pose.m_TDoFArray[j].x;
    // Slots 13-16 and 17-20 are the left and right arms, 5-8 and 9-12 the left and right legs, as
    // listed in kTDoFBones. Trunk slots 0-4 only have x negated.
    std::swap_ranges(pose.m_TDoFArray + 13, pose.m_TDoFArray + 17, pose.m_TDoFArray + 17);
    std::swap_ranges(pose.m_TDoFArray + 5, pose.m_TDoFArray + 9, pose.m_TDoFArray + 9);
}

void HumanPoseAccumulate(HumanPose& acc, const HumanPose& src, float w)
{
    ForEachPair(
        acc, src,
        [&](xform& d, const xform& s, int) {
            d.t = d.t + s.t * w;
            // q and -q are the same rotation, so the source is aligned to the running sum first;
            // otherwise the two could cancel.
            d.q = QAdd(d.q, QScale(QAlign(d.q, s.q), w));
        },
        [&](float& d, float s, int) { d += w * s; });
}

void HumanPoseFinishAccumulate(HumanPose& acc, float totalWeight)
{
    // Weight short of 1 is filled with identity rotation: a total of 0.6 adds 0.4 to w before
    // normalizing. Translations and floats need no such step, since their missing share is already
    // zero.
    const float r = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    ForEachPart(
        acc, [&](xform& x, int) { x.q = QNormalize(QAdd(x.q, Q(0, 0, 0, r))); }, [](float&, int) {});
}

void HumanPoseBlendMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float w)
{
    // Written as a negated test so that a NaN weight also leaves dst untouched.
    if (!(w > 0))
        return;
    // From weight 1 upward the source is copied exactly, so the blend never extrapolates past it.
    const bool copy = w >= 1;
    ForEachPair(
        dst, src,
        [&](xform& d, const xform& s, int bit) {
            if (!HumanPoseMaskHas(mask, bit))
                return;
            if (copy)
            {
                d = s;
                return;
            }
            d.t = d.t + (s.t - d.t) * w;
            // Normalized linear blend, d + (s - d) * w, with s aligned to d to take the shorter
            // way round. A muscle going from 0.2 to 0.6 at w = 0.25 gives 0.3.
            d.q = QNormalize(QAdd(d.q, QScale(QAdd(QAlign(d.q, s.q), QScale(d.q, -1)), w)));
            d.s = d.s + (s.s - d.s) * w;
        },
        [&](float& d, float s, int bit) {
            if (HumanPoseMaskHas(mask, bit))
                d = copy ? s : (1 - w) * d + w * s;
        });
}

void HumanPoseAddAdditiveMasked(HumanPose& dst, const HumanPose& additive, const HumanPoseMask& mask, float w)
{
    if (!(w > 0))
        return;
    ForEachPair(
        dst, additive,
        [&](xform& d, const xform& a, int bit) {
            if (!HumanPoseMaskHas(mask, bit))
                return;
            // The translation must be added before the rotation is updated, because the offset is
            // expressed in the base pose's own frame. Weights above 1 are not capped here, so they
            // exaggerate the additive.
            d.t = d.t + Rotate(d.q, Scale(d.s, a.t * w));
            d.q = Mul(d.q, ScaledRotation(a.q, w));
        },
        [&](float& d, float a, int bit) {
            if (HumanPoseMaskHas(mask, bit))
                d += w * a;
        });
}
} // namespace kinetra
