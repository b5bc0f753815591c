#pragma once
// What the script-fields target reads: script behaviours of the test script
// assembly (fields of every kind: numbers, strings, engine value types,
// arrays and lists, references to engine objects, nested classes, callbacks,
// an older and a newer layout) through the script-field transfer, and the
// form of its input (shared with the seed writer):
//   byte 0      the script class (kScriptClasses, modulo their count)
//   byte 1      the stream: 0 plain binary, 1 byte-swapped binary, 2 the
//               converting read through a stored tree, 3 the same swapped
//   for 2 and 3 the stored tree (node-array form), then the data
//   otherwise   the data

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ScriptingTypes.h"

class TypeTree;
struct ScriptCommandCache;

// An engine object that reference fields point at; its managed wrapper is
// of the core module's Transform.
class FuzzFieldTarget : public Object
{
    DECLARE_OBJECT_CLASS(FuzzFieldTarget, Object)
public:
    FuzzFieldTarget(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};

enum { kFuzzFieldTargetClassID = 242 };

namespace fuzzscripts
{
extern const char* const kScriptClasses[];
extern const int kScriptClassCount;

enum StreamMode
{
    kPlainRead = 0,
    kSwappedRead = 1,
    kTreeRead = 2,
    kSwappedTreeRead = 3,
    kStreamModeCount = 4
};
// Stored trees use the node-array form of this format version.
const int kTreeVersion = 17;

// Declares the script assemblies (before anything else starts).
void DeclareAssemblies();
// Registers the reference target's class (before the type indices are
// assigned; the game-object classes are registered beside it).
void RegisterScriptFieldClasses();
// Once the types' init callbacks ran: the scripting hooks, the safe read's
// converters, the core module's classes and the command tables.
void StartScripting();
// The whole start-up of the script-fields target.
void StartScriptFieldRuntime();

ScriptingClassPtr ScriptClassAt(uint8_t selector);
// The command cache of the class, made on first use and kept (as a script's
// method cache keeps it).
ScriptCommandCache** CacheOf(ScriptingClassPtr klass);
// The reference target's managed wrapper and instance id.
ScriptingObjectPtr TargetWrapper();
int32_t TargetInstanceID();

// The tree of the object's script fields under a "Base" root.
void BuildScriptTree(ScriptingObjectPtr object, TypeTree& tree);
} // namespace fuzzscripts
