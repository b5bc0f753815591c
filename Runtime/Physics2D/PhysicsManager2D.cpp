/*
 * Runs the 2D physics world and keeps it in step with transforms, scripts and queries. A step
 * takes script-made transform changes into the bodies, advances the solver, writes poses back
 * parents first, applies effectors, breaks joints and then sends contact messages. During the
 * solver step, callbacks only gather contacts into pair records; messages go out later from
 * copies, since scripts may change the world. Transform changes made by the physics itself are
 * consumed right after they are written, or the next sync would take them for moves by a script.
 * Queries sync first when auto sync is on and reuse kept lists guarded by a running flag.
 */
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/ParticleQueries2D.h"
#include "Runtime/Physics2D/Physics2DScriptBindings.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverCollision.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

using namespace physics2d;

namespace
{
enum { kSendToScripts = MessageIdentifier::kSendToScripts, kTracked = MessageIdentifier::kTrackedMessage };
PhysicsManager2D::Collision2DMaker s_CollisionMaker = nullptr;
}

MessageIdentifier kEnterCollision2D("OnCollisionEnter2D", kSendToScripts | kTracked, GetPseudoType(kPseudoTypeCollision2D));
MessageIdentifier kExitCollision2D("OnCollisionExit2D", kSendToScripts | kTracked, GetPseudoType(kPseudoTypeCollision2D));
MessageIdentifier kStayCollision2D("OnCollisionStay2D", kSendToScripts | kTracked, GetPseudoType(kPseudoTypeCollision2D));
MessageIdentifier kEnterTrigger2D("OnTriggerEnter2D", kSendToScripts);
MessageIdentifier kExitTrigger2D("OnTriggerExit2D", kSendToScripts);
MessageIdentifier kStayTrigger2D("OnTriggerStay2D", kSendToScripts);
MessageIdentifier kJointBreak2D("OnJointBreak2D", kSendToScripts);
// Composite colliders send these; none is built here, but the messages keep
// their places in the message table.
MessageIdentifier kCompositeColliderAdded("OnCompositeColliderAdded", MessageIdentifier::kNoOptions);
MessageIdentifier kCompositeColliderRemoved("OnCompositeColliderRemoved", MessageIdentifier::kNoOptions);

// The trigger and joint messages are constructed above without a parameter type, and this fills it
// in from the type records. The three collision messages carry a pseudo type from their
// construction and need nothing here.
void BindPhysics2DMessageParameterTypes()
{
    const TypeRecord* collider = TypeOf<Collider2D>();
    kEnterTrigger2D.parameterType = collider;
    kExitTrigger2D.parameterType = collider;
    kStayTrigger2D.parameterType = collider;
    kJointBreak2D.parameterType = TypeOf<Joint2D>();
}

// Gives the velocity of the other party as seen by the receiving one, from the first contact
// point. If A rests and B moves at (-3, 0), the stored value is (-3, 0): A receives it as it is,
// and B receives (3, 0). A record without entries or points yields zero.
Vector2f ContactPair2D::GetRelativeVelocity() const
{
    if (entries.empty() || entries[0].pointCount == 0)
        return Vector2f(0, 0);
    Vector2f v = entries[0].relativeVelocities[0]; // B minus A
    return receiving == colliderB ? Vector2f(-v.x, -v.y) : v;
}

// ---- solver callbacks ----------------------------------------------------------

class PhysicsManager2D::ContactFilter : public b2ContactFilter
{
public:
    explicit ContactFilter(PhysicsManager2D& m) : manager(m) {}
    bool AllowCollision(SolverFixture* a, SolverFixture* b) override { return manager.ShouldCollide(a, b); }
    PhysicsManager2D& manager;
};

// Forwards the solver's callbacks to the manager that owns the world. They arrive in the middle of
// a step, so the handlers record what happened and leave messages to ProcessContacts.
class PhysicsManager2D::ContactListener : public b2ContactListener
{
public:
    explicit ContactListener(PhysicsManager2D& m) : manager(m) {}
    void ContactBegan(b2Contact* c) override { manager.OnBeginContact(c); }
    void ContactEnded(b2Contact* c) override { manager.OnEndContact(c); }
    void BeforeSolve(b2Contact* c, const ContactManifold*) override { manager.OnPreSolve(c); }
    void AfterSolve(b2Contact* c, const ContactImpulse* impulse) override { manager.OnPostSolve(c, impulse); }
    PhysicsManager2D& manager;
};

namespace
{
// The cast is unchecked and relies on each fixture's owner being a Collider2D or null; RigidbodyOf
// relies on the same for bodies. The ground body made by CreateSolverWorld is given no owner
// there.
Collider2D* ColliderOf(const SolverFixture* f) { return f ? static_cast<Collider2D*>(f->GetOwner()) : nullptr; }
Rigidbody2D* RigidbodyOf(const SolverBody* b) { return b ? static_cast<Rigidbody2D*>(b->GetOwner()) : nullptr; }
// An unregistered system (-1) maps to no bits, so it drops out of a combined mask without a test
// at each use. System 3 gives 8.
uint64_t SystemBit(int system) { return system >= 0 ? uint64_t(1) << system : 0; }

// Outside play mode nothing is simulated, but edited transforms still reach the bodies and shapes,
// so that queries see the scene as it stands.
void FixedUpdateSlot()
{
    PhysicsManager2D* manager = GetIPhysics2D();
    if (!manager)
        return;
    if (PlayerLoopIsInPlayMode())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
}

void InterpolatePosesSlot()
{
    PhysicsManager2D* manager = GetIPhysics2D();
    if (manager && PlayerLoopIsInPlayMode())
        manager->InterpolatePoses();
}

// Quaternion for a turn about z by an angle in radians, built from the half angle: a quarter turn
// gives z and w of about 0.7071 each.
Quaternionf ZRotation(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)); }

GameObject* GameObjectAt(const TransformAccess& entry)
{
    Transform* transform = entry.hierarchy->transforms[entry.index];
    return transform ? transform->GetGameObjectPtr() : nullptr;
}

// A reparented rigidbody looks for its nearest rigidbody above again.
void OnRigidbodyParentChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (GameObject* go = GameObjectAt(entries[i]))
            for (int c = 0; c < go->GetComponentCount(); ++c)
            {
                Velmo::Component* component = go->GetComponentPtrAtIndex(c);
                if (component && component->GetType() == TypeOf<Rigidbody2D>())
                    static_cast<Rigidbody2D*>(component)->FindParentBody(nullptr);
            }
}

// A reparented collider may now belong to another rigidbody, or to none.
void OnColliderParentChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject* go = GameObjectAt(entries[i]);
        if (!go)
            continue;
        // Only instance IDs are kept across the loop, because a pointer or an index taken before
        // one collider is re-created may no longer fit afterwards.
        std::vector<int32_t> colliders;
        for (int c = 0; c < go->GetComponentCount(); ++c)
            if (Collider2D* collider = dynamic_pptr_cast<Collider2D>(go->GetComponentPtrAtIndex(c)))
                colliders.push_back(collider->GetInstanceID());
        // Re-creating shapes may change the components; each is found again.
        for (int32_t id : colliders)
        {
            Collider2D* collider = dynamic_pptr_cast<Collider2D>(Object::IDToPointer(id));
            if (collider && collider->GetEnabled() && collider->IsRegistered())
                collider->CheckAttachedRigidbody();
        }
    }
}
} // namespace

// ---- lifetime -------------------------------------------------------------------

PhysicsManager2D::PhysicsManager2D()
    : m_World(nullptr), m_GroundBody(nullptr), m_Filter(nullptr), m_Listener(nullptr), m_LastStepTime(0), m_LastStepLength(0), m_InStep(false),
      m_Systems{-1, -1, -1, -1, -1}
{
}

PhysicsManager2D::~PhysicsManager2D() { DestroyWorld(); }

// Does nothing when a world exists, so the change systems and loop callbacks are registered once
// per world lifetime. The systems exist before any body or collider can declare interest in its
// transform through them.
void PhysicsManager2D::CreateWorld(const Vector2f& gravity)
{
    if (m_World)
        return;
    CreateSolverWorld(gravity);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        m_Systems[kSystemPosition] = dispatch->RegisterSystem(kInterestPosition);
        m_Systems[kSystemRotation] = dispatch->RegisterSystem(kInterestRotation);
        m_Systems[kSystemScale] = dispatch->RegisterSystem(kInterestScale);
        m_Systems[kSystemAnimated] = dispatch->RegisterSystem(kInterestAnimation);
        // Colliders share a single system for all three kinds of change, because their reaction is
        // the same whichever one occurred. Bodies need to know which part changed and have a
        // system for each.
        m_Systems[kSystemCollider] = dispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
    {
        m_HierarchySystems[0] = hierarchy->RegisterSystem(kHierarchyChangeParent, &OnRigidbodyParentChanged);
        m_HierarchySystems[1] = hierarchy->RegisterSystem(kHierarchyChangeParent, &OnColliderParentChanged);
    }
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // DestroyWorld clears these same two slots, so the indices must be changed in both places
    // together.
    loop.slots[46] = &FixedUpdateSlot;
    loop.slots[53] = &InterpolatePosesSlot;
}

// Takes down what CreateWorld set up, and also works when there is no world or one of the
// dispatchers is already gone: the numbers are set back to -1 in either case.
void PhysicsManager2D::DestroyWorld()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        for (int& system : m_Systems)
            if (system >= 0)
                dispatch->UnregisterSystem(&system);
    std::fill(std::begin(m_Systems), std::end(m_Systems), -1);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        for (int& system : m_HierarchySystems)
            if (system >= 0)
                hierarchy->UnregisterSystem(&system);
    m_HierarchySystems[0] = m_HierarchySystems[1] = -1;
    // The slots are cleared only by a manager that has a world, since only CreateWorld fills them.
    if (m_World)
    {
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[46] = nullptr;
        loop.slots[53] = nullptr;
    }
    DestroySolverWorld();
    for (auto& list : m_DepthLists)
        list.clear();
    m_ColliderCounts.clear();
}

// Makes the solver's part alone. The listener and filter are owned by the manager, not by the
// world, and must outlive it. The ground body is part of each world, which is why an empty world
// counts one body.
void PhysicsManager2D::CreateSolverWorld(const Vector2f& gravity)
{
    m_World = new SolverWorld(Vec2(gravity.x, gravity.y));
    m_Listener = new ContactListener(*this);
    m_Filter = new ContactFilter(*this);
    m_World->SetContactListener(m_Listener);
    m_World->SetContactFilter(m_Filter);
    BodyDefinition ground;
    m_GroundBody = m_World->CreateBody(ground);
}

// The listener is detached first so that tearing down the world cannot call back into the manager.
// The listener and filter are deleted after the world that points to them. The pairs go too,
// because their entries hold pointers to fixtures of the deleted world.
void PhysicsManager2D::DestroySolverWorld()
{
    if (m_World)
    {
        m_World->SetContactListener(nullptr);
        delete m_World;
    }
    delete m_Listener;
    delete m_Filter;
    m_World = nullptr;
    m_GroundBody = nullptr;
    m_Listener = nullptr;
    m_Filter = nullptr;
    m_Pairs.clear();
    m_PairIndex.clear();
}

// Replaces the solver world between scenes without losing registrations. It refuses during a step,
// including the messages sent at its end, because the world is then still in use further up the
// call stack.
void PhysicsManager2D::RecreateWorldIfEmpty(const Vector2f& gravity)
{
    if (!m_World)
    {
        CreateWorld(gravity);
        return;
    }
    if (m_InStep || !IsWorldEmpty())
        return;
    // Only the solver's world is replaced: the change systems, the depth
    // lists and the collider counts still serve the rigidbodies without a
    // body and the colliders without shapes that outlived the unload.
    DestroySolverWorld();
    CreateSolverWorld(gravity);
}

// The one expected body is the ground body. A fixture or joint attached to it counts as content,
// so a world in which something hangs on the ground alone is not treated as empty.
bool PhysicsManager2D::IsWorldEmpty() const
{
    if (!m_World)
        return true;
    return m_World->GetBodyCount() == 1 && m_GroundBody && m_GroundBody->GetFixtureCount() == 0 && !m_GroundBody->GetJointList();
}

namespace
{
// Lens flares behind a 2D collider fade out.
bool FlareRayHits2D(const Vector3f& origin, const Vector3f& direction, float length, int32_t layerMask)
{
    return !GetRayIntersections2D(origin, direction, length, layerMask).empty();
}
} // namespace

// Both the settings class and the module's initialize callback can call this; the first test makes
// the second call harmless. The manager is published before CreateWorld, so code reached from
// there can already find it.
void CreatePhysicsManager2D()
{
    if (GetIPhysics2D())
        return;
    PhysicsManager2D* manager = new PhysicsManager2D();
    SetIPhysics2D(manager);
    FlareManager::SetRaycast2D(&FlareRayHits2D);
    // The world starts without gravity; the settings give it theirs when they load.
    manager->CreateWorld(Vector2f(0, 0));
}

// The global pointer is cleared before the delete, so code that runs during the teardown finds no
// manager instead of one half destroyed. A second call deletes null, which does nothing.
void DestroyPhysicsManager2D()
{
    FlareManager::SetRaycast2D(nullptr);
    PhysicsManager2D* manager = GetIPhysics2D();
    SetIPhysics2D(nullptr);
    delete manager;
}

namespace
{
void NothingToDo() {}
} // namespace

void RegisterPhysics2DModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.reserved.Register(&NothingToDo);
    callbacks.initialize.Register(&CreatePhysicsManager2D);
    callbacks.cleanup.Register(&DestroyPhysicsManager2D);
}

void RegisterPhysics2DClasses()
{
    RegisterPhysics2DSettingsClasses();
    RegisterRigidbody2DClass();
    RegisterCollider2DClasses();
    RegisterJoint2DClasses();
    RegisterEffector2DClasses();
    InstallPhysics2DScriptCollisions();
}

// Takes the description by value because it stamps the module name into its own copy before
// registering it.
void RegisterPhysics2DType(TypeRegistrationDesc desc)
{
    desc.init.module = "Physics2D";
    GetTypeRegistry().RegisterType(desc);
}

void RegisterPhysics2DSettingsClasses()
{
    PhysicsMaterial2D::RegisterClass();
    Physics2DSettings::RegisterClass();
}

// ---- the step ---------------------------------------------------------------------

void PhysicsManager2D::FixedUpdate()
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings && !settings->GetAutoSimulation())
        return;
    if (TimeManager* time = GetTimeManagerPtr())
        Simulate(time->GetFixedDeltaTime());
}

// Returns false only when a step is refused. A missing or empty world returns true before the
// other checks, so even a negative length reports success there. A length of zero is accepted.
bool PhysicsManager2D::Simulate(float stepLength)
{
    if (!m_World || IsWorldEmpty())
        return true;
    if (stepLength < 0.0f)
    {
        WarningString("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (m_InStep)
    {
        WarningString("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }
    // Stays set until the contact messages are out, so a script that calls Simulate from one of
    // them is turned away and the world is not replaced under the step.
    m_InStep = true;
    // Must come before the step: a transform moved by a script would otherwise be overwritten by
    // the write-back, and its change consumed unseen.
    SyncTransforms();
    TimeManager* time = GetTimeManagerPtr();
    m_LastStepTime = time ? time->GetCurTime() : 0.0;
    m_LastStepLength = stepLength;
    for (Rigidbody2D* body : m_InterpolationList)
    {
        if (!body->GetSimulated())
            continue;
        if (body->GetInterpolation() != kInterpolateNone)
        {
            // The pose reached by the last step becomes the start of the interpolation, before the
            // write-back records the new one. Bodies without interpolation have the mark cleared,
            // so switching it on later does not blend from an old pose.
            body->GetPreviousPose() = body->GetCurrentPose();
            body->SetPreviousPoseValid(true);
        }
        else
            body->SetPreviousPoseValid(false);
    }

    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // The fallbacks match the defaults in Physics2DSettings::Reset.
    int velocityIterations = settings ? settings->GetVelocityIterations() : 8;
    int positionIterations = settings ? settings->GetPositionIterations() : 3;
    m_World->Step(velocityIterations, positionIterations, stepLength);
    // A body that joined since the last step interpolates from its first
    // written-back pose on, so the list is made again during the write-back.
    if (m_RebuildInterpolation)
        m_InterpolationList.clear();
    WriteBack();
    m_RebuildInterpolation = false;
    // Marks the write-back's own transform changes as seen. Without this the next SyncTransforms
    // would push them into the bodies as if a script had moved them.
    ConsumeTransformChanges();
    ApplyEffectors(stepLength);
    BreakJoints(stepLength);
    // The player is always in play mode (the loop's per-frame flag is not set
    // for a step run outside it, by a script or a test).
    ProcessContacts(nullptr, IsInPlayMode());
    m_InStep = false;
    return true;
}

// Copies the solver pose to the transform in world space, keeping the z position, which the solver
// does not know. If the transform is turned 10 degrees about z and the body 30, it is turned by
// the remaining 20.
void PhysicsManager2D::WriteBackPose(Rigidbody2D& rigidbody)
{
    SolverBody* body = rigidbody.GetBody();
    Vec2 p = body->GetPosition();
    float angle = body->GetAngle();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(angle))
    {
        // A NaN or infinite pose must not reach the transform, so the body is reset first and both
        // values are read from it again.
        rigidbody.ResetInvalidPose();
        p = body->GetPosition();
        angle = body->GetAngle();
    }
    Transform& t = rigidbody.GetTransform();
    Vector3f position;
    Quaternionf rotation;
    t.GetPositionAndRotation(position, rotation);
    float current = ZAngleOf(rotation);
    // Turning about world z keeps any tilt about x and y.
    Quaternionf turned = NormalizeSafe(ZRotation(angle - current) * rotation);
    t.SetPositionAndRotation(Vector3f(p.x, p.y, position.z), turned);
    rigidbody.RecordPose(Vector2f(p.x, p.y), angle);
}

// Goes through the depth lists from the shallowest on. Moving a parent transform carries its
// children along, so a child has to be written after its parent for its own world pose to be the
// one that remains.
void PhysicsManager2D::WriteBack()
{
    for (int depth = 0; depth < kDepthLists; ++depth)
    {
        // A copy: finishing a body's moves may change the lists. Kept from
        // one step to the next, so the copy allocates nothing.
        std::vector<Rigidbody2D*>& list = m_WriteBackList;
        list.assign(m_DepthLists[depth].begin(), m_DepthLists[depth].end());
        for (Rigidbody2D* rigidbody : list)
        {
            SolverBody* body = rigidbody->GetBody();
            if (body && rigidbody->GetSimulated())
            {
                Rigidbody2D* parent = rigidbody->GetParentBody();
                if (!parent)
                {
                    // A sleeping root stays put; a static body below the root moves with its parents.
                    bool write = body->IsAwake() || (body->GetKind() == kStaticBody && depth >= 1);
                    if (write)
                        WriteBackPose(*rigidbody);
                }
                else if (rigidbody->GetBodyType() == kRigidbodyKinematic && parent->GetBody() && parent->GetBody()->IsAwake())
                    rigidbody->FollowTransform();
                else
                    WriteBackPose(*rigidbody);
            }
            rigidbody->FinishPendingMoves();
            // The list was emptied just before this call, so bodies are added again in depth order
            // and InterpolatePoses also handles parents before children.
            if (m_RebuildInterpolation && rigidbody->GetInterpolation() != kInterpolateNone)
                m_InterpolationList.push_back(rigidbody);
        }
    }
}

// Asks about the changes of all of the manager's systems and drops the answer. It therefore
// belongs after transform writes by the physics, and after a SyncTransforms that has already
// picked up the changes of others.
void PhysicsManager2D::ConsumeTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    uint64_t mask = 0;
    for (int system : m_Systems)
        mask |= SystemBit(system);
    // Runs at every step and this thread waits for it at once: the workers
    // are left asleep (one that is looking for work still helps).
    if (dispatch && mask)
        dispatch->CheckChanged(mask, kJobFlagWaiterRuns);
}

// Missing settings count as auto sync on, the same reading as in GetAutoSyncTransforms.
void PhysicsManager2D::SyncTransformsIfAutoSync()
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (!settings || settings->GetAutoSyncTransforms())
        SyncTransforms();
}

void PhysicsManager2D::SetAutoSyncTransforms(bool value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetAutoSyncTransforms(value);
}

bool PhysicsManager2D::GetAutoSyncTransforms() const
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return !settings || settings->GetAutoSyncTransforms();
}

// Carries transform changes into the solver in two passes. Bodies come first, because a collider
// judges its shape relative to its body: run the other way round, a body that merely moved could
// make its colliders look displaced.
void PhysicsManager2D::SyncTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!dispatch || !m_World)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    const uint64_t positionBit = SystemBit(m_Systems[kSystemPosition]);
    const uint64_t rotationBit = SystemBit(m_Systems[kSystemRotation]);
    const uint64_t scaleBit = SystemBit(m_Systems[kSystemScale]);
    const uint64_t animatedBit = SystemBit(m_Systems[kSystemAnimated]);
    if (uint64_t bodyBits = positionBit | rotationBit | scaleBit | animatedBit)
    {
        dispatch->GetChangedTransformsAndMasks(bodyBits, changed, masks);
        for (size_t i = 0; i < changed.size(); ++i)
        {
            Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
            Rigidbody2D* body = transform && transform->GetGameObjectPtr() ? transform->GetGameObject().QueryComponent<Rigidbody2D>() : nullptr;
            if (!body || !body->GetBody())
                continue;
            // The mask of a transform tells which systems reported it. With position and animation
            // bits set, the body learns that it was moved by an animation and neither turned nor
            // scaled.
            Rigidbody2D::TransformChange change;
            change.position = (masks[i] & positionBit) != 0;
            change.rotation = (masks[i] & rotationBit) != 0;
            change.scale = (masks[i] & scaleBit) != 0;
            change.animated = (masks[i] & animatedBit) != 0;
            body->SyncTransformToBody(change);
        }
    }
    if (uint64_t colliderBit = SystemBit(m_Systems[kSystemCollider]))
    {
        // The two arrays are shared with the first pass and hold its results until here.
        changed.clear();
        masks.clear();
        dispatch->GetChangedTransformsAndMasks(colliderBit, changed, masks);
        for (size_t i = 0; i < changed.size(); ++i)
        {
            Transform* transform = changed[i].hierarchy->transforms[changed[i].index];
            if (!transform || !transform->GetGameObjectPtr())
                continue;
            GameObject& go = transform->GetGameObject();
            for (int c = 0; c < go.GetComponentCount(); ++c)
            {
                Collider2D* collider = dynamic_pptr_cast<Collider2D>(go.GetComponentPtrAtIndex(c));
                if (!collider || !collider->GetEnabled())
                    continue;
                // Moving a collider with its body changes nothing; a scale,
                // a shear or a move relative to the body rebuilds the shapes.
                collider->RecreateIfShapeChanged();
            }
        }
    }
}

// Runs between steps and moves only transforms, so what is seen moves smoothly while the bodies
// keep their stepped poses. The last test in the condition below also covers the time before the
// first step, when the length is still zero and would be divided by.
void PhysicsManager2D::InterpolatePoses()
{
    if (!m_World || IsWorldEmpty() || m_InterpolationList.empty() || !(m_LastStepLength > 0.0f))
        return;
    // Moves made by scripts since the last step are taken into the bodies first; the writes and
    // the consuming call below would otherwise hide them.
    SyncTransforms();
    TimeManager* time = GetTimeManagerPtr();
    double elapsed = time ? time->GetCurTime() - m_LastStepTime : 0.0;
    float t = (float)(elapsed / m_LastStepLength);
    // Interpolation is held within the two known poses. With a step of 0.02 and 0.01 elapsed, t is
    // 0.5, and a body that went from x = 2 to x = 4 is shown at 3.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    for (Rigidbody2D* body : m_InterpolationList)
        {
            if (!body->GetSimulated() || body->GetInterpolation() == kInterpolateNone || !body->HasPreviousPose() || !body->IsAwake())
                continue;
            const Pose2DRecord& prev = body->GetPreviousPose();
            const Pose2DRecord& cur = body->GetCurrentPose();
            Vector2f p;
            float angle;
            if (body->GetInterpolation() == kInterpolate)
            {
                p = Vector2f(t * cur.position.x + (1 - t) * prev.position.x, t * cur.position.y + (1 - t) * prev.position.y);
                // The remainder takes the short way round. From 3.1 to -3.1 radians the plain
                // difference is -6.2, but the result is about 0.083, so halfway the angle is near
                // 3.14 and the body does not spin back through zero.
                float delta = std::remainder(cur.angle - prev.angle, 6.2831855f);
                angle = prev.angle + t * delta;
            }
            else
            {
                // Extrapolation runs on from the current pose by the elapsed time itself, not by
                // the clamped t. At a velocity of 3 and 0.01 seconds the body is shown 0.03
                // further on. The angular velocity is in degrees, hence the factor below.
                Vector2f v = body->GetVelocity();
                p = Vector2f(cur.position.x + v.x * (float)elapsed, cur.position.y + v.y * (float)elapsed);
                float w = body->GetAngularVelocity();
                angle = std::fabs(w) > 1e-6f ? cur.angle + w * 0.017453292f * (float)elapsed : cur.angle;
            }
            Transform& transform = body->GetTransform();
            Vector3f position;
            Quaternionf rotation;
            transform.GetPositionAndRotation(position, rotation);
            Quaternionf turned = NormalizeSafe(ZRotation(angle - ZAngleOf(rotation)) * rotation);
            transform.SetPositionAndRotation(Vector3f(p.x, p.y, position.z), turned);
        }
    // The poses written above are for display only. Consuming their changes keeps the next sync
    // from moving the bodies to them.
    ConsumeTransformChanges();
}

// Also serves a body whose depth has changed: it is taken out of its old list first, so it stands
// in one list only. Depths beyond the last list share that list, where the order among them is the
// order of adding.
void PhysicsManager2D::AddRigidbody(Rigidbody2D& body)
{
    RemoveRigidbody(body);
    int depth = body.GetTransformDepth();
    depth = depth > kDepthLists - 1 ? kDepthLists - 1 : depth;
    m_DepthLists[depth].push_back(&body);
    m_RebuildInterpolation = true;
}

// Clears the raw pointer from the interpolation list as well as from the depth lists, so it has to
// run before the body goes away. The search stops at the first hit because AddRigidbody keeps a
// body in a single list.
void PhysicsManager2D::RemoveRigidbody(Rigidbody2D& body)
{
    auto interpolating = std::find(m_InterpolationList.begin(), m_InterpolationList.end(), &body);
    if (interpolating != m_InterpolationList.end())
        m_InterpolationList.erase(interpolating);
    m_RebuildInterpolation = true;
    for (auto& list : m_DepthLists)
    {
        auto it = std::find(list.begin(), list.end(), &body);
        if (it != list.end())
        {
            list.erase(it);
            return;
        }
    }
}

// Switches change reporting for the body's transform on or off. Interest is compared before it is
// set, so repeated calls leave the dispatcher alone.
void PhysicsManager2D::SetRigidbodyTransformInterest(Rigidbody2D& body, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!body.GetGameObjectPtr() || !dispatch)
        return;
    TransformAccess access = body.GetTransform().GetTransformAccess();
    for (int system : {m_Systems[kSystemPosition], m_Systems[kSystemRotation], m_Systems[kSystemScale], m_Systems[kSystemAnimated]})
        if (system >= 0 && access.hierarchy && TransformChangeDispatch::GetSystemInterested(*access.hierarchy, access.index, system) != on)
            dispatch->SetSystemInterested(*access.hierarchy, access.index, system, on);
    if (access.hierarchy && m_HierarchySystems[0] >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, m_HierarchySystems[0], on);
}

// Several colliders may share a game object, yet interest belongs to the transform, so they are
// counted per object. For two colliders added and then removed, the count goes 1, 2, 1 and is
// erased: only the first call and the last one touch the transform's interest.
void PhysicsManager2D::SetColliderTransformInterest(Collider2D& collider, bool on)
{
    if (!collider.GetGameObjectPtr())
        return;
    int32_t id = collider.GetGameObject().GetInstanceID();
    auto it = m_ColliderCounts.find(id);
    bool change = false;
    if (on)
    {
        if (it == m_ColliderCounts.end())
        {
            m_ColliderCounts[id] = 1;
            change = true;
        }
        else
            ++it->second;
    }
    else if (it != m_ColliderCounts.end())
    {
        if (it->second <= 1)
        {
            m_ColliderCounts.erase(it);
            change = true;
        }
        else
            --it->second;
    }
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const int system = m_Systems[kSystemCollider];
    // The count is updated before this test, so it stays right even while no dispatcher or system
    // exists.
    if (!change || !dispatch || system < 0)
        return;
    TransformAccess access = collider.GetTransform().GetTransformAccess();
    if (access.hierarchy && TransformChangeDispatch::GetSystemInterested(*access.hierarchy, access.index, system) != on)
        dispatch->SetSystemInterested(*access.hierarchy, access.index, system, on);
    if (access.hierarchy && m_HierarchySystems[1] >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, m_HierarchySystems[1], on);
}

// ---- contacts ---------------------------------------------------------------------

bool PhysicsManager2D::ShouldCollide(SolverFixture* a, SolverFixture* b) const
{
    Collider2D* ca = ColliderOf(a);
    Collider2D* cb = ColliderOf(b);
    if (!ca || !cb || !ca->GetEnabled() || !cb->GetEnabled())
        return false;
    SolverBody* ba = a->GetBody();
    SolverBody* bb = b->GetBody();
    if (ba->GetKind() != kDynamicBody && bb->GetKind() != kDynamicBody)
    {
        Rigidbody2D* ra = RigidbodyOf(ba);
        Rigidbody2D* rb = RigidbodyOf(bb);
        bool fullKinematic = (ba->GetKind() == kKinematicBody && ra && ra->GetUseFullKinematicContacts()) ||
                             (bb->GetKind() == kKinematicBody && rb && rb->GetUseFullKinematicContacts());
        if (!fullKinematic && !a->IsSensor() && !b->IsSensor())
            return false;
    }
    if (Effector2D::EffectorDecides(*ca, *cb))
    {
        if (!Effector2D::EffectorShouldCollide(*ca, *cb))
            return false;
    }
    else if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
    {
        int layerA = (int)ca->GetGameObject().GetLayer(), layerB = (int)cb->GetGameObject().GetLayer();
        // Testing the range here keeps an odd layer number from logging an error for each pair the
        // solver asks about.
        if (layerA >= 0 && layerA < 32 && layerB >= 0 && layerB < 32 && settings->GetIgnoreLayerCollision(layerA, layerB))
            return false;
    }
    return !IsCollisionIgnored(*ca, *cb);
}

// The smaller ID goes first, so the key does not depend on the order of the arguments: colliders
// 40 and 12 share the key made from (12, 40) either way.
uint64_t PhysicsManager2D::IgnoredPairKey(const Collider2D& a, const Collider2D& b)
{
    const int32_t ia = a.GetInstanceID(), ib = b.GetInstanceID();
    return ia < ib ? IndexKey(PairKey(ia, ib)) : IndexKey(PairKey(ib, ia));
}

bool PhysicsManager2D::IsCollisionIgnored(const Collider2D& a, const Collider2D& b) const
{
    return !m_IgnoredCollisions.empty() && m_IgnoredCollisions.count(IgnoredPairKey(a, b)) != 0;
}

// Each key packs two IDs into its upper and lower 32 bits, and both halves are compared because
// the collider can be on either side. This walks the whole set.
void PhysicsManager2D::RemoveIgnoredCollisions(const Collider2D& collider)
{
    const uint32_t id = uint32_t(collider.GetInstanceID());
    for (auto it = m_IgnoredCollisions.begin(); it != m_IgnoredCollisions.end();)
    {
        if (uint32_t(*it >> 32) == id || uint32_t(*it) == id)
            it = m_IgnoredCollisions.erase(it);
        else
            ++it;
    }
}

// Pairs are stored with the smaller instance ID as collider A. When the solver reports fixture A
// with ID 40 and B with ID 12, the key is (12, 40) and flipped is true: the solver's A is then the
// record's B, and the callers must exchange fixtures and turn normals accordingly.
ContactPair2D* PhysicsManager2D::FindPair(Collider2D* a, Collider2D* b, bool& flipped)
{
    flipped = a->GetInstanceID() > b->GetInstanceID();
    PairKey key = flipped ? PairKey(b->GetInstanceID(), a->GetInstanceID()) : PairKey(a->GetInstanceID(), b->GetInstanceID());
    return LookUpPair(key);
}

// The hash index points straight at the values in m_Pairs. This works because a std::map keeps its
// elements in place when others are inserted or erased.
ContactPair2D* PhysicsManager2D::LookUpPair(PairKey key) const
{
    auto it = m_PairIndex.find(IndexKey(key));
    return it == m_PairIndex.end() ? nullptr : it->second;
}

// The index entry goes first, as its key is read from the element about to be erased. Pairs that
// leave m_Pairs one at a time have to go through here, or the index would keep a dangling pointer.
std::map<PhysicsManager2D::PairKey, ContactPair2D>::iterator PhysicsManager2D::ErasePair(std::map<PairKey, ContactPair2D>::iterator it)
{
    m_PairIndex.erase(IndexKey(it->first));
    return m_Pairs.erase(it);
}

// One pair can hold several entries, one for each pair of touching fixtures. The fixtures are put
// in the record's order before comparing, as OnPreSolve did when it stored them.
ContactEntry2D* PhysicsManager2D::FindEntry(ContactPair2D& pair, b2Contact* contact, bool flipped)
{
    SolverFixture* fa = flipped ? contact->GetFixtureB() : contact->GetFixtureA();
    SolverFixture* fb = flipped ? contact->GetFixtureA() : contact->GetFixtureB();
    for (ContactEntry2D& e : pair.entries)
        if (e.fixtureA == fa && e.fixtureB == fb)
            return &e;
    return nullptr;
}

// Counts fixture contacts per collider pair, so that colliders made of several shapes enter once.
// If two fixtures of one collider land on another, the first call creates the pair in the enter
// state and the second only raises touchCount to 2.
void PhysicsManager2D::OnBeginContact(b2Contact* contact)
{
    Effector2D::EffectorContactBegin(contact);
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (!a || !b || a == b)
        return;
    bool flipped;
    ContactPair2D* pair = FindPair(a, b, flipped);
    bool trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
    if (!pair)
    {
        Collider2D* first = flipped ? b : a;
        Collider2D* second = flipped ? a : b;
        const PairKey key(first->GetInstanceID(), second->GetInstanceID());
        ContactPair2D& created = m_Pairs[key];
        m_PairIndex[IndexKey(key)] = &created;
        // Contact points are not known yet; OnPreSolve adds the entries. The reserve spares small
        // pairs a reallocation.
        created.entries.reserve(4);
        created.touchCount = 1;
        created.enabled = contact->IsEnabled();
        created.state = kContactEnter;
        created.trigger = trigger;
        created.colliderA = first;
        created.colliderB = second;
        created.rigidbodyA = first->GetAttachedRigidbody(false);
        created.rigidbodyB = second->GetAttachedRigidbody(false);
        return;
    }
    pair->trigger = trigger;
    ++pair->touchCount;
    // The pair is waiting for its shapes to come back after ForceColliderContactsExit. It keeps
    // its state, so no second enter is sent, and the new contact takes over whether the pair was
    // enabled.
    if (pair->forcedExit)
    {
        if (pair->enabled)
        {
            contact->m_Flags &= ~kContactHeldDisabled;
            contact->m_Flags |= kContactEnabled;
        }
        else
        {
            contact->m_Flags &= ~kContactEnabled;
            contact->m_Flags |= kContactHeldDisabled;
        }
        return;
    }
    pair->enabled = contact->IsEnabled();
    // A contact that ended and began again before the messages went out cancels its exit: a known
    // pair goes back to stay, and a new one to a plain enter.
    if (pair->state == kContactExit)
        pair->state = kContactStay;
    else if (pair->state == kContactEnterExit)
        pair->state = kContactEnter;
}

// Fills the pair's entry with points, normal and velocities before the solver changes them, so the
// relative velocity is that of the approach and not of the rebound.
void PhysicsManager2D::OnPreSolve(b2Contact* contact)
{
    // A held contact is disabled again at each pre-solve, before the effector and the record read
    // its state.
    if (contact->m_Flags & kContactHeldDisabled)
        contact->SetEnabled(false);
    Effector2D::EffectorContactPreSolve(contact);
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (!a || !b)
        return;
    bool flipped;
    ContactPair2D* pair = FindPair(a, b, flipped);
    if (!pair)
        return;
    ContactEntry2D* entry = FindEntry(*pair, contact, flipped);
    if (!entry)
    {
        pair->entries.emplace_back();
        entry = &pair->entries.back();
        entry->fixtureA = flipped ? contact->GetFixtureB() : contact->GetFixtureA();
        entry->fixtureB = flipped ? contact->GetFixtureA() : contact->GetFixtureB();
    }
    // Read after the effector has had its say, so the record shows whether the contact really
    // takes part in the solve.
    pair->enabled = contact->IsEnabled();
    entry->enabled = contact->IsEnabled();
    WorldManifold wm;
    contact->GetWorldManifold(wm);
    // The solver's normal runs from fixture A to B; the record's from collider B towards A.
    Vec2 n = flipped ? wm.normal : -wm.normal;
    entry->normal = Vector2f(n.x, n.y);
    entry->pointCount = contact->GetManifold().pointCount;
    SolverBody* bodyA = entry->fixtureA->GetBody();
    SolverBody* bodyB = entry->fixtureB->GetBody();
    // The fixed arrays of an entry hold two points, hence the second bound.
    for (int i = 0; i < entry->pointCount && i < 2; ++i)
    {
        Vec2 p = wm.points[i];
        entry->points[i] = Vector2f(p.x, p.y);
        entry->separations[i] = wm.separations[i];
        Vec2 rv = bodyB->GetLinearVelocityFromWorldPoint(p) - bodyA->GetLinearVelocityFromWorldPoint(p);
        entry->relativeVelocities[i] = Vector2f(rv.x, rv.y);
    }
}

// Adds the impulses to the entry that OnPreSolve made for the same fixtures; without such an entry
// they are dropped.
void PhysicsManager2D::OnPostSolve(b2Contact* contact, const ContactImpulse* impulse)
{
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (!a || !b || !impulse)
        return;
    bool flipped;
    ContactPair2D* pair = FindPair(a, b, flipped);
    ContactEntry2D* entry = pair ? FindEntry(*pair, contact, flipped) : nullptr;
    if (!entry)
        return;
    for (int i = 0; i < impulse->count && i < 2; ++i)
    {
        entry->normalImpulses[i] = impulse->normalImpulses[i];
        entry->tangentImpulses[i] = impulse->tangentImpulses[i];
    }
}

// Lowers the touch count and marks the pair as leaving once its last fixture contact is gone. The
// pair itself stays until ProcessContacts has reported the exit.
void PhysicsManager2D::OnEndContact(b2Contact* contact)
{
    Effector2D::EffectorContactEnd(contact);
    // The held mark is taken off and the contact enabled, so that neither state outlives this
    // touch.
    contact->m_Flags &= ~kContactHeldDisabled;
    contact->m_Flags |= kContactEnabled;
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (!a || !b)
        return;
    bool flipped;
    ContactPair2D* pair = FindPair(a, b, flipped);
    if (!pair)
        return;
    --pair->touchCount;
    if (!pair->trigger)
    {
        SolverFixture* fa = flipped ? contact->GetFixtureB() : contact->GetFixtureA();
        SolverFixture* fb = flipped ? contact->GetFixtureA() : contact->GetFixtureB();
        for (size_t i = 0; i < pair->entries.size(); ++i)
        {
            ContactEntry2D& e = pair->entries[i];
            if (e.fixtureA != fa || e.fixtureB != fb)
                continue;
            // A pair that has not been reported yet keeps the data of the ended contact, because
            // its enter message still has to show the points. ProcessContacts removes the entry
            // once the record is copied.
            if (pair->state == kContactEnter || pair->state == kContactEnterExit)
            {
                e.removed = true;
                // The fixture may be gone before the record is read: keep its data only.
                e.fixtureA = nullptr;
                e.fixtureB = nullptr;
            }
            else
            {
                // The order of entries carries no meaning, so the last one fills the gap.
                pair->entries[i] = pair->entries.back();
                pair->entries.pop_back();
            }
            break;
        }
    }
    // While a forced exit is pending, even a count of zero leaves the state alone: the shapes may
    // return before ProcessContacts decides.
    if (pair->touchCount > 0 || pair->forcedExit)
        return;
    if (pair->state == kContactStay)
        pair->state = kContactExit;
    else if (pair->state == kContactEnter)
        pair->state = kContactEnterExit;
}

// Turns the gathered pairs into messages and moves each pair on to its next state: enter becomes
// stay, while exit and enter-exit are erased. A null collider means all pairs. With sendCallbacks
// false the states still advance, but nothing is reported. Sending starts only after the walk, as
// a message may add or erase pairs.
void PhysicsManager2D::ProcessContacts(Collider2D* collider, bool sendCallbacks)
{
    // The records go out as copies (a message may change the pairs). The
    // step's own list keeps its records, and each record its entries'
    // storage, from one step to the next; a call made while that list is
    // being sent uses one of its own.
    std::vector<ContactPair2D> nested;
    std::vector<ContactPair2D>& dispatch = m_SendingRecords ? nested : m_Records;
    size_t count = 0;
    // The returned reference holds only until the next call, which may grow the list and move its
    // records.
    auto record = [&](const ContactPair2D& pair) -> ContactPair2D& {
        if (count < dispatch.size())
            dispatch[count] = pair;
        else
            dispatch.push_back(pair);
        return dispatch[count++];
    };
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
    {
        ContactPair2D& pair = it->second;
        if (collider && pair.colliderA != collider && pair.colliderB != collider)
        {
            ++it;
            continue;
        }
        // The wait for re-created shapes ends here. If fixtures touch again the pair goes on as a
        // stay; otherwise it becomes an exit now.
        if (pair.forcedExit)
        {
            pair.forcedExit = false;
            if (pair.touchCount <= 0)
                pair.state = kContactExit;
        }
        if (sendCallbacks)
        {
            bool report = true;
            if (pair.state == kContactStay)
            {
                // A stay is reported only if one side can still move, so a stack at rest sends
                // nothing. A rigidbody without a solver body counts as awake, and a collider
                // without a rigidbody does not count at all.
                auto awake = [](Rigidbody2D* r) { return r && (!r->GetBody() || r->IsAwake()); };
                report = awake(pair.rigidbodyA) || awake(pair.rigidbodyB);
            }
            if (report)
                record(pair);
        }
        for (size_t i = 0; i < pair.entries.size();)
        {
            if (pair.entries[i].removed)
            {
                // The entry moved into this place has not been looked at, so the index stays where
                // it is.
                pair.entries[i] = pair.entries.back();
                pair.entries.pop_back();
            }
            else
                ++i;
        }
        bool erase = false;
        switch (pair.state)
        {
            case kContactEnterExit:
                if (sendCallbacks && count > 0)
                {
                    // A contact that began and ended within one step still yields both messages.
                    // The record just added becomes the enter, and a copy of it, with the same
                    // points, follows as the exit. No other state suppresses the record above
                    // except a stay, so the last record belongs to this pair.
                    dispatch[count - 1].state = kContactEnter;
                    record(dispatch[count - 1]).state = kContactExit;
                }
                erase = true;
                break;
            case kContactExit: erase = true; break;
            case kContactEnter: pair.state = kContactStay; break;
            default: break;
        }
        it = erase ? ErasePair(it) : std::next(it);
    }
    if (!sendCallbacks || count == 0)
        return;
    // Only the call that uses m_Records owns the flag; a nested call with its own list must not
    // clear it while the outer one is still reading.
    const bool outermost = &dispatch == &m_Records;
    if (outermost)
        m_SendingRecords = true;
    SendContactMessages(dispatch.data(), count);
    if (outermost)
        m_SendingRecords = false;
}

// Sends each record to both colliders and to their rigidbodies. The records hold raw pointers, so
// immediate destruction is disallowed while the loop runs, and the previous mask is restored at
// the end so that nested calls keep the outer restriction.
void PhysicsManager2D::SendContactMessages(ContactPair2D* records, size_t count)
{
    const int previousMask = GetDisallowedCallMask();
    SetDisallowedCallMask(previousMask | kDisallowImmediateDestruction);
    // True when the rigidbody sits on another game object than the collider. On the same object
    // the message sent through the collider has already arrived, and sending again would deliver
    // it twice.
    auto separate = [](Rigidbody2D* r, Collider2D* c) { return r && r->GetGameObjectPtr() && r->GetGameObjectPtr() != c->GetGameObjectPtr(); };
    for (size_t i = 0; i < count; ++i)
    {
        ContactPair2D& record = records[i];
        if (record.state == kContactNone)
            continue;
        Collider2D* a = record.colliderA;
        Collider2D* b = record.colliderB;
        if (record.trigger)
        {
            MessageIdentifier& message =
                record.state == kContactEnter ? kEnterTrigger2D : (record.state == kContactExit ? kExitTrigger2D : kStayTrigger2D);
            // Each side of a trigger is told about the other one: A receives collider B, and B
            // receives collider A.
            MessageData toA(TypeOf<Collider2D>(), reinterpret_cast<intptr_t>(b));
            MessageData toB(TypeOf<Collider2D>(), reinterpret_cast<intptr_t>(a));
            if (a->GetGameObjectPtr())
                a->SendMessageAny(message, toA);
            if (separate(record.rigidbodyA, a))
                record.rigidbodyA->SendMessageAny(message, toA);
            if (b->GetGameObjectPtr())
                b->SendMessageAny(message, toB);
            if (separate(record.rigidbodyB, b))
                record.rigidbodyB->SendMessageAny(message, toB);
            continue;
        }
        MessageIdentifier& message =
            record.state == kContactEnter ? kEnterCollision2D : (record.state == kContactExit ? kExitCollision2D : kStayCollision2D);
        MessageData data(GetPseudoType(kPseudoTypeCollision2D), reinterpret_cast<intptr_t>(&record));
        // The message carries the address of the record, and the receiving side decides the sign
        // of its relative velocity. It must be set before each party's messages, and the record
        // must stay in place while they are handled.
        record.receiving = a;
        if (a->GetGameObjectPtr())
            a->SendMessageAny(message, data);
        if (separate(record.rigidbodyA, a))
            record.rigidbodyA->SendMessageAny(message, data);
        record.receiving = b;
        if (b->GetGameObjectPtr())
            b->SendMessageAny(message, data);
        if (separate(record.rigidbodyB, b))
            record.rigidbodyB->SendMessageAny(message, data);
    }
    SetDisallowedCallMask(previousMask);
}

// Drops the pairs of a collider without any message. Pairs that should still report their exit
// need ProcessContacts first.
void PhysicsManager2D::RemoveColliderContacts(Collider2D& collider)
{
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
        it = (it->second.colliderA == &collider || it->second.colliderB == &collider) ? ErasePair(it) : std::next(it);
}

// Prepares for shapes that are about to be re-created. The state is set to stay and held there:
// contacts that begin again continue the pair unnoticed, and ProcessContacts turns it into an exit
// if none did.
void PhysicsManager2D::ForceColliderContactsExit(Collider2D& collider)
{
    for (auto& entry : m_Pairs)
        if (entry.second.colliderA == &collider || entry.second.colliderB == &collider)
        {
            entry.second.forcedExit = true;
            entry.second.state = kContactStay;
        }
}

// Copies the recorded contact points of two colliders, seen from collider1, and returns how many
// were written. It reads the pairs as the callbacks left them and does not touch the solver, so
// triggers, disabled pairs and pairs that have ended give 0.
int PhysicsManager2D::GetColliderColliderContacts(Collider2D* collider1, Collider2D* collider2, const ContactFilter2D& filter,
                                                  ContactPoint2DRecord* out, int capacity) const
{
    if (!collider1 || !collider2 || collider1 == collider2 || !out || capacity <= 0)
        return 0;
    bool flipped = collider1->GetInstanceID() > collider2->GetInstanceID();
    PairKey key = flipped ? PairKey(collider2->GetInstanceID(), collider1->GetInstanceID())
                          : PairKey(collider1->GetInstanceID(), collider2->GetInstanceID());
    const ContactPair2D* found = LookUpPair(key);
    if (!found)
        return 0;
    const ContactPair2D& pair = *found;
    if (!pair.enabled || pair.trigger || (pair.state != kContactEnter && pair.state != kContactStay))
        return 0;
    Collider2D* tested = flipped ? collider1 : collider2;
    if (filter.useLayerMask && !(filter.layerMask & (1 << tested->GetGameObject().GetLayer())))
        return 0;
    if (filter.useDepth)
    {
        const float largest = std::numeric_limits<float>::max();
        float lo = std::clamp(filter.minDepth, -largest, largest), hi = std::clamp(filter.maxDepth, -largest, largest);
        if (lo > hi)
            std::swap(lo, hi);
        const float z = tested->GetTransform().GetPosition().z;
        if ((z >= lo && z <= hi) == filter.useOutsideDepth)
            return 0;
    }
    int count = 0;
    for (const ContactEntry2D& e : pair.entries)
    {
        // The angle filter reads the direction from collider2 towards collider1;
        // the reported normal is its opposite, from collider1 towards collider2,
        // so a collision report (collider1 the party hit) points out of the
        // surface that was hit.
        const Vector2f towardsFirst = flipped ? Vector2f(-e.normal.x, -e.normal.y) : e.normal;
        // The filter works on the normal of an entry, so the entry's points are accepted or
        // skipped together.
        if (!filter.AcceptsNormal(towardsFirst))
            continue;
        const Vector2f normal(-towardsFirst.x, -towardsFirst.y);
        for (int i = 0; i < e.pointCount && count < capacity; ++i)
        {
            ContactPoint2DRecord& r = out[count++];
            r.point = e.points[i];
            r.normal = normal;
            // Turned with the normal: the pair's record is from B's side.
            r.relativeVelocity = flipped ? e.relativeVelocities[i] : Vector2f(-e.relativeVelocities[i].x, -e.relativeVelocities[i].y);
            r.separation = e.separations[i];
            r.normalImpulse = e.normalImpulses[i];
            r.tangentImpulse = e.tangentImpulses[i];
            r.collider = collider1->GetInstanceID();
            r.otherCollider = collider2->GetInstanceID();
            Rigidbody2D* r1 = collider1->GetAttachedRigidbody(false);
            Rigidbody2D* r2 = collider2->GetAttachedRigidbody(false);
            r.rigidbody = r1 ? r1->GetInstanceID() : 0;
            r.otherRigidbody = r2 ? r2->GetInstanceID() : 0;
            r.enabled = e.enabled;
        }
    }
    return count;
}

void PhysicsManager2D::SetCollision2DMaker(Collision2DMaker maker) { s_CollisionMaker = maker; }

void* PhysicsManager2D::MakeCollision2D(const ContactPair2D& record) const { return s_CollisionMaker ? s_CollisionMaker(record) : nullptr; }

// ---- queries ----------------------------------------------------------------------

bool PhysicsManager2D::AcceptsCollider(const Collider2D* collider, const ContactFilter2D& filter) const
{
    if (!collider || !collider->GetGameObjectPtr())
        return false;
    if (collider->GetIsTrigger() && !filter.useTriggers)
        return false;
    if (filter.useLayerMask && !(filter.layerMask & (1 << collider->GetGameObject().GetLayer())))
        return false;
    if (filter.useDepth)
    {
        // An infinite limit is the far end on its own side, whatever its sign.
        const float largest = std::numeric_limits<float>::max();
        const float minDepth = std::isinf(filter.minDepth) ? -largest : filter.minDepth;
        const float maxDepth = std::isinf(filter.maxDepth) ? largest : filter.maxDepth;
        float lo = std::fmin(minDepth, maxDepth), hi = std::fmax(minDepth, maxDepth);
        float z = const_cast<Collider2D*>(collider)->GetTransform().GetPosition().z;
        bool inside = z >= lo && z <= hi;
        if (inside == filter.useOutsideDepth)
            return false;
    }
    return true;
}

namespace
{
const float kNormalAngleLimit = 359.9999f;

// Keeps a limit just below a full turn, so 360 becomes 359.9999 and does not fall back to 0. The
// caller chooses what a non-finite limit means, which lets a minimum open downwards and a maximum
// upwards.
float ClampAngle(float degrees, float nonFinite)
{
    if (!std::isfinite(degrees))
        return nonFinite;
    return std::clamp(degrees, 0.0f, kNormalAngleLimit);
}
} // namespace

namespace
{
// Marks the queries' kept lists taken for one query, and free again after.
struct QueryScope
{
    bool& running;
    bool was;
    explicit QueryScope(bool& flag) : running(flag), was(flag) { running = true; }
    ~QueryScope() { running = was; }
};

// Nearest first, hits at the same fraction in the order found: a stable
// insertion sort, which needs no buffer, for the few hits of a ray; longer
// lists take the library's stable sort (the same order).
void SortByFraction(std::vector<RaycastHit2DRecord>& hits)
{
    auto nearer = [](const RaycastHit2DRecord& a, const RaycastHit2DRecord& b) { return a.fraction < b.fraction; };
    if (hits.size() > 32)
    {
        std::stable_sort(hits.begin(), hits.end(), nearer);
        return;
    }
    // Elements move only past strictly farther ones, which keeps equal fractions in the order
    // found.
    for (size_t i = 1; i < hits.size(); ++i)
    {
        RaycastHit2DRecord h = hits[i];
        size_t j = i;
        for (; j > 0 && nearer(h, hits[j - 1]); --j)
            hits[j] = hits[j - 1];
        hits[j] = h;
    }
}
} // namespace

// Compares the direction of the normal, in degrees from 0 up to the limit, with the filter's
// range. The range does not wrap: limits of 350 and 20 are exchanged to 20 to 350. To accept
// normals around 0 degrees, those limits are combined with useOutsideNormalAngle.
bool ContactFilter2D::AcceptsNormal(const Vector2f& normal) const
{
    if (!useNormalAngle)
        return true;
    float lo = ClampAngle(minNormalAngle, 0.0f), hi = ClampAngle(maxNormalAngle, kNormalAngleLimit);
    if (lo > hi)
        std::swap(lo, hi);
    float degrees = std::atan2(normal.y, normal.x) * 57.29578f;
    // Brings the result of atan2 into one positive turn: -90 has a floor of -1 after the division
    // and becomes 270.
    degrees = std::min(degrees - 360.0f * std::floor(degrees / 360.0f), kNormalAngleLimit);
    const bool inside = degrees >= lo && degrees <= hi;
    return inside != useOutsideNormalAngle;
}

// Writes at most one hit per collider, nearest first, and returns the number written. Bad input,
// an empty world or no room in the output gives 0. Hits are gathered from a start test and from
// the solver's cast, merged by collider, sorted and only then cut to the capacity, so that the
// nearest ones survive.
int PhysicsManager2D::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter2D& filter,
                              RaycastHit2DRecord* out, int capacity, const Collider2D* ignore, bool forceStartTest)
{
    if (!m_World || IsWorldEmpty() || !out || capacity <= 0)
        return 0;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || std::isnan(direction.x) || std::isnan(direction.y) || std::isnan(distance))
        return 0;
    SyncTransformsIfAutoSync();
    // A zero direction stays zero: only the start test can find anything.
    Vec2 d(direction.x, direction.y);
    d.Normalize();
    if (!std::isfinite(distance))
        distance = 100000.0f; // an infinite cast is this long
    if (distance < 0.0f)
        distance = 0.0f;
    Vec2 p1(origin.x, origin.y);
    Vec2 p2 = p1 + distance * d;
    // A large origin or distance can overflow the end point, so the cast is retried with the
    // length used for infinite casts.
    if (!std::isfinite(p2.x) || !std::isfinite(p2.y))
    {
        distance = 100000.0f;
        p2 = p1 + distance * d;
    }
    const Vec2 segment = p2 - p1;
    // Compares the squared length, so segments shorter than about 1.2e-7 are not cast. The start
    // test can still report colliders at the origin.
    const bool castsSegment = segment.x * segment.x + segment.y * segment.y > 1.4210855e-14f;
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    bool startInColliders = forceStartTest || !settings || settings->GetQueriesStartInColliders();

    // The kept lists serve the outermost query; a nested one (none runs
    // today) would take lists of its own.
    std::vector<RaycastHit2DRecord> ownHits;
    std::vector<SolverFixture*> ownFixtures;
    const bool nested = m_QueryRunning;
    std::vector<RaycastHit2DRecord>& hits = nested ? ownHits : m_CastHits;
    std::vector<SolverFixture*>& startFixtures = nested ? ownFixtures : m_StartFixtures;
    QueryScope scope(m_QueryRunning);
    hits.clear();
    startFixtures.clear();
    // A collider with several fixtures can be met more than once, and only its nearest hit is
    // kept. With a distance of 10, a fraction of 0.25 is stored as a hit at 2.5.
    auto add = [&](Collider2D* collider, Vec2 point, Vec2 normal, float fraction) {
        for (RaycastHit2DRecord& h : hits)
            if (h.collider == collider)
            {
                if (fraction < h.fraction)
                    h = RaycastHit2DRecord{Vector2f(point.x, point.y), Vector2f(point.x, point.y), Vector2f(normal.x, normal.y),
                                           fraction * distance, fraction, collider};
                return;
            }
        hits.push_back(RaycastHit2DRecord{Vector2f(point.x, point.y), Vector2f(point.x, point.y), Vector2f(normal.x, normal.y),
                                          fraction * distance, fraction, collider});
    };
    struct Collect : b2RayCastCallback
    {
        PhysicsManager2D* manager;
        const ContactFilter2D* filter;
        const Collider2D* ignore;
        decltype(add)* sink;
        float OnRayHit(SolverFixture* fixture, const Vec2& point, const Vec2& normal, float fraction) override
        {
            Collider2D* collider = static_cast<Collider2D*>(fixture->GetOwner());
            if (collider != ignore && manager->AcceptsCollider(collider, *filter) &&
                filter->AcceptsNormal(Vector2f(normal.x, normal.y)))
                (*sink)(collider, point, normal, fraction);
            return -1.0f; // keep every hit
        }
    } collect;
    collect.manager = this;
    collect.filter = &filter;
    collect.ignore = ignore;
    collect.sink = &add;
    if (startInColliders)
    {
        // A ray that starts inside a collider hits it at once, its normal back along the ray.
        struct Inside : b2QueryCallback
        {
            Vec2 point;
            std::vector<SolverFixture*>* found;
            bool OnFixtureFound(SolverFixture* f) override
            {
                if (f->GetShape()->ContainsPoint(f->GetBody()->GetPose(), point))
                    found->push_back(f);
                return true;
            }
        } inside;
        inside.point = p1;
        inside.found = &startFixtures;
        // The query with a box of no size finds candidates by their bounds; ContainsPoint then
        // makes the exact test. Colliders are added afterwards from the list, outside the solver's
        // callback.
        m_World->QueryFixtures(&inside, BoundingRect2D{p1, p1});
        for (SolverFixture* f : startFixtures)
        {
            Collider2D* collider = static_cast<Collider2D*>(f->GetOwner());
            // Fraction 0 cannot be undercut by a later hit of the cast, so a collider around the
            // origin keeps its start hit. Without a segment there is no direction to turn back,
            // and the normal is zero.
            if (collider != ignore && AcceptsCollider(collider, filter))
                add(collider, p1, castsSegment ? -d : Vec2(0.0f, 0.0f), 0.0f);
        }
    }
    if (castsSegment)
        m_World->CastRay(&collect, p1, p2);
    // The start test and the cast add hits in whatever order the solver finds them, so they must
    // be sorted before the capacity cuts the list.
    SortByFraction(hits);
    int count = std::min<int>((int)hits.size(), capacity);
    for (int i = 0; i < count; ++i)
        out[i] = hits[i];
    return count;
}

// A circle of radius zero falls below the size limit in OverlapCircle and is tested as a point
// there.
int PhysicsManager2D::OverlapPoint(const Vector2f& point, const ContactFilter2D& filter, Collider2D** out, int capacity)
{
    return OverlapCircle(point, 0.0f, filter, out, capacity);
}

// Finds the colliders that touch a circle, each once, ordered by z, and returns the number
// written. A negative radius counts as zero. The filter and the sort run after the solver's query,
// and the capacity cuts last.
int PhysicsManager2D::OverlapCircle(const Vector2f& point, float radius, const ContactFilter2D& filter, Collider2D** out, int capacity)
{
    if (!m_World || IsWorldEmpty() || !out || capacity <= 0 || !std::isfinite(point.x) || !std::isfinite(point.y) || std::isnan(radius))
        return 0;
    SyncTransformsIfAutoSync();
    radius = radius < 0.0f ? 0.0f : radius;
    struct Collect : b2QueryCallback
    {
        b2CircleShape probe;
        std::vector<Collider2D*>* found;
        bool OnFixtureFound(SolverFixture* f) override
        {
            Collider2D* collider = static_cast<Collider2D*>(f->GetOwner());
            // Several fixtures can belong to one collider; once it is found, the remaining ones
            // need no overlap test.
            if (std::find(found->begin(), found->end(), collider) != found->end())
                return true;
            // A circle too small to test as a circle is its centre.
            bool hit = probe.m_Radius >= 1e-5f ? TestShapeOverlap(&probe, 0, f->GetShape(), 0, Pose2D(), f->GetBody()->GetPose())
                                               : f->GetShape()->ContainsPoint(f->GetBody()->GetPose(), probe.m_Center);
            if (hit)
                found->push_back(collider);
            return true;
        }
    } collect;
    std::vector<Collider2D*> ownFound;
    // The choice of list must be made before the scope sets the running flag, or the outermost
    // query would take itself for a nested one.
    std::vector<Collider2D*>& found = m_QueryRunning ? ownFound : m_OverlapFound;
    QueryScope scope(m_QueryRunning);
    found.clear();
    collect.found = &found;
    collect.probe.m_Center = Vec2(point.x, point.y);
    collect.probe.m_Radius = radius;
    Vec2 r(radius, radius);
    m_World->QueryFixtures(&collect, BoundingRect2D{collect.probe.m_Center - r, collect.probe.m_Center + r});
    found.erase(std::remove_if(found.begin(), found.end(), [&](Collider2D* c) { return !AcceptsCollider(c, filter); }), found.end());
    // Nearest negative z first.
    std::stable_sort(found.begin(), found.end(), [](Collider2D* a, Collider2D* b) {
        return a->GetTransform().GetPosition().z < b->GetTransform().GetPosition().z;
    });
    const int count = std::min<int>(int(found.size()), capacity);
    std::copy(found.begin(), found.begin() + count, out);
    return count;
}

// ---- joints ---------------------------------------------------------------------------

void PhysicsManager2D::AddJoint(Joint2D& joint)
{
    if (std::find(m_Joints.begin(), m_Joints.end(), &joint) == m_Joints.end())
        m_Joints.push_back(&joint);
}

void PhysicsManager2D::RemoveJoint(Joint2D& joint)
{
    auto it = std::find(m_Joints.begin(), m_Joints.end(), &joint);
    if (it != m_Joints.end())
        m_Joints.erase(it);
}

// Gives joints their solver joint again once one of their two bodies is back. Joints that still
// have one are left alone. The walk uses a copy, because creating a joint may change m_Joints.
void PhysicsManager2D::RecreateJointsOf(Rigidbody2D& body)
{
    std::vector<Joint2D*> joints = m_Joints;
    for (Joint2D* joint : joints)
        if (!joint->GetSolverJoint() && (joint->GetOwnRigidbody() == &body || joint->GetConnectedBody() == &body))
            joint->ReCreateJoint(false);
}

// Puts the joint at the head of a list threaded through the joints themselves, which allocates
// nothing. The first joint linked becomes the tail and stays there until it is unlinked. The flag
// guards against linking twice, which would damage the chain.
void PhysicsManager2D::LinkBreakJoint(Joint2D& joint)
{
    if (joint.m_InBreakList)
        return;
    joint.m_InBreakList = true;
    joint.m_BreakPrev = nullptr;
    joint.m_BreakNext = m_BreakHead;
    if (m_BreakHead)
        m_BreakHead->m_BreakPrev = &joint;
    m_BreakHead = &joint;
    if (!m_BreakTail)
        m_BreakTail = &joint;
}

// Joins the neighbours, or moves the head or tail when the joint was at an end. Both links are
// cleared, so the joint can be linked again later.
void PhysicsManager2D::UnlinkBreakJoint(Joint2D& joint)
{
    if (!joint.m_InBreakList)
        return;
    if (joint.m_BreakPrev)
        joint.m_BreakPrev->m_BreakNext = joint.m_BreakNext;
    else
        m_BreakHead = joint.m_BreakNext;
    if (joint.m_BreakNext)
        joint.m_BreakNext->m_BreakPrev = joint.m_BreakPrev;
    else
        m_BreakTail = joint.m_BreakPrev;
    joint.m_BreakNext = joint.m_BreakPrev = nullptr;
    joint.m_InBreakList = false;
}

// Walks from the tail towards the head, so the joints linked first are tested first. After linking
// J1, J2 and J3, J1 is the first that can break.
void PhysicsManager2D::BreakJoints(float stepLength)
{
    // The solver's reactions are scaled by steps per second: a step of 0.02 gives 50. For steps
    // too short to divide by, the factor is 0 and the reactions are not read.
    const float inverse = stepLength < 0.0001f ? 0.0f : 1.0f / stepLength;
    Joint2D* joint = m_BreakTail;
    while (joint)
    {
        // Taken before the joint can be destroyed, because unlinking it clears its own links.
        Joint2D* next = joint->m_BreakPrev;
        physics2d::b2Joint* solverJoint = joint->GetSolverJoint();
        float force = 0.0f, torque = 0.0f;
        if (solverJoint && inverse > 0.0f)
        {
            const physics2d::Vec2 reaction = solverJoint->ReactionForce(inverse);
            force = std::sqrt(reaction.x * reaction.x + reaction.y * reaction.y);
            torque = solverJoint->ReactionTorque(inverse);
        }
        // An infinite limit means that force cannot break the joint. A reaction of (3, 4) has the
        // size 5 and exceeds a limit of 4.9.
        bool broken = std::isfinite(joint->GetBreakForce()) && force > joint->GetBreakForce();
        if (!broken && std::isfinite(joint->GetBreakTorque()))
            broken = torque > joint->GetBreakTorque();
        if (broken && joint->GetGameObjectPtr())
        {
            // The message runs script code while immediate destruction is disallowed. The joint is
            // looked up again by its ID afterwards, so it is destroyed here only if it still
            // exists.
            const int32_t id = joint->GetInstanceID();
            const int previousMask = GetDisallowedCallMask();
            SetDisallowedCallMask(previousMask | kDisallowImmediateDestruction);
            MessageData data(TypeOf<Joint2D>(), reinterpret_cast<intptr_t>(joint));
            joint->GetGameObject().SendMessageAny(kJointBreak2D, data);
            SetDisallowedCallMask(previousMask);
            Joint2D* still = dynamic_pptr_cast<Joint2D>(Object::IDToPointer(id));
            if (still && still->GetGameObjectPtr())
                DestroyObjectImmediate(still);
        }
        joint = next;
    }
}

// ---- effectors ---------------------------------------------------------------------------

void PhysicsManager2D::AddEffector(Effector2D& effector)
{
    if (!effector.m_InManager)
    {
        effector.m_InManager = true;
        m_Effectors.push_back(&effector);
    }
}

// The flag also guarantees that the search finds the effector; erasing the end iterator would be
// undefined, so flag and list must change together.
void PhysicsManager2D::RemoveEffector(Effector2D& effector)
{
    if (!effector.m_InManager)
        return;
    effector.m_InManager = false;
    m_Effectors.erase(std::find(m_Effectors.begin(), m_Effectors.end(), &effector));
}

// Effectors without contacts are passed over, so an idle one costs a single test per step.
void PhysicsManager2D::ApplyEffectors(float stepLength)
{
    for (Effector2D* effector : m_Effectors)
        if (effector->GetContactCount() != 0)
            effector->ApplyEffect(stepLength);
}

Vector2f PhysicsManager2D::GetRigidbodyVelocity(const Rigidbody2D& body) const { return body.GetVelocity(); }

bool PhysicsManager2D::IsRigidbodyKinematic(const Rigidbody2D& body) const { return body.GetBodyType() == kRigidbodyKinematic; }

// The hits come in the order in which the ray meets their depths, so the first is the nearest
// along the ray. On a miss the output record is left untouched.
bool PhysicsManager2D::GetRayIntersectionFirst(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                               RaycastHit2DRecord& hit)
{
    const std::vector<RaycastHit2DRecord> hits = GetRayIntersections2D(origin, direction, distance, layerMask);
    if (hits.empty())
        return false;
    hit = hits.front();
    return true;
}

// A collider attached to a rigidbody answers with the rigidbody's object, which may be a parent of
// its own. A hit without a collider gives null.
GameObject* PhysicsManager2D::GetHitGameObject(const RaycastHit2DRecord& hit) const
{
    if (!hit.collider)
        return nullptr;
    Rigidbody2D* body = hit.collider->GetAttachedRigidbody();
    return body ? body->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}

void PhysicsManager2D::FindParticleCollisions(const float* step, const ParticleCollisionBlock2D* blocks, int particleCount,
                                              const ParticleCollisionParameters2D& parameters, dynamic_array<ParticleCollisionRecord2D>& collisions,
                                              dynamic_array<ParticleForceRecord2D>& forces)
{
    // Only the first value of step is used, and a null pointer counts as zero.
    FindParticleCollisions2D(*this, step ? step[0] : 0.0f, blocks, particleCount, parameters, collisions, forces);
}

void PhysicsManager2D::TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Collider2D* const* colliders, int colliderCount)
{
    TestParticleTriggers2D(blocks, blockCount, colliders, colliderCount);
}

void PhysicsManager2D::ApplyParticleForces(const dynamic_array<ParticleForceRecord2D>& forces) { ApplyParticleForces2D(forces); }
