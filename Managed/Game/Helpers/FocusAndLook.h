#pragma once
// Two small services the room behaviours steer.
//
// LookAtController: turns a head toward a target, blended from the head's
// rest pose by a weight in [0, 1] (after the animation, each frame).
//
// FocusTargetModule: a module that, in its follow mode (1), moves its owner
// toward the target's position plus an offset, easing over the smoothing
// time; mode 0 leaves the owner alone.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class LookAtController : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* head = nullptr;
    VelmoEngine::Transform* target = nullptr;
    float weight = 1.0f;
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 1.0f};

    void Ctor() { weight = 1.0f; }
    void Start();
    void LateUpdate();
    void SetWeight(float x);
    float GetWeight() { return weight; }
};

class FocusTargetModule : public BehaviourModule
{
public:
    int32_t mode = 0;
    VelmoEngine::Transform* target = nullptr;
    int32_t flag = 0;
    VelmoEngine::Vector3 offset = {};
    float smoothing = 0.0f;

    void OnUpdateHook() override;
    void SetTarget(VelmoEngine::Transform* newTarget, int32_t newFlag, VelmoEngine::Vector3 newOffset, float newSmoothing);
    // Where the owner heads in follow mode.
    VelmoEngine::Vector3 FocusPoint();
};

void RegisterFocusAndLookClasses(XentraImage* image);
} // namespace Game
