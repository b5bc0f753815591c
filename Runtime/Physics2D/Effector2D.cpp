/*
 * Routes solver contacts to the effectors of the colliders involved and applies the area force.
 * The begin hook turns a contact into one entry per side that uses an effector and stores it in
 * that effector's m_Contacts; the end hook removes it by its contact pointer.
 * AreaEffector2D::ApplyEffect later walks that list, so it acts only on bodies whose contacts have
 * begun and not yet ended. Separately, the mask functions answer whether two colliders may touch,
 * asking the effectors of both.
 */
#include "Runtime/Physics2D/Effector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/Transform.h"

using namespace physics2d;

namespace
{
// NaN becomes lo, since it fails both comparisons and would otherwise pass through unchanged.
float ClampE(float v, float lo, float hi) { return std::isnan(v) ? lo : (v < lo ? lo : (v > hi ? hi : v)); }
Collider2D* ColliderOfFixture(const SolverFixture* f) { return f ? static_cast<Collider2D*>(f->GetOwner()) : nullptr; }

// Asked before the entry is made: every contact of every step comes through
// the effector hooks, and most colliders have no effector.
bool UsedByEffector(const b2Contact* contact, bool ownIsFirst)
{
    const Collider2D* own = ColliderOfFixture(ownIsFirst ? contact->GetFixtureA() : contact->GetFixtureB());
    return own && own->GetUsedByEffector();
}

// Describes the contact from one side: with ownIsFirst, fixture A and child A are "own", otherwise
// B is. Returns false when either fixture has no owning collider; the entry is then only partly
// filled and must not be used.
bool MakeEntry(b2Contact* contact, bool ownIsFirst, EffectorContact2D& entry)
{
    SolverFixture* own = ownIsFirst ? contact->GetFixtureA() : contact->GetFixtureB();
    SolverFixture* other = ownIsFirst ? contact->GetFixtureB() : contact->GetFixtureA();
    entry.ownCollider = ColliderOfFixture(own);
    entry.otherCollider = ColliderOfFixture(other);
    if (!entry.ownCollider || !entry.otherCollider)
        return false;
    entry.ownFixture = own;
    entry.ownChild = ownIsFirst ? contact->GetChildIndexA() : contact->GetChildIndexB();
    entry.otherFixture = other;
    entry.otherChild = ownIsFirst ? contact->GetChildIndexB() : contact->GetChildIndexA();
    // The body is read from the collider's first fixture, so it is null for a collider without
    // fixtures; users of the entry check for that.
    entry.ownBody = entry.ownCollider->GetFixtures().empty() ? nullptr : entry.ownCollider->GetFixtures()[0]->GetBody();
    entry.otherBody = entry.otherCollider->GetFixtures().empty() ? nullptr : entry.otherCollider->GetFixtures()[0]->GetBody();
    entry.contact = contact;
    entry.ownIsFirst = ownIsFirst;
    return true;
}
} // namespace

// ---- Effector2D ---------------------------------------------------------------------

TypeRecord Effector2D::s_TypeRecord;

Effector2D::Effector2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_UseColliderMask(true) {}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_UseColliderMask);
    transfer.Align();
    TRANSFER(m_ColliderMask);
}

void Effector2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    const int bits = static_cast<int>(mode);
    if (bits == 0 || (bits & 4) || (bits & 16))
        RefreshColliders();
}

void Effector2D::CleanupBeforeDestroy()
{
    // Leaves the manager before the base class cleans up, so the manager's entry is gone before
    // the object is. Unlike RemoveFromManager, this does not ask TracksContacts().
    if (PhysicsManager2D* manager = GetIPhysics2D())
        manager->RemoveEffector(*this);
    Super::CleanupBeforeDestroy();
}

void Effector2D::AddToManager()
{
    // An effector that records no contacts is not added to the manager here.
    if (TracksContacts())
        if (PhysicsManager2D* manager = GetIPhysics2D())
            manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    if (TracksContacts())
        if (PhysicsManager2D* manager = GetIPhysics2D())
            manager->RemoveEffector(*this);
}

Effector2D* Effector2D::EffectorOf(const Collider2D& collider) { return collider.GetEffector(); }

// Makes a changed mask or flag take effect on contacts that already exist. Does nothing while the
// effector is disabled or has no game object, and leaves the touching bodies alone when none of
// its colliders qualifies.
void Effector2D::RefreshColliders()
{
    if (!GetEnabled() || !GetGameObjectPtr())
        return;
    bool any = false;
    for (int i = 0; i < GetGameObject().GetComponentCount(); ++i)
    {
        Collider2D* collider = dynamic_pptr_cast<Collider2D>(&GetGameObject().GetComponentAtIndex(i));
        if (collider && collider->GetUsedByEffector() && collider->GetEnabled() && !collider->GetFixtures().empty())
        {
            any = true;
            // Re-filtered as on a layer change: the collider's body wakes
            // and its contacts mix their materials again.
            collider->RefreshFilters();
        }
    }
    if (!any)
        return;
    for (const EffectorContact2D& entry : m_Contacts)
    {
        SolverBody* body = entry.otherBody;
        if (!body)
            continue;
        // A static body is put to sleep instead of woken; the others are woken so that a resting
        // body reacts to the change.
        if (body->GetKind() == kStaticBody)
            body->PutBodyToSleep();
        else if (!body->IsAwake())
            body->WakeBody();
    }
}

// Runs once with each fixture as "own", because both colliders may be used by an effector; the two
// may then each receive an entry for the same contact.
void Effector2D::EffectorContactBegin(b2Contact* contact)
{
    for (bool first : {true, false})
    {
        EffectorContact2D entry;
        if (!UsedByEffector(contact, first) || !MakeEntry(contact, first, entry))
            continue;
        Effector2D* effector = EffectorOf(*entry.ownCollider);
        if (!effector)
            continue;
        // Recorded before the enabled test, so a disabled effector still keeps its list current
        // and finds the bodies already touching when it is enabled.
        if (effector->TracksContacts())
            effector->m_Contacts.push_back(entry);
        if (effector->GetEnabled())
            effector->OnContactBegin(entry);
    }
}

void Effector2D::EffectorContactPreSolve(b2Contact* contact)
{
    for (bool first : {true, false})
    {
        EffectorContact2D entry;
        if (!UsedByEffector(contact, first) || !MakeEntry(contact, first, entry))
            continue;
        Effector2D* effector = EffectorOf(*entry.ownCollider);
        if (effector && effector->GetEnabled())
            effector->OnContactPreSolve(entry);
    }
}

// Does not ask GetUsedByEffector(), so an entry is still removed when that flag was turned off
// after the contact began. Two sides leading to the same effector remove one entry each.
void Effector2D::EffectorContactEnd(b2Contact* contact)
{
    for (SolverFixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
    {
        Collider2D* collider = ColliderOfFixture(fixture);
        Effector2D* effector = collider ? EffectorOf(*collider) : nullptr;
        if (!effector || effector->m_Contacts.empty())
            continue;
        for (size_t i = 0; i < effector->m_Contacts.size(); ++i)
            if (effector->m_Contacts[i].contact == contact)
            {
                // The last entry fills the gap, which avoids shifting the list but changes its
                // order; ApplyEffect sorts the list itself. The loop must stop here, as slot i now
                // holds another entry.
                effector->m_Contacts[i] = effector->m_Contacts.back();
                effector->m_Contacts.pop_back();
                break;
            }
    }
}

namespace
{
// Whether the effector of x, if x is used by one, accepts y. With the collider mask off,
// everything is accepted and ExcludesCollider() is not asked.
bool Passes(const Collider2D& x, const Collider2D& y)
{
    if (!x.GetUsedByEffector())
        return true;
    Effector2D* effector = Effector2D::EffectorOf(x);
    // A collider marked as used by an effector but without one touches nothing.
    if (!effector)
        return false;
    if (!effector->GetUseColliderMask())
        return true;
    // The layer selects one bit of the mask: layer 8 tests 1 << 8, which is 0x100. The remainder
    // keeps the shift below 32, and a collider without a game object counts as layer 0.
    const uint32_t layer = y.GetGameObjectPtr() ? y.GetGameObject().GetLayer() % 32u : 0u;
    return !effector->ExcludesCollider(y) && (effector->GetColliderMask() & (1u << layer)) != 0;
}

bool UsesMask(const Collider2D& c)
{
    if (!c.GetUsedByEffector())
        return false;
    Effector2D* effector = Effector2D::EffectorOf(c);
    return effector && effector->GetUseColliderMask();
}
} // namespace

bool Effector2D::EffectorDecides(const Collider2D& a, const Collider2D& b) { return UsesMask(a) || UsesMask(b); }

// Both directions must pass, so the answer does not depend on the order of the two colliders.
bool Effector2D::EffectorShouldCollide(const Collider2D& a, const Collider2D& b)
{
    return a.GetEnabled() && b.GetEnabled() && Passes(a, b) && Passes(b, a);
}

// ---- AreaEffector2D -------------------------------------------------------------------

TypeRecord AreaEffector2D::s_TypeRecord;

// The generator state starts from the same four values in every instance, so two new effectors
// draw the same sequence. The state must not be all zeros, or NextRandom() would return 0 forever.
AreaEffector2D::AreaEffector2D(MemLabelId label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_Random{0u, 1u, 1812433254u, 1900727103u}, m_ForceAngle(0), m_ForceMagnitude(10), m_ForceVariation(0), m_Drag(0),
      m_AngularDrag(0), m_ForceTarget(0), m_UseGlobalAngle(false)
{
}

void AreaEffector2D::Reset()
{
    Super::Reset();
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = 0;
    m_UseGlobalAngle = false;
}

// Brings stored values into range. The angle stays just short of a full turn either way, and the
// drags cannot be negative, which keeps the divisor 1 + drag * step in ApplyEffect at 1 or more.
void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceAngle = ClampE(m_ForceAngle, -359.9999f, 359.9999f);
    m_ForceMagnitude = ClampE(m_ForceMagnitude, -1000000.0f, 1000000.0f);
    m_ForceVariation = ClampE(m_ForceVariation, -1000000.0f, 1000000.0f);
    m_Drag = ClampE(m_Drag, 0.0f, 1000000.0f);
    m_AngularDrag = ClampE(m_AngularDrag, 0.0f, 1000000.0f);
    if (m_ForceTarget >= 2)
        m_ForceTarget = 0;
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    TRANSFER(m_UseGlobalAngle);
    transfer.Align();
    TRANSFER(m_ForceAngle);
    TRANSFER(m_ForceMagnitude);
    TRANSFER(m_ForceVariation);
    TRANSFER(m_ForceTarget);
    TRANSFER(m_Drag);
    TRANSFER(m_AngularDrag);
    // Data of version 1 has its angle taken as global. This must follow the transfer of
    // m_UseGlobalAngle, which would otherwise overwrite it.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_UseGlobalAngle = true;
}

void AreaEffector2D::SetForceVariation(float variation)
{
    // NaN keeps the current value; ClampE would turn it into -1000000.
    if (std::isnan(variation))
        return;
    m_ForceVariation = ClampE(variation, -1000000.0f, 1000000.0f);
}

// A xorshift generator over four words: the words move down one place and the new one is mixed
// from the oldest and the newest.
float AreaEffector2D::NextRandom()
{
    uint32_t t = m_Random[0] ^ (m_Random[0] << 11);
    m_Random[0] = m_Random[1];
    m_Random[1] = m_Random[2];
    m_Random[2] = m_Random[3];
    m_Random[3] = m_Random[3] ^ (m_Random[3] >> 19) ^ t ^ (t >> 8);
    // The low 23 bits are scaled to the range 0 to 1.
    return static_cast<float>(m_Random[3] & 0x7FFFFFu) * 1.192093e-7f;
}

void AreaEffector2D::ApplyEffect(float stepLength)
{
    const float r = NextRandom();
    const float magnitude = m_ForceMagnitude + m_ForceVariation * r;
    float angle = m_ForceAngle * 0.017453292f;
    if (!m_UseGlobalAngle && GetGameObjectPtr())
    {
        Quaternionf q = GetGameObject().QueryComponent<Transform>()->GetRotation();
        // q and -q are the same rotation; choosing w >= 0 keeps the angle below within half a
        // turn. For z = w = 0.7071 it is 90 degrees, so a force angle of 30 becomes 120.
        if (q.w < 0.0f)
            q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
        angle += 2.0f * std::atan2(q.z, q.w);
    }
    const Vec2 force(magnitude * std::cos(angle), magnitude * std::sin(angle));
    // Sorting brings the entries of one body together, so a body touching through three fixtures
    // is pushed and damped once, not three times.
    std::sort(m_Contacts.begin(), m_Contacts.end(), [](const EffectorContact2D& a, const EffectorContact2D& b) {
        return a.otherBody != b.otherBody ? a.otherBody < b.otherBody : a.otherFixture < b.otherFixture;
    });
    size_t i = 0;
    while (i < m_Contacts.size())
    {
        SolverBody* body = m_Contacts[i].otherBody;
        size_t end = i;
        while (end < m_Contacts.size() && m_Contacts[end].otherBody == body)
            ++end;
        if (body && body->GetKind() == kDynamicBody)
        {
            const Vec2 center = body->GetWorldCenter();
            Vec2 point = center;
            // Target 0 pushes at the center of mass. Otherwise the point is the center of the box
            // around the body's touching shapes, which can also turn the body: x ranges 0 to 2 and
            // 3 to 6 join to 0 to 6, with center 3.
            if (m_ForceTarget != 0)
            {
                BoundingRect2D bounds;
                bool first = true;
                for (size_t k = i; k < end; ++k)
                {
                    const EffectorContact2D& entry = m_Contacts[k];
                    BoundingRect2D box;
                    entry.otherFixture->GetShape()->ComputeBounds(box, body->GetPose(), entry.otherChild, true);
                    if (first)
                        bounds = box;
                    else
                    {
                        bounds.lower = Vec2(std::min(bounds.lower.x, box.lower.x), std::min(bounds.lower.y, box.lower.y));
                        bounds.upper = Vec2(std::max(bounds.upper.x, box.upper.x), std::max(bounds.upper.y, box.upper.y));
                    }
                    first = false;
                }
                point = bounds.Center();
            }
            if (!body->IsAwake())
                body->WakeBody();
            body->ApplyForce(force, point, true);
            if (m_Drag > 0.0f)
            {
                // Dividing by 1 + drag * step slows the body without ever reversing it, however
                // large the drag: drag 5 and a step of 0.02 keep 1 / 1.1, about 91 percent.
                const Vec2 v = (1.0f / (1.0f + m_Drag * stepLength)) * body->GetLinearVelocity();
                body->SetLinearVelocity(v);
                if (v.x != 0.0f || v.y != 0.0f)
                    body->WakeBody();
            }
            // Bodies with fixed rotation are left out, as they have no spin to damp.
            if (m_AngularDrag > 0.0f && !(body->m_Flags & kBodyFixedRotation))
            {
                const float w = body->GetAngularVelocity() / (1.0f + m_AngularDrag * stepLength);
                body->SetAngularVelocity(w);
                if (w != 0.0f)
                    body->WakeBody();
            }
        }
        i = end;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Effector2D);
IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D);

namespace
{
// Lets data stored under the name m_ForceDirection load into m_ForceAngle.
void InitializeAreaEffector2DClass() { TypeTreeReader::RegisterRenamedField("AreaEffector2D", "m_ForceDirection", "m_ForceAngle"); }
} // namespace

void Effector2D::RegisterClass()
{
    // Registered as abstract because the contact hooks and ApplyEffect are pure virtual.
    RegisterPhysics2DType(MakeTypeRegistrationDesc<Effector2D>("Effector2D", "", 248, kTypeIsAbstract));
}

void AreaEffector2D::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AreaEffector2D>("AreaEffector2D", "", 249, 0);
    desc.initCallback = &InitializeAreaEffector2DClass;
    RegisterPhysics2DType(desc);
}

void RegisterEffector2DClasses()
{
    Effector2D::RegisterClass();
    AreaEffector2D::RegisterClass();
}
