#pragma once
// VelmoEngine.Camera: the script-side view of the engine's camera. Every
// conversion between world, screen and viewport space is done by the native
// camera; this side only copies values in and out. Three static callback
// lists run when any camera culls or renders; the engine fires them by name.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraAsyncCallback;
class XentraIAsyncResult;
class XentraImage;

namespace VelmoEngine
{
class RenderTexture;

class Camera : public Behaviour
{
public:
    // Camera.CameraCallback: handlers run in the order they were added.
    class CameraCallback : public XentraMulticastDelegate
    {
    public:
        void Invoke(Camera* camera);
        XentraIAsyncResult* BeginInvoke(Camera* camera, XentraAsyncCallback* callback, XentraObject* state);
        void EndInvoke(XentraIAsyncResult* result);
    };

    static CameraCallback* onPreCull;
    static CameraCallback* onPreRender;
    static CameraCallback* onPostRender;

    float get_fieldOfView();
    void set_fieldOfView(float value);
    float get_nearClipPlane();
    float get_farClipPlane();
    float get_depth();
    float get_aspect();
    int32_t get_cullingMask();
    void set_cullingMask(int32_t value);
    int32_t get_eventMask();
    void set_eventMask(int32_t value);
    Rect get_pixelRect();
    void INTERNAL_get_pixelRect(Rect* value);
    RenderTexture* get_targetTexture();
    void set_targetTexture(RenderTexture* value);
    int32_t get_pixelWidth();
    int32_t get_pixelHeight();
    int32_t get_clearFlags();
    int32_t get_targetDisplay();

    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 WorldToViewportPoint(Vector3 position);
    Vector3 ViewportToWorldPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector3 position);
    void CopyFrom(Camera* other);
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);

    static Camera* get_main();
    static Camera* get_current();
    static int32_t get_allCamerasCount();
    static int32_t GetAllCameras(XentraArrayRef<Camera*> cameras);

    // Called by the engine by name.
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);
};

void RegisterCameraClasses(XentraImage* image);
} // namespace VelmoEngine
