/*
 * Marks for the unused-asset collector the engine objects that managed fields reach. Begin opens a
 * liveness scan, FromStatics and FromBehaviour feed it roots, and Finish closes it; the WalkState
 * made by Begin passes between them as an opaque pointer. Objects the scan reaches return through
 * MarkReached, which hands their instance IDs to the collector.
 */
#include "Runtime/Mono/ManagedReferenceWalk.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Resources/UnusedAssetCollector.h"

namespace
{
struct WalkState
{
    GenerateIDFunctor* collector;
    ScriptingLivenessState* scan;
};

// One object a batch: each reached engine object is marked at once, so the
// collector's own marking follows its references in the same pass.
void MarkReached(ScriptingObjectPtr* objects, int count, void* user)
{
    WalkState* state = static_cast<WalkState*>(user);
    for (int i = 0; i < count; ++i)
        MarkInstanceID(ManagedWrapperGetInstanceID(objects[i]), state->collector);
}

void* Begin(GenerateIDFunctor& collector)
{
    // VelmoEngine.Object, as the native type maps find it.
    ScriptingClassPtr engineObject = FindScriptingClass("VelmoEngine.dll", "VelmoEngine", "Object");
    if (!engineObject)
        return nullptr;
    WalkState* state = new WalkState{ &collector, nullptr };
    // The state has to exist before the scan, which takes it as the callback's user pointer; its
    // scan field is filled from the result.
    state->scan = ScriptingLivenessBegin(engineObject, 1, &MarkReached, state, nullptr, nullptr);
    if (!state->scan)
    {
        delete state;
        return nullptr;
    }
    return state;
}

void FromStatics(void* state)
{
    ScriptingLivenessFromStatics(static_cast<WalkState*>(state)->scan);
}

bool FromBehaviour(void* user, Object& object)
{
    WalkState* state = static_cast<WalkState*>(user);
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (!instance)
        return false;
    // The script asset hangs on a native reference that the managed scan does not follow, so it is
    // marked separately.
    MarkInstanceID(behaviour.GetScriptInstanceID(), state->collector);
    ScriptingLivenessFromRoot(instance, state->scan);
    return true;
}

void Finish(void* user)
{
    WalkState* state = static_cast<WalkState*>(user);
    // The scan was given the state as user data, so it ends before the state is deleted.
    ScriptingLivenessFinish(state->scan);
    delete state;
}

void DisableUnloaded(Object& object)
{
    static_cast<MonoBehaviour&>(object).CallScriptableObjectDisable();
}

const ManagedReferenceWalk s_Walk = { &Begin, &FromStatics, &FromBehaviour, &Finish, &DisableUnloaded };
} // namespace

void RegisterManagedReferenceWalk()
{
    SetManagedReferenceWalk(&s_Walk);
}
