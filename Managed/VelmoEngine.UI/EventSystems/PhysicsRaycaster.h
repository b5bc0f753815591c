#pragma once
// Raycasters that hit physics colliders instead of UI graphics: 3D colliders
// through the camera's ray, and 2D colliders that the ray crosses. Both reach
// physics only through the reflection methods cache, so without a physics
// module they report nothing.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/BaseRaycaster.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;

namespace EventSystems
{
class PhysicsRaycaster : public BaseRaycaster
{
public:
    static constexpr int32_t kNoEventMask = -1;

    Camera* m_EventCamera = nullptr;
    LayerMask m_EventMask{kNoEventMask};
    int32_t m_MaxRayIntersections = 0;
    int32_t m_LastMaxRayIntersections = 0;
    XentraArrayRef<RaycastHit> m_Hits;

    Camera* get_eventCamera() override;
    int32_t get_depth();
    int32_t get_finalEventMask();
    LayerMask get_eventMask() { return m_EventMask; }
    void set_eventMask(LayerMask value) { m_EventMask = value; }
    int32_t get_maxRayIntersections() { return m_MaxRayIntersections; }
    void set_maxRayIntersections(int32_t value) { m_MaxRayIntersections = value; }
    // The caller has made sure a camera exists.
    void ComputeRayAndDistance(PointerEventData* eventData, Ray* ray, float* distanceToClipPlane);
    void Raycast(PointerEventData* eventData, XentraListRef<RaycastResult> resultAppendList) override;
};

class Physics2DRaycaster : public PhysicsRaycaster
{
public:
    XentraArrayRef<RaycastHit2D> m_Hits;

    void Raycast(PointerEventData* eventData, XentraListRef<RaycastResult> resultAppendList) override;
};

// The query distance for a ray from the camera: up to the far plane along
// the ray, infinite for a ray parallel to the view plane.
float ClipDistanceAlong(Camera* camera, const Ray& ray);

void RegisterPhysicsRaycasterClasses(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
