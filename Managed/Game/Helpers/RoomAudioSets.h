#pragma once
// The rooms' sound sets and the cache the sound calls read them from.
//
// SharedSoundSet is the asset of sounds every room shares. A room's audio
// set is a component on its level content's object: RoomAudioSet (its
// first field the shared set) and one subclass per room, RoomAudioSetN.
// SoundBankCache.Refresh, run by the game root when it prepares the scene,
// stores the shared set in `shared` and the room's set in the slot of its
// class (RoomAudioSet1 .. RoomAudioSet9, by registered name; slot 2 is the
// toy room's ToyRoomAudioSet); the other
// slots are null, so a room's behaviours read only their own room's set.

#include "Managed/Game/Helpers/LevelContent.h"

namespace VelmoEngine
{
class AudioClip;
}

namespace Game
{
class LoopSoundAsset;
class OneShotSoundAsset;

class SharedSoundSet : public VelmoEngine::ScriptableObject
{
public:
    OneShotSoundAsset* tapSound = nullptr;
    OneShotSoundAsset* lidPopSound = nullptr;
    LoopSoundAsset* ambienceLoop = nullptr;
    OneShotSoundAsset* elevatorChimeSound = nullptr;
    OneShotSoundAsset* dialStartSound = nullptr;
    OneShotSoundAsset* dialEndSound = nullptr;
    OneShotSoundAsset* slideOpenSound1 = nullptr;
    OneShotSoundAsset* slideCloseSound1 = nullptr;
    OneShotSoundAsset* slideOpenSound2 = nullptr;
    OneShotSoundAsset* slideCloseSound2 = nullptr;
    VelmoEngine::AudioClip* crankForwardClip = nullptr;
    VelmoEngine::AudioClip* crankBackwardClip = nullptr;
};

class RoomAudioSet : public ContentLinkedBehaviour
{
public:
    SharedSoundSet* shared = nullptr;
};

// The route room's cargo and route sounds.
class RoomAudioSet1 : public RoomAudioSet
{
public:
    OneShotSoundAsset* grabSound8 = nullptr;
    OneShotSoundAsset* grabSound16 = nullptr;
    OneShotSoundAsset* grabSound32 = nullptr;
    OneShotSoundAsset* grabSoundOther = nullptr;
    OneShotSoundAsset* throwSound8 = nullptr;
    OneShotSoundAsset* throwSoundLarge = nullptr;
    OneShotSoundAsset* impactSound8 = nullptr;
    OneShotSoundAsset* impactSound16 = nullptr;
    OneShotSoundAsset* impactSound32 = nullptr;
    LoopSoundAsset* routeLoopSound = nullptr;
    // The route traveller's node sounds: by the kind of the node reached
    // (8, 16, 32, any other), the node sound and the leave sound.
    OneShotSoundAsset* nodeKindSound8 = nullptr;
    OneShotSoundAsset* nodeKindSound16 = nullptr;
    OneShotSoundAsset* nodeKindSound32 = nullptr;
    OneShotSoundAsset* nodeKindSoundOther = nullptr;
    OneShotSoundAsset* nodeSound = nullptr;
    OneShotSoundAsset* leaveSound = nullptr;
};

// The third room set's class; the rooms here read its dial and grab sounds,
// which stay silent outside that room.
class RoomAudioSet3 : public RoomAudioSet
{
public:
    OneShotSoundAsset* dialStartSound = nullptr;
    OneShotSoundAsset* dialEndSound = nullptr;
    OneShotSoundAsset* pickerGrabSound = nullptr;
};

// The creature room's sounds: the body parts' grab, release and drag, the
// tilt part's release, the pull-open and reveal parts' four, and the
// creature's tap and wake.
class RoomAudioSet5 : public RoomAudioSet
{
public:
    OneShotSoundAsset* tapSound = nullptr;
    OneShotSoundAsset* wakeSound = nullptr;
    OneShotSoundAsset* partGrabSound = nullptr;
    OneShotSoundAsset* partReleaseSound = nullptr;
    LoopSoundAsset* partDragLoop = nullptr;
    OneShotSoundAsset* tiltReleaseSound = nullptr;
    OneShotSoundAsset* openSound = nullptr;
    OneShotSoundAsset* closeSound = nullptr;
    OneShotSoundAsset* revealSound = nullptr;
    OneShotSoundAsset* hideSound = nullptr;
};

// The elevator room's sounds.
class RoomAudioSet6 : public RoomAudioSet
{
public:
    LoopSoundAsset* motorLoopASound = nullptr;
    LoopSoundAsset* motorLoopBSound = nullptr;
    LoopSoundAsset* strainLoopSound = nullptr;
    LoopSoundAsset* rattleLoopSound = nullptr;
    LoopSoundAsset* ambienceLoopSound = nullptr;
    OneShotSoundAsset* arrivalThumpSound = nullptr;
    OneShotSoundAsset* leverPushedSound = nullptr;
    OneShotSoundAsset* leverReleasedSound = nullptr;
    OneShotSoundAsset* suddenStopSound = nullptr;
    OneShotSoundAsset* wiggleSound = nullptr;
};

// The arrival room's four ambience loops, mixed by the room's intensity.
class RoomAudioSet7 : public RoomAudioSet
{
public:
    LoopSoundAsset* ambienceLoop1 = nullptr;
    LoopSoundAsset* ambienceLoop2 = nullptr;
    LoopSoundAsset* ambienceLoop3 = nullptr;
    LoopSoundAsset* ambienceLoop4 = nullptr;
    // The chest: its lid's shake loop and its button's sounds.
    LoopSoundAsset* lidShakeLoop = nullptr;
    OneShotSoundAsset* buttonPressSound = nullptr;
    OneShotSoundAsset* buttonReleaseSound = nullptr;
    // The picker's balls knocking into things.
    OneShotSoundAsset* impactSound = nullptr;
};

class SoundBankCache : public XentraObject
{
public:
    static SharedSoundSet* shared;
    static RoomAudioSet* roomSets[10]; // slot n is RoomAudioSetn; 0 unused

    // From the root's level content: no content changes nothing; a content
    // without an audio set raises System.NullReferenceException.
    static void Refresh();
    static RoomAudioSet1* roomSet1() { return static_cast<RoomAudioSet1*>(roomSets[1]); }
    static RoomAudioSet3* roomSet3() { return static_cast<RoomAudioSet3*>(roomSets[3]); }
    static RoomAudioSet5* roomSet5() { return static_cast<RoomAudioSet5*>(roomSets[5]); }
    static RoomAudioSet6* roomSet6() { return static_cast<RoomAudioSet6*>(roomSets[6]); }
    static RoomAudioSet7* roomSet7() { return static_cast<RoomAudioSet7*>(roomSets[7]); }
    static RoomAudioSet* Slot(int index) { return index > 0 && index < 10 ? roomSets[index] : nullptr; }
};

void RegisterRoomAudioSetClasses(XentraImage* image);
} // namespace Game
