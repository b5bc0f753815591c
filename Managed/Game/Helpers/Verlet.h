#pragma once
// Ropes and chains without the physics engine: a VerletPoint moves its own
// transform by position Verlet integration (0.98 velocity damping, the 3D
// physics gravity, the fixed time step), a VerletStick pulls its two points
// back to its rest length. The owner steps every point once per fixed step,
// then satisfies every stick, and pins the fastened ends.

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class VerletPoint : public XentraObject
{
public:
    VelmoEngine::Transform* pointTransform = nullptr;
    VelmoEngine::Vector3 positionOffset = {};
    VelmoEngine::Vector3 velocity = {};
    float massFactor = 0.0f;
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Vector3 previousPosition = {};
    VelmoEngine::Vector3 acceleration = {};
    VelmoEngine::Vector3 pinPosition = {};
    bool pinned = false;
    bool pinnedInWorld = false;

    static VerletPoint* New();
    VelmoEngine::Vector3 GetPosition();
    void AddForce(VelmoEngine::Vector3 force);
    void Step(float forceScale, float gravityScale);
    void PinWorld(VelmoEngine::Vector3 p);
    // The point in the point transform's own local space.
    void PinLocal(VelmoEngine::Vector3 p);
    void Unpin();
};

class VerletStick : public XentraObject
{
public:
    VerletPoint* pointA = nullptr;
    VerletPoint* pointB = nullptr;
    float restLength = 0.0f;
    float lastCorrection = 0.0f;

    static VerletStick* New(VerletPoint* a, VerletPoint* b);
    float StretchRatio();
    void Satisfy(float stiffness);
};

void RegisterVerletClasses(XentraImage* image);
} // namespace Game
