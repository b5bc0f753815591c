/*
 * Ties the script callbacks of state machine behaviours to method table slots and calls them for
 * one state or state machine on one layer. Registration stores a slot number, a name and a
 * resolver that turns down methods with a wrong signature. Later the two public sends build a key
 * from a path hash and a layer and pass it to one shared loop. That loop finds the range of
 * behaviours stored under the key, turns instance ids into objects and invokes the method in the
 * event's slot. The slot numbers are what link the two halves, so registration must come before a
 * send can find a method.
 */
#include "Runtime/Animation/StateMachineBehaviourMessages.h"

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Registration and the GetMethod call in SendBehaviourMessage must agree on these numbers.
enum
{
    kSlotStateEnter = 22,
    kSlotStateExit = 23,
    kSlotStateUpdate = 24,
    kSlotStateMove = 25,
    kSlotStateIK = 26,
    kSlotStateMachineEnter = 27,
    kSlotStateMachineExit = 28
};

// A parameter without a type gives null, which ParametersAre never accepts as a match.
ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int index)
{
    ScriptingTypePtr type = ScriptingMethodGetParameterType(method, index);
    return type ? ScriptingClassFromType(type) : nullptr;
}

// An expected class that is null fails the check; otherwise it would equal the null of a parameter
// without a type. The caller must pass at least count classes.
bool ParametersAre(ScriptingMethodPtr method, const ScriptingClassPtr* classes, int count)
{
    for (int i = 0; i < count; ++i)
        if (!classes[i] || ParameterClass(method, i) != classes[i])
            return false;
    return true;
}

// Without a corlib image this is null, and signatures that need the int are then refused.
ScriptingClassPtr Int32Class()
{
    ScriptingImagePtr corlib = ScriptingGetCorlibImage();
    return corlib ? ScriptingClassFromName(corlib, "System", "Int32") : nullptr;
}

// The base class's own empty callbacks are no handlers: the search for a
// method stops at StateMachineBehaviour.
bool DeclaredByTheBase(ScriptingMethodPtr method)
{
    // When the module's classes are missing the answer is false, so both resolvers test for them
    // again before reading the parameter classes.
    const AnimationModuleScriptingClasses* classes = GetAnimationModuleScriptingClasses();
    return classes && classes->stateMachineBehaviour && ScriptingMethodGetClass(method) == classes->stateMachineBehaviour;
}

// (Animator, AnimatorStateInfo, int[, AnimatorControllerPlayable]); other
// parameter counts are taken as they are.
ScriptingMethodPtr ResolveStateMethod(ScriptingMethodPtr method, ScriptingClassPtr, Object*)
{
    if (DeclaredByTheBase(method))
        return nullptr;
    const AnimationModuleScriptingClasses* a = GetAnimationModuleScriptingClasses();
    const int count = ScriptingMethodGetParameterCount(method);
    if (!a)
        return nullptr; // no animation module: nothing to check against
    if (count != 3 && count != 4)
        return method;
    // The count picks how much of the list is compared: 3 stops after the int, 4 also checks the
    // playable.
    const ScriptingClassPtr classes[] = {a->animator, a->animatorStateInfo, Int32Class(), a->animatorControllerPlayable};
    return ParametersAre(method, classes, count) ? method : nullptr;
}

// (Animator, int[, AnimatorControllerPlayable]).
ScriptingMethodPtr ResolveStateMachineMethod(ScriptingMethodPtr method, ScriptingClassPtr, Object*)
{
    if (DeclaredByTheBase(method))
        return nullptr;
    const AnimationModuleScriptingClasses* a = GetAnimationModuleScriptingClasses();
    const int count = ScriptingMethodGetParameterCount(method);
    if (!a)
        return nullptr;
    if (count != 2 && count != 3)
        return method;
    const ScriptingClassPtr classes[] = {a->animator, Int32Class(), a->animatorControllerPlayable};
    return ParametersAre(method, classes, count) ? method : nullptr;
}

// Events are single bits. A combination such as 3 (1 and 2 together) has no slot and gives -1.
int SlotOfEvent(uint32_t event)
{
    switch (event)
    {
        case 1: return kSlotStateEnter;
        case 2: return kSlotStateExit;
        case 4: return kSlotStateUpdate;
        case 8: return kSlotStateMove;
        case 16: return kSlotStateIK;
        case 32: return kSlotStateMachineEnter;
        case 64: return kSlotStateMachineExit;
        default: return -1;
    }
}

// Both fields take part in the range lookup, so the same state hash on another layer finds other
// behaviours or none.
struct Key
{
    uint32_t hash;
    int32_t layer;
};

// The state form passes the state record and the layer, the state-machine
// form the machine's path hash; a method with one parameter more also gets
// the controller playable.
bool SendBehaviourMessage(const StateMachineBehaviourPlayer& player, Key key, const AnimatorStateInfo* info, uint32_t event)
{
    if (!player.sender || !player.sender->IsValid())
        return false;
    const StateMachineBehaviourVectorDescription* description = player.sender->GetBehaviourVectorDescription();
    StateRange range;
    if (!description || !description->FindRange(StateKey{key.hash, key.layer}, range))
        return false;
    // The record's presence alone chooses between the two argument forms.
    const bool stateForm = info != nullptr;
    bool any = false;
    for (uint32_t i = range.m_StartIndex; i < range.m_StartIndex + range.m_Count; ++i)
    {
        // A behaviour may have destroyed or rebound the controller.
        if (!player.sender->IsValid())
            break;
        if (i >= description->m_StateMachineBehaviourIndices.size())
            break;
        // There are two steps of indirection: an entry of the range is an index into the
        // controller's behaviour list, and that list holds instance ids. A start of 4 and a count
        // of 2 read entries 4 and 5.
        const dynamic_array<int32_t>& behaviours = player.sender->GetStateMachineBehaviours();
        const uint32_t index = description->m_StateMachineBehaviourIndices[i];
        if (index >= behaviours.size())
            continue;
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(behaviours[index]));
        ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
        if (!instance || !behaviour->GetEnabled())
            continue;
        // An unknown event is noticed only after an enabled behaviour was found, so an empty range
        // logs nothing.
        const int slot = SlotOfEvent(event);
        if (slot < 0)
        {
            WarningStringWithInstanceID(FormatString("Unknow Message ID: %x", event).c_str(), player.animator);
            continue;
        }
        ScriptingMethodPtr method = behaviour->GetMethod(slot);
        if (!method)
            continue;
        ScriptingInvocation invocation(instance, method);
        invocation.logContext = behaviour->GetInstanceID();
        invocation.AddObject(GetOrCreateManagedWrapper(Object::IDToPointer(player.animator)));
        // Declared outside the branch so that the address given to AddStruct still points to a
        // live object when Invoke runs.
        AnimatorStateInfo copy;
        if (stateForm)
        {
            copy = *info;
            invocation.AddStruct(&copy);
        }
        // Arguments are added in parameter order. The cast keeps the hash's bits, so 0xFFFFFFFF
        // reaches the script as -1.
        invocation.AddInt(stateForm ? key.layer : static_cast<int32_t>(key.hash));
        // The managed AnimatorControllerPlayable is its handle.
        PlayableHandle handle = player.playable ? player.playable->GetHandle() : PlayableHandle::Null();
        // Three arguments are in place in the state form and two in the other, so a count of 4 or
        // 3 asks for one more.
        if (ScriptingMethodGetParameterCount(method) == (stateForm ? 4 : 3))
            invocation.AddStruct(&handle);
        // Each call has its own exception, and the loop goes on after a behaviour that raised.
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        any = any || !exception;
    }
    return any;
}
} // namespace

void RegisterStateMachineBehaviourMethodSlots()
{
    RegisterScriptMethodSlot(kSlotStateEnter, &ResolveStateMethod, "OnStateEnter");
    RegisterScriptMethodSlot(kSlotStateExit, &ResolveStateMethod, "OnStateExit");
    RegisterScriptMethodSlot(kSlotStateUpdate, &ResolveStateMethod, "OnStateUpdate");
    RegisterScriptMethodSlot(kSlotStateMove, &ResolveStateMethod, "OnStateMove");
    RegisterScriptMethodSlot(kSlotStateIK, &ResolveStateMethod, "OnStateIK");
    RegisterScriptMethodSlot(kSlotStateMachineEnter, &ResolveStateMachineMethod, "OnStateMachineEnter");
    RegisterScriptMethodSlot(kSlotStateMachineExit, &ResolveStateMachineMethod, "OnStateMachineExit");
}

// The record supplies both the lookup hash and the argument, so it must describe the state whose
// behaviours are meant.
bool SendStateEvent(const StateMachineBehaviourPlayer& player, const AnimatorStateInfo& info, int32_t layer, uint32_t event)
{
    return SendBehaviourMessage(player, Key{static_cast<uint32_t>(info.m_FullPath), layer}, &info, event);
}

// Here the layer serves the lookup and is not passed to the script.
bool SendStateMachineEvent(const StateMachineBehaviourPlayer& player, uint32_t fullPathHash, int32_t layer, uint32_t event)
{
    return SendBehaviourMessage(player, Key{fullPathHash, layer}, nullptr, event);
}
