#pragma once
// A box on the route room's floor that always offers one toy car, hanging
// on a hinge inside it and facing out. Pulling the car out lets the hinge
// go; the door slides open and turns, the lid lifts, a fresh car is
// brought out once the door's time has run, and the box closes again. The
// car brought out while the box closes cannot collide until it waits again.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationClip;
class AnimationCurve;
class Joint;
} // namespace VelmoEngine

namespace Game
{
class OneShotSoundAsset;
class PathCar;
class PathCarManager;
class Vector2Curve;

// One legacy clip with a sound played where the behaviour stands.
class ClipWithSoundBehaviour : public ModularBehaviour
{
public:
    VelmoEngine::Animation* clipAnimation = nullptr;
    VelmoEngine::AnimationClip* clip = nullptr;
    OneShotSoundAsset* sound = nullptr;

    void PlayClip();
};

// What the door follows: a target it faces like, and the part it turns.
class DispenserPointer : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Transform* turning = nullptr;
};

class CarDispenser : public ClipWithSoundBehaviour
{
public:
    VelmoEngine::Joint* holdJoint = nullptr;
    PathCar* offeredCar = nullptr;
    DispenserPointer* pointer = nullptr;
    VelmoEngine::Transform* lid = nullptr;
    PathCarManager* manager = nullptr;
    VelmoEngine::Transform* door = nullptr;
    VelmoEngine::AnimationCurve* doorCurve = nullptr;
    Vector2Curve* closeOffsetCurve = nullptr;
    Vector2Curve* openOffsetCurve = nullptr;
    int32_t templateId = 0;
    int32_t dispenserState = 0; // 0 waiting, 1 opening, 2 closing
    float stateTimer = 0.0f;
    VelmoEngine::Vector3 doorRestPosition = {};
    VelmoEngine::Vector3 doorOpenPosition = {};
    VelmoEngine::Quaternion doorRestRotation = {};
    float doorDuration = 0.0f;
    VelmoEngine::Vector3 templateLocalPosition = {};
    VelmoEngine::Quaternion templateRotation = {};
    PathCar* templateCar = nullptr;
    VelmoEngine::Vector3 lidRestPosition = {};

    void OnDeferredStartHook() override;
    void OnUpdateHook() override;

    void BringOutCar();
    void ReleaseCar();
    void SetState(int32_t value);
    void SpinRandom(float amount);
    void AddSpin(float amount);
    void EnableCarCollisions();
    void UpdateDispenser(float dt);

private:
    void StepWaiting();
    void StepDoor(VelmoEngine::Vector3 from, VelmoEngine::Vector3 to, float fromAngle, float toAngle, Vector2Curve* lidCurve);
    void PlaceLid(Vector2Curve* lidCurve, float t);
};

void RegisterCarDispenserClasses(XentraImage* image);
} // namespace Game
