#pragma once
// The character that walks a room's path. PathCharacterProxy receives the
// room's arrival placement (its own pose, handed on to its path follower)
// and drives HeadLookAt, which turns the head toward a point of interest:
// fully up to 2 units away (measured on the floor), not at all beyond 7,
// and eases back to rest once the point is let go, then sleeps.
//
// Engine messages: HeadLookAt "Start" (Setup) and "Update".

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class HeadLookAt : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* headSource = nullptr;
    VelmoEngine::Transform* headTransform = nullptr;
    bool isActive = false;
    bool hasTarget = false;
    VelmoEngine::Vector3 lookTarget{};
    VelmoEngine::Quaternion restRotation{0.0f, 0.0f, 0.0f, 1.0f};

    void LookAt(VelmoEngine::Vector3 point);
    void StopLooking() { hasTarget = false; }
    void Setup();
    void Update();
    // The share of the full turn toward a point h units away on the floor.
    static float TurnShare(float horizontalDistance);
};

class PathCharacterProxy : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* follower = nullptr;
    HeadLookAt* head = nullptr;
    bool isLooking = false;

    void PlaceOnPath(float pathParameter, VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation);
    void SetDirection(int32_t direction);
    void LookAt(VelmoEngine::Vector3 point);
    void StopLooking();
    void ForwardMove(float a, float b, float c, float d, float e, float f, float g, float h);
    void ForwardStop();
};

void RegisterArrivalCharacterClasses(XentraImage* image);
} // namespace Game
