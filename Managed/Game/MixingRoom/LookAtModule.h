#pragma once
// LookAtModule: turns a character's head joints toward a transform (plus an
// offset) or a world point for a while. Each frame the direction from the
// head becomes a normalised yaw and pitch (1 = 90 degrees), both are
// smoothed, and every joint of the chain adds a rotation its curves give for
// them on top of its animated pose. The weight blends the whole effect.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class LookAtJoint : public XentraObject
{
public:
    VelmoEngine::Transform* joint = nullptr;
    VelmoEngine::AnimationCurve* yawCurve = nullptr;
    VelmoEngine::AnimationCurve* pitchCurve = nullptr;
    bool disabled = false;
    int32_t axisMode = 0;
};

class LookAtModule : public OwnerComponentModule<VelmoEngine::Transform>
{
public:
    float speed = 5.0f;
    float targetYaw = 0.0f;
    float targetPitch = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    int32_t mode = 0;
    VelmoEngine::Vector3 targetPoint{};
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Vector3 targetOffset{};
    VelmoEngine::Vector3 lastTargetPosition{};
    float holdTime = 0.0f;
    int32_t keep = 0;
    float weight = 1.0f;
    bool isLooking = false;
    VelmoEngine::Transform* head = nullptr;
    XentraArrayRef<LookAtJoint*> joints;

    void Ctor();
    void OnAttachHook() override { CacheOwnerComponent(); }
    // In the late step: after the animation has written the pose, before
    // the frame is drawn.
    void OnUpdate2Hook() override { UpdateLook(); }
    void LookAtTransform(VelmoEngine::Transform* t, int32_t keepTarget, float hold);
    void LookAtTransformOffset(VelmoEngine::Transform* t, int32_t keepTarget, VelmoEngine::Vector3 offset, float hold);
    void LookAtPoint(int32_t keepTarget, VelmoEngine::Vector3 point, float hold);
    void SetWeight(float value);
    bool get_IsLooking() { return isLooking; }
    void UpdateLook();
    void ComputeAngles(float* outYaw, float* outPitch);
    void ApplyToJoints(float y, float p);
};

void RegisterLookAtModuleClasses(XentraImage* image);
} // namespace Game
