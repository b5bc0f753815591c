/*
 * Gives collider components their shapes in the physics kit. A derived Create sizes a geometry
 * from the fields and the world scale, then CreateActor hangs the shape on the nearest usable
 * Rigidbody's actor or on a static actor of its own, and Cleanup undoes this. m_Shape is the
 * shared state: while it is null, the setters just store their values, and once it is set they
 * push geometry, pose, flags or filter words to the kit as well. The derived AwakeAfterLoad
 * versions refresh a live shape before the base version decides whether a shape may exist at all.
 */
#include "Runtime/Dynamics/Collider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/Transform/Transform.h"

using namespace physkit;

TypeRecord Collider::s_TypeRecord;
TypeRecord BoxCollider::s_TypeRecord;
TypeRecord SphereCollider::s_TypeRecord;
TypeRecord CapsuleCollider::s_TypeRecord;

extern MessageIdentifier kLayersChanged;

namespace
{
const char* kTooManyColliders =
    "Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. Try to disable some Colliders or merge adjacent Colliders together.";
const char* kNoActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char* kNegativeBox =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
const char* kRuntimeStaticBox =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting the GameObject to Static.";

bool FiniteQuaternion(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool FiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}

namespace
{
// Number of live shapes: SetupShape raises it, Cleanup lowers it, and CreateActor refuses new
// shapes once it reaches kMaxColliderShapes.
uint32_t s_ShapeCount = 0;
}

uint32_t GetColliderShapeCount()
{
    return s_ShapeCount;
}

void SetColliderShapeCountForTesting(uint32_t count)
{
    s_ShapeCount = count;
}


// ---------------------------------------------------------------------------
// Collider.

Collider::Collider(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode)
    , m_Material(0)
    , m_Shape(nullptr)
    , m_IsTrigger(false)
    , m_Enabled(true)
    , m_IgnoreSet(kMemPhysics)
    , m_ContactOffset(GetPhysicsManagerPtr() ? GetPhysicsManagerPtr()->GetDefaultContactOffset() : 0.0f)
    , m_Registered(false)
{
    // The two messages are members that point back at this collider, so the destructor must take
    // them out of the manager's queue before the memory goes.
    m_NegativeScaleMessage.text = kNegativeBox;
    m_NegativeScaleMessage.object = this;
    m_NegativeScaleMessage.warning = true;
    m_RuntimeStaticMessage.text = kRuntimeStaticBox;
    m_RuntimeStaticMessage.object = this;
    m_RuntimeStaticMessage.warning = true;
}

Collider::~Collider()
{
    PhysicsManager::UnlinkDeferredMessage(m_NegativeScaleMessage);
    PhysicsManager::UnlinkDeferredMessage(m_RuntimeStaticMessage);
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reference first, plain values after: a transfer that only remaps object references has seen
    // everything it needs once the material is done, and returns before the flags.
    if (SupportsMaterial())
        transfer.Transfer(m_MaterialRef, "m_Material");
    if (transfer.IsRemapPPtrTransfer())
        return;
    if (SupportsTrigger())
        TRANSFER(m_IsTrigger);
    transfer.Transfer(m_Enabled, "m_Enabled", static_cast<TransferMetaFlags>(0x101));
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Collider);

Transform& Collider::GetTransform() const
{
    return *static_cast<Transform*>(GetGameObject().QueryTransform());
}

// Derived from the kit actor and not cached, so it follows whatever actor the shape hangs on now.
// Null without a shape, and null for a static actor, whose user data CreateActor leaves null.
Rigidbody* Collider::GetRigidbody() const
{
    if (!m_Shape)
        return nullptr;
    KitActor* actor = KitShapeGetActor(*m_Shape);
    return actor && KitActorIsDynamic(*actor) ? static_cast<Rigidbody*>(KitActorGetUserData(*actor)) : nullptr;
}

// Answers which body the collider should hang on, whereas GetRigidbody answers which one it hangs
// on now. The collider's own GameObject wins, then the closest ancestor. Bodies on inactive
// GameObjects are passed over, as is the excluded one, so with A above B above this collider and B
// excluded, A is returned.
Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* excluded) const
{
    if (!GetGameObjectPtr())
        return nullptr;
    auto usable = [excluded](Rigidbody* body) {
        return body && body != excluded && body->GetGameObjectPtr() && body->GetGameObject().IsActive();
    };
    Rigidbody* own = GetGameObject().QueryComponent<Rigidbody>();
    if (usable(own))
        return own;
    for (Transform* t = GetTransform().GetParent(); t; t = t->GetParent())
    {
        Rigidbody* body = t->GetGameObjectPtr() ? t->GetGameObject().QueryComponent<Rigidbody>() : nullptr;
        if (usable(body))
            return body;
    }
    return nullptr;
}

// Turns a mask of handled messages into contact report bits for filter word 0. Stay is tested
// first because its value holds all the enter/exit bits plus 0x800. Both values leave the low 8
// bits clear, which is where the layer is kept.
uint32_t Collider::ReportBitsForMask(int mask)
{
    // Message index 35 gives bit 3, as 35 % 32 = 3. A negative index gives no bit, so such a
    // message matches no mask.
    auto bit = [](const MessageIdentifier& m) { return m.messageIndex >= 0 ? 1 << (m.messageIndex % 32) : 0; };
    if (mask & bit(kStayContact))
        return 0x21C00;
    if (mask & (bit(kEnterContact) | bit(kExitContact)))
        return 0x21400;
    return 0;
}

// Works out the simulation, trigger and query flags from m_IsTrigger and the present actor, and
// passes other flags through. It only computes; SetupShape and SetIsTrigger apply the result. The
// actor is reached through m_Shape, so without a shape the mesh rule below cannot take effect.
uint32_t Collider::ComputeShapeFlags(uint32_t flags) const
{
    KitActor* actor = m_Shape ? KitShapeGetActor(*m_Shape) : nullptr;
    if (m_IsTrigger)
    {
        // Simulation and trigger exclude each other, so a trigger drops simulation but stays
        // visible to scene queries.
        flags &= ~(kShapeSimulation | kShapeSceneQuery | kShapeTrigger);
        return flags | kShapeSceneQuery | kShapeTrigger;
    }
    flags |= kShapeSimulation;
    // A triangle mesh or height field on a non-kinematic dynamic body is taken out of simulation
    // but stays in queries. The same shape on a kinematic body or a static actor keeps simulating,
    // so the answer depends on the body's kinematic flag at the time of the call.
    const KitGeometryType type = m_Shape ? KitShapeGetGeometryType(*m_Shape) : kGeometryInvalid;
    if (actor && KitActorIsDynamic(*actor) && (type == kGeometryTriangleMesh || type == kGeometryHeightField) &&
        !(KitBodyGetFlags(*KitActorAsDynamic(actor)) & kBodyKinematic))
        flags &= ~kShapeSimulation;
    return (flags | kShapeSceneQuery) & ~kShapeTrigger;
}

// Creates the kit shape on the given actor and fills in all its per-shape data. Failure is
// signalled only by m_Shape staying null, which CreateActor checks after the call.
void Collider::SetupShape(const KitGeometry& geometry, KitActor& actor, int collisionDetectionMode, bool detectDisabled)
{
    KitMaterial* material = GetDefaultKitMaterial();
    if (!material)
        return;
    KitShape* shape = KitActorCreateShape(actor, geometry, *material, kShapeSimulation | kShapeSceneQuery | kShapeVisualization);
    if (!shape)
        return;
    // The count and m_Shape change together, as Cleanup reverses both. m_Shape must also be set
    // before ComputeShapeFlags below, which finds the geometry type and actor through it.
    ++s_ShapeCount;
    m_Shape = shape;
    KitShapeSetUserData(*shape, this);
    // Hits at one distance come back in instance id order, not in the order
    // of the query tree, whose shape follows the history of inserts and moves.
    KitShapeSetQueryOrder(*shape, GetInstanceID());
    const uint32_t flags = ComputeShapeFlags(KitShapeGetFlags(*shape));
    // Filter word 0 holds the layer in its low 8 bits and the contact report bits above them.
    // Layer 5 with a stay handler gives 0x21C05.
    uint32_t word0 = GetGameObject().GetLayer() & 0xFF;
    int mask = GetGameObject().GetSupportedMessages();
    // On a dynamic actor the handlers on the body's GameObject count too, so a script beside the
    // Rigidbody gets contact reports from colliders on child objects.
    if (Rigidbody* body = KitActorIsDynamic(actor) ? static_cast<Rigidbody*>(KitActorGetUserData(actor)) : nullptr)
        if (body->GetGameObjectPtr())
            mask |= body->GetGameObject().GetSupportedMessages();
    word0 |= ReportBitsForMask(mask);
    // Words 1 and 3 carry this collider's address in two halves: 0x0000000212345678 becomes
    // 0x12345678 in word 1 and 0x2 in word 3.
    const uintptr_t address = reinterpret_cast<uintptr_t>(this);
    KitFilterWords simulation;
    simulation.words[0] = word0;
    simulation.words[1] = static_cast<uint32_t>(address);
    // Word 2 starts as 2 on a dynamic actor and 1 on a static one. SetDetectCollisionsBit and
    // SetCollisionDetectionModeBits later add higher bits to it without disturbing this value.
    simulation.words[2] = KitActorIsDynamic(actor) ? 2 : 1;
    simulation.words[3] = static_cast<uint32_t>(address >> 32);
    // Query data shares the layer and address but keeps word 2 at zero. The detection bits set at
    // the end go to the simulation data alone.
    KitFilterWords query = simulation;
    query.words[2] = 0;
    KitShapeSetSimulationFilterData(*shape, simulation);
    KitShapeSetQueryFilterData(*shape, query);
    // Flags after the filter data: a trigger must not be a simulation shape.
    KitShapeSetFlag(*shape, kShapeSimulation, (flags & kShapeSimulation) != 0);
    KitShapeSetFlag(*shape, kShapeTrigger, (flags & kShapeTrigger) != 0);
    KitShapeSetFlag(*shape, kShapeSceneQuery, (flags & kShapeSceneQuery) != 0);
    KitShapeSetRestOffset(*shape, 0.0f);
    // A stored offset of zero or less would not exceed the rest offset of 0 set above, so 0.01
    // stands in for it.
    KitShapeSetContactOffset(*shape, m_ContactOffset > 0 ? m_ContactOffset : 0.01f);
    // Both calls read the simulation words back and modify them, so they must come after the
    // filter data has been written.
    SetDetectCollisionsBit(detectDisabled);
    SetCollisionDetectionModeBits(collisionDetectionMode);
}

// Returns true once the collider has a shape on an actor. There are two routes: without a usable
// body it builds a static actor that this collider alone owns, otherwise it adds the shape to the
// body's actor. On failure m_Shape stays null.
bool Collider::CreateActor(const KitGeometry& geometry, Rigidbody* excluded)
{
    KitPhysics* physics = GetKitPhysics();
    KitScene* scene = GetKitScene();
    if (!physics || !scene)
        return false;
    // The excluded body is left out of the search even though its component may still sit on the
    // GameObject or a parent.
    Rigidbody* body = FindNewAttachedRigidbody(excluded);
    if (GetColliderShapeCount() >= kMaxColliderShapes)
    {
        ErrorStringWithInstanceID(kTooManyColliders, GetInstanceID());
        return false;
    }
    if (!body)
    {
        KitStaticBody* actor = KitCreateStaticBody(*physics, KitPose());
        if (!actor)
        {
            ErrorStringWithInstanceID(kNoActor, GetInstanceID());
            return false;
        }
        KitActor* a = reinterpret_cast<KitActor*>(actor);
        // Null user data marks an actor with no Rigidbody behind it. SetupShape, GetRigidbody and
        // Cleanup read this pointer.
        KitActorSetUserData(*a, nullptr);
        SetupShape(geometry, *a, 0, false);
        // Nothing else refers to the new static actor yet, so it has to be released here if the
        // shape could not be made.
        if (!m_Shape)
        {
            KitReleaseActor(a);
            return false;
        }
        // Pose first, then the scene: the actor was created at the default pose and would
        // otherwise enter the scene there.
        UpdateStaticActorPose();
        KitSceneAddActor(*scene, *a);
        // Rewrites the report bits SetupShape has just set, but is needed for its other effect: it
        // arms trigger-stay delivery when the GameObject handles that message.
        SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
        return true;
    }
    if (!body->CreateActor() || !body->GetActor())
    {
        ErrorStringWithInstanceID(kNoActor, GetInstanceID());
        return false;
    }
    // A body made just now takes over its colliders, this one included.
    if (m_Shape)
        return true;
    SetupShape(geometry, *body->GetKitActor(), body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
    if (!m_Shape)
        return false;
    // The shape is placed relative to the body before the mass is worked out, so that the mass
    // distribution sees it where it belongs. If the pose is not finite, the shape keeps its
    // initial local pose and creation still succeeds.
    KitPose local;
    if (CalculateLocalPose(body->GetTransform(), local))
        KitShapeSetLocalPose(*m_Shape, local);
    body->UpdateMassDistribution();
    return true;
}

// Base version: the shape sits exactly on the transform. Box, sphere and capsule replace it to add
// their centre, and the capsule its direction as well. The pose functions below work from this
// result.
void Collider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    GetTransform().GetPositionAndRotation(position, rotation);
}

// Expresses the shape's world pose in the body's frame. With the body at (10,0,0) turned 180
// degrees about Y and the shape at (12,0,0), the difference (2,0,0) becomes (-2,0,0). Scale has no
// place in a pose; it goes into the geometry.
bool Collider::CalculateLocalPose(const Transform& bodyTransform, KitPose& out)
{
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const Quaternionf inverse = Inverse(NormalizeSafe(bodyRotation));
    const Vector3f localPosition = RotateVectorByQuat(inverse, position - bodyPosition);
    const Quaternionf localRotation = NormalizeSafe(inverse * rotation);
    // A NaN or infinity anywhere in the hierarchy's transforms is stopped here before it reaches
    // the kit. out is left untouched, so callers must test the result before using it.
    if (!FiniteVector(localPosition) || !FiniteQuaternion(localRotation))
    {
        core::string text = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
        text += GetHierarchyPathMessage(this);
        ErrorStringWithInstanceID(text.c_str(), GetInstanceID());
        return false;
    }
    out = ToKitPose(localPosition, localRotation);
    return true;
}

// Needs a live shape; TransformChanged checks for one before calling.
void Collider::SetShapeLocalPose(const KitPose& pose)
{
    KitShapeSetLocalPose(*m_Shape, pose);
    KitActor* actor = KitShapeGetActor(*m_Shape);
    KitMovingBody* body = KitActorAsDynamic(actor);
    // A sleeping body would not react to its shape having moved, so it is woken. Kinematic bodies
    // and bodies outside a scene are left alone.
    if (body && KitActorGetScene(*actor) && !(KitBodyGetFlags(*body) & kBodyKinematic))
        KitBodyWakeUp(*body);
}

// For shapes on their own static actor: the shape keeps its local pose and the whole actor moves
// instead. A pose that is not finite is dropped without a message and the actor stays where it
// was.
void Collider::UpdateStaticActorPose()
{
    if (!m_Shape)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    if (!FiniteVector(position) || !FiniteQuaternion(rotation))
        return;
    KitActorSetGlobalPose(*KitShapeGetActor(*m_Shape), ToKitPose(position, NormalizeSafe(rotation)));
}

// Carries a moved transform or a changed centre over to the kit. A static collider moves its
// actor, while one on a body changes only its pose within that body.
void Collider::TransformChanged(bool forceMassUpdate)
{
    if (!m_Shape)
        return;
    Rigidbody* body = GetRigidbody();
    if (!body)
    {
        UpdateStaticActorPose();
        return;
    }
    KitPose local;
    if (CalculateLocalPose(body->GetTransform(), local))
        SetShapeLocalPose(local);
    // When collider and body share a GameObject, moving it carries both along and the shape keeps
    // its place in the body, so the mass work is skipped. A changed centre or direction does move
    // the shape within the body, so those callers pass true.
    if (forceMassUpdate || body->GetGameObjectPtr() != GetGameObjectPtr())
        UpdateRigidbodyMass();
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// Takes the shape out of the kit and returns at once if there is none, so repeated calls do no
// harm.
void Collider::Cleanup()
{
    if (!m_Shape)
        return;
    KitActor* actor = KitShapeGetActor(*m_Shape);
    // Queued warnings describe the shape that is going away, so they are dropped with it.
    PhysicsManager::UnlinkDeferredMessage(m_NegativeScaleMessage);
    PhysicsManager::UnlinkDeferredMessage(m_RuntimeStaticMessage);
    // A dynamic actor with user data belongs to a Rigidbody and may carry other colliders' shapes,
    // so only this shape is detached. Otherwise the actor is the static one made for this collider
    // alone, and it goes as a whole.
    if (actor && KitActorIsDynamic(*actor) && KitActorGetUserData(*actor))
        KitActorDetachShape(*actor, *m_Shape);
    else
        KitReleaseActor(actor);
    m_Shape = nullptr;
    // SetColliderShapeCountForTesting can put the count below the number of live shapes. Without
    // the test, an unsigned 0 would wrap to 4294967295 and CreateActor would refuse every later
    // shape.
    if (s_ShapeCount)
        --s_ShapeCount;
}

// Rebuilds an existing shape but does not bring one into being: a collider without a shape stays
// without. CreateIfNeeded covers the opposite case.
void Collider::ReCreate()
{
    if (!m_Shape)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (!m_Shape && GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

// Compares the body the hierarchy now calls for with the one the shape hangs on. The costly
// rebuild happens only when they differ, for instance after reparenting.
void Collider::RecreateIfRigidbodyChanged()
{
    if (m_Shape && FindNewAttachedRigidbody(nullptr) != GetRigidbody())
        ReCreate();
}

// Moves the collider off a given body, to the next usable one above or to a static actor. No
// Cleanup is needed here, because the derived Create versions in use drop any old shape
// themselves.
void Collider::RecreateExcludingRigidbody(Rigidbody* body)
{
    if (GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
        Create(body);
}

void Collider::OnForceRecreate()
{
    if (GetGameObjectPtr() && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void Collider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // An inactive or disabled collider must own no shape, so one left from before is removed and
    // the rest is skipped.
    if (!GetGameObjectPtr() || !GetGameObject().IsActive() || !GetEnabled())
    {
        Cleanup();
        return;
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // m_Registered keeps the request for transform updates to one at a time, since this method can
    // run again on a collider that is already awake.
    if (!m_Registered && manager)
    {
        manager->SetColliderTransformInterest(*this, true);
        m_Registered = true;
    }
    // Loading writes the fields directly and bypasses the setters. Passing the fields to their own
    // setters brings a surviving shape back in line with them.
    if (m_Shape)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    UpdateRigidbodyMass();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // The field must change before CreateIfNeeded runs, as that consults GetEnabled.
    m_Enabled = enabled;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager && GetGameObjectPtr())
    {
        if (enabled && !m_Registered)
        {
            manager->SetColliderTransformInterest(*this, true);
            m_Registered = true;
        }
        else if (!enabled && m_Registered)
        {
            manager->SetColliderTransformInterest(*this, false);
            m_Registered = false;
        }
        // Trigger pairs are removed while the shape still exists, ahead of the Cleanup below.
        // Deactivate keeps the same order.
        if (!enabled)
            manager->RemoveTriggerPairsOfCollider(*this);
    }
    // One sequence serves both directions: after disabling, CreateIfNeeded finds the collider
    // disabled and does nothing, so just the removal takes effect.
    Cleanup();
    CreateIfNeeded();
}

// Leaves m_Enabled as it is, so the user's choice outlives deactivation. Clearing m_Registered
// lets the next AwakeAfterLoad ask for transform updates again.
void Collider::Deactivate(int deactivateOperation)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Registered)
    {
        if (manager && GetGameObjectPtr())
            manager->SetColliderTransformInterest(*this, false);
        m_Registered = false;
    }
    if (manager)
        manager->RemoveTriggerPairsOfCollider(*this);
    Cleanup();
    Super::Deactivate(deactivateOperation);
}

void Collider::CleanupBeforeDestroy()
{
    // The ignore sets hold raw pointers, so the colliders listed here must forget this one before
    // it dies. Only they can be reached, which relies on an ignored pair having been entered in
    // both sets.
    dynamic_array<Collider*> others(kMemTempAlloc);
    others.swap(m_IgnoreSet);
    for (Collider* other : others)
        other->IgnoreCollision(*this, false);
    Cleanup();
    Super::CleanupBeforeDestroy();
}

// Refreshes the report bits of a collider on its own static actor when its GameObject's handlers
// change. It leaves colliders on a body alone, because their bits also depend on the body's
// GameObject.
void Collider::SupportedMessagesChanged(int mask)
{
    if (!m_Shape || GetRigidbody())
        return;
    const uint32_t bits = ReportBitsForMask(mask);
    if (mask & (kStayTrigger.messageIndex >= 0 ? 1 << (kStayTrigger.messageIndex % 32) : 0))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->ArmTriggerStayForCollider(*this);
    KitFilterWords data = KitShapeGetSimulationFilterData(*m_Shape);
    // Keeps the layer in the low 8 bits and replaces everything above it, so reports that no
    // handler wants any more are switched off too.
    data.words[0] = bits | (data.words[0] & 0xFF);
    KitShapeSetSimulationFilterData(*m_Shape, data);
}

// An unchanged value is not skipped, because AwakeAfterLoad passes m_IsTrigger itself in order to
// re-apply it to a live shape.
void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (!m_Shape)
        return;
    const uint32_t flags = ComputeShapeFlags(KitShapeGetFlags(*m_Shape));
    // Clear first so that the kit never sees a trigger simulation shape.
    KitShapeSetFlag(*m_Shape, kShapeSimulation, false);
    KitShapeSetFlag(*m_Shape, kShapeTrigger, (flags & kShapeTrigger) != 0);
    KitShapeSetFlag(*m_Shape, kShapeSimulation, (flags & kShapeSimulation) != 0);
    KitShapeSetFlag(*m_Shape, kShapeSceneQuery, (flags & kShapeSceneQuery) != 0);
    UpdateRigidbodyMass();
}

void Collider::SetMaterial(int32_t materialInstanceID)
{
    if (!SupportsMaterial())
    {
        char text[160];
        snprintf(text, sizeof(text), "Setting the Material property is not supported for Colliders of type %s.", GetType()->className);
        ErrorStringWithInstanceID(text, GetInstanceID());
    }
    m_Material = materialInstanceID;
    // No material class resolves: the default kit material applies.
    if (m_Shape && GetDefaultKitMaterial())
        KitShapeSetMaterial(*m_Shape, *GetDefaultKitMaterial());
}

// The stored value is used at the next creation, where SetupShape replaces zero or less by 0.01. A
// live shape takes on positive offsets only.
void Collider::SetContactOffset(float offset)
{
    m_ContactOffset = offset;
    if (m_Shape && offset > 0)
        KitShapeSetContactOffset(*m_Shape, offset);
}

void Collider::OnLayersChanged()
{
    if (!m_Shape)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(this);
    KitFilterWords simulation = KitShapeGetSimulationFilterData(*m_Shape);
    KitFilterWords query = KitShapeGetQueryFilterData(*m_Shape);
    // Swaps the layer in the low 8 bits and keeps the report bits above. Word 2 is left out on
    // purpose in both sets: it holds the detection bits for simulation and zero for queries.
    const uint32_t word0 = (simulation.words[0] & ~0xFFu) | (GetGameObject().GetLayer() & 0xFF);
    simulation.words[0] = query.words[0] = word0;
    simulation.words[1] = query.words[1] = static_cast<uint32_t>(address);
    simulation.words[3] = query.words[3] = static_cast<uint32_t>(address >> 32);
    KitShapeSetSimulationFilterData(*m_Shape, simulation);
    KitShapeSetQueryFilterData(*m_Shape, query);
}

// Bit 0x10 of simulation word 2 says that detection is off. On a static actor the word goes from
// 0x1 to 0x11 and back.
void Collider::SetDetectCollisionsBit(bool disabled)
{
    if (!m_Shape)
        return;
    KitFilterWords data = KitShapeGetSimulationFilterData(*m_Shape);
    data.words[2] = disabled ? (data.words[2] | 0x10) : (data.words[2] & ~0x10u);
    KitShapeSetSimulationFilterData(*m_Shape, data);
}

void Collider::SetCollisionDetectionModeBits(int mode)
{
    if (!m_Shape)
        return;
    KitFilterWords data = KitShapeGetSimulationFilterData(*m_Shape);
    // Clears the two-bit field first so that an earlier mode leaves nothing behind. Mode 2 sets
    // both bits, mode 1 the lower one, and other modes none; for a dynamic actor with mode 2 the
    // word becomes 0x2 | 0xC = 0xE.
    data.words[2] &= ~0xCu;
    if (mode == 2)
        data.words[2] |= 0xC;
    else if (mode == 1)
        data.words[2] |= 0x4;
    KitShapeSetSimulationFilterData(*m_Shape, data);
}

// Changes this collider's set only. The caller has to make the mirrored call on the other collider
// for the pair to be known on both sides.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    if (m_Shape)
        KitShapeSetSimulationFilterData(*m_Shape, KitShapeGetSimulationFilterData(*m_Shape));
    // The set is kept sorted by address without duplicates. Inserting at the lower bound preserves
    // that order, and the binary search in IsCollisionIgnored depends on it.
    auto it = std::lower_bound(m_IgnoreSet.begin(), m_IgnoreSet.end(), &other);
    const bool present = it != m_IgnoreSet.end() && *it == &other;
    if (ignore && !present)
        m_IgnoreSet.insert(it, &other);
    else if (!ignore && present)
        m_IgnoreSet.erase(it);
}

bool Collider::IsCollisionIgnored(const Collider& other) const
{
    return std::binary_search(m_IgnoreSet.begin(), m_IgnoreSet.end(), const_cast<Collider*>(&other));
}

// World-space bounds of the live shape, or an empty box at the transform's position if there is
// none.
AABB Collider::GetBounds()
{
    if (!m_Shape)
        return AABB(GetTransform().GetPosition(), Vector3f(0, 0, 0));
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransformsIfAutoSync();
    // Tested again because the sync hands control to the manager, and the shape may have been
    // rebuilt or dropped by the time it returns.
    if (!m_Shape)
        return AABB(GetTransform().GetPosition(), Vector3f(0, 0, 0));
    Vector3f minimum, maximum;
    ShapeWorldBounds(*m_Shape, minimum, maximum);
    // The box is stored as centre and half-size: corners (1,0,0) and (3,2,2) give centre (2,1,1)
    // and extent (1,1,1).
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// Tests the ray against this one shape's geometry and pose, without a scene query, so other
// colliders cannot block it. hit is written only when true is returned.
bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, float maxDistance)
{
    if (!m_Shape)
        return false;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransformsIfAutoSync();
    if (!m_Shape)
        return false;
    // The kit gets a finite length, so an unlimited ray becomes the longest float distance.
    if (maxDistance == INFINITY)
        maxDistance = FLT_MAX;
    // As the scene's casts: a hit on a triangle mesh says where on its triangle.
    uint32_t flags = kHitDefault | kHitUV;
    if (GetPhysicsManagerPtr() && GetPhysicsManagerPtr()->GetQueriesHitBackfaces())
        flags |= kHitMeshBothSides;
    KitQueryHit kitHit;
    const Vector3f unit = NormalizeSafe(direction);
    if (!KitGeometryRaycast(ToKit(origin), ToKit(unit), KitShapeGetGeometry(*m_Shape), KitShapeGetGlobalPose(*m_Shape), maxDistance,
                            flags, kitHit))
        return false;
    // A hit at distance zero counts as a miss, and the negated test rejects NaN as well.
    if (!(kitHit.distance > 0))
        return false;
    // The geometry test knows nothing of shapes or actors, so both are filled in by hand before
    // the conversion to RaycastHit.
    kitHit.shape = m_Shape;
    kitHit.actor = KitShapeGetActor(*m_Shape);
    ConvertToRaycastHit(kitHit, hit);
    return true;
}

void Collider::QueueNegativeScaleWarning()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->QueueDeferredMessage(m_NegativeScaleMessage);
}

namespace
{
void OnLayersChangedMessage(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->OnLayersChanged();
}

void OnForceRecreateMessage(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->OnForceRecreate();
}
}

MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", MessageIdentifier::kNoOptions);

void Collider::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Collider>("Collider", "", 56, kTypeIsAbstract);
    desc.init.module = "Physics";
    // The message callbacks are keyed by the Collider type, so they are attached from the
    // post-init callback and not straight away here.
    desc.postInitCallback = &RegisterColliderMessages;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterColliderMessages()
{
    GetMessageHandler().SetMessageCallback(TypeOf<Collider>(), kLayersChanged, &OnLayersChangedMessage, nullptr);
    GetMessageHandler().SetMessageCallback(TypeOf<Collider>(), kForceRecreateCollider, &OnForceRecreateMessage, nullptr);
}

// ---------------------------------------------------------------------------
// BoxCollider.

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode), m_Size(1, 1, 1), m_Center(0, 0, 0) {}

// Sets the fields alone and leaves a live shape as it is. ResetFromSiblings goes through the
// setters, which do update it.
void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
}

void BoxCollider::ResetFromSiblings()
{
    AABB bounds;
    if (!GetGameObjectPtr() || !CalculateLocalAABBFromRenderer(GetGameObject(), bounds))
    {
        SetSize(Vector3f(1, 1, 1));
        SetCenter(Vector3f(0, 0, 0));
        return;
    }
    // Renderer bounds give half-sizes while m_Size is the full edge length, hence the doubling.
    SetSize(bounds.GetExtent() * 2.0f);
    SetCenter(bounds.GetCenter());
    // Any earlier warning is withdrawn first, so after refitting it is queued only if the renderer
    // is still part of a static batch.
    PhysicsManager::UnlinkDeferredMessage(m_RuntimeStaticMessage);
    const Renderer* renderer = GetGameObject().QueryComponent<Renderer>();
    if (m_Shape && renderer && renderer->GetStaticBatchInfo().subMeshCount != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->QueueDeferredMessage(m_RuntimeStaticMessage);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsOldVersion(1))
    {
        // Version 1 data stored half-sizes. The temporary starts from the current size, so if the
        // field is absent m_Size comes back unchanged; stored extents of 0.5 load as a size of 1.
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents");
        m_Size = extents * 2.0f;
    }
    else
        TRANSFER(m_Size);
    TRANSFER(m_Center);
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider);

namespace
{
// An unused-asset collection keeps the box's physics material.
void CollectBoxColliderDependencies(Object& object, GenerateIDFunctor& collection)
{
    collection.MapInstanceID(static_cast<const BoxCollider&>(object).GetMaterial(), kNoTransferFlags);
}

void RegisterBoxColliderDependencies()
{
    RegisterDependencyCollector(TypeOf<BoxCollider>(), &CollectBoxColliderDependencies);
}

void UnregisterBoxColliderDependencies()
{
    RegisterDependencyCollector(TypeOf<BoxCollider>(), nullptr);
}
}

void BoxCollider::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<BoxCollider>("BoxCollider", "", 65, 0);
    desc.initCallback = &RegisterBoxColliderDependencies;
    desc.cleanupCallback = &UnregisterBoxColliderDependencies;
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

// Half-sizes of the box in world scale, made positive and never zero. Size 2 at scale -3 gives v =
// -6, so half becomes 3 and the negative flag is set. The flag asks about the product: a negative
// size on an axis with negative scale raises no warning.
Vector3f BoxCollider::GetGlobalExtents() const
{
    const Vector3f scale = GetGameObjectPtr() ? GetTransform().GetLossyScale() : Vector3f(1, 1, 1);
    Vector3f h;
    bool negative = false;
    for (int i = 0; i < 3; ++i)
    {
        const float v = m_Size[i] * scale[i];
        float half = v * 0.5f;
        if (half < 0)
        {
            half = v * -0.5f;
            negative = true;
        }
        // NaN fails the comparison and so also ends up at the small positive minimum, which keeps
        // the kit's box valid.
        h[i] = half >= 1.1920929e-7f ? half : 1.1920929e-7f; // also NaN
    }
    BoxCollider* self = const_cast<BoxCollider*>(this);
    // Withdraws the warning before deciding anew, so a box whose scale has been corrected no
    // longer reports it. The const_cast is there because queueing changes the message, not the
    // box's dimensions.
    PhysicsManager::UnlinkDeferredMessage(self->m_NegativeScaleMessage);
    if (negative && m_Shape)
        self->QueueNegativeScaleWarning();
    return h;
}

KitGeometry BoxCollider::MakeGeometry() const
{
    const Vector3f h = GetGlobalExtents();
    return KitGeometry::Box(h.x, h.y, h.z);
}

void BoxCollider::Create(Rigidbody* excluded)
{
    if (m_Shape)
        Cleanup();
    const KitGeometry geometry = MakeGeometry();
    if (CreateActor(geometry, excluded))
        GetGlobalExtents(); // the negative-size warning needs the shape
}

// Changes the geometry only. A scaled centre also moves the shape, and that part is handled by
// TransformChanged through GetShapeWorldPose.
void BoxCollider::ScaleChanged()
{
    if (!m_Shape)
        return;
    KitShapeSetGeometry(*m_Shape, MakeGeometry());
    UpdateRigidbodyMass();
}

void BoxCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform& t = GetTransform();
    // The centre is in local space, so the transform's scale and rotation apply to it: (0,1,0) at
    // scale 2 lies two units from the pivot.
    position = t.TransformPoint(m_Center);
    rotation = t.GetRotation();
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    if (m_Shape)
    {
        KitShapeSetGeometry(*m_Shape, MakeGeometry());
        UpdateRigidbodyMass();
    }
}

// Re-poses even when the centre is unchanged.
void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // Forced mass update: the shape moves within the body even when both are on the same
    // GameObject.
    if (m_Shape)
        TransformChanged(true);
}

void BoxCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Load has changed the fields behind the shape's back, so size and pose are pushed before the
    // base version runs. Without a shape there is nothing to refresh, and Create reads the new
    // fields anyway.
    if (m_Shape)
    {
        KitShapeSetGeometry(*m_Shape, MakeGeometry());
        TransformChanged(true);
    }
    Super::AwakeAfterLoad(mode);
}

// ---------------------------------------------------------------------------
// SphereCollider.

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode), m_Radius(0.5f), m_Center(0, 0, 0) {}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::ResetFromSiblings()
{
    AABB bounds;
    if (!GetGameObjectPtr() || !CalculateLocalAABBFromRenderer(GetGameObject(), bounds))
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0, 0, 0));
        return;
    }
    const Vector3f e = bounds.GetExtent();
    // The largest half-size becomes the radius: extents (1, 2, 0.5) give 2. The sphere reaches the
    // box's farthest faces, though not necessarily its corners.
    SetRadius(std::max(e.x, std::max(e.y, e.z)));
    SetCenter(bounds.GetCenter());
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Radius);
    TRANSFER(m_Center);
}

IMPLEMENT_OBJECT_SERIALIZE(SphereCollider);

void SphereCollider::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<SphereCollider>("SphereCollider", "", 135, 0);
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

// A kit sphere cannot be stretched, so the largest absolute axis scale applies all round: radius
// 0.5 at scale (1,-3,2) gives 1.5. Zero and NaN end at the minimum of 0.00001.
float SphereCollider::GetScaledRadius() const
{
    const Vector3f s = GetGameObjectPtr() ? GetTransform().GetLossyScale() : Vector3f(1, 1, 1);
    const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    const float r = std::fabs(m_Radius * largest);
    return r >= 0.00001f ? r : 0.00001f;
}

void SphereCollider::Create(Rigidbody* excluded)
{
    if (m_Shape)
        Cleanup();
    CreateActor(KitGeometry::Sphere(GetScaledRadius()), excluded);
}

void SphereCollider::ScaleChanged()
{
    if (!m_Shape)
        return;
    KitShapeSetGeometry(*m_Shape, KitGeometry::Sphere(GetScaledRadius()));
    UpdateRigidbodyMass();
}

void SphereCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform& t = GetTransform();
    position = t.TransformPoint(m_Center);
    rotation = t.GetRotation();
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape)
    {
        KitShapeSetGeometry(*m_Shape, KitGeometry::Sphere(GetScaledRadius()));
        UpdateRigidbodyMass();
    }
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // As with the box, the mass must follow, because the shape's place within the body has
    // changed.
    if (m_Shape)
        TransformChanged(true);
}

void SphereCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape)
    {
        KitShapeSetGeometry(*m_Shape, KitGeometry::Sphere(GetScaledRadius()));
        TransformChanged(true);
    }
    Super::AwakeAfterLoad(mode);
}

// ---------------------------------------------------------------------------
// CapsuleCollider.

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0, 0, 0)
{
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::ResetFromSiblings()
{
    AABB bounds;
    if (GetGameObjectPtr() && CalculateLocalAABBFromRenderer(GetGameObject(), bounds))
    {
        // Fits an upright capsule: X and Z decide the radius, and Y supplies the full height, caps
        // included. Extents (0.5, 1, 0.3) give radius 0.5 and height 2.
        const Vector3f e = bounds.GetExtent();
        SetRadius(std::max(e.x, e.z));
        SetHeight(e.y * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0, 0, 0));
    }
    m_Direction = 1;
    TransformChanged(true);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Radius);
    TRANSFER(m_Height);
    transfer.Transfer(m_Direction, "m_Direction", static_cast<TransferMetaFlags>(0x800000));
    TRANSFER(m_Center);
}

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider);

void CapsuleCollider::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<CapsuleCollider>("CapsuleCollider", "", 136, 0);
    desc.init.module = "Physics";
    GetTypeRegistry().RegisterType(desc);
}

namespace
{
// A stored direction outside 0-2 lies along X, as its rotation puts it: its
// radius and length are measured on the axes of that direction.
int CapsuleAxis(int direction)
{
    return direction == 1 || direction == 2 ? direction : 0;
}
}

// Only the two axes across the capsule count, and the larger scale wins. For direction 1 they are
// Z and X, so radius 0.5 at scale (2,1,3) gives 1.5. Unlike the sphere's, a negative radius is not
// made positive here but falls to the minimum.
float CapsuleCollider::GetScaledRadius() const
{
    const Vector3f s = GetGameObjectPtr() ? GetTransform().GetLossyScale() : Vector3f(1, 1, 1);
    const int d = CapsuleAxis(m_Direction);
    const float r = m_Radius * std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3]));
    return r >= 0.00001f ? r : 0.00001f;
}

// Length of the straight middle part. m_Height includes both round caps, so two scaled radii come
// off: height 4 with radius 0.5 at scale 1 leaves 3. Height 1 with the same radius leaves 0, which
// is raised to 0.00001, making the capsule practically a sphere.
float CapsuleCollider::GetScaledCylinderLength() const
{
    const Vector3f s = GetGameObjectPtr() ? GetTransform().GetLossyScale() : Vector3f(1, 1, 1);
    const int d = CapsuleAxis(m_Direction);
    const float r = m_Radius * std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3]));
    const float length = std::max(std::fabs(m_Height * s[d]), 0.00001f) - 2.0f * r;
    return length >= 0.00001f ? length : 0.00001f;
}

// The kit's capsule lies along X. Direction 1 turns it by -90 degrees about Z onto the Y axis, and
// direction 2 by 90 degrees about Y onto the Z axis; 0.7071 is the sine and cosine of the half
// angle, 45 degrees. It ends up pointing to the negative side, which makes no difference for a
// symmetric capsule.
Quaternionf CapsuleCollider::GetDirectionRotation() const
{
    if (m_Direction == 1)
        return Quaternionf(0, 0, -0.70710677f, 0.70710677f);
    if (m_Direction == 2)
        return Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    return Quaternionf(0, 0, 0, 1);
}

KitGeometry CapsuleCollider::MakeGeometry() const
{
    // The kit takes half the cylinder length, so a length of 3 is passed as 1.5.
    return KitGeometry::Capsule(GetScaledRadius(), GetScaledCylinderLength() * 0.5f);
}

void CapsuleCollider::Create(Rigidbody* excluded)
{
    if (m_Shape)
        Cleanup();
    CreateActor(MakeGeometry(), excluded);
}

void CapsuleCollider::ScaleChanged()
{
    if (!m_Shape)
        return;
    KitShapeSetGeometry(*m_Shape, MakeGeometry());
    UpdateRigidbodyMass();
}

void CapsuleCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform& t = GetTransform();
    position = t.TransformPoint(m_Center);
    // The order matters: the direction turn applies first, in local space, and the transform's
    // rotation then turns the result into the world.
    rotation = t.GetRotation() * GetDirectionRotation();
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape)
    {
        KitShapeSetGeometry(*m_Shape, MakeGeometry());
        UpdateRigidbodyMass();
    }
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    if (m_Shape)
    {
        KitShapeSetGeometry(*m_Shape, MakeGeometry());
        UpdateRigidbodyMass();
    }
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    if (m_Shape)
    {
        // Direction affects both parts: which scale axes feed radius and length, and how the shape
        // is turned. Hence new geometry as well as a new pose.
        KitShapeSetGeometry(*m_Shape, MakeGeometry());
        TransformChanged(true);
    }
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape)
        TransformChanged(true);
}

void CapsuleCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Geometry and pose are both renewed, since a loaded direction or centre changes the pose and
    // a loaded radius or height the geometry.
    if (m_Shape)
    {
        KitShapeSetGeometry(*m_Shape, MakeGeometry());
        TransformChanged(true);
    }
    Super::AwakeAfterLoad(mode);
}

void RegisterColliderClasses()
{
    // The base type is registered ahead of the three types derived from it.
    Collider::RegisterClass();
    BoxCollider::RegisterClass();
    SphereCollider::RegisterClass();
    CapsuleCollider::RegisterClass();
}
