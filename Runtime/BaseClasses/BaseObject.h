#pragma once
// `Object`, the base of every engine object, and the instance-id registry.
// Every live object has a process-wide 32-bit instance id: negative even ids
// for objects made at run time, ids from the persistent manager for objects
// of files. One hash map from id to object, written under one recursive
// mutex, holds every live object; it is the only way to find an object again.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"

class BinaryStreamWriter;
class BinaryStreamReader;
class SwappedBinaryStreamReader;
class PPtrRemapper;
class TypeTreeBuilder;
class TypeTreeReader;

// Why `AwakeAfterLoad` is called.
// A set of bits: callers also pass bits no name stands for (16 when
// animation changed a value), so the type holds any int.
enum AwakeFromLoadMode : int
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 3,
    kActivateAwakeFromLoad = 8
};

// Events raised through `Object::InvokeEventCallbacks`.
enum ObjectEvent
{
    kRendererBecameVisibleEvent = 0,
    kRendererBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2,
    kAnimatorEvent = 3
};

// Bits of the disallowed-call mask.
enum DisallowedCallBits
{
    kDisallowImmediateDestruction = 1 << 0,
    kDisallowSendMessage = 1 << 2
};

typedef void (*ObjectEventCallback)(void* userData, Object* object, int event);
struct ObjectEventCallbackNode;

class Object
{
public:
    enum
    {
        kMemLabelMask = 0xFFF,
        kHideFlagsShift = 13,
        kHideFlagsMask = 0x7F << kHideFlagsShift,
        // Set when the object's destruction starts; the object is freed by it.
        kDestructionStartedBit = 1u << 12,
        // Hide flag 0x40: the object may not be destroyed at this time.
        kDontAllowDestructionBit = 1u << 19,
        kIsPersistentBit = 1u << 20,
        kTypeIndexShift = 21
    };

    Object(MemLabelId label, ObjectCreationMode mode);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Virtual operations; subclasses override as their classes need.
    virtual void CleanupBeforeDestroy() {}
    virtual void AwakeAfterLoad(AwakeFromLoadMode mode) {}
    virtual void AwakeOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetFromSiblings() {}
    virtual bool HasScriptCreatedWrapper() const { return false; }
    virtual const TypeRecord* GetType() const { return &s_TypeRecord; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool VirtualSlot12() const { return false; }
    virtual void SetHideFlags(int flags);
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual bool HasPerInstanceTypeTree() const { return false; }
    // One slot per transfer stream; each runs the class's transfer routine.
    virtual void VirtualRedirectTransfer(BinaryStreamWriter& transfer);
    virtual void VirtualRedirectTransfer(BinaryStreamReader& transfer);
    virtual void VirtualRedirectTransfer(SwappedBinaryStreamReader& transfer);
    virtual void VirtualRedirectTransfer(PPtrRemapper& transfer);
    virtual void VirtualRedirectTransfer(TypeTreeBuilder& transfer);
    virtual void VirtualRedirectTransfer(TypeTreeReader& transfer);

    // The Object part of every transfer routine writes and reads nothing.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) {}

    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetTypeStatic() { return &s_TypeRecord; }
    static void RegisterClass();
    static const char* GetPPtrTypeString() { return "PPtr<Object>"; }

    int32_t GetInstanceID() const { return m_InstanceID; }
    uint32_t GetRuntimeTypeIndex() const { return LoadFlags() >> kTypeIndexShift; }
    MemLabelId GetMemoryLabel() const { return MemLabelId{ static_cast<int32_t>(LoadFlags() & kMemLabelMask) }; }
    int GetHideFlags() const { return static_cast<int>((LoadFlags() & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (LoadFlags() & kIsPersistentBit) != 0; }
    // Destruction calls out (destroy event callbacks, CleanupBeforeDestroy,
    // destructors). A destroy call from such a callout for an object whose
    // destruction has started is ignored: the destruction under way finishes
    // it, and destroying it again would free it twice, or free an object
    // that a batch of destructions still holds.
    bool IsDestructionStarted() const { return (LoadFlags() & kDestructionStartedBit) != 0; }
    void MarkDestructionStarted() { SetFlagBits(kDestructionStartedBit); }
    // The loader forbids destruction of the objects it makes and reads until
    // it registers them: script code run meanwhile (a constructor, a
    // serialization callback) must not free an object the loader still uses.
    bool IsDestructionAllowed() const { return (LoadFlags() & kDontAllowDestructionBit) == 0; }
    void SetDestructionAllowed(bool allowed)
    {
        if (allowed)
            ClearFlagBits(kDontAllowDestructionBit);
        else
            SetFlagBits(kDontAllowDestructionBit);
    }
    // Whether the bit is the loader's mark: set on an object that is not
    // registered yet. Hide flags given to such an object keep it, and its
    // components do not take it from it.
    bool HoldsLoaderMark() const;
    void SetIsPersistent(bool persistent);
    bool IsDerivedFrom(const TypeRecord* type) const { return type && type->IsBaseOfTypeIndex(GetRuntimeTypeIndex()); }
    template<class T>
    bool Is() const { return IsDerivedFrom(T::GetTypeStatic()); }
    const ScriptingGCHandle& GetCachedScriptingObjectHandle() const { return m_CachedScriptingObject; }
    ScriptingObjectPtr GetCachedScriptingObject() const;

    // Creation and ids.
    static Object* Produce(const TypeRecord* expectedType, const TypeRecord* typeToCreate, int32_t instanceID, MemLabelId label, ObjectCreationMode mode);
    static void AllocateAndAssignInstanceID(Object* object);
    static void AllocateAndAssignInstanceIDNoLock(Object* object);
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDNoLock(Object* object);
    // Stores the id of an object that the loader registers later.
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    static Object* IDToPointer(int32_t instanceID, bool threadSafe = false);

    // Event callbacks (destruction raises kWillDestroyEvent).
    void AddEventCallback(ObjectEventCallback callback, void* userData);
    void RemoveEventCallback(ObjectEventCallback callback, void* userData);
    bool HasEventCallback(ObjectEventCallback callback, void* userData) const;
    void InvokeEventCallbacks(int event);

    static size_t GetOffsetOfInstanceIDInCPlusPlusObject();

private:
    friend void DestroyObject(Object* object);
    friend void DestroyObjectNoLock(Object* object);
    friend void UnregisterObjectNoLock(Object& object);
    friend void DeleteUnregisteredObject(Object* object);
    void SetTypeIndexFromType();
    void PreDestroyCleanup();

    // The flags word is read on the loading thread (type checks of the objects
    // it finds) while the main thread changes other bits of it (destruction
    // allowed, hide flags, persistence): every access after construction is
    // atomic, relaxed (the type index and label never change meanwhile).
    uint32_t LoadFlags() const { return __atomic_load_n(&m_Flags, __ATOMIC_RELAXED); }
    void SetFlagBits(uint32_t bits) { __atomic_fetch_or(&m_Flags, bits, __ATOMIC_RELAXED); }
    void ClearFlagBits(uint32_t bits) { __atomic_fetch_and(&m_Flags, ~bits, __ATOMIC_RELAXED); }
    // Replaces the bits of the mask with those of value.
    void ReplaceFlagBits(uint32_t mask, uint32_t value);

    int32_t m_InstanceID;
    uint32_t m_Flags;
    ObjectEventCallbackNode* m_EventList;
    ScriptingGCHandle m_CachedScriptingObject;
};

// The class declaration line of every engine class derived from Object.
#define DECLARE_OBJECT_CLASS(ClassName, BaseName) \
public: \
    typedef BaseName Super; \
    static TypeRecord s_TypeRecord; \
    static const TypeRecord* GetTypeStatic() { return &s_TypeRecord; } \
    const TypeRecord* GetType() const override { return &s_TypeRecord; } \
    static void RegisterClass(); \
    static const char* GetPPtrTypeString() { return "PPtr<" #ClassName ">"; }

// The transfer slots of a serializable class; defined in the class's
// source file with IMPLEMENT_OBJECT_SERIALIZE (Runtime/BaseClasses/ObjectSerialize.h).
#define DECLARE_OBJECT_SERIALIZE() \
public: \
    void VirtualRedirectTransfer(BinaryStreamWriter& transfer) override; \
    void VirtualRedirectTransfer(BinaryStreamReader& transfer) override; \
    void VirtualRedirectTransfer(SwappedBinaryStreamReader& transfer) override; \
    void VirtualRedirectTransfer(PPtrRemapper& transfer) override; \
    void VirtualRedirectTransfer(TypeTreeBuilder& transfer) override; \
    void VirtualRedirectTransfer(TypeTreeReader& transfer) override; \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

template<class T>
const TypeRecord* TypeOf() { return T::GetTypeStatic(); }

// The factory of a concrete class: allocates the record under the label
// (alignment 16) and constructs it.
template<class T>
Object* ObjectFactory(MemLabelId label, ObjectCreationMode mode)
{
    void* p = AllocateWithLabel(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label, kAllocateOptionNone, "", __LINE__);
    return p ? new (p) T(label, mode) : nullptr;
}

enum TypeRegistrationFlags
{
    kTypeIsAbstract = 1 << 0,
    kTypeIsSealed = 1 << 1
};

// A descriptor for class T (base T::Super); abstract classes get no factory.
template<class T>
TypeRegistrationDesc MakeTypeRegistrationDesc(const char* className, const char* classNamespace, int32_t persistentTypeID, int flags)
{
    TypeRegistrationDesc desc = {};
    ObjectFactoryFunction factory = nullptr;
    if constexpr (!std::is_abstract<T>::value)
        if ((flags & kTypeIsAbstract) == 0)
            factory = &ObjectFactory<T>;
    desc.init = TypeRecord{ T::Super::GetTypeStatic(), factory, className, classNamespace, "Core", persistentTypeID,
                            static_cast<int32_t>(sizeof(T)), kInvalidTypeIndex, 0, (flags & kTypeIsAbstract) != 0,
                            (flags & kTypeIsSealed) != 0, false, false, nullptr, 0 };
    desc.type = &T::s_TypeRecord;
    return desc;
}

// The class test on an object pointer: null when the object is of another class.
template<class T>
T* dynamic_pptr_cast(Object* object)
{
    return object && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// Lookup.
typedef HashMap<int32_t, Object*> InstanceIDMap;
// The registry's map; null outside the runtime's lifetime. Written only under
// the registry mutex.
extern InstanceIDMap* g_InstanceIDMap;

Object* LoadObjectByInstanceID(int32_t instanceID);
// The dereference of an instance id: 0 is null; a registered object is
// returned without locking (main thread); a miss of a positive id asks the
// persistent manager to load it.
inline Object* DereferenceInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (g_InstanceIDMap)
    {
        Object* const* found = g_InstanceIDMap->find_value(instanceID);
        if (found && *found)
            return *found;
    }
    return LoadObjectByInstanceID(instanceID);
}
// The object registered under the id now, or null; never loads. The first
// takes the registry lock, the second is for the main thread or a caller
// that holds the lock.
Object* FindLiveObject(int32_t instanceID);
Object* FindLiveObjectNoLock(int32_t instanceID);
// Whether the object is still registered under its id, without loading
// anything (an id is never handed out twice, so the same id at the same
// address is the same object). An object without an id cannot be told apart
// and counts as there. Out of line: callers ask it rarely, and inlined its
// hashing would be done up front on every path.
bool IsStillRegistered(int32_t instanceID, const Object* object);
// How many objects have left the registry so far (it only grows, wrapping).
// Stepped under the registry lock, read without it.
extern uint32_t g_UnregisteredObjectCount;
inline uint32_t GetUnregisteredObjectCount()
{
    return __atomic_load_n(&g_UnregisteredObjectCount, __ATOMIC_RELAXED);
}

// For code that holds objects across a call that reaches scripts, where a
// script may destroy any of them: made before the call, it answers after it
// whether an object is still there, at once when no object left the
// registry in between and by its id otherwise.
class ObjectDestructionWatch
{
public:
    ObjectDestructionWatch() : m_Count(GetUnregisteredObjectCount()) {}
    bool NoneDestroyed() const { return GetUnregisteredObjectCount() == m_Count; }
    bool IsAlive(int32_t instanceID, const Object* object) const
    {
        return NoneDestroyed() || IsStillRegistered(instanceID, object);
    }

private:
    uint32_t m_Count;
};
// Whether one object outlives code run meanwhile that may destroy it (a
// script's constructor or callback, a log callback). An object the loader is
// still making cannot be destroyed by scripts and is not registered to be
// found again, so it counts as alive; a null object never is.
class ObjectLifetimeWatch
{
public:
    explicit ObjectLifetimeWatch(const Object* object)
        : m_Object(object), m_ID(object ? object->GetInstanceID() : 0), m_Loading(object && !object->IsDestructionAllowed())
    {
    }
    bool IsAlive() const { return m_Object && (m_Loading || m_Watch.IsAlive(m_ID, m_Object)); }

private:
    const Object* m_Object;
    int32_t m_ID;
    bool m_Loading;
    ObjectDestructionWatch m_Watch;
};
// Starts loading the id's entry of the registry's map into the cache, for a
// registration or removal that follows shortly (each entry is a likely miss).
inline void PrefetchInstanceIDEntry(int32_t instanceID)
{
    if (g_InstanceIDMap)
        g_InstanceIDMap->prefetch(instanceID);
}
// The same for the two run-time ids that the counter hands out after
// `instanceID` (it steps by -2 and wraps past the most negative id): objects
// are mostly made in runs, and the next objects' entries can start loading.
inline void PrefetchInstanceIDEntriesAfter(int32_t instanceID)
{
    if (!g_InstanceIDMap)
        return;
    const uint32_t id = static_cast<uint32_t>(instanceID);
    g_InstanceIDMap->prefetch(static_cast<int32_t>(id - 2u));
    g_InstanceIDMap->prefetch(static_cast<int32_t>(id - 4u));
}
Object* ResolveInstanceID(int32_t instanceID, bool loadingThread);
bool IsInstanceIDLoadedOrLoadable(int32_t instanceID);
void ClearLoadedInstanceIDs(int32_t* instanceIDs, int count);
void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& out, bool sortByInstanceID = false);
void FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& out, bool sortByInstanceID = false);
int32_t NewRuntimeInstanceID();
// Number of registered objects, and the bucket count of the registry's map.
int32_t GetLoadedObjectCount();
uint32_t GetInstanceIDMapCapacity();
// Event-callback nodes allocated and not yet freed (for inspection).
int GetLiveEventCallbackNodeCount();

// Destruction.
void DestroyObject(Object* object);
void DestroyObjectNoLock(Object* object);
// The registry half of destruction, under the registry lock: the destroy
// callbacks run and their nodes go, the object leaves the id map and drops
// its links; its memory is left for DeleteUnregisteredObject (the batch
// deleter frees it on its own thread).
void UnregisterObjectNoLock(Object& object);
void DeleteUnregisteredObject(Object* object);

void LockObjectRegistry();
void UnlockObjectRegistry();

int GetDisallowedCallMask();
int SetDisallowedCallMask(int mask); // returns the previous mask

// A loader's check pass over what it read: while one is open, consistency
// checks may keep what they proved about the loaded objects (a father chain
// that ends, say) for the rest of the pass. An inner pass joins the open
// one. Main thread only.
class ConsistencyCheckPass
{
public:
    ConsistencyCheckPass();
    ~ConsistencyCheckPass();
    ConsistencyCheckPass(const ConsistencyCheckPass&) = delete;
    ConsistencyCheckPass& operator=(const ConsistencyCheckPass&) = delete;

    static bool IsOpen();
    // Called when the open pass closes, so that what a check kept for the
    // pass is released (registered once per function; up to four).
    static void AddCloseHook(void (*hook)());

private:
    bool m_Opened;
};

// Runtime start and clean-up of the object registry: the type registry, the
// instance-id map (262,144 buckets) and Object's own class record. Safe to
// call again; clean-up frees the map and the type registry.
void InitializeObjectRegistry();
void CleanupObjectRegistry();
bool IsObjectRegistryInitialized();
