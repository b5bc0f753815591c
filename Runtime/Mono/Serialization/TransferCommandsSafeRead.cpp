// Operations of the safe read over script fields (stream id 5): fields are
// looked up by name among the stored children of the current node, so data
// stored with an older script layout still loads. A field that is not
// stored keeps its value; a stored scalar of another type goes through the
// registered converter; a stored structure of another layout is read member
// by member by name; data of the other byte order is swapped as it is read.
// Arrays are read into a native container first (the reader's typed array
// read) and then copied into the managed array, which is reused when its
// length already matches.

#include <cstring>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/EngineValueLayouts.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Mono/Serialization/TransferCommandRows.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
TypeTreeReader& Reader(CommandContext& context) { return *static_cast<TypeTreeReader*>(context.stream); }

// Reads the stored field `name`: `readStored` runs when it is stored with
// the type, the registered converter (into `target`) when it is stored with
// another. False when the field is not stored.
template<class ReadStored>
bool ReadField(TypeTreeReader& reader, const char* name, const char* typeName, bool anyType, void* target, ReadStored readStored)
{
    ConversionFunction* converter = nullptr;
    int result = reader.BeginTransfer(name, typeName, &converter, anyType);
    if (result == TypeTreeReader::kNotFound)
        return false;
    if (result != TypeTreeReader::kFoundOtherType)
        readStored();
    else if (converter)
        converter(target, reader);
    reader.EndTransfer();
    return true;
}

// One scalar by name: converted when stored with another type. A value
// read from data of the other byte order is swapped unless it keeps its
// stored byte order (the packed bytes of a Color32).
template<class Raw>
void ReadLeaf(TypeTreeReader& reader, const char* name, const char* typeName, void* address, bool swap = true)
{
    ReadField(reader, name, typeName, false, address, [&] {
        Raw value;
        reader.TransferBasicData(value);
        if (!swap && reader.ConvertEndianess())
            SwapEndianBytes(value);
        memcpy(address, &value, sizeof(Raw));
    });
}

void ReadEngineValue(TypeTreeReader& reader, const EngineValueNode& root, const char* name, char* address);

// The members of an engine structure, each by name, read in place.
void ReadEngineValueMembers(TypeTreeReader& reader, const EngineValueNode& node, char* address)
{
    for (int32_t i = 0; i < node.childCount; ++i)
    {
        const EngineValueNode& child = node.children[i];
        char* at = address + child.offset;
        if (child.childCount == 0)
            ReadLeaf<UInt32>(reader, child.name, child.typeName, at, child.swap);
        else
            ReadEngineValue(reader, child, child.name, at);
    }
}

void ReadEngineValue(TypeTreeReader& reader, const EngineValueNode& root, const char* name, char* address)
{
    ReadField(reader, name, root.typeName, true, address, [&] { ReadEngineValueMembers(reader, root, address); });
}

// A layer mask stored with the bit field's first version: bit 5 set stands
// for the upper 16 bits as well. Checked while the stored mask is open.
void WidenFirstVersionLayerMask(TypeTreeReader& reader, char* address)
{
    if (!reader.IsStoredVersion(1))
        return;
    UInt32 bits;
    memcpy(&bits, address, sizeof(bits));
    if (bits & 0x20u)
        bits |= 0xffff0000u;
    memcpy(address, &bits, sizeof(bits));
}

// The members of the row's engine structure, read in place inside its open
// stored node.
template<int Row>
void ReadRowMembers(TypeTreeReader& reader, char* address)
{
    ReadEngineValueMembers(reader, GetEngineValueLayout(Row)->root, address);
    if constexpr (Row == kRowLayerMask)
        WidenFirstVersionLayerMask(reader, address);
}

// Array elements of the native containers, each read as a single field of
// its kind is. New elements start zeroed.
template<int Row, int Size>
struct EngineValueElement
{
    alignas(4) char bytes[Size] = {};

    static const char* GetTypeString() { return GetEngineValueLayout(Row)->root.typeName; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ReadRowMembers<Row>(transfer, bytes);
    }
};

struct ReferenceElement
{
    SInt32 instanceID = 0;

    static const char* GetTypeString() { return "PPtr<$>"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

// Reads the stored "vector" of the field into the container; false when the
// field is not stored.
template<class Container>
bool ReadVector(TypeTreeReader& reader, const char* name, Container& container)
{
    return ReadField(reader, name, "vector", true, &container, [&] { reader.TransferSTLStyleArray(container); }) && reader.DidReadLastProperty();
}

template<class T>
void BlockCopy(const dynamic_array<T>& values, ScriptArrayView& view, ScriptingClassPtr elementClass)
{
    int32_t count = static_cast<int32_t>(values.size());
    ResizeScriptArrayView(view, count, elementClass);
    if (view.array && count)
        memcpy(ScriptingArrayElementPtr(view.array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
}

// ---- scalars ----

template<class T>
const char* ScalarTypeName()
{
    T dummy = T();
    return SerializeTraits<T>::GetTypeString(&dummy);
}

template<class T>
void ReadScalar(const TransferCommandData& data, CommandContext& context)
{
    void* address = TransferFieldAddress(context.position, data.fieldOffset);
    ReadLeaf<T>(Reader(context), data.fieldName, ScalarTypeName<T>(), address);
    if constexpr (sizeof(T) == 1)
        NormalizeStoredBools(address, 1, data.metaFlags);
}

template<class T>
void ReadScalarArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    dynamic_array<T> values(kMemTempAlloc);
    if (ReadVector(Reader(context), data.fieldName, values))
    {
        if constexpr (sizeof(T) == 1)
            NormalizeStoredBools(values.data(), values.size(), data.metaFlags);
        BlockCopy(values, view, data.valueClass);
    }
}

template<class T>
void ReadFixedBuffer(const TransferCommandData& data, CommandContext& context)
{
    dynamic_array<T> values(kMemTempAlloc);
    ReadVector(Reader(context), data.fieldName, values);
    int size = ScriptingClassGetValueSize(data.fieldClass);
    size_t capacity = size > 0 ? static_cast<size_t>(size) / sizeof(T) : 0;
    size_t copied = values.size() < capacity ? values.size() : capacity;
    if (copied)
        memcpy(TransferFieldAddress(context.position, data.fieldOffset), values.data(), copied * sizeof(T));
}

// ---- strings ----

void ReadString(const TransferCommandData& data, CommandContext& context)
{
    TypeTreeReader& reader = Reader(context);
    core::string text(kMemString);
    if (ReadField(reader, data.fieldName, "string", false, &text, [&] { reader.TransferString(text); }) && reader.DidReadLastProperty())
        *reinterpret_cast<ScriptingStringPtr*>(TransferFieldAddress(context.position, data.fieldOffset)) = StringToScripting(text);
}

void ReadStringArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    dynamic_array<core::string> strings(kMemTempAlloc);
    if (ReadVector(Reader(context), data.fieldName, strings))
        StringArrayToScripting(strings, view, data.valueClass);
}

// ---- engine structures ----

template<int Row>
void ReadInline(const TransferCommandData& data, CommandContext& context)
{
    TypeTreeReader& reader = Reader(context);
    char* address = TransferFieldAddress(context.position, data.fieldOffset);
    ReadField(reader, data.fieldName, GetEngineValueLayout(Row)->root.typeName, true, address, [&] { ReadRowMembers<Row>(reader, address); });
}

template<int Row, int Size>
void ReadInlineArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    dynamic_array<EngineValueElement<Row, Size> > values(kMemTempAlloc);
    if (ReadVector(Reader(context), data.fieldName, values))
        BlockCopy(values, view, data.valueClass);
}

// ---- engine values held by wrappers ----

void Complete(AnimationCurve&) {}
void Complete(RectOffset&) {}
void Complete(GUIStyle&) {}
void Complete(Gradient& gradient)
{
    gradient.EnsureTwoColorKeys();
    gradient.EnsureTwoAlphaKeys();
}

template<class Native>
void ReadWrapped(const TransferCommandData& data, CommandContext& context)
{
    TypeTreeReader& reader = Reader(context);
    Native value;
    if (!ReadField(reader, data.fieldName, Native::GetTypeString(), true, &value, [&] { value.Transfer(reader); }) || !reader.DidReadLastProperty())
        return;
    Complete(value);
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset));
    WrappedToScripting(data.valueClass, slot, value);
    AfterWrappedRead<Native>(*slot);
}

template<class Native>
void ReadWrappedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    dynamic_array<Native> values(kMemTempAlloc);
    if (!ReadVector(Reader(context), data.fieldName, values))
        return;
    for (Native& value : values)
        Complete(value);
    WrappedArrayToScripting(values, view, data.valueClass);
    AfterWrappedArrayRead<Native>(view);
}

// ---- object references ----

void ReadReference(const TransferCommandData& data, CommandContext& context)
{
    TypeTreeReader& reader = Reader(context);
    ReferenceElement record;
    if (ReadField(reader, data.fieldName, "PPtr<$>", true, &record, [&] { reader.TransferPPtr(record.instanceID); }) && reader.DidReadLastProperty())
        *reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset)) =
            InstanceIDToScriptingObject(record.instanceID, data.fieldClass, reader.GetFlags());
}

void ReadReferenceArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    TypeTreeReader& reader = Reader(context);
    dynamic_array<ReferenceElement> records(kMemTempAlloc);
    if (!ReadVector(reader, data.fieldName, records))
        return;
    dynamic_array<int32_t> ids(records.size(), kMemTempAlloc);
    for (size_t i = 0; i < records.size(); ++i)
        ids[i] = records[i].instanceID;
    InstanceIDsToScriptingArray(ids, data.valueClass, reader.GetFlags(), view);
}

// ---- arrays of nested classes ----

// The typed array read over the elements of a managed array: resizing the
// container resizes the view, and reading element i runs the element
// class's commands on it.
struct NestedArrayState
{
    ScriptArrayView* view;
    ScriptingClassPtr elementClass;
    const TransferCommand* first;
    const TransferCommand* end;
    void* stream;
    const char* elementName;
    ScriptArrayElementCursor cursor;
};

struct NestedElement
{
    NestedArrayState* state = nullptr;
    int32_t index = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
        if (state && state->view->array && index < state->cursor.count)
            state->cursor.Run(state->cursor.MoveTo(index), state->stream);
    }
};
} // namespace

// An element is opened under its class's name: the reader finds the
// renames of the class's fields under it.
template<>
struct SerializeTraits<NestedElement>
{
    static const char* GetTypeString(const NestedElement* element)
    {
        return element && element->state ? element->state->elementName : "Generic Mono";
    }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    static void Transfer(NestedElement& element, TransferFunction& transfer)
    {
        element.Transfer(transfer);
    }
};

namespace
{

class NestedElementArray
{
public:
    typedef NestedElement value_type;

    explicit NestedElementArray(NestedArrayState& state) : m_State(state), m_Elements(kMemTempAlloc)
    {
        Fill(static_cast<size_t>(state.view->count < 0 ? 0 : state.view->count));
    }
    size_t size() const { return m_Elements.size(); }
    NestedElement& operator[](size_t i) { return m_Elements[i]; }
    NestedElement* data() { return m_Elements.data(); }
    void resize_initialized(size_t count)
    {
        ResizeScriptArrayView(*m_State.view, static_cast<int32_t>(count), m_State.elementClass);
        m_State.cursor.Init(*m_State.view, m_State.elementClass, m_State.first, static_cast<int32_t>(m_State.end - m_State.first));
        Fill(m_State.view->array ? count : 0);
    }

private:
    void Fill(size_t count)
    {
        m_Elements.resize_initialized(count);
        for (size_t i = 0; i < count; ++i)
            m_Elements[i] = NestedElement{&m_State, static_cast<int32_t>(i)};
    }

    NestedArrayState& m_State;
    dynamic_array<NestedElement> m_Elements;
};

void ReadNestedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    TypeTreeReader& reader = Reader(context);
    NestedArrayState state = {};
    state.view = &view;
    state.elementClass = data.valueClass;
    state.first = TakeSubCommands(context, data.subCommandCount, state.end);
    state.stream = context.stream;
    state.elementName = data.elementClassName ? data.elementClassName : "Generic Mono";
    int result = reader.BeginTransfer(data.fieldName, state.elementName, nullptr, true);
    if (result == TypeTreeReader::kNotFound)
        return;
    NestedElementArray elements(state);
    reader.TransferSTLStyleArray(elements);
    reader.EndTransfer();
}

// ---- generic operations ----

void ReadNested(const TransferCommandData& data, CommandContext& context)
{
    TypeTreeReader& reader = Reader(context);
    TransferPosition nested = GetNestedPosition(data, context.position);
    const TransferCommand* end = nullptr;
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    int result = reader.BeginTransfer(data.fieldName, data.className, nullptr, true);
    if (result == TypeTreeReader::kNotFound)
        return;
    if (nested.base)
        RunTransferCommands(first, end, context.stream, nested);
    reader.EndTransfer();
}

void ReadCallback(const TransferCommandData& data, CommandContext& context)
{
    if (!data.after || (Reader(context).GetFlags() & kDisableScriptSerializationCallbacks))
        return;
    InvokeSerializationCallback(data, context.position);
}

struct SafeReadRows
{
    template<int Row, class T>
    static TransferRowOperations Scalar()
    {
        return TransferRowOperations{&ReadScalar<T>, &ReadScalarArray<T>, &ReadFixedBuffer<T>};
    }
    static TransferRowOperations String() { return TransferRowOperations{&ReadString, &ReadStringArray, nullptr}; }
    template<int Row, int Size>
    static TransferRowOperations Inline()
    {
        return TransferRowOperations{&ReadInline<Row>, &ReadInlineArray<Row, Size>, nullptr};
    }
    template<class Native>
    static TransferRowOperations Wrapped()
    {
        return TransferRowOperations{&ReadWrapped<Native>, &ReadWrappedArray<Native>, nullptr};
    }
    static constexpr TransferOperation callback = &ReadCallback;
    static constexpr TransferOperation arrayDispatch = &ReadArrayThroughElements;
    static constexpr TransferOperation nested = &ReadNested;
    static constexpr TransferElementOperation nestedArray = &ReadNestedArray;
    static constexpr TransferOperation reference = &ReadReference;
    static constexpr TransferElementOperation referenceArray = &ReadReferenceArray;
};
} // namespace

template<>
void InitTransferCommandTable<TypeTreeReader>(TransferCommandTable& table)
{
    FillTransferCommandTableFrom<SafeReadRows>(table);
}
