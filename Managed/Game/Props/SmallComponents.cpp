/*
 * Implements a set of small, independent scene components and data classes, and registers them so
 * that the engine can call and store them under their managed names. Most of them work in two
 * steps: a value is taken at an early call and then reused, as with the transform cached before
 * the per-frame turn or the collider boxes gathered before an area is queried. The classes share
 * no state with one another. Several C++ methods run under other names, so the table at the end
 * decides when they are called.
 */
#include "Managed/Game/Props/SmallComponents.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Bound as Awake, so the pointer is in place before Spin, bound as Update, first reads it.
void ConstantRotator::CacheTransform() { cachedTransform = Transform::Of(this); }

void ConstantRotator::Spin()
{
    // Scaling by the frame time makes the turn independent of the frame rate: a speed of 90 over a
    // 0.02 s frame turns 1.8 degrees.
    Required(cachedTransform)->Rotate(eulerSpeed * VelmoEngine::Time::get_deltaTime(), VelmoEngine::Space::Self);
}

// Fills just the requested parts. The others keep what an earlier capture left, so a partial
// capture can mix two moments. The point and direction conversions read the stored matrices
// without looking at valid, so the matrix they need must have been captured first.
void TransformSnapshot::CaptureParts(Transform* transform, bool matrices, bool inverse, bool withPosition, bool withRotation)
{
    Required(transform);
    if (matrices)
        localToWorld = transform->get_localToWorldMatrix();
    if (inverse)
        worldToLocal = transform->get_worldToLocalMatrix();
    if (withPosition)
        position = transform->get_position();
    if (withRotation)
        rotation = transform->get_rotation();
    // Set even when all four flags are false: valid tells that a capture took place, not which
    // parts it holds.
    valid = true;
}

// Bound as Start, so the queue is written once; a later change to renderQueue has no effect until
// this runs again.
void RenderQueueSetter::Apply()
{
    VelmoEngine::Renderer* renderer = Required(VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this)));
    Required(renderer->get_material())->set_renderQueue(renderQueue);
}

void SortingOrderSetter::Apply()
{
    // An assigned renderer wins. Otherwise the one found on this component's own object is kept in
    // the field, so a later call needs no new search.
    if (!Object::op_Implicit(targetRenderer))
        targetRenderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(targetRenderer))
        return;
    targetRenderer->set_sortingLayerName(sortingLayer);
    targetRenderer->set_sortingOrder(sortingOrder);
}

// Takes the boxes once, so colliders that move afterwards do not move the area. Entry i of
// areaBounds belongs to entry i of colliders.
void ColliderBoundsArea::BuildBounds()
{
    ModularBehaviour::OnDeferredStartHook();
    areaBounds = NewArray<VelmoEngine::Bounds>(static_cast<int32_t>(colliders.Length()));
    for (uint32_t i = 0; i < colliders.Length(); ++i)
    {
        VelmoEngine::Bounds box = Required(colliders.At(static_cast<int32_t>(i)))->get_bounds();
        const Vector3 size = box.get_size();
        // Width and height stay and the depth is replaced: a box of 4 by 2 by 0 becomes 4 by 2 by
        // 1, which gives a ray a volume to enter.
        box.set_size(Vector3{size.x, size.y, 1.0f});
        areaBounds.At(static_cast<int32_t>(i)) = box;
    }
}

// Asks each box for its own closest point and keeps the nearest. With no boxes the result is the
// zero vector, which looks the same as a real answer at the origin. On a tie the earlier box wins.
Vector3 ColliderBoundsArea::ClosestPoint(Vector3 point)
{
    Vector3 result{};
    float best = 3.4028235e38f;
    for (uint32_t i = 0; i < areaBounds.Length(); ++i)
    {
        const Vector3 c = areaBounds.At(static_cast<int32_t>(i)).ClosestPoint(point);
        // Squared distances sort like distances and need no root: points 3 and 2 away compare as 9
        // and 4, so the second wins.
        const float d = Vector3::SqrMagnitude(c - point);
        if (d < best)
        {
            best = d;
            result = c;
        }
    }
    return result;
}

// Tries every box, because array order says nothing about which one the ray enters first. The
// output is zeroed on a miss too, so only the return value tells a miss from a hit at the origin.
bool ColliderBoundsArea::Raycast(VelmoEngine::Ray ray, VelmoEngine::Vector2* hit)
{
    *hit = VelmoEngine::Vector2{0.0f, 0.0f};
    float best = 3.4028235e38f;
    bool found = false;
    for (uint32_t i = 0; i < areaBounds.Length(); ++i)
    {
        float distance = 0.0f;
        if (!areaBounds.At(static_cast<int32_t>(i)).IntersectRayDistance(ray, &distance))
            continue;
        const Vector3 p = ray.GetPoint(distance);
        found = true;
        // Compared in all three dimensions, although the result hands back just x and y.
        const float d = Vector3::SqrMagnitude(p - ray.m_Origin);
        if (d < best)
        {
            best = d;
            *hit = VelmoEngine::Vector2{p.x, p.y};
        }
    }
    return found;
}

void RegisterSmallComponentClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // For state that is rebuilt while running: fields with these flags are not saved with the
    // scene.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ConstantRotator, VelmoEngine::MonoBehaviour>(image, "", "ConstantRotator")
        .Field("eulerSpeed", &ConstantRotator::eulerSpeed)
        .Field("cachedTransform", &ConstantRotator::cachedTransform, runtime)
        .Method("Awake", &ConstantRotator::CacheTransform, kXentraMethodPrivate)
        .Method("Update", &ConstantRotator::Spin, kXentraMethodPrivate);
    XentraClassBuilder<TransformSnapshot, XentraObject>(image, "", "TransformSnapshot", serializable)
        .Field("valid", &TransformSnapshot::valid)
        .Field("localToWorld", &TransformSnapshot::localToWorld)
        .Field("worldToLocal", &TransformSnapshot::worldToLocal)
        .Field("position", &TransformSnapshot::position)
        .Field("rotation", &TransformSnapshot::rotation)
        .Method("Capture", &TransformSnapshot::Capture)
        .Method("CaptureParts", &TransformSnapshot::CaptureParts)
        .Method("TransformPoint", &TransformSnapshot::TransformPoint)
        .Method("InverseTransformPoint", &TransformSnapshot::InverseTransformPoint)
        .Method("TransformDirection", &TransformSnapshot::TransformDirection)
        .Method("InverseTransformDirection", &TransformSnapshot::InverseTransformDirection)
        .Method("IsValid", &TransformSnapshot::IsValid)
        .Method("Invalidate", &TransformSnapshot::Invalidate);
    XentraClassBuilder<RenderQueueSetter, VelmoEngine::MonoBehaviour>(image, "", "RenderQueueSetter")
        .Field("renderQueue", &RenderQueueSetter::renderQueue)
        .Method("Start", &RenderQueueSetter::Apply, kXentraMethodPrivate);
    XentraClassBuilder<SortingOrderSetter, ModularBehaviour>(image, "", "SortingOrderSetter")
        .Field("targetRenderer", &SortingOrderSetter::targetRenderer)
        .Field("sortingLayer", &SortingOrderSetter::sortingLayer)
        .Field("sortingOrder", &SortingOrderSetter::sortingOrder)
        .Method("OnBeginHook", &SortingOrderSetter::OnBeginHook, slot)
        .Method("Apply", &SortingOrderSetter::Apply);
    // Registered without the serializable attribute that TransformSnapshot and IntPair carry.
    XentraClassBuilder<UsageCounter, XentraObject>(image, "", "UsageCounter")
        .Field("count", &UsageCounter::count, kXentraFieldPrivate)
        .Method("Increment", &UsageCounter::Increment)
        .Method("Decrement", &UsageCounter::Decrement)
        .Method("Count", &UsageCounter::Count);
    XentraClassBuilder<IntPair, XentraObject>(image, "", "IntPair", serializable)
        .Field("first", &IntPair::first)
        .Field("second", &IntPair::second)
        .Method(".ctor", &IntPair::Ctor, kXentraMethodPublic | kXentraMethodSpecialName);
    // BuildBounds has no entry of its own; managed code reaches it through the OnDeferredStartHook
    // slot.
    XentraClassBuilder<ColliderBoundsArea, ModularBehaviour>(image, "", "ColliderBoundsArea")
        .Field("colliders", &ColliderBoundsArea::colliders)
        .Field("areaBounds", &ColliderBoundsArea::areaBounds, runtime)
        .Method("OnDeferredStartHook", &ColliderBoundsArea::OnDeferredStartHook, slot)
        .Method("ClosestPoint", &ColliderBoundsArea::ClosestPoint)
        .Method("Raycast", &ColliderBoundsArea::Raycast);
}
} // namespace Game
