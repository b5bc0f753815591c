/*
 * Connects an EventTrigger to its stored callbacks and describes its types to the runtime. An
 * event enters through one of the On... overrides, goes to Execute, and from there to the
 * TriggerEvent of each entry whose eventID matches. For a listener kept as target and method name,
 * FindEventMethod looks the method up and CreateEventCall wraps it in a TriggerEventCall, whose
 * Invoke calls it by reflection. RegisterEventTriggerClasses declares the handler interfaces on
 * the runtime class, which is what lets the dispatcher find a trigger at all.
 */
#include "Managed/VelmoEngine.UI/EventSystems/EventTrigger.h"

#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
// No engine callback type takes the event data, so the stored listener's
// method is called through reflection.
void* EventTrigger::TriggerEvent::FindEventMethod(XentraString* name, XentraObject* target)
{
    // The lookup asks for a parameter of BaseEventData, although the event's own argument type is
    // plain XentraObject; Invoke checks its argument against the same class, so the two must
    // change together.
    return FindMethodTaking<BaseEventData*>(name, target);
}

Events::ListenerCall* EventTrigger::TriggerEvent::CreateEventCall(XentraObject* target, void* method)
{
    // The void pointer is the method found by FindEventMethod, so casting it back to XentraMethod
    // is valid only for pointers from that source.
    return TriggerEventCall::Create(target, static_cast<const XentraMethod*>(method));
}

// Target and method are checked before anything is allocated, so a call object is never created
// around a rejected pair.
EventTrigger::TriggerEventCall* EventTrigger::TriggerEventCall::Create(XentraObject* target, const XentraMethod* method)
{
    CheckTargetAndMethod(target, method);
    TriggerEventCall* call = xentra_new<TriggerEventCall>();
    if (!call)
        xentra_raise_out_of_memory();
    call->m_Target = target;
    call->m_Method = method;
    return call;
}

// A destroyed target is skipped, as for the engine's own calls.
void EventTrigger::TriggerEventCall::Invoke(XentraArray* args)
{
    // The arguments arrive as a runtime array, and the method takes exactly one, so an array of 0
    // or 2 elements raises before any element is read.
    if (Events::NotNull(args)->GetLength() != 1)
        Events::RaiseArgumentCount();
    XentraObject* data = static_cast<XentraObject**>(args->GetElements())[0];
    // Reflection passes the raw pointer on, so the type has to be tested here: the listener's
    // method expects BaseEventData.
    CheckArgument(data, XentraClassOf<BaseEventData>::Get());
    // Only targets deriving from the engine's Object can be destroyed while still referenced. A
    // target of another class fails the first test and goes straight to the call.
    if (xentra_object_isinst(m_Target, XentraClassOf<Object>::Get()) && !Object::op_Implicit(static_cast<Object*>(m_Target)))
        return;
    void* callArgs[] = {data};
    // The invoke hands an exception of the listener back through this pointer instead of raising
    // it. Raising it again below lets the caller see the failure; without that it would be lost
    // silently.
    XentraException* raised = nullptr;
    xentra_runtime_invoke(m_Method, m_Target, callArgs, &raised);
    if (raised)
        xentra_raise_exception(raised);
}

// Gives a new entry an event of its own, so listeners can be added at once. Execute still tests
// callback for null, since the field can be assigned later.
void EventTrigger::Entry::Ctor()
{
    callback = static_cast<TriggerEvent*>(Events::NewInitialized(XentraClassOf<TriggerEvent>::Get()));
}

// Creates the list on first use, so callers get a list even when none was stored. What comes back
// refers to the stored list, so entries added through it are seen by the next Execute.
XentraListRef<EventTrigger::Entry*> EventTrigger::get_triggers()
{
    if (!m_Delegates)
    {
        XentraList* list = xentra_list_new(xentra_list_class_get(XentraClassOf<Entry>::Get()), 0);
        if (!list)
            xentra_raise_out_of_memory();
        m_Delegates = XentraListRef<Entry*>{list};
    }
    return m_Delegates;
}

// The count is read once, and the walk also stops at the current count: a
// callback that removes entries ends it instead of reading past the list.
void EventTrigger::Execute(EventTriggerType id, BaseEventData* eventData)
{
    // With 3 entries, if the first callback removes the other two, Count() is 1 when i reaches 1
    // and the walk ends. An entry appended by a callback lies beyond the saved count of 3 and
    // waits for the next event. A callback that assigns another list through set_triggers does not
    // redirect this walk, which keeps its own reference.
    XentraListRef<Entry*> entries = get_triggers();
    const int32_t count = entries.Count();
    for (int32_t i = 0; i < count && i < entries.Count(); ++i)
    {
        Entry* entry = entries.At(i);
        // The list may hold null entries, and an entry may have lost its callback; both are passed
        // over like entries of another kind.
        if (entry && entry->eventID == id && entry->callback)
            entry->callback->Invoke(eventData);
    }
}

// The builder of EventTrigger is opened before those of its nested classes because each of them
// names it in NestedIn; its own field and methods are added at the end.
void RegisterEventTriggerClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.EventSystems";
    XentraClassBuilder<EventTriggerType>(image, ns, "EventTriggerType")
        .Value("PointerEnter", EventTriggerType::PointerEnter)
        .Value("PointerExit", EventTriggerType::PointerExit)
        .Value("PointerDown", EventTriggerType::PointerDown)
        .Value("PointerUp", EventTriggerType::PointerUp)
        .Value("PointerClick", EventTriggerType::PointerClick)
        .Value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
        .Value("BeginDrag", EventTriggerType::BeginDrag)
        .Value("Drag", EventTriggerType::Drag)
        .Value("EndDrag", EventTriggerType::EndDrag)
        .Value("Drop", EventTriggerType::Drop)
        .Value("Scroll", EventTriggerType::Scroll)
        .Value("UpdateSelected", EventTriggerType::UpdateSelected)
        .Value("Select", EventTriggerType::Select)
        .Value("Deselect", EventTriggerType::Deselect)
        .Value("Move", EventTriggerType::Move)
        .Value("Submit", EventTriggerType::Submit)
        .Value("Cancel", EventTriggerType::Cancel);
    XentraClassBuilder<EventTrigger, MonoBehaviour> b(image, ns, "EventTrigger");
    UI::ComponentMenu(b, "Event/Event Trigger", 0);
    // GetEventList asks the runtime class, not the C++ type, whether a component has a handler
    // interface. An override whose interface is missing from this list would therefore not be
    // reached through it.
    b.Implements(UI::InterfaceClassOf<IPointerEnterHandler>());
    b.Implements(UI::InterfaceClassOf<IPointerExitHandler>());
    b.Implements(UI::InterfaceClassOf<IPointerDownHandler>());
    b.Implements(UI::InterfaceClassOf<IPointerUpHandler>());
    b.Implements(UI::InterfaceClassOf<IPointerClickHandler>());
    b.Implements(UI::InterfaceClassOf<IInitializePotentialDragHandler>());
    b.Implements(UI::InterfaceClassOf<IBeginDragHandler>());
    b.Implements(UI::InterfaceClassOf<IDragHandler>());
    b.Implements(UI::InterfaceClassOf<IEndDragHandler>());
    b.Implements(UI::InterfaceClassOf<IDropHandler>());
    b.Implements(UI::InterfaceClassOf<IScrollHandler>());
    b.Implements(UI::InterfaceClassOf<IUpdateSelectedHandler>());
    b.Implements(UI::InterfaceClassOf<ISelectHandler>());
    b.Implements(UI::InterfaceClassOf<IDeselectHandler>());
    b.Implements(UI::InterfaceClassOf<IMoveHandler>());
    b.Implements(UI::InterfaceClassOf<ISubmitHandler>());
    b.Implements(UI::InterfaceClassOf<ICancelHandler>());
    XentraClassBuilder<EventTrigger::TriggerEvent, Events::VelmoEvent1<XentraObject*> >(image, ns, "TriggerEvent",
                                                                                         kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b)
        .VirtualMethod("FindEventMethod", &EventTrigger::TriggerEvent::FindEventMethod)
        .VirtualMethod("CreateEventCall", &EventTrigger::TriggerEvent::CreateEventCall);
    // Only the target is described as a field. m_Method points to a method description of the
    // runtime, not to an object, and is left out.
    XentraClassBuilder<EventTrigger::TriggerEventCall, Events::ListenerCall>(image, ns, "TriggerEventCall", kXentraTypeAttrSealed)
        .NestedIn(b)
        .Field("m_Target", &EventTrigger::TriggerEventCall::m_Target, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .VirtualMethod("Invoke", &EventTrigger::TriggerEventCall::Invoke)
        .VirtualMethod("Matches", &EventTrigger::TriggerEventCall::Matches);
    XentraClassBuilder<EventTrigger::Entry, XentraObject>(image, ns, "Entry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b)
        .Field("eventID", &EventTrigger::Entry::eventID)
        .Field("callback", &EventTrigger::Entry::callback)
        .Constructor(&EventTrigger::Entry::Ctor);
    b.Field("m_Delegates", &EventTrigger::m_Delegates, kXentraFieldPrivate);
    UI::Stored(b, {"delegates"});
    const char* const kDelegatesObsolete = "Please use triggers instead (VelmoUpgradable) -> triggers";
    // The triggers and delegates accessors are bound to the same two functions, so both names work
    // on one list. MethodAttribute names no method and goes with the Method just before it, so the
    // order of this chain matters.
    b.Method("get_triggers", &EventTrigger::get_triggers)
        .Method("set_triggers", &EventTrigger::set_triggers)
        .Method("get_delegates", &EventTrigger::get_triggers)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete(kDelegatesObsolete, true))
        .Method("set_delegates", &EventTrigger::set_triggers)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete(kDelegatesObsolete, true))
        .Method("Execute", &EventTrigger::Execute, kXentraMethodPrivate)
        .Method("OnPointerEnter", &EventTrigger::OnPointerEnter)
        .Method("OnPointerExit", &EventTrigger::OnPointerExit)
        .Method("OnPointerDown", &EventTrigger::OnPointerDown)
        .Method("OnPointerUp", &EventTrigger::OnPointerUp)
        .Method("OnPointerClick", &EventTrigger::OnPointerClick)
        .Method("OnInitializePotentialDrag", &EventTrigger::OnInitializePotentialDrag)
        .Method("OnBeginDrag", &EventTrigger::OnBeginDrag)
        .Method("OnDrag", &EventTrigger::OnDrag)
        .Method("OnEndDrag", &EventTrigger::OnEndDrag)
        .Method("OnDrop", &EventTrigger::OnDrop)
        .Method("OnScroll", &EventTrigger::OnScroll)
        .Method("OnUpdateSelected", &EventTrigger::OnUpdateSelected)
        .Method("OnSelect", &EventTrigger::OnSelect)
        .Method("OnDeselect", &EventTrigger::OnDeselect)
        .Method("OnMove", &EventTrigger::OnMove)
        .Method("OnSubmit", &EventTrigger::OnSubmit)
        .Method("OnCancel", &EventTrigger::OnCancel);
}
} // namespace EventSystems
} // namespace VelmoEngine
