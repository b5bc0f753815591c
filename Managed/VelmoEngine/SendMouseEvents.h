#pragma once
// VelmoEngine.SendMouseEvents: once a frame the engine hands the pointer to
// this class, which finds the objects under it through every camera (the
// camera's GUI layer, a 3D ray and a 2D ray) and sends the seven mouse
// messages to them. Also VelmoEngine.GUILayer and GUIElement, the camera
// component the first of those tests asks.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Camera;

class GUIElement : public Behaviour
{
};

class GUILayer : public Behaviour
{
public:
    // The topmost element under the screen position, or null.
    GUIElement* HitTest(Vector3 screenPosition);
};

class SendMouseEvents : public XentraObject
{
public:
    // The object a slot's test hit and the camera it was hit through.
    struct HitInfo
    {
        GameObject* target = nullptr;
        Camera* camera = nullptr;

        // Both are alive engine objects.
        bool IsValid() const;
        void SendMessage(const char* name) const;
        static bool Compare(const HitInfo& a, const HitInfo& b);
        // Its references have no native form: converting either way
        // raises the marshalling error.
        static void MarshalToNative(HitInfo* managed, void* native);
        static HitInfo MarshalFromNative(void* native);
    };

    // Slots of the three hit arrays.
    enum { kGuiSlot = 0, kPhysicsSlot = 1, kPhysics2DSlot = 2, kSlotCount = 3 };

    static bool mouseUsed;
    static XentraArrayRef<HitInfo> lastHits;      // of the previous dispatch
    static XentraArrayRef<HitInfo> mouseDownHits; // at the last press
    static XentraArrayRef<HitInfo> currentHits;   // of this dispatch
    static XentraArrayRef<Camera*> cameras;       // reused while the count holds

    static void Cctor();
    // The engine's per-frame entry; cameras rendering into a texture are
    // skipped when the argument is not zero.
    static void DoSendMouseEvents(int32_t skipRTCameras);
    // The immediate-mode GUI used the mouse: the next dispatch tests nothing.
    static void SetMouseMoved();
    static void HitTestGuiLayer(Camera* camera, Vector3 mousePosition, HitInfo* hit);
    static void DispatchSlotEvents(int32_t slot, HitInfo hit);
};

void RegisterSendMouseEventsClasses(XentraImage* image);
} // namespace VelmoEngine
