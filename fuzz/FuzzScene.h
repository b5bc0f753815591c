#pragma once
// What the objects target loads: the object model's own stored classes (game
// objects with their components, transforms and rect transforms with their
// children, the tag manager, a named object), started the way the player
// starts them, and the take-down of everything one input loaded.

#include "Runtime/BaseClasses/NamedObject.h"

// A concrete named object (the engine's named classes are assets of the
// areas above the object model).
class FuzzNamed : public NamedObject
{
    DECLARE_OBJECT_CLASS(FuzzNamed, NamedObject)
public:
    FuzzNamed(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

enum { kFuzzNamedClassID = 241 };

namespace fuzzscene
{
// Registers the game-object, transform, game-manager, tag-manager and named
// classes (before the type indices are assigned).
void RegisterSceneClasses();
// The steps after the types are indexed: the message handler's base type and
// the game-manager types.
void AfterTypesIndexed();
// Once the types' init callbacks ran: the message handler's tables.
void AfterTypesInitialized();

// The whole start-up of the objects target: the runtime with the file
// system, the classes above, the persistent manager.
void StartSceneRuntime();

// Empties the manager table, destroys every live object (game objects first,
// so that they let go of their components) and makes a new persistent
// manager, so that no input sees what an earlier one loaded.
void ResetLoadedObjects();
} // namespace fuzzscene
