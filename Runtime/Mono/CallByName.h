#pragma once
// Calling script methods by name: the process-wide method lookup cache, the
// lookups of a behaviour's methods, and calls with zero or one argument of a
// loosely matching type that start a coroutine when the method returns an
// enumerator.

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class MonoBehaviour;
struct Coroutine;

// The seed of the name hashes of the method lookup cache.
enum : uint32_t { kMethodCacheSeed = 0x8f37154bu };
uint32_t HashMethodName(const char* name);

// The instance method of the name in the class or its bases (any parameter
// count), answered from the cache after the first lookup (misses included).
// Entries are keyed by class and name hash and hold the name, so that two
// names of equal hash never share an entry.
ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name);
// Empties the cache (the engine callback registered at start-up calls it).
void ClearMethodCache();
// Frees the cache (shutdown).
void CleanupMethodCache();
int GetMethodCacheEntryCount();

// An instance method of the behaviour's script class or its bases; null
// without an instance.
ScriptingMethodPtr FindMethodByName(MonoBehaviour& behaviour, const char* name);
// The first parameterless method of the name (static or instance); false
// when there is none, else invoked and true.
bool CallMethodByName(MonoBehaviour& behaviour, const char* name);
// Invokes the method on the behaviour's instance with the argument converted
// to its one parameter; the exception goes to the caller, not to the log.
ScriptingObjectPtr InvokeMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                            ScriptingExceptionPtr* exception);
// Invokes; a returned enumerator becomes a coroutine; an exception is logged
// against the behaviour.
Coroutine* InvokeMethodOrCoroutineChecked(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument);
