// The bound functions of VelmoEngine.Camera: receivers are unwrapped like
// every engine object; conversions are the native camera's.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"

namespace
{
// Serves script calls on cameras and culling groups by unwrapping the script object, calling the
// native one and wrapping whatever object comes back. Camera receivers pass through SelfCamera,
// which throws when there is no native camera, while object arguments are unwrapped without
// throwing and their null case is handled by the function that takes them. Cameras that no
// receiver names come from a tag search, the current camera or the registry, and the registry may
// not exist yet. The table near the end pairs script method names with these functions. The mask
// function after it is what the camera ray tests call to learn which layers they may hit.
enum { kMainCameraTag = 5 };

// The dereference relies on the conversion throwing instead of returning null. Functions with
// further object arguments call this first, so a bad receiver is reported before the arguments are
// looked at.
Camera& SelfCamera(ScriptingObjectPtr self) { return *ManagedWrapperToNativeOrThrow<Camera>(self); }

float Camera_get_fieldOfView(ScriptingObjectPtr self) { return SelfCamera(self).GetFieldOfView(); }
// A stereo device sets the field of view of the cameras it drives itself.
void Camera_set_fieldOfView(ScriptingObjectPtr self, float value)
{
    Camera& camera = SelfCamera(self);
    // A refused write is only a warning: the field of view stays as it was, no exception is raised
    // and the script carries on.
    if (camera.IsStereoEnabled())
    {
        WarningString("Cannot set field of view on this camera while VR is enabled.");
        return;
    }
    camera.SetFieldOfView(value);
}
float Camera_get_nearClipPlane(ScriptingObjectPtr self) { return SelfCamera(self).GetNearClipPlane(); }
float Camera_get_farClipPlane(ScriptingObjectPtr self) { return SelfCamera(self).GetFarClipPlane(); }
float Camera_get_depth(ScriptingObjectPtr self) { return SelfCamera(self).GetDepth(); }
float Camera_get_aspect(ScriptingObjectPtr self) { return SelfCamera(self).GetAspect(); }
// The native mask is unsigned and the script's int is signed, so the cast carries the bits and not
// the number: a mask with all 32 bits set reads as -1 in a script.
int32_t Camera_get_cullingMask(ScriptingObjectPtr self) { return static_cast<int32_t>(SelfCamera(self).GetCullingMask()); }
// The reverse cast: a script's -1 becomes 0xFFFFFFFF, every layer.
void Camera_set_cullingMask(ScriptingObjectPtr self, int32_t value) { SelfCamera(self).SetCullingMask(static_cast<uint32_t>(value)); }
// Held apart from the culling mask. A layer has to be in both before the mouse event ray tests can
// hit it.
int32_t Camera_get_eventMask(ScriptingObjectPtr self) { return static_cast<int32_t>(SelfCamera(self).GetEventMask()); }
void Camera_set_eventMask(ScriptingObjectPtr self, int32_t value) { SelfCamera(self).SetEventMask(static_cast<uint32_t>(value)); }
int32_t Camera_get_clearFlags(ScriptingObjectPtr self) { return static_cast<int32_t>(SelfCamera(self).GetClearFlags()); }
int32_t Camera_get_targetDisplay(ScriptingObjectPtr self) { return SelfCamera(self).GetTargetDisplay(); }
// Width and height ask for the same rectangle with the same argument, so the two agree with each
// other. The pixelRect getter below goes through a different native call.
int32_t Camera_get_pixelWidth(ScriptingObjectPtr self) { return SelfCamera(self).GetPixelRect(false).width; }
int32_t Camera_get_pixelHeight(ScriptingObjectPtr self) { return SelfCamera(self).GetPixelRect(false).height; }

// The rectangle goes out through the pointer, as the results of the point and ray conversions
// below do.
void Camera_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value) { *value = SelfCamera(self).GetScreenViewportRect(true); }

ScriptingObjectPtr Camera_get_targetTexture(ScriptingObjectPtr self)
{
    // The camera hands out its target as an instance id, not a pointer, so the wrapper is looked
    // up from the id.
    return InstanceIDToManagedWrapper(SelfCamera(self).GetTargetTextureID());
}

void Camera_set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    Camera& camera = SelfCamera(self);
    // Unwrapped without throwing, because null is a legal value here. Object is enough of a type,
    // since only the instance id is used.
    Object* native = static_cast<Object*>(ManagedWrapperGetNativePtr(texture));
    // Assigning null in a script sends id 0, which stands for no texture.
    camera.SetTargetBuffersFromTexture(native ? native->GetInstanceID() : 0);
}

// The conversions from here to ScreenPointToRay read the input and write the result without
// testing either pointer, so the caller must supply both.
void Camera_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out) { *out = SelfCamera(self).WorldToScreenPoint(*in); }
void Camera_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out) { *out = SelfCamera(self).WorldToViewportPoint(*in); }
void Camera_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out) { *out = SelfCamera(self).ViewportToWorldPoint(*in); }
void Camera_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out) { *out = SelfCamera(self).ScreenToWorldPoint(*in); }
void Camera_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out) { *out = SelfCamera(self).ScreenToViewportPoint(*in); }
// The ray tests scale the direction to unit length themselves, so they do not depend on its length
// here.
void Camera_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* in, Ray* out) { *out = SelfCamera(self).ScreenPointToRay(*in); }

void Camera_CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Camera& camera = SelfCamera(self);
    Camera* source = static_cast<Camera*>(ManagedWrapperGetNativePtr(other));
    // A missing source is logged as an error and not thrown, and the camera keeps its settings.
    // The dereference in the copy below depends on this test.
    if (source == nullptr)
    {
        // The entry carries this call's fixed line.
        LogMessage("Camera to copy from must not be null", 0, "", 1681, kLogModeError, 0, 0, nullptr);
        return;
    }
    camera.CopyFrom(*source);
}

// The first game object tagged as the main camera whose camera is enabled.
Camera* FindMainCamera()
{
    // A scratch list from the temporary allocator, gone when the search returns.
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    CollectGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* go : tagged)
    {
        // Null entries and tagged objects without a camera are passed over. With three tagged
        // objects, the first without a camera, the second with a disabled one and the third with
        // an enabled one, the third is the result.
        Camera* camera = go ? go->QueryComponent<Camera>() : nullptr;
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

// The search runs on each read and nothing is cached, so a changed tag or enabled state shows at
// the next read. When no camera qualifies, null goes on to the wrapper function, which settles
// what the script gets.
ScriptingObjectPtr Camera_get_main() { return GetOrCreateManagedWrapper(FindMainCamera()); }
ScriptingObjectPtr Camera_get_current() { return GetOrCreateManagedWrapper(GetCurrentCamera()); }

int32_t Camera_get_allCamerasCount()
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    // No registry counts as no cameras, the same reading Camera_GetAllCameras uses, so an array
    // sized from this value fits there.
    return registry ? registry->GetAllCamerasCount() : 0;
}

// Fills the caller's array from the front and returns the number of cameras. The array is never
// resized, and slots beyond the cameras keep what they held.
int32_t Camera_GetAllCameras(ScriptingArrayPtr cameras)
{
    if (cameras == nullptr)
        RaiseNullReferenceException("(null)");
    CameraRegistry* registry = GetCameraRegistryPtr();
    const int32_t count = registry ? registry->GetAllCamerasCount() : 0;
    // Compared as signed 64-bit values, so a large length cannot turn negative and the count is
    // not converted to unsigned. With 3 cameras an array of 2 raises, while arrays of 3 or 5 are
    // filled.
    if (static_cast<int64_t>(ScriptingArrayLength(cameras)) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    // Tested after the array checks, so a null array raises even when there is no registry.
    if (registry == nullptr)
        return 0;
    dynamic_array<Camera*> found(kMemTempAlloc);
    registry->GetAllCameras(found);
    // Bounded by the list and also by the count the array was checked against, so a longer list
    // cannot write past the checked length.
    for (size_t i = 0; i < found.size() && static_cast<int32_t>(i) < count; ++i)
        ScriptingArraySetPointer(cameras, static_cast<int32_t>(i), GetOrCreateManagedWrapper(found[i]));
    return count;
}

// The script object holds the native group; both members clear it first so
// a second call finds nothing to destroy.
CullingGroup* TakeCullingGroup(ScriptingObjectPtr self)
{
    // Only a null script object raises. One whose group was already taken yields null, which goes
    // on to the destroying call.
    if (self == nullptr)
        RaiseNullReferenceException("%s", ""); // an exception without a message
    return static_cast<CullingGroup*>(ManagedWrapperTakeNativePtr(self));
}

// Dispose and the finalizer path both take the pointer out of the script object, so whichever runs
// first gets the group and the other gets null.
void CullingGroup_Dispose(ScriptingObjectPtr self) { CullingGroupDispose(TakeCullingGroup(self)); }
void CullingGroup_FinalizerFailure(ScriptingObjectPtr self) { CullingGroupFinalizerFailure(TakeCullingGroup(self)); }

// The strings are the script side's class and method names. Renaming a C++ function here leaves
// scripts unaffected, but a changed string must match the script declaration, and so must the
// function's parameters.
const RenderingBinding kCameraBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_fieldOfView", Camera_get_fieldOfView),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::set_fieldOfView", Camera_set_fieldOfView),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_nearClipPlane", Camera_get_nearClipPlane),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_farClipPlane", Camera_get_farClipPlane),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_depth", Camera_get_depth),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_aspect", Camera_get_aspect),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_cullingMask", Camera_get_cullingMask),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::set_cullingMask", Camera_set_cullingMask),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_eventMask", Camera_get_eventMask),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::set_eventMask", Camera_set_eventMask),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_clearFlags", Camera_get_clearFlags),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_get_pixelRect", Camera_INTERNAL_get_pixelRect),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_targetTexture", Camera_get_targetTexture),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::set_targetTexture", Camera_set_targetTexture),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_pixelWidth", Camera_get_pixelWidth),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_pixelHeight", Camera_get_pixelHeight),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_targetDisplay", Camera_get_targetDisplay),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", Camera_WorldToScreenPoint),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_WorldToViewportPoint", Camera_WorldToViewportPoint),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint", Camera_ViewportToWorldPoint),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", Camera_ScreenToWorldPoint),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint", Camera_ScreenToViewportPoint),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::INTERNAL_CALL_ScreenPointToRay", Camera_ScreenPointToRay),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_main", Camera_get_main),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_current", Camera_get_current),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::get_allCamerasCount", Camera_get_allCamerasCount),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::GetAllCameras", Camera_GetAllCameras),
    VELMO_RENDERING_BINDING("VelmoEngine.Camera::CopyFrom", Camera_CopyFrom),
    VELMO_RENDERING_BINDING("VelmoEngine.CullingGroup::Dispose", CullingGroup_Dispose),
    VELMO_RENDERING_BINDING("VelmoEngine.CullingGroup::FinalizerFailure", CullingGroup_FinalizerFailure),
};
} // namespace

// The length is computed from the array, so a new entry needs no other edit. The array is static,
// so the returned pointer stays valid.
RenderingBindingTable GetCameraBindings() { return {kCameraBindings, static_cast<int>(sizeof(kCameraBindings) / sizeof(kCameraBindings[0]))}; }

bool GetCameraEventRaycastMask(void* cameraWrapper, int32_t& mask)
{
    // Throws for a bad receiver like the bindings above. The function has no failing path of its
    // own, which is why the ray tests can ignore its result.
    Camera& camera = SelfCamera(static_cast<ScriptingObjectPtr>(cameraWrapper));
    // Bit 2 is removed whatever the two masks say. A culling mask of 15 and an event mask of 7
    // give 15 & 7 & ~4 = 3, so only layers 0 and 1 can be hit.
    mask = static_cast<int32_t>(camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2));
    return true;
}
