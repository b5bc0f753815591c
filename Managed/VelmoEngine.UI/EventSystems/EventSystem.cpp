#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/VelmoEngine.UI/EventSystems/BaseRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/EventSystems/EventTrigger.h"
#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"
#include "Managed/VelmoEngine.UI/EventSystems/StandaloneInputModule.h"
#include "Managed/VelmoEngine.UI/EventSystems/TouchInputModule.h"
#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
namespace
{
// Static storage, which the collector scans.
XentraList* s_EventSystems = nullptr;
XentraList* s_Raycasters = nullptr;

namespace event_system_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace event_system_local

XentraList* NewList(XentraClass* element)
{
    XentraList* list = xentra_list_new(xentra_list_class_get(element), 0);
    if (!list)
        xentra_raise_out_of_memory();
    return list;
}

template<class T>
XentraListRef<T*> StaticList(XentraList*& storage)
{
    if (!storage)
        storage = NewList(XentraClassOf<T>::Get());
    return XentraListRef<T*>{storage};
}

XentraListRef<EventSystem*> EventSystems() { return StaticList<EventSystem>(s_EventSystems); }
} // namespace

void EventSystem::Ctor() { m_SystemInputModules = XentraListRef<BaseInputModule*>{NewList(XentraClassOf<BaseInputModule>::Get())}; }

EventSystem* EventSystem::get_current()
{
    XentraListRef<EventSystem*> systems = EventSystems();
    return systems.Count() > 0 ? systems.At(0) : nullptr;
}

void EventSystem::set_current(EventSystem* value)
{
    XentraListRef<EventSystem*> systems = EventSystems();
    const int32_t at = UI::ListIndexOf(systems, value);
    if (at < 0)
        return;
    UI::ListRemoveAt(systems, at);
    UI::ListInsertFirst(systems, value);
}

void EventSystem::UpdateModules()
{
    Generic::GetComponents<BaseInputModule>(get_gameObject(), m_SystemInputModules.Get());
    for (int32_t i = m_SystemInputModules.Count() - 1; i >= 0; --i)
    {
        BaseInputModule* module = m_SystemInputModules.At(i);
        if (event_system_local::Alive(module) && module->IsActive())
            continue;
        UI::ListRemoveAt(m_SystemInputModules, i);
    }
}

BaseEventData* EventSystem::get_baseEventDataCache()
{
    if (m_DummyData == nullptr)
        m_DummyData = BaseEventData::New(this);
    return m_DummyData;
}

void EventSystem::SetSelectedGameObjectAlone(GameObject* selected) { SetSelectedGameObject(selected, get_baseEventDataCache()); }

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* pointer)
{
    if (m_SelectionGuard)
    {
        const std::string text = "Attempting to select " + UI::ObjectText(selected) + " while already selecting an object.";
        Debug::LogError(text.c_str());
        return;
    }
    m_SelectionGuard = true;
    if (Object::op_Equality(selected, m_CurrentSelected))
    {
        m_SelectionGuard = false;
        return;
    }
    ExecuteEvents::Execute<IDeselectHandler>(m_CurrentSelected, pointer, &ExecuteEvents::deselectHandler);
    m_CurrentSelected = selected;
    ExecuteEvents::Execute<ISelectHandler>(m_CurrentSelected, pointer, &ExecuteEvents::selectHandler);
    m_SelectionGuard = false;
}

namespace
{
// Greater first: negative when a comes first.
int32_t Descending(int32_t a, int32_t b) { return a > b ? -1 : (a < b ? 1 : 0); }
int32_t DescendingFloat(float a, float b) { return a > b ? -1 : (a < b ? 1 : 0); }
// Smaller first, a NaN lowest (first).
int32_t AscendingWithNaNLowest(float a, float b)
{
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return aNaN == bNaN ? 0 : (aNaN ? -1 : 1);
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

int32_t EventSystem::RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs)
{
    if (Object::op_Inequality(lhs.module, rhs.module))
    {
        // A hit its raycaster left without a module is the script's error.
        Events::NotNull(lhs.module);
        Events::NotNull(rhs.module);
        Camera* lhsCamera = lhs.module->get_eventCamera();
        Camera* rhsCamera = rhs.module->get_eventCamera();
        if (event_system_local::Alive(lhsCamera) && event_system_local::Alive(rhsCamera) && lhsCamera->get_depth() != rhsCamera->get_depth())
            return DescendingFloat(lhsCamera->get_depth(), rhsCamera->get_depth());
        if (lhs.module->get_sortOrderPriority() != rhs.module->get_sortOrderPriority())
            return Descending(lhs.module->get_sortOrderPriority(), rhs.module->get_sortOrderPriority());
        if (lhs.module->get_renderOrderPriority() != rhs.module->get_renderOrderPriority())
            return Descending(lhs.module->get_renderOrderPriority(), rhs.module->get_renderOrderPriority());
    }
    if (lhs.sortingLayer != rhs.sortingLayer)
        return Descending(SortingLayer::GetLayerValueFromID(lhs.sortingLayer), SortingLayer::GetLayerValueFromID(rhs.sortingLayer));
    if (lhs.sortingOrder != rhs.sortingOrder)
        return Descending(lhs.sortingOrder, rhs.sortingOrder);
    if (lhs.depth != rhs.depth)
        return Descending(lhs.depth, rhs.depth);
    if (lhs.distance != rhs.distance)
        return AscendingWithNaNLowest(lhs.distance, rhs.distance);
    return lhs.index < rhs.index ? -1 : (lhs.index > rhs.index ? 1 : 0);
}

void EventSystem::RaycastAll(PointerEventData* eventData, XentraListRef<RaycastResult> raycastResults)
{
    XentraList* raw = Events::NotNull(raycastResults.Get());
    raw->size = 0;
    ++raw->version;
    XentraListRef<BaseRaycaster*> modules = RaycasterManager::GetRaycasters();
    for (int32_t i = 0; i < modules.Count(); ++i)
    {
        BaseRaycaster* module = modules.At(i);
        if (!event_system_local::Alive(module) || !module->IsActive())
            continue;
        module->Raycast(eventData, raycastResults);
    }
    RaycastResult* items = static_cast<RaycastResult*>(raycastResults.Get()->items->GetElements());
    std::sort(items, items + raycastResults.Count(), [](const RaycastResult& a, const RaycastResult& b) { return RaycastComparer(a, b) < 0; });
    ++raycastResults.Get()->version;
}

bool EventSystem::IsPointerOverGameObjectWithId(int32_t pointerId)
{
    if (!event_system_local::Alive(m_CurrentInputModule))
        return false;
    return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
}

XentraString* EventSystem::ToString()
{
    std::string text = "<b>Selected:</b>" + UI::ObjectText(m_CurrentSelected) + "\n\n\n";
    text += event_system_local::Alive(m_CurrentInputModule) ? UI::ObjectText(m_CurrentInputModule) : "No module";
    return xentra_string_new(text.c_str());
}

void EventSystem::OnEnable()
{
    UIBehaviour::OnEnable();
    if (!EventSystems().Add(this))
        xentra_raise_out_of_memory();
}

void EventSystem::OnDisable()
{
    if (event_system_local::Alive(m_CurrentInputModule))
    {
        m_CurrentInputModule->DeactivateModule();
        m_CurrentInputModule = nullptr;
    }
    XentraListRef<EventSystem*> systems = EventSystems();
    const int32_t at = UI::ListIndexOf(systems, this);
    if (at >= 0)
        UI::ListRemoveAt(systems, at);
    UIBehaviour::OnDisable();
}

void EventSystem::TickModules()
{
    for (int32_t i = 0; i < m_SystemInputModules.Count(); ++i)
        if (event_system_local::Alive(m_SystemInputModules.At(i)))
            m_SystemInputModules.At(i)->UpdateModule();
}

void EventSystem::ChangeEventModule(BaseInputModule* module)
{
    if (m_CurrentInputModule == module)
        return;
    if (event_system_local::Alive(m_CurrentInputModule))
        m_CurrentInputModule->DeactivateModule();
    if (module != nullptr)
        module->ActivateModule();
    m_CurrentInputModule = module;
}

void EventSystem::Update()
{
    if (Object::op_Inequality(get_current(), this))
        return;
    TickModules();
    bool changedModule = false;
    for (int32_t i = 0; i < m_SystemInputModules.Count(); ++i)
    {
        BaseInputModule* module = m_SystemInputModules.At(i);
        if (module->IsModuleSupported() && module->ShouldActivateModule())
        {
            if (m_CurrentInputModule != module)
            {
                ChangeEventModule(module);
                changedModule = true;
            }
            break;
        }
    }
    if (!event_system_local::Alive(m_CurrentInputModule))
    {
        for (int32_t i = 0; i < m_SystemInputModules.Count(); ++i)
        {
            BaseInputModule* module = m_SystemInputModules.At(i);
            if (module->IsModuleSupported())
            {
                ChangeEventModule(module);
                changedModule = true;
                break;
            }
        }
    }
    if (!changedModule && event_system_local::Alive(m_CurrentInputModule))
        m_CurrentInputModule->Process();
}

void RaycasterManager::AddRaycaster(BaseRaycaster* baseRaycaster)
{
    XentraListRef<BaseRaycaster*> raycasters = GetRaycasters();
    if (UI::ListIndexOf(raycasters, baseRaycaster) >= 0)
        return;
    if (!raycasters.Add(baseRaycaster))
        xentra_raise_out_of_memory();
}

void RaycasterManager::RemoveRaycaster(BaseRaycaster* baseRaycaster)
{
    XentraListRef<BaseRaycaster*> raycasters = GetRaycasters();
    const int32_t at = UI::ListIndexOf(raycasters, baseRaycaster);
    if (at >= 0)
        UI::ListRemoveAt(raycasters, at);
}

XentraListRef<BaseRaycaster*> RaycasterManager::GetRaycasters() { return StaticList<BaseRaycaster>(s_Raycasters); }

namespace
{
namespace event_system_local
{
const char* const kNs = "VelmoEngine.EventSystems";
} // namespace event_system_local
} // namespace

// The bare classes first (the event data's fields name them), then the
// event data, then the members.
void RegisterEventSystemClasses(XentraImage* image)
{
    XentraClassBuilder<EventSystem, UIBehaviour>(image, event_system_local::kNs, "EventSystem");
    XentraClassBuilder<BaseInput, UIBehaviour>(image, event_system_local::kNs, "BaseInput");
    XentraClassBuilder<BaseInputModule, UIBehaviour>(image, event_system_local::kNs, "BaseInputModule", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    XentraClassBuilder<BaseRaycaster, UIBehaviour>(image, event_system_local::kNs, "BaseRaycaster", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    RegisterEventDataClasses(image);
    RegisterExecuteEventsClasses(image);
    RegisterBaseRaycasterMembers();
    RegisterInputModuleMembers();

    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<EventSystem> system(XentraClassOf<EventSystem>::Get());
    UI::ComponentMenu(system, "Event/Event System", 0);
    system.Field("m_SystemInputModules", &EventSystem::m_SystemInputModules, own)
        .Field("m_CurrentInputModule", &EventSystem::m_CurrentInputModule, own)
        .Field("m_FirstSelected", &EventSystem::m_FirstSelected, kXentraFieldPrivate);
    UI::Stored(system, {"m_Selected"});
    system.Field("m_SendNavigationEvents", &EventSystem::m_SendNavigationEvents, kXentraFieldPrivate);
    UI::Stored(system);
    system.Field("m_DragThreshold", &EventSystem::m_DragThreshold, kXentraFieldPrivate);
    UI::Stored(system);
    system.Field("m_CurrentSelected", &EventSystem::m_CurrentSelected, own)
        .Field("m_HasFocus", &EventSystem::m_HasFocus, own)
        .Field("m_SelectionGuard", &EventSystem::m_SelectionGuard, own)
        .Field("m_DummyData", &EventSystem::m_DummyData, own)
        .Constructor(&EventSystem::Ctor)
        .Method("get_current", &EventSystem::get_current)
        .Method("set_current", &EventSystem::set_current)
        .Method("get_sendNavigationEvents", &EventSystem::get_sendNavigationEvents)
        .Method("set_sendNavigationEvents", &EventSystem::set_sendNavigationEvents)
        .Method("get_pixelDragThreshold", &EventSystem::get_pixelDragThreshold)
        .Method("set_pixelDragThreshold", &EventSystem::set_pixelDragThreshold)
        .Method("get_currentInputModule", &EventSystem::get_currentInputModule)
        .Method("get_firstSelectedGameObject", &EventSystem::get_firstSelectedGameObject)
        .Method("set_firstSelectedGameObject", &EventSystem::set_firstSelectedGameObject)
        .Method("get_currentSelectedGameObject", &EventSystem::get_currentSelectedGameObject)
        .Method("get_lastSelectedGameObject", &EventSystem::get_lastSelectedGameObject)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete("lastSelectedGameObject is no longer supported", false))
        .Method("get_isFocused", &EventSystem::get_isFocused)
        .Method("get_alreadySelecting", &EventSystem::get_alreadySelecting)
        .Method("UpdateModules", &EventSystem::UpdateModules)
        .Method("SetSelectedGameObject", &EventSystem::SetSelectedGameObject)
        .Method("SetSelectedGameObject", &EventSystem::SetSelectedGameObjectAlone)
        .Method("RaycastAll", &EventSystem::RaycastAll)
        .Method("IsPointerOverGameObject", &EventSystem::IsPointerOverGameObject)
        .Method("IsPointerOverGameObject", &EventSystem::IsPointerOverGameObjectWithId)
        .VirtualMethod("ToString", &EventSystem::ToString)
        .Method("OnApplicationFocus", &EventSystem::OnApplicationFocus)
        .Method("Update", &EventSystem::Update);
    RegisterPointerInputModuleClasses(image);
    RegisterStandaloneInputModuleClass(image);
    RegisterTouchInputModuleClass(image);
    RegisterEventTriggerClasses(image);
    XentraClassBuilder<RaycasterManager, XentraObject>(image, event_system_local::kNs, "RaycasterManager", kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("AddRaycaster", &RaycasterManager::AddRaycaster)
        .Method("RemoveRaycaster", &RaycasterManager::RemoveRaycaster)
        .Method("GetRaycasters", &RaycasterManager::GetRaycasters);
}
} // namespace EventSystems
} // namespace VelmoEngine
