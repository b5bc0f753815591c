/*
 * Turns a JSON description of a type tree and its values into the object's bytes.
 * BuildStoredTreeObject checks the entry, lets TreeReader feed the described fields to a
 * TypeTreeBuilder, then has ValueWriter walk the finished tree and append the values to a byte
 * vector. The tree decides order and width, the JSON supplies values by name, and fields without a
 * value are written as zeros or empty lists. Both classes recurse with a depth and a path, and
 * share one error string that keeps the first failure.
 */
#include "Tools/velmo-data/StoredTreeObject.h"

#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/velmo-data/FieldJson.h"

using json = nlohmann::ordered_json;

namespace
{
// Bounds the recursion of both classes. They count differently: a wrapped array costs TreeReader
// one level for its element, but ValueWriter two, one for the "Array" node and one for the
// element.
const int kMaxDepth = 64;

// Whether a plain leaf kind holds an unsigned number.
bool IsUnsigned(ScalarKind kind)
{
    return kind == kScalarUInt8 || kind == kScalarUInt16 || kind == kScalarUInt32 || kind == kScalarUInt64;
}

bool IsReferenceType(const std::string& type)
{
    // The size test demands at least one character between the brackets: "PPtr<>" has 6 and fails,
    // "PPtr<A>" has 7 and passes.
    return type.size() > 6 && type.compare(0, 5, "PPtr<") == 0 && type.back() == '>';
}

bool HasNul(const std::string& text)
{
    // Names go to the builder as C strings, which an embedded NUL would cut short, so such text is
    // refused beforehand.
    return text.find('\0') != std::string::npos;
}

// ---- the tree -------------------------------------------------------------

class TreeReader
{
public:
    TreeReader(TypeTreeBuilder& builder, std::string& error) : m_Builder(builder), m_Error(error) {}

    bool Fail(const std::string& path, const std::string& reason)
    {
        // Keeps the earliest reason, and returns false so a caller can fail in one statement. The
        // string must be empty at the start, which BuildStoredTreeObject sees to.
        if (m_Error.empty())
            m_Error = "storedTree: " + path + ": " + reason;
        return false;
    }

    bool Children(const json& list, const std::string& path, int depth)
    {
        if (!list.is_array())
            return Fail(path, "\"children\" must be a list of fields");
        for (size_t i = 0; i < list.size(); ++i)
        {
            const json& child = list[i];
            // A position such as "tree[2]" identifies a field whose name is not yet known; once it
            // is, the path continues by name, as in "tree.m_Name".
            const std::string at = path + "[" + std::to_string(i) + "]";
            if (!child.is_object())
                return Fail(at, "a field is an object with \"name\" and \"type\"");
            auto name = child.find("name");
            if (name == child.end() || !name->is_string() || name->get<std::string>().empty() || HasNul(name->get<std::string>()))
                return Fail(at, "a field needs a \"name\"");
            // ValueWriter finds values by field name, so siblings with equal names would both draw
            // on the same JSON entry. Comparing with the earlier ones suffices, since each pair is
            // met when its later member is reached.
            for (size_t j = 0; j < i; ++j)
                if (list[j].is_object() && list[j].value("name", json()) == *name)
                    return Fail(at, "the field \"" + name->get<std::string>() + "\" is given twice");
            if (!Node(child, name->get<std::string>(), path + "." + name->get<std::string>(), depth + 1))
                return false;
        }
        return true;
    }

    // One field: its node, then the nodes the type implies (an array's
    // "Array" with "size" and "data", a string's characters, a reference's
    // file and path ids) or its described children.
    bool Node(const json& node, const std::string& name, const std::string& path, int depth)
    {
        if (depth > kMaxDepth)
            return Fail(path, "the fields nest too deeply");
        static const char* const kKeys[] = { "name", "type", "version", "align", "children", "array", "arrayForm", "flags" };
        for (auto it = node.begin(); it != node.end(); ++it)
        {
            bool known = false;
            for (const char* key : kKeys)
                known = known || it.key() == key;
            if (!known)
                return Fail(path, "unknown key \"" + it.key() + "\"");
        }
        auto array = node.find("array");
        auto children = node.find("children");
        auto typeEntry = node.find("type");
        if (typeEntry == node.end() && array == node.end())
            return Fail(path, "a field needs a \"type\"");
        if (typeEntry != node.end() && (!typeEntry->is_string() || typeEntry->get<std::string>().empty() || HasNul(typeEntry->get<std::string>())))
            return Fail(path, "\"type\" must be a type name");
        const std::string type = typeEntry != node.end() ? typeEntry->get<std::string>() : std::string("vector");
        UInt32 flags = 0;
        if (auto f = node.find("flags"); f != node.end())
        {
            if (!f->is_number_unsigned() || *f > std::numeric_limits<UInt32>::max())
                return Fail(path, "\"flags\" must be the field's meta flags, a whole number");
            // The two alignment bits are stripped, so a description asks for padding through
            // "align" and not through its raw flags.
            flags = f->get<UInt32>() & ~static_cast<UInt32>(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag);
        }
        int version = 1;
        if (auto v = node.find("version"); v != node.end())
        {
            if (!v->is_number_integer() || *v < 1 || *v > std::numeric_limits<SInt16>::max())
                return Fail(path, "\"version\" must be a whole number from 1 to 32767");
            version = v->get<int>();
        }
        bool align = false;
        if (auto a = node.find("align"); a != node.end())
        {
            if (!a->is_boolean())
                return Fail(path, "\"align\" must be true or false");
            align = a->get<bool>();
        }
        // "wrapped": the field holds the array "Array" (a vector); "node": the
        // field itself is the array (typeless data).
        bool wrapped = true;
        if (auto form = node.find("arrayForm"); form != node.end())
        {
            if (array == node.end() || !form->is_string() || (*form != "wrapped" && *form != "node"))
                return Fail(path, "\"arrayForm\" of an array is \"wrapped\" (the field holds \"Array\") or \"node\" (the field is the array)");
            wrapped = *form == "wrapped";
        }
        const ScalarName* scalar = FindScalarName(type.c_str());
        // For these types the code below supplies the layout itself. The three checks that follow
        // leave exactly one source of layout: the type, "array" or "children". The last branch may
        // therefore dereference children without a test.
        const bool implied = scalar || type == "string" || IsReferenceType(type);
        if (array != node.end() && children != node.end())
            return Fail(path, "a field is an array (\"array\") or has \"children\", not both");
        if (implied && (array != node.end() || children != node.end()))
            return Fail(path, "the type \"" + type + "\" has a fixed layout and takes no \"children\" or \"array\"");
        if (!implied && array == node.end() && children == node.end())
            return Fail(path, "unknown type name \"" + type + "\": a plain field is one of " + ScalarTypeNames() +
                                  ", string or PPtr<Class>; a field of another type gives its \"children\" or \"array\"");

        if (array != node.end() && !wrapped)
        {
            m_Builder.BeginArrayTransfer(name.c_str(), type.c_str(), nullptr, static_cast<TransferMetaFlags>(flags));
            m_Builder.SetVersion(version);
            const bool ok = Element(*array, path, depth);
            m_Builder.EndArrayTransfer();
            if (align)
                m_Builder.Align();
            return ok;
        }
        m_Builder.BeginTransfer(name.c_str(), type.c_str(), nullptr, static_cast<TransferMetaFlags>(flags));
        m_Builder.SetVersion(version);
        bool ok = true;
        if (scalar)
            m_Builder.SetCurrentByteSize(scalar->size);
        else if (type == "string")
        {
            core::string unused;
            m_Builder.TransferString(unused);
            m_Builder.Align();
        }
        else if (IsReferenceType(type))
        {
            SInt32 unused = 0;
            m_Builder.TransferPPtr(unused);
        }
        else if (array != node.end())
        {
            // The wrapped form has two levels: the named field, and inside it a node called
            // "Array" that holds the element. ValueWriter::Write steps through the outer one
            // without consuming a level of JSON.
            m_Builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
            ok = Element(*array, path, depth);
            m_Builder.EndArrayTransfer();
        }
        else
            ok = Children(*children, path, depth);
        m_Builder.EndTransfer();
        if (align)
            m_Builder.Align();
        return ok;
    }

private:
    bool Element(const json& element, const std::string& path, int depth)
    {
        if (!element.is_object())
            return Fail(path, "\"array\" must describe the element: an object with its \"type\"");
        if (element.contains("name"))
            return Fail(path + "[]", "an array element takes no \"name\" (it is \"data\")");
        // Going back through Node lets an element be a scalar, a struct or another array; the
        // raised depth makes nested arrays count towards the limit.
        return Node(element, "data", path + "[]", depth + 1);
    }

    TypeTreeBuilder& m_Builder;
    std::string& m_Error;
};

// ---- the values -----------------------------------------------------------

class ValueWriter
{
public:
    // Padding is measured from the start of this vector, so it must be empty when an object
    // begins.
    ValueWriter(std::vector<uint8_t>& out, std::string& error) : m_Out(out), m_Error(error) {}

    bool Write(TypeTreeIterator node, const json* value, const std::string& path, int depth)
    {
        if (depth > kMaxDepth)
            return Fail(path, "the values nest too deeply");
        // An explicit null counts as no value, so {"a": null} and {} give the same bytes.
        if (value && value->is_null())
            value = nullptr;
        bool ok;
        TypeTreeIterator first = node.Children();
        const bool sole = !first.IsNull() && first.Next().IsNull();
        // The order matters. An array node also has children and would otherwise pass for a
        // struct, and a string has the shape of a wrapped array, so it must be recognised before
        // that case. A node without children goes to Leaf, which refuses it unless its type is a
        // scalar name; that includes a described field with an empty "children" list.
        if (node.IsArray())
            ok = Array(node, value, path, depth);
        else if (first.IsNull())
            ok = Leaf(node, value, path);
        else if (strcmp(node.Type(), "string") == 0 && sole && first.IsArray())
            ok = String(first, value, path);
        else if (IsReferenceType(node.Type()))
            ok = Reference(node, value, path);
        else if (sole && first.IsArray())
            ok = Write(first, value, path, depth + 1);
        else
            ok = Struct(node, value, path, depth);
        if (ok && (node.MetaFlags() & kAlignBytesFlag))
            Align();
        return ok;
    }

private:
    bool Fail(const std::string& path, const std::string& reason)
    {
        if (m_Error.empty())
            m_Error = "fields: " + (path.empty() ? std::string("the object") : path) + ": " + reason;
        return false;
    }

    void Align()
    {
        // After 5 bytes this adds 3 zeros, reaching 8; a length that is already a multiple of 4
        // stays as it is.
        while (m_Out.size() % 4)
            m_Out.push_back(0);
    }

    template<class T>
    void Put(T value)
    {
        // Copies the value in the host's byte order. Any change to big-endian happens once, over
        // the finished buffer, in BuildStoredTreeObject.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        m_Out.insert(m_Out.end(), p, p + sizeof(T));
    }

    static std::string Join(const std::string& path, const char* name)
    {
        return path.empty() ? std::string(name) : path + "." + name;
    }

    bool Struct(TypeTreeIterator node, const json* value, const std::string& path, int depth)
    {
        if (value && !value->is_object())
            return Fail(path, std::string("the tree gives \"") + node.Type() + "\" fields here: expected an object of them");
        // Keys are matched against the tree before this struct writes anything, because the write
        // loop below looks up tree names and would pass over an extra key unnoticed.
        if (value)
            for (auto it = value->begin(); it != value->end(); ++it)
            {
                bool found = false;
                for (TypeTreeIterator c = node.Children(); !c.IsNull() && !found; c = c.Next())
                    found = it.key() == c.Name();
                if (!found)
                    return Fail(path, std::string("the tree gives \"") + node.Type() + "\" no field \"" + it.key() + "\"");
            }
        // Output follows the tree's order, whatever the order of the JSON keys. With fields a and
        // b, {"b": 2, "a": 1} writes 1 and then 2.
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        {
            const json* member = nullptr;
            if (value)
                if (auto it = value->find(c.Name()); it != value->end())
                    member = &*it;
            if (!Write(c, member, Join(path, c.Name()), depth + 1))
                return false;
        }
        return true;
    }

    bool Array(TypeTreeIterator node, const json* value, const std::string& path, int depth)
    {
        if (value && !value->is_array())
            return Fail(path, "the tree gives an array here: expected a list");
        TypeTreeIterator size = node.Children();
        TypeTreeIterator element = size.IsNull() ? size : size.Next();
        const size_t count = value ? value->size() : 0;
        if (count > static_cast<size_t>(std::numeric_limits<SInt32>::max()))
            return Fail(path, "the list is too long");
        // The count is stored as 4 bytes ahead of the elements. With 2-byte elements and no
        // padding, [7, 8] becomes 4 + 2 * 2 = 8 bytes, and a missing list is a lone zero count.
        Put(static_cast<SInt32>(count));
        for (size_t i = 0; i < count; ++i)
            if (!Write(element, &(*value)[i], path + "[" + std::to_string(i) + "]", depth + 1))
                return false;
        return true;
    }

    bool String(TypeTreeIterator characters, const json* value, const std::string& path)
    {
        if (value && !value->is_string())
            return Fail(path, "the tree gives a string here: expected a string");
        const std::string text = value ? value->get<std::string>() : std::string();
        if (text.size() > static_cast<size_t>(std::numeric_limits<SInt32>::max()))
            return Fail(path, "the string is too long");
        // The length counts bytes, not characters. Starting at a multiple of 4, "abcde" takes 4 +
        // 5 = 9 bytes, or 12 when padded.
        Put(static_cast<SInt32>(text.size()));
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        // The character array is written here and not through Write, so its own align flag must be
        // honoured here. The flag of the string node itself is handled once control is back in
        // Write.
        if (characters.MetaFlags() & kAlignBytesFlag)
            Align();
        return true;
    }

    // A reference as stored: the file id (0 this file, n the n-th external)
    // and the path id.
    bool Reference(TypeTreeIterator node, const json* value, const std::string& path)
    {
        std::int64_t fileID = 0, pathID = 0;
        if (value)
        {
            if (!value->is_object())
                return Fail(path, "the tree gives a reference here: expected {\"fileID\": N, \"pathID\": N} or null");
            for (auto it = value->begin(); it != value->end(); ++it)
            {
                // JSON numbers above the signed 64-bit maximum are held as unsigned and would wrap
                // to negatives in the conversion below.
                if ((it.key() != "fileID" && it.key() != "pathID") || !it->is_number_integer() ||
                    (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
                    return Fail(path, "a stored reference is {\"fileID\": N, \"pathID\": N} with whole numbers");
                (it.key() == "fileID" ? fileID : pathID) = it->get<std::int64_t>();
            }
            if (fileID < 0 || fileID > std::numeric_limits<SInt32>::max())
                return Fail(path, "the reference's \"fileID\" does not fit the field");
        }
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        {
            // Any child not called "m_FileID" receives the path id. Leaf checks each id against
            // the width its node declares, so a path id too large for a 4-byte field is an error
            // and is not truncated.
            json number = strcmp(c.Name(), "m_FileID") == 0 ? json(fileID) : json(pathID);
            if (!Leaf(c, &number, Join(path, c.Name())))
                return false;
            if (c.MetaFlags() & kAlignBytesFlag)
                Align();
        }
        return true;
    }

    bool Leaf(TypeTreeIterator node, const json* value, const std::string& path)
    {
        const ScalarName* scalar = FindScalarName(node.Type());
        if (!scalar)
            return Fail(path, std::string("the type \"") + node.Type() + "\" holds no plain value");
        // An integer zero meets the type test of the bool, floating-point and integer cases alike,
        // so a missing value needs no separate path.
        static const json kZero = 0;
        const json& v = value ? *value : kZero;
        switch (scalar->kind)
        {
            case kScalarBool:
                if (!v.is_boolean() && !(v.is_number_integer() && (v == 0 || v == 1)))
                    return Fail(path, "the field is a \"bool\": expected true or false");
                Put(static_cast<UInt8>(v.is_boolean() ? v.get<bool>() : v == 1));
                return true;
            case kScalarFloat:
            case kScalarDouble:
            {
                if (!v.is_number())
                    return Fail(path, std::string("the field is a \"") + scalar->name + "\": expected a number");
                const double d = v.get<double>();
                if (scalar->kind == kScalarFloat)
                {
                    // Tested before the cast, since converting a double outside float's range is
                    // undefined; 1e39 is refused here.
                    if (d > std::numeric_limits<float>::max() || d < -std::numeric_limits<float>::max())
                        return Fail(path, "the number does not fit a float");
                    Put(static_cast<float>(d));
                }
                else
                    Put(d);
                return true;
            }
            case kScalarNone: return false;
            default: return Integer(*scalar, v, path);
        }
    }

    bool Integer(const ScalarName& scalar, const json& v, const std::string& path)
    {
        if (!v.is_number_integer() && !v.is_boolean())
            return Fail(path, std::string("the field is a \"") + scalar.name + "\": expected a whole number");
        const int bits = scalar.size * 8;
        bool fits;
        std::uint64_t raw;
        if (v.is_boolean())
        {
            raw = v.get<bool>() ? 1 : 0;
            fits = true;
        }
        else if (v.is_number_unsigned())
        {
            const std::uint64_t u = v.get<std::uint64_t>();
            // For 8 bits this gives 255 unsigned and 127 signed. 64 unsigned bits are a case of
            // their own, because shifting a 64-bit value by 64 is undefined.
            const std::uint64_t max = IsUnsigned(scalar.kind) ? (bits == 64 ? UINT64_MAX : (1ull << bits) - 1) : (1ull << (bits - 1)) - 1;
            fits = u <= max;
            raw = u;
        }
        else
        {
            // Parsed negatives arrive here, as do non-negative numbers built from a signed C++
            // integer, such as the ids Reference passes, hence the test of both bounds.
            const std::int64_t s = v.get<std::int64_t>();
            if (IsUnsigned(scalar.kind))
                fits = s >= 0 && (bits == 64 || static_cast<std::uint64_t>(s) <= (1ull << bits) - 1);
            else
                fits = bits == 64 || (s >= -(1ll << (bits - 1)) && s <= (1ll << (bits - 1)) - 1);
            // Conversion to unsigned keeps the two's complement bits, so the low bytes are right
            // for a signed field: -2 in a 2-byte field becomes 0xFFFE.
            raw = static_cast<std::uint64_t>(s);
        }
        if (!fits)
            return Fail(path, std::string("the number does not fit a ") + scalar.name);
        switch (scalar.size)
        {
            case 1: Put(static_cast<UInt8>(raw)); break;
            case 2: Put(static_cast<UInt16>(raw)); break;
            case 4: Put(static_cast<UInt32>(raw)); break;
            default: Put(static_cast<UInt64>(raw)); break;
        }
        return true;
    }

    std::vector<uint8_t>& m_Out;
    std::string& m_Error;
};
} // namespace

bool BuildStoredTreeObject(const json& entry, bool bigEndian, bool typeTrees, StoredTreeObject& out, std::string& error)
{
    // Both classes record a reason just when the string is empty, so text from an earlier call has
    // to go first.
    error.clear();
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (it.key() != "class" && it.key() != "pathID" && it.key() != "storedTree" && it.key() != "fields")
        {
            error = "an object written along its own tree takes \"class\", \"pathID\", \"storedTree\" and \"fields\", not \"" + it.key() + "\"";
            return false;
        }
    if (!typeTrees)
    {
        error = "an object written along its own tree needs the file's type trees (\"typeTrees\" is false)";
        return false;
    }
    // The caller must pass an entry that has "storedTree": entry is const, and operator[] on a
    // const JSON object requires the key to exist.
    const json& stored = entry["storedTree"];
    auto className = entry.find("class");
    if (className == entry.end() || !className->is_string() || className->get<std::string>().empty() || HasNul(className->get<std::string>()))
    {
        error = "\"class\" must give the type name of the object's root";
        return false;
    }
    if (!stored.is_object())
    {
        error = "\"storedTree\" must be an object with \"classID\", \"version\" and \"tree\"";
        return false;
    }
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (it.key() != "classID" && it.key() != "version" && it.key() != "tree")
        {
            error = "storedTree: unknown key \"" + it.key() + "\"";
            return false;
        }
    auto classID = stored.find("classID");
    if (classID == stored.end() || !classID->is_number_integer() || *classID < 1 || *classID > std::numeric_limits<SInt32>::max())
    {
        error = "storedTree: \"classID\" must be the class's id, a whole number above 0";
        return false;
    }
    int version = 1;
    if (auto v = stored.find("version"); v != stored.end())
    {
        if (!v->is_number_integer() || *v < 1 || *v > std::numeric_limits<SInt16>::max())
        {
            error = "storedTree: \"version\" must be a whole number from 1 to 32767";
            return false;
        }
        version = v->get<int>();
    }
    auto tree = stored.find("tree");
    if (tree == stored.end())
    {
        error = "storedTree: \"tree\" must list the object's fields";
        return false;
    }
    const json* values = nullptr;
    if (auto f = entry.find("fields"); f != entry.end())
    {
        if (!f->is_object())
        {
            error = "\"fields\" must be an object";
            return false;
        }
        values = &*f;
    }

    auto built = std::make_shared<TypeTree>(kMemTypeTree);
    {
        TypeTreeBuilder builder(*built, kNoTransferInstructionFlags);
        TreeReader reader(builder, error);
        builder.BeginTransfer("Base", className->get<std::string>().c_str(), nullptr, kNoTransferFlags);
        builder.SetVersion(version);
        // Top-level fields are children of the root, so they start at depth 1. The result is
        // tested after EndTransfer to keep the root's begin and end paired.
        const bool ok = reader.Children(*tree, "tree", 0);
        builder.EndTransfer();
        if (!ok)
            return false;
    }
    std::vector<uint8_t> bytes;
    ValueWriter writer(bytes, error);
    // The root's path is empty, which Fail reports as "the object". Without "fields", values is
    // nullptr and the whole object becomes zeros and empty lists.
    if (!writer.Write(built->Root(), values, std::string(), 0))
        return false;
    // The bytes were written in host order along this same tree, which tells the swap where each
    // value lies. An empty buffer has nothing to swap.
    if (bigEndian && !bytes.empty() && !SwapObjectDataByTypeTree(*built, bytes.data(), bytes.size(), true))
    {
        error = "the object's data cannot be turned to big-endian byte order along its tree";
        return false;
    }
    // Assigned after the last possible failure, so a false return leaves out as the caller passed
    // it.
    out.classID = classID->get<int32_t>();
    out.tree = std::move(built);
    out.bytes = std::move(bytes);
    return true;
}
