#pragma once
// The physics module as the rest of the engine reaches it (GetIPhysics):
// bodies' velocities and states, gravity, collider descriptions, box
// overlaps, kit meshes and height fields, the release of any kit object,
// the transform auto-sync; and
// the registration of the physics classes with the type registry.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class CapsuleCollider;
class GameObject;
class Matrix3x3f;
class Mesh;
class MeshCollider;
class Rigidbody;
namespace Velmo
{
class Component;
}
class OverlapCollector;
namespace physkit
{
struct KitObject;
struct KitHeightField;
struct KitHeightFieldSource;
}

struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

struct ColliderShapeDescription
{
    Collider* collider = nullptr;
    int kind = 0; // 0 mesh, 1 box, 2 sphere, 3 capsule
    Vector3f centre;
    Quaternionf rotation;
    Vector3f size;
    Mesh* mesh = nullptr;
};

class PhysicsModule
{
public:
    virtual ~PhysicsModule() = default;
    virtual void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int layerMask,
                            int triggerInteraction, OverlapCollector& collector);
    virtual bool GetColliderShapeDescription(Velmo::Component* component, ColliderShapeDescription& out);
    virtual void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                        dynamic_array<Collider*>& out);
    virtual void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state);
    virtual void GetRigidbodyState(Rigidbody& body, RigidbodyState& out);
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& body);
    virtual Vector3f GetGravity();
    virtual bool IsRigidbodyKinematic(Rigidbody& body);
    virtual void SetCapsuleHeight(CapsuleCollider& collider, float height);
    // The script Collision for the receiver the record's flipped flag
    // names; null when the managed physics module is not loaded.
    virtual void* ConvertCollisionToScript(const struct CollisionRecord& record);
    virtual int GetColliderMaterialID(Collider& collider);
    virtual int GetMeshColliderMeshID(MeshCollider& collider);
    // A kit convex or triangle mesh cooked from the mesh with these options,
    // positions first transformed by the matrix when given (see
    // CreateKitMesh beside the mesh collider); null on failure. The caller
    // owns one reference.
    virtual physkit::KitObject* CreateKitMesh(const Mesh& mesh, bool convex, int cookingOptions, const Matrix3x3f* transform,
                                int scaleClassification, float skinWidth);
    // Cooked bytes of the mesh as it is; the platform kind does not change
    // this kit's cooked form. Emptied on failure.
    virtual void CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool secondPlatformKind, dynamic_array<uint8_t>& out);
    virtual void NoOperation() {}
    // Any kit object, released as its kind is: a counted one (a mesh, a
    // height field) gives up the caller's reference and lives on while a
    // shape's geometry holds it.
    virtual void ReleaseKitObject(physkit::KitObject* object);
    // A kit height field of the description's grid; null for a bad
    // description (with the kit's error) or before the kit has started.
    // The caller owns one reference.
    virtual physkit::KitHeightField* CreateKitHeightField(const physkit::KitHeightFieldSource& desc);
    virtual void ReleaseKitMesh(physkit::KitObject* mesh);
    virtual void ReleaseKitConvexMesh(physkit::KitObject* mesh);
    // A kit convex mesh (convex) or triangle mesh read from cooked bytes;
    // null for none or damaged bytes.
    virtual physkit::KitObject* CreateKitMeshFromCookedData(bool convex, const void* data, uint32_t size);
    virtual void FreeCookedData(uint8_t* data);
    virtual void SyncTransformsIfAutoSync();
    virtual bool GetAutoSyncTransforms();
    virtual void SetAutoSyncTransforms(bool value);
};

// Made and set as the module interface by the physics start-up, cleared and
// freed by its shutdown.
void CreatePhysicsModuleInterface();
void DestroyPhysicsModuleInterface();
// The module's registration: the interface lives from module initialisation
// to module clean-up.
void RegisterPhysicsModule();

void RegisterPhysicsClasses();
