#pragma once
// Scenery that moves without touch.
//
// RotationFollower: turns with its target, keeping its own local rotation
// at start as an offset on the left (a target assigned later gives its rest
// rotation when first followed). RandomBob: floats up and down and replays
// its legacy animation at random intervals. AngleDrivenRow: slides a row of
// items along world x as a reference turns about z.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Component;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class RotationFollower : public ModularBehaviour
{
public:
    VelmoEngine::Transform* followTarget = nullptr;
    VelmoEngine::Quaternion restLocalRotation{0.0f, 0.0f, 0.0f, 0.0f};
    bool restTaken = false;

    void OnInitHook() override;
    void OnUpdateHook() override;
};

class RandomBob : public VelmoEngine::MonoBehaviour
{
public:
    float minInterval = 0.0f;
    float maxInterval = 0.0f;
    float interval = 0.0f;
    float countdown = 0.0f;
    VelmoEngine::Vector3 startPosition{};
    float amplitude = 0.0f;
    float angularSpeed = 0.0f;
    float phase = 0.0f;

    void OnStart();
    void OnUpdate();
};

class AngleDrivenRow : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* reference = nullptr;
    float divisor = 0.0f;
    XentraArrayRef<VelmoEngine::Component*> items;
    XentraArrayRef<VelmoEngine::Vector3> startPositions;
    XentraArrayRef<VelmoEngine::Vector2> offsetRanges;

    void OnStart();
    void OnUpdate();
};

void RegisterSmallMotionClasses(XentraImage* image);
} // namespace Game
