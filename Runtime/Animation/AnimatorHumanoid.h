#pragma once
// What an Animator keeps to play a humanoid avatar: which evaluated float
// values carry the 200 animator channels, the transform of each avatar node,
// and the human pose and skeleton poses it works in, all made when it binds
// so that a frame allocates nothing. Each frame the channels become a human
// pose, the pose is retargeted onto the avatar's human skeleton, its limb
// twists are spread and the result is written to the avatar's transforms.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/ClipMuscle.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Containers/DynamicArray.h"

class Transform;
namespace orvane::memory { class Allocator; }

namespace kinetra
{
namespace memory = ::orvane::memory;
struct ValueArray;
struct ValueArrayConstant;
struct RootMotionRecord;

struct AnimatorHumanBindings
{
    const AvatarConstant* avatar = nullptr;
    int32_t channelIndex[200];
    // The transform of each avatar node (node 0 is the animator's own).
    dynamic_array<Transform*> nodeTransforms{kMemAnimation};
    // Their local transforms when the animator bound them.
    dynamic_array<xform> defaultPose{kMemAnimation};
    // The avatar steps' records, made from the avatar. The avatar is
    // evaluated in world space: the animator hands its body transform to
    // the state before each step; the output's human pose is the retargeted
    // one, with root and goals in world space, on which the IK callbacks set
    // goals and look-at. The output carries its motion record; its skeleton
    // pose is the avatar pose written to the transforms.
    AvatarState* state = nullptr;
    AvatarEvalInput* input = nullptr;
    AvatarEvalOutput* output = nullptr;
    AvatarScratch* scratch = nullptr;
    // The avatar skeleton's global pose, for placing the human root.
    SkeletonPose* avatarGlobal = nullptr;
    bool evaluated = false;
};

// Null without memory. `findTransform` gives the transform of a path hash.
// With `valuesOnly` (a transform hierarchy to write to) the output has no
// global pose; without it the output's global pose is the animator's
// skeleton pose for its exposed transforms and skinned meshes.
AnimatorHumanBindings* CreateAnimatorHumanBindings(const AvatarConstant& avatar, const ValueArrayConstant& values,
                                                   Transform* (*findTransform)(void* context, uint32_t pathHash), void* context, bool valuesOnly,
                                                   memory::Allocator& allocator);
void DestroyAnimatorHumanBindings(AnimatorHumanBindings* bindings, memory::Allocator& allocator);
// Retargets the evaluated pose onto the human skeleton and clears the IK
// weights (runs in the evaluation job): the mixed human pose of the layers
// when there is one, else the pose the values give. With `body` the pose's root is
// that body transform (root motion took the rest out) and the goals, which
// clips give relative to the body, follow it. With `base` (the pose of the
// layers that move the body) the body is placed from it and the limbs and
// goals come from the mixed pose.
void EvaluateAnimatorHuman(AnimatorHumanBindings& bindings, const ValueArray& values, const HumanPose* mixed = nullptr, const xform* body = nullptr,
                           const HumanPose* base = nullptr);
// Corrects the root motion step by the feet pivot (runs in the update job).
void ApplyHumanFeetPivot(AnimatorHumanBindings& bindings, float deltaTime, RootMotionRecord& motion);
// Solves the IK the callbacks asked for, spreads the twists and writes the
// human skeleton into the avatar pose (runs in the IK job).
void SolveAnimatorHuman(AnimatorHumanBindings& bindings);
// Writes the avatar's human nodes below the root to their transforms.
// The first IK pass's pose into the skeleton pose, for the transforms the
// "OnAnimatorIK" scripts read before the solve.
void PoseAnimatorHumanBeforeIK(AnimatorHumanBindings& bindings);
// `keepEvaluated`: a write before the IK solve, which writes again after it.
void WriteAnimatorHuman(AnimatorHumanBindings& bindings, uint64_t changeMask, bool keepEvaluated = false);
// Puts the bone transforms back where they stood when the animator bound.
void WriteAnimatorHumanDefaults(AnimatorHumanBindings& bindings, uint64_t changeMask);
// Forgets a destroyed transform.
void ForgetAnimatorHumanTransform(AnimatorHumanBindings& bindings, const Transform* transform);
} // namespace kinetra
