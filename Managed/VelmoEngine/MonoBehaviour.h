#pragma once
// VelmoEngine.MonoBehaviour: the base class of every script behaviour. Its
// own members are the coroutine API and the delayed call of a method by
// name; each forwards to the engine, which makes every check itself.

#include "Managed/VelmoEngine/GameObject.h"

class XentraIEnumerator;

namespace VelmoEngine
{
class Coroutine;

class MonoBehaviour : public Behaviour
{
public:
    void Invoke(XentraString* methodName, float time);
    Coroutine* StartCoroutine(XentraIEnumerator* routine) { return StartCoroutine_Auto_Internal(routine); }
    Coroutine* StartCoroutine(XentraString* methodName, XentraObject* value);
    Coroutine* StartCoroutine(XentraString* methodName) { return StartCoroutine(methodName, nullptr); }
    void StopCoroutine(XentraString* methodName);
    void StopCoroutine(XentraIEnumerator* routine) { StopCoroutineViaEnumerator_Auto(routine); }
    void StopCoroutine(Coroutine* routine) { StopCoroutine_Auto(routine); }
    void StopAllCoroutines();

    Coroutine* StartCoroutine_Auto_Internal(XentraIEnumerator* routine);
    void StopCoroutineViaEnumerator_Auto(XentraIEnumerator* routine);
    void StopCoroutine_Auto(Coroutine* routine);
};

// The class itself and its members that need no coroutine class.
void RegisterMonoBehaviourClass(XentraImage* image);
// The coroutine members, once VelmoEngine.Coroutine is registered.
void RegisterMonoBehaviourCoroutineMembers(XentraImage* image);
} // namespace VelmoEngine
