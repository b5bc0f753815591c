#pragma once
// A module-level object made under a memory label at runtime initialisation
// (or at once, or on first use) instead of by a static initialiser, and
// destroyed by the runtime clean-up. The holder itself is a plain static.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

enum RuntimeStaticMode : int
{
    kRuntimeStaticCreateAtOnce = 0,          // made by the holder's constructor
    kRuntimeStaticCreateAtInitialization = 1, // made by the runtime initialisation
    kRuntimeStaticCreateOnFirstUse = 2        // made by the first EnsureCreated
};

// The untyped part: names, label, alignment and the registration.
class RuntimeStaticBase
{
public:
    enum { kMaxNameLength = 31 };

    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    MemLabelId GetLabel() const { return m_Label; }
    int GetAlignment() const { return m_Alignment; }

protected:
    typedef void* (*CreateFunction)(MemLabelId label, int alignment);
    typedef void (*DestroyFunction)(void* object, MemLabelId label);

    RuntimeStaticBase(MemLabelId label, int alignment, CreateFunction create, DestroyFunction destroy);
    ~RuntimeStaticBase();

    // Copies the names (at most 31 characters, null = empty), creates the
    // object in mode 0 and registers the init and clean-up entries at order.
    void Initialize(const char* areaName, const char* objectName, int mode, int order);
    void* EnsureCreatedUntyped();
    void DestroyObject();

    void* m_Object;
    MemLabelId m_Label;
    int m_Alignment;
    char m_AreaName[kMaxNameLength + 1];
    char m_ObjectName[kMaxNameLength + 1];

private:
    static void InitCallback(void* holder);
    static void CleanupCallback(void* holder);

    CreateFunction m_Create;
    DestroyFunction m_Destroy;
    int m_Mode;
    uint64_t m_Registration;
    bool m_Registered;
};

template<class T>
class RuntimeStatic : public RuntimeStaticBase
{
public:
    RuntimeStatic(const char* areaName, const char* objectName, MemLabelId label, int alignment = 16,
                  int mode = kRuntimeStaticCreateAtInitialization, int order = 0)
        : RuntimeStaticBase(label, alignment, &Create, &Destroy)
    {
        Initialize(areaName, objectName, mode, order);
    }

    // The object, or null while it does not exist.
    T* Get() const { return static_cast<T*>(m_Object); }
    T* operator->() const { return Get(); }
    bool IsCreated() const { return m_Object != nullptr; }
    // The object, made now when missing (null only when out of memory).
    T* EnsureCreated() { return static_cast<T*>(EnsureCreatedUntyped()); }
    // Destroys the object now (as the clean-up does).
    void Release() { DestroyObject(); }

private:
    static void* Create(MemLabelId label, int alignment)
    {
        void* memory = AllocateWithLabel(sizeof(T), static_cast<size_t>(alignment < 16 ? 16 : alignment), label,
                                         kAllocateOptionNone, "", __LINE__);
        return memory ? new (memory) T() : nullptr;
    }

    static void Destroy(void* object, MemLabelId label)
    {
        static_cast<T*>(object)->~T();
        FreeWithLabel(object, label);
    }
};
