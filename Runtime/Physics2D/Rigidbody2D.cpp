/*
 * Keeps a solver body in step with a component's settings, its transform and the colliders and
 * joints that hang on it. The stored settings outlive the body, which exists only while the game
 * object is active and a world is there; setters store first and pass the value on if there is a
 * body. Moves work by borrowing the velocity for a step: the real velocity waits in a saved field
 * and the damping is zero until the restore. Changes to pose, mass or type rebuild the freeze
 * joints, which are anchored at the centre of mass.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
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
namespace rigidbody2d_local
{
constexpr float kDegToRad = 0.017453292f;
} // namespace rigidbody2d_local

bool IsNaN(float v) { return std::isnan(v); }
namespace rigidbody2d_local
{
float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace rigidbody2d_local


// Walks the tree with its own stack, the root's colliders included. It does not stop at child
// bodies, so a visitor also gets colliders that belong to them and must filter where that matters,
// as SetMaterial does.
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

// q and -q are the same turn, so the sign is chosen to make w non-negative, which keeps the result
// within half a turn either way. For z = 0.7071 and w = -0.7071 it gives -90 degrees; without the
// flip it would be 270.
float ZAngleOf(const Quaternionf& q)
{
    Quaternionf r = q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
    return 2.0f * std::atan2(r.z, r.w);
}

// The list sets the run-time state, and Reset fills in the stored settings. No body is made here:
// that waits for AwakeAfterLoad.
Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode), m_Body(nullptr), m_FreezeJoints{nullptr, nullptr}, m_ParentBodyID(0), m_LinearMovePending(false),
      m_AngularMovePending(false), m_SavedVelocity(0, 0), m_SavedAngularVelocity(0), m_PreviousPoseValid(false),
      m_HasCustomCenterOfMass(false), m_CustomCenterOfMass(0, 0)
{
    Reset();
}

Rigidbody2D::~Rigidbody2D() = default;

// Touches only the stored settings, not an existing body, which learns of them through
// ApplySettingsToBody.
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

// Loaded values pass through here before they reach the solver. NaN is tested on its own because
// it fails both comparisons in ClampF and would come out unchanged. The lower bound on the mass
// keeps it above zero.
void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = IsNaN(m_Mass) ? 1.0f : rigidbody2d_local::ClampF(m_Mass, 0.0001f, 1000000.0f);
    m_LinearDrag = IsNaN(m_LinearDrag) ? 0.0f : rigidbody2d_local::ClampF(m_LinearDrag, 0.0f, 1000000.0f);
    m_AngularDrag = IsNaN(m_AngularDrag) ? 0.05f : rigidbody2d_local::ClampF(m_AngularDrag, 0.0f, 1000000.0f);
    m_GravityScale = IsNaN(m_GravityScale) ? 1.0f : rigidbody2d_local::ClampF(m_GravityScale, -1000000.0f, 1000000.0f);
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

// The order of the calls and the alignment after the three flags are the stored layout; a change
// to either needs a new version.
template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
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
    transfer.Transfer(m_Constraints, "m_Constraints", static_cast<TransferMetaFlags>(0xC00000));
    // Older forms: the fixed angle becomes the rotation freeze and the
    // kinematic flag the body type; without them the values stay as read.
    if (transfer.IsSafeRead())
    {
        // Version 1 data goes through both blocks, versions 2 and 3 only through the second. A
        // version 1 body with m_FixedAngle true and m_IsKinematic false ends as dynamic with its
        // rotation frozen.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool fixedAngle = false;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            if (transfer.DidReadLastProperty())
                m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation2D) : (m_Constraints & ~kFreezeRotation2D);
        }
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            bool isKinematic = false;
            transfer.Transfer(isKinematic, "m_IsKinematic");
            if (transfer.DidReadLastProperty())
                m_BodyType = isKinematic ? kRigidbodyKinematic : kRigidbodyDynamic;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D);

namespace
{
namespace rigidbody2d_local
{
void OnLayersChangedMessage(void* receiver, int, MessageData&) { static_cast<Rigidbody2D*>(receiver)->WakeUp(); }
} // namespace rigidbody2d_local
void OnAnimatorMoveBuiltinMessage(void* receiver, int, MessageData& data)
{
    if (data.data)
        static_cast<Rigidbody2D*>(receiver)->ApplyAnimatorMove(*reinterpret_cast<BuiltinRootMotionData*>(data.data));
}
} // namespace

void Rigidbody2D::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    messages.SetMessageCallback(TypeOf<Rigidbody2D>(), kLayersChanged, &rigidbody2d_local::OnLayersChangedMessage, nullptr);
    messages.SetMessageCallback(TypeOf<Rigidbody2D>(), kAnimatorMoveBuiltin, &OnAnimatorMoveBuiltinMessage,
                                kAnimatorMoveBuiltin.parameterType);
}

void Rigidbody2D::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Rigidbody2D>("Rigidbody2D", "", 50, 0);
    desc.initCallback = &Rigidbody2D::InitializeClass;
    RegisterPhysics2DType(desc);
}

void RegisterRigidbody2DClass() { Rigidbody2D::RegisterClass(); }

// Needs a game object. Methods that can run without one test GetGameObjectPtr() before they come
// here.
Transform& Rigidbody2D::GetTransform() const { return *static_cast<Transform*>(GetGameObject().QueryTransform()); }

// 0 for a root, 2 for a grandchild.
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

// Never zero or negative, because MovePosition and MoveRotation divide by it.
float Rigidbody2D::FixedStep() const
{
    TimeManager* time = GetTimeManagerPtr();
    return time && time->GetFixedDeltaTime() > 0.0f ? time->GetFixedDeltaTime() : 0.02f;
}

void Rigidbody2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Comes before CreateBody, which copies the settings into the body definition unchecked.
    CheckConsistency();
    // Remembered because CreateBody already recreates the colliders below; doing it again further
    // down would be wasted work.
    const bool created = GetGameObjectPtr() && GetGameObject().IsActive() && !m_Body;
    if (created)
        CreateBody();
    if (!m_Body)
        return;
    if ((mode & 7) == 0)
        ApplySettingsToBody(mode);
    // Added at run time: the colliders below move onto this body (a new
    // body took them as it was made) and the bodies below take it as their
    // parent.
    if ((mode & 4) != 0)
    {
        if (!created)
            RefreshColliders();
        ForNearestChildBodies(nullptr);
    }
    if (mode == kDefaultAwakeFromLoad || (mode & (4 | 16)) != 0)
    {
        SetMaterial(m_Material.GetInstanceID());
        RefreshColliderContacts();
        FindParentBody(nullptr);
    }
}

void Rigidbody2D::ApplySettingsToBody(AwakeFromLoadMode mode)
{
    m_Body->SetActive(m_Simulated);
    // Forced, since m_BodyType already holds the type and an unforced call would return before it
    // told the body.
    SetBodyType(m_BodyType, true);
    // SetMass refuses and logs under auto-mass, so that case asks the body for its mass directly.
    if (m_UseAutoMass)
        m_Body->UpdateMassData();
    else
        SetMass(m_Mass);
    // A pending move needs zero damping. The restore puts m_LinearDrag back, so a drag loaded
    // meanwhile is not lost.
    if (!m_LinearMovePending)
        m_Body->SetLinearDamping(m_LinearDrag);
    if (!m_AngularMovePending)
        m_Body->SetAngularDamping(m_AngularDrag);
    SetGravityScale(m_GravityScale);
    ResetPosesToBody();
    m_Body->SetContinuous(m_CollisionDetection == 1);
    SetSleepingMode(m_SleepingMode);
    if (m_SleepingMode == 0)
        m_Body->WakeBody();
    else if ((mode & kActivateAwakeFromLoad) != 0)
    {
        if (m_SleepingMode == 2)
            m_Body->PutBodyToSleep();
        else
            m_Body->WakeBody();
    }
}

void Rigidbody2D::Deactivate(int deactivateOperation)
{
    // The body goes while the component is still whole, as letting go of colliders and joints
    // needs the game object and its transform.
    DestroyBody(deactivateOperation);
    Super::Deactivate(deactivateOperation);
}

void Rigidbody2D::CleanupBeforeDestroy()
{
    DestroyBody(1);
    Super::CleanupBeforeDestroy();
}

// Does nothing when a body exists, so a repeated call is harmless. Without a world or an active
// game object it leaves m_Body null, which the other methods take as having no body.
void Rigidbody2D::CreateBody()
{
    PhysicsManager2D* manager = GetIPhysics2D();
    SolverWorld* world = manager ? manager->GetWorld() : nullptr;
    if (m_Body || !world || !GetGameObjectPtr() || !GetGameObject().IsActive())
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
    def.continuous = m_CollisionDetection == 1;
    def.fixedRotation = (m_Constraints & kFreezeRotation2D) != 0;
    def.active = m_Simulated;
    // A static body may always sleep and starts asleep; for the others the sleeping mode decides.
    // Mode 0 forbids sleep, 1 starts awake and 2 starts asleep.
    def.allowSleep = def.kind == kStaticBody || m_SleepingMode != 0;
    def.awake = def.kind != kStaticBody && m_SleepingMode != 2;
    def.owner = this;
    m_Body = world->CreateBody(def);
    if (!m_Body)
        return;
    m_Body->UpdateMassData();
    // ResetPosesToBody copies the current pose to the previous one, so the current one has to be
    // recorded first.
    RecordPose(Vector2f(position.x, position.y), def.angle);
    ResetPosesToBody();
    manager->AddRigidbody(*this);
    manager->RegisterRigidbodyTransform(*this);
    FindParentBody(nullptr);
    // The colliders look for a body to attach to, so m_Body must be set by now. Joints come last,
    // when the body has its shapes.
    RefreshColliders();
    manager->RecreateJointsOf(*this);
}

// Drops the pose history after a jump. While m_PreviousPoseValid is false, SyncTransformToBody
// takes each position write as a real move.
void Rigidbody2D::ResetPosesToBody()
{
    m_PreviousPose = m_CurrentPose;
    m_PreviousPoseValid = false;
}

// Covers all enabled, active colliders below, also those that end up on a child's body. Each one
// settles for itself which body it belongs to.
void Rigidbody2D::RefreshColliders()
{
    if (!GetGameObjectPtr())
        return;
    ForCollidersBelow(GetTransform(), [](Collider2D& collider) {
        if (collider.GetEnabled() && collider.GetGameObject().IsActive())
            collider.Recreate();
    });
}

// Each child branch's first body: the bodies whose parent may be this one.
void Rigidbody2D::ForNearestChildBodies(const Rigidbody2D* skip)
{
    if (!GetGameObjectPtr())
        return;
    std::vector<Transform*> stack;
    Transform& own = GetTransform();
    for (size_t i = 0; i < own.GetChildrenCount(); ++i)
        stack.push_back(own.GetChild(static_cast<int>(i)));
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        if (!t)
            continue;
        GameObject* go = t->GetGameObjectPtr();
        if (Rigidbody2D* body = go ? go->QueryComponent<Rigidbody2D>() : nullptr)
        {
            // The walk does not go deeper on this branch: bodies further down have this one as a
            // nearer parent.
            body->FindParentBody(skip);
            continue;
        }
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
            stack.push_back(t->GetChild(static_cast<int>(i)));
    }
}

// Climbs from the transform's parent to the first body that is not `skip`. A body about to go
// passes itself as `skip`, since its component can still be found on the game object.
void Rigidbody2D::FindParentBody(const Rigidbody2D* skip)
{
    m_ParentBodyID = 0;
    if (!GetGameObjectPtr() || SolverKind(m_BodyType) == kStaticBody)
        return;
    for (Transform* t = GetTransform().GetParent(); t; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Rigidbody2D* body = go->QueryComponent<Rigidbody2D>(); body && body != skip)
            {
                // Stored as an ID and looked up on each call of GetParentBody, so no pointer to
                // the parent is held. 0 means no parent.
                m_ParentBodyID = body->GetInstanceID();
                return;
            }
}

Rigidbody2D* Rigidbody2D::GetParentBody() const
{
    return m_ParentBodyID ? dynamic_pptr_cast<Rigidbody2D>(Object::IDToPointer(m_ParentBodyID)) : nullptr;
}

// Takes everything off the body before the body itself goes: child bodies find another parent,
// colliders move or drop their shapes, the freeze joints go, and the joint components are told.
// Only then may the world free the body. m_Body stays set until the end because the steps in
// between read it.
void Rigidbody2D::DestroyBody(int deactivateOperation)
{
    if (!m_Body)
        return;
    PhysicsManager2D* manager = GetIPhysics2D();
    // A destroyed game object takes the bodies below it along.
    if (deactivateOperation != 2)
        ForNearestChildBodies(this);
    // The colliders on this body move to an ancestor's body (or the ground)
    // or let go, telling what they touched unless everything goes at once.
    if (m_Body->GetFixtureCount() > 0)
    {
        std::vector<Collider2D*> attached;
        // Copied out first, because Recreate and DestroyShapes change the fixture list this is
        // read from.
        GetAttachedColliders(attached);
        const bool active = GetGameObjectPtr() && GetGameObject().IsActive();
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        const bool callbacks = deactivateOperation != 2 && settings && settings->GetCallbacksOnDisable();
        for (Collider2D* collider : attached)
        {
            // Passing `this` lets the collider pass over the body that is going. An inactive or
            // disabled collider has nowhere to move and only drops its shapes.
            if (active && collider->GetEnabled() && collider->GetGameObject().IsActive())
                collider->Recreate(this);
            else
                collider->DestroyShapes(callbacks);
        }
    }
    // The freeze joints belong to this component and hang on the body, so they go while it still
    // exists. This also nulls their pointers.
    UpdateConstraintJoints(true);
    // The joint components on this body let go of their solver joints.
    const bool destroyed = deactivateOperation == kDeactivateForComponentDestroy || deactivateOperation == kDeactivateForGameObjectDestroy;
    for (JointEdge* edge = m_Body->GetJointList(); edge;)
    {
        // Read before the call, which may destroy the joint and its edge with it.
        JointEdge* next = edge->next;
        if (Joint2D* component = static_cast<Joint2D*>(edge->joint->GetUserData()))
            component->OnBodyGoing(destroyed);
        edge = next;
    }
    if (manager)
    {
        if (manager->GetWorld())
            manager->GetWorld()->DestroyBody(m_Body);
        manager->RemoveRigidbody(*this);
        manager->UnregisterRigidbodyTransform(*this);
    }
    m_Body = nullptr;
    // Nothing is left to restore: the saved velocities belonged to the body that is gone.
    m_LinearMovePending = m_AngularMovePending = false;
}

// Throws away both freeze joints and makes them anew from m_Constraints, so it can be called after
// any change of type, pose or mass. Frozen rotation needs no joint, just a flag on the body. While
// the world is locked it changes nothing at all.
void Rigidbody2D::UpdateConstraintJoints(bool removeOnly)
{
    PhysicsManager2D* manager = GetIPhysics2D();
    SolverWorld* world = manager ? manager->GetWorld() : nullptr;
    if (!m_Body || !world || world->IsLocked())
        return;
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation2D) != 0);
    // A reference to the pointer, so that setting it to null clears the member and not a copy.
    for (b2Joint*& joint : m_FreezeJoints)
    {
        if (joint)
            world->DestroyJoint(joint);
        joint = nullptr;
    }
    if (removeOnly || SolverKind(m_BodyType) == kStaticBody)
        return;
    // A frozen axis is a wheel joint to the ground through the centre of
    // mass: the body moves only along the free axis.
    struct Axis
    {
        // The axis is the one that stays free, so it is the opposite of the frozen one. Freezing X
        // gives (0, 1) and the body slides along y only; with both bits set the two joints
        // together hold it in place.
        int bit;
        Vec2 axis;
    } axes[2] = {{kFreezePositionX2D, Vec2(0, 1)}, {kFreezePositionY2D, Vec2(1, 0)}};
    for (int i = 0; i < 2; ++i)
    {
        if (!(m_Constraints & axes[i].bit))
            continue;
        b2WheelJointDef def;
        // Anchored where the centre of mass is now. A body placed elsewhere afterwards would be
        // pulled back, which is why SyncTransformToBody calls this again after a new pose.
        InitializeWheelDefinition(def, manager->GetGroundBody(), m_Body, m_Body->GetWorldCenter(), axes[i].axis);
        // Without this the joint would switch off collisions between the body and colliders
        // attached to the ground body.
        def.collideConnected = true;
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        // A frequency of zero means no spring, so nothing draws the body back along its free axis.
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.7f;
        m_FreezeJoints[i] = world->CreateJoint(&def);
    }
}

// Every mass change moves the centre, so the freeze joints follow it.
void Rigidbody2D::OnBodyMassUpdated(SolverBody*) { UpdateConstraintJoints(false); }

// True means refused, with the reason logged. Callers test for NaN before it, so a bad number is
// dropped without a message.
bool Rigidbody2D::RefuseOnStatic(const char* what) const
{
    if (m_BodyType != kRigidbodyStatic)
        return false;
    VELMO_LOG_WITH_MODE(FormatString("Cannot use '%s' on a static body.", what).c_str(), kLogModeLog, GetInstanceID());
    return true;
}

// Appends to `out` and returns how many were added. A collider can own several fixtures, as a
// polygon in five pieces does, so owners are sorted and made unique. The order is by address and
// means nothing.
int Rigidbody2D::GetAttachedColliders(std::vector<Collider2D*>& out) const
{
    if (!m_Body || !m_Body->GetFixtureList())
        return 0;
    std::vector<Collider2D*> found;
    for (SolverFixture* f = m_Body->GetFixtureList(); f; f = f->GetNext())
        if (f->GetOwner())
            found.push_back(static_cast<Collider2D*>(f->GetOwner()));
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

void Rigidbody2D::InvalidateContacts()
{
    std::vector<Collider2D*> attached;
    GetAttachedColliders(attached);
    for (Collider2D* collider : attached)
        for (SolverFixture* fixture : collider->GetFixtures())
            fixture->Refilter();
}

void Rigidbody2D::RefreshColliderContacts()
{
    if (!m_Body)
        return;
    std::vector<Collider2D*> attached;
    GetAttachedColliders(attached);
    for (Collider2D* collider : attached)
    {
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || collider->GetFixtures().empty())
            continue;
        collider->RefreshFilters();
        // A static body does not move, so waking it alone would not get its contacts looked at
        // again. The bodies touching it are woken instead.
        if (m_Body->GetKind() == kStaticBody)
            for (ContactEdge* edge = m_Body->GetContactList(); edge; edge = edge->next)
                edge->other->WakeBody();
    }
    if (!attached.empty())
        m_Body->WakeBody();
}

// Without a body the type is only stored. With one, everything that depends on the kind is redone:
// contacts, collider shapes, pose history, pending moves, freeze joints and the parent.
void Rigidbody2D::SetBodyType(int type, bool force)
{
    if (type < 0 || type > 3)
        return;
    const int old = m_BodyType;
    m_BodyType = type;
    if ((type == old && !force) || !m_Body)
        return;
    InvalidateContacts();
    std::vector<Collider2D*> attached;
    GetAttachedColliders(attached);
    // m_BodyType already holds the new type while the colliders are recreated; the body's own kind
    // follows after them.
    for (Collider2D* collider : attached)
        collider->Recreate();
    m_Body->SetBodyKind(SolverKind(type));
    if (SolverKind(type) == kStaticBody)
    {
        // A static body keeps no motion. Speed left from before would come back if the type were
        // changed again.
        m_Body->m_LinearVelocity = Vec2();
        m_Body->m_AngularVelocity = 0.0f;
    }
    ResetPosesToBody();
    FinishPendingMoves();
    UpdateConstraintJoints(false);
    RefreshColliderContacts();
    FindParentBody(nullptr);
}

// With `resetPoses` the body takes the transform's pose before it becomes active, so it does not
// start from where it was when simulation stopped.
void Rigidbody2D::SetSimulated(bool simulated, bool resetPoses)
{
    m_Simulated = simulated;
    if (!m_Body)
        return;
    if (simulated && resetPoses)
    {
        FinishPendingMoves();
        Vector3f position;
        Quaternionf rotation;
        GetTransform().GetPositionAndRotation(position, rotation);
        RecordPose(Vector2f(position.x, position.y), ZAngleOf(rotation));
        ResetPosesToBody();
        m_Body->SetPose(Vec2(position.x, position.y), m_CurrentPose.angle);
    }
    m_Body->SetActive(simulated);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool value)
{
    // Stored before the colliders are recreated, so that they are built under the new setting.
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
    // Under auto-mass the value is refused and m_Mass stays as it was. Otherwise it is clamped, so
    // 0 becomes 0.0001, and the body works out its mass data again.
    if (m_UseAutoMass)
    {
        VELMO_LOG_WITH_MODE("Mass cannot be set on the rigid-body when it is using auto-mass.", kLogModeLog, GetInstanceID());
        return;
    }
    m_Mass = rigidbody2d_local::ClampF(mass, 0.0001f, 1000000.0f);
    if (m_Body)
        m_Body->UpdateMassData();
}

// A pending move runs undamped; the drag comes back with the move's end.
void Rigidbody2D::SetDrag(float drag)
{
    if (IsNaN(drag))
        return;
    m_LinearDrag = rigidbody2d_local::ClampF(drag, 0.0f, 1000000.0f);
    if (m_Body && !m_LinearMovePending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    if (IsNaN(drag))
        return;
    m_AngularDrag = rigidbody2d_local::ClampF(drag, 0.0f, 1000000.0f);
    if (m_Body && !m_AngularMovePending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    if (IsNaN(scale))
        return;
    m_GravityScale = rigidbody2d_local::ClampF(scale, -1000000.0f, 1000000.0f);
    // A value that is as good as unchanged returns here, so setting the same scale every frame
    // does not keep a body awake. A change to 0 does not wake it either.
    if (!m_Body || std::fabs(m_Body->GetGravityScale() - m_GravityScale) <= 0.000001f)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    if (m_GravityScale != 0.0f)
        m_Body->WakeBody();
}

void Rigidbody2D::SetMaterial(int32_t materialInstanceID)
{
    m_Material = PPtr<PhysicsMaterial2D>(materialInstanceID);
    if (GetGameObjectPtr())
        ForCollidersBelow(GetTransform(), [this](Collider2D& collider) {
            // Colliders that belong to a body further down take their material from there and are
            // left alone.
            if (collider.GetAttachedRigidbody(false) == this)
                collider.RefreshMaterial();
        });
}

void Rigidbody2D::SetSleepingMode(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    m_SleepingMode = mode;
    if (!m_Body)
        return;
    m_Body->SetAutoSleep(mode != 0); // clearing it wakes the body (a static one sleeps)
    if (mode != 2)
    {
        // The flag is left from an earlier mode 2 and would otherwise outlast the change.
        m_Body->m_Flags &= ~kBodyStartAsleep;
        return;
    }
    m_Body->SetStartAsleep();
    const Vec2 v = m_Body->GetLinearVelocity();
    // Only a body that is practically at rest is put to sleep. The linear test is on the squared
    // speed, the angular one on the speed itself.
    if (Dot(v, v) < kEpsilon && std::fabs(m_Body->GetAngularVelocity()) < kEpsilon)
        m_Body->PutBodyToSleep();
}

void Rigidbody2D::SetCollisionDetection(int mode)
{
    if (mode < 0 || mode > 1)
        return;
    m_CollisionDetection = mode;
    if (m_Body)
        m_Body->SetContinuous(mode == 1);
}

// The three low bits are the freezes for x, y and rotation; others are cut off. The joints are
// rebuilt at once, or left alone if the world is locked.
void Rigidbody2D::SetConstraints(int constraints)
{
    m_Constraints = constraints & 7;
    UpdateConstraintJoints(false);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (!m_Body || m_BodyType == kRigidbodyStatic)
        return Vector2f(0, 0);
    // During a move the body's own velocity only serves to reach the target, so the saved one is
    // returned. A body at rest that is moved by 1 unit still reports 0, not 50.
    if (m_LinearMovePending)
        return m_SavedVelocity;
    Vec2 v = m_Body->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (IsNaN(velocity.x) || IsNaN(velocity.y) || RefuseOnStatic("velocity") || !m_Body)
        return;
    float vx = rigidbody2d_local::ClampF(velocity.x, -1000000.0f, 1000000.0f), vy = rigidbody2d_local::ClampF(velocity.y, -1000000.0f, 1000000.0f);
    // During a move the new velocity waits for the move's step to end.
    if (m_LinearMovePending)
        m_SavedVelocity = Vector2f(vx, vy);
    else
        m_Body->SetLinearVelocity(Vec2(vx, vy));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (!m_Body || m_BodyType == kRigidbodyStatic)
        return 0.0f;
    // The saved value is in radians per second, like the body's, and is turned to degrees only on
    // the way out.
    if (m_AngularMovePending)
        return m_SavedAngularVelocity * kRadToDeg;
    return m_Body->GetAngularVelocity() * kRadToDeg;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (IsNaN(degreesPerSecond) || RefuseOnStatic("angularVelocity") || !m_Body)
        return;
    float w = rigidbody2d_local::ClampF(degreesPerSecond, -1000000.0f, 1000000.0f) * rigidbody2d_local::kDegToRad;
    // The saved value is set even when rotation is frozen; RestoreAngularAfterMove tests the flag
    // again before it uses it.
    if (m_AngularMovePending)
        m_SavedAngularVelocity = w;
    else if (!(m_Body->GetFlags() & kBodyFixedRotation))
        m_Body->SetAngularVelocity(w);
}

Vector2f Rigidbody2D::GetPosition() const
{
    if (!m_Body)
    {
        Vector3f p = GetTransform().GetPosition();
        return Vector2f(p.x, p.y);
    }
    // Transform writes that have not reached the body yet are brought over first, otherwise the
    // position would be out of date.
    if (PhysicsManager2D* manager = GetIPhysics2D())
        manager->SyncTransformsIfAutoSync();
    Vec2 p = m_Body->GetPosition();
    return Vector2f(p.x, p.y);
}

// With a body the angle is not wrapped: after SetRotation(720) it reads 720. Without one it comes
// from the transform and lies between -180 and 180.
float Rigidbody2D::GetRotation() const
{
    if (!m_Body)
        return ZAngleOf(GetTransform().GetRotation()) * kRadToDeg;
    return m_Body->GetAngle() * kRadToDeg;
}

// Places the body at once, with no velocity and nothing in between. MovePosition is the one that
// travels there over the next step.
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
    m_Body->SetPose(m_Body->GetPosition(), rigidbody2d_local::ClampF(degrees, -1000000.0f, 1000000.0f) * rigidbody2d_local::kDegToRad);
    m_Body->WakeBody();
    // A pending turn was aimed from the old angle, so it ends here and the saved velocity and the
    // drag come back.
    RestoreAngularAfterMove();
    m_PreviousPoseValid = false;
}

// Gives the body just the velocity that brings it to the target in one fixed step: from x = 2 to x
// = 3 with a step of 0.02 it is 50 units per second. The saved velocity comes back through
// RestoreLinearAfterMove.
void Rigidbody2D::MovePosition(const Vector2f& position)
{
    if (IsNaN(position.x) || IsNaN(position.y) || RefuseOnStatic("MovePosition") || !m_Body)
        return;
    if (PhysicsManager2D* manager = GetIPhysics2D())
        manager->SyncTransformsIfAutoSync();
    // Tested again because the sync works on the physics state and this member may have changed in
    // it.
    if (!m_Body)
        return;
    // The first move of a step keeps the velocity the body had before it.
    if (!m_LinearMovePending)
    {
        const Vec2 v = m_Body->GetLinearVelocity();
        m_SavedVelocity = Vector2f(v.x, v.y);
    }
    const Vec2 origin = m_Body->GetPosition();
    const float dt = FixedStep();
    m_Body->SetLinearVelocity(Vec2((position.x - origin.x) / dt, (position.y - origin.y) / dt));
    // Damping would slow the body during the step and it would stop short of the target.
    m_Body->SetLinearDamping(0.0f);
    m_LinearMovePending = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (IsNaN(degrees) || RefuseOnStatic("MoveRotation") || !m_Body)
        return;
    if (PhysicsManager2D* manager = GetIPhysics2D())
        manager->SyncTransformsIfAutoSync();
    if (!m_Body)
        return;
    // The short way round: 10 to 350 degrees turns by -20.
    const float d = rigidbody2d_local::ClampF(degrees, -1000000.0f, 1000000.0f) * rigidbody2d_local::kDegToRad - m_Body->GetAngle();
    // Sine and cosine do not care about full turns, so atan2 returns the same angle within half a
    // turn. The example above is 340 degrees in and -20 out, which at a step of 0.02 means -1000
    // degrees per second.
    const float turn = std::atan2(std::sin(d), std::cos(d));
    if (!m_AngularMovePending)
        m_SavedAngularVelocity = m_Body->GetAngularVelocity();
    // A frozen or static body gets no speed, but the move still counts as pending so that its
    // damping is restored later.
    if (m_Body->GetKind() != kStaticBody && !(m_Body->GetFlags() & kBodyFixedRotation))
        m_Body->SetAngularVelocity(turn / FixedStep());
    m_Body->SetAngularDamping(0.0f);
    m_AngularMovePending = true;
}

// Does nothing unless a move is pending, so it can be called freely. The flag is cleared even
// without a body. The damping comes from m_LinearDrag, which includes a drag set during the move.
void Rigidbody2D::RestoreLinearAfterMove()
{
    if (!m_LinearMovePending)
        return;
    m_LinearMovePending = false;
    if (!m_Body)
        return;
    m_Body->SetLinearVelocity(Vec2(m_SavedVelocity.x, m_SavedVelocity.y));
    m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::RestoreAngularAfterMove()
{
    if (!m_AngularMovePending)
        return;
    m_AngularMovePending = false;
    if (!m_Body)
        return;
    if (!(m_Body->GetFlags() & kBodyFixedRotation))
        m_Body->SetAngularVelocity(m_SavedAngularVelocity);
    m_Body->SetAngularDamping(m_AngularDrag);
}

// Forces act on dynamic bodies only and are ignored on others without a message. An impulse
// changes the velocity at once, while a force acts over the coming step. The clamp turns an
// infinite input into a finite one.
void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (IsNaN(force.x) || IsNaN(force.y) || !m_Body || m_BodyType != kRigidbodyDynamic)
        return;
    Vec2 f(rigidbody2d_local::ClampF(force.x, -1e30f, 1e30f), rigidbody2d_local::ClampF(force.y, -1e30f, 1e30f));
    if (mode == kForceMode2DImpulse)
        m_Body->ApplyLinearImpulse(f, m_Body->GetWorldCenter(), true);
    else
        m_Body->ApplyForceToCenter(f, true);
}

// Away from the centre of mass the push also turns the body; AddForce acts at the centre and does
// not.
void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode)
{
    if (IsNaN(force.x) || IsNaN(force.y) || IsNaN(position.x) || IsNaN(position.y) || !m_Body || m_BodyType != kRigidbodyDynamic)
        return;
    Vec2 f(force.x, force.y), p(position.x, position.y);
    if (mode == kForceMode2DImpulse)
        m_Body->ApplyLinearImpulse(f, p, true);
    else
        m_Body->ApplyForce(f, p, true);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (IsNaN(torque) || !m_Body || m_BodyType != kRigidbodyDynamic)
        return;
    if (mode == kForceMode2DImpulse)
        m_Body->ApplyAngularImpulse(torque, true);
    else
        m_Body->ApplyTorque(torque, true);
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

// In the body's own frame; GetWorldCenterOfMass gives the same point in the world.
Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (!m_Body || m_Body->GetKind() == kStaticBody)
        return Vector2f(0, 0);
    const Vec2 c = m_Body->GetLocalCenter();
    return Vector2f(c.x, c.y);
}

// The centre is stored before the mass update, so GetExplicitCenterOfMass already offers it when
// the body works out its mass. Infinite values become the largest finite float.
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
    // GetPosition then reads the transform, so the object's position stands in for the centre.
    if (!m_Body)
        return GetPosition();
    Vec2 c = m_Body->GetWorldCenter();
    return Vector2f(c.x, c.y);
}

// Applies one frame of root motion. A kinematic body is placed directly, while a dynamic one gets
// a velocity and a turn so that it still collides on the way. `handled` is tested first and set
// last, so a record is applied once.
void Rigidbody2D::ApplyAnimatorMove(BuiltinRootMotionData& record)
{
    if (!m_Body || m_BodyType == kRigidbodyStatic || record.handled)
        return;
    Transform& transform = GetTransform();
    if (m_BodyType == kRigidbodyKinematic)
    {
        const Vec2 origin = m_Body->GetPosition();
        m_Body->SetPose(Vec2(origin.x + record.deltaPosition.x, origin.y + record.deltaPosition.y), ZAngleOf(record.rotation));
    }
    else
    {
        const float w = record.gravityWeight;
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        if (m_GravityScale > 0.0f && settings)
        {
            // The animation stands in for the share of gravity it replaces.
            const float k = m_GravityScale * m_Mass * -(1.0f - w);
            // With gravity scale 1, mass 2 and weight 0.25, k is -1.5. Gravity of -9.81 then gives
            // a force of 14.715 upwards against the 19.62 of gravity, leaving the quarter the
            // weight asks for.
            AddForce(Vector2f(settings->GetGravity().x * k, settings->GetGravity().y * k), kForceMode2DForce);
        }
        TimeManager* time = GetTimeManagerPtr();
        // Turns the frame's movement into a velocity. Without a time manager it is 0 and the
        // animation adds no speed.
        const float inverseDelta = time ? time->GetInverseDeltaTime() : 0.0f;
        const Quaternionf r = transform.GetRotation();
        const Quaternionf toLocal = Inverse(r);
        const Vector2f current = GetVelocity();
        const Vector3f animation = RotateVectorByQuat(toLocal, record.deltaPosition * inverseDelta);
        const Vector3f body = RotateVectorByQuat(toLocal, Vector3f(current.x, current.y, 0.0f));
        // In the object's own axes x and z come from the animation alone. Only y is blended:
        // weight 1 keeps the body's own fall or jump, weight 0 takes the animation's.
        const Vector3f local(animation.x, w * body.y + (1.0f - w) * animation.y, animation.z);
        const Vector3f world = RotateVectorByQuat(r, local);
        // A pending move owns the body's velocity for now, so the new one waits with the saved
        // value as in SetVelocity.
        if (m_LinearMovePending)
            m_SavedVelocity = Vector2f(world.x, world.y);
        else
            m_Body->SetLinearVelocity(Vec2(world.x, world.y));
        MoveRotation(ZAngleOf(record.rotation) * kRadToDeg);
    }
    m_Body->WakeBody();
    record.handled = true;
}

// Also stores the pose as the last one known from the transform, which SyncTransformToBody
// compares later writes with. The previous pose is left to the caller.
void Rigidbody2D::RecordPose(const Vector2f& position, float angle)
{
    m_CurrentPose.position = position;
    m_CurrentPose.angle = angle;
    m_LastTransformPose = m_CurrentPose;
}

// Before a step: a transform moved by a script carries its body along.
void Rigidbody2D::SyncTransformToBody(const TransformChange& change)
{
    if (!m_Body)
        return;
    // What animation wrote moves a moving body but keeps its pose history,
    // its pending moves and its joints: the animation drives it every frame.
    const bool animated = change.animated && m_Body->GetKind() != kStaticBody;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    bool positionCounts = change.position;
    // An interpolating body's transform sits between poses: a write that
    // barely differs from the last known pose is that pose read back.
    if (change.position && m_PreviousPoseValid && m_Interpolate == kInterpolate)
        positionCounts = std::fabs(position.x - m_LastTransformPose.position.x) > 0.0001f ||
                         std::fabs(position.y - m_LastTransformPose.position.y) > 0.0001f;
    bool moved = false;
    if (change.position || change.rotation)
    {
        // Updated even if the write turns out to be a pose read back, so the next comparison
        // starts from what the transform holds now.
        m_LastTransformPose.position = Vector2f(position.x, position.y);
        m_LastTransformPose.angle = ZAngleOf(rotation);
        if (change.rotation || positionCounts)
        {
            // Only the part that was written comes from the transform. The other comes from the
            // body, since an interpolating transform may lag behind it.
            const Vec2 target = change.position ? Vec2(position.x, position.y) : m_Body->GetPosition();
            const float angle = change.rotation ? m_LastTransformPose.angle : m_Body->GetAngle();
            m_Body->SetPose(target, angle);
            if (m_BodyType != kRigidbodyStatic)
                m_Body->WakeBody();
            RefreshColliderContacts();
            // The freeze joints are anchored at the old centre of mass and would pull the body
            // back.
            UpdateConstraintJoints(false);
            moved = true;
        }
    }
    if (animated)
        return;
    if (moved)
    {
        m_CurrentPose.position = Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
        m_CurrentPose.angle = m_Body->GetAngle();
        ResetPosesToBody();
        // A written position replaces the target of a pending move, so that move ends; a pending
        // turn goes on unless the rotation was written too.
        if (change.position)
            RestoreLinearAfterMove();
        if (change.rotation)
            RestoreAngularAfterMove();
    }
    // Scale alone is enough here: it leaves the pose as it is, but the joints are still made
    // again.
    if (change.position || change.rotation || change.scale)
        RecreateAttachedJoints();
}

// Takes the transform's full pose without asking what changed, and wakes the body. Unlike
// SyncTransformToBody it leaves contacts, freeze joints, pending moves and the previous pose
// alone.
void Rigidbody2D::FollowTransform()
{
    if (!m_Body)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    const float angle = ZAngleOf(rotation);
    m_Body->SetPose(Vec2(position.x, position.y), angle);
    m_Body->WakeBody();
    RecordPose(Vector2f(position.x, position.y), angle);
}

// Brings the body back to the origin at angle 0 and stops it, since a velocity that led to a bad
// pose would spoil the next one too. The joints are then made again for the new place.
void Rigidbody2D::ResetInvalidPose()
{
    if (!m_Body)
        return;
    m_Body->SetPose(Vec2(), 0.0f);
    if (m_Body->GetKind() != kStaticBody)
    {
        m_Body->m_LinearVelocity = Vec2();
        if (!(m_Body->GetFlags() & kBodyFixedRotation))
            m_Body->m_AngularVelocity = 0.0f;
    }
    RecreateAttachedJoints();
}

void Rigidbody2D::RecreateAttachedJoints()
{
    if (!m_Body)
        return;
    // Collected first: re-creating a joint re-links the body's joint list.
    std::vector<Joint2D*> joints;
    // Joints without a component in their user data are passed over; there is nothing to ask for a
    // new one.
    for (JointEdge* edge = m_Body->GetJointList(); edge; edge = edge->next)
        if (Joint2D* component = static_cast<Joint2D*>(edge->joint->GetUserData()))
            joints.push_back(component);
    for (Joint2D* joint : joints)
        joint->ReCreateJoint(false);
}
