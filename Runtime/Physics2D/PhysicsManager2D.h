#pragma once
// The 2D physics manager: owns the one solver world of the process with its
// ground body, steps it in the fixed loop, keeps transforms and bodies in
// step both ways, interpolates poses, records contacts per collider pair and
// sends the 2D collision and trigger messages, and answers the 2D queries.

#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Physics2D/IPhysics2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld.h"

class Collider2D;
class Rigidbody2D;
class Joint2D;
class Effector2D;

extern MessageIdentifier kEnterCollision2D;
extern MessageIdentifier kExitCollision2D;
extern MessageIdentifier kStayCollision2D;
extern MessageIdentifier kEnterTrigger2D;
extern MessageIdentifier kExitTrigger2D;
extern MessageIdentifier kStayTrigger2D;
extern MessageIdentifier kJointBreak2D;
// The trigger messages carry a `Collider2D`: binds their parameter type once the class is registered.
void BindPhysics2DMessageParameterTypes();

enum ContactState2D : uint32_t { kContactNone = 0, kContactEnter = 1, kContactExit = 2, kContactEnterExit = 3, kContactStay = 4 };

struct ContactEntry2D
{
    bool removed = false;
    bool enabled = true;
    physics2d::SolverFixture* fixtureA = nullptr;
    physics2d::SolverFixture* fixtureB = nullptr;
    int32_t childA = 0, childB = 0;
    int32_t pointCount = 0;
    Vector2f normal;
    Vector2f points[2];
    Vector2f relativeVelocities[2];
    float separations[2] = {0, 0};
    float normalImpulses[2] = {0, 0};
    float tangentImpulses[2] = {0, 0};
};

// One record per collider pair (A has the lower instance id); also the
// argument of the 2D collision messages.
struct ContactPair2D
{
    std::vector<ContactEntry2D> entries;
    uint32_t state = kContactNone;
    int touchCount = 0;
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    bool enabled = true;
    bool trigger = false;
    bool forcedExit = false;
    Collider2D* receiving = nullptr;

    // Seen from the receiving collider.
    Collider2D* GetOtherCollider() const { return receiving == colliderB ? colliderA : colliderB; }
    Rigidbody2D* GetOtherRigidbody() const { return receiving == colliderB ? rigidbodyA : rigidbodyB; }
    Rigidbody2D* GetThisRigidbody() const { return receiving == colliderB ? rigidbodyB : rigidbodyA; }
    // Other minus this, at the first point of the first entry.
    Vector2f GetRelativeVelocity() const;
};

// A contact point as a script reads it.
struct ContactPoint2DRecord
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation;
    float normalImpulse;
    float tangentImpulse;
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    bool enabled;
};

// Which colliders a query accepts (triggers, layers, depth; ray casts also
// the hit normal's angle).
struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = -1;
    float minDepth = -INFINITY, maxDepth = INFINITY;
    float minNormalAngle = 0, maxNormalAngle = 359.9999f;

    // Whether a ray hit with this normal passes the normal-angle test.
    bool AcceptsNormal(const Vector2f& normal) const;
};

struct RaycastHit2DRecord
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};

class PhysicsManager2D : public IPhysics2D, public PhysicsQuery2D
{
public:
    enum { kDepthLists = 64 };

    PhysicsManager2D();
    ~PhysicsManager2D() override;

    void CreateWorld(const Vector2f& gravity);
    void DestroyWorld();
    // After a scene unload: a world left with only its bare ground body is
    // made again with the given gravity; any other world is kept.
    void RecreateWorldIfEmpty(const Vector2f& gravity);
    // What the particle module reads of a body: its velocity, and whether
    // it moves by itself (a kinematic or static body does not).
    Vector2f GetRigidbodyVelocity(const Rigidbody2D& body) const override;
    bool IsRigidbodyKinematic(const Rigidbody2D& body) const override;
    physics2d::SolverWorld* GetWorld() const { return m_World; }
    physics2d::SolverBody* GetGroundBody() const { return m_GroundBody; }
    bool IsWorldEmpty() const;

    // The step.
    void FixedUpdate() override;
    bool Simulate(float stepLength);
    bool IsInStep() const { return m_InStep; }
    void SyncTransforms();
    void SyncTransformsIfAutoSync() override;
    void SetAutoSyncTransforms(bool value) override;
    bool GetAutoSyncTransforms() const override;
    void InterpolatePoses() override;
    float GetLastStepLength() const { return m_LastStepLength; }

    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    // The rigidbody's transform reports position, rotation, scale, animated
    // writes and parent changes to the manager while registered.
    void RegisterRigidbodyTransform(Rigidbody2D& body) { SetRigidbodyTransformInterest(body, true); }
    void UnregisterRigidbodyTransform(Rigidbody2D& body) { SetRigidbodyTransformInterest(body, false); }
    // Counted per game object: its transform reports to the collider systems
    // while any enabled collider on it is registered.
    void RegisterColliderTransform(Collider2D& collider) { SetColliderTransformInterest(collider, true); }
    void UnregisterColliderTransform(Collider2D& collider) { SetColliderTransformInterest(collider, false); }
    void ConsumeTransformChanges();

    // Contacts.
    void OnBeginContact(physics2d::b2Contact* contact);
    void OnEndContact(physics2d::b2Contact* contact);
    void OnPreSolve(physics2d::b2Contact* contact);
    void OnPostSolve(physics2d::b2Contact* contact, const physics2d::ContactImpulse* impulse);
    void ProcessContacts(Collider2D* collider, bool sendCallbacks);
    void RemoveColliderContacts(Collider2D& collider);
    void ForceColliderContactsExit(Collider2D& collider);
    bool ShouldCollide(physics2d::SolverFixture* a, physics2d::SolverFixture* b) const;
    int GetColliderColliderContacts(Collider2D* collider1, Collider2D* collider2, const ContactFilter2D& filter, ContactPoint2DRecord* out,
                                    int capacity) const;
    size_t GetPairCount() const { return m_Pairs.size(); }
    // Pairs that never collide, each kept as (lower instance ID, the other's);
    // nothing in the engine inserts one, so the set is there for tools that
    // seed or inspect it.
    bool IsCollisionIgnored(const Collider2D& a, const Collider2D& b) const;
    void RemoveIgnoredCollisions(const Collider2D& collider);
    std::unordered_set<uint64_t>& GetIgnoredCollisions() { return m_IgnoredCollisions; }
    static uint64_t IgnoredPairKey(const Collider2D& a, const Collider2D& b);

    // Queries.
    // Every collider along the ray once (its nearest hit), nearest first. The
    // start test (colliders holding the origin) runs when the settings ask
    // or when forced; `ignore` is never reported.
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter2D& filter, RaycastHit2DRecord* out,
                int capacity, const Collider2D* ignore = nullptr, bool forceStartTest = false);
    int OverlapPoint(const Vector2f& point, const ContactFilter2D& filter, Collider2D** out, int capacity);
    int OverlapCircle(const Vector2f& point, float radius, const ContactFilter2D& filter, Collider2D** out, int capacity);
    // Native result buffers the script bindings' queries reuse call after
    // call (queries run on the main thread, one at a time), so a query
    // makes no array of its own.
    std::vector<RaycastHit2DRecord>& BindingHitBuffer() { return m_BindingHits; }
    std::vector<Collider2D*>& BindingColliderBuffer() { return m_BindingColliders; }

    // Joint components: all of them (for re-creation when a body comes back)
    // and the breakable ones, linked at the front, tested oldest first.
    void AddJoint(Joint2D& joint);
    void RemoveJoint(Joint2D& joint);
    void RecreateJointsOf(Rigidbody2D& body);
    void LinkBreakJoint(Joint2D& joint);
    void UnlinkBreakJoint(Joint2D& joint);
    void BreakJoints(float stepLength);

    // Effectors tracking contacts, called once per step while they hold any.
    void AddEffector(Effector2D& effector);
    void RemoveEffector(Effector2D& effector);
    void ApplyEffectors(float stepLength);

    // The managed collision argument of a message (the scripting side installs the maker).
    using Collision2DMaker = void* (*)(const ContactPair2D& record);
    static void SetCollision2DMaker(Collision2DMaker maker);
    void* MakeCollision2D(const ContactPair2D& record) const override;

    // What other modules ask through the interface.
    bool GetRayIntersectionFirst(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                 RaycastHit2DRecord& hit) override;
    GameObject* GetHitGameObject(const RaycastHit2DRecord& hit) const override;
    void FindParticleCollisions(const float* step, const ParticleCollisionBlock2D* blocks, int particleCount,
                                const ParticleCollisionParameters2D& parameters, dynamic_array<ParticleCollisionRecord2D>& collisions,
                                dynamic_array<ParticleForceRecord2D>& forces) override;
    void TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Collider2D* const* colliders, int colliderCount) override;
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord2D>& forces) override;

private:
    void SetRigidbodyTransformInterest(Rigidbody2D& body, bool on);
    void SetColliderTransformInterest(Collider2D& collider, bool on);
    class ContactFilter;
    class ContactListener;
    typedef std::pair<int32_t, int32_t> PairKey;

    ContactPair2D* FindPair(Collider2D* a, Collider2D* b, bool& flipped);
    ContactPair2D* LookUpPair(PairKey key) const;
    std::map<PairKey, ContactPair2D>::iterator ErasePair(std::map<PairKey, ContactPair2D>::iterator it);
    static uint64_t IndexKey(PairKey key) { return (uint64_t(uint32_t(key.first)) << 32) | uint32_t(key.second); }
    ContactEntry2D* FindEntry(ContactPair2D& pair, physics2d::b2Contact* contact, bool flipped);
    void SendContactMessages(ContactPair2D* records, size_t count);
    void CreateSolverWorld(const Vector2f& gravity);
    void DestroySolverWorld();
    void WriteBack();
    void WriteBackPose(Rigidbody2D& rigidbody);
    bool AcceptsCollider(const Collider2D* collider, const ContactFilter2D& filter) const;

    physics2d::SolverWorld* m_World;
    physics2d::SolverBody* m_GroundBody;
    ContactFilter* m_Filter;
    ContactListener* m_Listener;
    // Ordered: the messages go out in pair order. The index finds a pair in
    // the contact callbacks, several times a contact every step; a map's
    // records stay where they are until erased.
    std::map<PairKey, ContactPair2D> m_Pairs;
    std::unordered_map<uint64_t, ContactPair2D*> m_PairIndex;
    std::unordered_set<uint64_t> m_IgnoredCollisions;
    std::vector<Rigidbody2D*> m_DepthLists[kDepthLists];
    // The interpolating bodies in depth order, as of the last step after a
    // body joined or left the depth lists.
    std::vector<Rigidbody2D*> m_InterpolationList;
    bool m_RebuildInterpolation = true;
    double m_LastStepTime;
    float m_LastStepLength;
    bool m_InStep;
    // Change systems: the rigidbodies' position, rotation, scale and
    // animation-written transforms, then the colliders' (all three kinds).
    enum { kSystemPosition, kSystemRotation, kSystemScale, kSystemAnimated, kSystemCollider, kSystemCount };
    int m_Systems[kSystemCount];
    // Parent-change systems: [0] rigidbodies, [1] colliders.
    int m_HierarchySystems[2] = {-1, -1};
    std::map<int32_t, int> m_ColliderCounts;
    std::vector<Joint2D*> m_Joints;
    std::vector<Effector2D*> m_Effectors;
    Joint2D* m_BreakHead = nullptr;
    Joint2D* m_BreakTail = nullptr;
    // The step's scratch lists, kept for their storage: the contact records
    // sent after a step (m_SendingRecords while they are being sent) and the
    // write-back's copy of a depth list.
    std::vector<ContactPair2D> m_Records;
    bool m_SendingRecords = false;
    std::vector<Rigidbody2D*> m_WriteBackList;
    // The queries' scratch lists, kept for their storage: a ray's hits and
    // the fixtures holding its start, a circle's colliders, and the
    // bindings' result buffers. m_QueryRunning marks them taken.
    std::vector<RaycastHit2DRecord> m_CastHits;
    std::vector<physics2d::SolverFixture*> m_StartFixtures;
    std::vector<Collider2D*> m_OverlapFound;
    bool m_QueryRunning = false;
    std::vector<RaycastHit2DRecord> m_BindingHits;
    std::vector<Collider2D*> m_BindingColliders;
};

void CreatePhysicsManager2D();
void DestroyPhysicsManager2D();
// The module's registration: the manager lives from module initialisation to
// module clean-up.
void RegisterPhysics2DModule();
void RegisterPhysics2DClasses();
// Registers a 2D physics type under the module whose managed classes wrap it.
struct TypeRegistrationDesc;
void RegisterPhysics2DType(TypeRegistrationDesc desc);
