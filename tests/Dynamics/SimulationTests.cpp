#include <algorithm>
#include <functional>
#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "tests/Dynamics/DynamicsTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

using namespace PhysicsQuery;

namespace
{
Transform& TransformOf(GameObject* go)
{
    return *static_cast<Transform*>(go->QueryTransform());
}
}

TEST_F(DynamicsTest, BodyFallsUnderGravityToKnownHeights)
{
    GameObject* ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 10, 0));
    Step(50);
    // Fifty steps of semi-implicit integration: y = -g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(10.0f - 9.81f * 0.0004f * 50 * 51 / 2, TransformOf(ball).GetPosition().y, 1e-3f);
    EXPECT_NEAR(-9.81f, ball->QueryComponent<Rigidbody>()->GetVelocity().y, 1e-3f);
    EXPECT_NEAR(0.0f, TransformOf(ball).GetPosition().x, 1e-6f);
}

TEST_F(DynamicsTest, BoxComesToRestOnTheFloor)
{
    MakeFloor();
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 2, 0));
    Step(200);
    EXPECT_NEAR(0.5f, TransformOf(box).GetPosition().y, 0.02f);
    EXPECT_TRUE(box->QueryComponent<Rigidbody>()->IsSleeping());
}

// A floor switched off or destroyed under a sleeping box lets it fall.
TEST_F(DynamicsTest, ABoxAsleepOnAFloorThatGoesFalls)
{
    for (const bool destroy : {false, true})
    {
        GameObject* floor = MakeFloor();
        GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 2, 0));
        Step(200);
        ASSERT_TRUE(box->QueryComponent<Rigidbody>()->IsSleeping()) << destroy;
        if (destroy)
            DestroyObjectImmediate(floor);
        else
            floor->QueryComponent<BoxCollider>()->SetEnabled(false);
        Step(25);
        EXPECT_LT(TransformOf(box).GetPosition().y, 0.0f) << destroy;
        DestroyObjectImmediate(box);
        if (!destroy)
            DestroyObjectImmediate(floor);
    }
}

TEST_F(DynamicsTest, RunsRepeatExactly)
{
    auto run = [this] {
        GameObject* floor = MakeFloor();
        GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0.1f, 3, 0.2f));
        TransformOf(box).SetRotation(Quaternionf(0.1f, 0.2f, 0.0f, 0.9746794f));
        std::vector<float> heights;
        for (int i = 0; i < 120; ++i)
        {
            Step(1);
            heights.push_back(TransformOf(box).GetPosition().y);
        }
        DestroyObjectImmediate(box);
        DestroyObjectImmediate(floor);
        return heights;
    };
    std::vector<float> first = run();
    std::vector<float> second = run();
    EXPECT_EQ(first, second);
}

TEST_F(DynamicsTest, ZeroStepWarnsAndDoesNotRun)
{
    GameObject* ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 10, 0));
    m_Manager->Simulate(0.0f);
    EXPECT_EQ(1, CountLogs("was called with a negative time"));
    EXPECT_EQ(10.0f, TransformOf(ball).GetPosition().y);
}

TEST_F(DynamicsTest, CollisionsAreReportedOncePerEnterAndExit)
{
    MakeFloor();
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1.2f, 0));
    Step(30);
    std::vector<ProbeEntry> enter = Entries("OnCollisionEnter");
    ASSERT_EQ(2u, enter.size());
    // First the one side, then the other, each naming the other and with
    // opposite relative velocities.
    const ProbeEntry& toBox = enter[0].receiver == "Box" ? enter[0] : enter[1];
    const ProbeEntry& toFloor = enter[0].receiver == "Box" ? enter[1] : enter[0];
    EXPECT_EQ("Floor", toBox.other);
    EXPECT_EQ("Box", toFloor.other);
    EXPECT_NEAR(toBox.relativeVelocity.y, -toFloor.relativeVelocity.y, 1e-5f);
    EXPECT_GT(std::fabs(toBox.relativeVelocity.y), 1.0f);
    EXPECT_FALSE(Entries("OnCollisionStay").empty());
    EXPECT_TRUE(Entries("OnCollisionExit").empty());

    // Lifted clear of the floor: one exit each.
    Rigidbody* body = box->QueryComponent<Rigidbody>();
    TransformOf(box).SetPosition(Vector3f(0, 5, 0));
    body->SetVelocity(Vector3f(0, 0, 0));
    Step(2);
    EXPECT_EQ(2u, Entries("OnCollisionExit").size());
    EXPECT_EQ(2u, Entries("OnCollisionEnter").size());
}

TEST_F(DynamicsTest, TriggerReportsReachTriggerOtherAndBody)
{
    // A body whose child is a trigger falls onto a plain static collider.
    MakeFloor();
    GameObject* body = Make("Body", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1.0f, 0));
    GameObject* sensor = Make("Sensor", {"SphereCollider"}, Vector3f(0, 1.0f, 0));
    TransformOf(sensor).SetParent(&TransformOf(body));
    sensor->QueryComponent<SphereCollider>()->SetIsTrigger(true);
    sensor->QueryComponent<SphereCollider>()->SetRadius(0.7f);
    Step(40);
    std::vector<ProbeEntry> enter = Entries("OnTriggerEnter");
    ASSERT_EQ(3u, enter.size());
    EXPECT_EQ("Sensor", enter[0].receiver);
    EXPECT_EQ("Floor", enter[0].other);
    EXPECT_EQ("Floor", enter[1].receiver);
    EXPECT_EQ("Sensor", enter[1].other);
    EXPECT_EQ("Body", enter[2].receiver);
    EXPECT_NEAR(0.5f, TransformOf(body).GetPosition().y, 0.02f);
    EXPECT_FALSE(Entries("OnTriggerStay").empty());

    // Disabling the trigger drops the pair without an exit.
    sensor->QueryComponent<SphereCollider>()->SetEnabled(false);
    Step(2);
    EXPECT_TRUE(Entries("OnTriggerExit").empty());
}

TEST_F(DynamicsTest, TriggerExitWhenTheBodyLeaves)
{
    GameObject* zone = Make("Zone", {"BoxCollider"}, Vector3f(0, 0, 0));
    zone->QueryComponent<BoxCollider>()->SetIsTrigger(true);
    zone->QueryComponent<BoxCollider>()->SetSize(Vector3f(4, 1, 4));
    GameObject* ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 1.0f, 0));
    ball->QueryComponent<SphereCollider>()->SetRadius(0.2f);
    Step(60);
    EXPECT_EQ(2u, Entries("OnTriggerEnter").size());
    EXPECT_EQ(2u, Entries("OnTriggerExit").size());
    EXPECT_LT(TransformOf(ball).GetPosition().y, -1.0f);
}

TEST_F(DynamicsTest, LayerMatrixLetsIgnoredLayersPass)
{
    MakeFloor();
    GameObject* ghost = Make("Ghost", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1, 0));
    ghost->SetLayer(8);
    GameObject* solid = Make("Solid", {"BoxCollider", "Rigidbody"}, Vector3f(5, 1, 0));
    m_Manager->IgnoreLayerCollision(8, 0, true);
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(0, 8));
    Step(60);
    EXPECT_LT(TransformOf(ghost).GetPosition().y, -1.0f);
    EXPECT_NEAR(0.5f, TransformOf(solid).GetPosition().y, 0.02f);
    for (const ProbeEntry& e : Entries("OnCollisionEnter"))
        EXPECT_NE("Ghost", e.receiver);
}

TEST_F(DynamicsTest, IgnoredColliderPairPassesThrough)
{
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1, 0));
    m_Manager->IgnoreCollision(*box->QueryComponent<BoxCollider>(), *floor->QueryComponent<BoxCollider>(), true);
    Step(60);
    EXPECT_LT(TransformOf(box).GetPosition().y, -0.5f);
}

TEST_F(DynamicsTest, RaycastsHitKnownPoints)
{
    MakeFloor();
    GameObject* zone = Make("Zone", {"SphereCollider"}, Vector3f(0, 3, 0));
    zone->QueryComponent<SphereCollider>()->SetIsTrigger(true);
    Make("Dummy", {"Rigidbody"}, Vector3f(100, 0, 0));
    m_Manager->SyncTransforms();

    Ray down{Vector3f(0, 10, 0), Vector3f(0, -1, 0)};
    RaycastHit hit;
    ASSERT_TRUE(Raycast(down, 100.0f, ~0, kQueryTriggerIgnore, hit));
    EXPECT_NEAR(0.0f, hit.point.y, 1e-4f);
    EXPECT_NEAR(10.0f, hit.distance, 1e-4f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    EXPECT_STREQ("Floor", hit.collider->GetGameObject().GetName());

    // Triggers are hit by default (queries hit triggers), not when ignored.
    ASSERT_TRUE(Raycast(down, 100.0f, ~0, kQueryTriggerUseGlobal, hit));
    EXPECT_NEAR(3.5f, hit.point.y, 1e-3f);
    EXPECT_STREQ("Zone", hit.collider->GetGameObject().GetName());

    // The floor's layer masked out; too short a ray.
    EXPECT_FALSE(Raycast(down, 100.0f, ~1, kQueryTriggerIgnore, hit));
    EXPECT_FALSE(RaycastTest(down, 5.0f, ~0, kQueryTriggerIgnore));
    EXPECT_TRUE(RaycastTest(down, 10.5f, ~0, kQueryTriggerIgnore));

    EXPECT_EQ(2u, RaycastAll(down, 100.0f, ~0, kQueryTriggerCollide).size());

    // Through the raycast interface the other subsystems use.
    ASSERT_NE(nullptr, GetIRaycast());
    ASSERT_TRUE(GetIRaycast()->Raycast(down, ~0, kQueryTriggerIgnore, hit, 100.0f));
    EXPECT_EQ(FindGameObject("Floor"), GetIRaycast()->GetHitGameObject(hit));
}

// A collider's own ray cast reaches it from any distance, an infinite one
// too, but not from its surface outwards.
TEST_F(DynamicsTest, AColliderAloneIsHitFromAnyDistanceButNotFromItsSurface)
{
    BoxCollider* box = Make("Box", {"BoxCollider"}, Vector3f(0, 0, 0))->QueryComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(box->Raycast(Vector3f(0, 10, 0), Vector3f(0, -1, 0), hit, INFINITY));
    EXPECT_NEAR(9.5f, hit.distance, 1e-3f);
    EXPECT_EQ(box, hit.collider);
    ASSERT_TRUE(box->Raycast(Vector3f(0, 1e6f, 0), Vector3f(0, -1, 0), hit, INFINITY));
    EXPECT_NEAR(1e6f - 0.5f, hit.distance, 1.0f);
    EXPECT_FALSE(box->Raycast(Vector3f(0, 10, 0), Vector3f(0, -1, 0), hit, 9.0f));
    EXPECT_FALSE(box->Raycast(Vector3f(0, 0.5f, 0), Vector3f(0, 1, 0), hit, 10.0f));
}

TEST_F(DynamicsTest, SphereOverlapFillsAtMostTheCapacity)
{
    for (int i = 0; i < 5; ++i)
        Make("Piece", {"BoxCollider"}, Vector3f(static_cast<float>(i) * 0.5f, 0, 0));
    Make("Dummy", {"Rigidbody"}, Vector3f(100, 0, 0));
    m_Manager->SyncTransforms();
    Collider* results[8] = {};
    EXPECT_EQ(3, OverlapSphereNonAlloc(Vector3f(1, 0, 0), 5.0f, results, 3, ~0, kQueryTriggerUseGlobal));
    EXPECT_EQ(0, OverlapSphereNonAlloc(Vector3f(1, 0, 0), 5.0f, results, 0, ~0, kQueryTriggerUseGlobal));
    EXPECT_EQ(5, OverlapSphereNonAlloc(Vector3f(1, 0, 0), 5.0f, results, 8, ~0, kQueryTriggerUseGlobal));
    EXPECT_EQ(0, OverlapSphereNonAlloc(Vector3f(50, 0, 0), 1.0f, results, 8, ~0, kQueryTriggerUseGlobal));
}

// Two colliders in one place are hit at one distance; the lower instance id
// comes first, whichever leaf the query tree holds first (each case moves
// one of them away and back, so its leaf re-enters the tree after the other's).
TEST_F(DynamicsTest, EqualHitsComeInInstanceIdOrder)
{
    Make("Dummy", {"Rigidbody"}, Vector3f(100, 0, 0));
    for (int moveLow = 0; moveLow < 2; ++moveLow)
    {
        SCOPED_TRACE(moveLow ? "the lower id moved" : "the higher id moved");
        const float x = 20.0f * moveLow;
        Collider* low = Make("First", {"BoxCollider"}, Vector3f(x, 0, 0))->QueryComponent<BoxCollider>();
        Collider* high = Make("Second", {"BoxCollider"}, Vector3f(x, 0, 0))->QueryComponent<BoxCollider>();
        if (high->GetInstanceID() < low->GetInstanceID())
            std::swap(low, high);
        m_Manager->SyncTransforms();
        Transform& moved = TransformOf((moveLow ? low : high)->GetGameObjectPtr());
        moved.SetPosition(Vector3f(x + 5, 0, 0));
        m_Manager->SyncTransforms();
        moved.SetPosition(Vector3f(x, 0, 0));
        m_Manager->SyncTransforms();

        Ray down{Vector3f(x, 10, 0), Vector3f(0, -1, 0)};
        RaycastHit hit;
        ASSERT_TRUE(Raycast(down, 100.0f, ~0, kQueryTriggerIgnore, hit));
        EXPECT_EQ(low, hit.collider);
        ASSERT_TRUE(CapsuleCast(Vector3f(x, 10, 0), Vector3f(x, 10, 0), 0.25f, Vector3f(0, -1, 0), 100.0f, ~0, kQueryTriggerIgnore, hit));
        EXPECT_EQ(low, hit.collider);
        const dynamic_array<RaycastHit>& all = RaycastAll(down, 100.0f, ~0, kQueryTriggerIgnore);
        ASSERT_EQ(2u, all.size());
        EXPECT_EQ(low, all[0].collider);
        EXPECT_EQ(high, all[1].collider);
        Collider* found[4] = {};
        ASSERT_EQ(2, OverlapSphereNonAlloc(Vector3f(x, 0, 0), 0.25f, found, 4, ~0, kQueryTriggerIgnore));
        EXPECT_EQ(low, found[0]);
        EXPECT_EQ(high, found[1]);
    }
}

TEST_F(DynamicsTest, KinematicBodiesFollowTheirTransformOrTheirMoves)
{
    GameObject* lift = Make("Lift", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody* body = lift->QueryComponent<Rigidbody>();
    body->SetIsKinematic(true);
    Step(1);
    EXPECT_EQ(5.0f, TransformOf(lift).GetPosition().y);
    // Moved by its transform: the kit follows, the transform stays.
    TransformOf(lift).SetPosition(Vector3f(0, 4, 0));
    Step(1);
    EXPECT_NEAR(4.0f, TransformOf(lift).GetPosition().y, 1e-5f);
    EXPECT_NEAR(4.0f, body->GetPosition().y, 1e-5f);
    // Moved through the body: the step carries it and writes it back.
    body->MovePosition(Vector3f(0, 3, 0));
    Step(1);
    EXPECT_NEAR(3.0f, TransformOf(lift).GetPosition().y, 1e-5f);
}

TEST_F(DynamicsTest, FrozenAxesKeepTheirValues)
{
    MakeFloor();
    GameObject* slider = Make("Slider", {"SphereCollider", "Rigidbody"}, Vector3f(0, 3, 0));
    Rigidbody* body = slider->QueryComponent<Rigidbody>();
    body->SetConstraints(kFreezePositionY);
    body->SetVelocity(Vector3f(1, 0, 0));
    Step(25);
    EXPECT_NEAR(3.0f, TransformOf(slider).GetPosition().y, 1e-4f);
    EXPECT_NEAR(0.5f, TransformOf(slider).GetPosition().x, 0.02f);
}

// A frozen rotation axis of the mass frame takes infinite inertia: a spin
// about it never turns the body, one about a free axis does.
TEST_F(DynamicsTest, AFrozenRotationAxisCannotBeTurned)
{
    const int bits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
    for (int axis = 0; axis < 3; ++axis)
    {
        GameObject* go = Make("Spinner", {"BoxCollider", "Rigidbody"}, Vector3f(3.0f * axis, 5, 0));
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetConstraints(bits[axis]);
        Vector3f spin(0, 0, 0);
        spin[axis] = 5;
        body->AddTorque(spin, kForceModeImpulse);
        Step(5);
        EXPECT_NEAR(1.0f, std::fabs(TransformOf(go).GetRotation().w), 1e-6f) << "frozen axis " << axis;
        Vector3f free(0, 0, 0);
        free[(axis + 1) % 3] = 5;
        body->AddTorque(free, kForceModeImpulse);
        Step(5);
        EXPECT_LT(std::fabs(TransformOf(go).GetRotation().w), 0.9999f) << "free axis " << (axis + 1) % 3;
    }
}

// Only a change that may set a sleeping body moving wakes it.
TEST_F(DynamicsTest, GravityOnAndAFreedAxisWakeASleepingBody)
{
    struct Case
    {
        const char* name;
        bool gravityBefore;
        int constraintsBefore;
        void (*change)(Rigidbody&);
        bool wakes;
    };
    const Case cases[] = {
        {"gravity off", true, 0, [](Rigidbody& b) { b.SetUseGravity(false); }, false},
        {"gravity on", false, 0, [](Rigidbody& b) { b.SetUseGravity(true); }, true},
        {"bit added", true, 0, [](Rigidbody& b) { b.SetConstraints(kFreezePositionX); }, false},
        {"bit removed", true, kFreezePositionX, [](Rigidbody& b) { b.SetConstraints(0); }, true},
    };
    for (const Case& c : cases)
    {
        GameObject* go = Make(c.name, {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        body->SetUseGravity(c.gravityBefore);
        body->SetConstraints(c.constraintsBefore);
        body->Sleep();
        ASSERT_TRUE(body->IsSleeping()) << c.name;
        c.change(*body);
        EXPECT_EQ(!c.wakes, body->IsSleeping()) << c.name;
        DestroyObjectImmediate(go);
    }
}

// A switched-off body keeps its actor outside the scene: it stands still
// while off, and comes back with its motion, its kit tuning and its
// colliders' shapes (a child's too, exactly once each).
TEST_F(DynamicsTest, ABodySwitchedOffAndOnKeepsItsMotion)
{
    GameObject* toy = Make("Toy", {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    GameObject* arm = Make("Arm", {"BoxCollider"}, Vector3f(0, 5, 0));
    TransformOf(arm).SetParent(&TransformOf(toy));
    Rigidbody* body = toy->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(2, 0, 0));
    body->SetAngularVelocity(Vector3f(0, 1, 0));
    physkit::KitBodySetMaxDepenetrationVelocity(*body->GetActor(), 3.5f);
    Step(10);
    ASSERT_EQ(body, arm->QueryComponent<Collider>()->GetRigidbody());
    const float x = TransformOf(toy).GetPosition().x;
    EXPECT_NEAR(0.4f, x, 1e-4f);
    const float spin = body->GetAngularVelocity().y;

    toy->SetActive(false);
    ASSERT_NE(nullptr, body->GetActor());
    EXPECT_FALSE(body->IsInScene());
    EXPECT_EQ(0u, physkit::KitActorGetShapeCount(*body->GetKitActor()));
    Step(10);
    EXPECT_EQ(x, TransformOf(toy).GetPosition().x);
    EXPECT_NEAR(2.0f, body->GetVelocity().x, 1e-5f);

    toy->SetActive(true);
    EXPECT_TRUE(body->IsInScene());
    EXPECT_EQ(2u, physkit::KitActorGetShapeCount(*body->GetKitActor()));
    EXPECT_EQ(body, arm->QueryComponent<Collider>()->GetRigidbody());
    EXPECT_EQ(3.5f, physkit::KitBodyGetMaxDepenetrationVelocity(*body->GetActor()));
    EXPECT_NEAR(spin, body->GetAngularVelocity().y, 1e-6f);
    Step(10);
    EXPECT_NEAR(x + 0.4f, TransformOf(toy).GetPosition().x, 1e-4f);
}

// Reset on a live body goes through the setters, so the kit follows.
TEST_F(DynamicsTest, ResettingALiveBodyResetsItsActor)
{
    GameObject* go = Make("Crate", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody* body = go->QueryComponent<Rigidbody>();
    body->SetMass(4);
    body->SetDrag(2);
    body->SetUseGravity(false);
    body->SetIsKinematic(true);
    body->SetCollisionDetectionMode(1);
    body->Reset();
    physkit::KitMovingBody& actor = *body->GetActor();
    EXPECT_EQ(1.0f, physkit::KitBodyGetMass(actor));
    EXPECT_EQ(0.0f, physkit::KitBodyGetLinearDamping(actor));
    EXPECT_EQ(0.05f, physkit::KitBodyGetAngularDamping(actor));
    EXPECT_EQ(0u, physkit::KitBodyGetFlags(actor) & (physkit::kBodyKinematic | physkit::kBodySweptCollision));
    EXPECT_EQ(0u, physkit::KitActorGetActorFlags(*body->GetKitActor()) & physkit::kActorDisableGravity);
    Step(5);
    EXPECT_LT(TransformOf(go).GetPosition().y, 5.0f);
}

// With automatic syncing a body reports the pose its transform was moved
// to; without, its own until the next sync.
TEST_F(DynamicsTest, ABodyReadsAMovedTransformWhenTransformsSyncAutomatically)
{
    const bool kept = m_Manager->GetAutoSyncTransforms();
    for (bool autoSync : {true, false})
    {
        m_Manager->SetAutoSyncTransforms(autoSync);
        GameObject* go = Make("Moved", {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
        m_Manager->SyncTransforms();
        TransformOf(go).SetPosition(Vector3f(2, 5, 0));
        EXPECT_EQ(autoSync ? 2.0f : 0.0f, go->QueryComponent<Rigidbody>()->GetPosition().x) << autoSync;
        DestroyObjectImmediate(go);
    }
    m_Manager->SetAutoSyncTransforms(kept);
}

TEST_F(DynamicsTest, SimulateFromACallbackIsRefused)
{
    MakeFloor();
    Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1.2f, 0));
    int calls = 0;
    g_OnProbeMessage = [this, &calls](const ProbeEntry& e) {
        if (e.message == "OnCollisionEnter" && calls++ == 0)
            m_Manager->Simulate(0.02f);
    };
    Step(30);
    EXPECT_EQ(1, CountLogs("was called from a physics callback"));
    EXPECT_EQ(2u, Entries("OnCollisionEnter").size());
}

namespace
{
// Frames of 0.01 s on the virtual clock over fixed steps of 0.02 s, as the
// player loop runs them: the fixed steps due, then interpolation.
struct FrameDriver
{
    TimeManager* time = nullptr;
    PhysicsManager* physics = nullptr;
    int steps = 0;

    void Frame(bool runFixedSteps = true)
    {
        time->Update();
        if (runFixedSteps)
            while (time->StepFixedTime())
            {
                physics->Simulate(time->GetFixedDeltaTime());
                ++steps;
            }
        physics->InterpolatePoses();
    }
};
}

TEST_F(DynamicsTest, InterpolatedBodiesShowPosesBetweenStepsAndExtrapolatedOnesAhead)
{
    ResetStartupClock();
    SetVirtualClockStep(0.01);
    TimeManager* time = MakeGameManager<TimeManager>(kTimeManager);
    time->SetFixedDeltaTime(0.02f);
    time->SetMaximumDeltaTime(0.1f);
    time->AwakeAfterLoad(kDefaultAwakeFromLoad);
    FrameDriver driver{time, m_Manager};

    // Two bodies moving at 1 unit a second along x without gravity: one
    // interpolates (mode 1), one extrapolates (mode 2).
    GameObject* lerped = Make("Lerped", {"SphereCollider", "Rigidbody"}, Vector3f(0, 0, 0));
    GameObject* ahead = Make("Ahead", {"SphereCollider", "Rigidbody"}, Vector3f(0, 0, 10));
    Rigidbody* lerpBody = lerped->QueryComponent<Rigidbody>();
    Rigidbody* aheadBody = ahead->QueryComponent<Rigidbody>();
    for (Rigidbody* body : {lerpBody, aheadBody})
    {
        body->SetUseGravity(false);
        body->SetVelocity(Vector3f(1, 0, 0));
    }
    lerpBody->SetInterpolation(1);
    aheadBody->SetInterpolation(2);

    // Run until a frame has just stepped, then the frame 0.01 s later.
    for (int i = 0; i < 20 && driver.steps < 3; ++i)
        driver.Frame();
    int before = driver.steps;
    while (driver.steps == before)
        driver.Frame();
    ASSERT_NEAR(time->GetCurTime(), m_Manager->GetLastSimulationTime(), 1e-6);
    const float kitX = lerpBody->GetPosition().x;
    before = driver.steps;
    driver.Frame();
    ASSERT_EQ(before, driver.steps) << "a frame of 0.01 s ran a fixed step";
    // Halfway from the pose before the step to the one after it.
    EXPECT_NEAR(kitX - 0.01f, TransformOf(lerped).GetPosition().x, 1e-4f);
    EXPECT_NEAR(kitX, lerpBody->GetPosition().x, 1e-6f);
    // Extrapolated by 0.01 s of velocity past the kit pose.
    EXPECT_NEAR(aheadBody->GetPosition().x + 0.01f, TransformOf(ahead).GetPosition().x, 1e-4f);

    // 0.05 s after the step (frames without fixed steps): the lerp stops at
    // the kit pose.
    for (int i = 0; i < 4; ++i)
        driver.Frame(false);
    EXPECT_NEAR(0.05, time->GetCurTime() - m_Manager->GetLastSimulationTime(), 1e-6);
    EXPECT_NEAR(kitX, TransformOf(lerped).GetPosition().x, 1e-5f);
    EXPECT_NEAR(aheadBody->GetPosition().x + 0.05f, TransformOf(ahead).GetPosition().x, 1e-4f);

    SetGameManager(kTimeManager, nullptr);
    DestroyObjectImmediate(time);
    SetVirtualClockStep(0.0);
    ResetStartupClock();
}

TEST_F(DynamicsTest, RootMotionMovesKinematicBodiesAndSteersSimulatedOnes)
{
    ResetStartupClock();
    SetVirtualClockStep(0.02);
    TimeManager* time = MakeGameManager<TimeManager>(kTimeManager);
    time->SetFixedDeltaTime(0.02f);
    time->AwakeAfterLoad(kDefaultAwakeFromLoad);
    time->Update();
    time->Update();
    ASSERT_NEAR(50.0f, time->GetInverseDeltaTime(), 1e-3f);
    Make("Dummy", {"SphereCollider", "Rigidbody"}, Vector3f(100, 0, 0));
    const Quaternionf quarterTurn(0, 0.70710678f, 0, 0.70710678f);

    // A kinematic body moves by the delta and takes the rotation.
    GameObject* lift = Make("Lift", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody* kinematic = lift->QueryComponent<Rigidbody>();
    kinematic->SetIsKinematic(true);
    BuiltinRootMotionData move{Vector3f(1, 0, 0), quarterTurn, 0.0f, false};
    MessageData data(GetPseudoType(kPseudoTypeRootMotionData), reinterpret_cast<intptr_t>(&move));
    lift->SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(move.handled);
    EXPECT_NEAR(1.0f, kinematic->GetPosition().x, 1e-5f);
    EXPECT_NEAR(5.0f, kinematic->GetPosition().y, 1e-5f);
    EXPECT_NEAR(0.70710678f, std::fabs(kinematic->GetRotation().y), 1e-5f);
    // A record already handled changes nothing.
    lift->SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_NEAR(1.0f, kinematic->GetPosition().x, 1e-5f);

    // A simulated body: delta / dt in x and z; in y a quarter of its own
    // velocity (gravity weight 0.25) and three quarters of the motion; and
    // gravity cut to its quarter for the step.
    GameObject* walker = Make("Walker", {"SphereCollider", "Rigidbody"}, Vector3f(0, 20, 0));
    Rigidbody* body = walker->QueryComponent<Rigidbody>();
    body->SetVelocity(Vector3f(0, -2, 0));
    BuiltinRootMotionData step{Vector3f(0.1f, 0.2f, 0), Quaternionf(0, 0, 0, 1), 0.25f, false};
    MessageData stepData(GetPseudoType(kPseudoTypeRootMotionData), reinterpret_cast<intptr_t>(&step));
    walker->SendMessageAny(kAnimatorMoveBuiltin, stepData);
    EXPECT_TRUE(step.handled);
    EXPECT_NEAR(5.0f, body->GetVelocity().x, 1e-4f);
    EXPECT_NEAR(0.2f * 50 * 0.75f - 2 * 0.25f, body->GetVelocity().y, 1e-4f);
    Step(1);
    EXPECT_NEAR(7.0f - 9.81f * 0.25f * 0.02f, body->GetVelocity().y, 1e-3f);
    EXPECT_NEAR(5.0f, body->GetVelocity().x, 1e-4f);

    // The delta is a world motion; the weighting happens in the body's frame,
    // so a body turned a quarter about y still moves along the world's x.
    body->SetRotation(quarterTurn);
    body->SetVelocity(Vector3f(0, 0, 0));
    BuiltinRootMotionData turned{Vector3f(0.1f, 0, 0), quarterTurn, 1.0f, false};
    MessageData turnedData(GetPseudoType(kPseudoTypeRootMotionData), reinterpret_cast<intptr_t>(&turned));
    walker->SendMessageAny(kAnimatorMoveBuiltin, turnedData);
    EXPECT_NEAR(5.0f, body->GetVelocity().x, 1e-4f);
    EXPECT_NEAR(0.0f, body->GetVelocity().z, 1e-4f);

    SetGameManager(kTimeManager, nullptr);
    DestroyObjectImmediate(time);
    SetVirtualClockStep(0.0);
    ResetStartupClock();
}

TEST_F(DynamicsTest, ARestingBodyMadeKinematicFollowsItsMovesToTheTarget)
{
    MakeFloor();
    GameObject* toy = Make("Toy", {"BoxCollider", "Rigidbody"}, Vector3f(0, 0.5f, 0));
    Rigidbody* body = toy->QueryComponent<Rigidbody>();
    Step(150);
    ASSERT_TRUE(body->IsSleeping());
    // Picked up: kinematic, then carried by moves alone, one per step; it is
    // the scene's only moving body, so the steps must run for it.
    body->SetIsKinematic(true);
    const Quaternionf quarterTurn(0, 0.70710678f, 0, 0.70710678f);
    for (int i = 1; i <= 5; ++i)
    {
        body->MovePosition(Vector3f(0.5f * i, 0.5f + i, 0));
        if (i == 5)
            body->MoveRotation(quarterTurn);
        Step(1);
        EXPECT_NEAR(0.5f * i, TransformOf(toy).GetPosition().x, 1e-5f) << "step " << i;
        EXPECT_NEAR(0.5f + i, TransformOf(toy).GetPosition().y, 1e-5f) << "step " << i;
    }
    EXPECT_NEAR(0.70710678f, std::fabs(TransformOf(toy).GetRotation().y), 1e-5f);
    // Left alone, it stays where the last move took it.
    Step(10);
    EXPECT_NEAR(5.5f, TransformOf(toy).GetPosition().y, 1e-5f);
}

TEST_F(DynamicsTest, DeeplyNestedBodiesAreOrderedInTheDeepestListWithAnError)
{
    // Depth 63 is the last list: from there on bodies share it and it is logged.
    int logged = 0;
    float x = 0;
    for (const auto& [depth, errors] : {std::pair{62, 0}, std::pair{63, 1}, std::pair{70, 1}})
    {
        Transform* parent = nullptr;
        for (int i = 0; i < depth; ++i)
        {
            GameObject* link = Make("Link", {}, Vector3f(0, 0, 0));
            if (parent)
                TransformOf(link).SetParent(parent);
            parent = &TransformOf(link);
        }
        x += 5;
        GameObject* body = Make("Nested", {}, Vector3f(x, 10, 0));
        TransformOf(body).SetParent(parent);
        AddComponentByName(*body, "SphereCollider", nullptr);
        AddComponentByName(*body, "Rigidbody", nullptr);
        logged += errors;
        EXPECT_EQ(logged, CountLogs("Too deep hierarchy to perform rigidbody ordering")) << depth;
        Step(5);
        EXPECT_NEAR(10.0f - 9.81f * 0.0004f * 15, TransformOf(body).GetPosition().y, 1e-3f) << depth;
    }
}

TEST_F(DynamicsTest, NestedBodiesAreWrittenBackParentFirstWhateverOrderTheyWereMade)
{
    // The child's body is made before its parent's, so the kit lists it
    // first; the parent's pose must still be written before the child's, or
    // the parent's move would carry the child along a second time.
    GameObject* parent = Make("Parent", {}, Vector3f(0, 10, 0));
    GameObject* child = Make("Child", {}, Vector3f(2, 10, 0));
    TransformOf(child).SetParent(&TransformOf(parent));
    for (GameObject* go : {child, parent})
    {
        AddComponentByName(*go, "SphereCollider", nullptr);
        AddComponentByName(*go, "Rigidbody", nullptr);
    }
    for (int n = 1; n <= 15; ++n)
    {
        Step(1);
        const float y = 10.0f - 9.81f * 0.0004f * n * (n + 1) / 2;
        ASSERT_NEAR(y, TransformOf(parent).GetPosition().y, 1e-3f) << "step " << n;
        ASSERT_NEAR(y, TransformOf(child).GetPosition().y, 1e-3f) << "step " << n;
        ASSERT_NEAR(2.0f, TransformOf(child).GetPosition().x, 1e-4f) << "step " << n;
    }
}

TEST_F(DynamicsTest, StepsOfMovingBodiesWakeNoSleepingWorker)
{
    // The step and the clearing of the bodies' change bits after it are
    // each waited for at once by the stepping thread, which runs them: a
    // worker woken for them would only add a hand-off to every step.
    JobQueue* queue = GetJobQueue();
    ASSERT_NE(queue, nullptr);
    std::vector<GameObject*> bodies;
    for (int i = 0; i < 40; ++i)
        bodies.push_back(Make("Body", {"SphereCollider", "Rigidbody"}, Vector3f(3.0f * i, 10, 0)));
    Step(1);
    for (int n = 0; n < 5; ++n)
    {
        int asleepFor = 0;
        for (int i = 0; i < 4000 && asleepFor < 10; ++i)
        {
            asleepFor = queue->GetActiveWorkers() == 0 ? asleepFor + 1 : 0;
            ThreadSleep(0.001);
        }
        ASSERT_EQ(10, asleepFor);
        const uint64_t wakeUps = queue->GetWakeUps();
        Step(1);
        EXPECT_EQ(wakeUps, queue->GetWakeUps()) << "step " << n;
    }
    const float y = 10.0f - 9.81f * 0.0004f * 6 * 7 / 2;
    for (GameObject* go : bodies)
        EXPECT_NEAR(y, TransformOf(go).GetPosition().y, 1e-3f);
}

TEST_F(DynamicsTest, AStepTheKitRefusesStillWritesTheBodiesPosesBack)
{
    // An endless step passes the manager's check and is refused by the kit:
    // the write-back after it takes the poses the bodies have now, not the
    // last step's.
    GameObject* go = Make("Body", {"SphereCollider", "Rigidbody"}, Vector3f(0, 10, 0));
    Step(1);
    go->QueryComponent<Rigidbody>()->SetPosition(Vector3f(5, 5, 5));
    m_Manager->Simulate(INFINITY);
    EXPECT_EQ(1, CountLogs("step length inf must be above 0"));
    const Vector3f p = TransformOf(go).GetPosition();
    EXPECT_NEAR(5.0f, p.x, 1e-5f);
    EXPECT_NEAR(5.0f, p.y, 1e-5f);
    EXPECT_NEAR(5.0f, p.z, 1e-5f);
}

TEST_F(DynamicsTest, AColliderWithAnInfinitePoseOnABodyNamesItsPath)
{
    GameObject* body = Make("Body", {"Rigidbody"}, Vector3f(0, 0, 0));
    GameObject* child = Make("Child", {}, Vector3f(0, 0, 0));
    TransformOf(child).SetParent(&TransformOf(body));
    TransformOf(child).SetLocalPosition(Vector3f(INFINITY, 0, 0));
    AddComponentByName(*child, "BoxCollider", nullptr);
    EXPECT_EQ(1, LogCapture::CountExactly("Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                                          "Collider. Scene hierarchy path \"Body/Child\""));
}

namespace
{
// FNV-1a over values' bits (a zero of either sign as +0).
struct Digest
{
    uint64_t value = 1469598103934665603ull;
    void Add(const void* data, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void Add(float f)
    {
        f += 0.0f;
        Add(&f, sizeof(f));
    }
    void Add(const std::string& s) { Add(s.data(), s.size()); }
};
} // namespace

TEST_F(DynamicsTest, APileStepsToTheSamePosesAndReportsAsRecorded)
{
    // Boxes and spheres, some damped, dropped in a pile onto the floor through
    // a trigger zone; the poses after every tenth step and every message
    // journaled are the ones this scene gave when the figures were recorded.
    MakeFloor();
    GameObject* zone = Make("Zone", {"BoxCollider"}, Vector3f(0, 1.0f, 0));
    zone->QueryComponent<BoxCollider>()->SetIsTrigger(true);
    zone->QueryComponent<BoxCollider>()->SetSize(Vector3f(6, 1, 6));
    std::vector<GameObject*> bodies;
    for (int i = 0; i < 27; ++i)
    {
        const Vector3f at(static_cast<float>(i % 3) * 0.9f + 0.01f * static_cast<float>(i), 1.5f + static_cast<float>(i / 9) * 1.1f,
                          static_cast<float>((i / 3) % 3) * 0.9f);
        const std::string name = "Body" + std::to_string(i);
        GameObject* go = Make(name.c_str(), {i % 2 ? "SphereCollider" : "BoxCollider", "Rigidbody"}, at);
        TransformOf(go).SetRotation(Normalize(Quaternionf(0.05f * static_cast<float>(i % 4), 0, 0.02f, 1)));
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        if (i % 3 == 0)
            body->SetDrag(0.5f);
        if (i % 5 == 0)
            body->SetAngularDrag(2.0f);
        bodies.push_back(go);
    }
    Digest poses;
    // Each step's messages in a sorted order: the order within a step
    // follows the solver's pair cache, which earlier scenes in the process
    // change.
    std::vector<size_t> stepEnds;
    for (int step = 1; step <= 150; ++step)
    {
        Step(1);
        stepEnds.push_back(ProbeJournal().size());
        if (step % 10 != 0)
            continue;
        for (GameObject* go : bodies)
        {
            const Vector3f p = TransformOf(go).GetPosition();
            const Quaternionf q = TransformOf(go).GetRotation();
            for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
                poses.Add(f);
        }
    }
    Digest messages;
    int collisions = 0, triggers = 0;
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end : stepEnds)
    {
        std::vector<std::string> step;
        for (size_t i = begin; i < end; ++i)
        {
            const ProbeEntry& e = ProbeJournal()[i];
            step.push_back(e.message + " " + e.receiver + " " + e.other);
        }
        std::sort(step.begin(), step.end());
        lines.insert(lines.end(), step.begin(), step.end());
        begin = end;
    }
    for (const std::string& line : lines)
        messages.Add(line);
    for (const ProbeEntry& e : ProbeJournal())
    {
        collisions += e.message.rfind("OnCollision", 0) == 0 ? 1 : 0;
        triggers += e.message.rfind("OnTrigger", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(0x720b9b2c7cb1b393ull, poses.value);
    EXPECT_EQ(0x072cf61b398037a1ull, messages.value);
    EXPECT_EQ(10322, collisions);
    EXPECT_EQ(5984, triggers);
}

// A script that moves a kinematic body's transform and then moves the body
// in the same frame: the move is where the body goes, and it keeps what the
// transform gave the other half of its pose.
TEST_F(DynamicsTest, AKinematicMoveAfterATransformMoveInOneFrameIsWhereTheBodyGoes)
{
    const Quaternionf quarterTurn(0, 0.70710677f, 0, 0.70710677f);
    struct Case
    {
        const char* name;
        bool turnTransform; // else the transform is lowered to y 4
        bool movePosition;  // else the body is turned
        Vector3f position;
        Quaternionf rotation;
    };
    const Case cases[] = {
        {"transform turned, body moved", true, true, Vector3f(0, 3, 0), quarterTurn},
        {"transform lowered, body turned", false, false, Vector3f(0, 4, 0), quarterTurn},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* lift = Make("Lift", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
        Rigidbody* body = lift->QueryComponent<Rigidbody>();
        body->SetIsKinematic(true);
        Step(1);
        if (c.turnTransform)
            TransformOf(lift).SetRotation(quarterTurn);
        else
            TransformOf(lift).SetPosition(Vector3f(0, 4, 0));
        if (c.movePosition)
            body->MovePosition(Vector3f(0, 3, 0));
        else
            body->MoveRotation(quarterTurn);
        Step(1);
        const Vector3f position = TransformOf(lift).GetPosition();
        EXPECT_NEAR(c.position.y, position.y, 1e-5f);
        const Quaternionf rotation = TransformOf(lift).GetRotation();
        EXPECT_NEAR(1.0f, std::fabs(Dot(c.rotation, rotation)), 1e-5f);
        EXPECT_NEAR(c.position.y, body->GetPosition().y, 1e-5f);
        DestroyObjectImmediate(lift);
    }
}

// A transform that rounding alone moved (or that holds the same rotation
// negated) matches the body's pose: the body is neither moved nor woken (it
// has no collider, whose re-posed shape would wake it).
TEST_F(DynamicsTest, ATransformMovedOnlyWithinRoundingLeavesASleepingBodyAsleep)
{
    struct Case
    {
        const char* name;
        Vector3f offset;
        bool negateRotation;
        bool wakes;
    };
    const Case cases[] = {
        {"the same rotation negated", Vector3f(0, 0, 0), true, false},
        {"4e-6 along x", Vector3f(4e-6f, 0, 0), false, false},
        {"1e-3 along x", Vector3f(1e-3f, 0, 0), false, true},
    };
    float x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        x += 10;
        GameObject* go = Make("Sleeper", {"Rigidbody"}, Vector3f(x, 5, 0));
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        body->SetUseGravity(false);
        Step(1);
        body->Sleep();
        ASSERT_TRUE(body->IsSleeping());
        Vector3f position;
        Quaternionf rotation;
        body->GetGlobalPose(position, rotation);
        if (c.negateRotation)
            rotation = Quaternionf(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
        TransformOf(go).SetPositionAndRotation(position + c.offset, rotation);
        m_Manager->SyncTransforms();
        EXPECT_EQ(c.wakes, !body->IsSleeping());
        Vector3f after;
        body->GetGlobalPose(after, rotation);
        EXPECT_NEAR(c.wakes ? x + c.offset.x : x, after.x, 1e-7f);
    }
}

// A capsule whose stored direction is none of the three axes lies along X
// (its rotation is the identity) and is measured along X too.
TEST_F(DynamicsTest, ACapsuleWithAnUnknownDirectionIsMeasuredAlongX)
{
    for (int direction : {0, 3, 4, -1})
    {
        SCOPED_TRACE(direction);
        GameObject* go = Make("Capsule", {"CapsuleCollider"}, Vector3f(0, 0, 0));
        TransformOf(go).SetLocalScale(Vector3f(4, 1, 2));
        CapsuleCollider& capsule = *go->QueryComponent<CapsuleCollider>();
        capsule.SetRadius(0.5f);
        capsule.SetHeight(4.0f);
        capsule.SetDirection(direction);
        m_Manager->SyncTransforms();
        ASSERT_NE(nullptr, capsule.GetShape());
        const physkit::KitGeometry& geometry = physkit::KitShapeGetGeometry(*capsule.GetShape());
        // Radius 0.5 x max(1, 2); cylinder 4 x 4 - 2 x 1.
        EXPECT_FLOAT_EQ(1.0f, geometry.radius);
        EXPECT_FLOAT_EQ(7.0f, geometry.halfHeight);
        // Described along Y turned onto X, 2 across and 16 long.
        ColliderShapeDescription description;
        ASSERT_TRUE(GetIPhysics()->GetColliderShapeDescription(&capsule, description));
        EXPECT_NEAR(1.0f, std::fabs(Dot(Quaternionf(0, 0, -0.70710677f, 0.70710677f), description.rotation)), 1e-6f);
        EXPECT_FLOAT_EQ(2.0f, description.size.x);
        EXPECT_FLOAT_EQ(16.0f, description.size.y);
        DestroyObjectImmediate(go);
    }
}

// A body that stays in the interpolation list keeps its previous pose when it
// is made kinematic: the frame after the step still shows it halfway.
TEST_F(DynamicsTest, AnInterpolatedBodyMadeKinematicKeepsBlendingFromItsPreviousPose)
{
    ResetStartupClock();
    SetVirtualClockStep(0.01);
    TimeManager* time = MakeGameManager<TimeManager>(kTimeManager);
    time->SetFixedDeltaTime(0.02f);
    time->SetMaximumDeltaTime(0.1f);
    time->AwakeAfterLoad(kDefaultAwakeFromLoad);
    FrameDriver driver{time, m_Manager};

    GameObject* lerped = Make("Lerped", {"SphereCollider", "Rigidbody"}, Vector3f(0, 0, 0));
    Rigidbody* body = lerped->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(1, 0, 0));
    body->SetInterpolation(1);
    for (int i = 0; i < 20 && driver.steps < 3; ++i)
        driver.Frame();
    int before = driver.steps;
    while (driver.steps == before)
        driver.Frame();
    const float kitX = body->GetPosition().x;
    body->SetIsKinematic(true);
    before = driver.steps;
    driver.Frame();
    ASSERT_EQ(before, driver.steps) << "a frame of 0.01 s ran a fixed step";
    EXPECT_NEAR(kitX - 0.01f, TransformOf(lerped).GetPosition().x, 1e-4f);

    SetGameManager(kTimeManager, nullptr);
    DestroyObjectImmediate(time);
    SetVirtualClockStep(0.0);
    ResetStartupClock();
}

// The body's drags and mass are read from its kit actor: a value the kit
// refuses (with its error) is not reported back as the body's.
TEST_F(DynamicsTest, ABodyReportsTheDragsAndMassItsActorHolds)
{
    struct Case
    {
        const char* name;
        float drag;
        float angularDrag;
        float mass;
        float expectedDrag;
        float expectedAngularDrag;
        float expectedMass;
        int errors;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"accepted", 0.5f, 0.25f, 3.0f, 0.5f, 0.25f, 3.0f, 0},
        {"negative drags", -1.0f, -2.0f, 0.0f, 0.0f, 0.05f, 1e-7f, 2},
        {"NaN drags", nan, nan, 5e9f, 0.0f, 0.05f, 1e9f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = Make("Body", {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        LogCapture::Clear();
        body->SetDrag(c.drag);
        body->SetAngularDrag(c.angularDrag);
        body->SetMass(c.mass);
        EXPECT_FLOAT_EQ(c.expectedDrag, body->GetDrag());
        EXPECT_FLOAT_EQ(c.expectedAngularDrag, body->GetAngularDrag());
        EXPECT_FLOAT_EQ(c.expectedMass, body->GetMass());
        EXPECT_EQ(c.errors, CountLogs("[Physics.PhysX] "));
        DestroyObjectImmediate(go);
    }
}

// A body resting on the floor that is awoken again (as after a load) with
// its detection mode unchanged keeps its contact: no exit, no new enter.
TEST_F(DynamicsTest, ARestingBodyAwokenAgainKeepsItsContact)
{
    MakeFloor();
    GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 0.6f, 0));
    Rigidbody* body = box->QueryComponent<Rigidbody>();
    body->SetCollisionDetectionMode(1);
    Step(30);
    ASSERT_EQ(2u, Entries("OnCollisionEnter").size());
    body->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Step(3);
    EXPECT_TRUE(Entries("OnCollisionExit").empty());
    EXPECT_EQ(2u, Entries("OnCollisionEnter").size());
}

TEST_F(DynamicsTest, AFilterChangeReachesAPairAlreadyTouching)
{
    struct Case
    {
        const char* name;
        std::function<void(GameObject& box, GameObject& floor)> change;
    };
    const Case cases[] = {
        {"detect collisions off", [](GameObject& box, GameObject&) { box.QueryComponent<Rigidbody>()->SetDetectCollisions(false); }},
        {"pair ignored",
         [this](GameObject& box, GameObject& floor) {
             m_Manager->IgnoreCollision(*box.QueryComponent<BoxCollider>(), *floor.QueryComponent<BoxCollider>(), true);
         }},
    };
    for (const Case& c : cases)
    {
        GameObject* floor = MakeFloor();
        GameObject* box = Make("Box", {"BoxCollider", "Rigidbody"}, Vector3f(0, 0.5f, 0));
        Step(10);
        ASSERT_NEAR(0.5f, TransformOf(box).GetPosition().y, 0.01f) << c.name;
        c.change(*box, *floor);
        Step(25);
        EXPECT_LT(TransformOf(box).GetPosition().y, -0.5f) << c.name;
        DestroyObjectImmediate(box);
        DestroyObjectImmediate(floor);
    }
}

TEST_F(DynamicsTest, ABodyOfManyCollidersSetsItsDetectionOnEveryShape)
{
    MakeFloor();
    GameObject* parent = Make("Parent", {}, Vector3f(0, 0.6f, 0));
    std::vector<GameObject*> children;
    for (int i = 0; i < 70; ++i)
    {
        GameObject* child = Make("Part", {}, Vector3f(0, 0.6f, 0));
        TransformOf(child).SetParent(&TransformOf(parent));
        AddComponentByName(*child, "BoxCollider", nullptr);
        children.push_back(child);
    }
    AddComponentByName(*parent, "Rigidbody", nullptr);
    Rigidbody* body = parent->QueryComponent<Rigidbody>();
    Step(10);
    ASSERT_NEAR(0.5f, TransformOf(parent).GetPosition().y, 0.05f);

    body->SetCollisionDetectionMode(1);
    for (GameObject* child : children)
        EXPECT_EQ(0x4u, physkit::KitShapeGetSimulationFilterData(*child->QueryComponent<BoxCollider>()->GetShape()).words[2] & 0xCu);
    body->SetCollisionDetectionMode(0);
    // Not one of its shapes holds the body up any more.
    body->SetDetectCollisions(false);
    Step(25);
    EXPECT_LT(TransformOf(parent).GetPosition().y, -0.5f);
}

TEST_F(DynamicsTest, AContinuousBodyPassesWhatTheFilterLetsThrough)
{
    // A ball fast enough to cross the floor within a step: the swept test
    // stops it only where the pair filter lets the two meet.
    for (int mode : {1, 2})
    {
        GameObject* floor = MakeFloor();
        GameObject* ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 3, 0));
        ball->SetLayer(8);
        Rigidbody* body = ball->QueryComponent<Rigidbody>();
        body->SetCollisionDetectionMode(mode);
        m_Manager->IgnoreLayerCollision(8, 0, true);
        body->SetVelocity(Vector3f(0, -200, 0));
        Step(3);
        EXPECT_LT(TransformOf(ball).GetPosition().y, -5.0f) << "mode " << mode;
        m_Manager->IgnoreLayerCollision(8, 0, false);
        TransformOf(ball).SetPosition(Vector3f(0, 3, 0));
        body->SetVelocity(Vector3f(0, -200, 0));
        Step(3);
        EXPECT_GT(TransformOf(ball).GetPosition().y, -0.1f) << "mode " << mode << ", layers colliding";
        DestroyObjectImmediate(ball);
        DestroyObjectImmediate(floor);
    }
}
