// The ray test that sends mouse events to the 3D object under the pointer.
// A file of its own: the physics query's ray record is a type of its own.

#include <cmath>
#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"

namespace
{
const float kMinimumDistance = 1.1920929e-7f;
const float kMinimumDirectionLength = 1e-5f;

ScriptingObjectPtr Camera_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t /*layerMask*/)
{
    int32_t mask = 0;
    GetCameraEventRaycastMask(self, mask);
    PhysXRaycast* raycast = GetIRaycast();
    if (raycast == nullptr || distance < kMinimumDistance)
        return nullptr;
    const Vector3f d = ray->direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > kMinimumDirectionLength))
        return nullptr;
    Ray normalised;
    normalised.origin = ray->origin;
    normalised.direction = Vector3f(d.x / length, d.y / length, d.z / length);
    RaycastHit hit = {};
    if (!raycast->Raycast(normalised, mask, 0, hit, distance))
        return nullptr;
    return GetOrCreateManagedWrapper(raycast->GetHitGameObject(hit));
}

const RenderingBinding kBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_RaycastTry", Camera_RaycastTry),
};
} // namespace

RenderingBindingTable GetCameraRaycastBindings() { return {kBindings, 1}; }
