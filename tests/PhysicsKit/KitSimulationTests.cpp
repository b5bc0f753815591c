/*
 * Drives small scenes through the KitTest fixture and checks what a game could observe: poses,
 * velocities, sleep, reports and refused calls. A test places bodies with MakeBox and
 * MakeStaticBox, advances them with Step, then reads the bodies or the fixture's events and
 * errors. Both logs gather from SetUp on, so a count is the total for the whole test, not for the
 * last Step. Floors are mostly centred at y = -0.5 with half height 0.5, which puts their top at y
 * = 0 and a resting box's centre at its own half height.
 */
#include <cmath>
#include <cstring>

#include "tests/PhysicsKit/KitTestSupport.h"

using namespace kittest;

namespace
{
// Takes void* so that static and moving bodies both pass without a cast. The compiler therefore
// checks nothing here: give it only pointers to kit actors.
KitActor* AsActor(void* p) { return reinterpret_cast<KitActor*>(p); }
// Asks for one shape at most. Callers dereference or compare the result directly, so the actor
// must already have a shape.
KitShape* FirstShape(void* actor)
{
    KitShape* shape = nullptr;
    KitActorGetShapes(*AsActor(actor), &shape, 1);
    return shape;
}
}

TEST_F(KitTest, FreeFallFollowsTheSemiImplicitStepOfExactlyDt)
{
    KitMovingBody* body = MakeBox({0, 100, 0}, {0.5f, 0.5f, 0.5f});
    // Fifty steps of 0.02 make one second. The stepped sum drops 9.81 * 0.0004 * 1275 = 5.003, the
    // exact parabola only 4.905, so the 2e-3 tolerance tells the two apart.
    Step(0.02f, 50);
    // y(n) = -g dt^2 n (n + 1) / 2 for one solver step of dt per call.
    EXPECT_NEAR(100.0f - 9.81f * 0.02f * 0.02f * 50 * 51 / 2, Y(AsActor(body)), 2e-3f);
    EXPECT_NEAR(-9.81f, KitBodyGetLinearVelocity(*body).y, 1e-3f);
}

TEST_F(KitTest, ABoxComesToRestOnAFloorAndSleeps)
{
    MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* body = MakeBox({0, 2, 0}, {0.5f, 0.5f, 0.5f});
    Step(0.02f, 200);
    // The sleep check needs the long run: the fall of 1.5 is over in well under a second, and the
    // rest of the four seconds lets the box settle.
    EXPECT_NEAR(0.5f, Y(AsActor(body)), 0.02f);
    EXPECT_TRUE(KitBodyIsSleeping(*body));
    EXPECT_NEAR(0.0f, KitBodyGetLinearVelocity(*body).y, 1e-3f);
}

TEST_F(KitTest, ContactsAreFoundOnceAndLostOnceOnTheFetchingThread)
{
    KitStaticBody* floor = MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* body = MakeBox({0, 1, 0}, {0.5f, 0.5f, 0.5f});
    Step(0.02f, 60);
    // The gap of 0.5 closes after about 16 of the 60 steps. The box then keeps touching, yet only
    // the first touch may count as found.
    EXPECT_EQ(1, events.Count(kEventTouchFound));
    EXPECT_EQ(0, events.Count(kEventTouchLost));
    // The dispatcher runs its tasks on a worker thread, but the reports must arrive on the thread
    // that calls fetch, which is this one.
    EXPECT_EQ(std::this_thread::get_id(), events.thread);
    const EventLog::Contact& found = events.contacts.front();
    // Either shape may come first in a pair, so both orders pass.
    EXPECT_TRUE((found.shape0 == FirstShape(floor) && found.shape1 == FirstShape(body)) ||
                (found.shape1 == FirstShape(floor) && found.shape0 == FirstShape(body)));
    // Lifted clear of the floor: one loss.
    KitActorSetGlobalPose(*AsActor(body), At(0, 5, 0));
    // Without its old velocity the box drops only about 0.02 in three steps, so it can't land
    // again and raise the found count.
    KitBodySetLinearVelocity(*body, KitVec3{0, 0, 0});
    Step(0.02f, 3);
    EXPECT_EQ(1, events.Count(kEventTouchLost));
    EXPECT_EQ(1, events.Count(kEventTouchFound));
}

TEST_F(KitTest, ReleasingAnActorReportsTheLossWithTheRemovedFlag)
{
    MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* body = MakeBox({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    Step(0.02f, 5);
    ASSERT_EQ(1, events.Count(kEventTouchFound));
    KitReleaseActor(AsActor(body));
    // Added between the release and the step after which the loss is counted. It is far from
    // everything, so the single loss can only be the released body's.
    MakeBox({50, 50, 0}, {0.5f, 0.5f, 0.5f});
    Step(0.02f);
    ASSERT_EQ(1, events.Count(kEventTouchLost));
    // Which of the two flags is set depends on the place the released shape had in the pair, so
    // either will do.
    EXPECT_NE(0, events.contacts.back().flags & (kContactRemovedShape0 | kContactRemovedShape1));
}

TEST_F(KitTest, TriggersReportEnterAndExitWithoutStoppingTheBody)
{
    KitStaticBody* zone = MakeStaticBox({0, 5, 0}, {2, 0.5f, 2}, kShapeTrigger | kShapeSceneQuery);
    KitMovingBody* body = MakeBox({0, 8, 0}, {0.25f, 0.25f, 0.25f});
    // The zone spans y 4.5 to 5.5, so the box enters with its centre at 5.75 and is out below
    // 4.25. Sixty steps drop it about 7.2, to y = 0.8, which covers both events.
    Step(0.02f, 60);
    EXPECT_LT(Y(AsActor(body)), 3.0f);
    ASSERT_EQ(1, events.CountTriggers(kEventTouchFound));
    EXPECT_EQ(1, events.CountTriggers(kEventTouchLost));
    EXPECT_EQ(FirstShape(zone), events.triggers[0].triggerShape);
    EXPECT_EQ(FirstShape(body), events.triggers[0].otherShape);
    // A trigger pair must show up in the trigger log alone.
    EXPECT_EQ(0u, events.contacts.size());
}

namespace
{
uint16_t SuppressEverything(uint32_t, const KitFilterWords&, uint32_t, const KitFilterWords&, uint32_t& flags)
{
    flags = 0;
    return kFilterSuppress;
}

// Atomic because the shader counts on the worker thread while the test resets and reads it on its
// own. Being static, it keeps its value between tests, so a test that uses it must reset it first.
std::atomic<int> s_ShaderCalls{0};
std::thread::id s_ShaderThread;
// A first word of 7 on either side suppresses the pair, even if the other side is a trigger, since
// that check comes first. Otherwise one trigger is enough to give the pair trigger flags.
uint16_t ByLayerWord(uint32_t a0, const KitFilterWords& a, uint32_t a1, const KitFilterWords& b, uint32_t& flags)
{
    ++s_ShaderCalls;
    s_ShaderThread = std::this_thread::get_id();
    if (a.words[0] == 7 || b.words[0] == 7)
        return kFilterSuppress;
    flags = ((a0 | a1) & kFilterObjectTrigger) ? static_cast<uint32_t>(kPairTriggerDefault)
                                               : static_cast<uint32_t>(kPairContactDefault | kPairReportTouchFound);
    return kFilterDefault;
}

class SuppressingKitTest : public KitTest
{
protected:
    // Set in the constructor because SetUp, which runs after it, copies shader into the scene
    // settings; a later change would not reach them.
    SuppressingKitTest() { shader = SuppressEverything; }
};

class LayerKitTest : public KitTest
{
protected:
    LayerKitTest() { shader = ByLayerWord; }
};
}

TEST_F(SuppressingKitTest, ASuppressedPairPassesThrough)
{
    MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* body = MakeBox({0, 1, 0}, {0.5f, 0.5f, 0.5f});
    Step(0.02f, 50);
    // The free fall of 5.0 from y = 1 ends near -4, clear of the floor's underside at -1.
    EXPECT_LT(Y(AsActor(body)), -1.0f);
    EXPECT_TRUE(events.contacts.empty());
}

TEST_F(LayerKitTest, TheShaderDecidesEachPairOnTheDispatcherThread)
{
    s_ShaderCalls = 0;
    MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* resting = MakeBox({-3, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    KitMovingBody* ghost = MakeBox({3, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    KitFilterWords data;
    data.words[0] = 7;
    // The word is set before the first step, so the ghost never gets a touch with the floor. The
    // two boxes stand 5 apart and can't affect each other.
    KitShapeSetSimulationFilterData(*FirstShape(ghost), data);
    Step(0.02f, 50);
    EXPECT_NEAR(0.5f, Y(AsActor(resting)), 0.02f);
    EXPECT_LT(Y(AsActor(ghost)), -1.0f);
    EXPECT_GT(s_ShaderCalls.load(), 0);
    EXPECT_NE(std::this_thread::get_id(), s_ShaderThread);
}

TEST_F(KitTest, BadValuesAreRefusedWithAnError)
{
    KitMovingBody* body = MakeBox({0, 5, 0}, {0.5f, 0.5f, 0.5f});
    const float nan = std::nanf("");
    // A valid value goes in first, so that the refused ones can be seen to leave it unchanged. NaN
    // needs its own case: it compares false with everything, so a plain test for below 0 would let
    // it through.
    KitBodySetLinearDamping(*body, 0.5f);
    KitBodySetLinearDamping(*body, -1.0f);
    KitBodySetLinearDamping(*body, nan);
    KitBodySetLinearDamping(*body, INFINITY);
    EXPECT_FLOAT_EQ(0.5f, KitBodyGetLinearDamping(*body));
    KitBodySetAngularDamping(*body, -0.1f);
    // 0.05 is the value MakeBox gave the body.
    EXPECT_FLOAT_EQ(0.05f, KitBodyGetAngularDamping(*body));
    EXPECT_TRUE(errors.Contains("KitBodySetLinearDamping: damping -1 must be finite and at least 0"));
    EXPECT_TRUE(errors.Contains("KitBodySetAngularDamping: damping -0.1 must be finite and at least 0"));
    EXPECT_EQ(nullptr, KitActorCreateShape(*AsActor(body), KitGeometry::Box(-1, 1, 1), *material));
    EXPECT_EQ(nullptr, KitActorCreateShape(*AsActor(body), KitGeometry::Sphere(nan), *material));
    EXPECT_FALSE(KitSceneSimulate(*scene, 0.0f));
    EXPECT_FALSE(KitSceneSimulate(*scene, -0.02f));
    KitActorSetGlobalPose(*AsActor(body), At(nan, 0, 0));
    // The refused pose had y = 0, so a y still at 5 shows that no part of it was taken.
    EXPECT_FLOAT_EQ(5.0f, Y(AsActor(body)));
    CountingAllocator other;
    EXPECT_EQ(nullptr, KitCreateFoundation(0x03040000, other, errors));
    // Even the right version is refused here, while the fixture's own foundation is alive.
    EXPECT_EQ(nullptr, KitCreateFoundation(kKitVersion, other, errors));
}

TEST_F(KitTest, LargerDampingAlwaysSlowsMore)
{
    const float dampings[] = {0.0f, 0.5f, 1.0f, 5.0f, 50.0f};
    // Starts above any speed reached here, so the first damping passes and sets the mark for the
    // next.
    float previous = 1e9f;
    for (float damping : dampings)
    {
        KitMovingBody* body = MakeBox({damping * 10, 50, 0}, {0.5f, 0.5f, 0.5f});
        KitActorSetActorFlag(*AsActor(body), kActorDisableGravity, true);
        KitBodySetLinearDamping(*body, damping);
        KitBodySetLinearVelocity(*body, KitVec3{10, 0, 0});
        Step(0.02f, 10);
        const float speed = KitBodyGetLinearVelocity(*body).x;
        EXPECT_LT(speed, previous) << damping;
        // At damping 50 a factor of 1 - damping * dt would be 1 - 50 * 0.02 = 0 and stop the body
        // dead. Damping has to slow it without reaching zero.
        EXPECT_GT(speed, 0.0f) << damping;
        previous = speed;
        KitReleaseActor(AsActor(body));
    }
}

TEST_F(KitTest, KinematicTargetsMoveTheBodyAndPushOthers)
{
    KitMovingBody* pusher = MakeBox({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    KitActorSetActorFlag(*AsActor(pusher), kActorDisableGravity, true);
    KitBodySetFlag(*pusher, kBodyKinematic, true);
    ASSERT_TRUE(KitBodySetKinematicTarget(*pusher, At(1, 0.5f, 0)));
    Step(0.02f);
    EXPECT_NEAR(1.0f, KitActorGetGlobalPose(*AsActor(pusher)).p.x, 1e-5f);
    // The velocity follows from the target: a move of 1 in one step of 0.02 is 50 per second.
    EXPECT_NEAR(50.0f, KitBodyGetLinearVelocity(*pusher).x, 1e-2f);
    KitBodySetFlag(*pusher, kBodyKinematic, false);
    EXPECT_FALSE(KitBodySetKinematicTarget(*pusher, At(0, 0, 0)));
}

TEST_F(KitTest, ReleasingASceneDetachesItsControllerManager)
{
    KitControllerManager* manager = KitCreateControllerManager(*scene);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(scene, KitControllerManagerGetScene(*manager));
    // A second manager on the same scene is refused.
    EXPECT_EQ(nullptr, KitCreateControllerManager(*scene));
    EXPECT_TRUE(errors.Contains("controller manager already"));
    KitReleaseScene(scene);
    // TearDown releases whatever scene points to, so the pointer is cleared to keep it from
    // releasing this scene twice.
    scene = nullptr;
    // Still there for its owner, bound to no scene.
    EXPECT_EQ(nullptr, KitControllerManagerGetScene(*manager));
    // Must happen before TearDown, which expects every block to have been returned.
    KitReleaseControllerManager(manager);
}

namespace kit_wake_tests
{
using namespace kittest;

// A body asleep on a floor wakes and falls when the floor leaves the scene
// or loses its shape: the pair's touch is lost, so the body is woken.
TEST_F(KitTest, ABodyAsleepOnWhatLeavesTheSceneWakesAndFalls)
{
    for (const bool detachOnly : {false, true})
    {
        KitStaticBody* floor = MakeStaticBox({0, -0.5f, 0}, {5, 0.5f, 5});
        KitMovingBody* box = MakeBox({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
        KitActor* floorActor = reinterpret_cast<KitActor*>(floor);
        Step(1.0f / 60, 120);
        ASSERT_TRUE(KitBodyIsSleeping(*box)) << detachOnly;
        if (detachOnly)
        {
            KitShape* shape = nullptr;
            KitActorGetShapes(*floorActor, &shape, 1);
            KitActorDetachShape(*floorActor, *shape);
        }
        else
            KitSceneRemoveActor(*scene, *floorActor);
        // Checked before any further step: the removal itself must wake the box.
        EXPECT_FALSE(KitBodyIsSleeping(*box)) << detachOnly;
        Step(1.0f / 60, 30);
        // Half a second of fall is about 1.27, from 0.5 to -0.77.
        EXPECT_LT(Y(reinterpret_cast<KitActor*>(box)), -0.5f) << detachOnly;
        KitReleaseActor(floorActor);
        KitReleaseActor(reinterpret_cast<KitActor*>(box));
    }
}
}

namespace kit_joint_wake_tests
{
using namespace kittest;

// A box hung asleep from a static anchor by a hinge through its centre falls
// when the joint goes: released, or taken out of the scene with its anchor.
TEST_F(KitTest, ABodyAsleepOnAJointThatGoesWakesAndFalls)
{
    for (const bool releaseJoint : {true, false})
    {
        // The anchor's shape lies inside the box. With no shape flags it takes no part in
        // collision, so the hinge alone holds the box up.
        KitStaticBody* anchor = MakeStaticBox({0, 5, 0}, {0.1f, 0.1f, 0.1f}, 0);
        KitMovingBody* box = MakeBox({0, 5, 0}, {0.5f, 0.5f, 0.5f});
        KitActor* anchorActor = reinterpret_cast<KitActor*>(anchor);
        KitActor* boxActor = reinterpret_cast<KitActor*>(box);
        KitJoint* hinge = KitCreateJoint(*physics, kJointRevolute, anchorActor, At(0, 0, 0), boxActor, At(0, 0, 0));
        ASSERT_NE(nullptr, hinge);
        Step(1.0f / 60, 180);
        ASSERT_TRUE(KitBodyIsSleeping(*box)) << releaseJoint;
        ASSERT_NEAR(5.0f, Y(boxActor), 0.05f) << releaseJoint;
        if (releaseJoint)
            KitReleaseJoint(hinge);
        else
            KitSceneRemoveActor(*scene, *anchorActor);
        EXPECT_FALSE(KitBodyIsSleeping(*box)) << releaseJoint;
        Step(1.0f / 60, 30);
        EXPECT_LT(Y(boxActor), 4.0f) << releaseJoint;
        // Each pass releases the joint exactly once, before the actors it links.
        if (!releaseJoint)
            KitReleaseJoint(hinge);
        KitReleaseActor(boxActor);
        KitReleaseActor(anchorActor);
    }
}
}

TEST_F(KitTest, ShapesChangedBetweenStepsTakeEffectAtTheNextStep)
{
    // A resting box, then several changes before one step: its shape grows,
    // a second box joins it (the body's shape becomes a compound) and the
    // first shrinks. The pairs must drop what they kept for the old shapes
    // whichever change came first.
    MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* body = MakeBox({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    Step(0.02f, 100);
    ASSERT_NEAR(0.5f, Y(AsActor(body)), 0.02f);
    KitShape* first = FirstShape(body);
    ASSERT_TRUE(KitShapeSetGeometry(*first, KitGeometry::Box(0.5f, 0.6f, 0.5f)));
    KitShape* side = KitActorCreateShape(*AsActor(body), KitGeometry::Box(0.5f, 0.25f, 0.5f), *material);
    ASSERT_NE(nullptr, side);
    KitShapeSetContactOffset(*side, 0.01f);
    KitShapeSetLocalPose(*side, At(2, 0, 0));
    ASSERT_TRUE(KitShapeSetGeometry(*first, KitGeometry::Box(0.5f, 0.25f, 0.5f)));
    // The box may have fallen asleep during the first 100 steps, and asleep it would not sink to
    // its new height.
    KitBodyWakeUp(*body);
    Step(0.02f, 150);
    // Both boxes now reach 0.25 below the body's origin.
    EXPECT_NEAR(0.25f, Y(AsActor(body)), 0.02f);
    // No tilt about x or z means the body stands level on both boxes; turning about y is left
    // unchecked.
    EXPECT_NEAR(0.0f, KitActorGetGlobalPose(*AsActor(body)).q.x, 0.01f);
    EXPECT_NEAR(0.0f, KitActorGetGlobalPose(*AsActor(body)).q.z, 0.01f);
}

TEST_F(KitTest, TheMovedBodiesAreTheAwakeAndKinematicOnesWithTheStepsPoses)
{
    MakeStaticBox({0, -0.5f, 0}, {10, 0.5f, 10});
    KitMovingBody* resting = MakeBox({5, 0.5f, 5}, {0.5f, 0.5f, 0.5f});
    Step(0.02f, 150);
    ASSERT_TRUE(KitBodyIsSleeping(*resting));
    KitMovingBody* falling = MakeBox({0, 10, 0}, {0.5f, 0.5f, 0.5f});
    KitMovingBody* kinematic = MakeBox({-5, 3, 0}, {0.5f, 0.5f, 0.5f});
    KitBodySetFlag(*kinematic, kBodyKinematic, true);
    KitMovingBody* gone = MakeBox({0, 20, 0}, {0.5f, 0.5f, 0.5f});
    Step(0.02f);
    uint32_t count = 0;
    const KitMovedBody* moved = KitSceneGetMovedBodies(*scene, count);
    ASSERT_EQ(3u, count);
    // The list is expected in the order the bodies joined the scene, without the sleeping one. The
    // kinematic body is listed although it was given no target.
    const KitMovingBody* expected[3] = {falling, kinematic, gone};
    for (uint32_t i = 0; i < count; ++i)
    {
        ASSERT_EQ(expected[i], moved[i].body) << i;
        const KitPose pose = KitActorGetGlobalPose(*AsActor(moved[i].body));
        EXPECT_EQ(0, memcmp(&pose, &moved[i].pose, sizeof(pose))) << i;
    }
    EXPECT_LT(moved[0].pose.p.y, 10.0f);
    KitSceneRemoveActor(*scene, *AsActor(gone));
    moved = KitSceneGetMovedBodies(*scene, count);
    ASSERT_EQ(3u, count);
    // Removal blanks the entry in place: the count and the other indices stay, so a reader must
    // check each body for null.
    EXPECT_EQ(nullptr, moved[2].body);
    EXPECT_EQ(falling, moved[0].body);
    KitSceneAddActor(*scene, *AsActor(gone));
}
