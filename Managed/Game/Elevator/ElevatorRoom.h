#pragma once
// The elevator room: its content root, its camera and its music.
//
// ElevatorRoomContent (the root's roomContent10) holds what the room's
// classes read: the floor doors, the view rig, the lever and the car; when
// the level begins it puts the car at the floor the player arrives through
// (arrival variant 3 the upper stop, 1 the lower) and lets that door react;
// when the level is left, the floor's record becomes the level left.
// ElevatorViewRig hangs the camera from a pivot on the car; it dips with
// the car's speed and vertical drags, tilts with the dip and turns with
// horizontal drags. Its three empty overrides are AddImpulse, Next and
// Previous, so the car's arrival shake shows. ElevatorMusicMix makes the
// music's volume and first cutoff follow the car's height and the upper
// door's mix value, keeps the room's ambience loop going and blends toward
// the arriving level's mix during a transition.

#include <cstdint>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/LevelContent.h"

namespace Game
{
class DragHandle;
class ElevatorCar;
class LevelEntrance;
class RoomAudioSet6;

class ElevatorRoomContent : public LevelContentBehaviour
{
public:
    LevelEntrance* lowerDoor = nullptr;
    LevelEntrance* upperDoor = nullptr;
    CameraRig* viewRig = nullptr;
    DragHandle* lever = nullptr;
    ElevatorCar* car = nullptr;
    int32_t defaultStop = 0;

    void OnBeginHook() override;
    // The room is one level under a record per floor: the level left is the
    // floor the car rests at, so the next level's arrival names the floor
    // the player left by, and finds the door back to it.
    void OnLeaveStarted() override;
};

// The root's elevator room view, or null in another room.
ElevatorRoomContent* ElevatorRoomView();

class ElevatorViewRig : public CameraRig
{
public:
    VelmoEngine::Transform* pivot = nullptr;
    float turnSpeed = 10.0f;
    VelmoEngine::AnimationCurve* speedCurve = nullptr;
    XentraListRef<TouchRecord*> touches;
    float dip = 0.0f;
    float dipTarget = 0.0f;
    float yaw = 0.0f;
    TouchHandlerDelegate* touchHandler = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouches(XentraList* list);
    void AddImpulse(float x, float y, float z) override {}
    void Next() override {}
    void Previous() override {}
};

class ElevatorMusicMix : public MusicMixBehaviour
{
public:
    ElevatorCar* car = nullptr;
    VelmoEngine::AnimationCurve* volumeCurve = nullptr;
    VelmoEngine::AnimationCurve* cutoffCurve = nullptr;
    LevelEntrance* doorSource = nullptr;
    RoomAudioSet6* soundSet = nullptr;
    PooledSoundSource* loopHandle = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;
};

void RegisterElevatorRoomClasses(XentraImage* image);
} // namespace Game
