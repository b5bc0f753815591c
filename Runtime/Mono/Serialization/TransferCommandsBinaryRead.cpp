// Operations of the plain binary readers over script fields: the reader of
// the running byte order (stream id 1) and its byte-swapping twin (stream
// id 2), one template over the reader. The data carries no names, types or
// sizes: it must have been written with the same class layout. Stored
// counts are checked against the bytes left in the object before anything is
// allocated; a count that cannot fit refuses the rest of the object.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/EngineValueLayouts.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Mono/Serialization/TransferCommandRows.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// True for the byte-swapping twin alone. Tests of it sit in if constexpr, so the running-order
// reader compiles without the swap code.
template<class R>
constexpr bool kSwapped = std::is_same_v<R, SwappedBinaryStreamReader>;

// The stream travels as an untyped pointer, and this cast is unchecked: an operation built for one
// reader must run only on a context whose stream is that same reader. The table set up for each
// reader at the end of the file keeps the two matched.
template<class R>
R& Reader(CommandContext& context)
{
    return *static_cast<R*>(context.stream);
}

// Reads one value of exactly sizeof(Raw) bytes and swaps it when the reader asks for that. It does
// not align, so a caller reading fewer than 4 bytes must align itself before the next field.
template<class R, class Raw>
Raw ReadRaw(R& reader)
{
    Raw value = 0;
    reader.GetCachedReader().Read(value);
    if constexpr (kSwapped<R> && sizeof(Raw) > 1)
        SwapEndianBytes(value);
    return value;
}

// The stored count, or 0 (with the corrupted-data report) when count
// elements of the minimum size cannot fit the object's bytes left. Even
// elements that take no bytes count at most one per byte left, as in every
// stored array, so a few bytes cannot ask for millions of new objects.
template<class R>
int32_t ReadCount(R& reader, uint64_t minimumElementSize)
{
    // The count itself is swapped here, before any test, because a count in the wrong byte order
    // would fail the checks below or pass them with a wrong size.
    int32_t count = ReadRaw<R, SInt32>(reader);
    CachedReader& cache = reader.GetCachedReader();
    const uint64_t left = cache.GetBytesLeft();
    // The bytes left are measured after the count was read. With 100 bytes left and a minimum of
    // 12, a count of 8 needs 96 and passes, while 9 needs 108 and is refused. With a minimum of 0
    // the second test still limits the count to 100. The sign test comes first because a negative
    // count would turn into a huge unsigned one, and the product is taken in 64 bits so that it
    // does not wrap for element sizes of this scale.
    if (count < 0 || static_cast<uint64_t>(count) > left || static_cast<uint64_t>(count) * minimumElementSize > left)
    {
        cache.ReportCorruptedData();
        return 0;
    }
    return count;
}

// Swaps elements in place after they were read as one block. With a layout, the leaves decide what
// is swapped and memberWidth is ignored; without one, the whole element is a single number of
// memberWidth bytes, and a width other than 2, 4 or 8 changes nothing.
void SwapElements(void* data, int32_t count, int32_t width, const EngineValueLayout* layout, int memberWidth)
{
    char* bytes = static_cast<char*>(data);
    for (int32_t i = 0; i < count; ++i)
    {
        // The index is widened before the multiplication, so the offset of a late element in a
        // large array is not computed in 32 bits.
        char* element = bytes + static_cast<size_t>(i) * width;
        if (layout)
        {
            // A leaf is a 4-byte word at its own offset inside the element. Leaves with swap off
            // keep their bytes in stored order, so the element cannot simply be swapped word by
            // word.
            for (int32_t l = 0; l < layout->leafCount; ++l)
                if (layout->leaves[l].swap)
                    SwapEndianBytes(*reinterpret_cast<UInt32*>(element + layout->leaves[l].offset));
        }
        else if (memberWidth == 2)
            SwapEndianBytes(*reinterpret_cast<UInt16*>(element));
        else if (memberWidth == 4)
            SwapEndianBytes(*reinterpret_cast<UInt32*>(element));
        else if (memberWidth == 8)
            SwapEndianBytes(*reinterpret_cast<UInt64*>(element));
    }
}

// ---- scalars ----

template<class R, class Raw>
void ReadScalar(const TransferCommandData& data, CommandContext& context)
{
    R& reader = Reader<R>(context);
    Raw value = ReadRaw<R, Raw>(reader);
    // One-byte values pass through the bool normalisation before they reach the field, with the
    // command's meta flags telling it how to treat them.
    if constexpr (sizeof(Raw) == 1)
        NormalizeStoredBools(&value, 1, data.metaFlags);
    // The value is copied as raw bytes, sizeof(Raw) of them, so a narrow field does not overwrite
    // its neighbours even though its stored form is padded to 4 bytes.
    memcpy(TransferFieldAddress(context.position, data.fieldOffset), &value, sizeof(Raw));
    if constexpr (sizeof(Raw) < 4)
        reader.Align();
}

// Reads the count, sizes the array to it, then fills the elements with one block read and fixes
// them up in place. A refused count arrives here as 0 and gives an array resized to no elements.
template<class R, class Raw>
void ReadScalarArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    R& reader = Reader<R>(context);
    int32_t count = ReadCount(reader, sizeof(Raw));
    ResizeScriptArrayView(view, count, data.valueClass);
    size_t bytes = static_cast<size_t>(count) * sizeof(Raw);
    if (view.array)
    {
        // The address is taken after the resize, because the resize may put a different array into
        // the view.
        void* elements = ScriptingArrayElementPtr(view.array, 0, sizeof(Raw));
        reader.ReadDirect(elements, bytes);
        if constexpr (kSwapped<R> && sizeof(Raw) > 1)
            SwapElements(elements, count, sizeof(Raw), nullptr, sizeof(Raw));
        if constexpr (sizeof(Raw) == 1)
            NormalizeStoredBools(elements, static_cast<size_t>(count), data.metaFlags);
    }
    else
    {
        // Without an array to fill, the stored elements are still stepped over, so that the next
        // field starts at its own bytes.
        reader.GetCachedReader().Skip(bytes);
    }
    reader.Align();
    if constexpr (sizeof(Raw) < 4)
        reader.Align();
}

// A fixed buffer lives inside the object and cannot be resized, so the stored elements go through
// a temporary array and only as many as fit are copied into the field.
template<class R, class Raw>
void ReadFixedBuffer(const TransferCommandData& data, CommandContext& context)
{
    R& reader = Reader<R>(context);
    int32_t count = ReadCount(reader, sizeof(Raw));
    dynamic_array<Raw> values(static_cast<size_t>(count), kMemTempAlloc);
    if (count)
        reader.ReadDirect(values.data(), values.size() * sizeof(Raw));
    if constexpr (kSwapped<R> && sizeof(Raw) > 1)
        SwapElements(values.data(), count, sizeof(Raw), nullptr, sizeof(Raw));
    reader.Align();
    // The capacity comes from the field's type and not from the data. For a 16-byte field of
    // 4-byte elements it is 4: with 6 stored, all 6 are read but 4 copied; with 2 stored, 2 are
    // copied and the last two elements of the field keep what they held.
    int size = ScriptingClassGetValueSize(data.fieldClass);
    int32_t capacity = size > 0 ? size / static_cast<int>(sizeof(Raw)) : 0;
    int32_t copied = count < capacity ? count : capacity;
    if (copied > 0)
        memcpy(TransferFieldAddress(context.position, data.fieldOffset), values.data(), static_cast<size_t>(copied) * sizeof(Raw));
    if constexpr (sizeof(Raw) < 4)
        reader.Align();
}

// ---- strings ----

template<class R>
void ReadString(const TransferCommandData& data, CommandContext& context)
{
    R& reader = Reader<R>(context);
    core::string text(kMemString);
    reader.TransferString(text);
    reader.Align();
    *reinterpret_cast<ScriptingStringPtr*>(TransferFieldAddress(context.position, data.fieldOffset)) = StringToScripting(text);
}

// Collects all strings in native form first and converts them to a script array in one call at the
// end. The minimum of 4 bytes per string is its length word, so 10 bytes left allow at most 2
// strings.
template<class R>
void ReadStringArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    R& reader = Reader<R>(context);
    int32_t count = ReadCount(reader, 4);
    dynamic_array<core::string> strings(static_cast<size_t>(count), kMemTempAlloc);
    for (core::string& s : strings)
    {
        // The alignment belongs inside the loop: each string is padded on its own, and the next
        // length word starts after that padding.
        reader.TransferString(s);
        reader.Align();
    }
    reader.Align();
    StringArrayToScripting(strings, view, data.valueClass);
}

// ---- inline engine values ----

template<class R>
void ReadEngineValue(R& reader, const EngineValueLayout& layout, char* value)
{
    for (int32_t l = 0; l < layout.leafCount; ++l)
    {
        UInt32 word = 0;
        reader.GetCachedReader().Read(word);
        if constexpr (kSwapped<R>)
            if (layout.leaves[l].swap)
                SwapEndianBytes(word);
        memcpy(value + layout.leaves[l].offset, &word, 4);
    }
    // Some layouts ask for alignment after the value. The flag must be honoured the same way here
    // and in the writer, or the following field is read from the wrong place.
    if (layout.alignAfter)
        reader.Align();
}

// Row is a template argument because a command's function pointer carries no row number: each
// engine type gets its own instance, which looks up its layout by that constant.
template<class R, int Row>
void ReadInline(const TransferCommandData& data, CommandContext& context)
{
    ReadEngineValue(Reader<R>(context), *GetEngineValueLayout(Row), TransferFieldAddress(context.position, data.fieldOffset));
}

// Has three paths: skip the bytes when there is no array, read one block when the layout permits
// it, or read element by element. All of them have to consume the same stored form that
// WriteInlineArray produces.
template<class R, int Row>
void ReadInlineArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    R& reader = Reader<R>(context);
    const EngineValueLayout& layout = *GetEngineValueLayout(Row);
    int32_t count = ReadCount(reader, static_cast<uint64_t>(layout.size));
    ResizeScriptArrayView(view, count, data.valueClass);
    size_t bytes = static_cast<size_t>(count) * layout.size;
    if (!view.array)
    {
        reader.GetCachedReader().Skip(bytes);
    }
    else if (layout.blockArray)
    {
        void* elements = ScriptingArrayElementPtr(view.array, 0, layout.size);
        reader.ReadDirect(elements, bytes);
        // The block was read in stored byte order, so the swapping reader corrects it in place
        // afterwards, leaf by leaf through the layout.
        if constexpr (kSwapped<R>)
            SwapElements(elements, count, layout.size, &layout, 4);
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            ReadEngineValue(reader, layout, static_cast<char*>(ScriptingArrayElementPtr(view.array, i, layout.size)));
    }
    reader.Align();
}

// ---- engine values held by wrappers ----

template<class R>
void ReadNative(R& reader, AnimationCurve& curve)
{
    curve.Transfer(reader);
}
template<class R>
void ReadNative(R& reader, Gradient& gradient)
{
    gradient.Transfer(reader);
    // The key checks have to follow the transfer, since they work on the keys that were just
    // loaded.
    gradient.EnsureTwoColorKeys();
    gradient.EnsureTwoAlphaKeys();
}
template<class R>
void ReadNative(R& reader, RectOffset& offset)
{
    offset.Transfer(reader);
}

template<class R>
void ReadNative(R& reader, GUIStyle& style)
{
    style.Transfer(reader);
}

// Reads into a native value that already holds the defaults, then hands it to the script wrapper
// in the field. The slot is passed by address so that the conversion can put an object into it,
// and is read again afterwards for the type's follow-up step.
template<class R, class Native>
void ReadWrapped(const TransferCommandData& data, CommandContext& context)
{
    R& reader = Reader<R>(context);
    Native value;
    MakeDefaultWrapped(value);
    ReadNative(reader, value);
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset));
    WrappedToScripting(data.valueClass, slot, value);
    AfterWrappedRead<Native>(*slot);
}

// The fewest bytes one stored value takes.
constexpr uint64_t StoredSize(const AnimationCurve*) { return 16; }
constexpr uint64_t StoredSize(const Gradient*) { return 168; }
constexpr uint64_t StoredSize(const RectOffset*) { return 16; }
// An empty name, the eight states, four offsets, font, scalars and alignment.
constexpr uint64_t StoredSize(const GUIStyle*) { return 348; }

template<class R, class Native>
void ReadWrappedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    R& reader = Reader<R>(context);
    // The null pointer only selects the StoredSize overload and is not dereferenced. For styles,
    // at 348 bytes each, 1000 bytes left allow a count of 2 (696 bytes), while 3 (1044 bytes) is
    // refused before any style is built.
    int32_t count = ReadCount(reader, StoredSize(static_cast<const Native*>(nullptr)));
    dynamic_array<Native> values(kMemTempAlloc);
    values.resize_initialized(static_cast<size_t>(count));
    for (Native& value : values)
    {
        // Every element gets its defaults before it is read, as a single wrapped field does, so
        // both forms start from the same state.
        MakeDefaultWrapped(value);
        ReadNative(reader, value);
    }
    reader.Align();
    WrappedArrayToScripting(values, view, data.valueClass);
    AfterWrappedArrayRead<Native>(view);
}

// ---- object references ----

template<class R>
void ReadReference(const TransferCommandData& data, CommandContext& context)
{
    R& reader = Reader<R>(context);
    SInt32 instanceID = 0;
    reader.TransferPPtr(instanceID);
    *reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset)) =
        InstanceIDToScriptingObject(instanceID, data.fieldClass, reader.GetFlags());
}

// Reads all ids first and turns them into script objects in one call. Each stored reference is
// counted as 12 bytes, so 30 bytes left allow at most 2 of them.
template<class R>
void ReadReferenceArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    R& reader = Reader<R>(context);
    uint32_t flags = reader.GetFlags();
    int32_t count = ReadCount(reader, 12);
    dynamic_array<int32_t> ids(static_cast<size_t>(count), kMemTempAlloc);
    for (int32_t& id : ids)
        reader.TransferPPtr(id);
    reader.Align();
    InstanceIDsToScriptingArray(ids, data.valueClass, flags, view);
}

// ---- generic operations ----

void ReportMissingInstance(const TransferCommandData& data)
{
    ErrorString(FormatString("Could not create an instance of '%s' for the field '%s'; its serialized fields are skipped.",
                             data.className ? data.className : "", data.fieldName ? data.fieldName : "")
                    .c_str());
}

// Runs the commands of a nested class on the same stream, with the position moved to the nested
// object. A nested class inside this one comes back through here, so the recursion follows the
// class nesting.
template<class R>
void ReadNested(const TransferCommandData& data, CommandContext& context)
{
    TransferPosition nested = GetNestedPosition(data, context.position);
    const TransferCommand* end = nullptr;
    // The sub-commands are taken before the base is tested, so the context is left in the same
    // state whether or not an instance exists.
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    if (!nested.base)
    {
        ReportMissingInstance(data);
        return;
    }
    RunTransferCommands(first, end, context.stream, nested);
}

// Declared ahead of its body because MinimumStoredSize compares commands with its address.
template<class R>
void ReadCallback(const TransferCommandData& data, CommandContext& context);

// The fewest bytes that one value of a nested class takes, from its
// commands: a serialization callback takes none, a nested class what its own
// fields take, and every other field 4 or more (a count, a length, a value of
// 4 bytes or more, or a smaller value followed by alignment to 4; every
// field starts aligned).
template<class R>
uint64_t MinimumStoredSize(const TransferCommand* first, const TransferCommand* end)
{
    uint64_t size = 0;
    for (const TransferCommand* command = first; command < end; ++command)
    {
        // The clamp keeps subEnd between the next command and end, whatever the stored sub-command
        // count says. In a list of five, the command at index 3 with a count of 9 is clamped to 1,
        // and subEnd becomes 5, the end of the list.
        const TransferCommand* subEnd = command + 1 + std::clamp<ptrdiff_t>(command->data.subCommandCount, 0, end - command - 1);
        // For an int field, a nested class of two floats and a callback, the sum is 4 + 8 + 0 =
        // 12. An array of nested classes adds just the 4 bytes of its count, since it may be
        // empty, and its sub-commands are stepped over.
        if (command->operation == &ReadNested<R>)
            size += MinimumStoredSize<R>(command + 1, subEnd);
        else if (command->operation != &ReadCallback<R>)
            size += 4;
        // Moves to the last sub-command, so that the loop's increment lands on the next field of
        // this class and no sub-command is counted twice.
        command = subEnd - 1;
    }
    return size;
}

// Takes the sub-commands first, because the count can be checked only once their minimum size is
// known. The same commands are then run for every element through the cursor. A class whose
// commands store nothing has a minimum of 0 and is limited by the bytes left alone.
template<class R>
void ReadNestedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    R& reader = Reader<R>(context);
    const TransferCommand* end = nullptr;
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    int32_t count = ReadCount(reader, MinimumStoredSize<R>(first, end));
    ResizeScriptArrayView(view, count, data.valueClass);
    if (!view.array)
        return;
    ScriptArrayElementCursor cursor;
    cursor.Init(view, data.valueClass, first, static_cast<int32_t>(end - first));
    for (int32_t i = 0; i < cursor.count; ++i)
        cursor.Run(cursor.MoveTo(i), context.stream);
}

// Runs callbacks meant for after reading; those marked as before are left to the writing side. The
// stream's flag can turn script callbacks off for the whole transfer.
template<class R>
void ReadCallback(const TransferCommandData& data, CommandContext& context)
{
    if (data.before || (Reader<R>(context).GetFlags() & kDisableScriptSerializationCallbacks))
        return;
    InvokeSerializationCallback(data, context.position);
}

// Tells the table filler which operation serves which kind of field. Each row gives the operation
// for a single field, for an array and for a fixed buffer, in that order; a null third entry means
// that the kind has no fixed-buffer form.
template<class R>
struct ReaderRows
{
    template<int Row, class T>
    static TransferRowOperations Scalar()
    {
        typedef TransferRawOf<T> Raw;
        return TransferRowOperations{&ReadScalar<R, Raw>, &ReadScalarArray<R, Raw>, &ReadFixedBuffer<R, Raw>};
    }
    static TransferRowOperations String() { return TransferRowOperations{&ReadString<R>, &ReadStringArray<R>, nullptr}; }
    template<int Row, int Size>
    static TransferRowOperations Inline()
    {
        return TransferRowOperations{&ReadInline<R, Row>, &ReadInlineArray<R, Row>, nullptr};
    }
    template<class Native>
    static TransferRowOperations Wrapped()
    {
        return TransferRowOperations{&ReadWrapped<R, Native>, &ReadWrappedArray<R, Native>, nullptr};
    }
    static constexpr TransferOperation callback = &ReadCallback<R>;
    static constexpr TransferOperation arrayDispatch = &ReadArrayThroughElements;
    static constexpr TransferOperation nested = &ReadNested<R>;
    static constexpr TransferElementOperation nestedArray = &ReadNestedArray<R>;
    static constexpr TransferOperation reference = &ReadReference<R>;
    static constexpr TransferElementOperation referenceArray = &ReadReferenceArray<R>;
};
} // namespace

template<>
void InitTransferCommandTable<BinaryStreamReader>(TransferCommandTable& table)
{
    FillTransferCommandTableFrom<ReaderRows<BinaryStreamReader> >(table);
}

template<>
void InitTransferCommandTable<SwappedBinaryStreamReader>(TransferCommandTable& table)
{
    FillTransferCommandTableFrom<ReaderRows<SwappedBinaryStreamReader> >(table);
}
