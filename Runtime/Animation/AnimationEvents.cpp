/*
 * Delivers one animation event to the scripts on the receiver's game object. FireAnimationEvent
 * walks the components, looks up a method by the event's function name in each script's class,
 * lets ClassifyParameter decide which field of the event becomes the argument, then invokes the
 * method and passes a returned object on to be started as a coroutine. The sender pointers are put
 * into the event before a call and cleared after it. s_Scripting must be installed before a
 * parameter of the managed event class can be recognised.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Utilities/Word.h"

namespace
{
AnimationEventScripting s_Scripting;

// The sender pointers come from the caller of FireAnimationEvent. Left in place, they would stay
// in the event after the call that supplied them had ended.
void ClearSenders(AnimationEvent& event)
{
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
}

// A script behaviour answers with its own script class, which says more than the class registered
// for its native type. Other objects, and behaviours without a script class, fall back to the
// native type's class; the result is null when there is no scripting manager.
ScriptingClassPtr ManagedClassOf(Object& object)
{
    if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&object))
        if (ScriptingClassPtr klass = behaviour->GetScriptClass())
            return klass;
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->GetClassForNativeType(object.GetType()) : nullptr;
}

enum ArgumentKind
{
    kNoArgument,
    kFloatArgument,
    kIntArgument,
    kStringArgument,
    kEventArgument,
    kObjectArgument,
    kUnsupported
};

// Tests run from exact class matches to broader ones, and the first match wins. A method taking
// one int gives kIntArgument, one taking an enum reaches the last test and gives kIntArgument too,
// and one taking two ints stops at the count check as kUnsupported.
ArgumentKind ClassifyParameter(ScriptingMethodPtr method)
{
    const int count = ScriptingMethodGetParameterCount(method);
    if (count == 0)
        return kNoArgument;
    if (count != 1)
        return kUnsupported;
    ScriptingClassPtr klass = ScriptingClassFromType(ScriptingMethodGetParameterType(method, 0));
    if (!klass)
        return kUnsupported;
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (klass == common.floatClass)
        return kFloatArgument;
    if (klass == common.int32)
        return kIntArgument;
    if (klass == common.string)
        return kStringArgument;
    // Without an installed getter this test is skipped, and a parameter of the event class goes on
    // to the tests below.
    if (s_Scripting.getEventClass && klass == s_Scripting.getEventClass())
        return kEventArgument;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (core && core->object && ScriptingClassIsSubclassOf(klass, core->object))
        return kObjectArgument;
    if (ScriptingClassIsEnum(klass))
        return kIntArgument;
    return kUnsupported;
}
}

// Replaces both function pointers at once; a default-constructed value uninstalls them.
void SetAnimationEventScripting(const AnimationEventScripting& scripting) { s_Scripting = scripting; }
const AnimationEventScripting& GetAnimationEventScripting() { return s_Scripting; }

bool FireAnimationEvent(AnimationEvent& event, Velmo::Component& receiver, AnimationState* state, const AnimatorStateInfo* stateInfo,
                        const AnimatorClipInfo* clipInfo)
{
    GameObject* go = receiver.GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    // Handlers may add or remove components: the count is read each pass.
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Velmo::Component* component = go->GetComponentPtrAtIndex(i);
        // The exact type comparison is what permits the unchecked static_cast below.
        if (!component || component->GetType() != TypeOf<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
        ScriptingClassPtr klass = behaviour.GetScriptClass();
        ScriptingObjectPtr instance = behaviour.GetInstance();
        if (!klass || !instance)
            continue;
        // A behaviour without the named method is passed over with no message, and the function
        // still returns true if no behaviour has it.
        ScriptingMethodPtr method = ScriptingFindMethodByName(klass, event.functionName.c_str());
        if (!method)
            continue;
        // Set before the arguments are built, because newEvent reads the event. The skips above
        // come earlier, so none of them can bypass ClearSenders.
        event.stateSender = state;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        ScriptingInvocation invocation(instance, method);
        invocation.logContext = behaviour.GetInstanceID();
        bool call = true;
        switch (ClassifyParameter(method))
        {
            case kNoArgument:
                break;
            case kFloatArgument:
                invocation.AddFloat(event.floatParameter);
                break;
            case kIntArgument:
                invocation.AddInt(event.intParameter);
                break;
            case kStringArgument:
                invocation.AddString(event.data.c_str());
                break;
            case kEventArgument:
                invocation.AddObject(s_Scripting.newEvent ? s_Scripting.newEvent(event) : nullptr);
                break;
            case kObjectArgument:
            {
                Object* target = event.objectReferenceParameter;
                ScriptingClassPtr parameter = ScriptingClassFromType(ScriptingMethodGetParameterType(method, 0));
                // A null target leaves targetClass null, so it passes the test below and the
                // method receives a null argument.
                ScriptingClassPtr targetClass = target ? ManagedClassOf(*target) : nullptr;
                // An object the parameter cannot hold is a signature the
                // event does not fit, as any other.
                if (!targetClass || ScriptingClassIsSubclassOf(targetClass, parameter))
                {
                    invocation.AddObject(target ? GetOrCreateManagedWrapper(target) : nullptr);
                    break;
                }
                // Reached on a class mismatch alone, since a fitting object has already left the
                // switch; it shares the error below.
                [[fallthrough]];
            }
            case kUnsupported:
            {
                core::string message = FormatString(
                    "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can "
                    "only be: string, float, int, enum, Object and AnimationEvent.",
                    ScriptingMethodGetName(method), ScriptingClassGetName(klass));
                LogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, behaviour.GetInstanceID(), 0, nullptr);
                call = false;
                break;
            }
        }
        if (call)
        {
            // The mask covers just the handler. Restoring the saved value instead of zero keeps an
            // outer restriction in force when a handler fires another event, and it is back before
            // the coroutine starts.
            const int previous = SetDisallowedCallMask(kDisallowImmediateDestruction);
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr result = invocation.Invoke(&exception);
            SetDisallowedCallMask(previous);
            // A handler that threw or returned null starts no coroutine; either way the loop goes
            // on to the next component.
            if (!exception && result)
                StartCoroutineFromResult(behaviour, method, result);
        }
        ClearSenders(event);
    }
    return true;
}
