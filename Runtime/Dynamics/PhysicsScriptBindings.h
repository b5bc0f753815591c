#pragma once
// The native side of the managed physics module: the bound functions of
// Physics, Rigidbody, Joint, SpringJoint, Collider, BoxCollider and
// SphereCollider, one registration routine each, and the maker of the
// script Collision object that collision messages carry.

#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct CollisionRecord;

// The collision messages' argument maker, installed by the physics start.
void InstallPhysicsScriptCollisions();
// Registers the module's internal calls alone and installs the maker
// (tests of the module); idempotent.
void RegisterPhysicsInternalCalls();
InternalCallTable GetPhysicsInternalCallTable();
int GetPhysicsInternalCallCount();
const char* GetPhysicsInternalCallName(int index);

// The managed VelmoEngine.Collision for one receiver of a collision record
// (record.flipped: the receiver is side B); null when the managed physics
// module is not loaded.
ScriptingObjectPtr ConvertCollisionRecordToManaged(const CollisionRecord& record);
