// Operations of the reference remapper over script fields (stream id 7):
// every object reference held in script fields, directly, in arrays and
// lists and inside nested serializable classes, is passed through the
// remapper's functor with the meta flags of its command, and the field is
// then set from the result. Lists for this stream are built references-only,
// so the other rows' operations run only from lists built without the
// variant; they move no references.

#include <type_traits>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Mono/Serialization/TransferCommandRows.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/PPtrRemapper.h"

namespace
{
// The cast is unchecked, so these operations must run only on a context whose stream is a
// PPtrRemapper.
PPtrRemapper& Remapper(CommandContext& context) { return *static_cast<PPtrRemapper*>(context.stream); }

// Tells whether mapped ids are to replace the old ones. When it is false, the functor still sees
// every id, but the fields keep their references.
bool WriteBack(const PPtrRemapper& remapper) { return remapper.IsReadingPPtr(); }

// Pushes meta flags for the length of a scope and pops them on every way out, including early
// returns. Flags of 0 push nothing, and pushed remembers that, so the destructor does not pop an
// entry that belongs to an outer scope.
struct ScopedMetaFlags
{
    PPtrRemapper& remapper;
    bool pushed;
    ScopedMetaFlags(PPtrRemapper& r, uint32_t flags) : remapper(r), pushed(flags != 0)
    {
        if (pushed)
            remapper.PushMetaFlag(static_cast<TransferMetaFlags>(flags));
    }
    ~ScopedMetaFlags()
    {
        if (pushed)
            remapper.PopMetaFlag();
    }
};

// Passes one id through the functor. If 12 is mapped to 40, the result is 40 when ids are written
// back and 12 otherwise. Without a functor the id comes back unchanged.
int32_t Remap(PPtrRemapper& remapper, int32_t instanceID, uint32_t flags)
{
    ScopedMetaFlags scope(remapper, flags);
    GenerateIDFunctor* functor = remapper.GetGenerateIDFunctor();
    if (!functor)
        return instanceID;
    // The meta flags are read while the scope is open, so the functor gets the state that includes
    // this command's own flags.
    int32_t result = functor->MapInstanceID(instanceID, remapper.GetMetaFlags());
    return WriteBack(remapper) ? result : instanceID;
}

// Empty operations stand in the table in place of null pointers, so a command for a field without
// references can be run like any other.
void NoReferences(const TransferCommandData&, CommandContext&) {}
void NoReferenceElements(const TransferCommandData&, CommandContext&, ScriptArrayView&) {}

// Wrapped engine values other than styles hold no references: their values
// are copied to the native form and back.
template<class Native>
void RoundTrip(ScriptingClassPtr klass, ScriptingObjectPtr* slot)
{
    Native value;
    WrappedFromScripting(klass, slot, value);
    WrappedToScripting(klass, slot, value);
}

// A style's references: the eight state backgrounds in state order, then
// its font.
void RemapStyle(PPtrRemapper& remapper, const TransferCommandData& data, ScriptingObjectPtr* slot)
{
    GUIStyle style;
    GUIStyleFromScripting(data.valueClass, slot, style);
    for (GUIStyleState& state : style.m_States)
        state.m_Background = Remap(remapper, state.m_Background, data.metaFlags);
    style.m_Font = Remap(remapper, style.m_Font, data.metaFlags);
    GUIStyleToScripting(data.valueClass, slot, style);
}

template<class Native>
void RemapOne(PPtrRemapper& remapper, const TransferCommandData& data, ScriptingObjectPtr* slot)
{
    // Chosen at compile time, so styles are the one wrapped type whose ids reach the functor.
    if constexpr (std::is_same_v<Native, GUIStyle>)
        RemapStyle(remapper, data, slot);
    else
        RoundTrip<Native>(data.valueClass, slot);
}

template<class Native>
void RemapWrapped(const TransferCommandData& data, CommandContext& context)
{
    if (!context.position.base)
        return;
    RemapOne<Native>(Remapper(context), data, reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset)));
}

// The slot is the address of the array element itself, so a converted wrapper lands in the array
// directly. A view with a count of 0 or -1 does not enter the loop.
template<class Native>
void RemapWrappedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    for (int32_t i = 0; i < view.count && view.array; ++i)
        RemapOne<Native>(Remapper(context), data, static_cast<ScriptingObjectPtr*>(ScriptingArrayPointerElementAddress(view.array, i)));
}

// Goes from object to id, through the functor and back to an object. The field is assigned in both
// modes; without write-back the lookup uses the id it started with.
void RemapReference(const TransferCommandData& data, CommandContext& context)
{
    if (!context.position.base)
        return;
    PPtrRemapper& remapper = Remapper(context);
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(TransferFieldAddress(context.position, data.fieldOffset));
    int32_t instanceID = Remap(remapper, ScriptingObjectToInstanceID(*slot), data.metaFlags);
    *slot = InstanceIDToScriptingObject(instanceID, data.valueClass, remapper.GetFlags());
}

void RemapReferenceArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    PPtrRemapper& remapper = Remapper(context);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // A missing array is given a count of 0 here, because the view may arrive from RemapArray with
    // a null array and a count of -1.
    ScriptingArrayToInstanceIDs(view.array, view.array ? view.count : 0, ids);
    for (int32_t& id : ids)
        id = Remap(remapper, id, data.metaFlags);
    InstanceIDsToScriptingArray(ids, data.valueClass, remapper.GetFlags(), view);
}

void RemapArray(const TransferCommandData& data, CommandContext& context)
{
    PPtrRemapper& remapper = Remapper(context);
    ScriptArrayAccess access;
    access.Init(context.position, data);
    ScriptArrayView view = access.Get();
    // A null field is visited as an empty array. If even that cannot be created, the count becomes
    // -1, a mark that tells the test below not to store the view.
    if (!view.array)
    {
        view.array = NewScriptArray(data.valueClass, 0);
        view.count = view.array ? 0 : -1;
    }
    data.elementOperation(data, context, view);
    // The view is stored only when ids are written back. An empty array made for a null field is
    // therefore dropped in a pass that just visits references, and the field stays null.
    if (WriteBack(remapper) && view.count != -1)
        access.Set(view);
}

void RemapNested(const TransferCommandData& data, CommandContext& context)
{
    PPtrRemapper& remapper = Remapper(context);
    TransferPosition nested = GetNestedPosition(data, context.position);
    const TransferCommand* end = nullptr;
    // The sub-commands are taken ahead of the early return, so a missing nested object leaves the
    // context as a present one would.
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    if (!nested.base)
        return;
    // The field's own flags stay pushed while its sub-commands run, so references deep inside the
    // nested class are mapped with them too.
    ScopedMetaFlags scope(remapper, data.metaFlags);
    RunTransferCommands(first, end, context.stream, nested);
}

// One scope covers the whole array, so the field's flags are pushed once and hold for every
// element that the cursor visits.
void RemapNestedArray(const TransferCommandData& data, CommandContext& context, ScriptArrayView& view)
{
    PPtrRemapper& remapper = Remapper(context);
    const TransferCommand* end = nullptr;
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    ScopedMetaFlags scope(remapper, data.metaFlags);
    ScriptArrayElementCursor cursor;
    cursor.Init(view, data.valueClass, first, static_cast<int32_t>(end - first));
    for (int32_t i = 0; i < cursor.count && view.array; ++i)
        cursor.Run(cursor.MoveTo(i), context.stream);
}

void RemapCallback(const TransferCommandData& data, CommandContext& context)
{
    PPtrRemapper& remapper = Remapper(context);
    // An after callback lets script code react to changed fields, so it is left out when no ids
    // are written back. A before callback runs in both modes unless the stream's flag disables it.
    if (data.after && !WriteBack(remapper))
        return;
    if (data.before && (remapper.GetFlags() & kDisableScriptSerializationCallbacks))
        return;
    InvokeSerializationCallback(data, context.position);
}

// Only wrapped engine values and references can hold object references:
// every other row visits nothing.
struct RemapRows
{
    template<int Row, class T>
    static TransferRowOperations Scalar()
    {
        // Scalars may also be fixed buffers, so the third entry is an empty operation here, while
        // the kinds below that have no fixed-buffer form leave it null.
        return TransferRowOperations{&NoReferences, &NoReferenceElements, &NoReferences};
    }
    static TransferRowOperations String() { return TransferRowOperations{&NoReferences, &NoReferenceElements, nullptr}; }
    template<int Row, int Size>
    static TransferRowOperations Inline()
    {
        return TransferRowOperations{&NoReferences, &NoReferenceElements, nullptr};
    }
    template<class Native>
    static TransferRowOperations Wrapped()
    {
        return TransferRowOperations{&RemapWrapped<Native>, &RemapWrappedArray<Native>, nullptr};
    }
    static constexpr TransferOperation callback = &RemapCallback;
    static constexpr TransferOperation arrayDispatch = &RemapArray;
    static constexpr TransferOperation nested = &RemapNested;
    static constexpr TransferElementOperation nestedArray = &RemapNestedArray;
    static constexpr TransferOperation reference = &RemapReference;
    static constexpr TransferElementOperation referenceArray = &RemapReferenceArray;
};
} // namespace

template<>
void InitTransferCommandTable<PPtrRemapper>(TransferCommandTable& table)
{
    FillTransferCommandTableFrom<RemapRows>(table);
}
