#pragma once
// Small self-contained components scenes and behaviours use.
//
// ConstantRotator turns at eulerSpeed degrees a second about its own axes.
// TransformSnapshot keeps a transform's matrices and pose as they were at
// its capture. RenderQueueSetter and SortingOrderSetter set a renderer's
// queue (on its own material instance) and its sorting layer and order.
// UsageCounter counts, without bounds; IntPair holds two integers.
// ColliderBoundsArea: a region as the union of 2-D colliders' boxes
// (flattened to depth 1, taken one frame after the level starts), for the
// closest point inside it and the nearest entry of a ray.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider2D;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class ConstantRotator : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Vector3 eulerSpeed{};
    VelmoEngine::Transform* cachedTransform = nullptr;

    void CacheTransform();
    void Spin();
};

class TransformSnapshot : public XentraObject
{
public:
    bool valid = false;
    VelmoEngine::Matrix4x4 localToWorld{};
    VelmoEngine::Matrix4x4 worldToLocal{};
    VelmoEngine::Vector3 position{};
    VelmoEngine::Quaternion rotation{};

    void Capture(VelmoEngine::Transform* transform) { CaptureParts(transform, true, true, true, true); }
    void CaptureParts(VelmoEngine::Transform* transform, bool matrices, bool inverse, bool withPosition, bool withRotation);
    VelmoEngine::Vector3 TransformPoint(VelmoEngine::Vector3 p) { return localToWorld.MultiplyPoint3x4(p); }
    VelmoEngine::Vector3 InverseTransformPoint(VelmoEngine::Vector3 p) { return worldToLocal.MultiplyPoint3x4(p); }
    VelmoEngine::Vector3 TransformDirection(VelmoEngine::Vector3 v) { return localToWorld.MultiplyVector(v); }
    VelmoEngine::Vector3 InverseTransformDirection(VelmoEngine::Vector3 v) { return worldToLocal.MultiplyVector(v); }
    bool IsValid() { return valid; }
    void Invalidate() { valid = false; }
};

class RenderQueueSetter : public VelmoEngine::MonoBehaviour
{
public:
    int32_t renderQueue = 0;

    void Apply();
};

class SortingOrderSetter : public ModularBehaviour
{
public:
    VelmoEngine::Renderer* targetRenderer = nullptr;
    XentraString* sortingLayer = nullptr;
    int32_t sortingOrder = 0;

    void OnBeginHook() override
    {
        ModularBehaviour::OnBeginHook();
        Apply();
    }
    void Apply();
};

class UsageCounter : public XentraObject
{
public:
    int32_t count = 0;

    // No bounds: past either end the count wraps round, as 32-bit counting does.
    void Increment() { count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u); }
    void Decrement() { count = static_cast<int32_t>(static_cast<uint32_t>(count) - 1u); }
    int32_t Count() { return count; }
};

class IntPair : public XentraObject
{
public:
    int32_t first = 0;
    int32_t second = 0;

    void Ctor(int32_t a, int32_t b)
    {
        first = a;
        second = b;
    }
};

class ColliderBoundsArea : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Collider2D*> colliders;
    XentraArrayRef<VelmoEngine::Bounds> areaBounds;

    void OnDeferredStartHook() override { BuildBounds(); }
    void BuildBounds();
    VelmoEngine::Vector3 ClosestPoint(VelmoEngine::Vector3 point);
    bool Raycast(VelmoEngine::Ray ray, VelmoEngine::Vector2* hit);
};

void RegisterSmallComponentClasses(XentraImage* image);
} // namespace Game
