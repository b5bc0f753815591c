// The rigid body's own operations, checked from poses and velocities after
// fixed steps of 0.02 seconds.

#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
Rigidbody2D& BodyIn(GameObject* go) { return *go->QueryComponent<Rigidbody2D>(); }

// A body that floats: no gravity, no drag, so only the operation under test moves it.
Rigidbody2D& FloatingBody(GameObject* go)
{
    Rigidbody2D& body = BodyIn(go);
    body.SetGravityScale(0.0f);
    body.SetAngularDrag(0.0f);
    return body;
}
} // namespace

// A move reaches its target in exactly one step; the velocity the body had,
// or the one a script set meanwhile, applies again after it.
TEST_F(Physics2DTest, MovePositionTakesOneStepAndGivesTheVelocityBack)
{
    Rigidbody2D& body = FloatingBody(Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 0)));
    body.SetDrag(3.0f);
    body.SetVelocity(Vector2f(2, 0));
    body.MovePosition(Vector2f(1, 0));
    EXPECT_EQ(body.GetVelocity().x, 2.0f) << "the velocity the move replaces";
    Step(1);
    EXPECT_NEAR(body.GetPosition().x, 1.0f, 1e-5f) << "undamped for the move's step";
    EXPECT_NEAR(body.GetVelocity().x, 2.0f, 1e-5f);

    // Two moves in a step: the second target, and the velocity from before the first.
    body.MovePosition(Vector2f(5, 5));
    body.MovePosition(Vector2f(2, 1));
    Step(1);
    EXPECT_NEAR(body.GetPosition().x, 2.0f, 1e-5f);
    EXPECT_NEAR(body.GetPosition().y, 1.0f, 1e-5f);
    EXPECT_NEAR(body.GetVelocity().x, 2.0f, 1e-5f);

    // A velocity set during the move is what the body has after it.
    body.SetDrag(0.0f);
    body.MovePosition(Vector2f(3, 1));
    body.SetVelocity(Vector2f(0, -4));
    EXPECT_EQ(body.GetVelocity().y, -4.0f);
    Step(1);
    EXPECT_NEAR(body.GetPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(body.GetVelocity().y, -4.0f, 1e-5f);
    Step(1);
    EXPECT_NEAR(body.GetPosition().y, 1.0f - 0.08f, 1e-5f);
}

// MoveRotation turns the short way round; SetRotation cancels a pending one.
TEST_F(Physics2DTest, MoveRotationTurnsTheShortWay)
{
    struct Case
    {
        float from, to, expected;
    } cases[] = {{10, 350, -10}, {350, 10, 370}, {0, 90, 90}, {720, 0, 720}};
    for (const Case& c : cases)
    {
        Rigidbody2D& body = FloatingBody(Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0)));
        body.SetRotation(c.from);
        body.SetAngularVelocity(30.0f);
        body.MoveRotation(c.to);
        EXPECT_NEAR(body.GetAngularVelocity(), 30.0f, 1e-4f);
        Step(1);
        EXPECT_NEAR(body.GetRotation(), c.expected, 1e-3f) << c.from << " to " << c.to;
        EXPECT_NEAR(body.GetAngularVelocity(), 30.0f, 1e-3f);
        DestroyGameObjectHierarchy(body.GetGameObject());
    }
    Rigidbody2D& body = FloatingBody(Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0)));
    body.MoveRotation(90.0f);
    body.SetRotation(30.0f);
    Step(1);
    EXPECT_NEAR(body.GetRotation(), 30.0f, 1e-3f);
}

// Torques act in the solver's units: a unit box of mass 1 has inertia 1/6.
TEST_F(Physics2DTest, TorqueIsInTheSolversUnits)
{
    Rigidbody2D& body = FloatingBody(Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0)));
    ASSERT_NEAR(body.GetInertia(), 1.0f / 6.0f, 1e-5f);
    body.AddTorque(1.0f, kForceMode2DImpulse);
    EXPECT_NEAR(body.GetAngularVelocity(), 6.0f * 57.29578f, 1e-2f);
    body.SetAngularVelocity(0.0f);
    body.AddTorque(1.0f, kForceMode2DForce);
    Step(1);
    EXPECT_NEAR(body.GetAngularVelocity(), 0.12f * 57.29578f, 1e-3f);
    EXPECT_NEAR(body.GetRotation(), 0.12f * 0.02f * 57.29578f, 1e-4f);

    // Forces and torques move only dynamic bodies.
    body.SetBodyType(kRigidbodyKinematic);
    body.AddTorque(1.0f, kForceMode2DImpulse);
    body.AddForce(Vector2f(1, 0), kForceMode2DImpulse);
    EXPECT_NEAR(body.GetAngularVelocity(), 0.12f * 57.29578f, 1e-3f);
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
}

// Switching simulation off leaves the body, its joints and its velocity in
// place; switching it on puts the body where its transform is now.
TEST_F(Physics2DTest, SimulatedSwitchesTheBodyOffAndOn)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 5));
    AddComponentByName(*box, "FixedJoint2D", nullptr);
    Rigidbody2D& body = BodyIn(box);
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(3, 5));
    Rigidbody2D& falling = BodyIn(ball);
    Step(10);
    const Vector2f velocity = falling.GetVelocity();
    ASSERT_LT(velocity.y, -1.0f);
    const Vector2f position = falling.GetPosition();
    physics2d::b2Joint* joint = box->QueryComponent<FixedJoint2D>()->GetSolverJoint();
    ASSERT_NE(joint, nullptr);

    for (Rigidbody2D* r : {&body, &falling})
        r->SetSimulated(false);
    Step(10);
    EXPECT_EQ(falling.GetPosition().y, position.y);
    EXPECT_EQ(falling.GetVelocity().y, velocity.y);
    EXPECT_EQ(box->QueryComponent<FixedJoint2D>()->GetSolverJoint(), joint);
    CircleCollider2D* shape = ball->QueryComponent<CircleCollider2D>();
    EXPECT_FALSE(shape->OverlapPoint(position)) << "out of the world while off";

    ball->QueryComponent<Transform>()->SetPosition(Vector3f(-2, 8, 0));
    for (Rigidbody2D* r : {&body, &falling})
        r->SetSimulated(true);
    EXPECT_EQ(falling.GetPosition().x, -2.0f);
    EXPECT_EQ(falling.GetPosition().y, 8.0f);
    EXPECT_TRUE(shape->OverlapPoint(Vector2f(-2, 8)));
    Step(1);
    EXPECT_NEAR(falling.GetPosition().y, 8.0f + (velocity.y - 0.1962f) * 0.02f, 1e-4f);
    Step(20);
    EXPECT_NEAR(body.GetPosition().y, 5.0f, 0.01f) << "the joint still holds";
}

// A rigid body on an inactive object has no body: it neither moves nor
// sleeps, reads its transform's position, and keeps what is set on it.
TEST_F(Physics2DTest, ARigidbodyWithoutABodyStoresButDoesNothing)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(2, 3));
    Rigidbody2D& body = BodyIn(box);
    box->SetActive(false);
    ASSERT_EQ(body.GetBody(), nullptr);
    EXPECT_FALSE(body.IsSleeping());
    body.SetVelocity(Vector2f(4, 0));
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    box->QueryComponent<Transform>()->SetPosition(Vector3f(5, 6, 0));
    EXPECT_EQ(body.GetPosition().x, 5.0f);
    EXPECT_EQ(body.GetPosition().y, 6.0f);
    body.SetGravityScale(0.5f);
    box->SetActive(true);
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_EQ(body.GetBody()->GetGravityScale(), 0.5f);
}

// Gravity scale wakes only on a real change; sleeping modes act at once.
TEST_F(Physics2DTest, GravityScaleAndSleepingModesWakeAndSleepAsSet)
{
    MakeFloor();
    Rigidbody2D& body = BodyIn(Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.5f)));
    Step(60);
    ASSERT_TRUE(body.IsSleeping());
    body.SetGravityScale(1.0000001f);
    EXPECT_TRUE(body.IsSleeping());
    body.SetGravityScale(2.0f);
    EXPECT_FALSE(body.IsSleeping());

    body.SetSleepingMode(0);
    Step(100);
    EXPECT_FALSE(body.IsSleeping()) << "never sleeps";
    body.SetVelocity(Vector2f(0, 0));
    body.SetAngularVelocity(0.0f);
    body.SetSleepingMode(2);
    EXPECT_TRUE(body.IsSleeping()) << "at rest, mode 2 sleeps at once";
}

// A frozen axis holds the centre of mass, also after the centre moves:
// the body falls without turning.
TEST_F(Physics2DTest, PositionFreezeFollowsTheCentreOfMass)
{
    Rigidbody2D& body = BodyIn(Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(1, 5)));
    body.SetConstraints(kFreezePositionX2D);
    body.SetCenterOfMass(Vector2f(0.5f, 0));
    Step(30);
    EXPECT_NEAR(body.GetWorldCenterOfMass().x, 1.5f, 1e-3f);
    EXPECT_NEAR(body.GetRotation(), 0.0f, 1e-3f);
    EXPECT_LT(body.GetPosition().y, 4.0f);

    // A frozen rotation refuses an angular velocity.
    body.SetConstraints(kFreezePositionX2D | kFreezeRotation2D);
    const float angle = body.GetRotation();
    body.SetAngularVelocity(90.0f);
    Step(5);
    EXPECT_EQ(body.GetRotation(), angle);
}

// A kinematic body under an awake body rides along with its transform.
TEST_F(Physics2DTest, KinematicChildFollowsItsAwakeParent)
{
    GameObject* parent = Make("Parent", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 5));
    GameObject* child = Make("Child", {}, Vector2f(2, 5));
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    AddComponentByName(*child, "Rigidbody2D", nullptr);
    BodyIn(child).SetBodyType(kRigidbodyKinematic);
    Step(25);
    const float y = BodyIn(parent).GetPosition().y;
    ASSERT_LT(y, 4.0f);
    EXPECT_NEAR(BodyIn(child).GetPosition().x, 2.0f, 1e-4f);
    EXPECT_NEAR(BodyIn(child).GetPosition().y, y, 1e-4f);
}

// The same with the parent's body added after the child's: the child
// takes the new body as its parent and still rides along.
TEST_F(Physics2DTest, KinematicChildFollowsAParentBodyAddedLater)
{
    GameObject* parent = Make("Parent", {"BoxCollider2D"}, Vector2f(0, 5));
    GameObject* child = Make("Child", {}, Vector2f(2, 5));
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    AddComponentByName(*child, "Rigidbody2D", nullptr);
    BodyIn(child).SetBodyType(kRigidbodyKinematic);
    AddComponentByName(*parent, "Rigidbody2D", nullptr);
    EXPECT_EQ(&BodyIn(parent), BodyIn(child).GetParentBody());
    Step(25);
    const float y = BodyIn(parent).GetPosition().y;
    ASSERT_LT(y, 4.0f);
    EXPECT_NEAR(BodyIn(child).GetPosition().y, y, 1e-4f);
}

// A pose that went infinite starts again at the origin, at rest.
TEST_F(Physics2DTest, InvalidPoseIsResetToTheOrigin)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D"}, Vector2f(3, 4));
    Rigidbody2D& body = BodyIn(ball);
    body.GetBody()->SetPose(physics2d::Vec2(INFINITY, 4), 0.0f);
    Step(1);
    EXPECT_EQ(body.GetPosition().x, 0.0f);
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    EXPECT_EQ(ball->QueryComponent<Transform>()->GetPosition().x, 0.0f);
}

// Root motion on a kinematic body moves it by the animation's delta.
TEST_F(Physics2DTest, RootMotionMovesAKinematicBody)
{
    Rigidbody2D& body = BodyIn(Make("Walker", {"Rigidbody2D"}, Vector2f(1, 1)));
    body.SetBodyType(kRigidbodyKinematic);
    BuiltinRootMotionData record{Vector3f(0.5f, -0.25f, 0), Quaternionf(0, 0, 0.70710677f, 0.70710677f), 0.0f, false};
    MessageData data(kAnimatorMoveBuiltin.parameterType, reinterpret_cast<intptr_t>(&record));
    body.GetGameObject().SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(record.handled);
    EXPECT_NEAR(body.GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(body.GetPosition().y, 0.75f, 1e-5f);
    EXPECT_NEAR(body.GetRotation(), 90.0f, 1e-3f);
}

// A type change rebuilds the shapes; made before the body follows a moved
// transform, they still sit where the transform puts them.
TEST_F(Physics2DTest, BodyTypeChangeAfterAMoveKeepsTheShapesOnTheBody)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0));
    BodyIn(box).SetGravityScale(0.0f);
    box->QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    BodyIn(box).SetBodyType(kRigidbodyKinematic);
    Step(1);
    BoxCollider2D* collider = box->QueryComponent<BoxCollider2D>();
    EXPECT_TRUE(collider->OverlapPoint(Vector2f(5, 0)));
    EXPECT_FALSE(collider->OverlapPoint(Vector2f(10, 0)));
}
