/*
 * Keeps the kit's joint in step with a component's serialized settings, for hinges and springs
 * that tie the object's own rigid body to another body or, with none connected, to the world.
 * Loading on an active object leads to Create, which builds the kit joint and ends in the shared
 * FinalizeCreate; that pushes the common settings, places the bodies and works out the joint
 * frames. Setters store their value first and touch the kit only while an unbroken joint exists. A
 * dirty flag decides whether frames are measured afresh from the transforms or carried over, which
 * matters because measuring them makes the current pose the joint's rest pose. Deactivation and
 * destruction release the kit joint and wake both bodies.
 */
#include "Runtime/Dynamics/Joints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Transform/Transform.h"

using namespace physkit;

TypeRecord Joint::s_TypeRecord;
TypeRecord HingeJoint::s_TypeRecord;
TypeRecord SpringJoint::s_TypeRecord;

namespace
{
const float kFloatMax = 3.4028235e38f;
// A step under kFloatMax, used as the upper bound for most settings, so that an infinite input
// ends up finite and still below the value that stands for an unbreakable joint.
const float kFloatMaxBelow = 3.4028233e38f;
const float kPi = 3.14159265358979f;

// Infinity is the default break value and means the joint never breaks; the kit is given the
// largest finite float in its place.
float KitBreakValue(float value)
{
    return value == std::numeric_limits<float>::infinity() ? kFloatMax : value;
}

// Limits value to [lo, hi]. NaN needs its own test because every comparison with it is false, so
// min and max would hand it through. It becomes the value of the range nearest zero: 0 for
// -180..180, but lo for a range that starts above zero.
float ClampValue(float value, float lo, float hi)
{
    if (std::isnan(value))
        return lo > 0 ? lo : (hi < 0 ? hi : 0.0f);
    return std::min(std::max(value, lo), hi);
}

// The rotation whose columns are (a, n, a x n).
Quaternionf FrameRotation(const Vector3f& a, const Vector3f& n)
{
    // Expects a and n to be unit length and perpendicular, so that the three columns form a
    // rotation. The joint axis becomes the frame's X axis. The matrix arguments run row by row,
    // hence the a, n, c pattern.
    Vector3f c = Cross(a, n);
    Matrix3x3f m(a.x, n.x, c.x, a.y, n.y, c.y, a.z, n.z, c.z);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return NormalizeSafe(q);
}

Transform& TransformOf(const Velmo::Component& c)
{
    return *static_cast<Transform*>(c.GetGameObject().QueryTransform());
}

// No joint counts as not broken, so callers that need a live joint must test the pointer as well.
bool IsBrokenJoint(const KitJoint* joint)
{
    return joint && (KitJointGetConstraintFlags(*joint) & kConstraintBroken) != 0;
}

// Wakes only a dynamic body that is already in a scene and not kinematic; other actors are left
// alone.
void WakeUpActor(KitActor* actor)
{
    if (KitMovingBody* body = KitActorAsDynamic(actor))
        if (KitActorGetScene(*actor) && !(KitBodyGetFlags(*body) & kBodyKinematic))
            KitBodyWakeUp(*body);
}
}

// ---------------------------------------------------------------------------
// Serialized value types.

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    TRANSFER(spring);
    TRANSFER(damper);
    TRANSFER(targetPosition);
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    TRANSFER(targetVelocity);
    TRANSFER(force);
    transfer.Transfer(freeSpin, "freeSpin", static_cast<TransferMetaFlags>(0x800100));
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    TRANSFER(min);
    TRANSFER(max);
    TRANSFER(bounciness);
    // Older files kept two bounce values: only a read through a stored type
    // tree can tell that the new one is missing.
    if (transfer.IsSafeRead() && !transfer.DidReadLastProperty())
    {
        // This has to follow the bounciness transfer directly, since DidReadLastProperty speaks of
        // the latest one. Each old value falls back to 0 on its own and the larger wins: a stored
        // 0.3 and 0.5 give 0.5, a lone 0.3 gives 0.3.
        float minBounce = 0, maxBounce = 0;
        transfer.Transfer(minBounce, "minBounce");
        if (!transfer.DidReadLastProperty())
            minBounce = 0;
        transfer.Transfer(maxBounce, "maxBounce");
        if (!transfer.DidReadLastProperty())
            maxBounce = 0;
        bounciness = std::max(minBounce, maxBounce);
    }
    TRANSFER(bounceMinVelocity);
    TRANSFER(contactDistance);
}

// ---------------------------------------------------------------------------
// Joint.

Joint::Joint(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode)
    , m_ConnectedBody()
    , m_Anchor(0, 0, 0)
    , m_Axis(1, 0, 0)
    , m_AutoConfigureConnectedAnchor(true)
    , m_ConnectedAnchor(0, 0, 0)
    , m_BreakForce(std::numeric_limits<float>::infinity())
    , m_BreakTorque(std::numeric_limits<float>::infinity())
    , m_EnableCollision(false)
    , m_EnablePreprocessing(true)
    , m_MassScale(1.0f)
    , m_ConnectedMassScale(1.0f)
    , m_Joint(nullptr)
    , m_FramesDirty(true)
{
}

// Releases the kit joint if it is still there, without waking the bodies: unlike DestroyKitJoint,
// this does not go through the game object or the connected body.
Joint::~Joint()
{
    if (m_Joint)
        KitReleaseJoint(m_Joint);
}

void Joint::Reset()
{
    Super::Reset();
    // A joint added beside a renderer hangs from the top of its bounds.
    m_Anchor = Vector3f(0, 0, 0);
    AABB bounds;
    // Top of the box in local space: a centre at y 0.5 with a half height of 1 puts the anchor at
    // y 1.5. Without a game object or renderer bounds the anchor stays at the origin.
    if (GetGameObjectPtr() && CalculateLocalAABBFromRenderer(GetGameObject(), bounds))
        m_Anchor.y = bounds.GetCenter().y + bounds.GetExtent().y;
    m_Axis = Vector3f(1, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_BreakForce = std::numeric_limits<float>::infinity();
    m_BreakTorque = std::numeric_limits<float>::infinity();
    m_EnableCollision = false;
    m_EnablePreprocessing = true;
    m_MassScale = 1.0f;
    m_ConnectedMassScale = 1.0f;
}

// The common fields are written in two halves so that each joint class can place its own between
// them. The order here is the stored layout. A class without an axis passes false, and m_Axis then
// keeps its default of X.
template<class TransferFunction>
void Joint::TransferPartA(TransferFunction& transfer, bool withAxis)
{
    TRANSFER(m_ConnectedBody);
    TRANSFER(m_Anchor);
    if (withAxis)
        TRANSFER(m_Axis);
    TRANSFER(m_AutoConfigureConnectedAnchor);
    // The bool before this takes less than a full word, so the stream is padded before the next
    // vector.
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", static_cast<TransferMetaFlags>(0x800000));
}

template<class TransferFunction>
void Joint::TransferPartB(TransferFunction& transfer)
{
    TRANSFER(m_BreakForce);
    TRANSFER(m_BreakTorque);
    TRANSFER(m_EnableCollision);
    TRANSFER(m_EnablePreprocessing);
    transfer.Align();
    transfer.Transfer(m_MassScale, "m_MassScale", static_cast<TransferMetaFlags>(0x800000));
    transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale", static_cast<TransferMetaFlags>(0x800000));
}

// Looked up on each call rather than cached, so it follows components being added or removed. Null
// without a game object or a rigid body.
Rigidbody* Joint::GetOwnBody() const
{
    return GetGameObjectPtr() ? GetGameObject().QueryComponent<Rigidbody>() : nullptr;
}

Rigidbody* Joint::GetConnectedBody() const
{
    return m_ConnectedBody;
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* connected = m_ConnectedBody;
    // A joint from a body to itself is turned into a joint to the world. SetConnectedBody refuses
    // the same case with an error, but loaded data does not pass through it.
    if (connected && connected == GetOwnBody())
        m_ConnectedBody = PPtr<Rigidbody>();
    m_MassScale = ClampValue(m_MassScale, 0.0f, kFloatMax);
    m_ConnectedMassScale = ClampValue(m_ConnectedMassScale, 0.0f, kFloatMax);
}

// Runs Create again when the object is active, so freshly loaded values reach an existing joint
// too; on an inactive object no kit joint is kept.
void Joint::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        Create();
    else
        DestroyKitJoint();
}

void Joint::CleanupBeforeDestroy()
{
    // Comes before the base cleanup because waking the bodies looks up the own body through the
    // game object.
    DestroyKitJoint();
    Super::CleanupBeforeDestroy();
}

void Joint::Deactivate(int deactivateOperation)
{
    DestroyKitJoint();
    Super::Deactivate(deactivateOperation);
}

bool Joint::IsBroken() const
{
    return IsBrokenJoint(m_Joint);
}

void Joint::WakeBodies()
{
    if (Rigidbody* connected = m_ConnectedBody)
        connected->WakeUp();
    if (Rigidbody* own = GetOwnBody())
        own->WakeUp();
}

void Joint::DestroyKitJoint()
{
    if (m_Joint)
    {
        KitReleaseJoint(m_Joint);
        m_Joint = nullptr;
    }
    // The next joint starts with no poses of its own, so its frames must be measured from the
    // transforms. HingeJoint::Create releases its joint without coming through here precisely
    // because it wants to keep the old poses.
    m_FramesDirty = true;
    WakeBodies();
}

// A body equal to the own one is refused and the present connection kept. Instance IDs are
// compared, so passing the same body again changes nothing in the reference, but Create still runs
// on an active object.
void Joint::SetConnectedBody(Rigidbody* body)
{
    PPtr<Rigidbody> reference(body);
    Rigidbody* letGo = nullptr;
    if (reference.GetInstanceID() != m_ConnectedBody.GetInstanceID())
    {
        if (body && body == GetOwnBody())
            ErrorString("A joint can't connect the body to itself.");
        else
        {
            // The old body must be fetched before the reference is overwritten, as it is woken at
            // the end.
            letGo = m_ConnectedBody;
            m_ConnectedBody = reference;
        }
    }
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        Create();
    // The new joint wakes only the bodies it holds: a body that slept on
    // the old one would hang where it was let go.
    if (letGo)
        letGo->WakeUp();
}

// Flag bits: 1 renews the frame rotations, 2 the frame positions, 3 both. With no live joint the
// new value is only stored in its field.
void Joint::ApplyFrameChange(int flags)
{
    if (GetGameObjectPtr() && GetGameObject().IsActive() && m_Joint && !IsBroken())
        SetupFrames(flags);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    // Both frame positions are renewed, since with automatic configuration the connected anchor
    // follows this one.
    ApplyFrameChange(2);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    ApplyFrameChange(2);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    ApplyFrameChange(1);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    ApplyFrameChange(3);
}

void Joint::SetBreakForce(float force)
{
    // The kit takes force and torque in one call, so the other value is sent again unchanged.
    // Raising the limit does not mend a joint that has already broken.
    m_BreakForce = force;
    if (m_Joint && !IsBroken())
        KitJointSetBreakForce(*m_Joint, KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (m_Joint && !IsBroken())
        KitJointSetBreakForce(*m_Joint, KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    if (m_Joint && !IsBroken())
        KitJointSetConstraintFlag(*m_Joint, kConstraintCollisionEnabled, enable);
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (!m_Joint || IsBroken())
        return;
    // The kit flag has the opposite sense: it is set to switch preprocessing off.
    KitJointSetConstraintFlag(*m_Joint, kConstraintDisablePreprocessing, !enable);
    // Without preprocessing only rows with next to no response are dropped.
    KitJointSetMinResponseThreshold(*m_Joint, enable ? 0.0f : 9.99999994e-9f);
}

void Joint::SetMassScale(float scale)
{
    m_MassScale = scale;
    if (m_Joint && !IsBroken())
    {
        // Index 0 is the own body, 1 the connected one. The factor applies to the inverse mass and
        // inertia, so 2 makes the body respond to this joint as if it were half as heavy.
        KitJointSetInvMassScale(*m_Joint, 0, scale);
        KitJointSetInvInertiaScale(*m_Joint, 0, scale);
    }
}

void Joint::SetConnectedMassScale(float scale)
{
    m_ConnectedMassScale = scale;
    if (m_Joint && !IsBroken())
    {
        KitJointSetInvMassScale(*m_Joint, 1, scale);
        KitJointSetInvInertiaScale(*m_Joint, 1, scale);
    }
}

Vector3f Joint::GetCurrentForce() const
{
    if (!m_Joint)
        return Vector3f(0, 0, 0);
    // The kit reports force and torque together; the torque is dropped.
    KitVec3 force, torque;
    KitJointGetForce(*m_Joint, force, torque);
    return FromKit(force);
}

// Gives the anchor in world space with a unit axis and a perpendicular unit normal, from which
// both joint frames are built.
void Joint::CalculateGlobalAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& t = TransformOf(*this);
    Vector3f localAxis = m_Axis;
    // An axis shorter than about 0.003 has no usable direction, so X stands in for it. The field
    // itself is left as set.
    if (SqrMagnitude(localAxis) < 0.00001f)
        localAxis = Vector3f(1, 0, 0);
    anchor = t.TransformPoint(m_Anchor);
    // An axis of X and an anchor of (0, 1, 0) give the normal (0, 0, 1). An anchor at the origin
    // or along the axis makes this product zero, and the normal is then whatever OrthoNormalize
    // supplies.
    Vector3f localNormal = Cross(localAxis, m_Anchor);
    OrthoNormalize(&localAxis, &localNormal);
    axis = t.TransformDirection(localAxis);
    normal = t.TransformDirection(localNormal);
}

// Not a plain getter: with automatic configuration it overwrites m_ConnectedAnchor so that both
// anchors meet at the present pose. With the own anchor at world (0, 5, 0) and an unrotated,
// unscaled body at (0, 3, 0), the stored value becomes (0, 2, 0). Without a connected body the
// anchor is a world point.
Vector3f Joint::GetConnectedAnchorWorld()
{
    Rigidbody* connected = m_ConnectedBody;
    Transform* other = connected && connected->GetGameObjectPtr() ? &connected->GetTransform() : nullptr;
    if (m_AutoConfigureConnectedAnchor)
    {
        Vector3f world = TransformOf(*this).TransformPoint(m_Anchor);
        m_ConnectedAnchor = other ? other->InverseTransformPoint(world) : world;
    }
    return other ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Writes the joint's local pose on each side. Both rotations come from the same world axis and
// normal, so they coincide at the moment of the call: the bodies' present relative rotation
// becomes angle zero.
void Joint::SetupFrames(int flags)
{
    if (!m_Joint)
        return;
    Vector3f anchor, axis, normal;
    CalculateGlobalAnchorAndAxes(anchor, axis, normal);
    Vector3f connectedAnchor = GetConnectedAnchorWorld();

    const Transform& own = TransformOf(*this);
    // The current pose is read first so that the half not named in flags keeps its value.
    KitPose frame0 = KitJointGetLocalPose(*m_Joint, 0);
    // Only the position is subtracted and the rotation undone, so the transform's scale stays in
    // the offset: an anchor at y 1 under a scale of 2 lies 2 units from the body's origin.
    if (flags & 2)
        frame0.p = ToKit(own.InverseTransformDirection(anchor - own.GetPosition()));
    if (flags & 1)
        frame0.q = ToKit(FrameRotation(own.InverseTransformDirection(axis), own.InverseTransformDirection(normal)));
    KitJointSetLocalPose(*m_Joint, 0, frame0);

    KitPose frame1 = KitJointGetLocalPose(*m_Joint, 1);
    Rigidbody* connected = m_ConnectedBody;
    if (connected && connected->GetGameObjectPtr())
    {
        const Transform& other = connected->GetTransform();
        if (flags & 2)
            frame1.p = ToKit(other.InverseTransformDirection(connectedAnchor - other.GetPosition()));
        if (flags & 1)
            frame1.q = ToKit(FrameRotation(other.InverseTransformDirection(axis), other.InverseTransformDirection(normal)));
    }
    else
    {
        // With no body on this side the frame is relative to the world, so world values go in as
        // they are.
        if (flags & 2)
            frame1.p = ToKit(connectedAnchor);
        if (flags & 1)
            frame1.q = ToKit(FrameRotation(axis, normal));
    }
    KitJointSetLocalPose(*m_Joint, 1, frame1);
}

// The last step of each Create. It may be handed a joint just made or one that is being reused, so
// it checks which actors the joint holds instead of assuming them.
void Joint::FinalizeCreate()
{
    if (!m_Joint || IsBroken())
        return;
    KitJointSetBreakForce(*m_Joint, KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
    // Leads from the kit joint back to this component. The pointer cannot outlive it, as the
    // destructor releases the joint.
    KitJointSetExternalReference(*m_Joint, this);
    // These setters are given their own fields: the values do not change, but the kit receives
    // them.
    SetEnablePreprocessing(m_EnablePreprocessing);
    SetMassScale(m_MassScale);
    SetConnectedMassScale(m_ConnectedMassScale);
    KitJointSetConstraintFlag(*m_Joint, kConstraintCollisionEnabled, m_EnableCollision);
    KitJointSetConstraintFlag(*m_Joint, kConstraintVisualization, true);

    KitActor* actor0 = nullptr;
    KitActor* actor1 = nullptr;
    KitJointGetActors(*m_Joint, actor0, actor1);
    bool changed = false;

    // Each body is placed at its transform and woken: a joint made while its
    // bodies sleep acts at once.
    Rigidbody* own = GetOwnBody();
    KitActor* ownActor = nullptr;
    if (own)
    {
        // The actor must exist and stand at its transform before SetupFrames runs, because the
        // frames are measured from transforms and not from actor poses.
        own->CreateActor();
        own->TeleportToTransform();
        ownActor = own->GetKitActor();
    }
    if (actor0 != ownActor)
        changed = true;

    KitActor* connectedActor = nullptr;
    Rigidbody* connected = m_ConnectedBody;
    if (connected && connected->GetGameObjectPtr() && connected->GetGameObject().IsActive())
    {
        connected->CreateActor();
        connected->TeleportToTransform();
        connectedActor = connected->GetKitActor();
    }
    // Differs when a reused spring joint has been given another connected body, or when that body
    // became active or inactive since the joint was made.
    if (actor1 != connectedActor)
        changed = true;

    if (changed)
    {
        // Local poses are relative to the actors, so both frames have to be measured anew once an
        // actor is replaced.
        KitJointSetActors(*m_Joint, ownActor, connectedActor);
        SetupFrames(3);
    }
    if (m_FramesDirty)
    {
        SetupFrames(3);
        // Cleared only here, so a Create that gives up early leaves the request standing for the
        // next one.
        m_FramesDirty = false;
    }
}

// ---------------------------------------------------------------------------
// Hinge joint.

HingeJoint::HingeJoint(MemLabelId label, ObjectCreationMode mode)
    : Joint(label, mode)
    , m_UseSpring(false)
    , m_UseMotor(false)
    , m_UseLimits(false)
{
}

void HingeJoint::Reset()
{
    Super::Reset();
    m_Limits = JointLimits();
    m_Spring = JointSpring();
    m_Motor = JointMotor();
    m_UseLimits = m_UseMotor = m_UseSpring = false;
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Velmo::Component::Transfer(transfer);
    TransferPartA(transfer, true);
    TRANSFER(m_UseSpring);
    // Each bool is padded before the structure after it. The order of these calls is the stored
    // layout, with the hinge's fields between the two common halves.
    transfer.Align();
    TRANSFER(m_Spring);
    TRANSFER(m_UseMotor);
    transfer.Align();
    TRANSFER(m_Motor);
    TRANSFER(m_UseLimits);
    transfer.Align();
    TRANSFER(m_Limits);
    TransferPartB(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint);

void HingeJoint::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<HingeJoint>("HingeJoint", "", 59, 0);
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.targetVelocity = ClampValue(m_Motor.targetVelocity, -kFloatMaxBelow, kFloatMaxBelow);
    m_Motor.force = ClampValue(m_Motor.force, 0.0f, kFloatMaxBelow);
    m_Spring.spring = ClampValue(m_Spring.spring, 0.0f, kFloatMaxBelow);
    m_Spring.damper = ClampValue(m_Spring.damper, 0.0f, kFloatMaxBelow);
    m_Spring.targetPosition = ClampValue(m_Spring.targetPosition, -180.0f, 180.0f);
    m_Limits.min = ClampValue(m_Limits.min, -kFloatMaxBelow, kFloatMaxBelow);
    m_Limits.max = ClampValue(m_Limits.max, -kFloatMaxBelow, kFloatMaxBelow);
    // Swapped after clamping, when neither end can be NaN and the comparison is reliable: a min of
    // 30 with a max of -30 becomes -30..30.
    if (m_Limits.max < m_Limits.min)
        std::swap(m_Limits.min, m_Limits.max);
    m_Limits.bounciness = ClampValue(m_Limits.bounciness, 0.0f, kFloatMaxBelow);
    m_Limits.bounceMinVelocity = ClampValue(m_Limits.bounceMinVelocity, 0.0f, kFloatMaxBelow);
    m_Limits.contactDistance = ClampValue(m_Limits.contactDistance, 0.0f, kFloatMaxBelow);
}

// The kit's angle runs the other way, so the sign flips and the two ends change places: min -30
// and max 90 degrees give upper 0.524 and lower -1.571 radians. Each end is first held within 177
// degrees.
KitAngularLimit HingeJoint::KitLimit(const JointLimits& limits)
{
    auto convert = [](float v) { return -ClampValue(v, -177.0f, 177.0f) * 2.0f * kPi / 360.0f; };
    KitAngularLimit limit;
    limit.upper = convert(limits.min);
    limit.lower = convert(limits.max);
    limit.restitution = limits.bounciness;
    limit.bounceThreshold = limits.bounceMinVelocity;
    limit.stiffness = 0;
    limit.damping = 0;
    // A bouncing limit acts only once reached, so that the bounce meets the
    // full speed; otherwise it acts early enough to stop the turn at the end.
    if (limits.bounciness > 0)
        limit.contactDistance = 0.00001f;
    else
    {
        // In radians. A setting of 30 degrees on a 120 degree range gives 0.524; one of 5 degrees
        // would be 0.087 and is raised to 0.2, which is also the result when nothing is set.
        const float range = limit.upper - limit.lower;
        float c;
        if (limits.contactDistance > 0)
            c = ClampValue(limits.contactDistance * kPi / 180.0f, 0.0f, range);
        else
            c = std::min(0.49f * range, 0.1f);
        limit.contactDistance = std::max(0.2f, c);
    }
    return limit;
}

// Always builds a new kit joint, because the settings decide which kind is needed. The old one's
// poses are carried over, so changing the motor on a door that stands open at 40 degrees does not
// make 40 degrees its new zero.
void HingeJoint::Create()
{
    Rigidbody* own = GetOwnBody();
    // The spring needs the D6 joint's twist drive; everything else uses the revolute joint. When
    // both are switched on the motor wins and the spring is ignored.
    const bool useD6 = m_UseSpring && !m_UseMotor;
    KitPose pose0, pose1;
    KitActor* old0 = nullptr;
    KitActor* old1 = nullptr;
    if (m_Joint)
    {
        pose0 = KitJointGetLocalPose(*m_Joint, 0);
        pose1 = KitJointGetLocalPose(*m_Joint, 1);
        // Poses and actors must be read before the release. On a first creation the poses stay
        // identity and the actors null, which marks the frames dirty below.
        KitJointGetActors(*m_Joint, old0, old1);
        KitReleaseJoint(m_Joint);
        m_Joint = nullptr;
    }
    KitPhysics* physics = GetKitPhysics();
    // The old joint is already gone here, so without an own body or the physics system the hinge
    // simply has no kit joint.
    if (!own || !physics)
        return;
    own->CreateActor();
    KitActor* actor0 = own->GetKitActor();
    Rigidbody* connected = m_ConnectedBody;
    // Stays null, meaning the world, if there is no connected body or its object is inactive.
    KitActor* actor1 = nullptr;
    if (connected && connected->GetGameObjectPtr() && connected->GetGameObject().IsActive())
    {
        connected->CreateActor();
        actor1 = connected->GetKitActor();
    }
    m_Joint = KitCreateJoint(*physics, useD6 ? kJointD6 : kJointRevolute, actor0, KitPose(), actor1, KitPose());
    if (!m_Joint)
        return;
    // The saved poses belong to the old actors; with a different pair they mean nothing and
    // FinalizeCreate has to measure new ones.
    if (actor0 != old0 || actor1 != old1)
        m_FramesDirty = true;

    const KitAngularLimit limit = KitLimit(m_Limits);
    if (useD6)
    {
        // Twist, the turn about the frame's X axis where FrameRotation puts the joint axis, is the
        // one motion left for the hinge.
        for (int axis : {kD6X, kD6Y, kD6Z, kD6Swing1, kD6Swing2})
            KitD6SetMotion(*m_Joint, axis, kD6Locked);
        if (m_UseLimits)
        {
            // Equal limits leave no range to move in, so twist is locked instead of limited.
            KitD6SetMotion(*m_Joint, kD6Twist, limit.lower == limit.upper ? kD6Locked : kD6Limited);
            KitD6SetTwistLimit(*m_Joint, limit);
        }
        else
            KitD6SetMotion(*m_Joint, kD6Twist, kD6Free);
        // Negated for the same reason as in KitLimit: a target of 90 degrees is sent as -1.571
        // radians.
        KitD6SetTwistDrive(*m_Joint, m_Spring.spring, m_Spring.damper, kFloatMax,
                           -m_Spring.targetPosition * kPi / 180.0f);
    }
    else
    {
        KitRevoluteSetFlag(*m_Joint, kRevoluteLimitEnabled, m_UseLimits);
        if (m_UseLimits)
            KitRevoluteSetLimit(*m_Joint, limit);
        if (m_UseMotor)
            KitRevoluteSetFlag(*m_Joint, kRevoluteDriveEnabled, true);
        // Set even when the motor is off, which has no effect on the drive flag above. Degrees per
        // second become radians per second with the sign turned: 90 is sent as -1.571.
        KitRevoluteSetDrive(*m_Joint, -m_Motor.targetVelocity * kPi / 180.0f, m_Motor.force);
        KitRevoluteSetFlag(*m_Joint, kRevoluteDriveFreeSpin, m_Motor.freeSpin != 0);
    }

    // Must come before FinalizeCreate, which replaces these poses only if the frames are dirty.
    KitJointSetLocalPose(*m_Joint, 0, pose0);
    KitJointSetLocalPose(*m_Joint, 1, pose1);
    WakeUpActor(actor0);
    WakeUpActor(actor1);
    FinalizeCreate();
}

// Like the hinge setters below, stores the value and rebuilds the whole joint, since the change
// may call for the other kind. A broken joint is not rebuilt, so changing a setting does not bring
// it back.
void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint && !IsBroken() && GetGameObject().IsActive())
        Create();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = limits;
    if (m_Joint && !IsBroken() && GetGameObject().IsActive())
        Create();
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    if (m_Joint && !IsBroken() && GetGameObject().IsActive())
        Create();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = spring;
    if (m_Joint && !IsBroken() && GetGameObject().IsActive())
        Create();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint && !IsBroken() && GetGameObject().IsActive())
        Create();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = motor;
    if (m_Joint && !IsBroken() && GetGameObject().IsActive())
        Create();
}

// ---------------------------------------------------------------------------
// Spring joint.

SpringJoint::SpringJoint(MemLabelId label, ObjectCreationMode mode)
    : Joint(label, mode)
    , m_Spring(10.0f)
    , m_Damper(0.2f)
    , m_MinDistance(0.0f)
    , m_MaxDistance(0.0f)
    , m_Tolerance(0.025f)
{
}

void SpringJoint::Reset()
{
    Super::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Velmo::Component::Transfer(transfer);
    transfer.SetVersion(2);
    // A spring has no axis, so none is stored.
    TransferPartA(transfer, false);
    TRANSFER(m_Spring);
    TRANSFER(m_Damper);
    TRANSFER(m_MinDistance);
    TRANSFER(m_MaxDistance);
    TRANSFER(m_Tolerance);
    TransferPartB(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint);

void SpringJoint::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<SpringJoint>("SpringJoint", "", 145, 0);
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = ClampValue(m_Spring, 0.0f, kFloatMaxBelow);
    m_Damper = ClampValue(m_Damper, 0.0f, kFloatMaxBelow);
    // Distances stop at about a hundredth of the float maximum.
    m_MinDistance = ClampValue(m_MinDistance, 0.0f, 3.4028230e36f);
    m_MaxDistance = ClampValue(m_MaxDistance, 0.0f, 3.4028230e36f);
    // Kept above zero: both 0 and NaN end up as the tiny lower bound.
    m_Tolerance = ClampValue(m_Tolerance, 1.00000005e-20f, kFloatMaxBelow);
}

// Unlike the hinge, keeps a live joint and sends its settings again. A broken one is destroyed
// first, so a new one takes its place.
void SpringJoint::Create()
{
    if (m_Joint && IsBroken())
        DestroyKitJoint();
    Rigidbody* own = GetOwnBody();
    KitPhysics* physics = GetKitPhysics();
    if (!m_Joint)
    {
        if (!own || !physics)
            return;
        own->CreateActor();
        Rigidbody* connected = m_ConnectedBody;
        KitActor* actor1 = nullptr;
        if (connected && connected->GetGameObjectPtr() && connected->GetGameObject().IsActive())
        {
            connected->CreateActor();
            actor1 = connected->GetKitActor();
        }
        // Identity poses are enough here: whenever there is no joint the dirty flag is still set,
        // so FinalizeCreate fills in the real frames.
        m_Joint = KitCreateJoint(*physics, kJointDistance, own->GetKitActor(), KitPose(), actor1, KitPose());
        if (!m_Joint)
            return;
    }
    KitDistanceSetSpring(*m_Joint, m_Spring, m_Damper);
    KitDistanceSetTolerance(*m_Joint, m_Tolerance);
    KitDistanceSetRange(*m_Joint, m_MinDistance, m_MaxDistance);
    // Both ends and the spring are always on. The default range of 0 to 0 therefore means that the
    // anchors are drawn together, not that the distance is unlimited.
    KitDistanceSetFlag(*m_Joint, kDistanceMaxEnabled, true);
    KitDistanceSetFlag(*m_Joint, kDistanceMinEnabled, true);
    KitDistanceSetFlag(*m_Joint, kDistanceSpringEnabled, true);
    FinalizeCreate();
}

void SpringJoint::SetSpring(float spring)
{
    // Clamped as on load, then changed in place without a rebuild. The kit takes spring and damper
    // together, so the damper is repeated.
    m_Spring = ClampValue(spring, 0.0f, kFloatMaxBelow);
    if (m_Joint && !IsBroken())
        KitDistanceSetSpring(*m_Joint, m_Spring, m_Damper);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampValue(damper, 0.0f, kFloatMaxBelow);
    if (m_Joint && !IsBroken())
        KitDistanceSetSpring(*m_Joint, m_Spring, m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    // The kit sets the range as a whole, so the other end goes along unchanged.
    if (m_Joint && !IsBroken())
        KitDistanceSetRange(*m_Joint, m_MinDistance, m_MaxDistance);
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    if (m_Joint && !IsBroken())
        KitDistanceSetRange(*m_Joint, m_MinDistance, m_MaxDistance);
}

// ---------------------------------------------------------------------------

void Joint::RegisterClass()
{
    // Registered as abstract: only the hinge and the spring can be created as components.
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Joint>("Joint", "", 57, kTypeIsAbstract);
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

void RegisterJointClasses()
{
    Joint::RegisterClass();
    HingeJoint::RegisterClass();
    SpringJoint::RegisterClass();
}
