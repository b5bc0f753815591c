#pragma once
// The elevator car and the floor dial. ElevatorCar turns the lever's
// deflection into a speed (acceleration, a limit of 75, braking at 250/s²),
// moves the car between its two end stops, rests it at a stop with a thump,
// a camera shake, a chime and bursts, strains when pushed against a stop,
// and plays motor loops shaped by curves; the car's shown height follows
// the travelled one through a spring. ElevatorDial swings a needle between
// +66° and -66° after a value source's value (IDialValueSource, which the
// car is) through its own spring.
//
// ElevatorRangeEvents (the car's module) fires events as the car enters,
// stays in and leaves ranges of its normalised position; ElevatorRattle
// shakes a set of transforms with a rattle loop while the lever is pushed.
//
// A burst moves the burst emitter to a random burst point, plays every
// burst particle system (children too) and logs the burst once.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class GameObject;
}

namespace Game
{
class ElevatorCar;
class PooledSoundSource;

// What a dial shows: one float.
class IDialValueSource : public XentraObject
{
public:
    virtual float GetDialValue() = 0;
};

class ElevatorFloatEvent : public VelmoEngine::Events::VelmoEvent1<float>
{
};

class ElevatorEvent : public XentraObject
{
public:
    XentraString* label = nullptr;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    ElevatorFloatEvent* start = nullptr;
    ElevatorFloatEvent* stay = nullptr;
    ElevatorFloatEvent* end = nullptr;
};

class ElevatorRangeEvents : public BehaviourModule
{
public:
    XentraArrayRef<ElevatorEvent*> events;
    ModularBehaviour* elevator = nullptr; // the owning ElevatorCar

    void OnAttachHook() override;
    void OnUpdateHook() override;
};

class RattleTarget : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    float amplitude = 0.0f;
    VelmoEngine::Vector3 restPosition = {};
};

class ElevatorRattle : public BehaviourModule
{
public:
    VelmoEngine::AnimationCurve* rattleCurve = nullptr;
    XentraArrayRef<RattleTarget*> targets;
    float rattle = 0.0f;
    float rattleTarget = 0.0f;
    PooledSoundSource* rattleLoop = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
};

// Carries an ElevatorRattle on any object of the elevator room.
class ElevatorRattleHost : public ModularBehaviour
{
public:
    ElevatorRattle* rattle = nullptr;

    void OnInitHook() override;
};

class ElevatorCar : public ModularBehaviour
{
public:
    VelmoEngine::Transform* car = nullptr;
    VelmoEngine::Transform* lowerMarker = nullptr;
    VelmoEngine::Transform* upperMarker = nullptr;
    float springStiffness = 100.0f;
    float springDamping = 20.0f;
    VelmoEngine::AnimationCurve* driveCurve = nullptr;
    VelmoEngine::AnimationCurve* strainCurve = nullptr;
    VelmoEngine::AnimationCurve* impactShakeCurve = nullptr;
    VelmoEngine::AnimationCurve* impactVolumeCurve = nullptr;
    VelmoEngine::AnimationCurve* motorVolumeCurveA = nullptr;
    VelmoEngine::AnimationCurve* motorPitchCurveA = nullptr;
    VelmoEngine::AnimationCurve* motorVolumeCurveB = nullptr;
    VelmoEngine::AnimationCurve* motorPitchCurveB = nullptr;
    VelmoEngine::AnimationCurve* strainVolumeCurve = nullptr;
    VelmoEngine::AnimationCurve* strainPitchCurve = nullptr;
    VelmoEngine::Transform* burstEmitter = nullptr;
    XentraArrayRef<VelmoEngine::Component*> burstParticles;
    float strainBurstInterval = 0.0f;
    float strainBurstTimer = 0.0f;
    XentraArrayRef<VelmoEngine::Transform*> burstPoints;
    ElevatorRangeEvents* rangeEvents = nullptr;
    float speed = 0.0f;
    float displayVelocity = 0.0f;
    float position = 0.0f;
    float displayedPosition = 0.0f;
    float previousDisplayedPosition = 0.0f;
    float lowerBound = 0.0f;
    float upperBound = 0.0f;
    float humAmount = 0.0f;
    int32_t stopState = 2;
    float strainTime = 0.0f;
    float previousLeverMagnitude = 0.0f;
    bool started = false;
    PooledSoundSource* motorLoopA = nullptr;
    PooledSoundSource* motorLoopB = nullptr;
    PooledSoundSource* strainLoop = nullptr;
    float lastChimeTime = -10.0f;

    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override { ModularBehaviour::OnUpdateHook(); Step(); }
    void SetRequestedStop(int32_t stop);
    void SnapToStop(int32_t stop);
    float GetSpeed() { return speed; }
    float GetNormalizedSpeed() { return speed / 75.0f; }
    float GetSpan() { return lowerBound - upperBound; }
    float GetDisplayedPosition() { return displayedPosition; }
    float GetPreviousDisplayedPosition() { return previousDisplayedPosition; }
    float GetNormalizedPosition() { return (displayedPosition - upperBound) / (lowerBound - upperBound); }
    float GetPreviousNormalizedPosition() { return (previousDisplayedPosition - upperBound) / (lowerBound - upperBound); }
    float GetDialValue() { return GetNormalizedPosition(); }
    void PlayBurst();
    static void NotifyRoomDoors();
    void OnDrawGizmos();
    void Step();

private:
    void Arrive();
    void PlayLeverSounds(float m, bool arrived);
};

class ElevatorDial : public ModularBehaviour
{
public:
    VelmoEngine::Transform* needle = nullptr;
    VelmoEngine::GameObject* sourceObject = nullptr;
    VelmoEngine::Component* source = nullptr;
    VelmoEngine::AnimationCurve* displayCurve = nullptr;
    VelmoEngine::AnimationCurve* jitterCurve = nullptr;
    float stiffness = 10.0f;
    float damping = 10.0f;
    float targetValue = 0.5f;
    float displayedValue = 0.5f;
    float velocity = 0.0f;

    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    float SourceValue();
};

// The value of an IDialValueSource component (found by its managed
// interface, so any class that implements it serves).
float DialSourceValue(VelmoEngine::Component* source);
VelmoEngine::Component* FindDialSource(VelmoEngine::GameObject* gameObject);

void RegisterElevatorCarClasses(XentraImage* image);
} // namespace Game
