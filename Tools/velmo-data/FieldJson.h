#pragma once
// Object fields as JSON, both ways, along a type tree.
//
// Reading walks the stored tree through the safe-read stream: every field of
// the tree is asked for by name and type, so the engine's own bounds checks
// guard every byte. Field names become keys, nested fields objects, arrays
// lists, strings strings, floats numbers, references {"fileID", "pathID"}.
//
// Writing walks the class's own tree and writes each value through the binary
// stream writer, taking the value from the given JSON where it has one and
// from the defaults (JSON read from the object as created) otherwise.

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Runtime/Serialize/SerializeTypes.h"

class BinaryStreamWriter;
class TypeTreeIterator;
class TypeTreeReader;

// Reads the whole object the reader was set up for (InitRead over the stored
// root). False (out untouched) when the data does not fit the tree.
bool ReadFieldsThroughTypeTree(TypeTreeReader& reader, TypeTreeIterator root, nlohmann::ordered_json& out);

// Turns a reference as written in a description into an instance id.
// pptrType is the reference's type name ("PPtr<Transform>"). False with the
// reason in error.
typedef std::function<bool(const nlohmann::ordered_json& reference, const char* pptrType, SInt32& instanceID, std::string& error)> ReferenceResolver;

// Writes the fields of root: given (may be null) over defaults (may be null;
// references in it hold instance ids as their "fileID"). Values missing from
// both are written as zeros, empty strings and empty arrays. False with the
// field path and the reason in error.
bool WriteFieldsAlongTypeTree(BinaryStreamWriter& writer, TypeTreeIterator root, const nlohmann::ordered_json* given, const nlohmann::ordered_json* defaults,
                              const ReferenceResolver& resolve, std::string& error);

// The plain value types of stored leaves, by their type names.
enum ScalarKind
{
    kScalarBool,
    kScalarChar,
    kScalarSInt8,
    kScalarUInt8,
    kScalarSInt16,
    kScalarUInt16,
    kScalarSInt32,
    kScalarUInt32,
    kScalarSInt64,
    kScalarUInt64,
    kScalarFloat,
    kScalarDouble,
    kScalarNone
};

struct ScalarName
{
    const char* name;
    ScalarKind kind;
    SInt32 size;
};

// The table's entry for a type name, or null.
const ScalarName* FindScalarName(const char* type);
// Every type name of the table, comma separated (for messages).
std::string ScalarTypeNames();

// The document of the JSON text in [first, last), the same one
// ordered_json::parse gives (keys in their order, a repeated key's last
// value at its first place); false when the text is not valid JSON.
bool ParseOrderedJson(const char* first, const char* last, nlohmann::ordered_json& out);
