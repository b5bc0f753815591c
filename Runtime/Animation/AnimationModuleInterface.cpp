/*
 * Connects the engine to the animation module through pointers that are installed and withdrawn as
 * a group. RegisterAnimationModuleInterface publishes the interface object, rect transform
 * services, evaluator functions, network provider and skinning job;
 * UnregisterAnimationModuleInterface takes them back and deletes the objects allocated here.
 * Custom property bindings live in two places, a list of types and a table of slots, which
 * registration and removal update together. Avatar queries go through the functions in s_Avatar.
 * The skinning job has to be set before registration, which copies it.
 */
#include "Runtime/Animation/AnimationModuleInterface.h"

#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Transform/RectTransformServices.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Each function in this table may be null, so its users test the entry before calling it.
AnimatorAvatarAccess s_Avatar;
// Indexed directly by binding index. The pointers are borrowed: nothing here deletes a binding.
IAnimationPropertyBinding* s_Bindings[kAnimationCustomBindingCount] = {};
dynamic_array<RegisteredAnimationBindingType>* s_BindingTypes = nullptr;
// The published job, null while the interface is unregistered. s_ComputeSkinMatricesJob keeps the
// supplied one, so a later registration can publish it again.
SkinMatricesJobFunction s_SkinMatricesJob = nullptr;
SkinMatricesJobFunction s_ComputeSkinMatricesJob = nullptr;
AnimationStateNetworkProvider* s_NetworkProvider = nullptr;

// Created on first use, so callers do not depend on the order of static initialisation.
// Unregistering clears the array but keeps it allocated, so a reference handed out earlier stays
// valid.
dynamic_array<RegisteredAnimationBindingType>& BindingTypes()
{
    if (!s_BindingTypes)
        s_BindingTypes = new dynamic_array<RegisteredAnimationBindingType>(kMemAnimation);
    return *s_BindingTypes;
}

// The rect transform's animation services forward to the module interface.
class RectTransformAnimation : public IRectTransformAnimationServices
{
public:
    // With no interface installed the registration is dropped without a message.
    void RegisterAnimationBinding(const TypeRecord* type, int bindingKind, IAnimationPropertyBinding* binding) override
    {
        if (KinetraAnimation* animation = GetIAnimation())
            animation->RegisterAnimationBinding(type, bindingKind, binding);
    }
    // Works on the shared tables directly and not through the interface, so it can still be called
    // after the interface is gone; it then finds an empty list and changes nothing.
    void UnregisterAnimationBinding(const TypeRecord* type, int bindingKind) override
    {
        dynamic_array<RegisteredAnimationBindingType>& types = BindingTypes();
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i].type == type && types[i].customBindingIndex == bindingKind)
            {
                // Erasing shifts the later entries down, which does no harm because the loop ends
                // right after.
                types.erase(types.begin() + i);
                // The binding is freed after this: curves must not reach it.
                if (bindingKind >= 0 && bindingKind < kAnimationCustomBindingCount)
                    s_Bindings[bindingKind] = nullptr;
                break;
            }
    }
    const TypeRecord* GetFloatValueType() override { return GetPseudoType(kPseudoTypeFloat); }
};
RectTransformAnimation s_RectTransformAnimation;

void EvaluateEvaluator(AnimatedPropertyEvaluator* evaluator, ScriptingObjectPtr target, float time) { evaluator->Evaluate(target, time); }
// The pointer arrives by value, so the caller's own copy is not reset and must not be used
// afterwards. The direct call covers evaluators that outlive the interface object.
void DestroyEvaluator(AnimatedPropertyEvaluator* evaluator)
{
    if (KinetraAnimation* animation = GetIAnimation())
        animation->DestroyAnimatedPropertyEvaluator(evaluator);
    else
        ::DestroyAnimatedPropertyEvaluator(evaluator);
}
}

void SetAnimatorAvatarAccess(const AnimatorAvatarAccess& access) { s_Avatar = access; }

// An index out of range gives null, the same answer as an empty slot.
IAnimationPropertyBinding* GetAnimationBinding(int index)
{
    return index >= 0 && index < kAnimationCustomBindingCount ? s_Bindings[index] : nullptr;
}

const dynamic_array<RegisteredAnimationBindingType>& GetRegisteredAnimationBindingTypes() { return BindingTypes(); }

SkinMatricesJobFunction GetSkinMatricesJobEntry() { return s_SkinMatricesJob; }
// Takes effect at the next RegisterAnimationModuleInterface; until then GetSkinMatricesJobEntry
// returns the earlier value.
void SetComputeSkinMatricesJob(SkinMatricesJobFunction job) { s_ComputeSkinMatricesJob = job; }

// Writes, for each bone hash, its position in the avatar's skeleton. With skeleton ids 7, 9, 4 and
// bone hashes 4, 7 the output is 2, 0. The output needs room for count entries; on a hash that is
// not found it holds -1 at that bone, later entries are left unwritten, and the result is false.
bool KinetraAnimation::MapBonesToAvatarSkeleton(Object* animator, const uint32_t* boneHashes, int count, int16_t* output)
{
    // An animator that has a transform hierarchy is refused without an error, unlike a bone
    // mismatch.
    if (s_Avatar.hasTransformHierarchy && animator && s_Avatar.hasTransformHierarchy(animator))
        return false;
    Object* avatar = animator && s_Avatar.getAvatar ? s_Avatar.getAvatar(animator) : nullptr;
    const uint32_t* ids = nullptr;
    int idCount = 0;
    if (!avatar || !s_Avatar.getSkeletonNodeIDs || !s_Avatar.getSkeletonNodeIDs(avatar, ids, idCount))
        return false;
    // No bones counts as success, but only once the avatar and its skeleton ids have been found.
    if (count == 0)
        return true;
    for (int i = 0; i < count; ++i)
    {
        int16_t found = -1;
        for (int n = 0; n < idCount; ++n)
            if (ids[n] == boneHashes[i])
            {
                found = static_cast<int16_t>(n);
                break;
            }
        output[i] = found;
        if (found < 0)
        {
            core::string message = FormatString(
                "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or "
                "if the Avatar is valid for the attached SkinnedMeshRenderer.",
                avatar->GetName());
            LogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, avatar->GetInstanceID(), 0, nullptr);
            return false;
        }
    }
    return true;
}

// Index 20 and index 30 are both accepted, while 19 and 31 are logged and leave the tables
// unchanged. The slot table must be large enough to hold index 30.
void KinetraAnimation::RegisterAnimationBinding(const TypeRecord* type, int index, IAnimationPropertyBinding* binding)
{
    // Custom bindings own the slots 20 to 30; the others are the animation
    // system's own kinds.
    if (index < 20 || index > 30)
    {
        ErrorString(FormatString("The animation binding index %d is outside the custom binding range 20 to 30; it is not registered.", index).c_str());
        return;
    }
    // The list gains an entry per call, whereas the slot holds just the binding registered last
    // for that index.
    BindingTypes().push_back(RegisteredAnimationBindingType{type, index});
    s_Bindings[index] = binding;
}

// Null means there is no animator or no fence function installed, so callers have to test the
// result.
JobFence* KinetraAnimation::GetAnimatorJobFence(Object* animator)
{
    return animator && s_Avatar.getJobFence ? s_Avatar.getJobFence(animator) : nullptr;
}

AnimatedPropertyEvaluator* KinetraAnimation::CreateAnimatedPropertyEvaluator(const dynamic_array<FloatCurve>* curves, ScriptingObjectPtr object)
{
    // The leading :: selects the free function; without it the name would resolve to this method
    // and call itself without end.
    return ::CreateAnimatedPropertyEvaluator(curves, object);
}

void KinetraAnimation::DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) { ::DestroyAnimatedPropertyEvaluator(evaluator); }

// Runs when a script class cache has been built, and data must point to a MonoScriptCache. If the
// class or the module's scripting classes are missing, it returns early and leaves the flags as
// they were.
void SetAnimationScriptCacheFlags(void* data)
{
    MonoScriptCache* cache = static_cast<MonoScriptCache*>(data);
    const AnimationModuleScriptingClasses* classes = GetAnimationModuleScriptingClasses();
    if (cache == nullptr || cache->klass == nullptr || classes == nullptr)
        return;
    cache->isStateMachineBehaviour =
        classes->stateMachineBehaviour != nullptr && ScriptingClassIsSubclassOf(cache->klass, classes->stateMachineBehaviour);
    cache->sharedBetweenAnimators = classes->sharedBetweenAnimatorsAttribute != nullptr &&
                                    ScriptingClassHasAttribute(cache->klass, classes->sharedBetweenAnimatorsAttribute);
}

// May be called repeatedly, as class registration, the module callbacks and module start all do.
// Allocations and the callback are guarded by checks, and the remaining calls set the same
// pointers again.
void RegisterAnimationModuleInterface()
{
    s_SkinMatricesJob = s_ComputeSkinMatricesJob;
    CallbackArray1<void*>& built = GetEngineCallbacks().scriptClassCacheBuilt;
    if (!built.IsRegistered(&SetAnimationScriptCacheFlags))
        built.Register(&SetAnimationScriptCacheFlags);
    if (!GetIAnimation())
        SetIAnimation(VELMO_NEW(KinetraAnimation, kMemAnimation));
    SetRectTransformAnimationServices(&s_RectTransformAnimation);
    SetAnimatedPropertyEvaluatorFunctions(&EvaluateEvaluator, &DestroyEvaluator);
    if (!s_NetworkProvider)
    {
        s_NetworkProvider = VELMO_NEW(AnimationStateNetworkProvider, kMemAnimation);
        SetAnimationStateNetworkProvider(s_NetworkProvider);
    }
}

// Also tolerates a repeated call, since the deletions are guarded by null checks and the pointers
// are reset.
void UnregisterAnimationModuleInterface()
{
    GetEngineCallbacks().scriptClassCacheBuilt.Unregister(&SetAnimationScriptCacheFlags);
    s_SkinMatricesJob = nullptr;
    // Classes shut down after the module cannot unregister their bindings
    // any more, and free them: forget every registration now.
    BindingTypes().clear();
    for (IAnimationPropertyBinding*& binding : s_Bindings)
        binding = nullptr;
    if (KinetraAnimation* animation = GetIAnimation())
    {
        // Withdrawn before deletion, so GetIAnimation cannot return the object while it is being
        // destroyed.
        SetIAnimation(nullptr);
        VELMO_DELETE(animation, kMemAnimation);
    }
    // Services put in place by other code are left alone.
    if (GetRectTransformAnimationServices() == &s_RectTransformAnimation)
        SetRectTransformAnimationServices(nullptr);
    SetAnimatedPropertyEvaluatorFunctions(nullptr, nullptr);
    if (s_NetworkProvider)
    {
        // The provider is deleted in any case because it was allocated here, but the global
        // pointer is reset only if it still refers to it.
        if (GetAnimationStateNetworkProvider() == s_NetworkProvider)
            SetAnimationStateNetworkProvider(nullptr);
        VELMO_DELETE(s_NetworkProvider, kMemAnimation);
        s_NetworkProvider = nullptr;
    }
}

// ---- the state network provider ------------------------------------------------------------------------

int AnimationStateNetworkProvider::GetStateCount(Animation& animation) { return animation.GetStateCount(); }

// The array must hold count records. A record whose state is null is not written, so it keeps what
// the caller put there.
void AnimationStateNetworkProvider::ReadStates(Animation& animation, AnimationStateNetworkRecord* records, int count)
{
    for (int i = 0; i < count; ++i)
    {
        AnimationState* state = animation.GetStateAtIndex(i);
        if (!state)
            continue;
        records[i].enabled = state->GetEnabled();
        records[i].weight = state->GetWeight();
        records[i].time = static_cast<float>(state->GetTime());
    }
}

// Records are matched to states by index alone, so the component must have its states in the same
// order as the one that was read.
void AnimationStateNetworkProvider::WriteStates(Animation& animation, const AnimationStateNetworkRecord* records, int count)
{
    for (int i = 0; i < count; ++i)
    {
        AnimationState* state = animation.GetStateAtIndex(i);
        if (!state)
            continue;
        state->SetEnabled(records[i].enabled);
        state->SetWeight(records[i].weight);
        state->SetTime(records[i].time);
        // The record carries only the unwrapped time, so the wrapped time is worked out again from
        // this state's own range and wrap mode.
        state->SetWrappedTime(WrapTime(state->GetRangeStart(), state->GetRangeEnd(), state->GetWrapMode(), records[i].time));
        // Requested after both times are set, so the reseek starts from the new position.
        state->RequestReseek();
    }
}
