/*
 * Compiles a script class into a flat list of commands and runs such lists over instances. Each
 * stream has a table that maps field classes to its operations, found through a registry by the
 * stream part of a key. BuildTransferCommands walks the base classes and then the fields, copying
 * operations and field data into the list; a nested class's commands directly follow the command
 * that owns them. RunTransferCommands steps through the list, and an operation claims its nested
 * commands with TakeSubCommands. The tables must be filled before a list is built. The remaining
 * functions reach fields, arrays and lists in managed memory.
 */
#include "Runtime/Mono/Serialization/TransferCommands.h"

#include <cstring>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Word.h"

TransferCommandTable::TransferCommandTable() : entries(kMemSerialization) {}

TransferCommandList::TransferCommandList() : commands(kMemDynamicArray) {}

namespace
{
// Indexed by stream id, with null where no table is registered. The registry owns the tables, and
// CleanupTransferCommandTables deletes them.
dynamic_array<TransferCommandTable*>* s_Tables = nullptr;
// When set, this decides alone which assemblies may supply nested classes, and the scripting
// manager is not asked.
ScriptAssemblyImageTest s_ScriptAssemblyImageTest = nullptr;

// Root fields have depth 0 and each nested class adds one. A class field at depth 7 is still
// followed, but inside it, at depth 8, fields that are classes, arrays or lists are dropped while
// an int is kept. The warning therefore prints 7.
enum { kSerializationDepthLimit = 8 };

void CreateTableRegistry(void*)
{
    // Creates the array only when there is none, because RegisterTransferCommandTable also calls
    // this and may come before the runtime's initialization; tables registered by then are kept.
    if (!s_Tables)
        s_Tables = VELMO_NEW(dynamic_array<TransferCommandTable*>, kMemSerialization, kMemSerialization);
}

void DestroyTableRegistry(void*) { CleanupTransferCommandTables(); }

RegisterRuntimeInitializeAndCleanup s_TableRegistration(&CreateTableRegistry, &DestroyTableRegistry);

ScriptingClassPtr SystemClass(const char* name) { return ScriptingClassFromName(ScriptingGetCorlibImage(), "System", name); }

bool IsNamedCorlibGeneric(ScriptingClassPtr klass, const char* name)
{
    // The name holds the number of type parameters and not the types, so one test covers a List of
    // whatever element. The image test keeps out a script's own class of the same name.
    return klass && strcmp(ScriptingClassGetName(klass), name) == 0 && ScriptingClassGetImage(klass) == ScriptingGetCorlibImage();
}
bool IsListClass(ScriptingClassPtr klass) { return IsNamedCorlibGeneric(klass, "List`1"); }
bool IsDictionaryClass(ScriptingClassPtr klass) { return IsNamedCorlibGeneric(klass, "Dictionary`2"); }

bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    // A null on either side answers false, so callers can pass an engine class that has not been
    // found.
    return klass && base && ScriptingClassIsSubclassOfClass(klass, base);
}

TransferCommandTableEntry MakeEntry(ScriptingClassPtr klass, const TransferRowOperations& ops, uint32_t flags, uint8_t references)
{
    TransferCommandTableEntry e = {klass, ops.single, ops.arrayElements, ops.fixedBuffer, flags, references};
    return e;
}

TransferCommandData FieldData(const TransferFieldRecord& record)
{
    TransferCommandData d = {};
    d.field = record.field;
    d.fieldName = record.name;
    d.className = record.fieldClass ? ScriptingClassGetName(record.fieldClass) : "";
    d.fieldClass = record.fieldClass;
    d.typeCode = record.typeCode;
    d.fieldOffset = ScriptingFieldGetOffset(record.field);
    d.metaFlags = record.metaFlags;
    // The value starts out as the field itself. For arrays and lists AddFieldCommands replaces
    // these two with the element's class and type code, while fieldClass stays the container's.
    d.valueClass = record.fieldClass;
    d.valueTypeCode = record.typeCode;
    d.isValueType = record.fieldClass && ScriptingClassIsValueType(record.fieldClass) ? 1 : 0;
    return d;
}

void AppendCommand(TransferCommandList& list, TransferOperation operation, const TransferCommandData& data)
{
    TransferCommand command = {operation, data};
    list.commands.push_back(command);
}

// A nested class's commands in a list of their own, at the given depth.
void BuildNestedList(TransferCommandTable& table, const TransferFieldRecord& record, ScriptingClassPtr klass, TransferCommandList& parent,
                     TransferCommandList& nested)
{
    // The enclosing record passed below does two jobs: it links the hierarchy printed by
    // ReportDepthLimit, and it tells AddFieldCommands that the field lies inside a nested class.
    TransferBuildContext context = {klass, klass, record.core, record.depth + 1, record.key, &table};
    // The mark goes down with the nested list and comes back up afterwards, so the warning is
    // logged once for the whole tree of classes.
    nested.depthLimitReported = parent.depthLimitReported;
    BuildTransferCommands(context, nested, false, &record);
    parent.depthLimitReported |= nested.depthLimitReported;
}

void AppendNested(TransferCommandList& list, TransferOperation operation, TransferCommandData data, const TransferCommandList& nested)
{
    // Counts the commands at all levels below, since the nested list is already flat. For a struct
    // with two ints and an inner class holding one float, the list is int, int, inner, float: the
    // struct's count is 4 and the inner class's is 1.
    data.subCommandCount = static_cast<int32_t>(nested.commands.size());
    AppendCommand(list, operation, data);
    for (const TransferCommand& command : nested.commands)
        list.commands.push_back(command);
}

void AddCallbackCommand(const TransferBuildContext& context, TransferCommandList& list, bool before)
{
    CoreModuleScriptingClasses* core = context.core;
    if (!core || !core->iSerializationCallbackReceiver || !ScriptingClassIsSubclassOf(context.klass, core->iSerializationCallbackReceiver))
        return;
    ScriptingMethodPtr interfaceMethod = before ? core->iSerializationCallbackReceiver_OnBeforeSerialize
                                                : core->iSerializationCallbackReceiver_OnAfterDeserialize;
    if (!interfaceMethod)
        return;
    // An instance (no constructor run) resolves the class's implementation.
    ScriptingObjectPtr probe = nullptr;
    if (ScriptingClassIsValueType(context.klass))
    {
        // A struct has no object to ask for its method, so a zeroed value is boxed. The buffer has
        // at least one byte, even if the reported size is 0.
        int size = ScriptingClassGetValueSize(context.klass);
        dynamic_array<char> zeros(size > 0 ? static_cast<size_t>(size) : 1, kMemTempAlloc);
        memset(zeros.data(), 0, zeros.size());
        probe = xentra_value_box(context.klass, zeros.data());
    }
    else
    {
        probe = ScriptingObjectNew(context.klass);
    }
    // The method is resolved once, while building, so running the list needs no lookup. It is the
    // implementation of the class the list was built for.
    ScriptingMethodPtr method = probe ? ScriptingObjectGetVirtualMethod(probe, interfaceMethod) : nullptr;
    if (!method)
        return;
    TransferCommandData data = {};
    data.method = method;
    data.before = before ? 1 : 0;
    data.after = before ? 0 : 1;
    AppendCommand(list, context.table->serializationCallback, data);
}

// The script asset of the field's declaring class, looked up through the
// scripting manager on the main thread only.
int32_t DepthLimitContext(const TransferFieldRecord& record)
{
    ScriptingManager* manager = CurrentThreadIsMainThread() ? GetScriptingManagerPtr() : nullptr;
    // An id of 0 stands for no context object; the warning is still logged, just without a script
    // attached.
    if (!manager || !record.field)
        return 0;
    MonoScript* script = FindMonoScriptForClass(manager->GetScripts(), ScriptingFieldGetParent(record.field));
    return script ? script->GetInstanceID() : 0;
}

void ReportDepthLimit(TransferCommandList& list, const TransferFieldRecord& record)
{
    if (list.depthLimitReported)
        return;
    list.depthLimitReported = 1;
    core::string hierarchy(kMemTempAlloc);
    // Counts down while following the enclosing records outwards: a field at depth 8 prints as 8,
    // the field that holds it as 7, and so on.
    int number = record.depth;
    for (const TransferFieldRecord* r = &record; r; r = r->enclosing)
        hierarchy += FormatString("%i: %s\n", number--, FieldFullName(*r).c_str());
    core::string message = FormatString(
        "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your serialized "
        "classes.\n\nSerialization hierarchy:\n%s",
        kSerializationDepthLimit - 1, FieldFullName(record).c_str(), hierarchy.c_str());
    LogMessage(message.c_str(), 0, "", __LINE__, kLogModeWarning, DepthLimitContext(record), 0, nullptr);
}

bool IsEngineObjectClass(ScriptingClassPtr klass, CoreModuleScriptingClasses* core)
{
    return core && DerivesFrom(klass, core->object);
}
} // namespace

// ---- tables ----

void RegisterTransferCommandTable(uint8_t id, TransferCommandTable* table)
{
    // Makes registration independent of the order in which the runtime's initializers run.
    CreateTableRegistry(nullptr);
    // Fills the gap up to the id with nulls: registering id 6 in an empty registry makes seven
    // slots, of which 0 to 5 stay null. A table already stored under the id is not deleted here,
    // so it has to be cleaned up beforehand.
    while (s_Tables->size() <= id)
        s_Tables->push_back(nullptr);
    (*s_Tables)[id] = table;
}

TransferCommandTable* GetTransferCommandTable(TransferCommandKey key)
{
    // Only the stream part of the key chooses the table; keys that differ in their variant alone
    // share one. Null means that the tables have not been made, which EnsureTransferCommandTables
    // relies on.
    uint8_t id = TransferCommandKeyStream(key);
    if (!s_Tables || id >= s_Tables->size())
        return nullptr;
    return (*s_Tables)[id];
}

void AddTransferCommandTableEntry(TransferCommandTable& table, const TransferCommandTableEntry& entry)
{
    // Capacity goes 1, 2, 4, 8. Growing moves the entries, so pointers handed out by
    // FindTransferCommandTableEntry do not survive an addition.
    if (table.entries.size() == table.entries.capacity())
        table.entries.reserve(table.entries.capacity() ? table.entries.capacity() * 2 : 1);
    table.entries.push_back(entry);
}

void FillTransferCommandTable(TransferCommandTable& table, const TransferTableOperations& ops)
{
    table.entries.clear();
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    CoreModuleScriptingClasses none = {};
    // Without the engine's classes their rows get a null class. Such rows are never matched,
    // because lookups turn a null class away before comparing.
    if (!core)
        core = &none;
    // The order must follow the row enum, since the same index picks the class here and its
    // operations in ops.rows. A class out of place would be transferred with another type's
    // operations.
    const ScriptingClassPtr classes[kRowGUIStyle] = {
        SystemClass("Int32"), SystemClass("Boolean"), SystemClass("Single"), SystemClass("String"),
        core->vector3, core->vector3Int, core->vector2, core->vector2Int,
        core->quaternion, core->color, core->bounds, core->boundsInt,
        SystemClass("Byte"), SystemClass("Int16"), SystemClass("Int64"), SystemClass("Char"),
        core->vector4, core->rect, core->rectInt, core->matrix4x4,
        core->color32, core->layerMask, core->propertyName, core->animationCurve,
        core->gradient, core->rectOffset, SystemClass("SByte"), SystemClass("UInt16"),
        SystemClass("UInt32"), SystemClass("UInt64"), SystemClass("Double")};
    for (int row = 0; row < kRowGUIStyle; ++row)
    {
        // These flags are merged into the meta flags of each command made from the row. The final
        // 0 in the entry says that the row holds no object references, which leaves it out of
        // reference-only lists.
        uint32_t flags = row == kRowBoolean ? uint32_t(kScriptFieldBoolMetaFlag) : row == kRowChar ? uint32_t(kScriptFieldCharMetaFlag) : 0u;
        AddTransferCommandTableEntry(table, MakeEntry(classes[row], ops.rows[row], flags, 0));
    }
    // The style row exists only with the immediate-mode GUI module; styles
    // hold texture and font references.
    if (ScriptingClassPtr style = GetScriptingGUIStyleClass())
        AddTransferCommandTableEntry(table, MakeEntry(style, ops.rows[kRowGUIStyle], 0, 1));
    table.serializationCallback = ops.serializationCallback;
    table.arrayDispatch = ops.arrayDispatch;
    // Has no class because it is never found by lookup: AddFieldCommands takes it directly once a
    // class has passed IsSerializableNestedClass.
    table.nestedClass = TransferCommandTableEntry{nullptr, ops.nestedClass, ops.nestedClassArray, nullptr, 0, 0};
    // Kept apart from the entries because it is matched by inheritance, while entries need the
    // exact class.
    table.objectReference = TransferCommandTableEntry{core->object, ops.objectReference, ops.objectReferenceArray, nullptr, 0, 1};
}

void InitTransferCommandTables()
{
    // Deletes the tables of an earlier run, which the registrations below would otherwise
    // overwrite and leak.
    CleanupTransferCommandTables();
    // Script caches free their command lists through this.
    SetScriptCommandCacheRelease(&DestroyScriptCommandCache);
    struct Filler
    {
        uint8_t id;
        void (*fill)(TransferCommandTable&);
    };
    const Filler fillers[] = {
        {kTransferStreamBinaryRead, &InitTransferCommandTable<BinaryStreamReader>},
        {kTransferStreamSwappedBinaryRead, &InitTransferCommandTable<SwappedBinaryStreamReader>},
        {kTransferStreamBinaryWrite, &InitTransferCommandTable<BinaryStreamWriter>},
        {kTransferStreamTypeTreeBuild, &InitTransferCommandTable<TypeTreeBuilder>},
        {kTransferStreamRemapper, &InitTransferCommandTable<PPtrRemapper>},
        {kTransferStreamTypeTreeRead, &InitTransferCommandTable<TypeTreeReader>},
    };
    for (const Filler& f : fillers)
    {
        TransferCommandTable* table = VELMO_NEW(TransferCommandTable, kMemSerialization);
        table->entries.clear();
        // The table is registered only after it has been filled, so the registry does not hand out
        // a half-filled one.
        f.fill(*table);
        RegisterTransferCommandTable(f.id, table);
    }
}

void CleanupTransferCommandTables()
{
    if (!s_Tables)
        return;
    // The array stays, with its slots null, so GetTransferCommandTable answers null until the
    // tables are made again.
    for (TransferCommandTable*& table : *s_Tables)
    {
        if (table)
            VELMO_DELETE(table, kMemSerialization);
        table = nullptr;
    }
}

// ---- building ----

void SetScriptAssemblyImageTest(ScriptAssemblyImageTest test) { s_ScriptAssemblyImageTest = test; }

core::string FieldFullName(const TransferFieldRecord& record)
{
    ScriptingClassPtr declaring = record.field ? ScriptingFieldGetParent(record.field) : nullptr;
    const char* nameSpace = declaring ? ScriptingClassGetNamespace(declaring) : "";
    const char* className = declaring ? ScriptingClassGetName(declaring) : "";
    // Gives, for example, Game::Player.health, or Player.health for a class outside a namespace.
    if (nameSpace && nameSpace[0])
        return FormatString("%s::%s.%s", nameSpace, className, record.name);
    return FormatString("%s.%s", className, record.name);
}

bool IsSerializableNestedClass(ScriptingClassPtr klass)
{
    if (!klass)
        return false;
    if ((ScriptingClassGetFlags(klass) & kXentraTypeAttrSerializable) == 0)
        return false;
    // Reading may have to create the object, which neither an abstract class nor an interface
    // allows.
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return false;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    // Runtime library types are refused even when marked serializable, as System.DateTime is.
    // Those that are supported have a row in the table and do not depend on this test.
    if (!image || image == ScriptingGetCorlibImage())
        return false;
    if (s_ScriptAssemblyImageTest)
        return s_ScriptAssemblyImageTest(image);
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (!manager)
        return false;
    // The class must come from an assembly the scripting manager has loaded; being marked
    // serializable is not enough.
    for (ScriptingImagePtr loaded : manager->GetAssemblyImages())
        if (loaded == image)
            return true;
    return false;
}

bool IsFieldSerialized(TransferCommandList& list, ScriptingClassPtr klass, int32_t depth, TransferFieldRecord& record,
                       CoreModuleScriptingClasses* core)
{
    record.metaFlags = 0;
    // Static, read-only and explicitly excluded fields are refused first, whatever their access or
    // attributes.
    if (record.attributes & (kXentraFieldStatic | kXentraFieldInitOnly | kXentraFieldNotSerialized))
        return false;
    if (IsDictionaryClass(record.fieldClass))
        return false;
    if (record.typeCode == kXentraTypeClass)
    {
        ScriptingClassPtr multicast = SystemClass("MulticastDelegate");
        if (DerivesFrom(record.fieldClass, multicast))
            return false;
        // A field of its own declaring class, such as a Node holding the next Node, would nest
        // without end. Engine objects may do so because they are stored as references. A list of
        // Node inside Node passes here and is stopped by the depth limit.
        if (record.fieldClass == ScriptingFieldGetParent(record.field) && !IsEngineObjectClass(record.fieldClass, core))
            return false;
    }
    // Only kinds that can lead to further levels are cut off. Lists are tested by class, since
    // they do not carry the type code of a plain class or array.
    if (depth >= kSerializationDepthLimit &&
        (record.typeCode == kXentraTypeClass || record.typeCode == kXentraTypeSzArray || IsListClass(record.fieldClass)))
    {
        ReportDepthLimit(list, record);
        return false;
    }
    if (strchr(record.name, '.'))
        return false;
    // Access is a number within the mask and not a flag of its own, so the masked value is
    // compared as a whole.
    if ((record.attributes & kXentraFieldAccessMask) == kXentraFieldPublic)
        return true;
    ScriptingClassPtr declaring = ScriptingFieldGetParent(record.field);
    // A field that is not public needs an attribute, either on the class that declares it or on
    // the field itself. If the engine's classes are unavailable, only public fields qualify.
    if (core && core->serializePrivateVariables && declaring && ScriptingClassHasAttribute(declaring, core->serializePrivateVariables))
        return true;
    return core && core->serializeField && ScriptingFieldHasAttribute(klass, record.field, core->serializeField);
}

const TransferCommandTableEntry* FindTransferCommandTableEntry(const TransferCommandTable& table, ScriptingClassPtr klass,
                                                               ScriptingFieldPtr field, CoreModuleScriptingClasses* core)
{
    if (!klass)
        return nullptr;
    // An enum is stored as its underlying integer, so one based on byte ends up with the
    // operations of the Byte row.
    if (ScriptingClassIsEnum(klass))
    {
        ScriptingTypePtr baseType = ScriptingClassGetEnumBaseType(klass);
        if (!baseType)
            return nullptr;
        int code = ScriptingTypeGetTypeCode(baseType);
        // Enums with a 64-bit base have no support. Returning null makes AddFieldCommands drop the
        // field, after this message has named it.
        if (code == kXentraTypeI8 || code == kXentraTypeU8)
        {
            char* typeName = ScriptingTypeGetName(baseType);
            ScriptingClassPtr declaring = field ? ScriptingFieldGetParent(field) : nullptr;
            ErrorString(FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName ? typeName : "",
                                     field ? ScriptingFieldGetName(field) : "", declaring ? ScriptingClassGetName(declaring) : "")
                            .c_str());
            // The type name is allocated for the caller, so it is freed once the message has been
            // formatted.
            ScriptingFree(typeName);
            return nullptr;
        }
        klass = ScriptingClassFromType(baseType);
    }
    // Rows need the exact class. Only when none matches is the class tried as an engine object,
    // where any subclass will do.
    for (const TransferCommandTableEntry& entry : table.entries)
        if (entry.klass == klass)
            return &entry;
    if (ScriptingTypeGetTypeCode(ScriptingClassGetType(klass)) == kXentraTypeClass && IsEngineObjectClass(klass, core))
        return &table.objectReference;
    return nullptr;
}

void AddFieldCommands(TransferCommandTable& table, TransferFieldRecord& record, TransferCommandList& list)
{
    // In this variant a command is kept only if it can lead to an object reference: its row must
    // hold references, or its nested class must contain a command that was kept.
    const bool referencesOnly = TransferCommandKeyVariant(record.key) == kTransferVariantReferencesOnly;

    // Arrays and lists.
    if (record.typeCode == kXentraTypeSzArray || IsListClass(record.fieldClass))
    {
        TransferFieldRecord element = record;
        if (record.typeCode == kXentraTypeSzArray)
        {
            element.elementClass = ScriptingTypeGetClassOrElementClass(record.type);
        }
        else
        {
            // A list's element type is read from its backing array field: for a List of Foo that
            // field is a Foo[], which gives Foo.
            ScriptingFieldPtr items = ScriptingListGetItemsField(record.fieldClass);
            element.elementClass = items ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items)) : nullptr;
        }
        if (!element.elementClass)
            return;
        element.elementTypeCode = ScriptingTypeGetTypeCode(ScriptingClassGetType(element.elementClass));
        element.depth = record.depth + 1;

        TransferCommandData data = FieldData(record);
        data.valueClass = element.elementClass;
        data.valueTypeCode = element.elementTypeCode;
        const TransferCommandTableEntry* entry = FindTransferCommandTableEntry(table, element.elementClass, record.field, record.core);
        if (entry)
        {
            data.metaFlags |= entry->extraMetaFlags;
            if (!entry->arrayElements)
                return;
            if (referencesOnly && !entry->holdsReferences)
                return;
            // The command itself is the stream's array operation; the element operation travels in
            // the data and is called by it.
            data.elementOperation = entry->arrayElements;
            AppendCommand(list, table.arrayDispatch, data);
            return;
        }
        // An enum without a row must stop here. It could otherwise be taken for a nested struct.
        if (ScriptingClassIsEnum(element.elementClass))
            return;
        // An element that is itself an array has the type code of an array, so it fails this test
        // and the field gets no command.
        if ((element.elementTypeCode == kXentraTypeValueType || element.elementTypeCode == kXentraTypeClass) &&
            IsSerializableNestedClass(element.elementClass))
        {
            // The element class is compiled once, and the same commands are run again for each
            // element.
            TransferCommandList nested;
            TransferFieldRecord nestedRecord = record;
            BuildNestedList(table, nestedRecord, element.elementClass, list, nested);
            // In the other variants an element class without serialized fields still gets its
            // command, with a sub-command count of 0.
            if (referencesOnly && nested.commands.empty())
                return;
            data.elementOperation = table.nestedClass.arrayElements;
            data.elementClassName = ScriptingClassGetName(element.elementClass);
            AppendNested(list, table.arrayDispatch, data, nested);
        }
        return;
    }

    // Fixed-size buffers inside nested structs.
    if (record.typeCode == kXentraTypeValueType && record.enclosing)
    {
        // C# turns a fixed-size buffer into a field of a generated struct marked with this
        // attribute, whose FixedElementField gives the element type.
        ScriptingClassPtr fixedBuffer = ScriptingClassFromName(ScriptingGetCorlibImage(), "System.Runtime.CompilerServices", "FixedBufferAttribute");
        if (fixedBuffer && ScriptingFieldHasAttribute(record.fieldClass, record.field, fixedBuffer))
        {
            ScriptingFieldPtr elementField = ScriptingClassGetFieldByName(record.fieldClass, "FixedElementField");
            ScriptingClassPtr elementClass = elementField ? ScriptingClassFromType(ScriptingFieldGetType(elementField)) : nullptr;
            for (const TransferCommandTableEntry& entry : table.entries)
            {
                if (!elementClass || entry.klass != elementClass)
                    continue;
                if (!entry.fixedBuffer || (referencesOnly && !entry.holdsReferences))
                    return;
                TransferCommandData data = FieldData(record);
                data.metaFlags = record.metaFlags | entry.extraMetaFlags | kScriptFieldFixedBufferMetaFlag;
                AppendCommand(list, entry.fixedBuffer, data);
                return;
            }
            // A buffer whose element type has no row is dropped here, so that it does not go on to
            // be treated as an ordinary nested struct.
            return;
        }
    }

    // Classes of the table, enums and engine object references.
    const TransferCommandTableEntry* entry = FindTransferCommandTableEntry(table, record.fieldClass, record.field, record.core);
    // The table comes before the nested classes: Vector3 and its like are structs too, but have
    // operations of their own.
    if (entry)
    {
        // Must be set before FieldData copies the record, or the command would lack the row's
        // flags.
        record.metaFlags |= entry->extraMetaFlags;
        if (!entry->single || (referencesOnly && !entry->holdsReferences))
            return;
        AppendCommand(list, entry->single, FieldData(record));
        return;
    }
    if (ScriptingClassIsEnum(record.fieldClass))
        return;

    // Nested serializable classes and structs.
    bool nestedKind = record.typeCode == kXentraTypeValueType || record.typeCode == kXentraTypeClass;
    // A generic instance is nested only if it is an exposed reference. The names are compared
    // because an instance is a different class from its generic definition.
    if (record.typeCode == kXentraTypeGenericInst && record.core && record.core->exposedReference)
    {
        ScriptingClassPtr definition = record.fieldClass;
        nestedKind = strcmp(ScriptingClassGetName(definition), ScriptingClassGetName(record.core->exposedReference)) == 0;
    }
    if (!nestedKind || !IsSerializableNestedClass(record.fieldClass))
        return;
    TransferCommandList nested;
    BuildNestedList(table, record, record.fieldClass, list, nested);
    // A nested class with nothing to visit is left out, so the remaining commands lead to
    // references only.
    if (referencesOnly && nested.commands.empty())
        return;
    AppendNested(list, table.nestedClass.single, FieldData(record), nested);
}

void BuildTransferCommands(const TransferBuildContext& context, TransferCommandList& list, bool isBase, const TransferFieldRecord* enclosing)
{
    if (!context.klass || !context.table)
        return;
    // Base levels add no callbacks of their own. One pair, resolved for the most derived class,
    // encloses the inherited fields as well as its own.
    if (!isBase)
        AddCallbackCommand(context, list, true);

    CoreModuleScriptingClasses* core = context.core;
    // The recursion ends at the engine's base classes, whose native part is transferred elsewhere,
    // and at the runtime library.
    ScriptingClassPtr parent = ScriptingClassGetParent(context.klass);
    if (parent && !IsDictionaryClass(parent) &&
        !(core && (parent == core->monoBehaviour || parent == core->scriptableObject || parent == core->object)))
    {
        // Classes the runtime itself provides (System.Object, System.ValueType)
        // have no serialized fields.
        if (ScriptingClassGetImage(parent) != ScriptingGetCorlibImage())
        {
            // Only the class changes; key, depth and table stay, as base fields are on the same
            // level. With C deriving from B and B from A, the list holds the fields of A, then B,
            // then C.
            TransferBuildContext baseContext = context;
            baseContext.klass = parent;
            BuildTransferCommands(baseContext, list, true, nullptr);
        }
    }

    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(context.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        TransferFieldRecord record = {};
        record.field = field;
        record.type = ScriptingFieldGetType(field);
        if (!record.type)
            continue;
        record.fieldClass = ScriptingClassFromType(record.type);
        record.typeCode = ScriptingTypeGetTypeCode(record.type);
        record.attributes = ScriptingFieldGetFlags(field);
        record.name = ScriptingFieldGetName(field);
        record.key = context.key;
        record.depth = context.depth;
        record.core = core;
        record.enclosing = enclosing;
        if (IsFieldSerialized(list, context.klass, context.depth, record, core))
            AddFieldCommands(*context.table, record, list);
    }

    if (!isBase)
        AddCallbackCommand(context, list, false);
}

// ---- running ----

void RunTransferCommands(const TransferCommand* first, const TransferCommand* end, void* stream, const TransferPosition& position)
{
    CommandContext context;
    context.position = position;
    context.stream = stream;
    context.cursor.current = first;
    context.cursor.next = first;
    context.cursor.end = end;
    context.cursor.remaining = static_cast<int32_t>(end - first);
    while (context.cursor.current < context.cursor.end)
    {
        const TransferCommand* command = context.cursor.current;
        // The next position is set before the call so that the operation can move it. If a struct
        // command followed by an int, a float and a bool claims two sub-commands, the loop goes on
        // at the bool. Sub-commands left unclaimed would run against the outer position.
        context.cursor.next = command + 1;
        context.cursor.remaining = static_cast<int32_t>(context.cursor.end - context.cursor.next);
        command->operation(command->data, context);
        context.cursor.current = context.cursor.next;
    }
}

const TransferCommand* TakeSubCommands(CommandContext& context, int32_t count, const TransferCommand*& end)
{
    const TransferCommand* first = context.cursor.next;
    int32_t available = static_cast<int32_t>(context.cursor.end - first);
    // The count is kept between 0 and what is left of the list, so the returned range never passes
    // its end.
    if (count > available)
        count = available;
    if (count < 0)
        count = 0;
    end = first + count;
    // Moving the cursor is what makes the running loop skip the claimed commands; the caller runs
    // them itself, against the nested position.
    context.cursor.next = end;
    context.cursor.remaining = static_cast<int32_t>(context.cursor.end - end);
    return first;
}

// ---- shared operations ----

ScriptingObjectPtr NewDefaultConstructedObject(ScriptingClassPtr klass)
{
    if (!klass)
        return nullptr;
    // A list made by the runtime starts with its empty item array, as its
    // constructor leaves it.
    if (IsListClass(klass))
        return reinterpret_cast<ScriptingObjectPtr>(xentra_list_new(klass, 0));
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (!object)
        return nullptr;
    // Field initializers run as part of the constructor, so a field that the stream does not fill
    // keeps the value its class gives it.
    ScriptingObjectRunDefaultConstructor(object);
    return object;
}

ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, int32_t count)
{
    // A count of 0 makes an empty array, which is distinct from the null given for a negative
    // count.
    if (!elementClass || count < 0)
        return nullptr;
    return CreateScriptingArray(elementClass, ScriptingClassGetValueSize(elementClass), count);
}

TransferPosition GetOrCreateNestedObject(const TransferCommandData& data, const TransferPosition& position, bool store)
{
    TransferPosition nested = {1, nullptr, nullptr, -1};
    if (!position.base)
        return nested;
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(position, data.fieldOffset));
    ScriptingObjectPtr object = *slot;
    if (!object)
    {
        // With store false the new object is handed back without being put into the field.
        // ScriptArrayAccess uses this for lists and attaches them later, in Set.
        object = NewDefaultConstructedObject(data.fieldClass);
        if (store)
            *slot = object;
    }
    nested.base = object;
    nested.klass = data.fieldClass;
    return nested;
}

TransferPosition GetNestedPosition(const TransferCommandData& data, const TransferPosition& position)
{
    if (!position.base)
    {
        // With no holder to look into, a struct still gets a zeroed box for its commands to work
        // on, while a class keeps a null base.
        TransferPosition detached = {1, nullptr, data.fieldClass, -1};
        if (data.isValueType)
        {
            int size = ScriptingClassGetValueSize(data.fieldClass);
            dynamic_array<char> zeros(size > 0 ? static_cast<size_t>(size) : 1, kMemTempAlloc);
            memset(zeros.data(), 0, zeros.size());
            detached.base = xentra_value_box(data.fieldClass, zeros.data());
        }
        return detached;
    }
    if (data.isValueType)
    {
        // Field offsets of a struct include the 16 bytes of an object header, which a value stored
        // in place does not have. For a struct at offset 24 of an object, an inner struct at field
        // offset 20 lies at 20 + 24 - 16 = 28 from the start of the object.
        int32_t offset = data.fieldOffset + (position.isObject ? 0 : position.valueOffset - 16);
        TransferPosition inPlace = {0, position.base, data.fieldClass, offset};
        return inPlace;
    }
    return GetOrCreateNestedObject(data, position, true);
}

void ScriptArrayAccess::Init(const TransferPosition& position, const TransferCommandData& data)
{
    elementClass = data.valueClass;
    isList = IsListClass(data.fieldClass) ? 1u : 0u;
    listFieldOffset = data.fieldOffset;
    listHolder = position;
    if (!isList)
    {
        arrayFieldOffset = data.fieldOffset;
        holder = position;
        return;
    }
    // For a list the holder is the list object and the array offset is that of its item array, so
    // Get and Set reach an array through the same two values in both cases.
    ScriptingFieldPtr items = ScriptingListGetItemsField(data.fieldClass);
    arrayFieldOffset = items ? ScriptingFieldGetOffset(items) : 16;
    holder = GetOrCreateNestedObject(data, position, false);
}

ScriptArrayView ScriptArrayAccess::Get() const
{
    // A count of -1 marks a missing array, as opposed to an empty one with 0.
    ScriptArrayView view = {nullptr, -1};
    if (!holder.base)
        return view;
    ScriptingArrayPtr array = *reinterpret_cast<ScriptingArrayPtr*>(TransferFieldAddress(holder, arrayFieldOffset));
    if (!array)
        return view;
    view.array = array;
    int32_t length = static_cast<int32_t>(ScriptingArrayLength(array));
    view.count = length;
    if (isList)
    {
        // The list's own count, never past its item array.
        int32_t count = 0;
        // The list's size follows its 8-byte item pointer. A size of 3 over an item array of 4
        // gives 3, a size of 9 gives 4, and a negative size gives 0.
        memcpy(&count, static_cast<char*>(holder.base) + arrayFieldOffset + 8, sizeof(int32_t));
        view.count = count < 0 ? 0 : (count > length ? length : count);
    }
    return view;
}

void ScriptArrayAccess::Set(const ScriptArrayView& view) const
{
    if (!holder.base)
        return;
    *reinterpret_cast<ScriptingArrayPtr*>(TransferFieldAddress(holder, arrayFieldOffset)) = view.array;
    if (!isList)
        return;
    int32_t count = view.count < 0 ? 0 : view.count;
    memcpy(static_cast<char*>(holder.base) + arrayFieldOffset + 8, &count, sizeof(int32_t));
    // Attaches a list that Init created without storing it; for a list that was already there, the
    // same pointer is written back.
    if (listHolder.base)
        *reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(listHolder, listFieldOffset)) = static_cast<ScriptingObjectPtr>(holder.base);
}

void ReadArrayThroughElements(const TransferCommandData& data, CommandContext& context)
{
    ScriptArrayAccess access;
    access.Init(context.position, data);
    ScriptArrayView view = access.Get();
    data.elementOperation(data, context, view);
    // The element operation may replace both array and count in the view. A count still at -1
    // means there is no array, and the field is left as it was.
    if (view.count != -1)
        access.Set(view);
}

void ScriptArrayElementCursor::Init(const ScriptArrayView& view, ScriptingClassPtr klass, const TransferCommand* subCommands, int32_t subCommandCount)
{
    array = view.array;
    elementClass = klass;
    elementIsValueType = klass && ScriptingClassIsValueType(klass) ? 1 : 0;
    elementSize = klass ? ScriptingClassGetValueSize(klass) : 8;
    index = 0;
    first = subCommands;
    end = subCommands + subCommandCount;
    // A missing array, with its count of -1, is walked as an empty one.
    count = view.count < 0 ? 0 : view.count;
}

TransferPosition ScriptArrayElementCursor::MoveTo(int32_t i)
{
    index = i;
    if (elementIsValueType)
    {
        // Struct elements are reached in place, by their offset from the start of the array. With
        // elements of 12 bytes, index 2 lies 24 bytes after the first. The index is not checked
        // here, so callers must keep it below count.
        TransferPosition position = {0, array, elementClass, kScriptingArrayElementsOffset + i * elementSize};
        return position;
    }
    ScriptingObjectPtr element = ScriptingArrayGetPointer(array, i);
    if (!element)
    {
        // A null element is replaced in the array itself by a new object, whichever stream is
        // running, so the commands have fields to work on.
        element = NewDefaultConstructedObject(elementClass);
        ScriptingArraySetPointer(array, i, element);
    }
    TransferPosition position = {1, element, elementClass, -1};
    return position;
}

void ScriptArrayElementCursor::Run(const TransferPosition& position, void* stream) const
{
    // The base is null when an element could not be created; that element is then skipped.
    if (position.base)
        RunTransferCommands(first, end, stream, position);
}

ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, ScriptingClassPtr klass, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    if (transferFlags & kThreadedSerialization)
    {
        // The lookup and the use of the object found happen under one lock, so the object stays
        // registered until its wrapper has been obtained.
        LockObjectRegistry();
        Object* object = nullptr;
        if (g_InstanceIDMap)
        {
            Object* const* found = g_InstanceIDMap->find_value(instanceID);
            object = found ? *found : nullptr;
        }
        if (object)
        {
            wrapper = GetOrCreateManagedWrapper(object);
            UnlockObjectRegistry();
        }
        else
        {
            // The lock is released before the object is resolved, so that ResolveInstanceID does
            // not run while this function holds the registry.
            UnlockObjectRegistry();
            wrapper = GetOrCreateManagedWrapper(ResolveInstanceID(instanceID, true));
        }
    }
    else
    {
        wrapper = InstanceIDToManagedWrapper(instanceID);
    }
    // A reference stored for a field of another class is not handed to it.
    if (wrapper && klass && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return wrapper;
}

int32_t ScriptingObjectToInstanceID(ScriptingObjectPtr object) { return ManagedWrapperGetInstanceID(object); }

void InvokeSerializationCallback(const TransferCommandData& data, const TransferPosition& position)
{
    if (!data.method || !position.base)
        return;
    ScriptingInvocation invocation(data.method);
    // A struct is called on its own memory inside the holder and not on a boxed copy, so what the
    // callback changes is seen by the commands that follow.
    if (position.isObject)
        invocation.object = static_cast<ScriptingObjectPtr>(position.base);
    else
        invocation.objectValue = static_cast<char*>(position.base) + position.valueOffset;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
