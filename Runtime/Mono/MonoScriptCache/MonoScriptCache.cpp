/*
 * Resolves a managed script class into a reference-counted cache: it classifies the class, looks
 * its methods up by name and stores those that pass their slot's or message's parameter rules.
 * Acquire calls find the class's registered cache or build a new one, and a build ends by letting
 * engine callbacks add to the result. A new cache starts with one reference, which passes to the
 * registry when the cache is registered; holders add theirs through the retain calls. The registry
 * map is guarded by its mutex, but builds run outside it, so two threads may build the same class
 * and the code settles which copy stays. The free functions at the end go through the scripting
 * manager's registry and fall back to plain counting when no manager exists.
 */
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kSourceFile[] = "Runtime/Mono/MonoScriptCache";
const int kScriptErrorMode = kLogModeErrorLevel3;

// These values are passed as the line argument of the log calls, so they identify the kind of
// fault and do not follow the position of the code that logs it.
enum
{
    kLineCheckParameterCount = 89,
    kLineCheckParameterType = 118,
    kLineMessageTooManyParameters = 177,
    kLineMessageNoParameterAllowed = 186,
    kLineMessageWrongParameterType = 243,
    kLineDeprecatedMessage = 375,
    kLineSlotHasParameters = 462,
    kLineSlotIsCoroutine = 472
};

// Indexed by slot. A null entry means the slot follows the default rules in ApplyFixedSlotRules.
ScriptMethodCheck s_SlotChecks[kScriptMethodNameSlots];
ScriptCommandCacheRelease s_CommandCacheRelease = &DestroyScriptCommandCache;

ScriptingMethodPtr CheckRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);
ScriptingMethodPtr CheckSerializeNetworkView(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);
ScriptingMethodPtr CheckNetworkInstantiate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);
ScriptingMethodPtr CheckAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context);

// The position is the slot number, so the order must match ScriptMethodSlot. "Start" and "Main"
// appear twice, at 5 and 6 and again at 11 and 12, because one method name feeds both a plain and
// a coroutine slot. A null name makes the build skip the slot.
const char* s_SlotNames[kScriptMethodNameSlots] = {
    "Update", "LateUpdate", "FixedUpdate", "Awake", "__internalAwake", "Start", "Main", "OnRenderObject", "OnEnable", "OnDisable",
    "OnDisableINTERNAL", "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI", "OnValidate", "OnSerializeNetworkView",
    "OnNetworkInstantiate", "OnDestroy", "OnAudioFilterRead", "OnDidApplyAnimationProperties", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr};

// Fills the table during static initialisation. It writes only slots 13, 17, 18 and 20, so a
// module check stored in slots 22 to 28 is left alone whichever runs first.
struct BuiltinChecks
{
    BuiltinChecks()
    {
        s_SlotChecks[kRenderImageFilter] = &CheckRenderImage;
        s_SlotChecks[kSerializeNetView] = &CheckSerializeNetworkView;
        s_SlotChecks[kNetworkInstantiate] = &CheckNetworkInstantiate;
        s_SlotChecks[kAudioFilterRead] = &CheckAudioFilterRead;
    }
} s_BuiltinChecks;

int ContextInstanceID(Object* context) { return context ? context->GetInstanceID() : 0; }

// The object a cache build logs its faults with, for as long as it lives: a
// log callback may destroy it at any fault, and the build then goes on
// without a context. One the loader is still making may not be destroyed.
class BuildContext
{
public:
    explicit BuildContext(Object* context) : m_Object(context), m_Watch(context) {}
    // Ask again before each log and do not keep the pointer: an earlier log may have ended the
    // object's life. Once the object is gone the answer stays null.
    Object* Get()
    {
        if (m_Object && !m_Watch.IsAlive())
            m_Object = nullptr;
        return m_Object;
    }

private:
    Object* m_Object;
    ObjectLifetimeWatch m_Watch;
};

int ManagerInstanceID()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->GetInstanceID() : 0;
}

void LogScriptError(const core::string& text, int line, Object* context)
{
    LogMessage(text.c_str(), 0, kSourceFile, line, kScriptErrorMode, ContextInstanceID(context), ManagerInstanceID(), nullptr);
}

const char* ClassName(ScriptingClassPtr klass) { return klass ? ScriptingClassGetName(klass) : "Unknown"; }

// Null when the core library image is not available, so callers have to cope with a missing class.
ScriptingClassPtr CorlibClass(const char* nameSpace, const char* name)
{
    ScriptingImagePtr corlib = ScriptingGetCorlibImage();
    return corlib ? ScriptingClassFromName(corlib, nameSpace, name) : nullptr;
}

ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int index)
{
    ScriptingTypePtr type = ScriptingMethodGetParameterType(method, index);
    return type ? ScriptingClassFromType(type) : nullptr;
}

// The return type must be exactly System.Collections.IEnumerator; a class that merely implements
// it does not count as a coroutine here.
bool ReturnsEnumerator(ScriptingMethodPtr method)
{
    ScriptingTypePtr type = ScriptingMethodGetReturnType(method);
    ScriptingClassPtr enumerator = CorlibClass("System.Collections", "IEnumerator");
    return type && enumerator && ScriptingClassFromType(type) == enumerator;
}

ScriptingMethodPtr CheckRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    ScriptingClassPtr renderTexture = GetCoreModuleScriptingClasses()->renderTexture;
    return CheckScriptMethodParameters(method, klass, renderTexture, renderTexture, context) ? method : nullptr;
}

// Two signatures are valid: the stream alone, or the stream and the message info. Any count other
// than 1 goes to the two-parameter check, so a method with 0 or 3 parameters is reported as
// needing exactly 2.
ScriptingMethodPtr CheckSerializeNetworkView(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    bool ok = ScriptingMethodGetParameterCount(method) == 1
                  ? CheckScriptMethodParameters(method, klass, core->bitStream, context)
                  : CheckScriptMethodParameters(method, klass, core->bitStream, core->networkMessageInfo, context);
    return ok ? method : nullptr;
}

ScriptingMethodPtr CheckNetworkInstantiate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    return CheckScriptMethodParameters(method, klass, GetCoreModuleScriptingClasses()->networkMessageInfo, context) ? method : nullptr;
}

// Expects a float array of rank 1 and an int. If a core class can't be found, its entry is null
// and the shared check then takes only a System.Object parameter in that place.
ScriptingMethodPtr CheckAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    ScriptingClassPtr single = CorlibClass("System", "Single");
    ScriptingClassPtr singleArray = single ? ScriptingClassGetArrayClass(single, 1) : nullptr;
    return CheckScriptMethodParameters(method, klass, singleArray, CorlibClass("System", "Int32"), context) ? method : nullptr;
}

// Compares the characters; the default order for const char* would compare addresses, and a lookup
// with a slot's own string would miss the method.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
// The keys are the runtime's own name pointers, not copies, so the map is meant to live only as
// long as one build.
typedef std::map<const char*, ScriptingMethodPtr, NameLess> MethodsByName;

// The instance methods of the class and its bases up to and including the
// managed Object; the most derived declaration of a name wins.
void CollectMethodsByName(ScriptingClassPtr klass, MethodsByName& out)
{
    ScriptingClassPtr stop = GetCoreModuleScriptingClasses()->object;
    dynamic_array<ScriptingMethodPtr> collected(kMemTempAlloc);
    for (ScriptingClassPtr current = klass; current; current = ScriptingClassGetParent(current))
    {
        ScriptingClassGetMethods(current, collected);
        if (current == stop)
            break;
    }
    // The list runs from the class to its bases, so walking it backwards writes base methods first
    // and lets derived ones overwrite them. If Base and Derived both declare Update, Base's goes
    // in first and Derived's replaces it. Static methods are skipped, so a static method in a
    // derived class does not hide an instance method of the same name in a base.
    for (size_t i = collected.size(); i-- > 0;)
    {
        ScriptingMethodPtr method = collected[i];
        if (ScriptingMethodIsInstance(method))
            out[ScriptingMethodGetName(method)] = method;
    }
}

ScriptingMethodPtr FindByName(const MethodsByName& methods, const char* name)
{
    MethodsByName::const_iterator it = methods.find(name);
    return it == methods.end() ? nullptr : it->second;
}

// Decides whether a method found by name may fill a fixed slot. A registered check decides alone;
// the rules on parameters and coroutines below apply only to slots without one.
ScriptingMethodPtr ApplyFixedSlotRules(int slot, ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    if (s_SlotChecks[slot])
        return s_SlotChecks[slot](method, klass, context);
    const char* name = s_SlotNames[slot];
    if (ScriptingMethodGetParameterCount(method) != 0)
    {
        LogScriptError(FormatString("Script error (%s): %s() can not take parameters.", ClassName(klass), name), kLineSlotHasParameters,
                       context);
        return nullptr;
    }
    if (!ReturnsEnumerator(method))
        return method;
    // Start and Main that return an enumerator are left out of the plain slot without an error,
    // because the coroutine slot takes them. So "IEnumerator Start()" fills slot 11 only, while
    // "void Start()" fills both 5 and 11.
    if (slot == kStart || slot == kMain)
        return nullptr;
    if (slot == kCoroutineStart || slot == kCoroutineMain)
        return method;
    LogScriptError(FormatString("Script error (%s): %s() can not be a coroutine.", ClassName(klass), name), kLineSlotIsCoroutine, context);
    return nullptr;
}

// The native type a managed class stands for: its own or that of its
// nearest base that has one.
const TypeRecord* NearestNativeType(ScriptingManager& manager, ScriptingClassPtr klass)
{
    for (ScriptingClassPtr current = klass; current; current = ScriptingClassGetParent(current))
        if (const TypeRecord* type = manager.GetNativeTypeForClass(current))
            return type;
    return nullptr;
}

// Tries the accepted forms in turn: the named script class, System.Object, a match on native
// types, and last the pseudo type that takes any class.
bool AcceptsMessageParameter(const MessageIdentifier& message, ScriptingClassPtr parameter)
{
    if (!parameter)
        return false;
    // Pointer equality: a class derived from the named one does not match here.
    if (message.scriptParameterClass && parameter == ScriptingClassFromAssembly("VelmoEngine.dll", "VelmoEngine", message.scriptParameterClass))
        return true;
    if (parameter == CorlibClass("System", "Object"))
        return true;
    const TypeRecord* expected = message.parameterType;
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (expected && manager)
    {
        // Types of size 0 have to match the parameter's own native type exactly; base classes are
        // not searched.
        if (expected->size == 0 && manager->GetNativeTypeForClass(parameter) == expected)
            return true;
        if (expected->size != 0)
        {
            // The parameter may be more general than what the message sends. If the message sends
            // type B and B derives from A, a method taking A's class is accepted, since every B is
            // an A.
            const TypeRecord* native = NearestNativeType(*manager, parameter);
            if (native && expected->IsDerivedFrom(native))
                return true;
        }
    }
    return expected && expected->GetPersistentTypeID() == kPseudoTypeMonoObject;
}

// Gives the method back if the message may call it, otherwise logs one error and answers null,
// which leaves the message's slot empty. A method without parameters passes for any message, even
// one that carries a value.
ScriptingMethodPtr ApplyMessageRules(const MessageIdentifier& message, ScriptingMethodPtr method, Object* context)
{
    int parameters = ScriptingMethodGetParameterCount(method);
    const char* rule = nullptr;
    int line = 0;
    // Declared outside the branches because rule may point into its buffer until the error has
    // been logged.
    core::string typeRule(kMemTempAlloc);
    if (parameters == 0)
        return method;
    if (parameters > 1)
    {
        rule = "The message must have 0 or 1 parameters.\n";
        line = kLineMessageTooManyParameters;
    }
    else if (!message.parameterType && !message.scriptParameterClass)
    {
        rule = "The message may not have any parameters.\n";
        line = kLineMessageNoParameterAllowed;
    }
    else if (AcceptsMessageParameter(message, ParameterClass(method, 0)))
        return method;
    else
    {
        // One of the two is set here, since the branch before has taken the case where both are
        // null.
        const char* typeName = message.scriptParameterClass ? message.scriptParameterClass : message.parameterType->GetName();
        typeRule = FormatString("This message parameter has to be of type: %s\n", typeName);
        rule = typeRule.c_str();
        line = kLineMessageWrongParameterType;
    }
    LogScriptError(FormatString("Script error: %s\n%sThe message will be ignored.", message.name, rule), line, context);
    return nullptr;
}

void ResolveMessages(MonoScriptCache& cache, const MethodsByName& methods, BuildContext& context)
{
    const dynamic_array<MessageIdentifier*>& messages = GetMessageIdentifiers();
    for (size_t position = 0; position < messages.size(); ++position)
    {
        const MessageIdentifier& message = *messages[position];
        // A message without an index of its own uses its place in the list. Index 3 lands in slot
        // 29 + 3 = 32.
        size_t index = message.messageIndex >= 0 ? static_cast<size_t>(message.messageIndex) : position;
        // The table has one slot per listed message after the fixed ones. With 10 messages it
        // holds 39 slots, so index 10 would be slot 39, past the end, and the message is skipped.
        if ((message.options & MessageIdentifier::kSendToScripts) == 0 || kMessageSlotsStart + index >= cache.methods.size())
            continue;
        ScriptingMethodPtr method = FindByName(methods, message.name);
        if (!method)
            continue;
        // The warning does not disable the message: the method still goes through the rules and
        // into its slot below.
        if (strcmp(message.name, "OnLevelWasLoaded") == 0)
        {
            core::string text = FormatString("%s was found on %s\n%s", message.name, ClassName(cache.klass),
                                             "This message has been deprecated and will be removed in a later version of Velmo.\n"
                                             "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene "
                                             "loading has completed");
            LogMessage(text.c_str(), 0, "", kLineDeprecatedMessage, kLogModeWarning, ContextInstanceID(context.Get()), ManagerInstanceID(),
                       nullptr);
        }
        cache.methods[kMessageSlotsStart + index] = ApplyMessageRules(message, method, context.Get());
    }
}

// Asks managed code for the order declared on the class; 0 when the helper method is not
// available. As this runs managed code, it must not be reached with the registry's lock held.
int32_t DefaultExecutionOrder(ScriptingClassPtr klass)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->attributeHelperEngine_GetDefaultExecutionOrderFor;
    if (!method)
        return 0;
    ScriptingInvocation invocation(method);
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)));
    return invocation.InvokeInt();
}

void FreeMonoScriptCache(MonoScriptCache* cache)
{
    if (cache->scriptCommandCache && s_CommandCacheRelease)
        s_CommandCacheRelease(cache->scriptCommandCache);
    cache->scriptCommandCache = nullptr;
    VELMO_DELETE(cache, kMemScriptManager);
}

// Drops one reference; frees the cache at zero. Answers the count left.
int32_t DropReference(MonoScriptCache* cache)
{
    int32_t left = cache->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        FreeMonoScriptCache(cache);
    return left;
}
} // namespace

// Stores the name pointer without copying, so the string must outlive later builds. A null check
// leaves the slot to the default rules. Caches built before the call keep the tables they have, so
// modules need to register before their classes are resolved.
void RegisterScriptMethodSlot(int slot, ScriptMethodCheck check, const char* name)
{
    if (slot < kFirstModuleSlot || slot > kLastModuleSlot)
    {
        ErrorString(FormatString("Script method slot %d can not be registered by a module", slot).c_str());
        return;
    }
    s_SlotNames[slot] = name;
    s_SlotChecks[slot] = check;
}

const char* GetScriptMethodSlotName(int slot) { return slot >= 0 && slot < kScriptMethodNameSlots ? s_SlotNames[slot] : nullptr; }

// The function may run while the registry's lock is held, because Release, AcquireAndRetain and
// Clear free caches under it. It should not call back into the registry.
void SetScriptCommandCacheRelease(ScriptCommandCacheRelease release)
{
    s_CommandCacheRelease = release ? release : &DestroyScriptCommandCache;
}

// The first reference belongs to the cache itself until the registry takes it over, so a count of
// 2 means one holder.
MonoScriptCache::MonoScriptCache()
    : refCount(1), klass(nullptr), methods(kMemDynamicArray), scriptType(ScriptTypeNotInitialized), key(0), executionOrder(0),
      scriptCommandCache(nullptr), isStateMachineBehaviour(false), sharedBetweenAnimators(false)
{
}

namespace
{
// Each early return leaves the method table empty, and GetMethod then answers null for every slot.
// The order of the tests decides the type reported: a class both abstract and generic is reported
// as abstract.
MonoScriptCache* BuildMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder)
{
    MonoScriptCache* cache = VELMO_NEW(MonoScriptCache, kMemScriptManager);
    cache->klass = klass;
    cache->key = MonoScriptCacheKey(klass);
    cache->executionOrder = executionOrder;
    // A null class still gets a real cache. Its key is the complement of 0, all bits set, so all
    // missing scripts can share one registry entry.
    if (!klass)
    {
        cache->scriptType = ScriptTypeMissing;
        return cache;
    }
    // Interfaces count as abstract whether or not the runtime flags them so.
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
    {
        cache->scriptType = ScriptTypeAbstract;
        return cache;
    }
    if (ScriptingClassIsGenericTypeDefinition(klass) || ScriptingClassIsGenericInstance(klass))
    {
        cache->scriptType = ScriptTypeGeneric;
        return cache;
    }
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (core->monoBehaviour && ScriptingClassIsSubclassOf(klass, core->monoBehaviour))
        cache->scriptType = ScriptTypeMonoBehaviour;
    else if (core->scriptableObject && ScriptingClassIsSubclassOf(klass, core->scriptableObject))
        cache->scriptType = ScriptTypeScriptableObject;
    else
    {
        cache->scriptType = ScriptTypeNotDerived;
        return cache;
    }

    // Sized before any lookup, because ResolveMessages uses the size as its bound. New entries are
    // null, which stands for a method not found or refused.
    cache->methods.resize_initialized(kMessageSlotsStart + GetMessageIdentifiers().size(), nullptr);
    MethodsByName methods;
    CollectMethodsByName(klass, methods);
    BuildContext logContext(context);
    for (int slot = 0; slot < kMessageSlotsStart; ++slot)
    {
        if (!s_SlotNames[slot])
            continue;
        if (ScriptingMethodPtr method = FindByName(methods, s_SlotNames[slot]))
            cache->methods[slot] = ApplyFixedSlotRules(slot, method, klass, logContext.Get());
    }
    ResolveMessages(*cache, methods, logContext);
    // 0 stands for "not set", so an order given by the caller wins and an explicit 0 can't be told
    // apart from none. This step is reached only for the two valid script types.
    if (cache->executionOrder == 0)
        cache->executionOrder = DefaultExecutionOrder(klass);
    return cache;
}
}

MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, Object* context, int32_t executionOrder)
{
    MonoScriptCache* cache = BuildMonoScriptCache(klass, context, executionOrder);
    // Modules add their own flags to every cache built.
    GetEngineCallbacks().scriptClassCacheBuilt.Invoke(cache);
    return cache;
}

MonoScriptCacheRegistry::MonoScriptCacheRegistry() {}

MonoScriptCacheRegistry::~MonoScriptCacheRegistry() { Clear(); }

// Adds no reference. The caller has to retain the result, and until then a release on another
// thread may free a registered cache; AcquireAndRetain closes that gap.
MonoScriptCache* MonoScriptCacheRegistry::Acquire(ScriptingClassPtr klass, bool /*isEditorScript*/, Object* context, int32_t executionOrder)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        std::map<uint64_t, MonoScriptCache*>::iterator it = m_Caches.find(MonoScriptCacheKey(klass));
        if (it != m_Caches.end() && it->second)
        {
            // 0 leaves the stored order as it is; any other value replaces it for every holder of
            // the shared cache.
            if (executionOrder != 0)
                it->second->executionOrder = executionOrder;
            return it->second;
        }
    }
    // Built outside the lock: building calls managed code and logs.
    return CreateMonoScriptCache(klass, context, executionOrder);
}

// For a fresh cache the count goes from 1 to 2: the first reference becomes the registry's and the
// second is the holder's. If another cache already has the key, that entry stays and this cache
// lives on unregistered.
void MonoScriptCacheRegistry::Retain(MonoScriptCache* cache)
{
    if (!cache)
        return;
    Mutex::AutoLock lock(m_Mutex);
    cache->refCount.fetch_add(1, std::memory_order_acq_rel);
    MonoScriptCache*& entry = m_Caches[cache->key];
    if (!entry)
    {
        entry = cache;
        cache->registered = true;
    }
}

// With one holder a registered cache goes from 2 to 1, and the lower part then erases the entry
// and frees it. With two holders it goes from 3 to 2 and stays. Pass only a cache that was
// retained, once for each retain.
void MonoScriptCacheRegistry::Release(MonoScriptCache* cache)
{
    if (!cache)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // Key and registration are read before the drop, since the record may be gone after it.
    uint64_t key = cache->key;
    std::map<uint64_t, MonoScriptCache*>::iterator it = m_Caches.find(key);
    const bool wasRegistered = it != m_Caches.end() && it->second == cache;
    int32_t left = DropReference(cache);
    if (left == 0)
    {
        // A freed record must not stay reachable through the registry.
        if (wasRegistered)
            m_Caches.erase(it);
        return;
    }
    bool registered = it != m_Caches.end() && it->second == cache;
    // A cache built beside the registered one of its class (acquired before
    // that one was retained) never gets an entry: once only its own first
    // reference is left, nobody can reach it any more.
    if (!registered && left == 1)
        DropReference(cache);
    // The entry may be a different cache of the same class when an unregistered copy was released.
    // It is judged by its own count and stays while that is above 1.
    if (it == m_Caches.end() || !it->second || it->second->refCount.load(std::memory_order_acquire) > 1)
        return;
    MonoScriptCache* entry = it->second;
    m_Caches.erase(it);
    // Cleared first because the drop takes the count from 1 to 0 and frees the record.
    entry->registered = false;
    DropReference(entry);
}

MonoScriptCache* MonoScriptCacheRegistry::AcquireAndRetain(ScriptingClassPtr klass, bool /*isEditorScript*/, Object* context,
                                                           int32_t executionOrder)
{
    const uint64_t key = MonoScriptCacheKey(klass);
    {
        Mutex::AutoLock lock(m_Mutex);
        std::map<uint64_t, MonoScriptCache*>::iterator it = m_Caches.find(key);
        if (it != m_Caches.end() && it->second)
        {
            if (executionOrder != 0)
                it->second->executionOrder = executionOrder;
            it->second->refCount.fetch_add(1, std::memory_order_acq_rel);
            return it->second;
        }
    }
    // The lock is not held here, so another thread may register the class meanwhile; the map is
    // therefore looked up again below.
    MonoScriptCache* built = CreateMonoScriptCache(klass, context, executionOrder);
    Mutex::AutoLock lock(m_Mutex);
    MonoScriptCache*& entry = m_Caches[key];
    if (entry)
    {
        // Our copy lost the race. It has only its first reference, so this frees it at once and
        // the caller gets the registered cache.
        DropReference(built);
        if (executionOrder != 0)
            entry->executionOrder = executionOrder;
    }
    else
    {
        entry = built;
        entry->registered = true;
    }
    // Still under the lock. A newly entered cache goes from 1 to 2, one reference for the registry
    // and one for the caller.
    entry->refCount.fetch_add(1, std::memory_order_acq_rel);
    return entry;
}

// Adds no reference, so the pointer is good only while something else holds the cache.
MonoScriptCache* MonoScriptCacheRegistry::Find(ScriptingClassPtr klass)
{
    Mutex::AutoLock lock(m_Mutex);
    std::map<uint64_t, MonoScriptCache*>::iterator it = m_Caches.find(MonoScriptCacheKey(klass));
    return it == m_Caches.end() ? nullptr : it->second;
}

size_t MonoScriptCacheRegistry::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Caches.size();
}

void MonoScriptCacheRegistry::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    std::map<uint64_t, MonoScriptCache*> caches;
    // The map is emptied before any cache is freed, so no entry can lead to a freed record.
    caches.swap(m_Caches);
    // A cache that still has holders keeps the registry's reference as its
    // own, like a cache that was never registered: the release that leaves
    // only that reference frees it. Dropping it here would let the first of
    // two remaining holders free the cache under the second.
    for (auto& entry : caches)
    {
        if (!entry.second)
            continue;
        // Lets a later release without a manager free the cache itself, as no registry will do it
        // any more. With two holders the count is 3 here; their releases bring it to 2 and then 1,
        // and the last one drops the remaining reference.
        entry.second->registered = false;
        if (entry.second->refCount.load(std::memory_order_acquire) <= 1)
            DropReference(entry.second);
    }
}

// Without a manager there is nothing to share through, so each call builds a new, unregistered
// cache.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (!manager)
        return CreateMonoScriptCache(klass, context, executionOrder);
    return manager->GetScriptCaches().Acquire(klass, isEditorScript, context, executionOrder);
}

MonoScriptCache* AcquireAndRetainMonoScriptCache(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (!manager)
    {
        MonoScriptCache* cache = CreateMonoScriptCache(klass, context, executionOrder);
        // Raised to 2, the count of any unregistered cache with one holder, so that the matching
        // release brings it to 1 and then frees it.
        cache->refCount.fetch_add(1, std::memory_order_acq_rel);
        return cache;
    }
    return manager->GetScriptCaches().AcquireAndRetain(klass, isEditorScript, context, executionOrder);
}

void RetainMonoScriptCache(MonoScriptCache* cache)
{
    if (!cache)
        return;
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->GetScriptCaches().Retain(cache);
    else
        cache->refCount.fetch_add(1, std::memory_order_acq_rel);
}

void ReleaseMonoScriptCache(MonoScriptCache* cache)
{
    if (!cache)
        return;
    // The flag is read only after the count came back as 1, so a record freed by the first drop is
    // not touched. A registered cache is left at 1 for its registry to free.
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->GetScriptCaches().Release(cache);
    else if (DropReference(cache) == 1 && !cache->registered)
        DropReference(cache); // only the unregistered record's own reference was left
}

// The two valid script types, and any unknown value, give an empty string. A null or empty class
// name is shown as "Unknown".
core::string GetScriptTypeErrorMessage(int32_t type, const char* className)
{
    const char* name = className && *className ? className : "Unknown";
    switch (type)
    {
        case ScriptTypeNotInitialized: return FormatString("The class named '%s' is not yet initialized!", name);
        case ScriptTypeNotDerived: return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case ScriptTypeClassDoesNotExist: return FormatString("The class named '%s' does not exist!", name);
        case ScriptTypeAbstract: return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
        case ScriptTypeInterface: return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
        case ScriptTypeGeneric: return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case ScriptTypeMissing: return core::string("The referenced script on this Behaviour is missing!");
        default: return core::string();
    }
}

// Checks the count first, so the loop asks only for parameters that exist, then stops at the first
// parameter that does not fit. Either failure logs one error, and the second one names all the
// expected classes, not just the one that failed.
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* classes, int count,
                                 Object* context)
{
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetParameterCount(method) != count)
    {
        core::string head = FormatString("Script error (%s): %s.\n", ClassName(klass), methodName);
        LogScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count, "The function will be ignored."),
                       kLineCheckParameterCount, context);
        return false;
    }
    ScriptingClassPtr systemObject = CorlibClass("System", "Object");
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(method, i);
        // The null test keeps an unresolved parameter from matching a System.Object class that
        // could not be found either. A null expected class leaves System.Object as the only type
        // accepted in that place.
        if (parameter && (parameter == systemObject || (classes[i] && ScriptingClassIsSubclassOf(parameter, classes[i]))))
            continue;
        core::string text = FormatString("Script error(%s): %s.\n", ClassName(klass), methodName);
        text += "The function parameters have to be of type: ";
        for (int c = 0; c < count; ++c)
        {
            if (c > 0)
                text += " and ";
            text += ClassName(classes[c]);
        }
        text += ".\nThe function will be ignored.";
        LogScriptError(text, kLineCheckParameterType, context);
        return false;
    }
    return true;
}

// The fixed-count forms put their classes in parameter order into a local array, which the shared
// check reads only during the call.
bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, Object* context)
{
    return CheckScriptMethodParameters(method, klass, &a, 1, context);
}

bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b,
                                 Object* context)
{
    const ScriptingClassPtr classes[] = {a, b};
    return CheckScriptMethodParameters(method, klass, classes, 2, context);
}

bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b,
                                 ScriptingClassPtr c, Object* context)
{
    const ScriptingClassPtr classes[] = {a, b, c};
    return CheckScriptMethodParameters(method, klass, classes, 3, context);
}

bool CheckScriptMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b,
                                 ScriptingClassPtr c, ScriptingClassPtr d, Object* context)
{
    const ScriptingClassPtr classes[] = {a, b, c, d};
    return CheckScriptMethodParameters(method, klass, classes, 4, context);
}
