/*
 * Each handler override only adds its own kind and passes the event data to Execute, which runs
 * the callbacks of the matching entries in m_Delegates. An Entry pairs one kind with one
 * TriggerEvent, and several entries may share a kind. TriggerEvent and TriggerEventCall adapt the
 * engine's event type, so that a stored listener can receive the event data itself. A new kind
 * needs an enum value, an interface with its override, and the matching registrations in the
 * source file.
 */
#pragma once
// A catch-all receiver: for each kind of event delivered to its object it
// runs the stored callbacks registered for that kind, in list order.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
namespace EventSystems
{
// The kinds in the dispatcher's order (4: pointer click).
enum class EventTriggerType : int32_t
{
    // The values equal the slots of the interface table behind EventHandlerInterface. Entry keeps
    // them as eventID in a serializable class, so renumbering would make entries already saved
    // answer to a different event.
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    InitializePotentialDrag = 5,
    BeginDrag = 6,
    Drag = 7,
    EndDrag = 8,
    Drop = 9,
    Scroll = 10,
    UpdateSelected = 11,
    Select = 12,
    Deselect = 13,
    Move = 14,
    Submit = 15,
    Cancel = 16
};

// The component has every handler interface, so while it is active and enabled GetEventList picks
// it for all 17 kinds, even for those without an entry in the list.
class EventTrigger : public MonoBehaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler
{
public:
    // The event of an entry: its listeners take the event data, and a stored
    // listener names a method taking it.
    class TriggerEvent : public Events::VelmoEvent1<XentraObject*>
    {
    public:
        void* FindEventMethod(XentraString* name, XentraObject* target) override;
        Events::ListenerCall* CreateEventCall(XentraObject* target, void* method) override;
    };
    // A stored listener's call of its method with the event data.
    class TriggerEventCall : public Events::ListenerCall
    {
    public:
        // Create sets both members together, after checking the pair. The target is tested again
        // at each Invoke, because it may be destroyed in between.
        XentraObject* m_Target = nullptr;
        const XentraMethod* m_Method = nullptr;

        static TriggerEventCall* Create(XentraObject* target, const XentraMethod* method);
        void Invoke(XentraArray* args) override;
        // Both parts must be identical: the same method on another object is a different listener.
        bool Matches(XentraObject* target, void* method) override { return m_Target == target && m_Method == method; }
    };

    // One row of the trigger's list: which kind to answer and what to run for it.
    class Entry : public XentraObject
    {
    public:
        // An entry whose kind is not set answers pointer clicks.
        EventTriggerType eventID = EventTriggerType::PointerClick;
        // Null until Ctor runs; Execute skips an entry without a callback.
        TriggerEvent* callback = nullptr;

        void Ctor();
    };

    // May be unset until get_triggers is first called, so read it through that method.
    XentraListRef<Entry*> m_Delegates;

    XentraListRef<Entry*> get_triggers();
    // Keeps the list it is given, so later changes made by the caller to that list also take
    // effect here. Storing null is allowed: the next get_triggers then creates an empty list.
    void set_triggers(XentraListRef<Entry*> value) { m_Delegates = value; }
    // Matches by kind alone. The data is handed on as it came, and the same object goes to each
    // matching entry, so a change made by one callback is visible to the next.
    void Execute(EventTriggerType id, BaseEventData* eventData);

    // The handlers differ in the data type they accept, but all pass it on as BaseEventData; a
    // listener that needs the pointer's details has to cast it back.
    void OnPointerEnter(PointerEventData* eventData) override { Execute(EventTriggerType::PointerEnter, eventData); }
    void OnPointerExit(PointerEventData* eventData) override { Execute(EventTriggerType::PointerExit, eventData); }
    void OnPointerDown(PointerEventData* eventData) override { Execute(EventTriggerType::PointerDown, eventData); }
    void OnPointerUp(PointerEventData* eventData) override { Execute(EventTriggerType::PointerUp, eventData); }
    void OnPointerClick(PointerEventData* eventData) override { Execute(EventTriggerType::PointerClick, eventData); }
    void OnInitializePotentialDrag(PointerEventData* eventData) override { Execute(EventTriggerType::InitializePotentialDrag, eventData); }
    void OnBeginDrag(PointerEventData* eventData) override { Execute(EventTriggerType::BeginDrag, eventData); }
    void OnDrag(PointerEventData* eventData) override { Execute(EventTriggerType::Drag, eventData); }
    void OnEndDrag(PointerEventData* eventData) override { Execute(EventTriggerType::EndDrag, eventData); }
    void OnDrop(PointerEventData* eventData) override { Execute(EventTriggerType::Drop, eventData); }
    void OnScroll(PointerEventData* eventData) override { Execute(EventTriggerType::Scroll, eventData); }
    // The selection, submit and cancel events carry plain BaseEventData, so their listeners cannot
    // count on pointer data being there.
    void OnUpdateSelected(BaseEventData* eventData) override { Execute(EventTriggerType::UpdateSelected, eventData); }
    void OnSelect(BaseEventData* eventData) override { Execute(EventTriggerType::Select, eventData); }
    void OnDeselect(BaseEventData* eventData) override { Execute(EventTriggerType::Deselect, eventData); }
    // Move is the one kind that comes with axis data.
    void OnMove(AxisEventData* eventData) override { Execute(EventTriggerType::Move, eventData); }
    void OnSubmit(BaseEventData* eventData) override { Execute(EventTriggerType::Submit, eventData); }
    void OnCancel(BaseEventData* eventData) override { Execute(EventTriggerType::Cancel, eventData); }
};

void RegisterEventTriggerClasses(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
