#pragma once
// The 3D physics manager: the project's physics settings, the one kit scene
// of the process, the fixed step with transform synchronisation both ways,
// pose interpolation between steps, the layer collision matrix and the pair
// filter, and the contact, trigger and joint-break reports turned into
// messages after each step.

#include <cstdint>
#include <map>
#include <utility>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class Rigidbody;
class Transform;
class PhysicsQueryBuffers;

// A warning or error a collider queues for the next step (one per kind).
struct PhysicsDeferredMessage
{
    PhysicsDeferredMessage* next = nullptr;
    PhysicsDeferredMessage* previous = nullptr;
    const char* text = nullptr;
    Object* object = nullptr;
    bool warning = true;
    bool IsLinked() const { return next != nullptr; }
};

// One contact point of a reported pair.
struct ContactNode
{
    Collider* colliderA;
    Collider* colliderB;
    Vector3f point;
    Vector3f normal;
    float separation;
};

// A contact pair as the reports keep it until it is dispatched.
struct CollisionRecord
{
    uint32_t events = 0;
    bool flipped = false;
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse = Vector3f(0, 0, 0);
    Vector3f relativeVelocity = Vector3f(0, 0, 0);
    dynamic_array<ContactNode> contacts;
};

struct TriggerEvent
{
    uint32_t status;
    Collider* trigger;
    Collider* other;
};

struct TriggerPairState
{
    bool removed = false;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

typedef std::pair<physkit::KitShape*, physkit::KitShape*> TriggerPairKey;
typedef std::map<TriggerPairKey, TriggerPairState> TriggerPairMap;

// Interpolation state a rigid body keeps while it interpolates.
struct RigidbodyInterpolationRecord
{
    RigidbodyInterpolationRecord* next = nullptr;
    RigidbodyInterpolationRecord* previous = nullptr;
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    Rigidbody* body = nullptr;
    bool reset = false;
};

// Depth-ordering link of a rigid body.
struct RigidbodyOrderNode
{
    RigidbodyOrderNode* next = nullptr;
    RigidbodyOrderNode* previous = nullptr;
    Rigidbody* body = nullptr;
    // The list it is linked in, and when: a list is in link order.
    int depth = 0;
    uint64_t serial = 0;
    bool IsLinked() const { return next != nullptr; }
};

class PhysicsManager : public GlobalGameManager, public physkit::KitSimulationEventCallback
{
    DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kDepthLists = 64, kLayerCount = 32 };

    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void Reset() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;

    static void InitializeClass();
    static void CleanupClass();

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold) { m_SleepThreshold = threshold; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    void SetDefaultSolverIterations(int count);
    void SetDefaultSolverVelocityIterations(int count);
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool value) { m_QueriesHitBackfaces = value; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    void SetClothInterCollisionDistance(float value);
    int GetContactsGeneration() const { return m_ContactsGeneration; }
    int GetBroadphaseType() const { return m_BroadphaseType; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // Layer matrix: entry a, bit b set = layers a and b collide (only this
    // reading is consulted).
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);

    // The step.
    void Simulate(float step);
    bool IsSimulating() const { return m_IsSimulating; }
    void FixedUpdate();
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastSimulationStep() const { return m_LastSimulationStep; }

    // Transform synchronisation and interpolation.
    void SyncTransforms();
    void SyncTransformsIfAutoSync();
    void ResetInterpolatedPoses();
    void InterpolatePoses();
    void SetRigidbodyOrder(int depth, RigidbodyOrderNode& node);
    void SetColliderTransformInterest(Collider& collider, bool on);
    void SetRigidbodyTransformInterest(Rigidbody& body, bool on);
    void AddInterpolation(RigidbodyInterpolationRecord& record);
    void RemoveInterpolation(RigidbodyInterpolationRecord& record);
    // Writes a pose the physics set without it coming back as a change.
    void ClearPhysicsChangeBits();

    // Deferred messages of colliders.
    void QueueDeferredMessage(PhysicsDeferredMessage& message);
    static void UnlinkDeferredMessage(PhysicsDeferredMessage& message);
    void FlushDeferredMessages();

    // Reports.
    void ProcessReports();
    void EraseRemovedTriggerPairs();
    void RemoveTriggerPairsOfCollider(Collider& collider);
    void RemoveTriggerPairsOfRigidbody(Rigidbody& body);
    void ArmTriggerStayForCollider(Collider& collider);
    void ArmTriggerStayForRigidbody(Rigidbody& body);
    const TriggerPairMap& GetTriggerPairs() const { return m_TriggerPairs; }
    const TriggerPairMap& GetTriggerStayPairs() const { return m_TriggerStayPairs; }

    PhysicsQueryBuffers& GetQueryHelper() { return *m_QueryBuffers; }

    // Called after every scene unload: an empty kit scene is made again
    // from the stored settings.
    void RecreateSceneIfEmpty();

    // Kit events (recorded only; dispatched by ProcessReports).
    void onJointsBroken(physkit::KitBrokenJoint* constraints, uint32_t count) override;
    void onBodiesWoken(physkit::KitActor**, uint32_t) override {}
    void onBodiesAsleep(physkit::KitActor**, uint32_t) override {}
    void onContactReports(const physkit::KitContactReportHeader& header, const physkit::KitContactReport* pairs, uint32_t count) override;
    void onTriggerReports(physkit::KitTriggerReport* pairs, uint32_t count) override;

private:
    void ResetSettings();
    void UpdateDefaultMaterial();
    void MarkTriggerPairRemoved(const TriggerPairKey& key);
    void SendTriggerMessage(Collider& trigger, Collider& other, const class MessageIdentifier& message);
    void SendCollisionMessages(CollisionRecord& record);
    void ProcessJointBreaks();
    void WriteBackPoses();

    Vector3f m_Gravity;
    int32_t m_DefaultMaterial; // instance ID of a material (there is no 3D material class)
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    bool m_QueriesHitBackfaces;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    int32_t m_ContactsGeneration;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_AutoSimulation;
    bool m_AutoSyncTransforms;
    bool m_ClothInterCollisionSettingsToggle;
    int32_t m_ContactPairsMode;
    int32_t m_BroadphaseType;
    AABB m_WorldBounds;
    int32_t m_WorldSubdivisions;

    // Reports.
    dynamic_array<TriggerEvent> m_TriggerEvents;
    dynamic_array<CollisionRecord*> m_CollisionRecords;
    dynamic_array<int32_t> m_BrokenJoints;
    TriggerPairMap m_TriggerPairs;
    TriggerPairMap m_TriggerStayPairs;
    dynamic_array<TriggerPairKey> m_TriggerEraseList;
    dynamic_array<TriggerPairKey> m_TriggerStayEraseList;

    RigidbodyInterpolationRecord m_InterpolationHead;
    RigidbodyOrderNode m_DepthLists[kDepthLists];
    uint64_t m_OrderSerial = 0;
    PhysicsDeferredMessage m_DeferredHead;
    PhysicsQueryBuffers* m_QueryBuffers;
    double m_LastSimulationTime;
    float m_LastSimulationStep;
    bool m_IsSimulating;

    friend void RecreateKitSceneFromSettings(PhysicsManager& manager);
};

PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

// The module-wide kit objects (null before start-up or after a failed one).
physkit::KitPhysics* GetKitPhysics();
physkit::KitScene* GetKitScene();
physkit::KitCooking* GetKitCooking();
physkit::KitMaterial* GetDefaultKitMaterial();
bool IsPhysicsKitLoaded();

// The character-controller manager of the kit scene (no controllers are ever
// made): created at start-up, bound again to every new kit scene, released
// first at shutdown. Recreating without one does nothing and gives null.
void CreateControllerManager();
void ReleaseControllerManager();
physkit::KitControllerManager* RecreateControllerManager();
physkit::KitControllerManager* GetControllerManager();

// The pair filter the kit scene calls for two shapes (job threads).
uint16_t PhysicsFilterShader(uint32_t attributes0, const physkit::KitFilterWords& data0, uint32_t attributes1,
                             const physkit::KitFilterWords& data1, uint32_t& pairFlags);

// Conversions between engine and kit values.
inline physkit::KitVec3 ToKit(const Vector3f& v) { return physkit::KitVec3{v.x, v.y, v.z}; }
inline physkit::KitQuat ToKit(const Quaternionf& q) { return physkit::KitQuat{q.x, q.y, q.z, q.w}; }
inline physkit::KitPose ToKitPose(const Vector3f& p, const Quaternionf& q) { return physkit::KitPose{ToKit(q), ToKit(p)}; }
inline Vector3f FromKit(const physkit::KitVec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromKit(const physkit::KitQuat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
