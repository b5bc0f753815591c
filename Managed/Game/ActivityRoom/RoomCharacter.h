#pragma once
// RoomCharacter: the base of the characters an activity step shows, runs
// until they report finished, completes and hides. It starts hidden. Shown,
// it keeps a drop shadow under its shadow target (none without one, or
// without the room's shadow manager); it plays the room's reward effect (the
// reward object moved there, a sound, and a loop kept alive for a second).
// The concrete characters override the eight hooks.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Mesh;
class Transform;
}

namespace Game
{
class ActivityStepModule;
class DropShadow;
class PooledSoundSource;
class TouchRecord;

class RoomCharacter : public ModularBehaviour
{
public:
    ActivityStepModule* stepModule = nullptr;
    VelmoEngine::Transform* shadowTarget = nullptr;
    float shadowWidth = 1.0f;
    VelmoEngine::Mesh* shadowMesh = nullptr;
    VelmoEngine::Vector3 shadowScale = {1.0f, 1.0f, 1.0f};
    DropShadow* dropShadow = nullptr;
    bool pinShadowOnComplete = true;
    float rewardLoopTimer = -1.0f;
    PooledSoundSource* rewardLoopHandle = nullptr;

    void Ctor();
    void Begin() override;
    void ManagedUpdate() override;

    // Virtual slots, in this order.
    virtual void OnShown() {}
    virtual void UpdateActive() {}
    virtual void OnCompleted() {}
    virtual void OnHidden() {}
    virtual bool IsFinished() { return false; }
    virtual void OnTouchBegan(TouchRecord* touch) {}
    virtual void OnTouchMoved(TouchRecord* touch) {}
    virtual void OnTouchEnded(TouchRecord* touch) {}

    void Show();
    void Complete();
    void Hide();
    void ReleaseDropShadow(bool pin);
    DropShadow* SpawnDropShadow(VelmoEngine::Transform* target);
    void PlayRewardEffect(float x, float y, float z);
};

void RegisterRoomCharacterClasses(XentraImage* image);
} // namespace Game
