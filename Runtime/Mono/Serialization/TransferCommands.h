#pragma once
// Command lists of script classes. A script object's serialized fields live
// in managed memory; for every script class and transfer stream the engine
// builds once a flat list of commands, each naming one operation and
// carrying what the operation needs about one field (offset, class, name,
// element class). Running a transfer is a walk over that list; no class is
// inspected while it runs.
//
// Each stream has a table (`TransferCommandTable`) mapping managed classes
// to its operations; the builder picks an operation per field from the
// table of the list's stream.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct CoreModuleScriptingClasses;

// Stream ids (low byte of a list key).
enum TransferStreamId : uint8_t
{
    kTransferStreamBinaryRead = 1,
    kTransferStreamSwappedBinaryRead = 2,
    kTransferStreamBinaryWrite = 3,
    kTransferStreamTypeTreeRead = 5,
    kTransferStreamTypeTreeBuild = 6,
    kTransferStreamRemapper = 7
};

// List keys: low byte the stream id, high byte a variant. Variant 1 keeps
// only the fields that can hold object references.
typedef uint16_t TransferCommandKey;
enum : uint16_t
{
    kTransferVariantReferencesOnly = 1,
    kTransferKeyBinaryRead = kTransferStreamBinaryRead,
    kTransferKeySwappedBinaryRead = kTransferStreamSwappedBinaryRead,
    kTransferKeyBinaryWrite = kTransferStreamBinaryWrite,
    kTransferKeyTypeTreeRead = kTransferStreamTypeTreeRead,
    kTransferKeyTypeTreeBuild = kTransferStreamTypeTreeBuild,
    kTransferKeyRemapReferences = kTransferStreamRemapper | (kTransferVariantReferencesOnly << 8)
};
inline uint8_t TransferCommandKeyStream(TransferCommandKey key) { return static_cast<uint8_t>(key & 0xff); }
inline uint8_t TransferCommandKeyVariant(TransferCommandKey key) { return static_cast<uint8_t>(key >> 8); }

// Extra meta flags of table entries and commands.
enum : uint32_t
{
    kScriptFieldBoolMetaFlag = 0x100,
    kScriptFieldCharMetaFlag = 0x2000000,
    kScriptFieldFixedBufferMetaFlag = 0x8000000
};

// Stored bools are bytes; a managed bool holding anything but 0 or 1 is not a
// valid value, so the readers store each as 0 or 1.
inline void NormalizeStoredBools(void* bytes, size_t count, uint32_t metaFlags)
{
    if (!(metaFlags & kScriptFieldBoolMetaFlag) || bytes == nullptr)
        return;
    unsigned char* b = static_cast<unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
        b[i] = b[i] != 0;
}

struct TransferCommandData;
struct CommandContext;
struct ScriptArrayView;

typedef void (*TransferOperation)(const TransferCommandData& data, CommandContext& context);
// Element operations of arrays and lists: the same context and the array.
typedef void (*TransferElementOperation)(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view);

struct TransferCommandTableEntry
{
    ScriptingClassPtr klass;
    TransferOperation single;
    TransferElementOperation arrayElements;
    TransferOperation fixedBuffer;
    uint32_t extraMetaFlags;
    uint8_t holdsReferences;
};

struct TransferCommandTable
{
    dynamic_array<TransferCommandTableEntry> entries;
    TransferOperation serializationCallback = nullptr;
    // Every array and list field; calls the element operation of its command.
    TransferOperation arrayDispatch = nullptr;
    // single = nested class, arrayElements = array of nested classes.
    TransferCommandTableEntry nestedClass = {};
    // class = the engine's managed Object; matches every class derived from it.
    TransferCommandTableEntry objectReference = {};

    TransferCommandTable();
};

struct TransferCommandData
{
    ScriptingFieldPtr field;       // null in serialization-callback commands
    const char* fieldName;
    const char* className;
    ScriptingClassPtr fieldClass;
    int32_t typeCode;
    int32_t fieldOffset;           // counts the 16-byte object header
    uint32_t metaFlags;
    ScriptingClassPtr valueClass;  // element class of arrays and lists, else the field's class
    int32_t valueTypeCode;
    const char* elementClassName;  // arrays of nested classes
    TransferElementOperation elementOperation; // array commands
    int32_t subCommandCount;       // nested classes: commands that follow and belong to this one
    uint8_t isValueType;
    ScriptingMethodPtr method;     // serialization callbacks
    uint8_t before;                // runs OnBeforeSerialize
    uint8_t after;                 // runs OnAfterDeserialize
};

struct TransferCommand
{
    TransferOperation operation;
    TransferCommandData data;
};

struct TransferCommandList
{
    dynamic_array<TransferCommand> commands;
    // Set once the depth-limit message was logged for this build.
    uint8_t depthLimitReported = 0;

    TransferCommandList();
};

// Where the fields of the value being transferred lie. For an unboxed struct
// (inside another object or an array) the field address is corrected by the
// header size that managed field offsets count.
struct TransferPosition
{
    uint8_t isObject;
    void* base;
    ScriptingClassPtr klass;
    int32_t valueOffset;
};

inline char* TransferFieldAddress(const TransferPosition& position, int32_t fieldOffset)
{
    char* address = static_cast<char*>(position.base) + fieldOffset;
    if (!position.isObject)
        address += position.valueOffset - 16;
    return address;
}

struct TransferCommandCursor
{
    const TransferCommand* current;
    const TransferCommand* next;
    const TransferCommand* end;
    int32_t remaining;
};

struct CommandContext
{
    TransferPosition position;
    TransferCommandCursor cursor;
    void* stream;
};

// An array as the element operations see it; count -1 means no array.
struct ScriptArrayView
{
    ScriptingArrayPtr array;
    int32_t count;
};

// Where an array or list field keeps its array.
struct ScriptArrayAccess
{
    int32_t arrayFieldOffset;      // for a list: its item array field
    TransferPosition holder;       // the object holding that field
    ScriptingClassPtr elementClass;
    uint32_t isList;
    int32_t listFieldOffset;
    TransferPosition listHolder;   // the object holding the list field

    void Init(const TransferPosition& position, const TransferCommandData& data);
    ScriptArrayView Get() const;
    void Set(const ScriptArrayView& view) const;
};

// The array operation of the read streams: the element operation reads into
// the field's array, which is stored back unless the read left it untouched
// (count -1).
void ReadArrayThroughElements(const TransferCommandData& data, CommandContext& context);

struct ScriptArrayElementCursor
{
    ScriptingArrayPtr array;
    uint8_t elementIsValueType;
    int32_t elementSize;
    int32_t index;
    ScriptingClassPtr elementClass;
    const TransferCommand* first;
    const TransferCommand* end;
    int32_t count;

    void Init(const ScriptArrayView& view, ScriptingClassPtr klass, const TransferCommand* subCommands, int32_t subCommandCount);
    // Element i's position; a null reference element is replaced by a new
    // default-constructed object stored into the array.
    TransferPosition MoveTo(int32_t i);
    void Run(const TransferPosition& position, void* stream) const;
};

// ---- tables ----

// Creates the six tables (ids 1, 2, 3, 6, 7, 5) once the managed classes are
// known (the script manager's wake-up), and has script caches free their
// command lists; a second call rebuilds the tables.
void InitTransferCommandTables();
void CleanupTransferCommandTables();
void RegisterTransferCommandTable(uint8_t id, TransferCommandTable* table);
TransferCommandTable* GetTransferCommandTable(TransferCommandKey key);
void AddTransferCommandTableEntry(TransferCommandTable& table, const TransferCommandTableEntry& entry);

// Operations of one table row.
struct TransferRowOperations
{
    TransferOperation single;
    TransferElementOperation arrayElements;
    TransferOperation fixedBuffer;
};

// The rows in table order. What each row holds is listed once
// (TransferCommandRows.h); each stream's row builder gives its operations.
enum TransferTableRow
{
    kRowInt32, kRowBoolean, kRowSingle, kRowString, kRowVector3, kRowVector3Int, kRowVector2, kRowVector2Int,
    kRowQuaternion, kRowColor, kRowBounds, kRowBoundsInt, kRowByte, kRowInt16, kRowInt64, kRowChar,
    kRowVector4, kRowRect, kRowRectInt, kRowMatrix4x4, kRowColor32, kRowLayerMask, kRowPropertyName,
    kRowAnimationCurve, kRowGradient, kRowRectOffset, kRowSByte, kRowUInt16, kRowUInt32, kRowUInt64, kRowDouble,
    // Present only while the immediate-mode GUI module is registered.
    kRowGUIStyle,
    kTransferTableRowCount
};

struct TransferTableOperations
{
    TransferRowOperations rows[kTransferTableRowCount];
    TransferOperation serializationCallback;
    TransferOperation arrayDispatch;
    TransferOperation nestedClass;
    TransferElementOperation nestedClassArray;
    TransferOperation objectReference;
    TransferElementOperation objectReferenceArray;
};

// Empties the table and fills its rows, generic operations and pseudo
// entries from the operation set.
void FillTransferCommandTable(TransferCommandTable& table, const TransferTableOperations& operations);

// The fillers, one per stream.
class BinaryStreamReader;
class SwappedBinaryStreamReader;
class BinaryStreamWriter;
class TypeTreeReader;
class TypeTreeBuilder;
class PPtrRemapper;
template<class Stream>
void InitTransferCommandTable(TransferCommandTable& table);
template<> void InitTransferCommandTable<BinaryStreamReader>(TransferCommandTable& table);
template<> void InitTransferCommandTable<SwappedBinaryStreamReader>(TransferCommandTable& table);
template<> void InitTransferCommandTable<BinaryStreamWriter>(TransferCommandTable& table);
template<> void InitTransferCommandTable<TypeTreeBuilder>(TransferCommandTable& table);
template<> void InitTransferCommandTable<PPtrRemapper>(TransferCommandTable& table);
template<> void InitTransferCommandTable<TypeTreeReader>(TransferCommandTable& table);

// ---- building ----

// One field while a list is built (on the stack).
struct TransferFieldRecord
{
    ScriptingFieldPtr field;
    ScriptingClassPtr fieldClass;
    ScriptingTypePtr type;
    int32_t typeCode;
    uint32_t attributes;
    const char* name;
    TransferCommandKey key;
    uint32_t metaFlags;
    int32_t depth;
    CoreModuleScriptingClasses* core;
    const TransferFieldRecord* enclosing;
    // Array commands only.
    ScriptingClassPtr elementClass;
    int32_t elementTypeCode;
};

struct TransferBuildContext
{
    ScriptingClassPtr klass;
    ScriptingClassPtr rootClass;
    CoreModuleScriptingClasses* core;
    int32_t depth;
    TransferCommandKey key;
    TransferCommandTable* table;
};

// Appends the commands of the context's class (base classes first).
void BuildTransferCommands(const TransferBuildContext& context, TransferCommandList& list, bool isBase, const TransferFieldRecord* enclosing);
bool IsFieldSerialized(TransferCommandList& list, ScriptingClassPtr klass, int32_t depth, TransferFieldRecord& record,
                       CoreModuleScriptingClasses* core);
void AddFieldCommands(TransferCommandTable& table, TransferFieldRecord& record, TransferCommandList& list);
const TransferCommandTableEntry* FindTransferCommandTableEntry(const TransferCommandTable& table, ScriptingClassPtr klass,
                                                               ScriptingFieldPtr field, CoreModuleScriptingClasses* core);
bool IsSerializableNestedClass(ScriptingClassPtr klass);
// "Namespace::Class.field" or "Class.field".
core::string FieldFullName(const TransferFieldRecord& record);

// Nested classes are serialized only from the script assemblies the
// scripting manager loaded. A test installed here answers instead of the
// scripting manager's image table (for hosts that load scripts without one);
// null restores the table.
typedef bool (*ScriptAssemblyImageTest)(ScriptingImagePtr image);
void SetScriptAssemblyImageTest(ScriptAssemblyImageTest test);

// ---- running ----

void RunTransferCommands(const TransferCommand* first, const TransferCommand* end, void* stream, const TransferPosition& position);
inline void RunTransferCommands(const TransferCommandList& list, void* stream, const TransferPosition& position)
{
    RunTransferCommands(list.commands.begin(), list.commands.end(), stream, position);
}

// ---- shared operations ----

// The object held in a reference-type field; a null field gets a new
// default-constructed object, stored into the field when store is set.
TransferPosition GetOrCreateNestedObject(const TransferCommandData& data, const TransferPosition& position, bool store);
// The position of a nested class or struct field (creating and storing a
// missing reference-type object).
TransferPosition GetNestedPosition(const TransferCommandData& data, const TransferPosition& position);
// Takes the command's sub-commands off the cursor: the outer run skips them.
const TransferCommand* TakeSubCommands(CommandContext& context, int32_t count, const TransferCommand*& end);
// A new object of the class with its default constructor run; an exception
// it raises is logged and the object used anyway. Null when the class
// cannot be instantiated.
ScriptingObjectPtr NewDefaultConstructedObject(ScriptingClassPtr klass);
// A managed array of the element class with exactly count elements.
ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, int32_t count);
// The managed object of an instance id for a field of the class: null for
// 0, for an id that resolves to nothing, and for an object whose class is
// not the field's class or derived from it. With transfer flag 0x800000 the
// id is resolved the loading thread's way.
ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, ScriptingClassPtr klass, uint32_t transferFlags);
int32_t ScriptingObjectToInstanceID(ScriptingObjectPtr object);
// Calls the command's callback on the value at the position.
void InvokeSerializationCallback(const TransferCommandData& data, const TransferPosition& position);
