/*
 * Gives 2D colliders their solver fixtures and keeps those in step with the component, its
 * transform and the rigidbody it belongs to. Waking, enabling and setters that change geometry
 * lead to CreateShapes, which picks the body, computes the matrix from collider space to body
 * space and calls the subclass's BuildShapes; that in turn hands its shapes to AddFixture.
 * DestroyShapes undoes this, and Recreate runs the two in order while looking after sleeping
 * bodies and contact records. m_Fixtures and m_FixtureBody are the shared state: after
 * CreateShapes or DestroyShapes the body is set only if there is at least one fixture. Box, circle
 * and capsule add their own fields, limits and shape building, and the end of the code registers
 * the classes and their message callbacks.
 */
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Sprites/TiledSpriteOutline.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverCollision.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Transform/Transform.h"

using namespace physics2d;

TypeRecord Collider2D::s_TypeRecord;
TypeRecord BoxCollider2D::s_TypeRecord;
TypeRecord CircleCollider2D::s_TypeRecord;
TypeRecord CapsuleCollider2D::s_TypeRecord;

namespace
{
// NaN fails both comparisons and comes back unchanged, so the setters and consistency checks test
// for it before they clamp. Infinities are clamped to the nearer limit.
float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool Finite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The local box of the renderer beside the collider, when there is one with
// finite bounds.
bool SiblingRendererBounds(const Collider2D& collider, Vector2f& centre, Vector2f& extent)
{
    // The outputs are written before they are checked, so a caller must not use centre or extent
    // when the result is false. The extent is half the size of the box.
    Renderer* renderer = collider.GetGameObjectPtr() ? collider.GetGameObject().QueryComponent<Renderer>() : nullptr;
    if (!renderer)
        return false;
    const AABB bounds = renderer->GetLocalAABB();
    centre = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    extent = Vector2f(bounds.GetExtent().x, bounds.GetExtent().y);
    return Finite(centre) && Finite(extent);
}
} // namespace

Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode), m_Density(1.0f), m_IsTrigger(false), m_UsedByEffector(false), m_UsedByComposite(false),
      m_Offset(0, 0), m_Enabled(true), m_Registered(false), m_ShapeErrorState(0), m_FixtureBody(nullptr),
      m_ShapeMatrix(Matrix4x4f::identity), m_CreationScale(0, 0, 0), m_EffectorID(0)
{
}

Collider2D::~Collider2D() = default;

void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
    m_Offset = Vector2f(0, 0);
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN becomes the default 1, while anything else is forced into the range: -3 gives 0 and
    // infinity gives 1000000.
    m_Density = std::isnan(m_Density) ? 1.0f : ClampF(m_Density, 0.0f, 1000000.0f);
    if (!Finite(m_Offset))
        m_Offset = Vector2f(0, 0);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    // The order of the fields is the order of the stored data, so a field moved here changes the
    // layout.
    Super::Transfer(transfer);
    TRANSFER(m_Density);
    TRANSFER(m_Material);
    TRANSFER(m_IsTrigger);
    TRANSFER(m_UsedByEffector);
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", static_cast<TransferMetaFlags>(0x800000));
    // The three flags before this take a byte each; aligning afterwards puts the offset back on a
    // four-byte boundary.
    transfer.Align();
    TRANSFER(m_Offset);
}

IMPLEMENT_OBJECT_SERIALIZE(Collider2D);

Transform& Collider2D::GetTransform() const { return *static_cast<Transform*>(GetGameObject().QueryTransform()); }

void Collider2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loaded fields can hold any value, so they are repaired before shapes are built from them.
    CheckConsistency();
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
        return;
    Effector2D* effector = GetGameObject().QueryComponent<Effector2D>();
    // The effector is cached as an instance id, with 0 for none. OnComponentAdded and
    // OnComponentRemoved keep it current after this.
    m_EffectorID = effector ? effector->GetInstanceID() : 0;
    PhysicsManager2D* manager = GetIPhysics2D();
    // m_Registered pairs each registration with one removal, since waking can happen many times
    // while the collider stays enabled.
    if (manager && m_Enabled && !m_Registered)
    {
        manager->RegisterColliderTransform(*this);
        m_Registered = true;
    }
    // Loading and activation build the shapes afresh; any other wake-up is
    // a re-create (or, disabled, the shapes go as on disable).
    if ((mode & (1 | 2 | 4 | 8)) != 0)
    {
        // CreateShapes does nothing while fixtures exist, so shapes left from before have to go
        // first or the loaded values would not reach the solver.
        if (!m_Fixtures.empty())
        {
            if (manager)
                manager->ForceColliderContactsExit(*this);
            DestroyShapes(false);
        }
        if (m_Enabled)
            CreateShapes(nullptr);
    }
    else if (m_Enabled)
        Recreate();
    else
    {
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        DestroyShapes(settings && settings->GetCallbacksOnDisable());
    }
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // The flag is stored before the early return, so a collider switched without a physics manager
    // or game object still wakes in the right state later.
    m_Enabled = enabled;
    PhysicsManager2D* manager = GetIPhysics2D();
    if (!manager || !GetGameObjectPtr())
        return;
    if (enabled)
    {
        if (!m_Registered)
        {
            manager->RegisterColliderTransform(*this);
            m_Registered = true;
        }
        // An inactive game object gets no shapes here; AwakeAfterLoad builds them once it is
        // active, from the flag stored above.
        if (GetGameObject().IsActive())
            Recreate();
    }
    else
    {
        if (m_Registered)
        {
            manager->UnregisterColliderTransform(*this);
            m_Registered = false;
        }
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        // Missing settings count as callbacks off.
        DestroyShapes(settings && settings->GetCallbacksOnDisable());
    }
}

void Collider2D::Deactivate(int deactivateOperation)
{
    PhysicsManager2D* manager = GetIPhysics2D();
    if (m_Registered)
    {
        if (manager && GetGameObjectPtr())
            manager->UnregisterColliderTransform(*this);
        m_Registered = false;
    }
    // A game object that is being destroyed sends no last exits: its
    // scripts are about to go, and those of the others hear nothing either.
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // The shapes go before the contact records: DestroyShapes may still process this collider's
    // contacts to send the exits, and RemoveColliderContacts below drops what is left.
    DestroyShapes(deactivateOperation != kDeactivateForGameObjectDestroy && settings && settings->GetCallbacksOnDisable());
    if (manager)
    {
        manager->RemoveColliderContacts(*this);
        // Ignored pairs are dropped on deactivation but not when the component is merely disabled
        // through SetEnabled.
        manager->RemoveIgnoredCollisions(*this);
    }
    Super::Deactivate(deactivateOperation);
}

void Collider2D::CleanupBeforeDestroy()
{
    // No exits are sent from here, whatever the settings say.
    DestroyShapes(false);
    if (PhysicsManager2D* manager = GetIPhysics2D())
        manager->RemoveColliderContacts(*this);
    Super::CleanupBeforeDestroy();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    // While shapes exist the answer is the owner of their body and the search flag has no effect.
    // That owner is null for shapes on a body no rigidbody owns.
    if (m_FixtureBody)
        return static_cast<Rigidbody2D*>(m_FixtureBody->GetOwner());
    if (!search || !GetGameObjectPtr())
        return nullptr;
    // Starts at the collider's own transform, so a rigidbody on the same game object wins over one
    // on a parent, and a nearer parent over a farther one.
    for (Transform* t = &GetTransform(); t; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Rigidbody2D* body = go->QueryComponent<Rigidbody2D>())
                return body;
    return nullptr;
}

void Collider2D::DestroyShapes(bool sendCallbacks)
{
    PhysicsManager2D* manager = GetIPhysics2D();
    // Without a manager or world the solver objects are not touched and only the fields below are
    // cleared.
    if (m_FixtureBody && manager && manager->GetWorld())
    {
        SolverBody* body = m_FixtureBody;
        for (SolverFixture* fixture : m_Fixtures)
            body->DestroyFixture(fixture, false);
        // Mass is worked out once, after the last fixture is gone, and only for a dynamic body.
        if (body->GetKind() == kDynamicBody)
            body->UpdateMassData();
        // Runs while m_FixtureBody is still set, so GetAttachedRigidbody keeps giving the old
        // rigidbody to code that asks during the exits.
        if (sendCallbacks)
            manager->ProcessContacts(this, true);
    }
    m_Fixtures.clear();
    m_FixtureBody = nullptr;
    // The error state belongs to one build of the shapes, so it is cleared here and set again by
    // BuildShapes if the next build fails.
    m_ShapeErrorState = 0;
    m_ShapeMatrix = Matrix4x4f::identity;
}

namespace
{
// Both bodies of every contact of the body that is not held disabled.
void WakeContactBodies(SolverBody& body)
{
    // Walks the contacts of the whole body, including those made by other colliders attached to
    // it.
    for (ContactEdge* edge = body.GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if ((contact->m_Flags & kContactHeldDisabled) != 0)
            continue;
        contact->GetFixtureA()->GetBody()->WakeBody();
        contact->GetFixtureB()->GetBody()->WakeBody();
    }
}
} // namespace

// Rebuilds the shapes from the current fields. With skip null this is a change in place; otherwise
// skip is the rigidbody being left, and CreateShapes passes over it when it looks for a new one.
void Collider2D::Recreate(Rigidbody2D* skip)
{
    PhysicsManager2D* manager = GetIPhysics2D();
    // Has to come before the shapes are destroyed, while the contact list still names the
    // neighbours. A body asleep on top of this collider would otherwise not notice that the shape
    // under it changed.
    if (m_FixtureBody)
        WakeContactBodies(*m_FixtureBody);
    if (!skip)
    {
        // Contacts of the shapes that go away and come back are kept: no exit, no enter.
        if (manager)
            manager->ForceColliderContactsExit(*this);
        DestroyShapes(false);
    }
    else
    {
        // Moving off a rigidbody that goes away: the contacts end here (their
        // records name that rigidbody), with their exits when disabling sends them.
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        const bool callbacks = settings && settings->GetCallbacksOnDisable();
        DestroyShapes(callbacks);
        // With callbacks on, DestroyShapes has already processed the contacts, so the records are
        // removed by hand only when it did not.
        if (manager && !callbacks)
            manager->RemoveColliderContacts(*this);
    }
    if (GetGameObjectPtr() && GetGameObject().IsActive() && m_Enabled)
        CreateShapes(skip);
    // Nothing came back: the collider is disabled or inactive, its rigidbody has no solver body,
    // or the shape was degenerate. Records kept for returning shapes then have nothing to belong
    // to.
    if (m_Fixtures.empty())
    {
        if (manager)
            manager->RemoveColliderContacts(*this);
        return;
    }
    // CreateShapes sets the body whenever it leaves fixtures, so the pointer is valid here. A body
    // without an owner, such as the one used when no rigidbody is found, is not woken.
    if (m_FixtureBody->GetOwner())
        m_FixtureBody->WakeBody();
}

// Picks the nearest rigidbody at or above this transform other than skip, or the ground body if
// there is none, and builds the shapes on it. Does nothing if shapes already exist, so callers
// destroy the old ones first.
void Collider2D::CreateShapes(Rigidbody2D* skip)
{
    PhysicsManager2D* manager = GetIPhysics2D();
    if (!manager || !manager->GetWorld() || m_Fixtures.size() > 0)
        return;
    Rigidbody2D* rigidbody = nullptr;
    for (Transform* t = &GetTransform(); t && !rigidbody; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Rigidbody2D* r = go->QueryComponent<Rigidbody2D>())
                if (r != skip)
                    rigidbody = r;
    SolverBody* body = manager->GetGroundBody();
    if (rigidbody)
    {
        // A rigid body that is not simulated holds no shapes.
        if (!rigidbody->GetBody())
            return;
        body = rigidbody->GetBody();
    }

    // Shapes sit on a body where its transform puts them: the body itself may
    // lag behind a transform moved since the last synchronisation.
    ComputeShapeMatrix(rigidbody, m_ShapeMatrix, m_CreationScale);
    // The 2D part of the 4x4 matrix: the x and y rows of the first two columns, and the
    // translation from the fourth. Depth is dropped.
    ColliderShapeMatrix2D matrix;
    matrix.m00 = m_ShapeMatrix.Get(0, 0);
    matrix.m01 = m_ShapeMatrix.Get(0, 1);
    matrix.m10 = m_ShapeMatrix.Get(1, 0);
    matrix.m11 = m_ShapeMatrix.Get(1, 1);
    matrix.translation = Vec2(m_ShapeMatrix.Get(0, 3), m_ShapeMatrix.Get(1, 3));
    const Vector3f scale = GetTransform().GetLossyScale();
    // Must be set before BuildShapes: AddFixture asks FixtureDensity and GetAttachedRigidbody, and
    // both read this field. It is cleared again below if no fixture was made.
    m_FixtureBody = body;
    BuildShapes(*body, matrix, Vector2f(scale.x, scale.y));
    if (m_Fixtures.empty())
        m_FixtureBody = nullptr;
    else if (body->GetKind() == kDynamicBody)
        body->UpdateMassData();
}

float Collider2D::FixtureDensity() const
{
    Rigidbody2D* owner = m_FixtureBody ? static_cast<Rigidbody2D*>(m_FixtureBody->GetOwner()) : nullptr;
    // The collider's own density counts only on a dynamic body whose rigidbody uses automatic
    // mass; otherwise fixtures get 1 and m_Density is merely stored.
    return owner && owner->GetUseAutoMass() && m_FixtureBody->GetKind() == kDynamicBody ? m_Density : 1.0f;
}

namespace
{
float ZAngleOfWorld(const Transform& t) { return ZAngleOf(t.GetRotation()); }

Quaternionf AboutZ(float angle)
{
    // A quaternion holds the sine and cosine of half the angle, which is in radians: a quarter
    // turn gives z and w of about 0.7071 each.
    return Quaternionf(0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

bool NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= 1e-5f))
            return false;
    return true;
}
}

// Gives the matrix from collider space to the space of the body that holds the shapes, and the
// body's local scale for later comparison. Three cases follow: no rigidbody, a rigidbody on the
// same game object, and one on a parent.
void Collider2D::ComputeShapeMatrix(Rigidbody2D* owner, Matrix4x4f& matrix, Vector3f& creationScale) const
{
    const Transform& transform = GetTransform();
    const Matrix4x4f world = transform.GetLocalToWorldMatrix();
    creationScale = Vector3f(1, 1, 1);
    if (owner == nullptr)
    {
        // With no rigidbody the shapes are placed in world space, so any movement of the transform
        // changes this matrix.
        matrix = world;
        return;
    }
    const Transform& bodyTransform = *static_cast<Transform*>(owner->GetGameObject().QueryTransform());
    creationScale = bodyTransform.GetLocalScale();
    if (&bodyTransform == &transform)
    {
        // Scale and shear: the body itself carries the position and angle.
        Matrix4x4f unrotate;
        // Turning back by the object's z angle leaves the scale. For an object at (5, 0), turned
        // 90 degrees with scale (2, 1), the matrix becomes that scale alone and the local point
        // (0.5, 0.5) maps to (1, 0.5).
        unrotate.SetTR(Vector3f(0, 0, 0), AboutZ(-ZAngleOfWorld(transform)));
        Matrix4x4f linear = world;
        linear.SetPosition(Vector3f(0, 0, 0));
        matrix = unrotate * linear;
        return;
    }
    // The inverse of the body's frame: its position and rotation about z.
    Matrix4x4f toBody;
    // Scale is left out of the inverse, so the body's scale stays in the shapes. With an unrotated
    // body at (10, 0) of scale 2 and a child at local (1, 0.5), the child's world position is (12,
    // 1) and the translation comes out as (2, 1).
    toBody.SetTRInverse(bodyTransform.GetPosition(), AboutZ(ZAngleOfWorld(bodyTransform)));
    matrix = toBody * world;
}

void Collider2D::CheckAttachedRigidbody()
{
    if (!GetGameObjectPtr())
        return;
    Rigidbody2D* owner = m_FixtureBody ? static_cast<Rigidbody2D*>(m_FixtureBody->GetOwner()) : nullptr;
    Rigidbody2D* wanted = nullptr;
    for (Transform* t = &GetTransform(); t && !wanted; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr(); go && go->IsActive())
            wanted = go->QueryComponent<Rigidbody2D>();
    // The old owner is passed as the one to skip. It is null when the shapes had no rigidbody, and
    // Recreate then takes the path that keeps the contacts.
    if (wanted != owner)
        Recreate(owner);
}

void Collider2D::RecreateIfShapeChanged()
{
    if (!GetGameObjectPtr() || !GetGameObject().IsActive() || !m_Enabled)
        return;
    Rigidbody2D* owner = m_FixtureBody ? static_cast<Rigidbody2D*>(m_FixtureBody->GetOwner()) : nullptr;
    Matrix4x4f matrix;
    Vector3f scale;
    // The matrix is relative to the current owner, so moving a rigidbody together with its child
    // colliders leaves it the same and costs no rebuild.
    ComputeShapeMatrix(owner, matrix, scale);
    // A scale that differs from the one the shapes were made with by float
    // rounding alone keeps them.
    const Vector3f d = scale - m_CreationScale;
    // The scale test is on the squared distance, so 1e-10 means a change of about 0.00001. A
    // collider without a body also comes through here, which retries a shape that could not be
    // built before.
    if (!m_FixtureBody || !NearlyEqual(matrix, m_ShapeMatrix) || d.x * d.x + d.y * d.y + d.z * d.z > 1e-10f)
        Recreate();
}

void Collider2D::RefreshFilters()
{
    for (SolverFixture* fixture : m_Fixtures)
        fixture->Refilter();
    if (!m_FixtureBody)
        return;
    m_FixtureBody->WakeBody();
    // Existing contacts hold friction and bounciness mixed earlier, so they are reset here for a
    // changed material to take effect on them.
    for (ContactEdge* edge = m_FixtureBody->GetContactList(); edge; edge = edge->next)
        edge->contact->ResetMaterialMix();
}

Effector2D* Collider2D::GetEffector() const
{
    // Looked up by id at each call, so no pointer to the effector is kept between calls.
    return m_EffectorID != 0 ? dynamic_pptr_cast<Effector2D>(Object::IDToPointer(m_EffectorID)) : nullptr;
}

void Collider2D::OnComponentAdded(Velmo::Component* component)
{
    if (Effector2D* effector = dynamic_pptr_cast<Effector2D>(component))
        m_EffectorID = effector->GetInstanceID();
}

void Collider2D::OnComponentRemoved(Velmo::Component* component)
{
    if (m_EffectorID != 0 && dynamic_pptr_cast<Effector2D>(component))
        m_EffectorID = 0;
}

namespace
{
void OnLayersChangedMessage(void* receiver, int, MessageData&) { static_cast<Collider2D*>(receiver)->RefreshFilters(); }
void OnComponentAddedMessage(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnComponentAdded(reinterpret_cast<Velmo::Component*>(data.data));
}
void OnComponentRemovedMessage(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnComponentRemoved(reinterpret_cast<Velmo::Component*>(data.data));
}
void OnSetPolygonMessage(void* receiver, int, MessageData& data)
{
    // A message without polygon data is ignored.
    if (const Polygon2D* polygon = data.GetDataPtr<const Polygon2D>())
        static_cast<Collider2D*>(receiver)->SetFromPolygon(*polygon);
}
}

void Collider2D::InitializeClass()
{
    // The parameter types are bound first because the registrations below read parameterType from
    // the messages.
    BindPhysics2DMessageParameterTypes();
    MessageHandler& messages = GetMessageHandler();
    messages.SetMessageCallback(TypeOf<Collider2D>(), kLayersChanged, &OnLayersChangedMessage, nullptr);
    messages.SetMessageCallback(TypeOf<Collider2D>(), kDidAddComponent, &OnComponentAddedMessage, kDidAddComponent.parameterType);
    messages.SetMessageCallback(TypeOf<Collider2D>(), kDidRemoveComponent, &OnComponentRemovedMessage, kDidRemoveComponent.parameterType);
    messages.SetMessageCallback(TypeOf<Collider2D>(), GetSetPolygon2DMessage(), &OnSetPolygonMessage, GetSetPolygon2DMessage().parameterType);
}

// Takes the first material found: the collider's own, then the attached rigidbody's, then the
// default from the settings. If there is none, friction is 0.4 and bounciness 0.
void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness) const
{
    friction = 0.4f;
    bounciness = 0.0f;
    PhysicsMaterial2D* material = m_Material.Dereference();
    // Asks for the parent search so that a rigidbody is found even while the collider has no
    // shapes.
    if (!material)
        if (Rigidbody2D* body = GetAttachedRigidbody(true))
            material = PPtr<PhysicsMaterial2D>(body->GetMaterial()).Dereference();
    if (!material)
        if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = PPtr<PhysicsMaterial2D>(settings->GetDefaultMaterial()).Dereference();
    if (material)
    {
        friction = material->GetFriction();
        bounciness = material->GetBounciness();
    }
}

void Collider2D::AddFixture(SolverBody& body, const b2Shape& shape)
{
    FixtureDefinition def;
    def.shape = &shape;
    def.owner = this;
    GetFrictionAndBounciness(def.friction, def.restitution);
    def.density = FixtureDensity();
    def.sensor = m_IsTrigger;
    // A failed creation adds nothing, so the loops over m_Fixtures need no null check.
    if (SolverFixture* fixture = body.CreateFixture(def, false))
        m_Fixtures.push_back(fixture);
}

// Changes the existing fixtures in place, so a new material needs no rebuild. RefreshFilters then
// wakes the body and resets the mixed values of its contacts.
void Collider2D::RefreshMaterial()
{
    float friction, bounciness;
    GetFrictionAndBounciness(friction, bounciness);
    for (SolverFixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
    RefreshFilters();
}

void Collider2D::SetDensity(float density)
{
    if (std::isnan(density))
        return;
    m_Density = ClampF(density, 0.0f, 1000000.0f);
    for (SolverFixture* fixture : m_Fixtures)
        fixture->SetDensity(FixtureDensity());
    if (m_FixtureBody && m_FixtureBody->GetKind() == kDynamicBody)
        m_FixtureBody->UpdateMassData();
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The sensor flag is given to a fixture when it is created, so a change takes new fixtures.
    Recreate();
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    if (!Finite(offset))
        return;
    float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    // The limit is on the squared distance, so a move of up to about 0.00001 is dropped without a
    // rebuild.
    if (dx * dx + dy * dy <= 9.9999994e-11f)
        return;
    m_Offset = offset;
    Recreate();
}

void Collider2D::SetMaterial(int32_t materialInstanceID)
{
    m_Material = PPtr<PhysicsMaterial2D>(materialInstanceID);
    RefreshMaterial();
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    // The point is in world space and each shape is tested at its body's pose. Fixtures on
    // inactive bodies never match.
    for (SolverFixture* fixture : m_Fixtures)
        if (fixture->GetBody()->IsActive() && fixture->GetShape()->ContainsPoint(fixture->GetBody()->GetPose(), Vec2(point.x, point.y)))
            return true;
    return false;
}

int Collider2D::Raycast(const Vector2f& direction, const ContactFilter2D& filter, RaycastHit2DRecord* out, int capacity, float distance)
{
    PhysicsManager2D* manager = GetIPhysics2D();
    if (!manager || !GetGameObjectPtr())
        return 0;
    // The ray starts at the collider's offset taken to world space, not at the transform's origin.
    const Vector3f start = GetTransform().TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0));
    return manager->Raycast(Vector2f(start.x, start.y), direction, distance, filter, out, capacity, this, true);
}

bool Collider2D::IsTouching(Collider2D& other) const
{
    if (!m_FixtureBody)
        return false;
    for (ContactEdge* edge = m_FixtureBody->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* c = edge->contact;
        void* a = c->GetFixtureA()->GetOwner();
        void* b = c->GetFixtureB()->GetOwner();
        // Either collider may be the first fixture of a contact, so both orders are tested. A
        // contact that exists without touching does not count.
        if (c->IsTouching() && ((a == this && b == &other) || (a == &other && b == this)))
            return true;
    }
    return false;
}

// ---- box --------------------------------------------------------------------

BoxCollider2D::BoxCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode), m_Size(1, 1), m_EdgeRadius(0) {}

void BoxCollider2D::Reset()
{
    Super::Reset();
    ResetTiling();
    m_Size = Vector2f(1, 1);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad axis resets both. After that only the lower limit is applied here, whereas SetSize
    // also limits a size to 1000000.
    if (!Finite(m_Size))
        m_Size = Vector2f(1, 1);
    m_Size.x = std::fmax(m_Size.x, 0.0001f);
    m_Size.y = std::fmax(m_Size.y, 0.0001f);
    m_EdgeRadius = !std::isfinite(m_EdgeRadius) ? 0.0f : ClampF(m_EdgeRadius, 0.0f, 1000000.0f);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    if (std::isnan(size.x) || std::isnan(size.y))
        return;
    // The same size again would wake everything the box touches.
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    // Zero and negative sizes are raised to the minimum: (0, 5) is stored as (0.0001, 5).
    m_Size = Vector2f(ClampF(size.x, 0.0001f, 1000000.0f), ClampF(size.y, 0.0001f, 1000000.0f));
    Recreate();
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    if (std::isnan(radius))
        return;
    m_EdgeRadius = ClampF(radius, 0.0f, 1000000.0f);
    Recreate();
}

// Fits the box to the bounds of the points in all paths: points from (0, 0) to (4, 2) give offset
// (2, 1) and size (4, 2).
void BoxCollider2D::SetFromPolygon(const Polygon2D& polygon)
{
    bool any = false;
    Vector2f lower, upper;
    for (const Polygon2D::Path& path : polygon.GetPaths())
        for (const Vector2f& p : path)
        {
            // The first point starts both bounds, so lower and upper need no initial value.
            lower = any ? Vector2f(std::fmin(lower.x, p.x), std::fmin(lower.y, p.y)) : p;
            upper = any ? Vector2f(std::fmax(upper.x, p.x), std::fmax(upper.y, p.y)) : p;
            any = true;
        }
    // No point gives no box: the collider stays as it is.
    if (!any)
        return;
    SetOffset(Vector2f(0.5f * (lower.x + upper.x), 0.5f * (lower.y + upper.y)));
    SetSize(Vector2f(upper.x - lower.x, upper.y - lower.y));
}

// Changes only the fields and rebuilds no shapes. Tiling is refreshed before the automatic size is
// asked for.
void BoxCollider2D::ResetFromSiblings()
{
    RefreshTilingFromRenderer(*this);
    AABB bounds;
    if (!ComputeAutoSize(*this, bounds))
        return;
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    // Centre and size are checked apart, so a bad value in one does not stop the other from being
    // taken.
    if (std::isfinite(c.x) && std::isfinite(c.y))
        m_Offset = Vector2f(c.x, c.y);
    if (std::isfinite(e.x) && std::isfinite(e.y))
        m_Size = Vector2f(std::fmax(2.0f * e.x, 0.0001f), std::fmax(2.0f * e.y, 0.0001f));
}

// The outline of the tiled sprite over the box: one four-point path per piece.
void BoxCollider2D::BuildTiledShapes(SolverBody& body, const ColliderShapeMatrix2D& matrix)
{
    const Vector2f half(0.5f * m_Size.x, 0.5f * m_Size.y);
    JobFence fence;
    Polygon2D outline(kMemTempAlloc);
    GenerateTiledBoxOutline(fence, m_SpriteTilingProperty, m_Offset - half, m_Offset + half, outline, 0.0025f);
    // The outline is filled through the fence, so it must not be read before this wait ends.
    SyncJobFence(fence);
    for (size_t p = 0; p < outline.GetPathCount(); ++p)
    {
        const Polygon2D::Path& path = outline.GetPath(p);
        // Four corners are read below, so a shorter path would be read past its end. Points after
        // the fourth are ignored.
        if (path.size() < 4)
            continue;
        Vec2 corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = matrix.Apply(path[i]);
        // A degenerate piece is left out and the rest are still added; only a result with no
        // fixtures at all counts as an error.
        if (!IsValidConvexPolygon(corners, 4, 6.25e-6f))
            continue;
        b2PolygonShape shape;
        SetHull(shape, corners, 4);
        shape.m_Radius = GetSolverSettings2D().contactOffset + m_EdgeRadius;
        AddFixture(body, shape);
    }
    if (m_Fixtures.empty())
        m_ShapeErrorState = 1;
}

void BoxCollider2D::BuildShapes(SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f&)
{
    if (IsTilingActive())
    {
        BuildTiledShapes(body, matrix);
        return;
    }
    const float hx = 0.5f * m_Size.x, hy = 0.5f * m_Size.y;
    const Vector2f corners2D[4] = {Vector2f(-hx, -hy), Vector2f(hx, -hy), Vector2f(hx, hy), Vector2f(-hx, hy)};
    Vec2 corners[4];
    // The offset is added before the matrix, so it is scaled and turned with the box. Size (2, 1)
    // with offset (1, 0) and an identity matrix gives corners from (0, -0.5) to (2, 0.5).
    for (int i = 0; i < 4; ++i)
        corners[i] = matrix.Apply(m_Offset + corners2D[i]);
    // A box squashed flat (a zero scale) has no shape.
    if (!IsValidConvexPolygon(corners, 4, 6.25e-6f))
    {
        m_ShapeErrorState = 1;
        return;
    }
    b2PolygonShape shape;
    SetHull(shape, corners, 4);
    // The edge radius rounds the box outwards: it comes on top of the corners and does not shrink
    // them.
    shape.m_Radius = GetSolverSettings2D().contactOffset + m_EdgeRadius;
    AddFixture(body, shape);
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferTiling(transfer);
    transfer.SetVersion(2);
    // Data of version 1 holds the offset under another name. The version has to be set above
    // before this test can tell old data from new.
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_Offset, "m_Center");
    TRANSFER(m_Size);
    TRANSFER(m_EdgeRadius);
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D);

// ---- circle -------------------------------------------------------------------

CircleCollider2D::CircleCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode), m_Radius(0.5f) {}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = std::isnan(m_Radius) ? 0.5f : ClampF(m_Radius, 0.0001f, 1000000.0f);
    // A circle does not take part in composites, so a loaded flag is switched off; the capsule
    // does the same.
    m_UsedByComposite = false;
}

void CircleCollider2D::ResetFromSiblings()
{
    Vector2f centre, extent;
    if (!SiblingRendererBounds(*this, centre, extent))
        return;
    // The larger half extent is used, so the circle covers the longer side of the renderer's box:
    // extents (1, 3) give radius 3.
    m_Radius = ClampF(std::fmax(extent.x, extent.y), 0.0001f, 1000000.0f);
    m_Offset = centre;
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::isnan(radius) || std::fabs(radius - m_Radius) <= 0.000001f)
        return;
    // The value is stored even when there are no shapes, and the next CreateShapes uses it.
    m_Radius = ClampF(radius, 0.0001f, 1000000.0f);
    // A disabled circle has no shapes: its pairs still wait for their exits.
    if (!m_Fixtures.empty())
        Recreate();
}

void CircleCollider2D::BuildShapes(SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f& lossyScale)
{
    // A circle cannot be stretched, so the larger absolute scale applies to the whole radius:
    // radius 0.5 with scale (2, -3) gives 1.5. Only the centre goes through the matrix.
    const float s = std::fmax(std::fabs(lossyScale.x), std::fabs(lossyScale.y));
    b2CircleShape shape;
    shape.m_Center = matrix.Apply(m_Offset);
    // Clamped again after scaling, so a zero scale gives a tiny circle instead of the error state
    // a flattened box ends in.
    shape.m_Radius = ClampF(m_Radius * s, 0.0001f, 1000000.0f);
    AddFixture(body, shape);
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_Offset, "m_Center");
    TRANSFER(m_Radius);
}

IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D);

// ---- capsule ------------------------------------------------------------------

CapsuleCollider2D::CapsuleCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode), m_Size(0.5f, 1.0f), m_Direction(kVertical) {}

void CapsuleCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kVertical;
}

void CapsuleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!Finite(m_Size))
        m_Size = Vector2f(0.5f, 1.0f);
    m_Size.x = std::fmax(m_Size.x, 0.0001f);
    m_Size.y = std::fmax(m_Size.y, 0.0001f);
    // BuildShapes treats anything but vertical as horizontal, so an unknown stored direction is
    // made vertical here first.
    if (m_Direction != kVertical && m_Direction != kHorizontal)
        m_Direction = kVertical;
    m_UsedByComposite = false;
}

void CapsuleCollider2D::ResetFromSiblings()
{
    Vector2f centre, extent;
    if (!SiblingRendererBounds(*this, centre, extent))
        return;
    m_Size = Vector2f(std::fmax(2.0f * extent.x, 0.0001f), std::fmax(2.0f * extent.y, 0.0001f));
    m_Offset = centre;
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    if (std::isnan(size.x) || std::isnan(size.y))
        return;
    m_Size = Vector2f(ClampF(size.x, 0.0001f, 1000000.0f), ClampF(size.y, 0.0001f, 1000000.0f));
    // Rebuilds even if the size is unchanged, unlike the box.
    Recreate();
}

void CapsuleCollider2D::SetDirection(int direction)
{
    if (direction != kVertical && direction != kHorizontal)
        direction = kVertical;
    m_Direction = direction;
    Recreate();
}

namespace
{
// The world length of a capsule's extent and its unit direction (zero for a
// length too short to point anywhere).
float SpanOf(const Vec2& from, const Vec2& to, Vec2& axis)
{
    const Vec2 d = to - from;
    const float length = d.Length();
    // Avoids dividing by a length near zero. The zero axis makes the inset in BuildShapes move
    // nothing.
    if (length < 1.1920929e-7f)
    {
        axis = Vec2();
        return 0.0f;
    }
    axis = (1.0f / length) * d;
    return length;
}
} // namespace

void CapsuleCollider2D::BuildShapes(SolverBody& body, const ColliderShapeMatrix2D& matrix, const Vector2f&)
{
    // The extremes through the matrix give the world width and height along
    // their own axes, so a sheared capsule keeps its long axis.
    const float hx = 0.5f * m_Size.x, hy = 0.5f * m_Size.y;
    const Vec2 left = matrix.Apply(m_Offset + Vector2f(-hx, 0)), right = matrix.Apply(m_Offset + Vector2f(hx, 0));
    const Vec2 bottom = matrix.Apply(m_Offset + Vector2f(0, -hy)), top = matrix.Apply(m_Offset + Vector2f(0, hy));
    Vec2 across, along;
    const float width = SpanOf(left, right, across), height = SpanOf(bottom, top, along);
    const bool vertical = m_Direction == kVertical;
    // Length runs along the chosen direction and thickness across it, both in body space after
    // scaling. The direction does not switch when scaling makes the capsule wider than it is long.
    const float length = vertical ? height : width, thickness = vertical ? width : height;
    // The ends sit a radius in from the extremes; a capsule no longer than
    // it is wide keeps a segment of 0.0001.
    const float radius = 0.5f * thickness;
    // Size (0.5, 1), vertical and scaled by (1, 3), has length 3 and radius 0.25, so the end
    // centres lie at -1.25 and 1.25. Size (1, 0.5) has length 0.5 and thickness 1: the inset is
    // 0.24995, which leaves a segment of 0.0001 with radius 0.5.
    const float inset = length > thickness ? radius : 0.5f * (length - 0.0001f);
    // Compares squares, so a radius below 0.0025 makes no shape and sets the error state.
    if (radius * radius < 6.25e-6f)
    {
        m_ShapeErrorState = 1;
        return;
    }
    const Vec2 start = vertical ? bottom : left, end = vertical ? top : right, axis = vertical ? along : across;
    b2CapsuleShape shape;
    SetCapsule(shape, start + inset * axis, end - inset * axis, radius);
    AddFixture(body, shape);
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Size);
    TRANSFER(m_Direction);
}

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider2D);

void Collider2D::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Collider2D>("Collider2D", "", 53, kTypeIsAbstract);
    // At init, so tools that never start graphics bind the trigger messages too.
    desc.initCallback = &Collider2D::InitializeClass;
    RegisterPhysics2DType(desc);
}
namespace
{
void OnBoxTilingChange(void* receiver, int, MessageData& data)
{
    // The pointer is taken as an Object first and then cast down, so the compiler can adjust the
    // address if the base does not lie at the start of the derived object.
    BoxCollider2D* collider = static_cast<BoxCollider2D*>(static_cast<Object*>(receiver));
    ColliderTilingExtension::HandleTilingMessage(*collider, data);
}

void InitializeBoxCollider2DClass()
{
    // Bound to the box type alone, as the other colliders here have no tiling. The callbacks
    // shared by all colliders are set for Collider2D in InitializeClass.
    GetMessageHandler().SetMessageCallback(TypeOf<BoxCollider2D>(), GetSpriteTilingPropertyChangeMessage(), &OnBoxTilingChange, nullptr);
}
} // namespace

void BoxCollider2D::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<BoxCollider2D>("BoxCollider2D", "", 61, 0);
    desc.initCallback = &InitializeBoxCollider2DClass;
    RegisterPhysics2DType(desc);
}
void CircleCollider2D::RegisterClass()
{
    RegisterPhysics2DType(MakeTypeRegistrationDesc<CircleCollider2D>("CircleCollider2D", "", 58, 0));
}
void CapsuleCollider2D::RegisterClass()
{
    RegisterPhysics2DType(MakeTypeRegistrationDesc<CapsuleCollider2D>("CapsuleCollider2D", "", 70, 0));
}

void RegisterCollider2DClasses()
{
    // The abstract base is registered before the types that derive from it.
    Collider2D::RegisterClass();
    BoxCollider2D::RegisterClass();
    CircleCollider2D::RegisterClass();
    CapsuleCollider2D::RegisterClass();
    RegisterPolygonCollider2DClass();
}
