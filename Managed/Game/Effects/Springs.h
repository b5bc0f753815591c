#pragma once
// Things that wobble and dangle. SpringJiggle turns an object (an antenna,
// a hat) to look at a tip point that chases its rest place under a spring,
// with optional squash and stretch; switched off, it eases back to rest
// and disables itself. DanglingChain hangs a row of links from a holder
// (taken out of its parent at start, so it lags behind in world space) as
// Verlet points and sticks, optionally with its end following a target.
//
// Engine messages: SpringJiggle "Start" and "Update" (the step);
// DanglingChain builds at the begin hook and steps in "FixedUpdate".

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
class VerletPoint;
class VerletStick;

class SpringJiggle : public VelmoEngine::MonoBehaviour
{
public:
    bool drawDebug = true;
    VelmoEngine::Vector3 restAnchor = {};
    VelmoEngine::Vector3 tip = {};
    VelmoEngine::Vector3 localOffset = {0.0f, 1.0f, 0.0f};
    VelmoEngine::Vector3 upAxis = {0.0f, 0.0f, -1.0f};
    VelmoEngine::Vector3 rotationOffset = {90.0f, 0.0f, 0.0f};
    float offsetLength = 2.0f;
    VelmoEngine::Vector3 stiffness = {0.2f, 0.2f, 0.2f};
    float mass = 0.9f;
    float damping = 0.75f;
    float unusedDamping = 0.75f;
    bool jiggling = true;
    VelmoEngine::Vector3 force = {};
    VelmoEngine::Vector3 acceleration = {};
    VelmoEngine::Vector3 velocity = {};
    bool squashEnabled = false;
    float squashFactor = 0.15f;
    float stretchFactor = 0.2f;
    VelmoEngine::Quaternion restLocalRotation = {};
    VelmoEngine::Vector3 restScale = {};
    VelmoEngine::Quaternion lastRotation = {};

    void Start();
    void SetJiggling(bool on, VelmoEngine::Vector3 scale);
    void RestoreLocalRotationAndAnchor();
    void Step();

private:
    VelmoEngine::Vector3 TargetPoint();
    void Jiggle();
    void EaseToRest();
};

class DanglingChain : public ModularBehaviour
{
public:
    XentraListRef<VelmoEngine::Transform*> links;
    VelmoEngine::Vector3 topStart = {};
    VelmoEngine::Vector3 holderRest = {};
    VelmoEngine::Vector3 endStart = {};
    VelmoEngine::Transform* attachTarget = nullptr;
    VelmoEngine::Vector3 attachLocalPoint = {};
    VelmoEngine::Quaternion attachLocalRotation = {};
    float stiffness = 0.5f;
    float forceScale = 1.0f;
    float pointMass = 1.0f;
    float gravityScale = 1.0f;
    float lengthFactor = 1.0f;
    VelmoEngine::Vector3 pointOffset = {};
    XentraArrayRef<VerletPoint*> points;
    XentraArrayRef<VerletStick*> sticks;

    void OnBeginHook() override;
    void Build();
    void FixedStep();
    void MoveEnd(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation);
    void Release();

private:
    VelmoEngine::Transform* Holder();
};

void RegisterSpringEffectClasses(XentraImage* image);
} // namespace Game
