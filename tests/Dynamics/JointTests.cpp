#include <cmath>
#include <limits>

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "tests/Dynamics/DynamicsTestSupport.h"

namespace joint_tests
{

namespace
{
Transform& TransformOf(GameObject* go)
{
    return *static_cast<Transform*>(go->QueryTransform());
}
}

TEST_F(DynamicsTest, HingeToTheWorldHoldsItsBody)
{
    GameObject* door = Make("Door", {"BoxCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
    HingeJoint* hinge = door->QueryComponent<HingeJoint>();
    hinge->SetAnchor(Vector3f(0, 0.5f, 0));
    hinge->SetAxis(Vector3f(0, 0, 1));
    ASSERT_NE(nullptr, hinge->GetKitJoint());
    EXPECT_NEAR(0.0f, hinge->GetConnectedAnchor().x, 1e-5f);
    EXPECT_NEAR(5.5f, hinge->GetConnectedAnchor().y, 1e-5f);
    Step(100);
    // Hanging from its top edge: the centre stays 0.5 below the anchor.
    Vector3f p = TransformOf(door).GetPosition();
    EXPECT_NEAR(0.5f, Magnitude(p - Vector3f(0, 5.5f, 0)), 0.02f);
    EXPECT_TRUE(Entries("OnJointBreak").empty());
}

// A joint's mass scales weigh its two bodies in the joint alone: a body
// pulling away shares its motion with the other (equal weights), keeps it
// (its own scale 0: the joint cannot move it) or is held (the other's 0).
TEST_F(DynamicsTest, MassScalesWeighTheBodiesInTheJoint)
{
    struct Case
    {
        float massScale, connectedMassScale;
        float puller, pulled; // x after one second
    };
    const Case cases[] = {{1, 1, -0.5f, 1.5f}, {0, 1, -1.0f, 1.0f}, {1, 0, 0.0f, 2.0f}};
    for (const Case& c : cases)
    {
        GameObject* puller = Make("Puller", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
        GameObject* pulled = Make("Pulled", {"SphereCollider", "Rigidbody"}, Vector3f(2, 5, 0));
        for (GameObject* go : {puller, pulled})
            go->QueryComponent<Rigidbody>()->SetUseGravity(false);
        HingeJoint* hinge = puller->QueryComponent<HingeJoint>();
        hinge->SetAnchor(Vector3f(1, 0, 0));
        hinge->SetAxis(Vector3f(0, 0, 1));
        hinge->SetConnectedBody(pulled->QueryComponent<Rigidbody>());
        hinge->SetMassScale(c.massScale);
        hinge->SetConnectedMassScale(c.connectedMassScale);
        puller->QueryComponent<Rigidbody>()->SetVelocity(Vector3f(-1, 0, 0));
        Step(50);
        EXPECT_NEAR(c.puller, TransformOf(puller).GetPosition().x, 0.03f) << c.massScale << " " << c.connectedMassScale;
        EXPECT_NEAR(c.pulled, TransformOf(pulled).GetPosition().x, 0.03f) << c.massScale << " " << c.connectedMassScale;
        EXPECT_NEAR(2.0f, TransformOf(pulled).GetPosition().x - TransformOf(puller).GetPosition().x, 0.02f);
        DestroyObjectImmediate(puller);
        DestroyObjectImmediate(pulled);
    }
}

// Preprocessing off: the kit keeps every row but those with next to no
// response.
TEST_F(DynamicsTest, PreprocessingReachesTheKitJoint)
{
    GameObject* door = Make("Door", {"BoxCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
    HingeJoint* hinge = door->QueryComponent<HingeJoint>();
    physkit::KitJoint& joint = *hinge->GetKitJoint();
    EXPECT_EQ(0u, physkit::KitJointGetConstraintFlags(joint) & physkit::kConstraintDisablePreprocessing);
    EXPECT_EQ(0.0f, physkit::KitJointGetMinResponseThreshold(joint));
    hinge->SetEnablePreprocessing(false);
    EXPECT_NE(0u, physkit::KitJointGetConstraintFlags(joint) & physkit::kConstraintDisablePreprocessing);
    EXPECT_EQ(9.99999994e-9f, physkit::KitJointGetMinResponseThreshold(joint));
}

TEST_F(DynamicsTest, JointBreaksOverItsForce)
{
    GameObject* weak = Make("Weak", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
    GameObject* strong = Make("Strong", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(10, 5, 0));
    // The weight of a unit mass is 9.81: a break force of 5 gives way, 50 holds.
    weak->QueryComponent<HingeJoint>()->SetBreakForce(5.0f);
    strong->QueryComponent<HingeJoint>()->SetBreakForce(50.0f);
    Step(5);
    std::vector<ProbeEntry> breaks = Entries("OnJointBreak");
    ASSERT_EQ(1u, breaks.size());
    EXPECT_EQ("Weak", breaks[0].receiver);
    EXPECT_NEAR(5.0f, breaks[0].force, 0.01f);
    EXPECT_EQ(nullptr, weak->QueryComponent<HingeJoint>());
    ASSERT_NE(nullptr, strong->QueryComponent<HingeJoint>());
    Step(50);
    EXPECT_LT(TransformOf(weak).GetPosition().y, 0.0f);
    EXPECT_NEAR(5.0f, TransformOf(strong).GetPosition().y, 0.05f);
}

TEST_F(DynamicsTest, HingeLimitsBecomeKitAngles)
{
    JointLimits limits;
    limits.min = -30;
    limits.max = 60;
    physkit::KitAngularLimit limit = HingeJoint::KitLimit(limits);
    EXPECT_NEAR(0.5235988f, limit.upper, 1e-6f);
    EXPECT_NEAR(-1.0471976f, limit.lower, 1e-6f);
    limits.min = -200;
    limits.max = 200;
    limit = HingeJoint::KitLimit(limits);
    EXPECT_NEAR(177.0f * 3.14159265f / 180.0f, limit.upper, 1e-5f);
    EXPECT_NEAR(-177.0f * 3.14159265f / 180.0f, limit.lower, 1e-5f);
}

// The bounce reaches the kit as it is; the contact distance is next to none
// for a bouncing limit, else the given one (degrees, at most the range) but
// never under 0.2 radians.
TEST_F(DynamicsTest, HingeLimitsGiveTheKitTheirBounceAndContactDistance)
{
    struct Case
    {
        float bounciness, contactDistance; // degrees
        float kitContactDistance;         // radians
    };
    const Case cases[] = {{0, 0, 0.2f}, {0.5f, 30, 0.00001f}, {0, 5, 0.2f}, {0, 30, 0.5235988f}, {0, 200, 1.5707964f}};
    for (const Case& c : cases)
    {
        JointLimits limits;
        limits.min = -30;
        limits.max = 60;
        limits.bounciness = c.bounciness;
        limits.bounceMinVelocity = 0.75f;
        limits.contactDistance = c.contactDistance;
        const physkit::KitAngularLimit limit = HingeJoint::KitLimit(limits);
        EXPECT_NEAR(c.kitContactDistance, limit.contactDistance, 1e-6f) << c.bounciness << " " << c.contactDistance;
        EXPECT_EQ(c.bounciness, limit.restitution);
        EXPECT_EQ(0.75f, limit.bounceThreshold);
        EXPECT_EQ(0.0f, limit.stiffness);
        EXPECT_EQ(0.0f, limit.damping);
    }
}

// A box spinning at 4 rad/s on a world hinge meets the limit 20 degrees on:
// with a bounciness of 0.5 and a minimum velocity below the spin it comes
// back at half the spin, with one above it does not bounce; the same through
// the D6 joint a hinge with only its spring in use makes.
TEST_F(DynamicsTest, HingeLimitBouncesAboveItsMinimumVelocity)
{
    struct Case
    {
        bool useSpring;
        float bounceMinVelocity;
        bool bounces;
    };
    const Case cases[] = {{false, 1.0f, true}, {false, 6.0f, false}, {true, 1.0f, true}, {true, 6.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.useSpring ? "D6" : "revolute") << " minimum velocity " << c.bounceMinVelocity);
        GameObject* go = Make("Spinner", {"BoxCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetAngularDrag(0.0f);
        HingeJoint* hinge = go->QueryComponent<HingeJoint>();
        hinge->SetAnchor(Vector3f(0, 0, 0));
        hinge->SetAxis(Vector3f(0, 0, 1));
        JointLimits limits;
        limits.min = -20;
        limits.max = 20;
        limits.bounciness = 0.5f;
        limits.bounceMinVelocity = c.bounceMinVelocity;
        hinge->SetLimits(limits);
        hinge->SetUseLimits(true);
        hinge->SetUseSpring(c.useSpring);
        ASSERT_NE(nullptr, hinge->GetKitJoint());
        EXPECT_EQ(c.useSpring ? physkit::kJointD6 : physkit::kJointRevolute, physkit::KitJointGetType(*hinge->GetKitJoint()));
        body->SetAngularVelocity(Vector3f(0, 0, 4));
        Step(15);
        const float spin = body->GetAngularVelocity().z;
        if (c.bounces)
            EXPECT_NEAR(-2.0f, spin, 0.05f);
        else
        {
            EXPECT_LE(spin, 0.0f);
            EXPECT_GT(spin, -1.0f);
        }
        DestroyObjectImmediate(go);
    }
}

TEST_F(DynamicsTest, HingeWithOnlyASpringUsesALockedTwistWhenLimitsMeet)
{
    GameObject* go = Make("Spring", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
    HingeJoint* hinge = go->QueryComponent<HingeJoint>();
    JointLimits limits;
    limits.min = limits.max = 10;
    hinge->SetLimits(limits);
    hinge->SetUseLimits(true);
    hinge->SetUseSpring(true);
    ASSERT_NE(nullptr, hinge->GetKitJoint());
    EXPECT_EQ(physkit::kJointD6, physkit::KitJointGetType(*hinge->GetKitJoint()));
    EXPECT_EQ(physkit::kD6Locked, physkit::KitD6GetMotion(*hinge->GetKitJoint(), physkit::kD6Twist));
    hinge->SetUseMotor(true);
    EXPECT_EQ(physkit::kJointRevolute, physkit::KitJointGetType(*hinge->GetKitJoint()));
}

TEST_F(DynamicsTest, JointCannotConnectItsOwnBody)
{
    GameObject* go = Make("Self", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
    HingeJoint* hinge = go->QueryComponent<HingeJoint>();
    hinge->SetConnectedBody(go->QueryComponent<Rigidbody>());
    EXPECT_EQ(1, CountLogs("A joint can't connect the body to itself."));
    EXPECT_EQ(nullptr, hinge->GetConnectedBody());
    float force = 0, torque = 0;
    physkit::KitJointGetBreakForce(*hinge->GetKitJoint(), force, torque);
    EXPECT_EQ(3.4028235e38f, force);
}

// A body that slept on its joint falls once the joint lets it go: the new
// joint wakes only the bodies it holds, so the one let go is woken apart.
TEST_F(DynamicsTest, ABodyLetGoByItsJointWakesAndFalls)
{
    GameObject* hold = Make("Hold", {"Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
    hold->QueryComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* car = Make("Car", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody* body = car->QueryComponent<Rigidbody>();
    HingeJoint* hinge = hold->QueryComponent<HingeJoint>();
    hinge->SetAxis(Vector3f(0, 0, 1));
    hinge->SetConnectedBody(body);
    Step(10);
    body->Sleep();
    ASSERT_TRUE(body->IsSleeping());
    hinge->SetConnectedBody(nullptr);
    EXPECT_FALSE(body->IsSleeping());
    Step(25);
    EXPECT_LT(TransformOf(car).GetPosition().y, 4.0f);
}

TEST_F(DynamicsTest, SpringJointKeepsBodiesWithinItsRange)
{
    GameObject* anchor = Make("Anchor", {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    anchor->QueryComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* weight = Make("Weight", {"SphereCollider", "Rigidbody", "SpringJoint"}, Vector3f(0, 3, 0));
    SpringJoint* spring = weight->QueryComponent<SpringJoint>();
    spring->SetConnectedBody(anchor->QueryComponent<Rigidbody>());
    spring->SetMaxDistance(0.0f);
    spring->SetSpring(1000.0f);
    spring->SetDamper(50.0f);
    Step(200);
    // A stiff spring to a point 2 above: the weight hangs near the anchor's
    // old distance, pulled down only by its weight over the stiffness.
    const float distance = Magnitude(TransformOf(weight).GetPosition() - TransformOf(anchor).GetPosition());
    EXPECT_LT(distance, 2.2f);
    EXPECT_GT(distance, 1.8f);
}

// A joint connected to bodies that are asleep moves them to their transforms
// and wakes them, so it acts at once.
TEST_F(DynamicsTest, AJointConnectedToSleepingBodiesWakesThem)
{
    GameObject* anchor = Make("Anchor", {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    GameObject* weight = Make("Weight", {"SphereCollider", "Rigidbody", "SpringJoint"}, Vector3f(0, 3, 0));
    Rigidbody* anchorBody = anchor->QueryComponent<Rigidbody>();
    Rigidbody* weightBody = weight->QueryComponent<Rigidbody>();
    for (Rigidbody* body : {anchorBody, weightBody})
        body->SetUseGravity(false);
    SpringJoint* spring = weight->QueryComponent<SpringJoint>();
    // Held at its own place in the world until it is connected.
    spring->SetAutoConfigureConnectedAnchor(false);
    spring->SetConnectedAnchor(Vector3f(0, 3, 0));
    spring->SetSpring(1000.0f);
    Step(2);
    for (Rigidbody* body : {anchorBody, weightBody})
    {
        body->Sleep();
        ASSERT_TRUE(body->IsSleeping());
    }
    // The far end is now in the anchor's space: five above the weight.
    spring->SetConnectedBody(anchorBody);
    EXPECT_FALSE(weightBody->IsSleeping());
    EXPECT_FALSE(anchorBody->IsSleeping());
    Step(10);
    EXPECT_GT(TransformOf(weight).GetPosition().y, 3.5f);
}

TEST_F(DynamicsTest, HingeRespectsItsLimits)
{
    // A rod hanging off a world hinge at its left end, about z: gravity
    // swings it down, the limits stop it 30 degrees below the horizontal.
    GameObject* rod = Make("Rod", {"BoxCollider", "Rigidbody", "HingeJoint"}, Vector3f(1, 5, 0));
    rod->QueryComponent<BoxCollider>()->SetSize(Vector3f(2, 0.2f, 0.2f));
    HingeJoint* hinge = rod->QueryComponent<HingeJoint>();
    hinge->SetAnchor(Vector3f(-1, 0, 0));
    hinge->SetAxis(Vector3f(0, 0, 1));
    JointLimits limits;
    limits.min = -30;
    limits.max = 30;
    hinge->SetLimits(limits);
    hinge->SetUseLimits(true);
    Step(150);
    const Vector3f p = TransformOf(rod).GetPosition();
    // The centre stays 1 from the anchor at (0, 5, 0), at most 30 degrees down.
    EXPECT_NEAR(1.0f, Magnitude(p - Vector3f(0, 5, 0)), 0.03f);
    const float angle = std::atan2(5.0f - p.y, p.x) * 180.0f / 3.14159265f;
    EXPECT_NEAR(30.0f, angle, 3.0f);
}

// The limits bound the body's own turn about the axis from min to max: a rod
// swinging down (turning negatively about z) stops at min; equal ones hold it.
TEST_F(DynamicsTest, HingeLimitsBoundTheOwnBodysTurnFromMinToMax)
{
    struct Case
    {
        float min, max;
        float below; // degrees below the horizontal at rest
    };
    for (const Case& c : {Case{-60, 10, 60}, Case{-10, 60, 10}, Case{0, 0, 0}})
    {
        SCOPED_TRACE(::testing::Message() << "limits " << c.min << " to " << c.max);
        GameObject* rod = Make("Rod", {"BoxCollider", "Rigidbody", "HingeJoint"}, Vector3f(1, 5, 0));
        rod->QueryComponent<BoxCollider>()->SetSize(Vector3f(2, 0.2f, 0.2f));
        HingeJoint* hinge = rod->QueryComponent<HingeJoint>();
        hinge->SetAnchor(Vector3f(-1, 0, 0));
        hinge->SetAxis(Vector3f(0, 0, 1));
        JointLimits limits;
        limits.min = c.min;
        limits.max = c.max;
        hinge->SetLimits(limits);
        hinge->SetUseLimits(true);
        Step(150);
        const Vector3f p = TransformOf(rod).GetPosition();
        EXPECT_NEAR(c.below, std::atan2(5.0f - p.y, p.x) * 180.0f / 3.14159265f, 3.0f);
        EXPECT_EQ(0, CountLogs("KitRevoluteSetLimit"));
        DestroyObjectImmediate(rod);
    }
}

// The motor turns the body about the axis at the target velocity (degrees a
// second), positive by the right hand about the axis.
TEST_F(DynamicsTest, HingeMotorTurnsTheBodyAtItsTargetVelocity)
{
    GameObject* wheel = Make("Wheel", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
    Rigidbody* body = wheel->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetAngularDrag(0.0f);
    HingeJoint* hinge = wheel->QueryComponent<HingeJoint>();
    hinge->SetAnchor(Vector3f(0, 0, 0));
    hinge->SetAxis(Vector3f(0, 0, 1));
    JointMotor motor;
    motor.targetVelocity = 90;
    motor.force = 1000;
    hinge->SetMotor(motor);
    hinge->SetUseMotor(true);
    Step(50);
    EXPECT_NEAR(3.14159265f / 2, body->GetAngularVelocity().z, 0.02f);
}

// The motor's force limits its torque, whatever the step: a motor of 0.05
// on a sphere of inertia 0.1 speeds it up by 0.5 rad/s each second.
TEST_F(DynamicsTest, HingeMotorForceLimitsItsTorqueAtAnyStep)
{
    for (float dt : {0.02f, 0.01f})
    {
        SCOPED_TRACE(dt);
        GameObject* wheel = Make("Wheel", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
        Rigidbody* body = wheel->QueryComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetAngularDrag(0.0f);
        HingeJoint* hinge = wheel->QueryComponent<HingeJoint>();
        hinge->SetAnchor(Vector3f(0, 0, 0));
        hinge->SetAxis(Vector3f(0, 0, 1));
        JointMotor motor;
        motor.targetVelocity = 90;
        motor.force = 0.05f;
        hinge->SetMotor(motor);
        hinge->SetUseMotor(true);
        Step(static_cast<int>(std::lround(1.0f / dt)), dt);
        EXPECT_NEAR(0.5f, body->GetAngularVelocity().z, 0.01f);
        DestroyObjectImmediate(wheel);
    }
}

// A hinge with only its spring in use (the kit's D6 joint) turns its body to
// the target position about the axis, positive by the right hand.
TEST_F(DynamicsTest, HingeSpringTurnsTheBodyToItsTargetPosition)
{
    for (float target : {45.0f, -30.0f})
    {
        SCOPED_TRACE(target);
        GameObject* dial = Make("Dial", {"SphereCollider", "Rigidbody", "HingeJoint"}, Vector3f(0, 5, 0));
        Rigidbody* body = dial->QueryComponent<Rigidbody>();
        body->SetUseGravity(false);
        HingeJoint* hinge = dial->QueryComponent<HingeJoint>();
        hinge->SetAnchor(Vector3f(0, 0, 0));
        hinge->SetAxis(Vector3f(0, 0, 1));
        JointSpring spring;
        spring.spring = 20;
        spring.damper = 2;
        spring.targetPosition = target;
        hinge->SetSpring(spring);
        hinge->SetUseSpring(true);
        ASSERT_EQ(physkit::kJointD6, physkit::KitJointGetType(*hinge->GetKitJoint()));
        Step(250);
        const Quaternionf q = TransformOf(dial).GetRotation();
        EXPECT_NEAR(target, 2.0f * std::atan2(q.z, q.w) * 180.0f / 3.14159265f, 1.0f);
        DestroyObjectImmediate(dial);
    }
}

TEST_F(DynamicsTest, HingeStoredFormReadsBackWholeInAPlainRead)
{
    // The plain binary read (stored tree equal to the class's) must not look
    // for the old bounce values: the fields after the limits stay in place.
    GameObject* go = Make("Door", {"Rigidbody", "HingeJoint"}, Vector3f(0, 1, 0));
    HingeJoint* hinge = go->QueryComponent<HingeJoint>();
    JointLimits limits;
    limits.min = -20;
    limits.max = 45;
    limits.bounciness = 0.25f;
    limits.contactDistance = 0.5f;
    hinge->SetLimits(limits);
    hinge->SetUseLimits(true);
    hinge->SetBreakForce(1234.0f);
    dynamic_array<UInt8> stored(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*hinge, stored, kNoTransferInstructionFlags));

    GameObject* other = Make("Copy", {"Rigidbody", "HingeJoint"}, Vector3f(0, 3, 0));
    HingeJoint* copy = other->QueryComponent<HingeJoint>();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, stored, kNoTransferInstructionFlags));
    EXPECT_EQ(-20.0f, copy->GetLimits().min);
    EXPECT_EQ(45.0f, copy->GetLimits().max);
    EXPECT_EQ(0.25f, copy->GetLimits().bounciness);
    EXPECT_EQ(0.5f, copy->GetLimits().contactDistance);
    EXPECT_EQ(1234.0f, copy->GetBreakForce());
    EXPECT_EQ(0, CountLogs("corrupted"));
}

}  // namespace joint_tests
