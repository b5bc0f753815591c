#pragma once
// The physics classes in the objects target: bodies, every collider kind
// (with a mesh for the mesh collider), joints and the physics manager, and
// their 2D counterparts with the area effector and the 2D settings; the small
// physics scene its seeds carry, and the fixed steps a loaded scene is given
// before it is taken down.

#include "Runtime/Persistent/PersistentManager.h"

namespace fuzzphysics
{
// Before the type indices are assigned.
void RegisterClasses();
// Once the types' init callbacks ran, before the message handler's tables
// are built: the physics messages.
void RegisterMessages();
// A floor, a falling box body with a hinge to a capsule body, a sphere
// trigger and a convex mesh collider with its mesh, and a 2D scene with
// every joint kind, a polygon body and an effector, numbered from firstID.
void MakeScene(dynamic_array<PersistentWriteEntry>& entries, SInt64 firstID);
// A physics manager and 2D settings in their slots, made before an input is loaded (the
// colliders an input holds join its scene as they wake).
void StartManager();
// What the input loaded, stepped a few fixed steps (the manager's slot may
// hold a manager the input brought along instead).
void StepLoadedScene();
} // namespace fuzzphysics
