/*
 * Checks that the 2D joint components build, update, re-create and drop their solver joints as
 * their settings and bodies change. Tests set a component up, then compare its getters with the
 * solver joint behind it, or step the world and look at where the bodies went. A solver joint that
 * keeps its pointer was updated in place. A contact listener defined further down runs changes
 * while the world is locked in its step, where joints cannot be made or destroyed. Tests that
 * count log messages clear the log first.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

namespace joint_component_tests
{

namespace
{
Rigidbody2D& BodyOf(GameObject* go) { return *go->QueryComponent<Rigidbody2D>(); }
}

TEST_F(Physics2DTest, HingeToTheGroundHoldsItsAnchorAndSwings)
{
    // A box hinged to the world at (0, 5) one unit to its left swings down.
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "HingeJoint2D"}, Vector2f(1, 5));
    HingeJoint2D* hinge = box->QueryComponent<HingeJoint2D>();
    // From (1, 5) the local anchor (-1, 0) lies at (0, 5) in the world. With no connected body,
    // that is also where the connected anchor is placed.
    hinge->SetAnchor(Vector2f(-1, 0));
    ASSERT_NE(hinge->GetSolverJoint(), nullptr);
    EXPECT_NEAR(hinge->GetConnectedAnchor().x, 0.0f, 1e-5f);
    EXPECT_NEAR(hinge->GetConnectedAnchor().y, 5.0f, 1e-5f);
    float lowest = 5.0f;
    for (int i = 0; i < 50; ++i)
    {
        Step(1);
        const Vector2f p = BodyOf(box).GetPosition();
        const float dx = p.x - 0.0f, dy = p.y - 5.0f;
        // The distance to the pivot must stay 1 in each step, not just at the end. The lowest
        // point is tracked too, since the box may have passed the bottom at y = 4 before the last
        // step.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.0f, 0.02f);
        lowest = std::min(lowest, p.y);
    }
    EXPECT_LT(lowest, 4.1f);
}

// Scaling a jointed body re-creates its joints: an auto-configured
// connected anchor is placed again at the scaled anchor.
TEST_F(Physics2DTest, ScalingABodyRecreatesItsJoints)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "HingeJoint2D"}, Vector2f(1, 5));
    HingeJoint2D* hinge = box->QueryComponent<HingeJoint2D>();
    hinge->SetAnchor(Vector2f(-1, 0));
    ASSERT_NEAR(hinge->GetConnectedAnchor().x, 0.0f, 1e-5f);
    // The anchor's offset doubles: 1 + 2 * -1 gives x = -1 where it was 0. SyncTransforms carries
    // the new scale to the physics side, and the solver joint is fetched only after it because
    // re-creation makes a new one.
    box->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 1));
    m_Manager->SyncTransforms();
    ASSERT_NE(hinge->GetSolverJoint(), nullptr);
    EXPECT_NEAR(hinge->GetConnectedAnchor().x, -1.0f, 1e-5f);
    EXPECT_NEAR(hinge->GetConnectedAnchor().y, 5.0f, 1e-5f);
}

TEST_F(Physics2DTest, HingeConnectedToItsOwnBodyWarns)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "HingeJoint2D"}, Vector2f(0, 0));
    HingeJoint2D* hinge = box->QueryComponent<HingeJoint2D>();
    LogCapture::Clear();
    // The hinge was tied to the ground until now. The refused connection leaves it with no solver
    // joint rather than with the former one.
    hinge->SetConnectedBody(&BodyOf(box));
    EXPECT_EQ(LogCapture::Count("Cannot create 2D joint on 'Box' as it connects to itself."), 1);
    EXPECT_EQ(hinge->GetSolverJoint(), nullptr);
}

TEST_F(Physics2DTest, HingeMotorTurnsAndLimitsSortTheirAngles)
{
    GameObject* wheel = Make("Wheel", {"Rigidbody2D", "CircleCollider2D", "HingeJoint2D"}, Vector2f(0, 5));
    BodyOf(wheel).SetGravityScale(0.0f);
    HingeJoint2D* hinge = wheel->QueryComponent<HingeJoint2D>();
    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    motor.m_MaximumMotorForce = 50.0f;
    // SetMotor also switches the motor on. The speed goes to the solver in radians, 180 degrees as
    // 3.1415927, while the force is handed over unchanged as the torque limit.
    hinge->SetMotor(motor);
    EXPECT_TRUE(hinge->GetUseMotor());
    auto* solver = static_cast<physics2d::b2RevoluteJoint*>(hinge->GetSolverJoint());
    ASSERT_NE(solver, nullptr);
    EXPECT_NEAR(solver->m_MotorSpeed, 3.1415927f, 1e-5f);
    EXPECT_EQ(solver->m_MaxMotorTorque, 50.0f);
    Step(50);
    // The motor drives the connected (ground) side relative to the own body.
    EXPECT_NEAR(BodyOf(wheel).GetAngularVelocity(), -180.0f, 1.0f);

    JointAngleLimits2D limits;
    limits.m_LowerAngle = 90.0f;
    limits.m_UpperAngle = -30.0f;
    // The angles are swapped into order, so the solver gets -0.5236 and 1.5708 radians. They are
    // read through the pointer fetched earlier, so SetLimits has to update the joint in place.
    hinge->SetLimits(limits);
    EXPECT_NEAR(solver->m_LowerAngle, -30.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(solver->m_UpperAngle, 90.0f * 0.017453292f, 1e-6f);
}

TEST_F(Physics2DTest, AutoConfiguredAnchorFollowsScaleAndRotation)
{
    GameObject* box = Make("Box", {"Rigidbody2D"}, Vector2f(2, 3));
    Transform* t = box->QueryComponent<Transform>();
    t->SetLocalScale(Vector3f(2, 2, 1));
    t->SetRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    BodyOf(box).SetRotation(90.0f);
    AddComponentByName(*box, "FixedJoint2D", nullptr);
    FixedJoint2D* joint = box->QueryComponent<FixedJoint2D>();
    BodyOf(box).SetRotation(90.0f);
    // The local anchor (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2) and moved by (2,
    // 3), which gives (2, 5).
    joint->SetAnchor(Vector2f(1, 0));
    EXPECT_NEAR(joint->GetConnectedAnchor().x, 2.0f, 1e-4f);
    EXPECT_NEAR(joint->GetConnectedAnchor().y, 5.0f, 1e-4f);
}

TEST_F(Physics2DTest, SpringWithCoincidingAnchorsGetsTheSmallestDistance)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 3));
    AddComponentByName(*ball, "SpringJoint2D", nullptr);
    SpringJoint2D* spring = ball->QueryComponent<SpringJoint2D>();
    // Connected anchor (0, 0) in the world, the ball's anchor at (0, 3): auto distance 3.
    EXPECT_NEAR(spring->GetDistance(), 3.0f, 1e-4f);
    // A length of 0 is raised to 0.005, and the getter returns the raised value.
    spring->SetDistance(0.0f);
    EXPECT_EQ(spring->GetDistance(), 0.005f);
}

TEST_F(Physics2DTest, TargetJointPullsItsBodyToTheTarget)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(3, 4));
    BodyOf(ball).SetGravityScale(0.0f);
    AddComponentByName(*ball, "TargetJoint2D", nullptr);
    TargetJoint2D* target = ball->QueryComponent<TargetJoint2D>();
    EXPECT_NEAR(target->GetTarget().x, 3.0f, 1e-5f);
    EXPECT_NEAR(target->GetTarget().y, 4.0f, 1e-5f);
    // Held to show that a new target moves the live joint and does not re-create it.
    physics2d::b2Joint* solver = target->GetSolverJoint();
    target->SetTarget(Vector2f(5, 5));
    EXPECT_EQ(target->GetSolverJoint(), solver);
    Step(150);
    EXPECT_NEAR(BodyOf(ball).GetPosition().x, 5.0f, 0.02f);
    EXPECT_NEAR(BodyOf(ball).GetPosition().y, 5.0f, 0.02f);
    LogCapture::Clear();
    target->SetConnectedBody(&BodyOf(ball));
    EXPECT_EQ(LogCapture::Count("The connected body for the 'TargetJoint2D' type cannot be set."), 1);
}

// Added to an inactive object, the joint has no solver joint to configure
// its target, yet it aims where the object stands.
TEST_F(Physics2DTest, TargetJointAddedToAnInactiveObjectAimsAtIt)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(3, 4));
    ball->SetActive(false);
    AddComponentByName(*ball, "TargetJoint2D", nullptr);
    TargetJoint2D* target = ball->QueryComponent<TargetJoint2D>();
    EXPECT_EQ(nullptr, target->GetSolverJoint());
    EXPECT_EQ(Vector2f(3, 4), target->GetTarget());
}

TEST_F(Physics2DTest, JointBreaksAtItsForceAndIsDestroyed)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 5));
    AddComponentByName(*box, "FixedJoint2D", nullptr);
    FixedJoint2D* joint = box->QueryComponent<FixedJoint2D>();
    // Kept because breaking destroys the component and its pointer with it; the ID can still be
    // looked up and then gives null.
    const int32_t id = joint->GetInstanceID();
    joint->SetBreakForce(5.0f);
    // Re-created so that the break test takes the finite force.
    joint->ReCreateJoint(false);
    Step(3);
    // The box weighs 9.81: the joint breaks and the component is gone.
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Once free, the box falls about 0.2 units in ten steps (0.5 * 9.81 * 0.2 * 0.2), which takes
    // it below 4.9; a joint that held would leave it at 5.
    Step(10);
    EXPECT_LT(BodyOf(box).GetPosition().y, 4.9f);
}

// The break torque is compared with the signed reaction torque: of two
// welds twisted the same amount in opposite senses, one breaks.
TEST_F(Physics2DTest, AJointBreaksByItsSignedTorqueOnly)
{
    // IDs and not pointers, since one of the joints will be destroyed. The bodies outlive their
    // joints, so their pointers stay good.
    std::vector<int32_t> joints;
    std::vector<Rigidbody2D*> bodies;
    for (float x : {-3.0f, 3.0f})
    {
        GameObject* box = Make(x < 0 ? "Left" : "Right", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(x, 5));
        AddComponentByName(*box, "FixedJoint2D", nullptr);
        FixedJoint2D* joint = box->QueryComponent<FixedJoint2D>();
        joint->SetBreakTorque(5.0f);
        joint->ReCreateJoint(false);
        joints.push_back(joint->GetInstanceID());
        bodies.push_back(&BodyOf(box));
    }
    for (int step = 0; step < 5; ++step)
    {
        // Both torques are 8 in size, above the limit of 5, so a test on the magnitude would break
        // both welds. They are applied again before each step, as a force acts for one step only.
        bodies[0]->AddTorque(8.0f, kForceMode2DForce);
        bodies[1]->AddTorque(-8.0f, kForceMode2DForce);
        Step(1);
    }
    const int broken = (Object::IDToPointer(joints[0]) == nullptr) + (Object::IDToPointer(joints[1]) == nullptr);
    EXPECT_EQ(broken, 1);
}

TEST_F(Physics2DTest, UnbreakableJointHoldsAndSurvivesBodyRebuild)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 5));
    AddComponentByName(*box, "FixedJoint2D", nullptr);
    FixedJoint2D* joint = box->QueryComponent<FixedJoint2D>();
    // Without the joint the box would drop about 0.8 units in these 20 steps, so staying at 5
    // shows that the default limits bear its weight.
    Step(20);
    EXPECT_NEAR(BodyOf(box).GetPosition().y, 5.0f, 0.01f);
    // Rebuilding the body (a type change) leaves nothing that dangles.
    BodyOf(box).SetBodyType(kRigidbodyKinematic, true);
    // Back to dynamic, as a kinematic body would not fall and the second run would prove nothing
    // about the joint.
    BodyOf(box).SetBodyType(kRigidbodyDynamic);
    EXPECT_NE(joint->GetSolverJoint(), nullptr);
    Step(20);
    EXPECT_NEAR(BodyOf(box).GetPosition().y, 5.0f, 0.01f);
}

TEST_F(Physics2DTest, SliderAutoAngleAndLimits)
{
    GameObject* a = Make("A", {"Rigidbody2D"}, Vector2f(0, 0));
    GameObject* b = Make("B", {"Rigidbody2D"}, Vector2f(0, 2));
    AddComponentByName(*a, "SliderJoint2D", nullptr);
    SliderJoint2D* slider = a->QueryComponent<SliderJoint2D>();
    // The angle is taken from the line between the bodies: from (0, 0) to (0, 2) it points
    // straight up, 90 degrees.
    slider->SetConnectedBody(&BodyOf(b));
    EXPECT_NEAR(slider->GetAngle(), 90.0f, 1e-3f);
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = 5;
    limits.m_UpperTranslation = 2;
    // An upper limit below the lower one is raised to it, so 5 and 2 become 5 and 5. Hinge angles
    // are swapped in the same case.
    slider->SetLimits(limits);
    EXPECT_EQ(slider->GetLimits().m_LowerTranslation, 5.0f);
    EXPECT_EQ(slider->GetLimits().m_UpperTranslation, 5.0f);
}

TEST_F(Physics2DTest, WheelJointNeedsAConnectedBody)
{
    GameObject* a = Make("A", {"Rigidbody2D"}, Vector2f(0, 0));
    LogCapture::Clear();
    AddComponentByName(*a, "WheelJoint2D", nullptr);
    // Unlike a hinge, which ties to the ground when it has no connected body, this joint makes no
    // solver joint and logs nothing about it.
    EXPECT_EQ(a->QueryComponent<WheelJoint2D>()->GetSolverJoint(), nullptr);
    EXPECT_EQ(LogCapture::Entries().size(), 0u);
}

TEST_F(Physics2DTest, RelativeJointOffsetInTheOwnFrame)
{
    GameObject* a = Make("A", {"Rigidbody2D"}, Vector2f(0, 0));
    GameObject* b = Make("B", {"Rigidbody2D"}, Vector2f(0, 2));
    BodyOf(a).SetRotation(90.0f);
    AddComponentByName(*a, "RelativeJoint2D", nullptr);
    RelativeJoint2D* joint = a->QueryComponent<RelativeJoint2D>();
    // The world offset (0, 2) seen from a body turned by 90 degrees is (2, 0), and the other
    // body's angle relative to it is 0 - 90 = -90.
    joint->SetConnectedBody(&BodyOf(b));
    EXPECT_NEAR(joint->GetLinearOffset().x, 2.0f, 1e-4f);
    EXPECT_NEAR(joint->GetLinearOffset().y, 0.0f, 1e-4f);
    EXPECT_NEAR(joint->GetAngularOffset(), -90.0f, 1e-3f);
}

TEST_F(Physics2DTest, HingeKeepsItsReferenceAngleAcrossMotorChangesAndRecreation)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "HingeJoint2D"}, Vector2f(0, 5));
    BodyOf(box).SetGravityScale(0.0f);
    HingeJoint2D* hinge = box->QueryComponent<HingeJoint2D>();
    auto* solver = static_cast<physics2d::b2RevoluteJoint*>(hinge->GetSolverJoint());
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(solver->m_ReferenceAngle, 0.0f);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    hinge->SetMotor(motor);
    // 25 steps are half a second: at 90 degrees a second the box turns up to 45 degrees, so a
    // reference angle taken afresh could not pass for 0.
    Step(25);
    EXPECT_EQ(hinge->GetSolverJoint(), solver);
    // The body turned; re-creating through the anchor keeps the first reference angle.
    EXPECT_GT(std::fabs(BodyOf(box).GetRotation()), 10.0f);
    // The move is tiny, but a changed anchor re-creates the joint, so the earlier solver pointer
    // must not be used past this point.
    hinge->SetAnchor(Vector2f(0, 0.001f));
    auto* recreated = static_cast<physics2d::b2RevoluteJoint*>(hinge->GetSolverJoint());
    ASSERT_NE(recreated, nullptr);
    EXPECT_EQ(recreated->m_ReferenceAngle, 0.0f);
}

TEST_F(Physics2DTest, AnimatedPropertiesReachTheLiveJoint)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 3));
    AddComponentByName(*ball, "SpringJoint2D", nullptr);
    SpringJoint2D* spring = ball->QueryComponent<SpringJoint2D>();
    physics2d::b2Joint* solver = spring->GetSolverJoint();
    spring->SetFrequency(4.0f);
    // This wake-up must keep the solver joint, so the frequency is read through the pointer taken
    // before it.
    spring->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(16));
    EXPECT_EQ(spring->GetSolverJoint(), solver);
    EXPECT_EQ(static_cast<physics2d::b2DistanceJoint*>(solver)->m_FrequencyHz, 4.0f);
}

namespace
{
// Passes contacts on to the manager and, at the first one, runs an action
// while the world is inside its step.
struct InStepAction : physics2d::b2ContactListener
{
    // Set before the listener is given to the world, as all four callbacks forward to it without a
    // test for null.
    physics2d::b2ContactListener* next = nullptr;
    std::function<void()> action;
    // Stays false when no contact begins or the world is not locked then, so a test that checks it
    // knows that the action ran inside a step.
    bool ranLocked = false;
    void ContactBegan(physics2d::b2Contact* contact) override
    {
        if (action)
        {
            ranLocked = GetIPhysics2D()->GetWorld()->IsLocked();
            // The exchange empties the member before the call, so later contacts, or one begun by
            // the action itself, do not run it again.
            std::exchange(action, nullptr)();
        }
        next->ContactBegan(contact);
    }
    void ContactEnded(physics2d::b2Contact* c) override { next->ContactEnded(c); }
    void BeforeSolve(physics2d::b2Contact* c, const physics2d::ContactManifold* m) override { next->BeforeSolve(c, m); }
    void AfterSolve(physics2d::b2Contact* c, const physics2d::ContactImpulse* i) override { next->AfterSolve(c, i); }
};
}  // namespace

TEST_F(Physics2DTest, JointChangedInsideTheStepKeepsItsSolverJoint)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "HingeJoint2D"}, Vector2f(0, 1));
    GameObject* ball = Make("Ball", {"Rigidbody2D"}, Vector2f(0, 2));
    HingeJoint2D* hinge = box->QueryComponent<HingeJoint2D>();
    hinge->SetConnectedBody(&BodyOf(ball));
    physics2d::b2Joint* solver = hinge->GetSolverJoint();
    ASSERT_NE(solver, nullptr);
    const Vector2f anchor = hinge->GetConnectedAnchor();

    physics2d::SolverWorld* world = m_Manager->GetWorld();
    InStepAction listener;
    listener.next = world->GetContactRegistry().m_ContactListener;
    // Both calls ask for a change to the solver joint that cannot be made while the world is
    // locked. The checks below compare the pointer, the joint count and the connected anchor with
    // what was there before.
    listener.action = [&] {
        hinge->SetEnableCollision(true);
        hinge->DestroyJoint(false);
    };
    world->SetContactListener(&listener);
    Step(50);
    // The listener is a local, so the world gets the manager's own back before it goes out of
    // scope.
    world->SetContactListener(listener.next);

    ASSERT_TRUE(listener.ranLocked);
    EXPECT_EQ(hinge->GetSolverJoint(), solver);
    EXPECT_EQ(world->GetJointCount(), 1);
    EXPECT_EQ(hinge->GetConnectedAnchor().x, anchor.x);
    EXPECT_EQ(hinge->GetConnectedAnchor().y, anchor.y);
    // Once the step is over the change takes effect.
    hinge->SetEnableCollision(true);
    EXPECT_NE(hinge->GetSolverJoint(), nullptr);
    EXPECT_EQ(world->GetJointCount(), 1);
}

}  // namespace joint_component_tests

namespace joint_component_tests
{
TEST_F(Physics2DTest, AnchoredJointsChangedInsideTheStepKeepTheirReferenceAngle)
{
    MakeFloor();
    for (const char* kind : {"HingeJoint2D", "FixedJoint2D", "SliderJoint2D"})
    {
        SCOPED_TRACE(kind);
        GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.5f));
        AddComponentByName(*box, kind, nullptr);
        auto* joint = box->QueryComponent<AnchoredJoint2D>();
        ASSERT_NE(joint, nullptr);
        GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 1.5f));
        // The joint was made at rotation 0, so its reference angle is 0. The anchor is then
        // changed at 40 degrees, again inside the step and once more after it; taking the angle
        // afresh at the first change would give about 0.7 radians.
        BodyOf(box).SetRotation(40.0f);
        joint->SetAnchor(Vector2f(0, 0.01f));
        physics2d::SolverWorld* world = m_Manager->GetWorld();
        InStepAction listener;
        listener.next = world->GetContactRegistry().m_ContactListener;
        listener.action = [&] { joint->SetAnchor(Vector2f(0, 0.02f)); };
        world->SetContactListener(&listener);
        Step(20);
        world->SetContactListener(listener.next);
        ASSERT_TRUE(listener.ranLocked);
        joint->SetAnchor(Vector2f(0, 0.03f));
        physics2d::b2Joint* s = joint->GetSolverJoint();
        ASSERT_NE(s, nullptr);
        // Only a cast that fits the joint's kind gives a non-null pointer and sets the angle.
        float ref = 0;
        if (auto* r = dynamic_cast<physics2d::b2RevoluteJoint*>(s)) ref = r->m_ReferenceAngle;
        if (auto* r = dynamic_cast<physics2d::b2WeldJoint*>(s)) ref = r->m_ReferenceAngle;
        if (auto* r = dynamic_cast<physics2d::b2PrismaticJoint*>(s)) ref = r->m_ReferenceAngle;
        EXPECT_EQ(ref, 0.0f);
        // Both go before the next kind is built, so that each round starts with the floor alone.
        DestroyObjectImmediate(box);
        DestroyObjectImmediate(ball);
    }
}

// A copied hierarchy's joints are made while its copies wake one by one,
// and making a body makes the joints that wait for it: each joint still gets
// one solver joint, anchored on the connected copy's own body.
TEST_F(Physics2DTest, ACopiedHierarchysJointsAreMadeOnceAndAnchorOnTheConnectedCopies)
{
    GameObject* parent = Make("Parent", {"Rigidbody2D", "HingeJoint2D"}, Vector2f(0, 0));
    GameObject* child = Make("Child", {"Rigidbody2D", "HingeJoint2D"}, Vector2f(3, 0));
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    HingeJoint2D* down = parent->QueryComponent<HingeJoint2D>();
    // The parent's anchor at x = 1 lies at 1 - 3 = -2 in the frame of the child, which stands at x
    // = 3. The joint back to the parent is anchored at the child's origin, x = 3 in the parent's
    // frame.
    down->SetAnchor(Vector2f(1, 0));
    down->SetConnectedBody(&BodyOf(child));
    child->QueryComponent<HingeJoint2D>()->SetConnectedBody(&BodyOf(parent));
    ASSERT_EQ(2, m_Manager->GetWorld()->GetJointCount());

    GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObject(*parent));
    ASSERT_NE(copy, nullptr);
    Transform* copiedChild = copy->QueryComponent<Transform>()->GetChild(0);
    ASSERT_NE(copiedChild, nullptr);
    HingeJoint2D* copiedDown = copy->QueryComponent<HingeJoint2D>();
    HingeJoint2D* copiedUp = copiedChild->GetGameObject().QueryComponent<HingeJoint2D>();
    // Two joints and their two copies; making one both with its body and on its own wake-up would
    // give more.
    EXPECT_EQ(4, m_Manager->GetWorld()->GetJointCount());
    ASSERT_NE(copiedDown->GetSolverJoint(), nullptr);
    ASSERT_NE(copiedUp->GetSolverJoint(), nullptr);
    EXPECT_EQ(copiedDown->GetConnectedBody(), copiedChild->GetGameObject().QueryComponent<Rigidbody2D>());
    // Reads the anchor the solver uses, as the component's value could be right while the solver
    // joint was built on another body.
    const auto anchorB = [](HingeJoint2D* hinge) { return static_cast<physics2d::b2RevoluteJoint*>(hinge->GetSolverJoint())->m_LocalAnchorB; };
    EXPECT_NEAR(copiedDown->GetConnectedAnchor().x, -2.0f, 1e-5f);
    EXPECT_NEAR(anchorB(copiedDown).x, -2.0f, 1e-5f);
    EXPECT_NEAR(anchorB(copiedDown).y, 0.0f, 1e-5f);
    EXPECT_NEAR(anchorB(copiedUp).x, 3.0f, 1e-5f);
    EXPECT_NEAR(anchorB(copiedUp).y, 0.0f, 1e-5f);
}

// The joint classes in the registry: the abstract anchored joint between
// Joint2D and the six joints with an anchor on each body, which are sealed.
TEST_F(Physics2DTest, TheAnchoredJointIsAnAbstractBaseOfTheSixSealedAnchoredJoints)
{
    const TypeRecord* anchored = FindTypeByPersistentID(229);
    ASSERT_NE(anchored, nullptr);
    EXPECT_EQ(anchored, FindTypeByName("AnchoredJoint2D"));
    EXPECT_TRUE(anchored->isAbstract);
    EXPECT_FALSE(anchored->isSealed);
    EXPECT_EQ(anchored->base, FindTypeByPersistentID(230));
    // An abstract type may have no factory or one that returns null; either way no object comes of
    // it.
    EXPECT_TRUE(anchored->factory == nullptr || anchored->factory(kMemBaseObject, kCreateObjectDefault) == nullptr);
    const TypeRecord* joint = FindTypeByName("Joint2D");
    for (const char* name : {"SpringJoint2D", "HingeJoint2D", "SliderJoint2D", "WheelJoint2D", "FixedJoint2D", "FrictionJoint2D"})
    {
        const TypeRecord* type = FindTypeByName(name);
        ASSERT_NE(type, nullptr) << name;
        // The direct base is compared, so a class put in between would fail here, while
        // IsDerivedFrom below also follows the chain up to Joint2D.
        EXPECT_EQ(type->base, anchored) << name;
        EXPECT_TRUE(type->isSealed) << name;
        EXPECT_TRUE(type->IsDerivedFrom(anchored) && type->IsDerivedFrom(joint)) << name;
    }
    for (const char* name : {"RelativeJoint2D", "TargetJoint2D"})
    {
        const TypeRecord* type = FindTypeByName(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_TRUE(type->IsDerivedFrom(joint)) << name;
        EXPECT_FALSE(type->IsDerivedFrom(anchored)) << name;
    }
}
}
