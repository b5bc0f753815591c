/*
 * Dispatch is written as templates over the handler type, so one Execute serves every kind of
 * event. Execute borrows a list from the pool, lets GetEventList fill it with the eligible
 * components, and passes each one's native interface to a functor such as pointerClickHandler.
 * ExecuteHierarchy and GetEventHandler apply the same eligibility rule while climbing from a
 * starting object: the first delivers the event, the second just reports who would take it. A list
 * taken from HandlerListPool has to go back through Release once its user is done.
 */
#pragma once
// Event delivery: one handler interface per kind of event, and the static
// dispatcher that calls the active handlers of an object, of the nearest
// object up its hierarchy that has one, or finds that object. Handler lists
// come from a pool and are fixed before the first call; what a handler
// raises is logged and the next one runs.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"

namespace VelmoEngine
{
class Component;
class Transform;

namespace EventSystems
{
// The marker interface every handler interface's managed class derives
// from; it has no operations.
class IEventSystemHandler
{
};

// The C++ handler types share no base class, so a component is turned into one through
// UI::InterfaceOf<I>, not by a cast from IEventSystemHandler. Their destructors are protected and
// not virtual: code holding such a pointer can call the handler but cannot delete through it,
// since the pointer does not own the component.
class IPointerEnterHandler
{
public:
    virtual void OnPointerEnter(PointerEventData* eventData) = 0;

protected:
    ~IPointerEnterHandler() = default;
};

class IPointerExitHandler
{
public:
    virtual void OnPointerExit(PointerEventData* eventData) = 0;

protected:
    ~IPointerExitHandler() = default;
};

class IPointerDownHandler
{
public:
    virtual void OnPointerDown(PointerEventData* eventData) = 0;

protected:
    ~IPointerDownHandler() = default;
};

class IPointerUpHandler
{
public:
    virtual void OnPointerUp(PointerEventData* eventData) = 0;

protected:
    ~IPointerUpHandler() = default;
};

class IPointerClickHandler
{
public:
    virtual void OnPointerClick(PointerEventData* eventData) = 0;

protected:
    ~IPointerClickHandler() = default;
};

class IInitializePotentialDragHandler
{
public:
    virtual void OnInitializePotentialDrag(PointerEventData* eventData) = 0;

protected:
    ~IInitializePotentialDragHandler() = default;
};

class IBeginDragHandler
{
public:
    virtual void OnBeginDrag(PointerEventData* eventData) = 0;

protected:
    ~IBeginDragHandler() = default;
};

class IDragHandler
{
public:
    virtual void OnDrag(PointerEventData* eventData) = 0;

protected:
    ~IDragHandler() = default;
};

class IEndDragHandler
{
public:
    virtual void OnEndDrag(PointerEventData* eventData) = 0;

protected:
    ~IEndDragHandler() = default;
};

class IDropHandler
{
public:
    virtual void OnDrop(PointerEventData* eventData) = 0;

protected:
    ~IDropHandler() = default;
};

class IScrollHandler
{
public:
    virtual void OnScroll(PointerEventData* eventData) = 0;

protected:
    ~IScrollHandler() = default;
};

class IUpdateSelectedHandler
{
public:
    virtual void OnUpdateSelected(BaseEventData* eventData) = 0;

protected:
    ~IUpdateSelectedHandler() = default;
};

class ISelectHandler
{
public:
    virtual void OnSelect(BaseEventData* eventData) = 0;

protected:
    ~ISelectHandler() = default;
};

class IDeselectHandler
{
public:
    virtual void OnDeselect(BaseEventData* eventData) = 0;

protected:
    ~IDeselectHandler() = default;
};

// The one kind that takes AxisEventData, the type BaseInputModule::GetAxisEventData fills.
class IMoveHandler
{
public:
    virtual void OnMove(AxisEventData* eventData) = 0;

protected:
    ~IMoveHandler() = default;
};

class ISubmitHandler
{
public:
    virtual void OnSubmit(BaseEventData* eventData) = 0;

protected:
    ~ISubmitHandler() = default;
};

class ICancelHandler
{
public:
    virtual void OnCancel(BaseEventData* eventData) = 0;

protected:
    ~ICancelHandler() = default;
};

// The managed handler interfaces, 0-16 in the dispatcher's order.
XentraClass* EventHandlerInterface(int32_t kind);

class ExecuteEvents : public XentraObject
{
public:
    // A plain function pointer, so a functor carries no state of its own; what the handler needs
    // travels in eventData. The data is typed as the base class to give all kinds one signature,
    // which is why some calls have to narrow it.
    template<class I>
    using EventFunction = void (*)(I* handler, BaseEventData* eventData);

    // The per-kind calls; the pointer and axis kinds check the data's type.
    static void pointerEnterHandler(IPointerEnterHandler* handler, BaseEventData* eventData);
    static void pointerExitHandler(IPointerExitHandler* handler, BaseEventData* eventData);
    static void pointerDownHandler(IPointerDownHandler* handler, BaseEventData* eventData);
    static void pointerUpHandler(IPointerUpHandler* handler, BaseEventData* eventData);
    static void pointerClickHandler(IPointerClickHandler* handler, BaseEventData* eventData);
    static void initializePotentialDrag(IInitializePotentialDragHandler* handler, BaseEventData* eventData);
    static void beginDragHandler(IBeginDragHandler* handler, BaseEventData* eventData);
    static void dragHandler(IDragHandler* handler, BaseEventData* eventData);
    static void endDragHandler(IEndDragHandler* handler, BaseEventData* eventData);
    static void dropHandler(IDropHandler* handler, BaseEventData* eventData);
    static void scrollHandler(IScrollHandler* handler, BaseEventData* eventData);
    static void updateSelectedHandler(IUpdateSelectedHandler* handler, BaseEventData* eventData);
    static void selectHandler(ISelectHandler* handler, BaseEventData* eventData);
    static void deselectHandler(IDeselectHandler* handler, BaseEventData* eventData);
    static void moveHandler(IMoveHandler* handler, BaseEventData* eventData);
    static void submitHandler(ISubmitHandler* handler, BaseEventData* eventData);
    static void cancelHandler(ICancelHandler* handler, BaseEventData* eventData);

    template<class T>
    static T* ValidateEventData(BaseEventData* data);

    template<class I>
    static bool Execute(GameObject* target, BaseEventData* eventData, EventFunction<I> functor);
    template<class I>
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<I> callbackFunction);
    template<class I>
    static GameObject* GetEventHandler(GameObject* root);
    template<class I>
    static bool CanHandleEvent(GameObject* go);

    static void GetEventChain(GameObject* root, XentraListRef<Transform*> eventChain);
    // The object's own components implementing the managed interface and
    // eligible (behaviours only while active and enabled), appended.
    static void GetEventList(XentraClass* interfaceClass, GameObject* go, XentraListRef<XentraObject*> results);
    static bool ShouldSendToComponent(XentraClass* interfaceClass, Component* component);

    static UI::StackObjectPool<XentraList>* HandlerListPool();
    static XentraListRef<Transform*> InternalTransformList();
    // Logs that the handler's class does not implement the interface.
    static void LogNotImplemented(XentraClass* interfaceClass, XentraObject* handler);
    static void LogRaised(XentraException* exception);
    [[noreturn]] static void RaiseWrongEventData(XentraObject* data, XentraClass* expected);
    static GameObject* GameObjectOfTransform(Transform* transform);
    static Transform* TransformOf(GameObject* go);
    // The parent, or null at the top (engine equality).
    static Transform* ParentOf(Transform* transform);
    static bool IsNull(GameObject* object);
};

// The check comes before the cast because static_cast tests nothing itself. On a mismatch
// RaiseWrongEventData does not return, so the cast is reached only for data that is a T.
template<class T>
T* ExecuteEvents::ValidateEventData(BaseEventData* data)
{
    if (!xentra_object_isinst(data, XentraClassOf<T>::Get()))
        RaiseWrongEventData(data, XentraClassOf<T>::Get());
    return static_cast<T*>(data);
}

// Returns whether the object had eligible components, not whether a handler succeeded. With two
// found, one lacking the native interface and the other raising, count is 2 and the result is
// still true, so ExecuteHierarchy stops at this object.
template<class I>
bool ExecuteEvents::Execute(GameObject* target, BaseEventData* eventData, EventFunction<I> functor)
{
    // The list stays out of the pool until Release, so a handler that calls Execute again works on
    // another list and does not disturb this walk.
    XentraListRef<XentraObject*> internalHandlers{HandlerListPool()->Get()};
    GetEventList(UI::InterfaceClassOf<I>(), target, internalHandlers);
    const int32_t count = internalHandlers.Count();
    for (int32_t i = 0; i < count; ++i)
    {
        XentraObject* handler = internalHandlers.At(i);
        I* face = UI::InterfaceOf<I>(handler);
        if (!face)
        {
            LogNotImplemented(UI::InterfaceClassOf<I>(), handler);
            continue;
        }
        // The try sits inside the loop, so a managed exception ends just that handler's call and
        // the Release below is still reached.
        try
        {
            functor(face, eventData);
        }
        catch (XentraManagedException& raised)
        {
            LogRaised(raised.Take());
        }
    }
    HandlerListPool()->Release(internalHandlers.Get());
    return count > 0;
}

// Tries the objects GetEventChain listed, in list order, and returns the one that took the event,
// or null if none did. For a label without a handler under a button with one, Execute is false for
// the label and true for the button, and the button's parents are not tried.
template<class I>
GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<I> callbackFunction)
{
    XentraListRef<Transform*> chain = InternalTransformList();
    GetEventChain(root, chain);
    for (int32_t i = 0; i < chain.Count(); ++i)
    {
        Transform* transform = chain.At(i);
        GameObject* go = GameObjectOfTransform(transform);
        // Execute is false only when nothing was eligible, so the loop goes on only while no
        // handler has been called, and the chain is not read again after one has run.
        if (Execute<I>(go, eventData, callbackFunction))
            return go;
    }
    return nullptr;
}

// Uses the same GetEventList filter as Execute but calls no handler, so true here means Execute
// would return true for the object in its present state.
template<class I>
bool ExecuteEvents::CanHandleEvent(GameObject* go)
{
    XentraListRef<XentraObject*> internalHandlers{HandlerListPool()->Get()};
    GetEventList(UI::InterfaceClassOf<I>(), go, internalHandlers);
    const bool handles = internalHandlers.Count() != 0;
    HandlerListPool()->Release(internalHandlers.Get());
    return handles;
}

// The walk starts at root itself, so an object that can handle the event is its own answer. It
// follows ParentOf directly instead of filling a chain list, and gives null once the top is
// passed.
template<class I>
GameObject* ExecuteEvents::GetEventHandler(GameObject* root)
{
    if (IsNull(root))
        return nullptr;
    for (Transform* t = TransformOf(root); t != nullptr; t = ParentOf(t))
    {
        GameObject* go = GameObjectOfTransform(t);
        if (CanHandleEvent<I>(go))
            return go;
    }
    return nullptr;
}

void RegisterExecuteEventsClasses(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
