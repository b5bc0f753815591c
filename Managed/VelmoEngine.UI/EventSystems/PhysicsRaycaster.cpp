/*
 * Casts a ray from the event camera through the pointer position and appends one result per
 * physics hit to the caller's list. Both raycasters share the same path: find a live camera,
 * compute the ray and its length, run the query through QueryHits, then turn the hits into
 * results. The camera, the masks and the maximum hit count live in the base class, while each
 * raycaster keeps a hit buffer of its own element type. The 3D hits are sorted by distance here;
 * the 2D hits keep the order of the query.
 */
#include "Managed/VelmoEngine.UI/EventSystems/PhysicsRaycaster.h"

#include <algorithm>
#include <cmath>

#include "Managed/VelmoEngine.UI/UI/Core/ReflectionMethodsCache.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
namespace
{
namespace physics_raycaster_local
{
// Uses the engine's own conversion to bool instead of a pointer test, so the engine decides
// whether the object still counts as existing.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace physics_raycaster_local

// Nearer hits first; ties in no particular order.
bool NearerHit(const RaycastHit& a, const RaycastHit& b) { return a.m_Distance < b.m_Distance; }

// The runtime class of T must be registered, as the array is made from it. The line after the
// check wraps the pointer, so the raise is relied on not to return.
template<class T>
XentraArrayRef<T> NewHitArray(int32_t length)
{
    XentraArray* array = xentra_array_new(XentraClassOf<T>::Get(), length);
    if (!array)
        xentra_raise_out_of_memory();
    return XentraArrayRef<T>{array};
}

// The hits of one raycast: with a maximum of 0 the array the all-hits query
// returns, else the raycaster's buffer (made anew only when the maximum
// changed) as far as the non-allocating query filled it. The count, or -1
// when the query needed is missing.
template<class H, class AllQuery, class BufferQuery>
int32_t QueryHits(PhysicsRaycaster& raycaster, XentraArrayRef<H>& hits, AllQuery* all, BufferQuery* buffered, const Ray& ray, float distance)
{
    // The mask is taken afresh for each query, so a change to the camera's culling mask or to the
    // event mask takes effect at the next raycast.
    const int32_t mask = raycaster.get_finalEventMask();
    if (raycaster.m_MaxRayIntersections == 0)
    {
        if (!all)
            return -1;
        // The returned array replaces the caller's reference, and its whole length counts as hits.
        hits = XentraArrayRef<H>{all->Invoke(ray, distance, mask)};
        return static_cast<int32_t>(hits.Length());
    }
    if (!buffered)
        return -1;
    // Both numbers start at 0, so the first nonzero maximum always differs and the buffer exists
    // before the query writes to it. With a maximum of 8, later raycasts then reuse the same 8
    // entries.
    if (raycaster.m_LastMaxRayIntersections != raycaster.m_MaxRayIntersections)
    {
        hits = NewHitArray<H>(raycaster.m_MaxRayIntersections);
        raycaster.m_LastMaxRayIntersections = raycaster.m_MaxRayIntersections;
    }
    // Entries past the count belong to no raycast of this frame.
    return std::clamp<int32_t>(buffered->Invoke(ray, hits, distance, mask), 0, static_cast<int32_t>(hits.Length()));
}

void AppendResult(XentraListRef<RaycastResult> list, const RaycastResult& result)
{
    if (!list.Add(result))
        xentra_raise_out_of_memory();
}
} // namespace

float ClipDistanceAlong(Camera* camera, const Ray& ray)
{
    // The depth between the clip planes is divided by how far the ray moves in z per unit of
    // length. With planes at 1 and 101 and a z of 0.5, the result is 100 / 0.5 = 200.
    const float projection = ray.m_Direction.z;
    // A z near zero would make the division below blow up, so the length becomes infinite instead.
    if (Mathf::Approximately(0.0f, projection))
        return INFINITY;
    // The absolute value keeps the length positive for a ray that points towards negative z.
    return std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / projection);
}

// Looks for a camera on the same object when the stored one is not alive, and stores what it
// finds. The main camera is a fallback that is not stored, so it is asked for again on each call
// and a camera added to this object later takes over.
Camera* PhysicsRaycaster::get_eventCamera()
{
    if (!physics_raycaster_local::Alive(m_EventCamera))
        m_EventCamera = Generic::GetComponent<Camera>(static_cast<Component*>(this));
    return m_EventCamera ? m_EventCamera : Camera::get_main();
}

int32_t PhysicsRaycaster::get_depth()
{
    Camera* camera = get_eventCamera();
    // The camera's depth is cut to a whole number, so 1.7 becomes 1. Without a camera a large
    // fixed value is returned.
    return camera ? static_cast<int32_t>(camera->get_depth()) : 0xFFFFFF;
}

int32_t PhysicsRaycaster::get_finalEventMask()
{
    Camera* camera = get_eventCamera();
    // A layer must be in both masks: a culling mask of binary 0110 and an event mask of 0011 leave
    // 0010. The default event mask of -1 has all bits set and so leaves the culling mask as it is.
    return camera ? camera->get_cullingMask() & m_EventMask.m_Mask : kNoEventMask;
}

void PhysicsRaycaster::ComputeRayAndDistance(PointerEventData* eventData, Ray* ray, float* distanceToClipPlane)
{
    Camera* camera = get_eventCamera();
    *ray = camera->ScreenPointToRay(Vector3{eventData->position.x, eventData->position.y, 0});
    *distanceToClipPlane = ClipDistanceAlong(camera, *ray);
}

void PhysicsRaycaster::Raycast(PointerEventData* eventData, XentraListRef<RaycastResult> resultAppendList)
{
    Camera* camera = get_eventCamera();
    if (!physics_raycaster_local::Alive(camera))
        return;
    // A pointer outside this camera's part of the screen yields no results, and no query is run.
    if (!camera->get_pixelRect().Contains(eventData->position))
        return;
    Ray ray;
    float distance = 0;
    ComputeRayAndDistance(eventData, &ray, &distance);
    UI::ReflectionMethodsCache* cache = UI::ReflectionMethodsCache::get_instance();
    // A count of -1 for a missing query needs no branch of its own: it skips both the sort and the
    // loop below.
    const int32_t hitCount = QueryHits(*this, m_Hits, cache->raycastAll3D, cache->raycastNonAlloc3D, ray, distance);
    // Sorts just the filled part of the buffer, since the entries behind it may be left over from
    // an earlier raycast.
    if (hitCount > 1)
        std::sort(m_Hits.Data(), m_Hits.Data() + hitCount, &NearerHit);
    for (int32_t i = 0; i < hitCount; ++i)
    {
        const RaycastHit& hit = m_Hits.Data()[i];
        RaycastResult result{};
        // A hit without a live collider is still reported, with a null game object.
        result.m_GameObject = physics_raycaster_local::Alive(hit.m_Collider) ? hit.m_Collider->get_gameObject() : nullptr;
        result.module = this;
        result.distance = hit.m_Distance;
        result.worldPosition = hit.m_Point;
        result.worldNormal = hit.m_Normal;
        result.screenPosition = eventData->position;
        // The index is the list's length before the append, so it carries on from results other
        // raycasters have added: with 3 already there, the first hit gets 3.
        result.index = static_cast<float>(resultAppendList.Count());
        AppendResult(resultAppendList, result);
    }
}

void Physics2DRaycaster::Raycast(PointerEventData* eventData, XentraListRef<RaycastResult> resultAppendList)
{
    Camera* camera = get_eventCamera();
    if (!physics_raycaster_local::Alive(camera))
        return;
    Ray ray;
    float distance = 0;
    ComputeRayAndDistance(eventData, &ray, &distance);
    UI::ReflectionMethodsCache* cache = UI::ReflectionMethodsCache::get_instance();
    // This m_Hits is the 2D buffer, which hides the base's 3D one; its element type makes
    // QueryHits work on 2D hits. The record of the last maximum is the base's field.
    const int32_t hitCount = QueryHits(*this, m_Hits, cache->rayIntersectionAll2D, cache->rayIntersectionNonAlloc2D, ray, distance);
    const Vector3 cameraPosition = static_cast<Transform*>(camera->get_transform())->get_position();
    for (int32_t i = 0; i < hitCount; ++i)
    {
        const RaycastHit2D& hit = m_Hits.Data()[i];
        GameObject* go = physics_raycaster_local::Alive(hit.m_Collider) ? hit.m_Collider->get_gameObject() : nullptr;
        // The renderer is looked up for its sorting values, which are copied into the result
        // further down. A hit without one keeps the zeroed defaults.
        Renderer* renderer = go ? Generic::GetComponent<Renderer>(go) : nullptr;
        RaycastResult result{};
        result.m_GameObject = go;
        result.module = this;
        const Vector3 point{hit.m_Point.x, hit.m_Point.y, 0};
        // The distance is measured from the camera to the hit point placed at z = 0, not taken
        // from the query. A camera at (0, 0, -10) and a hit at (3, 0) give the square root of 109,
        // about 10.44.
        result.distance = Vector3::Distance(cameraPosition, point);
        result.worldPosition = point;
        result.worldNormal = Vector3{hit.m_Normal.x, hit.m_Normal.y, 0};
        result.screenPosition = eventData->position;
        result.index = static_cast<float>(resultAppendList.Count());
        if (physics_raycaster_local::Alive(renderer))
        {
            result.sortingLayer = renderer->get_sortingLayerID();
            result.sortingOrder = renderer->get_sortingOrder();
        }
        AppendResult(resultAppendList, result);
    }
}

void RegisterPhysicsRaycasterClasses(XentraImage* image)
{
    using P = PhysicsRaycaster;
    // The base class is registered before the 2D class that names it as its parent.
    XentraClassBuilder<P, BaseRaycaster> b(image, "VelmoEngine.EventSystems", "PhysicsRaycaster");
    UI::ComponentMenu(b, "Event/Physics Raycaster", 0);
    b.Field("m_EventCamera", &P::m_EventCamera, kXentraFieldFamily | kXentraFieldNotSerialized);
    b.Field("m_EventMask", &P::m_EventMask, kXentraFieldFamily);
    UI::Stored(b);
    b.Field("m_MaxRayIntersections", &P::m_MaxRayIntersections, kXentraFieldFamily);
    UI::Stored(b);
    b.Field("m_LastMaxRayIntersections", &P::m_LastMaxRayIntersections, kXentraFieldFamily | kXentraFieldNotSerialized);
    // The hit buffers exist only with their physics module: without it the
    // queries are unbound and the buffer is never filled.
    if (XentraClassOf<RaycastHit>::Get())
        b.Field("m_Hits", &P::m_Hits, kXentraFieldFamily | kXentraFieldNotSerialized);
    b.VirtualMethod("get_eventCamera", &P::get_eventCamera)
        .Method("get_depth", &P::get_depth)
        .Method("get_finalEventMask", &P::get_finalEventMask)
        .Method("get_eventMask", &P::get_eventMask)
        .Method("set_eventMask", &P::set_eventMask)
        .Method("get_maxRayIntersections", &P::get_maxRayIntersections)
        .Method("set_maxRayIntersections", &P::set_maxRayIntersections)
        .Method("ComputeRayAndDistance", &P::ComputeRayAndDistance)
        .VirtualMethod("Raycast", &P::Raycast);
    XentraClassBuilder<Physics2DRaycaster, PhysicsRaycaster> b2(image, "VelmoEngine.EventSystems", "Physics2DRaycaster");
    UI::ComponentMenu(b2, "Event/Physics 2D Raycaster", 0);
    // Tested apart from the 3D hit type, so either field can be registered without the other.
    if (XentraClassOf<RaycastHit2D>::Get())
        b2.Field("m_Hits", &Physics2DRaycaster::m_Hits, kXentraFieldPrivate | kXentraFieldNotSerialized);
    b2.VirtualMethod("Raycast", &Physics2DRaycaster::Raycast);
}
} // namespace EventSystems
} // namespace VelmoEngine
