#pragma once
// The native side of the managed 2D physics module: the bound functions of
// Physics2D, Rigidbody2D, the colliders, joints, the area effector and
// PhysicsMaterial2D, one registration routine each, and the maker of the
// script Collision2D that 2D collision messages carry.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ContactPair2D;
struct RaycastHit2DRecord;

// The collision messages' argument makers, installed with the classes.
void InstallPhysics2DScriptCollisions();
// Registers the module's internal calls alone and installs the makers
// (tests of the module); idempotent.
void RegisterPhysics2DInternalCalls();
InternalCallTable GetPhysics2DInternalCallTable();
int GetPhysics2DInternalCallCount();
const char* GetPhysics2DInternalCallName(int index);

// The managed VelmoEngine.Collision2D for the record's receiving collider;
// null when the managed 2D physics module is not loaded.
ScriptingObjectPtr ConvertCollision2DRecordToManaged(const ContactPair2D& record);

// Every 2D collider a 3D ray passes through, in the order the ray meets
// their depths (the ray intersection of scripts and of mouse events).
std::vector<RaycastHit2DRecord> GetRayIntersections2D(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask);
