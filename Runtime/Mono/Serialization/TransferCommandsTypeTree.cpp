// Operations of the type-tree builder over script fields (stream id 6): the
// nodes of each script field, matching what the binary writer writes and
// what the readers read. Scalars and inline engine values pass their field
// address so that their nodes carry byte offsets into the script instance;
// everything else records no offset.

#include <cstring>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/EngineValueLayouts.h"
#include "Runtime/Mono/Serialization/TransferCommandRows.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
enum : uint32_t
{
    // Set on inner nodes such as m_Curve or the gradient keys. The node of the field itself takes
    // its flags from the command's metaFlags instead.
    kHideInEditor = 1,
    kValueTypeMark = 0x200000
};

// The stream pointer carries no type, so this unchecked cast holds only because these operations
// are entered in the table that InitTransferCommandTable fills for TypeTreeBuilder.
TypeTreeBuilder& Builder(CommandContext& context) { return *static_cast<TypeTreeBuilder*>(context.stream); }

TransferMetaFlags Flags(uint32_t flags) { return static_cast<TransferMetaFlags>(flags); }

// The field's address, or null under a detached position (array elements
// are described without an instance).
const void* FieldAddress(const CommandContext& context, const TransferCommandData& data)
{
    // The base is tested before the offset is applied; otherwise a field at offset 16 of no
    // instance could yield a non-null address that looks real.
    return context.position.base ? TransferFieldAddress(context.position, data.fieldOffset) : nullptr;
}

// The size is set between begin and end because it applies to the node that is currently open.
void Leaf(TypeTreeBuilder& builder, const char* name, const char* typeName, const void* address, uint32_t flags, int32_t size)
{
    builder.BeginTransfer(name, typeName, address, Flags(flags));
    builder.SetCurrentByteSize(size);
    builder.EndTransfer();
}

// Walks the layout recursively, keeping the address in step with the node. The caller's flags go
// to the root only: nested structures are passed 0 and pick up their own metaFlags from the layout
// in the recursive call. A childless member is taken to be four bytes wide, the same width
// ReadEngineValueMembers reads.
void EngineValueNodes(TypeTreeBuilder& builder, const EngineValueNode& node, const char* name, const char* address, uint32_t flags)
{
    builder.BeginTransfer(name, node.typeName, address, Flags(flags | node.metaFlags));
    if (node.version)
        builder.SetVersion(node.version);
    for (int32_t i = 0; i < node.childCount; ++i)
    {
        const EngineValueNode& child = node.children[i];
        // Null has to stay null all the way down. Adding a child offset of 8 to it would give
        // array elements and gradient keys an address they do not have.
        const char* childAddress = address ? address + child.offset : nullptr;
        if (child.childCount == 0)
            Leaf(builder, child.name, child.typeName, childAddress, child.metaFlags, 4);
        else
            EngineValueNodes(builder, child, child.name, childAddress, 0);
    }
    // Runs after the children but before EndTransfer, while this structure's node is still the
    // open one.
    if (node.alignAfterChildren)
        builder.Align();
    builder.EndTransfer();
}

// Builds three levels: the string, its Array, and a one-byte "data" character. The alignment
// follows the characters because their number is arbitrary: five of them would leave the next
// field off a four-byte boundary.
void StringNodes(TypeTreeBuilder& builder, const char* name, uint32_t flags)
{
    builder.BeginTransfer(name, "string", nullptr, Flags(flags));
    builder.BeginArrayTransfer("Array", "Array", nullptr, Flags(kHideInEditor));
    Leaf(builder, "data", "char", nullptr, 0, 1);
    builder.EndArrayTransfer();
    builder.Align();
    builder.EndTransfer();
}

void ReferenceNodes(TypeTreeBuilder& builder, const char* name, ScriptingClassPtr klass, uint32_t flags)
{
    // A class called Transform gives "PPtr<$Transform>"; a null class gives "PPtr<$>", the name
    // ReadReference asks for. The string is a local that stays alive until after EndTransfer, so
    // the pointer passed to BeginTransfer is valid for as long as the node is open.
    core::string typeName("PPtr<$", kMemTempAlloc);
    typeName += klass ? ScriptingClassGetName(klass) : "";
    typeName += ">";
    builder.BeginTransfer(name, typeName.c_str(), nullptr, Flags(flags));
    Leaf(builder, "m_FileID", "int", nullptr, kReferenceIDMetaFlags, 4);
    Leaf(builder, "m_PathID", "SInt64", nullptr, kReferenceIDMetaFlags, 8);
    builder.EndTransfer();
}

void RectOffsetNodes(TypeTreeBuilder& builder, const char* name, uint32_t flags)
{
    builder.BeginTransfer(name, "RectOffset", nullptr, Flags(flags));
    static const char* const kSides[] = {"m_Left", "m_Right", "m_Top", "m_Bottom"};
    for (const char* side : kSides)
        Leaf(builder, side, "int", nullptr, 0, 4);
    builder.EndTransfer();
}

// The style's own transfer describes its members ("bool" flags included).
void GUIStyleNodes(TypeTreeBuilder& builder, const char* name, uint32_t flags)
{
    // A default style is enough, since the values held by the script are not consulted here. Its
    // Transfer has to run between begin and end so that the members become children of this node.
    GUIStyle style;
    builder.BeginTransfer(name, "GUIStyle", nullptr, Flags(flags));
    style.Transfer(builder);
    builder.EndTransfer();
}

void AnimationCurveNodes(TypeTreeBuilder& builder, const char* name, uint32_t flags)
{
    builder.BeginTransfer(name, "AnimationCurve", nullptr, Flags(flags));
    // SetVersion acts on the open node, so it comes right after BeginTransfer and before any child
    // is opened.
    builder.SetVersion(2);
    builder.BeginTransfer("m_Curve", "vector", nullptr, Flags(kHideInEditor));
    builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
    builder.BeginTransfer("data", "Keyframe", nullptr, kNoTransferFlags);
    // The key has a version separate from the curve's, set while "data" is the innermost open
    // node.
    builder.SetVersion(2);
    static const char* const kMembers[] = {"time", "value", "inSlope", "outSlope"};
    for (const char* member : kMembers)
        Leaf(builder, member, "float", nullptr, 0, 4);
    builder.EndTransfer();
    builder.EndArrayTransfer();
    builder.Align();
    builder.EndTransfer();
    Leaf(builder, "m_PreInfinity", "int", nullptr, kHideInEditor, 4);
    Leaf(builder, "m_PostInfinity", "int", nullptr, kHideInEditor, 4);
    Leaf(builder, "m_RotationOrder", "int", nullptr, kHideInEditor, 4);
    builder.EndTransfer();
}

// A gradient has a fixed shape: eight colors, eight color times and eight alpha times are
// described however many keys are in use, and the two counts come last. All color times precede
// all alpha times; they are not interleaved.
void GradientNodes(TypeTreeBuilder& builder, const char* name, uint32_t flags)
{
    static const char* const kKeys[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimes[] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimes[] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
    builder.BeginTransfer(name, "Gradient", nullptr, Flags(flags));
    builder.SetVersion(2);
    const EngineValueLayout* color = GetEngineValueLayout(kRowColor);
    // The keys reuse the Color layout under their own names. They get no address because the
    // gradient is held by a wrapper, not inline in the script object.
    for (const char* key : kKeys)
        EngineValueNodes(builder, color->root, key, nullptr, kHideInEditor);
    for (const char* time : kColorTimes)
        Leaf(builder, time, "UInt16", nullptr, kHideInEditor, 2);
    for (const char* time : kAlphaTimes)
        Leaf(builder, time, "UInt16", nullptr, kHideInEditor, 2);
    Leaf(builder, "m_Mode", "int", nullptr, kHideInEditor, 4);
    Leaf(builder, "m_NumColorKeys", "UInt8", nullptr, kHideInEditor, 1);
    Leaf(builder, "m_NumAlphaKeys", "UInt8", nullptr, kHideInEditor, 1);
    // The colors consist of four-byte leaves, the sixteen times take 32 bytes and the mode 4, so
    // the two one-byte counts end two bytes past a four-byte boundary.
    builder.Align();
    builder.EndTransfer();
}

// The "data" element node of an array of the row's class.
typedef void (*ElementNodesFunction)(TypeTreeBuilder& builder, const TransferCommandData& data);

// The element callback must add one node named "data", which lands inside the open Array. The two
// alignments sit at different levels: alignArray acts while the vector is still open,
// smallElements only after it has been closed.
void VectorNodes(TypeTreeBuilder& builder, const TransferCommandData& data, ElementNodesFunction element, bool smallElements, bool alignArray)
{
    builder.BeginTransfer(data.fieldName, "vector", nullptr, Flags(data.metaFlags));
    builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
    element(builder, data);
    builder.EndArrayTransfer();
    if (alignArray)
        builder.Align();
    builder.EndTransfer();
    if (smallElements)
        builder.Align();
}

// ---- scalars ----

struct ScalarName
{
    const char* typeName;
    // A size below 4 is what makes the callers ask for alignment.
    int32_t size;
};

template<int Row>
ScalarName ScalarOf()
{
    // Rows are told apart by number because different script types share a stored form: booleans
    // and bytes are both "UInt8", chars and UInt16 both "UInt16". A row without a case is
    // described as an eight-byte double, so a new scalar row needs its own entry.
    switch (Row)
    {
        case kRowInt32: return {"int", 4};
        case kRowBoolean:
        case kRowByte: return {"UInt8", 1};
        case kRowSingle: return {"float", 4};
        case kRowInt16: return {"SInt16", 2};
        case kRowInt64: return {"SInt64", 8};
        case kRowChar:
        case kRowUInt16: return {"UInt16", 2};
        case kRowSByte: return {"SInt8", 1};
        case kRowUInt32: return {"unsigned int", 4};
        case kRowUInt64: return {"UInt64", 8};
        default: return {"double", 8};
    }
}

template<int Row>
void ScalarNode(const TransferCommandData& data, CommandContext& context)
{
    TypeTreeBuilder& builder = Builder(context);
    ScalarName s = ScalarOf<Row>();
    Leaf(builder, data.fieldName, s.typeName, FieldAddress(context, data), data.metaFlags, s.size);
    // A single small scalar is padded after its leaf is closed: a boolean takes one byte plus
    // three of padding, so two in a row span eight bytes, not two.
    if (s.size < 4)
        builder.Align();
}

// Elements are not aligned one by one. Three bytes in an array stay packed, and VectorNodes aligns
// once after the last.
template<int Row>
void ScalarElement(TypeTreeBuilder& builder, const TransferCommandData&)
{
    ScalarName s = ScalarOf<Row>();
    Leaf(builder, "data", s.typeName, nullptr, 0, s.size);
}

template<int Row>
void ScalarArrayNodes(const TransferCommandData& data, CommandContext& context, ScriptArrayView&)
{
    VectorNodes(Builder(context), data, &ScalarElement<Row>, ScalarOf<Row>().size < 4, true);
}

// A fixed buffer lies inline in the script object, yet it is described as a vector without an
// address. ReadFixedBuffer depends on that form: it reads a vector and copies only what fits, so
// ten stored ints fill a buffer of eight and the last two are dropped.
template<int Row>
void FixedBufferNodes(const TransferCommandData& data, CommandContext& context)
{
    VectorNodes(Builder(context), data, &ScalarElement<Row>, ScalarOf<Row>().size < 4, true);
}

// ---- strings ----

void StringNode(const TransferCommandData& data, CommandContext& context) { StringNodes(Builder(context), data.fieldName, data.metaFlags); }

// The field's flags stay on the outer vector, so elements pass 0. Each string aligns itself in
// StringNodes.
void StringElement(TypeTreeBuilder& builder, const TransferCommandData&) { StringNodes(builder, "data", 0); }

void StringArrayNodes(const TransferCommandData& data, CommandContext& context, ScriptArrayView&)
{
    VectorNodes(Builder(context), data, &StringElement, false, true);
}

// ---- engine values ----

template<int Row>
void InlineNode(const TransferCommandData& data, CommandContext& context)
{
    // Offsets add up along the way: a member at 8 within a structure at field offset 24 is passed
    // as the instance's base plus 32.
    EngineValueNodes(Builder(context), GetEngineValueLayout(Row)->root, data.fieldName, static_cast<const char*>(FieldAddress(context, data)),
                     data.metaFlags);
}

template<int Row>
void InlineElement(TypeTreeBuilder& builder, const TransferCommandData&)
{
    EngineValueNodes(builder, GetEngineValueLayout(Row)->root, "data", nullptr, 0);
}

template<int Row>
void InlineArrayNodes(const TransferCommandData& data, CommandContext& context, ScriptArrayView&)
{
    VectorNodes(Builder(context), data, &InlineElement<Row>, false, true);
}

typedef void (*WrappedNodesFunction)(TypeTreeBuilder& builder, const char* name, uint32_t flags);

// The node function is a template argument, so each wrapped type gets its own function with the
// signature the command table expects.
template<WrappedNodesFunction Nodes>
void WrappedNode(const TransferCommandData& data, CommandContext& context)
{
    Nodes(Builder(context), data.fieldName, data.metaFlags);
}

template<WrappedNodesFunction Nodes>
void WrappedElement(TypeTreeBuilder& builder, const TransferCommandData&)
{
    Nodes(builder, "data", 0);
}

template<WrappedNodesFunction Nodes>
void WrappedArrayNodes(const TransferCommandData& data, CommandContext& context, ScriptArrayView&)
{
    VectorNodes(Builder(context), data, &WrappedElement<Nodes>, false, true);
}

// ---- object references ----

void ReferenceNode(const TransferCommandData& data, CommandContext& context)
{
    // A single reference is named after the field's class; array elements use valueClass, the
    // class of the element.
    ReferenceNodes(Builder(context), data.fieldName, data.fieldClass, data.metaFlags);
}

void ReferenceElement(TypeTreeBuilder& builder, const TransferCommandData& data) { ReferenceNodes(builder, "data", data.valueClass, 0); }

void ReferenceArrayNodes(const TransferCommandData& data, CommandContext& context, ScriptArrayView&)
{
    // Neither alignment is requested: a reference takes 4 + 8 = 12 bytes, so any number of them
    // ends on a four-byte boundary.
    VectorNodes(Builder(context), data, &ReferenceElement, false, false);
}

// ---- generic operations ----

void ArrayNodes(const TransferCommandData& data, CommandContext& context)
{
    // The element operations describe the element type; they never look at
    // the array.
    ScriptArrayView view = {nullptr, -1};
    // Called without a null check, so every array command must carry an element operation.
    data.elementOperation(data, context, view);
}

void NestedNodes(const TransferCommandData& data, CommandContext& context)
{
    TypeTreeBuilder& builder = Builder(context);
    TransferPosition nested = GetNestedPosition(data, context.position);
    const TransferCommand* end = nullptr;
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    builder.BeginTransfer(data.fieldName, data.className, nullptr, Flags(data.metaFlags));
    // Runs between begin and end so that the nested fields become children of this node. Unlike
    // ReadNested, it does not skip a null base: the fields still have to be described, and
    // FieldAddress then gives them no address.
    RunTransferCommands(first, end, context.stream, nested);
    builder.EndTransfer();
}

void NestedArrayNodes(const TransferCommandData& data, CommandContext& context, ScriptArrayView&)
{
    TypeTreeBuilder& builder = Builder(context);
    const TransferCommand* end = nullptr;
    const TransferCommand* first = TakeSubCommands(context, data.subCommandCount, end);
    // The name is used for both the field's node and its elements: an array of Item becomes Item,
    // Array, then "data" of type Item. The outer node is therefore not a "vector", and
    // ReadNestedArray likewise opens the field under the element's name.
    const char* elementName = data.valueClass ? data.elementClassName : "Generic Mono";
    builder.BeginTransfer(data.fieldName, elementName, nullptr, Flags(data.metaFlags));
    builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
    builder.BeginTransfer("data", elementName, nullptr, kNoTransferFlags);
    // No instance stands behind this position, so the element's fields record no offsets. The
    // commands run once, describing the element type whatever the array's length.
    TransferPosition detached = {0, nullptr, data.valueClass, -1};
    RunTransferCommands(first, end, context.stream, detached);
    builder.EndTransfer();
    builder.EndArrayTransfer();
    builder.EndTransfer();
}

// Callbacks store no data and so add no node, but the table still needs a function to call for
// them.
void CallbackNodes(const TransferCommandData&, CommandContext&) {}

// The nodes of each engine value held by a wrapper.
template<class Native>
struct WrappedNodesOf;
// The primary template is only declared, so a wrapped type without a specialization here fails to
// compile in TypeTreeRows::Wrapped instead of being described wrongly.
template<>
struct WrappedNodesOf<AnimationCurve>
{
    static constexpr WrappedNodesFunction nodes = &AnimationCurveNodes;
};
template<>
struct WrappedNodesOf<Gradient>
{
    static constexpr WrappedNodesFunction nodes = &GradientNodes;
};
template<>
struct WrappedNodesOf<RectOffset>
{
    static constexpr WrappedNodesFunction nodes = &RectOffsetNodes;
};
template<>
struct WrappedNodesOf<GUIStyle>
{
    static constexpr WrappedNodesFunction nodes = &GUIStyleNodes;
};

// Offers the same member names as SafeReadRows, because FillTransferCommandTableFrom takes either
// struct as its source. Each row lists the operations for a single field, an array and a fixed
// buffer in that order; only scalars have the last.
struct TypeTreeRows
{
    template<int Row, class T>
    static TransferRowOperations Scalar()
    {
        return TransferRowOperations{&ScalarNode<Row>, &ScalarArrayNodes<Row>, &FixedBufferNodes<Row>};
    }
    static TransferRowOperations String() { return TransferRowOperations{&StringNode, &StringArrayNodes, nullptr}; }
    template<int Row, int Size>
    static TransferRowOperations Inline()
    {
        return TransferRowOperations{&InlineNode<Row>, &InlineArrayNodes<Row>, nullptr};
    }
    template<class Native>
    static TransferRowOperations Wrapped()
    {
        // Must be a compile-time constant, as it is passed on as a template argument.
        constexpr WrappedNodesFunction nodes = WrappedNodesOf<Native>::nodes;
        return TransferRowOperations{&WrappedNode<nodes>, &WrappedArrayNodes<nodes>, nullptr};
    }
    static constexpr TransferOperation callback = &CallbackNodes;
    static constexpr TransferOperation arrayDispatch = &ArrayNodes;
    static constexpr TransferOperation nested = &NestedNodes;
    static constexpr TransferElementOperation nestedArray = &NestedArrayNodes;
    static constexpr TransferOperation reference = &ReferenceNode;
    static constexpr TransferElementOperation referenceArray = &ReferenceArrayNodes;
};
} // namespace

template<>
void InitTransferCommandTable<TypeTreeBuilder>(TransferCommandTable& table)
{
    FillTransferCommandTableFrom<TypeTreeRows>(table);
}
