#pragma once
// The input module for pointers (touches and the three mouse buttons): one
// lasting pointer data per pointer id, refilled each frame from a touch or
// the mouse with its raycast hit, the mouse buttons' press states, and the
// move and drag steps.

#include <gc/gc_allocator.h>

#include <cstdint>
#include <unordered_map>

#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"

namespace VelmoEngine
{
namespace EventSystems
{
class MouseButtonEventData : public XentraObject
{
public:
    FramePressState buttonState = FramePressState::NotChanged;
    PointerEventData* buttonData = nullptr;

    bool PressedThisFrame() const { return buttonState == FramePressState::Pressed || buttonState == FramePressState::PressedAndReleased; }
    bool ReleasedThisFrame() const { return buttonState == FramePressState::Released || buttonState == FramePressState::PressedAndReleased; }
};

class ButtonState : public XentraObject
{
public:
    InputButton m_Button = InputButton::Left;
    MouseButtonEventData* m_EventData = nullptr;
};

class MouseState : public XentraObject
{
public:
    XentraListRef<ButtonState*> m_TrackedButtons;

    static MouseState* New();
    bool AnyPressesThisFrame();
    bool AnyReleasesThisFrame();
    ButtonState* GetButtonState(InputButton button);
    void SetButtonState(InputButton button, FramePressState stateForMouseButton, PointerEventData* data);
};

class PointerInputModule : public BaseInputModule
{
public:
    static constexpr int32_t kMouseLeftId = -1;
    static constexpr int32_t kMouseRightId = -2;
    static constexpr int32_t kMouseMiddleId = -3;

    typedef std::unordered_map<int32_t, PointerEventData*, std::hash<int32_t>, std::equal_to<int32_t>,
                               gc_allocator<std::pair<const int32_t, PointerEventData*> > >
        PointerMap;

    PointerMap m_PointerData;
    MouseState* m_MouseState = nullptr;

    void Ctor();

    // True when the data was made by this call.
    bool GetPointerData(int32_t id, PointerEventData** data, bool create);
    PointerEventData* GetLastPointerEventData(int32_t id);
    void RemovePointerData(PointerEventData* data);
    PointerEventData* GetTouchPointerEventData(Touch input, bool* pressed, bool* released);
    static void CopyFromTo(PointerEventData* from, PointerEventData* to);
    FramePressState StateForMouseButton(int32_t buttonId);
    virtual MouseState* GetMousePointerEventData() { return GetMousePointerEventDataWithId(0); }
    virtual MouseState* GetMousePointerEventDataWithId(int32_t id);
    virtual void ProcessMove(PointerEventData* pointerEvent);
    virtual void ProcessDrag(PointerEventData* pointerEvent);
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    bool IsPointerOverGameObject(int32_t pointerId) override;
    void ClearSelection();
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent);
    XentraString* ToString();

    // The touch rules both touch-processing modules share: every touch's
    // press and release, then move and drag while held; true when there
    // were touches.
    bool ProcessTouches();
    void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released);

protected:
    // The frame's raycast of the data into the cache: its first usable hit.
    void RaycastInto(PointerEventData* data);
    // The press steps shared by touches and the mouse; a touch also enters.
    void Press(PointerEventData* pointerEvent, GameObject* currentOverGo, bool enter);
    // The release steps before the exit handling.
    void Release(PointerEventData* pointerEvent, GameObject* currentOverGo);
};

void RegisterPointerInputModuleClasses(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
