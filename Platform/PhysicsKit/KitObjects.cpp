// The kit object base: each kind's kind and release, and the conversions
// between the kinds and the base.

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
// Code that holds just a base pointer works through two virtual calls, one that answers the kind
// and one that releases, and the free functions here forward to them. Release passes the object to
// the release function of its kind, except that a shape goes through its actor. Conversions to the
// base need no check, while the way back to a mesh or height field tests the kind first.
KitObjectKind KitMaterial::Kind() const { return kKitObjectMaterial; }
void KitMaterial::Release() { KitReleaseMaterial(this); }

// One class serves both bodies, so the kind is read from the dynamic flag at each call.
KitObjectKind KitActor::Kind() const { return dynamic ? kKitObjectMovingBody : kKitObjectStaticBody; }
void KitActor::Release() { KitReleaseActor(this); }

KitObjectKind KitShape::Kind() const { return kKitObjectShape; }
// With no actor there is nothing to detach from, and the call does nothing.
void KitShape::Release()
{
    // A shape lives on its actor: releasing it is detaching it.
    if (actor)
        KitActorDetachShape(*actor, *this);
}

KitObjectKind KitJoint::Kind() const { return kKitObjectJoint; }
void KitJoint::Release() { KitReleaseJoint(this); }

KitObjectKind KitConvexMesh::Kind() const { return kKitObjectConvexMesh; }
void KitConvexMesh::Release() { KitReleaseConvexMesh(this); }

KitObjectKind KitTriangleMesh::Kind() const { return kKitObjectTriangleMesh; }
void KitTriangleMesh::Release() { KitReleaseTriangleMesh(this); }

KitObjectKind KitHeightField::Kind() const { return kKitObjectHeightField; }
void KitHeightField::Release() { KitReleaseHeightField(this); }

KitObjectKind KitObjectGetKind(const KitObject& object) { return object.Kind(); }

// Null is accepted and ignored.
void KitReleaseObject(KitObject* object)
{
    if (object)
        object->Release();
}

uint32_t KitObjectGetReferenceCount(const KitObject& object) { return object.ReferenceCount(); }

KitObject* KitAsObject(KitMaterial* material) { return material; }
KitObject* KitAsObject(KitActor* actor) { return actor; }
// The cast to KitActor adjusts no address, so the pointer must really be that of a KitActor; the
// step to the base is then an ordinary upcast.
KitObject* KitAsObject(KitStaticBody* actor) { return reinterpret_cast<KitActor*>(actor); }
KitObject* KitAsObject(KitMovingBody* actor) { return reinterpret_cast<KitActor*>(actor); }
KitObject* KitAsObject(KitShape* shape) { return shape; }
KitObject* KitAsObject(KitJoint* joint) { return joint; }
KitObject* KitAsObject(KitConvexMesh* mesh) { return mesh; }
KitObject* KitAsObject(KitTriangleMesh* mesh) { return mesh; }
KitObject* KitAsObject(KitHeightField* field) { return field; }

// Null and objects of another kind give null. The kind test is what makes the static_cast valid.
KitConvexMesh* KitObjectAsConvexMesh(KitObject* object)
{
    return object && object->Kind() == kKitObjectConvexMesh ? static_cast<KitConvexMesh*>(object) : nullptr;
}

KitTriangleMesh* KitObjectAsTriangleMesh(KitObject* object)
{
    return object && object->Kind() == kKitObjectTriangleMesh ? static_cast<KitTriangleMesh*>(object) : nullptr;
}

KitHeightField* KitObjectAsHeightField(KitObject* object)
{
    return object && object->Kind() == kKitObjectHeightField ? static_cast<KitHeightField*>(object) : nullptr;
}
}
