#pragma once
// The animation module as other subsystems reach it: IAnimation, whose only
// implementation is KinetraAnimation, published through GetIAnimation while
// the module is registered. Modules register their animatable-property
// bindings through it, skinned renderers map bones onto an animator's
// skeleton and wait for its evaluation, and playables make and end their
// property evaluators. The legacy networking reads and writes the states of
// an Animation component through the state network provider.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Animation;
class AnimatedPropertyEvaluator;
class IAnimationPropertyBinding;
class Object;
#include "Runtime/Animation/AnimationClip.h"
struct JobFence;
struct TypeRecord;

class IAnimation
{
public:
    virtual bool MapBonesToAvatarSkeleton(Object* animator, const uint32_t* boneHashes, int count, int16_t* output) = 0;
    virtual void RegisterAnimationBinding(const TypeRecord* type, int customBindingIndex, IAnimationPropertyBinding* binding) = 0;
    virtual JobFence* GetAnimatorJobFence(Object* animator) = 0;
    virtual AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const dynamic_array<FloatCurve>* curves, ScriptingObjectPtr object) = 0;
    virtual void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) = 0;
    virtual ~IAnimation() {}
};

class KinetraAnimation : public IAnimation
{
public:
    bool MapBonesToAvatarSkeleton(Object* animator, const uint32_t* boneHashes, int count, int16_t* output) override;
    void RegisterAnimationBinding(const TypeRecord* type, int customBindingIndex, IAnimationPropertyBinding* binding) override;
    JobFence* GetAnimatorJobFence(Object* animator) override;
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const dynamic_array<FloatCurve>* curves, ScriptingObjectPtr object) override;
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) override;
};

// What the interface needs of an animator and its avatar; installed by the
// animator side, absent until then (bone mapping then fails, fences are null).
struct AnimatorAvatarAccess
{
    bool (*hasTransformHierarchy)(Object* animator) = nullptr;
    Object* (*getAvatar)(Object* animator) = nullptr;
    // The node ids of the avatar's skeleton; false when it has none.
    bool (*getSkeletonNodeIDs)(Object* avatar, const uint32_t*& ids, int& count) = nullptr;
    JobFence* (*getJobFence)(Object* animator) = nullptr;
};
void SetAnimatorAvatarAccess(const AnimatorAvatarAccess& access);

// The binding table: custom binding indices 0 to 31.
enum { kAnimationCustomBindingCount = 32 };
IAnimationPropertyBinding* GetAnimationBinding(int customBindingIndex);
struct RegisteredAnimationBindingType
{
    const TypeRecord* type;
    int customBindingIndex;
};
const dynamic_array<RegisteredAnimationBindingType>& GetRegisteredAnimationBindingTypes();

// The skin-matrix job entry skinned renderers read: set while the module is
// registered.
typedef void (*SkinMatricesJobFunction)(void* jobData, unsigned index);
SkinMatricesJobFunction GetSkinMatricesJobEntry();
void SetComputeSkinMatricesJob(SkinMatricesJobFunction job);

void RegisterAnimationModuleInterface();
void UnregisterAnimationModuleInterface();

// Run on every script class cache as it is built (a MonoScriptCache): marks
// state machine behaviours and the classes shared between animators.
void SetAnimationScriptCacheFlags(void* cache);

// The legacy networking's view of a component's states.
struct AnimationStateNetworkRecord
{
    bool enabled;
    float weight;
    float time;
};

class IAnimationStateNetworkProvider
{
public:
    virtual int GetStateCount(Animation& animation) = 0;
    virtual void ReadStates(Animation& animation, AnimationStateNetworkRecord* records, int count) = 0;
    virtual void WriteStates(Animation& animation, const AnimationStateNetworkRecord* records, int count) = 0;
    virtual ~IAnimationStateNetworkProvider() {}
};

class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Animation& animation) override;
    void ReadStates(Animation& animation, AnimationStateNetworkRecord* records, int count) override;
    void WriteStates(Animation& animation, const AnimationStateNetworkRecord* records, int count) override;
};
