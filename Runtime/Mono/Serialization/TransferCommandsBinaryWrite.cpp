// Operations of the plain binary writer over script fields (stream id 3):
// each command writes one field's value, in command-list order, with no
// names, types or sizes. Null strings are written empty, null arrays with
// count 0, null wrapped engine values as their defaults (the field stays
// null), and references to missing objects as instance id 0.

#include <cstring>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/EngineValueLayouts.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Mono/Serialization/TransferCommandRows.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

namespace
{
// The cast is unchecked: these operations must run only on a context whose stream is a
// BinaryStreamWriter, which the table filled at the end of the file is registered for.
BinaryStreamWriter& Writer(CommandContext& context) { return *static_cast<BinaryStreamWriter*>(context.stream); }

// Gives the address of the first element, or null when there is no array. Callers ask for it only
// after they have found a count above 0.
const void* ElementsOf(const ScriptArrayView& view, int width)
{
    return view.array ? ScriptingArrayElementPtr(view.array, 0, width) : nullptr;
}

// Turns a missing array or a negative count into 0. The count is stored as it is returned here,
// and the readers refuse a negative one together with the rest of the object.
int32_t CountOf(const ScriptArrayView& view) { return view.array && view.count > 0 ? view.count : 0; }

// ---- scalars ----

template<class Raw>
void WriteScalar(const TransferCommandData& data, CommandContext& context)
{
    BinaryStreamWriter& writer = Writer(context);
    Raw value;
    memcpy(&value, TransferFieldAddress(context.position, data.fieldOffset), sizeof(Raw));
    writer.GetCachedWriter().Write(value);
    if constexpr (sizeof(Raw) < 4)
        writer.Align();
}

// Writes the count and then all elements as one block. Small elements are packed, with padding
// only at the end: three 1-byte elements take 4 bytes of count, 3 of data and 1 of padding, 8 in
// all.
template<class Raw>
void WriteScalarArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    BinaryStreamWriter& writer = Writer(context);
    int32_t count = CountOf(view);
    writer.GetCachedWriter().Write(count);
    // For an empty or missing array the count of 0 is the whole stored form; no element address is
    // asked for.
    if (count)
        writer.GetCachedWriter().WriteBulk(ElementsOf(view, sizeof(Raw)), static_cast<size_t>(count) * sizeof(Raw));
    writer.Align();
}

// The element count is not kept in the object, so it is derived from the size of the field's type:
// 16 bytes of 2-byte elements give 8. It is stored all the same, which lets ReadFixedBuffer cope
// with a field whose capacity differs.
template<class Raw>
void WriteFixedBuffer(const TransferCommandData& data, CommandContext& context)
{
    BinaryStreamWriter& writer = Writer(context);
    int size = ScriptingClassGetValueSize(data.fieldClass);
    int32_t count = size > 0 ? size / static_cast<int>(sizeof(Raw)) : 0;
    writer.GetCachedWriter().Write(count);
    if (count)
        writer.GetCachedWriter().WriteBulk(TransferFieldAddress(context.position, data.fieldOffset), static_cast<size_t>(count) * sizeof(Raw));
    writer.Align();
}

// ---- strings ----

void WriteString(const TransferCommandData& data, CommandContext& context)
{
    BinaryStreamWriter& writer = Writer(context);
    core::string text(kMemString);
    StringFromScripting(*reinterpret_cast<ScriptingStringPtr*>(TransferFieldAddress(context.position, data.fieldOffset)), text);
    writer.TransferString(text);
    writer.Align();
}

void WriteStringArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    BinaryStreamWriter& writer = Writer(context);
    dynamic_array<core::string> strings(kMemTempAlloc);
    // The view is rebuilt with the cleaned count, so that the conversion does not see a negative
    // count or one without an array.
    ScriptArrayView counted = {view.array, CountOf(view)};
    StringArrayFromScripting(strings, counted);
    // The stored count is the size of the converted list, which the loop below walks, so the count
    // and the number of strings written cannot disagree.
    writer.GetCachedWriter().Write(static_cast<SInt32>(strings.size()));
    for (core::string& s : strings)
    {
        // Every string is padded separately, to match the reader's loop. The Align after the loop
        // adds nothing when the last string already ended on a boundary.
        writer.TransferString(s);
        writer.Align();
    }
    writer.Align();
}

// ---- inline engine values ----

void WriteEngineValue(BinaryStreamWriter& writer, const EngineValueLayout& layout, const char* value)
{
    for (int32_t l = 0; l < layout.leafCount; ++l)
    {
        UInt32 word;
        memcpy(&word, value + layout.leaves[l].offset, 4);
        writer.GetCachedWriter().Write(word);
    }
    if (layout.alignAfter)
        writer.Align();
}

template<int Row>
void WriteInline(const TransferCommandData& data, CommandContext& context)
{
    WriteEngineValue(Writer(context), *GetEngineValueLayout(Row), TransferFieldAddress(context.position, data.fieldOffset));
}

// Layouts marked blockArray are written as one copy of the array's memory, the others value by
// value. The reader chooses by the same flag, so changing it for a row changes how both sides
// treat the data.
template<int Row>
void WriteInlineArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    BinaryStreamWriter& writer = Writer(context);
    const EngineValueLayout& layout = *GetEngineValueLayout(Row);
    int32_t count = CountOf(view);
    writer.GetCachedWriter().Write(count);
    if (layout.blockArray)
    {
        if (count)
            writer.GetCachedWriter().WriteBulk(ElementsOf(view, layout.size), static_cast<size_t>(count) * layout.size);
    }
    else
    {
        // Here each element goes through WriteEngineValue, so a layout with alignAfter set is
        // padded after every element and not just at the end of the array.
        for (int32_t i = 0; i < count; ++i)
            WriteEngineValue(writer, layout, static_cast<const char*>(ScriptingArrayElementPtr(view.array, i, layout.size)));
    }
    writer.Align();
}

// ---- engine values held by wrappers ----

template<class Native>
void WriteWrapped(const TransferCommandData& data, CommandContext& context)
{
    // A copy of the reference: a wrapper made for a null field only lends
    // its defaults and leaves the field null.
    ScriptingObjectPtr slot = *reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset));
    Native value;
    // The defaults are set before the conversion from script, so the native value is complete
    // before the wrapper's own data is taken over.
    MakeDefaultWrapped(value);
    WrappedFromScripting(data.valueClass, &slot, value);
    value.Transfer(Writer(context));
}

// Converts all wrappers to native values first, then writes their number and the values one after
// another. No alignment is added between them, and ReadWrappedArray adds none either.
template<class Native>
void WriteWrappedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    BinaryStreamWriter& writer = Writer(context);
    dynamic_array<Native> values(kMemTempAlloc);
    ScriptArrayView counted = {view.array, CountOf(view)};
    WrappedArrayFromScripting(values, counted);
    writer.GetCachedWriter().Write(static_cast<SInt32>(values.size()));
    for (Native& value : values)
        value.Transfer(writer);
    writer.Align();
}

// ---- object references ----

void WriteReference(const TransferCommandData& data, CommandContext& context)
{
    // The id is kept in a local variable because the field holds an object and not a number; the
    // stream then writes the reference from that id.
    SInt32 instanceID =
        ScriptingObjectToInstanceID(*reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset)));
    Writer(context).TransferPPtr(instanceID);
}

// Converts the whole array to ids before writing anything. The count is taken from the resulting
// list, so it matches the references that follow, and a null array gives a list for a count of 0.
void WriteReferenceArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    BinaryStreamWriter& writer = Writer(context);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ScriptingArrayToInstanceIDs(view.array, CountOf(view), ids);
    writer.GetCachedWriter().Write(static_cast<SInt32>(ids.size()));
    for (int32_t& id : ids)
        writer.TransferPPtr(id);
    writer.Align();
}

// ---- generic operations ----

void WriteArray(const TransferCommandData& data, CommandContext& context)
{
    ScriptArrayAccess access;
    access.Init(context.position, data);
    ScriptArrayView view = access.Get();
    // A view without an array may carry another count, so it is set to 0 before the element
    // operation sees it.
    if (!view.array)
        view.count = 0;
    data.elementOperation(data, context, view);
}

void WriteNested(const TransferCommandData& data, CommandContext& context)
{
    TransferPosition nested = GetNestedPosition(data, context.position);
    const TransferCommand* end = nullptr;
    // Taken even when there is no nested object, so the context does not depend on whether the
    // field could be reached.
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    if (nested.base)
        RunTransferCommands(first, end, context.stream, nested);
}

// Writes the count, then runs the nested class's commands once per element. The count has to come
// first because ReadNestedArray sizes its array from it before reading any element.
void WriteNestedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    const TransferCommand* end = nullptr;
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    int32_t count = CountOf(view);
    Writer(context).GetCachedWriter().Write(count);
    // The cursor gets the same count that was just written, and thus no negative count for a
    // missing array.
    ScriptArrayView counted = {view.array, count};
    ScriptArrayElementCursor cursor;
    cursor.Init(counted, data.valueClass, first, static_cast<int32_t>(end - first));
    for (int32_t i = 0; i < cursor.count; ++i)
        cursor.Run(cursor.MoveTo(i), context.stream);
}

// The counterpart of the readers' callback: it runs callbacks marked as before, so that script
// code can prepare its fields, and ignores the rest. It relies on the command list placing such a
// callback ahead of the fields it prepares.
void WriteCallback(const TransferCommandData& data, CommandContext& context)
{
    if (!data.before || (Writer(context).GetFlags() & kDisableScriptSerializationCallbacks))
        return;
    InvokeSerializationCallback(data, context.position);
}

// Maps each kind of field to its write operations, in the order single field, array, fixed buffer.
// The rows must stay paired with those of the binary readers: the data holds no types, so a
// difference in one row shifts everything read after it.
struct WriterRows
{
    template<int Row, class T>
    static TransferRowOperations Scalar()
    {
        typedef TransferRawOf<T> Raw;
        return TransferRowOperations{&WriteScalar<Raw>, &WriteScalarArray<Raw>, &WriteFixedBuffer<Raw>};
    }
    static TransferRowOperations String() { return TransferRowOperations{&WriteString, &WriteStringArray, nullptr}; }
    template<int Row, int Size>
    static TransferRowOperations Inline()
    {
        return TransferRowOperations{&WriteInline<Row>, &WriteInlineArray<Row>, nullptr};
    }
    template<class Native>
    static TransferRowOperations Wrapped()
    {
        return TransferRowOperations{&WriteWrapped<Native>, &WriteWrappedArray<Native>, nullptr};
    }
    static constexpr TransferOperation callback = &WriteCallback;
    static constexpr TransferOperation arrayDispatch = &WriteArray;
    static constexpr TransferOperation nested = &WriteNested;
    static constexpr TransferElementOperation nestedArray = &WriteNestedArray;
    static constexpr TransferOperation reference = &WriteReference;
    static constexpr TransferElementOperation referenceArray = &WriteReferenceArray;
};
} // namespace

template<>
void InitTransferCommandTable<BinaryStreamWriter>(TransferCommandTable& table)
{
    FillTransferCommandTableFrom<WriterRows>(table);
}
