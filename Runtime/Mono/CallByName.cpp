/*
 * Finds script methods by name and calls them on a MonoBehaviour, with no argument or with one.
 * FindMethodByName goes through a cache keyed by class and name, which is created at startup or on
 * first use and emptied on leaving play mode. InvokeMethodOrCoroutineChecked takes a method
 * already found, has InvokeMethodWithArgument check and convert the argument, logs an exception,
 * and offers a non-null result to the coroutine starter. CallMethodByName is the short route for
 * methods without parameters and does not use the cache.
 */
#include "Runtime/Mono/CallByName.h"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Utilities/Word.h"

// The name must not be null, as its length is measured first; FindMethodCached rejects null before
// calling this.
uint32_t HashMethodName(const char* name) { return XXH32(name, strlen(name), kMethodCacheSeed); }

namespace
{
// The method lookup cache: open addressing with triangular probing over a
// power-of-two table. Each entry keeps the name it was made for, so a name
// whose hash equals another's gets an entry of its own instead of the other
// name's method.
class MethodLookupCache
{
public:
    // The two markers share the tag field with real hashes. Tags have their low two bits cleared,
    // while -1 and -2 both have at least one of these bits set, so no hash can be mistaken for a
    // marker.
    enum : int32_t
    {
        kEmpty = -1,
        kDeleted = -2,
        kFirstCapacity = 64
    };

    // Goes through Free so that the name copies are released along with the table.
    ~MethodLookupCache() { Free(); }

    // Reports through the return value whether an entry exists, because the stored method may
    // itself be null: true with a null method means the name is known to have no method.
    bool Find(ScriptingClassPtr klass, const char* name, uint64_t nameHash, ScriptingMethodPtr& method) const
    {
        if (m_Capacity == 0)
            return false;
        const uint32_t hash = EntryHash(klass, nameHash);
        const int32_t tag = static_cast<int32_t>(hash & ~3u);
        const uint32_t mask = m_Capacity - 1;
        // Drops the lowest five bits before masking, so the start position is not taken from the
        // bits the tag loses.
        uint32_t index = (hash >> 5) & mask;
        // Steps grow by one each time: with 64 entries and a start at 62 the path is 62, 63, 1, 4.
        // In a power-of-two table this visits each entry once within m_Capacity steps, which is
        // why the loop stops there.
        for (uint32_t step = 1; step <= m_Capacity; ++step)
        {
            const Entry& e = m_Entries[index];
            // An insertion would have used this empty entry, so the key cannot lie further along
            // the path.
            if (e.tag == kEmpty)
                return false;
            // Cheap comparisons come first; the strings are compared only when tag, class and name
            // hash already agree, and that last test separates names with equal hashes.
            if (e.tag == tag && e.klass == klass && e.nameHash == nameHash && strcmp(e.name, name) == 0)
            {
                method = e.method;
                return true;
            }
            index = (index + step) & mask;
        }
        return false;
    }

    // Expects that Find has just missed for the same key: it does not look for an existing entry,
    // and a repeat would be stored twice.
    void Insert(ScriptingClassPtr klass, const char* name, uint64_t nameHash, ScriptingMethodPtr method)
    {
        // Growing before probing guarantees that Probe finds an empty entry, since its loop has no
        // other end.
        if (m_Capacity == 0 || m_FreeToFill == 0)
            Grow();
        const uint32_t hash = EntryHash(klass, nameHash);
        Entry* slot = Probe(hash);
        // Only filling an empty entry uses up the budget; a reused deleted one was already counted
        // when it was first filled.
        if (slot->tag == kEmpty)
            --m_FreeToFill;
        const size_t length = strlen(name);
        // The entry keeps its own copy, terminator included, because the caller's name may be gone
        // by the next lookup.
        char* copy = static_cast<char*>(VELMO_MALLOC(kMemLazyScriptCache, length + 1));
        memcpy(copy, name, length + 1);
        slot->tag = static_cast<int32_t>(hash & ~3u);
        slot->klass = klass;
        slot->nameHash = nameHash;
        slot->name = copy;
        slot->method = method;
        ++m_Count;
    }

    // Empties the table but keeps its memory, so the next session refills it without growing
    // again. Live entries own their name copy, which has to be freed before the tag is
    // overwritten.
    void Clear()
    {
        for (uint32_t i = 0; i < m_Capacity; ++i)
        {
            Entry& e = m_Entries[i];
            if (e.tag != kEmpty && e.tag != kDeleted)
                VELMO_FREE(kMemLazyScriptCache, e.name);
            e.tag = kEmpty;
            e.name = nullptr;
        }
        m_Count = 0;
        // At most two thirds of the entries may be filled: 42 of 64. The rest stay empty so that
        // probe paths remain short and end.
        m_FreeToFill = m_Capacity * 2 / 3;
    }

    void Free()
    {
        // Clear walks the entries to free the names, so it must run before the table itself is
        // released.
        Clear();
        VELMO_FREE(kMemLazyScriptCache, m_Entries);
        m_Entries = nullptr;
        m_Capacity = 0;
        m_FreeToFill = 0;
    }

    int Count() const { return static_cast<int>(m_Count); }

private:
    struct Entry
    {
        int32_t tag;
        ScriptingClassPtr klass;
        uint64_t nameHash;
        char* name;
        ScriptingMethodPtr method;
    };

    static uint32_t EntryHash(ScriptingClassPtr klass, uint64_t nameHash)
    {
        // Class handle and name hash are packed side by side into 16 bytes without padding, so
        // equal keys give equal hashes. The same name in two classes therefore normally starts at
        // different positions.
        unsigned char key[16];
        const uint64_t handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(klass));
        memcpy(key, &handle, 8);
        memcpy(key + 8, &nameHash, 8);
        return XXH32(key, sizeof(key), kMethodCacheSeed);
    }

    // The first empty entry of the probe path, or the first deleted one met
    // before it.
    Entry* Probe(uint32_t hash)
    {
        const uint32_t mask = m_Capacity - 1;
        uint32_t index = (hash >> 5) & mask;
        Entry* deleted = nullptr;
        for (uint32_t step = 1;; ++step)
        {
            Entry& e = m_Entries[index];
            if (e.tag == kEmpty)
                return deleted ? deleted : &e;
            if (e.tag == kDeleted && !deleted)
                deleted = &e;
            index = (index + step) & mask;
        }
    }

    // Moves to a table of twice the size, or to the first 64 entries, and places the live entries
    // again, since their positions depend on the mask.
    void Grow()
    {
        const uint32_t capacity = m_Capacity ? m_Capacity * 2 : static_cast<uint32_t>(kFirstCapacity);
        Entry* old = m_Entries;
        const uint32_t oldCapacity = m_Capacity;
        m_Entries = static_cast<Entry*>(VELMO_MALLOC(kMemLazyScriptCache, sizeof(Entry) * capacity));
        // Only tag and name need a start value; the other fields are read only in entries whose
        // tag marks them as filled.
        for (uint32_t i = 0; i < capacity; ++i)
        {
            m_Entries[i].tag = kEmpty;
            m_Entries[i].name = nullptr;
        }
        // Must be set before the entries are moved, because Probe takes its mask from m_Capacity
        // and has to work on the new table.
        m_Capacity = capacity;
        for (uint32_t i = 0; i < oldCapacity; ++i)
            if (old[i].tag != kEmpty && old[i].tag != kDeleted)
                *Probe(EntryHash(old[i].klass, old[i].nameHash)) = old[i];
        VELMO_FREE(kMemLazyScriptCache, old);
        // The moved entries count against the new limit: growing from 64 to 128 with 42 entries
        // leaves 85 - 42 = 43 free. Names were moved by pointer, so the old table is freed without
        // freeing them.
        m_FreeToFill = capacity * 2 / 3 - m_Count;
    }

    Entry* m_Entries = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    uint32_t m_FreeToFill = 0;
};

// Created by whichever comes first, InitializeMethodCache or a lookup, so both test it for null.
MethodLookupCache* s_MethodCache = nullptr;

// A plain function with a fixed address, so that the same pointer can be registered and later
// unregistered.
void ClearMethodCacheCallback() { ClearMethodCache(); }

void InitializeMethodCache(void*)
{
    if (!s_MethodCache)
        s_MethodCache = VELMO_NEW(MethodLookupCache, kMemLazyScriptCache);
    GetEngineCallbacks().exitPlayMode.Register(&ClearMethodCacheCallback);
}

void CleanupMethodCacheAtExit(void*)
{
    // The callback is removed before the cache is destroyed, so leaving play mode can no longer
    // reach it.
    GetEngineCallbacks().exitPlayMode.Unregister(&ClearMethodCacheCallback);
    CleanupMethodCache();
}

RegisterRuntimeInitializeAndCleanup s_MethodCacheRegistration(&InitializeMethodCache, &CleanupMethodCacheAtExit);

// Logs an error tied to the object with this instance ID, without a file name; the line number is
// just passed through.
void LogAt(const char* message, int32_t instanceID, int line)
{
    LogMessage(message, 0, "", line, kLogModeError, instanceID, 0, nullptr);
}
} // namespace

// Looks in the cache first and searches the class and its bases only on a miss. Entries hold bare
// class and method pointers, so the cache must be cleared before those can become invalid.
ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name)
{
    if (!klass || !name)
        return nullptr;
    if (!s_MethodCache)
        s_MethodCache = VELMO_NEW(MethodLookupCache, kMemLazyScriptCache);
    const uint64_t nameHash = HashMethodName(name);
    ScriptingMethodPtr method = nullptr;
    if (s_MethodCache->Find(klass, name, nameHash, method))
        return method;
    method = ScriptingFindMethodWithFlagsUpwards(klass, name, kScriptingMethodInstanceOnly);
    // A null result is stored too, so asking again for a method the class does not have costs a
    // cache lookup instead of another walk up the bases.
    s_MethodCache->Insert(klass, name, nameHash, method);
    return method;
}

void ClearMethodCache()
{
    if (s_MethodCache)
        s_MethodCache->Clear();
}

void CleanupMethodCache()
{
    if (!s_MethodCache)
        return;
    VELMO_DELETE(s_MethodCache, kMemLazyScriptCache);
    // Reset so that a later lookup builds a new cache instead of using the destroyed one.
    s_MethodCache = nullptr;
}

int GetMethodCacheEntryCount() { return s_MethodCache ? s_MethodCache->Count() : 0; }

// ---- calls -----------------------------------------------------------------

ScriptingMethodPtr FindMethodByName(MonoBehaviour& behaviour, const char* name)
{
    // Without a script instance there is nothing to call the method on, so no lookup is made and
    // no entry is added.
    if (!behaviour.GetInstance())
        return nullptr;
    return FindMethodCached(behaviour.GetScriptClass(), name);
}

// Returns whether a method was found and called, not whether it succeeded: one that throws still
// gives true, and its exception is logged by the invocation.
bool CallMethodByName(MonoBehaviour& behaviour, const char* name)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (!instance || !name)
        return false;
    // Searched directly because this asks for methods without parameters. The cache key holds no
    // search flags, so sharing it would mix these results with those of FindMethodCached.
    ScriptingMethodPtr method = ScriptingFindMethodWithFlagsUpwards(behaviour.GetScriptClass(), name, kScriptingMethodNoParameters);
    if (!method)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.logContext = behaviour.GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}

namespace
{
// A range test, so it relies on the codes between boolean and the 64-bit float being consecutive
// and all primitive.
bool IsPrimitiveCode(int code) { return code >= kXentraTypeBoolean && code <= kXentraTypeR8; }

// Boxes the numeric value of a boxed int, float or double as the target
// primitive; null for any other pair.
ScriptingObjectPtr ConvertNumber(ScriptingObjectPtr argument, int from, int to)
{
    // Goes through double, which holds each 32-bit integer and each float exactly, so widening
    // loses nothing.
    const void* value = ScriptingObjectUnbox(argument);
    double number;
    if (from == kXentraTypeI4)
        number = *static_cast<const int32_t*>(value);
    else if (from == kXentraTypeR4)
        number = *static_cast<const float*>(value);
    else if (from == kXentraTypeR8)
        number = *static_cast<const double*>(value);
    else
        return nullptr;
    const XentraCoreClasses& core = xentra_core_classes();
    if (to == kXentraTypeR8 && (from == kXentraTypeR4 || from == kXentraTypeI4))
        return xentra_value_box(core.doubleClass, &number);
    if (to == kXentraTypeR4 && (from == kXentraTypeR8 || from == kXentraTypeI4))
    {
        float f = static_cast<float>(number);
        return xentra_value_box(core.single, &f);
    }
    // The limits are tested before the cast, since converting an out-of-range double to an integer
    // is undefined in C++. So 3.9 gives 3, -3.9 gives -3, 3e9 gives INT32_MAX, and NaN fails both
    // comparisons and gives 0.
    if (to == kXentraTypeI4 && (from == kXentraTypeR8 || from == kXentraTypeR4))
    {
        // Truncated toward zero; values outside the int range saturate.
        int32_t i = number >= 2147483647.0 ? INT32_MAX : number <= -2147483648.0 ? INT32_MIN : number != number ? 0 : static_cast<int32_t>(number);
        return xentra_value_box(core.int32, &i);
    }
    return nullptr;
}

// Adds the argument converted to the parameter; false when it cannot be
// passed directly.
bool AddConvertedArgument(ScriptingInvocation& invocation, ScriptingTypePtr parameter, ScriptingObjectPtr argument,
                          ScriptingObjectPtr& keepAlive)
{
    const int p = ScriptingTypeGetTypeCode(parameter);
    ScriptingClassPtr parameterClass = ScriptingClassFromType(parameter);
    ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
    const int c = ScriptingTypeGetTypeCode(ScriptingClassGetType(argumentClass));
    if (IsPrimitiveCode(p))
    {
        // Equal codes need no conversion; the value inside the argument's own box is passed.
        if (c == p)
            return invocation.AddStruct(ScriptingObjectUnbox(argument));
        // The new box is stored in the caller's variable so that it stays referenced until the
        // invocation has run. Pairs that ConvertNumber does not handle, such as a boolean for an
        // int, end in false.
        keepAlive = ConvertNumber(argument, c, p);
        return keepAlive && invocation.AddStruct(ScriptingObjectUnbox(keepAlive));
    }
    switch (p)
    {
        case kXentraTypeString:
            return c == kXentraTypeString && invocation.AddObject(argument);
        case kXentraTypeObject:
            return invocation.AddObject(argument);
        case kXentraTypeValueType:
            // Structs must match exactly, since there is no conversion between value types here.
            return argumentClass == parameterClass && invocation.AddStruct(ScriptingObjectUnbox(argument));
        case kXentraTypeClass:
            return ScriptingClassIsSubclassOf(argumentClass, parameterClass) && invocation.AddObject(argument);
        default:
            return false;
    }
}
} // namespace

// Calls the method with at most one argument. A null result with *exception null can mean a method
// without a result, a method that returned null, or a call refused with a logged error.
ScriptingObjectPtr InvokeMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                            ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    const char* methodName = ScriptingMethodGetName(method);
    // A null argument counts as no argument, so a method that takes a parameter cannot be given
    // null this way. In the opposite case, an argument for a method without parameters, the
    // argument is silently dropped.
    if (parameterCount > 0 && !argument)
    {
        core::string text = FormatString("Failed to call function %s of class %s\n", methodName, behaviour.GetScriptClassNameForMessages().c_str());
        text += FormatString("Calling function %s with no parameters but the function requires %d.", methodName, parameterCount);
        LogAt(text.c_str(), behaviour.GetInstanceID(), 793);
        return nullptr;
    }
    if (parameterCount > 1)
    {
        core::string text = FormatString("Failed to call function %s of class %s\n", methodName, behaviour.GetScriptClassNameForMessages().c_str());
        text += FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName, parameterCount);
        LogAt(text.c_str(), behaviour.GetInstanceID(), 799);
        return nullptr;
    }

    ScriptingInvocation invocation(instance, method);
    invocation.logContext = behaviour.GetInstanceID();
    // The exception is handed back to the caller, who logs it; logging it here as well would
    // report it twice.
    invocation.logException = false;
    // Declared beside the invocation so that a converted box stays referenced through the Invoke
    // below.
    ScriptingObjectPtr converted = nullptr;
    if (parameterCount == 1 && !AddConvertedArgument(invocation, ScriptingMethodGetParameterType(method, 0), argument, converted))
    {
        // Resolved and converted by reflection on the managed side.
        ScriptingMethodPtr invokeMember = GetCoreModuleScriptingClasses()->setupCoroutine_InvokeMember;
        if (!invokeMember)
        {
            LogAt(FormatString("Failed to call function %s of class %s\n", methodName, behaviour.GetScriptClassNameForMessages().c_str()).c_str(),
                  behaviour.GetInstanceID(), 799);
            return nullptr;
        }
        // The helper is called without an instance of its own, so the target goes in as the first
        // argument, followed by the method name and the original, unconverted argument. The order
        // has to match the managed method.
        ScriptingInvocation byReflection(invokeMember);
        byReflection.AddObject(instance);
        byReflection.AddString(methodName);
        byReflection.AddObject(argument);
        byReflection.logContext = behaviour.GetInstanceID();
        byReflection.logException = false;
        return byReflection.Invoke(exception);
    }
    return invocation.Invoke(exception);
}

Coroutine* InvokeMethodOrCoroutineChecked(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    // Taken before the call, which may destroy the behaviour: the instance
    // is managed memory and outlives it, its native pointer cleared.
    const int32_t instanceID = behaviour.GetInstanceID();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeMethodWithArgument(behaviour, method, argument, &exception);
    if (exception)
    {
        // Uses the ID saved before the call, since the behaviour may no longer exist at this
        // point.
        LogManagedException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    // Without a result there is nothing to run as a coroutine. The instance is tested before the
    // behaviour is used again, because the method may have destroyed its own object.
    if (!result || !MonoBehaviour::IsWrapperAlive(instance))
        return nullptr;
    return StartCoroutineFromResult(behaviour, method, result);
}
