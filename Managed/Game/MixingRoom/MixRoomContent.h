#pragma once
// MixRoomContent: the level content at the root of the creature-mixing room,
// its settings and the room's splash effect.
//
// The content ties the room's parts together; the room's other behaviours
// reach them through MixRoomView() (the game root's fourth typed view).
// roomSave is the save manager's CreatureRoomSave, found at begin.
//
// RoomSplashEffect: on a pour, shakes the room and its view and plays those of its
// particle systems whose flags share a bit with the ingredient's mask.

#include <cstdint>

#include "Managed/Game/Helpers/LevelContent.h"

namespace VelmoEngine
{
class Object;
class ParticleSystem;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BalloonHolder;
class BalloonItem;
class BalloonPump;
class BubbleQueue;
class ParticleEffectRegistry;
class CurveRange;
class EntranceMixRecord;
class RoomAudioSet;
class ColorGroupSet;
class CreatureMaker;
class CreatureRoomSave;
class MixCreature;
class PourTracker;
class RoomGuide;
class RoomMaterialColour;
class SpotSet;
class DrainLever;
class IngredientColour;
class IntroSequenceModule;
class RoomShakeModule;
class RoomSpinModule;
class LookTargetSet;
class LoopSoundAsset;
class MixingVessel;
class OneShotSoundAsset;
class RoomSnapshotKeeper;
class PaletteTextureGrid;
class SplatDecalPool;
class TouchBehaviour;
class ToyHolder;
class TrailPoolSet;

class SplashSystemEntry : public XentraObject
{
public:
    VelmoEngine::ParticleSystem* system = nullptr;
    int32_t flags = 0;
};

class RoomSplashEffect : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<SplashSystemEntry*> systems;

    void Play(IngredientColour* colour);
    void Stop(IngredientColour* colour);
    // The view shake of a splash: duration, jitter and amplitude.
    static constexpr float kViewShake[3] = {0.05f, 0.02f, 0.015f};
};

// The mixing room's level settings: its sounds.
class MixRoomSettings : public LevelSettings
{
public:
    OneShotSoundAsset* leverGrabSound = nullptr;
    OneShotSoundAsset* leverReleaseSound = nullptr;
    OneShotSoundAsset* flapOpenSound = nullptr;
    OneShotSoundAsset* flapCloseSound = nullptr;
    OneShotSoundAsset* leverGrabSoundB = nullptr;
    OneShotSoundAsset* leverReleaseSoundB = nullptr;
    OneShotSoundAsset* leverGrabSoundC = nullptr;
    OneShotSoundAsset* vesselHitSound = nullptr;
    OneShotSoundAsset* vesselFilledSound = nullptr;
    LoopSoundAsset* pourLoop = nullptr;
    // The pump's and the balloons' sounds.
    LoopSoundAsset* pumpHiss = nullptr;
    LoopSoundAsset* pumpMotor = nullptr;
    OneShotSoundAsset* balloonSqueak = nullptr;
    LoopSoundAsset* balloonLeak = nullptr;
    OneShotSoundAsset* balloonJoin = nullptr;
    LoopSoundAsset* balloonRailLoop = nullptr;
    OneShotSoundAsset* balloonArrive = nullptr;
    LoopSoundAsset* balloonDragLoop = nullptr;
    OneShotSoundAsset* balloonThrow = nullptr;
    OneShotSoundAsset* balloonFeed = nullptr;
    // The creature's animation-event sounds, by event receiver.
    OneShotSoundAsset* bodyStepSound = nullptr;
    OneShotSoundAsset* bodyHopSound = nullptr;
    OneShotSoundAsset* bodyWiggleSound = nullptr;
    OneShotSoundAsset* bodyYawnSound = nullptr;
    OneShotSoundAsset* bodyBlinkSound = nullptr;
    OneShotSoundAsset* bodyGiggleSound = nullptr;
    OneShotSoundAsset* bodyStretchSound = nullptr;
    OneShotSoundAsset* machineLeverSound = nullptr;
    OneShotSoundAsset* machineClankSound = nullptr;
    OneShotSoundAsset* machineBubbleSound = nullptr;
    OneShotSoundAsset* machinePopSound = nullptr;
    OneShotSoundAsset* machineMunchSound = nullptr;
    OneShotSoundAsset* machineFizzSound = nullptr;
    OneShotSoundAsset* mouthStepSound = nullptr;
    OneShotSoundAsset* mouthHopSound = nullptr;
    OneShotSoundAsset* mouthGulpSound = nullptr;
    OneShotSoundAsset* mouthMunchSound = nullptr;
    OneShotSoundAsset* mouthBurpSound = nullptr;
    OneShotSoundAsset* mouthSniffSound = nullptr;
    OneShotSoundAsset* voiceHumSound = nullptr;
    OneShotSoundAsset* voiceMunchSound = nullptr;
    OneShotSoundAsset* voiceGulpSound = nullptr;
    OneShotSoundAsset* voiceSighSound = nullptr;
    OneShotSoundAsset* cheerStepSound = nullptr;
    OneShotSoundAsset* cheerHopSound = nullptr;
    OneShotSoundAsset* cheerShoutSound = nullptr;
    OneShotSoundAsset* cheerSpinSound = nullptr;
    OneShotSoundAsset* cheerExtraSound = nullptr;

    // The running level's settings when they are the mixing room's.
    static MixRoomSettings* Current();
};

class MixRoomContent : public LevelContentBehaviour
{
public:
    CreatureMaker* creatureMaker = nullptr;
    BalloonHolder* balloonHolder = nullptr;
    // Answers whether the room is ready for the intro (enabled = ready).
    RoomGuide* roomGuide = nullptr;
    IntroSequenceModule* introSequence = nullptr;
    RoomSpinModule* spinModule = nullptr;
    RoomShakeModule* shakeModule = nullptr;
    MixCreature* creature = nullptr;
    MixingVessel* mixingVessel = nullptr;
    BubbleQueue* bubbleQueue = nullptr;
    BalloonPump* balloonPump = nullptr;
    CreatureRoomSave* roomSave = nullptr;
    RoomSplashEffect* splashEffect = nullptr;
    ColorGroupSet* colorGroups = nullptr;
    PaletteTextureGrid* palette = nullptr;
    LookTargetSet* lookTargets = nullptr;
    // The lever with the flap is the first; each blocks the other.
    DrainLever* firstLever = nullptr;
    DrainLever* secondLever = nullptr;
    // The room's drag service: the idle time of the lever's wiggle.
    TouchBehaviour* activityTracker = nullptr;
    // The balloons' burst effect set is filed here.
    ParticleEffectRegistry* effectRegistry = nullptr;
    // Where thrown balloons come down (their shadow's floor).
    VelmoEngine::Transform* feedPoint = nullptr;
    // The splash marks' pool and the emitter of the little splashes thrown
    // where a drop lands.
    SplatDecalPool* decalPool = nullptr;
    VelmoEngine::ParticleSystem* splashParticles = nullptr;
    // The balloons' trails are pooled here.
    TrailPoolSet* trailRegistry = nullptr;
    // The creature's floor (its shadow's height), the places it walks
    // between and whether a walk prefers spots without a screen check.
    VelmoEngine::Transform* floor = nullptr;
    SpotSet* spotSet = nullptr;
    bool preferUncheckedSpots = false;
    // The room materials that take the made creature's colour.
    RoomMaterialColour* materialColour = nullptr;
    // The holder of the toy the child carries (the creature watches it).
    ToyHolder* toyHolder = nullptr;
    // The bottle pouring now.
    PourTracker* pourer = nullptr;
    // The room's scene, under which its RoomSnapshotKeeper (on this
    // object) keeps where the child left the jars; 0 (the boot scene, never
    // a room) until the level is ready.
    int32_t sceneIndex = 0;
    // Set once the room came back from the save: before then the room
    // holds nothing of its own to store.
    bool restored = false;

    void OnInitHook() override;
    void OnBeginHook() override;
    // The room comes back from the save once the level is ready, and goes
    // into it when leaving starts, before the transition saves.
    void OnLevelReady() override { RestoreState(); }
    void OnLeaveStarted() override
    {
        LevelContentBehaviour::OnLeaveStarted();
        StoreState();
    }
    void RestoreState();
    void StoreState();
    // The creature, the vessel and the balloons into the save module, with
    // a line that says what when logged.
    void StoreIntoSave(bool logged);
    // The root's pause and quit saves take the room as it stands (the jars'
    // snapshot stays a matter of leaving).
    void StoreBeforeSave();
    void RestoreMovedThings();
    void LogItemPlaces(RoomSnapshotKeeper* keeper);
    void KeepMovedThings();
    // The save manager's CreatureRoomSave, looked up at use, so behaviours
    // that begin before the room still reach it.
    CreatureRoomSave* RoomSave();
    // The tracker of the bottle pouring now, made on first use.
    PourTracker* Pourer();
    // A filled balloon joined the line from the pump.
    virtual void OnBalloonAdded(BalloonItem* item);
    // The maker made a creature of its last recipe.
    virtual void OnCreatureMade(CreatureMaker* maker);

    // What the room's ambience mix (FourthRoomAmbienceMix) reads: its sound
    // set, the intensity parameter, the loops' and the mix's curve ranges
    // over it, and the mix and loop records (the first of each is used).
    RoomAudioSet* soundSet = nullptr;
    VelmoEngine::Component* intensity = nullptr;
    CurveRange* rangeA = nullptr;
    CurveRange* rangeB = nullptr;
    CurveRange* mixRefA = nullptr;
    CurveRange* mixRefB = nullptr;
    CurveRange* mixRefC = nullptr;
    CurveRange* rangeC = nullptr;
    CurveRange* rangeLoop = nullptr;
    XentraArrayRef<EntranceMixRecord*> mixRecords;
    XentraArrayRef<EntranceMixRecord*> loopRecords;
};

// The game root's mixing-room view: the content when it is the mixing room.
MixRoomContent* MixRoomView();

void RegisterMixRoomContentClasses(XentraImage* image);
} // namespace Game
