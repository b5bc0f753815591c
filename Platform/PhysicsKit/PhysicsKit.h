#pragma once
// The physics kit: rigid-body simulation, shapes, materials, joints, scene
// queries and mesh cooking behind a small surface of our own. The engine's
// physics module talks to this header only; the solver underneath is an
// implementation detail of this folder.
//
// Conventions: every create operation answers null when it cannot create
// (with a report through the error callback); bad values handed to a setter
// are refused with an error and leave the object as it was. Objects carry a
// user-data pointer that is handed back unchanged.

#include <cstddef>
#include <cstdint>

namespace physkit
{
enum : uint32_t { kKitVersion = 0x03030300 };

struct KitVec3
{
    float x = 0, y = 0, z = 0;
};
struct KitQuat
{
    float x = 0, y = 0, z = 0, w = 1;
};
struct KitPose
{
    KitQuat q;
    KitVec3 p;
};

// ---------------------------------------------------------------------------
// Callbacks the kit is given.

enum KitErrorCode : int
{
    kKitNoError = 0,
    kKitDebugInfo = 1,
    kKitDebugWarning = 2,
    kKitInvalidParameter = 4,
    kKitInvalidOperation = 8,
    kKitOutOfMemory = 16,
    kKitInternalError = 32,
    kKitAbort = 64,
    kKitPerfWarning = 128,
    kKitAllErrors = 0xFF
};

class KitAllocatorCallback
{
public:
    virtual ~KitAllocatorCallback() = default;
    // 16-byte aligned blocks.
    virtual void* Allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void Free(void* ptr) = 0;
};

class KitErrorCallback
{
public:
    virtual ~KitErrorCallback() = default;
    virtual void Report(int code, const char* message, const char* file, int line) = 0;
};

// A unit of work the kit hands to the CPU dispatcher.
class KitTask
{
public:
    virtual ~KitTask() = default;
    virtual void run() = 0;
    virtual const char* Name() const { return "KitTask"; }
    // Called by the dispatcher after run().
    virtual void release() {}
};

class KitCpuDispatcher
{
public:
    virtual ~KitCpuDispatcher() = default;
    virtual void Submit(KitTask& task) = 0;
    virtual uint32_t WorkerCount() const = 0;
};

struct KitScene;

// A task with a reference count: submitted to the scene's dispatcher when the
// last reference goes. BindToScene gives the initial reference.
class KitLightCpuTask : public KitTask
{
public:
    void BindToScene(KitScene& scene);
    void AddReference();
    void RemoveReference();
    int ReferenceCount() const;

private:
    int m_Refs = 0; // atomically accessed
    KitCpuDispatcher* m_Dispatcher = nullptr;
};

// ---------------------------------------------------------------------------
// Foundation, physics, cooking.

struct KitFoundation;
struct KitPhysics;
struct KitCooking;
struct KitMaterial;
struct KitShape;
struct KitActor;
class KitStaticBody;
class KitMovingBody;
struct KitConvexMesh;
struct KitTriangleMesh;
struct KitJoint;
struct KitHeightField;

struct KitWorldScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

// Null (and an error) for a version other than kKitVersion. One foundation
// per process at a time; every kit allocation goes through the allocator.
KitFoundation* KitCreateFoundation(uint32_t version, KitAllocatorCallback& allocator, KitErrorCallback& errors);
void KitReleaseFoundation(KitFoundation* foundation);
// Error kinds that reach the error callback (a mask of KitErrorCode).
void KitSetErrorLevel(KitFoundation& foundation, uint32_t mask);

KitPhysics* KitCreatePhysics(uint32_t version, KitFoundation& foundation, const KitWorldScale& scale);
void KitReleasePhysics(KitPhysics* physics);
bool KitInitExtensions(KitPhysics& physics);
void KitCloseExtensions();
const KitWorldScale& KitGetWorldScale(const KitPhysics& physics);

// Reports an error through the foundation's callback (no foundation: dropped).
void KitReportError(int code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// ---------------------------------------------------------------------------
// Materials.

enum KitCombineMode : int
{
    kCombineAverage = 0,
    kCombineMin = 1,
    kCombineMultiply = 2,
    kCombineMax = 3
};

KitMaterial* KitCreateMaterial(KitPhysics& physics, float staticFriction, float dynamicFriction, float restitution);
void KitReleaseMaterial(KitMaterial* material);
// The first material the physics object created (null when none lives).
KitMaterial* KitGetFirstMaterial(KitPhysics& physics);
void KitMaterialSet(KitMaterial& material, float staticFriction, float dynamicFriction, float restitution);
void KitMaterialSetCombineModes(KitMaterial& material, int frictionCombine, int restitutionCombine);
float KitMaterialGetStaticFriction(const KitMaterial& material);
float KitMaterialGetDynamicFriction(const KitMaterial& material);
float KitMaterialGetRestitution(const KitMaterial& material);

// ---------------------------------------------------------------------------
// Geometry.

enum KitGeometryType : int
{
    kGeometrySphere = 0,
    kGeometryPlane = 1,
    kGeometryCapsule = 2,
    kGeometryBox = 3,
    kGeometryConvexMesh = 4,
    kGeometryTriangleMesh = 5,
    kGeometryHeightField = 6,
    kGeometryInvalid = -1
};

struct KitMeshScaling
{
    KitVec3 scale{1, 1, 1};
    KitQuat rotation;
};

struct KitGeometry
{
    KitGeometryType type = kGeometryInvalid;
    KitVec3 halfExtents;      // box
    float radius = 0;         // sphere, capsule
    float halfHeight = 0;     // capsule, along its X axis
    KitConvexMesh* convexMesh = nullptr;
    KitTriangleMesh* triangleMesh = nullptr;
    KitMeshScaling meshScaling; // convex and triangle meshes
    // Height field: a sample's height times heightScale is its height; rows
    // lie rowScale apart along Z, columns columnScale apart along X, sample
    // (0, 0) at the origin. All three finite and above 0.
    KitHeightField* heightField = nullptr;
    float heightScale = 1;
    float rowScale = 1;
    float columnScale = 1;

    static KitGeometry Sphere(float radius);
    static KitGeometry Box(float hx, float hy, float hz);
    static KitGeometry Capsule(float radius, float halfHeight);
    static KitGeometry Convex(KitConvexMesh* mesh, const KitMeshScaling& scale);
    static KitGeometry Triangles(KitTriangleMesh* mesh, const KitMeshScaling& scale);
    static KitGeometry HeightField(KitHeightField* field, float heightScale, float rowScale, float columnScale);
};
bool KitGeometryIsValid(const KitGeometry& geometry);

// ---------------------------------------------------------------------------
// Filtering.

struct KitFilterWords
{
    uint32_t words[4] = {0, 0, 0, 0};
};

enum KitFilterObjectAttribute : uint32_t
{
    kFilterObjectStatic = 0,
    kFilterObjectDynamic = 1,
    kFilterObjectKinematic = 0x10,
    kFilterObjectTrigger = 0x20
};

enum KitPairFlag : uint32_t
{
    kPairSolveContact = 1,
    kPairEditContacts = 2,
    kPairReportTouchFound = 4,
    kPairReportTouchPersists = 8,
    kPairReportTouchLost = 16,
    kPairReportContactPoints = 0x200,
    kPairDetectDiscreteContact = 0x400,
    kPairDetectSweptContact = 0x800,
    kPairTriggerDefault = 0x414,
    kPairContactDefault = 0x401
};

enum KitFilterFlag : uint16_t
{
    kFilterDefault = 0,
    kFilterDrop = 1,
    kFilterSuppress = 2
};

// Decides each pair of shapes once when they first meet (and again after a
// filter reset). Called from the dispatcher's worker threads: it must only
// read shared data.
typedef uint16_t (*KitFilterShader)(uint32_t attributes0, const KitFilterWords& data0, uint32_t attributes1,
                                    const KitFilterWords& data1, uint32_t& pairFlags);

// ---------------------------------------------------------------------------
// Simulation events.

enum KitPairEvent : uint16_t
{
    kEventTouchFound = 4,
    kEventTouchPersists = 8,
    kEventTouchLost = 16
};

enum KitContactReportFlag : uint16_t
{
    kContactRemovedShape0 = 1,
    kContactRemovedShape1 = 2,
    kContactHasImpulses = 0x20
};

enum KitHeaderFlag : uint16_t
{
    kHeaderRemovedActor0 = 1,
    kHeaderRemovedActor1 = 2
};

struct KitContactReportHeader
{
    KitActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
};

struct KitContactPoint
{
    KitVec3 position;
    KitVec3 normal;  // from shape 1 towards shape 0
    KitVec3 impulse;
    float separation = 0;
};

struct KitContactReport
{
    KitShape* shapes[2] = {nullptr, nullptr};
    uint16_t events = 0;
    uint16_t flags = 0;
    uint32_t contactCount = 0;
    const KitContactPoint* contacts = nullptr;
    // Copies up to capacity points; answers the count copied.
    uint32_t copyContacts(KitContactPoint* out, uint32_t capacity) const;
};

enum KitTriggerReportFlag : uint8_t
{
    kTriggerRemovedTriggerShape = 1,
    kTriggerRemovedOtherShape = 2
};

struct KitTriggerReport
{
    KitShape* triggerShape = nullptr;
    KitActor* triggerActor = nullptr;
    KitShape* otherShape = nullptr;
    KitActor* otherActor = nullptr;
    uint32_t status = 0; // kEventTouchFound or kEventTouchLost
    uint8_t flags = 0;
};

struct KitBrokenJoint
{
    KitJoint* joint = nullptr;
    void* externalReference = nullptr;
};

class KitSimulationEventCallback
{
public:
    virtual ~KitSimulationEventCallback() = default;
    virtual void onJointsBroken(KitBrokenJoint* joints, uint32_t count) = 0;
    virtual void onBodiesWoken(KitActor** actors, uint32_t count) = 0;
    virtual void onBodiesAsleep(KitActor** actors, uint32_t count) = 0;
    virtual void onContactReports(const KitContactReportHeader& header, const KitContactReport* reports, uint32_t count) = 0;
    virtual void onTriggerReports(KitTriggerReport* reports, uint32_t count) = 0;
};

// ---------------------------------------------------------------------------
// Scene.

enum KitSceneFlag : uint32_t
{
    kSceneListMovedBodies = 0x4,
    kSceneAdaptiveForce = 0x10,
    kSceneKinematicStaticPairs = 0x20,
    kSceneKinematicKinematicPairs = 0x40,
    kScenePersistentManifold = 0x200
};

enum KitBroadphaseType : int
{
    kBroadphaseSweepAndPrune = 0,
    kBroadphaseMultiBoxPruning = 1
};

struct KitBounds
{
    KitVec3 minimum;
    KitVec3 maximum;
};

struct KitSceneSettings
{
    KitVec3 gravity;
    KitFilterShader filterShader = nullptr;
    KitCpuDispatcher* cpuDispatcher = nullptr;
    KitSimulationEventCallback* simulationEvents = nullptr;
    uint32_t flags = 0;
    int broadphaseType = kBroadphaseSweepAndPrune;
    float bounceThresholdVelocity = 2.0f;
};

enum KitActorTypeFlag : uint32_t
{
    kActorTypeStatic = 1,
    kActorTypeDynamic = 2
};

struct KitSimulationStatistics
{
    uint32_t dynamicBodies = 0;
    uint32_t kinematicBodies = 0;
    uint32_t staticBodies = 0;
    uint32_t activeDynamicBodies = 0;
};

KitScene* KitCreateScene(KitPhysics& physics, const KitSceneSettings& desc);
// Regions of the multi-box pruning broadphase: subdivisions x subdivisions
// boxes over the bounds on the XZ plane.
uint32_t KitBuildBroadphaseRegions(KitBounds* out, const KitBounds& bounds, uint32_t subdivisions);
void KitSceneAddBroadphaseRegion(KitScene& scene, const KitBounds& region);
void KitReleaseScene(KitScene* scene);
void KitSceneSetGravity(KitScene& scene, const KitVec3& gravity);
KitVec3 KitSceneGetGravity(const KitScene& scene);
void KitSceneSetBounceThresholdVelocity(KitScene& scene, float velocity);
void KitSceneSetSimulationEvents(KitScene& scene, KitSimulationEventCallback* callback);
KitSimulationEventCallback* KitSceneGetSimulationEvents(const KitScene& scene);
KitCpuDispatcher* KitSceneGetCpuDispatcher(const KitScene& scene);
uint32_t KitSceneGetFlags(const KitScene& scene);
int KitSceneGetBroadphaseType(const KitScene& scene);
bool KitSceneAddActor(KitScene& scene, KitActor& actor);
void KitSceneRemoveActor(KitScene& scene, KitActor& actor);
uint32_t KitSceneGetActorCount(const KitScene& scene, uint32_t typeFlags);
void KitSceneGetSimulationStatistics(const KitScene& scene, KitSimulationStatistics& out);
// Whether any actor moves (a dynamic or kinematic body): the first one found
// answers, where the statistics count them all.
bool KitSceneHasMovingActors(const KitScene& scene);
// A body the last step left moving (awake, or kinematic), with its global
// pose as the step left it. Bodies removed from the scene since then have a
// null body.
struct KitMovedBody
{
    KitMovingBody* body;
    void* userData;
    KitPose pose;
};
// The moving bodies of the last step in the scene's actor order, read in the
// pass that ends the step (after a refused step: as they are then); valid
// until the next step.
const KitMovedBody* KitSceneGetMovedBodies(const KitScene& scene, uint32_t& count);
// Starts one step of exactly dt (no substeps). The step runs as a task on
// the dispatcher; the completion task, when given, gets a reference that
// goes when the step is done. False when refused.
bool KitSceneSimulate(KitScene& scene, float dt, KitLightCpuTask* completion = nullptr);
// True once the step's results are in; with block it waits for them. The
// event callbacks run on the calling thread inside this call.
bool KitSceneFetchResults(KitScene& scene, bool block);
bool KitSceneIsSimulating(const KitScene& scene);
// Forgets the cached pair decisions of the actor's shapes, so the filter
// shader decides them again; their contacts start anew.
void KitSceneResetFiltering(KitScene& scene, KitActor& actor);

// ---------------------------------------------------------------------------
// Actors.

enum KitActorFlag : uint32_t
{
    kActorDisableGravity = 1 << 1,
    kActorReportSleep = 1 << 2,
    kActorDisableSimulation = 1 << 3
};

enum KitBodyFlag : uint32_t
{
    kBodyKinematic = 1 << 0,
    kBodySweptCollision = 1 << 2
};

enum KitAddMode : int
{
    kAddForce = 0,
    kAddImpulse = 1,
    kAddVelocity = 2,
    kAddAcceleration = 3
};

KitStaticBody* KitCreateStaticBody(KitPhysics& physics, const KitPose& pose);
KitMovingBody* KitCreateMovingBody(KitPhysics& physics, const KitPose& pose);
void KitReleaseActor(KitActor* actor);
bool KitActorIsDynamic(const KitActor& actor);
KitMovingBody* KitActorAsDynamic(KitActor* actor);
void KitActorSetUserData(KitActor& actor, void* data);
void* KitActorGetUserData(const KitActor& actor);
KitScene* KitActorGetScene(const KitActor& actor);
KitPose KitActorGetGlobalPose(const KitActor& actor);
void KitActorSetGlobalPose(KitActor& actor, const KitPose& pose, bool autowake = true);
uint32_t KitActorGetShapeCount(const KitActor& actor);
// Copies up to capacity shapes from startIndex; answers the count copied.
uint32_t KitActorGetShapes(const KitActor& actor, KitShape** out, uint32_t capacity, uint32_t startIndex = 0);
void KitActorSetActorFlag(KitActor& actor, uint32_t flag, bool value);
uint32_t KitActorGetActorFlags(const KitActor& actor);

void KitBodySetFlag(KitMovingBody& body, uint32_t flag, bool value);
uint32_t KitBodyGetFlags(const KitMovingBody& body);
bool KitBodySetKinematicTarget(KitMovingBody& body, const KitPose& target);
bool KitBodyGetKinematicTarget(const KitMovingBody& body, KitPose& out);
void KitBodySetMass(KitMovingBody& body, float mass);
float KitBodyGetMass(const KitMovingBody& body);
void KitBodySetCMassLocalPose(KitMovingBody& body, const KitPose& pose);
KitPose KitBodyGetCMassLocalPose(const KitMovingBody& body);
void KitBodySetMassSpaceInertiaTensor(KitMovingBody& body, const KitVec3& inertia);
KitVec3 KitBodyGetMassSpaceInertiaTensor(const KitMovingBody& body);
// Mass from the simulation shapes at the given density (kit extensions);
// a body without such shapes gets mass 1, centre 0 and inertia 1.
bool KitBodyUpdateMassAndInertia(KitMovingBody& body, float density);
// Sets the mass and scales the shapes' inertia to it.
bool KitBodySetMassAndUpdateInertia(KitMovingBody& body, float mass);
void KitBodySetLinearVelocity(KitMovingBody& body, const KitVec3& velocity, bool autowake = true);
KitVec3 KitBodyGetLinearVelocity(const KitMovingBody& body);
// The linear velocity the body had when the last step began.
KitVec3 KitBodyGetPreStepLinearVelocity(const KitMovingBody& body);
void KitBodySetAngularVelocity(KitMovingBody& body, const KitVec3& velocity, bool autowake = true);
KitVec3 KitBodyGetAngularVelocity(const KitMovingBody& body);
void KitBodyAddForce(KitMovingBody& body, const KitVec3& force, int mode, bool autowake = true);
void KitBodyAddTorque(KitMovingBody& body, const KitVec3& torque, int mode, bool autowake = true);
void KitBodyAddForceAtPos(KitMovingBody& body, const KitVec3& force, const KitVec3& position, int mode, bool autowake = true);
void KitBodySetLinearDamping(KitMovingBody& body, float damping);
float KitBodyGetLinearDamping(const KitMovingBody& body);
void KitBodySetAngularDamping(KitMovingBody& body, float damping);
float KitBodyGetAngularDamping(const KitMovingBody& body);
void KitBodySetSleepThreshold(KitMovingBody& body, float threshold);
float KitBodyGetSleepThreshold(const KitMovingBody& body);
bool KitBodyIsSleeping(const KitMovingBody& body);
void KitBodyWakeUp(KitMovingBody& body);
void KitBodyPutToSleep(KitMovingBody& body);
void KitBodySetSolverIterationCounts(KitMovingBody& body, uint32_t positionIterations, uint32_t velocityIterations);
void KitBodyGetSolverIterationCounts(const KitMovingBody& body, uint32_t& positionIterations, uint32_t& velocityIterations);
void KitBodySetMaxAngularVelocity(KitMovingBody& body, float velocity);
float KitBodyGetMaxAngularVelocity(const KitMovingBody& body);
void KitBodySetMaxDepenetrationVelocity(KitMovingBody& body, float velocity);
float KitBodyGetMaxDepenetrationVelocity(const KitMovingBody& body);

// ---------------------------------------------------------------------------
// Shapes (each exclusive to the actor that created it).

enum KitShapeFlag : uint32_t
{
    kShapeSimulation = 1 << 0,
    kShapeSceneQuery = 1 << 1,
    kShapeTrigger = 1 << 2,
    kShapeVisualization = 1 << 3
};

KitShape* KitActorCreateShape(KitActor& actor, const KitGeometry& geometry, KitMaterial& material,
                              uint32_t flags = kShapeSimulation | kShapeSceneQuery | kShapeVisualization);
// Detaches and releases the shape.
void KitActorDetachShape(KitActor& actor, KitShape& shape);
KitActor* KitShapeGetActor(const KitShape& shape);
void KitShapeSetUserData(KitShape& shape, void* data);
void* KitShapeGetUserData(const KitShape& shape);
// The key scene queries order a shape by among hits at one distance and in
// their touch lists (lower first); by default the order of creation. Owners
// whose objects carry stable ids set them here. Each query reads the keys
// anew, so a key changed while the shape is in the scene orders the next
// query (a change to the scene: not while queries run).
void KitShapeSetQueryOrder(KitShape& shape, int64_t key);
int64_t KitShapeGetQueryOrder(const KitShape& shape);
KitGeometryType KitShapeGetGeometryType(const KitShape& shape);
const KitGeometry& KitShapeGetGeometry(const KitShape& shape);
bool KitShapeSetGeometry(KitShape& shape, const KitGeometry& geometry);
void KitShapeSetLocalPose(KitShape& shape, const KitPose& pose);
KitPose KitShapeGetLocalPose(const KitShape& shape);
KitPose KitShapeGetGlobalPose(const KitShape& shape);
void KitShapeSetSimulationFilterData(KitShape& shape, const KitFilterWords& data);
KitFilterWords KitShapeGetSimulationFilterData(const KitShape& shape);
void KitShapeSetQueryFilterData(KitShape& shape, const KitFilterWords& data);
KitFilterWords KitShapeGetQueryFilterData(const KitShape& shape);
void KitShapeSetMaterial(KitShape& shape, KitMaterial& material);
KitMaterial* KitShapeGetMaterial(const KitShape& shape);
void KitShapeSetContactOffset(KitShape& shape, float offset);
float KitShapeGetContactOffset(const KitShape& shape);
void KitShapeSetRestOffset(KitShape& shape, float offset);
float KitShapeGetRestOffset(const KitShape& shape);
void KitShapeSetFlag(KitShape& shape, uint32_t flag, bool value);
uint32_t KitShapeGetFlags(const KitShape& shape);
// World bounds of the shape's geometry at its global pose.
void KitShapeGetWorldBounds(const KitShape& shape, KitVec3& minimum, KitVec3& maximum);

// ---------------------------------------------------------------------------
// Joints.

enum KitJointType : int
{
    kJointRevolute = 0,
    kJointD6 = 1,
    kJointDistance = 2
};

enum KitConstraintFlag : uint32_t
{
    kConstraintBroken = 1 << 0,
    kConstraintSnapToActor0 = 1 << 1,
    kConstraintSnapToActor1 = 1 << 2,
    kConstraintCollisionEnabled = 1 << 3,
    kConstraintVisualization = 1 << 4,
    // The rows go to the solver as they are: none is dropped below the
    // default response floor, only below the joint's minimum response
    // threshold.
    kConstraintDisablePreprocessing = 1 << 9
};

enum KitRevoluteFlag : uint32_t
{
    kRevoluteLimitEnabled = 1 << 0,
    kRevoluteDriveEnabled = 1 << 1,
    kRevoluteDriveFreeSpin = 1 << 2
};

enum KitDistanceFlag : uint32_t
{
    kDistanceMaxEnabled = 1 << 1,
    kDistanceMinEnabled = 1 << 2,
    kDistanceSpringEnabled = 1 << 3
};

enum KitD6Axis : int
{
    kD6X = 0,
    kD6Y = 1,
    kD6Z = 2,
    kD6Twist = 3,
    kD6Swing1 = 4,
    kD6Swing2 = 5
};

enum KitD6Motion : int
{
    kD6Locked = 0,
    kD6Limited = 1,
    kD6Free = 2
};

// Actors may be null for the world; the frames are in each actor's space.
KitJoint* KitCreateJoint(KitPhysics& physics, int type, KitActor* actor0, const KitPose& frame0, KitActor* actor1,
                         const KitPose& frame1);
void KitReleaseJoint(KitJoint* joint);
int KitJointGetType(const KitJoint& joint);
void KitJointSetExternalReference(KitJoint& joint, void* reference);
void* KitJointGetExternalReference(const KitJoint& joint);
void KitJointSetActors(KitJoint& joint, KitActor* actor0, KitActor* actor1);
void KitJointGetActors(const KitJoint& joint, KitActor*& actor0, KitActor*& actor1);
void KitJointSetLocalPose(KitJoint& joint, int actorIndex, const KitPose& pose);
KitPose KitJointGetLocalPose(const KitJoint& joint, int actorIndex);
void KitJointSetBreakForce(KitJoint& joint, float force, float torque);
void KitJointGetBreakForce(const KitJoint& joint, float& force, float& torque);
// The broken flag is only read: the step sets it when the joint breaks.
void KitJointSetConstraintFlag(KitJoint& joint, uint32_t flag, bool value);
uint32_t KitJointGetConstraintFlags(const KitJoint& joint);
// Scales of each actor's inverse mass and inverse inertia as this joint's
// rows see them (1: as the body is; 0: immovable by this joint). Finite and
// not negative, else refused.
void KitJointSetInvMassScale(KitJoint& joint, int actorIndex, float scale);
float KitJointGetInvMassScale(const KitJoint& joint, int actorIndex);
void KitJointSetInvInertiaScale(KitJoint& joint, int actorIndex, float scale);
float KitJointGetInvInertiaScale(const KitJoint& joint, int actorIndex);
// Rows whose unit response (the impulse-to-velocity factor of the row over
// both actors) is below this act with no impulse. Finite and not negative.
void KitJointSetMinResponseThreshold(KitJoint& joint, float threshold);
float KitJointGetMinResponseThreshold(const KitJoint& joint);
// Force and torque the joint applied on actor 0 in the last step.
void KitJointGetForce(const KitJoint& joint, KitVec3& force, KitVec3& torque);
// An angle range (radians) that a joint's turn stays within, met as a
// contact is: it acts once the angle comes within the contact distance of
// either end, holding the turn from passing that end within the step; an
// end met faster than the bounce threshold (radians per second) with a
// restitution above 0 sends the turn back at that fraction of its speed
// (above 1 counts as 1). All values finite, restitution, threshold and
// distance not negative. Stiffness and damping 0 make the limit hard, the
// only kind this kit solves: a limit with either set (a spring at the ends)
// is refused.
struct KitAngularLimit
{
    float lower = -1.5707963f;
    float upper = 1.5707963f;
    float restitution = 0;
    float bounceThreshold = 0;
    float stiffness = 0;
    float damping = 0;
    float contactDistance = 0.05f;
};

// Revolute: limits in radians (lower <= upper, within a turn each way; equal
// ends hold the turn there), drive velocity and force.
void KitRevoluteSetLimit(KitJoint& joint, const KitAngularLimit& limit);
KitAngularLimit KitRevoluteGetLimit(const KitJoint& joint);
void KitRevoluteSetDrive(KitJoint& joint, float velocity, float forceLimit);
void KitRevoluteSetFlag(KitJoint& joint, uint32_t flag, bool value);
uint32_t KitRevoluteGetFlags(const KitJoint& joint);
float KitRevoluteGetAngle(const KitJoint& joint);
// D6: motion per axis, twist limit (lower <= upper) and twist drive
// (stiffness, damping, force limit) towards a target angle.
void KitD6SetMotion(KitJoint& joint, int axis, int motion);
int KitD6GetMotion(const KitJoint& joint, int axis);
void KitD6SetTwistLimit(KitJoint& joint, const KitAngularLimit& limit);
KitAngularLimit KitD6GetTwistLimit(const KitJoint& joint);
void KitD6SetTwistDrive(KitJoint& joint, float stiffness, float damping, float forceLimit, float targetAngle);
// Distance: range, spring and tolerance.
void KitDistanceSetRange(KitJoint& joint, float minDistance, float maxDistance);
void KitDistanceGetRange(const KitJoint& joint, float& minDistance, float& maxDistance);
void KitDistanceSetSpring(KitJoint& joint, float stiffness, float damping);
void KitDistanceSetTolerance(KitJoint& joint, float tolerance);
void KitDistanceSetFlag(KitJoint& joint, uint32_t flag, bool value);
uint32_t KitDistanceGetFlags(const KitJoint& joint);
float KitDistanceGetDistance(const KitJoint& joint);

// ---------------------------------------------------------------------------
// Cooking and meshes.

class KitOutputStream
{
public:
    virtual ~KitOutputStream() = default;
    virtual uint32_t write(const void* data, uint32_t count) = 0;
};

class KitInputStream
{
public:
    virtual ~KitInputStream() = default;
    virtual uint32_t read(void* dest, uint32_t count) = 0;
};

struct KitCookingSettings
{
    KitWorldScale scale;
    // How far an inflated hull grows past the points.
    float skinWidth = 0.025f;
    uint32_t meshPreparationFlags = 0;
    // 0 favours simulation performance, 1 cooking performance.
    uint32_t meshSpeedChoice = 0;
    bool skipTriangleOrderTable = false;
};

// Description flags: a hull is computed from the points, and inflated by the
// cooking's skin width; a triangle mesh's faces turn the other way.
enum : uint32_t
{
    kKitConvexComputeHull = 4,
    kKitConvexInflate = 8,
    kKitTrianglesFlipNormals = 1
};

struct KitMeshSource
{
    const KitVec3* points = nullptr;
    uint32_t pointCount = 0;
    uint32_t pointStride = sizeof(KitVec3);
    const uint32_t* triangles = nullptr; // three indices per triangle
    uint32_t triangleCount = 0;
    uint32_t flags = 0;
};

enum : uint32_t { kKitMaxConvexVertices = 256 };

KitCooking* KitCreateCooking(uint32_t version, KitFoundation& foundation, const KitCookingSettings& params);
void KitReleaseCooking(KitCooking* cooking);
// The parameters the next cook uses; global to the cooking object.
const KitCookingSettings& KitCookingGetSettings(const KitCooking& cooking);
void KitCookingSetSettings(KitCooking& cooking, const KitCookingSettings& params);
// Convex hull of the points (at most kKitMaxConvexVertices vertices).
bool KitCookConvexMesh(KitCooking& cooking, const KitMeshSource& desc, KitOutputStream& out);
bool KitCookTriangleMesh(KitCooking& cooking, const KitMeshSource& desc, KitOutputStream& out);
// Null (with an error) for a damaged or foreign stream.
KitConvexMesh* KitCreateConvexMesh(KitPhysics& physics, KitInputStream& in);
KitTriangleMesh* KitCreateTriangleMesh(KitPhysics& physics, KitInputStream& in);
// Counted: each geometry that uses the mesh holds a reference.
void KitReleaseConvexMesh(KitConvexMesh* mesh);
void KitReleaseTriangleMesh(KitTriangleMesh* mesh);
uint32_t KitConvexMeshGetVertexCount(const KitConvexMesh& mesh);
uint32_t KitTriangleMeshGetTriangleCount(const KitTriangleMesh& mesh);
uint32_t KitTriangleMeshGetVertexCount(const KitTriangleMesh& mesh);

// ---------------------------------------------------------------------------
// Scene queries. Read-only: any number of threads may query at once while
// no step and no change runs.

enum KitQueryFlag : uint32_t
{
    kQueryStatic = 1 << 0,
    kQueryDynamic = 1 << 1,
    kQueryPrefilter = 1 << 2,
    kQueryPostfilter = 1 << 3,
    kQueryAnyHit = 1 << 4,
    kQueryTouchesOnly = 1 << 5
};

enum KitHitType : int
{
    kHitNone = 0,
    kHitTouch = 1,
    kHitBlock = 2
};

enum KitHitFlag : uint32_t
{
    kHitPosition = 1 << 0,
    kHitNormal = 1 << 1,
    kHitDistance = 1 << 2,
    kHitUV = 1 << 3,
    kHitMeshBothSides = 1 << 5,
    kHitStartOverlap = 1 << 8,
    // A sweep that starts inside reports how deep (a negative distance) and
    // the normal that leads out.
    kHitMinimumTranslation = 1 << 9,
    kHitDefault = kHitPosition | kHitNormal | kHitDistance
};

struct KitQueryHit
{
    KitActor* actor = nullptr;
    KitShape* shape = nullptr;
    int faceIndex = -1;
    KitVec3 position;
    KitVec3 normal;
    float distance = 0;
    // A ray's hit on a triangle mesh with kHitUV: position =
    // (1 - u - v) p0 + u p1 + v p2 of the hit triangle; 0 otherwise.
    float u = 0;
    float v = 0;
    uint32_t flags = 0;
};

class KitQueryFilter
{
public:
    virtual ~KitQueryFilter() = default;
    virtual int filterShape(const KitFilterWords& filterData, const KitShape& shape, const KitActor& actor, uint32_t& hitFlags) = 0;
    virtual int filterHit(const KitFilterWords& filterData, const KitQueryHit& hit) = 0;
};

struct KitQueryFilterData
{
    KitFilterWords data;
    uint32_t flags = kQueryStatic | kQueryDynamic;
};

// Results: the closest blocking hit and, unless kQueryAnyHit, every touching
// hit before it (unsorted), up to the touch buffer's capacity.
struct KitHitBuffer
{
    KitQueryHit blockingHit;
    bool hasBlockingHit = false;
    KitQueryHit* touches = nullptr;
    uint32_t touchCapacity = 0;
    uint32_t touchCount = 0;
    // Called with a full touch buffer, which then starts empty again; false
    // stops the query. Without it, touches beyond the buffer are dropped.
    bool (*takeTouches)(KitHitBuffer& buffer, void* userData) = nullptr;
    void* userData = nullptr;
};

bool KitSceneRaycast(const KitScene& scene, const KitVec3& origin, const KitVec3& unitDir, float distance,
                     KitHitBuffer& hits, uint32_t hitFlags, const KitQueryFilterData& filter,
                     KitQueryFilter* callback);
bool KitSceneSweep(const KitScene& scene, const KitGeometry& geometry, const KitPose& pose, const KitVec3& unitDir,
                   float distance, KitHitBuffer& hits, uint32_t hitFlags, const KitQueryFilterData& filter,
                   KitQueryFilter* callback);
// Overlaps are all touches (no blocking hit).
bool KitSceneOverlap(const KitScene& scene, const KitGeometry& geometry, const KitPose& pose, KitHitBuffer& hits,
                     const KitQueryFilterData& filter, KitQueryFilter* callback);

// Geometry against one shape's geometry.
bool KitGeometryRaycast(const KitVec3& origin, const KitVec3& unitDir, const KitGeometry& geometry, const KitPose& pose,
                        float maxDistance, uint32_t hitFlags, KitQueryHit& hit);
bool KitGeometrySweep(const KitVec3& unitDir, float distance, const KitGeometry& geometry0, const KitPose& pose0,
                      const KitGeometry& geometry1, const KitPose& pose1, KitQueryHit& hit, uint32_t hitFlags);
bool KitGeometryOverlap(const KitGeometry& geometry0, const KitPose& pose0, const KitGeometry& geometry1, const KitPose& pose1);
// Squared distance from the point to the geometry (0 inside); the closest
// point when asked.
float KitGeometryPointDistance(const KitVec3& point, const KitGeometry& geometry, const KitPose& pose, KitVec3* closest);

// ---------------------------------------------------------------------------
// Character controllers (the manager only follows its scene). Releasing the
// scene detaches its manager (its scene becomes null); the manager is still
// released by its owner.

class KitControllerManager;
KitControllerManager* KitCreateControllerManager(KitScene& scene);
void KitReleaseControllerManager(KitControllerManager* manager);
KitScene* KitControllerManagerGetScene(const KitControllerManager& manager);
uint32_t KitControllerManagerGetControllerCount(const KitControllerManager& manager);

// ---------------------------------------------------------------------------
// Kit objects. Everything the physics object makes for its user is a kit
// object: it has a kind, and a release of its own that does what that
// kind's release function does. A holder that keeps them as one type can
// release each without knowing what it holds.

struct KitObject;

enum KitObjectKind : int
{
    kKitObjectMaterial = 0,
    kKitObjectStaticBody = 1,
    kKitObjectMovingBody = 2,
    kKitObjectShape = 3,
    kKitObjectJoint = 4,
    kKitObjectConvexMesh = 5,
    kKitObjectTriangleMesh = 6,
    kKitObjectHeightField = 7
};

KitObjectKind KitObjectGetKind(const KitObject& object);
// Counted kinds (meshes, height fields) give up the caller's reference and
// go with the last one, so a shape whose geometry holds one keeps it alive;
// an actor leaves its scene and goes with its shapes; a shape is detached
// from its actor; a material or joint goes at once. Null does nothing.
void KitReleaseObject(KitObject* object);
// References held on a counted kind; 1 for the others (one owner each).
uint32_t KitObjectGetReferenceCount(const KitObject& object);

KitObject* KitAsObject(KitMaterial* material);
KitObject* KitAsObject(KitActor* actor);
KitObject* KitAsObject(KitStaticBody* actor);
KitObject* KitAsObject(KitMovingBody* actor);
KitObject* KitAsObject(KitShape* shape);
KitObject* KitAsObject(KitJoint* joint);
KitObject* KitAsObject(KitConvexMesh* mesh);
KitObject* KitAsObject(KitTriangleMesh* mesh);
KitObject* KitAsObject(KitHeightField* field);
// The object as that kind; null for null or an object of another kind.
KitConvexMesh* KitObjectAsConvexMesh(KitObject* object);
KitTriangleMesh* KitObjectAsTriangleMesh(KitObject* object);
KitHeightField* KitObjectAsHeightField(KitObject* object);

// ---------------------------------------------------------------------------
// Height fields: a grid of heights, rows along Z and columns along X. Each
// cell's four samples make two triangles split along the diagonal from
// (row, column + 1) to (row + 1, column); the surface faces +Y.

struct KitHeightFieldSource
{
    uint32_t rows = 0;
    uint32_t columns = 0;
    // rows x columns heights, row by row: (row, column) at
    // row * columns + column. Copied by the create.
    const int16_t* samples = nullptr;
    uint32_t sampleCount = 0;
};

// Between 2 and this many rows, and columns, make a height field.
enum : uint32_t { kKitMaxHeightFieldSize = 4096 };

// Null (with an error) when the rows or columns are outside 2 ..
// kKitMaxHeightFieldSize, the samples are missing or their count is not
// rows x columns.
KitHeightField* KitCreateHeightField(KitPhysics& physics, const KitHeightFieldSource& desc);
// Counted: each geometry that uses the height field holds a reference.
void KitReleaseHeightField(KitHeightField* field);
uint32_t KitHeightFieldGetRowCount(const KitHeightField& field);
uint32_t KitHeightFieldGetColumnCount(const KitHeightField& field);
// The stored sample; 0 (with an error) outside the grid.
int16_t KitHeightFieldGetSample(const KitHeightField& field, uint32_t row, uint32_t column);
// The surface's height in samples' units at a point given in cells (row
// along Z, column along X), over the triangle that holds it; false outside
// the grid.
bool KitHeightFieldGetHeight(const KitHeightField& field, float row, float column, float& height);
}
