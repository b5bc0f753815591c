/*
 * Starts and stops the runtime side of Animation components and steps the playing ones from the
 * player loop. Registering the Animation type stores callbacks that lead to AnimationModule_Start
 * and AnimationModule_Stop: start allocates the list heads in s_Lists and fills two player-loop
 * slots, stop empties both again. In play mode the slot callbacks end in UpdateAnimationList,
 * which picks a list and has WalkList update the owner of each node. Apart from that, a
 * clip-changed hook passes changes of a clip on to the states linked to it.
 */
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Animation/SkinMatrixJob.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimatorCurveBinding.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/AnimationScriptBindings.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
// Null before start and after stop, which UpdateAnimationList checks. The two heads are owned
// here, the nodes linked to them are not.
AnimationLists* s_Lists = nullptr;

enum
{
    kAnimationFixedStepSlot = 43,
    kAnimationUpdateSlot = 66
};

// An empty circular list is a head that points at itself, so linking and unlinking need no null
// checks. A head has no owner and must not be visited as a node.
void ResetHead(AnimationListNode& head)
{
    head.previous = head.next = &head;
    head.owner = nullptr;
}


// With A, B and C linked, A is moved back to the real list and then updated while B and C wait in
// the local one. If A's update unlinks B, the next turn takes C. A node added to the real list
// meanwhile is not visited until the next walk, and the original order is kept.
void WalkList(AnimationListNode& real, double time)
{
    if (real.next == &real)
        return;
    // Splice the list into a local head; each visited node goes back to the
    // tail of the real list before its update, so components that unlink
    // themselves or others leave whichever list holds them.
    AnimationListNode local;
    local.previous = real.previous;
    local.next = real.next;
    real.next->previous = &local;
    real.previous->next = &local;
    ResetHead(real);
    while (local.next != &local)
    {
        AnimationListNode* node = local.next;
        node->Unlink();
        node->InsertBefore(real);
        // The owner is used without a check, so a node must have one before it is linked.
        node->owner->UpdateAnimation(time);
    }
}
}

AnimationLists* GetAnimationLists() { return s_Lists; }

void UpdateAnimationStatesForClip(AnimationClip* clip, AnimationStateLink& states)
{
    // A state may unlink itself (a destroyed clip drops its states), so the
    // next link is read first.
    for (AnimationStateLink* link = states.next; link != &states;)
    {
        AnimationStateLink* next = link->next;
        // A null clip means the clip is being destroyed, which the state is told through the true
        // argument.
        if (link->owner)
            link->owner->OnClipChanged(clip == nullptr);
        link = next;
    }
    // States that did not unlink themselves in OnClipChanged are taken off here, so none stays
    // attached to the list of a destroyed clip.
    if (!clip)
        while (states.IsLinked())
            states.next->Unlink();
}

void InstallAnimationStateClipHook() { SetAnimationClipChangedCallback(&UpdateAnimationStatesForClip); }
void RemoveAnimationStateClipHook() { SetAnimationClipChangedCallback(nullptr); }

void UpdateAnimationList()
{
    if (!s_Lists)
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (!time)
        return;
    // The list depends on the time manager's current phase and not on which slot made the call, as
    // both callbacks come through here.
    WalkList(time->IsInsideFixedStep() ? s_Lists->physics : s_Lists->normal, time->GetCurTime());
}

void AnimationModule_UpdateCallback()
{
    if (PlayerLoopIsInPlayMode())
        UpdateAnimationList();
}

void AnimationModule_FixedStepCallback()
{
    if (PlayerLoopIsInPlayMode())
        UpdateAnimationList();
}

void AnimationModule_Start()
{
    InstallAnimationScripting();
    // The interface may already be installed by class registration or the module callbacks; a
    // repeated call keeps the existing objects.
    RegisterAnimationModuleInterface();
    InstallSkinnedMeshAnimatorHooks();
    InstallAnimationStateClipHook();
    // Script field tables hold class layouts: they go with the scripting
    // bridge's class caches.
    RegisterScriptingClassRegistry(nullptr, &kinetra::PurgeScriptBindingTables);
    // A second start without a stop keeps the current heads, and with them the components already
    // linked.
    if (!s_Lists)
    {
        s_Lists = VELMO_NEW(AnimationLists, kMemAnimation);
        // The heads must point at themselves before a walk or a link touches them, as emptiness is
        // tested by that.
        ResetHead(s_Lists->normal);
        ResetHead(s_Lists->physics);
    }
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.slots[kAnimationFixedStepSlot] = &AnimationModule_FixedStepCallback;
    callbacks.slots[kAnimationUpdateSlot] = &AnimationModule_UpdateCallback;
    TypeTreeReader::RegisterRenamedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    TypeTreeReader::RegisterRenamedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void AnimationModule_Stop()
{
    RemoveSkinnedMeshAnimatorHooks();
    UnregisterAnimationModuleInterface();
    RemoveAnimationStateClipHook();
    if (s_Lists)
    {
        // Components still linked keep their nodes; unlink them so that
        // their own unlinking touches no freed head.
        for (AnimationListNode* head : {&s_Lists->normal, &s_Lists->physics})
            while (head->next != head)
                head->next->Unlink();
        VELMO_DELETE(s_Lists, kMemAnimation);
        s_Lists = nullptr;
    }
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    // A slot is cleared only while it still holds this module's callback, so one installed there
    // by other code survives.
    if (callbacks.slots[kAnimationFixedStepSlot] == &AnimationModule_FixedStepCallback)
        callbacks.slots[kAnimationFixedStepSlot] = nullptr;
    if (callbacks.slots[kAnimationUpdateSlot] == &AnimationModule_UpdateCallback)
        callbacks.slots[kAnimationUpdateSlot] = nullptr;
    ClearBindingTypeTreeCache();
    kinetra::ClearCurveBindingTables();
}

namespace
{
void StartCallback() { AnimationModule_Start(); }
void StopCallback() { AnimationModule_Stop(); }
// Fills the reserved callback, which has no work to do for this module.
void NothingToDo() {}
}

// The type registration carries the module's start and stop, so both follow the initialisation and
// cleanup of the Animation type.
void Animation::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Animation>("Animation", "", 111, kTypeIsSealed);
    desc.init.module = "Animation";
    desc.initCallback = &StartCallback;
    desc.cleanupCallback = &StopCallback;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterAnimationModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.reserved.Register(&NothingToDo);
    callbacks.initialize.Register(&RegisterAnimationModuleInterface);
    callbacks.cleanup.Register(&UnregisterAnimationModuleInterface);
}

void RegisterAnimationModuleClasses()
{
    // Classes initialised before the module starts (the Renderer) register
    // their curve bindings through the module interface: install it now.
    RegisterAnimationModuleInterface();
    RegisterAnimationClipClasses();
    Animation::RegisterClass();
    RegisterAnimatorControllerClasses();
    RegisterAvatarClasses();
    RegisterAnimatorClasses();
}
