/*
 * Checks that an area effector pushes, slows or lets through the bodies that meet its collider,
 * and that the collider keeps track of its effector. The fixture builds a trigger zone at the
 * origin and balls without gravity, so a velocity measured after some steps comes from the
 * effector. The tests of the collider mask build a solid wall instead and look at whether a body
 * falls through it.
 */
#include <cmath>

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"

namespace effector_tests
{

namespace
{
Rigidbody2D& BodyOf(GameObject* go) { return *go->QueryComponent<Rigidbody2D>(); }
}

class Effector2DTest : public Physics2DTest
{
protected:
    // The box reaches 10 units each way from the origin. It is a trigger, so that bodies can
    // enter, and is marked as used by the effector. The zone is kept in m_Zone for tests that turn
    // it or change its components.
    AreaEffector2D* MakeZone(float angle, float magnitude, bool global)
    {
        GameObject* zone = Make("Zone", {"BoxCollider2D", "AreaEffector2D"}, Vector2f(0, 0));
        BoxCollider2D* box = zone->QueryComponent<BoxCollider2D>();
        box->SetSize(Vector2f(20, 20));
        box->SetIsTrigger(true);
        box->SetUsedByEffector(true);
        AreaEffector2D* effector = zone->QueryComponent<AreaEffector2D>();
        effector->SetForceAngle(angle);
        effector->SetForceMagnitude(magnitude);
        effector->SetUseGlobalAngle(global);
        m_Zone = zone;
        return effector;
    }
    GameObject* MakeBall(const Vector2f& at)
    {
        GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, at);
        BodyOf(ball).SetGravityScale(0.0f);
        return ball;
    }
    GameObject* m_Zone = nullptr;
};

TEST_F(Effector2DTest, PushesAlongItsGlobalAngle)
{
    MakeZone(90.0f, 10.0f, true);
    GameObject* ball = MakeBall(Vector2f(0, 0));
    Step(10);
    const Vector2f v = BodyOf(ball).GetVelocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_GT(v.y, 1.0f);
}

TEST_F(Effector2DTest, RotatedEffectorAddsItsOwnAngle)
{
    MakeZone(90.0f, 10.0f, false);
    // 1.5707964 radians are 90 degrees, and with the local force angle of 90 the push points to
    // 180 degrees, along -x. A global angle would still push along +y.
    m_Zone->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    GameObject* ball = MakeBall(Vector2f(0, 0));
    Step(10);
    const Vector2f v = BodyOf(ball).GetVelocity();
    EXPECT_LT(v.x, -1.0f);
    EXPECT_NEAR(v.y, 0.0f, 1e-3f);
}

TEST_F(Effector2DTest, ABodyWithThreeCollidersIsPushedOnce)
{
    MakeZone(0.0f, 10.0f, true);
    GameObject* one = MakeBall(Vector2f(-3, 0));
    GameObject* three = MakeBall(Vector2f(3, 0));
    AddComponentByName(*three, "BoxCollider2D", nullptr);
    AddComponentByName(*three, "CapsuleCollider2D", nullptr);
    // Equal fixed masses take the extra colliders' mass out of the comparison. A push for each
    // collider would then make the second ball about three times as fast.
    for (GameObject* go : {one, three})
    {
        BodyOf(go).SetUseAutoMass(false);
        BodyOf(go).SetMass(1.0f);
    }
    Step(10);
    EXPECT_GT(BodyOf(one).GetVelocity().x, 1.0f);
    EXPECT_NEAR(BodyOf(three).GetVelocity().x, BodyOf(one).GetVelocity().x, 1e-4f);
}

TEST_F(Effector2DTest, DragScalesVelocityEachStep)
{
    AreaEffector2D* effector = MakeZone(0.0f, 0.0f, true);
    effector->SetDrag(2.0f);
    GameObject* ball = MakeBall(Vector2f(0, 0));
    BodyOf(ball).SetDrag(0.0f);
    BodyOf(ball).SetVelocity(Vector2f(1, 0));
    // Two steps let the overlap begin, so the next one is measured with the drag in force. Drag 2
    // over 0.02 s divides the speed by 1 + 2 * 0.02 = 1.04.
    Step(2);
    const float before = BodyOf(ball).GetVelocity().x;
    Step(1);
    EXPECT_NEAR(BodyOf(ball).GetVelocity().x, before / 1.04f, 1e-5f);
}

TEST_F(Effector2DTest, KinematicBodiesAreNotPushed)
{
    MakeZone(0.0f, 10.0f, true);
    GameObject* ball = MakeBall(Vector2f(0, 0));
    BodyOf(ball).SetBodyType(kRigidbodyKinematic);
    // Without full kinematic contacts the ball might not touch the zone at all, and the zero speed
    // would prove nothing about the effector.
    BodyOf(ball).SetUseFullKinematicContacts(true);
    Step(10);
    EXPECT_EQ(BodyOf(ball).GetVelocity().x, 0.0f);
}

TEST_F(Effector2DTest, ColliderMaskLetsMaskedLayersPassThrough)
{
    GameObject* wall = Make("Wall", {"BoxCollider2D", "AreaEffector2D"}, Vector2f(0, -0.5f));
    wall->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(20, 1));
    wall->QueryComponent<BoxCollider2D>()->SetUsedByEffector(true);
    AreaEffector2D* effector = wall->QueryComponent<AreaEffector2D>();
    effector->SetForceMagnitude(0.0f);
    // Clears bit 5 and leaves the others set, so layer 5 alone is let through. The wall spans y
    // from -1 to 0, so a ball below -2 has passed it.
    effector->SetColliderMask(~(1u << 5));
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 1));
    ball->SetLayer(5);
    // Re-filter so the new layer counts.
    BodyOf(ball).RefreshColliders();
    Step(100);
    EXPECT_LT(BodyOf(ball).GetPosition().y, -2.0f);
}

// A collider used by an effector it does not have never passes the
// effector's mask test: it falls through a masked effector's collider.
TEST_F(Effector2DTest, AColliderUsedByNoEffectorPassesThroughAMaskedOne)
{
    GameObject* wall = Make("Wall", {"BoxCollider2D", "AreaEffector2D"}, Vector2f(0, -0.5f));
    wall->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(20, 1));
    wall->QueryComponent<BoxCollider2D>()->SetUsedByEffector(true);
    wall->QueryComponent<AreaEffector2D>()->SetForceMagnitude(0.0f);
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.55f));
    box->QueryComponent<BoxCollider2D>()->SetUsedByEffector(true);
    Step(60);
    EXPECT_LT(BodyOf(box).GetPosition().y, -2.0f);
}

// The collider keeps its effector from its wake-up and follows the
// effector being added to and removed from its game object.
TEST_F(Effector2DTest, ColliderFollowsItsEffectorThroughAddAndRemove)
{
    AreaEffector2D* effector = MakeZone(90.0f, 10.0f, true);
    BoxCollider2D* box = m_Zone->QueryComponent<BoxCollider2D>();
    EXPECT_EQ(box->GetEffector(), effector);
    // The effector pointer is dead after this, so the last check finds the new component through
    // m_Zone.
    DestroyObjectImmediate(effector);
    EXPECT_EQ(box->GetEffector(), nullptr);
    GameObject* ball = MakeBall(Vector2f(0, 0));
    Step(10);
    EXPECT_NEAR(BodyOf(ball).GetVelocity().y, 0.0f, 1e-6f) << "no effector, no push";
    // The box is still marked as used by an effector, so the new component is picked up with no
    // further call.
    AddComponentByName(*m_Zone, "AreaEffector2D", nullptr);
    EXPECT_EQ(box->GetEffector(), m_Zone->QueryComponent<AreaEffector2D>());
}

// An effector refreshed on its wake-up re-filters its colliders as a layer
// change does: a sleeping body that carries it wakes to find its contacts.
TEST_F(Effector2DTest, ARefreshedEffectorWakesTheBodyThatCarriesIt)
{
    AreaEffector2D* effector = MakeZone(90.0f, 10.0f, true);
    Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponentByName(*m_Zone, "Rigidbody2D", nullptr));
    ASSERT_NE(body, nullptr);
    body->SetGravityScale(0.0f);
    // Without fixtures the refresh would have nothing to filter again, so this is a precondition,
    // as is the sleep check below.
    ASSERT_FALSE(m_Zone->QueryComponent<BoxCollider2D>()->GetFixtures().empty());
    body->Sleep();
    ASSERT_TRUE(body->IsSleeping());
    effector->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(body->IsSleeping());
}

}  // namespace effector_tests
