#pragma once
// The toy room's sounds.
//
// ToyRoomAudioSet, on the content's object, is the sound bank cache's
// second room slot: the room's sound assets, kind entries handed out with
// a running serial per kind (kinds 1 to 3 count; other kinds get -1) and
// keyed entries looked up by key (an unknown key gives the first entry).
// ToyRoomMusicMix lowers the music's second cutoff with the transition,
// keeps the loop sound going while the mechanism's moving part is within 5
// units (vertically) of its second stop, and plays the found sound, which
// marks collectible 11 and sets the mechanism shaking for three clip
// lengths. FoundSoundTrigger.Trigger (called by name, from animation
// events) plays it. ToyRoomRegistrant makes itself the content's
// registrant when it starts.

#include <cstdint>

#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"

namespace Game
{
class CreatureBox;
class LevelLinkBehaviour;
class LoopSoundAsset;
class OneShotSoundAsset;
class PooledSoundSource;

class ToyRoomKindEntry : public XentraObject
{
public:
    int32_t kind = 0;
    OneShotSoundAsset* sound = nullptr;
    int32_t serial = 0;
};

class ToyRoomKeyedEntry : public XentraObject
{
public:
    int32_t key = 0;
    OneShotSoundAsset* impactSound = nullptr;
    OneShotSoundAsset* grabSound = nullptr;
    OneShotSoundAsset* releaseSound = nullptr;
};

class ToyRoomAudioSet : public RoomAudioSet
{
public:
    // Read by the toys, the recycler, the vacuums and the rocket.
    OneShotSoundAsset* whooshSound = nullptr;
    OneShotSoundAsset* dispenseSound = nullptr;
    OneShotSoundAsset* machineTouchSound = nullptr;
    LoopSoundAsset* lidCreakLoop = nullptr;
    OneShotSoundAsset* lidCloseSound = nullptr;
    OneShotSoundAsset* puffSound = nullptr;
    OneShotSoundAsset* explosionSound = nullptr;
    LoopSoundAsset* suckLoop = nullptr;
    OneShotSoundAsset* suckStart = nullptr;
    OneShotSoundAsset* suckStop = nullptr;
    XentraArrayRef<OneShotSoundAsset*> pickUpSounds;
    LoopSoundAsset* blowLoop = nullptr;
    XentraArrayRef<OneShotSoundAsset*> ejectSounds;
    OneShotSoundAsset* blowStart = nullptr;
    OneShotSoundAsset* blowStop = nullptr;
    OneShotSoundAsset* rocketIgniteSound = nullptr;
    LoopSoundAsset* rocketLoopSound = nullptr;
    OneShotSoundAsset* rocketSettleSound = nullptr;
    // The slimes', the box's and the room's own.
    OneShotSoundAsset* slimeTouchSound = nullptr;
    OneShotSoundAsset* slimeUntouchSound = nullptr;
    OneShotSoundAsset* holdSound = nullptr;
    OneShotSoundAsset* unholdSound = nullptr;
    OneShotSoundAsset* impactSoundSoft = nullptr;
    OneShotSoundAsset* impactSoundMedium = nullptr;
    OneShotSoundAsset* impactSoundHard = nullptr;
    OneShotSoundAsset* morphSound = nullptr;
    OneShotSoundAsset* foundSound = nullptr;
    LoopSoundAsset* loopSound = nullptr;
    OneShotSoundAsset* touchSound = nullptr;
    OneShotSoundAsset* releaseSound = nullptr;
    OneShotSoundAsset* holdTouchSound = nullptr;
    OneShotSoundAsset* holdReleaseSound = nullptr;
    OneShotSoundAsset* squeakSound = nullptr;
    OneShotSoundAsset* plopSound = nullptr;
    LoopSoundAsset* stretchLoopSound = nullptr;
    LoopSoundAsset* suctionLoopSound = nullptr;
    XentraArrayRef<ToyRoomKindEntry*> kindEntries;
    XentraArrayRef<ToyRoomKeyedEntry*> keyedEntries;
    int32_t kindCount1 = 0;
    int32_t kindCount2 = 0;
    int32_t kindCount3 = 0;

    ToyRoomKindEntry* TakeKindEntry(int32_t kind);
    ToyRoomKeyedEntry* GetEntryByKey(int32_t key);
};

// The sound bank cache's toy room slot, or null in another room.
ToyRoomAudioSet* ToyRoomSounds();

class ToyRoomMusicMix : public MusicMixBehaviour
{
public:
    ToyRoomAudioSet* audioSet = nullptr;
    LevelLinkBehaviour* roomMechanism = nullptr;
    PooledSoundSource* proximityLoop = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;
    void UpdateProximityLoop();
    void PlayFoundSound();
    void Notify(XentraObject* value) {}
};

class ToyRoomRegistrant : public VelmoEngine::MonoBehaviour
{
public:
    void Register();
};

class FoundSoundTrigger : public VelmoEngine::MonoBehaviour
{
public:
    CreatureBox* creatureBox = nullptr;
    ToyRoomMusicMix* musicMix = nullptr;

    void CacheReferences();
    void Trigger();
};

void RegisterToyRoomAudioClasses(XentraImage* image);
} // namespace Game
