/*
 * Finds what the pointer is over and turns the change since the previous dispatch into mouse
 * messages. DoSendMouseEvents empties the current hits, lets the cameras fill them in array order,
 * so that a later camera can overwrite an earlier one's hit, and then hands the slots one by one
 * to DispatchSlotEvents. That method compares the hit with lastHits for hovering and with
 * mouseDownHits for presses, and updates both for the next frame. The slots never mix: each has
 * its own pressed and hovered object.
 */
#include "Managed/VelmoEngine/SendMouseEvents.h"

#include <cmath>

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/NativeForms.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    static InternalCall<GUIElement* (*)(XentraObject*, Vector3*)> s_Call(
        "VelmoEngine.GUILayer::INTERNAL_CALL_HitTest(VelmoEngine.GUILayer,VelmoEngine.Vector3&)");
    return s_Call(this, &screenPosition);
}

bool SendMouseEvents::mouseUsed = false;
XentraArrayRef<SendMouseEvents::HitInfo> SendMouseEvents::lastHits;
XentraArrayRef<SendMouseEvents::HitInfo> SendMouseEvents::mouseDownHits;
XentraArrayRef<SendMouseEvents::HitInfo> SendMouseEvents::currentHits;
XentraArrayRef<Camera*> SendMouseEvents::cameras;

namespace
{
XentraArrayRef<SendMouseEvents::HitInfo> NewHitArray()
{
    XentraArrayRef<SendMouseEvents::HitInfo> hits{
        xentra_array_new(XentraClassBinding<SendMouseEvents::HitInfo>::klass, SendMouseEvents::kSlotCount)};
    if (!hits)
        xentra_raise_out_of_memory();
    return hits;
}

// The static constructor has run once the arrays exist; the engine's
// invocation runs it, a direct call from native code may come first.
void EnsureInitialised()
{
    // Testing currentHits alone is enough because Cctor assigns it last; once it is set, the other
    // two arrays exist as well.
    if (!SendMouseEvents::currentHits)
        SendMouseEvents::Cctor();
}

// A ray hit through one camera, written into a slot: a hit replaces the
// slot; a miss clears it only for a camera that clears its background
// (skybox or solid colour), so an earlier camera's hit shows through
// cameras that draw over it.
void ApplyRayHit(SendMouseEvents::HitInfo& slot, GameObject* hit, Camera* camera, int32_t clearFlags)
{
    // With a first camera that hits A and a second that misses, the slot ends as A and the first
    // camera when the second's flags are 3, but empty when they are 2.
    if (Object::op_Implicit(hit))
        slot = {hit, camera};
    else if (clearFlags == 1 || clearFlags == 2)
        slot = {};
}
} // namespace

void SendMouseEvents::HitInfo::MarshalToNative(HitInfo*, void*) { RaiseNoNativeForm("target", "HitInfo"); }
SendMouseEvents::HitInfo SendMouseEvents::HitInfo::MarshalFromNative(void*) { RaiseNoNativeForm("target", "HitInfo"); }

bool SendMouseEvents::HitInfo::IsValid() const { return Object::op_Implicit(target) && Object::op_Implicit(camera); }

// The target is used unchecked, so callers test IsValid first, and test it again after any message
// that may have destroyed the object.
void SendMouseEvents::HitInfo::SendMessage(const char* name) const
{
    target->SendMessage(xentra_string_new(name), nullptr, SendMessageOptions::DontRequireReceiver);
}

// The camera is part of the identity: the same object reached through another camera counts as a
// new hit and gets an exit and an enter.
bool SendMouseEvents::HitInfo::Compare(const HitInfo& a, const HitInfo& b)
{
    return Object::op_Equality(a.target, b.target) && Object::op_Equality(a.camera, b.camera);
}

void SendMouseEvents::Cctor()
{
    mouseUsed = false;
    lastHits = NewHitArray();
    mouseDownHits = NewHitArray();
    currentHits = NewHitArray();
}

void SendMouseEvents::SetMouseMoved() { mouseUsed = true; }

// A camera without a live GUI layer leaves the slot as it was, while a layer that finds nothing
// empties it, whatever the camera's clear flags are.
void SendMouseEvents::HitTestGuiLayer(Camera* camera, Vector3 mousePosition, HitInfo* hit)
{
    GUILayer* layer = Generic::GetComponent<GUILayer>(camera);
    if (!Object::op_Implicit(layer))
        return;
    GUIElement* element = layer->HitTest(mousePosition);
    if (Object::op_Implicit(element))
        *hit = {element->get_gameObject(), camera};
    else
        *hit = {};
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    EnsureInitialised();
    const Vector3 mouse = Input::get_mousePosition();
    const int32_t count = Camera::get_allCamerasCount();
    // The array must be exactly as long as the camera count, since the loop below runs over its
    // whole length. Going from 3 cameras to 2 therefore makes a new array instead of leaving an
    // old third entry.
    if (!cameras || static_cast<int32_t>(cameras.Length()) != count)
    {
        cameras = XentraArrayRef<Camera*>{xentra_array_new(XentraClassBinding<Camera>::klass, count)};
        if (!cameras)
            xentra_raise_out_of_memory();
    }
    Camera::GetAllCameras(cameras);

    HitInfo* current = currentHits.Data();
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        current[slot] = {};

    // When the GUI has taken the mouse, the slots stay empty but are still dispatched: a hovered
    // object gets OnMouseExit, and a pressed one gets OnMouseUp on release without
    // OnMouseUpAsButton.
    if (!mouseUsed)
    {
        for (uint32_t i = 0; i < cameras.Length(); ++i)
        {
            Camera* camera = cameras.Data()[i];
            if (!Object::op_Implicit(camera))
                continue;
            if (skipRTCameras != 0 && Object::op_Implicit(camera->get_targetTexture()))
                continue;
            // The right and top edges are excluded, so two views side by side never both claim the
            // border: at x = 400, a view covering 0 to 400 refuses the pointer and one starting at
            // 400 takes it.
            const Rect r = camera->get_pixelRect();
            if (!(mouse.x >= r.x && mouse.x < r.x + r.width && mouse.y >= r.y && mouse.y < r.y + r.height))
                continue;
            // This runs before the event mask is looked at, so a mask of 0 turns off the ray tests
            // only.
            HitTestGuiLayer(camera, mouse, &current[kGuiSlot]);
            if (camera->get_eventMask() == 0)
                continue;

            const Ray ray = camera->ScreenPointToRay(mouse);
            const float dirZ = ray.m_Direction.z;
            // Dividing the clip depth by the z gained per unit of ray gives the length to search:
            // a depth of 1000 and a z of -0.5 give 2000 once the sign is dropped. A z near zero
            // would blow up the division, hence the unlimited ray.
            const float distance = Mathf::Approximately(0.0f, dirZ)
                                       ? INFINITY
                                       : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / dirZ);
            // A layer has to be in both masks to be hit: 7 and 5 leave 5.
            const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();
            const int32_t clearFlags = camera->get_clearFlags();
            ApplyRayHit(current[kPhysicsSlot], camera->RaycastTry(ray, distance, mask), camera, clearFlags);
            ApplyRayHit(current[kPhysics2DSlot], camera->RaycastTry2D(ray, distance, mask), camera, clearFlags);
        }
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        DispatchSlotEvents(slot, currentHits.Data()[slot]);
    // Cleared after the dispatch, so a SetMouseMoved call made by a message handler during it does
    // not reach the next frame.
    mouseUsed = false;
}

void SendMouseEvents::DispatchSlotEvents(int32_t slot, HitInfo hit)
{
    EnsureInitialised();
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    HitInfo& pressed = mouseDownHits.At(slot);
    if (down)
    {
        if (hit.IsValid())
        {
            pressed = hit;
            pressed.SendMessage("OnMouseDown");
        }
    }
    else if (held)
    {
        // Dragging follows the object that was pressed, even when the pointer has since left it.
        if (pressed.IsValid())
            pressed.SendMessage("OnMouseDrag");
    }
    else if (pressed.IsValid())
    {
        // A receiver may destroy its object on the first message; the
        // second then goes to no one rather than to a dead wrapper.
        if (HitInfo::Compare(hit, pressed))
            pressed.SendMessage("OnMouseUpAsButton");
        if (pressed.IsValid())
            pressed.SendMessage("OnMouseUp");
        // Emptying the slot makes the release messages go out once per press.
        pressed = {};
    }

    HitInfo& last = lastHits.At(slot);
    // Moving from A to B sends A the exit, then B the enter and the over in the same dispatch; the
    // next dispatch finds B equal to last and sends only the over.
    if (HitInfo::Compare(hit, last))
    {
        if (hit.IsValid())
            hit.SendMessage("OnMouseOver");
    }
    else
    {
        if (last.IsValid())
            last.SendMessage("OnMouseExit");
        if (hit.IsValid())
        {
            hit.SendMessage("OnMouseEnter");
            if (hit.IsValid())
                hit.SendMessage("OnMouseOver");
        }
    }
    // An empty hit is stored too, so returning to the same object later counts as entering it
    // again.
    last = hit;
}

void RegisterSendMouseEventsClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    XentraClassBuilder<GUIElement, Behaviour>(image, ns, "GUIElement", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    XentraClassBuilder<GUILayer, Behaviour>(image, ns, "GUILayer", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("HitTest", &GUILayer::HitTest);

    XentraClass* klass = XentraClassBuilder<SendMouseEvents, XentraObject>(image, ns, "SendMouseEvents",
                                                                            kXentraTypeAttrAbstract | kXentraTypeAttrSealed);
    if (!klass)
        return;
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t hidden = kXentraFieldPrivate;
    const uint16_t kAssemblyOnly = 0x3;
    // HitInfo is nested in the class made above, which must therefore exist first; the array
    // fields that hold HitInfo are added afterwards.
    XentraClassBuilder<SendMouseEvents::HitInfo>(image, "", "HitInfo")
        .NestedIn(klass)
        .Field("target", &SendMouseEvents::HitInfo::target)
        .Field("camera", &SendMouseEvents::HitInfo::camera)
        .Method("MarshalToNative", &SendMouseEvents::HitInfo::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &SendMouseEvents::HitInfo::MarshalFromNative, kAssemblyOnly);
    XentraClassBuilder<SendMouseEvents>(klass)
        .StaticField("mouseUsed", &SendMouseEvents::mouseUsed, hidden)
        .StaticField("lastHits", &SendMouseEvents::lastHits, hidden)
        .StaticField("mouseDownHits", &SendMouseEvents::mouseDownHits, hidden)
        .StaticField("currentHits", &SendMouseEvents::currentHits, hidden)
        .StaticField("cameras", &SendMouseEvents::cameras, hidden)
        .Method(".cctor", &SendMouseEvents::Cctor, kXentraMethodPrivate | kXentraMethodSpecialName)
        .Method("DoSendMouseEvents", &SendMouseEvents::DoSendMouseEvents, priv)
        .Method("SetMouseMoved", &SendMouseEvents::SetMouseMoved, priv)
        .Method("HitTestGuiLayer", &SendMouseEvents::HitTestGuiLayer, priv)
        .Method("DispatchSlotEvents", &SendMouseEvents::DispatchSlotEvents, priv);
}
} // namespace VelmoEngine
