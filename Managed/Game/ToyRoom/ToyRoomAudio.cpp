/*
 * Hands out the toy room's sounds from one shared asset set, found in slot 2 of the sound bank
 * cache, and drives the room's music mix. The mix fetches the set and the content's mechanism when
 * it begins, then on each update adjusts the music cutoff and the proximity loop. The found sound
 * arrives by another path: the trigger looks up the mix on the content's object when it starts and
 * later calls straight into it. Both paths go through the room's content, so that has to be
 * reachable before the trigger starts.
 */
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/LevelLink.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

// ---- ToyRoomAudioSet -----------------------------------------------------------

// The root fills the sound bank cache when it starts, after the scene's
// behaviours have woken and begun; the toy room's toys and mix read the set
// as they wake, so an empty (or destroyed) slot is filled from the root's
// content first.
ToyRoomAudioSet* ToyRoomSounds()
{
    if (!Object::op_Implicit(SoundBankCache::Slot(2)))
    {
        // Refresh runs only when the root's content exists and carries a RoomAudioSet; otherwise
        // the cache is left as it was.
        WorldRoot* root = GameRootGet<WorldRoot>();
        if (root && Object::op_Implicit(root->levelContent) &&
            Object::op_Implicit(VelmoEngine::Generic::GetComponent<RoomAudioSet>(static_cast<VelmoEngine::Component*>(root->levelContent))))
            SoundBankCache::Refresh();
    }
    // The slot is read again because Refresh may just have filled it. It can still be empty, so a
    // caller has to allow for null.
    return static_cast<ToyRoomAudioSet*>(SoundBankCache::Slot(2));
}

// Returns the first entry of the kind, stamped with a new serial. The entry is the shared one from
// the array, not a copy, so the next take of the same kind overwrites the number; whoever needs it
// for longer must copy it. With kindCount2 at 0, two takes of kind 2 return the same object, with
// serial 1 and then 2.
ToyRoomKindEntry* ToyRoomAudioSet::TakeKindEntry(int32_t kind)
{
    for (uint32_t i = 0; i < kindEntries.Length(); ++i)
    {
        ToyRoomKindEntry* entry = kindEntries.At(static_cast<int32_t>(i));
        if (!entry || entry->kind != kind)
            continue;
        // The counter moves only once a matching entry is found, so asking for a kind that has
        // none returns null and uses up no number.
        int32_t* counter = kind == 1 ? &kindCount1 : kind == 2 ? &kindCount2 : kind == 3 ? &kindCount3 : nullptr;
        entry->serial = counter ? ++*counter : -1;
        return entry;
    }
    return nullptr;
}

// With duplicate keys the earliest entry wins, and null slots are passed over.
ToyRoomKeyedEntry* ToyRoomAudioSet::GetEntryByKey(int32_t key)
{
    for (uint32_t i = 0; i < keyedEntries.Length(); ++i)
    {
        ToyRoomKeyedEntry* entry = keyedEntries.At(static_cast<int32_t>(i));
        if (entry && entry->key == key)
            return entry;
    }
    // The fallback is whatever stands at index 0, even a null slot, so the array needs a usable
    // first entry.
    return keyedEntries.At(0);
}

// ---- ToyRoomMusicMix -----------------------------------------------------------

void ToyRoomMusicMix::OnBeginHook()
{
    MusicMixBehaviour::OnBeginHook();
    currentLevel = LevelLoader::GetCurrentLevel();
    audioSet = ToyRoomSounds();
    ToyRoomContent* content = ToyRoomView();
    // Without content the mechanism stays null, yet UpdateProximityLoop requires it on every mix.
    roomMechanism = content ? content->Mechanism() : nullptr;
}

void ToyRoomMusicMix::OnUpdateHook()
{
    MusicMixBehaviour::OnUpdateHook();
    // The mix is driven from here, after the base's own update, so the cutoff and the loop are
    // refreshed once more with every update.
    OnMixHook();
}

void ToyRoomMusicMix::OnMixHook()
{
    MusicMixBehaviour::OnMixHook();
    // The timer is scaled to a tenth: 5 passes 0.5 and 10 passes 1.
    Required(musicManager)->SetCutoffB(false, Required(levelLoader)->GetTransitionTimer() * 0.1f);
    UpdateProximityLoop();
}

// Runs with every mix and feeds the previous handle back into SoundPlayLoop, storing what it
// returns. Out of range no stop call is made; the handle is merely dropped, so coming back into
// range starts again from null.
void ToyRoomMusicMix::UpdateProximityLoop()
{
    LevelLinkBehaviour* mechanism = Required(roomMechanism);
    const float partY = Required(mechanism->movingPart)->get_position().y;
    // Index 1 is the second stop, so the mechanism needs at least two.
    const float stopY = Required(mechanism->stops.At(1))->get_position().y;
    // The bound is exclusive: a part at 12 and a stop at 8 are 4 apart and keep the loop, while a
    // gap of exactly 5 drops it.
    if (VelmoEngine::Mathf::Abs(partY - stopY) < 5.0f)
        proximityLoop = SoundPlayLoop(Required(audioSet)->loopSound, proximityLoop, 0.0f);
    else
        proximityLoop = nullptr;
}

void ToyRoomMusicMix::PlayFoundSound()
{
    PooledSoundSource* handle = SoundPlay(Required(audioSet)->foundSound, 0.0f, -1.0f, -1.0f);
    // Marked before the handle is tested, so the find counts even when no sound source was
    // obtained; only the shaking depends on the handle.
    CollectibleMarkFound(11);
    if (!Object::op_Implicit(handle))
        return;
    ToyRoomContent* content = Required(ToyRoomView());
    // The length comes from the clip the source really holds, so the shaking follows the sound
    // that was picked: a 2 second clip gives 6 seconds.
    VelmoEngine::AudioClip* clip = Required(Required(handle->source)->get_clip());
    Required(content->Mechanism())->TimedEffect(clip->get_length() * 3.0f, 100.0f, 0.05f);
}

// ---- ToyRoomRegistrant, FoundSoundTrigger --------------------------------------

void ToyRoomRegistrant::Register() { Required(ToyRoomView())->registrant = this; }

// Registered below as Start as well, so the engine runs it before the first update. The mix must
// sit on the same object as the content, or the lookup finds none and Trigger has nothing to call.
void FoundSoundTrigger::CacheReferences()
{
    ToyRoomContent* content = Required(ToyRoomView());
    creatureBox = content->creatureBox;
    musicMix = VelmoEngine::Generic::GetComponent<ToyRoomMusicMix>(static_cast<VelmoEngine::Component*>(content));
}

// Relies on CacheReferences having run, since musicMix is null until then.
void FoundSoundTrigger::Trigger() { Required(musicMix)->PlayFoundSound(); }

// Ties class, field and method names to the members above. The names are what by-name callers and
// serialized data refer to, so renaming a member here is more than cosmetic.
void RegisterToyRoomAudioClasses(XentraImage* image)
{
    // Runtime values such as serials, counters and cached references carry these flags, which keep
    // them out of the serialized data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // The two entry records come before the audio set, whose array fields name them.
    XentraClassBuilder<ToyRoomKindEntry, XentraObject>(image, "", "ToyRoomKindEntry", record)
        .Field("kind", &ToyRoomKindEntry::kind)
        .Field("sound", &ToyRoomKindEntry::sound)
        .Field("serial", &ToyRoomKindEntry::serial, state);
    XentraClassBuilder<ToyRoomKeyedEntry, XentraObject>(image, "", "ToyRoomKeyedEntry", record)
        .Field("key", &ToyRoomKeyedEntry::key)
        .Field("impactSound", &ToyRoomKeyedEntry::impactSound)
        .Field("grabSound", &ToyRoomKeyedEntry::grabSound)
        .Field("releaseSound", &ToyRoomKeyedEntry::releaseSound);
    XentraClassBuilder<ToyRoomAudioSet, RoomAudioSet>(image, "", "ToyRoomAudioSet")
        .Field("whooshSound", &ToyRoomAudioSet::whooshSound)
        .Field("dispenseSound", &ToyRoomAudioSet::dispenseSound)
        .Field("machineTouchSound", &ToyRoomAudioSet::machineTouchSound)
        .Field("lidCreakLoop", &ToyRoomAudioSet::lidCreakLoop)
        .Field("lidCloseSound", &ToyRoomAudioSet::lidCloseSound)
        .Field("puffSound", &ToyRoomAudioSet::puffSound)
        .Field("explosionSound", &ToyRoomAudioSet::explosionSound)
        .Field("suckLoop", &ToyRoomAudioSet::suckLoop)
        .Field("suckStart", &ToyRoomAudioSet::suckStart)
        .Field("suckStop", &ToyRoomAudioSet::suckStop)
        .Field("pickUpSounds", &ToyRoomAudioSet::pickUpSounds)
        .Field("blowLoop", &ToyRoomAudioSet::blowLoop)
        .Field("ejectSounds", &ToyRoomAudioSet::ejectSounds)
        .Field("blowStart", &ToyRoomAudioSet::blowStart)
        .Field("blowStop", &ToyRoomAudioSet::blowStop)
        .Field("rocketIgniteSound", &ToyRoomAudioSet::rocketIgniteSound)
        .Field("rocketLoopSound", &ToyRoomAudioSet::rocketLoopSound)
        .Field("rocketSettleSound", &ToyRoomAudioSet::rocketSettleSound)
        .Field("slimeTouchSound", &ToyRoomAudioSet::slimeTouchSound)
        .Field("slimeUntouchSound", &ToyRoomAudioSet::slimeUntouchSound)
        .Field("holdSound", &ToyRoomAudioSet::holdSound)
        .Field("unholdSound", &ToyRoomAudioSet::unholdSound)
        .Field("impactSoundSoft", &ToyRoomAudioSet::impactSoundSoft)
        .Field("impactSoundMedium", &ToyRoomAudioSet::impactSoundMedium)
        .Field("impactSoundHard", &ToyRoomAudioSet::impactSoundHard)
        .Field("morphSound", &ToyRoomAudioSet::morphSound)
        .Field("foundSound", &ToyRoomAudioSet::foundSound)
        .Field("loopSound", &ToyRoomAudioSet::loopSound)
        .Field("touchSound", &ToyRoomAudioSet::touchSound)
        .Field("releaseSound", &ToyRoomAudioSet::releaseSound)
        .Field("holdTouchSound", &ToyRoomAudioSet::holdTouchSound)
        .Field("holdReleaseSound", &ToyRoomAudioSet::holdReleaseSound)
        .Field("squeakSound", &ToyRoomAudioSet::squeakSound)
        .Field("plopSound", &ToyRoomAudioSet::plopSound)
        .Field("stretchLoopSound", &ToyRoomAudioSet::stretchLoopSound)
        .Field("suctionLoopSound", &ToyRoomAudioSet::suctionLoopSound)
        .Field("kindEntries", &ToyRoomAudioSet::kindEntries)
        .Field("keyedEntries", &ToyRoomAudioSet::keyedEntries)
        .Field("kindCount1", &ToyRoomAudioSet::kindCount1, state)
        .Field("kindCount2", &ToyRoomAudioSet::kindCount2, state)
        .Field("kindCount3", &ToyRoomAudioSet::kindCount3, state)
        .Method("TakeKindEntry", &ToyRoomAudioSet::TakeKindEntry)
        .Method("GetEntryByKey", &ToyRoomAudioSet::GetEntryByKey);
    XentraClassBuilder<ToyRoomMusicMix, MusicMixBehaviour>(image, "", "ToyRoomMusicMix")
        .Field("audioSet", &ToyRoomMusicMix::audioSet, state)
        .Field("roomMechanism", &ToyRoomMusicMix::roomMechanism, state)
        .Field("proximityLoop", &ToyRoomMusicMix::proximityLoop, state)
        .Method("OnBeginHook", &ToyRoomMusicMix::OnBeginHook, slot)
        .Method("OnUpdateHook", &ToyRoomMusicMix::OnUpdateHook, slot)
        .Method("OnMixHook", &ToyRoomMusicMix::OnMixHook, slot)
        .Method("UpdateProximityLoop", &ToyRoomMusicMix::UpdateProximityLoop)
        .Method("PlayFoundSound", &ToyRoomMusicMix::PlayFoundSound)
        .Method("Notify", &ToyRoomMusicMix::Notify);
    // Start and Register lead to the same function: the engine calls the private name, other code
    // the public one.
    XentraClassBuilder<ToyRoomRegistrant, VelmoEngine::MonoBehaviour>(image, "", "ToyRoomRegistrant")
        .Method("Start", &ToyRoomRegistrant::Register, kXentraMethodPrivate)
        .Method("Register", &ToyRoomRegistrant::Register);
    XentraClassBuilder<FoundSoundTrigger, VelmoEngine::MonoBehaviour>(image, "", "FoundSoundTrigger")
        .Field("creatureBox", &FoundSoundTrigger::creatureBox, state)
        .Field("musicMix", &FoundSoundTrigger::musicMix, state)
        .Method("Start", &FoundSoundTrigger::CacheReferences, kXentraMethodPrivate)
        .Method("CacheReferences", &FoundSoundTrigger::CacheReferences)
        .Method("Trigger", &FoundSoundTrigger::Trigger);
}
} // namespace Game
