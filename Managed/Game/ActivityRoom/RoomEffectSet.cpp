/*
 * Plays, stops and polls the activity room's effects, hands out the burst and variant effect for
 * an activity kind, and looks up rewards. Effects are held as plain components, so stopping goes
 * through a method found by name at run time, while the playing test tries a typed particle system
 * first and reflection second. The lookups return stored references without copying, so what comes
 * back is the shared object itself. The last function describes these classes, field by field and
 * method by method, to the managed runtime.
 */
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
void PlayEffect(VelmoEngine::Component* effect)
{
    if (!VelmoEngine::Object::op_Implicit(effect))
        return;
    // The object is switched on first, so the particles are told to play on an active object, even
    // after StopEffect has hidden it.
    effect->get_gameObject()->SetActive(true);
    PlayParticles(effect, true);
}

void StopEffect(VelmoEngine::Component* effect)
{
    if (!VelmoEngine::Object::op_Implicit(effect))
        return;
    // The search covers the class and its bases for a Stop without parameters. A component that
    // has none is not an error; it is simply hidden below.
    if (const XentraMethod* stop = FindMethodInHierarchy(xentra_object_get_class(effect), "Stop", 0))
    {
        XentraException* raised = nullptr;
        xentra_runtime_invoke(stop, effect, nullptr, &raised);
        // The invoke hands a managed exception back through raised instead of throwing it. Raising
        // it again here passes it to the caller, and the object then stays shown because the line
        // that hides it is not reached.
        if (raised)
            xentra_raise_exception(raised);
    }
    // Hiding comes last, so Stop still runs on an active object.
    effect->get_gameObject()->SetActive(false);
}

bool EffectPlaying(VelmoEngine::Component* effect)
{
    if (!VelmoEngine::Object::op_Implicit(effect))
        return false;
    // A particle system answers directly: the reflected call boxes its
    // answer, an allocation on every frame a follower asks.
    if (auto* system = VelmoEngine::Generic::As<VelmoEngine::ParticleSystem>(effect))
        return system->get_isPlaying();
    // Other component types are asked by name, with the same exception handling as in StopEffect.
    if (const XentraMethod* playing = FindMethodInHierarchy(xentra_object_get_class(effect), "get_isPlaying", 0))
    {
        XentraException* raised = nullptr;
        XentraObject* boxed = xentra_runtime_invoke(playing, effect, nullptr, &raised);
        if (raised)
            xentra_raise_exception(raised);
        // The bool comes back boxed, so it has to be unboxed before it is read; a null result
        // counts as not playing.
        return boxed && *static_cast<bool*>(xentra_object_unbox(boxed));
    }
    // The test is on the hierarchy, so an effect under a hidden parent counts as not playing even
    // if its own object is switched on.
    return effect->get_gameObject()->get_activeInHierarchy();
}

// Just the chosen holder has to be set. The fallback differs from GetVariantEffect: kind 0 gives
// the third holder's burst here but the first holder's variant there.
VelmoEngine::Component* RoomEffectSet::GetBurstEffect(int32_t kind)
{
    if (kind == 1)
        return Required(activity1Effects)->burstEffect;
    if (kind == 2)
        return Required(activity2Effects)->burstEffect;
    return Required(activity3Effects)->burstEffect;
}

VelmoEngine::Component* RoomEffectSet::GetVariantEffect(int32_t kind)
{
    if (kind == 3)
        return Required(activity3Effects)->variantEffect;
    if (kind == 2)
        return Required(activity2Effects)->variantEffect;
    return Required(activity1Effects)->variantEffect;
}

VelmoEngine::GameObject* RewardStore::GetAt(int32_t index)
{
    // The negative test must come before the cast, and both before At. With three entries, 2
    // passes, while 3 and -1 give null; an empty slot in the array gives null too.
    if (index < 0 || static_cast<uint32_t>(index) >= entries.Length() || !entries.At(index))
        return nullptr;
    return entries.At(index)->item;
}

// Testing the item rather than the index means that a valid place whose entry has no item also
// answers false.
bool RewardStore::HasAt(int32_t index) { return VelmoEngine::Object::op_Implicit(GetAt(index)); }

VelmoEngine::GameObject* RewardStore::GetById(int32_t id)
{
    // Empty slots are skipped and the first match wins. With a duplicate id the later entry is
    // never reached, even when the first one's item is null.
    for (uint32_t i = 0; i < entries.Length(); ++i)
        if (RewardStoreEntry* entry = entries.At(static_cast<int32_t>(i)); entry && entry->id == id)
            return entry->item;
    return nullptr;
}

void RegisterRoomEffectSetClasses(XentraImage* image)
{
    // The serializable flag is shared by the plain data classes below, which derive from the
    // runtime's object and not from a behaviour.
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<RewardStoreEntry, XentraObject>(image, "", "RewardStoreEntry", record)
        .Field("id", &RewardStoreEntry::id)
        .Field("item", &RewardStoreEntry::item);
    XentraClassBuilder<RewardStore, XentraObject>(image, "", "RewardStore", record)
        .Field("entries", &RewardStore::entries)
        .Method("GetAt", &RewardStore::GetAt)
        .Method("GetById", &RewardStore::GetById)
        .Method("HasAt", &RewardStore::HasAt);
    XentraClassBuilder<ActivityEffects1, XentraObject>(image, "", "ActivityEffects1", record)
        .Field("rewardObject", &ActivityEffects1::rewardObject)
        .Field("burstEffect", &ActivityEffects1::burstEffect)
        .Field("variantEffect", &ActivityEffects1::variantEffect)
        .Field("innerParticles", &ActivityEffects1::innerParticles)
        .Field("particles", &ActivityEffects1::particles)
        .Field("topPuff", &ActivityEffects1::topPuff)
        .Field("bottomPuff", &ActivityEffects1::bottomPuff)
        .Field("celebration", &ActivityEffects1::celebration)
        .Field("sparkle", &ActivityEffects1::sparkle)
        .Field("relayBurst", &ActivityEffects1::relayBurst)
        .Field("relayTrailPrefab", &ActivityEffects1::relayTrailPrefab);
    XentraClassBuilder<ActivityEffects2, XentraObject>(image, "", "ActivityEffects2", record)
        .Field("burstEffect", &ActivityEffects2::burstEffect)
        .Field("variantEffect", &ActivityEffects2::variantEffect);
    XentraClassBuilder<ActivityEffects3, XentraObject>(image, "", "ActivityEffects3", record)
        .Field("trailPrefab", &ActivityEffects3::trailPrefab)
        .Field("burstEffect", &ActivityEffects3::burstEffect)
        .Field("variantEffect", &ActivityEffects3::variantEffect)
        .Field("mouthStream", &ActivityEffects3::mouthStream)
        .Field("puffPrefab", &ActivityEffects3::puffPrefab);
    // The strings are the names the managed side sees, tied to C++ members by pointer; renaming a
    // member here does not rename its managed field.
    XentraClassBuilder<RoomEffectSet, XentraObject>(image, "", "RoomEffectSet", record)
        .Field("creatureParticlesPrefab", &RoomEffectSet::creatureParticlesPrefab)
        .Field("unlockBurstPrefab", &RoomEffectSet::unlockBurstPrefab)
        .Field("activity3Effects", &RoomEffectSet::activity3Effects)
        .Field("activity1Effects", &RoomEffectSet::activity1Effects)
        .Field("activity2Effects", &RoomEffectSet::activity2Effects)
        .Field("noteParticles", &RoomEffectSet::noteParticles)
        .Field("rewardStore", &RoomEffectSet::rewardStore)
        .Method("GetBurstEffect", &RoomEffectSet::GetBurstEffect)
        .Method("GetVariantEffect", &RoomEffectSet::GetVariantEffect);
}
} // namespace Game
