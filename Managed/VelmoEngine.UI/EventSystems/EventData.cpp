#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"

#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "Managed/VelmoEngine.UI/EventSystems/BaseRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
using UI::ObjectText;
using UI::Utf8;

namespace
{
namespace event_data_local
{
std::string Text(Vector2 v) { return Utf8(v.ToString()); }
std::string Text(Vector3 v) { return Utf8(v.ToString()); }
std::string Text(bool v) { return v ? "True" : "False"; }
std::string Text(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
    return text;
}

bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace event_data_local

// A field of the pointer data read and written as the property of its name.
template<auto Field>
auto GetField(PointerEventData* data)
{
    return data->*Field;
}
template<auto Field>
void SetField(PointerEventData* data, std::remove_reference_t<decltype(std::declval<PointerEventData&>().*Field)> value)
{
    data->*Field = value;
}
template<auto Field, class Builder>
Builder& Property(Builder& builder, const char* getter, const char* setter, XentraObject* obsolete = nullptr)
{
    builder.InstanceMethod(getter, &GetField<Field>);
    if (obsolete)
        builder.MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), obsolete);
    builder.InstanceMethod(setter, &SetField<Field>);
    if (obsolete)
        builder.MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), obsolete);
    return builder;
}

template<class T>
T* NewData(EventSystem* eventSystem)
{
    T* data = xentra_new<T>();
    if (!data)
        xentra_raise_out_of_memory();
    data->m_EventSystem = eventSystem;
    return data;
}
} // namespace

bool RaycastResult::get_isValid() const { return event_data_local::Alive(module) && event_data_local::Alive(m_GameObject); }

void RaycastResult::Clear()
{
    m_GameObject = nullptr;
    module = nullptr;
    distance = 0;
    index = 0;
    depth = 0;
    sortingLayer = 0;
    sortingOrder = 0;
    worldNormal = Vector3{0, 1, 0};
    worldPosition = Vector3{0, 0, 0};
    screenPosition = Vector2{0, 0};
}

XentraString* RaycastResult::ToString() const
{
    if (!get_isValid())
        return xentra_string_new("");
    const std::string text = "Name: " + ObjectText(m_GameObject) + "\n" + "module: " + ObjectText(module) + "\n" +
                             "distance: " + event_data_local::Text(distance) + "\n" + "index : " + event_data_local::Text(index) + "\n" +
                             "depth: " + std::to_string(depth) + "\n" + "worldNormal: " + event_data_local::Text(worldNormal) + "\n" +
                             "worldPosition: " + event_data_local::Text(worldPosition) + "\n" + "screenPosition: " + event_data_local::Text(screenPosition) + "\n" +
                             "module.sortOrderPriority: " + std::to_string(module->get_sortOrderPriority()) + "\n" +
                             "module.renderOrderPriority: " + std::to_string(module->get_renderOrderPriority()) + "\n" +
                             "sortingLayer: " + std::to_string(sortingLayer) + "\n" + "sortingOrder: " + std::to_string(sortingOrder);
    return xentra_string_new(text.c_str());
}

BaseEventData* BaseEventData::New(EventSystem* eventSystem) { return NewData<BaseEventData>(eventSystem); }

// Data made without an event system raises a null reference on these, as a
// script's use of a missing object does.
BaseInputModule* BaseEventData::get_currentInputModule() { return Events::NotNull(m_EventSystem)->get_currentInputModule(); }

GameObject* BaseEventData::get_selectedObject() { return Events::NotNull(m_EventSystem)->get_currentSelectedGameObject(); }

void BaseEventData::set_selectedObject(GameObject* value) { Events::NotNull(m_EventSystem)->SetSelectedGameObject(value, this); }

AxisEventData* AxisEventData::New(EventSystem* eventSystem) { return NewData<AxisEventData>(eventSystem); }

PointerEventData* PointerEventData::New(EventSystem* eventSystem)
{
    PointerEventData* data = xentra_new<PointerEventData>();
    if (!data)
        xentra_raise_out_of_memory();
    data->Ctor(eventSystem);
    return data;
}

void PointerEventData::Ctor(EventSystem* eventSystem)
{
    XentraList* list = xentra_list_new(xentra_list_class_get(XentraClassOf<GameObject>::Get()), 0);
    if (!list)
        xentra_raise_out_of_memory();
    hovered = XentraListRef<GameObject*>{list};
    BaseEventData::Ctor(eventSystem);
}

void PointerEventData::set_pointerPress(GameObject* value)
{
    if (Object::op_Equality(m_PointerPress, value))
        return;
    lastPress = m_PointerPress;
    m_PointerPress = value;
}

namespace
{
Camera* CameraOf(BaseRaycaster* module) { return event_data_local::Alive(module) ? module->get_eventCamera() : nullptr; }
} // namespace

Camera* PointerEventData::get_enterEventCamera() { return CameraOf(pointerCurrentRaycast.module); }

Camera* PointerEventData::get_pressEventCamera() { return CameraOf(pointerPressRaycast.module); }

XentraString* PointerEventData::ToString()
{
    const std::string text = "<b>Position</b>: " + event_data_local::Text(position) + "\n" + "<b>delta</b>: " + event_data_local::Text(delta) + "\n" +
                             "<b>eligibleForClick</b>: " + event_data_local::Text(eligibleForClick) + "\n" + "<b>pointerEnter</b>: " + ObjectText(pointerEnter) +
                             "\n" + "<b>pointerPress</b>: " + ObjectText(m_PointerPress) + "\n" + "<b>lastPointerPress</b>: " +
                             ObjectText(lastPress) + "\n" + "<b>pointerDrag</b>: " + ObjectText(pointerDrag) + "\n" +
                             "<b>Use Drag Threshold</b>: " + event_data_local::Text(useDragThreshold) + "\n" + "<b>Current Raycast:</b>\n" +
                             Utf8(pointerCurrentRaycast.ToString()) + "\n" + "<b>Press Raycast:</b>\n" + Utf8(pointerPressRaycast.ToString());
    return xentra_string_new(text.c_str());
}

// After the bare classes of the event system, modules and raycasters,
// which the fields name.
void RegisterEventDataClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.EventSystems";
    const uint16_t pub = kXentraFieldPublic | kXentraFieldNotSerialized;
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<MoveDirection>(image, ns, "MoveDirection")
        .Value("Left", MoveDirection::Left)
        .Value("Up", MoveDirection::Up)
        .Value("Right", MoveDirection::Right)
        .Value("Down", MoveDirection::Down)
        .Value("None", MoveDirection::None);
    XentraClassBuilder<FramePressState>(image, ns, "FramePressState")
        .Value("Pressed", FramePressState::Pressed)
        .Value("Released", FramePressState::Released)
        .Value("PressedAndReleased", FramePressState::PressedAndReleased)
        .Value("NotChanged", FramePressState::NotChanged);
    XentraClassBuilder<RaycastResult>(image, ns, "RaycastResult")
        .Field("m_GameObject", &RaycastResult::m_GameObject, own)
        .Field("module", &RaycastResult::module, pub)
        .Field("distance", &RaycastResult::distance, pub)
        .Field("index", &RaycastResult::index, pub)
        .Field("depth", &RaycastResult::depth, pub)
        .Field("sortingLayer", &RaycastResult::sortingLayer, pub)
        .Field("sortingOrder", &RaycastResult::sortingOrder, pub)
        .Field("worldPosition", &RaycastResult::worldPosition, pub)
        .Field("worldNormal", &RaycastResult::worldNormal, pub)
        .Field("screenPosition", &RaycastResult::screenPosition, pub)
        .Method("get_gameObject", &RaycastResult::get_gameObject)
        .Method("set_gameObject", &RaycastResult::set_gameObject)
        .Method("get_isValid", &RaycastResult::get_isValid)
        .Method("Clear", &RaycastResult::Clear)
        .Method("ToString", &RaycastResult::ToString);
    XentraClassBuilder<AbstractEventData, XentraObject>(image, ns, "AbstractEventData", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Field("m_Used", &AbstractEventData::m_Used, kXentraFieldFamily | kXentraFieldNotSerialized)
        .VirtualMethod("Reset", &AbstractEventData::Reset)
        .VirtualMethod("Use", &AbstractEventData::Use)
        .VirtualMethod("get_used", &AbstractEventData::get_used);
    XentraClassBuilder<BaseEventData, AbstractEventData>(image, ns, "BaseEventData")
        .Field("m_EventSystem", &BaseEventData::m_EventSystem, own)
        .Method(".ctor", &BaseEventData::Ctor, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("get_currentInputModule", &BaseEventData::get_currentInputModule)
        .Method("get_selectedObject", &BaseEventData::get_selectedObject)
        .Method("set_selectedObject", &BaseEventData::set_selectedObject);
    XentraClassBuilder<AxisEventData, BaseEventData>(image, ns, "AxisEventData")
        .Method(".ctor", &AxisEventData::Ctor, kXentraMethodPublic | kXentraMethodSpecialName)
        .Field("moveVector", &AxisEventData::moveVector, pub)
        .Field("moveDir", &AxisEventData::moveDir, pub);
    XentraClassBuilder<PointerEventData, BaseEventData> pointer(image, ns, "PointerEventData");
    XentraClassBuilder<InputButton>(image, ns, "InputButton")
        .NestedIn(pointer)
        .Value("Left", InputButton::Left)
        .Value("Right", InputButton::Right)
        .Value("Middle", InputButton::Middle);
    pointer.Field("pointerEnter", &PointerEventData::pointerEnter, pub)
        .Field("m_PointerPress", &PointerEventData::m_PointerPress, own)
        .Field("lastPress", &PointerEventData::lastPress, pub)
        .Field("rawPointerPress", &PointerEventData::rawPointerPress, pub)
        .Field("pointerDrag", &PointerEventData::pointerDrag, pub)
        .Field("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast, pub)
        .Field("pointerPressRaycast", &PointerEventData::pointerPressRaycast, pub)
        .Field("hovered", &PointerEventData::hovered, pub)
        .Field("eligibleForClick", &PointerEventData::eligibleForClick, pub)
        .Field("pointerId", &PointerEventData::pointerId, pub)
        .Field("position", &PointerEventData::position, pub)
        .Field("delta", &PointerEventData::delta, pub)
        .Field("pressPosition", &PointerEventData::pressPosition, pub)
        .Field("worldPosition", &PointerEventData::worldPosition, pub)
        .FieldAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(),
                        UI::NewObsolete("Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition", false))
        .Field("worldNormal", &PointerEventData::worldNormal, pub)
        .FieldAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(),
                        UI::NewObsolete("Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal", false))
        .Field("clickTime", &PointerEventData::clickTime, pub)
        .Field("clickCount", &PointerEventData::clickCount, pub)
        .Field("scrollDelta", &PointerEventData::scrollDelta, pub)
        .Field("useDragThreshold", &PointerEventData::useDragThreshold, pub)
        .Field("dragging", &PointerEventData::dragging, pub)
        .Field("button", &PointerEventData::button, pub)
        .Method(".ctor", &PointerEventData::Ctor, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("get_pointerPress", &PointerEventData::get_pointerPress)
        .Method("set_pointerPress", &PointerEventData::set_pointerPress)
        .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
        .Method("IsScrolling", &PointerEventData::IsScrolling)
        .Method("get_enterEventCamera", &PointerEventData::get_enterEventCamera)
        .Method("get_pressEventCamera", &PointerEventData::get_pressEventCamera)
        .Method("ToString", &PointerEventData::ToString);
    using P = PointerEventData;
    Property<&P::pointerEnter>(pointer, "get_pointerEnter", "set_pointerEnter");
    Property<&P::lastPress>(pointer, "get_lastPress", "set_lastPress");
    Property<&P::rawPointerPress>(pointer, "get_rawPointerPress", "set_rawPointerPress");
    Property<&P::pointerDrag>(pointer, "get_pointerDrag", "set_pointerDrag");
    Property<&P::pointerCurrentRaycast>(pointer, "get_pointerCurrentRaycast", "set_pointerCurrentRaycast");
    Property<&P::pointerPressRaycast>(pointer, "get_pointerPressRaycast", "set_pointerPressRaycast");
    Property<&P::eligibleForClick>(pointer, "get_eligibleForClick", "set_eligibleForClick");
    Property<&P::pointerId>(pointer, "get_pointerId", "set_pointerId");
    Property<&P::position>(pointer, "get_position", "set_position");
    Property<&P::delta>(pointer, "get_delta", "set_delta");
    Property<&P::pressPosition>(pointer, "get_pressPosition", "set_pressPosition");
    Property<&P::worldPosition>(pointer, "get_worldPosition", "set_worldPosition",
                                UI::NewObsolete("Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition", false));
    Property<&P::worldNormal>(pointer, "get_worldNormal", "set_worldNormal",
                              UI::NewObsolete("Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal", false));
    Property<&P::clickTime>(pointer, "get_clickTime", "set_clickTime");
    Property<&P::clickCount>(pointer, "get_clickCount", "set_clickCount");
    Property<&P::scrollDelta>(pointer, "get_scrollDelta", "set_scrollDelta");
    Property<&P::useDragThreshold>(pointer, "get_useDragThreshold", "set_useDragThreshold");
    Property<&P::dragging>(pointer, "get_dragging", "set_dragging");
    Property<&P::button>(pointer, "get_button", "set_button");
}
} // namespace EventSystems
} // namespace VelmoEngine
