#pragma once
// The toy character: the activity (id 3) a child opens, whose toys pop out
// into the play area, circle it and are fed back to it.
//
// ToyActivity runs its step modules in module order (the lid, the lift,
// the item arrival, the feeding, the timed launch, the trio, the show);
// toys that a child
// drops near it circle it (it is an orbit anchor: its orbit anchor module
// gives the geometry, and it keeps the bodies that circle it). Its end puts
// every toy back. ToyActivityStep is the base of its steps; ToyShowStep the
// show at its end.
//
// CharacterPointsModule: the character's named points, each group a module
// of the character so that its steps read them. The groups, in the order
// the room fills them:
//   spawn points: the toy spawn point, the neck base, the opening's rim and
//     its inner piece, the default launch point;
//   cap points: the lid's cap and its rest point;
//   top point (LocalPointModule): the top piece, with its place in the base
//     piece's space captured at set-up;
//   base point: the base piece, the top point's reference.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/SixStepActivity.h"

namespace VelmoEngine
{
class Collider;
class Transform;
}

namespace Game
{
class CharacterPointsModule;
class GrowingHeadModule;
class ToyCharacterSounds;
class LidStep;
class LiftStep;
class ItemArrivalStateModule;
class FeedStep;
class TimedLaunchStateModule;
class TrioStep;
class OrbitAnchorModule;
class TiltLauncherModule;
class OrbitBodyModule;
class ToyActivity;
class ToyShowStep;

class ToyActivityStep : public ActivityStepModule
{
public:
    ToyActivity* activity = nullptr;

    void OnAttachHook() override;
};

class ToyShowStep : public TimedShowStep
{
};

class SpawnPointModule : public OwnerComponentModule2<ToyActivity>
{
public:
    VelmoEngine::Transform* spawnPoint = nullptr;
    VelmoEngine::Transform* neckBase = nullptr;
    VelmoEngine::Transform* rim = nullptr;
    VelmoEngine::Transform* rimInner = nullptr;
    VelmoEngine::Transform* launchPoint = nullptr;
};

class CapPointModule : public OwnerComponentModule2<ToyActivity>
{
public:
    VelmoEngine::Transform* cap = nullptr;
    VelmoEngine::Transform* capRest = nullptr;
};

class BasePointModule : public OwnerComponentModule2<ToyActivity>
{
public:
    VelmoEngine::Transform* basePiece = nullptr;
};

class LocalPointModule : public OwnerComponentModule2<ToyActivity>
{
public:
    VelmoEngine::Transform* point = nullptr;
    VelmoEngine::Vector3 localPoint = {};

    void OnBeginHook() override { CaptureLocalPoint(); }
    // The point's place in the base piece's space, once.
    void CaptureLocalPoint();
};

class CharacterPointsModule : public OwnerComponentModule2<ToyActivity>
{
public:
    SpawnPointModule* firstPoints = nullptr;
    CapPointModule* secondPoints = nullptr;
    LocalPointModule* thirdPoints = nullptr;
    BasePointModule* fourthPoints = nullptr;

    void OnAttachHook() override;
    void AttachPointModules();
};

class ToyActivity : public ActivityBehaviour
{
public:
    CharacterPointsModule* points = nullptr;
    GrowingHeadModule* head = nullptr;
    TiltLauncherModule* tilt = nullptr;
    OrbitAnchorModule* orbitAnchor = nullptr;
    ToyCharacterSounds* soundSet = nullptr;
    // The steps, in the order they run.
    LidStep* lidStep = nullptr;
    LiftStep* liftStep = nullptr;
    ItemArrivalStateModule* itemArrivalStep = nullptr;
    FeedStep* feedStep = nullptr;
    TimedLaunchStateModule* timedLaunchStep = nullptr;
    TrioStep* trioStep = nullptr;
    ToyShowStep* showStep = nullptr;
    XentraListRef<OrbitBodyModule*> attachedBodies;
    VelmoEngine::Collider* bodyCollider = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;

    void EndActivity() override;
    void OnActivityShown() override;
    // Dismissed after its show, the character's run is over: like the
    // room's other activities it is then completed, which sets its flag.
    void OnActivityDismissed(float, float) override { MarkCompleted(); }
    // Until the timed launch is over the character takes touches first.
    bool CanReceiveTouches() override;

    // Asked by the play area before a toy gets a touch.
    bool TryTakeTouch(TouchRecord* touch, float depth);

    // The orbit anchor's members.
    VelmoEngine::Component* GetOwner();
    VelmoEngine::Vector3 GetCenter();
    VelmoEngine::Vector3 GetAxis();
    float GetRadius();
    void OnBodyAttached(OrbitBodyModule* body);
    void OnBodyDetached(OrbitBodyModule* body);

    VelmoEngine::Transform* SpawnPoint();
};

// With the orbit anchor interface, the orbit bodies and the toys.
void RegisterToyActivityClasses(XentraImage* image);
} // namespace Game
