/*
 * Declares a wrapper around the engine's static input calls and an abstract module that reads
 * input through it. A derived module must supply Process; the other stages have defaults that do
 * nothing or give a fixed answer, so it overrides just those it needs. The event data objects, the
 * raycast list and the input sources are held as fields, so they can be reused from one call to
 * the next.
 */
#pragma once
// The input source and the base of every input module. A module turns raw
// input into events for the event system on its own game object; its input
// source forwards to the engine's input API unless a derived source is set
// as the override.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"
#include "Managed/VelmoEngine/Input.h"

namespace VelmoEngine
{
namespace EventSystems
{
class EventSystem;

// Every reading is virtual, so a derived source can replace one of them, for example to feed in
// touches, and leave the others going to the engine.
class BaseInput : public UIBehaviour
{
public:
    virtual XentraString* get_compositionString() { return Input::get_compositionString(); }
    virtual IMECompositionMode get_imeCompositionMode() { return Input::get_imeCompositionMode(); }
    virtual void set_imeCompositionMode(IMECompositionMode value) { Input::set_imeCompositionMode(value); }
    virtual Vector2 get_compositionCursorPos() { return Input::get_compositionCursorPos(); }
    virtual void set_compositionCursorPos(Vector2 value) { Input::set_compositionCursorPos(value); }
    virtual bool get_mousePresent() { return Input::get_mousePresent(); }
    virtual bool GetMouseButtonDown(int32_t button) { return Input::GetMouseButtonDown(button); }
    virtual bool GetMouseButtonUp(int32_t button) { return Input::GetMouseButtonUp(button); }
    virtual bool GetMouseButton(int32_t button) { return Input::GetMouseButton(button); }
    virtual Vector2 get_mousePosition();
    virtual Vector2 get_mouseScrollDelta() { return Input::get_mouseScrollDelta(); }
    virtual bool get_touchSupported() { return Input::get_touchSupported(); }
    virtual int32_t get_touchCount() { return Input::get_touchCount(); }
    virtual Touch GetTouch(int32_t index) { return Input::GetTouch(index); }
    virtual float GetAxisRaw(XentraString* axisName) { return Input::GetAxisRaw(axisName); }
    virtual bool GetButtonDown(XentraString* buttonName) { return Input::GetButtonDown(buttonName); }
};

class BaseInputModule : public UIBehaviour
{
public:
    // Scratch list for one raycast at a time. The pointer module fills it, takes the first hit and
    // empties it again, so nothing may be expected in it between calls.
    XentraListRef<RaycastResult> m_RaycastResultCache;
    AxisEventData* m_AxisEventData = nullptr;
    EventSystem* m_EventSystem = nullptr;
    BaseEventData* m_BaseEventData = nullptr;
    BaseInput* m_InputOverride = nullptr;
    BaseInput* m_DefaultInput = nullptr;

    void Ctor();

    // The one stage without a default, which makes this class abstract.
    virtual void Process() = 0;
    virtual AxisEventData* GetAxisEventData(float x, float y, float moveDeadZone);
    virtual BaseEventData* GetBaseEventData();
    // The base tracks no pointers, so it answers false for any id; a module that tracks them
    // overrides this.
    virtual bool IsPointerOverGameObject(int32_t pointerId) { return false; }
    virtual bool ShouldActivateModule();
    virtual void DeactivateModule() {}
    virtual void ActivateModule() {}
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() { return true; }

    BaseInput* get_input();
    EventSystem* get_eventSystem();

    static RaycastResult FindFirstRaycast(XentraListRef<RaycastResult> candidates);
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
    // Fixes the dead zone at 0.6 for callers that have none of their own.
    static MoveDirection DetermineMoveDirectionDefault(float x, float y) { return DetermineMoveDirection(x, y, 0.6f); }
    static GameObject* FindCommonRoot(GameObject* g1, GameObject* g2);
    void HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget);

    void OnEnable() override;
    void OnDisable() override;
};

void RegisterInputModuleMembers();
} // namespace EventSystems
} // namespace VelmoEngine
