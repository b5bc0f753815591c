#pragma once
// What every delivered event carries: the event-data classes, the hit record
// raycasting produces and the small enumerations they use. Event data is
// long-lived and reused: owners Reset it (the used flag only) before each
// event, so positions, click counts and hover lists carry over frames.

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Camera;
class GameObject;

namespace EventSystems
{
class BaseInputModule;
class BaseRaycaster;
class EventSystem;

enum class MoveDirection : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4
};

enum class InputButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2
};

enum class FramePressState : int32_t
{
    Pressed = 0,
    Released = 1,
    PressedAndReleased = 2,
    NotChanged = 3
};

struct RaycastResult
{
    GameObject* m_GameObject;
    BaseRaycaster* module;
    float distance;
    float index;
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;

    GameObject* get_gameObject() const { return m_GameObject; }
    void set_gameObject(GameObject* value) { m_GameObject = value; }
    // Both the module and the object alive.
    bool get_isValid() const;
    void Clear();
    // Empty when not valid.
    XentraString* ToString() const;
};

class AbstractEventData : public XentraObject
{
public:
    bool m_Used = false;

    virtual void Reset() { m_Used = false; }
    virtual void Use() { m_Used = true; }
    virtual bool get_used() { return m_Used; }
};

class BaseEventData : public AbstractEventData
{
public:
    EventSystem* m_EventSystem = nullptr;

    static BaseEventData* New(EventSystem* eventSystem);
    void Ctor(EventSystem* eventSystem) { m_EventSystem = eventSystem; }
    BaseInputModule* get_currentInputModule();
    GameObject* get_selectedObject();
    void set_selectedObject(GameObject* value);
};

class AxisEventData : public BaseEventData
{
public:
    Vector2 moveVector = {0, 0};
    MoveDirection moveDir = MoveDirection::None;

    static AxisEventData* New(EventSystem* eventSystem);
    void Ctor(EventSystem* eventSystem) { BaseEventData::Ctor(eventSystem); }
};

class PointerEventData : public BaseEventData
{
public:
    GameObject* pointerEnter = nullptr;
    GameObject* m_PointerPress = nullptr;
    GameObject* lastPress = nullptr;
    GameObject* rawPointerPress = nullptr;
    GameObject* pointerDrag = nullptr;
    RaycastResult pointerCurrentRaycast = {};
    RaycastResult pointerPressRaycast = {};
    XentraListRef<GameObject*> hovered;
    bool eligibleForClick = false;
    int32_t pointerId = -1;
    Vector2 position = {0, 0};
    Vector2 delta = {0, 0};
    Vector2 pressPosition = {0, 0};
    Vector3 worldPosition = {0, 0, 0};
    Vector3 worldNormal = {0, 0, 0};
    float clickTime = 0.0f;
    int32_t clickCount = 0;
    Vector2 scrollDelta = {0, 0};
    bool useDragThreshold = true;
    bool dragging = false;
    InputButton button = InputButton::Left;

    static PointerEventData* New(EventSystem* eventSystem);
    // The hover list first, then the event system.
    void Ctor(EventSystem* eventSystem);
    GameObject* get_pointerPress() { return m_PointerPress; }
    // An equal object (engine equality) changes nothing; otherwise the old
    // press target moves to lastPress.
    void set_pointerPress(GameObject* value);
    bool IsPointerMoving() const { return delta.x * delta.x + delta.y * delta.y > 0.0f; }
    bool IsScrolling() const { return scrollDelta.x * scrollDelta.x + scrollDelta.y * scrollDelta.y > 0.0f; }
    Camera* get_enterEventCamera();
    Camera* get_pressEventCamera();
    XentraString* ToString();
};

void RegisterEventDataClasses(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
