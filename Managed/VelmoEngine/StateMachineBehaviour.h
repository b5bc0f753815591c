#pragma once
// VelmoEngine.StateMachineBehaviour: the base of scripts attached to the
// states and state machines of an animator controller. Its state callbacks
// do nothing; game scripts override the ones they need, and the animator
// calls only those (the engine's method lookup stops at this class).
// SharedBetweenAnimatorsAttribute marks a behaviour class of which all
// animators share the controller's one instance instead of each getting
// its own copy.

#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/PlayableAnimationStructs.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraObject.h"

namespace VelmoEngine
{
class StateMachineBehaviour : public ScriptableObject
{
public:
    virtual void OnStateEnter(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateUpdate(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateExit(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateMove(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateIK(Animator*, AnimatorStateInfo, int32_t) {}
    virtual void OnStateMachineEnter(Animator*, int32_t) {}
    virtual void OnStateMachineExit(Animator*, int32_t) {}
};

class SharedBetweenAnimatorsAttribute : public XentraAttributeObject
{
};

// Adds both classes to the animation module's image.
void RegisterStateMachineBehaviourClasses(XentraImage* image);
} // namespace VelmoEngine
