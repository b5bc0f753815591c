/*
 * Answers the engine's physics requests by passing them to colliders, bodies, the physics manager
 * and the physics kit. Calls that need the manager or the kit test for it first and fall back to
 * zero, false, null or nothing. Kit meshes and height fields leave here as references the caller
 * owns and gives back through ReleaseKitObject or its two mesh variants. The single module object
 * is made and destroyed by callbacks that RegisterPhysicsModule hooks into module start-up and
 * clean-up, and the rest of the engine reaches it through GetIPhysics.
 */
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joints.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsKitServices.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/PhysicsScriptBindings.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Transform/Transform.h"

using namespace physkit;

void PhysicsModule::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int layerMask,
                               int triggerInteraction, OverlapCollector& collector)
{
    PhysicsQuery::OverlapBoxWithCallback(centre, halfExtents, rotation, layerMask, triggerInteraction, collector);
}

bool PhysicsModule::GetColliderShapeDescription(Velmo::Component* component, ColliderShapeDescription& out)
{
    Collider* collider = dynamic_pptr_cast<Collider>(component);
    if (!collider || !collider->GetGameObjectPtr())
        return false;
    const Transform& t = collider->GetTransform();
    // Reset only after the first tests, so a component that is no collider, or has no game object,
    // leaves the caller's description untouched. The later failures, a mesh collider without a
    // mesh or an unhandled collider kind, return false with the collider already filled in.
    out = ColliderShapeDescription();
    out.collider = collider;
    if (BoxCollider* box = dynamic_pptr_cast<BoxCollider>(collider))
    {
        collider->GetShapeWorldPose(out.centre, out.rotation);
        out.kind = 1;
        // The extents are half sizes: (0.5, 1, 2) is described as a box of size (1, 2, 4).
        out.size = box->GetGlobalExtents() * 2.0f;
        return true;
    }
    if (SphereCollider* sphere = dynamic_pptr_cast<SphereCollider>(collider))
    {
        collider->GetShapeWorldPose(out.centre, out.rotation);
        out.kind = 2;
        const Vector3f s = t.GetLossyScale();
        // A sphere stays round under uneven scale by taking the largest absolute axis. Radius 0.5
        // under scale (1, -3, 2) gives a diameter of 2 * 0.5 * 3 = 3.
        const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
        const float diameter = 2.0f * std::fabs(sphere->GetRadius()) * largest;
        out.size = Vector3f(diameter, diameter, diameter);
        return true;
    }
    if (CapsuleCollider* capsule = dynamic_pptr_cast<CapsuleCollider>(collider))
    {
        // Described along Y, the way a capsule is drawn: Y is turned onto an X or Z axis.
        out.centre = t.TransformPoint(capsule->GetCenter());
        // The turns below are applied on the right, so they act in the capsule's local space
        // before the transform's rotation. The first is -90 degrees about Z and carries Y to X,
        // the second is +90 degrees about X and carries Y to Z.
        out.rotation = t.GetRotation();
        // A stored direction other than Y or Z lies along X.
        if (capsule->GetDirection() != 1 && capsule->GetDirection() != 2)
            out.rotation = out.rotation * Quaternionf(0, 0, -0.70710677f, 0.70710677f);
        else if (capsule->GetDirection() == 2)
            out.rotation = out.rotation * Quaternionf(0.70710677f, 0, 0, 0.70710677f);
        out.kind = 3;
        const float diameter = 2.0f * capsule->GetScaledRadius();
        // The full height is the cylinder plus a half-sphere cap at each end: scaled radius 0.5
        // and cylinder length 1 give (1, 2, 1).
        out.size = Vector3f(diameter, capsule->GetScaledCylinderLength() + diameter, diameter);
        return true;
    }
    if (MeshCollider* meshCollider = dynamic_pptr_cast<MeshCollider>(collider))
    {
        Mesh* mesh = meshCollider->GetSharedMesh();
        if (!mesh)
            return false;
        out.kind = 0;
        t.GetPositionAndRotation(out.centre, out.rotation);
        const Matrix4x4f m = t.GetLocalToWorldMatrix();
        out.size = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
        out.mesh = mesh;
        return true;
    }
    return false;
}

void PhysicsModule::GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out)
{
    // An explicit stack replaces recursion, so a deep hierarchy costs temporary memory and not
    // call stack.
    dynamic_array<Transform*> stack(kMemTempAlloc);
    if (Transform* root = static_cast<Transform*>(gameObject.QueryTransform()))
        stack.push_back(root);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        GameObject* go = t->GetGameObjectPtr();
        // Skipping here also skips everything below the object, because its children are pushed
        // only further down.
        if (!go || (!includeInactive && !go->IsActive()))
            continue;
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (Collider* c = dynamic_pptr_cast<Collider>(go->GetComponentPtrAtIndex(i)))
                out.push_back(c);
        // Pushed last to first, so the first child is popped first and colliders are gathered
        // parent before child, in sibling order.
        for (size_t i = t->GetChildrenCount(); i-- > 0;)
            if (Transform* child = t->GetChild(static_cast<int>(i)))
                stack.push_back(child);
    }
    // The removal below walks the whole array, so colliders the caller had in it before the call
    // are filtered too.
    if (includeDisabled)
        return;
    // Order is not kept: the last collider fills the place of a disabled one.
    for (size_t i = 0; i < out.size();)
    {
        if (out[i]->GetEnabled())
        {
            ++i;
            continue;
        }
        // The index stays put because the collider moved in has not been tested yet. With B
        // disabled, A B C becomes A C, and C is tested next.
        out[i] = out.back();
        out.pop_back();
    }
}

void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& out)
{
    out.position = body.GetPosition();
    out.rotation = body.GetRotation();
    out.velocity = body.GetVelocity();
    out.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Rigidbody& body) { return body.GetVelocity(); }

Vector3f PhysicsModule::GetGravity()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager ? manager->GetGravity() : Vector3f(0, 0, 0);
}

bool PhysicsModule::IsRigidbodyKinematic(Rigidbody& body) { return body.GetIsKinematic(); }

void PhysicsModule::SetCapsuleHeight(CapsuleCollider& collider, float height) { collider.SetHeight(height); }

void* PhysicsModule::ConvertCollisionToScript(const CollisionRecord& record) { return ConvertCollisionRecordToManaged(record); }

int PhysicsModule::GetColliderMaterialID(Collider& collider) { return collider.GetMaterial(); }

int PhysicsModule::GetMeshColliderMeshID(MeshCollider& collider)
{
    Mesh* mesh = collider.GetSharedMesh();
    // Zero stands for no mesh.
    return mesh ? mesh->GetInstanceID() : 0;
}

KitObject* PhysicsModule::CreateKitMesh(const Mesh& mesh, bool convex, int cookingOptions, const Matrix3x3f* transform,
                                        int scaleClassification, float skinWidth)
{
    // The leading colons choose the free function; without them this method would call itself. It
    // returns an untyped pointer, so the cast below must follow the same convex flag that was
    // passed in.
    void* kitMesh = ::CreateKitMesh(mesh, convex, cookingOptions, transform, scaleClassification, skinWidth);
    if (convex)
        return KitAsObject(static_cast<KitConvexMesh*>(kitMesh));
    return KitAsObject(static_cast<KitTriangleMesh*>(kitMesh));
}

void PhysicsModule::CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool, dynamic_array<uint8_t>& out)
{
    ::CookMeshToBytes(mesh, convex, inflate, out);
}

void PhysicsModule::ReleaseKitObject(KitObject* object) { KitReleaseObject(object); }

KitHeightField* PhysicsModule::CreateKitHeightField(const KitHeightFieldSource& desc)
{
    KitPhysics* physics = GetKitPhysics();
    return physics ? KitCreateHeightField(*physics, desc) : nullptr;
}

KitObject* PhysicsModule::CreateKitMeshFromCookedData(bool convex, const void* data, uint32_t size)
{
    KitPhysics* physics = GetKitPhysics();
    // Null or empty data is refused before a stream is built over it.
    if (!physics || !data || size == 0)
        return nullptr;
    // The given bytes count as written: reads end at them.
    MemoryStream stream(static_cast<const uint8_t*>(data), size);
    if (convex)
        return KitAsObject(KitCreateConvexMesh(*physics, stream));
    return KitAsObject(KitCreateTriangleMesh(*physics, stream));
}

void PhysicsModule::ReleaseKitMesh(KitObject* mesh) { ReleaseKitObject(mesh); }

void PhysicsModule::ReleaseKitConvexMesh(KitObject* mesh) { ReleaseKitObject(mesh); }

// The bytes must come from an array new of uint8_t, since they are freed with the matching array
// delete.
void PhysicsModule::FreeCookedData(uint8_t* data) { delete[] data; }

void PhysicsModule::SyncTransformsIfAutoSync()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransformsIfAutoSync();
}

bool PhysicsModule::GetAutoSyncTransforms()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager && manager->GetAutoSyncTransforms();
}

void PhysicsModule::SetAutoSyncTransforms(bool value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetAutoSyncTransforms(value);
}

void CreatePhysicsModuleInterface()
{
    // A second call keeps the module that is already set.
    if (!GetIPhysics())
        SetIPhysics(new PhysicsModule());
}

void DestroyPhysicsModuleInterface()
{
    PhysicsModule* module = GetIPhysics();
    // Cleared before the delete, so GetIPhysics does not hand out a module that is being
    // destroyed. With no module set, the delete of null does nothing.
    SetIPhysics(nullptr);
    delete module;
}

namespace
{
void NothingToDo() {}
} // namespace

void RegisterPhysicsModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The reserved slot gets a callback with an empty body. None of the three registrations runs
    // anything yet; the module exists only once the initialize callback is called.
    callbacks.reserved.Register(&NothingToDo);
    callbacks.initialize.Register(&CreatePhysicsModuleInterface);
    callbacks.cleanup.Register(&DestroyPhysicsModuleInterface);
}

void RegisterPhysicsClasses()
{
    PhysicsManager::RegisterClass();
    RegisterColliderClasses();
    RegisterMeshColliderClass();
    RegisterRigidbodyClass();
    RegisterJointClasses();
}
