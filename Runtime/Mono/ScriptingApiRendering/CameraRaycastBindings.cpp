// The tests that send mouse events to the object under the pointer: the 3D
// and 2D ray tests through a camera and the GUI layer's hit test. A file of
// its own: the physics query's ray record is a type of its own.

#include <cmath>
#include <cstdint>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

namespace
{
const float kMinimumDistance = 1.1920929e-7f;
const float kMinimumDirectionLength = 1e-5f;

// The ray with a unit direction; false for a direction too short to keep.
bool NormaliseRay(const Ray& ray, Ray& normalised)
{
    const Vector3f d = ray.direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > kMinimumDirectionLength))
        return false;
    normalised.origin = ray.origin;
    normalised.direction = Vector3f(d.x / length, d.y / length, d.z / length);
    return true;
}

// The camera's own mask is used, whatever the caller passes as its mask.
ScriptingObjectPtr Camera_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t /*layerMask*/)
{
    int32_t mask = 0;
    GetCameraEventRaycastMask(self, mask);
    PhysXRaycast* raycast = GetIRaycast();
    if (raycast == nullptr || distance < kMinimumDistance)
        return nullptr;
    Ray normalised;
    if (!NormaliseRay(*ray, normalised))
        return nullptr;
    RaycastHit hit = {};
    if (!raycast->Raycast(normalised, mask, 0, hit, distance))
        return nullptr;
    return GetOrCreateManagedWrapper(raycast->GetHitGameObject(hit));
}

// The nearest 2D collider along the ray; the game object of its attached
// body when it has one.
ScriptingObjectPtr Camera_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t /*layerMask*/)
{
    int32_t mask = 0;
    GetCameraEventRaycastMask(self, mask);
    IPhysics2D* physics2D = GetIPhysics2D();
    if (physics2D == nullptr || distance < kMinimumDistance)
        return nullptr;
    Ray normalised;
    if (!NormaliseRay(*ray, normalised))
        return nullptr;
    RaycastHit2DRecord hit = {};
    if (!physics2D->GetRayIntersectionFirst(normalised.origin, normalised.direction, distance, mask, hit))
        return nullptr;
    GameObject* hitObject = physics2D->GetHitGameObject(hit);
    return hitObject ? GetOrCreateManagedWrapper(hitObject) : nullptr;
}

ScriptingObjectPtr GUILayer_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition)
{
    GUILayer* layer = ManagedWrapperToNativeOrThrow<GUILayer>(self);
    GUIElement* element = layer->HitTest(screenPosition->x, screenPosition->y);
    return element ? GetOrCreateManagedWrapper(element) : nullptr;
}

const RenderingBinding kCameraRaycastBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_RaycastTry", Camera_RaycastTry),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_RaycastTry2D", Camera_RaycastTry2D),
    VELMO_RENDERING_BINDING("VelmoEngine.GUILayer::INTERNAL_CALL_HitTest", GUILayer_INTERNAL_CALL_HitTest),
};
} // namespace

RenderingBindingTable GetCameraRaycastBindings() { return {kCameraRaycastBindings, sizeof(kCameraRaycastBindings) / sizeof(kCameraRaycastBindings[0])}; }
