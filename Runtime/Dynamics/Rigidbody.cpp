/*
 * Ties a component's stored settings, its transform and the colliders below it to one moving body
 * of the physics kit. CreateActor makes the kit actor and makes another when the body has to enter
 * or leave the scene, carrying the motion across; ReleaseActor drops an actor and can send its
 * colliders elsewhere. The actor may be absent, so the settings live in fields and reach the kit
 * when there is one. Loading writes those fields directly, so AwakeAfterLoad pushes them on
 * through setters that compare with the applied state instead of the field. Poses come from the
 * transform through SyncTransformToActor and TeleportToTransform, and a kinematic body is moved by
 * setting a target for it.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Transform/Transform.h"

using namespace physkit;

TypeRecord Rigidbody::s_TypeRecord;

namespace
{
// Every collider in the subtree of a transform.
template<class Visitor>
void ForCollidersBelow(Transform& root, Visitor visit)
{
    // An explicit stack replaces recursion, so a deep hierarchy costs temporary memory and not
    // call depth.
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        // A transform without a game object has no components to visit, but its children are still
        // walked.
        if (t->GetGameObjectPtr())
        {
            GameObject& go = t->GetGameObject();
            for (int i = 0; i < go.GetComponentCount(); ++i)
                if (Collider* c = dynamic_pptr_cast<Collider>(go.GetComponentPtrAtIndex(i)))
                    visit(*c);
        }
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
            if (Transform* child = t->GetChild(static_cast<int>(i)))
                stack.push_back(child);
    }
}

// Every shape of the actor, read in fixed batches (no allocation).
template<class Visitor>
void ForEachShape(const KitActor& actor, Visitor visit)
{
    // With 130 shapes the reads give 64, 64 and 2, and a fourth read of 0 ends the loop. Reading
    // goes on by index, so the visitor must not add or remove shapes of this actor: a removal
    // would shift later shapes past the start index.
    KitShape* shapes[64];
    uint32_t start = 0;
    for (uint32_t n; (n = KitActorGetShapes(actor, shapes, 64, start)) > 0; start += n)
        for (uint32_t i = 0; i < n; ++i)
            visit(*shapes[i]);
}

float ClampMass(float mass)
{
    // The negated test also catches NaN, which fails every comparison. So 0, -5 and NaN all become
    // 1e-7, while 5e9 and infinity come down to 1e9 below.
    if (!(mass >= 1e-7f))
        return 1e-7f;
    return mass > 1e9f ? 1e9f : mass;
}
}

Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode)
    , m_Mass(1.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.05f)
    , m_UseGravity(true)
    , m_IsKinematic(false)
    , m_Interpolate(0)
    , m_Constraints(0)
    , m_CollisionDetection(0)
    , m_DetectCollisions(true)
    , m_KinematicTargetFromTransform(false)
    , m_Actor(nullptr)
{
    // Both nodes are embedded in the body and point back to it, so whoever walks a list of them
    // can reach the body. They must be out of those lists before the body's memory goes.
    m_InterpolationRecord.body = this;
    m_OrderNode.body = this;
}

Rigidbody::~Rigidbody()
{
    // Unlinking the first link moves the head on to the next one, which is what ends this loop. A
    // collider's link left behind would keep pointing into the destroyed body.
    while (m_KinematicColliders)
        m_KinematicColliders->Unlink();
}

// Puts a collider's link at the head of this body's list. prevNext holds the address of whichever
// pointer leads to the link, the head or the previous link's next, so a link can be taken out
// without knowing its body.
void Rigidbody::AttachColliderNode(BodyColliderLink& link)
{
    // Taking the link out first lets it move here from another body, or be attached twice, without
    // corrupting either list.
    link.Unlink();
    link.next = m_KinematicColliders;
    if (link.next)
        link.next->prevNext = &link.next;
    link.prevNext = &m_KinematicColliders;
    m_KinematicColliders = &link;
}

void Rigidbody::Reset()
{
    Super::Reset();
    if (m_Actor)
    {
        // A live body takes the defaults through its setters, so the actor
        // and the attached shapes follow.
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        // Without an actor, plain writes are enough: CreateActor applies these fields when it
        // makes one.
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Constraints = 0;
        m_CollisionDetection = 0;
        // The applied mode goes back together with the field. Were it left at 2 with the field at
        // 0, a later SetCollisionDetectionMode(2) would see no change and leave the field at 0.
        m_AppliedDetection = 0;
        m_DetectCollisions = true;
    }
    m_Interpolate = 0;
    // With the mode now 0 this takes the body out of the manager's interpolation list.
    UpdateInterpolationLink();
}

// Only a mass too small to simulate is mended here; a loaded mass above the
// limit is clamped when it is applied, and drags go to the kit as they are
// stored (it refuses bad ones with its error).
void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(m_Mass > 1e-7f))
        m_Mass = 1e-7f;
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Mass);
    TRANSFER(m_Drag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_UseGravity);
    TRANSFER(m_IsKinematic);
    TRANSFER(m_Interpolate);
    // Version 1 data has a single bool where the mask is now: true loads as kFreezeRotation, false
    // as 0, so the position axes of such a body load unfrozen.
    if (transfer.IsOldVersion(1))
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
    {
        // The fields just before are narrower than an int, so the stream is brought back to its
        // alignment ahead of the mask. Reading and writing share this function, so both sides stay
        // in step.
        transfer.Align();
        transfer.Transfer(m_Constraints, "m_Constraints", static_cast<TransferMetaFlags>(0xC00001));
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", static_cast<TransferMetaFlags>(0x800000));
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody);

void Rigidbody::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Rigidbody>("Rigidbody", "", 54, 0);
    desc.postInitCallback = &RegisterRigidbodyMessages;
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

namespace
{
void OnAnimatorMoveBuiltinMessage(void* receiver, int, MessageData& data)
{
    // The message carries a pointer to the sender's own record, so the handled flag set by the
    // body is visible to the sender. A message without a record is ignored.
    if (data.data)
        static_cast<Rigidbody*>(receiver)->OnAnimatorMoveBuiltin(*reinterpret_cast<BuiltinRootMotionData*>(data.data));
}
}

void RegisterRigidbodyMessages()
{
    GetMessageHandler().SetMessageCallback(TypeOf<Rigidbody>(), kAnimatorMoveBuiltin, &OnAnimatorMoveBuiltinMessage,
                                           kAnimatorMoveBuiltin.parameterType);
}

// Moves the body by one step of animated root motion. A kinematic body is placed directly; a
// simulated one gets a velocity, so that collisions still act on it. A record already handled is
// left alone, and without an actor it stays unhandled for another receiver.
void Rigidbody::OnAnimatorMoveBuiltin(BuiltinRootMotionData& record)
{
    if (!m_Actor || record.handled)
        return;
    if (m_IsKinematic)
    {
        // A pending transform move has to reach the actor first, since the animated delta is added
        // to the actor's own position.
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->SyncTransformsIfAutoSync();
        SetPosition(FromKit(KitActorGetGlobalPose(*GetKitActor()).p) + record.deltaPosition);
        SetRotation(record.rotation);
    }
    else
    {
        const float w = record.gravityWeight;
        const Quaternionf q = GetRotation();
        const Quaternionf toBody = Inverse(q);
        TimeManager* time = GetTimeManagerPtr();
        // Without a time manager the factor is 0, which makes the animated velocity zero instead
        // of dividing by an unknown step.
        const float inverseDeltaTime = time ? time->GetInverseDeltaTime() : 0.0f;
        const Vector3f u = RotateVectorByQuat(toBody, record.deltaPosition * inverseDeltaTime);
        const Vector3f v = RotateVectorByQuat(toBody, FromKit(KitBodyGetLinearVelocity(*m_Actor)));
        // The blend is done in the body's own frame: x and z come from the animation, y is shared
        // by the weight. With w = 0.25, an animated y of 2 and a current y of -4 give 2 * 0.75 - 4
        // * 0.25 = 0.5.
        const Vector3f velocity(u.x, u.y * (1.0f - w) + v.y * w, u.z);
        if (!(KitActorGetActorFlags(*GetKitActor()) & kActorDisableGravity))
        {
            // Gravity keeps only its weighted share.
            PhysicsManager* manager = GetPhysicsManagerPtr();
            const Vector3f gravity = manager ? manager->GetGravity() : Vector3f(0, 0, 0);
            AddForce(gravity * -(1.0f - w), ::kForceModeForce);
        }
        // The blended velocity is turned back to world space with the same rotation that took it
        // into the body's frame, so q must be read before MoveRotation changes it.
        SetVelocity(RotateVectorByQuat(q, velocity));
        MoveRotation(record.rotation);
    }
    record.handled = true;
}

void RegisterRigidbodyClass()
{
    Rigidbody::RegisterClass();
}

// Needs a game object that still has its transform, as the result is dereferenced unchecked.
// CreateActor and AwakeAfterLoad test for both before they call this.
Transform& Rigidbody::GetTransform() const
{
    return *static_cast<Transform*>(GetGameObject().QueryTransform());
}

// Counts the ancestors: 0 for a root, 2 for a grandchild of a root. It is the key under which
// AwakeAfterLoad files the body in the manager's order.
int Rigidbody::GetTransformDepth() const
{
    int depth = 0;
    for (Transform* t = GetTransform().GetParent(); t; t = t->GetParent())
        ++depth;
    return depth;
}

// Ensures that the body has an actor, inside or outside the scene as asked. An actor already in
// the right place is kept, so repeated calls cost nothing. On false the state is as before,
// including an actor that was already there.
bool Rigidbody::CreateActor(bool addToScene)
{
    if (m_Actor && m_InScene == addToScene)
        return true;
    KitPhysics* physics = GetKitPhysics();
    KitScene* scene = GetKitScene();
    // A game object torn down part by part may have lost its transform.
    if (!physics || !scene || !GetGameObjectPtr() || !GetGameObject().QueryTransform())
        return false;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    // The new actor is made before the old one is given up, so a failure here leaves the body with
    // what it had.
    KitMovingBody* actor = KitCreateMovingBody(*physics, ToKitPose(position, NormalizeSafe(rotation)));
    if (!actor)
        return false;
    KitActorSetUserData(*reinterpret_cast<KitActor*>(actor), this);
    const bool firstCreation = m_Actor == nullptr;
    if (firstCreation)
    {
        m_Actor = actor;
        m_InScene = addToScene;
        // The manager's defaults are for a first actor alone. A re-created one gets the old
        // actor's values below, which may have been tuned since.
        ApplyManagerDefaults();
        ApplySettingsToActor();
        m_AppliedDetection = m_CollisionDetection;
    }
    else
    {
        // Only the place in the scene changes: the motion and the tuning of
        // the old actor carry over.
        KitMovingBody& old = *m_Actor;
        // Everything to be kept is read now, because ReleaseActor frees the old actor.
        const Vector3f velocity = FromKit(KitBodyGetLinearVelocity(old));
        const Vector3f angularVelocity = FromKit(KitBodyGetAngularVelocity(old));
        uint32_t positionIterations = 0, velocityIterations = 0;
        KitBodyGetSolverIterationCounts(old, positionIterations, velocityIterations);
        const float sleepThreshold = KitBodyGetSleepThreshold(old);
        const float maxAngularVelocity = KitBodyGetMaxAngularVelocity(old);
        const float maxDepenetration = KitBodyGetMaxDepenetrationVelocity(old);
        // The colliders leave the old actor before it is freed and are rebuilt with this body
        // excluded, as it has no actor at that moment.
        ReleaseActor(true);
        m_Actor = actor;
        m_InScene = addToScene;
        ApplySettingsToActor();
        // The clamp keeps the counts within 1 to 255, so a 0 read back is set as 1.
        KitBodySetSolverIterationCounts(*m_Actor, std::clamp<uint32_t>(positionIterations, 1, 255),
                                        std::clamp<uint32_t>(velocityIterations, 1, 255));
        KitBodySetSleepThreshold(*m_Actor, sleepThreshold);
        KitBodySetMaxAngularVelocity(*m_Actor, maxAngularVelocity);
        KitBodySetMaxDepenetrationVelocity(*m_Actor, maxDepenetration);
        if (addToScene)
            KitSceneAddActor(*scene, *GetKitActor());
        // The setters mask the frozen axes, so motion along an axis that is now constrained is
        // dropped instead of carried over.
        SetVelocity(velocity);
        SetAngularVelocity(angularVelocity);
    }
    if (addToScene)
    {
        if (firstCreation)
            KitSceneAddActor(*scene, *GetKitActor());
        // A new actor knows nothing of the messages the game object listens to, so the report bits
        // and the trigger stay are set up again.
        SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
    }
    UpdateInterpolationLink();
    // A body added beside existing colliders takes them over; after a
    // re-creation they come back through their own creation path.
    if (firstCreation && addToScene)
        AttachColliders();
    return true;
}

void Rigidbody::ApplyManagerDefaults()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        KitBodySetSleepThreshold(*m_Actor, manager->GetSleepThreshold());
        KitBodySetSolverIterationCounts(*m_Actor, static_cast<uint32_t>(manager->GetDefaultSolverIterations()),
                                        static_cast<uint32_t>(manager->GetDefaultSolverVelocityIterations()));
    }
    KitBodySetMaxAngularVelocity(*m_Actor, 7.0f);
}

void Rigidbody::ApplySettingsToActor()
{
    KitMovingBody& actor = *m_Actor;
    KitBodySetLinearDamping(actor, m_Drag);
    KitBodySetAngularDamping(actor, m_AngularDrag);
    KitActorSetActorFlag(*GetKitActor(), kActorDisableGravity, !m_UseGravity);
    KitBodySetFlag(actor, kBodyKinematic, m_IsKinematic);
    // The kit's flag has two states, so every non-zero mode turns sweeping on. The exact mode
    // reaches the shapes through SetCollisionDetectionMode.
    KitBodySetFlag(actor, kBodySweptCollision, m_CollisionDetection != 0);
    // This sets the mass and leaves the inertia, which depends on the shapes, to
    // UpdateMassDistribution.
    KitBodySetMass(actor, m_Mass);
}

// Colliders below that now belong to this body move onto it.
void Rigidbody::AttachColliders()
{
    ForCollidersBelow(GetTransform(), [this](Collider& collider) {
        // The walk covers the whole subtree, including colliders that belong to another body.
        // Those already here are skipped, and of the rest only an active, enabled collider whose
        // own search ends at this body is rebuilt.
        if (collider.GetRigidbody() == this)
            return;
        if (collider.FindNewAttachedRigidbody(nullptr) == this && collider.GetGameObject().IsActive() && collider.GetEnabled())
            collider.Create(nullptr);
    });
    // Done once after the whole walk, when all the shapes that count towards the inertia are in
    // place.
    UpdateMassDistribution();
}

void Rigidbody::UnlinkOrder()
{
    // A null next means the node is in no list. The list is circular, so a linked node has two
    // real neighbours, and clearing both pointers afterwards makes a second call harmless.
    if (!m_OrderNode.next)
        return;
    m_OrderNode.previous->next = m_OrderNode.next;
    m_OrderNode.next->previous = m_OrderNode.previous;
    m_OrderNode.next = m_OrderNode.previous = nullptr;
}

void Rigidbody::ReleaseActor(bool moveColliders)
{
    UnlinkOrder();
    if (!m_Actor)
        return;
    KitActor* actor = GetKitActor();
    // The colliders are gathered first and cleaned up afterwards, since Cleanup may change the
    // very set of shapes being read. The list also serves the rebuild below, when the actor is
    // gone.
    dynamic_array<Collider*> attached(kMemTempAlloc);
    ForEachShape(*actor, [&attached](KitShape& shape) {
        if (Collider* collider = static_cast<Collider*>(KitShapeGetUserData(shape)))
            attached.push_back(collider);
    });
    for (Collider* collider : attached)
        collider->Cleanup();
    // Released after every collider has let go of its shapes, and the pointer is cleared before
    // the colliders are rebuilt, so they cannot reach a freed actor through this body.
    KitReleaseActor(actor);
    m_Actor = nullptr;
    m_InScene = false;
    m_AppliedDetection = m_CollisionDetection;
    // The exclusion matters because this body still sits above the colliders, and their search
    // could otherwise settle on it again.
    if (moveColliders)
        for (Collider* collider : attached)
            collider->RecreateExcludingRigidbody(this);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveInterpolation(m_InterpolationRecord);
}

void Rigidbody::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // CheckConsistency mends only the low end; here a loaded mass of 5e9 also comes down to 1e9.
    m_Mass = ClampMass(m_Mass);
    if (!GetGameObjectPtr() || !GetGameObject().QueryTransform())
        return;
    const bool active = GetGameObject().IsActive();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager)
        manager->SetRigidbodyTransformInterest(*this, active);
    // An inactive body gets an actor too, but outside the scene, so its settings have somewhere to
    // live.
    if (!CreateActor(active))
        return;
    if (!(mode & 1))
    {
        // Through the switch, so that a loaded change of kinematic state
        // rebuilds the shapes that depend on it and wakes the body.
        SetIsKinematic(m_IsKinematic);
        // Must come after SetIsKinematic. This call writes the kinematic flag to the actor, and
        // SetIsKinematic would then find no difference and skip the rebuild of the shapes.
        ApplySettingsToActor();
        UpdateMassDistribution();
        SetCollisionDetectionMode(m_CollisionDetection);
    }
    UpdateInterpolationLink();
    // An actor kept while the body was inactive may stand where the transform used to be, so it is
    // placed without regard to its old pose.
    if (active)
        TeleportToTransform();
    if (!m_IsKinematic)
        m_KinematicTargetFromTransform = false;
    // An activated body's colliders rebuild their shapes on the new actor.
    if ((mode & kActivateAwakeFromLoad) && active)
    {
        MessageData data;
        GetTransform().BroadcastMessageAny(kForceRecreateCollider, data);
    }
    // The depth may have changed with a new parent, so the node is taken out and filed again under
    // the current one. A body outside the scene stays out of the order.
    UnlinkOrder();
    if (m_InScene && manager)
        manager->SetRigidbodyOrder(GetTransformDepth(), m_OrderNode);
}

void Rigidbody::Deactivate(int deactivateOperation)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        manager->RemoveTriggerPairsOfRigidbody(*this);
        if (GetGameObjectPtr() && GetGameObject().QueryTransform())
            manager->SetRigidbodyTransformInterest(*this, false);
    }
    // The actor leaves the scene but lives on, so the body's motion and
    // settings are there when it comes back.
    if (deactivateOperation != 2)
        CreateActor(false);
    // CreateActor(false) unlinks as well when it replaces the actor. This call covers operation 2
    // and the cases where CreateActor returned early.
    UnlinkOrder();
    Super::Deactivate(deactivateOperation);
}

void Rigidbody::CleanupBeforeDestroy()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager && GetGameObjectPtr() && GetGameObject().QueryTransform())
        manager->SetRigidbodyTransformInterest(*this, false);
    // Colliders still on the actor (a body destroyed without a deactivation)
    // move elsewhere rather than lose their shapes.
    ReleaseActor(true);
    Super::CleanupBeforeDestroy();
}

void Rigidbody::SupportedMessagesChanged(int mask)
{
    UpdateShapeReportBits();
    // A message index of 37 tests bit 37 % 32 = 5 of the mask. A negative index gives a mask of 0,
    // so nothing is armed.
    if (mask & (kStayTrigger.messageIndex >= 0 ? 1 << (kStayTrigger.messageIndex % 32) : 0))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->ArmTriggerStayForRigidbody(*this);
}

// A contact is of interest to the body's game object and to the collider's own, which may be a
// child. Each shape therefore reports for the union of the two message masks.
void Rigidbody::UpdateShapeReportBits()
{
    if (!m_Actor)
        return;
    const int bodyMask = GetGameObject().GetSupportedMessages();
    ForEachShape(*GetKitActor(), [bodyMask](KitShape& shape) {
        Collider* collider = static_cast<Collider*>(KitShapeGetUserData(shape));
        int mask = bodyMask;
        if (collider && collider->GetGameObjectPtr())
            mask |= collider->GetGameObject().GetSupportedMessages();
        KitFilterWords data = KitShapeGetSimulationFilterData(shape);
        // The low byte of the word holds other data and is carried over: from 0x1234 the 0x34
        // stays and the rest is replaced by the new report bits.
        data.words[0] = Collider::ReportBitsForMask(mask) | (data.words[0] & 0xFF);
        KitShapeSetSimulationFilterData(shape, data);
    });
}

void Rigidbody::UpdateMassDistribution()
{
    if (!m_Actor)
        return;
    // A kinematic body takes the mass alone; its inertia is worked out when it turns dynamic, as
    // SetIsKinematic calls this again.
    if (m_IsKinematic)
    {
        KitBodySetMass(*m_Actor, m_Mass);
        return;
    }
    // Without a simulated shape the kit puts the centre at the origin with
    // unit inertia.
    KitBodySetMassAndUpdateInertia(*m_Actor, m_Mass);
    // The line above computes fresh inertia from the shapes and so wipes out the zeros that hold
    // the frozen rotation axes. They have to be put back each time.
    if (m_Constraints != 0)
        ApplyConstraints();
}

void Rigidbody::UpdateInterpolationLink()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!manager)
        return;
    if (m_Actor && m_InScene && m_Interpolate != 0)
    {
        // A record already in the list keeps its previous pose.
        if (!m_InterpolationRecord.next)
        {
            // The pose remembered from an earlier stay in the list is stale, so a newly linked
            // record is marked for a fresh start.
            m_InterpolationRecord.reset = true;
            manager->AddInterpolation(m_InterpolationRecord);
        }
    }
    else
        manager->RemoveInterpolation(m_InterpolationRecord);
}

// ---------------------------------------------------------------------------
// Settings.

void Rigidbody::SetMass(float mass)
{
    m_Mass = ClampMass(mass);
    // Without an actor this does nothing, and the stored mass is applied when one is made.
    UpdateMassDistribution();
}

float Rigidbody::GetMass() const
{
    return m_Actor ? KitBodyGetMass(*m_Actor) : m_Mass;
}

float Rigidbody::GetDrag() const
{
    // The actor's value wins over the field. If the kit refuses a drag of -1, the field holds -1
    // but this still returns the drag in effect.
    return m_Actor ? KitBodyGetLinearDamping(*m_Actor) : m_Drag;
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor ? KitBodyGetAngularDamping(*m_Actor) : m_AngularDrag;
}

// Negative and non-finite drags are refused by the kit with its error.
void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor)
        KitBodySetLinearDamping(*m_Actor, drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor)
        KitBodySetAngularDamping(*m_Actor, drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor)
    {
        // Gravity coming on wakes a sleeping body; going off leaves it be.
        if (use && (KitActorGetActorFlags(*GetKitActor()) & kActorDisableGravity))
            WakeUp();
        KitActorSetActorFlag(*GetKitActor(), kActorDisableGravity, !use);
    }
    m_UseGravity = use;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    // The actor's flag tells what the kit simulates: a load may have
    // written the field already.
    const bool current = m_Actor ? (KitBodyGetFlags(*m_Actor) & kBodyKinematic) != 0 : m_IsKinematic;
    m_IsKinematic = kinematic;
    // A load may have changed the field while the actor stayed as it was; that still counts as a
    // change here, because the comparison is with the actor.
    if (kinematic == current)
        return;
    // Rebuilding relinks each collider: take the list as it stands first.
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    for (BodyColliderLink* link = m_KinematicColliders; link; link = link->next)
        colliders.push_back(link->owner);
    auto recreate = [&colliders]() {
        for (Collider* collider : colliders)
            collider->OnForceRecreate();
    };
    if (!m_Actor)
    {
        m_KinematicTargetFromTransform = false;
        recreate();
        return;
    }
    // A shape only a kinematic actor may carry never sits on a simulated
    // one: going dynamic, the shapes are rebuilt before the flag changes;
    // going kinematic, after.
    if (!kinematic)
        recreate();
    KitBodySetFlag(*m_Actor, kBodyKinematic, kinematic);
    if (kinematic)
        recreate();
    UpdateInterpolationLink();
    // Going dynamic, the body needs the inertia that was left alone while it was kinematic.
    UpdateMassDistribution();
    // The field is read back from the kit, so it shows the state the actor really took. WakeUp
    // below depends on it, as it ignores kinematic bodies.
    m_IsKinematic = (KitBodyGetFlags(*m_Actor) & kBodyKinematic) != 0;
    m_KinematicTargetFromTransform = false;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = static_cast<uint8_t>(mode);
    UpdateInterpolationLink();
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // A freed axis may have to move: the body wakes. A new frozen one only
    // holds it.
    if (m_Constraints & ~constraints)
        WakeUp();
    m_Constraints = constraints;
    // The inertia comes back from the shapes before the constraints take
    // their axes again.
    UpdateMassDistribution();
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // The comparison is with the applied mode and not the field. After a load the field already
    // holds the new mode, and comparing with it would leave the shapes on the old one.
    if (mode == m_AppliedDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedDetection = mode;
    if (!m_Actor)
        return;
    KitBodySetFlag(*m_Actor, kBodySweptCollision, mode != 0);
    ForEachShape(*GetKitActor(), [mode](KitShape& shape) {
        if (Collider* collider = static_cast<Collider*>(KitShapeGetUserData(shape)))
            collider->SetCollisionDetectionModeBits(mode);
    });
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_DetectCollisions)
        return;
    m_DetectCollisions = detect;
    if (!m_Actor)
        return;
    ForEachShape(*GetKitActor(), [detect](KitShape& shape) {
        // The collider's bit means that collisions are off, hence the negation.
        if (Collider* collider = static_cast<Collider*>(KitShapeGetUserData(shape)))
            collider->SetDetectCollisionsBit(!detect);
    });
    // A body asleep on what it no longer touches would hang there.
    KitBodyWakeUp(*m_Actor);
}

// ---------------------------------------------------------------------------
// Motion.

namespace
{
Vector3f MaskPositions(const Vector3f& v, int constraints)
{
    return Vector3f((constraints & kFreezePositionX) ? 0 : v.x, (constraints & kFreezePositionY) ? 0 : v.y,
                    (constraints & kFreezePositionZ) ? 0 : v.z);
}

Vector3f MaskRotations(const Vector3f& v, int constraints)
{
    return Vector3f((constraints & kFreezeRotationX) ? 0 : v.x, (constraints & kFreezeRotationY) ? 0 : v.y,
                    (constraints & kFreezeRotationZ) ? 0 : v.z);
}
}

Vector3f Rigidbody::GetVelocity()
{
    if (!m_Actor)
        return Vector3f(0, 0, 0);
    // Setting a pose can affect the body, so pending transform moves are brought in before its
    // velocity is read.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransformsIfAutoSync();
    return FromKit(KitBodyGetLinearVelocity(*m_Actor));
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor)
        KitBodySetLinearVelocity(*m_Actor, ToKit(MaskPositions(velocity, m_Constraints)));
}

Vector3f Rigidbody::GetAngularVelocity()
{
    return m_Actor ? FromKit(KitBodyGetAngularVelocity(*m_Actor)) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor)
        KitBodySetAngularVelocity(*m_Actor, ToKit(MaskRotations(velocity, m_Constraints)));
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // Forces go to a simulated body inside a scene. A zero force ends here too, so it cannot
    // disturb a sleeping body.
    if (!m_Actor || m_IsKinematic || !KitActorGetScene(*GetKitActor()) || (force.x == 0 && force.y == 0 && force.z == 0))
        return;
    switch (mode)
    {
        case ::kForceModeImpulse: KitBodyAddForce(*m_Actor, ToKit(force), physkit::kAddImpulse); break;
        // An impulse of mass times the wanted change gives that change whatever the mass: a change
        // of 3 on a mass of 2 is sent as 6. Acceleration works the same way through a plain force.
        case ::kForceModeVelocityChange: KitBodyAddForce(*m_Actor, ToKit(force * m_Mass), physkit::kAddImpulse); break;
        case ::kForceModeAcceleration: KitBodyAddForce(*m_Actor, ToKit(force * m_Mass), physkit::kAddForce); break;
        default: KitBodyAddForce(*m_Actor, ToKit(force), physkit::kAddForce); break;
    }
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!m_Actor || m_IsKinematic || !KitActorGetScene(*GetKitActor()) || (torque.x == 0 && torque.y == 0 && torque.z == 0))
        return;
    switch (mode)
    {
        case ::kForceModeImpulse: KitBodyAddTorque(*m_Actor, ToKit(torque), physkit::kAddImpulse); break;
        // Turning depends on the inertia and not on the mass, so scaling by m_Mass as AddForce
        // does would be wrong. The kit's own velocity and acceleration modes are used instead.
        case ::kForceModeVelocityChange: KitBodyAddTorque(*m_Actor, ToKit(torque), physkit::kAddVelocity); break;
        case ::kForceModeAcceleration: KitBodyAddTorque(*m_Actor, ToKit(torque), physkit::kAddAcceleration); break;
        default: KitBodyAddTorque(*m_Actor, ToKit(torque), physkit::kAddForce); break;
    }
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!m_Actor || m_IsKinematic || !KitActorGetScene(*GetKitActor()) || (force.x == 0 && force.y == 0 && force.z == 0))
        return;
    const int kitMode = mode == ::kForceModeImpulse ? physkit::kAddImpulse : physkit::kAddForce;
    // The two modes that ignore mass are scaled by it and sent as an impulse or a force. With a
    // mass of 4, a velocity change of 2 becomes an impulse of 8 and an acceleration of 2 a force
    // of 8.
    const float scale = (mode == ::kForceModeVelocityChange || mode == ::kForceModeAcceleration) ? m_Mass : 1.0f;
    KitBodyAddForceAtPos(*m_Actor, ToKit(force * scale), ToKit(position),
                         mode == ::kForceModeVelocityChange ? physkit::kAddImpulse : kitMode);
}

bool Rigidbody::IsSleeping()
{
    // A body without an actor counts as asleep, since nothing simulates it.
    return !m_Actor || KitBodyIsSleeping(*m_Actor);
}

void Rigidbody::WakeUp()
{
    if (m_Actor && !m_IsKinematic && KitActorGetScene(*GetKitActor()) && KitBodyIsSleeping(*m_Actor))
        KitBodyWakeUp(*m_Actor);
}

void Rigidbody::Sleep()
{
    if (m_Actor)
        KitBodyPutToSleep(*m_Actor);
}

// A kinematic body gets a target, and a simulated one is moved at once. Unlike SetPosition, the
// simulated case does not reset the interpolation record, so the move can still be smoothed.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (!m_Actor)
        return;
    if (m_IsKinematic)
    {
        if (m_InScene)
        {
            // Without a target yet, the rotation is the body's own after a
            // pending transform move has reached it (which then no longer
            // overrides this move at the step).
            KitPose target;
            if (!KitBodyGetKinematicTarget(*m_Actor, target))
                target.q = ToKit(GetRotation());
            // Only the position of a pending target is replaced, so MovePosition and MoveRotation
            // called one after the other add up to a single target.
            target.p = ToKit(position);
            KitBodySetKinematicTarget(*m_Actor, target);
        }
        // The target now comes from a call and no longer from the transform. Every path that sets
        // a target keeps this flag up to date.
        m_KinematicTargetFromTransform = false;
        return;
    }
    KitPose pose = KitActorGetGlobalPose(*GetKitActor());
    pose.p = ToKit(position);
    KitActorSetGlobalPose(*GetKitActor(), pose);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (!m_Actor)
        return;
    // A kinematic body's target moves along with its pose; an older target would otherwise still
    // pull it away from the new place. A simulated body has no target, but must not be
    // interpolated across the jump.
    if (m_IsKinematic)
        MovePosition(position);
    else
        m_InterpolationRecord.reset = true;
    KitPose pose = KitActorGetGlobalPose(*GetKitActor());
    pose.p = ToKit(position);
    KitActorSetGlobalPose(*GetKitActor(), pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!m_Actor)
        return;
    const float length = Magnitude(rotation);
    // Lengths from 0.99 to 1.01 pass and are normalized below, so 0.995 is accepted and 1.02
    // refused. The negated test also refuses NaN, and no length near 0 reaches the division.
    if (!(std::fabs(length - 1.0f) <= 0.01f))
    {
        ErrorStringWithInstanceID("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_IsKinematic)
        MoveRotation(rotation);
    else
        m_InterpolationRecord.reset = true;
    KitPose pose = KitActorGetGlobalPose(*GetKitActor());
    pose.q = ToKit(rotation / length);
    KitActorSetGlobalPose(*GetKitActor(), pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!m_Actor)
        return;
    const float length = Magnitude(rotation);
    if (!(std::fabs(length - 1.0f) <= 0.01f))
    {
        ErrorStringWithInstanceID("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_IsKinematic)
    {
        if (m_InScene)
        {
            KitPose target;
            // The mirror of MovePosition: a pending target keeps its position, and without one the
            // body's current position is used.
            if (!KitBodyGetKinematicTarget(*m_Actor, target))
                target.p = ToKit(GetPosition());
            target.q = ToKit(rotation / length);
            KitBodySetKinematicTarget(*m_Actor, target);
        }
        m_KinematicTargetFromTransform = false;
        return;
    }
    KitPose pose = KitActorGetGlobalPose(*GetKitActor());
    pose.q = ToKit(rotation / length);
    KitActorSetGlobalPose(*GetKitActor(), pose);
}

// A transform moved since the last sync reaches the actor first when the
// manager syncs automatically.
Vector3f Rigidbody::GetPosition()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransformsIfAutoSync();
    return m_Actor ? FromKit(KitActorGetGlobalPose(*GetKitActor()).p) : GetTransform().GetPosition();
}

Quaternionf Rigidbody::GetRotation()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransformsIfAutoSync();
    return m_Actor ? FromKit(KitActorGetGlobalPose(*GetKitActor()).q) : GetTransform().GetRotation();
}

// Reads the pose as it stands, without first bringing in pending transform moves as GetPosition
// and GetRotation do.
void Rigidbody::GetGlobalPose(Vector3f& position, Quaternionf& rotation) const
{
    if (!m_Actor)
    {
        GetTransform().GetPositionAndRotation(position, rotation);
        return;
    }
    const KitPose pose = KitActorGetGlobalPose(*reinterpret_cast<const KitActor*>(m_Actor));
    position = FromKit(pose.p);
    rotation = FromKit(pose.q);
}

namespace
{
// Within 1e-5 in position and rotation (q and -q are one rotation): a
// transform that only rounding moved neither retargets nor wakes the body.
bool TransformMatchesPose(const KitPose& a, const KitPose& b)
{
    // The tolerance is squared so that squared distances can be compared without a root: an offset
    // of 2e-5 gives 4e-10, which is above 1e-10 and counts as a move.
    const float kTolerance = 1e-5f * 1e-5f;
    const float dx = a.p.x - b.p.x, dy = a.p.y - b.p.y, dz = a.p.z - b.p.z;
    if (dx * dx + dy * dy + dz * dz > kTolerance)
        return false;
    auto distance = [&a, &b](float sign) {
        const float x = a.q.x - sign * b.q.x, y = a.q.y - sign * b.q.y, z = a.q.z - sign * b.q.z, w = a.q.w - sign * b.q.w;
        return x * x + y * y + z * z + w * w;
    };
    return distance(1.0f) <= kTolerance || distance(-1.0f) <= kTolerance;
}
}

// Carries a transform change over to the actor. A kinematic body gets a target; with teleport the
// pose is set at once as well, for either kind of body.
void Rigidbody::SyncTransformToActor(bool teleport)
{
    if (!m_Actor)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    const KitPose pose = ToKitPose(position, NormalizeSafe(rotation));
    const KitPose global = KitActorGetGlobalPose(*GetKitActor());
    if (m_IsKinematic)
    {
        KitPose reference;
        // A pending target is where the body is already heading, so the transform is compared with
        // that first. Comparing with the current pose would set the same target again on each sync
        // until the body arrives.
        if (!KitBodyGetKinematicTarget(*m_Actor, reference))
            reference = global;
        if (!TransformMatchesPose(pose, reference) && KitActorGetScene(*GetKitActor()))
            KitBodySetKinematicTarget(*m_Actor, pose);
        m_KinematicTargetFromTransform = true;
    }
    else
        m_InterpolationRecord.reset = true;
    if (teleport && !TransformMatchesPose(pose, global))
        KitActorSetGlobalPose(*GetKitActor(), pose);
}

void Rigidbody::TeleportToTransform()
{
    if (!m_Actor)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    const KitPose pose = ToKitPose(position, NormalizeSafe(rotation));
    if (m_IsKinematic)
    {
        // The target is set together with the pose, or one left from before could take the body
        // away from the transform again.
        if (m_InScene)
            KitBodySetKinematicTarget(*m_Actor, pose);
        m_KinematicTargetFromTransform = true;
    }
    KitActorSetGlobalPose(*GetKitActor(), pose, true);
}

// Enforces the frozen axes on the actor's current state: position axes by putting the centre of
// mass back and stopping it, rotation axes through the inertia. It relies on inertia that
// UpdateMassDistribution has computed from the shapes.
void Rigidbody::ApplyConstraints()
{
    if (!m_Actor || m_Constraints == 0)
        return;
    const int c = m_Constraints;
    KitActor& actor = *GetKitActor();
    const KitPose massPose = KitBodyGetCMassLocalPose(*m_Actor);
    const Vector3f massOffset = FromKit(massPose.p);
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    const KitPose pose = KitActorGetGlobalPose(actor);
    const Quaternionf actorRotation = FromKit(pose.q);
    // Frozen position axes keep the centre of mass where the transform has
    // it (the pose before the step).
    const Vector3f reference = position + RotateVectorByQuat(rotation, massOffset);
    Vector3f centre = FromKit(pose.p) + RotateVectorByQuat(actorRotation, massOffset);
    Vector3f velocity = FromKit(KitBodyGetLinearVelocity(*m_Actor));
    const int positionBits[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
    for (int axis = 0; axis < 3; ++axis)
        if (c & positionBits[axis])
        {
            // With only Y frozen, a reference y of 2 and a centre that drifted to 1.9, the centre
            // goes back to 2 and its y velocity to 0, while x and z keep their values.
            centre[axis] = reference[axis];
            velocity[axis] = 0;
        }
    if (!m_IsKinematic)
        KitBodySetLinearVelocity(*m_Actor, ToKit(velocity), false);

    // A frozen rotation axis of the mass frame gets infinite inertia (0 to
    // the kit), so nothing turns the body about it.
    if (c & kFreezeRotation)
    {
        // The inertia is stored along the axes of the mass frame, so the spin is turned into that
        // frame, cut there and turned back to world space.
        const Quaternionf massFrame = actorRotation * FromKit(massPose.q);
        Vector3f spin = RotateVectorByQuat(Inverse(massFrame), FromKit(KitBodyGetAngularVelocity(*m_Actor)));
        Vector3f inertia = FromKit(KitBodyGetMassSpaceInertiaTensor(*m_Actor));
        const int rotationBits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        bool changed = false;
        // An axis already at 0 is skipped, so when every frozen axis has been dealt with, repeated
        // calls write nothing to the kit.
        for (int axis = 0; axis < 3; ++axis)
            if ((c & rotationBits[axis]) && inertia[axis] > 0)
            {
                inertia[axis] = 0;
                spin[axis] = 0;
                changed = true;
            }
        if (changed)
        {
            KitBodySetMassSpaceInertiaTensor(*m_Actor, ToKit(inertia));
            if (!m_IsKinematic)
                KitBodySetAngularVelocity(*m_Actor, ToKit(RotateVectorByQuat(massFrame, spin)));
        }
    }
    KitPose placed = pose;
    // Undoes the offset added when the centre was computed, as the kit places the actor's origin
    // and not its centre. With no rotation, an offset of y = 1 and a centre at y = 2, the actor
    // goes to y = 1.
    placed.p = ToKit(centre - RotateVectorByQuat(actorRotation, massOffset));
    KitActorSetGlobalPose(actor, placed, false);
}
