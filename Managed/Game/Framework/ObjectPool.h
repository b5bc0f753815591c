#pragma once
// A pool of reusable items: made by a factory, handed out and taken back,
// told of each step, and reclaimed when they report themselves unused.
//
// Items implement the interface "PoolItem" (their class declares it at
// registration; the C++ class has OnReleased, OnFirstUpdate, OnTaken and
// IsInUse). The pool never destroys an item. Take holds the pool's monitor;
// everything else runs on the main thread.

#include <cstdint>
#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraCorlibThreading.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
// The item maker: a delegate taking nothing and returning the new item.
class PoolFactory : public XentraMulticastDelegate
{
public:
    XentraObject* Invoke();
    static PoolFactory* Create(XentraObject* target, const char* methodName);
};

// The interface class of pool items, for their registration.
XentraClass* PoolItemInterface();

template<class T>
class ObjectPool : public XentraObject
{
public:
    XentraObject* lockObject = nullptr;
    XentraListRef<T*> free;
    XentraListRef<T*> inUse;
    XentraListRef<T*> tracked;
    int32_t lastUpdateFrame = 0;
    int32_t createdCount = 0;
    int32_t maxCount = 0;
    PoolFactory* factory = nullptr;

    static ObjectPool<T>* New(int32_t initialCount, int32_t nominalSize, PoolFactory* maker)
    {
        ObjectPool<T>* pool = xentra_new<ObjectPool<T> >();
        if (!pool)
            xentra_raise_out_of_memory();
        pool->lockObject = xentra_object_new(xentra_core_classes().object);
        const int32_t capacity = initialCount > 0 ? initialCount : 0;
        pool->free = NewList<T*>(capacity);
        pool->inUse = NewList<T*>(capacity);
        pool->tracked = NewList<T*>(capacity);
        pool->maxCount = nominalSize;
        pool->factory = maker;
        for (int32_t i = 0; i < initialCount; ++i)
            ListAdd(pool->free, pool->Create());
        return pool;
    }

    T* Get()
    {
        T* item = Take();
        item->OnTaken();
        return item;
    }
    T* GetTracked()
    {
        T* item = Take();
        item->OnTaken();
        ListAdd(tracked, item);
        return item;
    }
    // An item released twice stands twice in the free stack.
    void Release(T* item)
    {
        if (!item)
            RaiseNullReference();
        item->OnReleased();
        ListRemove(inUse, item);
        ListAdd(free, item);
    }
    void Despawn(T* item) { Release(item); }
    // At most once per engine frame: the items handed out by GetTracked since
    // hear their first update.
    void Update()
    {
        const int32_t frame = VelmoEngine::Time::get_frameCount();
        if (lastUpdateFrame == frame)
            return;
        for (int32_t i = 0; i < tracked.Count(); ++i)
            tracked.At(i)->OnFirstUpdate();
        ListClear(tracked);
        lastUpdateFrame = frame;
    }
    int32_t GetInUseCount() { return inUse.Count(); }
    XentraList* GetInUseItems() { return inUse.Get(); }
    XentraString* ToString()
    {
        const std::string text = "ObjectPool: nominal size " + std::to_string(maxCount) + ", created " + std::to_string(createdCount) +
                                 ", free " + std::to_string(free.Count()) + ", handed out " + std::to_string(createdCount - free.Count());
        return xentra_string_new(text.c_str());
    }

    T* Take()
    {
        XentraMonitorScope hold(lockObject);
        Update();
        ReleaseIdle(3);
        T* item = free.Count() >= 1 ? ListPopLast(free) : Create();
        ListAdd(inUse, item);
        return item;
    }
    T* Create()
    {
        ++createdCount;
        XentraObject* made = factory ? factory->Invoke() : NewItem();
        return VelmoEngine::Generic::CastTo<T>(made);
    }
    // Takes back up to n idle items (every idle item for n of 0 or below).
    void ReleaseIdle(int32_t n)
    {
        for (int32_t i = 0; i < inUse.Count();)
        {
            T* item = inUse.At(i);
            if (item->IsInUse())
            {
                ++i;
                continue;
            }
            Release(item);
            if (n == 1)
                return;
            --n;
        }
    }

    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<ObjectPool<T>, XentraObject>(image, "", name)
            .Field("lockObject", &ObjectPool<T>::lockObject, kXentraFieldPrivate)
            .Field("free", &ObjectPool<T>::free, kXentraFieldPrivate)
            .Field("inUse", &ObjectPool<T>::inUse, kXentraFieldPrivate)
            .Field("tracked", &ObjectPool<T>::tracked, kXentraFieldPrivate)
            .Field("lastUpdateFrame", &ObjectPool<T>::lastUpdateFrame, kXentraFieldPrivate)
            .Field("createdCount", &ObjectPool<T>::createdCount, kXentraFieldPrivate)
            .Field("maxCount", &ObjectPool<T>::maxCount, kXentraFieldPrivate)
            .Field("factory", &ObjectPool<T>::factory, kXentraFieldPrivate)
            .Method("Get", &ObjectPool<T>::Get)
            .Method("GetTracked", &ObjectPool<T>::GetTracked)
            .Method("Release", &ObjectPool<T>::Release)
            .Method("Despawn", &ObjectPool<T>::Despawn)
            .Method("Update", &ObjectPool<T>::Update)
            .Method("GetInUseCount", &ObjectPool<T>::GetInUseCount)
            .Method("GetInUseItems", &ObjectPool<T>::GetInUseItems)
            .Method("ToString", &ObjectPool<T>::ToString, kXentraMethodPublic | kXentraMethodVirtual);
    }

private:
    static XentraObject* NewItem()
    {
        T* item = xentra_new<T>();
        if (!item)
            xentra_raise_out_of_memory();
        if (XentraException* e = xentra_runtime_object_init(item))
            xentra_raise_exception(e);
        return item;
    }
};

void RegisterObjectPoolClasses(XentraImage* image);
} // namespace Game
