#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/SolverJoints.h"
#include "Runtime/Transform/Transform.h"

using namespace physics2d;

TypeRecord Rigidbody2D::s_TypeRecord;

namespace
{
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;

bool IsNaN(float v) { return std::isnan(v); }
float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

template<class Visitor>
void ForCollidersBelow(Transform& root, Visitor visit)
{
    std::vector<Transform*> stack{&root};
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        if (GameObject* go = t->GetGameObjectPtr())
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (Collider2D* c = dynamic_pptr_cast<Collider2D>(go->GetComponentPtrAtIndex(i)))
                    visit(*c);
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
            if (Transform* child = t->GetChild(static_cast<int>(i)))
                stack.push_back(child);
    }
}
} // namespace

float ZAngleOf(const Quaternionf& q)
{
    Quaternionf r = q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
    return 2.0f * std::atan2(r.z, r.w);
}

Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode), m_Body(nullptr), m_FreezeJoints{nullptr, nullptr}, m_MovePositionPending(false),
      m_MoveRotationPending(false), m_MoveAngleTarget(0), m_SavedLinearDrag(0), m_SavedAngularVelocity(0), m_SavedAngularDrag(0),
      m_PreviousPoseValid(false), m_HasCustomCenterOfMass(false), m_CustomCenterOfMass(0, 0)
{
    Reset();
}

Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::Reset()
{
    Super::Reset();
    m_BodyType = kRigidbodyDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = IsNaN(m_Mass) ? 1.0f : ClampF(m_Mass, 0.0001f, 1000000.0f);
    m_LinearDrag = IsNaN(m_LinearDrag) ? 0.0f : ClampF(m_LinearDrag, 0.0f, 1000000.0f);
    m_AngularDrag = IsNaN(m_AngularDrag) ? 0.05f : ClampF(m_AngularDrag, 0.0f, 1000000.0f);
    m_GravityScale = IsNaN(m_GravityScale) ? 1.0f : ClampF(m_GravityScale, -1000000.0f, 1000000.0f);
    if (m_BodyType < 0 || m_BodyType > 3)
        m_BodyType = kRigidbodyDynamic;
    m_Constraints &= 7;
    if (m_Interpolate < 0 || m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_SleepingMode < 0 || m_SleepingMode > 2)
        m_SleepingMode = 1;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (transfer.IsOldVersion(3) || transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
    {
        bool isKinematic = false;
        transfer.Transfer(isKinematic, "m_IsKinematic");
        m_BodyType = isKinematic ? kRigidbodyKinematic : kRigidbodyDynamic;
    }
    else
        transfer.Transfer(m_BodyType, "m_BodyType", static_cast<TransferMetaFlags>(0x800000));
    TRANSFER(m_Simulated);
    TRANSFER(m_UseFullKinematicContacts);
    TRANSFER(m_UseAutoMass);
    transfer.Align();
    TRANSFER(m_Mass);
    TRANSFER(m_LinearDrag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_GravityScale);
    TRANSFER(m_Material);
    TRANSFER(m_Interpolate);
    TRANSFER(m_SleepingMode);
    TRANSFER(m_CollisionDetection);
    if (transfer.IsOldVersion(1))
    {
        bool fixedAngle = false;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        m_Constraints = fixedAngle ? kFreezeRotation2D : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", static_cast<TransferMetaFlags>(0xC00000));
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D);

void Rigidbody2D::RegisterClass() { RegisterPhysics2DType(MakeTypeRegistrationDesc<Rigidbody2D>("Rigidbody2D", "", 50, 0)); }

void RegisterRigidbody2DClass() { Rigidbody2D::RegisterClass(); }

Transform& Rigidbody2D::GetTransform() const { return *static_cast<Transform*>(GetGameObject().QueryTransform()); }

int Rigidbody2D::GetTransformDepth() const
{
    int depth = 0;
    for (Transform* t = GetTransform().GetParent(); t; t = t->GetParent())
        ++depth;
    return depth;
}

int Rigidbody2D::SolverKind(int bodyType)
{
    switch (bodyType)
    {
        case kRigidbodyDynamic: return kDynamicBody;
        case kRigidbodyKinematic: return kKinematicBody;
        default: return kStaticBody; // type 3 acts static
    }
}

void Rigidbody2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    CheckConsistency();
    if (GetGameObjectPtr() && GetGameObject().IsActive())
    {
        if (!m_Body)
            CreateBody();
        else
            ApplySettingsToBody();
    }
}

void Rigidbody2D::Deactivate(int deactivateOperation)
{
    DestroyBody();
    Super::Deactivate(deactivateOperation);
}

void Rigidbody2D::CleanupBeforeDestroy()
{
    DestroyBody();
    Super::CleanupBeforeDestroy();
}

void Rigidbody2D::CreateBody()
{
    PhysicsManager2D* manager = GetIPhysics2D();
    SolverWorld* world = manager ? manager->GetWorld() : nullptr;
    if (m_Body || !world || !m_Simulated || !GetGameObjectPtr() || !GetGameObject().IsActive())
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    BodyDefinition def;
    def.kind = SolverKind(m_BodyType);
    def.position = Vec2(position.x, position.y);
    def.angle = ZAngleOf(rotation);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.allowSleep = m_SleepingMode != 0;
    def.awake = m_SleepingMode != 2;
    def.fixedRotation = (m_Constraints & kFreezeRotation2D) != 0;
    def.continuous = m_CollisionDetection == 1;
    def.owner = this;
    m_Body = world->CreateBody(def);
    if (!m_Body)
        return;
    m_CurrentPose.position = Vector2f(position.x, position.y);
    m_CurrentPose.angle = def.angle;
    m_PreviousPose = m_CurrentPose;
    m_PreviousPoseValid = false;
    manager->AddRigidbody(*this);
    manager->SetRigidbodyTransformInterest(*this, true);
    RefreshColliders();
    m_Body->UpdateMassData();
    ApplyPositionConstraints();
    manager->RecreateJointsOf(*this);
}

void Rigidbody2D::RefreshColliders()
{
    if (!GetGameObjectPtr())
        return;
    ForCollidersBelow(GetTransform(), [](Collider2D& collider) {
        if (collider.GetEnabled() && collider.GetGameObject().IsActive())
            collider.Recreate();
    });
}

void Rigidbody2D::DestroyBody()
{
    if (!m_Body)
        return;
    PhysicsManager2D* manager = GetIPhysics2D();
    DestroyConstraintJoints();
    // The joint components on this body let go of their solver joints first.
    for (JointEdge* edge = m_Body->GetJointList(); edge;)
    {
        JointEdge* next = edge->next;
        if (Joint2D* component = static_cast<Joint2D*>(edge->joint->GetUserData()))
            component->OnBodyGoing();
        edge = next;
    }
    std::vector<Collider2D*> moved;
    if (GetGameObjectPtr())
        ForCollidersBelow(GetTransform(), [&](Collider2D& collider) {
            if (collider.GetAttachedRigidbody(false) == this)
            {
                collider.DestroyFixtures(false);
                moved.push_back(&collider);
            }
        });
    if (manager)
    {
        manager->RemoveRigidbody(*this);
        manager->SetRigidbodyTransformInterest(*this, false);
        if (manager->GetWorld())
            manager->GetWorld()->DestroyBody(m_Body);
    }
    m_Body = nullptr;
    for (Collider2D* collider : moved)
        if (collider->GetEnabled() && collider->GetGameObject().IsActive())
            collider->Recreate(this);
}

void Rigidbody2D::ApplySettingsToBody()
{
    if (!m_Body)
        return;
    m_Body->SetBodyKind(SolverKind(m_BodyType));
    m_Body->SetLinearDamping(m_LinearDrag);
    m_Body->SetAngularDamping(m_AngularDrag);
    m_Body->SetGravityScale(m_GravityScale);
    m_Body->SetAutoSleep(m_SleepingMode != 0);
    m_Body->SetContinuous(m_CollisionDetection == 1);
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation2D) != 0);
    m_Body->UpdateMassData();
    ApplyPositionConstraints();
}

void Rigidbody2D::DestroyConstraintJoints()
{
    PhysicsManager2D* manager = GetIPhysics2D();
    for (b2Joint*& joint : m_FreezeJoints)
    {
        if (joint && manager && manager->GetWorld())
            manager->GetWorld()->DestroyJoint(joint);
        joint = nullptr;
    }
}

void Rigidbody2D::ApplyPositionConstraints()
{
    DestroyConstraintJoints();
    PhysicsManager2D* manager = GetIPhysics2D();
    if (!m_Body || !manager || !manager->GetWorld() || m_Body->GetKind() != kDynamicBody)
        return;
    // A frozen axis is a wheel joint to the ground: motion only along the free axis.
    struct Axis
    {
        int bit;
        Vec2 axis;
    } axes[2] = {{kFreezePositionX2D, Vec2(0, 1)}, {kFreezePositionY2D, Vec2(1, 0)}};
    for (int i = 0; i < 2; ++i)
    {
        if (!(m_Constraints & axes[i].bit))
            continue;
        b2WheelJointDef def;
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.0f;
        def.enableMotor = false;
        InitializeWheelDefinition(def, manager->GetGroundBody(), m_Body, m_Body->GetWorldCenter(), axes[i].axis);
        def.collideConnected = true;
        m_FreezeJoints[i] = manager->GetWorld()->CreateJoint(&def);
    }
}

void Rigidbody2D::OnBodyMassUpdated(SolverBody*) {}

bool Rigidbody2D::RefuseOnStatic(const char* what) const
{
    if (m_BodyType != kRigidbodyStatic)
        return false;
    ErrorStringWithInstanceID(FormatString("Cannot use '%s' on a static body.", what).c_str(), GetInstanceID());
    return true;
}

void Rigidbody2D::SetBodyType(int type)
{
    if (type < 0 || type > 2 || type == m_BodyType)
        return;
    m_BodyType = type;
    if (m_Body)
    {
        m_Body->SetBodyKind(SolverKind(type));
        m_Body->UpdateMassData();
        ApplyPositionConstraints();
    }
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    if (simulated == m_Simulated)
        return;
    m_Simulated = simulated;
    if (simulated)
        CreateBody();
    else
        DestroyBody();
}

void Rigidbody2D::SetUseFullKinematicContacts(bool value)
{
    m_UseFullKinematicContacts = value;
    RefreshColliders();
}

void Rigidbody2D::SetUseAutoMass(bool value)
{
    m_UseAutoMass = value;
    if (m_Body)
        m_Body->UpdateMassData();
}

void Rigidbody2D::SetMass(float mass)
{
    if (IsNaN(mass))
        return;
    if (m_UseAutoMass)
    {
        ErrorStringWithInstanceID("Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
        return;
    }
    m_Mass = ClampF(mass, 0.0001f, 1000000.0f);
    if (m_Body)
        m_Body->UpdateMassData();
}

void Rigidbody2D::SetDrag(float drag)
{
    if (IsNaN(drag))
        return;
    m_LinearDrag = ClampF(drag, 0.0f, 1000000.0f);
    if (m_Body)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    if (IsNaN(drag))
        return;
    m_AngularDrag = ClampF(drag, 0.0f, 1000000.0f);
    if (m_Body)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    if (IsNaN(scale))
        return;
    m_GravityScale = ClampF(scale, -1000000.0f, 1000000.0f);
    if (m_Body)
    {
        m_Body->SetGravityScale(m_GravityScale);
        m_Body->WakeBody();
    }
}

void Rigidbody2D::SetMaterial(int32_t materialInstanceID)
{
    m_Material = PPtr<PhysicsMaterial2D>(materialInstanceID);
    if (GetGameObjectPtr())
        ForCollidersBelow(GetTransform(), [this](Collider2D& collider) {
            if (collider.GetAttachedRigidbody(false) == this)
                collider.RefreshMaterial();
        });
}

void Rigidbody2D::SetSleepMode(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    m_SleepingMode = mode;
    if (m_Body)
        m_Body->SetAutoSleep(mode != 0);
}

void Rigidbody2D::SetCollisionDetection(int mode)
{
    if (mode < 0 || mode > 1)
        return;
    m_CollisionDetection = mode;
    if (m_Body)
        m_Body->SetContinuous(mode == 1);
}

void Rigidbody2D::SetConstraints(int constraints)
{
    m_Constraints = constraints & 7;
    if (m_Body)
    {
        m_Body->SetFixedRotation((m_Constraints & kFreezeRotation2D) != 0);
        ApplyPositionConstraints();
    }
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (!m_Body || m_BodyType == kRigidbodyStatic)
        return Vector2f(0, 0);
    if (m_MovePositionPending)
        return m_SavedVelocity;
    Vec2 v = m_Body->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (IsNaN(velocity.x) || IsNaN(velocity.y) || RefuseOnStatic("velocity") || !m_Body)
        return;
    float vx = ClampF(velocity.x, -1000000.0f, 1000000.0f), vy = ClampF(velocity.y, -1000000.0f, 1000000.0f);
    if (m_MovePositionPending)
        m_SavedVelocity = Vector2f(vx, vy);
    else
        m_Body->SetLinearVelocity(Vec2(vx, vy));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (!m_Body || m_BodyType == kRigidbodyStatic)
        return 0.0f;
    if (m_MoveRotationPending)
        return m_SavedAngularVelocity * kRadToDeg;
    return m_Body->GetAngularVelocity() * kRadToDeg;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (IsNaN(degreesPerSecond) || RefuseOnStatic("angularVelocity") || !m_Body)
        return;
    float w = ClampF(degreesPerSecond, -1000000.0f, 1000000.0f) * kDegToRad;
    if (m_MoveRotationPending)
        m_SavedAngularVelocity = w;
    else
        m_Body->SetAngularVelocity(w);
}

Vector2f Rigidbody2D::GetPosition() const
{
    if (!m_Body)
    {
        Vector3f p = GetTransform().GetPosition();
        return Vector2f(p.x, p.y);
    }
    Vec2 p = m_Body->GetPosition();
    return Vector2f(p.x, p.y);
}

float Rigidbody2D::GetRotation() const
{
    if (!m_Body)
        return ZAngleOf(GetTransform().GetRotation()) * kRadToDeg;
    return m_Body->GetAngle() * kRadToDeg;
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (IsNaN(position.x) || IsNaN(position.y) || !m_Body)
        return;
    m_Body->SetPose(Vec2(position.x, position.y), m_Body->GetAngle());
    m_Body->WakeBody();
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (IsNaN(degrees) || !m_Body)
        return;
    m_Body->SetPose(m_Body->GetPosition(), degrees * kDegToRad);
    m_Body->WakeBody();
}

void Rigidbody2D::MovePosition(const Vector2f& position)
{
    if (IsNaN(position.x) || IsNaN(position.y) || RefuseOnStatic("MovePosition") || !m_Body)
        return;
    m_MoveTarget = position;
    m_MovePositionPending = true;
    m_Body->WakeBody();
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (IsNaN(degrees) || RefuseOnStatic("MoveRotation") || !m_Body)
        return;
    m_MoveAngleTarget = degrees * kDegToRad;
    m_MoveRotationPending = true;
    m_Body->WakeBody();
}

// Before a step: a pending move becomes the velocity that reaches its target in one step.
void Rigidbody2D::ApplyPendingMoves()
{
    if (!m_Body)
        return;
    TimeManager* time = GetTimeManagerPtr();
    float dt = time && time->GetFixedDeltaTime() > 0.0f ? time->GetFixedDeltaTime() : 0.02f;
    if (m_MovePositionPending)
    {
        Vec2 v = m_Body->GetLinearVelocity();
        m_SavedVelocity = Vector2f(v.x, v.y);
        m_SavedLinearDrag = m_Body->GetLinearDamping();
        Vec2 origin = m_Body->GetPosition();
        m_Body->SetLinearDamping(0.0f);
        m_Body->m_LinearVelocity = Vec2((m_MoveTarget.x - origin.x) / dt, (m_MoveTarget.y - origin.y) / dt);
    }
    if (m_MoveRotationPending)
    {
        m_SavedAngularVelocity = m_Body->GetAngularVelocity();
        m_SavedAngularDrag = m_Body->GetAngularDamping();
        m_Body->SetAngularDamping(0.0f);
        m_Body->m_AngularVelocity = (m_MoveAngleTarget - m_Body->GetAngle()) / dt;
    }
}

void Rigidbody2D::FinishPendingMoves()
{
    if (!m_Body)
    {
        m_MovePositionPending = m_MoveRotationPending = false;
        return;
    }
    if (m_MovePositionPending)
    {
        m_Body->m_LinearVelocity = Vec2(m_SavedVelocity.x, m_SavedVelocity.y);
        m_Body->SetLinearDamping(m_SavedLinearDrag);
        m_MovePositionPending = false;
    }
    if (m_MoveRotationPending)
    {
        m_Body->m_AngularVelocity = m_SavedAngularVelocity;
        m_Body->SetAngularDamping(m_SavedAngularDrag);
        m_MoveRotationPending = false;
    }
}

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (IsNaN(force.x) || IsNaN(force.y) || !m_Body)
        return;
    Vec2 f(ClampF(force.x, -1e30f, 1e30f), ClampF(force.y, -1e30f, 1e30f));
    if (mode == kForceMode2DImpulse)
        m_Body->ApplyLinearImpulse(f, m_Body->GetWorldCenter(), true);
    else
        m_Body->ApplyForceToCenter(f, true);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode)
{
    if (IsNaN(force.x) || IsNaN(force.y) || IsNaN(position.x) || IsNaN(position.y) || !m_Body)
        return;
    Vec2 f(force.x, force.y), p(position.x, position.y);
    if (mode == kForceMode2DImpulse)
        m_Body->ApplyLinearImpulse(f, p, true);
    else
        m_Body->ApplyForce(f, p, true);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (IsNaN(torque) || !m_Body)
        return;
    if (mode == kForceMode2DImpulse)
        m_Body->ApplyAngularImpulse(torque * kDegToRad, true);
    else
        m_Body->ApplyTorque(torque * kDegToRad, true);
}

bool Rigidbody2D::IsAwake() const { return m_Body && m_Body->IsAwake(); }

void Rigidbody2D::WakeUp()
{
    if (m_Body)
        m_Body->WakeBody();
}

void Rigidbody2D::Sleep()
{
    if (m_Body)
        m_Body->PutBodyToSleep();
}

float Rigidbody2D::GetInertia() const { return m_Body ? m_Body->GetInertia() : 0.0f; }

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (!m_Body || m_Body->GetKind() == kStaticBody)
        return Vector2f(0, 0);
    const Vec2 c = m_Body->GetLocalCenter();
    return Vector2f(c.x, c.y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (!m_Body || std::isnan(center.x) || std::isnan(center.y))
        return;
    m_CustomCenterOfMass = Vector2f(std::clamp(center.x, -kMaxFloat, kMaxFloat), std::clamp(center.y, -kMaxFloat, kMaxFloat));
    m_HasCustomCenterOfMass = true;
    m_Body->UpdateMassData();
}

bool Rigidbody2D::GetExplicitCenterOfMass(Vec2& center) const
{
    if (!m_HasCustomCenterOfMass)
        return false;
    center = Vec2(m_CustomCenterOfMass.x, m_CustomCenterOfMass.y);
    return true;
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (!m_Body)
        return GetPosition();
    Vec2 c = m_Body->GetWorldCenter();
    return Vector2f(c.x, c.y);
}

void Rigidbody2D::SyncTransformToBody()
{
    if (!m_Body)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    float angle = ZAngleOf(rotation);
    m_Body->SetPose(Vec2(position.x, position.y), angle);
    if (m_BodyType != kRigidbodyStatic)
        m_Body->WakeBody();
    m_CurrentPose.position = Vector2f(position.x, position.y);
    m_CurrentPose.angle = angle;
    m_PreviousPose = m_CurrentPose;
    m_PreviousPoseValid = false;
}
