#pragma once
// Weak pointers: an object owns a small reference-counted record that points
// back at it and clears that pointer when the object dies; weak pointers hold
// a counted reference to the record and read the object through it, so they
// never see a dead object.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

// Reference-counted base. With ThreadSafe the count changes atomically so
// that the record may be shared between threads.
template<class T, bool ThreadSafe>
class SharedObject
{
public:
    explicit SharedObject(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~SharedObject() {}

    void Retain()
    {
        if (ThreadSafe)
            m_RefCount.fetch_add(1, std::memory_order_relaxed);
        else
            m_RefCount.store(m_RefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // Drops one reference; the last one destroys the record and frees it
    // under the label it was allocated with.
    void Release()
    {
        int32_t left;
        if (ThreadSafe)
        {
            left = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        }
        else
        {
            left = m_RefCount.load(std::memory_order_relaxed) - 1;
            m_RefCount.store(left, std::memory_order_relaxed);
        }
        if (left == 0)
        {
            T* self = static_cast<T*>(this);
            VELMO_DELETE(self, m_Label);
        }
    }

    MemLabelId GetMemoryLabel() const { return m_Label; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // The counter itself, for holders that take references in blocks (the
    // render node extraction's reserve); a reference so taken is dropped
    // with Release like any other.
    std::atomic<int32_t>& GetRefCounter() { return m_RefCount; }

private:
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

template<class T>
class ThreadSharedObject : public SharedObject<T, true>
{
public:
    explicit ThreadSharedObject(MemLabelId label) : SharedObject<T, true>(label) {}
};

// The record shared between an object and its weak pointers. The count is
// 1 after construction: that reference belongs to the object.
class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData>
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : ThreadSharedObject<WeakPtrSharedData>(label) {}
    ~WeakPtrSharedData() override {}
    virtual void* GetObjectPtr() const = 0;
};

template<class T>
class WeakPtr
{
public:
    // The per-class record: the object creates it with its own label, keeps
    // it, calls Clear when it dies and then releases its reference.
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(T* object, MemLabelId label) : WeakPtrSharedData(label), m_Object(object) {}
        void* GetObjectPtr() const override { return m_Object; }
        void Clear() { m_Object = nullptr; }

    private:
        T* m_Object;
    };

    WeakPtr() : m_Data(nullptr) {}
    explicit WeakPtr(WeakPtrSharedData* data) : m_Data(data)
    {
        if (m_Data)
            m_Data->Retain();
    }
    WeakPtr(const WeakPtr& o) : WeakPtr(o.m_Data) {}
    WeakPtr(WeakPtr&& o) noexcept : m_Data(o.m_Data) { o.m_Data = nullptr; }
    ~WeakPtr() { Reset(); }

    WeakPtr& operator=(const WeakPtr& o)
    {
        if (o.m_Data)
            o.m_Data->Retain();
        Reset();
        m_Data = o.m_Data;
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& o) noexcept
    {
        if (this != &o)
        {
            Reset();
            m_Data = o.m_Data;
            o.m_Data = nullptr;
        }
        return *this;
    }

    void Reset()
    {
        if (m_Data)
            m_Data->Release();
        m_Data = nullptr;
    }

    // The object, or null once it has died (or when nothing is referenced).
    T* Get() const { return m_Data ? static_cast<T*>(m_Data->GetObjectPtr()) : nullptr; }
    bool IsNull() const { return Get() == nullptr; }

private:
    WeakPtrSharedData* m_Data;
};
