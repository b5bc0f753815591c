/*
 * Converts serialized fields to JSON and back by walking a type tree, and parses JSON text into
 * ordered documents. FieldReader opens each stored field through the TypeTreeReader and collapses
 * containers, strings and references into simple JSON values. FieldWriter walks the same kind of
 * tree in its own order and takes each value from the description, else from the object's
 * defaults, else zero. Both halves share the scalar table and the small tests on nodes, so what
 * the reader prints has the shape the writer expects. Reading reports failure by its result alone,
 * while writing also names the field and the reason.
 */
#include "Tools/velmo-data/FieldJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "Runtime/Containers/String.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"

using json = nlohmann::ordered_json;

// Several names may share a kind, since trees use both C++ and engine spellings. The sizes are in
// bytes and are compared with the node's own size before a name is believed.
static const ScalarName kScalarNames[] = {
    { "bool", kScalarBool, 1 },
    { "char", kScalarChar, 1 },
    { "SInt8", kScalarSInt8, 1 },
    { "UInt8", kScalarUInt8, 1 },
    { "short", kScalarSInt16, 2 },
    { "SInt16", kScalarSInt16, 2 },
    { "unsigned short", kScalarUInt16, 2 },
    { "UInt16", kScalarUInt16, 2 },
    { "int", kScalarSInt32, 4 },
    { "SInt32", kScalarSInt32, 4 },
    { "Type*", kScalarSInt32, 4 },
    { "unsigned int", kScalarUInt32, 4 },
    { "UInt32", kScalarUInt32, 4 },
    { "long long", kScalarSInt64, 8 },
    { "SInt64", kScalarSInt64, 8 },
    { "unsigned long long", kScalarUInt64, 8 },
    { "UInt64", kScalarUInt64, 8 },
    { "FileSize", kScalarUInt64, 8 },
    { "float", kScalarFloat, 4 },
    { "double", kScalarDouble, 8 },
};

namespace
{
// Bounds the recursion of both directions, so that a deeply nested tree ends in a refused field
// instead of an exhausted stack.
const int kMaxDepth = 256;

// The kind of a leaf by its type name; a name this table lacks (or whose
// size disagrees) is read as an unsigned number of its byte size. A byte
// marked as holding a boolean (script booleans are stored as "UInt8") is a
// boolean.
ScalarKind ScalarKindOf(TypeTreeIterator node)
{
    const char* type = node.Type();
    const SInt32 size = node.ByteSize();
    // Tested before the table, where the name "UInt8" would match first and make the boolean a
    // number.
    if (size == 1 && (node.MetaFlags() & kTreatIntegerValueAsBoolean))
        return kScalarBool;
    for (const ScalarName& s : kScalarNames)
        if (strcmp(s.name, type) == 0 && s.size == size)
            return s.kind;
    // A four-byte leaf with an unknown name becomes a UInt32, for example. Sizes other than 1, 2,
    // 4 and 8 give kScalarNone, which both directions treat as a list of bytes.
    switch (size)
    {
        case 1: return kScalarUInt8;
        case 2: return kScalarUInt16;
        case 4: return kScalarUInt32;
        case 8: return kScalarUInt64;
        default: return kScalarNone;
    }
}

// A float as the double of its shortest decimal form, so 0.1f prints as 0.1.
double FloatToJsonNumber(float value)
{
    // Without a format argument to_chars writes the shortest text that reads back as the same
    // float. A plain cast of 0.1f to double would print as 0.10000000149011612. One byte of the
    // buffer is kept for the terminating zero that strtod needs.
    char text[48];
    std::to_chars_result r = std::to_chars(text, text + sizeof(text) - 1, value);
    *r.ptr = 0;
    return strtod(text, nullptr);
}

// Whether a described number can be stored in a float (or double) field:
// finite, and for a float no larger than what rounds to its largest value,
// so that the dump's shortest form of every float reads back as itself.
bool FitsFloatingField(double value, bool isFloat)
{
    if (!std::isfinite(value))
        return false;
    // The largest float is 2^128 - 2^104, and its neighbours lie 2^104 apart, so 2^103 is half a
    // step. Anything below the sum rounds down to the largest float; the sum itself would round to
    // infinity, hence the strict comparison. The shortest form 3.4028235e38 lies slightly above
    // the largest float and still passes.
    const double floatLimit = static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    return !isFloat || std::fabs(value) < floatLimit;
}

bool IsPPtrType(const char* type)
{
    return strncmp(type, "PPtr<", 5) == 0;
}

// Searches the direct children only, and gives a null iterator when none has the name.
TypeTreeIterator FindChild(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        if (strcmp(c.Name(), name) == 0)
            return c;
    return TypeTreeIterator();
}

// A node whose only child is an array: containers (vector, map, set, ...)
// whose value is the list itself.
TypeTreeIterator SoleArrayChild(TypeTreeIterator node)
{
    // The array must be the first child and have no sibling; a struct that merely begins with an
    // array keeps its members.
    TypeTreeIterator first = node.Children();
    if (first.IsNull() || !first.IsArray() || !first.Next().IsNull())
        return TypeTreeIterator();
    return first;
}

bool IsStringNode(TypeTreeIterator node)
{
    // The type name alone is not enough: the node must also have the character array below it,
    // which WriteString relies on when it asks for that array's flags.
    return strcmp(node.Type(), "string") == 0 && !SoleArrayChild(node).IsNull();
}

// ---------------------------------------------------------------------------
// Reading

class FieldReader
{
public:
    explicit FieldReader(TypeTreeReader& reader) : m_Reader(reader) {}

    // The field named by the stored node, asked for among the children of
    // the field that is open now. Discarded when it cannot be read.
    json ReadField(TypeTreeIterator node, int depth)
    {
        // A discarded value stands for "no value": ReadMembers leaves the member out, and
        // ReadElements ends its list.
        if (depth > kMaxDepth || Stopped())
            return json(json::value_t::discarded);
        // Arrays open through a call of their own, which also delivers the element count. A
        // successful begin needs its matching end, or the following fields would be looked up
        // inside the wrong parent; a failed one has nothing to close.
        if (node.IsArray())
        {
            SInt32 count = 0;
            if (!m_Reader.BeginArrayTransfer(node.Name(), node.Type(), count))
                return json(json::value_t::discarded);
            json list = ReadElements(node, count, depth);
            m_Reader.EndArrayTransfer();
            return list;
        }
        if (m_Reader.BeginTransfer(node.Name(), node.Type(), nullptr, true) == TypeTreeReader::kNotFound)
            return json(json::value_t::discarded);
        json value = ReadOpened(node, depth);
        m_Reader.EndTransfer();
        return value;
    }

    // The field that is open now.
    json ReadOpened(TypeTreeIterator node, int depth)
    {
        // The order of the tests matters. A string is also a node with a sole array child, so it
        // must be recognised before the container test turns it into a list of character codes.
        if (node.Children().IsNull())
            return ReadScalar(node);
        if (IsStringNode(node))
        {
            // Built from pointer and length, so a zero byte inside the text does not cut it short.
            core::string text(kMemTempAlloc);
            m_Reader.TransferString(text);
            return json(std::string(text.c_str(), text.size()));
        }
        // The array level vanishes from the JSON: a vector holding an array of 1, 2 and 3 becomes
        // [1, 2, 3], not an object around the list.
        TypeTreeIterator array = SoleArrayChild(node);
        if (!array.IsNull())
            return ReadField(array, depth + 1);
        if (!IsPackedColorNode(node))
            return ReadMembers(node, depth);
        // A packed colour's bytes are in their order in either byte order;
        // its one member is a scalar.
        m_KeepByteOrder = true;
        json object = ReadMembers(node, depth);
        m_KeepByteOrder = false;
        return object;
    }

private:
    json ReadMembers(TypeTreeIterator node, int depth)
    {
        // Members come out in the order of the tree, which the ordered JSON type keeps.
        json object = json::object();
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        {
            json value = ReadField(c, depth + 1);
            if (!value.is_discarded())
                object[c.Name()] = std::move(value);
        }
        // References get shorter keys: m_FileID 0 and m_PathID 5 become {"fileID": 0, "pathID":
        // 5}. WriteReference looks for "fileID" when such an object comes back as a default. If
        // either member could not be read, the object keeps the stored names.
        if (IsPPtrType(node.Type()) && object.contains("m_FileID") && object.contains("m_PathID"))
            return json{ { "fileID", object["m_FileID"] }, { "pathID", object["m_PathID"] } };
        return object;
    }

    // Once the data did not fit, nothing more is read.
    bool Stopped() const { return m_Reader.IsCorrupted() || m_Reader.GetCachedReader().IsOutOfBounds(); }

    json ReadElements(TypeTreeIterator arrayNode, SInt32 count, int depth)
    {
        json list = json::array();
        // An array node has two children: the first describes the count, the second the layout of
        // every element.
        TypeTreeIterator size = arrayNode.Children();
        TypeTreeIterator element = size.IsNull() ? size : size.Next();
        if (element.IsNull() || count <= 0)
            return list;
        // Elements may be addressed by multiplication only if nothing lies between them, so a leaf
        // with alignment flags takes the slower path below.
        const bool plain = element.Children().IsNull() && !element.IsArray() && element.ByteSize() > 0 &&
                           (element.MetaFlags() & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) == 0;
        if (plain)
        {
            // Fixed-size leaves: every element at base + i * size (the count
            // was checked against the object's bytes when it was read).
            if (m_Reader.BeginTransfer("data", element.Type(), nullptr, true) == TypeTreeReader::kNotFound)
                return list;
            // The field is opened once for the whole array, and its position is that of element 0.
            // With base 100 and four-byte elements, element 3 is read at 112.
            const UInt64 base = m_Reader.GetCurrentFieldPosition();
            const ScalarKind kind = ScalarKindOf(element);
            const UInt64 stride = static_cast<UInt64>(element.ByteSize());
            for (SInt32 i = 0; i < count && !Stopped(); ++i)
                list.push_back(ReadScalarAt(kind, base + static_cast<UInt64>(i) * stride, element));
            m_Reader.EndTransfer();
            return list;
        }
        // Structs, strings, nested arrays and aligned leaves vary in size, so each element is
        // opened and closed by itself. The first one that cannot be read ends the list, and the
        // elements before it are kept.
        for (SInt32 i = 0; i < count && !Stopped(); ++i)
        {
            json value = ReadField(element, depth + 1);
            if (value.is_discarded())
                break;
            list.push_back(std::move(value));
        }
        return list;
    }

    json ReadScalar(TypeTreeIterator node)
    {
        return ReadScalarAt(ScalarKindOf(node), m_Reader.GetCurrentFieldPosition(), node);
    }

    // Reads at a given position of the file and swaps the bytes only when the data's order differs
    // from the machine's and no packed colour is being read.
    template<class T>
    T Read(UInt64 position)
    {
        T value = m_Reader.GetCachedReader().ReadAt<T>(position);
        if (m_Reader.ConvertEndianess() && !m_KeepByteOrder)
            SwapEndianBytes(value);
        return value;
    }

    // The node is needed only for kScalarNone, where its byte size tells how many bytes to list;
    // in the other cases the kind says how much to read.
    json ReadScalarAt(ScalarKind kind, UInt64 position, TypeTreeIterator node)
    {
        switch (kind)
        {
            case kScalarBool: return json(Read<UInt8>(position) != 0);
            case kScalarChar:
            case kScalarSInt8: return json(static_cast<int>(Read<SInt8>(position)));
            case kScalarUInt8: return json(static_cast<unsigned>(Read<UInt8>(position)));
            case kScalarSInt16: return json(static_cast<int>(Read<SInt16>(position)));
            case kScalarUInt16: return json(static_cast<unsigned>(Read<UInt16>(position)));
            case kScalarSInt32: return json(Read<SInt32>(position));
            case kScalarUInt32: return json(Read<UInt32>(position));
            case kScalarSInt64: return json(static_cast<std::int64_t>(Read<SInt64>(position)));
            case kScalarUInt64: return json(static_cast<std::uint64_t>(Read<UInt64>(position)));
            case kScalarFloat: return json(FloatToJsonNumber(Read<float>(position)));
            case kScalarDouble: return json(Read<double>(position));
            case kScalarNone: break;
        }
        // A leaf of an odd size: its bytes, as far as the object has them.
        json bytes = json::array();
        const UInt64 end = m_Reader.GetDataEnd();
        const UInt64 size = node.ByteSize() > 0 ? static_cast<UInt64>(node.ByteSize()) : 0;
        // Written so that the unsigned subtraction cannot wrap when the position is already past
        // the end.
        const UInt64 available = position < end ? end - position : 0;
        // With a size of 16 and 10 bytes left, the data is reported as corrupted and the 10 bytes
        // are listed.
        if (size > available)
            m_Reader.GetCachedReader().ReportCorruptedData();
        for (UInt64 i = 0; i < size && i < available; ++i)
            bytes.push_back(static_cast<unsigned>(Read<UInt8>(position + i)));
        return bytes;
    }

    TypeTreeReader& m_Reader;
    // Holds only while ReadOpened reads the members of a packed colour, and must be false again
    // afterwards, or later numbers would stay unswapped.
    bool m_KeepByteOrder = false;
};

// ---------------------------------------------------------------------------
// Writing

// Where a field sits ("m_Items[2].m_Name"), spelled out only for a message:
// most fields are written without one.
struct FieldPath
{
    // Points at the caller's path, which lives on the stack during the recursion. A FieldPath is
    // therefore good only for the duration of the call it is passed to.
    const FieldPath* parent = nullptr;
    const char* name = nullptr; // null: the element of the index
    size_t index = 0;

    std::string Text() const
    {
        // Builds the text from the root down: "m_Items", then "[2]", then ".m_Name". The root has
        // neither parent nor name and gives an empty text, so the first name gets no dot.
        std::string text = parent ? parent->Text() : std::string();
        if (name)
            return text.empty() ? std::string(name) : text + "." + name;
        return parent ? text + "[" + std::to_string(index) + "]" : text;
    }
};

class FieldWriter
{
public:
    FieldWriter(BinaryStreamWriter& writer, const ReferenceResolver& resolve, std::string& error)
        : m_Writer(writer), m_Resolve(resolve), m_Error(error)
    {
    }

    // Writes one node and everything below it. A null pointer for given means the description does
    // not mention the field, and defaults is used then; a JSON null is a value of its own and is
    // treated by each kind of field. The string and reference tests come before the container and
    // struct tests, because those would accept the same nodes.
    bool WriteNode(TypeTreeIterator node, const json* given, const json* defaults, const FieldPath& path, int depth)
    {
        if (depth > kMaxDepth)
            return Fail(path, "the fields nest too deeply");
        bool ok;
        if (node.IsArray())
            ok = WriteArray(node, given, defaults, path, depth);
        else if (node.Children().IsNull())
            ok = WriteScalar(node, given ? given : defaults, given != nullptr, path);
        else if (IsStringNode(node))
            ok = WriteString(node, given ? given : defaults, path);
        else if (IsPPtrType(node.Type()) && !FindChild(node, "m_FileID").IsNull())
            ok = WriteReference(node, given, defaults, path);
        else if (!SoleArrayChild(node).IsNull())
            ok = WriteNode(SoleArrayChild(node), given, defaults, path, depth + 1);
        else
            ok = WriteStruct(node, given, defaults, path, depth);
        // Padding follows the node's data, as the flag on the node asks. References and strings
        // see to the flags of their inner nodes themselves, since those do not pass through here.
        if (ok && (node.MetaFlags() & kAlignBytesFlag))
            m_Writer.Align();
        return ok;
    }

private:
    // Keeps the first reason only. The callers up the recursion just pass false on, so the message
    // names the innermost field that failed.
    bool Fail(const FieldPath& path, const std::string& reason)
    {
        if (m_Error.empty())
        {
            const std::string text = path.Text();
            m_Error = (text.empty() ? std::string("fields") : text) + ": " + reason;
        }
        return false;
    }

    static FieldPath Join(const FieldPath& path, const char* name) { return FieldPath{&path, name, 0}; }

    // Merges field by field: members the description leaves out come from the defaults. A JSON
    // null counts as an object without members, so all of them do.
    bool WriteStruct(TypeTreeIterator node, const json* given, const json* defaults, const FieldPath& path, int depth)
    {
        if (given && !given->is_object() && !given->is_null())
            return Fail(path, std::string("expected an object of the fields of '") + node.Type() + "'");
        // Unknown keys are refused before any member is written; a misspelt field name would
        // otherwise be dropped silently and the default stored in its place.
        if (given && given->is_object())
        {
            for (auto it = given->begin(); it != given->end(); ++it)
                if (FindChild(node, it.key().c_str()).IsNull())
                    return Fail(path, std::string("'") + node.Type() + "' has no field '" + it.key() + "'");
        }
        // The order of the tree decides the order of the bytes; the order of keys in the
        // description does not matter.
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        {
            const json* g = Member(given, c.Name());
            const json* d = Member(defaults, c.Name());
            if (!WriteNode(c, g, d, Join(path, c.Name()), depth + 1))
                return false;
        }
        return true;
    }

    // Gives null for a missing key but a pointer to the JSON null for a key that is set to null.
    // The difference shows in a number: a missing one takes its default, a null one is written as
    // 0.
    static const json* Member(const json* object, const char* name)
    {
        if (!object || !object->is_object())
            return nullptr;
        auto it = object->find(name);
        return it == object->end() ? nullptr : &*it;
    }

    bool WriteArray(TypeTreeIterator node, const json* given, const json* defaults, const FieldPath& path, int depth)
    {
        // A given list replaces the default list as a whole. With three default elements and one
        // given, one is written; a null given writes an empty list.
        const json* source = given ? given : defaults;
        if (source && !source->is_array() && !source->is_null())
            return Fail(path, "expected a list");
        TypeTreeIterator size = node.Children();
        TypeTreeIterator element = size.IsNull() ? size : size.Next();
        const size_t count = source && source->is_array() ? source->size() : 0;
        // The count is stored as a signed 32-bit number in front of the elements.
        if (count > static_cast<size_t>(std::numeric_limits<SInt32>::max()))
            return Fail(path, "the list is too long");
        if (count > 0 && element.IsNull())
            return Fail(path, "the array has no element layout");
        SInt32 stored = static_cast<SInt32>(count);
        m_Writer.TransferBasicData(stored);
        for (size_t i = 0; i < count; ++i)
        {
            const json& value = (*source)[i];
            // The path links to this frame and carries the index, so an error in the third element
            // reads "[2]".
            const FieldPath at{&path, nullptr, i};
            // The element goes in as given or as default, never both: fields that a given element
            // leaves out become zero or empty, since there is no default element to pair it with.
            if (!WriteNode(element, given ? &value : nullptr, given ? nullptr : &value, at, depth + 1))
                return false;
        }
        return true;
    }

    bool WriteString(TypeTreeIterator node, const json* value, const FieldPath& path)
    {
        if (value && !value->is_string() && !value->is_null())
            return Fail(path, "expected a string");
        const std::string text = value && value->is_string() ? value->get<std::string>() : std::string();
        if (text.size() > static_cast<size_t>(std::numeric_limits<SInt32>::max()))
            return Fail(path, "the string is too long");
        core::string data(text.data(), text.size(), kMemTempAlloc);
        m_Writer.TransferString(data);
        // WriteNode does not visit the array inside a string, so the array's own alignment flag is
        // honoured here. The flag of the string node itself is handled by WriteNode afterwards.
        if (SoleArrayChild(node).MetaFlags() & kAlignBytesFlag)
            m_Writer.Align();
        return true;
    }

    bool WriteReference(TypeTreeIterator node, const json* given, const json* defaults, const FieldPath& path)
    {
        SInt32 instanceID = 0;
        if (given)
        {
            // The resolver turns the described reference into an instance ID. It also gets the
            // node's type, such as "PPtr<...>", and supplies the reason when it refuses. A JSON
            // null is passed to it like any other value.
            std::string reason;
            if (!m_Resolve(*given, node.Type(), instanceID, reason))
                return Fail(path, reason);
        }
        else if (defaults && defaults->is_object())
        {
            // Defaults have the form that ReadMembers gives references, and their "fileID" already
            // is an instance ID. Without it the reference stays 0.
            const json* id = Member(defaults, "fileID");
            if (id && id->is_number_integer())
                instanceID = id->get<SInt32>();
        }
        // In memory a reference is its instance id in the file id's place.
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        {
            // For instance ID 1234 the members become m_FileID 1234 and m_PathID 0. WriteScalar is
            // called directly, so the alignment of each member is done here.
            const bool isFileID = strcmp(c.Name(), "m_FileID") == 0;
            json value = isFileID ? json(instanceID) : json(0);
            if (!WriteScalar(c, &value, false, Join(path, c.Name())))
                return false;
            if (c.MetaFlags() & kAlignBytesFlag)
                m_Writer.Align();
        }
        return true;
    }

    template<class T>
    bool PutInteger(const json& value, const FieldPath& path)
    {
        // True and false are accepted for any integer field, as 1 and 0.
        if (value.is_boolean())
        {
            T v = static_cast<T>(value.get<bool>() ? 1 : 0);
            m_Writer.TransferBasicData(v);
            return true;
        }
        // A number with a fraction or exponent was parsed as floating point, so 3.0 is refused
        // here even though its value is whole.
        if (!value.is_number_integer())
            return Fail(path, "expected a whole number");
        bool fits;
        // Parsed numbers without a minus sign are unsigned, negative ones signed, so each form is
        // compared in its own type. For UInt8, 255 fits, 256 fails against the maximum and -1
        // against the minimum. In the signed case the maximum is compared as unsigned only after
        // negatives are ruled out, because the largest UInt64 would turn into -1 as a signed
        // number.
        if (value.is_number_unsigned())
            fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        else
            fits = value.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                   (value.get<std::int64_t>() < 0 || static_cast<std::uint64_t>(value.get<std::int64_t>()) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()));
        if (!fits)
            return Fail(path, "the number does not fit the field");
        T v = value.is_number_unsigned() ? static_cast<T>(value.get<std::uint64_t>()) : static_cast<T>(value.get<std::int64_t>());
        m_Writer.TransferBasicData(v);
        return true;
    }

    // given: the value comes from the description, not from the object's
    // defaults (which may hold any float, infinities and NaN included).
    bool WriteScalar(TypeTreeIterator node, const json* source, bool given, const FieldPath& path)
    {
        // Stands in for a missing or null source, and works as false, 0 and 0.0 alike.
        static const json kZero = 0;
        const json& value = source && !source->is_null() ? *source : kZero;
        switch (ScalarKindOf(node))
        {
            case kScalarBool:
            {
                // Besides true and false the numbers 0 and 1 are accepted; 2 is an error rather
                // than true.
                if (!value.is_boolean() && !(value.is_number_integer() && (value == 0 || value == 1)))
                    return Fail(path, "expected true or false");
                bool v = value.is_boolean() ? value.get<bool>() : value == 1;
                m_Writer.TransferBasicData(v);
                return true;
            }
            case kScalarChar:
            case kScalarSInt8: return PutInteger<SInt8>(value, path);
            case kScalarUInt8: return PutInteger<UInt8>(value, path);
            case kScalarSInt16: return PutInteger<SInt16>(value, path);
            case kScalarUInt16: return PutInteger<UInt16>(value, path);
            case kScalarSInt32: return PutInteger<SInt32>(value, path);
            case kScalarUInt32: return PutInteger<UInt32>(value, path);
            case kScalarSInt64: return PutInteger<SInt64>(value, path);
            case kScalarUInt64: return PutInteger<UInt64>(value, path);
            case kScalarFloat:
            case kScalarDouble:
            {
                if (!value.is_number())
                    return Fail(path, "expected a number");
                const bool isFloat = ScalarKindOf(node) == kScalarFloat;
                // Without the test a described 1e39 would end up as infinity in a float field.
                // Defaults skip it, so an object's own infinity is written as it is.
                if (given && !FitsFloatingField(value.get<double>(), isFloat))
                    return Fail(path, "the number does not fit the field");
                if (isFloat)
                {
                    // The conversion rounds to the nearest float, which brings the dump's 0.1 back
                    // to exactly 0.1f.
                    float v = static_cast<float>(value.get<double>());
                    m_Writer.TransferBasicData(v);
                }
                else
                {
                    double v = value.get<double>();
                    m_Writer.TransferBasicData(v);
                }
                return true;
            }
            case kScalarNone: break;
        }
        // A leaf of an odd size: a list of its bytes.
        const SInt32 size = node.ByteSize();
        if (size < 0)
            return Fail(path, std::string("the field of type '") + node.Type() + "' has no size");
        // The list must match the size exactly: a field of 3 bytes takes [1, 2, 3] but not [1, 2].
        // A missing or null source writes as many zero bytes.
        if (source && !source->is_null() && (!source->is_array() || source->size() != static_cast<size_t>(size)))
            return Fail(path, "expected a list of " + std::to_string(size) + " bytes");
        for (SInt32 i = 0; i < size; ++i)
        {
            // Each entry passes the range test of PutInteger, so 256 in the list is refused.
            json byte = source && source->is_array() ? (*source)[static_cast<size_t>(i)] : json(0);
            if (!PutInteger<UInt8>(byte, path))
                return false;
        }
        return true;
    }

    BinaryStreamWriter& m_Writer;
    // Held by reference, like the writer and the error text: all three must outlive this object,
    // which WriteFieldsAlongTypeTree keeps on its stack for one call.
    const ReferenceResolver& m_Resolve;
    std::string& m_Error;
};
}

// The root is opened here and handed to ReadOpened, so the result is the root's value itself,
// without its name around it.
bool ReadFieldsThroughTypeTree(TypeTreeReader& reader, TypeTreeIterator root, nlohmann::ordered_json& out)
{
    if (root.IsNull())
        return false;
    if (reader.BeginTransfer(root.Name(), root.Type(), nullptr, true) == TypeTreeReader::kNotFound)
        return false;
    FieldReader fields(reader);
    json value = fields.ReadOpened(root, 0);
    reader.EndTransfer();
    // Fields that could not be read are quietly left out on the way, so the reader's state is what
    // tells a complete result from one cut off by bad data. On failure out keeps its old value.
    if (reader.IsCorrupted() || reader.GetCachedReader().IsOutOfBounds())
        return false;
    out = std::move(value);
    return true;
}

// The error text should be empty on entry, because Fail does not overwrite a text that is already
// there. On failure, the bytes written before the failing field remain in the writer.
bool WriteFieldsAlongTypeTree(BinaryStreamWriter& writer, TypeTreeIterator root, const nlohmann::ordered_json* given, const nlohmann::ordered_json* defaults,
                              const ReferenceResolver& resolve, std::string& error)
{
    if (root.IsNull())
    {
        error = "the class has no layout";
        return false;
    }
    FieldWriter fields(writer, resolve, error);
    return fields.WriteNode(root, given, defaults, FieldPath(), 0);
}

// Compares the name alone, not the size. The result points into the static table and stays valid;
// an unknown name gives null.
const ScalarName* FindScalarName(const char* type)
{
    for (const ScalarName& s : kScalarNames)
        if (strcmp(s.name, type) == 0)
            return &s;
    return nullptr;
}

std::string ScalarTypeNames()
{
    std::string names;
    // The separator goes in front of each name but the first: "bool, char, SInt8" and so on, in
    // the order of the table.
    for (const ScalarName& s : kScalarNames)
        names += (names.empty() ? "" : ", ") + std::string(s.name);
    return names;
}

namespace
{
// The library's own parser grows each object's member list one member at a
// time, and a list of members with constant keys is copied, whole subtrees
// with it, every time it grows: a large description spent most of its
// parse in those copies. Here the values and keys of every open object and
// array wait on two shared stacks, and each becomes its member or element
// list at once, with its exact size, when it closes.
class OrderedDocumentBuilder
{
public:
    explicit OrderedDocumentBuilder(json& root) : m_Root(root) {}

    bool null() { return Value(json(nullptr)); }
    bool boolean(bool value) { return Value(json(value)); }
    bool number_integer(json::number_integer_t value) { return Value(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return Value(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return Value(json(value)); }
    // The parser lends its own buffer by reference, so the text can be moved out instead of
    // copied.
    bool string(json::string_t& value) { return Value(json(std::move(value))); }
    bool binary(json::binary_t& value) { return Value(json::binary(std::move(value))); }

    bool start_object(std::size_t) { return Start(); }
    // The key waits on its stack until its object closes. Its value follows on the other stack,
    // and since every key gets exactly one value, the two stay in step from the object's marks
    // onwards.
    bool key(json::string_t& name)
    {
        m_Keys.push_back(std::move(name));
        return true;
    }
    bool end_object()
    {
        // For {"a": 1, "b": [2, 3]} the values are 1, 2, 3 when the array closes, with its mark at
        // 1. The array takes 2 and 3 and goes back as one value, leaving 1 and [2, 3]. The object
        // then closes with mark 0 and pairs them with "a" and "b".
        const Open open = m_Open.back();
        m_Open.pop_back();
        json object(json::value_t::object);
        json::object_t& members = object.get_ref<json::object_t&>();
        // Enough room for all members at once, so the list is not moved while it fills; a repeated
        // key merely leaves a place unused.
        members.reserve(m_Values.size() - open.firstValue);
        for (size_t i = open.firstValue, k = open.firstKey; i < m_Values.size(); ++i, ++k)
        {
            // A repeated key keeps its first place and takes the last value.
            auto same = std::find_if(members.begin(), members.end(), [&](const auto& member) { return member.first == m_Keys[k]; });
            if (same != members.end())
                same->second = std::move(m_Values[i]);
            else
                members.json::object_t::Container::emplace_back(std::move(m_Keys[k]), std::move(m_Values[i]));
        }
        // Cuts both stacks back to where this object began, which drops the emptied values and
        // uncovers those of the parent. It must happen before Value pushes the finished object.
        m_Values.resize(open.firstValue);
        m_Keys.resize(open.firstKey);
        return Value(std::move(object));
    }
    bool start_array(std::size_t) { return Start(); }
    bool end_array()
    {
        const Open open = m_Open.back();
        m_Open.pop_back();
        json array(json::value_t::array);
        json::array_t& elements = array.get_ref<json::array_t&>();
        elements.reserve(m_Values.size() - open.firstValue);
        for (size_t i = open.firstValue; i < m_Values.size(); ++i)
            elements.push_back(std::move(m_Values[i]));
        // The keys stay untouched: an array adds none of its own, and objects inside it have
        // already removed theirs.
        m_Values.resize(open.firstValue);
        return Value(std::move(array));
    }
    // Returning false ends the parse. The position and message are not kept, so the caller learns
    // only that the text was refused.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // The heights of the two stacks when an object or array was opened; everything above them
    // belongs to it.
    struct Open
    {
        size_t firstValue;
        size_t firstKey;
    };

    bool Start()
    {
        m_Open.push_back(Open{ m_Values.size(), m_Keys.size() });
        return true;
    }
    // Takes scalars as well as finished objects and arrays. With nothing open the value is the
    // document itself; otherwise it waits for the enclosing object or array to close.
    bool Value(json&& value)
    {
        if (m_Open.empty())
            m_Root = std::move(value);
        else
            m_Values.push_back(std::move(value));
        return true;
    }

    json& m_Root;
    // One entry for each object or array not yet closed, the innermost last.
    std::vector<Open> m_Open;
    std::vector<json> m_Values;
    std::vector<std::string> m_Keys;
};
}

// Parses the text from first up to, but not including, last. The document is built in a local
// value, so out is unchanged when the text is refused; text left over after the document counts as
// an error too.
bool ParseOrderedJson(const char* first, const char* last, nlohmann::ordered_json& out)
{
    json document;
    OrderedDocumentBuilder builder(document);
    if (!json::sax_parse(first, last, &builder))
        return false;
    out = std::move(document);
    return true;
}
