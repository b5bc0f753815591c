/*
 * Builds small scenes of bodies and joints, steps them and compares poses, velocities, reactions
 * and awake flags with figures worked out by hand. The fixture supplies a static anchor at the
 * origin; a test then places bodies, fills a definition, passes it to world.CreateJoint, calls
 * Step and reads results through the typed joint. The step lasts 0.02 s, which is why 50.0f, its
 * inverse, is passed to the reaction queries to turn impulses into forces. Several tests reuse one
 * definition for a second joint, so fields set for the first stay in force unless overwritten, and
 * the order of assignments matters.
 */
#include "tests/Physics2D/Solver/SolverTestSupport.h"

#include <cmath>

using namespace physics2d;
using physics2d::test::SolverFixtureTest;

namespace
{
struct JointTest : SolverFixtureTest
{
    SolverBody* anchor = nullptr;
    void SetUp() override
    {
        SolverFixtureTest::SetUp();
        anchor = MakeBody(kStaticBody, Vec2(0, 0));
    }
    // The argument is a half extent, so the default gives a box 0.5 m wide. Tests that quote
    // forces pass 0.5 instead, which makes the mass 1 kg and lets force and acceleration share a
    // number.
    SolverBody* MakeBox(Vec2 at, float half = 0.25f)
    {
        SolverBody* b = MakeBody(kDynamicBody, at);
        AddBox(b, half, half);
        return b;
    }
};
} // namespace

TEST_F(JointTest, UnknownKindsCreateNothing)
{
    SolverBody* box = MakeBox(Vec2(1, 0));
    for (int32_t kind : {0, 4, 6, 10, 12})
    {
        JointDefinition def;
        def.kind = kind;
        def.bodyA = anchor;
        def.bodyB = box;
        // Sampled right before the call, so the comparison after it shows whether the rejected
        // kind made the allocator open a chunk.
        int32_t chunks = world.GetBlockAllocator().GetChunkCount();
        EXPECT_EQ(nullptr, world.CreateJoint(&def)) << kind;
        EXPECT_EQ(chunks, world.GetBlockAllocator().GetChunkCount());
    }
    EXPECT_EQ(0, world.GetJointCount());
}

TEST_F(JointTest, HingeKeepsItsPivotLimitsAndMotor)
{
    // A pendulum pinned at the origin swings but keeps its pivot.
    SolverBody* bob = MakeBox(Vec2(2, 0));
    b2RevoluteJointDef def;
    def.bodyA = anchor;
    def.bodyB = bob;
    def.localAnchorA = Vec2(0, 0);
    // In the bob's frame this point lies at (2, 0) + (-2, 0), the origin, so both anchors coincide
    // at the start and the joint has no initial error to correct.
    def.localAnchorB = Vec2(-2, 0);
    b2RevoluteJoint* hinge = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
    ASSERT_NE(nullptr, hinge);
    for (int i = 0; i < 100; ++i)
    {
        Step(1);
        // Checked after every step, so a brief separation in mid-swing fails too, not just drift
        // left at the end.
        EXPECT_LT(Distance(hinge->AnchorA(), hinge->AnchorB()), 0.01f);
    }
    EXPECT_NEAR(2.0f, Distance(bob->GetWorldCenter(), Vec2()), 0.01f);

    // With limits of +-0.25 around the start the swing stops there.
    SolverBody* limited = MakeBox(Vec2(2, 5));
    SolverBody* pivot = MakeBody(kStaticBody, Vec2(0, 5));
    def.bodyA = pivot;
    def.bodyB = limited;
    // The local anchors are carried over from the first hinge: (2, 5) + (-2, 0) lands on the new
    // pivot at (0, 5). The joint angle starts at 0 and gravity drives it negative, towards the
    // lower limit.
    def.enableLimit = true;
    def.lowerAngle = -0.25f;
    def.upperAngle = 0.25f;
    b2RevoluteJoint* limitedHinge = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
    float minAngle = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step(1);
        minAngle = std::fmin(minAngle, limitedHinge->GetJointAngle());
    }
    // The two bounds work as a pair: the swing may overshoot the limit by at most 0.04 rad, but
    // must also get past -0.2, so a hinge that hardly moved would fail.
    EXPECT_GT(minAngle, -0.25f - 0.04f);
    EXPECT_LT(minAngle, -0.2f);
    EXPECT_EQ(1, limitedHinge->GetLimitState()); // resting at the lower limit
    // The inner comparison yields 0 just when the torque is nonzero, so this passes if the limit's
    // push shows up in the reaction torque. The motor's torque, checked further down, does not.
    EXPECT_EQ(0.0f, limitedHinge->ReactionTorque(50.0f) == 0.0f ? 1.0f : 0.0f);

    // A motor turns a wheel at its speed when the torque allows.
    SolverBody* wheel = MakeBody(kDynamicBody, Vec2(10, 0));
    wheel->SetGravityScale(0.0f);
    AddCircle(wheel, 0.5f);
    b2RevoluteJointDef motorDef;
    motorDef.bodyA = MakeBody(kStaticBody, Vec2(10, 0));
    motorDef.bodyB = wheel;
    motorDef.enableMotor = true;
    motorDef.motorSpeed = 2.0f;
    motorDef.maxMotorTorque = 1000.0f;
    b2RevoluteJoint* motor = static_cast<b2RevoluteJoint*>(world.CreateJoint(&motorDef));
    Step(10);
    EXPECT_NEAR(2.0f, wheel->GetAngularVelocity(), 1e-3f);
    EXPECT_EQ(0.0f, motor->ReactionTorque(50.0f)); // the motor is not part of the reaction torque
    EXPECT_NEAR(10.0f, wheel->GetPosition().x, 1e-4f);
}

TEST_F(JointTest, HingeWithNearlyEqualLimitsHoldsTheAngle)
{
    // The bob is placed 2 m out at 0.5 rad and turned by the same angle, so its local point (-2,
    // 0) falls on the origin and the joint starts exactly at its lower limit.
    SolverBody* bob = MakeBody(kDynamicBody, Vec2(2.0f * std::cos(0.5f), 2.0f * std::sin(0.5f)), 0.5f);
    AddBox(bob, 0.25f, 0.25f);
    b2RevoluteJointDef def;
    def.bodyA = anchor;
    def.bodyB = bob;
    def.localAnchorB = Vec2(-2, 0);
    def.enableLimit = true;
    def.lowerAngle = 0.5f;
    def.upperAngle = 0.53f;
    b2RevoluteJoint* hinge = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
    Step(100);
    // A range of 0.03 rad is narrow enough to count as one fixed angle: state 3, not the 1
    // reported for resting on a lower limit. The bob is therefore held up against gravity.
    EXPECT_EQ(3, hinge->GetLimitState());
    EXPECT_NEAR(0.5f, hinge->GetJointAngle(), 0.05f);
}

TEST_F(JointTest, SliderFollowsItsAxisWithinLimits)
{
    SolverBody* slider = MakeBox(Vec2(0, 0));
    b2PrismaticJointDef def;
    def.bodyA = anchor;
    def.bodyB = slider;
    def.localAxisA = Vec2(0, 2);
    def.enableLimit = true;
    def.lowerTranslation = -1.0f;
    def.upperTranslation = 1.0f;
    b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(world.CreateJoint(&def));
    // The slider normalises its axis on creation: (0, 2) is stored as (0, 1), so translations and
    // limits are in metres. The wheel joint below keeps the length it is given.
    EXPECT_NEAR(1.0f, joint->m_LocalXAxisA.y, 1e-6f);
    // This velocity is straight across the axis, so the joint has to cancel it; the x check would
    // fail if it leaked into motion.
    slider->SetLinearVelocity(Vec2(3, 0));
    Step(100);
    EXPECT_NEAR(0.0f, slider->GetPosition().x, 1e-3f);
    EXPECT_NEAR(-1.0f, slider->GetPosition().y, 0.02f);
    EXPECT_NEAR(0.0f, slider->GetAngle(), 1e-3f);
    EXPECT_GT(joint->ReactionForce(50.0f).y, 0.0f); // the lower limit carries the weight

    // Limits 5 mm apart hold the translation where they are.
    SolverBody* held = MakeBox(Vec2(5, 0));
    def.bodyA = MakeBody(kStaticBody, Vec2(5, 0));
    def.bodyB = held;
    def.localAxisA = Vec2(0, 1);
    def.lowerTranslation = 0.0f;
    def.upperTranslation = 0.005f;
    world.CreateJoint(&def);
    // One second of free fall would be about 5 m, so staying within 0.01 m shows that the limits
    // carry the body.
    Step(50);
    EXPECT_NEAR(0.0f, held->GetPosition().y, 0.01f);
}

TEST_F(JointTest, SpringAndRigidDistances)
{
    SolverBody* rigidBob = MakeBox(Vec2(2, 0));
    b2DistanceJointDef def;
    def.bodyA = anchor;
    def.bodyB = rigidBob;
    def.length = 2.0f;
    world.CreateJoint(&def);

    SolverBody* springBob = MakeBox(Vec2(10, -2));
    def.bodyA = MakeBody(kStaticBody, Vec2(10, 0));
    def.bodyB = springBob;
    // Setting a frequency turns the same definition into a spring. Its length of 2 is kept and
    // matches the starting gap from (10, 0) to (10, -2), so the spring begins unstretched.
    def.frequencyHz = 2.0f;
    def.dampingRatio = 1.0f;
    world.CreateJoint(&def);

    float maxRigid = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        Step(1);
        maxRigid = std::fmax(maxRigid, std::fabs(Distance(rigidBob->GetWorldCenter(), Vec2()) - 2.0f));
    }
    EXPECT_LT(maxRigid, 0.02f);
    // A damped 2 Hz spring settles stretched by g / omega^2 below its length.
    float omega = 2.0f * kPi * 2.0f;
    EXPECT_NEAR(-2.0f - 9.81f / (omega * omega), springBob->GetPosition().y, 0.01f);
    EXPECT_NEAR(10.0f, springBob->GetPosition().x, 1e-3f);
}

TEST_F(JointTest, WheelSuspensionAndTheFrozenAxis)
{
    SolverBody* wheel = MakeBody(kDynamicBody, Vec2(0, -1));
    AddCircle(wheel, 0.5f);
    b2WheelJointDef def;
    InitializeWheelDefinition(def, anchor, wheel, wheel->GetPosition(), Vec2(0, 1));
    def.frequencyHz = 4.0f;
    def.dampingRatio = 0.7f;
    world.CreateJoint(&def);
    wheel->SetLinearVelocity(Vec2(2, 0));
    Step(150);
    // With omega about 25.1 the sag is 9.81 / 631.7, about 0.0155 m, so the wheel settles near y =
    // -1.0155.
    float omega = 2.0f * kPi * 4.0f;
    EXPECT_NEAR(-1.0f - 9.81f / (omega * omega), wheel->GetPosition().y, 0.005f);
    EXPECT_NEAR(0.0f, wheel->GetPosition().x, 1e-3f);

    // Frequency 0 and no motor: the body moves freely along the axis, never off it.
    SolverBody* frozen = MakeBox(Vec2(5, 5));
    b2WheelJointDef freeze;
    // The spring values are set before the initializer here, so the free fall checked below also
    // depends on it leaving them alone.
    freeze.frequencyHz = 0.0f;
    freeze.dampingRatio = 0.0f;
    InitializeWheelDefinition(freeze, MakeBody(kStaticBody, Vec2()), frozen, frozen->GetWorldCenter(), Vec2(0, 1));
    b2WheelJoint* joint = static_cast<b2WheelJoint*>(world.CreateJoint(&freeze));
    frozen->SetLinearVelocity(Vec2(4, 0));
    Step(50);
    EXPECT_NEAR(5.0f, frozen->GetPosition().x, 1e-3f);
    // Velocity is updated before position, so n steps of free fall drop a body by g * h * h * n *
    // (n + 1) / 2. For 50 steps that is 9.81 * 0.0004 * 1275 = 5.0031, slightly more than the
    // continuous 4.905.
    EXPECT_NEAR(5.0f - 5.0031f, frozen->GetPosition().y, 1e-3f);
    EXPECT_EQ(0.0f, joint->m_SpringImpulse);
    EXPECT_EQ(0.0f, joint->ReactionTorque(50.0f));

    // The axis is kept as given (length 2 stays 2).
    b2WheelJointDef longAxis;
    longAxis.bodyA = anchor;
    longAxis.bodyB = MakeBox(Vec2(-5, 0));
    longAxis.localAxisA = Vec2(0, 2);
    b2WheelJoint* kept = static_cast<b2WheelJoint*>(world.CreateJoint(&longAxis));
    EXPECT_EQ(2.0f, kept->m_LocalXAxisA.y);
    // The second axis is the first turned a quarter counter-clockwise, (0, 2) to (-2, 0), and so
    // has the same length.
    EXPECT_EQ(-2.0f, kept->m_LocalYAxisA.x);
}

TEST_F(JointTest, WeldHoldsPoseAndSoftWeldBends)
{
    SolverBody* welded = MakeBox(Vec2(1, 0));
    b2WeldJointDef def;
    def.bodyA = anchor;
    def.bodyB = welded;
    def.localAnchorA = Vec2(0.5f, 0);
    def.localAnchorB = Vec2(-0.5f, 0);
    world.CreateJoint(&def);
    Step(100);
    EXPECT_NEAR(1.0f, welded->GetPosition().x, 0.01f);
    EXPECT_NEAR(0.0f, welded->GetPosition().y, 0.01f);
    EXPECT_NEAR(0.0f, welded->GetAngle(), 0.01f);

    // The reused anchors meet at x = 10.5, halfway between the new bodies. The frequency softens
    // just the angle: the anchors must still coincide, while the weight to the right of them turns
    // the box clockwise, to a negative angle.
    SolverBody* soft = MakeBox(Vec2(11, 0));
    def.bodyA = MakeBody(kStaticBody, Vec2(10, 0));
    def.bodyB = soft;
    def.frequencyHz = 5.0f;
    def.dampingRatio = 0.5f;
    b2WeldJoint* joint = static_cast<b2WeldJoint*>(world.CreateJoint(&def));
    Step(100);
    EXPECT_LT(Distance(joint->AnchorA(), joint->AnchorB()), 0.01f);
    EXPECT_LT(soft->GetAngle(), -0.01f); // the soft angle gives under the load
}

TEST_F(JointTest, FrictionAndMotorJointsSpendTheirBudgets)
{
    world.SetGravity(Vec2());
    SolverBody* puck = MakeBox(Vec2(0, 0), 0.5f); // mass 1
    b2FrictionJointDef def;
    def.bodyA = anchor;
    def.bodyB = puck;
    def.maxForce = 5.0f;
    def.maxTorque = 0.0f;
    b2FrictionJoint* friction = static_cast<b2FrictionJoint*>(world.CreateJoint(&def));
    puck->SetLinearVelocity(Vec2(2, 0));
    Step(10);
    // 5 N on 1 kg for 0.2 s takes 1 m/s away.
    EXPECT_NEAR(1.0f, puck->GetLinearVelocity().x, 1e-3f);
    // While the puck slides the joint spends its whole budget: an impulse of 5 * 0.02 = 0.1 per
    // step, times 50, reads back as 5 N.
    EXPECT_NEAR(5.0f, friction->ReactionForce(50.0f).Length(), 1e-3f);
    // These 30 steps could take away 3 m/s but just 1 m/s is left, so the check shows that
    // friction stops the puck and does not push it backwards.
    Step(30);
    EXPECT_NEAR(0.0f, puck->GetLinearVelocity().x, 1e-4f);

    // A motor joint drives body B to its offset from A.
    SolverBody* follower = MakeBox(Vec2(5, 5), 0.5f);
    b2MotorJointDef motor;
    motor.bodyA = anchor;
    motor.bodyB = follower;
    motor.linearOffset = Vec2(2, 1);
    motor.angularOffset = 0.5f;
    motor.maxForce = 1000.0f;
    motor.maxTorque = 1000.0f;
    motor.correctionFactor = 0.3f;
    world.CreateJoint(&motor);
    Step(150);
    EXPECT_NEAR(2.0f, follower->GetPosition().x, 0.01f);
    EXPECT_NEAR(1.0f, follower->GetPosition().y, 0.01f);
    EXPECT_NEAR(0.5f, follower->GetAngle(), 0.01f);
}

TEST_F(JointTest, TargetPullsItsBodyToTheTarget)
{
    SolverBody* body = MakeBox(Vec2(0, 0), 0.5f);
    MouseJointDefinition def;
    def.bodyA = anchor;
    def.bodyB = body;
    def.target = Vec2(3, 2);
    def.localAnchorB = Vec2();
    def.maxForce = 1000.0f;
    def.frequencyHz = 5.0f;
    def.dampingRatio = 0.7f;
    b2MouseJoint* target = static_cast<b2MouseJoint*>(world.CreateJoint(&def));
    Step(200);
    // Gravity sags the body by m g / k below the target.
    float omega = 2.0f * kPi * 5.0f;
    EXPECT_NEAR(3.0f, body->GetPosition().x, 0.01f);
    EXPECT_NEAR(2.0f - 9.81f / (omega * omega), body->GetPosition().y, 0.01f);
    // For this joint AnchorA reports the target point, not a point on body A.
    EXPECT_EQ(Vec2(3, 2), target->AnchorA());

    // The new origin is subtracted from the stored target: (3, 2) - (10, 0) = (-7, 2).
    target->MoveOrigin(Vec2(10, 0));
    EXPECT_EQ(Vec2(-7, 2), target->AnchorA());

    // A weak target's impulse is cut to h * maxForce.
    target->SetTarget(Vec2(100, 2));
    target->SetMaxForce(10.0f);
    Step(1);
    EXPECT_NEAR(10.0f, target->ReactionForce(50.0f).Length(), 1e-3f);
}

TEST_F(JointTest, JointsBetweenTouchingBodiesRemoveTheirContact)
{
    MakeGround();
    SolverBody* box = MakeBox(Vec2(0, 0.76f));
    Step(2);
    ASSERT_EQ(1, world.GetContactCount());
    b2WeldJointDef def;
    // This depends on creation order: a body made between the ground and the box would be returned
    // here instead.
    def.bodyA = box->GetNext(); // the ground, created before the box
    def.bodyB = box;
    // A world position is used as a local anchor, which takes the ground's frame to be the world
    // frame.
    def.localAnchorA = box->GetPosition(); // held where it rests
    def.collideConnected = false;
    b2Joint* joint = world.CreateJoint(&def);
    ASSERT_NE(nullptr, joint);
    Step(1);
    EXPECT_EQ(0, world.GetContactCount());
    world.DestroyJoint(joint);
    EXPECT_EQ(0, world.GetJointCount());
    EXPECT_TRUE(box->IsAwake());

    // Without the joint their contact is back at the next step, before the
    // box can sink into the ground.
    float rest = box->GetPosition().y;
    Step(1);
    EXPECT_EQ(1, world.GetContactCount());
    Step(10);
    EXPECT_GT(box->GetPosition().y, rest - 0.002f);
}

// Setters that change what the solver does wake both bodies; repeating a
// limit or an offset, or changing a plain budget, leaves sleepers asleep.
TEST_F(JointTest, SettersWakeTheBodiesOnlyWhenTheyChangeTheMotion)
{
    b2RevoluteJointDef hingeDef;
    hingeDef.enableMotor = true;
    hingeDef.enableLimit = true;
    hingeDef.lowerAngle = -0.5f;
    hingeDef.upperAngle = 0.5f;
    b2PrismaticJointDef sliderDef;
    b2WheelJointDef wheelDef;
    b2MotorJointDef motorDef;
    motorDef.linearOffset = Vec2(1, 0);
    b2FrictionJointDef frictionDef;
    struct Case
    {
        const char* name;
        JointDefinition* def;
        // A plain function pointer is enough because the lambdas in the table capture nothing; the
        // joint to change comes in as the argument.
        void (*change)(b2Joint*);
        bool wakes;
    } cases[] = {
        {"motor on again", &hingeDef, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->EnableMotor(true); }, true},
        {"same hinge limits", &hingeDef, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->SetLimits(-0.5f, 0.5f); }, false},
        {"new hinge limits", &hingeDef, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->SetLimits(-0.5f, 0.6f); }, true},
        {"hinge limit flag unchanged", &hingeDef, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->EnableLimit(true); }, false},
        {"slider motor speed", &sliderDef, [](b2Joint* j) { static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(1.0f); }, true},
        {"wheel motor torque", &wheelDef, [](b2Joint* j) { static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(5.0f); }, true},
        {"same linear offset", &motorDef, [](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetLinearOffset(Vec2(1, 0)); }, false},
        {"new linear offset", &motorDef, [](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetLinearOffset(Vec2(2, 0)); }, true},
        {"friction budget", &frictionDef, [](b2Joint* j) { static_cast<b2FrictionJoint*>(j)->SetMaxForce(3.0f); }, false},
    };
    for (const Case& c : cases)
    {
        SolverBody* a = MakeBox(Vec2(0, 10));
        SolverBody* b = MakeBox(Vec2(1, 10));
        // Several cases share one definition, so its bodies are replaced on each pass; those of
        // the previous pass have been destroyed.
        c.def->bodyA = a;
        c.def->bodyB = b;
        b2Joint* joint = world.CreateJoint(c.def);
        ASSERT_NE(nullptr, joint) << c.name;
        // Both bodies are put to sleep after the joint is created and no step runs before the
        // checks, so the setter alone decides the awake flags.
        a->PutBodyToSleep();
        b->PutBodyToSleep();
        c.change(joint);
        EXPECT_EQ(c.wakes, a->IsAwake()) << c.name;
        EXPECT_EQ(c.wakes, b->IsAwake()) << c.name;
        world.DestroyJoint(joint);
        world.DestroyBody(a);
        world.DestroyBody(b);
    }
}

// The wheel's position pass weighs its push by the lever arms it applies it
// with: a spinning body whose anchor swings off the line is brought back, not
// flung round by radians the line never asked for.
TEST_F(JointTest, WheelPositionPassTurnsABodyNoFurtherThanItsLineNeeds)
{
    world.SetGravity(Vec2());
    SolverBody* crank = MakeBox(Vec2(0, 0), 0.5f);
    b2WheelJointDef def;
    // The anchor sits 1 m above the crank's centre and the axis is horizontal, so the line to stay
    // on is y = 1.
    InitializeWheelDefinition(def, anchor, crank, Vec2(0, 1), Vec2(1, 0));
    def.frequencyHz = 0.0f;
    b2WheelJoint* joint = static_cast<b2WheelJoint*>(world.CreateJoint(&def));
    // A quarter turn in the step swings the anchor from above the centre to its left.
    crank->SetAngularVelocity(0.5f * kPi / 0.02f);
    Step(1);
    // Projecting on (0, 1) measures just the distance off the line, since sliding along the axis
    // is free.
    EXPECT_LT(std::fabs(Dot(joint->AnchorB() - joint->AnchorA(), Vec2(0, 1))), kLinearSlop) << "the anchor is back on the line";
    EXPECT_GT(crank->GetAngle(), 0.0f);
    EXPECT_LE(crank->GetAngle(), 0.5f * kPi) << "turned back towards the line, never past the spin's quarter turn";
}
