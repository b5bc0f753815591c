#pragma once
// The kit's objects as the solver underneath sees them. Only this folder
// includes this header.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsKit/KitPairTable.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

namespace physkit
{
// ---------------------------------------------------------------------------
// Allocation through the foundation's allocator.

void* KitAlloc(size_t size, const char* typeName);
void KitFree(void* ptr);

template<class T>
struct KitStl
{
    typedef T value_type;
    KitStl() = default;
    template<class U>
    KitStl(const KitStl<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(KitAlloc(n * sizeof(T), "KitStl")); }
    void deallocate(T* p, size_t) { KitFree(p); }
    template<class U>
    bool operator==(const KitStl<U>&) const { return true; }
    template<class U>
    bool operator!=(const KitStl<U>&) const { return false; }
};
template<class T>
using KitVector = std::vector<T, KitStl<T> >;

// Kit objects come from the foundation's allocator.
struct KitAllocated
{
    static void* operator new(size_t size) { return KitAlloc(size, "KitObject"); }
    static void operator delete(void* ptr) { KitFree(ptr); }
};

// The base of every object the physics object makes for its user: each
// answers its kind and releases itself the way that kind is released.
struct KitObject : KitAllocated
{
    virtual KitObjectKind Kind() const = 0;
    virtual void Release() = 0;
    // Counted kinds answer their references; the others have one owner.
    virtual uint32_t ReferenceCount() const { return 1; }

protected:
    virtual ~KitObject() = default;
};

#define KIT_OBJECT_KIND() \
    KitObjectKind Kind() const override; \
    void Release() override

#define KIT_ERROR(code, ...) KitReportError(code, __FILE__, __LINE__, __VA_ARGS__)

// ---------------------------------------------------------------------------
// Conversions.

inline btVector3 ToBt(const KitVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const KitQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const KitPose& p) { return btTransform(ToBt(p.q), ToBt(p.p)); }
inline KitVec3 FromBt(const btVector3& v) { return KitVec3{v.x(), v.y(), v.z()}; }
inline KitQuat FromBt(const btQuaternion& q) { return KitQuat{q.x(), q.y(), q.z(), q.w()}; }
inline KitPose FromBt(const btTransform& t) { return KitPose{FromBt(t.getRotation()), FromBt(t.getOrigin())}; }
inline bool IsIdentity(const KitPose& p)
{
    return p.p.x == 0 && p.p.y == 0 && p.p.z == 0 && p.q.x == 0 && p.q.y == 0 && p.q.z == 0 && p.q.w == 1;
}
bool IsFinite(const KitVec3& v);
bool IsFinite(const KitQuat& q);
bool IsValidPose(const KitPose& p);

// ---------------------------------------------------------------------------
// Objects.

struct KitFoundation : KitAllocated
{
    KitAllocatorCallback* allocator = nullptr;
    KitErrorCallback* errors = nullptr;
    uint32_t errorMask = kKitAllErrors;
};
KitFoundation* KitGetFoundation();

struct KitPhysics : KitAllocated
{
    KitWorldScale scale;
    KitVector<KitMaterial*> materials;
    KitVector<KitJoint*> joints;
    // Every live actor: released with the physics object.
    KitVector<KitActor*> actors;
};

struct KitMaterial : KitObject
{
    KIT_OBJECT_KIND();
    KitPhysics* physics = nullptr;
    float staticFriction = 0.5f;
    float dynamicFriction = 0.5f;
    float restitution = 0;
    int frictionCombine = kCombineAverage;
    int restitutionCombine = kCombineAverage;
};

struct KitConvexMesh : KitObject
{
    KIT_OBJECT_KIND();
    uint32_t ReferenceCount() const override { return static_cast<uint32_t>(refs.load()); }
    std::atomic<int> refs{1};
    KitVector<btVector3> vertices;
};

struct KitTriangleMesh : KitObject
{
    KIT_OBJECT_KIND();
    uint32_t ReferenceCount() const override { return static_cast<uint32_t>(refs.load()); }
    std::atomic<int> refs{1};
    KitVector<float> vertices; // x, y, z per vertex
    KitVector<int> indices;    // three per triangle
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* bvh = nullptr;
    ~KitTriangleMesh();
};

// Heights on a grid, shared by the geometries that use it (each holds a
// reference). The solver reads the samples in place.
struct KitHeightField : KitObject
{
    KIT_OBJECT_KIND();
    uint32_t ReferenceCount() const override { return static_cast<uint32_t>(refs.load()); }
    std::atomic<int> refs{1};
    uint32_t rows = 0;
    uint32_t columns = 0;
    KitVector<int16_t> samples; // row by row
    int16_t lowest = 0;
    int16_t highest = 0;
};
bool HeightFieldGeometryIsValid(const KitGeometry& geometry);
btCollisionShape* CreateHeightFieldSolverShape(const KitGeometry& geometry);
// Dynamic bodies that are not kinematic cannot carry a simulated height
// field; true (with an error) when this shape would be one.
bool RefuseHeightFieldShape(const KitActor& actor, const KitGeometry& geometry, uint32_t shapeFlags);

// What a solver object's user pointer leads to.
struct KitObjectTag
{
    KitActor* actor = nullptr;
    KitShape* shape = nullptr; // null for a body object: its shapes are its children
    // The scene's step count when the object's pairs last held no collision
    // algorithm (cleaned, or the object just added); ~0 for unknown.
    mutable uint64_t cleanAtStep = ~uint64_t(0);
};

struct KitShape : KitObject
{
    KIT_OBJECT_KIND();
    KitActor* actor = nullptr;
    KitGeometry geometry;
    btCollisionShape* btShape = nullptr;
    KitMaterial* material = nullptr;
    KitPose localPose;
    KitFilterWords simulationData;
    KitFilterWords queryData;
    float contactOffset = 0.02f;
    float restOffset = 0;
    uint32_t flags = 0;
    void* userData = nullptr;
    // Its own solver object: every shape of a static actor and the trigger
    // shapes of a dynamic one.
    btCollisionObject* object = nullptr;
    KitObjectTag tag;
    // Leaf in the scene's query tree.
    btDbvtNode* queryLeaf = nullptr;
    // Scene queries test their candidates in this order (then by creation),
    // not in the order the tree hands them back: the tree's shape follows
    // the history of moves, and equal-distance hits must not depend on it.
    int64_t queryOrder = 0;
    uint64_t serial = 0;
    ~KitShape();
};

struct KitActor : KitObject
{
    KIT_OBJECT_KIND();
    bool dynamic = false;
    KitPhysics* physics = nullptr;
    KitScene* scene = nullptr;
    void* userData = nullptr;
    KitVector<KitShape*> shapes;
    // How many of its shapes have their own solver object (the step places
    // those; most bodies have none, and their shapes stay unread).
    uint32_t objectShapes = 0;
    uint32_t actorFlags = 0;
    // A static actor's pose. A dynamic actor's live pose is its body's
    // (KitActorGetGlobalPose); this one holds only the last pose set on it.
    KitPose pose;
    KitObjectTag tag;

    // Dynamic actors: one solver body whose shape is its simulation shapes.
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    btEmptyShape* emptyShape = nullptr;
    KitVector<KitShape*> bodyShapes; // in child order
    bool shapesDirty = true;
    // A pose set since the last step, not yet given to the broadphase: the
    // step hands the broadphase every such move in the scene's actor order,
    // because the order of moves shapes its trees and with them the order
    // of contacts the solver takes.
    bool posePending = false;
    uint32_t rigidFlags = 0;
    float mass = 1;
    KitPose cmassLocalPose;
    KitVec3 inertia{1, 1, 1};
    float linearDamping = 0;
    float angularDamping = 0.05f;
    float sleepThreshold = 0.005f;
    float maxAngularVelocity = 7;
    float maxDepenetrationVelocity = 1e32f;
    uint32_t positionIterations = 4;
    uint32_t velocityIterations = 1;
    bool hasTarget = false;
    KitPose target;
    KitVec3 preStepVelocity;
    // Its entry in the scene's moved bodies, or -1.
    int32_t movedIndex = -1;
    // Its entry in the scene's actors with stale query leaves, or -1.
    int32_t queryStaleIndex = -1;
    ~KitActor();
};

struct KitJoint : KitObject
{
    KIT_OBJECT_KIND();
    int type = kJointRevolute;
    KitPhysics* physics = nullptr;
    KitScene* scene = nullptr;
    KitActor* actors[2] = {nullptr, nullptr};
    KitPose frames[2];
    void* externalReference = nullptr;
    float breakForce = 3.4028235e38f;
    float breakTorque = 3.4028235e38f;
    uint32_t constraintFlags = 0;
    // Revolute.
    uint32_t revoluteFlags = 0;
    KitAngularLimit limit;
    float driveVelocity = 0, driveForceLimit = 3.4028235e38f;
    // D6.
    int motion[6] = {kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked};
    KitAngularLimit twistLimit;
    float twistStiffness = 0, twistDamping = 0, twistForceLimit = 3.4028235e38f, twistTarget = 0;
    // Distance.
    uint32_t distanceFlags = kDistanceMaxEnabled;
    float minDistance = 0, maxDistance = 0, tolerance = 0.025f, stiffness = 0, damping = 0;
    // Row response.
    float invMassScale[2] = {1, 1};
    float invInertiaScale[2] = {1, 1};
    float minResponseThreshold = 0;

    btTypedConstraint* constraint = nullptr;
    btJointFeedback feedback;
    bool inWorld = false;
    bool dirty = true;
    ~KitJoint();
};

// Pairs kept from one step to the next, keyed by their shapes' serials: lost
// touches are reported in key order, the same in every play, not in the
// order of the addresses the allocator gave the shapes. A pair was seen in
// the reports of a step when its mark is that step's report serial.
typedef std::pair<uint64_t, uint64_t> KitShapeKey;
struct KitContactState
{
    KitShape* shape0 = nullptr;
    KitShape* shape1 = nullptr;
    uint32_t pairFlags = 0;
    uint32_t seenMark = 0;
};
struct KitTriggerState
{
    KitShape* trigger = nullptr;
    KitShape* other = nullptr;
    uint32_t seenMark = 0;
};
template<class State>
using KitPairs = KitPairTable<KitShapeKey, State, KitStl>;

struct KitPendingContact
{
    KitContactReportHeader header;
    KitContactReport pair;
    uint32_t firstPoint = 0;
};

class KitDispatcherImpl;
class KitWorld;

struct KitScene : KitAllocated
{
    KitPhysics* physics = nullptr;
    KitSceneSettings desc;
    btDefaultCollisionConfiguration* configuration = nullptr;
    KitDispatcherImpl* dispatcher = nullptr;
    btBroadphaseInterface* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    // What joints to the world or to static actors hold on to.
    btRigidBody* worldBody = nullptr;
    KitVector<KitActor*> actors;
    KitVector<KitJoint*> joints;
    KitVector<KitBounds> regions;
    btDbvt queryTree;
    // Actors the steps moved since the query tree last followed them: the
    // first query after a step brings their leaves up to date (queries may
    // run on several threads at once, so under the mutex).
    KitVector<KitActor*> queryStale;
    std::atomic<bool> queryTreeStale{false};
    std::mutex queryMutex;
    KitControllerManager* controllers = nullptr;

    float stepLength = 0;
    // Steps started so far.
    uint64_t steps = 0;
    bool simulating = false;
    bool stepDone = false;
    std::mutex stepMutex;
    std::condition_variable stepCondition;
    KitLightCpuTask* completion = nullptr;

    KitPairs<KitContactState> contacts;
    KitPairs<KitTriggerState> triggers;
    // Serial of the step's report pass (marks of pairs seen in it).
    uint32_t reportMark = 0;
    // Events gathered by the step (and by removals), delivered at the fetch.
    KitVector<KitPendingContact> contactEvents;
    KitVector<KitContactPoint> contactPoints;
    KitVector<KitTriggerReport> triggerEvents;
    KitVector<KitBrokenJoint> brokenJoints;
    // What the last step left moving (KitSceneGetMovedBodies).
    KitVector<KitMovedBody> movedBodies;
    ~KitScene();
};

// A dynamic actor's global pose: its body's, less the mass centre's offset.
inline KitPose DynamicActorPose(const KitActor& actor)
{
    const btTransform& body = actor.body->getWorldTransform();
    // A body whose mass centre is its origin (the common case) is its pose.
    if (IsIdentity(actor.cmassLocalPose))
        return FromBt(body);
    return FromBt(body * ToBt(actor.cmassLocalPose).inverse());
}

// Scene internals used across files.
void SceneRebuildActor(KitScene& scene, KitActor& actor);
// Points the body at its empty shape and drops its compound, so shapes can
// change or go; the next rebuild gives it its shapes again.
void ActorReleaseBodyShape(KitActor& actor);
void SceneRemoveQueryLeaf(KitScene& scene, KitShape& shape);
// Drops the collision algorithms the solver keeps in the object's pairs,
// made for its shapes and filter as they were.
void SceneCleanObjectPairs(KitScene& scene, btCollisionObject& object);
void PhysicsJointsActorChanged(KitPhysics& physics, KitActor& actor);
void PhysicsJointsActorReleased(KitPhysics& physics, KitActor& actor);
void SceneRefreshActorPoses(KitScene& scene, KitActor& actor);
void SceneUpdateQueryLeaves(KitScene& scene, KitActor& actor);
// Called by every scene query before it reads the query tree.
void SceneRefreshQueryTree(const KitScene& scene);
// Drops the shape's pairs, reporting lost touches; the bodies it touched
// wake unless asked not to.
void SceneForgetShape(KitScene& scene, KitShape& shape, bool actorRemoved, bool wakeTouching = true);
void SceneAddShapeObject(KitScene& scene, KitShape& shape);
void SceneRemoveShapeObject(KitScene& scene, KitShape& shape);
void SceneAddJoint(KitScene& scene, KitJoint& joint);
void SceneRemoveJoint(KitScene& scene, KitJoint& joint);
void SceneDetachJointsOfActor(KitScene& scene, KitActor& actor);
void JointBuild(KitJoint& joint, float stepLength);
void JointDestroyConstraint(KitJoint& joint);
// The scene's constraint solver: the sequential impulse solver, with each
// joint's row response (mass and inertia scales, minimum response) applied
// to that joint's rows.
btSequentialImpulseConstraintSolver* CreateKitSolver();
bool ShapeIsTrigger(const KitShape& shape);
bool ShapeInBody(const KitShape& shape);
btTransform ShapeWorldTransform(const KitShape& shape);
btCollisionShape* CreateSolverShape(const KitGeometry& geometry);
void ReleaseGeometryMeshes(const KitGeometry& geometry);
void RetainGeometryMeshes(const KitGeometry& geometry);
uint32_t ShapeFilterAttributes(const KitShape& shape);
btTransform ActorBodyTransform(const KitActor& actor);
}
