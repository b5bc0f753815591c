/*
 * Forwards camera properties, space conversions and queries to native engine calls, and relays the
 * engine's culling and rendering moments to script handlers. Simple properties and point
 * conversions are produced by three macros, and each resulting method keeps its own function-local
 * InternalCall, constructed from a signature string when the method first runs. Rects, rays and
 * vectors travel by address, with results written into a local that is then returned. In the other
 * direction, the FireOn methods pass one of three static callback lists to Fire, which invokes it
 * if there is one. RegisterCameraClasses publishes the class, its nested delegate and its members.
 */
#include "Managed/VelmoEngine/Camera.h"

#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
// Null stands for a list without handlers, which is the starting state and the case Fire tests
// for. RegisterCameraClasses hands the addresses of these three variables to the class builder as
// static fields.
Camera::CameraCallback* Camera::onPreCull = nullptr;
Camera::CameraCallback* Camera::onPreRender = nullptr;
Camera::CameraCallback* Camera::onPostRender = nullptr;

void Camera::CameraCallback::Invoke(Camera* camera)
{
    // The camera is a reference type, so its slot holds the object pointer itself, not the address
    // of the parameter. A null camera is passed on as a null argument.
    void* args[] = {static_cast<XentraObject*>(camera)};
    Events::InvokeCallbackChain(this, args);
}

XentraIAsyncResult* Camera::CameraCallback::BeginInvoke(Camera* camera, XentraAsyncCallback* callback, XentraObject* state)
{
    // The camera moves to the end here: the helper takes the completion callback and state first
    // and the delegate's own arguments after them.
    return XentraBeginInvoke(this, callback, state, static_cast<XentraObject*>(camera));
}

void Camera::CameraCallback::EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

namespace
{
// Shape shared by the five point conversions: receiver, input vector, output vector. The result
// comes back through the last pointer because the native function returns nothing.
typedef void (*ConvertCall)(XentraObject*, Vector3*, Vector3*);

// Bridges by-value vectors to the by-address native call. Both `in` and `result` are locals of
// this function, so the native side never sees the caller's vector, and the pointers are good only
// until the call returns.
Vector3 Convert(InternalCall<ConvertCall>& call, XentraObject* self, Vector3 in)
{
    // Zeroed first, so the returned vector has defined contents even where the native call leaves
    // it unwritten.
    Vector3 result = {};
    call(self, &in, &result);
    return result;
}

// Takes the list as a parameter, so the null test and the invocation use the same pointer even if
// a handler replaces the static list while it runs.
void Fire(Camera::CameraCallback* list, Camera* camera)
{
    if (list)
        list->Invoke(camera);
}
} // namespace

// The prefix and Signature are adjacent literals that join into one lookup name: "get_depth()"
// gives "VelmoEngine.Camera::get_depth()". The static sits inside the generated method, so each
// property has its own call object, constructed once.
#define VELMO_CAMERA_GETTER(Type, Member, Signature)                                              \
    Type Camera::Member()                                                                         \
    {                                                                                             \
        static InternalCall<Type (*)(XentraObject*)> s_Call("VelmoEngine.Camera::" Signature);    \
        return s_Call(this);                                                                      \
    }
// The compiler does not compare Type with the parameter named in Signature, so the two must be
// kept in step by hand: int32_t goes with System.Int32, float with System.Single.
#define VELMO_CAMERA_SETTER(Type, Member, Signature)                                              \
    void Camera::Member(Type value)                                                               \
    {                                                                                             \
        static InternalCall<void (*)(XentraObject*, Type)> s_Call("VelmoEngine.Camera::" Signature); \
        s_Call(this, value);                                                                      \
    }
// #Member turns the method name into text, so WorldToScreenPoint looks up
// "INTERNAL_CALL_WorldToScreenPoint" followed by the parameter list. The C++ method name is
// therefore part of the native lookup, and renaming one breaks it. The camera is listed in the
// signature as an explicit first parameter.
#define VELMO_CAMERA_CONVERT(Member)                                                              \
    Vector3 Camera::Member(Vector3 position)                                                      \
    {                                                                                             \
        static InternalCall<ConvertCall> s_Call("VelmoEngine.Camera::INTERNAL_CALL_" #Member      \
                                                "(VelmoEngine.Camera,VelmoEngine.Vector3&,VelmoEngine.Vector3&)"); \
        return Convert(s_Call, this, position);                                                   \
    }

// A property without a SETTER line here, such as depth or aspect, is read-only from this class. A
// new line also needs a declaration in the class and a Method entry in RegisterCameraClasses.
VELMO_CAMERA_GETTER(float, get_fieldOfView, "get_fieldOfView()")
VELMO_CAMERA_SETTER(float, set_fieldOfView, "set_fieldOfView(System.Single)")
VELMO_CAMERA_GETTER(float, get_nearClipPlane, "get_nearClipPlane()")
VELMO_CAMERA_GETTER(float, get_farClipPlane, "get_farClipPlane()")
VELMO_CAMERA_GETTER(float, get_depth, "get_depth()")
VELMO_CAMERA_GETTER(float, get_aspect, "get_aspect()")
VELMO_CAMERA_GETTER(int32_t, get_cullingMask, "get_cullingMask()")
VELMO_CAMERA_SETTER(int32_t, set_cullingMask, "set_cullingMask(System.Int32)")
VELMO_CAMERA_GETTER(int32_t, get_eventMask, "get_eventMask()")
VELMO_CAMERA_SETTER(int32_t, set_eventMask, "set_eventMask(System.Int32)")
VELMO_CAMERA_GETTER(RenderTexture*, get_targetTexture, "get_targetTexture()")
VELMO_CAMERA_SETTER(RenderTexture*, set_targetTexture, "set_targetTexture(VelmoEngine.RenderTexture)")
VELMO_CAMERA_GETTER(int32_t, get_pixelWidth, "get_pixelWidth()")
VELMO_CAMERA_GETTER(int32_t, get_pixelHeight, "get_pixelHeight()")
VELMO_CAMERA_GETTER(int32_t, get_clearFlags, "get_clearFlags()")
VELMO_CAMERA_GETTER(int32_t, get_targetDisplay, "get_targetDisplay()")
VELMO_CAMERA_CONVERT(WorldToScreenPoint)
VELMO_CAMERA_CONVERT(WorldToViewportPoint)
VELMO_CAMERA_CONVERT(ViewportToWorldPoint)
VELMO_CAMERA_CONVERT(ScreenToWorldPoint)
VELMO_CAMERA_CONVERT(ScreenToViewportPoint)

void Camera::INTERNAL_get_pixelRect(Rect* value)
{
    // The receiver is not part of this signature string, unlike in the INTERNAL_CALL_ names, yet
    // the function type still takes it first.
    static InternalCall<void (*)(XentraObject*, Rect*)> s_Call("VelmoEngine.Camera::INTERNAL_get_pixelRect(VelmoEngine.Rect&)");
    s_Call(this, value);
}

Rect Camera::get_pixelRect()
{
    // Goes through the registered INTERNAL_ member instead of a second call object, so the native
    // name is written in one place.
    Rect value = {};
    INTERNAL_get_pixelRect(&value);
    return value;
}

Ray Camera::ScreenPointToRay(Vector3 position)
{
    static InternalCall<void (*)(XentraObject*, Vector3*, Ray*)> s_Call(
        "VelmoEngine.Camera::INTERNAL_CALL_ScreenPointToRay(VelmoEngine.Camera,VelmoEngine.Vector3&,VelmoEngine.Ray&)");
    Ray ray = {};
    // `position` is this method's own by-value copy, so taking its address exposes nothing of the
    // caller's.
    s_Call(this, &position, &ray);
    return ray;
}

void Camera::CopyFrom(Camera* other)
{
    // Both cameras go as object pointers. The receiver is the destination and `other` the source,
    // and a null `other` is not tested on this side.
    static InternalCall<void (*)(XentraObject*, XentraObject*)> s_Call("VelmoEngine.Camera::CopyFrom(VelmoEngine.Camera)");
    s_Call(this, other);
}

// Only the ray goes by address, matching the single "&" in the signature; distance and mask go by
// value. The returned pointer is passed through untested, so callers have to allow for null.
GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    static InternalCall<GameObject* (*)(XentraObject*, Ray*, float, int32_t)> s_Call(
        "VelmoEngine.Camera::INTERNAL_CALL_RaycastTry(VelmoEngine.Camera,VelmoEngine.Ray&,System.Single,System.Int32)");
    return s_Call(this, &ray, distance, layerMask);
}

GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    // Same function type as RaycastTry, so a mix-up of the two names would still compile; only the
    // string selects the 2D query.
    static InternalCall<GameObject* (*)(XentraObject*, Ray*, float, int32_t)> s_Call(
        "VelmoEngine.Camera::INTERNAL_CALL_RaycastTry2D(VelmoEngine.Camera,VelmoEngine.Ray&,System.Single,System.Int32)");
    return s_Call(this, &ray, distance, layerMask);
}

Camera* Camera::get_main()
{
    // Static members have no receiver, so the function type has no XentraObject* parameter.
    static InternalCall<Camera* (*)()> s_Call("VelmoEngine.Camera::get_main()");
    return s_Call();
}

Camera* Camera::get_current()
{
    static InternalCall<Camera* (*)()> s_Call("VelmoEngine.Camera::get_current()");
    return s_Call();
}

int32_t Camera::get_allCamerasCount()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Camera::get_allCamerasCount()");
    return s_Call();
}

int32_t Camera::GetAllCameras(XentraArrayRef<Camera*> cameras)
{
    // The native call takes an untyped array, so the Camera element type exists only in the
    // wrapper and in the signature string.
    static InternalCall<int32_t (*)(XentraArray*)> s_Call("VelmoEngine.Camera::GetAllCameras(VelmoEngine.Camera[])");
    return s_Call(cameras.Get());
}

void Camera::FireOnPreCull(Camera* camera) { Fire(onPreCull, camera); }
void Camera::FireOnPreRender(Camera* camera) { Fire(onPreRender, camera); }
void Camera::FireOnPostRender(Camera* camera) { Fire(onPostRender, camera); }

void RegisterCameraClasses(XentraImage* image)
{
    // The class is created before its members are added, because the nested delegate needs the
    // class pointer for NestedIn. If creation yields null, the delegate and all members are
    // skipped.
    XentraClass* camera = XentraClassBuilder<Camera, Behaviour>(image, "VelmoEngine", "Camera", kXentraTypeAttrPublic | kXentraTypeAttrSealed);
    if (!camera)
        return;
    XentraClassBuilder<Camera::CameraCallback, XentraMulticastDelegate>(image, "", "CameraCallback", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .NestedIn(camera)
        .Method("Invoke", &Camera::CameraCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginInvoke", &Camera::CameraCallback::BeginInvoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("EndInvoke", &Camera::CameraCallback::EndInvoke, kXentraMethodPublic | kXentraMethodVirtual);
    const uint16_t priv = kXentraMethodPrivate;
    // Reopens the class just made rather than creating another. By now CameraCallback, the type of
    // the three static fields, has been registered.
    XentraClassBuilder<Camera>(camera)
        .StaticField("onPreCull", &Camera::onPreCull)
        .StaticField("onPreRender", &Camera::onPreRender)
        .StaticField("onPostRender", &Camera::onPostRender)
        .Method("get_fieldOfView", &Camera::get_fieldOfView)
        .Method("set_fieldOfView", &Camera::set_fieldOfView)
        .Method("get_nearClipPlane", &Camera::get_nearClipPlane)
        .Method("get_farClipPlane", &Camera::get_farClipPlane)
        .Method("get_depth", &Camera::get_depth)
        .Method("get_aspect", &Camera::get_aspect)
        .Method("get_cullingMask", &Camera::get_cullingMask)
        .Method("set_cullingMask", &Camera::set_cullingMask)
        .Method("get_eventMask", &Camera::get_eventMask)
        .Method("set_eventMask", &Camera::set_eventMask)
        .Method("get_pixelRect", &Camera::get_pixelRect)
        .Method("INTERNAL_get_pixelRect", &Camera::INTERNAL_get_pixelRect, priv)
        .Method("get_targetTexture", &Camera::get_targetTexture)
        .Method("set_targetTexture", &Camera::set_targetTexture)
        .Method("get_pixelWidth", &Camera::get_pixelWidth)
        .Method("get_pixelHeight", &Camera::get_pixelHeight)
        .Method("get_clearFlags", &Camera::get_clearFlags)
        .Method("get_targetDisplay", &Camera::get_targetDisplay)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
        .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
        .Method("CopyFrom", &Camera::CopyFrom)
        .Method("RaycastTry", &Camera::RaycastTry, priv)
        .Method("RaycastTry2D", &Camera::RaycastTry2D, priv)
        .Method("get_main", &Camera::get_main)
        .Method("get_current", &Camera::get_current)
        .Method("get_allCamerasCount", &Camera::get_allCamerasCount)
        .Method("GetAllCameras", &Camera::GetAllCameras)
        .Method("FireOnPreCull", &Camera::FireOnPreCull, priv)
        .Method("FireOnPreRender", &Camera::FireOnPreRender, priv)
        .Method("FireOnPostRender", &Camera::FireOnPostRender, priv);
}
} // namespace VelmoEngine
