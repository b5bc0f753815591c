/*
 * Sets up bodies and their fixtures and carries out changes to their mass, pose, kind, sleep
 * state, velocity and forces. A body keeps its fixtures in a singly linked list, and each fixture
 * holds a cloned shape and an array of proxies that stand for the shape's children in the broad
 * phase. Pose changes run from the body through its fixtures into the broad phase, and contacts
 * are found from there later. The world supplies the block allocator, the contact registry and the
 * flag that announces new fixtures. CreateFixture, DestroyFixture, SetBodyKind and SetPose do
 * nothing while the world is locked.
 */
#include "Runtime/Physics2D/Solver/SolverBody.h"

#include "Runtime/Physics2D/Solver/SolverBroadPhase.h"
#include "Runtime/Physics2D/Solver/SolverContact.h"
#include "Runtime/Physics2D/Solver/SolverJoints.h"
#include "Runtime/Physics2D/Solver/SolverWorld.h"

#include <cstring>
#include <new>

namespace physics2d
{
// ---- fixtures -----------------------------------------------------------------

void SolverFixture::ClearFixture()
{
    m_MassData = MassProperties();
    m_Density = 0.0f;
    m_Next = nullptr;
    m_Body = nullptr;
    m_Shape = nullptr;
    m_Friction = 0.0f;
    m_Restitution = 0.0f;
    m_Proxies = nullptr;
    m_ProxyCount = 0;
    m_Filter = CollisionFilter();
    m_Sensor = false;
    m_Owner = nullptr;
}

// Fills a cleared fixture from its definition without touching the broad phase. The fixture gets
// its own clone of the shape, so the definition's shape is not referenced afterwards.
void SolverFixture::InitializeFixture(SmallBlockAllocator* allocator, SolverBody* body, const FixtureDefinition& def)
{
    m_Owner = def.owner;
    m_Friction = def.friction;
    m_Restitution = def.restitution;
    m_Body = body;
    m_Next = nullptr;
    m_Filter.categoryBits = def.categoryBits;
    m_Filter.maskBits = def.maskBits;
    m_Filter.groupIndex = def.groupIndex;
    m_Sensor = def.sensor;
    m_Shape = def.shape->Clone(allocator);
    int32_t childCount = m_Shape->GetChildCount();
    // The block has room for each child of the shape, although m_ProxyCount stays 0 until
    // CreateProxies runs. Loops bounded by m_ProxyCount therefore skip a fixture whose body is
    // inactive.
    m_Proxies = (FixtureProxy*)allocator->AllocateBlock(childCount * (int32_t)sizeof(FixtureProxy));
    for (int32_t i = 0; i < childCount; ++i)
    {
        new (&m_Proxies[i]) FixtureProxy();
        m_Proxies[i].fixture = nullptr;
        m_Proxies[i].proxyId = -1;
    }
    m_ProxyCount = 0;
    m_MassData = MassProperties();
    m_Density = def.density;
}

void SolverFixture::CreateProxies(BroadPhase* broadPhase, const Pose2D& xf)
{
    m_ProxyCount = m_Shape->GetChildCount();
    for (int32_t i = 0; i < m_ProxyCount; ++i)
    {
        FixtureProxy* proxy = m_Proxies + i;
        m_Shape->ComputeBounds(proxy->box, xf, i, true);
        // The address of the array element becomes the proxy's user data, so m_Proxies must not be
        // moved while proxies exist. The fields set below can follow the call because creating a
        // proxy only inserts it and buffers a move; pairs are collected later.
        proxy->proxyId = broadPhase->CreateProxy(proxy->box, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void SolverFixture::DestroyProxies(BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_ProxyCount; ++i)
    {
        broadPhase->DestroyProxy(m_Proxies[i].proxyId);
        // Resetting the id and the count makes a second call harmless to the broad phase, since
        // its loop then runs zero times.
        m_Proxies[i].proxyId = -1;
    }
    m_ProxyCount = 0;
}

void SolverFixture::SynchronizeProxies(BroadPhase* broadPhase, const Pose2D& xf1, const Pose2D& xf2)
{
    for (int32_t i = 0; i < m_ProxyCount; ++i)
    {
        FixtureProxy* proxy = m_Proxies + i;
        BoundingRect2D box1, box2;
        m_Shape->ComputeBounds(box1, xf1, proxy->childIndex, true);
        m_Shape->ComputeBounds(box2, xf2, proxy->childIndex, true);
        // The box covers both the start and the end pose, so a fixture that crosses a gap in one
        // step still overlaps what lies between. For a child spanning x 0 to 1 that moves by 4,
        // the combined box spans at least 0 to 5.
        proxy->box = Combine(box1, box2);
        Vec2 displacement = xf2.p - xf1.p;
        broadPhase->MoveProxy(proxy->proxyId, proxy->box, displacement);
    }
}

// Returns the proxy array and the cloned shape to the allocator. The broad phase is not involved,
// so DestroyProxies has to run first if proxies exist. Without a shape there is nothing to
// release.
void SolverFixture::ReleaseFixture(SmallBlockAllocator* allocator)
{
    if (!m_Shape)
        return;
    // The size of the proxy block comes from the shape, because m_ProxyCount is already 0 after
    // DestroyProxies. This has to be read before the shape is destroyed.
    int32_t childCount = m_Shape->GetChildCount();
    allocator->FreeBlock(m_Proxies, childCount * (int32_t)sizeof(FixtureProxy));
    m_Proxies = nullptr;
    // The block size depends on the shape's kind, which must be read before the destructor ends
    // the object's lifetime.
    int32_t size = GetShapeBlockSize(m_Shape->m_Kind);
    if (size > 0)
    {
        m_Shape->~b2Shape();
        allocator->FreeBlock(m_Shape, size);
    }
    m_Shape = nullptr;
}

// Makes a changed filter take effect in both directions. Existing contacts are flagged and tested
// again in ContactRegistry::UpdateContacts, which removes those no longer allowed.
void SolverFixture::Refilter()
{
    if (!m_Body)
        return;
    for (ContactEdge* edge = m_Body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }
    SolverWorld* world = m_Body->GetWorld();
    if (!world)
        return;
    // Pairs that the old filter rejected have no contact to flag, so the proxies are touched to
    // have the broad phase consider them again.
    BroadPhase* broadPhase = &world->GetContactRegistry().m_BroadPhase;
    for (int32_t i = 0; i < m_ProxyCount; ++i)
        broadPhase->TouchProxy(m_Proxies[i].proxyId);
}

// ---- bodies -------------------------------------------------------------------

void SolverBody::InitializeBody(const BodyDefinition& def, SolverWorld* world)
{
    m_Flags = 0;
    if (def.continuous)
        m_Flags |= kBodyContinuous;
    if (def.fixedRotation)
        m_Flags |= kBodyFixedRotation;
    if (def.allowSleep)
        m_Flags |= kBodyAutoSleep;
    if (def.awake)
        m_Flags |= kBodyAwake;
    else
        m_Flags |= kBodyStartAsleep;
    if (def.active)
        m_Flags |= kBodyActive;

    m_World = world;
    m_Pose.p = def.position;
    m_Pose.q.Set(def.angle);
    m_Sweep.localCenter = Vec2();
    // Both ends of the sweep start at the same place, so the body has no motion to interpolate
    // yet. The local center is zero at this point, which makes the center of mass equal to the
    // body's origin.
    m_Sweep.c0 = m_Pose.p;
    m_Sweep.c = m_Pose.p;
    m_Sweep.a0 = def.angle;
    m_Sweep.a = def.angle;
    m_Sweep.alpha0 = 0.0f;
    m_IslandIndex = 0;

    m_JointList = nullptr;
    m_ContactList = nullptr;
    m_Prev = nullptr;
    m_Next = nullptr;

    m_LinearVelocity = def.linearVelocity;
    m_AngularVelocity = def.angularVelocity;
    m_LinearDamping = def.linearDamping;
    m_AngularDamping = def.angularDamping;
    m_GravityScale = def.gravityScale;
    m_Force = Vec2();
    m_Torque = 0.0f;
    m_SleepTime = 0.0f;
    m_Kind = def.kind;
    // A dynamic body has unit mass until UpdateMassData runs. An inverse mass of 0 on the other
    // kinds means that impulses cannot change their velocity.
    if (m_Kind == kDynamicBody)
    {
        m_Mass = 1.0f;
        m_InvMass = 1.0f;
    }
    else
    {
        m_Mass = 0.0f;
        m_InvMass = 0.0f;
    }
    m_I = 0.0f;
    m_InvI = 0.0f;
    m_Owner = def.owner;
    m_FixtureList = nullptr;
    m_FixtureCount = 0;
}

void SolverBody::WakeBody()
{
    // A static body is never woken here; the request clears its motion and forces instead. Callers
    // can thus wake both bodies of a contact without checking their kinds.
    if (m_Kind == kStaticBody)
    {
        PutBodyToSleep();
        return;
    }
    // A body that is already awake keeps its accumulated sleep time, so repeated calls do not
    // restart that timer.
    if (!(m_Flags & kBodyAwake))
    {
        m_Flags |= kBodyAwake;
        m_SleepTime = 0.0f;
    }
}

// Clears velocity and pending force along with the awake flag, so nothing from before the sleep
// acts on the body once it wakes.
void SolverBody::PutBodyToSleep()
{
    m_Flags &= ~kBodyAwake;
    m_SleepTime = 0.0f;
    m_LinearVelocity = Vec2();
    m_AngularVelocity = 0.0f;
    m_Force = Vec2();
    m_Torque = 0.0f;
}

void SolverBody::AdvanceBody(float alpha)
{
    m_Sweep.Advance(alpha);
    // After Advance, the start values of the sweep also become its end values, which drops the
    // rest of the motion. The pose is then rebuilt from the center of mass: the rotation must be
    // set first, because the origin is found by subtracting the rotated local center.
    m_Sweep.c = m_Sweep.c0;
    m_Sweep.a = m_Sweep.a0;
    m_Pose.q.Set(m_Sweep.a);
    m_Pose.p = m_Sweep.c - Mul(m_Pose.q, m_Sweep.localCenter);
}

void SolverBody::DestroyContacts()
{
    ContactEdge* ce = m_ContactList;
    while (ce)
    {
        // The edge is embedded in the contact that is about to be destroyed, so its successor has
        // to be read first.
        ContactEdge* next = ce->next;
        m_World->m_ContactRegistry.RemoveContact(ce->contact);
        ce = next;
    }
    m_ContactList = nullptr;
}

void SolverBody::SetBodyKind(int32_t kind)
{
    if (m_World->IsLocked() || m_Kind == kind)
        return;
    m_Kind = kind;
    // Mass depends on the kind, so m_Kind must already hold the new value. UpdateMassData also
    // resets the sweep for a static or kinematic body.
    UpdateMassData();
    if (m_Kind == kStaticBody)
    {
        m_LinearVelocity = Vec2();
        m_AngularVelocity = 0.0f;
        // Collapsing the sweep before the fixtures are synchronized gives proxies that cover only
        // the resting pose, not the last movement.
        m_Sweep.a0 = m_Sweep.a;
        m_Sweep.c0 = m_Sweep.c;
        SynchronizeFixtures();
    }
    WakeBody();
    m_Force = Vec2();
    m_Torque = 0.0f;
    // Old contacts were made for the previous kind, and whether a pair may collide depends on it.
    // They are dropped, and the touched proxies let the permitted ones be found again.
    DestroyContacts();
    BroadPhase* broadPhase = &m_World->m_ContactRegistry.m_BroadPhase;
    for (SolverFixture* f = m_FixtureList; f; f = f->m_Next)
        for (int32_t i = 0; i < f->m_ProxyCount; ++i)
            broadPhase->TouchProxy(f->m_Proxies[i].proxyId);
    // The contacts come back before the next step moves the body, as for a
    // new fixture: otherwise it travels one step without them.
    if (m_FixtureList)
        m_World->m_Flags |= kWorldNewFixture;
}

// Derives mass, center of mass and rotational inertia from the fixtures, then lets the owner
// override mass and center. Take two fixtures of mass 2 centered at x 0 and 3, with a summed
// inertia of 20 about the origin. The mass is 4, the center is 1.5 and the inertia about it is 20
// - 4 * 2.25 = 11. An owner mass of 8 scales that to 22.
void SolverBody::UpdateMassData()
{
    m_Mass = 0.0f;
    m_InvMass = 0.0f;
    m_I = 0.0f;
    m_InvI = 0.0f;
    m_Sweep.localCenter = Vec2();

    // Static and kinematic bodies keep zero mass and use their origin as center. They return
    // before the owner is consulted or notified.
    if (m_Kind == kStaticBody || m_Kind == kKinematicBody)
    {
        m_Sweep.c0 = m_Pose.p;
        m_Sweep.c = m_Pose.p;
        m_Sweep.a0 = m_Sweep.a;
        return;
    }

    Vec2 localCenter;
    for (SolverFixture* f = m_FixtureList; f; f = f->m_Next)
    {
        if (f->m_Density == 0.0f || f->m_Sensor)
            continue;
        MassProperties massData;
        f->m_Shape->ComputeMassProperties(massData, f->m_Density);
        f->m_MassData = massData;
        m_Mass += massData.mass;
        // Centers are summed weighted by mass and divided by the total further down, which gives
        // the common center.
        localCenter += massData.mass * massData.center;
        m_I += massData.inertia;
    }

    if (m_Mass > 0.0f)
    {
        m_InvMass = 1.0f / m_Mass;
        localCenter *= m_InvMass;
    }
    else
    {
        // With no mass from fixtures the body gets 1, which also keeps the later division by
        // computedMass valid.
        m_Mass = 1.0f;
        m_InvMass = 1.0f;
    }

    if (m_Owner && m_Owner->UsesAutoMass())
    {
        m_Mass = Clamp(m_Mass, 0.0001f, 1000000.0f);
        m_Owner->SetAutoMassResult(m_Mass);
    }
    float computedMass = m_Mass;
    float ownerMass = m_Owner ? m_Owner->GetOwnerMass() : computedMass;

    if (m_Flags & kBodyFixedRotation)
    {
        m_Mass = ownerMass;
        m_I = 0.0f;
        m_InvI = 0.0f;
    }
    else
    {
        if (m_I > 0.0f)
        {
            // Fixture inertias are summed about the body's origin. The parallel axis theorem moves
            // the total to the center of mass, and the lower bound keeps rounding from leaving a
            // zero or negative value.
            m_I -= computedMass * Dot(localCenter, localCenter);
            if (m_I < kEpsilon)
                m_I = kEpsilon;
            m_Mass = ownerMass;
            m_I = m_I * ownerMass / computedMass;
        }
        else
        {
            // Without inertia from fixtures, a body that may rotate gets 1, so torques have a
            // finite effect.
            m_I = 1.0f;
            m_Mass = ownerMass;
        }
        m_InvI = 1.0f / m_I;
    }
    m_InvMass = m_Mass > 0.0f ? 1.0f / m_Mass : 0.0f;

    Vec2 explicitCenter;
    if (m_Owner && m_Owner->GetExplicitCenterOfMass(explicitCenter))
        localCenter = explicitCenter;

    // m_Sweep.c still holds the earlier world center, because only localCenter was cleared above.
    // It has to be saved before it is overwritten.
    Vec2 oldCenter = m_Sweep.c;
    m_Sweep.localCenter = localCenter;
    m_Sweep.c0 = Mul(m_Pose, m_Sweep.localCenter);
    m_Sweep.c = m_Sweep.c0;
    // Linear velocity is that of the center of mass, so a shifted center needs the velocity of its
    // new place on the rotating body. With an angular velocity of 2 and a shift of (1, 0), (0, 2)
    // is added.
    m_LinearVelocity += Cross(m_AngularVelocity, m_Sweep.c - oldCenter);

    if (m_Owner)
        m_Owner->OnBodyMassUpdated(this);
}

void SolverBody::SetPose(const Vec2& position, float angle)
{
    if (m_World->IsLocked())
        return;
    m_Pose.q.Set(angle);
    m_Pose.p = position;
    // The center is computed through the new pose, so this must follow the two assignments above.
    // Setting both ends of the sweep equal makes the change a jump without a path in between.
    m_Sweep.c = Mul(m_Pose, m_Sweep.localCenter);
    m_Sweep.a = angle;
    m_Sweep.c0 = m_Sweep.c;
    m_Sweep.a0 = angle;
    BroadPhase* broadPhase = &m_World->m_ContactRegistry.m_BroadPhase;
    for (SolverFixture* f = m_FixtureList; f; f = f->m_Next)
        f->SynchronizeProxies(broadPhase, m_Pose, m_Pose);
}

void SolverBody::SetActive(bool flag)
{
    // An unchanged state returns at once; otherwise a second activation would create the proxies
    // twice.
    if (flag == IsActive())
        return;
    BroadPhase* broadPhase = &m_World->m_ContactRegistry.m_BroadPhase;
    if (flag)
    {
        m_Flags |= kBodyActive;
        for (SolverFixture* f = m_FixtureList; f; f = f->m_Next)
            f->CreateProxies(broadPhase, m_Pose);
        // Its contacts are found before the next step moves it.
        if (m_FixtureList)
            m_World->m_Flags |= kWorldNewFixture;
    }
    else
    {
        m_Flags &= ~kBodyActive;
        for (SolverFixture* f = m_FixtureList; f; f = f->m_Next)
            f->DestroyProxies(broadPhase);
        DestroyContacts();
    }
}

void SolverBody::SetFixedRotation(bool flag)
{
    bool status = (m_Flags & kBodyFixedRotation) != 0;
    if (status == flag)
        return;
    if (flag)
        m_Flags |= kBodyFixedRotation;
    else
        m_Flags &= ~kBodyFixedRotation;
    // The spin is cleared before the mass update, so moving the center adds no linear velocity
    // there.
    m_AngularVelocity = 0.0f;
    UpdateMassData();
}

void SolverBody::SetAutoSleep(bool flag)
{
    if (flag)
    {
        m_Flags |= kBodyAutoSleep;
    }
    else
    {
        m_Flags &= ~kBodyAutoSleep;
        WakeBody();
    }
}

void SolverBody::SetLinearVelocity(const Vec2& v)
{
    if (m_Kind == kStaticBody)
        return;
    // Only a nonzero velocity wakes the body, so setting zero on a sleeping body leaves it asleep.
    if (Dot(v, v) > 0.0f)
        WakeBody();
    m_LinearVelocity = v;
}

void SolverBody::SetAngularVelocity(float w)
{
    if (m_Kind == kStaticBody)
        return;
    if (w * w > 0.0f)
        WakeBody();
    m_AngularVelocity = w;
}

void SolverBody::ApplyForce(const Vec2& force, const Vec2& point, bool wake)
{
    if (m_Kind != kDynamicBody)
        return;
    if (wake && !IsAwake())
        WakeBody();
    // A body that is still asleep ignores the force instead of storing it for later.
    if (IsAwake())
    {
        m_Force += force;
        // Torque is taken about the center of mass, not the origin. A force of (0, 3) applied 2
        // units to the right of the center adds 2 * 3 = 6.
        m_Torque += Cross(point - m_Sweep.c, force);
    }
}

void SolverBody::ApplyForceToCenter(const Vec2& force, bool wake)
{
    if (m_Kind != kDynamicBody)
        return;
    if (wake && !IsAwake())
        WakeBody();
    if (IsAwake())
        m_Force += force;
}

void SolverBody::ApplyTorque(float torque, bool wake)
{
    if (m_Kind != kDynamicBody)
        return;
    if (wake && !IsAwake())
        WakeBody();
    if (IsAwake())
        m_Torque += torque;
}

void SolverBody::ApplyLinearImpulse(const Vec2& impulse, const Vec2& point, bool wake)
{
    if (m_Kind != kDynamicBody)
        return;
    if (wake && !IsAwake())
        WakeBody();
    if (IsAwake())
    {
        // An impulse changes velocity at once instead of being accumulated. At mass 4, an impulse
        // of (8, 0) adds (2, 0).
        m_LinearVelocity += m_InvMass * impulse;
        m_AngularVelocity += m_InvI * Cross(point - m_Sweep.c, impulse);
    }
}

void SolverBody::ApplyAngularImpulse(float impulse, bool wake)
{
    if (m_Kind != kDynamicBody)
        return;
    if (wake && !IsAwake())
        WakeBody();
    if (IsAwake())
        m_AngularVelocity += m_InvI * impulse;
}

// Returns null if the world is locked or the definition has no shape. With updateMass false, the
// caller must run UpdateMassData once after adding a batch of fixtures.
SolverFixture* SolverBody::CreateFixture(const FixtureDefinition& def, bool updateMass)
{
    if (m_World->IsLocked() || !def.shape)
        return nullptr;
    SmallBlockAllocator* allocator = &m_World->m_BlockAllocator;
    void* mem = allocator->AllocateBlock((int32_t)sizeof(SolverFixture));
    SolverFixture* fixture = new (mem) SolverFixture();
    fixture->ClearFixture();
    fixture->InitializeFixture(allocator, this, def);
    // An inactive body gets no proxies now; SetActive creates them for the whole list later.
    if (m_Flags & kBodyActive)
        fixture->CreateProxies(&m_World->m_ContactRegistry.m_BroadPhase, m_Pose);
    fixture->m_Next = m_FixtureList;
    m_FixtureList = fixture;
    ++m_FixtureCount;
    if (updateMass && fixture->m_Density > 0.0f)
        UpdateMassData();
    m_World->m_Flags |= kWorldNewFixture;
    return fixture;
}

void SolverBody::DestroyFixture(SolverFixture* fixture, bool updateMass)
{
    if (!fixture || m_World->IsLocked() || fixture->m_Body != this)
        return;
    // Walking the address of each link lets the head and inner fixtures be unlinked by the same
    // assignment.
    SolverFixture** node = &m_FixtureList;
    bool found = false;
    while (*node)
    {
        if (*node == fixture)
        {
            *node = fixture->m_Next;
            found = true;
            break;
        }
        node = &(*node)->m_Next;
    }
    if (!found)
        return;

    ContactEdge* edge = m_ContactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        // Step to the next edge before the removal, which destroys the current one. Contacts must
        // go while the fixture still points to its body, because RemoveContact reaches the body's
        // list through it.
        edge = edge->next;
        if (c->GetFixtureA() == fixture || c->GetFixtureB() == fixture)
            m_World->m_ContactRegistry.RemoveContact(c);
    }
    SmallBlockAllocator* allocator = &m_World->m_BlockAllocator;
    if (m_Flags & kBodyActive)
        fixture->DestroyProxies(&m_World->m_ContactRegistry.m_BroadPhase);
    fixture->m_Next = nullptr;
    fixture->m_Body = nullptr;
    fixture->ReleaseFixture(allocator);
    allocator->FreeBlock(fixture, (int32_t)sizeof(SolverFixture));
    --m_FixtureCount;
    if (updateMass)
        UpdateMassData();
}

void SolverBody::SynchronizeFixtures()
{
    // Rebuilds the pose at the start of the sweep, so the proxies cover the path from there to the
    // current pose.
    Pose2D xf1;
    xf1.q.Set(m_Sweep.a0);
    xf1.p = m_Sweep.c0 - Mul(xf1.q, m_Sweep.localCenter);
    BroadPhase* broadPhase = &m_World->m_ContactRegistry.m_BroadPhase;
    for (SolverFixture* f = m_FixtureList; f; f = f->m_Next)
        f->SynchronizeProxies(broadPhase, xf1, m_Pose);
}

bool SolverBody::MayCollideWith(const SolverBody* other) const
{
    if (m_Kind == kStaticBody && other->m_Kind == kStaticBody)
        return false;
    // One joint that forbids collision between the two bodies is enough, even if other joints
    // between them allow it.
    for (JointEdge* je = m_JointList; je; je = je->next)
    {
        if (je->other == other && !je->joint->m_CollideConnected)
            return false;
    }
    return true;
}
} // namespace physics2d
