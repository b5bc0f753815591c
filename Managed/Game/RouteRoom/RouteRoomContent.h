#pragma once
// The route room's content root (the root's roomContent3), and the room's
// music and its animation sound cues.
//
// RouteRoomContent holds what the room's classes read: its camera rig, the
// floor marker (whose height is the shadows' floor) and its markers, whose
// first is the point the room's loop is measured from. The traveller, the
// emitters and the route machinery join it with their classes.
// RouteRoomMusicMix lowers the music's second cutoff with the transition
// and keeps the route loop going, at full level while the camera is within
// 5 units (in x) of the first marker and at half level from 5 on.
// AnimationSoundCue plays its clip by name and, outside loads and
// transitions, its sound panned by where it stands.

#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"

namespace VelmoEngine
{
class Animation;
}

namespace Game
{
class AnimationSoundCue;
class CameraRig;
class CargoKind;
class LevelEntrance;
class LoopSoundAsset;
class MusicMover;
class PooledSoundSource;
class CurveRange;
class SharedParameter;
class EmitterSelection;
class OneShotSoundAsset;
class PulseChain;
class RoomAudioSet;
class RoomAudioSet1;
class RouteEmitterGroup;
class RoutePalette;
class RoutePath;
class RoutePathRegistry;
class RouteRandom;
class RouteTable;
class RouteTraveller;
class TagBundle;
class TagRecipeAsset;
class TravellerSlot;

class RouteRoomContent : public LevelContentBehaviour
{
public:
    CameraRig* viewRig = nullptr;
    VelmoEngine::Transform* floorMarker = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> markers;
    RouteTraveller* routeTraveller = nullptr;
    RouteEmitterGroup* emitterGroup = nullptr;
    TravellerSlot* travellerSlot = nullptr;
    PulseChain* pulseChain = nullptr;
    RouteTable* routeTable = nullptr;
    RouteRandom* routeRandom = nullptr;
    RoutePalette* palette = nullptr;
    RoutePathRegistry* pathRegistry = nullptr;
    TagBundle* tagBundle = nullptr;
    XentraArrayRef<TagRecipeAsset*> recipes;
    EmitterSelection* burstSelection = nullptr;
    AnimationSoundCue* signalCue = nullptr;
    VelmoEngine::Object* lastResult = nullptr;
    RoutePath* firstPath = nullptr;
    bool travellerStarted = false;
    // The room's ways out (the crank to the landing); arriving, the one
    // leading back to the level just left takes the arrival.
    XentraArrayRef<LevelEntrance*> entrances;

    void OnInitHook() override;
    void OnBeginHook() override;
    // The traveller starts on the first path in the first frame after its
    // own start.
    void OnUpdateHook() override;
    // The transform of the first marker; an empty list raises
    // System.IndexOutOfRangeException.
    VelmoEngine::Transform* FirstMarker() { return markers.At(0); }
    // A delivered toy: its tag joins the bundle, the emitters burst, and
    // when the bundle completes a recipe (the first that matches) the
    // signal cue plays, the second preset starts and the bundle empties.
    void OnCargoDelivered(CargoKind* kind);
};

// The root's route room view, or null in another room.
RouteRoomContent* RouteRoomView();

class RouteRoomMusicMix : public MusicMixBehaviour
{
public:
    RoomAudioSet1* audioSet = nullptr;
    PooledSoundSource* loopHandle = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;
    // 1 within 5 units of the first marker, else 0.5.
    static float LoopVolume(float distance) { return distance < 5.0f ? 1.0f : 0.5f; }
};

// The fourth room's sounds (its audio set): two ambience loops.
class FourthRoomSoundSet : public RoomAudioSet
{
public:
    LoopSoundAsset* ambienceA = nullptr;
    LoopSoundAsset* ambienceB = nullptr;
};

// The fourth room's ambience (the root's roomContent4, the mixing room):
// every frame, outside level transitions, ambience loops B, A and the
// shared sound set's ambience loop C at the levels their curve ranges give
// for the room's intensity (a level of 0 or less leaves its loop to fade),
// and the room's loop sound; then, always, the music mix.
class FourthRoomAmbienceMix : public MusicMixBehaviour
{
public:
    FourthRoomSoundSet* soundSet = nullptr;
    SharedParameter* intensity = nullptr;
    CurveRange* rangeA = nullptr;
    PooledSoundSource* loopHandleA = nullptr;
    CurveRange* rangeB = nullptr;
    PooledSoundSource* loopHandleB = nullptr;
    CurveRange* mixRefA = nullptr;
    CurveRange* mixRefB = nullptr;
    CurveRange* mixRefC = nullptr;
    MusicMover* mixRecord = nullptr;
    CurveRange* rangeC = nullptr;
    PooledSoundSource* loopHandleC = nullptr;
    CurveRange* rangeLoop = nullptr;
    MusicMover* loopRecord = nullptr;
    bool loopFlag = true;

    void Ctor() { loopFlag = true; }
    // The fields from the room view; an empty mix- or loop-record array
    // raises System.IndexOutOfRangeException.
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;
};

class AnimationSoundCue : public ModularBehaviour
{
public:
    VelmoEngine::Animation* animation = nullptr;
    VelmoEngine::Object* clip = nullptr;
    OneShotSoundAsset* sound = nullptr;

    void Play();
};

class ContentLinkA : public ContentLinkedBehaviour
{
};

class ContentLinkB : public ContentLinkedBehaviour
{
};

class EmptyBehaviour : public VelmoEngine::MonoBehaviour
{
};

void DeclareRouteRoomContentClasses(XentraImage* image);
void RegisterRouteRoomContentClasses(XentraImage* image);
} // namespace Game
