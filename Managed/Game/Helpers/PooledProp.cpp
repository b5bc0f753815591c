/*
 * Provides the prop side of pooling together with the catalogue lookup by id. The game object's
 * active flag is the only record of whether a prop is in use: OnTaken sets it, OnReleased clears
 * it and IsInUse reads it. Code that deactivates a prop by another route therefore also makes it
 * count as free.
 */
#include "Managed/Game/Helpers/PooledProp.h"

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/Game/Framework/ObjectPool.h"

namespace Game
{
using VelmoEngine::Object;

// A missing list gives null, empty entries are skipped, and the first record wins when ids repeat.
PropConfig* PropCatalogue::FindRecord(int32_t id)
{
    for (int32_t i = 0; records && i < records.Count(); ++i)
        if (records.At(i) && records.At(i)->id == id)
            return records.At(i);
    return nullptr;
}

// Sets the two references only; configId keeps its value.
void PooledProp::SetSpawner(PropSpawnerBase* owner, PropConfig* record)
{
    spawner = owner;
    config = record;
}

void PooledProp::SetVariant(int32_t variant)
{
    // With no variants or no mesh filter the current mesh stays.
    if (!variants || variants.Length() == 0 || !Object::op_Implicit(meshFilter))
        return;
    const int32_t n = static_cast<int32_t>(variants.Length());
    // The remainder of a negative number is negative in C++, hence the added n. With n = 3,
    // variant -1 gives -1, then 2, the last mesh; variant 4 gives 1, then 4, then 1.
    meshFilter->set_sharedMesh(variants.Data()[((variant % n) + n) % n]);
}

bool PooledProp::HitTest(TouchRecord* touch)
{
    if (busy || !Object::op_Implicit(propCollider))
        return false;
    // Raycast needs somewhere to write the hit, but only its yes or no answer is used.
    VelmoEngine::RaycastHit hit{};
    return propCollider->Raycast(TouchToWorldRay(touch), &hit, 100.0f);
}

// Nothing but the active flag changes on release, so state, busy, config and spawner carry over
// into the next use unless they are set again.
void PooledProp::OnReleased() { get_gameObject()->SetActive(false); }
void PooledProp::OnTaken() { get_gameObject()->SetActive(true); }
bool PooledProp::IsInUse() { return get_gameObject()->get_activeSelf(); }

void RegisterPooledPropClasses(XentraImage* image)
{
    XentraClassBuilder<PropConfig, XentraObject>(image, "", "PropConfig", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("id", &PropConfig::id)
        .Field("label", &PropConfig::label)
        .Field("value", &PropConfig::value);
    XentraClassBuilder<PropCatalogue, VelmoEngine::ScriptableObject>(image, "", "PropCatalogue")
        .Field("records", &PropCatalogue::records)
        .Method("FindRecord", &PropCatalogue::FindRecord);
    XentraClassBuilder<PropSpawnerBase, ModularBehaviour>(image, "", "PropSpawnerBase")
        .Method("HandleTouches", &PropSpawnerBase::HandleTouches, kModuleHookSlot);
    XentraClassBuilder<PooledProp, ModularBehaviour>(image, "", "PooledProp")
        .Implements(PoolItemInterface())
        .Field("configId", &PooledProp::configId)
        .Field("spawner", &PooledProp::spawner, kXentraFieldPrivate)
        .Field("config", &PooledProp::config, kXentraFieldPrivate)
        .Field("state", &PooledProp::state, kXentraFieldPrivate)
        .Field("busy", &PooledProp::busy)
        .Field("spawnValue", &PooledProp::spawnValue)
        .Field("propCollider", &PooledProp::propCollider)
        .Field("meshFilter", &PooledProp::meshFilter)
        .Field("variants", &PooledProp::variants)
        .Method("EnterState", &PooledProp::EnterState, kModuleHookSlot)
        .Method("SetVariant", &PooledProp::SetVariant)
        .Method("HitTest", &PooledProp::HitTest)
        .Method("OnReleased", &PooledProp::OnReleased, kModuleHookSlot)
        .Method("OnFirstUpdate", &PooledProp::OnFirstUpdate, kModuleHookSlot)
        .Method("OnTaken", &PooledProp::OnTaken, kModuleHookSlot)
        .Method("IsInUse", &PooledProp::IsInUse, kModuleHookSlot);
}
} // namespace Game
