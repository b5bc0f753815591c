/*
 * Declares the bodies and fixtures of the solver, the definitions they are built from and the list
 * nodes that tie bodies to contacts and joints. A definition is filled in and passed to
 * InitializeBody or CreateFixture, which take over its values. Bodies hold the head of each list,
 * and fixtures point back to their body. Through SolverBodyOwner, the component behind a body
 * takes part in mass calculation. Many small setters only store a value, so related state may need
 * a separate update call.
 */
#pragma once
// Bodies and fixtures of the 2D solver.

#include "Runtime/Physics2D/Solver/SolverShapes.h"

namespace physics2d
{
class SolverWorld;
class SolverBody;
class SolverFixture;
class b2Contact;
class b2Joint;
class BroadPhase;
class SmallBlockAllocator;

enum BodyKind : int32_t { kStaticBody = 0, kKinematicBody = 1, kDynamicBody = 2 };

// Bits are combined in the 16-bit m_Flags of a body. Awake and active are independent: an inactive
// body has no proxies, while a sleeping one keeps its proxies and contacts.
enum BodyFlags : uint16_t
{
    kBodyIsland = 0x1,
    kBodyAwake = 0x2,
    kBodyAutoSleep = 0x4,
    kBodyContinuous = 0x8,
    kBodyFixedRotation = 0x10,
    kBodyActive = 0x20,
    // Set when a definition asks for a sleeping body. While it is set, a new contact does not wake
    // that body.
    kBodyStartAsleep = 0x400
};

// A contact embeds two of these, one in the list of each body. Here other names the body on the
// far side, so a walk over one body's list finds its neighbors directly.
struct ContactEdge
{
    SolverBody* other = nullptr;
    b2Contact* contact = nullptr;
    ContactEdge* prev = nullptr;
    ContactEdge* next = nullptr;
};

// Node in a body's joint list, which MayCollideWith walks to find joints to a given body.
struct JointEdge
{
    SolverBody* other = nullptr;
    b2Joint* joint = nullptr;
    JointEdge* prev = nullptr;
    JointEdge* next = nullptr;
};

// What the solver asks of the component that owns a body.
class SolverBodyOwner
{
public:
    virtual ~SolverBodyOwner() = default;
    // If true, UpdateMassData clamps the mass from the fixtures to 0.0001 through 1000000 and
    // reports it through SetAutoMassResult. GetOwnerMass is asked only after that, so an owner can
    // return the reported value.
    virtual bool UsesAutoMass() const = 0;
    virtual float GetOwnerMass() const = 0;
    virtual void SetAutoMassResult(float mass) = 0;
    // A false result keeps the center computed from the fixtures, and the output is then ignored.
    virtual bool GetExplicitCenterOfMass(Vec2& center) const = 0;
    // Called after every mass update (re-applies position and rotation constraints).
    virtual void OnBodyMassUpdated(SolverBody* body) = 0;
};

// The defaults describe a static, active body that is awake and may sleep.
struct BodyDefinition
{
    int32_t kind = kStaticBody;
    Vec2 position;
    float angle = 0.0f;
    Vec2 linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool continuous = false;
    bool active = true;
    SolverBodyOwner* owner = nullptr;
    float gravityScale = 1.0f;
};

// Two fixtures collide if each one's mask contains a category bit of the other. An equal, nonzero
// groupIndex overrides the masks: positive collides, negative does not.
struct CollisionFilter
{
    uint16_t categoryBits = 1;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

// Links one child of a fixture's shape to its node in the broad phase. A proxyId of -1 means that
// it is not in the broad phase.
struct FixtureProxy
{
    BoundingRect2D box;
    SolverFixture* fixture = nullptr;
    int32_t childIndex = 0;
    int32_t proxyId = -1;
};

// The shape is cloned by CreateFixture and stays the caller's. A null shape makes that call return
// null, and the default density of 0 adds no mass.
struct FixtureDefinition
{
    const b2Shape* shape = nullptr;
    void* owner = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    uint16_t categoryBits = 1;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

// A fixture is placed in raw memory by its body, so ClearFixture and InitializeFixture give the
// members their values. It belongs to one body and is reached through that body's list.
class SolverFixture
{
public:
    void ClearFixture();
    void InitializeFixture(SmallBlockAllocator* allocator, SolverBody* body, const FixtureDefinition& def);
    void CreateProxies(BroadPhase* broadPhase, const Pose2D& xf);
    void DestroyProxies(BroadPhase* broadPhase);
    void SynchronizeProxies(BroadPhase* broadPhase, const Pose2D& xf1, const Pose2D& xf2);
    void ReleaseFixture(SmallBlockAllocator* allocator);
    void Refilter();

    b2Shape* GetShape() const { return m_Shape; }
    SolverBody* GetBody() const { return m_Body; }
    SolverFixture* GetNext() const { return m_Next; }
    bool IsSensor() const { return m_Sensor; }
    // Stores the flag alone. Since sensors add no mass, the body's mass follows at the next
    // UpdateMassData.
    void SetSensor(bool sensor) { m_Sensor = sensor; }
    const CollisionFilter& GetFilter() const { return m_Filter; }
    // The filter must be stored before Refilter, which makes existing and possible contacts be
    // judged again.
    void SetFilter(const CollisionFilter& filter) { m_Filter = filter; Refilter(); }
    void* GetOwner() const { return m_Owner; }
    float GetFriction() const { return m_Friction; }
    void SetFriction(float f) { m_Friction = f; }
    float GetRestitution() const { return m_Restitution; }
    void SetRestitution(float r) { m_Restitution = r; }
    float GetDensity() const { return m_Density; }
    // The body's mass stays as it is until UpdateMassData runs.
    void SetDensity(float d) { m_Density = d; }
    int32_t GetProxyCount() const { return m_ProxyCount; }
    const FixtureProxy& GetProxy(int32_t i) const { return m_Proxies[i]; }
    const MassProperties& GetCachedMass() const { return m_MassData; }

private:
    friend class SolverBody;
    friend class SolverWorld;
    // Holds the result of the last mass update that counted this fixture.
    MassProperties m_MassData;
    float m_Density;
    SolverFixture* m_Next;
    SolverBody* m_Body;
    b2Shape* m_Shape;
    float m_Friction, m_Restitution;
    // Sized by the shape's child count, while m_ProxyCount tells how many entries are in the broad
    // phase.
    FixtureProxy* m_Proxies;
    int32_t m_ProxyCount;
    CollisionFilter m_Filter;
    bool m_Sensor;
    void* m_Owner;
};

// State of one simulated body. The pose describes its origin, while the sweep and the linear
// velocity describe its center of mass; code that changes one has to keep the others in step, as
// SetPose and UpdateMassData do.
class SolverBody
{
public:
    void InitializeBody(const BodyDefinition& def, SolverWorld* world);

    void SetBodyKind(int32_t kind);
    void UpdateMassData();
    void SetPose(const Vec2& position, float angle);
    void SetActive(bool flag);
    void SetFixedRotation(bool flag);
    void SetContinuous(bool flag) { if (flag) m_Flags |= kBodyContinuous; else m_Flags &= ~kBodyContinuous; }
    void SetAutoSleep(bool flag);
    SolverFixture* CreateFixture(const FixtureDefinition& def, bool updateMass);
    void DestroyFixture(SolverFixture* fixture, bool updateMass);
    void SynchronizeFixtures();
    bool MayCollideWith(const SolverBody* other) const;
    void WakeBody();
    void PutBodyToSleep();
    void AdvanceBody(float alpha);

    int32_t GetKind() const { return m_Kind; }
    bool IsAwake() const { return (m_Flags & kBodyAwake) != 0; }
    bool IsActive() const { return (m_Flags & kBodyActive) != 0; }
    bool IsContinuous() const { return (m_Flags & kBodyContinuous) != 0; }
    uint16_t GetFlags() const { return m_Flags; }
    const Pose2D& GetPose() const { return m_Pose; }
    // The origin of the body, which differs from GetWorldCenter whenever the local center is not
    // zero.
    const Vec2& GetPosition() const { return m_Pose.p; }
    float GetAngle() const { return m_Sweep.a; }
    Vec2 GetWorldCenter() const { return m_Sweep.c; }
    Vec2 GetLocalCenter() const { return m_Sweep.localCenter; }
    const BodySweep& GetSweep() const { return m_Sweep; }
    Vec2 GetLinearVelocity() const { return m_LinearVelocity; }
    void SetLinearVelocity(const Vec2& v);
    float GetAngularVelocity() const { return m_AngularVelocity; }
    void SetAngularVelocity(float w);
    void ApplyForce(const Vec2& force, const Vec2& point, bool wake);
    void ApplyForceToCenter(const Vec2& force, bool wake);
    void ApplyTorque(float torque, bool wake);
    void ApplyLinearImpulse(const Vec2& impulse, const Vec2& point, bool wake);
    void ApplyAngularImpulse(float impulse, bool wake);
    Vec2 GetForce() const { return m_Force; }
    float GetTorque() const { return m_Torque; }
    float GetMass() const { return m_Mass; }
    float GetInverseMass() const { return m_InvMass; }
    float GetInertia() const { return m_I; }
    float GetInverseInertia() const { return m_InvI; }
    float GetLinearDamping() const { return m_LinearDamping; }
    void SetLinearDamping(float d) { m_LinearDamping = d; }
    float GetAngularDamping() const { return m_AngularDamping; }
    void SetAngularDamping(float d) { m_AngularDamping = d; }
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float s) { m_GravityScale = s; }
    float GetSleepTime() const { return m_SleepTime; }
    SolverBodyOwner* GetOwner() const { return m_Owner; }
    void SetOwner(SolverBodyOwner* owner) { m_Owner = owner; }
    SolverWorld* GetWorld() const { return m_World; }
    SolverBody* GetNext() const { return m_Next; }
    SolverFixture* GetFixtureList() const { return m_FixtureList; }
    int32_t GetFixtureCount() const { return m_FixtureCount; }
    ContactEdge* GetContactList() const { return m_ContactList; }
    JointEdge* GetJointList() const { return m_JointList; }
    int32_t GetIslandIndex() const { return m_IslandIndex; }
    Vec2 GetWorldPoint(const Vec2& local) const { return Mul(m_Pose, local); }
    Vec2 GetLocalPoint(const Vec2& world) const { return MulT(m_Pose, world); }
    // Adds the part caused by rotation about the center of mass. With an angular velocity of 2, a
    // point 3 units to the right of the center gains (0, 6).
    Vec2 GetLinearVelocityFromWorldPoint(const Vec2& p) const { return m_LinearVelocity + Cross(m_AngularVelocity, p - m_Sweep.c); }
    // Marks the body so that contacts made before the next island build do not wake it.
    void SetStartAsleep() { m_Flags |= kBodyStartAsleep; }

private:
    friend class SolverWorld;
    friend class SimulationIsland;
    friend class ContactRegistry;
    friend class SolverFixture;

    void DestroyContacts();

public:
    int32_t m_Kind;
    // Holds BodyFlags bits; the type must stay wide enough for 0x400.
    uint16_t m_Flags;
    int32_t m_IslandIndex;
    Pose2D m_Pose;
    BodySweep m_Sweep;
    Vec2 m_LinearVelocity;
    float m_AngularVelocity;
    // Force and torque gather here between calls and are cleared when the body falls asleep or
    // changes kind.
    Vec2 m_Force;
    float m_Torque;
    SolverWorld* m_World;
    SolverBody* m_Prev;
    SolverBody* m_Next;
    SolverFixture* m_FixtureList;
    int32_t m_FixtureCount;
    JointEdge* m_JointList;
    ContactEdge* m_ContactList;
    // Inverses are stored next to their values, so both must change together. An inverse of 0
    // stands for a body that impulses cannot move.
    float m_Mass, m_InvMass;
    float m_I, m_InvI;
    float m_LinearDamping, m_AngularDamping, m_GravityScale, m_SleepTime;
    SolverBodyOwner* m_Owner;
};
} // namespace physics2d
