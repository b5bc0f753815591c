#pragma once
// Managed strings as engine strings, the scope that attaches a foreign
// thread to the managed runtime before it calls managed code, and the
// per-thread slot of the managed-field serialization context.

#include <cstdint>

#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

// Strings up to this many characters convert in a stack buffer; longer ones
// take one temporary allocation.
enum { kScriptingStringStackChars = 499 };

// UTF-8 (label String); null gives an empty string.
core::string ScriptingStringToCore(ScriptingStringPtr string);
// 0 for null.
int32_t ScriptingStringLength(ScriptingStringPtr string);
const char16_t* ScriptingStringChars(ScriptingStringPtr string);

// Attaches the calling thread when it is neither the main thread nor
// attached yet. Leaving keeps the thread attached.
struct ScriptingThreadAttachScope
{
    static void Enter(ScriptingDomainPtr domain);
    static void Leave() {}
};

// The calling thread's serialization context; null until set on it.
void SetSerializationThreadLocal(void* value);
void* GetSerializationThreadLocal();
// Clears every thread's value (the runtime clean-up step does this).
void ResetSerializationThreadLocals();
