// Geometry, shapes and actors.

#include <algorithm>
#include <atomic>
#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
// ---------------------------------------------------------------------------
// Geometry.

KitGeometry KitGeometry::Sphere(float radius)
{
    // The factories check nothing. KitGeometryIsValid does that when a geometry is given to a
    // shape.
    KitGeometry g;
    g.type = kGeometrySphere;
    g.radius = radius;
    return g;
}

// Takes half sizes: Box(1, 2, 3) is 2 by 4 by 6 units.
KitGeometry KitGeometry::Box(float hx, float hy, float hz)
{
    KitGeometry g;
    g.type = kGeometryBox;
    g.halfExtents = KitVec3{hx, hy, hz};
    return g;
}

// The half height covers the straight part without the caps: radius 0.5 and half height 1 make a
// capsule 3 units long.
KitGeometry KitGeometry::Capsule(float radius, float halfHeight)
{
    KitGeometry g;
    g.type = kGeometryCapsule;
    g.radius = radius;
    g.halfHeight = halfHeight;
    return g;
}

// The geometry borrows the mesh pointer and takes no reference. A shape built from it does,
// through RetainGeometryMeshes.
KitGeometry KitGeometry::Convex(KitConvexMesh* mesh, const KitMeshScaling& scale)
{
    KitGeometry g;
    g.type = kGeometryConvexMesh;
    g.convexMesh = mesh;
    g.meshScaling = scale;
    return g;
}

KitGeometry KitGeometry::Triangles(KitTriangleMesh* mesh, const KitMeshScaling& scale)
{
    KitGeometry g;
    g.type = kGeometryTriangleMesh;
    g.triangleMesh = mesh;
    g.meshScaling = scale;
    return g;
}

namespace
{
// A zero factor would flatten the mesh, so it is refused. Negative factors pass here, which lets
// triangle meshes be mirrored; the convex case adds its own test for positive factors.
bool ValidScale(const KitMeshScaling& s)
{
    return IsFinite(s.scale) && IsFinite(s.rotation) && s.scale.x != 0 && s.scale.y != 0 && s.scale.z != 0;
}
}

// Gatekeeper for CreateSolverShape, which dereferences the mesh pointers without testing them.
// Sizes must be finite and above zero, except that a capsule may have half height 0, which leaves
// just its two caps. An unknown type is invalid.
bool KitGeometryIsValid(const KitGeometry& g)
{
    switch (g.type)
    {
        case kGeometrySphere:
            return std::isfinite(g.radius) && g.radius > 0;
        case kGeometryBox:
            return IsFinite(g.halfExtents) && g.halfExtents.x > 0 && g.halfExtents.y > 0 && g.halfExtents.z > 0;
        case kGeometryCapsule:
            return std::isfinite(g.radius) && std::isfinite(g.halfHeight) && g.radius > 0 && g.halfHeight >= 0;
        case kGeometryConvexMesh:
            return g.convexMesh && ValidScale(g.meshScaling) && g.meshScaling.scale.x > 0 && g.meshScaling.scale.y > 0 &&
                   g.meshScaling.scale.z > 0;
        case kGeometryTriangleMesh:
            return g.triangleMesh && ValidScale(g.meshScaling);
        case kGeometryHeightField:
            return HeightFieldGeometryIsValid(g);
        default:
            return false;
    }
}

// Takes one reference on the mesh that the type selects; spheres, boxes and capsules have none.
// Each call needs a matching ReleaseGeometryMeshes with the same geometry, or the mesh leaks or
// goes too early.
void RetainGeometryMeshes(const KitGeometry& g)
{
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        g.convexMesh->refs.fetch_add(1);
    if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        g.triangleMesh->refs.fetch_add(1);
    if (g.type == kGeometryHeightField && g.heightField)
        g.heightField->refs.fetch_add(1);
}

void ReleaseGeometryMeshes(const KitGeometry& g)
{
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        KitReleaseConvexMesh(g.convexMesh);
    if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        KitReleaseTriangleMesh(g.triangleMesh);
    if (g.type == kGeometryHeightField && g.heightField)
        KitReleaseHeightField(g.heightField);
}

// Builds a new Bullet shape that the caller owns, or returns null for an unknown type. The
// geometry must have passed KitGeometryIsValid.
btCollisionShape* CreateSolverShape(const KitGeometry& g)
{
    switch (g.type)
    {
        case kGeometrySphere:
            return new btSphereShape(g.radius);
        case kGeometryBox:
        {
            btBoxShape* box = new btBoxShape(ToBt(g.halfExtents));
            // Bullet takes the margin out of the box's inner half extents, so it must stay below
            // the smallest of them. With a smallest half extent of 0.05 the margin is min(0.04,
            // 0.025) = 0.025; from 0.08 up it is 0.04.
            const float smallest = std::min(g.halfExtents.x, std::min(g.halfExtents.y, g.halfExtents.z));
            box->setMargin(std::min(0.04f, smallest * 0.5f));
            return box;
        }
        case kGeometryCapsule:
            // Bullet wants the full distance between the cap centres, so a half height of 1 is
            // passed as 2. The capsule lies along the local X axis.
            return new btCapsuleShapeX(g.radius, 2.0f * g.halfHeight);
        case kGeometryConvexMesh:
        {
            const KitVector<btVector3>& v = g.convexMesh->vertices;
            // Bullet reads the points as a first coordinate, a count and a stride, and copies
            // them. Taking v[0] needs a mesh with at least one vertex.
            btConvexHullShape* hull = new btConvexHullShape(&v[0].x(), static_cast<int>(v.size()), sizeof(btVector3));
            hull->setLocalScaling(ToBt(g.meshScaling.scale));
            hull->setMargin(0.005f);
            // The hull's cached bounds include the margin, so they are computed again after the
            // margin changes.
            hull->recalcLocalAabb();
            return hull;
        }
        case kGeometryTriangleMesh:
            // The wrapper adds a scale and points at the mesh's own tree without owning it, so
            // shapes with different scales can share one mesh. The shape's mesh reference keeps
            // that tree alive.
            return new btScaledBvhTriangleMeshShape(g.triangleMesh->bvh, ToBt(g.meshScaling.scale));
        case kGeometryHeightField:
            return CreateHeightFieldSolverShape(g);
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Shapes.

KitShape::~KitShape()
{
    // Goes from user to used: the object points at the solver shape, which may point into the
    // mesh, so the mesh reference is given up last. The object must have left its scene before
    // this, since the world keeps a plain pointer to it.
    delete object;
    delete btShape;
    ReleaseGeometryMeshes(geometry);
}

bool ShapeIsTrigger(const KitShape& shape)
{
    return (shape.flags & kShapeTrigger) != 0;
}

// True for a simulation shape of a dynamic actor. ShapeNeedsObject is false for each such shape,
// so a shape is never handled in both ways.
bool ShapeInBody(const KitShape& shape)
{
    return shape.actor && shape.actor->dynamic && (shape.flags & kShapeSimulation) && !ShapeIsTrigger(shape);
}

namespace
{
// A trigger needs its own object even on a dynamic actor. A simulation shape needs one only on a
// static actor, which has no rigid body. A shape that is neither gets none.
bool ShapeNeedsObject(const KitShape& shape)
{
    if (!shape.actor)
        return false;
    if (ShapeIsTrigger(shape))
        return true;
    return !shape.actor->dynamic && (shape.flags & kShapeSimulation);
}

// The shape's own solver object, created or dropped as its flags ask.
void RefreshShapeObject(KitShape& shape)
{
    const bool needs = ShapeNeedsObject(shape);
    KitScene* scene = shape.actor ? shape.actor->scene : nullptr;
    if (!needs)
    {
        if (shape.object)
        {
            // The world must let go of the object before it is deleted.
            if (scene)
                SceneRemoveShapeObject(*scene, shape);
            delete shape.object;
            shape.object = nullptr;
            // objectShapes counts the actor's shapes that have an object, so each creation and
            // each removal must adjust it.
            if (shape.actor)
                --shape.actor->objectShapes;
        }
        return;
    }
    if (!shape.object)
    {
        shape.object = new btCollisionObject();
        ++shape.actor->objectShapes;
        // The tag holds both the actor and the shape, so a solver object can be traced back to its
        // shape.
        shape.object->setUserPointer(&shape.tag);
        shape.object->setCollisionShape(shape.btShape);
    }
    // A new btCollisionObject starts out static. Without clearing these bits first, a trigger on a
    // dynamic actor would be marked static and kinematic at once.
    int flags = shape.object->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (ShapeIsTrigger(shape))
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // An object on a dynamic actor follows that actor's pose rather than the solver, hence
    // kinematic.
    flags |= shape.actor->dynamic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    shape.object->setCollisionFlags(flags);
    shape.object->setCollisionShape(shape.btShape);
    shape.object->setWorldTransform(ShapeWorldTransform(shape));
    shape.object->setContactProcessingThreshold(shape.contactOffset);
    // Friction and restitution are copied from the material, so assigning another material must
    // come through here to take effect.
    if (shape.material)
    {
        shape.object->setFriction(shape.material->dynamicFriction);
        shape.object->setRestitution(shape.material->restitution);
    }
    // An object without a broadphase handle is not in the world yet; the test prevents a second
    // insertion.
    if (scene && !shape.object->getBroadphaseHandle())
        SceneAddShapeObject(*scene, shape);
}

// Common last step of shape edits. The shape's own object is refreshed first, because the later
// test looks at its broadphase handle; then come the body, the object poses and the query leaves.
// Outside a scene only the object and the dirty mark change.
void ShapeChanged(KitShape& shape)
{
    KitActor* actor = shape.actor;
    if (!actor)
        return;
    RefreshShapeObject(shape);
    if (actor->dynamic)
        actor->shapesDirty = true;
    if (actor->scene)
    {
        if (actor->dynamic)
            SceneRebuildActor(*actor->scene, *actor);
        if (shape.object && shape.object->getBroadphaseHandle())
            SceneRefreshActorPoses(*actor->scene, *actor);
        SceneUpdateQueryLeaves(*actor->scene, *actor);
    }
}
}

// Bullet places a body by its centre of mass, so the actor pose is combined with the local centre
// pose. An unrotated actor at x = 10 with its centre at x = 1 has its body at x = 11.
btTransform ActorBodyTransform(const KitActor& actor)
{
    return ToBt(actor.pose) * ToBt(actor.cmassLocalPose);
}

// Asks for the actor's pose through KitActorGetGlobalPose, because a dynamic actor's current pose
// does not come straight from its pose field.
btTransform ShapeWorldTransform(const KitShape& shape)
{
    const KitPose pose = shape.actor ? KitActorGetGlobalPose(*shape.actor) : KitPose();
    return ToBt(pose) * ToBt(shape.localPose);
}

// Starts from static, which also covers a shape without an actor. Kinematic is added to dynamic
// and does not replace it, so a trigger on a kinematic body carries the dynamic, kinematic and
// trigger bits together.
uint32_t ShapeFilterAttributes(const KitShape& shape)
{
    uint32_t attributes = kFilterObjectStatic;
    if (shape.actor && shape.actor->dynamic)
    {
        attributes = kFilterObjectDynamic;
        if (shape.actor->rigidFlags & kBodyKinematic)
            attributes |= kFilterObjectKinematic;
    }
    if (ShapeIsTrigger(shape))
        attributes |= kFilterObjectTrigger;
    return attributes;
}

namespace
{
// A triangle mesh has no volume to weigh and meets no other mesh, so only
// still and kinematic bodies simulate with one.
bool RefuseTriangleMeshShape(const KitActor& actor, const KitGeometry& geometry, uint32_t flags, const char* what)
{
    // The flags are those the shape is about to have, not its current ones, so callers can ask
    // before they change anything. True means refused and already reported.
    if (geometry.type != kGeometryTriangleMesh || !actor.dynamic || (actor.rigidFlags & kBodyKinematic) ||
        !(flags & kShapeSimulation))
        return false;
    KIT_ERROR(kKitInvalidParameter, "%s: a triangle mesh cannot simulate on a dynamic body that is not kinematic", what);
    return true;
}
}

// The actor owns the new shape, which lives until KitActorDetachShape or the actor's destructor
// deletes it. All checks come before the shape is allocated, so a refused call leaves the actor as
// it was. The material is kept by pointer with no reference taken, so it must outlive its use by
// the shape.
KitShape* KitActorCreateShape(KitActor& actor, const KitGeometry& geometry, KitMaterial& material, uint32_t flags)
{
    if (!KitGeometryIsValid(geometry))
    {
        KIT_ERROR(kKitInvalidParameter, "KitActorCreateShape: the geometry (type %d) is not valid", geometry.type);
        return nullptr;
    }
    if ((flags & kShapeTrigger) && (flags & kShapeSimulation))
    {
        KIT_ERROR(kKitInvalidParameter, "KitActorCreateShape: a shape cannot be both a trigger and a simulation shape (flags 0x%x)", flags);
        return nullptr;
    }
    if (RefuseTriangleMeshShape(actor, geometry, flags, "KitActorCreateShape"))
        return nullptr;
    if (RefuseHeightFieldShape(actor, geometry, flags))
        return nullptr;
    // Adding a shape changes solver objects and query leaves, which must not happen in the middle
    // of a step.
    if (actor.scene && actor.scene->simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitActorCreateShape: refused while the scene is simulating");
        return nullptr;
    }
    btCollisionShape* solverShape = CreateSolverShape(geometry);
    if (!solverShape)
        return nullptr;
    KitShape* shape = new KitShape();
    // One counter serves all actors, and the atomic step gives distinct numbers even across
    // threads. Relaxed order is enough because only uniqueness matters. The query order starts as
    // the same number, so it follows creation order until KitShapeSetQueryOrder changes it.
    static std::atomic<uint64_t> s_NextSerial{1};
    shape->serial = s_NextSerial.fetch_add(1, std::memory_order_relaxed);
    shape->queryOrder = static_cast<int64_t>(shape->serial);
    shape->actor = &actor;
    shape->geometry = geometry;
    RetainGeometryMeshes(geometry);
    shape->btShape = solverShape;
    // Lets a solver shape be traced back to its KitShape. KitShapeSetGeometry has to set this
    // again on the replacement.
    solverShape->setUserPointer(shape);
    shape->material = &material;
    shape->flags = flags;
    shape->tag.actor = &actor;
    shape->tag.shape = shape;
    // The shape joins the list before ShapeChanged runs, so the scene calls made there find it
    // among the actor's shapes.
    actor.shapes.push_back(shape);
    ShapeChanged(*shape);
    return shape;
}

// Removes the shape and deletes it, so the caller's reference is dead after a successful call.
// After a refusal the shape stays attached and usable.
void KitActorDetachShape(KitActor& actor, KitShape& shape)
{
    auto it = std::find(actor.shapes.begin(), actor.shapes.end(), &shape);
    if (it == actor.shapes.end())
    {
        KIT_ERROR(kKitInvalidParameter, "KitActorDetachShape: the shape is not one of this actor's %u shapes",
                  static_cast<unsigned>(actor.shapes.size()));
        return;
    }
    if (actor.scene && actor.scene->simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "KitActorDetachShape: refused while the scene is simulating");
        return;
    }
    actor.shapes.erase(it);
    // The scene drops its records while the shape still has its actor and object.
    if (actor.scene)
    {
        SceneForgetShape(*actor.scene, shape, false);
        if (shape.object)
            SceneRemoveShapeObject(*actor.scene, shape);
        SceneRemoveQueryLeaf(*actor.scene, shape);
    }
    // Deleting the shape also frees its solver shape, so the body gives up its collision shape
    // first. KitShapeSetGeometry keeps the same order.
    if (actor.dynamic)
        ActorReleaseBodyShape(actor);
    // The KitShape destructor frees the object but does not touch the actor's count, so the count
    // is corrected here.
    if (shape.object)
        --actor.objectShapes;
    shape.actor = nullptr;
    delete &shape;
    // The rebuild waits until the shape is gone, so the body is made from the remaining shapes.
    if (actor.dynamic && actor.scene)
        SceneRebuildActor(*actor.scene, actor);
}

KitActor* KitShapeGetActor(const KitShape& shape) { return shape.actor; }
void KitShapeSetUserData(KitShape& shape, void* data) { shape.userData = data; }
void* KitShapeGetUserData(const KitShape& shape) { return shape.userData; }
// Replaces the creation number as the key. Duplicate keys are not checked.
void KitShapeSetQueryOrder(KitShape& shape, int64_t key) { shape.queryOrder = key; }
int64_t KitShapeGetQueryOrder(const KitShape& shape) { return shape.queryOrder; }
KitGeometryType KitShapeGetGeometryType(const KitShape& shape) { return shape.geometry.type; }
const KitGeometry& KitShapeGetGeometry(const KitShape& shape) { return shape.geometry; }

// A shape keeps its geometry type for life: a sphere can take a new radius but cannot become a
// box. A false return means nothing has changed.
bool KitShapeSetGeometry(KitShape& shape, const KitGeometry& geometry)
{
    if (!KitGeometryIsValid(geometry))
    {
        KIT_ERROR(kKitInvalidParameter, "KitShapeSetGeometry: the geometry (type %d) is not valid", geometry.type);
        return false;
    }
    if (geometry.type != shape.geometry.type)
    {
        KIT_ERROR(kKitInvalidParameter, "KitShapeSetGeometry: a shape of geometry type %d cannot take type %d", shape.geometry.type,
                  geometry.type);
        return false;
    }
    // The replacement is built before the shape is touched, so a failure here needs no undoing.
    btCollisionShape* solverShape = CreateSolverShape(geometry);
    if (!solverShape)
        return false;
    solverShape->setUserPointer(&shape);
    // Retaining comes before releasing because both geometries may name the same mesh. If this
    // shape holds the last reference, the count goes 1, 2, 1; in the other order it would reach 0
    // and the mesh would be released while still needed.
    RetainGeometryMeshes(geometry);
    ReleaseGeometryMeshes(shape.geometry);
    shape.geometry = geometry;
    btCollisionShape* old = shape.btShape;
    KitScene* scene = shape.actor ? shape.actor->scene : nullptr;
    // The object leaves the world while it still has its old shape. ShapeChanged then finds it
    // without a broadphase handle and inserts it again with the new one.
    if (shape.object && scene)
        SceneRemoveShapeObject(*scene, shape);
    if (shape.actor && shape.actor->dynamic)
        ActorReleaseBodyShape(*shape.actor);
    shape.btShape = solverShape;
    if (shape.object)
        shape.object->setCollisionShape(solverShape);
    // By now neither the object nor the body should refer to the old solver shape, so it can be
    // freed.
    delete old;
    ShapeChanged(shape);
    return true;
}

void KitShapeSetLocalPose(KitShape& shape, const KitPose& pose)
{
    if (!IsValidPose(pose))
    {
        KIT_ERROR(kKitInvalidParameter, "KitShapeSetLocalPose: the pose is not finite or its rotation is not a unit quaternion");
        return;
    }
    // The pose is relative to the actor. ShapeChanged carries it on to the shape's own object, the
    // body and the query leaves.
    shape.localPose = pose;
    ShapeChanged(shape);
}

KitPose KitShapeGetLocalPose(const KitShape& shape) { return shape.localPose; }

KitPose KitShapeGetGlobalPose(const KitShape& shape)
{
    return FromBt(ShapeWorldTransform(shape));
}

// Pairs already decided with the old words have to be decided again, so filtering is reset for the
// whole actor. Outside a scene storing the words is enough.
void KitShapeSetSimulationFilterData(KitShape& shape, const KitFilterWords& data)
{
    shape.simulationData = data;
    if (shape.actor && shape.actor->scene)
        KitSceneResetFiltering(*shape.actor->scene, *shape.actor);
}

KitFilterWords KitShapeGetSimulationFilterData(const KitShape& shape) { return shape.simulationData; }
// Just stored: unlike the simulation words, these trigger no refresh in the scene.
void KitShapeSetQueryFilterData(KitShape& shape, const KitFilterWords& data) { shape.queryData = data; }
KitFilterWords KitShapeGetQueryFilterData(const KitShape& shape) { return shape.queryData; }

void KitShapeSetMaterial(KitShape& shape, KitMaterial& material)
{
    // Keeps the pointer without a reference. ShapeChanged is needed because the shape's own object
    // holds copies of the friction and restitution.
    shape.material = &material;
    ShapeChanged(shape);
}

KitMaterial* KitShapeGetMaterial(const KitShape& shape) { return shape.material; }

void KitShapeSetContactOffset(KitShape& shape, float offset)
{
    // The contact offset must stay strictly above the rest offset, and KitShapeSetRestOffset keeps
    // the same rule from its side. The order of calls therefore matters: going from rest 0 and
    // contact 0.02 to 0.05 and 0.1, the contact offset must be raised first; on the way back, the
    // rest offset must be lowered first.
    if (!std::isfinite(offset) || offset < 0 || offset <= shape.restOffset)
    {
        KIT_ERROR(kKitInvalidParameter, "KitShapeSetContactOffset: contact offset %g must be at least 0 and above the rest offset %g",
                  offset, shape.restOffset);
        return;
    }
    shape.contactOffset = offset;
    ShapeChanged(shape);
}

float KitShapeGetContactOffset(const KitShape& shape) { return shape.contactOffset; }

void KitShapeSetRestOffset(KitShape& shape, float offset)
{
    // A negative rest offset is allowed. The value is stored without ShapeChanged, since the
    // shape's own object takes just the contact offset.
    if (!std::isfinite(offset) || offset >= shape.contactOffset)
    {
        KIT_ERROR(kKitInvalidParameter, "KitShapeSetRestOffset: rest offset %g must be below the contact offset %g", offset,
                  shape.contactOffset);
        return;
    }
    shape.restOffset = offset;
}

float KitShapeGetRestOffset(const KitShape& shape) { return shape.restOffset; }

// Works on the flags as they would be afterwards. Turning a trigger into a simulation shape takes
// two calls: clear the trigger bit, then set the simulation bit, because the reverse order passes
// through a state with both and is refused.
void KitShapeSetFlag(KitShape& shape, uint32_t flag, bool value)
{
    const uint32_t flags = value ? (shape.flags | flag) : (shape.flags & ~flag);
    if ((flags & kShapeTrigger) && (flags & kShapeSimulation))
    {
        KIT_ERROR(kKitInvalidParameter, "KitShapeSetFlag: a shape cannot be both a trigger and a simulation shape (flags 0x%x)", flags);
        return;
    }
    // Setting a bit that is already set would otherwise cost a full rebuild.
    if (flags == shape.flags)
        return;
    if (shape.actor && (RefuseTriangleMeshShape(*shape.actor, shape.geometry, flags, "KitShapeSetFlag") ||
                        RefuseHeightFieldShape(*shape.actor, shape.geometry, flags)))
        return;
    if (shape.actor && shape.actor->scene)
    {
        if (shape.actor->scene->simulating)
        {
            KIT_ERROR(kKitInvalidOperation, "KitShapeSetFlag: refused while the scene is simulating");
            return;
        }
        // The scene forgets the shape while the old flags are still in force, because its records
        // were made under them.
        SceneForgetShape(*shape.actor->scene, shape, false);
    }
    shape.flags = flags;
    ShapeChanged(shape);
}

uint32_t KitShapeGetFlags(const KitShape& shape) { return shape.flags; }

void KitShapeGetWorldBounds(const KitShape& shape, KitVec3& minimum, KitVec3& maximum)
{
    btVector3 mn, mx;
    // These are the solver's bounds. They can be larger than the geometry, since a hull includes
    // its margin and a turned shape gets a box around its turned box.
    shape.btShape->getAabb(ShapeWorldTransform(shape), mn, mx);
    minimum = FromBt(mn);
    maximum = FromBt(mx);
}

// ---------------------------------------------------------------------------
// Actors.

KitActor::~KitActor()
{
    // Shapes are deleted with their actor, and the pointer back is cleared first so that no shape
    // refers to a half-destroyed actor. The scene must have let go of the actor already, as
    // KitReleaseActor sees to.
    for (KitShape* shape : shapes)
    {
        shape->actor = nullptr;
        delete shape;
    }
    shapes.clear();
    // The body refers to one of the two shapes below, so it is deleted before them.
    delete body;
    delete compound;
    delete emptyShape;
}

namespace
{
// Makes both kinds of actor and enters them in the physics object's list. A static actor gets no
// rigid body, so code that uses body must know that the actor is dynamic. A bad pose is refused
// before anything is allocated.
KitActor* CreateActor(KitPhysics& physics, const KitPose& pose, bool dynamic)
{
    if (!IsValidPose(pose))
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreate%sBody: the pose is not finite or its rotation is not a unit quaternion", dynamic ? "Moving" : "Static");
        return nullptr;
    }
    KitActor* actor = new KitActor();
    actor->physics = &physics;
    actor->dynamic = dynamic;
    actor->pose = pose;
    actor->tag.actor = actor;
    physics.actors.push_back(actor);
    if (dynamic)
    {
        // A rigid body needs a collision shape from the start, and this one stands in while the
        // actor has none of its own.
        actor->emptyShape = new btEmptyShape();
        // The mass and inertia of 1 are placeholders; KitCreateMovingBody calls ApplyMass next,
        // which sets the actor's own values.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, actor->emptyShape, btVector3(1, 1, 1));
        info.m_startWorldTransform = ActorBodyTransform(*actor);
        // Bullet's damping stays at zero because the scene applies the actor's values itself;
        // otherwise they would act on top of each other.
        info.m_linearDamping = 0;
        info.m_angularDamping = 0;
        actor->body = new btRigidBody(info);
        actor->body->setUserPointer(&actor->tag);
        const float v = std::sqrt(2.0f * actor->sleepThreshold);
        actor->body->setSleepingThresholds(v, v);
    }
    return actor;
}

bool RefuseWhileSimulating(const KitActor& actor, const char* what)
{
    if (actor.scene && actor.scene->simulating)
    {
        KIT_ERROR(kKitInvalidOperation, "%s: refused while the scene is simulating", what);
        return true;
    }
    return false;
}

// Re-inserts a body whose kind changed, so every pair is decided again.
void ReinsertBody(KitActor& actor)
{
    KitScene* scene = actor.scene;
    if (!scene || !actor.body)
        return;
    KitSceneRemoveActor(*scene, actor);
    KitSceneAddActor(*scene, actor);
}

// Passes the actor's mass, inertia and kinematic state on to Bullet. The actor's own mass and
// inertia are left alone while it is kinematic, so clearing the flag brings them back.
void ApplyMass(KitActor& actor)
{
    btRigidBody* body = actor.body;
    if (actor.rigidFlags & kBodyKinematic)
    {
        // Bullet marks a body static when it is given mass 0, so the static bit is cleared after
        // this call and not before.
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setCollisionFlags((body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                                ~btCollisionObject::CF_STATIC_OBJECT);
        // A kinematic body is kept from falling asleep.
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        // Here the bits are cleared first, so that setMassProps can decide on the static bit from
        // the mass.
        body->setCollisionFlags(body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
        body->setMassProps(actor.mass, ToBt(actor.inertia));
        // setActivationState does not leave DISABLE_DEACTIVATION, so a body that was kinematic
        // needs the forced version or it would stay awake for good.
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
    }
    // The world inertia depends on the mass data just set and on the body's rotation, so it is
    // computed again.
    body->updateInertiaTensor();
}
}

KitStaticBody* KitCreateStaticBody(KitPhysics& physics, const KitPose& pose)
{
    // The public body types are handles: the pointer is really a KitActor and is used by casting
    // it back.
    return reinterpret_cast<KitStaticBody*>(CreateActor(physics, pose, false));
}

KitMovingBody* KitCreateMovingBody(KitPhysics& physics, const KitPose& pose)
{
    KitActor* actor = CreateActor(physics, pose, true);
    if (actor)
        ApplyMass(*actor);
    return reinterpret_cast<KitMovingBody*>(actor);
}

// Turns a handle back into its actor. This holds for handles from KitCreateMovingBody or
// KitActorAsDynamic, whose actors are dynamic and so have a body; the functions below rely on that
// and do not test the pointer.
static KitActor& A(KitMovingBody& body) { return *reinterpret_cast<KitActor*>(&body); }
static const KitActor& A(const KitMovingBody& body) { return *reinterpret_cast<const KitActor*>(&body); }

// Null is ignored. While the scene is simulating the call is refused and the actor stays alive, so
// the caller must release it again later.
void KitReleaseActor(KitActor* actor)
{
    if (!actor)
        return;
    if (actor->scene)
    {
        if (actor->scene->simulating)
        {
            KIT_ERROR(kKitInvalidOperation, "KitReleaseActor: refused while the scene is simulating");
            return;
        }
        KitSceneRemoveActor(*actor->scene, *actor);
    }
    // The joints are told while the actor can still be read, before it leaves the list and is
    // deleted.
    PhysicsJointsActorReleased(*actor->physics, *actor);
    KitVector<KitActor*>& list = actor->physics->actors;
    // Relies on the actor being in the list, where CreateActor put it; erasing the end iterator
    // would be undefined.
    list.erase(std::find(list.begin(), list.end(), actor));
    delete actor;
}

bool KitActorIsDynamic(const KitActor& actor) { return actor.dynamic; }
// A checked conversion: null gives null, and so does a static actor.
KitMovingBody* KitActorAsDynamic(KitActor* actor)
{
    return actor && actor->dynamic ? reinterpret_cast<KitMovingBody*>(actor) : nullptr;
}
void KitActorSetUserData(KitActor& actor, void* data) { actor.userData = data; }
void* KitActorGetUserData(const KitActor& actor) { return actor.userData; }
KitScene* KitActorGetScene(const KitActor& actor) { return actor.scene; }

// A static actor's pose field is authoritative. For a dynamic one the pose is worked out by
// DynamicActorPose.
KitPose KitActorGetGlobalPose(const KitActor& actor)
{
    if (!actor.dynamic)
        return actor.pose;
    return DynamicActorPose(actor);
}

void KitActorSetGlobalPose(KitActor& actor, const KitPose& pose, bool autowake)
{
    if (!IsValidPose(pose))
    {
        KIT_ERROR(kKitInvalidParameter, "KitActorSetGlobalPose: the pose is not finite or its rotation is not a unit quaternion");
        return;
    }
    if (RefuseWhileSimulating(actor, "KitActorSetGlobalPose"))
        return;
    actor.pose = pose;
    if (actor.dynamic)
    {
        const btTransform t = ActorBodyTransform(actor);
        // Both transforms are set, so Bullet does not take the jump for motion from the old place.
        actor.body->setWorldTransform(t);
        actor.body->setInterpolationWorldTransform(t);
        // Waking applies only to a body in a scene, and a kinematic one is awake already.
        if (autowake && actor.scene && !(actor.rigidFlags & kBodyKinematic))
            actor.body->activate(true);
    }
    if (actor.scene)
    {
        // The query leaves are updated at once, while posePending leaves a mark for the scene that
        // the pose was set from outside.
        actor.posePending = true;
        SceneUpdateQueryLeaves(*actor.scene, actor);
    }
}

uint32_t KitActorGetShapeCount(const KitActor& actor) { return static_cast<uint32_t>(actor.shapes.size()); }

// Supports reading in pages: with five shapes, start 2 and capacity 2 it writes shapes 2 and 3 and
// returns 2. A start past the end returns 0.
uint32_t KitActorGetShapes(const KitActor& actor, KitShape** out, uint32_t capacity, uint32_t startIndex)
{
    uint32_t written = 0;
    for (uint32_t i = startIndex; i < actor.shapes.size() && written < capacity; ++i)
        out[written++] = actor.shapes[i];
    return written;
}

void KitActorSetActorFlag(KitActor& actor, uint32_t flag, bool value)
{
    actor.actorFlags = value ? (actor.actorFlags | flag) : (actor.actorFlags & ~flag);
    // This is an equality test, so the gravity flag reaches the body when it is passed alone, not
    // joined with other bits.
    if (actor.dynamic && flag == kActorDisableGravity)
    {
        btRigidBody* body = actor.body;
        if (value)
        {
            // The flag keeps the world from giving the body its gravity when the body is added;
            // the zero gravity removes what it has now.
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            // Outside a scene there is no gravity to copy, so the body gets zero for the time
            // being.
            body->setGravity(actor.scene ? ToBt(KitSceneGetGravity(*actor.scene)) : btVector3(0, 0, 0));
        }
    }
}

uint32_t KitActorGetActorFlags(const KitActor& actor) { return actor.actorFlags; }

// ---------------------------------------------------------------------------
// Moving bodies.

void KitBodySetFlag(KitMovingBody& b, uint32_t flag, bool value)
{
    KitActor& actor = A(b);
    if (RefuseWhileSimulating(actor, "KitBodySetFlag"))
        return;
    const uint32_t flags = value ? (actor.rigidFlags | flag) : (actor.rigidFlags & ~flag);
    if (flags == actor.rigidFlags)
        return;
    // XOR leaves the bits that differ, so this is true just when the kinematic bit flips.
    const bool kinematicChange = ((flags ^ actor.rigidFlags) & kBodyKinematic) != 0;
    // The other half of the rule in RefuseTriangleMeshShape: a body cannot stop being kinematic
    // while a mesh or height field shape simulates on it. It is checked before rigidFlags is
    // written, so a refusal changes nothing.
    if (kinematicChange && !(flags & kBodyKinematic))
        for (KitShape* shape : actor.shapes)
            if ((shape->geometry.type == kGeometryTriangleMesh || shape->geometry.type == kGeometryHeightField) &&
                (shape->flags & kShapeSimulation))
            {
                KIT_ERROR(kKitInvalidParameter, "KitBodySetFlag: a body with a simulating triangle mesh shape must stay kinematic");
                return;
            }
    actor.rigidFlags = flags;
    if (kinematicChange)
    {
        // A target belongs to kinematic motion, so one left over must not survive a change of
        // kind.
        actor.hasTarget = false;
        // The new mass and collision flags must be in place before ReinsertBody, so that the body
        // enters the scene as its new kind.
        ApplyMass(actor);
        if (!(flags & kBodyKinematic))
            actor.body->activate(true);
        ReinsertBody(actor);
    }
    // The swept test is scaled to the smallest side of the body's bounds at the time of this call.
    // A smallest side of 0.4 gives a motion threshold of 0.1 and a sphere radius of 0.08. A
    // threshold of 0 turns the test off in Bullet.
    if (flag & kBodySweptCollision)
    {
        btVector3 minimum, maximum;
        actor.body->getCollisionShape()->getAabb(btTransform::getIdentity(), minimum, maximum);
        const btVector3 size = maximum - minimum;
        const float smallest = std::max(0.0f, std::min(size.x(), std::min(size.y(), size.z())));
        actor.body->setCcdMotionThreshold(value ? smallest * 0.25f : 0.0f);
        actor.body->setCcdSweptSphereRadius(value ? smallest * 0.2f : 0.0f);
    }
}

uint32_t KitBodyGetFlags(const KitMovingBody& b) { return A(b).rigidFlags; }

bool KitBodySetKinematicTarget(KitMovingBody& b, const KitPose& target)
{
    KitActor& actor = A(b);
    if (!(actor.rigidFlags & kBodyKinematic))
    {
        KIT_ERROR(kKitInvalidOperation, "KitBodySetKinematicTarget: the body is not kinematic");
        return false;
    }
    if (!actor.scene)
    {
        KIT_ERROR(kKitInvalidOperation, "KitBodySetKinematicTarget: the body is in no scene");
        return false;
    }
    if (!IsValidPose(target))
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetKinematicTarget: the target pose is not finite or its rotation is not a unit quaternion");
        return false;
    }
    // Just records the target and does not move the body here. A later call replaces an earlier
    // target.
    actor.hasTarget = true;
    actor.target = target;
    return true;
}

bool KitBodyGetKinematicTarget(const KitMovingBody& b, KitPose& out)
{
    // Without a target the output is left untouched.
    if (!A(b).hasTarget)
        return false;
    out = A(b).target;
    return true;
}

// Changes the mass and keeps the stored inertia; KitBodySetMassAndUpdateInertia changes both
// together. With mass 0 Bullet treats the body as immovable. On a kinematic body the value is kept
// for later.
void KitBodySetMass(KitMovingBody& b, float mass)
{
    if (!std::isfinite(mass) || mass < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetMass: mass %g must be finite and at least 0", mass);
        return;
    }
    A(b).mass = mass;
    ApplyMass(A(b));
}

float KitBodyGetMass(const KitMovingBody& b) { return A(b).mass; }

void KitBodySetCMassLocalPose(KitMovingBody& b, const KitPose& pose)
{
    KitActor& actor = A(b);
    if (!IsValidPose(pose))
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetCMassLocalPose: the pose is not finite or its rotation is not a unit quaternion");
        return;
    }
    if (RefuseWhileSimulating(actor, "KitBodySetCMassLocalPose"))
        return;
    // The actor's pose is read before the centre changes, so the actor stays where it is and just
    // its body moves. With the actor at x = 5 and the centre going from 0 to x = 1, the body goes
    // from 5 to 6.
    const KitPose global = KitActorGetGlobalPose(actor);
    actor.cmassLocalPose = pose;
    actor.pose = global;
    const btTransform t = ActorBodyTransform(actor);
    actor.body->setWorldTransform(t);
    actor.body->setInterpolationWorldTransform(t);
    // The body's shapes are placed relative to its centre of mass, so moving the centre means they
    // must be laid out again.
    actor.shapesDirty = true;
    if (actor.scene)
        SceneRebuildActor(*actor.scene, actor);
}

KitPose KitBodyGetCMassLocalPose(const KitMovingBody& b) { return A(b).cmassLocalPose; }

// The three values lie along the axes of the centre-of-mass pose, not those of the actor. Bullet
// turns a zero value into zero inverse inertia, so the body does not respond to torque about that
// axis.
void KitBodySetMassSpaceInertiaTensor(KitMovingBody& b, const KitVec3& inertia)
{
    if (!IsFinite(inertia) || inertia.x < 0 || inertia.y < 0 || inertia.z < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetMassSpaceInertiaTensor: inertia (%g, %g, %g) must be finite and at least 0",
                  inertia.x, inertia.y, inertia.z);
        return;
    }
    A(b).inertia = inertia;
    ApplyMass(A(b));
}

KitVec3 KitBodyGetMassSpaceInertiaTensor(const KitMovingBody& b) { return A(b).inertia; }

namespace
{
// Mass, centre and diagonal inertia of the simulation shapes at density 1,
// in the actor frame.
bool ShapeMassProperties(const KitActor& actor, float& mass, btVector3& centre, btMatrix3x3& inertia)
{
    mass = 0;
    centre.setZero();
    struct Part
    {
        float mass;
        btTransform pose;
        btVector3 localInertia;
    };
    KitVector<Part> parts;
    // First pass: weighs each simulation shape by its volume and sums the centres times volume.
    // The offsets needed for the inertia have to wait until the common centre is known.
    for (const KitShape* shape : actor.shapes)
    {
        if (!(shape->flags & kShapeSimulation) || ShapeIsTrigger(*shape))
            continue;
        const KitGeometry& g = shape->geometry;
        float volume = 0;
        switch (g.type)
        {
            case kGeometrySphere: volume = 4.18879f * g.radius * g.radius * g.radius; break;
            case kGeometryBox: volume = 8.0f * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z; break;
            case kGeometryCapsule:
                // A cylinder plus the two caps, which together make a sphere: radius 0.5 and half
                // height 1 give about 2.094.
                volume = 3.14159265f * g.radius * g.radius * (2.0f * g.halfHeight + 4.0f / 3.0f * g.radius);
                break;
            default:
            {
                // Other types are weighed as their local bounding box, which for most hulls is
                // more than their true volume.
                btVector3 mn, mx;
                shape->btShape->getAabb(btTransform::getIdentity(), mn, mx);
                const btVector3 s = mx - mn;
                volume = s.x() * s.y() * s.z();
                break;
            }
        }
        Part part;
        part.mass = volume;
        part.pose = ToBt(shape->localPose);
        shape->btShape->calculateLocalInertia(volume, part.localInertia);
        parts.push_back(part);
        mass += volume;
        centre += part.pose.getOrigin() * volume;
    }
    // Without a weighing shape the division below would be by zero. The inertia has not been
    // filled in at this point, so callers must not use it after false.
    if (mass <= 0)
        return false;
    // Turns the sum into a weighted mean: volume 1 at x = 0 and volume 3 at x = 4 put the centre
    // at 12 / 4 = 3.
    centre /= mass;
    inertia.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& part : parts)
    {
        const btMatrix3x3& r = part.pose.getBasis();
        btMatrix3x3 local;
        local.setValue(part.localInertia.x(), 0, 0, 0, part.localInertia.y(), 0, 0, 0, part.localInertia.z());
        // Turns the part's diagonal inertia from its own axes to those of the actor.
        btMatrix3x3 rotated = r * local * r.transpose();
        // Parallel axis theorem: a part away from the common centre adds its mass times (d·d on
        // the diagonal, minus the outer product of d). With mass 3 and d = (2, 0, 0) that adds 0
        // about x and 12 about each of y and z.
        const btVector3 d = part.pose.getOrigin() - centre;
        const float dd = d.dot(d);
        btMatrix3x3 shift;
        shift.setValue(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(),
                       -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z());
        for (int i = 0; i < 3; ++i)
            rotated[i] += shift[i] * part.mass;
        for (int i = 0; i < 3; ++i)
            inertia[i] += rotated[i];
    }
    return true;
}

// Bullet keeps inertia as three diagonal values, so the full matrix is diagonalised and the
// rotation of its main axes goes into the centre-of-mass pose.
void ApplyMassProperties(KitActor& actor, float mass, const btVector3& centre, const btMatrix3x3& inertia)
{
    btMatrix3x3 basis = inertia;
    btMatrix3x3 rotation;
    rotation.setIdentity();
    basis.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    KitPose cmass;
    cmass.p = FromBt(centre);
    // Normalised because KitBodySetCMassLocalPose refuses a rotation that is not a unit
    // quaternion.
    cmass.q = FromBt(q.normalized());
    actor.mass = mass;
    // Rounding can leave a tiny negative value, which is no usable inertia.
    actor.inertia = KitVec3{std::max(basis[0][0], 0.0f), std::max(basis[1][1], 0.0f), std::max(basis[2][2], 0.0f)};
    // The pose comes first because it turns the body, and ApplyMass then works out the world
    // inertia from that new rotation.
    KitBodySetCMassLocalPose(*reinterpret_cast<KitMovingBody*>(&actor), cmass);
    ApplyMass(actor);
}
}

// Volume 2 at density 500 gives mass 1000, and the unit-density inertia grows by the same 500.
// False has two meanings: a bad density changes nothing, while a body without simulation shapes is
// still given mass 1 and unit inertia.
bool KitBodyUpdateMassAndInertia(KitMovingBody& b, float density)
{
    KitActor& actor = A(b);
    if (!std::isfinite(density) || density <= 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodyUpdateMassAndInertia: density %g must be finite and above 0", density);
        return false;
    }
    float volume;
    btVector3 centre;
    btMatrix3x3 inertia;
    if (!ShapeMassProperties(actor, volume, centre, inertia))
    {
        btMatrix3x3 unit;
        unit.setIdentity();
        ApplyMassProperties(actor, 1.0f, btVector3(0, 0, 0), unit);
        return false;
    }
    ApplyMassProperties(actor, volume * density, centre, inertia * density);
    return true;
}

bool KitBodySetMassAndUpdateInertia(KitMovingBody& b, float mass)
{
    KitActor& actor = A(b);
    if (!std::isfinite(mass) || mass <= 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetMassAndUpdateInertia: mass %g must be finite and above 0", mass);
        return false;
    }
    float volume;
    btVector3 centre;
    btMatrix3x3 inertia;
    // With no simulation shape the wanted mass is still applied, with unit inertia about the
    // actor's origin, and the result is false.
    if (!ShapeMassProperties(actor, volume, centre, inertia))
    {
        btMatrix3x3 unit;
        unit.setIdentity();
        ApplyMassProperties(actor, mass, btVector3(0, 0, 0), unit);
        return false;
    }
    // The shapes were weighed at density 1, so this is the density that yields the wanted mass:
    // mass 10 over volume 4 scales the inertia by 2.5.
    const float scale = mass / volume;
    ApplyMassProperties(actor, mass, centre, inertia * scale);
    return true;
}

void KitBodySetLinearVelocity(KitMovingBody& b, const KitVec3& v, bool autowake)
{
    if (!IsFinite(v))
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetLinearVelocity: velocity (%g, %g, %g) is not finite", v.x, v.y, v.z);
        return;
    }
    A(b).body->setLinearVelocity(ToBt(v));
    // A zero velocity does not wake a sleeping body, even with autowake, and outside a scene there
    // is nothing to wake.
    if (autowake && A(b).scene && (v.x != 0 || v.y != 0 || v.z != 0))
        A(b).body->activate(true);
}

KitVec3 KitBodyGetLinearVelocity(const KitMovingBody& b) { return FromBt(A(b).body->getLinearVelocity()); }
KitVec3 KitBodyGetPreStepLinearVelocity(const KitMovingBody& b) { return A(b).preStepVelocity; }

void KitBodySetAngularVelocity(KitMovingBody& b, const KitVec3& v, bool autowake)
{
    if (!IsFinite(v))
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetAngularVelocity: velocity (%g, %g, %g) is not finite", v.x, v.y, v.z);
        return;
    }
    A(b).body->setAngularVelocity(ToBt(v));
    if (autowake && A(b).scene && (v.x != 0 || v.y != 0 || v.z != 0))
        A(b).body->activate(true);
}

KitVec3 KitBodyGetAngularVelocity(const KitMovingBody& b) { return FromBt(A(b).body->getAngularVelocity()); }

namespace
{
// Shared entry check for forces and torques. True means that the reason has been reported and the
// caller must stop.
bool RefuseForce(const KitActor& actor, const KitVec3& v, const char* what)
{
    if (!IsFinite(v))
    {
        KIT_ERROR(kKitInvalidParameter, "%s: (%g, %g, %g) is not finite", what, v.x, v.y, v.z);
        return true;
    }
    if (!actor.scene)
    {
        KIT_ERROR(kKitInvalidOperation, "%s: the body is in no scene", what);
        return true;
    }
    if (actor.rigidFlags & kBodyKinematic)
    {
        KIT_ERROR(kKitInvalidOperation, "%s: a kinematic body takes no forces", what);
        return true;
    }
    return false;
}
}

void KitBodyAddForce(KitMovingBody& b, const KitVec3& force, int mode, bool autowake)
{
    KitActor& actor = A(b);
    if (RefuseForce(actor, force, "KitBodyAddForce"))
        return;
    btRigidBody* body = actor.body;
    const btVector3 f = ToBt(force);
    // Impulses and forces are divided by the mass in Bullet, while a velocity is added as it is.
    // For mass 4 and a value of 8, an impulse adds a speed of 2 and a velocity adds 8.
    // Acceleration is multiplied by the mass first, giving a force of 32, so that the mass cancels
    // out. Any other mode counts as a plain force.
    switch (mode)
    {
        case kAddImpulse: body->applyCentralImpulse(f); break;
        case kAddVelocity: body->setLinearVelocity(body->getLinearVelocity() + f); break;
        case kAddAcceleration: body->applyCentralForce(f * actor.mass); break;
        default: body->applyCentralForce(f); break;
    }
    if (autowake)
        body->activate(true);
}

void KitBodyAddTorque(KitMovingBody& b, const KitVec3& torque, int mode, bool autowake)
{
    KitActor& actor = A(b);
    if (RefuseForce(actor, torque, "KitBodyAddTorque"))
        return;
    btRigidBody* body = actor.body;
    const btVector3 t = ToBt(torque);
    switch (mode)
    {
        case kAddImpulse: body->applyTorqueImpulse(t); break;
        case kAddVelocity: body->setAngularVelocity(body->getAngularVelocity() + t); break;
        case kAddAcceleration:
            // Torque is inertia times angular acceleration. Bullet stores the inverse inertia in
            // world axes, so it is inverted back here.
            body->applyTorque(body->getInvInertiaTensorWorld().inverse() * t);
            break;
        default: body->applyTorque(t); break;
    }
    if (autowake)
        body->activate(true);
}

void KitBodyAddForceAtPos(KitMovingBody& b, const KitVec3& force, const KitVec3& position, int mode, bool autowake)
{
    KitActor& actor = A(b);
    if (RefuseForce(actor, force, "KitBodyAddForceAtPos"))
        return;
    // Tested before anything is applied, so a bad position cannot leave the body with the force
    // but without its torque.
    if (!IsFinite(position))
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodyAddForceAtPos: position (%g, %g, %g) is not finite", position.x, position.y,
                  position.z);
        return;
    }
    // The lever arm runs from the centre of mass, not the actor's origin, to the world position.
    // An arm of (0, 1, 0) and a force of (10, 0, 0) give a torque of (0, 0, -10).
    const btVector3 relative = ToBt(position) - actor.body->getCenterOfMassPosition();
    const btVector3 torque = relative.cross(ToBt(force));
    KitBodyAddForce(b, force, mode, autowake);
    KitBodyAddTorque(b, FromBt(torque), mode, autowake);
}

// Dampings are applied by the scene before each step (e^(-damping * dt)).
void KitBodySetLinearDamping(KitMovingBody& b, float damping)
{
    if (!std::isfinite(damping) || damping < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetLinearDamping: damping %g must be finite and at least 0", damping);
        return;
    }
    A(b).linearDamping = damping;
}

float KitBodyGetLinearDamping(const KitMovingBody& b) { return A(b).linearDamping; }

void KitBodySetAngularDamping(KitMovingBody& b, float damping)
{
    if (!std::isfinite(damping) || damping < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetAngularDamping: damping %g must be finite and at least 0", damping);
        return;
    }
    A(b).angularDamping = damping;
}

float KitBodyGetAngularDamping(const KitMovingBody& b) { return A(b).angularDamping; }

// The threshold is a mass-normalised kinetic energy; the solver compares
// speeds, so it gets sqrt(2 e).
void KitBodySetSleepThreshold(KitMovingBody& b, float threshold)
{
    if (!std::isfinite(threshold) || threshold < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetSleepThreshold: threshold %g must be finite and at least 0", threshold);
        return;
    }
    A(b).sleepThreshold = threshold;
    // One speed serves as both the linear and the angular limit: a threshold of 0.5 gives 1.
    const float v = std::sqrt(2.0f * threshold);
    A(b).body->setSleepingThresholds(v, v);
}

float KitBodyGetSleepThreshold(const KitMovingBody& b) { return A(b).sleepThreshold; }

bool KitBodyIsSleeping(const KitMovingBody& b)
{
    const KitActor& actor = A(b);
    // A body outside any scene counts as asleep. Inside one just ISLAND_SLEEPING counts, so a body
    // that merely wants to deactivate is still awake.
    if (!actor.scene)
        return true;
    return actor.body->getActivationState() == ISLAND_SLEEPING;
}

void KitBodyWakeUp(KitMovingBody& b)
{
    if (A(b).scene && !(A(b).rigidFlags & kBodyKinematic))
        A(b).body->activate(true);
}

void KitBodyPutToSleep(KitMovingBody& b)
{
    KitActor& actor = A(b);
    // ApplyMass keeps kinematic bodies awake, and forcing the sleeping state here would undo that.
    if (actor.rigidFlags & kBodyKinematic)
        return;
    // Motion and gathered forces are cleared so that the body does not resume them when it wakes.
    actor.body->setLinearVelocity(btVector3(0, 0, 0));
    actor.body->setAngularVelocity(btVector3(0, 0, 0));
    actor.body->clearForces();
    actor.body->forceActivationState(ISLAND_SLEEPING);
}

void KitBodySetSolverIterationCounts(KitMovingBody& b, uint32_t positionIterations, uint32_t velocityIterations)
{
    // Both counts are checked before either is stored, so a refused call leaves the old pair
    // intact.
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetSolverIterationCounts: iteration counts %u and %u must be in 1..255",
                  positionIterations, velocityIterations);
        return;
    }
    A(b).positionIterations = positionIterations;
    A(b).velocityIterations = velocityIterations;
}

void KitBodyGetSolverIterationCounts(const KitMovingBody& b, uint32_t& positionIterations, uint32_t& velocityIterations)
{
    positionIterations = A(b).positionIterations;
    velocityIterations = A(b).velocityIterations;
}

void KitBodySetMaxAngularVelocity(KitMovingBody& b, float velocity)
{
    if (!std::isfinite(velocity) || velocity < 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetMaxAngularVelocity: velocity %g must be finite and at least 0", velocity);
        return;
    }
    A(b).maxAngularVelocity = velocity;
}

float KitBodyGetMaxAngularVelocity(const KitMovingBody& b) { return A(b).maxAngularVelocity; }

void KitBodySetMaxDepenetrationVelocity(KitMovingBody& b, float velocity)
{
    // Zero is refused here, unlike for the maximum angular velocity. Both limits are stored on the
    // actor and not passed to Bullet at this point.
    if (!std::isfinite(velocity) || velocity <= 0)
    {
        KIT_ERROR(kKitInvalidParameter, "KitBodySetMaxDepenetrationVelocity: velocity %g must be finite and above 0", velocity);
        return;
    }
    A(b).maxDepenetrationVelocity = velocity;
}

float KitBodyGetMaxDepenetrationVelocity(const KitMovingBody& b) { return A(b).maxDepenetrationVelocity; }
}
