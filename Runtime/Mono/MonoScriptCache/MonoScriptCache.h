#pragma once
// The engine's resolved view of one managed script class: whether the class
// may back a behaviour (its script type) and the table of its message
// methods, found by name once and checked, so that per-frame code never
// searches by name. One cache exists per class, shared by the class's script
// asset and all behaviours of the class, counted by references and kept in
// the scripting manager's registry under the complement of the class handle.

#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

class Object;
struct ScriptCommandCache;

enum ScriptType : int32_t
{
    ScriptTypeMonoBehaviour = 0,
    ScriptTypeScriptableObject = 1,
    ScriptTypeNotInitialized = -1,
    ScriptTypeNotDerived = -2,
    ScriptTypeClassDoesNotExist = -3,
    ScriptTypeAbstract = -4,
    ScriptTypeInterface = -5,
    ScriptTypeGeneric = -6,
    ScriptTypeMissing = -7
};

// Slots of the method table. Slots 22 to 28 are registered by modules;
// message i of the message list lives in slot kMessageSlotsStart + i.
enum ScriptMethodSlot
{
    kUpdate = 0,
    kLateUpdate = 1,
    kFixedUpdate = 2,
    kAwake = 3,
    kInternalAwake = 4,
    kStart = 5,
    kMain = 6,
    kRenderObject = 7,
    kAddToManager = 8,    // "OnEnable"
    kRemoveFromManager = 9, // "OnDisable"
    kRemoveFromManagerInternal = 10, // "OnDisableINTERNAL"
    kCoroutineStart = 11,
    kCoroutineMain = 12,
    kRenderImageFilter = 13,
    kDrawGizmos = 14,
    kGUI = 15,
    kValidateProperties = 16,
    kSerializeNetView = 17,
    kNetworkInstantiate = 18,
    kOnDestroy = 19,
    kAudioFilterRead = 20,
    kDidApplyAnimationProperties = 21,
    kFirstModuleSlot = 22,
    kLastModuleSlot = 28,
    kMessageSlotsStart = 29,
    kScriptMethodNameSlots = 30
};

// A slot's check: given the method found by name, the class and the context
// object, the method to keep or null.
typedef ScriptingMethodPtr (*ScriptMethodCheck)(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);

// Stores a module slot's name and check (animator state-machine callbacks).
void RegisterScriptMethodSlot(int slot, ScriptMethodCheck check, const char* name);
const char* GetScriptMethodSlotName(int slot);

struct MonoScriptCache
{
    std::atomic<int32_t> refCount;
    ScriptingClassPtr klass;
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptType;
    uint64_t key;
    // Whether a registry's entry holds it (set and cleared under the
    // registry's lock): a release made while no manager is reachable must
    // leave such a cache to the registry, which frees it when cleared.
    std::atomic<bool> registered{false};
    // Set under the registry's lock, also by the loading thread resolving a
    // script, and read unlocked when a behaviour joins its managers.
    std::atomic<int32_t> executionOrder;
    // The class's field-transfer programs; released with the cache.
    ScriptCommandCache* scriptCommandCache;
    // Set by the animation module when the cache is built (false without it).
    bool isStateMachineBehaviour;
    bool sharedBetweenAnimators;

    MonoScriptCache();
    MonoScriptCache(const MonoScriptCache&) = delete;
    MonoScriptCache& operator=(const MonoScriptCache&) = delete;

    // Null for slots the table does not have.
    ScriptingMethodPtr GetMethod(int slot) const
    {
        return slot >= 0 && static_cast<size_t>(slot) < methods.size() ? methods[slot] : nullptr;
    }
    ScriptingMethodPtr GetMessageMethod(int messageIndex) const { return GetMethod(kMessageSlotsStart + messageIndex); }
};

// How a cache frees the field-transfer programs it holds; the field
// serialization's own destroy function unless replaced (null restores it).
typedef void (*ScriptCommandCacheRelease)(ScriptCommandCache* commands);
void SetScriptCommandCacheRelease(ScriptCommandCacheRelease release);

// Caches by key. Acquire, retain and release run under one lock: the loading
// thread resolves classes while the main thread creates and destroys
// behaviours.
class MonoScriptCacheRegistry
{
public:
    MonoScriptCacheRegistry();
    ~MonoScriptCacheRegistry();
    MonoScriptCacheRegistry(const MonoScriptCacheRegistry&) = delete;
    MonoScriptCacheRegistry& operator=(const MonoScriptCacheRegistry&) = delete;

    MonoScriptCache* Acquire(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder);
    void Retain(MonoScriptCache* cache);
    // Acquire and Retain as one step: the found cache gains its holder before
    // the lock is left, so a release on another thread cannot free it in
    // between. A cache built meanwhile by another thread is preferred to our
    // own copy, which is freed.
    MonoScriptCache* AcquireAndRetain(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder);
    void Release(MonoScriptCache* cache);
    // The registered cache of the class, or null.
    MonoScriptCache* Find(ScriptingClassPtr klass);
    size_t Size();
    // Empties the registry (teardown): a cache only the registry holds is
    // freed; one that still has holders is freed by its last release.
    void Clear();

private:
    Mutex m_Mutex;
    std::map<uint64_t, MonoScriptCache*> m_Caches;
};

// The registry key of a class.
inline uint64_t MonoScriptCacheKey(ScriptingClassPtr klass) { return ~static_cast<uint64_t>(reinterpret_cast<uintptr_t>(klass)); }

// Builds a cache (one reference) without registering it.
MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder);

// Through the scripting manager's registry. Acquire gives the registered
// cache (taking a non-zero execution order) or a new unregistered one;
// Retain adds a holder and registers the cache when its key has none;
// Release drops a holder and, when only the registry's reference is left,
// erases the entry and frees the cache.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder);
void RetainMonoScriptCache(MonoScriptCache* cache);
void ReleaseMonoScriptCache(MonoScriptCache* cache);
// The two steps of a new holder in one; the form to use where another
// thread may release caches of the same class at the same time.
MonoScriptCache* AcquireAndRetainMonoScriptCache(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder);

inline bool IsValidScriptType(int32_t type) { return type == ScriptTypeMonoBehaviour || type == ScriptTypeScriptableObject; }
core::string GetScriptTypeErrorMessage(int32_t type, const char* className);

// The shared parameter check of slot checks: the method takes exactly count
// parameters, each System.Object or of (or derived from) the expected class.
// Logs the script error and answers false otherwise.
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* classes, int count,
                                 Object* context);
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, Object* context);
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b,
                                 Object* context);
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b,
                                 ScriptingClassPtr c, Object* context);
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b,
                                 ScriptingClassPtr c, ScriptingClassPtr d, Object* context);
