#pragma once
// The toy recycler's modules.
//
// RecyclerLidModule turns the machine's lid (0 shut to 140 degrees open):
// dragged by a finger on a spring, thrown wide open by a tap and closed
// again, opened briefly to gulp a stored toy, and settled shut when idle,
// with a creak by its speed and a clap when it shuts.
// ToyLaunchModule throws a dispensed toy out of the machine and keeps it
// flying (colliders off, its depth on the landing path) until it reaches
// the path's end, where it rejoins the room.
// RecyclerPuffModule plays the machine's idle particles while the lid is
// open and its puffs (also the delayed empty ones).

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class ParticleSystem;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class PooledSoundSource;
class Toy;
class ToyRecycler;
class TouchRecord;

class RecyclerLidModule : public BehaviourModule
{
public:
    enum LidState : int32_t
    {
        kIdle = 0,
        kDragged = 1,
        kTapOpening = 2,
        kClosing = 3,
        kGulping = 5
    };

    VelmoEngine::AnimationCurve* dragCurveClosed = nullptr;
    VelmoEngine::AnimationCurve* dragCurveOpen = nullptr;
    VelmoEngine::AnimationCurve* closeCurve = nullptr;
    VelmoEngine::AnimationCurve* tapOpenCurve = nullptr;
    VelmoEngine::AnimationCurve* gulpCurve = nullptr;
    float stiffness = 10.0f;
    float damping = 10.0f;
    VelmoEngine::AnimationCurve* creakVolumeBySpeed = nullptr;
    int32_t state = kClosing;
    TouchRecord* touch = nullptr;
    VelmoEngine::Vector3 grabPoint{};
    float dragTime = 0.0f;
    float angularSpeed = 0.0f;
    float angle = 0.0f;
    float closeStartTime = 0.0f;
    float closeFromAngle = 0.0f;
    float closeDuration = 0.0f;
    float tapTime = 0.0f;
    float tapFromAngle = 0.0f;
    float tapOpenDuration = 0.0f;
    float gulpStartTime = 0.0f;
    float gulpDuration = 0.0f;
    PooledSoundSource* creakHandle = nullptr;
    float closeSoundTimer = 0.0f;
    bool isWideOpen = false;

    void Ctor();
    void OnAttachHook() override;
    void OnUpdateHook() override;
    bool IsOpen() { return angle > 55.0f; }
    bool IsDragged() { return state == kDragged; }
    void BeginDrag(TouchRecord* record);
    void EndDrag();
    void StartClosing();
    void StartGulp();
    float DragTarget();

private:
    void PlaySounds(float previous);
};

class ToyLaunchModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* launchPoint = nullptr;
    BezierPath* landingPath = nullptr;
    ToyRecycler* recycler = nullptr;
    XentraListRef<Toy*> landing;

    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Launch(Toy* toy);
};

class RecyclerPuffModule : public BehaviourModule
{
public:
    VelmoEngine::ParticleSystem* burstParticles = nullptr;
    VelmoEngine::ParticleSystem* idleParticles = nullptr;
    XentraListRef<float> pendingBursts;

    void OnAttachHook() override;
    void OnUpdateHook() override;
    void AddBurst(float delay) { ListAdd(pendingBursts, delay); }
    void Burst();
    void PlayIdle();
    void StopIdle();
};

void RegisterRecyclerModuleClasses(XentraImage* image);
} // namespace Game
