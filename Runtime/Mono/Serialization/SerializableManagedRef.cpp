/*
 * Moves a script instance's serialized fields through one of six streams by running a flat list of
 * commands built from its class. Each TransferScriptObject overload picks the key of its stream
 * and hands over to TransferWithKey, which makes sure the command tables exist, gets the list from
 * the caller's cache slot or builds a temporary one, and walks it over the instance. Lists copy
 * their operations out of the tables, so the tables must come first. The cache is published
 * atomically and reference counted, so a walk can outlast its owner. Type tree reads also carry a
 * registry of former field names.
 */
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"

#include <algorithm>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// The swapped binary read key is absent, so that stream gets a temporary list on each call.
// BuildScriptCommandCache stores one slot per key without a bounds check: this array must not
// outgrow kScriptCommandCacheSlots.
const TransferCommandKey kCachedKeys[] = {kTransferKeyBinaryRead, kTransferKeyBinaryWrite, kTransferKeyTypeTreeBuild,
                                          kTransferKeyRemapReferences, kTransferKeyTypeTreeRead};

void BuildRootList(ScriptingClassPtr klass, TransferCommandKey key, TransferCommandList& list)
{
    // Depth 0 and the null enclosing record below mark the root of the walk; nested classes are
    // built from here with a greater depth.
    TransferBuildContext context = {klass, klass, GetCoreModuleScriptingClasses(), 0, key, GetTransferCommandTable(key)};
    BuildTransferCommands(context, list, false, nullptr);
}

// The script manager makes the tables when it wakes; a transfer that comes
// first makes them itself rather than caching lists built without them.
void EnsureTransferCommandTables(TransferCommandKey key)
{
    // The first check spares the lock once the tables exist. InitTransferCommandTables deletes the
    // tables it finds before making new ones, so the check is repeated under the lock: a thread
    // that waited there must not replace what the first one has just made.
    if (GetTransferCommandTable(key))
        return;
    static Mutex s_Mutex;
    Mutex::AutoLock lock(s_Mutex);
    if (!GetTransferCommandTable(key))
        InitTransferCommandTables();
}

void TransferWithKey(void* stream, TransferCommandKey key, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache)
{
    if (!instance || !klass)
        return;
    EnsureTransferCommandTables(key);
    uint8_t report = 0;
    const TransferCommandList* list = GetScriptCommandList(cache, klass, key, &report);
    // The root is an object, so its field offsets count from the instance itself and the value
    // offset of -1 goes unused.
    TransferPosition root = {1, instance, klass, -1};
    if (list)
    {
        // Held for the walk: a callback may have the owner free the cache.
        ScriptCommandCache* held = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
        // Pairs with the DestroyScriptCommandCache after the walk. If a callback makes the owner
        // let go, the count runs 2, 1 during the walk and reaches 0 only afterwards, which is when
        // the lists are freed.
        held->references.fetch_add(1, std::memory_order_relaxed);
        RunTransferCommands(*list, stream, root);
        DestroyScriptCommandCache(held);
        return;
    }
    TransferCommandList temporary;
    BuildRootList(klass, key, temporary);
    RunTransferCommands(temporary, stream, root);
}
} // namespace

ScriptCommandCache* BuildScriptCommandCache(ScriptingClassPtr klass, uint8_t* report)
{
    // The new cache starts with one reference, which belongs to the caller until it is published
    // or destroyed.
    ScriptCommandCache* cache = VELMO_NEW(ScriptCommandCache, kMemMono);
    cache->count = 0;
    uint8_t reported = report ? *report : 0;
    for (TransferCommandKey key : kCachedKeys)
    {
        ScriptCommandCache::Slot& slot = cache->slots[cache->count++];
        slot.key = key;
        // Each list starts with the mark left by the one before. A class nested too deeply thus
        // logs its warning while the first list is built, and the other four lists stay quiet.
        slot.list.depthLimitReported = reported;
        TransferBuildContext context = {klass, klass, GetCoreModuleScriptingClasses(), 0, key, GetTransferCommandTable(key)};
        BuildTransferCommands(context, slot.list, false, nullptr);
        reported = reported ? 1 : slot.list.depthLimitReported;
    }
    if (report)
        *report = reported;
    return cache;
}

void DestroyScriptCommandCache(ScriptCommandCache* cache)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes every other holder's use of the lists happen before the
    // delete.
    if (cache && cache->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELMO_DELETE(cache, kMemMono);
}

const TransferCommandList* GetScriptCommandList(ScriptCommandCache** slot, ScriptingClassPtr klass, TransferCommandKey key, uint8_t* report)
{
    if (!slot || !klass)
        return nullptr;
    // Acquire pairs with the compare-and-swap below: a thread that sees the pointer also sees the
    // finished lists behind it.
    ScriptCommandCache* cache = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!cache)
    {
        ScriptCommandCache* built = BuildScriptCommandCache(klass, report);
        ScriptCommandCache* expected = nullptr;
        // The cache is built in full before it is published. If another thread was faster, the
        // exchange fails and leaves that thread's pointer in expected.
        if (__atomic_compare_exchange_n(slot, &expected, built, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        {
            cache = built;
        }
        else
        {
            // Another thread published first: use its cache.
            DestroyScriptCommandCache(built);
            cache = expected;
        }
    }
    // The result points into the cache, so it stays valid only while the caller or the slot's
    // owner holds a reference. A key that is not cached ends in null, though the cache has been
    // built and published by then.
    for (int32_t i = 0; i < cache->count; ++i)
        if (cache->slots[i].key == key)
            return &cache->slots[i].list;
    return nullptr;
}

void TransferScriptObject(BinaryStreamReader& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache)
{
    TransferWithKey(&stream, kTransferKeyBinaryRead, instance, klass, cache);
}

void TransferScriptObject(SwappedBinaryStreamReader& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache)
{
    TransferWithKey(&stream, kTransferKeySwappedBinaryRead, instance, klass, cache);
}

void TransferScriptObject(BinaryStreamWriter& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache)
{
    TransferWithKey(&stream, kTransferKeyBinaryWrite, instance, klass, cache);
}

namespace
{
// The element class of an array or list field, else the field's own class.
ScriptingClassPtr StoredClassOf(const XentraField& field)
{
    XentraClass* klass = field.GetType() ? field.GetType()->klass : nullptr;
    if (klass == nullptr)
        return nullptr;
    // Element classes go first: a Foo[] or a List of Foo both give Foo, the class whose fields end
    // up nested in the stream.
    if (XentraClass* element = klass->GetElementClass())
        return element;
    if (XentraClass* element = xentra_class_get_list_element_class(klass))
        return element;
    return klass;
}

// Each former name the field carries (FormerlySerializedAs), as the field.
void AddFormerNames(RenamedFieldRegistry& renames, const char* typeName, const XentraField& field, ScriptingClassPtr formerName)
{
    XentraField* oldNameField = formerName->GetFieldByName("m_oldName");
    if (oldNameField == nullptr)
        return;
    for (const XentraAttribute& attribute : field.GetAttributes())
    {
        // The class must match exactly; an attribute derived from the former name attribute is
        // passed over.
        if (attribute.klass != formerName)
            continue;
        // The attribute instance is kept behind a garbage collector handle. If the handle has no
        // target, the old name stays null and nothing is added.
        XentraObject* object = xentra_gchandle_get_target(attribute.instance);
        XentraString* oldName =
            object ? *reinterpret_cast<XentraString**>(reinterpret_cast<char*>(object) + oldNameField->GetOffset()) : nullptr;
        if (oldName != nullptr)
            renames.Add(typeName, xentra_string_to_utf8(oldName).c_str(), field.GetName());
    }
}

// The renames of the class's fields (bases included) under the type name
// the reader expects them in, then of every script class its fields hold,
// each under its own name, once.
void AddClassRenames(RenamedFieldRegistry& renames, ScriptingClassPtr klass, const char* typeName, const CoreModuleScriptingClasses& core,
                     dynamic_array<ScriptingClassPtr>& visited)
{
    if (klass == nullptr || std::find(visited.begin(), visited.end(), klass) != visited.end())
        return;
    // Marked before its fields are walked, so a class that holds a list of itself ends the
    // recursion at the check above.
    visited.push_back(klass);
    // Inherited fields go under the derived type's name, because BuildTransferCommands puts base
    // fields in the same flat list, with no level of their own.
    for (XentraClass* k = klass; k != nullptr; k = k->GetParent())
        for (XentraField* field : k->GetFields())
        {
            if (field->IsStatic())
                continue;
            AddFormerNames(renames, typeName, *field, core.formerlySerializedAsAttribute);
            // Engine objects are stored as references, not nested.
            ScriptingClassPtr held = StoredClassOf(*field);
            if (held != nullptr && !held->IsEnum() && !(core.object && held->IsSubclassOfClass(core.object)))
                AddClassRenames(renames, held, ScriptingClassGetName(held), core, visited);
        }
}
} // namespace

void TransferScriptObject(TypeTreeReader& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache)
{
    // Fields stored under a former name are read as the field: the reader
    // learns the class's renames for this read.
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingClassPtr formerName = core ? core->formerlySerializedAsAttribute : nullptr;
    const char* rootType = stream.GetCurrentExpectedType();
    // A registry that is already set belongs to a read in progress further out. It is kept, since
    // setting and then clearing another one here would take it away from that read.
    if (formerName == nullptr || klass == nullptr || rootType == nullptr || stream.GetRenamedFieldRegistry() != nullptr)
    {
        TransferWithKey(&stream, kTransferKeyTypeTreeRead, instance, klass, cache);
        return;
    }
    // Both live on this stack frame, so the stream's pointer to the registry has to be cleared
    // before returning.
    RenamedFieldRegistry renames(kMemTempAlloc);
    dynamic_array<ScriptingClassPtr> visited(kMemTempAlloc);
    AddClassRenames(renames, klass, rootType, *core, visited);
    stream.SetRenamedFieldRegistry(&renames);
    TransferWithKey(&stream, kTransferKeyTypeTreeRead, instance, klass, cache);
    stream.SetRenamedFieldRegistry(nullptr);
}

void TransferScriptObject(TypeTreeBuilder& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache)
{
    // Offsets of script fields are recorded against the instance's memory.
    if (instance && klass)
        stream.SetScriptBlock(instance, ScriptingClassGetInstanceSize(klass));
    TransferWithKey(&stream, kTransferKeyTypeTreeBuild, instance, klass, cache);
}

void TransferScriptObject(PPtrRemapper& stream, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptCommandCache** cache)
{
    TransferWithKey(&stream, kTransferKeyRemapReferences, instance, klass, cache);
}
