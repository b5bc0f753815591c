#pragma once
// HostCharacter: one of the room's two animated hosts. Its partner is the
// trio member with its host id. It answers taps, celebrates the delivered
// activity by unlocking that activity's display item, presents toward its
// partner (tossing its props for kind 0, fetched back when the presentation
// ends), and reports whether its animator and its display are free.
//
// HostPair: both hosts, held by the room content; every call goes to the
// first host, then the second.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/MarkerBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
class Transform;
}

namespace Game
{
class ColliderTapModule;
class HostAnimatorModule;
class HostFetchModule;
class HostHeadLookModule;
class OrbitAnchorModule;
class OrbitBodyModule;
class SharedMaterialCycleModule;
class TrioCreature;
class UnlockDisplayModule;

class HostCharacter : public MarkerBehaviour
{
public:
    int32_t mirrorSign = 1;
    int32_t hostId = 0;
    TrioCreature* partner = nullptr;
    VelmoEngine::Component* holdPoint = nullptr;
    HostHeadLookModule* headLook = nullptr;
    HostFetchModule* fetch = nullptr;
    OrbitAnchorModule* orbitAnchor = nullptr;
    ColliderTapModule* tap = nullptr;
    SharedMaterialCycleModule* materialCycle = nullptr;
    HostAnimatorModule* animatorModule = nullptr;
    UnlockDisplayModule* unlockDisplay = nullptr;
    bool fetchPending = false;
    VelmoEngine::Collider* collider = nullptr;
    int32_t reactionCountdown = 3;
    float reactionTimeBase = 0.0f;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;

    // Kind 0 tosses the props toward the partner's present point.
    void PresentItem(int32_t kind);
    void EndPresentation();
    void CelebrateCurrentActivity();
    void SetLookTarget(VelmoEngine::Transform* target);
    bool IsAnimatorFree();
    bool IsDisplayFree();
    void ResetAnimator();

    // An orbit anchor: toys circle the host. Every few attachments (three
    // at first, then three to six, none in the first 20 s) the host
    // gestures toward the side the toy circles to.
    VelmoEngine::Component* GetOwner();
    VelmoEngine::Vector3 GetCenter();
    VelmoEngine::Vector3 GetAxis();
    float GetRadius();
    void OnBodyAttached(OrbitBodyModule* body);
    void OnBodyDetached(OrbitBodyModule*) {}
};

class HostPair : public ModularBehaviour
{
public:
    HostCharacter* secondHost = nullptr;
    HostCharacter* firstHost = nullptr;
    XentraArrayRef<HostCharacter*> hosts;

    void OnBeginHook() override;

    void PlayReactionTrigger();
    void SetPose(bool value);
    void PlaySuccessReaction();
    void PlaySideReaction(bool side);
    void PresentItem(int32_t kind);
    void EndPresentation();
    void CelebrateCurrentActivity();
    void ResetAnimators();
    void SetLookTarget(VelmoEngine::Transform* target);
    bool AreAnimatorsFree();
    bool AreDisplaysFree();
};

void RegisterHostCharacterClasses(XentraImage* image);
} // namespace Game
