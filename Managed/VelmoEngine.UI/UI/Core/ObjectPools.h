#pragma once
// StackObjectPool: a last-in-first-out stack of reusable objects with
// optional callbacks on taking and returning. ListPool: one class-wide pool
// of lists per element type, whose lists come back empty. Steady-state frames
// borrow and return, so they allocate nothing.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
// The error of a release of the object already on top of the stack.
void LogPoolDoubleRelease();

template<class T>
class StackObjectPool : public XentraObject
{
public:
    typedef void (*Action)(T* item);
    typedef T* (*Create)();

    XentraListRef<T*> m_Stack;
    Action m_ActionOnGet = nullptr;
    Action m_ActionOnRelease = nullptr;
    int32_t countAll = 0;
    // The parameterless construction of a new T.
    Create m_Create = nullptr;

    static StackObjectPool<T>* New(Create create, Action onGet, Action onRelease)
    {
        StackObjectPool<T>* pool = xentra_new<StackObjectPool<T> >();
        XentraList* stack = pool ? xentra_list_new(xentra_list_class_get(xentra_core_classes().object), 0) : nullptr;
        if (!stack)
            xentra_raise_out_of_memory();
        pool->m_Stack = XentraListRef<T*>{stack};
        pool->m_Create = create;
        pool->m_ActionOnGet = onGet;
        pool->m_ActionOnRelease = onRelease;
        return pool;
    }

    int32_t get_countAll() const { return countAll; }
    int32_t get_countInactive() const { return m_Stack.Count(); }
    int32_t get_countActive() const { return countAll - get_countInactive(); }

    T* Get()
    {
        T* element;
        if (m_Stack.Count() == 0)
        {
            element = m_Create();
            ++countAll;
        }
        else
        {
            XentraList* raw = m_Stack.Get();
            element = m_Stack.At(raw->size - 1);
            m_Stack.At(raw->size - 1) = nullptr;
            --raw->size;
            ++raw->version;
        }
        if (m_ActionOnGet)
            m_ActionOnGet(element);
        return element;
    }

    // The object already on top is refused: pushed again, two later Gets
    // would hand it to two users.
    void Release(T* element)
    {
        if (m_Stack.Count() > 0 && m_Stack.At(m_Stack.Count() - 1) == element)
        {
            LogPoolDoubleRelease();
            return;
        }
        if (m_ActionOnRelease)
            m_ActionOnRelease(element);
        if (!m_Stack.Add(element))
            xentra_raise_out_of_memory();
    }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<StackObjectPool<T>, XentraObject>(image, "VelmoEngine.UI", name, kXentraTypeAttrPublic)
            .Field("m_Stack", &StackObjectPool<T>::m_Stack, kXentraFieldPrivate | kXentraFieldNotSerialized)
            .Field("countAll", &StackObjectPool<T>::countAll, kXentraFieldPrivate | kXentraFieldNotSerialized);
    }
};

// Lists of T (a value type or a managed pointer type) lent for one operation.
template<class T>
class ListPool
{
public:
    static XentraListRef<T> Get() { return XentraListRef<T>{Pool()->Get()}; }
    static void Release(XentraListRef<T> list) { Pool()->Release(list.Get()); }
    static StackObjectPool<XentraList>* Pool()
    {
        if (!s_ListPool)
            s_ListPool = StackObjectPool<XentraList>::New(&NewList, nullptr, &ClearList);
        return s_ListPool;
    }

private:
    static XentraList* NewList()
    {
        XentraClass* listClass = XentraClassOf<XentraListRef<T> >::Get();
        XentraList* list = listClass ? xentra_list_new(listClass, 0) : nullptr;
        if (!list)
            xentra_raise_out_of_memory();
        return list;
    }
    static void ClearList(XentraList* list)
    {
        if (list->size > 0)
        {
            T* items = static_cast<T*>(list->items->GetElements());
            for (int32_t i = 0; i < list->size; ++i)
                items[i] = T();
        }
        list->size = 0;
        ++list->version;
    }
    // Static storage, which the collector scans.
    static inline StackObjectPool<XentraList>* s_ListPool = nullptr;
};
} // namespace UI
} // namespace VelmoEngine
