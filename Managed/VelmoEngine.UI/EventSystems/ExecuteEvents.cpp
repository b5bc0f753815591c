/*
 * Finds the components that should receive a UI event and calls the right handler method on them.
 * Registration fills a table of handler interfaces indexed by event kind; GetEventList uses such
 * an interface to pick the receivers on one object, and GetEventChain lists an object and its
 * ancestors so that an event can be offered upwards. A small function for each kind then converts
 * the event data and makes the call. The handler pool and the transform list are created on first
 * use and shared by all callers, and RegisterExecuteEventsClasses has to run before any interface
 * lookup can succeed.
 */
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"

#include <string>

#include "Managed/VelmoEngine.UI/UI/Core/KeptComponents.h"
#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace VelmoEngine
{
namespace EventSystems
{
using UI::RegisterInterface;

namespace
{
namespace execute_events_local
{
const char* const kNs = "VelmoEngine.EventSystems";
} // namespace execute_events_local
// Indexed by event kind, in the order of EventTriggerType. The slots stay null until registration.
XentraClass* s_Interfaces[17] = {};
// The base interface that registration attaches to each handler interface.
XentraClass* s_Marker = nullptr;
// Static storage, which the collector scans.
UI::StackObjectPool<XentraList>* s_HandlerListPool = nullptr;
// One list for the whole process, so it can hold only one chain at a time.
XentraList* s_InternalTransformList = nullptr;

// The element class is plain object, so the same kind of list serves for handlers and for
// transforms.
XentraList* NewObjectList(int32_t capacity)
{
    XentraList* list = xentra_list_new(xentra_list_class_get(xentra_core_classes().object), capacity);
    if (!list)
        xentra_raise_out_of_memory();
    return list;
}

} // namespace

// Returns null both for a kind outside the table and before registration: 16 gives the cancel
// interface, 17 and -1 give null. ShouldSendToComponent takes null as no match, so an unknown kind
// finds no receivers.
XentraClass* EventHandlerInterface(int32_t kind) { return kind >= 0 && kind < 17 ? s_Interfaces[kind] : nullptr; }

// The dispatcher passes every event as BaseEventData, while this handler takes pointer data, so
// the data goes through ValidateEventData first. The pointer, drag, drop and scroll functions
// below all follow this pattern.
void ExecuteEvents::pointerEnterHandler(IPointerEnterHandler* handler, BaseEventData* eventData)
{
    handler->OnPointerEnter(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::pointerExitHandler(IPointerExitHandler* handler, BaseEventData* eventData)
{
    handler->OnPointerExit(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::pointerDownHandler(IPointerDownHandler* handler, BaseEventData* eventData)
{
    handler->OnPointerDown(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::pointerUpHandler(IPointerUpHandler* handler, BaseEventData* eventData)
{
    handler->OnPointerUp(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::pointerClickHandler(IPointerClickHandler* handler, BaseEventData* eventData)
{
    handler->OnPointerClick(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::initializePotentialDrag(IInitializePotentialDragHandler* handler, BaseEventData* eventData)
{
    handler->OnInitializePotentialDrag(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::beginDragHandler(IBeginDragHandler* handler, BaseEventData* eventData)
{
    handler->OnBeginDrag(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::dragHandler(IDragHandler* handler, BaseEventData* eventData)
{
    handler->OnDrag(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::endDragHandler(IEndDragHandler* handler, BaseEventData* eventData)
{
    handler->OnEndDrag(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::dropHandler(IDropHandler* handler, BaseEventData* eventData)
{
    handler->OnDrop(ValidateEventData<PointerEventData>(eventData));
}

void ExecuteEvents::scrollHandler(IScrollHandler* handler, BaseEventData* eventData)
{
    handler->OnScroll(ValidateEventData<PointerEventData>(eventData));
}

// This handler accepts BaseEventData itself, so there is nothing to convert and the data is passed
// on unchecked. The same holds for select, deselect, submit and cancel.
void ExecuteEvents::updateSelectedHandler(IUpdateSelectedHandler* handler, BaseEventData* eventData)
{
    handler->OnUpdateSelected(eventData);
}

void ExecuteEvents::selectHandler(ISelectHandler* handler, BaseEventData* eventData)
{
    handler->OnSelect(eventData);
}

void ExecuteEvents::deselectHandler(IDeselectHandler* handler, BaseEventData* eventData)
{
    handler->OnDeselect(eventData);
}

// Move needs AxisEventData; pointer data is not a substitute, although both are event data.
void ExecuteEvents::moveHandler(IMoveHandler* handler, BaseEventData* eventData)
{
    handler->OnMove(ValidateEventData<AxisEventData>(eventData));
}

void ExecuteEvents::submitHandler(ISubmitHandler* handler, BaseEventData* eventData)
{
    handler->OnSubmit(eventData);
}

void ExecuteEvents::cancelHandler(ICancelHandler* handler, BaseEventData* eventData)
{
    handler->OnCancel(eventData);
}


// Lists are borrowed from a pool so that an event need not allocate a new one each time. The pool
// is given a clearing callback, so that a list waiting for reuse does not keep the handlers of an
// earlier event alive.
UI::StackObjectPool<XentraList>* ExecuteEvents::HandlerListPool()
{
    if (!s_HandlerListPool)
        s_HandlerListPool = UI::StackObjectPool<XentraList>::New([] { return NewObjectList(0); }, nullptr, &UI::ListClearReferences);
    return s_HandlerListPool;
}

// Every call returns the same list. A chain built in it lasts only until the next one is built
// there, so code that runs handlers while walking it must expect a nested event to replace the
// contents. The 30 is just the starting capacity.
XentraListRef<Transform*> ExecuteEvents::InternalTransformList()
{
    if (!s_InternalTransformList)
        s_InternalTransformList = NewObjectList(30);
    return XentraListRef<Transform*>{s_InternalTransformList};
}

// Uses the engine's equality instead of comparing pointers, so that a destroyed object counts as
// null too.
bool ExecuteEvents::IsNull(GameObject* object) { return Object::op_Equality(object, nullptr); }

// Dereferences the object directly; callers test it with IsNull first, as GetEventChain does.
Transform* ExecuteEvents::TransformOf(GameObject* go) { return static_cast<Transform*>(go->get_transform()); }

// Turns a parent that the engine regards as missing into a plain nullptr, so that the loop in
// GetEventChain can stop on a simple pointer test.
Transform* ExecuteEvents::ParentOf(Transform* transform)
{
    Transform* parent = transform->get_parent();
    return Object::op_Implicit(parent) ? parent : nullptr;
}

GameObject* ExecuteEvents::GameObjectOfTransform(Transform* transform) { return transform ? transform->get_gameObject() : nullptr; }

// Lists the root's transform first and then each parent up to the top: for a button in a panel in
// a canvas the order is button, panel, canvas. The list is cleared before the root is tested, so a
// null root leaves it empty and not filled with the previous chain.
void ExecuteEvents::GetEventChain(GameObject* root, XentraListRef<Transform*> eventChain)
{
    UI::ListClearReferences(eventChain.Get());
    if (IsNull(root))
        return;
    for (Transform* t = TransformOf(root); t != nullptr; t = ParentOf(t))
        if (!eventChain.Add(t))
            xentra_raise_out_of_memory();
}

// A component qualifies if its runtime class has the interface and, when it is a Behaviour, if it
// is active and enabled. Components that are not Behaviours have no enabled state and pass on the
// interface alone.
bool ExecuteEvents::ShouldSendToComponent(XentraClass* interfaceClass, Component* component)
{
    if (!component || !interfaceClass || !component->GetClass()->IsSubclassOf(interfaceClass))
        return false;
    if (Behaviour* behaviour = Generic::As<Behaviour>(component))
        return behaviour->get_isActiveAndEnabled();
    return true;
}

// Appends to results without clearing it, so the caller must bring an empty list if it wants only
// this object's receivers. A missing list raises, whereas a null or inactive object simply adds
// nothing.
void ExecuteEvents::GetEventList(XentraClass* interfaceClass, GameObject* go, XentraListRef<XentraObject*> results)
{
    if (!results)
        RaiseArgumentNullException("results");
    if (IsNull(go) || !go->get_activeInHierarchy())
        return;
    // Nothing below reaches a script, so the kept range holds throughout.
    const UI::KeptRange components = UI::KeptComponentsOf(go);
    for (uint32_t i = 0; i < components.count; ++i)
    {
        Component* c = UI::KeptComponentAt(components, i);
        if (ShouldSendToComponent(interfaceClass, c))
            if (!results.Add(c))
                xentra_raise_out_of_memory();
    }
}

// Reports a receiver of the wrong type without raising, so control returns to the caller. The
// message names the interface first and the handler's actual class second, and the cast failure is
// attached as the inner exception.
void ExecuteEvents::LogNotImplemented(XentraClass* interfaceClass, XentraObject* handler)
{
    const std::string text = "Type " + std::string(interfaceClass->GetFullName().c_str()) + " expected " +
                             std::string(handler->GetClass()->GetFullName().c_str()) + " received.";
    XentraException* cast = xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, "Specified cast is not valid.");
    XentraException* e = xentra_exception_from_class_msg(xentra_core_classes().exception, text.c_str());
    // Creating the exception can yield null, so the inner one is attached only when there is an
    // object to hold it.
    if (e)
        e->inner = cast;
    Debug::LogException(e);
}

// Logs the exception instead of raising it again, so the caller can carry on after a handler has
// failed.
void ExecuteEvents::LogRaised(XentraException* exception) { Debug::LogException(exception); }

// Does not return normally. Data may be null, in which case the message begins "Invalid type: null
// passed to event expecting"; expected must be a valid class.
void ExecuteEvents::RaiseWrongEventData(XentraObject* data, XentraClass* expected)
{
    const std::string text = "Invalid type: " + std::string(data ? data->GetClass()->GetFullName().c_str() : "null") + " passed to event expecting " +
                             std::string(expected->GetFullName().c_str());
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException, text.c_str()));
}

// The marker interface is registered first because the loop at the end attaches it to all the
// handler interfaces.
void RegisterExecuteEventsClasses(XentraImage* image)
{
    s_Marker = RegisterInterface<IEventSystemHandler>(image, execute_events_local::kNs, "IEventSystemHandler");
    // Each index must equal the EventTriggerType value of the same event, for example 4 for
    // pointer click. Swapping two lines' indexes would make a lookup by kind return the wrong
    // interface.
    s_Interfaces[0] = RegisterInterface<IPointerEnterHandler>(image, execute_events_local::kNs, "IPointerEnterHandler");
    s_Interfaces[1] = RegisterInterface<IPointerExitHandler>(image, execute_events_local::kNs, "IPointerExitHandler");
    s_Interfaces[2] = RegisterInterface<IPointerDownHandler>(image, execute_events_local::kNs, "IPointerDownHandler");
    s_Interfaces[3] = RegisterInterface<IPointerUpHandler>(image, execute_events_local::kNs, "IPointerUpHandler");
    s_Interfaces[4] = RegisterInterface<IPointerClickHandler>(image, execute_events_local::kNs, "IPointerClickHandler");
    s_Interfaces[5] = RegisterInterface<IInitializePotentialDragHandler>(image, execute_events_local::kNs, "IInitializePotentialDragHandler");
    s_Interfaces[6] = RegisterInterface<IBeginDragHandler>(image, execute_events_local::kNs, "IBeginDragHandler");
    s_Interfaces[7] = RegisterInterface<IDragHandler>(image, execute_events_local::kNs, "IDragHandler");
    s_Interfaces[8] = RegisterInterface<IEndDragHandler>(image, execute_events_local::kNs, "IEndDragHandler");
    s_Interfaces[9] = RegisterInterface<IDropHandler>(image, execute_events_local::kNs, "IDropHandler");
    s_Interfaces[10] = RegisterInterface<IScrollHandler>(image, execute_events_local::kNs, "IScrollHandler");
    s_Interfaces[11] = RegisterInterface<IUpdateSelectedHandler>(image, execute_events_local::kNs, "IUpdateSelectedHandler");
    s_Interfaces[12] = RegisterInterface<ISelectHandler>(image, execute_events_local::kNs, "ISelectHandler");
    s_Interfaces[13] = RegisterInterface<IDeselectHandler>(image, execute_events_local::kNs, "IDeselectHandler");
    s_Interfaces[14] = RegisterInterface<IMoveHandler>(image, execute_events_local::kNs, "IMoveHandler");
    s_Interfaces[15] = RegisterInterface<ISubmitHandler>(image, execute_events_local::kNs, "ISubmitHandler");
    s_Interfaces[16] = RegisterInterface<ICancelHandler>(image, execute_events_local::kNs, "ICancelHandler");
    // Makes each handler interface extend the marker, so a class that implements any of them also
    // counts as an IEventSystemHandler.
    for (XentraClass* handler : s_Interfaces)
        if (handler)
            XentraClassBuilder<XentraObject>(handler).Implements(s_Marker);
    // Abstract together with sealed is how the runtime's metadata expresses a static class. Only
    // GetEventChain is made visible to it here, as a private method.
    XentraClassBuilder<ExecuteEvents, XentraObject>(image, execute_events_local::kNs, "ExecuteEvents", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("GetEventChain", &ExecuteEvents::GetEventChain, kXentraMethodPrivate);
}
} // namespace EventSystems
} // namespace VelmoEngine
