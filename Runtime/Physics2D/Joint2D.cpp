/*
 * Turns the stored settings of 2D joint components into solver joints and keeps the two in step.
 * ReCreateJoint drops the old solver joint, makes both bodies exist, then calls CreateJoint, where
 * each concrete class fills a solver definition and passes it to CreateSolverJoint, which picks
 * the bodies and stores the result in m_Joint. Setters write the field first and then either
 * adjust the live joint or rebuild it. Two pieces of state steer a rebuild: m_AnchorsConfigured
 * decides whether automatic anchors, angles, distances and offsets are derived again, and the
 * remembered reference angle keeps a joint's zero angle across a rebuild that does not discard it.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

using namespace physics2d;

namespace
{
// Angles are stored in degrees and the solver takes radians, so this factor is applied where a
// value crosses over: 180 becomes about 3.14159.
constexpr float kDegToRad = 0.017453292f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
const TransferMetaFlags kMetaHide = static_cast<TransferMetaFlags>(1);

// NaN becomes the lower bound, since it fails both comparisons and would otherwise pass through.
// Infinities end at the nearer bound: with the range 0 to 1, NaN gives 0 and +infinity gives 1.
float ClampJ(float v, float lo, float hi) { return std::isnan(v) ? lo : (v < lo ? lo : (v > hi ? hi : v)); }
bool FiniteAnchor(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Maps a body-local point to world space by rotating it and then adding the body's position. For a
// body at (2, 1) turned by 90 degrees (c = 0, s = 1), the local point (1, 0) becomes (2, 2).
Vec2 ThroughBody(const SolverBody* body, const Vec2& local)
{
    // Without a body the point is taken to be in world space already.
    if (!body)
        return local;
    const Pose2D& pose = body->GetPose();
    return Vec2(pose.p.x + pose.q.c * local.x - pose.q.s * local.y, pose.p.y + pose.q.s * local.x + pose.q.c * local.y);
}

// The speed keeps its sign, which gives the motor's direction, while the force is a magnitude: a
// force of -5 or NaN becomes 0.
void ClampMotor(JointMotor2D& motor)
{
    motor.m_MotorSpeed = ClampJ(motor.m_MotorSpeed, -1000000.0f, 1000000.0f);
    motor.m_MaximumMotorForce = ClampJ(motor.m_MaximumMotorForce, 0.0f, 1000000.0f);
}
} // namespace

template<class TransferFunction>
void JointMotor2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_MotorSpeed);
    TRANSFER(m_MaximumMotorForce);
}

// The two angles are stored as given, in either order; HingeJoint2D sorts them when it hands them
// to the solver.
template<class TransferFunction>
void JointAngleLimits2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_LowerAngle);
    TRANSFER(m_UpperAngle);
}

template<class TransferFunction>
void JointTranslationLimits2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_LowerTranslation);
    TRANSFER(m_UpperTranslation);
}

// The suspension's own values travel as one nested block inside WheelJoint2D's data, so a change
// of order here changes the stored form of the wheel joint too.
template<class TransferFunction>
void JointSuspension2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
    TRANSFER(m_Angle);
}

// Other units write and read the joint settings on their own (the stored forms).
INSTANTIATE_TEMPLATE_TRANSFER(JointMotor2D);
INSTANTIATE_TEMPLATE_TRANSFER(JointAngleLimits2D);
INSTANTIATE_TEMPLATE_TRANSFER(JointTranslationLimits2D);
INSTANTIATE_TEMPLATE_TRANSFER(JointSuspension2D);

// ---- Joint2D ------------------------------------------------------------------------

TypeRecord Joint2D::s_TypeRecord;

// Infinite limits mean a joint that does not break; CreateSolverJoint links a joint for break
// checks only when one of the limits is finite.
Joint2D::Joint2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_EnableCollision(false), m_BreakForce(kInfinity), m_BreakTorque(kInfinity), m_AnchorsConfigured(false),
      m_PreviousConnectedBody(0), m_Joint(nullptr)
{
}

Joint2D::~Joint2D()
{
    // The manager and the solver joint were let go in CleanupBeforeDestroy on
    // the main thread; the memory itself may go on the batch-delete thread,
    // which must not touch the manager's joint list or the world.
}

// Sets fields back to their defaults and leaves a live solver joint as it is; the new values reach
// the solver at the next rebuild. The previous connected id is cleared together with the
// reference, so the two still agree.
void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_PreviousConnectedBody = 0;
    m_EnableCollision = false;
    m_BreakForce = kInfinity;
    m_BreakTorque = kInfinity;
}

// The negated comparison catches NaN as well as zero and negative values: -5 and NaN both become
// 0, while infinity stays and keeps the joint unbreakable.
void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(m_BreakForce > 0.0f))
        m_BreakForce = 0.0f;
    if (!(m_BreakTorque > 0.0f))
        m_BreakTorque = 0.0f;
}

// The derived classes set no version of their own here: the version set in this function is the
// one their upgrade steps for older data test against.
template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // Types without a connected body still transfer both fields, merely with a different flag, so
    // the layout of the data is the same for every joint type.
    const TransferMetaFlags connected = SupportsConnectedBody() ? static_cast<TransferMetaFlags>(0) : kMetaHide;
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connected);
    // Padding after a bool puts the next field back on an aligned position. Reading and writing
    // run the same function, so the Align calls have to stay where they are for stored data to
    // line up.
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connected);
    transfer.Transfer(m_BreakForce, "m_BreakForce", kMetaHide);
    transfer.Transfer(m_BreakTorque, "m_BreakTorque", kMetaHide);
}

// Decides from the mode bits how much work a load needs. Mode 0, or a mode with bit 4, rebuilds
// the solver joint; another mode leaves it in place. Bit 16 pushes the current field values to the
// live joint first. Mode 16 alone therefore refreshes without a rebuild.
void Joint2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    const int bits = static_cast<int>(mode);
    if (bits & 16)
        RefreshAnimatedProperties();
    if (bits != 0 && !(bits & 4))
    {
        // Recording the id even without a rebuild gives the next load the right value to compare
        // with.
        m_PreviousConnectedBody = m_ConnectedRigidBody.GetInstanceID();
        return;
    }
    // Cleared here because DestroyJoint returns before clearing it when there is no solver joint,
    // and the automatic values must be derived again after a load.
    m_AnchorsConfigured = false;
    // A changed connected body discards the remembered reference angle, as the old angle was
    // measured against another body. With the same body the joint keeps its zero angle.
    ReCreateJoint(m_ConnectedRigidBody.GetInstanceID() != m_PreviousConnectedBody);
    m_PreviousConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    if (bits == 0)
    {
        // Runs after the rebuild, so both bodies refresh their colliders with the new joint
        // already in place.
        if (Rigidbody2D* own = GetOwnRigidbody())
            own->RefreshColliders();
        if (Rigidbody2D* other = GetConnectedBody())
            other->RefreshColliders();
    }
}

// Destroying the component or its game object discards the reference angle. Any other deactivation
// remembers it, so that switching the object off and on again does not move the joint's zero
// angle.
void Joint2D::Deactivate(int deactivateOperation)
{
    m_AnchorsConfigured = false;
    DestroyJoint(deactivateOperation == kDeactivateForComponentDestroy || deactivateOperation == kDeactivateForGameObjectDestroy);
    Super::Deactivate(deactivateOperation);
}

// Runs on the main thread before the memory goes. The solver joint carries this object in its
// userData and the manager's lists refer to it, so both ties are cut here, ahead of the base
// class's own cleanup.
void Joint2D::CleanupBeforeDestroy()
{
    DestroyJoint(true);
    if (PhysicsManager2D* manager = GetIPhysics2D())
    {
        // Taken out of the break list as well as the joint list: CreateSolverJoint may have linked
        // it there.
        manager->UnlinkBreakJoint(*this);
        manager->RemoveJoint(*this);
    }
    Super::CleanupBeforeDestroy();
}

// Enters the manager's list and then builds the solver joint. Passing false keeps a reference
// angle remembered from an earlier deactivation.
void Joint2D::AddToManager()
{
    if (PhysicsManager2D* manager = GetIPhysics2D())
        manager->AddJoint(*this);
    ReCreateJoint(false);
}

// Drops the solver joint but remembers its reference angle. The entry in the manager's joint list
// is taken out in CleanupBeforeDestroy.
void Joint2D::RemoveFromManager() { DestroyJoint(false); }

// Replaces the solver joint with one built from the present fields. `discard` says whether the
// remembered reference angle goes too: true for a new connected body, false for a mere change of
// settings.
void Joint2D::ReCreateJoint(bool discard)
{
    DestroyJoint(discard);
    // A locked world kept the solver joint; replacing it would orphan it.
    if (m_Joint)
        return;
    // An inactive object or a disabled component ends up with no solver joint; the fields keep
    // their values for the next activation.
    if (!GetGameObjectPtr() || !GetGameObject().IsActive() || !GetEnabled())
        return;
    // Making a body makes the joints that wait for it, this one included:
    // both bodies come first, so this joint is made once and its anchors
    // are placed on the connected body itself.
    OwnBody();
    // Creating either body may already have made this joint, which is why m_Joint is tested again
    // before CreateJoint; a second creation would lose the pointer to the first joint.
    ConnectedBody();
    if (!m_Joint)
        CreateJoint();
}

// The base version does not use `discard`. The hinge, fixed and slider joints override this
// method, handle the reference angle there and then call it.
void Joint2D::DestroyJoint(bool discard)
{
    if (!m_Joint)
        return;
    // Inside a step the world refuses; the joint stays as it was, flag included.
    PhysicsManager2D* manager = GetIPhysics2D();
    // A caller must therefore test m_Joint afterwards instead of assuming that the joint has gone,
    // as ReCreateJoint does.
    if (manager && manager->GetWorld() && manager->GetWorld()->IsLocked())
        return;
    // With the joint gone, the next creation is free to derive its automatic values afresh.
    m_AnchorsConfigured = false;
    if (manager && manager->GetWorld())
        manager->GetWorld()->DestroyJoint(m_Joint);
    // Cleared even when there is no manager or world to ask, so that the pointer is not used
    // again.
    m_Joint = nullptr;
}

Rigidbody2D* Joint2D::GetOwnRigidbody() const { return GetGameObjectPtr() ? GetGameObject().QueryComponent<Rigidbody2D>() : nullptr; }

// The reference is held as an id and resolved on each call. The result is null for id 0, for an
// object that cannot be found and for one of another type.
Rigidbody2D* Joint2D::GetConnectedBody() const
{
    return dynamic_pptr_cast<Rigidbody2D>(Object::IDToPointer(m_ConnectedRigidBody.GetInstanceID()));
}

// Creates the body on demand, so a joint can be built before its rigidbody has made one. Null
// means there is no rigidbody, or that it still has no body after the attempt.
SolverBody* Joint2D::OwnBody() const
{
    Rigidbody2D* own = GetOwnRigidbody();
    if (!own)
        return nullptr;
    if (!own->GetBody())
        own->CreateBody();
    return own->GetBody();
}

// Falls back to the ground body, which is how a joint without a connected rigidbody is fixed to
// the world. Null is left for the case without a manager or a ground body.
SolverBody* Joint2D::ConnectedBody() const
{
    if (Rigidbody2D* other = GetConnectedBody())
    {
        if (!other->GetBody())
            other->CreateBody();
        if (other->GetBody())
            return other->GetBody();
    }
    PhysicsManager2D* manager = GetIPhysics2D();
    return manager ? manager->GetGroundBody() : nullptr;
}

// Separates "no connected body" from "connected body not available". Id 0 passes and leads to the
// ground body; a set id whose object is missing or inactive fails, because ConnectedBody would
// otherwise quietly tie the joint to the ground.
bool Joint2D::CanCreate() const
{
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
        return false;
    if (m_ConnectedRigidBody.GetInstanceID() != 0)
    {
        Rigidbody2D* other = GetConnectedBody();
        if (!other || !other->GetGameObjectPtr() || !other->GetGameObject().IsActive())
            return false;
    }
    return true;
}

// The last step of every CreateJoint. The caller has filled in the values particular to its joint
// type; this adds the bodies, the collision flag and the back pointer. On any early return m_Joint
// keeps the value it had.
void Joint2D::CreateSolverJoint(JointDefinition& definition)
{
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
        return;
    PhysicsManager2D* manager = GetIPhysics2D();
    SolverBody* own = OwnBody();
    SolverBody* other = ConnectedBody();
    if (!manager || !manager->GetWorld() || !own || !other)
        return;
    // Reached when the connected rigidbody is the joint's own: a joint needs two different bodies,
    // so this warns and creates nothing.
    if (own == other)
    {
        WarningStringWithInstanceID(FormatString("Cannot create 2D joint on '%s' as it connects to itself.\n", GetGameObject().GetName()).c_str(),
                                    GetInstanceID());
        return;
    }
    // A swapped type has its own body as B. Its definition must then carry the own anchor in
    // localAnchorB, as TargetJoint2D's does.
    definition.bodyA = UsesSwappedBodies() ? other : own;
    definition.bodyB = UsesSwappedBodies() ? own : other;
    definition.collideConnected = m_EnableCollision;
    // Leads from the solver joint back to this component, so the component must destroy the joint
    // before it dies.
    definition.userData = this;
    m_Joint = manager->GetWorld()->CreateJoint(&definition);
    // A sleeping body would not react to the new constraint until something else woke it.
    own->WakeBody();
    other->WakeBody();
    // Removing any earlier link first lets one pass cover both outcomes: a joint with two infinite
    // limits ends up unlinked, and one with a finite limit is linked once.
    manager->UnlinkBreakJoint(*this);
    if (std::isfinite(m_BreakForce) || std::isfinite(m_BreakTorque))
        manager->LinkBreakJoint(*this);
    // Outside play mode the flag stays false, so each creation there derives the automatic values
    // from the current poses.
    m_AnchorsConfigured = PlayerLoopIsInPlayMode();
}

// Null is allowed and stores id 0, which joins the own body to the ground. Types that do not
// support a connected body warn and keep their state.
void Joint2D::SetConnectedBody(Rigidbody2D* body)
{
    if (!SupportsConnectedBody())
    {
        WarningStringWithInstanceID(FormatString("The connected body for the '%s' type cannot be set.", GetType()->className).c_str(), GetInstanceID());
        return;
    }
    m_ConnectedRigidBody = PPtr<Rigidbody2D>(body ? body->GetInstanceID() : 0);
    // Kept equal to the new id so that a later load does not take this change for a second one and
    // discard the reference angle again.
    m_PreviousConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    // Pending transform changes have to reach the bodies first, because the rebuild derives
    // anchors and the reference angle from the bodies' poses.
    if (PhysicsManager2D* manager = GetIPhysics2D())
        manager->SyncTransformsIfAutoSync();
    // True discards the remembered angle, so the present angle between the new pair of bodies
    // becomes the joint's zero.
    ReCreateJoint(true);
}

// The flag goes into the solver joint through its definition, so a change needs a rebuild. The
// reference angle is kept, as the bodies stay the same.
void Joint2D::SetEnableCollision(bool enable)
{
    if (!SupportsConnectedBody())
    {
        WarningStringWithInstanceID(FormatString("The enable collision flag for the '%s' type cannot be changed.", GetType()->className).c_str(),
                                    GetInstanceID());
        return;
    }
    m_EnableCollision = enable;
    ReCreateJoint(false);
}

// NaN is ignored and the previous limit stays; infinity is accepted and means that force does not
// break the joint.
void Joint2D::SetBreakForce(float force)
{
    if (std::isnan(force))
        return;
    m_BreakForce = force;
}

void Joint2D::SetBreakTorque(float torque)
{
    if (std::isnan(torque))
        return;
    m_BreakTorque = torque;
}

// ---- AnchoredJoint2D ------------------------------------------------------------------

TypeRecord AnchoredJoint2D::s_TypeRecord;

AnchoredJoint2D::AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0, 0), m_ConnectedAnchor(0, 0), m_AutoConfigureConnectedAnchor(true), m_ReferenceAngleRemembered(false),
      m_RememberedReferenceAngle(0.0f)
{
}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0, 0);
    m_ConnectedAnchor = Vector2f(0, 0);
    m_AutoConfigureConnectedAnchor = true;
}

// One bad component resets the whole vector: (3, NaN) becomes (0, 0), not (3, 0).
void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!FiniteAnchor(m_Anchor))
        m_Anchor = Vector2f(0, 0);
    if (!FiniteAnchor(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0, 0);
}

// Adds the anchors to the base data; the steps for older data below run after the fields have been
// read, so they override what was read.
template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AutoConfigureConnectedAnchor);
    transfer.Align();
    TRANSFER(m_Anchor);
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", static_cast<TransferMetaFlags>(0x800000));
    // For data of version 3 or lower the automatic mode is switched off, so the stored connected
    // anchor is used as it is instead of being overwritten at creation.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureConnectedAnchor = false;
}

// Anchors are part of the solver definition, so a live joint is rebuilt, with its reference angle
// kept. Without a live joint the value waits in the field for the next creation. An anchor that is
// not finite is ignored.
void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    if (!FiniteAnchor(anchor))
        return;
    m_Anchor = anchor;
    if (m_Joint)
        ReCreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    if (!FiniteAnchor(anchor))
        return;
    m_ConnectedAnchor = anchor;
    if (m_Joint)
        ReCreateJoint(false);
}

// Switching it on with a live joint derives the connected anchor at once from where the bodies are
// now; switching it off keeps the last value in the field.
void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    if (m_Joint)
        ReCreateJoint(false);
}

// Gives both anchors in body space. Solver bodies carry no scale, so the stored anchors are
// multiplied by the transform's scale: (1, 0) at scale 2 becomes (2, 0). In automatic mode the
// connected anchor is derived so that both anchors meet at one world point, and m_ConnectedAnchor
// is overwritten. The game object is used without a test, so callers run CanCreate first.
void AnchoredJoint2D::ComputeLocalAnchors(Vec2& anchorA, Vec2& anchorB)
{
    const Vector3f ownScale = GetGameObject().QueryComponent<Transform>()->GetLossyScale();
    anchorA = Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    Rigidbody2D* other = GetConnectedBody();
    const Vector3f otherScale = other ? other->GetTransform().GetLossyScale() : Vector3f(1, 1, 1);
    // Stored anchors are used in manual mode, and also when the automatic ones have already been
    // placed.
    if (!m_AutoConfigureConnectedAnchor || m_AnchorsConfigured)
    {
        anchorB = Vec2(m_ConnectedAnchor.x * otherScale.x, m_ConnectedAnchor.y * otherScale.y);
        return;
    }
    const Vec2 world = ThroughBody(OwnBody(), anchorA);
    if (other && other->GetBody())
    {
        const Pose2D& pose = other->GetBody()->GetPose();
        // The inverse of ThroughBody: subtract the position, then rotate backwards. With the other
        // body at (2, 1) turned by 90 degrees, the world point (2, 2) gives d = (0, 1) and the
        // local anchor (1, 0).
        const Vec2 d(world.x - pose.p.x, world.y - pose.p.y);
        anchorB = Vec2(pose.q.c * d.x + pose.q.s * d.y, pose.q.c * d.y - pose.q.s * d.x);
        // The field holds the anchor without scale, so the scale is divided out again: a solver
        // anchor of (1, 0) at scale 2 is stored as (0.5, 0), and the manual branch above turns it
        // back into (1, 0).
        m_ConnectedAnchor = Vector2f(anchorB.x / otherScale.x, anchorB.y / otherScale.y);
    }
    else
    {
        // Without a connected body the anchor is a world position, used unchanged for the ground
        // body.
        anchorB = world;
        m_ConnectedAnchor = Vector2f(world.x, world.y);
    }
}

// Measures in world space, so both anchors go through their bodies first; with no connected body
// anchorB already is a world point. Anchors at (0, 0) and (3, 4) give 5.
float AnchoredJoint2D::GetAnchorDistance(const Vec2& anchorA, const Vec2& anchorB) const
{
    const Vec2 a = ThroughBody(OwnBody(), anchorA);
    Rigidbody2D* other = GetConnectedBody();
    const Vec2 b = other && other->GetBody() ? ThroughBody(other->GetBody(), anchorB) : anchorB;
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The relative angle, in radians, that the solver counts as zero. With the connected body at 90
// degrees and the own body at 30 it is 60 degrees, about 1.05. A remembered angle wins, so a
// rebuild in mid-swing does not shift the limits.
float AnchoredJoint2D::ReferenceAngle() const
{
    if (m_ReferenceAngleRemembered)
        return m_RememberedReferenceAngle;
    SolverBody* own = OwnBody();
    SolverBody* other = ConnectedBody();
    return (other ? other->GetAngle() : 0.0f) - (own ? own->GetAngle() : 0.0f);
}

// Called before the solver joint is destroyed, while `current` can still be read from it. With
// discard false and no live joint nothing changes, so an angle remembered earlier survives
// repeated calls.
void AnchoredJoint2D::RememberReferenceAngle(bool discard, float current)
{
    if (discard)
        m_ReferenceAngleRemembered = false;
    else if (m_Joint)
    {
        m_ReferenceAngleRemembered = true;
        m_RememberedReferenceAngle = current;
    }
}

// ---- HingeJoint2D -----------------------------------------------------------------------

TypeRecord HingeJoint2D::s_TypeRecord;

HingeJoint2D::HingeJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_UseMotor(false), m_UseLimits(false) {}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

// Each limit is clamped by itself and their order is left alone; CreateJoint and SetLimits sort
// them for the solver.
void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor(m_Motor);
    m_AngleLimits.m_LowerAngle = ClampJ(m_AngleLimits.m_LowerAngle, -1000000.0f, 1000000.0f);
    m_AngleLimits.m_UpperAngle = ClampJ(m_AngleLimits.m_UpperAngle, -1000000.0f, 1000000.0f);
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_UseMotor);
    transfer.Align();
    TRANSFER(m_Motor);
    TRANSFER(m_UseLimits);
    transfer.Align();
    TRANSFER(m_AngleLimits);
}

// Angles and motor speed go from degrees to radians; the maximum motor force is passed on as a
// torque.
void HingeJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2RevoluteJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    def.referenceAngle = ReferenceAngle();
    def.enableLimit = m_UseLimits;
    // The solver needs lower <= upper, while the fields may hold them in either order: 90 and -90
    // reach it as -90 to 90 degrees.
    def.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad;
    def.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegToRad;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    CreateSolverJoint(def);
}

// The angle has to be read before the base call, which frees the solver joint and clears m_Joint.
void HingeJoint2D::DestroyJoint(bool discard)
{
    RememberReferenceAngle(discard, m_Joint ? static_cast<b2RevoluteJoint*>(m_Joint)->m_ReferenceAngle : 0.0f);
    Super::DestroyJoint(discard);
}

// The solver can switch its motor while the joint lives, so no rebuild is needed and the joint's
// state is kept.
void HingeJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableMotor(use);
}

// Giving a motor also switches it on. Callers that only want to update the values must restore the
// flag afterwards, as RefreshAnimatedProperties does.
void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    ClampMotor(m_Motor);
    m_UseMotor = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegToRad);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableLimit(use);
}

// Switches the limits on as well. The fields keep the order they were given in, and only the
// values passed to the solver are sorted.
void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampJ(limits.m_LowerAngle, -1000000.0f, 1000000.0f);
    m_AngleLimits.m_UpperAngle = ClampJ(limits.m_UpperAngle, -1000000.0f, 1000000.0f);
    m_UseLimits = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        joint->EnableLimit(true);
        joint->SetLimits(std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad,
                         std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad);
    }
}

// ---- FixedJoint2D -------------------------------------------------------------------------

TypeRecord FixedJoint2D::s_TypeRecord;

FixedJoint2D::FixedJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_DampingRatio(0), m_Frequency(0) {}

void FixedJoint2D::Reset()
{
    Super::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

// A damping ratio is a fraction of critical damping, so it is held between 0 and 1. A frequency of
// 0 is allowed and gives a rigid weld without a spring.
void FixedJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_DampingRatio = ClampJ(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJ(m_Frequency, 0.0f, 1000000.0f);
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
}

// The reference angle makes the weld hold the bodies at their present relative angle, or at the
// remembered one after a rebuild, instead of turning them to match.
void FixedJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2WeldJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    def.referenceAngle = ReferenceAngle();
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateSolverJoint(def);
}

// As for the hinge, the angle is taken from the live weld before the base call destroys it.
void FixedJoint2D::DestroyJoint(bool discard)
{
    RememberReferenceAngle(discard, m_Joint ? static_cast<b2WeldJoint*>(m_Joint)->m_ReferenceAngle : 0.0f);
    Super::DestroyJoint(discard);
}

// ---- SliderJoint2D --------------------------------------------------------------------------

TypeRecord SliderJoint2D::s_TypeRecord;

SliderJoint2D::SliderJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Angle(0), m_UseMotor(false), m_UseLimits(false), m_AutoConfigureAngle(true)
{
}

// Differs from its base in switching the automatic connected anchor off, which has to follow
// Super::Reset as that switches it on. An automatic connected anchor falls on the own anchor, and
// CreateJoint would then find no direction between the two.
void SliderJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

// The upper limit is raised to the lower one, not swapped with it: 5 and 2 become 5 and 5. The
// lower limit must be clamped first, since the upper one is compared with the result.
void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Angle = ClampJ(m_Angle, -1000000.0f, 1000000.0f);
    ClampMotor(m_Motor);
    m_TranslationLimits.m_LowerTranslation = ClampJ(m_TranslationLimits.m_LowerTranslation, -1000000.0f, 1000000.0f);
    m_TranslationLimits.m_UpperTranslation =
        std::max(m_TranslationLimits.m_LowerTranslation, ClampJ(m_TranslationLimits.m_UpperTranslation, -1000000.0f, 1000000.0f));
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AutoConfigureAngle);
    transfer.Align();
    TRANSFER(m_Angle);
    TRANSFER(m_UseMotor);
    transfer.Align();
    TRANSFER(m_Motor);
    TRANSFER(m_UseLimits);
    transfer.Align();
    TRANSFER(m_TranslationLimits);
    // An angle from data of version 1 or lower is shifted by a quarter turn: a stored 90 is loaded
    // as 0.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_Angle -= 90.0f;
    else if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
    {
        // Keeps the angle that was just read; with the automatic mode on, the next creation would
        // overwrite it.
        m_AutoConfigureAngle = false;
        // Scales the stored speed, so that 180 is loaded as about 3.14. CreateJoint passes this
        // speed to the solver without a further conversion.
        m_Motor.m_MotorSpeed *= kDegToRad;
    }
}

// Anchors come first, because the automatic angle is measured between them.
void SliderJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2PrismaticJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    if (m_AutoConfigureAngle && !m_AnchorsConfigured)
    {
        const Vec2 a = ThroughBody(OwnBody(), def.localAnchorA);
        Rigidbody2D* other = GetConnectedBody();
        const Vec2 b = other && other->GetBody() ? ThroughBody(other->GetBody(), def.localAnchorB) : def.localAnchorB;
        const float dx = b.x - a.x, dy = b.y - a.y;
        // The direction from the own anchor to the connected one, in degrees: anchors at (0, 0)
        // and (0, 3) give 90. Coinciding anchors have no direction and give 0.
        m_Angle = (dx == 0.0f && dy == 0.0f) ? 0.0f : ClampJ(std::atan2(dy, dx) * 57.29578f, -1000000.0f, 1000000.0f);
    }
    const float theta = m_Angle * kDegToRad;
    // A unit vector: 0 degrees gives (1, 0) and 90 degrees gives (0, 1) up to rounding.
    def.localAxisA = Vec2(std::cos(theta), std::sin(theta));
    def.referenceAngle = ReferenceAngle();
    def.enableLimit = m_UseLimits;
    def.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    // A linear speed along the axis, so unlike the hinge's it is not converted from degrees.
    def.motorSpeed = m_Motor.m_MotorSpeed;
    CreateSolverJoint(def);
}

// Reads the reference angle from the live joint before the base call clears m_Joint.
void SliderJoint2D::DestroyJoint(bool discard)
{
    RememberReferenceAngle(discard, m_Joint ? static_cast<b2PrismaticJoint*>(m_Joint)->m_ReferenceAngle : 0.0f);
    Super::DestroyJoint(discard);
}

void SliderJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableLimit(use);
}

// Switches the motor on like the hinge's method, but passes a linear speed and a force, with no
// conversion.
void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    ClampMotor(m_Motor);
    m_UseMotor = true;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed);
        joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
    }
}

// Follows the rule of CheckConsistency: an upper limit below the lower one is raised to it, so the
// pair can go to the solver without sorting.
void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits.m_LowerTranslation = ClampJ(limits.m_LowerTranslation, -1000000.0f, 1000000.0f);
    m_TranslationLimits.m_UpperTranslation =
        std::max(m_TranslationLimits.m_LowerTranslation, ClampJ(limits.m_UpperTranslation, -1000000.0f, 1000000.0f));
    m_UseLimits = true;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableLimit(true);
        joint->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    }
}

// ---- SpringJoint2D ---------------------------------------------------------------------------

TypeRecord SpringJoint2D::s_TypeRecord;

SpringJoint2D::SpringJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_Distance(1), m_DampingRatio(0), m_Frequency(1), m_AutoConfigureDistance(true)
{
}

// The automatic connected anchor is switched off after the base call. It would fall on the own
// anchor, and the automatic distance would then come out as the minimum of 0.005.
void SpringJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

// The lower bound of 0.005 keeps the length above zero, where a distance joint has no usable
// direction between its anchors.
void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampJ(m_Distance, 0.005f, 1000000.0f);
    m_DampingRatio = ClampJ(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJ(m_Frequency, 0.0f, 1000000.0f);
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AutoConfigureDistance);
    transfer.Align();
    TRANSFER(m_Distance);
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
    // Older data keeps the distance it stored; with the automatic mode on, creation would replace
    // it by the measured one.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

// The automatic distance is the one between the anchors at creation, so the spring starts at rest.
// It is measured after ComputeLocalAnchors, which may have moved the connected anchor, and is
// written back to the field.
void SpringJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    if (m_AutoConfigureDistance && !m_AnchorsConfigured)
        m_Distance = ClampJ(GetAnchorDistance(def.localAnchorA, def.localAnchorB), 0.005f, 1000000.0f);
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateSolverJoint(def);
}

// NaN is refused before the clamp, which would turn it into the minimum of 0.005. A live joint
// gets the new length directly, so its anchors are not derived again.
void SpringJoint2D::SetDistance(float distance)
{
    if (std::isnan(distance))
        return;
    m_Distance = ClampJ(distance, 0.005f, 1000000.0f);
    if (m_Joint)
        static_cast<b2DistanceJoint*>(m_Joint)->m_Length = m_Distance;
}

// Same pattern as SetDistance: NaN leaves the old ratio, and 1.5 is stored as 1.
void SpringJoint2D::SetDampingRatio(float ratio)
{
    if (std::isnan(ratio))
        return;
    m_DampingRatio = ClampJ(ratio, 0.0f, 1.0f);
    if (m_Joint)
        static_cast<b2DistanceJoint*>(m_Joint)->m_DampingRatio = m_DampingRatio;
}

// A frequency of 0 is accepted and makes the distance joint rigid instead of springy.
void SpringJoint2D::SetFrequency(float frequency)
{
    if (std::isnan(frequency))
        return;
    m_Frequency = ClampJ(frequency, 0.0f, 1000000.0f);
    if (m_Joint)
        static_cast<b2DistanceJoint*>(m_Joint)->m_FrequencyHz = m_Frequency;
}

// ---- WheelJoint2D ------------------------------------------------------------------------------

TypeRecord WheelJoint2D::s_TypeRecord;

WheelJoint2D::WheelJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_UseMotor(false) {}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_Motor = JointMotor2D();
    m_UseMotor = false;
}

// The suspension is clamped field by field here, as JointSuspension2D has no check of its own in
// this code.
void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Suspension.m_DampingRatio = ClampJ(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJ(m_Suspension.m_Frequency, 0.0f, 1000000.0f);
    m_Suspension.m_Angle = ClampJ(m_Suspension.m_Angle, -1000000.0f, 1000000.0f);
    ClampMotor(m_Motor);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Suspension);
    TRANSFER(m_UseMotor);
    transfer.Align();
    TRANSFER(m_Motor);
}

// Unlike the other anchored joints it needs a connected rigidbody: with id 0 no joint is made,
// instead of one tied to the ground.
void WheelJoint2D::CreateJoint()
{
    if (!CanCreate() || m_ConnectedRigidBody.GetInstanceID() == 0)
        return;
    b2WheelJointDef def;
    const Vector3f ownScale = GetGameObject().QueryComponent<Transform>()->GetLossyScale();
    Rigidbody2D* other = GetConnectedBody();
    const Vector3f otherScale = other ? other->GetTransform().GetLossyScale() : Vector3f(1, 1, 1);
    def.localAnchorA = Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    def.localAnchorB = Vec2(m_ConnectedAnchor.x * otherScale.x, m_ConnectedAnchor.y * otherScale.y);
    // Degrees to radians by way of a fraction of a full turn: 90 / 360 * 2 * pi is about 1.57,
    // which gives the axis (0, 1), a suspension that moves along the body's own y.
    const float theta = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    def.localAxisA = Vec2(std::cos(theta), std::sin(theta));
    def.enableMotor = m_UseMotor;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // The wheel's motor turns the body, so its speed is in degrees in the field and in radians at
    // the solver, as with the hinge.
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegToRad;
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    CreateSolverJoint(def);
}

void WheelJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint)
        static_cast<b2WheelJoint*>(m_Joint)->EnableMotor(use);
}

// Giving a motor switches it on, both in the field and on the live joint.
void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    m_UseMotor = true;
    if (b2WheelJoint* joint = static_cast<b2WheelJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegToRad);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

// ---- FrictionJoint2D ------------------------------------------------------------------------------

TypeRecord FrictionJoint2D::s_TypeRecord;

FrictionJoint2D::FrictionJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_MaxForce(1), m_MaxTorque(1) {}

void FrictionJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

// Zero is a valid maximum and leaves that part of the friction without effect.
void FrictionJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxForce = ClampJ(m_MaxForce, 0.0f, 1000000.0f);
    m_MaxTorque = ClampJ(m_MaxTorque, 0.0f, 1000000.0f);
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_MaxForce);
    TRANSFER(m_MaxTorque);
}

// Sets only upper bounds for force and torque. There is no target angle or position, so no
// reference angle is needed.
void FrictionJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    b2FrictionJointDef def;
    ComputeLocalAnchors(def.localAnchorA, def.localAnchorB);
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    CreateSolverJoint(def);
}

// NaN keeps the old value, since the clamp would turn it into 0 and silently switch the friction
// force off. The live joint takes the change without a rebuild.
void FrictionJoint2D::SetMaxForce(float force)
{
    if (std::isnan(force))
        return;
    m_MaxForce = ClampJ(force, 0.0f, 1000000.0f);
    if (m_Joint)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    if (std::isnan(torque))
        return;
    m_MaxTorque = ClampJ(torque, 0.0f, 1000000.0f);
    if (m_Joint)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

// ---- RelativeJoint2D -------------------------------------------------------------------------------

TypeRecord RelativeJoint2D::s_TypeRecord;

// Has no anchors, so it derives from Joint2D directly; the offset between the bodies takes their
// place.
RelativeJoint2D::RelativeJoint2D(MemLabelId label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_MaxForce(10000), m_MaxTorque(10000), m_CorrectionScale(0.3f), m_LinearOffset(0, 0), m_AngularOffset(0),
      m_AutoConfigureOffset(true)
{
}

void RelativeJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f(0, 0);
    m_AngularOffset = 0.0f;
}

// The offsets are only made finite and not limited in size, while the forces and the correction
// scale have fixed ranges.
void RelativeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxForce = ClampJ(m_MaxForce, 0.0f, 1000000.0f);
    m_MaxTorque = ClampJ(m_MaxTorque, 0.0f, 1000000.0f);
    m_CorrectionScale = ClampJ(m_CorrectionScale, 0.0f, 1.0f);
    if (!FiniteAnchor(m_LinearOffset))
        m_LinearOffset = Vector2f(0, 0);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_MaxForce);
    TRANSFER(m_MaxTorque);
    TRANSFER(m_CorrectionScale);
    TRANSFER(m_AutoConfigureOffset);
    transfer.Align();
    TRANSFER(m_LinearOffset);
    TRANSFER(m_AngularOffset);
}

// Holds the connected body at an offset in the own body's frame. In automatic mode that offset is
// measured from the present poses, so creating the joint moves nothing.
void RelativeJoint2D::CreateJoint()
{
    if (!CanCreate())
        return;
    SolverBody* own = OwnBody();
    SolverBody* other = ConnectedBody();
    if (m_AutoConfigureOffset && !m_AnchorsConfigured && own && other)
    {
        // The field holds degrees on every path; the solver takes radians.
        const Pose2D& p = own->GetPose();
        const Vec2 q = other->GetPosition();
        // Rotates the distance between the bodies back into the own body's frame. With the own
        // body at (2, 1) turned by 90 degrees and the other at (2, 4), the world distance (0, 3)
        // becomes the offset (3, 0).
        m_LinearOffset = Vector2f(p.q.c * (q.x - p.p.x) + p.q.s * (q.y - p.p.y), p.q.c * (q.y - p.p.y) - p.q.s * (q.x - p.p.x));
        m_AngularOffset = (other->GetAngle() - own->GetAngle()) * 57.29578f;
    }
    b2MotorJointDef def;
    def.linearOffset = Vec2(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = m_AngularOffset * kDegToRad;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    // The share of the position error that the solver corrects in a step, hence the range of 0 to
    // 1 kept in CheckConsistency.
    def.correctionFactor = m_CorrectionScale;
    CreateSolverJoint(def);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    if (std::isnan(force))
        return;
    m_MaxForce = ClampJ(force, 0.0f, 1000000.0f);
    if (m_Joint)
        static_cast<b2MotorJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

// The live joint takes the new offset without a rebuild; a vector that is not finite is ignored as
// a whole.
void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    if (!FiniteAnchor(offset))
        return;
    m_LinearOffset = offset;
    if (m_Joint)
        static_cast<b2MotorJoint*>(m_Joint)->SetLinearOffset(Vec2(offset.x, offset.y));
}

// ---- TargetJoint2D ----------------------------------------------------------------------------------

TypeRecord TargetJoint2D::s_TypeRecord;

TargetJoint2D::TargetJoint2D(MemLabelId label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0, 0), m_Target(0, 0), m_MaxForce(10000), m_DampingRatio(1), m_Frequency(5), m_AutoConfigureTarget(true)
{
}

void TargetJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0, 0);
    m_Target = Vector2f(0, 0);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

// Gives a reset joint its own position as target, so that it does not pull towards the origin that
// Reset has put there. Without a transform the target stays as it is.
void TargetJoint2D::ResetFromSiblings()
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (!transform)
        return;
    const Vector3f p = transform->GetPosition();
    m_Target = Vector2f(p.x, p.y);
}

// Besides the ranges, this forces the two fields that the type does not offer: no connected body,
// and collision enabled.
void TargetJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!FiniteAnchor(m_Anchor))
        m_Anchor = Vector2f(0, 0);
    if (!FiniteAnchor(m_Target))
        m_Target = Vector2f(0, 0);
    m_MaxForce = ClampJ(m_MaxForce, 0.0f, 1000000.0f);
    m_DampingRatio = ClampJ(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJ(m_Frequency, 0.0f, 1000000.0f);
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Anchor);
    TRANSFER(m_Target);
    TRANSFER(m_AutoConfigureTarget);
    transfer.Align();
    TRANSFER(m_MaxForce);
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
}

// Pulls one body towards a world point. It tests the game object itself instead of calling
// CanCreate, because the connected body is cleared below and its state does not matter.
void TargetJoint2D::CreateJoint()
{
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    // The automatic target is the object's present position, so the joint starts without a pull
    // when the anchor is at the centre.
    if (m_AutoConfigureTarget && !m_AnchorsConfigured)
    {
        const Vector3f p = transform->GetPosition();
        m_Target = Vector2f(p.x, p.y);
    }
    const Vector3f scale = transform->GetLossyScale();
    MouseJointDefinition def;
    def.target = Vec2(m_Target.x, m_Target.y);
    // The own anchor goes into slot B, since a mouse joint moves its body B.
    def.localAnchorB = Vec2(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    // Both fields must be set before CreateSolverJoint reads them: the empty reference makes it
    // use the ground body as the other end.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    CreateSolverJoint(def);
}

// Meant to be cheap enough to call repeatedly: the live joint is given the new point and is not
// rebuilt.
void TargetJoint2D::SetTarget(const Vector2f& target)
{
    if (!FiniteAnchor(target))
        return;
    m_Target = target;
    if (m_Joint)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(Vec2(target.x, target.y));
}

void TargetJoint2D::SetFrequency(float frequency)
{
    if (std::isnan(frequency))
        return;
    m_Frequency = ClampJ(frequency, 0.0f, 1000000.0f);
    if (m_Joint)
        static_cast<b2MouseJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

// ---- refresh after animated properties ------------------------------------------------

void HingeJoint2D::RefreshAnimatedProperties()
{
    // SetMotor and SetLimits switch their features on as a side effect. Saving both flags first
    // lets them clamp and push the values without changing what is enabled.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    m_UseMotor = useMotor;
    m_UseLimits = useLimits;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        // The setters have switched these on in the solver too, so restoring the fields alone
        // would leave the solver running a motor or limits that the component has off.
        joint->EnableMotor(useMotor);
        joint->EnableLimit(useLimits);
    }
}

// Clamps first, since animated values reach the fields without passing through a setter, then
// writes the spring values straight into the live weld.
void FixedJoint2D::RefreshAnimatedProperties()
{
    m_DampingRatio = ClampJ(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJ(m_Frequency, 0.0f, 1000000.0f);
    if (b2WeldJoint* joint = static_cast<b2WeldJoint*>(m_Joint))
    {
        joint->m_DampingRatio = m_DampingRatio;
        joint->m_FrequencyHz = m_Frequency;
    }
}

// Same save and restore as in the hinge, as this class's SetMotor and SetLimits also switch their
// features on.
void SliderJoint2D::RefreshAnimatedProperties()
{
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    m_UseMotor = useMotor;
    m_UseLimits = useLimits;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableMotor(useMotor);
        joint->EnableLimit(useLimits);
    }
}

// Feeding each field through its own setter clamps it and passes it to the live joint in one step.
void SpringJoint2D::RefreshAnimatedProperties()
{
    SetDistance(m_Distance);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void WheelJoint2D::RefreshAnimatedProperties()
{
    // SetMotor would leave the motor on, so the flag is restored in the field and then in the
    // solver.
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    m_UseMotor = useMotor;
    if (m_Joint)
        static_cast<b2WheelJoint*>(m_Joint)->EnableMotor(useMotor);
}

void FrictionJoint2D::RefreshAnimatedProperties()
{
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}

// The clamps run even without a live joint, so the fields are in range for the next creation.
void RelativeJoint2D::RefreshAnimatedProperties()
{
    m_MaxForce = ClampJ(m_MaxForce, 0.0f, 1000000.0f);
    m_MaxTorque = ClampJ(m_MaxTorque, 0.0f, 1000000.0f);
    m_CorrectionScale = ClampJ(m_CorrectionScale, 0.0f, 1.0f);
    if (b2MotorJoint* joint = static_cast<b2MotorJoint*>(m_Joint))
    {
        joint->SetMaxForce(m_MaxForce);
        joint->SetMaxTorque(m_MaxTorque);
        joint->SetCorrectionFactor(m_CorrectionScale);
        joint->SetLinearOffset(Vec2(m_LinearOffset.x, m_LinearOffset.y));
        // Degrees in the field, radians at the solver, as at creation.
        joint->SetAngularOffset(m_AngularOffset * kDegToRad);
    }
}

// SetTarget passes the point on by itself; the remaining values are clamped and pushed here
// together.
void TargetJoint2D::RefreshAnimatedProperties()
{
    SetTarget(m_Target);
    m_MaxForce = ClampJ(m_MaxForce, 0.0f, 1000000.0f);
    m_DampingRatio = ClampJ(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJ(m_Frequency, 0.0f, 1000000.0f);
    if (b2MouseJoint* joint = static_cast<b2MouseJoint*>(m_Joint))
    {
        joint->SetMaxForce(m_MaxForce);
        joint->SetDampingRatio(m_DampingRatio);
        joint->SetFrequency(m_Frequency);
    }
}

// ---- registration -------------------------------------------------------------------------------------

IMPLEMENT_OBJECT_SERIALIZE(Joint2D);
IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(FixedJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(FrictionJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(RelativeJoint2D);
IMPLEMENT_OBJECT_SERIALIZE(TargetJoint2D);

namespace
{
// Data stored under the old field name still loads into m_EnableCollision, in classes derived from
// Joint2D as well.
void InitializeJoint2DClass() { TypeTreeReader::RegisterRenamedFieldForDerivedClasses("Joint2D", "m_CollideConnected", "m_EnableCollision"); }
} // namespace

// The rename is hooked in as the type's init callback, so it is tied to the registration of the
// base class and need not be repeated for each joint.
void Joint2D::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Joint2D>("Joint2D", "", 230, kTypeIsAbstract);
    desc.initCallback = &InitializeJoint2DClass;
    RegisterPhysics2DType(desc);
}
// The joints with an anchor on each body derive from it and are sealed. Its
// module stays the 2D physics one like its kin's: the module names the script
// assembly in which the class's managed type is looked up.
void AnchoredJoint2D::RegisterClass()
{
    RegisterPhysics2DType(MakeTypeRegistrationDesc<AnchoredJoint2D>("AnchoredJoint2D", "", 229, kTypeIsAbstract));
}
void HingeJoint2D::RegisterClass() { RegisterPhysics2DType(MakeTypeRegistrationDesc<HingeJoint2D>("HingeJoint2D", "", 233, kTypeIsSealed)); }
void FixedJoint2D::RegisterClass() { RegisterPhysics2DType(MakeTypeRegistrationDesc<FixedJoint2D>("FixedJoint2D", "", 255, kTypeIsSealed)); }
void SliderJoint2D::RegisterClass() { RegisterPhysics2DType(MakeTypeRegistrationDesc<SliderJoint2D>("SliderJoint2D", "", 234, kTypeIsSealed)); }
void SpringJoint2D::RegisterClass() { RegisterPhysics2DType(MakeTypeRegistrationDesc<SpringJoint2D>("SpringJoint2D", "", 231, kTypeIsSealed)); }
void WheelJoint2D::RegisterClass() { RegisterPhysics2DType(MakeTypeRegistrationDesc<WheelJoint2D>("WheelJoint2D", "", 235, kTypeIsSealed)); }
void FrictionJoint2D::RegisterClass()
{
    RegisterPhysics2DType(MakeTypeRegistrationDesc<FrictionJoint2D>("FrictionJoint2D", "", 256, kTypeIsSealed));
}
void RelativeJoint2D::RegisterClass()
{
    // Flags of 0 make this type neither abstract nor sealed, unlike the anchored joints;
    // TargetJoint2D is registered the same way.
    RegisterPhysics2DType(MakeTypeRegistrationDesc<RelativeJoint2D>("RelativeJoint2D", "", 254, 0));
}
void TargetJoint2D::RegisterClass() { RegisterPhysics2DType(MakeTypeRegistrationDesc<TargetJoint2D>("TargetJoint2D", "", 257, 0)); }

// Base types come before the types that derive from them: Joint2D, then AnchoredJoint2D, then the
// concrete joints. A new joint type has to be added here after its base.
void RegisterJoint2DClasses()
{
    Joint2D::RegisterClass();
    AnchoredJoint2D::RegisterClass();
    HingeJoint2D::RegisterClass();
    FixedJoint2D::RegisterClass();
    SliderJoint2D::RegisterClass();
    SpringJoint2D::RegisterClass();
    WheelJoint2D::RegisterClass();
    FrictionJoint2D::RegisterClass();
    RelativeJoint2D::RegisterClass();
    TargetJoint2D::RegisterClass();
}
