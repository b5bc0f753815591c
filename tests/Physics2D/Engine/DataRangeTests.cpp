// Stored collider, material and settings values brought into range, and
// what the settings do to the world when they change.
#include <cmath>
#include <limits>

#include "tests/Physics2D/Engine/Physics2DTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace
{
// Writes the given struct with a type tree that carries the target's type name, then reads those
// bytes into the live object, so out-of-range values arrive as loaded data and not through the
// setters. CheckConsistency comes last, and callers look at the getters only after it.
template<class Stored>
void ReadStored(Stored& stored, Object& into)
{
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, into.GetType()->GetName(), tree, bytes);
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, into));
    into.CheckConsistency();
}

// Holds only the two fields under test, and holds them unchecked, which lets NaN or infinity reach
// the read.
struct StoredBox
{
    Vector2f m_Size;
    float m_EdgeRadius;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Size);
        TRANSFER(m_EdgeRadius);
    }
};

// The size starts in range, so the direction cases vary one value alone. m_Direction has no
// default and must be set before the struct is written.
struct StoredCapsule
{
    Vector2f m_Size = Vector2f(0.5f, 1.0f);
    int m_Direction;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Size);
        TRANSFER(m_Direction);
    }
};

struct StoredMaterial
{
    float friction, bounciness;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(friction);
        TRANSFER(bounciness);
    }
};
} // namespace

TEST_F(Physics2DTest, StoredColliderAndMaterialValuesAreKeptInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GameObject* go = Make("Shapes", {"BoxCollider2D", "CapsuleCollider2D"}, Vector2f(0, 0));
    BoxCollider2D& box = *go->QueryComponent<BoxCollider2D>();
    // Width 0 is raised to 0.0001 while height 5 stays, but a NaN width replaces the whole size
    // with (1, 1) and loses the good height 2. An edge radius of infinity or -1 becomes 0, whereas
    // a finite 5e6 is cut to 1000000.
    struct BoxCase
    {
        Vector2f size;
        float edge;
        Vector2f expectedSize;
        float expectedEdge;
    } boxes[] = {{Vector2f(0, 5), inf, Vector2f(0.0001f, 5), 0.0f},
                 {Vector2f(nan, 2), -1.0f, Vector2f(1, 1), 0.0f},
                 {Vector2f(2, 3), 5e6f, Vector2f(2, 3), 1000000.0f},
                 // Stored sizes have a floor only.
                 {Vector2f(2e6f, 3), 0.0f, Vector2f(2e6f, 3), 0.0f}};
    for (const BoxCase& c : boxes)
    {
        StoredBox stored{c.size, c.edge};
        ReadStored(stored, box);
        EXPECT_EQ(box.GetSize().x, c.expectedSize.x);
        EXPECT_EQ(box.GetSize().y, c.expectedSize.y);
        EXPECT_EQ(box.GetEdgeRadius(), c.expectedEdge) << c.edge;
    }
    CapsuleCollider2D& capsule = *go->QueryComponent<CapsuleCollider2D>();
    // An unknown direction becomes 0 and not the nearest valid value: 7 gives 0, the same as -1,
    // and 1 is kept.
    for (int direction : {7, -1, 1})
    {
        StoredCapsule stored;
        stored.m_Direction = direction;
        ReadStored(stored, capsule);
        EXPECT_EQ(capsule.GetDirection(), direction == 1 ? 1 : 0) << direction;
    }
    StoredCapsule wide;
    wide.m_Size = Vector2f(3e6f, 0);
    wide.m_Direction = 0;
    ReadStored(wide, capsule);
    EXPECT_EQ(capsule.GetSize().x, 3e6f);
    EXPECT_EQ(capsule.GetSize().y, 0.0001f);

    auto* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Friction -1 rises to 0 and bounciness 250000 falls to 100000. The setter tried further down
    // has the same ceiling.
    StoredMaterial stored{-1.0f, 250000.0f};
    ReadStored(stored, *material);
    EXPECT_EQ(material->GetFriction(), 0.0f);
    EXPECT_EQ(material->GetBounciness(), 100000.0f);
    material->SetFriction(3e5f);
    EXPECT_EQ(material->GetFriction(), 100000.0f);
}

// A new gravity wakes the dynamic bodies it acts on; none wakes nothing.
TEST_F(Physics2DTest, NewGravityWakesTheBodiesItPulls)
{
    Rigidbody2D& box = *Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0))->QueryComponent<Rigidbody2D>();
    Rigidbody2D& floating = *Make("Floating", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(5, 0))->QueryComponent<Rigidbody2D>();
    floating.SetGravityScale(0.0f);
    box.Sleep();
    floating.Sleep();
    // Zero gravity must leave the box asleep, so that its wake-up below is due to the -20 alone.
    m_Settings->SetGravity(Vector2f(0, 0));
    EXPECT_TRUE(box.IsSleeping());
    m_Settings->SetGravity(Vector2f(0, -20));
    EXPECT_FALSE(box.IsSleeping());
    EXPECT_TRUE(floating.IsSleeping()) << "no gravity acts on it";
    Step(1);
    // One step from rest, with velocity moved before position: -20 * 0.02 gives -0.4, and -0.4 *
    // 0.02 gives -0.008.
    EXPECT_NEAR(box.GetPosition().y, -20.0f * 0.02f * 0.02f, 1e-6f);
}

// Resetting the settings gives the solver back their default limits: a body
// turns its full 20 degrees a step again, not the 1 degree set before.
TEST_F(Physics2DTest, ResetSettingsRestoreTheSolverLimits)
{
    Rigidbody2D& wheel = *Make("Wheel", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 0))->QueryComponent<Rigidbody2D>();
    wheel.SetGravityScale(0.0f);
    wheel.SetAngularDrag(0.0f);
    m_Settings->SetMaxRotationSpeed(1.0f);
    wheel.SetAngularVelocity(1000.0f);
    Step(1);
    EXPECT_NEAR(wheel.GetRotation(), 1.0f, 1e-3f);
    m_Settings->Reset();
    // 1000 degrees a second over 0.02 s asks for 20 degrees. The speed is set again in case the
    // limited step lowered it; 1 + 20 gives 21.
    wheel.SetAngularVelocity(1000.0f);
    Step(1);
    EXPECT_NEAR(wheel.GetRotation(), 21.0f, 1e-3f);
}
