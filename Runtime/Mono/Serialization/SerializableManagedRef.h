#pragma once
// The entry points through which an object that carries a script instance
// (a behaviour, a scriptable object) transfers the instance's serialized
// fields, after its native part, and the per-script-class cache of command
// lists they run.
//
// The script's method cache owns one `ScriptCommandCache*` slot per script
// class, null until the first transfer; the slot is filled by whichever
// thread transfers first (published with a compare-and-swap) and freed with
// `DestroyScriptCommandCache` when the method cache goes. A transfer holds
// the cache while it runs one of its lists: a serialization callback may
// have the method cache go (the script's last object destroyed from it),
// and the lists are then freed when the walk over them ends.

#include <atomic>
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Serialization/TransferCommands.h" // also declares the six stream classes

enum { kScriptCommandCacheSlots = 9 };

struct ScriptCommandCache
{
    struct Slot
    {
        TransferCommandKey key;
        TransferCommandList list;
    };
    int32_t count = 0;
    Slot slots[kScriptCommandCacheSlots];
    // The owner's reference and one per transfer running a list.
    std::atomic<int32_t> references{1};
};

// The cached list of the key, building and publishing the cache into *slot
// when it is empty; null when slot is null or the key is not cached.
// *report carries the depth-limit mark (1 once the message was logged).
const TransferCommandList* GetScriptCommandList(ScriptCommandCache** slot, ScriptingClassPtr klass, TransferCommandKey key, uint8_t* report);
// Lists for the keys 1, 3, 6, 263 and 5, in that order.
ScriptCommandCache* BuildScriptCommandCache(ScriptingClassPtr klass, uint8_t* report);
// Drops the owner's reference; the cache is freed once no transfer runs one
// of its lists.
void DestroyScriptCommandCache(ScriptCommandCache* cache);

// Runs the class's list for the stream over the instance. A null instance
// does nothing; a null cache slot (or a stream whose lists are not cached)
// builds a temporary list for the call.
void TransferScriptObject(BinaryStreamReader& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache);
void TransferScriptObject(SwappedBinaryStreamReader& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache);
void TransferScriptObject(BinaryStreamWriter& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache);
void TransferScriptObject(TypeTreeReader& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache);
void TransferScriptObject(TypeTreeBuilder& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache);
void TransferScriptObject(PPtrRemapper& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache);
