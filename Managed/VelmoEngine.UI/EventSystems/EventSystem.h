#pragma once
// The event system of a scene: the first enabled one is current; it ticks
// its input modules each frame, lets the first that asks to activate process
// input (never in the frame it was activated), keeps the one UI selection
// and sorts the hits of every active raycaster into one list.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/EventSystems/UIBehaviour.h"

namespace VelmoEngine
{
namespace EventSystems
{
class BaseInputModule;
class BaseRaycaster;

class EventSystem : public UIBehaviour
{
public:
    XentraListRef<BaseInputModule*> m_SystemInputModules;
    BaseInputModule* m_CurrentInputModule = nullptr;
    GameObject* m_FirstSelected = nullptr;
    bool m_SendNavigationEvents = true;
    int32_t m_DragThreshold = 5;
    GameObject* m_CurrentSelected = nullptr;
    bool m_HasFocus = true;
    bool m_SelectionGuard = false;
    BaseEventData* m_DummyData = nullptr;

    void Ctor();

    static EventSystem* get_current();
    static void set_current(EventSystem* value);
    bool get_sendNavigationEvents() { return m_SendNavigationEvents; }
    void set_sendNavigationEvents(bool value) { m_SendNavigationEvents = value; }
    int32_t get_pixelDragThreshold() { return m_DragThreshold; }
    void set_pixelDragThreshold(int32_t value) { m_DragThreshold = value; }
    GameObject* get_firstSelectedGameObject() { return m_FirstSelected; }
    void set_firstSelectedGameObject(GameObject* value) { m_FirstSelected = value; }
    BaseInputModule* get_currentInputModule() { return m_CurrentInputModule; }
    GameObject* get_currentSelectedGameObject() { return m_CurrentSelected; }
    GameObject* get_lastSelectedGameObject() { return nullptr; }
    bool get_isFocused() { return m_HasFocus; }
    bool get_alreadySelecting() { return m_SelectionGuard; }

    void UpdateModules();
    void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer);
    void SetSelectedGameObjectAlone(GameObject* selected);
    void RaycastAll(PointerEventData* eventData, XentraListRef<RaycastResult> raycastResults);
    static int32_t RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs);
    bool IsPointerOverGameObject() { return IsPointerOverGameObjectWithId(-1); }
    bool IsPointerOverGameObjectWithId(int32_t pointerId);
    XentraString* ToString();

    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationFocus(bool hasFocus) { m_HasFocus = hasFocus; }
    void Update();
    // The event data the system reuses for selection changes.
    BaseEventData* get_baseEventDataCache();

private:
    void TickModules();
    void ChangeEventModule(BaseInputModule* module);
};

// The enabled raycasters, in the order they were enabled.
class RaycasterManager : public XentraObject
{
public:
    static void AddRaycaster(BaseRaycaster* baseRaycaster);
    static void RemoveRaycaster(BaseRaycaster* baseRaycaster);
    static XentraListRef<BaseRaycaster*> GetRaycasters();
};

void RegisterEventSystemClasses(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
