#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/BaseClasses/BehaviourCallGeneration.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Threads/Mutex.h"

InstanceIDMap* g_InstanceIDMap = nullptr;
uint32_t g_UnregisteredObjectCount = 0;
uint32_t g_BehaviourCallGeneration = 1;

void StepBehaviourCallGeneration()
{
    // 0 marks a manager's entry without a direct call: the count skips it.
    if (__atomic_add_fetch(&g_BehaviourCallGeneration, 1, __ATOMIC_RELAXED) == 0)
        __atomic_add_fetch(&g_BehaviourCallGeneration, 1, __ATOMIC_RELAXED);
}

struct ObjectEventCallbackNode
{
    void* userData;
    ObjectEventCallbackNode* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> referenceCount;
    bool pooled; // from the EventManager pool, else from the Manager label
};

namespace
{
enum { kInstanceIDMapInitialBuckets = 262144 };

Mutex* s_ObjectRegistryMutex = nullptr;
std::atomic<int64_t> s_InstanceIDCounter(-10);

int s_DisallowedCallMask = 0;

Mutex& RegistryMutex()
{
    // Made on first use so that it exists before any static initialiser
    // could reach the registry, and kept to the end of the process.
    if (!s_ObjectRegistryMutex)
    {
        static Mutex s_Mutex;
        s_ObjectRegistryMutex = &s_Mutex;
    }
    return *s_ObjectRegistryMutex;
}

// Event-callback nodes come from one pool of 32-byte blocks, made with the
// registry. Nodes are added and removed on the main thread only.
FixedBlockPool* s_EventNodePool = nullptr;
static_assert(sizeof(ObjectEventCallbackNode) <= 32, "event nodes are 32-byte pool blocks");

// Nodes handed out and not yet freed, for inspection. Counted where a node
// is made and where it is freed, which happen on the main thread only (the
// pool has one user), so a plain counter does.
int s_LiveEventNodes = 0;

ObjectEventCallbackNode* NewEventNode()
{
    ObjectEventCallbackNode* node = nullptr;
    if (s_EventNodePool)
    {
        if (void* block = s_EventNodePool->Allocate())
            node = new (block) ObjectEventCallbackNode();
        if (node)
            node->pooled = true;
    }
    else
    {
        node = VELMO_NEW(ObjectEventCallbackNode, kMemManager);
        if (node)
            node->pooled = false;
    }
    if (node)
        ++s_LiveEventNodes;
    return node;
}

// Releases one reference of an event node; the last one frees it.
void ReleaseEventNode(ObjectEventCallbackNode* node)
{
    if (node->referenceCount.fetch_sub(1) != 1)
        return;
    --s_LiveEventNodes;
    if (!node->pooled)
    {
        VELMO_DELETE(node, kMemManager);
        return;
    }
    node->~ObjectEventCallbackNode();
    if (s_EventNodePool)
        s_EventNodePool->Deallocate(node);
}

int32_t StepInstanceIDCounter()
{
    return static_cast<int32_t>(s_InstanceIDCounter.fetch_add(-2) - 2);
}

bool RegistryExists()
{
    if (g_InstanceIDMap)
        return true;
    ErrorString("The object registry is not initialised; the object cannot be registered.");
    return false;
}

void InsertIntoMap(Object* object)
{
    if (!RegistryExists())
        return;
    auto result = g_InstanceIDMap->insert(object->GetInstanceID(), object);
    if (!result.second && result.first->value != object)
    {
        // The object it held has left the registry as much as a removed one.
        if (result.first->value)
            __atomic_store_n(&g_UnregisteredObjectCount, g_UnregisteredObjectCount + 1, __ATOMIC_RELAXED);
        result.first->value = object;
    }
}

// A negative id straight from the counter is in no bucket yet: only the
// counter hands out negative ids, each once (an id that the 32-bit
// truncation has wrapped into the positive range of file ids takes the
// checking insertion). Objects are mostly made in runs: the buckets of the
// next two ids the counter hands out are cache misses that can start now;
// the farther one has a whole object's creation to arrive in.
void InsertFreshIDIntoMap(Object* object)
{
    if (!RegistryExists())
        return;
    const int32_t id = object->GetInstanceID();
    if (id < 0)
        g_InstanceIDMap->insert_absent(id, object);
    else
        InsertIntoMap(object);
    PrefetchInstanceIDEntriesAfter(id);
}
}

TypeRecord Object::s_TypeRecord;

Object::Object(MemLabelId label, ObjectCreationMode mode)
    : m_InstanceID(0),
      m_Flags((static_cast<uint32_t>(label.identifier) & kMemLabelMask) | 0xFFE00000u),
      m_EventList(nullptr)
{
}

Object::~Object()
{
}

void Object::RegisterClass()
{
    TypeRegistrationDesc desc = {};
    desc.init = TypeRecord{ nullptr, nullptr, "Object", "", "Core", 0, static_cast<int32_t>(sizeof(Object)),
                            kInvalidTypeIndex, 0, true, false, false, false, nullptr, 0 };
    desc.type = &s_TypeRecord;
    GetTypeRegistry().RegisterType(desc);
}

void Object::SetHideFlags(int flags)
{
    uint32_t bits = (static_cast<uint32_t>(flags) & 0x7F) << kHideFlagsShift;
    if ((bits & kDontAllowDestructionBit) == 0 && HoldsLoaderMark())
        bits |= kDontAllowDestructionBit;
    ReplaceFlagBits(kHideFlagsMask, bits);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        SetFlagBits(kIsPersistentBit);
    else
        ClearFlagBits(kIsPersistentBit);
}

void Object::ReplaceFlagBits(uint32_t mask, uint32_t value)
{
    uint32_t flags = LoadFlags();
    while (!__atomic_compare_exchange_n(&m_Flags, &flags, (flags & ~mask) | (value & mask), true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    {
    }
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    // A managed instance replaced or released: a first one is no change to
    // what an update call reached before.
    if (m_CachedScriptingObject.HasTarget())
        StepBehaviourCallGeneration();
    IScriptingHooks* scripting = GetScriptingHooks();
    if (object)
    {
        if (!scripting)
        {
            ErrorString("SetCachedScriptingObject: there is no scripting runtime to hold the managed object.");
            return;
        }
        if (m_CachedScriptingObject.HasTarget())
            scripting->Release(m_CachedScriptingObject);
        scripting->AcquireStrong(m_CachedScriptingObject, object);
        return;
    }
    if (!m_CachedScriptingObject.HasTarget())
        return;
    if (scripting)
    {
        if (ScriptingObjectPtr managed = scripting->GetTarget(m_CachedScriptingObject))
            scripting->SetManagedObjectNativePointer(managed, nullptr);
        scripting->Release(m_CachedScriptingObject);
    }
    m_CachedScriptingObject = ScriptingGCHandle();
}

ScriptingObjectPtr Object::GetCachedScriptingObject() const
{
    IScriptingHooks* scripting = GetScriptingHooks();
    if (!scripting || !m_CachedScriptingObject.HasTarget())
        return nullptr;
    return scripting->GetTarget(m_CachedScriptingObject);
}

// The Object part of every chain transfers nothing.
void Object::VirtualRedirectTransfer(BinaryStreamWriter&) {}
void Object::VirtualRedirectTransfer(BinaryStreamReader&) {}
void Object::VirtualRedirectTransfer(SwappedBinaryStreamReader&) {}
void Object::VirtualRedirectTransfer(PPtrRemapper&) {}
void Object::VirtualRedirectTransfer(TypeTreeBuilder&) {}
void Object::VirtualRedirectTransfer(TypeTreeReader&) {}

size_t Object::GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return sizeof(void*); // right after the virtual table pointer
}

void Object::SetTypeIndexFromType()
{
    const TypeRecord* type = GetType();
    uint32_t index = type ? type->runtimeTypeIndex : kUnassignedObjectTypeIndex;
    if (index >= kUnassignedObjectTypeIndex)
        index = kUnassignedObjectTypeIndex;
    ReplaceFlagBits(~((1u << kTypeIndexShift) - 1), index << kTypeIndexShift);
}

Object* Object::Produce(const TypeRecord* expectedType, const TypeRecord* typeToCreate, int32_t instanceID, MemLabelId label, ObjectCreationMode mode)
{
    if (!typeToCreate || !typeToCreate->factory)
        return nullptr;
    Object* object = typeToCreate->factory(label, mode);
    if (!object)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->SetTypeIndexFromType();
        if (mode == kCreateObjectDefault)
            RegisterInstanceID(object);
        else if (mode == kCreateObjectDefaultNoLock)
            RegisterInstanceIDNoLock(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        AllocateAndAssignInstanceIDNoLock(object);
    }
    else
    {
        AllocateAndAssignInstanceID(object);
    }

    if (!expectedType || object->IsDerivedFrom(expectedType))
        return object;
    object->Reset();
    DestroyObject(object);
    return nullptr;
}

void Object::AllocateAndAssignInstanceID(Object* object)
{
    Mutex::AutoLock lock(RegistryMutex());
    AllocateAndAssignInstanceIDNoLock(object);
}

void Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = StepInstanceIDCounter();
    object->SetTypeIndexFromType();
    InsertFreshIDIntoMap(object);
}

void Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(RegistryMutex());
    InsertIntoMap(object);
}

void Object::RegisterInstanceIDNoLock(Object* object)
{
    object->SetTypeIndexFromType();
    InsertIntoMap(object);
}

Object* FindLiveObjectNoLock(int32_t instanceID)
{
    if (instanceID == 0 || !g_InstanceIDMap)
        return nullptr;
    Object* const* found = g_InstanceIDMap->find_value(instanceID);
    return found ? *found : nullptr;
}

Object* FindLiveObject(int32_t instanceID)
{
    Mutex::AutoLock lock(RegistryMutex());
    return FindLiveObjectNoLock(instanceID);
}

bool Object::HoldsLoaderMark() const
{
    if (IsDestructionAllowed())
        return false;
    Mutex::AutoLock lock(RegistryMutex());
    return FindLiveObjectNoLock(m_InstanceID) != this;
}

bool IsStillRegistered(int32_t instanceID, const Object* object)
{
    if (instanceID == 0 || !g_InstanceIDMap)
        return true;
    return FindLiveObjectNoLock(instanceID) == object;
}

int32_t NewRuntimeInstanceID()
{
    return StepInstanceIDCounter();
}

Object* Object::IDToPointer(int32_t instanceID, bool threadSafe)
{
    if (!threadSafe)
        return DereferenceInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    {
        Mutex::AutoLock lock(RegistryMutex());
        if (g_InstanceIDMap)
        {
            auto it = g_InstanceIDMap->find(instanceID);
            if (it != g_InstanceIDMap->end() && it->value)
                return it->value;
        }
    }
    IPersistentManagerHooks* pm = GetPersistentManagerHooks();
    return pm ? pm->FindLoadingObjectThreadSafe(instanceID) : nullptr;
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr; // run-time objects are never reloaded
    IPersistentManagerHooks* pm = GetPersistentManagerHooks();
    return pm ? pm->LoadObjectByID(instanceID) : nullptr;
}

Object* ResolveInstanceID(int32_t instanceID, bool loadingThread)
{
    if (!loadingThread)
        return DereferenceInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    IPersistentManagerHooks* pm = GetPersistentManagerHooks();
    if (pm)
        return pm->LoadObjectThreadSafe(instanceID);
    return Object::IDToPointer(instanceID, true);
}

bool IsInstanceIDLoadedOrLoadable(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    if (g_InstanceIDMap)
    {
        auto it = g_InstanceIDMap->find(instanceID);
        if (it != g_InstanceIDMap->end() && it->value)
            return true;
    }
    IPersistentManagerHooks* pm = GetPersistentManagerHooks();
    return pm && pm->IsInstanceIDLoadable(instanceID);
}

void ClearLoadedInstanceIDs(int32_t* instanceIDs, int count)
{
    if (!g_InstanceIDMap || !instanceIDs)
        return;
    for (int i = 0; i < count; ++i)
    {
        auto it = g_InstanceIDMap->find(instanceIDs[i]);
        if (it != g_InstanceIDMap->end() && it->value)
            instanceIDs[i] = 0;
    }
}

void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& out, bool sortByInstanceID)
{
    if (!type || !g_InstanceIDMap)
        return;
    const size_t first = out.size();
    for (auto& b : *g_InstanceIDMap)
        if (b.value && type->IsBaseOfTypeIndex(b.value->GetRuntimeTypeIndex()))
            out.push_back(b.value);
    if (sortByInstanceID)
        std::sort(out.begin() + first, out.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& out, bool sortByInstanceID)
{
    if (!type || !g_InstanceIDMap)
        return;
    const size_t first = out.size();
    for (auto& b : *g_InstanceIDMap)
        if (b.value && type->IsBaseOfTypeIndex(b.value->GetRuntimeTypeIndex()))
            out.push_back(b.key);
    if (sortByInstanceID)
        std::sort(out.begin() + first, out.end());
}

int32_t GetLoadedObjectCount()
{
    return g_InstanceIDMap ? g_InstanceIDMap->size() : 0;
}

uint32_t GetInstanceIDMapCapacity()
{
    return g_InstanceIDMap ? g_InstanceIDMap->capacity() : 0;
}

void Object::PreDestroyCleanup()
{
    if (m_EventList)
    {
        InvokeEventCallbacks(kWillDestroyEvent);
        ObjectEventCallbackNode* node = m_EventList;
        m_EventList = nullptr;
        while (node)
        {
            ObjectEventCallbackNode* next = node->next;
            ReleaseEventNode(node);
            node = next;
        }
    }
    if (g_InstanceIDMap && m_InstanceID != 0)
    {
        // Only this object's own entry: an unregistered object may carry an
        // id that the map gives to another object.
        auto it = g_InstanceIDMap->find(m_InstanceID);
        if (it != g_InstanceIDMap->end() && it->value == this)
        {
            g_InstanceIDMap->erase(it);
            // Only removals step it, under the registry lock: a plain
            // load and store suffice.
            __atomic_store_n(&g_UnregisteredObjectCount, g_UnregisteredObjectCount + 1, __ATOMIC_RELAXED);
        }
    }
    CleanupBeforeDestroy();
    m_InstanceID = 0;
    if (m_CachedScriptingObject.HasTarget())
    {
        IScriptingHooks* scripting = GetScriptingHooks();
        if (scripting && scripting->HasScriptingManager())
            SetCachedScriptingObject(nullptr);
    }
}

void DestroyObject(Object* object)
{
    if (!object || object->IsDestructionStarted())
        return;
    // The object's entry is a likely miss that can load while the lock is
    // taken; run-time objects mostly go in the order they were made, so the
    // entries of the two ids made after this one are asked for as well.
    const int32_t id = object->GetInstanceID();
    if (id != 0)
        PrefetchInstanceIDEntry(id);
    if (id < 0)
        PrefetchInstanceIDEntriesAfter(id);
    if (object->IsPersistent())
    {
        if (IPersistentManagerHooks* pm = GetPersistentManagerHooks())
            pm->DetachObjectFromFile(object->GetInstanceID(), true);
        object->SetIsPersistent(false);
    }
    Mutex::AutoLock lock(RegistryMutex());
    DestroyObjectNoLock(object);
}

void UnregisterObjectNoLock(Object& object)
{
    object.PreDestroyCleanup();
}

void DestroyObjectNoLock(Object* object)
{
    if (!object || object->IsDestructionStarted())
        return;
    object->MarkDestructionStarted();
    object->PreDestroyCleanup();
    DeleteUnregisteredObject(object);
}

void DeleteUnregisteredObject(Object* object)
{
    if (!object)
        return;
    const MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

void Object::AddEventCallback(ObjectEventCallback callback, void* userData)
{
    ObjectEventCallbackNode* node = NewEventNode();
    if (!node)
    {
        ErrorStringWithInstanceID("AddEventCallback: out of memory for the event-callback node.", m_InstanceID);
        return;
    }
    node->userData = userData;
    node->callback = callback;
    node->referenceCount.store(1);
    node->next = m_EventList;
    m_EventList = node;
}

void Object::RemoveEventCallback(ObjectEventCallback callback, void* userData)
{
    for (ObjectEventCallbackNode** link = &m_EventList; *link; link = &(*link)->next)
    {
        ObjectEventCallbackNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            ReleaseEventNode(node);
            return;
        }
    }
}

bool Object::HasEventCallback(ObjectEventCallback callback, void* userData) const
{
    for (const ObjectEventCallbackNode* node = m_EventList; node; node = node->next)
        if (node->callback == callback && node->userData == userData)
            return true;
    return false;
}

void Object::InvokeEventCallbacks(int event)
{
    // The walk visits the nodes listed when it starts, from a copy of the
    // list: a callback that removes a later node unlinks it from the list, so
    // following the links would never reach it to drop the walk's reference.
    enum { kInlineNodes = 16 };
    ObjectEventCallbackNode* inlineNodes[kInlineNodes];
    size_t count = 0;
    for (ObjectEventCallbackNode* node = m_EventList; node; node = node->next)
        ++count;
    if (count == 0)
        return;
    ObjectEventCallbackNode** nodes = inlineNodes;
    if (count > kInlineNodes)
    {
        nodes = static_cast<ObjectEventCallbackNode**>(VELMO_MALLOC(kMemTempAlloc, count * sizeof(ObjectEventCallbackNode*)));
        if (!nodes)
        {
            ErrorStringWithInstanceID("InvokeEventCallbacks: out of memory for the walk.", m_InstanceID);
            return;
        }
    }
    size_t i = 0;
    for (ObjectEventCallbackNode* node = m_EventList; node; node = node->next)
    {
        node->referenceCount.fetch_add(1);
        nodes[i++] = node;
    }
    for (i = 0; i < count; ++i)
    {
        // A node removed meanwhile holds only the walk's reference.
        ObjectEventCallbackNode* node = nodes[i];
        if (node->referenceCount.load() > 1)
            node->callback(node->userData, this, event);
        ReleaseEventNode(node);
    }
    if (nodes != inlineNodes)
        VELMO_FREE(kMemTempAlloc, nodes);
}

int GetLiveEventCallbackNodeCount()
{
    return s_LiveEventNodes;
}

void LockObjectRegistry()
{
    RegistryMutex().Lock();
}

void UnlockObjectRegistry()
{
    RegistryMutex().Unlock();
}

int GetDisallowedCallMask()
{
    return s_DisallowedCallMask;
}

int SetDisallowedCallMask(int mask)
{
    const int previous = s_DisallowedCallMask;
    s_DisallowedCallMask = mask;
    return previous;
}

namespace
{
bool s_CheckPassOpen = false;
void (*s_CheckPassCloseHooks[4])() = {};
}

ConsistencyCheckPass::ConsistencyCheckPass() : m_Opened(!s_CheckPassOpen)
{
    s_CheckPassOpen = true;
}

ConsistencyCheckPass::~ConsistencyCheckPass()
{
    if (!m_Opened)
        return;
    s_CheckPassOpen = false;
    for (void (*hook)() : s_CheckPassCloseHooks)
        if (hook)
            hook();
}

void ConsistencyCheckPass::AddCloseHook(void (*hook)())
{
    for (void (*&slot)() : s_CheckPassCloseHooks)
    {
        if (slot == hook)
            return;
        if (!slot)
        {
            slot = hook;
            return;
        }
    }
    FatalErrorString("ConsistencyCheckPass: too many close hooks");
}

bool ConsistencyCheckPass::IsOpen()
{
    return s_CheckPassOpen;
}

namespace
{
// The remapping pass of the object with that id, for the reference collector.
bool RemapObjectTransfer(SInt32 instanceID, PPtrRemapper& remapper)
{
    Object* object = DereferenceInstanceID(instanceID);
    if (!object)
        return false;
    object->VirtualRedirectTransfer(remapper);
    return true;
}
}

void InitializeObjectRegistry()
{
    RegistryMutex();
    if (g_InstanceIDMap)
        return;
    CreateTypeRegistry();
    g_InstanceIDMap = VELMO_NEW(InstanceIDMap, kMemBaseObject, kInstanceIDMapInitialBuckets, kMemBaseObject);
    Object::RegisterClass();
    SetRemapObjectTransferFunction(&RemapObjectTransfer);
}

void CleanupObjectRegistry()
{
    if (GetRemapObjectTransferFunction() == &RemapObjectTransfer)
        SetRemapObjectTransferFunction(nullptr);
    VELMO_DELETE(g_InstanceIDMap, kMemBaseObject);
    g_InstanceIDMap = nullptr;
    DestroyTypeRegistry();
}

bool IsObjectRegistryInitialized()
{
    return g_InstanceIDMap != nullptr;
}

namespace
{
void InitializeObjectRegistryCallback(void*) { InitializeObjectRegistry(); }
void CleanupObjectRegistryCallback(void*) { CleanupObjectRegistry(); }
RegisterRuntimeInitializeAndCleanup s_ObjectRegistryInitialization(&InitializeObjectRegistryCallback, &CleanupObjectRegistryCallback, 0);

// The event-callback pool, made after the runtime's pool list exists.
void CreateEventNodePool(void*)
{
    if (s_EventNodePool)
        return;
    s_EventNodePool = VELMO_NEW(FixedBlockPool, kMemManager, kMemManager, false, "EventManager", 32, 4096, 16);
    RegisterFixedBlockPool(s_EventNodePool);
}
void DestroyEventNodePool(void*)
{
    VELMO_DELETE(s_EventNodePool, kMemManager);
    s_EventNodePool = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_EventNodePoolInitialization(&CreateEventNodePool, &DestroyEventNodePool, 1);
}
