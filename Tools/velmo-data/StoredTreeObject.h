#pragma once
// An object written along a type tree its description gives, instead of the
// layout of the engine's current class: older stored forms of a class (fields
// it had, versions it was at) for fixtures and fuzz seeds. The description
// names the class id, the version of its root and a tree of fields; the
// values take the same shape as a dump's "fields". The engine reads such an
// object through its stored tree, so its upgrade paths run on it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class TypeTree;

struct StoredTreeObject
{
    int32_t classID = -1;
    std::shared_ptr<TypeTree> tree;
    // The object's data in the byte order asked for.
    std::vector<uint8_t> bytes;
};

// Builds the object of a description entry {"class": TYPE NAME, "pathID": N,
// "storedTree": {"classID", "version", "tree"}, "fields": VALUES}. A file
// without type trees cannot hold one. False with the reason in error: an
// unknown type name, a malformed node, a value that does not fit its node or
// names a field the tree lacks.
bool BuildStoredTreeObject(const nlohmann::ordered_json& entry, bool bigEndian, bool typeTrees, StoredTreeObject& out, std::string& error);
