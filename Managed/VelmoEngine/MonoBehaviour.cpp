/*
 * Forwards the coroutine and delayed-call members of script behaviours to the engine and registers
 * them with the runtime. Each forwarding method holds its own function-local static call object,
 * built with the managed signature on the first call and reused afterwards. The inline overloads
 * in the header pick a target by argument type and end in the methods here. Registration runs in
 * two steps, because a signature that names Coroutine can only be described once that class
 * exists.
 */
#include "Managed/VelmoEngine/MonoBehaviour.h"

#include "Managed/VelmoEngine/Coroutine.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
void MonoBehaviour::Invoke(XentraString* methodName, float time)
{
    // The function pointer type has to agree with the signature in the string, with the object
    // itself first and System.Single as float; the compiler cannot check one against the other.
    static InternalCall<void (*)(XentraObject*, XentraString*, float)> s_Call("VelmoEngine.MonoBehaviour::Invoke(System.String,System.Single)");
    s_Call(
        this, methodName, time);
}

Coroutine* MonoBehaviour::StartCoroutine(XentraString* methodName, XentraObject* value)
{
    // The name-only overload arrives here too, with a null value.
    static InternalCall<XentraObject* (*)(XentraObject*, XentraString*, XentraObject*)> s_Call("VelmoEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)");
    // The cast is unchecked: it relies on the engine handing back a Coroutine or null.
    return static_cast<Coroutine*>(s_Call(this, methodName, value));
}

Coroutine* MonoBehaviour::StartCoroutine_Auto_Internal(XentraIEnumerator* routine)
{
    static InternalCall<XentraObject* (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.MonoBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)");
    return static_cast<Coroutine*>(s_Call(this, routine));
}

void MonoBehaviour::StopCoroutine(XentraString* methodName)
{
    static InternalCall<void (*)(XentraObject*, XentraString*)> s_Call("VelmoEngine.MonoBehaviour::StopCoroutine(System.String)");
    s_Call(this,
                                                                                                                     methodName);
}

// Stops by the enumerator the routine was started with, so the caller needs no Coroutine handle;
// the engine has a separate entry for each way of stopping.
void MonoBehaviour::StopCoroutineViaEnumerator_Auto(XentraIEnumerator* routine)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)");
    s_Call(this, routine);
}

void MonoBehaviour::StopCoroutine_Auto(Coroutine* routine)
{
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.MonoBehaviour::StopCoroutine_Auto(VelmoEngine.Coroutine)");
    s_Call(
        this, routine);
}

void MonoBehaviour::StopAllCoroutines()
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.MonoBehaviour::StopAllCoroutines()");
    s_Call(this);
}

void RegisterMonoBehaviourClass(XentraImage* image)
{
    // Only signatures free of Coroutine are listed. StopCoroutine is overloaded, so the cast
    // selects the by-name form; without it the member's address would be ambiguous.
    XentraClassBuilder<MonoBehaviour, Behaviour>(image, "VelmoEngine", "MonoBehaviour", kXentraTypeAttrPublic)
        .Method("Invoke", &MonoBehaviour::Invoke)
        .Method("StopCoroutine", static_cast<void (MonoBehaviour::*)(XentraString*)>(&MonoBehaviour::StopCoroutine))
        .Method("StopAllCoroutines", &MonoBehaviour::StopAllCoroutines);
}

void RegisterMonoBehaviourCoroutineMembers(XentraImage* image)
{
    XentraClass* klass = XentraClassBinding<MonoBehaviour>::klass;
    // With MonoBehaviour not yet registered there is no class to extend, and the call returns
    // without adding anything or reporting it.
    if (!klass)
        return;
    typedef Coroutine* (MonoBehaviour::*StartByEnumerator)(XentraIEnumerator*);
    typedef Coroutine* (MonoBehaviour::*StartByName)(XentraString*, XentraObject*);
    typedef Coroutine* (MonoBehaviour::*StartByNameOnly)(XentraString*);
    typedef void (MonoBehaviour::*StopByEnumerator)(XentraIEnumerator*);
    typedef void (MonoBehaviour::*StopByHandle)(Coroutine*);
    // Built from the existing class instead of an image, so this adds methods to MonoBehaviour and
    // does not declare it a second time.
    XentraClassBuilder<MonoBehaviour>(klass)
        .Method("StartCoroutine", static_cast<StartByEnumerator>(&MonoBehaviour::StartCoroutine))
        .Method("StartCoroutine", static_cast<StartByName>(&MonoBehaviour::StartCoroutine))
        .Method("StartCoroutine", static_cast<StartByNameOnly>(&MonoBehaviour::StartCoroutine))
        .Method("StartCoroutine_Auto_Internal", &MonoBehaviour::StartCoroutine_Auto_Internal, kXentraMethodPrivate)
        .Method("StopCoroutine", static_cast<StopByEnumerator>(&MonoBehaviour::StopCoroutine))
        .Method("StopCoroutine", static_cast<StopByHandle>(&MonoBehaviour::StopCoroutine))
        .Method("StopCoroutineViaEnumerator_Auto", &MonoBehaviour::StopCoroutineViaEnumerator_Auto, kXentraMethodPrivate)
        .Method("StopCoroutine_Auto", &MonoBehaviour::StopCoroutine_Auto, kXentraMethodPrivate);
}
} // namespace VelmoEngine
